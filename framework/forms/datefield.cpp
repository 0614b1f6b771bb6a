// Date fields.
#include "framework/forms/datefield.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/calendar.h"
#include "framework/forms/datefield_drag.h"
#include "framework/forms/datefield_time.h"
#include "framework/forms/form.h"
#include "framework/forms/numeric.h"
#include "framework/forms/numeric_rows.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/pane.h"
#include "framework/windows/win.h"

// Holds a date, with or without a time, that can be typed, dragged with the mouse or picked in a
// calendar. Value is in server time, fReference is the same moment in absolute time, and the text
// is made from fReference in the display zone; 0 means no date and is not converted. SetLong keeps
// the three in step. Draw measures the date part of the text, and the mouse code uses that width
// to tell date from time. CreateEditor records which editor was opened, and GetDataFromEditor
// relies on that record.
CPropertyRoot* ClassRegCDateField() { return new CDateField; }
CPropertyRoot* ClassRegCDate() { return new CDate; }

#define QV_DATE_FIELD_ROWS(Class)                                                           \
    {"Format", kPropInt16, QV_PROPERTY_OFFSET(Class, Format), 0, kDatePropFormat},          \
    {"IncludeTime", kPropInt16, QV_PROPERTY_OFFSET(Class, IncludeTime), 0, kDatePropIncludeTime}, \
    {"AllowNoTime", kPropInt16, QV_PROPERTY_OFFSET(Class, AllowNoTime), 0, kDatePropAllowNoTime},

CDateField::CDateField() { ChoiceAttrs = kChoiceListOnly; }

// Returns true when the text can be used and gives the date through seconds. An empty text gives 0
// and is accepted only where having no date is allowed.
bool CDateEdit::ReadDate(uint32_t* seconds) {
    std::vector<unsigned char> text(static_cast<size_t>(std::max<long>(HowMuchData(), 0)) + 1);
    const long got = std::max<long>(GetData(text.data(), static_cast<long>(text.size()) - 1), 0);
    const tTypedDate read =
        ReadTypedDate(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(got), fWithTime, fCurrent, seconds);
    if (read == kTypedDateEmpty) {
        *seconds = 0;
        return fAllowNone != 0;
    }
    return read == kTypedDateValid;
}

// An untouched pane passes without being read, so a stored date is not rejected merely for being
// opened. After a bad entry the whole text is selected, ready to be typed over.
int CDateEdit::ValidateData() {
    uint32_t seconds = 0;
    if (!IsDirty() || ReadDate(&seconds)) return 1;
    TQBeep();
    DoCommand(kCmdSelectAll);
    return 0;
}

const tPropListItem* CDateField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CDateField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CDateField)
        QV_LONG_FIELD_ROWS(CDateField) QV_CHOICE_FIELD_ROWS(CDateField)
        QV_DATE_FIELD_ROWS(CDateField)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CDateField::IsA(int32_t classId) const { return classId == kClassID || CFieldWithChoices::IsA(classId); }

const tPropListItem* CDate::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CDate", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CDate)
        QV_LONG_FIELD_ROWS(CDate) QV_CHOICE_FIELD_ROWS(CDate)
        QV_DATE_FIELD_ROWS(CDate)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CDate::IsA(int32_t classId) const { return classId == kClassID || CDateField::IsA(classId); }

// The first preference serves as the server zone and the second as the display zone, whatever the
// locals are called. Without a form both are 0.
void CDateField::GetZones(TQTimeZone* server, TQTimeZone* display) const {
    long zone = 0, dst = 0;
    if (CForm* form = GetForm()) form->GetTimeZonePrefs(&zone, &dst);
    *server = static_cast<TQTimeZone>(zone);
    *display = static_cast<TQTimeZone>(dst);
}

int32_t CDateField::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t err = CFieldWithChoices::PropertiesAllIn(parent, reason);
    if (reason != kAllInRecordsEnd) return err;
    const int32_t loaded = Value;
    // The complement differs from the loaded value in every bit, so SetLong cannot take its early
    // return for an unchanged value.
    Value = ~loaded;  // so that the text is always made
    if (!SetLong(loaded)) {
        // A stored value past the last date is kept as it came, with its text.
        Value = loaded;
        TQTimeZone server, display;
        GetZones(&server, &display);
        fReference = loaded == 0 ? 0 : TQConvertTime(static_cast<uint32_t>(loaded), server, kTQAbsoluteTime);
        RefreshText();
    }
    return err;
}

// Returns 0 for a value past the last date and changes nothing; an unchanged value returns 1 but
// makes no new text. The limit is compared unsigned, so a set top bit makes a value large, not
// negative.
int CDateField::SetLong(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    if (v > kLastDateFieldValue) return 0;
    if (value == Value) return 1;
    fDatePartLength = 0;
    Value = value;
    TQTimeZone server, display;
    GetZones(&server, &display);
    fReference = v == 0 ? 0 : TQConvertTime(v, server, kTQAbsoluteTime);
    RefreshText();
    Inval(kDrawContents);
    return 1;
}

void CDateField::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id) *id = kChoicePropValue;
    if (kind) *kind = kPropInt32;
}

// Makes the text from fReference, not from Value, so fReference must be set first. A substitute
// label takes precedence over the date and leaves fDatePartLength at 0, which also turns dragging
// off.
void CDateField::RefreshText() {
    Str255 label;
    std::string text;
    fDatePartLength = 0;
    TQTimeZone server, display;
    GetZones(&server, &display);
    const uint32_t t = fReference == 0 ? 0 : TQConvertTime(fReference, kTQAbsoluteTime, display);
    if (FindSubstitute(label)) {
        text.assign(reinterpret_cast<const char*>(label + 1), label[0]);
    } else if (t != 0) {
        Str255 part;
        TQDateString(t, Format == 2 ? 1 : 0, part);
        text.assign(reinterpret_cast<const char*>(part + 1), part[0]);
        // Marks where the date ends. If the date is "3/14/24" and the time "10:30", the text is
        // "3/14/24 10:30" and the length is 7; the space belongs to the time part.
        fDatePartLength = part[0];
        if (IncludeTime) {
            TQTimeString(t, WithSeconds(), part);
            text += ' ';
            text.append(reinterpret_cast<const char*>(part + 1), part[0]);
        }
    }
    StoreFieldText(&hText, text.data(), static_cast<int32_t>(text.size()));
}

// Measures the date part again on each draw, because UpdateCursor and CreateChoicesEditor need its
// width in pixels. It stays 0 when there is no text or no date part.
void CDateField::Draw(int flags) {
    CFieldWithChoices::Draw(flags);
    fDatePartWidth = 0;
    if (fDatePartLength <= 0 || !hText || TQGetHandleSize(hText) == 0) return;
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(hText, &state));
    // Keeps the measurement inside the stored text should it be shorter than the recorded date
    // part.
    const long n = std::min<long>(fDatePartLength, static_cast<long>(TQGetHandleSize(hText)));
    if (p) fDatePartWidth = TQTextWidth(p, n);
    TQUnLock(hText, state);
}

void CDateField::DrawFocus() {
    // With no room for text, the focus is shown around the whole field, two pixels in from its
    // bounds.
    if (fContents.right - fContents.left <= 1) {
        if (!IsFocusShown()) return;
        RECT r{fAbsBounds.left + 2, fAbsBounds.top + 2, fAbsBounds.right - 2, fAbsBounds.bottom - 2};
        TQPaintFocusRect(&r);
        return;
    }
    CFieldWithChoices::DrawFocus();
}

void CDateField::UpdateCursor(TQPoint where) {
    if (fDatePartWidth <= 0) {
        CFieldWithChoices::UpdateCursor(where);
        return;
    }
    // With contents from 10 to 110 and a date part 50 wide, the time cursor begins at 60 if a time
    // is included; without a time the date cursor covers the contents.
    if (IsProtected() || !IsEditable()) TQSetCursor(kArrowCursor);
    else if (where.x > fContents.right) TQSetCursor(kTextCursor);
    else if (IncludeTime && where.x >= fContents.left + fDatePartWidth) TQSetCursor(kTimeDragCursor);
    else TQSetCursor(kDateDragCursor);
}

// Follows the mouse while the button is down and updates the field as it moves. The step is in
// seconds. A result of 0 tells CreateChoicesEditor that the click was no drag and may open an
// editor.
int CDateField::TrackDateTime(uint32_t step, int snap) {
    CPane* pane = GetPane();
    if (pane == nullptr) return 0;
    const TQPoint start = GetLastClick();
    TQTimeZone server, display;
    GetZones(&server, &display);
    CDateDrag drag(fReference, step, snap != 0, display);
    const HWND hwnd = pane->GetWindHnd();
    while (TQButton()) {
        // If the window no longer belongs to the pane, the pane has gone during the drag, so the
        // loop leaves without using it again.
        if (hwnd != nullptr && WindowObject(hwnd) != pane) return drag.Changed();
        // A look at the queue lets the display deliver the next input.
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        TQPoint now{};
        pane->GetMousePos(&now);
        uint32_t candidate = 0;
        if (!drag.Move(now.x - start.x, now.y - start.y, &candidate)) continue;
        fReference = drag.Start();
        const uint32_t serverValue = candidate == 0 ? 0 : TQConvertTime(candidate, kTQAbsoluteTime, server);
        if (SetLong(static_cast<int32_t>(serverValue))) {
            drag.Accept();
            // SetLong has worked out fReference from the server time, and converting there and
            // back may not give the same moment when clocks change. The candidate is put back, and
            // the text is made again from it.
            fReference = candidate;
            RefreshText();
            DrawImmediate(kDrawContents);
        } else {
            // After a refused time the field returns to the last position the drag holds as
            // current.
            drag.Refuse();
            fReference = drag.Current();
        }
    }
    // Sent once after the button is released, and only if the time ended up different from where
    // it began.
    if (fReference != drag.Start()) pane->DoCommand(kCmdFieldComplete);
    return drag.Changed() ? 1 : 0;
}

CEditor* CDateField::CreateChoicesEditor() {
    CPane* pane = GetPane();
    if (pane == nullptr) return nullptr;
    const LONG x = GetLastClick().x;
    // With contents from 10 to 110 and a date part 50 wide, a click at 30 drags by days (86400
    // seconds) and one at 80 drags the time by quarter hours (900 seconds). When the value was
    // dragged, no editor opens.
    if (fDatePartWidth > 0) {
        const LONG left = fContents.left;
        if (!IncludeTime || (left < x && x < left + fDatePartWidth)) {
            if (TrackDateTime(86400, 0)) return nullptr;
        } else if (x < fContents.right) {
            if (TrackDateTime(900, 1)) return nullptr;
        }
    }
    // A click on the text that did not drag edits the text; the button, and
    // Space without a click, open the calendar.
    if (x >= 0 && x < fContents.right) return CreateEditPane();
    auto* calendar = new CCalendarForm(gGrunt, IncludeTime != 0);
    if (calendar == nullptr) return nullptr;
    SetFont();
    TQTimeZone server, display;
    GetZones(&server, &display);
    uint32_t value = static_cast<uint32_t>(Value);
    // A stored date is shown in the display zone; an empty field opens the calendar on the current
    // time instead.
    if (value != 0) {
        value = TQConvertTime(value, server, display);
    } else {
        unsigned long now = 0;
        TQGetDateTime(&now);
        value = static_cast<uint32_t>(now);
    }
    const TQPoint where{fAbsBounds.left, fAbsBounds.bottom};
    if (calendar->ICalendar(value, AllowNoTime, where, pane, pane, this) != 0) {
        calendar->Dispose();
        return nullptr;
    }
    pane->Prepare();
    calendar->Click(TQPoint{0, 0});
    pane->UnPrepare();
    return calendar;
}

// A printable character such as "3" sets fTyping, so that CreateEditor opens the text editor
// directly. Space, control characters and 0x7F go to the base class.
int CDateField::StartEditor(int16_t character, int16_t key) {
    fTyping = 0;
    const auto c = static_cast<unsigned char>(character);
    if (c <= ' ' || c == 0x7F) return CFieldWithChoices::StartEditor(character, key);
    if (!IsEditable() || IsProtected()) return 0;
    fTyping = 1;
    return 1;
}

CEditor* CDateField::CreateEditor() {
    const int typing = fTyping;
    // Cleared before the first return, so the flag holds for one opening only.
    fTyping = 0;
    if ((fAttributes & kBoxEditable) == 0) return nullptr;
    CEditor* editor = typing ? CreateEditPane() : CFieldWithChoices::CreateEditor();
    // A click on the text opens the text editor too (CreateChoicesEditor).
    if (dynamic_cast<CDateEdit*>(editor) != nullptr) fOpenEditor = kTextEditor;
    // Forgets the click. An opening without a new click then sees a negative x and gets the
    // calendar, not the text editor.
    SetLastClick(TQPoint{-1, -1});
    return editor;
}

CEditor* CDateField::CreateEditPane() {
    TQTimeZone server, display;
    GetZones(&server, &display);
    const uint32_t v = static_cast<uint32_t>(Value);
    // The editor works in display time, and GetDataFromEditor converts back; 0 stays 0 so that an
    // empty field opens empty.
    const uint32_t current = v == 0 ? 0 : TQConvertTime(v, server, display);
    return SetUpEditPane(new CDateEdit(IncludeTime, AllowNoTime, current));
}

int32_t CDateField::GetDataFromEditor(CEditor* editor) {
    if (editor == nullptr) return -1;
    // Read and cleared together, before any later return. The value decides the cast below, so it
    // must match the editor that was opened.
    const int opened = fOpenEditor;
    fOpenEditor = kNoEditor;
    if (opened == kTextEditor) {
        auto* typed = static_cast<CDateEdit*>(editor);
        uint32_t value = 0;
        // An unchanged or unreadable entry leaves the old date alone and still returns 0.
        if (!typed->IsDirty() || !typed->ReadDate(&value)) return 0;
        TQTimeZone server, display;
        GetZones(&server, &display);
        SetLong(static_cast<int32_t>(value == 0 ? 0 : TQConvertTime(value, display, server)));
        return 0;
    }
    if (!editor->IsDirty()) return 0;
    uint32_t value = 0;
    // The calendar hands over its time as four bytes in display time; another length leaves the
    // field as it was.
    if (editor->GetData(reinterpret_cast<unsigned char*>(&value), 4) != 4) return 0;
    TQTimeZone server, display;
    GetZones(&server, &display);
    SetLong(static_cast<int32_t>(value == 0 ? 0 : TQConvertTime(value, display, server)));
    return 0;
}
