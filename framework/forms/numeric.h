// The numeric field and its edit pane. The field shows a number; it is typed in
// a numeric pane that refuses letters, steps with the arrow keys and checks the
// limits, or changed with the spinner at its right, whose press repeats while
// held, faster and faster. Labels for special values may be offered as choices.
// The day cells of the calendar pop-up are numeric fields.
#pragma once

#include <cstdint>

#include "framework/forms/choice.h"
#include "framework/windows/textedit.h"

// Property ids.
enum : int32_t { kNumericPropHideChoices = 92 };
// View id of the numeric pane.
inline constexpr int kNumEditViewID = 32001;
// Step commands of the numeric pane.
enum : long { kCmdNumStepUp = 103, kCmdNumStepDown = 104 };
// Width of the spinner strip.
inline constexpr int kSpinnerWidth = 13;
// Icons of the spinner: both arrows, the upper half pressed, the lower half pressed.
enum : int16_t { kSpinnerIcon = 9160, kSpinnerUpPressedIcon = 9161, kSpinnerDownPressedIcon = 9162 };
// The message of a typed number out of the limits (string list 438, item 1).
inline constexpr int16_t kNumericRangeStringList = 438;

class CNumEdit : public CEditPane {
public:
    CNumEdit() = default;

    long DoCommand(long command) override;
    void DoKeyDown(char ch, char key) override;
    long SetData(unsigned char* data, long length) override;
    long GetData(unsigned char* buffer, long length) override;
    long HowMuchData() override { return 4; }
    int ValidateData() override;

    // The number: when the pane is dirty, its text (at most 11 characters) times
    // the multiplier becomes the current number.
    virtual long GetNum();
    // The text as a number, not scaled.
    virtual long GetEnteredNum();
    // Shows the number: the text is the number divided by the multiplier ("!"
    // with a multiplier of 0).
    virtual void PutNum(long number);

    // As IEditPane, always on one line.
    int INumPane(int id, long attributes, RECT* rect, CView* parent, CCommandHandler* boss, int fit);
    void SetMinMax(long minimum, long maximum);
    void SetMultiplier(long multiplier, long increment);

    long GetMinimum() const { return mMinimum; }
    long GetMaximum() const { return mMaximum; }

protected:
    long mNumber = 0;
    long mMinimum = INT32_MIN;
    long mMaximum = INT32_MAX;
    long mMultiplier = 1;
    long mIncrement = 1;
};

class CNumeric : public CFieldWithChoices {
public:
    static constexpr int32_t kClassID = 21;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    void GetPrimaryProperty(int32_t* id, int32_t* kind) override;
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    int ClickWithEditor(CForm* form, CEditor* editor, TQPoint where) override;
    CEditor* CreateEditor() override;
    int32_t GetDataFromEditor(CEditor* editor) override;
    void CalcAreas() override;
    int StrToValue(const unsigned char* text, int32_t* value) override;
    int HasChoices() override;
    CEditor* CreateEditPane() override;

    const RECT& GetSpinnerRect() const { return fSpinner; }
    int16_t GetHideChoices() const { return HideChoices; }

protected:
    // Follows a press on the spinner until the button is released.
    void TrackSpinner(CEditor* editor);
    bool InSpinner(TQPoint where) const;
    void DrawSpinner(int16_t icon, int pressed);

    int16_t HideChoices = 0;
    RECT fSpinner{0, 0, 0, 0};
};

CPropertyRoot* ClassRegCNumeric();
