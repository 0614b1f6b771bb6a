// The row of rights icons of one access-list entry: one small icon per right,
// drawn normally when the entry holds the right and dimmed when it does not;
// a click on an icon of an editable entry that names someone toggles that
// right. Calendar lists (forms 63 and 64) show a few different icons and
// tooltips, no "Create subconferences" and an "Open calendar" right (bit 21)
// in the last position.
#pragma once

#include <cstdint>

#include "framework/forms/box.h"

// The 8-byte value of a rights box: the rights mask, then a word whose first
// byte says the entry holds a name.
inline constexpr int32_t kRightsRecordSize = 8;
struct tRightsRecord {
    uint32_t mask = 0;
    uint32_t hasName = 0;
};

// Positions of the icon row and the pixels they take.
inline constexpr int kRightsPositions = 18;
inline constexpr int kRightsIconPitch = 18;
inline constexpr int kRightsIconSide = 16;
// The attribute a validated entry's box carries; only then are icons drawn.
inline constexpr uint32_t kRightsValidatedAttr = 0x40000000;

bool IsCalendarListForm(int16_t formId);
// The rights bit of a position (position 17 is bit 21); -1 for a position the
// list does not have (13 on calendar lists, 17 on conference lists).
int RightsBitOfPosition(int16_t formId, int position);
// The icon of a position: 9350 + position, or the calendar list's own.
int16_t ResolveIconID(int16_t formId, int16_t iconId);
// The tooltip of a position as (string list, item): list 248 item position + 1,
// or the calendar list's own from list 247.
void ResolveStrID(int16_t formId, int16_t* list, int16_t* item);

class CRightsIcons : public CBox {
public:
    CRightsIcons(const tRightsRecord& record, int16_t formId) : fRecord(record), fFormID(formId) {}

    int32_t SetBinary(const void* bytes, int32_t length) override;
    int32_t GetBinary(void* buffer, int32_t size) override;
    int32_t HowMuchBinary() override { return kRightsRecordSize; }
    void Draw(int flags) override;
    void Click(TQPoint where) override;
    void UpdateCursor(TQPoint where) override;
    int32_t GetToolTip(char* buffer, int32_t size) override;

    // The position under the point (and its square): 1 when there is one.
    int IconFromPoint(TQPoint where, RECT* square, int* position) const;
    const tRightsRecord& Record() const { return fRecord; }
    int16_t FormID() const { return fFormID; }

private:
    void DrawPosition(int position, const RECT& square);

    tRightsRecord fRecord;
    int16_t fFormID;
    int fTipPosition = -1;
};
