// The contents table: the list pane of a folder window. It shows the folder's
// rows as a table (list mode) or as icons (icon and small-icon modes), builds
// its columns from the folder's stored layout, the local preferences or the
// schema's default, keeps and saves its layout and display properties, filters
// the rows it shows, keeps them sorted while they arrive, change and go, and
// turns keys, clicks and commands into opens.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/dragredirect.h"
#include "folders/flisten.h"
#include "folders/foldercommands.h"
#include "folders/tablerules.h"
#include "framework/tables/vexpane.h"

class CEditPane;
class CImage;
class QVObjParcel;
class CMessageListData;
class CPropEditDlg;
class CQVEnclosingPane;
class CQVConnObject;
class CSchema;

namespace folders {

class CMessageList;
class CMLItemCallBack;

inline constexpr int32_t kMessageListTableClassID = 78;
inline constexpr int kUpperFieldBase = 13000;
inline constexpr int kLowerFieldBase = 13100;

// Commands the table knows.
enum : long {
    kCmdOpen = 3,
    kCmdDelete = 144,
    kCmdViewIcons = 181,
    kCmdViewList = 183,
    kCmdViewSmallIcons = 188,
    kCmdRebuildBackgrounds = 287,
    kCmdSelectCurrent = 289,
    kCmdDropBackgrounds = 403,
    // The pop-up menu of the rows, or of the column titles, is built.
    kCmdBuildPopUpMenu = 268,
    kCmdColumnFirst = 7100,
    kCmdColumnLast = 7999,
};

// The persisted display properties, in the order they are saved.
inline constexpr int kPersistedProperties[] = {75, 16, 15, 65, 62, 63, 64, 74, 84, 53, 3, 82, 83};
// The layout properties that may come from the local preferences instead.
inline constexpr int kLayoutProperties[] = {75, 16, 15, 65, 62, 63, 64};

class CMessageListTable : public CVexPane, public CFLCommandHandler, public CFLListen, public CDragRedirector {
public:
    bool PaneCarriesOut(long command) override;
    CMessageListTable(CMessageList* window, CQVObject* object);
    ~CMessageListTable() override;

    int IMessageListTable(int16_t paneAttrs, int whichView, RECT* bounds, CView* owner, int fieldBase);

    // Folder-list interface.
    CPane* GetPane() override { return this; }
    void MoveSelectionAndBoat(int32_t dataRow) override;
    void ReBuildReSort(int rebuild, int resort) override;
    void CalcOldSortOrder(int* order, int* descending) override;
    void SaveLayout(int toServer, CFieldStore* fieldData) override;
    void SavePropertiesIntoFieldData(CFieldStore* fieldData) override;
    void ConstructViewFromFieldData(CFieldStore* fieldData) override;
    void SetFLAttrs(int16_t attrs) override { fPaneAttrs = attrs; }
    int16_t GetFLAttrs() override { return fPaneAttrs; }
    int OpenNext(int unreadOnly, int downward) override;
    int GetViewKind() override { return 2; }

    // Listener.
    void NewItems(const int32_t* rows, int32_t count) override;
    void ItemHasChanged(int32_t row, uint32_t flags, const tMLItem* item) override;
    void ItemHasBeenDeleted(int32_t row) override;
    void AllItemsIn() override;
    void ShowHideDeleted(bool show) override;
    void QVObjectCloseEar() override;

    // Rows.
    bool AllowMLItem(const tMLItem& item) const;
    int AllowDSRow(long dsRow) override;
    // Runs the callback over the selected rows (opcode 0) or all rows (1),
    // last to first with flag bit 0; the callback's count.
    int32_t ForItems(CMLItemCallBack* callback, int opcode, int flags) override;

    // Command handler.
    void Summary(tMLSummary* summary) override;
    CQVObject* GetFLCmdHdlrQVObject(int32_t* dataRow) override;
    long FindTopLeftItem();

    // Display list and pane.
    int SortRowMap() override;
    int GetDSCellBounds(long dsRow, long dsCol, RECT* r) override;
    void DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) override;
    int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) override;
    void CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) override;
    int CellEdit(long, long, long, long) override { return 0; }
    void ReCalcLayout() override;
    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;
    void UpdateMenus() override;
    // The menu state: the menu bar's, or a pop-up menu's (the rows', or over
    // the column titles in list mode the columns' own).
    void UpdateMyMenus(bool popup);
    // The columns' pop-up menu: an item for each column of the folder's
    // schema, checked when the table shows it, which shows or hides it.
    void RebuildColumnMenu();
    bool IsA(int32_t classId) const override { return classId == kMessageListTableClassID || CVexPane::IsA(classId); }
    // The table's own properties after the pane's: "FLPaneAttrs" (82) and
    // "hBackgroundName" (83), which the view properties dialog edits too.
    const tPropListItem* GetPropertyTablePtr() const override;

    // Display properties by id: the value's bytes (host order; text for 15
    // and 83) and its kind (2 16-bit, 3 32-bit, 13 text); false for an id the
    // table does not keep.
    bool GetProperty(int id, std::vector<uint8_t>* bytes, int* kind) const;
    using CVexPane::GetProperty;
    using CVexPane::SetProperty;
    bool SetProperty(int id, const uint8_t* bytes, size_t length);

    int GetFieldBase() const { return fFieldBase; }
    int16_t GetPaneAttrs() const { return fPaneAttrs; }
    bool AllIn() const { return fAllItemsIn; }
    // The columns, left to right, as the layout blob lists them.
    std::vector<uint8_t> MakeNewColLayout() const;
    // Sets the columns from a blob; false (columns unchanged) when refused.
    bool LoadColumnData(const uint8_t* data, int32_t length);
    std::string GetBackgroundName() const;
    // The geometry of a data row in the icon modes.
    tRowGeometry RowGeometry(long dsRow);
    // The icon modes lay the rows out on a grid in the order the table shows
    // them (its sort), each cell wide enough for the widest title.
    void ArrangeIcons();

    // Renaming in place: a second click on a name, subject or icon title
    // starts the wait; once it has passed (Idle) the editor opens over the
    // text; leaving it sends the new text to the server.
    void StartEditTimer(long dsRow, long dsCol);
    bool CreateEditor();
    // True when a change was sent; the editor goes in every case.
    bool EditorRename();
    long Idle() override;
    // After the rows, their order or the selection changed: the status bar
    // shows the folder's own text, its unread count included.
    void SelectionChanged() override;
    CEditPane* GetRenameEditor() const { return fEditor; }

    // The delayed preview: a plain click or key that moves the current row
    // starts the wait; once it has passed (Idle) the current row is shown in
    // the window's preview pane.
    void StartPreviewWait();
    long GetPreviewedRow() const { return fPreviewRow; }
    bool PreviewWaiting() const { return fPreviewDeadline != kNoPreviewDeadline; }
    // The window's preview pane, null when it has none.
    CQVEnclosingPane* PreviewPane() const;
    void* GetPreviewPane() override;
    long GetRenameRow() const { return fRenameRow; }

    // The view properties dialog (command 197) while it is open.
    CPropEditDlg* GetPropDialog() const { return fPropDlg; }

    // Drag and drop (contentsdrag.cpp): the selected rows leave as an object
    // parcel; drops land on the folder, on a container row, or (icons of
    // this very table) at a new place; bookmarks are made of rows.
    void DragObjects(TQPoint pt) override;
    bool BundleParcel(QVObjParcel* parcel, TQPoint pt, int opcode) override;
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    long DragOver(int16_t target, int16_t subRow, long flags, int hasObjects) override;
    int DoPreSameViewDrop(const tQVPrclData& entry, TQPoint point) override;
    void DoPostSameViewDrop(int16_t target, int16_t subID) override;
    void PointToSubObject(TQPoint point, int16_t* target, int16_t* subRow, int16_t* subType,
                          int16_t* subFlag) override;
    void SelectSubObject(int16_t target, int16_t subRow, int on) override;
    void DrillIntSubObject(int16_t target, int16_t subRow) override;
    int AreIconsAreLocked() override { return (fPaneAttrs & 0x01) != 0; }
    // The whole bounds of a data row; false when it is not shown.
    bool RowBounds(long dsRow, RECT* r);
    bool InListMode() const { return TableMode(); }
    // Commands of dropping and bookmarks (340, 276, 397): true when handled.
    bool DoDragCommand(long cmd);
    void SetPropDialog(CPropEditDlg* dialog) { fPropDlg = dialog; }
    CQVConnObject* GetConnection() const { return fConn; }
    // The folder's stored field data, kept by the window; null without one.
    CFieldStore* StoredFieldData() const;
    // Forgets the stored column layout: the server's copy (request 11,
    // attribute 20) when the user may change the folder, and the local one.
    void ClearLayoutData();
    void RemoveAllColumns();
    // Lays the table out again for its display mode and sorts it again, after
    // its properties were edited.
    void Redisplay();

    // The background picture (listbackground.cpp): the named one when pane
    // attribute 0x40 is set (asked of the server once when missing), else
    // the window's default picture.
    void LoadBackgroundPicture();
    void EraseBackground(RECT* r) override;
    // Command 403: the picture goes until the table is next activated.
    void PurgeImage();
    void ReLoadPurgedImage();
    // Command 287: loads the picture again; `forget` drops the current one
    // without giving it back to a cache that no longer holds it.
    void ReloadBackground(bool forget);
    void Activate() override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    CImage* GetBackgroundImage() const { return fImage; }
    bool BackgroundRequested() const { return fImageRequested; }

private:
    // In list mode with the column titles shown, whether the pointer rests
    // on them.
    bool PointerOverColumnTitles();
    std::pair<void*, size_t> NumberProperty(int id);
    CMessageListData* Data() const;
    tMLItem* Item(long dsRow) const;
    void PreCalcMLItemStuff(long dsRow);
    // A row's icon is not here: the server is asked for it once per
    // connection, and the rows that show it are laid out again when it came.
    void AskServerForIcon(int16_t icon);
    void IconArrived(int16_t icon);
    bool LocalPrefsOK() const;
    void ToggleColumn(int32_t dsCol);
    void AddColumn(int16_t id, int16_t width);
    void LoadPropertiesFromFieldData(CFieldStore* fieldData);
    void SaveAProperty(int id, bool toServer, CFieldStore* fieldData);
    void InsertShown(long dsRow);
    // Which data rows the row map holds, kept beside it so that a row's
    // arrival is checked without a search of the map.
    bool Shown(long dsRow) const;
    void MarkShown(long dsRow, bool shown);
    void MarkAllShown();
    void ReleaseBackground();
    void AskForBackground(const std::string& name);
    std::string WindowPictureTitle();

    CMessageList* fWindow;
    CQVConnObject* fConn;
    int16_t fPaneAttrs = 0;
    // The background picture's name (property 83), a text handle; 0 for none.
    TQHandle fBackgroundName = 0;
    CImage* fImage = nullptr;
    bool fImagePurged = false;
    // The server was asked for the named picture (from the start on servers
    // that cannot be asked).
    bool fImageRequested = false;
    // The handle a retriever holds, cleared when the table goes.
    std::shared_ptr<CMessageListTable*> fSelf;
    int fFieldBase = kUpperFieldBase;
    bool fAllItemsIn = false;
    bool fShowDeleted = false;
    bool fFirstFillSortPending = true;
    std::vector<tRowGeometry> fGeometry;
    CEditPane* fEditor = nullptr;
    uint32_t fRenameDeadline = 0;
    long fRenameRow = -1;
    long fRenameCol = -1;
    long fLastClickRow = -1;
    long fLastClickCol = -1;
    bool fDoubleClicked = false;  // the click being handled was a double click's second
    bool fStatusStale = false;    // a row's state changed since the status text was made
    std::vector<uint8_t> fShown;
    CPropEditDlg* fPropDlg = nullptr;
    static constexpr uint32_t kNoPreviewDeadline = UINT32_MAX;
    // The data row shown last in the preview pane (-1 none) and the tick
    // count at which the current row is previewed.
    long fPreviewRow = -1;
    uint32_t fPreviewDeadline = kNoPreviewDeadline;
};

}  // namespace folders
