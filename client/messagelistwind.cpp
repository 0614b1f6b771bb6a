/*
 * Builds a container's window and keeps its table in step with the container's rows.
 * MakeMessageListWindow lets a view director create the enclosing window, then fills the client
 * area with a pane over the object's list data. The pane listens to the object: added, deleted or
 * completed rows rebuild the list, a changed row only repaints it. OpenItemInNewWindow sends the
 * open request for a single row.
 */
#include "client/messagelistwind.h"

#include <cstring>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/enclosingwind.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "client/schema.h"
#include "client/viewdirector.h"
#include "foundation/handles.h"
#include "framework/tables/vexcolumn.h"
#include "framework/windows/app.h"

namespace {

// Where a container's first window goes when nothing places it.
constexpr RECT kDefaultBounds{40, 40, 640, 400};

}  // namespace

// Leaves the listener list, so that no row notification reaches a destroyed pane.
CMessageListPane::~CMessageListPane() { RemoveMeFromList(); }

int CMessageListPane::IMessageListPane(RECT* bounds, CView* owner, CQVObject* object) {
    CMessageListData* data = object->GetListData();
    if (int e = IVexPane(bounds, owner, nullptr, data, 0)) return e;
    int32_t length = 0;
    const tMLItem& own = object->GetOwnItem();
    TQHandle layout = MakeDefaultColLayout(&length, {own.fEntry.objType, own.fEntry.subType});
    if (layout) {
        const auto* p = static_cast<const uint8_t*>(TQLock(layout, nullptr));
        // The block: a big-endian count, then pairs of a column id and a width.
        const int32_t count = p && length >= 2 ? (p[0] << 8 | p[1]) : 0;
        // Stops at the count or at the last whole pair, whichever comes first: a count of 3 in a
        // block of 10 bytes gives two columns, as the third pair would end at byte 14.
        for (int32_t i = 0; i < count && 2 + (i + 1) * 4 <= length; ++i) {
            const uint8_t* pair = p + 2 + i * 4;
            const auto id = static_cast<int16_t>(pair[0] << 8 | pair[1]);
            const int width = pair[2] << 8 | pair[3];
            auto* column =
                new CVexColumn(id, width, nullptr, kColFormatText, kJustPlain, kColSortAscending, 0, 0, 0);
            // A column that could not be inserted is deleted here; otherwise it is left to the
            // table.
            if (InsertColumn(&column, GetCols()) != 0) delete column;
        }
        TQUnLock(layout, 0);
        TQDispose(&layout);
    }
    // With no usable layout the number of columns comes from the data source.
    if (GetCols() == 0 && data) SetCols(data->GetCols());
    object->AddListener(this, object);
    Refill();
    return 0;
}

void CMessageListPane::Refill() {
    RebuildListFromDS();
    Inval();
}

void CMessageListPane::NewItems(const int32_t*, int32_t) { Refill(); }
void CMessageListPane::ItemHasChanged(int32_t, uint32_t, const tMLItem*) { Inval(); }
void CMessageListPane::ItemHasBeenDeleted(int32_t) { Refill(); }
void CMessageListPane::AllItemsIn() { Refill(); }

int MakeMessageListWindow(CQVObject* object, int, tReplyData*, CQVSendReply* openRequest) {
    // Null when the open came without a request or with another kind of reply; the window is then
    // made without one, and no director is reported back.
    auto* request = dynamic_cast<CQVOpenSendReply*>(openRequest);
    auto* director = new CViewDirector;
    RECT bounds = kDefaultBounds;
    unsigned char title[256] = {0};
    // A counted string takes its length byte plus at most 255 characters, which just fits the
    // title.
    if (ConstStringPtr name = object->GetOwnItem().GetObjName()) std::memcpy(title, name, name[0] + 1u);
    if (int e = director->CreateView(kObjectWindowKind, &bounds, gApp, 0, request, title, 0, 0)) {
        delete director;
        return e;
    }
    CQVEnclosingWind* wind = director->GetDirectedWind();
    object->AddListener(director, object);
    RECT client{};
    GetClientRect(wind->GetWindHnd(), &client);
    auto* pane = new CMessageListPane;
    if (int e = pane->IMessageListPane(&client, wind, object)) {
        delete pane;
        return e;
    }
    if (request) request->SetOpenedDirector(director);
    director->WindowCreated();
    wind->Show();
    return 0;
}

void OpenItemInNewWindow(CQVObject* object, const tMLItem& item) {
    CQVConnObject* conn = object->GetCQVConnObj();
    if (!conn) return;
    auto* request = new CQVOpenSendReply(conn);
    request->IOpenSendReply(item.fEntry.objType, item.GetObjName(), nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    // The request is deleted here only when the open fails at once; after a successful start it
    // must outlive this function.
    if (request->OpenMLItem(item, kReqObjOpen) != 0) delete request;
}
