// The period field.
#include "framework/forms/period.h"

#include <cstring>

#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/numeric_rows.h"
#include "framework/forms/period_text.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/pane.h"

CPropertyRoot* ClassRegCPeriod() { return new CPeriod; }

const tPropListItem* CPeriod::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CPeriod", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CPeriod)
        QV_LONG_FIELD_ROWS(CPeriod) QV_CHOICE_FIELD_ROWS(CPeriod)
        {"DefTimeUnits", kPropInt8, QV_PROPERTY_OFFSET(CPeriod, DefTimeUnits), 0, kPeriodPropDefTimeUnits},
        {"DisplayUnits", kPropInt32, QV_PROPERTY_OFFSET(CPeriod, DisplayUnits), 0, kPeriodPropDisplayUnits},
        {"HideChoices", kPropInt16, QV_PROPERTY_OFFSET(CPeriod, HideChoices), 0, kPeriodPropHideChoices},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CPeriod::IsA(int32_t classId) const { return classId == kClassID || CFieldWithChoices::IsA(classId); }

// The base class takes in its part first. The text is derived from Value and DisplayUnits, so it
// is built once the records have ended, not while they still arrive.
int32_t CPeriod::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t err = CFieldWithChoices::PropertiesAllIn(parent, reason);
    if (reason == kAllInRecordsEnd) ConvertToString();
    return err;
}

void CPeriod::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id) *id = kChoicePropValue;
    if (kind) *kind = kPropInt32;
}

void CPeriod::StoreText(const void* bytes, int32_t length) {
    if (StoreFieldText(&hText, bytes, length)) Inval(kDrawContents);
}

namespace {

struct FitContext {
    LONG width;
};

bool FitsContent(const std::string& text, void* context) {
    return TQTextWidth(text.data(), static_cast<long>(text.size())) <= static_cast<FitContext*>(context)->width;
}

}  // namespace

// Measuring needs the pane prepared and the field's font set, since FitsContent compares text
// widths with the width of fContents. Each Prepare is paired with an UnPrepare before the return.
// A field with no pane has nothing to measure against and gets the long form.
std::string CPeriod::GetPeriodFromValue(uint32_t seconds) {
    CPane* pane = GetPane();
    if (pane == nullptr) return PeriodDisplayText(seconds, DisplayUnits, nullptr, nullptr);
    pane->Prepare();
    SetFont();
    FitContext fit{fContents.right - fContents.left};
    std::string text = PeriodDisplayText(seconds, DisplayUnits, FitsContent, &fit);
    pane->UnPrepare();
    return text;
}

// The choice labels are tried first, so a label that looks like a number or a period still gives
// its choice value. Otherwise the text is read as a period: with hours as the default unit, "2"
// sets Value to 7200, and the field then shows a period form instead of the typed "2". The result
// is the length of the text handed to storage.
int32_t CPeriod::SetText(const void* bytes, int32_t length) {
    const auto* text = static_cast<const char*>(bytes);
    // A Str255 holds at most 255 characters, so the lookup and the parser see no more than that,
    // while a matching label is stored at its full length.
    const int32_t counted = length < 0 ? 0 : length > 255 ? 255 : length;
    Str255 label;
    DatatoPstrncpy(label, text, counted, 255);
    int32_t choice = kNoChoiceValue;
    if (CFieldWithChoices::StrToValue(label, &choice)) {
        Value = choice;
        StoreText(bytes, length);
        return length;
    }
    int32_t seconds = 0;
    if (PeriodTextToSeconds(text, counted, DefTimeUnits, &seconds)) Value = seconds;
    else TQBeep();
    // PeriodDisplayText gives an empty text for zero seconds, so zero is spelled out here.
    std::string shown = Value == 0 ? std::string("0") : GetPeriodFromValue(static_cast<uint32_t>(Value));
    StoreText(shown.data(), static_cast<int32_t>(shown.size()));
    return static_cast<int32_t>(shown.size());
}

// A substitute text found for the field wins over the period form. Without one, a Value of zero
// leaves the text empty, unlike SetText, which shows "0".
int CPeriod::ConvertToString() {
    Str255 label;
    if (FindSubstitute(label)) {
        StoreText(label + 1, label[0]);
        return 1;
    }
    std::string shown = GetPeriodFromValue(static_cast<uint32_t>(Value));
    StoreText(shown.data(), static_cast<int32_t>(shown.size()));
    return 1;
}

// The handle is created on first use and stays with the caller, even when sizing it then fails. A
// negative length counts as zero and empties the text. StoreText redraws the field only when this
// returns true.
bool StoreFieldText(TQHandle* handle, const void* bytes, int32_t length) {
    if (length < 0) length = 0;
    if (!*handle) *handle = TQNewHandle(0);
    if (!*handle || TQSetHandleSize(*handle, static_cast<uint32_t>(length)) != 0) return false;
    if (length > 0) {
        uint8_t state = 0;
        void* p = TQLock(*handle, &state);
        if (p) std::memcpy(p, bytes, static_cast<size_t>(length));
        TQUnLock(*handle, state);
    }
    return true;
}

// Turns a counted string into a zero-terminated one, cut to fit: with size 10 a string of 12
// characters gives 9 and the terminator. On failure the result is 0 and the buffer is untouched.
int32_t CopyListString(int16_t list, int16_t item, char* buffer, int32_t size) {
    Str255 text;
    if (buffer == nullptr || size <= 0 || !TQGetIndString(text, list, item)) return 0;
    const int32_t n = text[0] < size ? text[0] : size - 1;
    std::memcpy(buffer, text + 1, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}
