// Status bars: a toolbar in position 6 whose form has a text box (command 2)
// for the window's status text or the help text of the command under the mouse,
// and a gauge (command 3) that shows progress.
#pragma once

#include <cstdint>
#include <string>

#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"

// Status-bar update codes.
enum : int {
    kSBStatusText = 2,
    kSBFillBar = 3,
    kSBHelpText = 4,
};
// The record of code 3: kind 1 hides the fill bar, 2 shows it, any other sets
// the value (and, when 0 or more, the maximum).
struct tSBFillRecord {
    int32_t kind;
    int32_t value;
    int32_t maximum;
};

class StatusBarForm : public ToolBarForm {
public:
    static constexpr int32_t kClassID = 57;
    static constexpr long kCmdTextBox = 2;
    static constexpr long kCmdGauge = 3;
    static constexpr int kDefaultGaugeWidth = 100;

    StatusBarForm() = default;
    StatusBarForm(ToolBar* bar, int edgeColour) : ToolBarForm(bar, edgeColour) {}

    bool IsA(int32_t classId) const override { return classId == kClassID || ToolBarForm::IsA(classId); }
    const tPropListItem* GetPropertyTablePtr() const override;
    // Refuses every drag.
    long DragAction(tDragDropActions, long, TQPoint, CParcel*) override { return 0; }
    void InitializeButtons(RECT* rect) override;
    void UpdateWidget(int code, void* data) override;
    void UpdateCursor(TQPoint where) override;
    void Draw(RECT* r) override;
    void AdjustSize(int dx, int dy) override;
    void Click(TQPoint where) override;
    void UpdateMenus() override;

    // Lays the text box and the gauge out for an interior width.
    void SetSizes(int width);
    void ReAlign();

    CBox* GetTextBox() const { return mTextBox; }
    CBox* GetGauge() const { return mGauge; }
    const std::string& GetShownText() const { return mShown; }
    const std::string& GetStatusText() const { return mStatus; }
    int32_t GetGaugeValue() const { return mValue; }
    int32_t GetGaugeMax() const { return mMax; }
    bool FillBarHidden() const { return mFillHidden != 0; }

private:
    CBox* mTextBox = nullptr;
    CBox* mGauge = nullptr;
    int mGaugeWidth = kDefaultGaugeWidth;
    int mFillHidden = 1;
    std::string mStatus;
    std::string mShown;
    int32_t mValue = 0;
    int32_t mMax = 100;
};

class CStatusBar : public ToolBar {
public:
    // 1, or 0 when the template is not found.
    int LoadStatusBar(long runningID, long templateID, CView* window, int edgeColour);
    void UpdateWidget(int code, void* data);
    void SetFillBar(int32_t value, int32_t maximum);
    void DrawStatusHelp(const unsigned char* text);
    StatusBarForm* GetForm() const { return static_cast<StatusBarForm*>(mForm); }
};

CPropertyRoot* ClassRegStatusBarForm();
