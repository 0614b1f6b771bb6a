/*
 * Shows the history records of a server object as rows in a window and opens the résumé of the
 * person named in each selected row. The open reply leads to the title, the window and the table;
 * records then arrive one by one, go into the row store and from there into the table. The history
 * owns the store while the table only points to it, and each holds a pointer to the other, so
 * whichever goes first must break the link.
 */
#include "folders/history.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "client/clientconn.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "client/schema.h"
#include "folders/servericons.h"
#include "folders/tablerules.h"
#include "foundation/datasource.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/windows/app.h"

namespace folders {

namespace {

constexpr int kHistoryReplyOpen = 7;
constexpr int kEndOfData = 24;
constexpr int32_t kHistoryErrNoMemory = 6001;
constexpr int32_t kErrNoTable = 1002;
constexpr int16_t kHistoryTitleStrings = 300;
constexpr int16_t kTitleHistory = 13;
constexpr int32_t kHistoryRoom = 400;
constexpr int kMinRowHeight = 16;
// The column of the data source that names the person of a record.
constexpr long kPersonColumn = 7;

}  // namespace

// ---------------------------------------------------------------------------
// The table.

CHistoryTable::~CHistoryTable() {
    // When the table goes first, this call makes the history drop its pointer to it. When the
    // history goes first, ForgetHistory has already cleared fHistory and nothing is called.
    if (fHistory) fHistory->ReleaseDirectedView();
}

int CHistoryTable::DblClick(TQPoint, long, long, long, long) {
    // The click position is ignored: the command works on the selected rows, by the same path as
    // the menu.
    if (fHistory) fHistory->DoCommand(kCmdHistoryResume);
    return 1;
}

void CHistoryTable::DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    // The cell is left undrawn while its icon is missing; the check takes the shown column, not
    // the data column.
    if (TableMode() && IconCellIsMissing(this, fConn, dsRow, vexCol)) return;
    CVexPane::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
}

void CHistoryTable::ReCalcLayout() {
    CVexPane::ReCalcLayout();
    mRowHeight = static_cast<int16_t>(std::max<int>(mRowHeight, kMinRowHeight));
    // A title height of 0 stays 0, so a table without titles does not gain a title strip; a height
    // of 12 becomes 16.
    if (mTitleHeight) mTitleHeight = static_cast<int16_t>(std::max<int>(mTitleHeight, kMinRowHeight));
}

// ---------------------------------------------------------------------------
// The object.

CHistory::CHistory(CQVConnObject* conn) : CQVDirectedObject(conn) {}

// Detaches the table while fRows still exists, since the members are destroyed only after this
// body.
CHistory::~CHistory() { CHistory::ReleaseDirectedView(); }

void CHistory::ReleaseDirectedView() {
    if (fTable) {
        fTable->ForgetHistory();
        fTable->SetDataSource(nullptr);
    }
    fTable = nullptr;
    CViewDirector::ReleaseDirectedView();
}

int CHistory::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    if (int e = CQVObject::RequestMatch(code, reply, openRequest)) return e;
    if (code != kHistoryReplyOpen) return 0;
    auto* open = dynamic_cast<CQVOpenSendReply*>(openRequest);
    AddListener(this, this);

    std::string name;
    // Names here are length-prefixed: byte 0 holds the count and the text starts at byte 1. The
    // request's name wins, then the item's subject, then its object name.
    if (open && open->GetName()[0]) name.assign(reinterpret_cast<const char*>(open->GetName() + 1), open->GetName()[0]);
    if (name.empty())
        if (ConstStringPtr n = GetOwnItem().GetSubject(); n && n[0]) name.assign(reinterpret_cast<const char*>(n + 1), n[0]);
    if (name.empty())
        if (ConstStringPtr n = GetOwnItem().GetObjName()) name.assign(reinterpret_cast<const char*>(n + 1), n[0]);
    unsigned char format[256] = {0};
    std::string title = name;
    if (TQGetIndString(format, kHistoryTitleStrings, kTitleHistory)) {
        std::string f(reinterpret_cast<const char*>(format + 1), format[0]);
        const size_t at = f.find("%s");
        // Plain replacement, not printf formatting, so a percent sign within the name does no
        // harm. Without "%s" in the format the title stays the bare name.
        if (at != std::string::npos) title = f.replace(at, 2, name);
    }
    // The length must fit in one byte, so a title of 300 bytes is cut to 255.
    unsigned char pTitle[256] = {static_cast<unsigned char>(std::min<size_t>(title.size(), 255))};
    std::memcpy(pTitle + 1, title.data(), pTitle[0]);
    RECT rect{60, 60, 620, 360};
    if (int e = CreateView(kObjectWindowKind, &rect, gApp, 0, open, pTitle, 0, 0)) return e;
    if (open) open->SetOpenedDirector(static_cast<CViewDirector*>(this));
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetWindowIcon(ObjTypeToIcon(kObjTypeHistory));
    if (int e = MakeTable()) return e;
    WindowCreated();
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->Show();
    return 0;
}

int CHistory::MakeTable() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind) return kHistoryErrNoMemory;
    CSchema* schema = GetSchema();
    // The schema needs its columns before the row store is built from it and before the table
    // takes its columns from it.
    if (schema && schema->GetNCols() == 0) schema->CreateDefaultSchema(kObjTypeHistory, 0);
    if (!fRows && schema) fRows.reset(CreateMLDS({static_cast<uint8_t>(kObjTypeHistory), 0}, kHistoryRoom, schema, 0));
    if (!fRows) return kHistoryErrNoMemory;
    auto* table = new CHistoryTable(this, GetCQVConnObj());
    RECT usable{};
    wind->GetUseableRect(&usable);
    if (table->IVexPane(&usable, wind, nullptr, fRows.get(), kTableColTitles) != 0) {
        delete table;
        return kErrNoTable;
    }
    table->SetCols(0);
    CreateSchemaFillColumnsIntoVexPane(table);
    table->SetSizing(kSizeStretch, kSizeStretch);
    // Set only once the pane is initialised, so a table deleted after a failure is never reachable
    // through fTable.
    fTable = table;
    wind->SetCurrentSubView(table);
    return 0;
}

void CHistory::HandleObjData(tReplyData* reply) {
    const int type = HostGet16(reply->bytes + 2);
    if (type == kDataTypeHistory && fRows) {
        const int32_t row = HostGet16(reply->bytes + 4);
        const bool known = row >= 0 && fRows->GetMLItemPtr(row) != nullptr;
        tMLItem item;
        // A known row starts from its stored item, so the record is applied over what is already
        // there; a new row starts from an empty item.
        if (known) fRows->GetMLItem(row, &item);
        if (row >= 0 && item.InitFromHistoryRec(reply, GetServerCharset(), known ? 0 : 1, known ? 0 : 1)) {
            item.fIndex = static_cast<int16_t>(row);
            item.fContainerID = GetObjID();
            if (!known || !fRows->IsEqualMLItem(row, item)) {
                if (fRows->SetMLItem(row, item) == 0 && fTable) {
                    const long vexRow = fTable->DSRowToVexRow(row);
                    // A stored row that the table does not show is inserted like a new one.
                    // Insertion goes by the table's row count, not the record's number: record 3
                    // arriving after record 5 is not moved ahead of it.
                    if (known && vexRow >= 0)
                        fTable->RedrawRow(vexRow, 0, kUpdateInval);
                    else
                        fTable->InsertRow(fTable->GetRows(), row, kUpdateInval);
                }
            }
        }
    }
    // The first record already ends the fill state; the end-of-data reply does so for a history
    // without records.
    if (type == kDataTypeHistory || type == kEndOfData)
        if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillEnable(0);
    CQVObject::HandleObjData(reply);
}

std::string CHistory::RowPerson(int32_t dsRow) const {
    if (!fRows) return {};
    char text[256] = {0};
    tDSData d;
    d.kind = tDSData::kText;
    d.text = text;
    // Passes in the room, less one byte for a terminator; the length is read back below and
    // clamped to 0 to 255 before use.
    d.length = sizeof text - 1;
    if (fRows->GetCellData(dsRow, kPersonColumn, &d) != 0) return {};
    return std::string(text, static_cast<size_t>(std::clamp<int32_t>(d.length, 0, 255)));
}

const tCommandRow<CHistory> CHistory::kCommands[] = {
    {kCmdHistoryResume, kCmdHistoryResume, &CHistory::ShowResumes, kOfferedOnMenuBar},
};

void CHistory::ShowResumes(long) {
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    if (!conn || !fTable) return;
    long v = 0;
    for (int first = 1; fTable->GetNextSelection(&v, first); first = 0) {
        // The server knows rows by their data number, which can differ from the position in the
        // table.
        const int32_t row = static_cast<int32_t>(fTable->VexRowToDSRow(v));
        const std::string person = RowPerson(row);
        unsigned char name[256] = {static_cast<unsigned char>(std::min<size_t>(person.size(), 255))};
        std::memcpy(name + 1, person.data(), name[0]);
        // The first request that fails ends the walk, leaving the remaining selected rows
        // unopened.
        if (conn->ShowResume(GetObjID(), static_cast<int16_t>(row), name, false, 0) != 0) break;
    }
}

long CHistory::DoCommand(long command) {
    if (RunCommandRow(kCommands, this, command)) return 1;
    return CQVDirectedObject::DoCommand(command);
}

void CHistory::UpdateMenus() {
    CQVDirectedObject::UpdateMenus();
    // Reads the same command rows as DoCommand, so a command added there is both offered and
    // carried out.
    OfferCommandRows(kCommands, this, kOfferedOnMenuBar);
}

namespace {

CQVServObject* MakeHistory(CQVConnObject* conn, const tReplyData*) { return new CHistory(conn); }

}  // namespace

bool RegisterHistoryView() { return ClientRegistries().objectTypes.Register(kObjTypeHistory, MakeHistory); }

}  // namespace folders
