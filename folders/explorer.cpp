/*
 * Builds a three-pane explorer window in which a tree of containers drives a list pane, and the
 * list pane drives a preview below it. Expanding a row sends an open request that carries a
 * listener. Once the container is open, the listener joins it, fills in the child rows and passes
 * later changes and closes back to the tree. A tree row is a packed pair of object id and index,
 * which the data source resolves against the connection at each use, so a container that has
 * closed is simply not found. Listeners, requests and the pane can end in different orders, so
 * they hold pointers to one another that are cleared on parting. Ownership of a listener moves
 * from the request to the opened container.
 */
#include "folders/explorer.h"

#include <algorithm>
#include <vector>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/exploreropener.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "folders/itemcallback.h"
#include "folders/summarize.h"
#include "folders/tablerules.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/tables/vexcolumn.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/splitbar.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr int kExplorerErrNoMemory = 6001;
constexpr uint16_t kWindowKind = 377;
constexpr int kPlacementKey = 109;
constexpr long kToolbarID = 680;
constexpr long kStatusBarID = 758;
constexpr RECT kStdRect{10, 10, 1000, 750};
constexpr int kTreePercent = 30;
constexpr int kListPercent = 50;
constexpr int kBarWidth = 6;
// A pane that keeps its size on that axis when the window is resized.
constexpr int16_t kSizeKeep = 1;
constexpr long kTreeColumn = 7;
constexpr long kExplorerIconColumn = 5;
constexpr long kSecondIconColumn = 9;
constexpr int kTreeColumnWidth80 = 80;
constexpr int kTypeDesktop = 0;
constexpr int kTypeMailbox = 24;
constexpr int16_t kExplorerTitleList = 134;
constexpr int16_t kTitleDesktop = 1;
constexpr uint16_t kStatusNoSubWeight = 0x1000;
constexpr int kLoginReplyDesktopID = 2;
constexpr long kCmdDropMove = 340;
constexpr int kFlushDispose = 2;

// The connection is checked before it is used and the object's kind before the downcast, so a
// stale connection or another kind of object gives null. Callers take null to mean that the
// container is not open.
CQVObject* ClientObjectOf(CQVConnObject* conn, int16_t id) {
    if (!CQVConnObject::IsValidConObj(conn)) return nullptr;
    CQVServObject* o = conn->ObjIDToCQVServObject(id);
    return CQVObject::IsClientObject(o) ? static_cast<CQVObject*>(o) : nullptr;
}

// The go-to commands and the rows they select: by type or by sub type.
struct tGoTo {
    long command;
    int type;
    int subType;
};
// A field of -1 is a wildcard for SelectByObjType. Command 347 takes the first row of type 24 with
// whatever sub type, while 338 takes the first row of sub type 7 with whatever type.
constexpr tGoTo kGoTo[] = {
    {196, kTypeDesktop, -1}, {347, kTypeMailbox, -1}, {338, -1, 7},  {344, -1, 20},
    {346, -1, 15},           {354, -1, 21},           {363, -1, 16},
};

}  // namespace

// ---------------------------------------------------------------------------
// Order of the tree's rows.

int GetObjTypeWeight(const tMLItem& item) {
    if (item.fEntry.objType == kTypeDesktop) return 100;
    if (item.fEntry.objType == kTypeMailbox) return 90;
    // The type tests above come first, so a mailbox with sub type 0 still weighs 90. A row of
    // another type with sub type 0, or with the status bit set, gets -1 and sorts behind the
    // ordinary rows at 80.
    if (item.fEntry.subType == 0 || (item.Status() & kStatusNoSubWeight)) return -1;
    return 80;
}

int CompareExplorerRows(const tMLItem* a, const tMLItem* b) {
    if (!a) return -1;
    if (!b) return 1;
    const int wa = GetObjTypeWeight(*a), wb = GetObjTypeWeight(*b);
    // The heavier row sorts first, so the sign is turned round: a mailbox (90) against an ordinary
    // row (80) gives -1.
    if (wa != wb) return wa > wb ? -1 : 1;
    static const unsigned char kEmpty[1] = {0};
    ConstStringPtr na = a->GetObjName(), nb = b->GetObjName();
    // A missing name counts as a Pascal string of length 0, so the comparison always has two
    // strings to read.
    if (int c = TQApproxCompString(na ? na : kEmpty, nb ? nb : kEmpty)) return c;
    // The index settles equal names: of two rows with the same weight and name, index 3 comes
    // before index 7. This keeps the order the same from one filling to the next.
    return a->fIndex < b->fIndex ? -1 : a->fIndex > b->fIndex ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The data source.

CQVExplorerDS::CQVExplorerDS(CQVConnObject* conn, const tMLItem& root) : fConn(conn) { fRoot.CopyFrom(root); }

// The index is written even when the object is not found, so callers have to test both the pointer
// and the sign of the index.
CQVObject* CQVExplorerDS::FindQVObj(int32_t dsRow, int16_t* subID) const {
    if (subID) *subID = DSRowSub(dsRow);
    return ClientObjectOf(fConn, DSRowObject(dsRow));
}

// The root item stands in whenever the row cannot be resolved to an open container, so a result
// that is not null does not prove that the row still exists. Code that needs a real container row
// asks FindQVObj and checks for an index of 0 or more.
const tMLItem* CQVExplorerDS::GetMLItemPtr(int32_t dsRow) const {
    int16_t sub = -1;
    CQVObject* object = FindQVObj(dsRow, &sub);
    if (!object || sub < 0 || !object->GetListData()) return &fRoot;
    return object->GetListData()->GetMLItemPtr(sub);
}

// A row of an open container is answered by that container's own list data, with the index as its
// row. Otherwise the root item answers for the three columns the tree was constructed with: 7 for
// the text, 5 and 9 for the icons. Another column gives -1.
int32_t CQVExplorerDS::GetCellData(int32_t row, int32_t column, tDSData* data) {
    int16_t sub = -1;
    CQVObject* object = FindQVObj(row, &sub);
    if (object && sub >= 0 && object->GetListData()) return object->GetListData()->GetCellData(sub, column, data);
    switch (column) {
        case 5:
            data->Number(ObjTypeToIcon(fRoot.fEntry.objType));
            return 0;
        case 7: {
            static const unsigned char kEmpty[1] = {0};
            ConstStringPtr name = fRoot.GetObjName();
            data->PStr(name ? name : kEmpty);
            return 0;
        }
        case 9:
            data->Number(0);
            return 0;
        default:
            return -1;
    }
}

// ---------------------------------------------------------------------------
// The listener of an expanded row.

CExplorerListener::~CExplorerListener() {
    // ListenerGone clears the row's key and the map entry. Where the pane has already done this
    // itself, it calls ForgetPane first, so the destructor does not call back.
    if (fPane) fPane->ListenerGone(this);
}

// The container reports its own row index, which is packed with its object id to find the tree
// row. An item the tree does not show, such as one that is no folder, gives a negative row and is
// not redrawn, but the status text is still refreshed.
void CExplorerListener::ItemHasChanged(int32_t row, uint32_t, const tMLItem*) {
    if (!fPane || !fObject) return;
    const long vexRow = fPane->DSRowToVexRow(MakeDSRow(fObject->GetObjID(), static_cast<int16_t>(row)));
    if (vexRow >= 0) fPane->RedrawRow(vexRow, 0, kUpdateInval);
    fPane->MarkStatusDirty();
}

void CExplorerListener::ItemHasBeenDeleted(int32_t row) {
    if (!fPane || !fObject) return;
    const long vexRow = fPane->DSRowToVexRow(MakeDSRow(fObject->GetObjID(), static_cast<int16_t>(row)));
    if (vexRow >= 0) fPane->DeleteRow(vexRow, kUpdateInval);
    TQDebugStr("CExplorerListener::ItemHasBeenDeleted Index:%d\n", static_cast<int>(row));
}

void CExplorerListener::AllItemsIn() {
    if (!fPane) return;
    // The flag lets the container be populated once; a second notice would otherwise insert the
    // same rows again. Populating comes before the selection below, which searches the rows that
    // are in the tree.
    if (!fGotAll && fObject) fPane->Populate(fObject, this);
    fGotAll = 1;
    // The type is cleared before it is used, so the selection is made once. Neither -1 nor type 0
    // passes the test, so a desktop row cannot be asked for this way.
    if (fTypeToSelect > 0) {
        const int type = fTypeToSelect;
        fTypeToSelect = -1;
        fPane->SelectByObjType(type, -1);
    }
    fPane->MarkStatusDirty();
}

void CExplorerListener::FlushToServerEar(int reason) {
    // Only the dispose reason is acted on; other flushes leave the container open.
    if (reason == kFlushDispose && fObject) fObject->SafeDisposeMe();
}

void CExplorerListener::QVObjectCloseEar() {
    // The pane is read before the base class handles the close, so the steps after that call rest
    // on the local copy and not on this listener's fields. The window's close is posted as a
    // command and not carried out inside the container's own close.
    QVExplorerPane* pane = fPane;
    CQVPObjListener::QVObjectCloseEar();
    if (!pane) return;
    // The container closed: the explorer closes with it when its pane still
    // lives, else the pane is forgotten.
    if (CWind* wind = pane->GetWind(); wind && gApp) gApp->PostCommandToView(wind, kCmdClose, 0);
}

void CExplorerListener::CouldNotOpen(int) {
    if (!fPane) return;
    const long row = fPane->RowOfListener(this);
    if (row >= 0) fPane->MarkCouldNotOpen(row);
}

// ---------------------------------------------------------------------------
// The opens of the tree.

CExploreSendReply::CExploreSendReply(CQVConnObject* conn, CExplorerListener** listener)
    : CQVOpenSendReply(conn), fListener(*listener) {
    *listener = nullptr;
    // The initializer has copied the pointer and the line above has cleared the caller's, so the
    // request is now the one owner. The flag makes the pane's DeleteListener and destructor leave
    // the deletion to this request.
    if (fListener) fListener->SetOwnedByRequest(true);
}

// After a successful hand-over the pointer is null and nothing is deleted. Otherwise the listener
// goes here, and its destructor takes it out of the pane's map if the pane still knows it.
CExploreSendReply::~CExploreSendReply() { delete fListener; }

void CExploreSendReply::HandleReply(int code, tReplyData* reply) {
    // A first 16-bit value other than 0 is a failed open. The row is marked while the listener is
    // still held; the base class then handles the reply in either case.
    if (HostGet16(reply->bytes) != 0 && fListener) {
        CExplorerListener* listener = fListener;
        listener->CouldNotOpen(HostGet16(reply->bytes));
    }
    CQVOpenSendReply::HandleReply(code, reply);
}

void CExploreSendReply::OpenObjectHook(CQVServObject* object) {
    CQVOpenSendReply::OpenObjectHook(object);
    if (!fListener || !CQVObject::IsClientObject(object)) return;
    auto* container = static_cast<CQVObject*>(object);
    // An object that is no folder has no rows for the tree, so its listener stays with the request
    // and is deleted along with it.
    if (!IsFolder(container->GetObjType())) return;
    // A listener whose row or pane went meanwhile stays with the request,
    // which deletes it.
    if (!fListener->HasPane()) return;
    CExplorerListener* listener = fListener;
    // The request lets go before the container gets the listener, so its destructor cannot delete
    // a listener that is in the container's list.
    fListener = nullptr;
    listener->SetOwnedByRequest(false);
    container->AddListener(listener, container);
    // A container that was already filled when the listener joined is handled here at once, so the
    // tree gets its rows in that case too. While it is still filling, the call is left to the
    // container.
    if (!container->IsFilling()) listener->AllItemsIn();
}

COpenSendReplyNoDialog::COpenSendReplyNoDialog(CQVConnObject* conn, QVExplorerPane* pane, int32_t dsRow)
    : CQVOpenSendReply(conn), fPane(pane), fDSRow(dsRow) {
    // The pane keeps the request in a set so that its destructor can cut the back pointer. A reply
    // that comes after the pane has gone then does not touch it.
    if (fPane) fPane->PreviewStarted(this);
}

COpenSendReplyNoDialog::~COpenSendReplyNoDialog() {
    if (fPane) fPane->PreviewGone(this);
}

void COpenSendReplyNoDialog::HandleReply(int code, tReplyData* reply) {
    if (HostGet16(reply->bytes) != 0 && fPane) fPane->PreviewFailed(fDSRow);
    CQVOpenSendReply::HandleReply(code, reply);
}

// ---------------------------------------------------------------------------
// The encloser.

void CEncloserPane::ResizeChildren(int dx, int dy) {
    // Child panes take the size change; a child view that is not a pane only has its bounds
    // adjusted.
    for (CView* child = GetFirstSubView(); child; child = child->GetNextSibling()) {
        if (child->IsAPane()) child->AdjustSize(dx, dy);
        child->AdjustBounds();
    }
}

void CEncloserPane::SetExteriorRect(RECT* r) {
    RECT before{};
    // The old rectangle has to be read before the base class replaces it. Going from 400 by 300 to
    // 450 by 280 gives dx 50 and dy -20, which the children receive; a plain move gives 0 and 0
    // and leaves them alone.
    GetExteriorRect(&before);
    CPane::SetExteriorRect(r);
    const int dx = (r->right - r->left) - (before.right - before.left);
    const int dy = (r->bottom - r->top) - (before.bottom - before.top);
    if (dx || dy) ResizeChildren(dx, dy);
}

void CEncloserPane::AdjustSize(int dx, int dy) {
    CPane::AdjustSize(dx, dy);
    if (dx || dy) ResizeChildren(dx, dy);
}

// ---------------------------------------------------------------------------
// The tree pane.

QVExplorerPane::QVExplorerPane(CQVConnObject* conn, CQVObject* start, RECT* bounds, CView* parent, int* error,
                               const tMLItem& root)
    : CTreePane(kTreeColumn, kExplorerIconColumn, kSecondIconColumn), fConn(conn) {
    *error = 0;
    // The data source must exist before IVexPane, which is handed it. The constructor reports
    // failure through *error alone, so the creator has to check it before using the pane.
    fDS = new CQVExplorerDS(conn, root);
    if (!fDS) {
        *error = kExplorerErrNoMemory;
        return;
    }
    if (int e = IVexPane(bounds, parent, nullptr, fDS, 0)) {
        *error = e;
        return;
    }
    InitFLCommandHandler(this);
    InitDragRedirector(conn, this, -1);
    SetDisplayMode(kDisplayTable);
    auto* column = new CVexColumn(kTreeColumn, kTreeColumnWidth80, nullptr, kColFormatText, kJustPlain,
                                  kColSortAscending, 0, 0, 0);
    // A column that was not taken in still belongs to this code and is deleted.
    if (InsertColumn(&column, 0) != 0) delete column;
    const long rootRow = InsertRowAsChild(-1, MakeDSRow(root.fContainerID, root.fIndex),
                                          start ? kTreeExpanded : kTreeCollapsed);
    if (rootRow < 0) {
        *error = kExplorerErrNoMemory;
        return;
    }
    // The listener is adopted first because Populate finds the parent row through the listener's
    // key. Setting the got-all flag before joining the container keeps a later AllItemsIn from
    // inserting the rows a second time.
    if (start) {
        auto* listener = new CExplorerListener(this, -1);
        Adopt(listener, rootRow);
        listener->SetGotAllItemsIn();
        Populate(start, listener);
        start->AddListener(listener, start);
    } else {
        // A result other than 0 means that the open was sent, so the root row is shown as expanded
        // before its contents arrive. The mailbox type goes along with the listener and is
        // selected once the rows are in.
        if (DoExpandTree(rootRow, kTypeMailbox) != 0) GetSetTreeState(rootRow, kTreeExpanded, 1);
        RedrawRow(rootRow, 0, kUpdateInval);
    }
}

QVExplorerPane::~QVExplorerPane() {
    std::map<int32_t, CExplorerListener*> listeners;
    // The map is emptied by the swap before the loop, so nothing done while the listeners go can
    // alter the container being walked. ForgetPane comes before the delete, so the listener's
    // destructor does not call back into a pane that is going.
    listeners.swap(fListeners);
    for (auto& [key, listener] : listeners) {
        listener->ForgetPane();
        // One still held by its open request goes with the request.
        if (!listener->OwnedByRequest()) delete listener;
    }
    // Preview requests still under way are not deleted here. They only lose their pointer to the
    // pane and carry on alone until their reply.
    std::set<COpenSendReplyNoDialog*> previews;
    previews.swap(fPreviews);
    for (COpenSendReplyNoDialog* request : previews) request->ForgetPane();
    fKeepAlive.RemoveMeFromList();
    // The base class lets go of the data source before it is deleted, as the base destructor runs
    // after this body.
    SetDataSource(nullptr);
    delete fDS;
}

// Rows move when others are inserted or deleted, so a row is tied to its listener by a key in its
// user data and not by its number. Keys start at 1, which leaves 0 to mean that the row has no
// listener. A last argument of 1 to the GetSet calls writes, 0 reads.
int32_t QVExplorerPane::Adopt(CExplorerListener* listener, long vexRow) {
    const int32_t key = fNextKey++;
    listener->SetKey(key);
    fListeners[key] = listener;
    GetSetUserData(vexRow, key, 1);
    return key;
}

CExplorerListener* QVExplorerPane::ListenerOf(long vexRow) const {
    const long key = const_cast<QVExplorerPane*>(this)->GetSetUserData(vexRow, 0, 0);
    if (key == 0) return nullptr;
    auto it = fListeners.find(static_cast<int32_t>(key));
    return it == fListeners.end() ? nullptr : it->second;
}

long QVExplorerPane::RowOfListener(const CExplorerListener* listener) const {
    // Key 0 means not adopted. Searching for it would find a row that has no listener, since such
    // rows hold 0.
    if (!listener || listener->GetKey() == 0) return -1;
    return FindUserData(0, listener->GetKey());
}

// Called by the listener's destructor, so it only drops the references and does not delete. The
// row is looked up by key, which must happen while the row still holds it.
void QVExplorerPane::ListenerGone(CExplorerListener* listener) {
    const long row = RowOfListener(listener);
    if (row >= 0) GetSetUserData(row, 0, 1);
    fListeners.erase(listener->GetKey());
}

// It may be called for a row without a listener, which merely has its user data cleared. The map
// entry and the back pointer go before the delete, so that ListenerGone is not called for a
// listener already removed.
void QVExplorerPane::DeleteListener(long vexRow) {
    CExplorerListener* listener = ListenerOf(vexRow);
    GetSetUserData(vexRow, 0, 1);
    if (!listener) return;
    fListeners.erase(listener->GetKey());
    listener->ForgetPane();
    // Leaving the object's list closes the object once no one else
    // listens; one still held by its open request goes with the request.
    if (!listener->OwnedByRequest()) delete listener;
}

void QVExplorerPane::MarkCouldNotOpen(long vexRow) {
    GetSetTreeState(vexRow, kTreeCouldNotOpen, 1);
    RedrawRow(vexRow, 0, kUpdateInval);
}

// The top bit of GetKeyState, 0x8000, tells that the key is down; the mask leaves out the toggle
// bit.
bool QVExplorerPane::ShiftDown() const { return gEvent.shift || (GetKeyState(VK_SHIFT) & 0x8000); }

long QVExplorerPane::DoExpandTree(long vexRow, int typeToSelect) {
    const long ds = VexRowToDSRow(vexRow);
    // A data row of -1 normally means that there is no such row, but row 0 is let through: a root
    // with container id -1 and index -1 packs to 0xFFFFFFFF, which is -1 as well.
    const tMLItem* item = ds == -1 && vexRow != 0 ? nullptr : fDS->GetMLItemPtr(static_cast<int32_t>(ds));
    if (!item || !InRange(vexRow)) return 0;
    // The found item belongs to the container's list data or to the data source, so the request is
    // built from a copy that does not depend on either.
    tMLItem copy;
    copy.CopyFrom(*item);
    auto* listener = new CExplorerListener(this, typeToSelect);
    if (listener) Adopt(listener, vexRow);
    // The constructor takes over the listener and sets the local pointer to null; from here on the
    // listener is reached through the request or the pane's map.
    CExploreSendReply* request = listener ? new CExploreSendReply(fConn, &listener) : nullptr;
    if (!request) {
        DeleteListener(vexRow);
        static const unsigned char kEmpty[1] = {0};
        if (CQVConnObject::IsValidConObj(fConn)) fConn->ReportAnError(0, kExplorerErrNoMemory, kEmpty);
        return 0;
    }
    request->IOpenSendReply(copy.fEntry.objType, copy.GetObjName(), nullptr, nullptr, 0, nullptr, kOpenNoWindow, 0);
    // When the open is not sent, deleting the request deletes the listener, whose destructor has
    // the pane clear the row's key and the map entry. No separate call to DeleteListener is
    // needed.
    if (request->OpenMLItem(copy, kReqObjOpen) != 0) {
        // Not sent: the request and its listener go, the row cannot be
        // opened.
        delete request;
        return 0;
    }
    return -1;
}

// With -1 the listener selects nothing once the rows are in.
long QVExplorerPane::ExpandTreeHook(long vexRow) { return DoExpandTree(vexRow, -1); }

void QVExplorerPane::CollapseTreeHook(long vexRow) {
    // Every row below goes; their listeners with them.
    const int level = GetSetIndent(vexRow, 0, 0);
    // The descendants are the rows that follow with a deeper indent. If row 3 has indent 1, rows 4
    // and 5 have 2 and 3, and row 6 has 1, the loop handles rows 4 and 5 and stops at 6. It drops
    // listeners and leaves the rows themselves in place.
    for (long r = vexRow + 1; r < GetRows() && GetSetIndent(r, 0, 0) > level; ++r) DeleteListener(r);
    DeleteListener(vexRow);
}

void QVExplorerPane::DeleteFromRowMapHook(long vexRow) { DeleteListener(vexRow); }

void QVExplorerPane::Populate(CQVObject* object, CExplorerListener* listener) {
    if (!object) return;
    // The first container populated also gets a listener that belongs to the pane and stays until
    // the pane is destroyed. Collapsing the top row therefore does not take away that container's
    // last listener, which would close it.
    if (!fKeepAliveOn) {
        fKeepAliveOn = true;
        object->AddListener(&fKeepAlive, object);
    }
    if (!listener) return;
    const long parent = RowOfListener(listener);
    if (parent < 0) return;
    CMessageListData* data = object->GetListData();
    std::vector<const tMLItem*> rows;
    // Shift is read once, so one filling treats its rows alike even if the key is let go
    // meanwhile.
    const bool everything = ShiftDown();
    if (data)
        for (int32_t i = 0; i < data->GetRows(); ++i)
            if (const tMLItem* item = data->GetMLItemPtr(i); item && (everything || IsFolder(item->fEntry.objType)))
                rows.push_back(item);
    // The rows are pointers into the container's list data and are used up within this call. Null
    // items were left out above, so the comparison sees two real rows.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const tMLItem* a, const tMLItem* b) { return CompareExplorerRows(a, b) < 0; });
    long inserted = 0;
    for (const tMLItem* item : rows) {
        const char state = IsFolder(item->fEntry.objType) ? kTreeCollapsed : kTreeLeaf;
        if (InsertRowAsChild(parent, MakeDSRow(object->GetObjID(), item->fIndex), state) >= 0) ++inserted;
    }
    // A container that yields no rows, or has no list data, becomes a leaf, and only its own row
    // is redrawn. Otherwise the whole pane is, since the rows below have moved.
    if (inserted == 0) {
        GetSetTreeState(parent, kTreeLeaf, 1);
        RedrawRow(parent, 0, kUpdateInval);
    } else {
        Inval();
    }
}

void QVExplorerPane::SelectionChanged() {
    UpdateStatusText();
    // A selection being extended, or made with the right button, starts no preview; one that was
    // already waiting stays as it was.
    if (gEvent.shift || gEvent.control || gEvent.rightButton) return;
    long row = 0;
    if (GetNextSelection(&row, 1)) {
        fPendingRow = static_cast<int32_t>(row);
        // Each plain selection sets the row and the timer anew. Stepping through rows 4, 5 and 6
        // at 200 ms apart previews only row 6, 500 ms after it was selected.
        fTimer.SetExpiryMs(kExplorerPreviewMs);
    } else {
        fPendingRow = -1;
    }
}

long QVExplorerPane::Idle() {
    // Listeners merely set the flag, so a burst of item changes costs one update of the status
    // text.
    if (fStatusDirty) {
        fStatusDirty = 0;
        UpdateStatusText();
    }
    if (fPendingRow >= 0 && fTimer.IsExpired()) {
        const long row = fPendingRow;
        // The pending row is cleared before the preview is started, so one rest of the selection
        // opens it once.
        fPendingRow = -1;
        NewSelection(row);
    }
    return CTreePane::Idle();
}

void QVExplorerPane::NewSelection(long vexRow) {
    if (!fPreview || !CDirectedView::IsValidDirectedView(fPreview) || !CQVConnObject::IsValidConObj(fConn)) return;
    const long ds = VexRowToDSRow(vexRow);
    // The row shown last is not opened again. PreviewFailed resets that memory, so a row that
    // failed can be tried again.
    if (!InRange(vexRow) || ds == fLastPreviewed) return;
    const tMLItem* item = fDS->GetMLItemPtr(static_cast<int32_t>(ds));
    if (!item) return;
    tMLItem copy;
    copy.CopyFrom(*item);
    if (CWind* wind = GetWind()) {
        static const unsigned char kEmpty[1] = {0};
        ConstStringPtr name = copy.GetObjName();
        wind->SetTitle(name && name[0] ? name : kEmpty);
    }
    auto* request = new COpenSendReplyNoDialog(fConn, this, static_cast<int32_t>(ds));
    if (!request) return;
    request->IOpenSendReply(copy.fEntry.objType, copy.GetObjName(), static_cast<CDirectedView*>(fPreview), nullptr,
                            0, nullptr, kOpenIntoTarget, 0);
    // Recorded before the open is sent, so that a failure reported during or after sending can
    // clear it; set afterwards, it would overwrite that reset.
    fLastPreviewed = static_cast<int32_t>(ds);
    if (request->OpenMLItem(copy, kReqObjOpen) != 0) {
        delete request;
        PreviewFailed(static_cast<int32_t>(ds));
    }
}

void QVExplorerPane::PreviewFailed(int32_t dsRow) {
    const long row = DSRowToVexRow(dsRow);
    if (row >= 0) MarkCouldNotOpen(row);
    if (fPreview && CDirectedView::IsValidDirectedView(fPreview)) fPreview->Close();
    // A late failure of an earlier row leaves the memory of a newer preview alone.
    if (fLastPreviewed == dsRow) fLastPreviewed = -1;
}

int QVExplorerPane::DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) {
    if (!InRange(vexRow) || !CQVConnObject::IsValidConObj(fConn)) return CTreePane::DblClick(pt, vexRow, vexCol, dsRow, dsCol);
    int16_t sub = -1;
    CQVObject* container = fDS->FindQVObj(static_cast<int32_t>(dsRow), &sub);
    const tMLItem* item = fDS->GetMLItemPtr(static_cast<int32_t>(dsRow));
    if (!item) return 1;
    tMLItem copy;
    copy.CopyFrom(*item);
    // The container is passed along only for a row with a real index. The root row has no
    // container in the tree, so it goes as null.
    OpenTheItem(copy, fConn, nullptr, sub >= 0 ? container : nullptr, GetWind(), kOpenNoWait, nullptr, 0, 0, this,
                nullptr, nullptr);
    return 1;
}

void QVExplorerPane::DoKeyDown(char ch, char key) {
    if (ch == ' ' && fPreview && CDirectedView::IsValidDirectedView(fPreview)) {
        if (CWind* wind = GetWind()) wind->SetCurrentSubView(fPreview);
        fPreview->BecomeFocus();
        return;
    }
    CTreePane::DoKeyDown(ch, key);
}

bool QVExplorerPane::SelectByObjType(int type, int subType) {
    for (long r = 0; r < GetRows(); ++r) {
        const tMLItem* item = fDS->GetMLItemPtr(static_cast<int32_t>(VexRowToDSRow(r)));
        if (!item) continue;
        if (type != -1 && item->fEntry.objType != type) continue;
        if (subType != -1 && item->fEntry.subType != subType) continue;
        DeSelectAll();
        ModifySelections(r, r, kSelSelect, nullptr);
        // A delayed preview that was waiting is dropped, because this row is previewed right here.
        fPendingRow = -1;
        NewSelection(r);
        return true;
    }
    return false;
}

int32_t QVExplorerPane::ForItems(CMLItemCallBack* callback, int opcode, int flags) {
    if (!callback || (opcode != 0 && opcode != 1)) return 0;
    // The rows are gathered before the callback runs, so changes it makes to the selection do not
    // alter which rows are visited. Opcode 0 takes the selected rows and 1 takes all.
    std::vector<long> rows;
    for (long r = 0; r < GetRows(); ++r)
        if (opcode == 1 || GetSetSelection(r, 0, 0)) rows.push_back(r);
    // Going from the bottom up keeps the remaining numbers valid when the callback removes rows:
    // with rows 2 and 5, removing 5 first leaves 2 where it was.
    if (flags & 1) std::reverse(rows.begin(), rows.end());
    for (long r : rows) {
        int16_t sub = -1;
        CQVObject* container = fDS->FindQVObj(static_cast<int32_t>(VexRowToDSRow(r)), &sub);
        // The root row and rows whose container is no longer open are skipped. A callback result
        // of 0 ends the walk, and the count returned is the callback's own.
        if (!container || sub < 0) continue;
        if (!callback->ForOneItem(container, sub)) break;
    }
    return callback->GetItemCount();
}

void QVExplorerPane::Summary(tMLSummary* summary) {
    *summary = tMLSummary{};
    for (long r = 0; r < GetRows(); ++r) {
        int16_t sub = -1;
        const int32_t ds = static_cast<int32_t>(VexRowToDSRow(r));
        if (!fDS->FindQVObj(ds, &sub) || sub < 0) continue;
        if (const tMLItem* item = fDS->GetMLItemPtr(ds)) item->Summarize(summary, GetSetSelection(r, 0, 0) ? 1 : 0, 0);
    }
}

// It returns the container that holds the selected row, not the object the row stands for; the
// row's index in it goes into dataRow. With no selection the index is -1 and the result null.
CQVObject* QVExplorerPane::GetFLCmdHdlrQVObject(int32_t* dataRow) {
    if (dataRow) *dataRow = -1;
    long row = 0;
    if (!GetNextSelection(&row, 1)) return nullptr;
    int16_t sub = -1;
    CQVObject* container = fDS->FindQVObj(static_cast<int32_t>(VexRowToDSRow(row)), &sub);
    if (dataRow) *dataRow = sub;
    return container;
}

void QVExplorerPane::UpdateMenus() {
    DoUpdateMyMenus(gEvent.rightButton != 0, nullptr);
    int32_t sub = -1;
    if (CQVObject* object = GetFLCmdHdlrQVObject(&sub)) object->DoUpdateMenus();
    CTreePane::UpdateMenus();
}

// The tree carries out the drop of dragged rows itself.
bool QVExplorerPane::PaneCarriesOut(long command) { return command == kCmdDropMove; }

long QVExplorerPane::DoCommand(long cmd) {
    long result = 0;
    // The shared command handler has the first say, then the drop, then the container of the
    // selected row, and the base tree last. The first that handles the command ends the search.
    if (HandleDoCommand(cmd, &result)) return result;
    if (cmd == kCmdDropMove) {
        MoveMLItems(gCmdArg);
        return 1;
    }
    int32_t sub = -1;
    if (CQVObject* object = GetFLCmdHdlrQVObject(&sub))
        if (object->DoDoCommand(cmd)) return 1;
    return CTreePane::DoCommand(cmd);
}

long QVExplorerPane::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    return HandleDragAction(action, flags, where, parcel);
}

void QVExplorerPane::PointToSubObject(TQPoint point, int16_t* target, int16_t* subRow, int16_t* subType,
                                      int16_t* subFlag) {
    long vexRow = -1, vexCol = -1, dsRow = -1, dsCol = -1;
    RECT cell{};
    *subFlag = 0;
    // Away from the rows the target and sub row are both -1, and *subType keeps the caller's
    // value.
    if (!FindCell(point, &vexRow, &vexCol, &cell, &dsRow, &dsCol) || vexRow < 0) {
        *target = -1;
        *subRow = -1;
        return;
    }
    *target = DSRowObject(static_cast<int32_t>(dsRow));
    *subRow = DSRowSub(static_cast<int32_t>(dsRow));
    const tMLItem* item = fDS->GetMLItemPtr(static_cast<int32_t>(dsRow));
    *subType = item ? item->fEntry.objType : 0;
}

long QVExplorerPane::DragOver(int16_t target, int16_t subRow, long flags, int) {
    const int32_t now = MakeDSRow(target, subRow);
    long selected = 0;
    const bool any = GetNextSelection(&selected, 1);
    // The selection changes only when the drag reaches another row, so staying over one row does
    // not redraw it. Target 3 with sub row 5 packs to 0x00030005, which is compared with the
    // selected row's own value.
    if (!any || VexRowToDSRow(selected) != now) {
        if (any) SelectSubObject(DSRowObject(static_cast<int32_t>(VexRowToDSRow(selected))),
                                 DSRowSub(static_cast<int32_t>(VexRowToDSRow(selected))), 0);
        SelectSubObject(target, subRow, 1);
    }
    return CalcStdDragResult(flags);
}

void QVExplorerPane::SelectSubObject(int16_t target, int16_t subRow, int on) {
    const long row = DSRowToVexRow(MakeDSRow(target, subRow));
    if (row < 0) return;
    // The selection follows the drag without previewing each row passed.
    const int32_t pending = fPendingRow;
    ModifySelections(row, row, on ? kSelSelect : kSelDeselect, nullptr);
    // ModifySelections may set a pending row through SelectionChanged, so the earlier value is put
    // back.
    fPendingRow = pending;
}

void QVExplorerPane::DrillIntSubObject(int16_t target, int16_t subRow) {
    if (CWind* wind = GetWind()) wind->Select();
    if (target < 0 || subRow < 0) return;
    const long row = DSRowToVexRow(MakeDSRow(target, subRow));
    // Open-only means that a row already expanded is not collapsed when a drag drills into it.
    if (row >= 0) OperateCollapser(row, kCollapseOpenOnly);
}

// ---------------------------------------------------------------------------
// The window.

QVExplorerWind::~QVExplorerWind() {
    // The panes go one by one and the focus moves while they do: none of
    // them is the current one any more.
    SetCurrentSubView(nullptr);
    if (fEncloser) fEncloser->SetCurrentSubView(nullptr);
    if (fList) fList->SetCurrentSubView(nullptr);
}

int QVExplorerWind::GetStdRect(RECT* r) {
    *r = kStdRect;
    return 1;
}

void QVExplorerWind::UpdateMenus() {
    // The connection may have gone before the window: looked up first.
    if (CQVConnObject::IsValidConObj(fConn))
        if (auto* client = dynamic_cast<CQVClientConnObj*>(fConn)) client->UpdateMenus();
    CTBWind::UpdateMenus();
}

long QVExplorerWind::DoCommand(long cmd) {
    // The connection gets the command before the window does, after a check that it still exists.
    if (CQVConnObject::IsValidConObj(fConn))
        if (auto* client = dynamic_cast<CQVClientConnObj*>(fConn); client && client->DoCommand(cmd)) return 1;
    return CTBWind::DoCommand(cmd);
}

int QVExplorerWind::DoCommandPreflight(long cmd) {
    for (const tGoTo& g : kGoTo) {
        if (g.command != cmd) continue;
        // The command counts as handled even when no row matches, so a go-to without a target
        // simply leaves the selection as it is.
        if (fTree) fTree->SelectByObjType(g.type, g.subType);
        return 1;
    }
    return 0;
}

// Second step of construction, to be called once after new. On a result other than 0 the window
// may be partly built, and the caller has to dispose of it.
int QVExplorerWind::IQVExplorerWind(CQVConnObject* conn, CQVObject* start) {
    fConn = conn;
    RECT bounds{};
    if (!LookupPlacement(static_cast<int16_t>(kPlacementKey), &bounds, nullptr)) bounds = kStdRect;
    if (int e = ITBWind(kWindowKind, &bounds, gApp, kPlacementKey, kToolbarID, kStatusBarID, 0)) return e;
    if (gQVApp) gQVApp->ModifyNewMenu();

    RECT usable{}, left{}, right{}, bar{};
    GetUseableRect(&usable);
    CSplitBar::SplitBarRect(&usable, kTreePercent, &left, &right, &bar, 1, kBarWidth);

    tMLItem root;
    root.Init();
    if (start) {
        root.CopyFrom(start->GetOwnItem());
    } else {
        root.fContainerID = static_cast<int16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyDesktopID));
        // The index -1 marks the root as no container row, so lookups fall back to the stored root
        // item. With a desktop id of 1 the packed row is 0x0001FFFF, which unpacks to object 1 and
        // index -1.
        root.fIndex = -1;
        root.fEntry.objType = kTypeDesktop;
        root.fEntry.subType = 0;
        unsigned char name[256] = {0};
        if (!TQGetIndString(name, kExplorerTitleList, kTitleDesktop)) CtoPstrcpy(name, "Desktop");
        root.SetObjName(name);
    }

    int error = 0;
    fTree = new QVExplorerPane(conn, start, &left, this, &error, root);
    if (!fTree) return kExplorerErrNoMemory;
    if (error) return error;
    // When the window is resized the tree keeps its width and takes the change in height; the
    // encloser beside it takes both.
    fTree->SetSizing(kSizeKeep, kSizeStretch);

    fEncloser = new CEncloserPane;
    if (!fEncloser) return kExplorerErrNoMemory;
    if (int e = fEncloser->IPane(kExplorerEncloserID, kWFChildPane, &right, this, this)) return e;
    fEncloser->SetSizing(kSizeStretch, kSizeStretch);
    RECT inner{}, top{}, bottom{}, innerBar{};
    // The encloser's own coordinates, in which its children lie.
    GetClientRect(fEncloser->GetWindHnd(), &inner);
    CSplitBar::SplitBarRect(&inner, kListPercent, &top, &bottom, &innerBar, 0, kBarWidth);

    fList = new CQVEnclosingPane(nullptr);
    if (!fList) return kExplorerErrNoMemory;
    if (int e = fList->IPane(kExplorerListPaneID, &top, fEncloser, this)) return e;
    // Within the encloser the list keeps its height, so a change in height goes to the preview
    // pane below.
    fList->SetSizing(kSizeStretch, kSizeKeep);
    // The tree's preview target is the list pane, not fPreviewPane. Until this is set,
    // NewSelection returns without opening anything.
    fTree->SetPreviewPane(fList);
    fPreviewPane = new CQVEnclosingPane(nullptr);
    if (!fPreviewPane) return kExplorerErrNoMemory;
    if (int e = fPreviewPane->IPane(kExplorerPreviewPaneID, &bottom, fEncloser, this)) return e;
    fPreviewPane->SetSizing(kSizeStretch, kSizeStretch);
    // A folder shown in the list pane previews its rows below it.
    fList->SetPreviewPane(fPreviewPane);

    fTreeBar = new CSplitBar;
    // The bar is given the panes on its two sides, so it can only be made after them.
    if (!fTreeBar || fTreeBar->ISplitBar(kExplorerTreeBarID, &bar, this, fTree, fEncloser, 1) != 0)
        return kExplorerErrNoMemory;
    fListBar = new CSplitBar;
    if (!fListBar || fListBar->ISplitBar(kExplorerListBarID, &innerBar, fEncloser, fList, fPreviewPane, 0) != 0)
        return kExplorerErrNoMemory;

    // With a start object the rows are already in the tree, so the mailbox is selected now, after
    // the preview target was set. Without one, the root's listener makes the selection when the
    // rows arrive.
    if (start) fTree->SelectByObjType(kTypeMailbox, -1);
    WindowCreated();
    Show();
    SetCurrentSubView(fTree);
    return 0;
}

namespace {

constexpr int kExplorerService = 12;
// A session whose desktop style asks for the explorer gets it in the
// desktop's place at login.
bool ExplorerInPlaceOfDesktop(CQVConnObject* conn) { return QVExplorer(conn, nullptr) != nullptr; }

// The explorers and summaries are windows of their own: they go when the
// program ends.
void CloseOwnWindows() {
    std::vector<CWind*> windows;
    CWind::ForEach(
        [](CWind* w, void* data) {
            if (dynamic_cast<QVExplorerWind*>(w) || dynamic_cast<CSummarizeWindow*>(w))
                static_cast<std::vector<CWind*>*>(data)->push_back(w);
            return 0;
        },
        &windows);
    // The windows are disposed of after the enumeration has ended, so the window list does not
    // change while it is being walked.
    for (CWind* w : windows) w->Dispose();
}

const tAppService kExplorerAppService = {nullptr, nullptr, nullptr, CloseOwnWindows};

}  // namespace

bool RegisterExplorer() {
    const bool service = ClientRegistries().appServices.Register(kExplorerService, &kExplorerAppService);
    // Both registrations are tried: the second stands before the &&, so a failure of the first
    // does not skip it.
    return ExplorerOpeners().Register(0, ExplorerInPlaceOfDesktop) && service;
}

QVExplorerWind* QVExplorer(CQVConnObject* conn, CQVObject* start) {
    if (!CQVConnObject::IsValidConObj(conn)) return nullptr;
    auto* wind = new QVExplorerWind;
    if (!wind) return nullptr;
    // A window that could not be fully set up is disposed of, and callers get either a complete
    // explorer or null.
    if (wind->IQVExplorerWind(conn, start) != 0) {
        wind->Dispose();
        return nullptr;
    }
    return wind;
}

}  // namespace folders
