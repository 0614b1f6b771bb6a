/*
 * Shows a folder's totals in a one-line strip and keeps them current. Notices from the folder lead
 * to Recalc, which reads totals from the list data and passes them to SetCounters; that stores
 * them and invalidates the pane. Draw then works inwards from both ends: text pieces from the
 * left, right icons from the right edge, and the comment beside the icons. Changes are ignored
 * until AllItemsIn has arrived. The two main counts mean different things in a calendar, so Recalc
 * and TextPieces must make the same choice.
 */
#include "folders/summarystrip.h"

#include <algorithm>

#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "folders/foldercommands.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/tooltip.h"
#include "framework/windows/wind.h"

namespace folders {

namespace {

constexpr int16_t kListCounts = 145;
constexpr int16_t kListRightTips = 146;
constexpr int16_t kCalendarIcon = 11184;
constexpr int16_t kKindIconBase = 9260;
constexpr int kIconSize = 16;
constexpr int kIconLeft = 4;
constexpr int kTextLeft = 26;
constexpr int kBaselineUp = 5;
constexpr int kRightMargin = 4;
constexpr int kWideGap = 10;
constexpr int kGap = 5;
constexpr int kIconTransform = 512;

std::string Item(int16_t n) {
    unsigned char s[256] = {0};
    TQGetIndString(s, kListCounts, n, 255);
    return PtoCString(s);
}

// The count with its singular (exactly 1) or plural word.
std::string Count(int32_t n, int16_t singular, int16_t plural) {
    // No space is added, so the word must bring its own. Zero takes the plural: Count(0, 1, 2) is
    // "0" followed by string 2.
    return std::to_string(n) + Item(n == 1 ? singular : plural);
}

int Width(const std::string& s) { return TQTextWidth(s.data(), static_cast<long>(s.size())); }

}  // namespace

// A null folder is allowed: the strip then gets no notices from it and its counts stay as they
// were set.
CFLSummary::CFLSummary(CQVObject* folder) : fFolder(folder) {
    if (folder) folder->AddListener(this, folder);
}

// The strip must leave the listener list before it goes, or the folder would notify a destroyed
// object.
CFLSummary::~CFLSummary() { RemoveMeFromList(); }

bool CFLSummary::Calendar() const { return fFolder && IsCalendarFolder(fFolder->GetOwnItem().fEntry.subType); }

// With fFirst at 5, a first of 2 gives 7 when adding and 2 when replacing. The hidden count is
// separate and stays as SetHidden left it.
void CFLSummary::SetCounters(bool add, int32_t first, int32_t second, int32_t deleted) {
    if (add) {
        fFirst += first;
        fSecond += second;
        fDeleted += deleted;
    } else {
        fFirst = first;
        fSecond = second;
        fDeleted = deleted;
    }
    Inval();
}

void CFLSummary::SetHidden(int32_t hidden) {
    fHidden = hidden;
    Inval();
}

void CFLSummary::SetLabel(const std::string& label) {
    fLabel = label.substr(0, kSummaryLabelMax);
    Inval();
}

void CFLSummary::SetUserText(const std::string& text) {
    fUser = text.substr(0, kSummaryUserMax);
    Inval();
}

void CFLSummary::SetComment(const std::string& text) {
    // The old width is kept so that the redrawn area covers both comments; otherwise the start of
    // a longer old one would stay on screen.
    const int old = fCommentWidth;
    fComment = text.substr(0, kSummaryCommentMax);
    fCommentWidth = Width(fComment);
    InvalComment(old);
}

void CFLSummary::InvalComment(int oldWidth) {
    const RECT& p = GetPaneRect();
    const int icons = static_cast<int>(RightIcons().size()) * kIconSize;
    RECT r = p;
    // With the right edge at 600, two icons (32) and a wider comment of 100, the area runs from
    // 600 - 4 - 32 - 4 - 100 = 460 to 596.
    r.left = p.right - kRightMargin - icons - kRightMargin - std::max(oldWidth, fCommentWidth);
    r.right = p.right - kRightMargin;
    InvalRect(&r);
}

// Without list data the present counts are kept rather than set to zero.
void CFLSummary::Recalc() {
    CMessageListData* data = fFolder ? fFolder->GetListData() : nullptr;
    if (!data) return;
    tMLSummary s{};
    const bool calendar = Calendar();
    data->Summary(&s, calendar ? 1 : 0);
    if (calendar) {
        SetCounters(false, static_cast<int32_t>(s.c[kSumMessages]), static_cast<int32_t>(s.c[kSumTasks]),
                    static_cast<int32_t>(s.c[kSumDeleted]));
    } else {
        // The selected total is taken to include the containers, so they are subtracted from it:
        // 12 selected with 2 conferences and 3 folders gives 7 and 5.
        const uint32_t containers = s.c[kSumConferences] + s.c[kSumFolders];
        SetCounters(false, static_cast<int32_t>(s.c[kSumSelected] - containers), static_cast<int32_t>(containers),
                    static_cast<int32_t>(s.c[kSumDeleted]));
    }
}

// The first two counts appear even at zero, the hidden and deleted ones only above it. An empty
// label or user text still yields a piece, so its gap still moves what follows.
std::vector<CFLSummary::tPiece> CFLSummary::TextPieces() const {
    const bool calendar = Calendar();
    std::vector<tPiece> out;
    out.push_back({0, fLabel});
    out.push_back({kWideGap, calendar ? Count(fFirst, 9, 10) : Count(fFirst, 1, 2)});
    out.push_back({kGap, calendar ? Count(fSecond, 11, 12) : Count(fSecond, 3, 4)});
    if (fHidden > 0) out.push_back({kGap, Count(fHidden, 5, 6)});
    if (fDeleted > 0) out.push_back({kGap, std::to_string(fDeleted) + Item(7)});
    out.push_back({kWideGap, fUser});
    return out;
}

// The order is that of kRightIconMap, whatever the flags: 0x11 gives 9350, then 9354. RightIconAt
// walks the same map in the same steps, so the two must change together.
std::vector<int16_t> CFLSummary::RightIcons() const {
    std::vector<int16_t> icons;
    const uint32_t flags = fFolder ? fFolder->GetObjFlags() : 0;
    for (const tRightIcon& e : kRightIconMap)
        if (flags & e.flag) icons.push_back(e.icon);
    return icons;
}

void CFLSummary::Draw(RECT*) {
    RECT area = GetPaneRect();
    TQTextSize(0);
    if (g3DLook) {
        RECT fill = area;
        fill.top += 1;
        fill.bottom -= 1;
        DrawFramedBox(&fill, kFrameFillOnly, 0, 1, 0);
        TQDrawLine(area.left, area.bottom - 1, area.right, area.bottom - 1, 0x80808000, 1);
        TQDrawLine(area.left, area.top, area.right, area.top, 0xFFFFFF00, 1);
    } else {
        TQEraseRect(&area);
    }
    TQDrawLine(area.left, area.bottom - 2, area.right, area.bottom - 2, 0x00000000, 1);
    if (!g3DLook) TQDrawLine(area.left, area.bottom - 5, area.right, area.bottom - 5, 0x00000000, 1);
    const int type = fFolder ? fFolder->GetOwnItem().fEntry.objType : 0;
    RECT icon = {area.left + kIconLeft, area.bottom - 1 - kIconSize, area.left + kIconLeft + kIconSize, area.bottom - 1};
    // Outside calendars the icon follows the object type: type 3 gives 9263, and a strip without a
    // folder uses 9260.
    TQDrawIcon(&icon, static_cast<int16_t>(Calendar() ? kCalendarIcon : kKindIconBase + type), kIconTransform);
    int x = area.left + kTextLeft;
    const int baseline = area.bottom - kBaselineUp;
    // After this loop x is the right end of the text, the limit that the icons and the comment are
    // placed against.
    for (const tPiece& p : TextPieces()) {
        x += p.gap;
        MoveToEx(gDC, x, baseline, nullptr);
        TQDrawText(p.text.data(), static_cast<long>(p.text.size()));
        x += Width(p.text);
    }
    // The right icons, right to left, while they stay clear of the text.
    int right = area.right - kRightMargin;
    for (int16_t id : RightIcons()) {
        // With the text ending at 540 and right starting at 596, icons go to 580, 564 and 548. A
        // fourth would begin at 532, so it and those after it are left out.
        if (right - kIconSize < x) break;
        RECT r = {right - kIconSize, area.bottom - 17, right, area.bottom - 1};
        TQDrawIcon(&r, id, 0);
        right -= kIconSize;
    }
    if (!fComment.empty()) {
        // Measured in the font it is drawn in: a width taken outside the
        // strip's drawing would place the text too far right, cut by the edge.
        fCommentWidth = Width(fComment);
        // The comment ends at the leftmost icon unless that brings it within 5 pixels of the text.
        // With right at 548 and a width of 60 it starts at 488, but if the text ends at 490 it
        // starts at 495.
        const int start = right - fCommentWidth >= x + kGap ? right - fCommentWidth : x + kGap;
        MoveToEx(gDC, start, baseline, nullptr);
        TQDrawText(fComment.data(), static_cast<long>(fComment.size()));
    }
}

// The result is an index into kRightIconMap, not a position on screen. With flags 0x21 and right
// at 596, x from 580 to 595 gives 0 and x from 564 to 579 gives 2.
int CFLSummary::RightIconAt(TQPoint where) const {
    const RECT& area = GetPaneRect();
    if (where.y < area.bottom - 17 || where.y >= area.bottom - 1) return -1;
    int right = area.right - kRightMargin;
    const uint32_t flags = fFolder ? fFolder->GetObjFlags() : 0;
    for (int i = 0; i < static_cast<int>(std::size(kRightIconMap)); ++i) {
        if (!(flags & kRightIconMap[i].flag)) continue;
        if (where.x >= right - kIconSize && where.x < right) return i;
        right -= kIconSize;
    }
    return -1;
}

void CFLSummary::UpdateCursor(TQPoint where) {
    const int i = RightIconAt(where);
    if (i < 0) return;
    unsigned char tip[256] = {0};
    // String numbers start at 1 and map indexes at 0, so the tips must be stored in the order of
    // kRightIconMap.
    TQGetIndString(tip, kListRightTips, static_cast<int16_t>(i + 1), 255);
    const std::string text = PtoCString(tip);
    RECT r = GetPaneRect();
    TQEasyToolTip(this, &r, text.data(), static_cast<long>(text.size()), where.x, where.y, 1);
}

// A click recounts even before all items are in, unlike the listener calls.
void CFLSummary::Click(TQPoint) {
    Recalc();
    if (CWind* wind = GetWind())
        if (!wind->IsActive()) wind->Select();
}

void CFLSummary::AdjustSize(int dx, int dy) {
    CPane::AdjustSize(dx, dy);
    // The comment hangs from the right edge, so only a change of width moves it. The base class
    // goes first so that the new pane rectangle is used.
    if (dx != 0) InvalComment(fCommentWidth);
}

// Changes that come before AllItemsIn need no recount of their own, because AllItemsIn makes one
// that covers them.
void CFLSummary::NewItems(const int32_t*, int32_t) {
    if (fAllIn) Recalc();
}

void CFLSummary::ItemHasChanged(int32_t, uint32_t, const tMLItem*) {
    if (fAllIn) Recalc();
}

void CFLSummary::ItemHasBeenDeleted(int32_t) {
    if (fAllIn) Recalc();
}

void CFLSummary::AllItemsIn() {
    // The flag is never cleared, so from here on each reported change leads to a recount.
    fAllIn = true;
    Recalc();
}

}  // namespace folders
