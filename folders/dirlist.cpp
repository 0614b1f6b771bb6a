/*
 * Shows a directory or Who's Online list from a name look-up reply, optionally picking names for a
 * requesting object. DoDirectory sends a request whose reply reaches DirListOpen; a requester's
 * list takes the same entry point through the registries. IDirList builds the window and seeds the
 * first row, and later names arrive through HandleObjData and HandleQVName until ListComplete
 * trims leftovers. The form turns typing and check boxes into reload commands. List, form and
 * table hold raw pointers to one another, so ReleaseDirectedView must cut these links before
 * either side dies.
 */
#include "folders/dirlist.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/protocol_shapes.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "folders/formtablewindow.h"
#include "folders/servericons.h"
#include "folders/tablerules.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/editor.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr int32_t kDirlistErrNoMemory = 6001;
constexpr int32_t kErrNoForm = 1002;
constexpr uint32_t kDirlistFormKind = (uint32_t('Q') << 24) | (uint32_t('V') << 16) | (uint32_t('f') << 8) | uint32_t('t');
constexpr int kObjTypeDirList = 7;
constexpr uint16_t kDirListCharset = 10000;
constexpr int32_t kDirListRoom = 209;
constexpr int16_t kTitleList = 134;
constexpr int16_t kTitleOnline = 4;
constexpr int16_t kTitleDirectory = 5;
constexpr int kTitleMax = 63;
constexpr int kMinWidth = 340;
constexpr int kTableHeight = 240;
constexpr long kDirlistNameColumn = 7;
constexpr int kReqOnline = 59;
constexpr int kReqLogoff = 53;
constexpr int kLogoffRecordSize = 395;
constexpr uint32_t kDirlistPrivAdministrator = 0x80;
constexpr int kNameMax = 127;
// The look-up reply: result list id @2, the match's name-field word @4 (the
// person's class in byte 4), flags @6, match class in the low four bits of
// byte 8, the match's name from byte 9.
constexpr int kReplyListAt = 2;
constexpr int kReplyNameWordAt = 4;
constexpr int kReplyFlagsAt = 6;
constexpr int kReplyClassAt = 8;
constexpr int kReplyNameAt = 9;
constexpr uint8_t kFullRecordFlag = 0x80;
// Bits of a row's directory-name word (the class in bits 8 to 15).
constexpr uint32_t kNameBold = 0x800000;
constexpr uint32_t kNameItalic = 0x400000;
constexpr uint32_t kNameUnderline = 0x200000;
constexpr uint32_t kNameMatched = 0x010000;

struct tDirlistShowBox {
    int16_t box;
    uint8_t bit;
};
// ReLoad ORs together the bits of the checked boxes: local and remote alone give 0x04 | 0x08 =
// 0x0C. DoDirectory sends 14, which is all three bits.
constexpr tDirlistShowBox kDirlistShowBoxes[] = {{kDirListLocalBox, 0x04}, {kDirListRemoteBox, 0x08}, {kDirListConferencesBox, 0x02}};

std::string DirlistPText(ConstStringPtr s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); }

bool IsMessageType(int type) { return type == 3 || type == 4 || type == 12; }

// The output buffer allows two bytes per input byte, plus two, because text can grow between
// character sets. length goes in as the room available and comes back as the length used; a
// negative result becomes an empty string and a long one is cut to max.
std::string Translated(CQVObject* object, const std::string& text, uint16_t from, uint16_t to, int32_t max) {
    if (text.empty()) return text;
    std::string out(2 * text.size() + 2, '\0');
    int32_t length = static_cast<int32_t>(out.size());
    length = object->Translate(text.data(), static_cast<int32_t>(text.size()), from, out.data(), &length, to);
    out.resize(static_cast<size_t>(std::clamp<int32_t>(length, 0, max)));
    return out;
}

}  // namespace

// The record is zeroed first, so bytes not set here go out as 0. The pattern is length-prefixed,
// with its count in byte 10 and its text from byte 11, and is cut to kDirListPatternMax so that
// count and text agree.
void PackDirListReload(int16_t listID, int16_t nameKind, uint8_t showFlags, const std::string& serverPattern,
                       tReqData* out) {
    *out = tReqData{};
    uint8_t* r = out->bytes;
    HostPut16(r, listID);
    HostPut16(r + 2, nameKind);
    r[7] = showFlags;
    const size_t n = std::min<size_t>(serverPattern.size(), kDirListPatternMax);
    r[10] = static_cast<uint8_t>(n);
    std::memcpy(r + 11, serverPattern.data(), n);
}

// ---------------------------------------------------------------------------
// The button form.

std::string CDLBtnForm::PatternText() {
    CBox* box = GetBoxPtr(kDirListPatternField);
    if (!box) return {};
    char text[256] = {};
    int32_t length = sizeof text - 1;
    // While the pattern box has the focus, its current text is read from the editor, so DoCommand
    // can notice each keystroke before the box is validated.
    if (GetFocus() == box && GetEditor()) {
        length = static_cast<int32_t>(GetEditor()->GetData(reinterpret_cast<unsigned char*>(text), length));
    } else if (!GetText(box, text, &length)) {
        length = 0;
    }
    return std::string(text, static_cast<size_t>(std::clamp<int32_t>(length, 0, kDirListPatternMax)));
}

// Committing the pattern reloads at once, but only if the text changed or a delayed reload is
// still pending; clearing fReloadTime keeps the idle command from sending the same search again. A
// change in another box always reloads. With a clean form nothing is sent.
int CDLBtnForm::Validate(CBox* box) {
    if (fList && box && IsDirty()) {
        if (box->GetID() == kDirListPatternField) {
            const std::string pattern = PatternText();
            if (pattern != fLastPattern || fReloadTime != 0) {
                fLastPattern = pattern;
                fReloadTime = 0;
                fList->DoCommand(kCmdDirListReload);
            }
        } else {
            fList->DoCommand(kCmdDirListReload);
        }
    }
    return CForm::Validate(box);
}

long CDLBtnForm::DoCommand(long command) {
    if (command != kCmdDirListIdle) return CForm::DoCommand(command);
    CBox* pattern = GetBoxPtr(kDirListPatternField);
    if (pattern && GetFocus() == pattern) {
        const std::string text = PatternText();
        if (text != fLastPattern) {
            fLastPattern = text;
            // Each change of the text restarts the delay, so a reload goes out only after a pause
            // in typing. Zero means that no reload is pending, and the | 1 keeps a computed time
            // from being 0, at the cost of one tick at most.
            fReloadTime = (static_cast<uint32_t>(TQTickCount()) + kDirListReloadDelay) | 1;
        }
    }
    // The signed difference keeps working when the tick counter wraps: with a due time of
    // 0xFFFFFFF1 and a current tick of 5 the difference is 20, so the reload is due. A plain
    // comparison would wait for almost a whole cycle of the counter.
    if (fReloadTime != 0 && static_cast<int32_t>(static_cast<uint32_t>(TQTickCount()) - fReloadTime) >= 0) {
        fReloadTime = 0;
        if (fList) fList->DoCommand(kCmdDirListReload);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The table.

CDirListTable::~CDirListTable() {
    // When the table goes first, the list must drop its table and form pointers. When the list
    // goes first, its destructor has already called ForgetList, so fList is expected to be null
    // here and the dead list isn't touched.
    if (fList) fList->ReleaseDirectedView();
}

void CDirListTable::UpdateMenus() {
    if (fList) fList->OfferCommands(kOfferedOnMenuBar);
    CVexPane::UpdateMenus();
}

long CDirListTable::DoCommand(long command) {
    // The pop-up menu is filled from the list's own command table, and the command ends here
    // without reaching the base class.
    if (command == kCmdBuildWindowMenu && fList) {
        fList->OfferCommands(kOfferedInPopUp);
        return 1;
    }
    return CVexPane::DoCommand(command);
}

void CDirListTable::DoKeyDown(char ch, char key) {
    // Return and Enter (3) run the same command as a double click, so the keyboard follows
    // whatever IDirList chose for this kind of list.
    if ((ch == '\r' || ch == 3) && fList) {
        fList->DoCommand(fDblClickCmd);
        return;
    }
    // The cast matters for characters above 127: where char is signed, 0xE9 would be -23 and fail
    // the test against a space. The field is selected before the key is replayed, so the character
    // lands in the pattern. A list without a pattern field lets the base class handle the key.
    if (fForm && static_cast<unsigned char>(ch) >= ' ' && ch != 127) {
        // Typing in the list searches: the characters go to the pattern.
        if (CBox* pattern = fForm->GetBoxPtr(kDirListPatternField)) {
            if (CQVEnclosingWind* wind = fList ? fList->GetDirectedWind() : nullptr) wind->SetCurrentSubView(fForm);
            fForm->SelectField(pattern);
            fForm->DoKeyDown(ch, key);
            return;
        }
    }
    CVexPane::DoKeyDown(ch, key);
}

int CDirListTable::DblClick(TQPoint, long, long, long, long) {
    if (fList) fList->DoCommand(fDblClickCmd);
    return 1;
}

// Only the name column is drawn here; other cells, and rows without a record, go to the base
// class. dsRow indexes the records while vexRow is the place on screen, and the two differ once
// the table is sorted.
void CDirListTable::DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    CMessageListData* rows = fList ? fList->GetRows() : nullptr;
    const tMLItem* item = rows && dsRow >= 0 ? rows->GetMLItemPtr(static_cast<int32_t>(dsRow)) : nullptr;
    if (!item || dsCol != kDirlistNameColumn) {
        // A person's icon the program lacks is fetched; its cell stays empty until then.
        if (item && TableMode() && IconCellIsMissing(this, fList->GetCQVConnObj(), dsRow, vexCol)) return;
        CVexPane::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
        return;
    }
    const uint32_t word = item->GetODNameFld();
    int face = 0;
    // Italic counts only together with bold: 0xC00000 gives bold italic, while 0x400000 alone
    // leaves the name plain. Underlining also needs the highlight setting taken from the latest
    // reply.
    if (word & kNameBold) face |= (word & kNameItalic) ? (kTextFaceBold | kTextFaceItalic) : kTextFaceBold;
    if ((word & kNameUnderline) && fList->GetHighlight()) face |= kTextFaceUnderline;
    ConstStringPtr name = item->GetObjName();
    TQEraseRect(r);
    TQTextFace(face);
    if (name) DrawCellText(selected, r, mFontInfo.ascent, reinterpret_cast<const char*>(name + 1), name[0], kJustLeft);
    // The face is put back to plain so that later drawing doesn't inherit this name's style.
    TQTextFace(0);
}

// ---------------------------------------------------------------------------
// The list.

namespace {

// The lists opened for an asking object, so that the object can find the one
// chosen for it.
std::vector<CDirList*>& ListsForObjects() {
    static std::vector<CDirList*> lists;
    return lists;
}

}  // namespace

CDirList::~CDirList() {
    CDirList::ReleaseDirectedView();
    auto& lists = ListsForObjects();
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

// A list whose window has gone has no table and is passed over, so the caller gets only a chooser
// that can still be shown. Null means there is none.
CQVObject* OpenChooserOf(const CQVObject* object) {
    if (!object) return nullptr;
    for (CDirList* list : ListsForObjects())
        if (list->GetRequester() == object && list->GetTable()) return list;
    return nullptr;
}

// Meant to be called when the asking object goes away. The lists stay open, but PasteNames stops
// once fRequester is null.
void ForgetRequesterOfLists(const CQVObject* object) {
    if (!object) return;
    for (CDirList* list : ListsForObjects())
        if (list->GetRequester() == object) list->ForgetRequester();
}

// The table loses its data source because fRows belongs to the list and is freed with it, while
// the table may live on. Both pointers are null afterwards, so a second call, such as the one from
// the destructor, skips these steps.
void CDirList::ReleaseDirectedView() {
    if (fTable) {
        fTable->ForgetList();
        fTable->SetDataSource(nullptr);
    }
    if (fForm) fForm->ForgetList();
    fTable = nullptr;
    fForm = nullptr;
    CViewDirector::ReleaseDirectedView();
}

void CDirList::TakeHighlight(const tReplyData* reply) {
    fHighlight = static_cast<int16_t>(HostGet16(reply->bytes + kReplyNameWordAt)) > 0;
}

// Returns 0 or an error, and on an error the caller deletes the list, which also takes it out of
// ListsForObjects. The object takes its id from the reply; CDirListReloadSendReply uses that id to
// find the list again.
int CDirList::IDirList(const tReplyData* reply, int kind, CQVObject* requester, int16_t nameKind,
                       const std::string& typed) {
    const uint8_t* r = reply->bytes;
    IQVObject(kObjTypeDirList, static_cast<int16_t>(HostGet16(r + kReplyListAt)), 0, kDirListCharset);
    fKind = kind;
    fRequester = requester;
    if (requester) ListsForObjects().push_back(this);
    fNameKind = nameKind;
    const bool online = IsWhoIsOnline();
    unsigned char title[256] = {0};
    if (!TQGetIndString(title, kTitleList, online ? kTitleOnline : kTitleDirectory))
        CtoPstrcpy(title, online ? "Who's Online" : "Directory");
    title[0] = static_cast<unsigned char>(std::min<int>(title[0], kTitleMax));

    // The plain online list has no form, so formHeight stays 0 and the window is 340 by 240, with
    // bounds {80, 80, 420, 320}. An online list for a field gets the buttons only, and the other
    // kinds also get the pattern field.
    const int16_t formID = kind == kDirListOnline ? 0 : kind == kDirListOnlineForField ? kDirListFormButtons
                                                                                        : kDirListFormWithPattern;
    tFormInfo info{};
    int formHeight = 0, width = kMinWidth;
    if (formID && CForm::GetFormInfoRec(kDirlistFormKind, formID, &info) == 0) {
        formHeight = info.bounds.bottom - info.bounds.top;
        width = std::max<int>(width, info.bounds.right - info.bounds.left);
    }
    RECT bounds{80, 80, 80 + width, 80 + formHeight + kTableHeight};
    CQVEnclosingWind* wind = nullptr;
    RECT top{}, below{};
    if (int e = CreateFormAboveTableWindow(this, bounds, title, kObjTypeDirList, formHeight, &wind, &top, &below))
        return e;
    if (formID) {
        auto* form = new CDLBtnForm(this, typed);
        if (!form) return kDirlistErrNoMemory;
        // Until IGetForm succeeds the form isn't stored in fForm, so it has to be deleted here.
        if (form->IGetForm(1, kWFChildPane, &top, wind, wind, kDirlistFormKind, formID, nullptr, 0) != 0) {
            delete form;
            return kErrNoForm;
        }
        fForm = form;
        fForm->SetSizing(kSizeStretch, 0);
        // Button field ids equal their command numbers, so the command constants serve to show and
        // hide them. A plain directory has nobody to pick names for and loses its Select button.
        if (kind == kDirListDirectory) fForm->ShowHideField(static_cast<int16_t>(kCmdDirListSelect), 0);
        if (kind == kDirListForField) {
            // Buttons that send the pick to one field: for a message, whose
            // asking field's button is the default.
            const bool message = requester && IsMessageType(requester->GetObjType());
            // Kinds 4, 5 and 14 are the same numbers RunPaste hands to PasteNames. For a message
            // asking with kind 5, the three buttons appear, Cc becomes the default and Select is
            // hidden. For other requesters the three are hidden and Select stays.
            const long asking = nameKind == 4 ? kCmdDirListTo : nameKind == 5 ? kCmdDirListCc
                                                              : nameKind == 14 ? kCmdDirListBcc : 0;
            for (long command : {kCmdDirListTo, kCmdDirListCc, kCmdDirListBcc})
                fForm->ShowHideField(static_cast<int16_t>(command), message ? 1 : 0);
            if (message && asking) {
                fForm->SetDefaultBtn(static_cast<int16_t>(asking), 1);
                fForm->ShowHideField(static_cast<int16_t>(kCmdDirListSelect), 0);
            }
        } else if (kind == kDirListDirectory) {
            for (long command : {kCmdDirListTo, kCmdDirListCc, kCmdDirListBcc})
                fForm->ShowHideField(static_cast<int16_t>(command), 0);
        }
        if (formID == kDirListFormWithPattern) {
            fForm->SetLong(kDirListLocalBox, 1);
            fForm->SetLong(kDirListRemoteBox, 1);
            const std::string shown = typed.substr(0, kDirListPatternMax);
            fForm->SetText(fForm->GetBoxPtr(kDirListPatternField), shown.data(), static_cast<int32_t>(shown.size()));
            fForm->SelectField(kDirListPatternField);
        }
    }

    // The records must exist before the table, which takes them as its data source in IVexPane.
    fRows.reset(new CMessageListData(kDirListRoom, nullptr));
    if (!fRows) return kDirlistErrNoMemory;
    auto* table = new CDirListTable(this, fForm);
    if (!table) return kDirlistErrNoMemory;
    if (int e = table->IVexPane(&below, wind, nullptr, fRows.get(), kTableColTitles)) {
        delete table;
        return e;
    }
    table->SetCols(0);
    CreateSchemaFillColumnsIntoVexPane(table);
    table->SetSizing(kSizeStretch, kSizeStretch);
    // Only online lists are sorted by name, matching HandleQVName, which inserts their rows in
    // sorted order and appends rows in the other kinds.
    if (online) table->SetSortDSCol(kDirlistNameColumn, 0);
    // fTable must be set before the first match is added below: without a table, HandleQVName
    // stores the record but inserts no visible row.
    fTable = table;

    TakeHighlight(reply);
    // The first match of the reply is the first row.
    const uint8_t classCount = r[kReplyClassAt] & 0x0F;
    // A first row is made only for match class 1 or 2, when the reply isn't flagged as a full
    // record and the name isn't empty. The byte at kReplyNameAt is the length and the text starts
    // one byte later.
    if ((classCount == 1 || classCount == 2) && !(r[kReplyFlagsAt] & kFullRecordFlag) && r[kReplyNameAt]) {
        const std::string server(reinterpret_cast<const char*>(r + kReplyNameAt + 1), r[kReplyNameAt]);
        const std::string name = Translated(this, server, GetServerCharset(), GetLocalCharset(), kQVNameMax);
        tMLItem first;
        first.Init();
        first.fFlags |= kMLNameRow;
        first.fContainerID = GetObjID();
        first.fIndex = 0;
        first.fCharset = GetServerCharset();
        // The class byte moves to bits 8 to 15 beside the matched bit: class 3 gives 0x010300, and
        // its icon below is 9203.
        first.SetODNameFld(kNameMatched | (uint32_t{r[kReplyNameWordAt]} << 8));
        first.fEntry.objType = 10;
        first.fEntry.icon = static_cast<int16_t>(9200 + r[kReplyNameWordAt]);
        first.fIconID = first.fEntry.icon;
        first.SetMLStr(kFieldObjName, name.data(), static_cast<int32_t>(name.size()));
        HandleQVName(first, false);
    }
    fTable->SetDblClickCmd(kind == kDirListDirectory || kind == kDirListOnline ? kCmdDirListOpenResume
                                                                                : kCmdDirListSelect);
    WindowCreated();
    wind->SetCurrentSubView(fTable);
    // Selecting the first row makes the commands that need a selection available at once; an empty
    // table is left without one.
    if (fTable->GetRows() > 0) fTable->SetCurrentItem(0, 1, 1, 1);
    wind->Show();
    return 0;
}

// The ideal size stacks the form above the table: the heights add up, while the width is the
// larger of the two and at least kMinWidth. Without a table it returns 0 and leaves r untouched.
int CDirList::GetStdRect(RECT* r) {
    if (!fTable) return 0;
    RECT f{}, t{};
    if (fForm) fForm->GetDocBounds(&f);
    fTable->GetOptimalPaneRect(&t);
    const int width = std::max<int>({f.right - f.left, t.right - t.left, kMinWidth});
    *r = RECT{0, 0, width, (f.bottom - f.top) + (t.bottom - t.top)};
    return 1;
}

// The table is emptied before the records are deleted, so it is never left with rows that point at
// missing records.
void CDirList::ClearRows() {
    if (fTable) {
        fTable->SetRows(0);
        fTable->Inval();
    }
    if (fRows) fRows->DeleteAll();
    ClearNames();
}

void CDirList::HandleReply(int code, tReplyData* reply) {
    // The old rows go before the base class sees the reply, so that names it adds are kept. Match
    // class 1 completes the list right away; otherwise the end comes with object data of type 24.
    if (code == kReqNameValidate) {
        ClearRows();
        TakeHighlight(reply);
    }
    CQVDirectedObject::HandleReply(code, reply);
    if (code == kReqNameValidate && (reply->bytes[kReplyClassAt] & 0x0F) == 1) ListComplete();
}

// Types 10 and 55 carry names and type 24 ends the load. An online list starts afresh at index 0,
// while other lists were already cleared when their look-up reply came. The fill indicator takes a
// 16-bit count, hence the cap at 32767.
void CDirList::HandleObjData(tReplyData* reply) {
    const int16_t type = static_cast<int16_t>(HostGet16(reply->bytes + 2));
    const int16_t index = static_cast<int16_t>(HostGet16(reply->bytes + 4));
    if (type == 10 || type == 55) {
        if (index == 0 && IsWhoIsOnline()) ClearRows();
        CQVDirectedObject::HandleObjData(reply);
        fLastIndex = index;
        if (CQVEnclosingWind* wind = GetDirectedWind())
            wind->SetFillIndicator(static_cast<int16_t>(std::min<int32_t>(fRows ? fRows->GetRows() : 0, 32767)), 0);
        return;
    }
    CQVDirectedObject::HandleObjData(reply);
    if (type == 24) ListComplete();
}

void CDirList::HandleQVName(const tMLItem& item, bool changed) {
    if (!fRows) return;
    // A row keeps the place of its index; a name past the end joins it.
    const int32_t rows = fRows->GetRows();
    // With 5 rows, index 2 updates row 2, while index 5, 9 or -1 becomes row 5. Records therefore
    // stay without gaps even when an index skips ahead.
    const int32_t row = item.fIndex >= 0 && item.fIndex < rows ? item.fIndex : rows;
    const bool replaced = row < rows && fRows->GetMLItemPtr(row) != nullptr && (changed || row == item.fIndex);
    tMLItem copy;
    copy.CopyFrom(item);
    if (fRows->SetMLItem(row, copy) != 0) return;
    if (!fTable) return;
    const long vexRow = fTable->DSRowToVexRow(row);
    // A known record that is on screen is only redrawn, which keeps its place in the table. One
    // that has no visible row falls through and is inserted like a new name.
    if (replaced && vexRow >= 0) {
        fTable->RedrawRow(vexRow, 0, kUpdateInval);
        return;
    }
    if (IsWhoIsOnline())
        fTable->InsertRowSorted(row, kUpdateInval);
    else
        fTable->InsertRow(fTable->GetRows(), row, kUpdateInval);
}

void CDirList::ListComplete() {
    // A load that found fewer names than the one before: the rest go.
    if (fRows) {
        // If the previous load ended at index 9 and this one at 6, rows 9, 8 and 7 go. Working
        // downwards keeps the remaining row numbers valid. The visible row is removed before its
        // record, while the mapping between them still holds, and the records are compacted only
        // after the loop.
        for (int32_t row = std::min(fPrevLastIndex, fRows->GetRows() - 1); row > fLastIndex; --row) {
            if (fTable) {
                const long vexRow = fTable->DSRowToVexRow(row);
                if (vexRow >= 0) fTable->DeleteRow(vexRow, kUpdateInval);
            }
            fRows->DeleteRecord(row);
        }
        fRows->CompactRecords();
    }
    fPrevLastIndex = fLastIndex;
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillEnable(0);
}

// Works only for the two kinds that have a pattern field, and only while logged in. The fill
// display switched on here is switched off by ListComplete.
void CDirList::ReLoad() {
    CQVConnObject* conn = GetCQVConnObj();
    if (!fForm || !LoggedInWithLink(conn) || (fKind != kDirListForField && fKind != kDirListDirectory)) return;
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillEnable(1);
    uint8_t show = 0;
    for (const tDirlistShowBox& b : kDirlistShowBoxes)
        if (fForm->GetBoxPtr(b.box) && fForm->GetLong(b.box)) show |= b.bit;
    const std::string pattern =
        Translated(this, fForm->PatternText(), GetLocalCharset(), GetServerCharset(), kDirListPatternMax);
    tReqData record;
    // A list opened by DoDirectory has name kind -1, which goes out as 0. The pattern was
    // translated to the server's character set first, the reverse of what IDirList does with names
    // it receives.
    PackDirListReload(GetObjID(), fNameKind < 0 ? 0 : fNameKind, show, pattern, &record);
    auto* request = new (std::nothrow) CDirListReloadSendReply(conn);
    // A request that was sent disposes of itself in HandleReply, so it is deleted here only when
    // sending failed.
    if (request && request->SendNameValidate(record.bytes) != 0) delete request;
}

// Hands the selected names to the requester through the registered taker. A kind of -1 names no
// particular field. Rows are collected before any is handed over, so a taker that disturbs the
// selection can't upset the walk.
void CDirList::PasteNames(int kind) {
    CQVConnObject* conn = GetCQVConnObj();
    tDirListNameTaker take = ClientRegistries().dirListNames.Find(0);
    if (!take || !fTable || !fRows || !fRequester || !conn || !conn->IsValidCQVServObject(fRequester)) return;
    long vexRow = 0;
    std::vector<int32_t> rows;
    for (int first = 1; fTable->GetNextSelection(&vexRow, first); first = 0)
        rows.push_back(static_cast<int32_t>(fTable->VexRowToDSRow(vexRow)));
    for (int32_t row : rows) {
        const tMLItem* item = fRows->GetMLItemPtr(row);
        // The requester is checked again for each name, because an earlier call to the taker may
        // have led to its removal. The taker gets a copy, not a pointer into fRows.
        if (!item || !conn->IsValidCQVServObject(fRequester)) continue;
        tMLItem copy;
        copy.CopyFrom(*item);
        take(fRequester, kind, copy);
    }
}

// Each row gives a first and last command number, the handler, the menus that offer it and an
// optional condition for offering it. One row can span a range, as 377 to 382 does, and its
// handler then tells the commands apart by number.
const tCommandRow<CDirList> CDirList::kCommands[] = {
    {kCmdDirListReload, kCmdDirListReload, &CDirList::RunReload, kOfferedNowhere},
    // Select picks the names for the field that asked (the double click of
    // a picking list).
    {kCmdDirListSelect, kCmdDirListSelect, &CDirList::RunSelect, kOfferedOnMenuBar, &CDirList::IsPicking},
    {kCmdDirListTo, kCmdDirListBcc, &CDirList::RunPaste, kOfferedNowhere},
    {kCmdDirListResume, kCmdDirListResume, &CDirList::ShowResumes, kOfferedAnywhere, &CDirList::HasSelection},
    {kCmdDirListOpenResume, kCmdDirListOpenResume, &CDirList::ShowResumes, kOfferedNowhere},
    {206, 206, &CDirList::ShowResumes, kOfferedNowhere},
    {377, 382, &CDirList::ShowResumes, kOfferedNowhere},
    {kCmdDirListHomePage, kCmdDirListHomePage, &CDirList::RunOnSelected, kOfferedNowhere},
    {kCmdDirListMailTo, kCmdDirListMailTo, &CDirList::RunOnSelected, kOfferedInPopUp, &CDirList::HasSelection},
    {kCmdDirListLogoff, kCmdDirListLogoff, &CDirList::RunOnSelected, kOfferedAnywhere, &CDirList::MayLogoffUsers},
};

bool CDirList::HasSelection() const { return fTable && fTable->CountRowMapSelections() > 0; }

bool CDirList::IsPicking() const {
    return HasSelection() && (fKind == kDirListForField || fKind == kDirListOnlineForField);
}

// Logging users off is offered only in the plain online list, with a selection and the
// administrator bit set in the login privileges.
bool CDirList::MayLogoffUsers() const {
    return HasSelection() && fKind == kDirListOnline &&
           (LoginPrivileges(GetCQVConnObj()) & kDirlistPrivAdministrator) != 0;
}

void CDirList::OfferCommands(int where) const { OfferCommandRows(kCommands, this, static_cast<tOffered>(where)); }

void CDirList::RunSelect(long) {
    PasteNames(-1);
    if (fTable) fTable->DeSelectAll();
    // Holding Ctrl (the high bit of GetKeyState) keeps the window open for more picks. The close
    // command is posted, not run directly, so the window isn't destroyed while its own command is
    // still running.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) && gApp && GetDirectedWind())
        gApp->PostCommandToView(GetDirectedWind(), kCmdClose, 0);
}

void CDirList::RunPaste(long command) {
    PasteNames(command == kCmdDirListTo ? 4 : command == kCmdDirListCc ? 5 : 14);
}

void CDirList::ShowResumes(long command) {
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    if (!fTable || !fRows || !LoggedInWithLink(conn)) return;
    long vexRow = 0;
    for (int first = 1; fTable->GetNextSelection(&vexRow, first); first = 0) {
        const tMLItem* item = fRows->GetMLItemPtr(static_cast<int32_t>(fTable->VexRowToDSRow(vexRow)));
        if (!item) continue;
        unsigned char name[256] = {0};
        // Names are length-prefixed with one byte, so prefix and text take at most 256 bytes and
        // fit the buffer. The loop stops at the first entry whose resume can't be shown.
        if (ConstStringPtr n = item->GetObjName()) std::memcpy(name, n, n[0] + 1u);
        if (conn->ShowResume(GetObjID(), item->fIndex, name, false, CommandToResumeOptions(command)) != 0) break;
    }
}

void CDirList::RunOnSelected(long command) {
    CQVConnObject* conn = GetCQVConnObj();
    if (!fTable || !fRows || !LoggedInWithLink(conn)) return;
    std::vector<const tMLItem*> picked;
    long vexRow = 0;
    for (int first = 1; fTable->GetNextSelection(&vexRow, first); first = 0)
        if (const tMLItem* item = fRows->GetMLItemPtr(static_cast<int32_t>(fTable->VexRowToDSRow(vexRow))))
            picked.push_back(item);
    if (command == kCmdDirListMailTo) {
        // Each name is one recipient, taken whole.
        std::vector<std::string> to;
        for (const tMLItem* item : picked) to.push_back(DirlistPText(item->GetObjName()).substr(0, kNameMax));
        if (auto make = ClientRegistries().addressedMessage.Find(0); make && !to.empty()) make(conn, to);
    } else if (command == kCmdDirListHomePage) {
        auto* client = dynamic_cast<CQVClientConnObj*>(conn);
        for (const tMLItem* item : picked) {
            if (!client) break;
            client->UseURL("~" + DirlistPText(item->GetObjName()), 0);
            client->OpenQVUrl(nullptr);
        }
    } else {
        // The record names each person by this list's id and the item's own fIndex, not by name or
        // by the row's place on screen, which sorting may have changed.
        for (const tMLItem* item : picked) {
            tReqData record{};
            HostPut16(record.bytes, 5);
            HostPut16(record.bytes + 2, GetObjID());
            HostPut16(record.bytes + 4, item->fIndex);
            conn->SendZOVPacked(kReqLogoff, &record, kLogoffRecordSize, false);
        }
    }
}

// Commands missing from kCommands go on to the base class.
long CDirList::DoCommand(long command) {
    if (RunCommandRow(kCommands, this, command)) return 1;
    return CQVDirectedObject::DoCommand(command);
}

void CDirList::UpdateMenus() { CQVDirectedObject::UpdateMenus(); }

// ---------------------------------------------------------------------------
// Requests.

void CDirListReloadSendReply::HandleReply(int code, tReplyData* reply) {
    CQVConnObject* conn = GetCQVConnObj();
    if (conn && HostGet16(reply->bytes) == 0)
        if (CQVServObject* list = conn->ObjIDToCQVServObject(static_cast<int16_t>(HostGet16(reply->bytes + kReplyListAt))))
            list->HandleReply(code, reply);
    // The request disposes of itself whether or not the reply was an error or its list still
    // exists. Looking the list up by id avoids keeping a pointer to a window the user may have
    // closed in the meantime.
    SetDispose();
}

// Opens a list with no requester, name kind -1 and no typed text, and only for match class 1 or 2.
// On other replies no window appears.
void CDirectorySendReply::HandleReply(int, tReplyData* reply) {
    CQVConnObject* conn = GetCQVConnObj();
    const uint8_t classCount = reply->bytes[kReplyClassAt] & 0x0F;
    if (conn && HostGet16(reply->bytes) == 0 && HostGet16(reply->bytes + kReplyListAt) != -1 &&
        (classCount == 1 || classCount == 2))
        DirListOpen(conn, reply, fKind, nullptr, -1, std::string());
    SetDispose();
}

// Returns null if the connection or reply is missing or if the window can't be built; a half-built
// list is deleted, and its destructor undoes the links made so far.
CQVObject* DirListOpen(CQVConnObject* conn, const tReplyData* reply, int kind, CQVObject* requester,
                       int16_t nameKind, const std::string& typed) {
    if (!conn || !reply) return nullptr;
    auto* list = new (std::nothrow) CDirList(conn);
    if (!list) return nullptr;
    if (list->IDirList(reply, kind, requester, nameKind, typed) != 0) {
        delete list;
        return nullptr;
    }
    return list;
}

bool DoDirectory(CQVConnObject* conn, bool online) {
    if (!LoggedInWithLink(conn)) return false;
    auto* request = new (std::nothrow) CDirectorySendReply(conn, online ? kDirListOnline : kDirListDirectory);
    if (!request) return false;
    tReqData record{};
    // The id is -1 where a reload puts the id of an existing list, since none is open yet.
    HostPut16(record.bytes, -1);
    record.bytes[7] = 14;
    if (online) {
        // True means only that the request went out; the window opens later, when the reply
        // arrives. If sending fails, control falls to the delete below.
        if (request->SendRequest(kReqOnline, &record, 0, 0) == 0) return true;
    } else if (request->SendNameValidate(record.bytes) == 0) {
        return true;
    }
    delete request;
    return false;
}

namespace {

// Command 174 asks for Who's Online and 162 for the directory. The command counts as handled even
// when the request could not go.
bool DirectoryCommand(CQVConnObject* conn, long command) {
    DoDirectory(conn, command == 174);
    return true;
}

}  // namespace

// Registration stops at the first failure and returns false, leaving the earlier entries in place.
// The three hooks at key 0 let other code open a list, find an object's chooser and detach an
// object without calling these functions by name.
bool RegisterDirectoryList() {
    auto& r = ClientRegistries();
    return r.commands.Register(162, DirectoryCommand) && r.commands.Register(174, DirectoryCommand) &&
           r.dirListOpen.Register(0, DirListOpen) && r.openChooser.Register(0, OpenChooserOf) &&
           r.forgetChooser.Register(0, ForgetRequesterOfLists);
}

}  // namespace folders
