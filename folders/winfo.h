// The folder window's stored layout in numbers: the window information the
// server keeps for a folder (item counts, rectangle, sort word, flags), the
// sort word's packing of each pane's display mode and sort column, the split
// field, and the 412-byte window-information record the window sends back.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace folders {

// Display modes of a contents table.
enum : int16_t { kModeList = 0, kModeSmallIcons = 1, kModeIcons = 2 };

// Which pane of a split window.
enum tWhichView : int { kUpperView = 1, kLowerView = 2 };
// Pane kinds.
enum tFLViewKind : int { kKeepKind = 1, kTableKind = 2, kCalendarKind = 3 };
// Split types.
enum tSplitType : int { kNoSplit = 0, kSplitHorizontal = 1, kSplitVertical = 2 };

inline constexpr int kFieldSplit = 1101;
inline constexpr int kAttrWindowInfo = 17;
inline constexpr int kWinfoRecordSize = 412;
inline constexpr int kWinfoWireSize = 16;
// The summary strip's height in points.
inline constexpr int kSummaryHeight = 18;

// What the folder's open reply carried (the object's 22-byte window info).
struct tWindowInfo {
    uint16_t containers = 0;  // A: 0..65535, the top bit is part of the count
    uint16_t others = 0;      // B
    RECT rect72{};           // 72 dots per inch
    uint16_t sortWord = 0;
    uint16_t flags = 0;      // 0x2: the folder uses its stored layout
};
tWindowInfo ReadWindowInfo(const uint8_t* info22);

int16_t GetLoShort(int32_t v);
int16_t GetHiShort(int32_t v);
// Joins two halves; the low half is sign-extended, so a negative low half
// makes the whole value negative.
int32_t MakeLongFrom2Shorts(int16_t high, int16_t low);

// A pane's old sort order (3 bits) and what it means for a table.
struct tModeAndColumn {
    int16_t mode;
    int32_t column;
};
tModeAndColumn OldSortOrderToModeColumn(int order);
int CalcOldSortOrder(int16_t mode, int32_t column);

struct tPaneSort {
    int order = 0;
    int descending = 0;
};
tPaneSort UpperSort(uint16_t sortWord);
tPaneSort LowerSort(uint16_t sortWord);
// Bits 0-7 of the sort word: the split percentage + 1 (0 when not split).
int SplitPercentByte(uint16_t sortWord);
// The sort word a window writes: the upper list's sort, the lower list's
// (asked with the upper order and descending 1 as presets, so without a lower
// list the upper order repeats and bit 11 is set), and the panes' heights
// when split.
uint16_t MakeSortWord(tPaneSort upper, const tPaneSort* lower, bool split, int h1, int h2);

// The zero-filled 412-byte window-information record (request 9, attribute
// 17): id, 17, 0, the rectangle in host order (the link turns these to wire
// order) and the sort word as it lies in memory.
void BuildWinfoRecord(uint8_t* record412, int16_t objID, const RECT& rect72, uint16_t sortWord);

// Toolbar of a folder window by object type and sub type.
long FolderToolbarID(int objType, int subType, bool offline, bool administrator);

bool IsCalendarSubType(int subType);

}  // namespace folders
