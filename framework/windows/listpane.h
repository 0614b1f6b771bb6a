// The list pane: an editor pane over the system list box with the interface of
// a one-column list manager. Rows hold strings or 32-bit item values, with
// single or multiple selection, optional owner drawing through DrawItem, and
// printing of the items. With the pop-up flag the list lives in a small
// top-most window of its own (OnTopWindow) and Return, Escape and loss of focus
// end it. The choice lists of fields derive from it.
#pragma once

#include <cstdint>

#include "framework/windows/editor.h"
#include "framework/windows/wind.h"

class CPrint;
class CResFile;

// List flags (IListPane).
enum : long {
    kListMultiSelect = 0x1,
    kListExtendedSelect = 0x2,
    kListMultiColumn = 0x8,
    kListStrings = 0x10,
    kListBorder = 0x20,
    kListOwnerDraw = 0x40,
    kListPopUp = 0x80,
};

// Commands the pop-up list sends: the choice is accepted, or cancelled.
inline constexpr long kCmdListAccept = 251;
inline constexpr long kCmdListCancel = 255;
// The window flags of the pop-up host: a top-most tool window with a thin
// border, not an MDI child.
inline constexpr uint16_t kOnTopWindowFlags = 0x444;
// Owner-drawn items are measured as this square.
inline constexpr int kListOwnerDrawItemSize = 40;

// The host window of a pop-up list. It is shown without becoming active.
class OnTopWindow : public CWind {
public:
    OnTopWindow() = default;
    ~OnTopWindow() override;

    // Converts the rect from the parent's pane coordinates to the screen and
    // makes the window there: 0, or -1 when it cannot be made.
    int InitOnTopWindow(int id, RECT* rect, CWin* parent, CCommandHandler* boss);
    void UpdateMenus() override {}
};

class CListPane : public CEditor {
public:
    CListPane();
    ~CListPane() override;

    // 0, or -1 when the list (or its pop-up window) cannot be made.
    int IListPane(int id, long flags, RECT* rect, CView* owner, CCommandHandler* boss);

    // Virtual operations added to the editor's.
    virtual void DoubleClick(TQPoint where) {}
    // Non-zero when the release was handled here (the list box does not see it).
    virtual int MouseUp(TQPoint where) { return 0; }
    // Byte comparison of the shorter length; on equal bytes the shorter first.
    virtual short CompareItems(void* a, short lengthA, void* b, short lengthB);
    virtual void DrawItem(int selected, RECT* cell, TQPoint rowCol, void* data, short length) {}
    virtual void InvertItem(int selected, RECT* cell, TQPoint rowCol, void* data, short length) {}

    // Overrides. Dispose also destroys the pop-up host.
    void Dispose() override;
    void DoKeyDown(char ch, char key) override;
    void LostFocus() override;
    void AdjustBounds() override {}
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    int16_t WMDrawItem(DRAWITEMSTRUCT* item) override;
    void PrintPane(CPrint* job) override;
    long SetData(unsigned char* data, long length) override;
    long GetData(unsigned char* out, long length) override;
    long HowMuchData() override { return 4; }

    // Items (indexes from 0).
    long AppendItem(long value);
    long AppendItem(const unsigned char* text);  // length-prefixed
    long AppendItem(const char* text);
    int DeleteItem(int index);
    void DeleteAll();
    long GetCount();
    void InvalItem(int index);
    void* GetItemData(int index);
    int SetItemData(int index, void* value);
    int GetTopVisibleIndex();
    void SetTopVisibleIndex(int index);
    void SetDrawNow(int redraw);

    // Selection.
    int SelectIndex(int index, int select);
    int SelectRange(int first, int last, int select);
    int SelectString(const char* text);
    int GetSelections(int* out, int max);
    int GetSelectionCount();

    // Cells (columns are ignored).
    void SetRows(short rows);
    int SetCols(short) { return 0; }
    short GetCellData(short row, short col, void* out, short maxLength);
    void SetCellData(short row, short col, const void* data, short length);
    void SetCellSize(short width, short height);
    int GetCellSize(int row, short* width, short* height);
    short GetCellHeight();

    long GetListFlags() const { return mListFlags; }
    OnTopWindow* GetPopUpWindow() const { return mPopUp; }
    HFONT GetFont() const { return mFont; }
    CView* GetOwnerView() const { return mOwner; }
    void SetListResFile(CResFile* file) { mListResFile = file; }

protected:
    int IsMultiple() const { return (mListFlags & (kListMultiSelect | kListExtendedSelect)) != 0; }
    int IsStringList() const { return (mListFlags & kListStrings) != 0; }
    int IsOwnerDrawn() const { return (mListFlags & kListOwnerDraw) != 0; }
    // The list box's own procedure.
    LRESULT Control(UINT msg, WPARAM wParam, LPARAM lParam);

    // The current resource file, saved while an item draws with the pane's own.
    CResFile* mSavedResFile = nullptr;
    long mListFlags = 0;
    HFONT mFont = nullptr;
    OnTopWindow* mPopUp = nullptr;
    // The resource file the items draw with (none: the current one).
    CResFile* mListResFile = nullptr;
    // The view that made the pane (the parent, or the pop-up host's owner).
    CView* mOwner = nullptr;
    // The window taking the focus when the pane loses it.
    HWND mFocusGoesTo = nullptr;
};
