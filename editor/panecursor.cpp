// The mouse over the pane: which cursor shows (text, link, line selection or
// arrow), a link's title as a tooltip and its target or a URL found in the text
// as status text; and the status text's resting form when nothing is shown.
#include <algorithm>
#include <cstring>
#include <string>

#include "document/bodyobjects.h"
#include "editor/docgeometry.h"
#include "editor/doceditpane.h"
#include "editor/editorurldetector.h"
#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/windows/tooltip.h"

namespace {

constexpr int kCursorText = 1;
constexpr int kCursorLink = 132;
constexpr int kCursorArrow = 137;
constexpr int kCursorLineSelect = 143;
// How far right of the last character's caret point a line still counts.
constexpr int kPastLineEnd = 10;
// The URL found under the mouse, without its terminating zero.
constexpr int32_t kURLBuffer = 2046;
constexpr int16_t kStatusStringList = 613;
constexpr int16_t kPageOfItem = 9;

void SetPaneCursor(int id) { TQSetCursor(id); }

void ToPascal(const std::string& text, unsigned char* out) {
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, text.data(), n);
}

}  // namespace

void CDocEditPane::UpdateCursor(TQPoint where) {
    if (offscreen) return;
    tSelectInfo info;
    PointToInfo(where, &info);
    int32_t start = 0, end = 0;
    GetSelection(&start, &end);
    UpdateCursorFromInfo(where, &info, start, end);
}

void CDocEditPane::TextAreaOfLine(const tSelectInfo& info, tLongRect* area) const {
    *area = info.lineRect;
    if (!info.IsValid() || size_t(info.line) >= lineArray.size()) return;
    const tLineRec& l = lineArray[size_t(info.line)];
    int32_t runStart = 0;
    CStyleRun* run = const_cast<CStyleManager&>(styleManager).RunFromOffset(l.start, 1, &runStart);
    const CStyle* style = run && run->style ? run->style : &defaultStyle;
    const bool indents = (style->classFlags & kStyleFlagIndents) != 0;
    RECT margins;
    docProps.GetMargins(&margins);
    double left = area->left, right = area->right;
    if (l.left == layoutRect.left + 2) {
        left += ScaleCoordinate(margins.left);
        if (indents) left += ScaleCoordinate(style->leftIndent);
    }
    if (l.right == layoutRect.right - 2) {
        right -= ScaleCoordinate(margins.right);
        if (indents) right -= ScaleCoordinate(style->rightIndent);
    }
    if (l.paraLine == 0 && indents) left += ScaleCoordinate(style->firstIndent);
    area->left = int32_t(left);
    area->right = std::max(area->left, int32_t(right));
}

void CDocEditPane::UpdateCursorFromInfo(TQPoint where, tSelectInfo* info, int32_t start, int32_t end) {
    if (!info) return;
    tLongPoint doc;
    PanePtToDocPt(&where, &doc);
    tLongRect area{};
    if (info->IsValid()) TextAreaOfLine(*info, &area);
    const bool inLine = info->IsValid() && doc.v >= area.top && doc.v < area.bottom;
    const bool inArea = inLine && doc.h >= area.left && doc.h < area.right;
    if (inArea) {
        // The point is over the character at the offset: before the line's last
        // character, or near the caret point after it; a point left of the
        // caret on the line's first character is in the margin.
        const int32_t lineEnd = LineEnd(size_t(info->line));
        const bool nearCaret = doc.h <= info->pointH + kPastLineEnd;
        const bool beforeLast = info->offset < lineEnd - 1;
        const bool leftOfFirst = info->offset == info->lineStart && doc.h < info->pointH;
        if ((nearCaret || beforeLast) && !leftOfFirst) {
            RECT paneArea;
            DocRectToPaneRect(&area, &paneArea);
            CBodyLink* link = EnclosingLink(info->offset, nullptr, nullptr);
            if (!link) {
                CBodyObject* object = ObjectFromOffset(info->offset, nullptr, nullptr);
                if (object && object->ClassID() == kClassBodyLink) link = static_cast<CBodyLink*>(object);
            }
            if (link) {
                const std::string title = link->title.value_or(std::string());
                if (!title.empty())
                    TQEasyToolTip(this, &paneArea, title.data(), long(title.size()), where.x, where.y, 1);
                Str255 status;
                ToPascal(link->targetURL.value_or(std::string()), status);
                SetStatusString(status, kStatusLink);
                SetPaneCursor(kCursorLink);
                return;
            }
            char url[kURLBuffer + 1] = {};
            int32_t urlStart = -1;
            tLongRect urlRect{};
            const int32_t kind =
                GetURLFromOffset(info->offset, url, int32_t(sizeof url), &urlRect, &urlStart, nullptr, 0);
            if (kind != kDetectedNothing && (urlStart < info->offset || urlRect.left < doc.h)) {
                Str255 status;
                ToPascal(url, status);
                SetStatusString(status, kStatusLink);
                SetPaneCursor(kCursorLink);
                return;
            }
        }
    }
    if (statusKind == kStatusLink) ClearStatusMsg();
    if (inLine && doc.h < area.left) {
        SetPaneCursor(kCursorLineSelect);
    } else if (inLine && doc.h >= area.right) {
        SetPaneCursor(kCursorArrow);
    } else if (info->IsValid() && start < end && info->offset >= start && info->offset < end) {
        SetPaneCursor(kCursorArrow);
    } else if (viewMode == kViewPage && pageHeight > 0) {
        tLongRect page;
        GetEnclosingPageRect(nullptr, &page);
        const bool onPage = doc.v >= page.top && doc.v < page.bottom && doc.h >= page.left && doc.h < page.right;
        SetPaneCursor(onPage ? kCursorText : kCursorArrow);
    } else {
        SetPaneCursor(kCursorText);
    }
}

int32_t CDocEditPane::GetURLFromPoint(int x, int y, char* buffer, int bufferLength, RECT* paneRect, long* start) {
    tSelectInfo info;
    if (!PointToInfo(TQPoint{x, y}, &info)) return kDetectedNothing;
    tLongRect rect{};
    int32_t s = -1;
    const int32_t kind = GetURLFromOffset(info.offset, buffer, bufferLength, &rect, &s, nullptr, 0);
    if (kind == kDetectedNothing) return kDetectedNothing;
    if (paneRect) DocRectToPaneRect(&rect, paneRect);
    if (start) *start = s;
    return kind;
}

void CDocEditPane::ClearStatusMsg() {
    // A report the user is to read (a search's result, the spelling check's
    // counts) stays until another text replaces it: the selection that ends a
    // search or a check would otherwise wipe it at once.
    if (statusKind == kStatusSearch || statusKind == kStatusSpelling) return;
    Str255 status;
    if (viewMode != kViewNormal && pageHeight > 0 && TQGetIndString(status, kStatusStringList, kPageOfItem)) {
        if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
        tLongRect visible;
        GetScrollDocRect(&visible);
        const bool shown =
            selActive.IsValid() && selActive.lineRect.bottom > visible.top && selActive.lineRect.top < visible.bottom;
        const int32_t page = shown ? PageOf(selActive.lineRect) : docOrigin.v / pageHeight + 1;
        Str255 number, total;
        ToPascal(std::to_string(page), number);
        ToPascal(std::to_string(docHeight / pageHeight), total);
        ParamString(status, 255, number, total, nullptr, nullptr);
    } else {
        ToPascal(" ", status);
    }
    SetStatusString(status, kStatusNone);
}
