/*
 * Translates a folder window's layout between its stored bytes and the values the window code
 * uses. ReadWindowInfo unpacks the stored fields; UpperSort, LowerSort and SplitPercentByte then
 * take the sort word apart, and OldSortOrderToModeColumn turns an order into a mode and column.
 * Saving runs the other way, through CalcOldSortOrder, MakeSortWord and BuildWinfoRecord. The
 * functions share no state, and callers supply buffers of the full size.
 */
#include "folders/winfo.h"

#include <cstring>

namespace folders {

namespace {

int16_t Host16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void PutHost16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

tWindowInfo ReadWindowInfo(const uint8_t* info) {
    tWindowInfo w;
    if (!info) return w;
    // The cast back to unsigned keeps large counts positive: bytes FF FF give 65535, not -1.
    w.containers = static_cast<uint16_t>(Host16(info));
    w.others = static_cast<uint16_t>(Host16(info + 2));
    w.rect72.top = Host16(info + 4);
    w.rect72.left = Host16(info + 6);
    w.rect72.bottom = Host16(info + 8);
    w.rect72.right = Host16(info + 10);
    std::memcpy(&w.sortWord, info + 12, 2);
    std::memcpy(&w.flags, info + 14, 2);
    return w;
}

int16_t GetLoShort(int32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t GetHiShort(int32_t v) { return static_cast<int16_t>((static_cast<uint32_t>(v) >> 16) & 0xFFFF); }
// The low half is added with its sign, not merged as bits: (0, -1) gives -1, while (1, -1) gives
// 65536 - 1 = 65535, whose high half reads back as 0.
int32_t MakeLongFrom2Shorts(int16_t high, int16_t low) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16)) + low;
}

tModeAndColumn OldSortOrderToModeColumn(int order) {
    switch (order) {
        case 1: return {kModeIcons, 2};
        case 2: return {kModeList, 2};
        case 3: return {kModeList, 7};
        case 4: return {kModeList, 8};
        case 5: return {kModeList, 6};
        case 6: return {kModeList, 9};
        case 7: return {kModeSmallIcons, 2};
        default: return {kModeList, 2};
    }
}

// Orders 1 to 7 survive a round trip through OldSortOrderToModeColumn. The reverse loses detail:
// an icon mode hides the column, which comes back as 2, and column 11 shares order 4 and comes
// back as 8.
int CalcOldSortOrder(int16_t mode, int32_t column) {
    if (mode == kModeSmallIcons) return 7;
    if (mode == kModeIcons) return 1;
    switch (column) {
        case 6: return 5;
        case 7: return 3;
        case 8:
        case 11: return 4;
        case 9: return 6;
        default: return 2;
    }
}

tPaneSort UpperSort(uint16_t w) { return {(w >> 12) & 7, (w >> 15) & 1}; }
tPaneSort LowerSort(uint16_t w) { return {(w >> 8) & 7, (w >> 11) & 1}; }
int SplitPercentByte(uint16_t w) { return w & 0xFF; }

// Example: upper order 3 descending, lower order 2 ascending, heights 150 and 50. The split byte
// is 150 * 100 / 200 + 1 = 76 (0x4C), the upper bits are 0xB000, the lower 0x0200, together
// 0xB24C.
uint16_t MakeSortWord(tPaneSort upper, const tPaneSort* lower, bool split, int h1, int h2) {
    uint32_t w = 0;
    // Adding 1 keeps 0 free to mean "not split", even when h1 is 0. The sum is tested first to
    // avoid dividing by zero.
    if (split && h1 + h2 != 0) w |= static_cast<uint32_t>(h1 * 100 / (h1 + h2) + 1) & 0xFF;
    w |= static_cast<uint32_t>(upper.order & 7) << 12;
    w |= static_cast<uint32_t>(upper.descending ? 1 : 0) << 15;
    // Without a lower list the lower bits repeat the upper list's sort, flag
    // included: a window of one list reads its sort back from them, and a
    // descending flag set here would turn its order round at each reopening.
    tPaneSort low = upper;
    if (lower) low = *lower;
    w |= static_cast<uint32_t>(low.order & 7) << 8;
    w |= static_cast<uint32_t>(low.descending ? 1 : 0) << 11;
    return static_cast<uint16_t>(w);
}

// The rectangle and sort word sit two bytes further in than in the block ReadWindowInfo takes: 6
// and 14 here, 4 and 12 there.
void BuildWinfoRecord(uint8_t* r, int16_t objID, const RECT& rect72, uint16_t sortWord) {
    std::memset(r, 0, kWinfoRecordSize);
    PutHost16(r, objID);
    PutHost16(r + 2, kAttrWindowInfo);
    PutHost16(r + 6, static_cast<int16_t>(rect72.top));
    PutHost16(r + 8, static_cast<int16_t>(rect72.left));
    PutHost16(r + 10, static_cast<int16_t>(rect72.bottom));
    PutHost16(r + 12, static_cast<int16_t>(rect72.right));
    std::memcpy(r + 14, &sortWord, 2);
}

bool IsCalendarSubType(int sub) { return sub == 21 || sub == 22 || sub == 23 || sub == 28; }

// For type 0, offline takes precedence over administrator. An unlisted type gives 0.
long FolderToolbarID(int type, int sub, bool offline, bool administrator) {
    switch (type) {
        case 0: return offline ? 662 : administrator ? 672 : 661;
        case 1: return IsCalendarSubType(sub) ? 675 : 659;
        case 2:
            switch (sub) {
                case 6: return 663;
                case 7: return 664;
                case 9: return 665;
                case 10: return 666;
                case 16: return 667;
                case 20: return 673;
                default: return IsCalendarSubType(sub) ? 675 : 659;
            }
        case 24: return 660;
        default: return 0;
    }
}

}  // namespace folders
