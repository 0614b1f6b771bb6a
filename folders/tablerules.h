// The contents table's rules that depend on a row alone: which rows a pane
// shows, what a row's icon title says and which flags it draws, the icon a
// row shows, where the parts of a row lie in the two icon modes, the bold
// prefixes of a subject, and the names of background pictures.
#pragma once

#include <cstdint>
#include <string>

#include "client/mlitem.h"
#include "client/objtypeicon.h"
#include "platform/wintypes.h"

namespace folders {

// Pane attributes ("FLPaneAttrs").
enum : int16_t {
    kPaneIconsLocked = 0x01,
    kPaneTileBackground = 0x02,
    kPaneSingleClickOpen = 0x04,
    kPaneHideIconTitles = 0x08,
    kPaneShowContainers = 0x10,
    kPaneShowOthers = 0x20,
    kPaneNamedBackground = 0x40,
    kPaneShowNonFolders = 0x80,
};

// Row status bits the table reads.
enum : uint16_t {
    kStAwaitingApproval = 0x0002,
    kStFlag4 = 0x0004,
    kStOutgoing = 0x0008,
    kStDeleted = 0x0010,
    kStFlag20 = 0x0020,
    kStBold = 0x0040,
    kStUnread = 0x0080,
    kStURLItem = 0x0200,
    kStPartialUpload = 0x0400,
    kStFlag1000 = 0x1000,
    kStAttachment = 0x2000,
};

// Display flags kept in a row's item flags.
enum : uint32_t {
    kDrawUnread = 0x04,
    kDrawAttachment = 0x08,
    kTitleIsSubject = 0x10,
    kPrecomputed = 0x20,
};

// Data columns with their own drawing and the icon-mode components.
enum : int32_t {
    kColIcon = 5,
    kColSize = 6,
    kColName = 7,
    kColSubject = 8,
    kColUnreadFlag = 9,
    kColAttachFlag = 10,
    kColIconTitle = 14,
    kColVoiceGreeting = 8200,
};

bool IsTraditionallyUpperView(int objType);
// Whether a pane with these attributes shows the item.
bool AllowMLItem(const tMLItem& item, int16_t paneAttrs, bool showDeleted, int folderSubType);

// The display flags of a row: title source (swapped when the chosen text is
// empty), unread and attachment flags, precomputed. `titleEmpty` tells whether
// both texts are empty.
uint32_t PrecalcDisplayFlags(const tMLItem& item, bool* titleEmpty);
// The text the icon title shows under those flags.
ConstStringPtr IconTitleText(const tMLItem& item);

// The icon the server gave the row, made usable: 8 for 0, the absolute value
// of a negative id.
int16_t SubstituteIconID(int16_t serverIcon);
// The icon of an object type (client/objtypeicon.h), here under the folders' name.
using ::ObjTypeToIcon;

struct tRowGeometry {
    int16_t x = 0, y = 0;  // the stored position (the anchor is 16 right, 29 down)
    int16_t iconW = 32, iconH = 32;
    int16_t titleWidth = 0;
    uint32_t flags = 0;  // display flags
};
// The rectangle of a component (icon 5, unread flag 9, attachment flag 10,
// title 14, anchor -4, whole row -2) in an icon mode (1 small, 2 icons); false
// in list mode or for another component, or when the flag is not shown.
bool IconCellBounds(int16_t mode, const tRowGeometry& g, int lineHeight, long component, RECT* out);

// Where a small icon's title starts, right of its anchor: past the icon and
// the unread flag beside it.
inline constexpr int kSmallTitleLeft = 31;
// The room between the cells of the icon modes' grid.
inline constexpr int kIconGridGap = 12;

// The grid the icon modes lay the rows out on, in the order the table shows
// them: cells as wide as the widest title (and icon) needs, so that no title
// reaches into its neighbour's cell, as many to a line as the pane holds.
struct tIconGrid {
    int cellW = 1, cellH = 1, columns = 1;
};
tIconGrid IconGrid(int16_t mode, int widestTitle, int widestIcon, int tallestIcon, int lineHeight, int paneWidth);
// The position of the row shown `index`th on that grid (its icon `iconH`
// high).
void IconGridPlace(int16_t mode, const tIconGrid& grid, long index, int iconH, tRowGeometry* g);

// The bold prefix of a subject from the classification bits of field 37:
// "Registered: ", then "Urgent: ", "Bulk: " or "Junk: ", then "Personal: ",
// "Private: " or "Company: ".
std::string ClassificationPrefix(uint16_t field37);

// Whether a picture name from the server may be opened below the images
// folder: one plain component, not "." or "..", no separator.
bool IsSafeImageName(const std::string& name);
// The default picture of a pane: "c", "u" or "l", "c" on colour screens or
// "b" on 1-bit screens, then the window title; the alternate swaps the third
// letter.
std::string DefaultPictureName(const std::string& title, bool upperPane, bool colour);
std::string AlternatePictureName(const std::string& name);

}  // namespace folders
