/*
 * Decides from a row's own data whether a pane shows it, which title and flags it gets and where
 * its parts lie in the icon modes. PrecalcDisplayFlags works out the flags that IconTitleText and
 * IconCellBounds later read. For a grid, IconGrid sizes the cells, IconGridPlace turns an index
 * into a stored position, and IconCellBounds turns that position into rectangles, so these must be
 * given the same mode. Nothing is kept between calls.
 */
#include "folders/tablerules.h"

#include <algorithm>
#include <cstdlib>

#include "folders/itemcallback.h"
#include "folders/winfo.h"

namespace folders {

namespace {

bool IsStationery(const tMLItem& item) {
    const uint8_t* rec = item.FindFieldData(51);
    if (!rec) return false;
    const int length = rec[2] << 8 | rec[3];
    // Bytes 2 and 3 hold the length, high byte first. The flag sits in the third data byte, after
    // a four-byte head, so a length of 2 or less means it is absent.
    return length > 2 && (rec[6] & 0x08) != 0;
}

}  // namespace

bool IsTraditionallyUpperView(int t) {
    return t == 0 || t == 1 || t == 2 || t == 14 || (t >= 24 && t <= 28) || (t >= 30 && t <= 32);
}

bool AllowMLItem(const tMLItem& item, int16_t attrs, bool showDeleted, int folderSubType) {
    // Comes before the subtype 21 rule, so even such a folder hides deleted items unless asked to
    // show them.
    if ((item.Status() & kStDeleted) && !showDeleted) return false;
    if (folderSubType == 21) return true;
    const int type = item.fEntry.objType;
    if (!IsFolder(type) && (attrs & kPaneShowNonFolders)) return true;
    // Stationery counts with the containers whatever its type, so attributes of 0x10 alone show it
    // and 0x20 alone do not.
    const bool upper = IsTraditionallyUpperView(type) || IsStationery(item);
    if (upper) return (attrs & kPaneShowContainers) != 0;
    return (attrs & kPaneShowOthers) != 0;
}

uint32_t PrecalcDisplayFlags(const tMLItem& item, bool* titleEmpty) {
    uint32_t f = item.fFlags;
    const int type = item.fEntry.objType;
    if (type == 0 || type == 1 || type == 2 || type == 14 || (type >= 24 && type <= 28) || (type >= 30 && type <= 32))
        f &= ~kTitleIsSubject;
    else if (type != 6 && type != 22)
        f |= kTitleIsSubject;
    ConstStringPtr chosen = item.GetMLStr((f & kTitleIsSubject) ? kFieldSubject : kFieldObjName);
    bool empty = false;
    if (!chosen || chosen[0] == 0) {
        // Falls back to the other text. If that is empty too, the source stays swapped and the
        // caller learns it through titleEmpty.
        f ^= kTitleIsSubject;
        ConstStringPtr other = item.GetMLStr((f & kTitleIsSubject) ? kFieldSubject : kFieldObjName);
        empty = !other || other[0] == 0;
    }
    const uint16_t s = item.Status();
    f &= ~(kDrawUnread | kDrawAttachment);
    // A deleted row gets the flag whatever its other bits say, and an outgoing one follows
    // kStFlag20 instead of the unread bit: status 0xA8 is outgoing and unread with 0x20 set, and
    // draws no flag.
    if (s & kStDeleted)
        f |= kDrawUnread;
    else if (s & kStOutgoing) {
        if (!(s & kStFlag20)) f |= kDrawUnread;
    } else if (s & kStUnread) {
        f |= kDrawUnread;
    }
    if (s & kStAttachment) f |= kDrawAttachment;
    if (titleEmpty) *titleEmpty = empty;
    return f | kPrecomputed;
}

// Reads the item's stored flags, so the result of PrecalcDisplayFlags must be put there first.
ConstStringPtr IconTitleText(const tMLItem& item) {
    return item.GetMLStr((item.fFlags & kTitleIsSubject) ? kFieldSubject : kFieldObjName);
}

int16_t SubstituteIconID(int16_t icon) {
    if (icon == 0) return 8;
    return icon < 0 ? static_cast<int16_t>(-icon) : icon;
}

bool IconCellBounds(int16_t mode, const tRowGeometry& g, int h, long component, RECT* out) {
    if (mode != kModeSmallIcons && mode != kModeIcons) return false;
    // The anchor is the middle of a small icon's left edge, or the middle of a large icon's bottom
    // edge. A stored position of 84, 71 gives anchor 100, 100, and a 32 by 32 icon then spans 84
    // to 116 and 68 to 100.
    const int x = g.x + 16, y = g.y + 29, t = g.titleWidth < 0 ? 0 : g.titleWidth;
    auto set = [&](int left, int top, int width, int height) {
        *out = RECT{left, top, left + width, top + height};
        return true;
    };
    const bool small = mode == kModeSmallIcons;
    switch (component) {
        case kColIcon:
            return small ? set(x, y - 8, 16, 16) : set(x - g.iconW / 2, y - g.iconH, g.iconW, g.iconH);
        case kColIconTitle:
            // A small icon's title starts right of the unread flag's place,
            // so that the flag never covers its first letters.
            return small ? set(x + kSmallTitleLeft, y - h / 2, t + 2, h) : set(x - t / 2 - 1, y, t + 2, h);
        case kColUnreadFlag:
            if (!(g.flags & kDrawUnread)) return false;
            return small ? set(x + 17, y - 12, 12, 12) : set(x + g.iconW / 2, y - g.iconH - 4, 16, 16);
        case kColAttachFlag:
            if (!(g.flags & kDrawAttachment)) return false;
            return small ? set(x + 16, y + 8, 12, 12) : set(x + g.iconW / 2, y - 16, 16, 16);
        case -4:
            *out = RECT{x, y, x, y};
            return true;
        case -2: {
            RECT r;
            if (small) {
                r.top = std::min(y - 8, y - h / 2);
                r.left = x;
                r.bottom = std::max(r.top + 16, r.top + h);
                r.right = r.left + kSmallTitleLeft + 2 + t;
            } else {
                r.top = y - g.iconH;
                r.left = std::min(x - g.iconW / 2, x - t / 2 - 1);
                r.bottom = y + h;
                // Subtracting the half keeps odd widths whole: an icon 33 wide runs from x - 16 to
                // x + 17.
                r.right = std::max(x + g.iconW - g.iconW / 2, x + t - t / 2 + 2);
            }
            // Flags may stick out past icon and title, so those drawn widen the row's rectangle.
            // The recursion ends there, as flag components make no further call.
            for (long flag : {static_cast<long>(kColUnreadFlag), static_cast<long>(kColAttachFlag)}) {
                RECT f;
                if (IconCellBounds(mode, g, h, flag, &f)) {
                    r.left = std::min(r.left, f.left);
                    r.top = std::min(r.top, f.top);
                    r.right = std::max(r.right, f.right);
                    r.bottom = std::max(r.bottom, f.bottom);
                }
            }
            *out = r;
            return true;
        }
        default:
            return false;
    }
}

tIconGrid IconGrid(int16_t mode, int widestTitle, int widestIcon, int tallestIcon, int lineHeight, int paneWidth) {
    tIconGrid grid;
    const int title = std::max(widestTitle, 0);
    if (mode == kModeSmallIcons) {
        grid.cellW = kSmallTitleLeft + 2 + title + kIconGridGap;
        grid.cellH = std::max(16, lineHeight) + 8;
    } else {
        grid.cellW = std::max(widestIcon, title + 2) + kIconGridGap;
        grid.cellH = tallestIcon + lineHeight + kIconGridGap + 4;
    }
    // At least one column, even in a pane narrower than a cell, because IconGridPlace divides by
    // this. Small icons with titles 55 wide need cells of 100, so a pane of 350 holds three.
    grid.columns = std::max(1, paneWidth / std::max(grid.cellW, 1));
    return grid;
}

void IconGridPlace(int16_t mode, const tIconGrid& grid, long index, int iconH, tRowGeometry* g) {
    // With three columns, index 7 falls in column 1 of row 2, both counted from zero.
    const long column = index % grid.columns, row = index / grid.columns;
    const int left = static_cast<int>(column * grid.cellW), top = static_cast<int>(row * grid.cellH);
    int x, y;
    if (mode == kModeSmallIcons) {
        x = left + kIconGridGap / 2;
        y = top + grid.cellH / 2;
    } else {
        // The icon centred over its title, at the top of its cell.
        x = left + grid.cellW / 2;
        // The extra 4 leaves room for the unread flag, which rises 4 above a large icon.
        y = top + kIconGridGap / 2 + 4 + iconH;
    }
    // Takes off the offsets that IconCellBounds adds back; change them together.
    g->x = static_cast<int16_t>(x - 16);
    g->y = static_cast<int16_t>(y - 29);
}

std::string ClassificationPrefix(uint16_t f) {
    static const char* const kPriority[] = {"", "Urgent: ", "Bulk: ", "Junk: "};
    static const char* const kSensitivity[] = {"", "Personal: ", "Private: ", "Company: "};
    std::string out;
    if (f & 0x1) out += "Registered: ";
    // Each is a three-bit number, and values 4 to 7 add no text. For 0x29 the priority is 1 and
    // the sensitivity 2, giving "Registered: Urgent: Private: ".
    const int priority = (f >> 5) & 7, sensitivity = (f >> 2) & 7;
    if (priority > 0 && priority < 4) out += kPriority[priority];
    if (sensitivity > 0 && sensitivity < 4) out += kSensitivity[sensitivity];
    if (out.size() > 99) out.resize(99);
    return out;
}

bool IsSafeImageName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The colon is refused along with the separators, which also rules out a drive prefix.
    if (name.find_first_of("/\\:") != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    // Read as unsigned, so characters from 0x80 up are not taken for negative values and refused.
    for (unsigned char c : name)
        if (c < 0x20) return false;
    return true;
}

std::string DefaultPictureName(const std::string& title, bool upperPane, bool colour) {
    // An upper pane in colour titled "Desktop" gives "cucDesktop"; a lower one on a 1-bit screen
    // gives "clbDesktop".
    return std::string("c") + (upperPane ? "u" : "l") + (colour ? "c" : "b") + title;
}

std::string AlternatePictureName(const std::string& name) {
    std::string out = name;
    // Any third letter but "c" becomes "c"; a name shorter than three characters comes back
    // unchanged.
    if (out.size() >= 3) out[2] = out[2] == 'c' ? 'b' : 'c';
    return out;
}

}  // namespace folders
