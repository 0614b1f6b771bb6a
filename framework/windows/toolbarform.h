// The toolbar form: a pane loaded from a toolbar template ('QVtb') whose boxes
// are buttons, spacers and a few choosers. It lays its boxes out in a row or a
// column for the bar's position, draws the grip and the edge lines, shows each
// button's label, turns button states on and off from the memory menu bar,
// shows tooltips and turns clicks into commands. It is a form pane: the boxes
// are built, drawn and clicked as in any form, with each box marked as sitting
// on a toolbar. While the toolbars are being customised, a press on a button
// drags it to another place, another bar or back onto the palette, and the
// changed bar is saved as the user's own copy of its template
// (toolbarcustom.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/windows/toolbar.h"

class CParcel;
class CWind;
class MemoryMenuBar;
class ToolBarForm;
class ToolBarParcel;

// Attribute bits the bar sets on its buttons.
enum : uint32_t {
    kTBProtected = 0x80,
    kTBHot = 0x8000,
    kTBMultiLine = 0x40000,
    kTBDown = 0x20000000,
    kTBTextHidden = 0x40000000,
};

// Box classes that are toolbar buttons.
enum : int32_t {
    kButtonClass = 35,
    kURLButtonClass = 44,
    kOpenFormButtonClass = 46,
    kDynamicButtonClass = 98,
};

// Records a toolbar template carries before its root box's own properties.
enum : int32_t {
    kTBPropPosition = 29,
    kTBPropFormat = 31,
};
inline constexpr int16_t kTBFormatValue = 4;

// The root box of a toolbar form. It takes the template's position record
// (29) and format record (31), which the root of a toolbar template carries.
class TBFormBox : public CPaneBox {
public:
    explicit TBFormBox(ToolBarForm* form) : mForm(form) {}
    ~TBFormBox() override;
    int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) override;
    void Forget() { mForm = nullptr; }
    // Whether the template gave a position, and which.
    bool HasTemplatePos() const { return mHasPos; }
    int16_t TemplatePos() const { return mPos; }

private:
    ToolBarForm* mForm;
    bool mHasPos = false;
    int16_t mPos = 0;
};

class ToolBarForm : public CForm {
public:
    static constexpr int32_t kClassID = 45;
    static constexpr int kSpacerSize = 8;
    static constexpr int kChooserHeight = 23;
    static constexpr int kTooltipMax = 75;

    ToolBarForm();
    ToolBarForm(ToolBar* bar, int edgeColour);
    ~ToolBarForm() override;

    bool IsA(int32_t classId) const override { return classId == kClassID || CForm::IsA(classId); }
    const tPropListItem* GetPropertyTablePtr() const override;
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    void Click(TQPoint where) override;
    void Draw(RECT* r) override;
    void UpdateCursor(TQPoint where) override;
    void CursorLeave() override;
    void GetDocBounds(RECT* r) override;
    void SetEditable(int on) override;
    int IsEditable() override { return mLive; }
    CPaneBox* CreateFormBox() override;
    int Validate(CBox* box) override;
    void AdjustBounds() override {}

    // Prepares the boxes after loading and lays them out.
    virtual void InitializeButtons(RECT* rect);
    // The status bar's updates; nothing here.
    virtual void UpdateWidget(int code, void* data) {}

    // Loads the template of the settings into the holder: 0 or the error.
    int GetTBForm(long viewID, ToolBarPrefs* settings, RECT* rect, CView* holder);
    int Reload(long templateID, ToolBarPrefs* settings);
    void SetTBPosition(TBPos position);
    void GetInitialOffset(TQPoint* pt) const;
    void SetButtonStates(RECT* rect, int flag);
    void GetButtonPosition(CBox* box, RECT* cell);
    void SetSpacerSize(TBPos position, RECT* r, CBox* spacer);
    void SetButtonText(CBox* button, long command);
    // Prepares one box being added: bar box, caption and icon when asked, the
    // text and caption layout of the bar's position.
    void SetFieldProps(CBox* box, RECT* rect, int setTextAndIcon);
    void SetBoundaries(RECT* rect, int flag);
    // 0 unchanged, 1 width, 2 height, 3 both.
    int RecalcAlignment(RECT* rect);
    int Swap(TBPos position, int edge);
    void GetTBSettings(ToolBarPrefs* settings);
    void UpdateButtons(MemoryMenuBar* bar);
    // The size, colour and font boxes show what the memory menu bar says.
    void UpdateChoosers(MemoryMenuBar* bar);
    // The bar's own menu items (the toolbar, text and customise items).
    void UpdateBarMenus();
    // A button made at run time (class 98) added at the end of the bar: 1, or 0
    // without a root box or the class.
    int AddDynamicButton(const char* name, int16_t iconID, long command, int16_t boxID, const char* tooltip);
    // Removes every run-time button; relays the bar out when asked and any went.
    void RemoveDynamicButtons(int relayout);
    void UnLink() { mToolBar = nullptr; }
    void SetActiveLook(int on) { mActive = on; }

    // Customising (toolbarcustom.cpp).
    // Inserts the box a toolbar parcel carries at the point: 1 when a box went in.
    int AddField(TQPoint where, ToolBarParcel* parcel);
    // Inserts a box at the place the point names.
    void AddField(CBox* box, TQPoint where, int setTextAndIcon);
    // A URL button from the last URL item of the parcel: 1 (also when there is
    // none), 0 when memory fails.
    int CreateURLButton(TQPoint where, CParcel* parcel);
    // The index of the last item of the parcel with URL data, or -1.
    static int32_t GetURLIndex(CParcel* parcel);
    void HiliteSquare(int on);
    static bool CanHaveDuplicates(long command);
    // Writes the customised template into the preferences file: 1 when done or
    // when there is nothing to save, 0 on failure.
    int Save();
    // A detached copy of the saved template when the bar changed since, else 0.
    TQHandle SaveTBAsHandle();
    // Stores a template as the customised one and has the bar's windows reload it.
    void SetTBFromHandle(TQHandle handle);
    // Sends command 652 (reload) to a window; gCmdArg holds the template id.
    static int AlertAllCallback(CWind* window, void* data);
    // Tells every window to reload the template of this bar.
    void AlertAll();
    // The insertion mark shown while a button is dragged over the bar.
    const RECT& GetInsertMark() const { return mInsertMark; }
    CBox* GetDragBox() const { return mDragBox; }
    void DragBoxGone() { mDragBox = nullptr; }

    static bool IsButton(const CBox* box);
    TBPos GetPos() const { return mPos; }
    TBFormBox* GetRoot() const { return static_cast<TBFormBox*>(fPaneBox); }
    long GetTemplateID() const { return mTemplateID; }
    int GetContentWidth() const { return mContentWidth; }
    int GetContentHeight() const { return mContentHeight; }
    bool TextShown() const { return mTextShown != 0; }
    const std::string& Caption(const CBox* box) const;
    const std::string& Tooltip(const CBox* box) const;
    CBox* GetHoverBox() const { return mHover; }
    // The box under a point of the pane, or null.
    CBox* BoxAt(TQPoint where) const;
    // The running count of boxes redrawn at once by a state change (tests).
    int RedrawCount() const { return mRedraws; }

protected:
    // Loads the bar's template anew into the pane: 0 or the error.
    int LoadTemplate(long viewID, RECT* rect, CView* holder);
    void MinButtonSize(int* w, int* h) const;
    void RedrawBox(CBox* box);
    void SelectWindow();
    // Drags a button out of the bar while customising.
    void DragButtonOut(CBox* box, TQPoint where);
    // The insertion band for a point, and inverting it.
    RECT InsertBandAt(TQPoint where);
    void InvertBand(const RECT& band);

    ToolBar* mToolBar = nullptr;
    long mTemplateID = 0;
    int mEdgeColour = 16;
    TBPos mPos = kTBTop;
    int mMinWidth = 23;
    int mMinHeight = 23;
    uint8_t mTextShown = 0;
    uint8_t mWrapRows = 0;
    uint8_t mMovable = 0;
    int mDropFrameShown = 0;
    int mLive = 0;
    CBox* mDragBox = nullptr;
    RECT mInsertMark{0, 0, 0, 0};
    CView* mSavedView = nullptr;
    int32_t mIconSet = 1;
    int32_t mReserved = 1;
    int32_t mFormat = 4;
    int mContentWidth = 0;
    int mContentHeight = 0;
    CBox* mHover = nullptr;
    int mRedraws = 0;
    std::map<const CBox*, std::string> mCaptions;
    std::map<const CBox*, std::string> mTooltips;
};

CPropertyRoot* ClassRegToolBarForm();
