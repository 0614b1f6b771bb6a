/*
 * Draws one calendar entry as a box in a day's list and turns mouse work at its left edge into
 * changes of the list item behind it. A box keeps a copy of its meeting piece with the item's row
 * number and looks the item up through GetMLItemPtr whenever it needs it, so a row out of range
 * gives empty texts and no icons. Draw and GetToolTip share the text helpers SubjectText and
 * TaggedDetail. Ticking and dragging write the item's fields first and then ask the pane to send
 * them.
 */
#include "folders/calendaritem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/mldatasource.h"
#include "client/mlitem.h"
#include "folders/calendarlayout.h"
#include "folders/calendarpane.h"
#include "folders/tablerules.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/icons.h"
#include "framework/windows/win.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr int16_t kListTags = 215;
constexpr int16_t kListRepeatKinds = 216;
constexpr int16_t kListTexts = 217;
constexpr int16_t kListTaskStates = 218;
constexpr int16_t kTextContinued = 2;
constexpr int16_t kTextFrom = 3;
constexpr int16_t kTextTo = 4;
constexpr int16_t kTextOverdue = 7;
constexpr int16_t kTextDueAt = 8;
constexpr int kTimeColumnCompact = 32;
constexpr int kTimeColumnWide = 50;
constexpr int kHandleWidth = 32;
constexpr int kTickWidth = 20;
constexpr int kGap = 5;
constexpr int kCursorTick = 133;
constexpr int kCursorTimeHandle = 201;
// Box colours are long colours (0xRRGGBB00), as the item's event colour is.
constexpr uint32_t kSpanColour = 0xE6E6E600u;
constexpr uint32_t kWhite = 0xFFFFFF00u;
constexpr uint32_t kRed = 0xFF000000u;
constexpr uint8_t kTaskCompleted = 1;
constexpr int kIconSize = 16;
constexpr int kOwnIconGap = 2;
constexpr int kIconGap = 3;
constexpr int16_t kFieldFlagged = 1008;

std::string ListString(int16_t list, int16_t entry) {
    char text[256];
    TQGetIndString(text, list, entry);
    return text;
}

// A Pascal string has its length in the first byte, so the text starts one byte on and needs no
// closing zero. A null pointer gives an empty string.
std::string PString(ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : ""; }

std::string TimeOfDay(uint32_t seconds) {
    Str255 t;
    TQTimeString(seconds, 0, t);
    return PString(t);
}

std::string DateOf(uint32_t seconds) {
    char d[256];
    TQDateString(seconds, 0, d);
    return d;
}

TQRGBColour SysColour(int index) {
    const COLORREF c = GetSysColor(index);
    return TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0};
}

void FillRect(const RECT& r, TQRGBColour colour) {
    const TQRGBColour old = TQRGBForeColour(colour);
    TQPaintRect(&r);
    TQRGBForeColour(old);
}

}  // namespace

// The item's own colour wins over the grey for meetings that span days, and being overdue turns
// the text red on top of either. An overdue item with a colour keeps that background under red
// text, while a plain overdue one gets red on white. If none of these holds, the own-colours
// attribute is not set here.
CCalendarItem::CCalendarItem(CCalendarPane* pane, int32_t format, const tCalcdMeeting& meeting, CMessageListData* data)
    : fFormat(format), fMeeting(meeting), fData(data), fPane(pane) {
    fFontSize = format == kFormatCompact ? 8 : 10;
    tMLItem* item = GetMLItemPtr();
    tMeetingInfo info;
    if (item) GetMeetingInfo(*item, &info, 0);
    bool coloured = false;
    if (item && info.colour != 0) {
        fBackColour = info.colour;
        fForeColour = 0;
        coloured = true;
    } else if (item && info.spansDays) {
        fBackColour = kSpanColour;
        fForeColour = 0;
        coloured = true;
    }
    if (meeting.overdue) {
        if (!coloured) fBackColour = kWhite;
        fForeColour = kRed;
        coloured = true;
    }
    if (coloured) fAttributes |= kBoxOwnColours;
}

const tPropListItem* CCalendarItem::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CCalendarItem", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CCalendarItem)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CCalendarItem::IsA(int32_t classId) const { return classId == kClassID || CBox::IsA(classId); }

// Callers must expect null: there may be no list, and a row can go while its box still stands. The
// item is looked up afresh at each call, so do not keep the pointer across anything that lets
// events in.
tMLItem* CCalendarItem::GetMLItemPtr() const {
    if (!fData || fMeeting.itemIndex < 0 || fMeeting.itemIndex >= fData->GetRows()) return nullptr;
    return fData->GetMLItemPtr(fMeeting.itemIndex);
}

bool CCalendarItem::IsCompletedTask() const {
    const tMLItem* item = GetMLItemPtr();
    return item && fMeeting.isTask && item->GetMLLong(1012) == kTaskCompleted;
}

void CCalendarItem::GetTimeAndDuration(uint32_t* start, uint32_t* duration) const {
    uint32_t s = fMeeting.start;
    if (s == 0) {
        s = fPane ? fPane->GetCurrentServerTime() : 0;
        // Cuts the time back to midnight: 100000 becomes 86400. Without a pane the start comes out
        // as 0.
        s -= s % 86400;
    }
    if (start) *start = s;
    if (duration) *duration = fMeeting.isTask ? 0 : fMeeting.duration;
}

std::string CCalendarItem::TimeText() const {
    if (!IsEvent()) return "";
    std::string text = fMeeting.continued ? ListString(kListTexts, kTextContinued) : TimeOfDay(fMeeting.start);
    if (!fMeeting.continued) {
        char buffer[256];
        std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
        // TrimTimeColumn shortens the text in place, hence the plain char buffer. The text of a
        // continued piece skips this step and keeps its full length.
        TrimTimeColumn(buffer, fFormat);
        text = buffer;
    }
    return text;
}

std::string CCalendarItem::SubjectText() const {
    const tMLItem* item = GetMLItemPtr();
    if (!item) return "";
    std::string s = PString(item->GetSubject());
    return s.empty() ? PString(item->GetObjName()) : s;
}

// Each case picks a tag and a text or returns at once when the detail does not apply; an empty
// text also drops the tag, so no bare tag is shown. The closing space keeps neighbours apart when
// GetToolTip joins them. The numbers fix the order in which Draw and GetToolTip show the details.
std::string CCalendarItem::TaggedDetail(int n) const {
    const tMLItem* item = GetMLItemPtr();
    if (!item) return "";
    tMeetingInfo info;
    GetMeetingInfo(*item, &info, 0);
    std::string tag, text;
    switch (n) {
        case 1:
            if (!fMeeting.isTask) return "";
            tag = ListString(kListTags, 13);
            // String list entries count from 1, so state 0 takes entry 1.
            text = ListString(kListTaskStates, static_cast<int16_t>(info.taskStatus + 1));
            break;
        case 2:
            tag = ListString(kListTags, 1);
            text = PString(item->GetMLStr(8021));
            break;
        case 3:
            if (info.repeatKind == kRepeatNone) return "";
            tag = ListString(kListTags, 8);
            text = ListString(kListRepeatKinds, static_cast<int16_t>(info.repeatKind + 1));
            break;
        case 4:
            if (info.repeatKind == kRepeatNone || info.repeatUntil == 0) return "";
            tag = ListString(kListTags, 5);
            text = DateOf(info.repeatUntil);
            break;
        case 5:
            tag = ListString(kListTags, 10);
            text = PString(item->GetMLStr(1009));
            break;
        case 6:
            tag = ListString(kListTexts, (item->Status() & kStatusOwnItem) ? kTextTo : kTextFrom);
            text = PString(item->GetMLStr(8010));
            break;
        case 7: {
            if (!IsEvent() || fMeeting.duration == 0) return "";
            tag = ListString(kListTags, 3);
            // Seconds are cut to whole minutes: 5400 seconds show as 1:30, and 3659 seconds as
            // 1:00.
            const uint32_t minutes = fMeeting.duration / 60;
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%u:%02u", minutes / 60, minutes % 60);
            text = buffer;
            break;
        }
        default:
            return "";
    }
    if (text.empty()) return "";
    return tag + ": " + text + " ";
}

tEventBoxIcons EventBoxIcons(const tMLItem& item, int32_t format, TQTimeZone storedZone, TQTimeZone displayZone) {
    tEventBoxIcons icons;
    tMeetingInfo m;
    GetMeetingInfo(item, &m, 0);
    if (format != kFormatCompact) {
        icons.own = SubstituteIconID(item.fEntry.icon);
        RECT probe;
        if (!TQGetResourceIconRect(&probe, icons.own)) icons.own = ObjTypeToIcon(item.fEntry.objType);
    }
    const uint16_t status = item.Status();
    if ((status & kStatusOwnItem) && m.notScheduled && !(status & kStatusAnswered))
        icons.status = kIconOwnItem;
    else if ((status & kStatusUnread) && !(status & kStatusOwnItem))
        icons.status = kIconUnread;
    // A meeting that names no zone counts as being in the stored zone, so it gets the mark just
    // when the stored and display zones differ.
    const TQTimeZone own = m.timeZone ? static_cast<TQTimeZone>(m.timeZone) : storedZone;
    if (own != displayZone) icons.zone = kIconOtherZone;
    if (MeetingHasRepeats(m, storedZone)) icons.repeats = kIconRepeats;
    if (item.GetMLLong(kFieldFlagged) != 0) icons.flagged = kIconFlagged;
    return icons;
}

// Paints from back to front, with the red and grey bars last because they lie over the text. A
// running x carries the place from one part to the next, so a change of order changes the layout.
// A call for neither contents nor frame returns at once, even if it asks for the focus.
void CCalendarItem::Draw(int flags) {
    if ((flags & kDrawContents) == 0 && (flags & kDrawFrame) == 0) return;
    const bool selected = (fAttributes & kBoxSelected) != 0;
    FillContents();
    SetFont();
    const RECT box = fContents;
    RECT line = box;
    line.left += 3;
    if (fFormat == kFormatTwoLines) line.bottom = line.top + (box.bottom - box.top) / 2;
    // Centres the text by its font metrics: a line of 16 pixels with ascent 11 and descent 3 gives
    // a baseline offset of 12.
    const int baseline = (line.bottom - line.top + gFUFontInfo.ascent - gFUFontInfo.descent) / 2;
    TQRGBColour text{0, 0, 0, 0};
    if (selected) text = SysColour(COLOR_HIGHLIGHTTEXT);
    else if ((fAttributes & kBoxOwnColours) != 0 && TQRectDepth(&box) > 1) text = LongToTQColour(fForeColour);
    const TQRGBColour oldFore = TQRGBForeColour(text);
    TQSetTxMode(TRANSPARENT);
    auto draw = [&](const std::string& s, RECT r) {
        TQDrawBoundedText(&r, baseline, s.data(), static_cast<long>(s.size()), kJustLeft);
    };
    int x = line.left;
    if (IsEvent()) {
        const int column = fFormat == kFormatCompact ? kTimeColumnCompact : kTimeColumnWide;
        const std::string t = TimeText();
        // The time is set flush right, 2 pixels short of the column's end: 30 pixels of text in
        // the 50 pixel column start 18 pixels in. A box too narrow for the column leaves the time
        // out, but x still moves past it.
        if (x + column < box.right) {
            const int width = TQTextWidth(t.data(), static_cast<long>(t.size()));
            draw(t, RECT{x + std::max(0, column - width - 2), line.top, x + column, line.bottom});
        }
        x += column + 2;
    }
    const tMLItem* item = GetMLItemPtr();
    const tEventBoxIcons icons = item && fPane ? EventBoxIcons(*item, fFormat, fPane->StoredZone(), fPane->DisplayZone())
                                               : tEventBoxIcons{};
    // An icon `gap` pixels on, centred on the line; false when it does not fit.
    auto icon = [&](int16_t id, int gap) {
        if (id == 0 || x + gap + kIconSize > box.right) return false;
        const int top = line.top + (line.bottom - line.top - kIconSize) / 2;
        const RECT r{x + gap, top, x + gap + kIconSize, top + kIconSize};
        TQDrawIcon(&r, id, kIconStretch);
        x += gap + kIconSize;
        return true;
    };
    if (icon(icons.own, kOwnIconGap)) ++x;
    icon(icons.status, kIconGap);
    icon(icons.zone, kIconGap);
    const std::string subject = SubjectText();
    const int subjectWidth = TQTextWidth(subject.data(), static_cast<long>(subject.size()));
    draw(subject, RECT{x, line.top, std::min<int>(line.right, x + subjectWidth + 1), line.bottom});
    x = std::min<int>(line.right, x + subjectWidth) + kGap;
    icon(icons.repeats, 0);
    icon(icons.flagged, icons.repeats ? kIconGap : 0);
    if (fFormat == kFormatTwoLines) {
        RECT second{line.left, line.bottom, box.right, box.bottom};
        int at = second.left;
        for (int n = 1; n <= 8; ++n) {
            const std::string d = TaggedDetail(n);
            if (d.empty()) continue;
            const int w = TQTextWidth(d.data(), static_cast<long>(d.size()));
            // Stops at the first detail that would cross the right edge and does not try shorter
            // ones after it.
            if (at + w > second.right) break;
            draw(d, RECT{at, second.top, at + w + 1, second.bottom});
            at += w + kGap;
        }
    }
    TQRGBForeColour(oldFore);
    if (fMeeting.conflict != 0) FillRect(RECT{box.left, box.top, box.left + 2, box.bottom}, LongToTQColour(kRed));
    if (IsCompletedTask()) {
        // In the two-line format a quarter of the height is the middle of the first line, so the
        // stroke crosses the subject and not the details: in a box of 32 pixels it lies 8 below
        // the top.
        const int y = box.top + (box.bottom - box.top) / (fFormat == kFormatTwoLines ? 4 : 2);
        FillRect(RECT{box.left, y, box.right, y + 1}, LongToTQColour(kRed));
    }
    if (fFormat == kFormatTwoLines) FillRect(RECT{box.left, box.bottom - 1, box.right, box.bottom}, SysColour(COLOR_BTNFACE));
    if ((flags & kDrawFocus) != 0) DrawFocus();
}

// The base class gets the click first, whatever rights the folder gives. After that an event
// reacts across 32 pixels and a task across 20, so a press 25 pixels in does nothing more on a
// task.
void CCalendarItem::Click(TQPoint where) {
    CBox::Click(where);
    if (gEvent.rightButton || !fPane || !fPane->ItemsMayChange()) return;
    if (where.x - fAbsBounds.left >= kHandleWidth) return;
    if (IsEvent()) {
        if (!fMeeting.continued) DoTimeTracking();
        return;
    }
    if (where.x - fAbsBounds.left < kTickWidth) ToggleTaskStatus();
}

// Follows the pointer until the button goes up, writing the start locally at each change of step
// and sending it once at the end. The new start is reckoned from the start at the press, not from
// the last step, so moving back to the press point, or more than 30 pixels aside, restores the old
// one. Dragging 12 pixels down gives 4 steps, or 3600 seconds.
void CCalendarItem::DoTimeTracking() {
    tMLItem* item = GetMLItemPtr();
    if (!item || (item->Status() & kStatusOwnItem) == 0) return;
    const int32_t row = fMeeting.itemIndex;
    const uint32_t stored = static_cast<uint32_t>(item->GetMLLong(1001));
    const uint32_t absolute = TQConvertTime(stored, fPane->StoredZone(), kTQAbsoluteTime);
    const uint32_t shownStart = fMeeting.start;
    TQPoint pressed;
    TQGetMouse(&pressed);
    int32_t steps = 0;
    while (TQStillDown()) {
        TQPoint now;
        TQGetMouse(&now);
        const int32_t s = TimeTrackingSteps(now.x - pressed.x, now.y - pressed.y);
        if (s != steps) {
            steps = s;
            const uint32_t moved = absolute + static_cast<uint32_t>(steps * static_cast<int32_t>(kTimeTrackingStep));
            fMeeting.start = shownStart + static_cast<uint32_t>(steps * static_cast<int32_t>(kTimeTrackingStep));
            // The row may have gone while the button was held.
            if ((item = GetMLItemPtr()) == nullptr) return;
            item->SetMLLong(1001, static_cast<int32_t>(TQConvertTime(moved, kTQAbsoluteTime, fPane->StoredZone())));
            DrawImmediate(kDrawAll);
        }
        MSG m;
        // The pointer moves come in as the queue is looked at; they are taken
        // out so that the display keeps delivering the next ones.
        PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);
    }
    if (steps != 0 && GetMLItemPtr()) {
        // A drag that ends where it began sends nothing. The refill is left to the pane's timer
        // because it replaces the event boxes, and this method is still running in one of them.
        fPane->XmitMeetingTime(row);
        fPane->SetNeedsRefill();
    }
}

// The fields are written before the sends because the pane's XmitField takes its value from the
// item itself. Field 1018 gets the current server time whether the task is ticked or unticked.
void CCalendarItem::ToggleTaskStatus() {
    tMLItem* item = GetMLItemPtr();
    if (!item) return;
    const int32_t row = fMeeting.itemIndex;
    const int32_t status = item->GetMLLong(1012) == kTaskCompleted ? 0 : kTaskCompleted;
    item->SetMLLong(1012, status);
    item->SetMLLong(1018, static_cast<int32_t>(fPane->GetCurrentServerTime()));
    fPane->XmitTaskStatus(row);
    fPane->XmitTaskCompletedTime(row);
    fPane->RowChanged(row);
}

// Uses the same widths as Click, so that the cursor shows what a press would do. The own-item test
// is the one DoTimeTracking makes before it starts a drag.
void CCalendarItem::UpdateCursor(TQPoint where) {
    if (fPane && fPane->ItemsMayChange() && where.x - fAbsBounds.left < kHandleWidth) {
        const tMLItem* item = GetMLItemPtr();
        if (!IsEvent() && where.x - fAbsBounds.left < kTickWidth) {
            TQSetCursor(kCursorTick);
            return;
        }
        if (IsEvent() && !fMeeting.continued && item && (item->Status() & kStatusOwnItem)) {
            TQSetCursor(kCursorTimeHandle);
            return;
        }
    }
    CBox::UpdateCursor(where);
}

// Builds lines parted by carriage returns: overdue note, time span, subject, details. Details are
// added until one would bring the text to 256 characters. The result is cut to size - 1 and closed
// with a zero, which the returned length does not count; a null or empty buffer gives 0.
int32_t CCalendarItem::GetToolTip(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    std::string tip;
    if (fMeeting.overdue) tip += ListString(kListTexts, kTextOverdue) + "\r";
    bool timed = false;
    if (fMeeting.occurrenceStart != 0) {
        tip += DateOf(fMeeting.occurrenceStart);
        if (!fMeeting.isTask) tip += " " + TimeOfDay(fMeeting.occurrenceStart);
        timed = true;
    }
    const tMLItem* item = GetMLItemPtr();
    tMeetingInfo info;
    if (item) GetMeetingInfo(*item, &info, 0);
    if (item && info.duration != 0) {
        tip += fMeeting.isTask ? " " + ListString(kListTexts, kTextDueAt) + " " : "-";
        const uint32_t end = fMeeting.occurrenceStart + info.duration;
        // The length decides how the end is written: under 12 hours as a time, from 12 to under 24
        // hours as date and time, from 24 hours on as a date. An event of 50000 seconds gets both.
        if (info.duration >= 43200) {
            tip += DateOf(end);
            if (info.duration < 86400) tip += " " + TimeOfDay(end);
        } else {
            tip += TimeOfDay(end);
        }
        timed = true;
    }
    if (timed) tip += "\r";
    tip += SubjectText() + "\r";
    for (int n = 1; n <= 8; ++n) {
        const std::string d = TaggedDetail(n);
        if (tip.size() + d.size() >= 256) break;
        tip += d;
    }
    if (tip.size() > 255) tip.resize(255);
    const size_t n = std::min(tip.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, tip.data(), n);
    buffer[n] = 0;
    return static_cast<int32_t>(n);
}

CPropertyRoot* ClassRegCCalendarItem() { return new CCalendarItem; }

}  // namespace folders
