// Offsets and points: the position record of a text offset or of a document
// point, the walk over the runs of a range that measures them, the selection
// set from two offsets, caret movement, and the style, object and paragraph at
// an offset.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "document/runcallbacks.h"
#include "document/stylemeasure.h"
#include "editor/docgeometry.h"
#include "editor/doceditpane.h"
#include "editor/displaystyle.h"
#include "foundation/charsets.h"
#include "foundation/sysservices.h"

namespace {
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. A plain cast would cut toward zero
// instead.
int32_t RoundOffset(double v) { return int32_t(std::floor(v + 0.5)); }
bool IsPictureStyle(const CStyle* s) { return s && (s->classFlags & kStyleFlagPicture); }
}  // namespace

// ---- Position records ----

double CDocEditPane::LineIndents(const CStyle* style, const tLineRec& line, int32_t lineInPara, bool forPoint) const {
    if (!style) style = &defaultStyle;
    // These pictures, and any picture on a line that starts more than 2 to the right of the layout
    // edge, take no indents or margin, only a positive shift.
    if (IsPictureStyle(style) && style->ClassID() == kClassPictureStyle &&
        static_cast<const CPictureStyle*>(style)->pictAlign == 0)
        return line.shift > 0 ? line.shift : 0;
    if (IsPictureStyle(style) && line.left > layoutRect.left + 2) return line.shift > 0 ? line.shift : 0;
    RECT margins;
    docProps.GetMargins(&margins);
    double d = 0;
    const bool indents = (style->classFlags & kStyleFlagIndents) != 0;
    if (indents) d += ScaleCoordinate(style->leftIndent);
    // The two directions test the edge differently: a point accepts each line up to left + 2, an
    // offset only a line at exactly left + 2. Elsewhere the margin is not added.
    const bool atLeftEdge = forPoint ? line.left <= layoutRect.left + 2 : line.left == layoutRect.left + 2;
    if (atLeftEdge) d += ScaleCoordinate(margins.left);
    if (lineInPara == 0 && indents) d += ScaleCoordinate(style->firstIndent);
    if (line.shift > 0) d += line.shift;
    return d;
}

// Fills only what the line itself knows; offset, sense, x, caret sizes and page remain the
// caller's work. The index must be valid.
void CDocEditPane::FillFromLine(tSelectInfo* info, int32_t index) {
    const tLineRec& l = lineArray[size_t(index)];
    info->line = index;
    info->lineInPara = l.paraLine;
    info->lineStart = l.start;
    const int32_t next = index + 1 < int32_t(lineArray.size()) ? lineArray[size_t(index + 1)].start : textLength;
    info->lineLength = next - l.start;
    info->lineBottomF = l.bottom;
    info->pointV = l.bottom;
    info->lineRect = l.Rect();
    info->lineAscent = l.ascent;
    info->lineShift = int16_t(l.shift);
    info->lineFlags = l.flags;
}

int32_t CDocEditPane::PageOf(const tLongRect& r) const {
    if (viewMode == kViewNormal || pageHeight <= 0) return 0;
    // Goes by the middle of the rectangle, so a line that crosses a page edge counts for the page
    // with its larger part. With height 800, top 810 and bottom 830 this is 1640 / 1600 + 1, page
    // 2.
    return (r.top + r.bottom) / (2 * pageHeight) + 1;
}

void CDocEditPane::SetCaretFromStyle(tSelectInfo* info) {
    // insertAfterBoundary decides which run counts when the offset lies between two. The result
    // replaces the caret sizes that the measuring callbacks left in the record, so this must run
    // after the walk.
    CStyleRun* r = styleManager.RunFromOffset(info->offset, insertAfterBoundary, nullptr);
    const CStyle* s = r && r->style ? r->style : &defaultStyle;
    int32_t ascent = 0;
    int32_t height = GetTextHeight(s, &ascent);
    // Capped by the line, so the caret never stands taller than the line it is on.
    info->caretHeight = std::min(height, info->lineRect.bottom - info->lineRect.top);
    info->caretAscent = std::min(ascent, info->lineAscent);
}

int CDocEditPane::OffsetToInfo(int32_t offset, int eolSense, tSelectInfo* info) {
    if (!info || lineArray.empty()) return 0;
    info->lineStart = -1;
    offset = std::clamp(offset, 0, textLength);
    // A stored record is reused when offset and sense both match. The records hold coordinates of
    // the layout, so whoever changes the lines must invalidate all three, or old positions come
    // back from here.
    for (const tSelectInfo* cached : {&selActive, &selAnchor, &infoCache}) {
        if (cached->IsValid() && cached->offset == offset && cached->eolSense == eolSense) {
            *info = *cached;
            return 1;
        }
    }
    const int32_t count = int32_t(lineArray.size());
    // The first line that ends at or after the offset (lines end where the
    // next begins, the last at the text's end); at its very end the offset
    // belongs to the line after unless the end-of-line sense says otherwise.
    const auto next = std::lower_bound(lineArray.begin() + 1, lineArray.end(), offset,
                                       [](const tLineRec& l, int32_t o) { return l.start < o; });
    int32_t index = int32_t(next - lineArray.begin()) - 1;
    const int32_t e = index + 1 < count ? lineArray[size_t(index + 1)].start : textLength;
    if (!(offset < e || eolSense == 1 || textLength == 0 || index == count - 1)) ++index;
    tSelectInfo r;
    r.offset = offset;
    r.eolSense = eolSense;
    FillFromLine(&r, index);
    const tLineRec& line = lineArray[size_t(index)];
    // The sense also picks the run: at a boundary, sense 0 asks for the run after it and sense 1
    // for the one before.
    CStyleRun* run = styleManager.RunFromOffset(offset, eolSense == 0 ? 1 : 0, nullptr);
    // Measured from the layout's left edge. The callback adds the width of each piece, and the
    // edge itself is added back after the walk.
    r.textStartX = line.left - layoutRect.left + LineIndents(run ? run->style : nullptr, line, r.lineInPara, false);
    tMeasureParams mp;
    mp.lineEmpty = 1;
    FillMeasure(&mp);
    mp.lineShift = line.shift;
    // mp keeps a pointer to this font, so it has to live until the walk is over.
    CFontDef scratchFont;
    mp.fontCache = &scratchFont;
    COffsetToPointCallback callback(this, &r, &mp);
    // For an offset at the line start the range is empty, no piece is measured, and x stays at the
    // indent.
    ForEachSubRun(r.lineStart, offset, &callback);
    SetCaretFromStyle(&r);
    r.x = layoutRect.left + r.textStartX;
    r.pointH = RoundOffset(r.x);
    r.page = PageOf(r.lineRect);
    *info = r;
    infoCache = r;
    return 1;
}

void CDocEditPane::OffsetToPointCallBack(CRunCallback*, const char* bytes, int32_t length, int32_t,
                                         CStyleRun* run, tSelectInfo* select, tMeasureParams* mp) {
    if (!run || !run->style || !select || !mp) return;
    // Handles one piece of the walk: textStartX is where the piece begins, and after measuring it
    // moves on by the piece's width, so it ends up at the offset looked for.
    mp->x = select->textStartX;
    mp->text = bytes;
    mp->pieceOffset = 0;
    mp->lineTextOffset = 0;
    mp->lineStartOffset = 0;
    mp->length = length;
    // Width goes in as the room left on the line and comes back as the width measured.
    mp->width = select->lineRect.right - select->textStartX;
    mp->breaking = 1;
    mp->lineHeight = 0;
    mp->ascent = 0;
    tDisplayOverride over;
    OverrideStyle(this, run->style, mp, &over);
    run->style->Measure(run->object, mp);
    // The override record is a local of this call while mp serves the next piece too, so no
    // pointer to it may remain.
    mp->overrideStyle = nullptr;
    mp->lineEmpty = 0;
    select->textStartX += mp->width;
    if (run->style->classFlags & kStyleFlagText) {
        select->caretHeight = mp->lineHeight;
        select->caretAscent = mp->ascent;
    }
}

int CDocEditPane::DocPointToInfo(const tLongPoint* point, tSelectInfo* info) {
    if (!info || !point) return 0;
    // Only an exact match counts. Records keep the line's bottom as pointV, so this mostly helps
    // when a caret position is looked up again, not for a point in the middle of a line.
    for (const tSelectInfo* cached : {&selActive, &selAnchor, &infoCache}) {
        if (cached->IsValid() && cached->pointV == point->v && cached->pointH == point->h) {
            *info = *cached;
            return 1;
        }
    }
    tSelectInfo r;
    r.offset = 0;
    r.lineStart = -1;
    r.pointV = point->v;
    r.pointH = point->h;
    if (lineArray.empty()) {
        *info = r;
        return 0;
    }
    // v and h are working copies: h may be moved below, and the record's own point is replaced by
    // the caret position found.
    int32_t v = point->v, h = point->h;
    const int32_t count = int32_t(lineArray.size());
    int32_t index = -1;
    if (v <= 0) {
        index = 0;
    } else {
        for (int32_t i = 0; i < count; ++i) {
            const tLineRec& l = lineArray[size_t(i)];
            // The first line whose bottom is at or below the point and which also fits sideways
            // wins. Lines can stand next to each other, so height alone is not enough. A point
            // left of a line at the left edge, or right of one that reaches the right edge, still
            // counts as on it.
            if (l.bottom < v) continue;
            if ((h <= l.right && (h >= l.left || l.left <= layoutRect.left + 2)) ||
                (h > l.right && l.right >= layoutRect.right - 2)) {
                index = i;
                break;
            }
        }
    }
    // No line fits, for instance below the text: take the last one and its right edge, which leads
    // to its end.
    if (index < 0) {
        index = count - 1;
        h = lineArray[size_t(index)].right;
    }
    FillFromLine(&r, index);
    const tLineRec& line = lineArray[size_t(index)];
    r.x = h;
    CStyleRun* run = styleManager.RunFromOffset(r.lineStart, 1, nullptr);
    // Here textStartX is the distance still to go from the text's start to the point, not a
    // position. With h 100, left 10 and indents 20 it starts at 70; two pieces 30 wide bring it to
    // 40 and then 10, and the third piece holds the point.
    r.textStartX = h - line.left - LineIndents(run ? run->style : nullptr, line, r.lineInPara, true);
    r.offset = r.lineStart;
    tMeasureParams mp;
    mp.lineEmpty = 1;
    FillMeasure(&mp);
    mp.lineShift = line.shift;
    CFontDef scratchFont;
    mp.fontCache = &scratchFont;
    CPointToOffsetCallback callback(this, &r, &mp);
    ForEachSubRun(r.lineStart, r.lineStart + r.lineLength, &callback);
    // What is left of the distance is the gap between the point and the character boundary
    // reached. With h 100 and 2 left over, the caret stands at 98.
    r.x = h - r.textStartX;
    r.pointH = RoundOffset(r.x);
    // From here on the record describes the caret on the line, not the point passed in.
    r.pointV = line.bottom;
    r.lineBottomF = line.bottom;
    if (r.offset == r.lineStart) {
        r.eolSense = 0;
    } else {
        // Sense 1 keeps an offset at a soft line end on the line that was hit instead of the start
        // of the next.
        r.eolSense = 1;
        CStyleRun* at = styleManager.RunFromOffset(r.offset, insertAfterBoundary, nullptr);
        // Behind the carriage return the offset would already be on the next line, so a hit there
        // steps back in front of it. The offset is past the line start here, so offset - 1 is not
        // negative.
        if (at && at->style && (at->style->classFlags & kStyleFlagText) && IsHardReturn(r.offset - 1)) r.offset -= 1;
    }
    SetCaretFromStyle(&r);
    r.page = PageOf(r.lineRect);
    *info = r;
    infoCache = r;
    return 1;
}

void CDocEditPane::PointToOffsetCallBack(CRunCallback* callback, const char* bytes, int32_t length, int32_t,
                                         CStyleRun* run, tSelectInfo* select, tMeasureParams* mp) {
    if (!run || !select || !mp) return;
    // A run without a style cannot be measured: its bytes count toward the offset but take up no
    // width.
    if (!run->style) {
        select->offset += length;
        return;
    }
    mp->x = select->x - select->textStartX - layoutRect.left;
    mp->text = bytes;
    mp->pieceOffset = 0;
    mp->lineTextOffset = 0;
    mp->lineStartOffset = 0;
    // Width goes in as the distance left to the point and length as the bytes on offer; Measure
    // hands back the width used and the bytes taken.
    mp->width = select->textStartX;
    mp->length = length;
    mp->breaking = 0;
    mp->lineWidth = select->lineRect.right - select->lineRect.left;
    mp->lineHeight = 0;
    mp->ascent = 0;
    tDisplayOverride over;
    OverrideStyle(this, run->style, mp, &over);
    run->style->Measure(run->object, mp);
    mp->overrideStyle = nullptr;
    // Keeps a measured length outside the piece from pushing the offset out of it.
    const int32_t taken = std::clamp(mp->length, 0, length);
    select->offset += taken;
    select->textStartX -= mp->width;
    if (run->style->classFlags & kStyleFlagText) {
        select->caretHeight = mp->lineHeight;
        select->caretAscent = mp->ascent;
    }
    mp->lineEmpty = 0;
    // Fewer bytes taken than offered means the point lies in this piece. Finish makes WalkRuns
    // stop, so later pieces cannot add to the offset.
    if (taken < length && callback) callback->Finish();
}

int CDocEditPane::PointToInfo(TQPoint point, tSelectInfo* info) {
    tLongPoint doc;
    PanePtToDocPt(&point, &doc);
    return DocPointToInfo(&doc, info);
}

long CDocEditPane::PointToOffset(TQPoint where) {
    tSelectInfo info;
    // Fails only when there are no lines yet; -1 tells that apart from offset 0.
    if (!PointToInfo(where, &info)) return -1;
    return info.offset;
}

int CDocEditPane::OffsetToPoint(long offset, TQPoint* where) {
    tSelectInfo info;
    // Sense 0, so an offset at a soft line break gives the start of the later line. The point lies
    // on the line's bottom edge.
    if (!where || !OffsetToInfo(int32_t(offset), 0, &info)) return 0;
    tLongPoint p{info.pointV, info.pointH};
    DocPtToPanePt(&p, where);
    return 1;
}

// ---- Run walks ----

int CDocEditPane::ForEachRun(int32_t start, int32_t end, CRunCallback* callback) {
    return WalkRuns(start, end, callback, false);
}

int CDocEditPane::ForEachSubRun(int32_t start, int32_t end, CRunCallback* callback) {
    return WalkRuns(start, end, callback, true);
}

// The pieces of [start, end) run by run; with `cut`, the text of text styles is
// cut further at tabs, carriage returns and form feeds.
int CDocEditPane::WalkRuns(int32_t start, int32_t end, CRunCallback* callback, bool cut) {
    // Returns 1 when the range or the runs are used up or the callback is done, and 0 when nothing
    // could be walked, which includes an empty range.
    if (!callback) return 0;
    uint8_t lockState = 0;
    const char* t = LockText(&lockState);
    if (!t && textLength > 0) return 0;
    int32_t runStart = 0;
    CStyleRun* run = styleManager.RunFromOffset(start, 1, &runStart);
    int result = 0;
    if (run) {
        // The walk may start inside a run, so only the rest of that run counts. For a run of 10 at
        // offset 20 and a start of 23, that is 7.
        int32_t remainder = run->length - (start - runStart);
        bool walking = true;
        while (walking) {
            int32_t piece = std::min(remainder, end - start);
            if (piece <= 0) break;
            const bool textRun = cut && run->style && (run->style->classFlags & kStyleFlagText);
            const int32_t entered = remainder;
            while (piece > 0) {
                int32_t len = piece;
                if (textRun) FindRunBreak(t + start, &len);
                // At least one byte per step, or the loop would not end if a break is found at
                // once; at most the piece, so the walk stays inside the run and the range.
                len = std::clamp(len, 1, piece);
                // All pieces of one text run get the same remainder, the one from the first piece,
                // so it does not shrink with the cuts.
                callback->Call(start, t + start, len, textRun ? entered : remainder, run);
                if (callback->IsDone()) {
                    result = 1;
                    walking = false;
                    break;
                }
                start += len;
                remainder -= len;
                piece -= len;
            }
            if (!walking) break;
            if (start >= end) {
                result = 1;
                break;
            }
            if (remainder <= 0) {
                run = run->next;
                if (!run) {
                    result = 1;
                    break;
                }
                remainder = run->length;
            }
        }
    }
    // The loops leave by break and not by return, so the lock taken above is released on each way
    // out.
    if (t) UnlockText(lockState);
    return result;
}

// ---- Selection ----

void CDocEditPane::SetSelect(int32_t anchor, int32_t active, int anchorSense, int activeSense, int redraw) {
    anchor = std::clamp(anchor, 0, textLength);
    active = std::clamp(active, 0, textLength);
    // Gives a record by value, so both ends are complete before UpdateSelection gets them, even
    // when the anchor's new record comes from the old active end.
    auto recordFor = [&](int32_t offset, int sense) {
        tSelectInfo r;
        bool copied = false;
        if (selAnchor.offset == offset && selAnchor.eolSense == sense) {
            r = selAnchor;
            copied = true;
        } else if (selActive.offset == offset && selActive.eolSense == sense) {
            r = selActive;
            copied = true;
        }
        // If there are no lines, the record stays invalid but keeps offset and sense, from which
        // MoveCursor measures it again later.
        if (!copied || !r.IsValid()) {
            r.Reset();
            r.offset = offset;
            r.eolSense = sense;
            OffsetToInfo(offset, sense, &r);
            r.offset = offset;
            r.eolSense = sense;
        }
        return r;
    };
    const tSelectInfo a = recordFor(anchor, anchorSense);
    const tSelectInfo b = recordFor(active, activeSense);
    // The active end goes first here, the reverse of this method's own parameters.
    UpdateSelection(&b, &a, redraw);
    pendingStyleSet = 0;
    // Despite its name, a set flag takes the goal column anew from the caret, and a cleared one
    // leaves it alone. Sideways moves set it. Moves by line or page leave it off, so the column
    // survives a short line in between. It lasts for one selection.
    if (keepGoalColumn) goalColumn = selActive.pointH;
    keepGoalColumn = 0;
    ClearStatusMsg();
}

void CDocEditPane::SelectSwap() { std::swap(selAnchor, selActive); }

int32_t CDocEditPane::PrevCharOffset(int32_t o) {
    if (o <= 0) return 0;
    int32_t runStart = 0;
    // Characters can be longer than one byte, so the step back is worked out from the start of the
    // run that ends at or holds the offset. This needs runs to begin on character boundaries.
    CStyleRun* r = styleManager.RunFromOffset(o, 0, &runStart);
    if (!r) return o - 1;
    std::string block(size_t(o - runStart + 1), '\0');
    // The byte at o is copied too if there is one; at the end of the text the zero that fills the
    // block stands in its place.
    const int32_t got = o < textLength ? text.CopyTextBlock(block.data(), runStart, o - runStart + 1)
                                       : text.CopyTextBlock(block.data(), runStart, o - runStart);
    if (got <= 0 && o - runStart > 0) return o - 1;
    const char* at = block.data() + (o - runStart);
    const char* prev = TQPrevChar(block.data(), at);
    // With o at 14 and a character of two bytes before it, the distance is 2 and the result 12.
    return std::max<int32_t>(o - int32_t(at - prev), 0);
}

int32_t CDocEditPane::NextCharOffset(int32_t o) {
    if (o >= textLength) return o;
    // Four bytes of text and a zero behind them. The step is at least 1, so moving forward always
    // makes progress.
    char bytes[5] = {};
    const int32_t n = GetTextAtOffset(o, bytes, 4);
    if (n <= 0) return o + 1;
    const char* next = TQNextChar(bytes, bytes);
    return o + std::max<int32_t>(int32_t(next - bytes), 1);
}

// Tells which runs the caret must not stop in: hidden ones, marker styles while the text can't be
// edited, and page breaks outside the normal view.
bool CDocEditPane::SkipRun(const CStyleRun* r) const {
    if (!r || !r->style) return false;
    if (r->style->attributes & kAttrHidden) return true;
    const int32_t id = r->style->ClassID();
    if (id == kClassMarkerStyle && !const_cast<CDocEditPane*>(this)->IsEditable()) return true;
    if (id == kClassPageBreakStyle && viewMode != kViewNormal) return true;
    return false;
}

int32_t CDocEditPane::NextSelectOffset(int32_t offset, int forward) {
    int32_t start = 0;
    CStyleRun* r = styleManager.RunFromOffset(offset, forward, &start);
    if (!r) return offset;
    // An object is passed as a whole. For one at 5 to 8, offset 6 becomes 8 going forward and 5
    // going back.
    if (r->object) {
        if (forward && offset > start) return start + r->length;
        if (!forward && offset < start + r->length) return start;
    }
    if (!r->style) return offset;
    // Several such runs can follow each other, so this goes on to the first run that may hold the
    // caret. Going back, start must drop by the length of the run just entered, not the one left.
    while (r && r->style && SkipRun(r)) {
        if (forward) {
            offset = start + r->length;
            start += r->length;
            r = r->next;
        } else {
            offset = start;
            r = r->prev;
            if (r) start -= r->length;
        }
    }
    return offset;
}

void CDocEditPane::GetParagraphBounds(int32_t* start, int32_t* end) {
    if (!start || !end) return;
    // The ends may come in either order. A range outside the text leaves both values as they were.
    int32_t lo = std::min(*start, *end), hi = std::max(*start, *end);
    if (lo < 0 || hi > textLength) return;
    int32_t s = *start, e = textLength;
    bool found = false;
    for (const tLineRec& l : lineArray) {
        if (l.start <= lo && l.paraLine == 0) s = l.start;
        // Asking for a start beyond lo keeps a caret at a paragraph's start from giving an empty
        // range. With paragraphs at 0, 10 and 20, a caret at 10 gives 10 to 20, and so does the
        // range 12 to 20.
        if (!found && l.start > lo && l.start >= hi && l.paraLine == 0) {
            e = l.start;
            found = true;
        }
    }
    *start = s;
    *end = e;
}

void CDocEditPane::JumpToNamedLocation(const char* name) {
    if (!name || !styleManager.FirstRun()) return;
    const size_t n = std::strlen(name);
    int32_t target = -1;
    int32_t start = 0;
    // The first label whose name matches byte for byte wins. Only when there is none is the name
    // read as a number and used as an offset.
    for (CStyleRun* r = styleManager.FirstRun(); r; start += r->length, r = r->next) {
        if (r->object && r->object->ClassID() == kClassBodyLabel) {
            const auto& label = static_cast<CBodyLabel*>(r->object)->labelName;
            if (label && *label == std::string(name, n)) {
                target = start;
                break;
            }
        }
    }
    // A Pascal string has a single length byte, so a longer name cannot be converted.
    if (target < 0 && n <= 255) {
        unsigned char pascal[256];
        pascal[0] = uint8_t(n);
        std::memcpy(pascal + 1, name, n);
        int32_t number = 0;
        TQStringToNum(pascal, &number);
        if (number >= 0 && number <= textLength) target = number;
    }
    if (target < 0) return;
    // The selection has to be set first, since the scroll position is read from the new active
    // record.
    SetSelection(target, target);
    SetDocPaneOrigin(docOrigin.h, selActive.lineRect.top, 1);
    if (GetWindHnd()) AdjustScroll();
}

// ---- Styles and objects at an offset ----

CTextStyle* CDocEditPane::NearestTextStyle(int32_t offset, int after) {
    int32_t start = 0;
    // Looks at the run itself, then the neighbour on the side asked for, then the other one, and
    // after that only backward. A neighbour without a style ends the search with the default
    // style, so the result is never null.
    CStyleRun* r = styleManager.RunFromOffset(offset, after, &start);
    if (!r || !r->style) return &defaultStyle;
    auto usable = [](const CStyle* s) {
        return s && (s->classFlags & kStyleFlagText) && s->ClassID() == kClassTextStyle && !(s->attributes & kAttrHidden);
    };
    if (usable(r->style)) return static_cast<CTextStyle*>(r->style);
    CStyleRun* first = after ? r->next : r->prev;
    CStyleRun* second = after ? r->prev : r->next;
    for (CStyleRun* n : {first, second}) {
        if (!n) continue;
        if (!n->style) return &defaultStyle;
        if (usable(n->style)) return static_cast<CTextStyle*>(n->style);
    }
    for (CStyleRun* p = r->prev; p; p = p->prev) {
        if (!p->style) return &defaultStyle;
        if (usable(p->style)) return static_cast<CTextStyle*>(p->style);
    }
    return &defaultStyle;
}

int CDocEditPane::GetNearestInsertionTextStyle(int32_t offset, CTextStyle* style) {
    if (!style) return -1;
    style->CopyFromStyle(NearestTextStyle(offset, insertAfterBoundary));
    style->attributes &= ~(kAttrQuoted | kAttrExtended);
    // Style changes chosen but not yet used on any text go on top of the copied style, so they win
    // over it.
    if (pendingStyleSet) styleManager.ModifyStyle(style, &pendingModes, &insertStyle, 1);
    int32_t linkStart = 0, linkEnd = 0;
    // linkEnd is the end of the link object's own run, not of its text. Text inserted right behind
    // the object thus becomes part of the link's text, even if the style found nearby lacks the
    // attribute.
    if (EnclosingLink(offset, &linkStart, &linkEnd) && offset == linkEnd) style->attributes |= kAttrHyperlinkText;
    return 0;
}

CBodyLink* CDocEditPane::EnclosingLink(int32_t offset, int32_t* start, int32_t* end) {
    int32_t s = 0;
    // Takes the run before the offset, so a position right behind the link's text still belongs to
    // the link.
    CStyleRun* r = styleManager.RunFromOffset(offset, 0, &s);
    if (!r || !r->style) return nullptr;
    // A link is an object run followed by runs marked as its text, so this walks back over the
    // text to the object. With the object at 5 to 6 and text up to 10, offset 8 gives start 5 and
    // end 6.
    while (r->style->attributes & kAttrHyperlinkText) {
        r = r->prev;
        if (!r || !r->style) return nullptr;
        s -= r->length;
    }
    if (!r->object || !(r->object->kindFlags & 0x2) || r->object->ClassID() != kClassBodyLink) return nullptr;
    if (start) *start = s;
    if (end) *end = s + r->length;
    return static_cast<CBodyLink*>(r->object);
}

CBodyObject* CDocEditPane::ObjectFromOffset(int32_t offset, int32_t* start, int32_t* end) {
    int32_t s = 0;
    CStyleRun* r = styleManager.RunFromOffset(offset, 1, &s);
    if (!r) return nullptr;
    // Both bounds are set even when the run holds no object and the result is null.
    if (start) *start = s;
    if (end) *end = s + r->length;
    return r->object;
}

CBodyObject* CDocEditPane::ObjectFromPoint(const tLongPoint* point, int32_t* start, int32_t* end) {
    if (!point) return nullptr;
    int32_t s = 0;
    for (CStyleRun* r = styleManager.FirstRun(); r; s += r->length, r = r->next) {
        if (!r->object) continue;
        tLongRect rect;
        r->object->GetObjRect(&rect);
        // The point is tested as a rectangle without width or height. The first object in document
        // order wins, and on a miss start and end stay untouched.
        const tLongRect pt{point->v, point->h, point->v, point->h};
        if (SectLongRect(&rect, &pt, nullptr)) {
            if (start) *start = s;
            if (end) *end = s + r->length;
            return r->object;
        }
    }
    return nullptr;
}

int CDocEditPane::ContainsBodyObject(int32_t classId, int32_t start, int32_t end) {
    int32_t s = 0;
    CStyleRun* r = styleManager.RunFromOffset(start, 1, &s);
    // A run that begins before start but reaches into the range counts as well.
    for (; r && s < end; s += r->length, r = r->next)
        if (r->object && r->object->ClassID() == classId) return 1;
    return 0;
}

// ---- Caret movement ----

void CDocEditPane::MoveCursor(int kind, int extend) {
    // Relies on the order of the move kinds: those from kMoveNextChar on go forward.
    const bool forwards = kind >= kMoveNextChar;
    // Without extend, a move starts from the end of the selection that lies in its direction. With
    // anchor 5 and active 2, a step forward swaps them and goes on from 5.
    if (!extend && selActive.offset != selAnchor.offset &&
        (forwards ? selActive.offset < selAnchor.offset : selActive.offset > selAnchor.offset))
        SelectSwap();
    if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
    tSelectInfo w = selActive;
    int32_t o = w.offset;
    int s = w.eolSense;
    bool haveScrollTarget = false;
    tLongRect scrollTarget;
    const int32_t lastLine = int32_t(lineArray.size()) - 1;
    auto lineTarget = [&](int32_t lineIndex) {
        const tLineRec& l = lineArray[size_t(lineIndex)];
        int32_t h = goalColumn;
        // Kept just inside the line, so that DocPointToInfo finds this line and not one beside it.
        if (h <= l.left) h = l.left + 1;
        if (h >= l.right) h = l.right - 1;
        return tLongPoint{l.top + 1, h};
    };
    auto pageReference = [&](tLongRect* ref) {
        if (viewMode != kViewNormal && pageHeight > 0) {
            GetEnclosingPageRect(nullptr, ref);
            return pageHeight;
        }
        GetScrollDocRect(ref);
        // Ten less than the visible height, so a strip of the old view stays in sight.
        return (ref->bottom - ref->top) - 10;
    };
    switch (kind) {
    case kMovePrevChar:
        keepGoalColumn = 1;
        if (o > 0) o = PrevCharOffset(o);
        s = 0;
        break;
    case kMovePrevWord:
        keepGoalColumn = 1;
        if (o > 0) FindWordBreak(&o, 1, 1, 1);
        s = 0;
        break;
    case kMoveLineStart:
        keepGoalColumn = 1;
        o = w.lineStart;
        s = 0;
        break;
    case kMoveLineUp:
        if (w.line <= 0) {
            o = 0;
            OffsetToInfo(0, 0, &w);
        } else {
            tLongPoint target = lineTarget(w.line - 1);
            DocPointToInfo(&target, &w);
            // A hit on the offset the move started from is a soft line end; sense 1 puts it on the
            // upper line, or the caret would not go up.
            if (w.offset == o) OffsetToInfo(o, 1, &w);
            o = w.offset;
        }
        s = w.eolSense;
        break;
    case kMovePageUp: {
        tLongRect ref;
        const int32_t step = pageReference(&ref);
        keepGoalColumn = 0;
        tLongPoint target{w.pointV - step, goalColumn};
        const tLongRect oldLine = w.lineRect;
        // Above the first text the caret goes to the start of the document. w keeps the old line
        // then, so the scroll below takes a full page.
        if (target.v < pagePadding.top) {
            keepGoalColumn = 1;
            o = 0;
            s = 0;
        } else {
            DocPointToInfo(&target, &w);
            o = w.offset;
            s = w.eolSense;
        }
        scrollTarget = tLongRect{ref.top + (w.lineRect.top - oldLine.top), oldLine.left,
                                 ref.top + (w.lineRect.bottom - oldLine.top), oldLine.right};
        // The view follows the line's own move only if that is upward and at most one step.
        // Otherwise it goes back by exactly one step, stopping at 0.
        if (!(scrollTarget.top < ref.top) || scrollTarget.top < ref.top - step) {
            scrollTarget = tLongRect{std::max(ref.top - step, 0), ref.left, std::max(ref.bottom - step, 0), ref.right};
        }
        haveScrollTarget = true;
        break;
    }
    case kMoveDocStart:
        keepGoalColumn = 1;
        o = 0;
        s = 0;
        break;
    case kMoveNextChar:
        keepGoalColumn = 1;
        o = NextCharOffset(o);
        // w is still the starting line. Stepping from 9 to 10 on a line from 0 to 10 gives sense
        // 0, which shows the caret at the start of the next line.
        s = o == w.lineStart + w.lineLength ? 0 : 1;
        break;
    case kMoveNextWord:
        keepGoalColumn = 1;
        if (o < textLength) {
            FindWordBreak(&o, 0, 1, 1);
            // Extending keeps the first stop; otherwise a second call moves the caret on from
            // there.
            if (!extend && o < textLength) FindWordBreak(&o, 0, 0, 1);
        }
        s = o == w.lineStart + w.lineLength ? 0 : 1;
        break;
    case kMoveLineEnd:
        keepGoalColumn = 1;
        s = 1;
        o = w.lineStart + w.lineLength;
        // The caret stops in front of a carriage return, since the offset behind it is the start
        // of the next line.
        if (w.lineLength > 0 && IsHardReturn(o - 1)) --o;
        break;
    case kMoveLineDown:
        if (w.line >= lastLine) {
            o = textLength;
            // After a final carriage return the text's end stands for a new line, hence sense 0;
            // otherwise it stays with the last line.
            const bool endsWithReturn = textLength > 0 && IsHardReturn(textLength - 1);
            OffsetToInfo(o, endsWithReturn ? 0 : 1, &w);
        } else {
            tLongPoint target = lineTarget(w.line + 1);
            DocPointToInfo(&target, &w);
            if (w.offset == o) OffsetToInfo(o, 0, &w);
            o = w.offset;
        }
        s = o == w.lineStart ? 0 : w.eolSense;
        break;
    case kMovePageDown: {
        tLongRect ref;
        const int32_t step = pageReference(&ref);
        keepGoalColumn = 0;
        tLongPoint target{w.pointV + step, goalColumn};
        const tLongRect oldLine = w.lineRect;
        // Needs no check for the document's end, because a point below all lines gives the end of
        // the last one.
        DocPointToInfo(&target, &w);
        o = w.offset;
        s = w.eolSense;
        scrollTarget = tLongRect{w.lineRect.top + (ref.bottom - oldLine.bottom), oldLine.left,
                                 ref.bottom + (w.lineRect.bottom - oldLine.bottom), oldLine.right};
        if (!(scrollTarget.bottom > ref.bottom) || scrollTarget.bottom > ref.bottom + step) {
            scrollTarget = tLongRect{std::min(ref.top + step, docHeight), ref.left, std::min(ref.bottom + step, docHeight),
                                     ref.right};
        }
        haveScrollTarget = true;
        break;
    }
    case kMoveDocEnd:
        keepGoalColumn = 1;
        o = textLength;
        s = textLength > 0 && IsHardReturn(textLength - 1) ? 0 : 1;
        break;
    default: return;
    }
    // The offset may still move past objects and hidden runs, so the sense is settled only
    // afterwards, for the final offset.
    o = NextSelectOffset(o, forwards);
    s = SetEOLSense(o, s);
    if (extend)
        SetSelect(selAnchor.offset, o, selAnchor.eolSense, s, 1);
    else
        SetSelect(o, o, s, s, 1);
    int32_t ps = 0, pe = 0;
    GetSelection(&ps, &pe);
    GetParagraphBounds(&ps, &pe);
    // At a paragraph's start the run before the boundary belongs to the paragraph above, so new
    // text is made to follow the run after it.
    if (ps == selActive.offset) insertAfterBoundary = 1;
    RECT target;
    if (haveScrollTarget) {
        DocRectToPaneRect(&scrollTarget, &target);
    } else {
        // Only a strip one unit wide at the caret has to come into view, not the whole line.
        tLongRect r = selActive.lineRect;
        r.left = selActive.pointH;
        r.right = selActive.pointH + 1;
        // At the start of a line on the left edge the strip moves to 0, so the margin scrolls back
        // into view too.
        if (selActive.offset == selActive.lineStart && selActive.lineRect.left <= 2 && r.left > 0) r.left = 0;
        if (r.right < r.left) r.right = r.left;
        DocRectToPaneRect(&r, &target);
    }
    if (GetWindHnd()) ShiftIntoView(&target, 1);
    ModifyCaret(kCaretShow);
}
