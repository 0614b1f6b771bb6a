/*
 * Shows and edits the rights mask of an access-list entry as a row of icons. Row position, mask
 * bit, icon id and tooltip item are separate numberings; RightsBitOfPosition, ResolveIconID and
 * ResolveStrID convert between them and apply the calendar lists' exceptions. SetBinary loads the
 * record, Draw paints it, and Click flips a bit and has the form validate the box. UpdateCursor
 * remembers the position that GetToolTip later describes.
 */
#include "objects/rightsicons.h"

#include <algorithm>
#include <cstring>

#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/icons.h"
#include "platform/winuser.h"

namespace {

constexpr int16_t kFirstRightsIcon = 9350;
constexpr int16_t kRightsTips = 248;
constexpr int16_t kCalendarRightsTips = 247;
constexpr int kNoCreateSubconferences = 13;
constexpr int kOpenCalendarPosition = 17;
constexpr int kOpenCalendarBit = 21;
constexpr int kTipMax = 99;

// The calendar list's own icons and tooltips: position, icon, tooltip item of
// list 247 (0: the conference list's tooltip).
struct tCalendarRight {
    int position;
    int16_t icon;
    int16_t tip;
};
constexpr tCalendarRight kCalendarRights[] = {
    {4, 9382, 0}, {9, 9383, 1}, {11, 9384, 2}, {12, 9385, 0}, {17, 9386, 3},
};

// Null means the position has no calendar version, and the callers then keep the icon or tooltip
// they were given.
const tCalendarRight* CalendarRight(int position) {
    for (const tCalendarRight& c : kCalendarRights)
        if (c.position == position) return &c;
    return nullptr;
}

}  // namespace

bool IsCalendarListForm(int16_t formId) { return formId == 63 || formId == 64; }

int RightsBitOfPosition(int16_t formId, int position) {
    const bool calendar = IsCalendarListForm(formId);
    if (position < 0 || position >= kRightsPositions) return -1;
    // This position is settled before the plain return below, because its bit is 21 and not its
    // own number.
    if (position == kOpenCalendarPosition) return calendar ? kOpenCalendarBit : -1;
    if (calendar && position == kNoCreateSubconferences) return -1;
    return position;
}

int16_t ResolveIconID(int16_t formId, int16_t iconId) {
    if (!IsCalendarListForm(formId)) return iconId;
    // The icon id is turned back into a position first: 9359 is position 9, which becomes icon
    // 9383.
    const tCalendarRight* c = CalendarRight(iconId - kFirstRightsIcon);
    return c ? c->icon : iconId;
}

void ResolveStrID(int16_t formId, int16_t* list, int16_t* item) {
    if (!IsCalendarListForm(formId) || *list != kRightsTips) return;
    // Items count from 1 and positions from 0: item 18 is position 17 and becomes item 3 of list
    // 247. Position 4 has tip 0, so it keeps item 5 of list 248.
    const tCalendarRight* c = CalendarRight(*item - 1);
    if (c && c->tip) {
        *list = kCalendarRightsTips;
        *item = c->tip;
    }
}

int32_t CRightsIcons::SetBinary(const void* bytes, int32_t length) {
    // Short input leaves the record unchanged; of longer input the first 8 bytes are used.
    if (!bytes || length < kRightsRecordSize) return 0;
    std::memcpy(&fRecord.mask, bytes, 4);
    std::memcpy(&fRecord.hasName, static_cast<const uint8_t*>(bytes) + 4, 4);
    Inval(0);
    return kRightsRecordSize;
}

int32_t CRightsIcons::GetBinary(void* buffer, int32_t size) {
    if (!buffer || size < kRightsRecordSize) return 0;
    std::memcpy(buffer, &fRecord.mask, 4);
    std::memcpy(static_cast<uint8_t*>(buffer) + 4, &fRecord.hasName, 4);
    return kRightsRecordSize;
}

int CRightsIcons::IconFromPoint(TQPoint where, RECT* square, int* position) const {
    const int offset = where.x - fContents.left;
    // A negative offset must be refused before the division, since -5 / 18 is 0 and would hit the
    // first icon.
    if (offset < 0 || where.y < fContents.top || where.y >= fContents.bottom) return 0;
    // Offset 40 gives position 2, whose square runs from 37 to 53. The gap between icons counts as
    // part of a position.
    const int p = offset / kRightsIconPitch;
    // Position 13 of a calendar list is still reported here, so callers check RightsBitOfPosition
    // as well.
    const int last = IsCalendarListForm(fFormID) ? kOpenCalendarPosition : kOpenCalendarPosition - 1;
    if (p > last) return 0;
    if (position) *position = p;
    if (square) {
        const int left = fContents.left + kRightsIconPitch * p + 1;
        *square = RECT{left, fContents.top, left + kRightsIconSide, fContents.bottom};
    }
    return 1;
}

void CRightsIcons::DrawPosition(int position, const RECT& square) {
    const int bit = RightsBitOfPosition(fFormID, position);
    if (bit < 0) return;
    const bool deep = TQRectDepth(&square) > 1;
    if (fRecord.mask & (1u << bit)) {
        TQDrawIcon(&square, ResolveIconID(fFormID, static_cast<int16_t>(kFirstRightsIcon + position)), 0);
    } else if (IsEditable() && deep) {
        // A right the entry lacks shows as an empty outline the user can click.
        RECT outline = square;
        // Centres the outline: in a square 20 high it starts 2 lower. The max and min keep it
        // inside a square lower than 16.
        outline.top = outline.top + std::max(0, (int(outline.bottom - outline.top) - kRightsIconSide) / 2);
        outline.bottom = std::min<LONG>(outline.bottom, outline.top + kRightsIconSide);
        TQSetStdColourBack(COLOR_GRAYTEXT, 0);
        TQFrameRect(&outline);
        TQSetStdColourBack(kStdColourWindowText, 0);
    }
}

void CRightsIcons::Draw(int) {
    const bool deep = TQRectDepth(&fContents) > 1;
    if (deep) {
        TQSetStdColourBack(COLOR_BTNFACE, 0);
        TQPaintRect(&fContents);
        TQSetStdColourBack(kStdColourWindowText, 0);
    } else {
        TQEraseRect(&fContents);
    }
    // The background is painted before this test, so a box that is not validated shows as an empty
    // row.
    if (!(fAttributes & kRightsValidatedAttr)) return;
    for (int p = 0; p < kRightsPositions; ++p) {
        const int left = fContents.left + kRightsIconPitch * p + 1;
        // An icon that does not fit whole ends the row; all 18 positions need a width of 323.
        if (left + kRightsIconSide > fContents.right) break;
        DrawPosition(p, RECT{left, fContents.top, left + kRightsIconSide, fContents.bottom});
    }
}

void CRightsIcons::Click(TQPoint where) {
    RECT square{};
    int position = -1;
    if (!IsEditable() || !(fRecord.hasName & 0xFF) || !IconFromPoint(where, &square, &position)) return;
    const int bit = RightsBitOfPosition(fFormID, position);
    if (bit < 0) return;
    // Drops the remembered position, so no tooltip is given until UpdateCursor finds one again.
    fTipPosition = -1;
    // On form 63, a click on position 17 flips 0x200000.
    fRecord.mask ^= 1u << bit;
    Inval(0);
    // The icons' field is validated, which sends the entry's new rights.
    if (CForm* form = GetForm()) form->ForceValidate(this);
}

void CRightsIcons::UpdateCursor(TQPoint where) {
    CBox::UpdateCursor(where);
    int position = -1;
    fTipPosition = IconFromPoint(where, nullptr, &position) && RightsBitOfPosition(fFormID, position) >= 0 ? position : -1;
}

int32_t CRightsIcons::GetToolTip(char* buffer, int32_t size) {
    if (!buffer || size <= 0 || fTipPosition < 0) return 0;
    int16_t list = kRightsTips, item = static_cast<int16_t>(fTipPosition + 1);
    ResolveStrID(fFormID, &list, &item);
    unsigned char tip[256] = {0};
    if (!TQGetIndString(tip, list, item, kTipMax)) return 0;
    // The first byte of tip is its length. One byte of the buffer is kept for the ending zero, so
    // a size of 1 yields an empty string.
    const int32_t n = std::min<int32_t>(tip[0], size - 1);
    std::memcpy(buffer, tip + 1, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}
