// The toolbar form: a pane loaded from a toolbar template ('QVtb') whose boxes
// are buttons, spacers and a few choosers. It lays its boxes out in a row or a
// column for the bar's position, draws the grip and the edge lines, shows each
// button's label, turns button states on and off from the memory menu bar,
// shows tooltips and turns clicks into commands.
//
// The form stands on the pane and the box tree directly; the general form pane
// and the button classes are separate pieces, so the bar keeps each button's
// caption and tooltip itself and draws its buttons as flat toolbar cells.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "framework/forms/group.h"
#include "framework/windows/pane.h"
#include "framework/windows/toolbar.h"

class MemoryMenuBar;
class ToolBarForm;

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

// The root box of a toolbar form.
class TBFormBox : public CPaneBox {
public:
    explicit TBFormBox(ToolBarForm* form) : mForm(form) {}
    ~TBFormBox() override;
    void Forget() { mForm = nullptr; }

private:
    ToolBarForm* mForm;
};

class ToolBarForm : public CPane {
public:
    static constexpr int32_t kClassID = 45;
    static constexpr int kSpacerSize = 8;
    static constexpr int kChooserHeight = 23;
    static constexpr int kTooltipMax = 75;

    ToolBarForm();
    ToolBarForm(ToolBar* bar, int edgeColour);
    ~ToolBarForm() override;

    bool IsA(int32_t classId) const override { return classId == kClassID || CPane::IsA(classId); }
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void Click(TQPoint where) override;
    void Draw(RECT* r) override;
    void UpdateCursor(TQPoint where) override;
    void CursorLeave() override;
    void GetDocBounds(RECT* r) override;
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
    void SetBoundaries(RECT* rect, int flag);
    // 0 unchanged, 1 width, 2 height, 3 both.
    int RecalcAlignment(RECT* rect);
    int Swap(TBPos position, int edge);
    void GetTBSettings(ToolBarPrefs* settings);
    void UpdateButtons(MemoryMenuBar* bar);
    // The bar's own menu items (the toolbar, text and customise items).
    void UpdateBarMenus();
    void SetEditable(int on) { mEditable = on; }
    int IsEditable() const { return mEditable; }
    void UnLink() { mToolBar = nullptr; }

    static bool IsButton(const CBox* box);
    TBPos GetPos() const { return mPos; }
    TBFormBox* GetRoot() const { return mRoot; }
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
    void RootGone() { mRoot = nullptr; }

protected:
    void MinButtonSize(int* w, int* h) const;
    void DrawBox(CBox* box);
    void RedrawBox(CBox* box);
    void SelectWindow();

    ToolBar* mToolBar = nullptr;
    TBFormBox* mRoot = nullptr;
    long mTemplateID = 0;
    int mEdgeColour = 16;
    TBPos mPos = kTBTop;
    int mMinWidth = 23;
    int mMinHeight = 23;
    uint8_t mTextShown = 0;
    uint8_t mWrapRows = 0;
    uint8_t mMovable = 0;
    int mDropFrameShown = 0;
    int mEditable = 0;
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
