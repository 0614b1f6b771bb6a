// The explorer: a window over one connection with the tree of the user's
// containers on the left, the contents of the container selected in the tree
// on the top right and a preview of the item selected there below it. The
// tree opens each container it expands as an object without a window and
// mirrors its folder rows; a row the selection rests on for half a second
// opens into the list pane. The tree also carries out the item commands on
// its selected rows and takes drops.
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "client/dragredirect.h"
#include "client/enclosingpane.h"
#include "client/listenerlist.h"
#include "client/mlitem.h"
#include "client/openrequest.h"
#include "folders/foldercommands.h"
#include "foundation/datasource.h"
#include "framework/tables/treepane.h"
#include "framework/windows/pane.h"
#include "framework/windows/toolbarwind.h"
#include "task/timers.h"

class CQVConnObject;
class CQVObject;
class CSplitBar;

namespace folders {

class QVExplorerPane;

// A tree row's data-source row: the container's object id and the row's
// index in it.
inline int32_t MakeDSRow(int16_t objectID, int16_t subID) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(objectID)) << 16) |
                                static_cast<uint16_t>(subID));
}
inline int16_t DSRowObject(int32_t dsRow) { return static_cast<int16_t>(static_cast<uint32_t>(dsRow) >> 16); }
inline int16_t DSRowSub(int32_t dsRow) { return static_cast<int16_t>(dsRow & 0xFFFF); }

// Tree state of a row that could not be opened.
inline constexpr char kTreeCouldNotOpen = 4;
// The pause before the row the selection rests on is previewed.
inline constexpr uint32_t kExplorerPreviewMs = 500;

// Ids of the window's panes.
enum : int16_t {
    kExplorerListPaneID = 456,
    kExplorerEncloserID = 567,
    kExplorerPreviewPaneID = 678,
    kExplorerTreeBarID = 123,
    kExplorerListBarID = 234,
};

// The weight by which the tree orders a container's rows, heaviest first:
// the desktop, then mailboxes, then other rows, then rows without a sub type
// or with status bit 0x1000.
int GetObjTypeWeight(const tMLItem& item);
// The tree's order of two rows (the first missing sorts first): weight, then
// name, then index. Negative when a comes first.
int CompareExplorerRows(const tMLItem* a, const tMLItem* b);

// The tree's rows resolved to the rows of the open containers.
class CQVExplorerDS : public CDataSource {
public:
    CQVExplorerDS(CQVConnObject* conn, const tMLItem& root);

    int32_t GetRows() override { return 0; }
    int32_t GetCols() override { return 20; }
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override;

    // The open container the row belongs to (null when the connection is
    // gone) and the row's index in it.
    CQVObject* FindQVObj(int32_t dsRow, int16_t* subID) const;
    // The container's row, or the root item when the container is not open or
    // the index is negative.
    const tMLItem* GetMLItemPtr(int32_t dsRow) const;
    const tMLItem& Root() const { return fRoot; }
    CQVConnObject* GetConnection() const { return fConn; }

private:
    CQVConnObject* fConn;
    tMLItem fRoot;
};

// Watches one expanded container for its tree row.
class CExplorerListener : public CQVPObjListener {
public:
    CExplorerListener(QVExplorerPane* pane, int typeToSelect) : fPane(pane), fTypeToSelect(typeToSelect) {}
    ~CExplorerListener() override;

    void NewItems(const int32_t*, int32_t) override {}
    void ItemHasChanged(int32_t row, uint32_t changedFlags, const tMLItem* previous) override;
    void ItemHasBeenDeleted(int32_t row) override;
    void AllItemsIn() override;
    void FlushToServerEar(int reason) override;
    void QVObjectCloseEar() override;

    void SetGotAllItemsIn() { fGotAll = 1; }
    // While its open request holds it, the request deletes it.
    void SetOwnedByRequest(bool on) { fOwnedByRequest = on; }
    bool OwnedByRequest() const { return fOwnedByRequest; }
    // The container could not be opened: its row shows so.
    void CouldNotOpen(int error);
    void ForgetPane() { fPane = nullptr; }
    bool HasPane() const { return fPane != nullptr; }
    int32_t GetKey() const { return fKey; }
    void SetKey(int32_t key) { fKey = key; }

private:
    QVExplorerPane* fPane;
    int32_t fGotAll = 0;
    int32_t fTypeToSelect;
    int32_t fKey = 0;
    bool fOwnedByRequest = false;
};

// Opens a container for the tree without a window; owns its listener until
// the object is there.
class CExploreSendReply : public CQVOpenSendReply {
public:
    CExploreSendReply(CQVConnObject* conn, CExplorerListener** listener);
    ~CExploreSendReply() override;
    void HandleReply(int code, tReplyData* reply) override;
    void OpenObjectHook(CQVServObject* object) override;

private:
    CExplorerListener* fListener;
};

// Opens a tree row's container into the list pane.
class COpenSendReplyNoDialog : public CQVOpenSendReply {
public:
    COpenSendReplyNoDialog(CQVConnObject* conn, QVExplorerPane* pane, int32_t dsRow);
    ~COpenSendReplyNoDialog() override;
    void HandleReply(int code, tReplyData* reply) override;
    // The pane went before the reply came.
    void ForgetPane() { fPane = nullptr; }

private:
    QVExplorerPane* fPane;
    int32_t fDSRow;
};

// A plain pane whose child panes follow its size changes.
class CEncloserPane : public CPane {
public:
    void SetExteriorRect(RECT* r) override;
    void AdjustSize(int dx, int dy) override;

private:
    void ResizeChildren(int dx, int dy);
};

class QVExplorerPane : public CTreePane, public CFLCommandHandler, public CDragRedirector {
public:
    bool PaneCarriesOut(long command) override;
    // With a start object its rows are the tree's first level at once;
    // without one the root row is the desktop, opened with the mailbox row
    // to be selected.
    QVExplorerPane(CQVConnObject* conn, CQVObject* start, RECT* bounds, CView* parent, int* error,
                   const tMLItem& root);
    ~QVExplorerPane() override;

    // ---- The pane ----
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;
    long Idle() override;
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    void SelectionChanged() override;
    int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) override;
    long ExpandTreeHook(long vexRow) override;
    void CollapseTreeHook(long vexRow) override;
    void DeleteFromRowMapHook(long vexRow) override;
    // Previews the row's container in the list pane.
    virtual void NewSelection(long vexRow);

    // ---- The command handler ----
    int32_t ForItems(CMLItemCallBack* callback, int opcode, int flags) override;
    void Summary(tMLSummary* summary) override;
    CQVObject* GetFLCmdHdlrQVObject(int32_t* dataRow) override;

    // ---- The drag redirector ----
    long DragOver(int16_t target, int16_t subRow, long flags, int hasObjects) override;
    void PointToSubObject(TQPoint point, int16_t* target, int16_t* subRow, int16_t* subType,
                          int16_t* subFlag) override;
    void SelectSubObject(int16_t target, int16_t subRow, int on) override;
    void DrillIntSubObject(int16_t target, int16_t subRow) override;
    int AreIconsAreLocked() override { return 1; }

    // The first row of that type (-1 any) and sub type (-1 any) becomes the
    // only selection and is previewed at once: true when there was one.
    bool SelectByObjType(int type, int subType);
    void SetPreviewPane(CQVEnclosingPane* pane) { fPreview = pane; }
    CQVEnclosingPane* GetPreviewTarget() const { return fPreview; }
    // Opens the row's container without a window: -1 while the open is under
    // way, 0 on failure.
    long DoExpandTree(long vexRow, int typeToSelect);
    // Puts the container's folder rows (every row while Shift is down) under
    // the listener's row.
    void Populate(CQVObject* object, CExplorerListener* listener);
    void DeleteListener(long vexRow);
    // The row whose listener this is; -1 none.
    long RowOfListener(const CExplorerListener* listener) const;
    // The listener leaves the pane's books (its row keeps no user data).
    void ListenerGone(CExplorerListener* listener);
    void MarkCouldNotOpen(long vexRow);
    void MarkStatusDirty() { fStatusDirty = 1; }
    CQVExplorerDS* GetExplorerDS() const { return fDS; }
    int32_t GetPendingPreview() const { return fPendingRow; }
    int32_t GetLastPreviewed() const { return fLastPreviewed; }
    // Makes the data-source row's preview fail: the row cannot be opened and
    // the list pane shows nothing.
    void PreviewFailed(int32_t dsRow);
    // A preview request under way, and its end.
    void PreviewStarted(COpenSendReplyNoDialog* request) { fPreviews.insert(request); }
    void PreviewGone(COpenSendReplyNoDialog* request) { fPreviews.erase(request); }

private:
    CExplorerListener* ListenerOf(long vexRow) const;
    int32_t Adopt(CExplorerListener* listener, long vexRow);
    bool ShiftDown() const;

    CQVExplorerDS* fDS = nullptr;
    TQTimer fTimer;
    int32_t fPendingRow = -1;
    int32_t fStatusDirty = 0;
    CQVEnclosingPane* fPreview = nullptr;
    CQVPObjListener fKeepAlive;
    bool fKeepAliveOn = false;
    int32_t fLastPreviewed = -1;
    CQVConnObject* fConn;
    std::map<int32_t, CExplorerListener*> fListeners;
    std::set<COpenSendReplyNoDialog*> fPreviews;
    int32_t fNextKey = 1;
};

class QVExplorerWind : public CTBWind {
public:
    QVExplorerWind() = default;
    ~QVExplorerWind() override;

    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    int DoCommandPreflight(long cmd) override;
    int GetStdRect(RECT* r) override;

    int IQVExplorerWind(CQVConnObject* conn, CQVObject* start);

    QVExplorerPane* GetTree() const { return fTree; }
    CQVEnclosingPane* GetListPane() const { return fList; }
    CQVEnclosingPane* GetPreviewPane() const { return fPreviewPane; }
    CQVConnObject* GetConnection() const { return fConn; }

private:
    QVExplorerPane* fTree = nullptr;
    CQVEnclosingPane* fList = nullptr;
    CQVEnclosingPane* fPreviewPane = nullptr;
    CEncloserPane* fEncloser = nullptr;
    CSplitBar* fTreeBar = nullptr;
    CSplitBar* fListBar = nullptr;
    CQVConnObject* fConn = nullptr;
};

// Opens the explorer over the connection, its tree starting at the object
// (the desktop when none): the window, or null when it could not be made.
QVExplorerWind* QVExplorer(CQVConnObject* conn, CQVObject* start);
// Opens the explorer at login when the session asks for it, and closes the
// explorers and summary windows when the program ends.
bool RegisterExplorer();

}  // namespace folders
