// The numeric field, its spinner and its numeric edit pane.
#include "framework/forms/numeric.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/forms/numeric_rows.h"
#include "framework/forms/numeric_step.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/pane.h"
#include "framework/windows/win.h"
#include "platform/winuser.h"

// Shows a number in a field and lets it be typed, stepped by arrow keys or changed by holding the
// spinner. CNumeric keeps the value and opens a CNumEdit over itself, which shows the value
// divided by the multiplier and hands it back scaled up again. Between the two the number travels
// through SetData and GetData as four raw bytes, not as text. The spinner works with or without an
// open pane, and its strip is cut out of the contents by CalcAreas, which has to run before hits
// or drawing can find it.
CPropertyRoot* ClassRegCNumeric() { return new CNumeric; }

namespace {

constexpr char kNumericKeyUp = 0x26;
constexpr char kNumericKeyDown = 0x28;

// Brings a 64-bit product back into the 32-bit range instead of letting it wrap: 2000000000 times
// 10 becomes 2147483647.
long ClampLong(int64_t v) { return static_cast<long>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

}  // namespace

// ---------------------------------------------------------------------------
// CNumEdit
// ---------------------------------------------------------------------------
int CNumEdit::INumPane(int id, long attributes, RECT* rect, CView* parent, CCommandHandler* boss, int fit) {
    SetMultiLine(0);
    return IEditPane(id, attributes, rect, parent, boss, fit);
}

void CNumEdit::SetMinMax(long minimum, long maximum) {
    mMinimum = minimum;
    mMaximum = maximum;
}

void CNumEdit::SetMultiplier(long multiplier, long increment) {
    mMultiplier = multiplier;
    mIncrement = increment;
}

// Builds a length-prefixed string: the characters go in from text[1] and their count, held to 0 to
// 11, into text[0]. Eleven characters are enough for "-2147483648".
long CNumEdit::GetEnteredNum() {
    unsigned char text[16];
    const long n = CEditPane::GetData(text + 1, 11);
    text[0] = static_cast<unsigned char>(n < 0 ? 0 : n > 11 ? 11 : n);
    int32_t number = 0;
    TQStringToNum(text, &number);
    return number;
}

long CNumEdit::GetNum() {
    // The text is read back only when the pane is dirty, because it can hold less than the number.
    // With a multiplier of 1000, 1500 is shown as "1"; untouched it still returns 1500, while an
    // edited "1" returns 1000.
    if (IsDirty()) mNumber = ClampLong(int64_t{GetEnteredNum()} * mMultiplier);
    return mNumber;
}

void CNumEdit::PutNum(long number) {
    mNumber = number;
    char text[24];
    // A multiplier of 0 would make the division below fail, so a mark is shown instead of a
    // number.
    if (mMultiplier == 0) std::snprintf(text, sizeof text, "!");
    else std::snprintf(text, sizeof text, "%ld", number / mMultiplier);
    // PutNum may run before the pane has a window; only with one is there anything to prepare for
    // drawing.
    const bool prepared = mHwnd != nullptr;
    if (prepared) Prepare();
    CEditPane::SetData(reinterpret_cast<unsigned char*>(text), static_cast<long>(std::strlen(text)));
    if (prepared) UnPrepare();
}

// Takes a 32-bit number in memory order, not characters. A null pointer or fewer than 4 bytes
// changes nothing and returns 0.
long CNumEdit::SetData(unsigned char* data, long length) {
    if (data == nullptr || length < 4) return 0;
    int32_t number = 0;
    std::memcpy(&number, data, 4);
    PutNum(number);
    SetSelection(0, 0);
    return 4;
}

long CNumEdit::GetData(unsigned char* buffer, long length) {
    if (buffer == nullptr || length < 4) return 0;
    const int32_t number = static_cast<int32_t>(GetNum());
    std::memcpy(buffer, &number, 4);
    return 4;
}

// Checks the text in the units the user types, so the limits are divided by the multiplier: limits
// 100 to 5000 with a multiplier of 100 accept 1 to 50 and the message names those numbers. Returns
// 1 when in range, else 0 after showing the error.
int CNumEdit::ValidateData() {
    const long n = GetEnteredNum();
    const long divisor = mMultiplier != 0 ? mMultiplier : 1;
    const long lo = mMinimum / divisor;
    const long hi = mMaximum / divisor;
    if (n >= lo && n <= hi) return 1;
    Str255 format;
    char message[256];
    if (TQGetIndString(format, kNumericRangeStringList, 1) && format[0] > 0) {
        // The message has two %ld conversions for the limits; it is our own
        // resource, but the text is still checked before it is used as a format.
        char pattern[256];
        PtoCstrcpy(pattern, format);
        int conversions = 0;
        bool safe = true;
        // Only "%ld" and the literal "%%" are accepted, and exactly two "%ld" must be found
        // because two limits are passed. "%ld to %ld%%" passes; a "%s" or a lone "%" at the end
        // selects the built-in message.
        for (const char* p = pattern; *p; ++p) {
            if (*p != '%') continue;
            if (p[1] == '%') {
                ++p;
            } else if (p[1] == 'l' && p[2] == 'd') {
                ++conversions;
                p += 2;
            } else {
                safe = false;
            }
        }
        if (safe && conversions == 2) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::snprintf(message, sizeof message, pattern, lo, hi);
#pragma GCC diagnostic pop
        } else {
            std::snprintf(message, sizeof message, "The value entered must be between %ld and %ld, inclusive!", lo, hi);
        }
    } else {
        std::snprintf(message, sizeof message, "The value entered must be between %ld and %ld, inclusive!", lo, hi);
    }
    Str255 text;
    CtoPstrncpy(text, message, 255);
    SuperErrorDialog(0, 0, text);
    return 0;
}

// Steps from the current number, including text typed but not yet stored. The step is in scaled
// units: an increment of 5 with a multiplier of 100 moves the number by 500 and the shown text by
// 5. A step command counts as handled, returning 1, even when the number does not move.
long CNumEdit::DoCommand(long command) {
    if (command != kCmdNumStepUp && command != kCmdNumStepDown) return CEditPane::DoCommand(command);
    const int32_t n = static_cast<int32_t>(GetNum());
    int32_t m = 0;
    const bool limited = mMinimum != 0 || mMaximum != 0;
    if (NumericStep(n, int64_t{mIncrement} * mMultiplier, command == kCmdNumStepUp,
                    limited ? static_cast<int32_t>(mMinimum) : 0, limited ? static_cast<int32_t>(mMaximum) : 0, &m)) {
        PutNum(m);
        if (mHwnd) UpdateWindow(mHwnd);
        // Marks the stepped number as an edit; from here on GetNum reads it back from the text.
        SetDirty();
    }
    return 1;
}

void CNumEdit::DoKeyDown(char ch, char key) {
    // The character must be 0 as well, since 0x26 and 0x28 are also the codes of "&" and "(" as
    // typed characters.
    if (ch == 0 && key == kNumericKeyUp) {
        DoCommand(kCmdNumStepUp);
        return;
    }
    if (ch == 0 && key == kNumericKeyDown) {
        DoCommand(kCmdNumStepDown);
        return;
    }
    const unsigned char c = static_cast<unsigned char>(ch);
    // Control characters and keys without a character pass through so that editing and moving
    // still work. A minus sign is let in at any position, not just the first.
    if (c == 0 || c < 0x20 || c == 0x7F || std::isdigit(c) || c == '-') {
        CEditPane::DoKeyDown(ch, key);
        return;
    }
    // Other printable characters are dropped.
}

// ---------------------------------------------------------------------------
// CNumeric
// ---------------------------------------------------------------------------
const tPropListItem* CNumeric::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CNumeric", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CNumeric)
        QV_LONG_FIELD_ROWS(CNumeric) QV_CHOICE_FIELD_ROWS(CNumeric)
        {"HideChoices", kPropInt16, QV_PROPERTY_OFFSET(CNumeric, HideChoices), 0, kNumericPropHideChoices},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CNumeric::IsA(int32_t classId) const { return classId == kClassID || CFieldWithChoices::IsA(classId); }

int32_t CNumeric::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t err = CFieldWithChoices::PropertiesAllIn(parent, reason);
    // The text is made from the value, so this waits until the base class has taken in the
    // properties.
    ConvertToString();
    return err;
}

void CNumeric::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id) *id = kChoicePropValue;
    if (kind) *kind = kPropInt32;
}

void CNumeric::CalcAreas() {
    CFieldWithChoices::CalcAreas();
    // An empty rectangle means no spinner: InSpinner then fails for every point, and Draw leaves
    // the strip out.
    fSpinner = RECT{0, 0, 0, 0};
    if (!IsEditable()) return;
    // Contents from 0 to 100 give a spinner from 87 to 100 and leave 0 to 87 for the text.
    fSpinner = RECT{fContents.right - kSpinnerWidth, fContents.top, fContents.right, fContents.bottom};
    fContents.right -= kSpinnerWidth;
}

bool CNumeric::InSpinner(TQPoint where) const {
    return fSpinner.right > fSpinner.left && where.x >= fSpinner.left && where.x < fSpinner.right &&
           where.y >= fSpinner.top && where.y < fSpinner.bottom;
}

void CNumeric::Draw(int flags) {
    CFieldWithChoices::Draw(flags);
    if (!IsEditable() || !(flags & kDrawFrame) || fSpinner.right <= fSpinner.left) return;
    if (g3DLook) {
        DrawFramedBox(&fSpinner, kFrameButton, 1, 1, 0);
    } else {
        RECT frame{fSpinner.left, fSpinner.top - 1, fSpinner.right - 1, fSpinner.bottom};
        TQEraseRect(&frame);
        TQFrameRect(&frame);
        // The shadow: along the bottom and up the right side.
        PaintLine(fSpinner.left + 1, fSpinner.bottom, fSpinner.right - fSpinner.left - 1, 1);
        PaintLine(fSpinner.right - 1, fSpinner.top, 1, fSpinner.bottom - fSpinner.top + 1);
    }
    DrawSpinner(kSpinnerIcon, 0);
}

void CNumeric::DrawSpinner(int16_t icon, int pressed) {
    RECT r;
    if (pressed) {
        // Shrunk by one pixel at left and right, 15 pixels high around the middle.
        const LONG middle = (fSpinner.top + fSpinner.bottom) / 2;
        r = RECT{fSpinner.left + 1, middle - 7, fSpinner.right - 1, middle + 8};
    } else {
        // In a strip from 87 to 100 the centre rounds to 93 and the icon spans 88 to 99, the same
        // columns as the pressed icon, so one covers the other exactly.
        const LONG cx = (fSpinner.left + fSpinner.right) / 2;
        const LONG cy = (fSpinner.top + fSpinner.bottom) / 2;
        r = RECT{cx - 5, cy - 7, cx + 6, cy + 8};
    }
    TQDrawIcon(&r, icon, pressed ? 0 : 0x200);
}

// Stays in its own loop until the button is released. With an editor the count starts from the
// number in the editor and each step goes to both editor and field; without one it starts from
// Value.
void CNumeric::TrackSpinner(CEditor* editor) {
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    // An increment or multiplier of 0 counts as 1, and the product is formed in 64 bits so that it
    // cannot overflow.
    const int64_t step = int64_t{Increment ? Increment : 1} * (Multiplier ? Multiplier : 1);
    int32_t start = Value;
    if (editor != nullptr) {
        int32_t n = 0;
        if (editor->GetData(reinterpret_cast<unsigned char*>(&n), 4) == 4) start = n;
    }
    fState &= static_cast<uint16_t>(~kBoxStateFocusShown);
    CSpinnerPress press(start, step, Min, Max);
    const HWND hwnd = pane->GetWindHnd();
    while (TQButton()) {
        // The window may go away or change hands while the button is held. The loop then leaves at
        // once, without touching the pane or the field again.
        if (hwnd != nullptr && WindowObject(hwnd) != pane) return;
        TQPoint now{};
        pane->GetMousePos(&now);
        int half = 0;
        // The middle line belongs to the upper half: for a spinner from 0 to 20, y 10 steps up and
        // y 11 steps down. Outside the spinner the half is 0.
        if (InSpinner(now)) half = now.y <= (fSpinner.top + fSpinner.bottom) / 2 ? 1 : -1;
        const CSpinnerPress::Pass pass = press.Poll(half, static_cast<uint32_t>(TQTickCount()));
        if (pass.halfChanged) {
            pane->Prepare();
            DrawSpinner(half > 0 ? kSpinnerUpPressedIcon : kSpinnerDownPressedIcon, 1);
            pane->UnPrepare();
        }
        if (pass.stepped) {
            int32_t v = press.Value();
            if (editor != nullptr) editor->SetData(reinterpret_cast<unsigned char*>(&v), 4);
            SetLong(v);
            // UpdateWindow paints the new number now, while the button is still held, rather than
            // after the loop.
            if (editor == nullptr) UpdateWindow(hwnd);
        }
    }
    CForm* form = GetForm();
    // With no editor open in the form, nothing later would complete the field, so the change is
    // reported here and the focus frame, switched off before the loop, is drawn again.
    if (form != nullptr && form->GetEditor() == nullptr) {
        form->DoCommand(kCmdFieldComplete);
        fState |= kBoxStateFocusShown;
        DrawImmediate(kDrawFrame);
    }
}

void CNumeric::Click(TQPoint where) {
    CFieldWithChoices::Click(where);
    if (!IsEditable() || !InSpinner(where)) return;
    TrackSpinner(nullptr);
}

// A press on the spinner is handled here and returns 1, with the open editor kept and fed the new
// numbers.
int CNumeric::ClickWithEditor(CForm* form, CEditor* editor, TQPoint where) {
    if (IsEditable() && InSpinner(where)) {
        SetLastClick(where);
        TrackSpinner(editor);
        return 1;
    }
    return CFieldWithChoices::ClickWithEditor(form, editor, where);
}

CEditor* CNumeric::CreateEditor() {
    // The click that worked the spinner must not also open an editor. The stored point is then
    // reset, so that a later request is not refused because of the same click.
    if (InSpinner(GetLastClick())) {
        SetLastClick(TQPoint{-1, -1});
        return nullptr;
    }
    return CFieldWithChoices::CreateEditor();
}

CEditor* CNumeric::CreateEditPane() {
    CPane* pane = GetPane();
    if (pane == nullptr) return nullptr;
    auto* edit = new CNumEdit;
    if (edit == nullptr) return nullptr;
    RECT r;
    GetEditorBounds(&r);
    const bool fixedList = fOwner && fOwner->IsA(kFixedListClassID);
    const int fit = !fixedList && r.top == fContents.top - 1;
    // A nonzero result means the pane could not be set up; it is disposed of here because the
    // caller gets only a null pointer.
    if (edit->INumPane(kNumEditViewID, static_cast<long>(fAttributes), &r, pane, pane, fit) != 0) {
        edit->Dispose();
        return nullptr;
    }
    // Min and Max both 0 mean no limits, so the pane keeps its default full 32-bit range.
    if (Min != 0 || Max != 0) edit->SetMinMax(Min, Max);
    // Has to come before SetData, which divides by the multiplier to make the text. Zeros become
    // 1, so the "!" text does not arise here.
    edit->SetMultiplier(Multiplier ? Multiplier : 1, Increment ? Increment : 1);
    int32_t value = 0;
    GetLong(&value);
    edit->SetData(reinterpret_cast<unsigned char*>(&value), 4);
    edit->SetBreakKeys(FormBreakKeysSingleLine);
    return edit;
}

int32_t CNumeric::GetDataFromEditor(CEditor* editor) {
    // The cast below holds only for the pane made by CreateEditPane; other editors go to the base
    // class.
    if (fOpenEditor != kTextEditor || editor == nullptr) return CFieldWithChoices::GetDataFromEditor(editor);
    auto* edit = static_cast<CNumEdit*>(editor);
    // Empty text returns an error before fOpenEditor is cleared, so the editor still counts as
    // open and the value stays as it was.
    if (edit->GetTextLength() <= 0) return kChoiceErrNoText;
    int32_t n = 0;
    edit->GetData(reinterpret_cast<unsigned char*>(&n), 4);
    fOpenEditor = kNoEditor;
    // When SetLong returns 0 the field's text is rebuilt from the value here.
    if (!SetLong(n)) ConvertToString();
    return 0;
}

// Tries the choices first, so a label for a special value wins over its reading as a number. Any
// other text goes through the number conversion, and the result is 1 either way; value must not be
// null.
int CNumeric::StrToValue(const unsigned char* text, int32_t* value) {
    int32_t v = kNoChoiceValue;
    if (CFieldWithChoices::StrToValue(text, &v)) {
        *value = v;
        return 1;
    }
    int32_t number = 0;
    TQStringToNum(text, &number);
    *value = number;
    return 1;
}

// A nonzero HideChoices reports no choices, whatever the base class holds.
int CNumeric::HasChoices() { return HideChoices ? 0 : CFieldWithChoices::HasChoices(); }
