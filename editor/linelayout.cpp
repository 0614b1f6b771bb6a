// Line layout: the pane's text and style runs become an array of lines. Layout
// is incremental: an edit marks a range, and CalcLines re-lays from the line
// before it until new lines coincide with old ones again, then splices the new
// lines in and invalidates what changed on the screen.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/stylemeasure.h"
#include "editor/docgeometry.h"
#include "editor/doceditpane.h"
#include "editor/displaystyle.h"
#include "foundation/handles.h"

namespace {
// Larger than the text offsets used here, so the first std::min in SetRecalc or SetUpdate replaces
// it. Paired with an end of 0 it makes an empty range, because start <= end fails and CalcLines
// then skips the layout.
constexpr int32_t kEmptyStart = 0x7FFFFFF0;
constexpr uint16_t kFullWidthFlag = 0x100;  // rules and page breaks need the whole column
constexpr uint16_t kLineContentFlags = 0x0F;
// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, so a distance rounds the
// same way on both sides of zero.
int32_t Round(double v) { return int32_t(std::floor(v + 0.5)); }

// The class is tested before the cast, because pictAlign exists only on picture styles. Alignment
// 0 puts the picture at the right edge of the column and 1 at the left; higher values do not
// float.
bool IsFloatingPicture(const CStyle* s) {
    return s && s->ClassID() == kClassPictureStyle && static_cast<const CPictureStyle*>(s)->pictAlign <= 1;
}
}  // namespace

// The breaking position within the current line. CalcLines pushes a copy after each piece it
// measures, so going back to an earlier break is a matter of restoring a copy. Fields added here
// must therefore stay meaningful when copied.
struct CDocEditPane::tBreakState {
    CBodyObject* object = nullptr;
    CStyle* style = nullptr;
    int32_t pos = 0;  // text offset of the next unconsumed byte
    int32_t measureCount = 0;
    double frameTop = 0, frameLeft = 0, frameBottom = 0, frameRight = 0;
    // Width still free on the line; each measured piece is taken off it, and what is left at the
    // end is the slack that CLJustifyLine distributes.
    double available = 0;
    int32_t ascent = 0, height = 0;
    int32_t consumed = 0;
    int32_t breakKind = 5;
    double measuredWidth = 0;
    // Runs already begun on this line before the current one. 0 means the piece belongs to the
    // line's first run, so there is no earlier run to fall back to when no break is found.
    int32_t runsBefore = 0;
    int32_t runRemaining = 0;
    CStyleRun* run = nullptr;
    int32_t runStart = 0;
    int32_t savedHeight = 0, savedAscent = 0;
    // This line's objects are the placeCount records of tWrapState::places that begin at
    // placeIndex.
    int32_t placeIndex = -1, placeCount = 0;
};

// What lives through one whole CalcLines pass: the new lines, the inclusive range of old lines
// they replace, and the objects placed on the way.
struct CDocEditPane::tWrapState {
    const char* text = nullptr;
    std::vector<tLineRec> newLines;
    // Index in lineArray of the next old line not yet passed. It advances along with the new lines
    // and is how the pass notices that it has caught up with the old layout.
    int32_t oldCursor = 0;
    int32_t replaceFirst = 0, replaceLast = -1;
    double nextTop = 0;
    tLineRec line;
    tLineRec prevLine;
    bool hasPrev = false;
    int incremental = 0;
    int atEnd = 0;
    int done = 0;
    std::vector<tObjPlaceRec> places;
    // New top of the first kept line that was moved up or down, or -1 when none moved.
    // CLInvalAndMerge repaints down to the bottom when it is set.
    int32_t shiftedTop = -1;
    int pageModes = 0;
    std::vector<tBreakState> stack;
    CFontDef scratchFont;
    int32_t oldDocHeight = 0;
};

// ---- Pending ranges ----

void CDocEditPane::SetRecalc(int32_t start, int32_t end) {
    // Pending ranges only grow until a layout resets them. Marking 10 to 12 and then 40 to 45
    // leaves 10 to 45, so the text between is laid out again as well.
    recalcStart = std::min(recalcStart, std::max(start, 0));
    recalcEnd = std::max(recalcEnd, std::min(end, textLength));
}

void CDocEditPane::SetUpdate(int32_t start, int32_t end) {
    updateStart = std::min(updateStart, std::max(start, 0));
    updateEnd = std::max(updateEnd, std::min(end, textLength));
}

// Leaves the update range alone, since repainting is tracked apart from layout; CalcLines clears
// that range itself.
void CDocEditPane::ResetCalc() {
    recalcStart = kEmptyStart;
    recalcEnd = 0;
    firstDirtyLine = -1;
}

void CDocEditPane::ReCalc() {
    UpdateStats();
    recalcStart = updateStart = 0;
    recalcEnd = updateEnd = textLength;
    CalcLines(0);
    recalcStart = kEmptyStart;
    recalcEnd = 0;
}

// Keeps the old line starts in step with the text after an insertion or deletion of delta bytes.
// CLInsertLine compares new starts with these, so they must be in the new offsets before an
// incremental layout. With starts 0, 10, 20, 30 and 12 bytes deleted at 5, they become 0, 5, 8,
// 18.
void CDocEditPane::FixLineOffsets(int32_t offset, int32_t delta) {
    // The lines are in the order of their starts: only those after the offset
    // move, and a change at the end of the text touches none of the others.
    const auto after = std::upper_bound(lineArray.begin(), lineArray.end(), offset,
                                        [](int32_t o, const tLineRec& l) { return o < l.start; });
    for (auto it = after; it != lineArray.end(); ++it) {
        tLineRec& l = *it;
        int32_t moved = l.start + delta;
        // A line that began inside a deleted range begins where the range was.
        if (delta < 0 && moved < offset) moved = offset;
        if (moved < 0) moved = it != lineArray.begin() ? (it - 1)->start : 0;
        l.start = moved;
    }
    // The line holding the offset, then one line back, because a shorter word may now fit at the
    // end of the line above. The smallest index of several edits is kept, and -1 stands for none.
    int32_t last = int32_t(after - lineArray.begin()) - 1;
    if (last > 0) --last;
    if (last >= 0 && (firstDirtyLine == -1 || last < firstDirtyLine)) firstDirtyLine = last;
}

const CStyle* CDocEditPane::StyleOrDefault(const CStyleRun* run) const {
    return run && run->style ? run->style : &defaultStyle;
}

// ---- The layout ----

void CDocEditPane::CalcLines(int incremental) {
    // Blocks a nested call: the outer pass holds indexes into lineArray and is still working
    // through the pending range.
    if (layoutBusy) return;
    const int16_t width = int16_t(layoutRect.right - layoutRect.left);
    if (recalcStart <= recalcEnd) {
        layoutBusy = 1;
        UpdateStats();
        SetDocumentDimensions();
        // Old lines cannot be reused when the column is narrower than the minimum line width or
        // when there are none, so the whole text is laid out and repainted.
        if (minLineWidth > width || lineArray.empty()) {
            SetRecalc(0, textLength);
            SetUpdate(0, textLength);
            incremental = 0;
        }
        LayoutChanged();
        caretSuppressed = 1;
        tWrapState wrap;
        tBreakState state;
        uint8_t lockState = 0;
        bool ok = CLInitWrapState(wrap);
        if (ok) {
            wrap.incremental = incremental;
            wrap.oldDocHeight = docHeight;
            wrap.text = LockText(&lockState);
            static const char kNothing[] = "";
            if (!wrap.text) wrap.text = kNothing;
            ok = CLSetScope(wrap, state) && CLBreakPrepare(wrap, state);
        }
        // Each turn measures one piece of the current run. A piece that fits keeps the line open,
        // a piece without a break place sends the search back through the stack, and the other
        // results finish the line.
        while (ok && !wrap.done) {
            if (state.run) {
                // Capped at the end of the text, so that a run reaching past it does not have
                // bytes beyond it measured.
                state.measureCount = std::min(state.runRemaining, textLength - state.pos);
                CLBreakLine(wrap, state);
            } else {
                state.consumed = 0;
                state.breakKind = kBreakFits;
            }
            // Pushed before pos moves on, so a popped copy still has the start of its piece in
            // pos, the piece's length in consumed and the run's remainder counted from that start.
            if (state.breakKind != kBreakNone) wrap.stack.push_back(state);
            state.savedHeight = state.height;
            state.savedAscent = state.ascent;
            state.pos += state.consumed;
            state.runRemaining -= state.consumed;
            state.measureCount = state.runRemaining;
            if (state.breakKind == kBreakNone) {
                // With no earlier run on the line there is nowhere to go back to, so the line
                // simply ends after the bytes just consumed, even inside a word.
                if (state.runsBefore > 0) {
                    bool settled = false;
                    while (!settled && !wrap.stack.empty()) {
                        tBreakState popped = wrap.stack.back();
                        wrap.stack.pop_back();
                        if (popped.style && (popped.style->classFlags & kStyleFlagText)) {
                            int32_t at = popped.consumed;
                            const uint16_t charset = wrap.scratchFont.charset;
                            // Looks for a break inside an earlier piece. With a piece at 100, 8
                            // bytes left in its run and a break at 5, the line ends at 105 and 3
                            // bytes of the run remain. Without a break the search goes on to the
                            // piece before, unless this one is from the line's first run, which is
                            // then kept whole.
                            int32_t code = BreakText(wrap.text + popped.pos, popped.consumed + 1, &at,
                                                     popped.runsBefore == 0, charset);
                            if (code == kBreakNone && popped.runsBefore > 0) continue;
                            if (code == kBreakNone) at = popped.consumed;
                            state = popped;
                            state.pos = popped.pos + at;
                            state.runRemaining = popped.runRemaining - at;
                        } else {
                            // A piece that is not text, such as an object, can be followed by a
                            // break, so the line ends right after it.
                            state = popped;
                            state.pos = popped.pos + popped.runRemaining;
                            state.runRemaining = 0;
                        }
                        state.measureCount = state.runRemaining;
                        // Forgets objects that belonged to the pieces given back; they are
                        // measured and recorded again on a later line. With placeIndex 3 and
                        // placeCount 1, four records stay.
                        wrap.places.resize(size_t(std::max(state.placeIndex, 0) + state.placeCount));
                        settled = true;
                    }
                    if (!settled) ok = false;
                }
                state.breakKind = kBreakFound;
            }
            if (!ok) break;
            if (state.breakKind != kBreakFits) {
                // A line always takes at least one byte, so that a column too
                // narrow for one character still makes progress.
                if (state.pos == wrap.line.start && state.run && state.runRemaining > 0) {
                    state.pos += 1;
                    state.runRemaining -= 1;
                }
                // The line must be emitted before CLGetNextRun, because its style, its flags and
                // its object are read from the run it ended in.
                if (!CLEmitALine(wrap, state)) {
                    ok = false;
                    break;
                }
                if (wrap.done) break;
                // Must come before CLBreakPrepare, which reads the indents and margins of the new
                // line from the run that starts it.
                if (state.runRemaining <= 0) CLGetNextRun(state);
                if (!CLBreakPrepare(wrap, state)) {
                    ok = false;
                    break;
                }
            } else if (state.runRemaining <= 0) {
                CLGetNextRun(state);
            }
            if (state.run && state.pos < textLength) continue;
            // The text end: the last line takes the height of the style that
            // typing there would use when it holds nothing yet.
            CTextStyle nearest(&defaultStyle);
            GetNearestInsertionTextStyle(textLength, &nearest);
            // Equal top and bottom mean that nothing measured so far has given this line a height.
            if (state.frameBottom == state.frameTop) {
                int32_t a = 0;
                int32_t h = GetTextHeight(&nearest, &a);
                state.height = h;
                state.ascent = a;
                state.frameBottom = state.frameTop + h;
            }
            // The state points to a local style only while the last line is emitted; the pointer
            // is put back before that style goes out of scope. The null run makes CLEmitALine use
            // this style.
            CStyle* saved = state.style;
            state.style = &nearest;
            state.run = nullptr;
            // No extra line is added when the text is not empty, the pending line would start at
            // its end, and the line before has none of the content flags: that line already is the
            // last one. If it has such a flag, an empty line follows it.
            if (!(textLength > 0 && wrap.line.start >= textLength && wrap.hasPrev &&
                  wrap.prevLine.start < textLength && !(wrap.prevLine.flags & kLineContentFlags))) {
                if (!CLEmitALine(wrap, state)) ok = false;
            }
            state.style = saved;
            wrap.done = 1;
        }
        if (ok) {
            if (offscreen) {
                CLMergeLineArrays(wrap);
                CLIndexLineArray();
                // Pagination moves tops and bottoms, so the index and the document height are
                // worked out again after it.
                if (wrap.pageModes) {
                    int32_t first = 0, count = int32_t(lineArray.size());
                    CLRepaginateLineArray(lineArray, &first, &count, wrap.places, 0);
                    CLIndexLineArray();
                }
                CLReValidateObjects(wrap);
            } else {
                CLInvalAndMerge(wrap);
            }
        }
        if (wrap.text && textLength > 0) UnlockText(lockState);
        ResetCalc();
        updateStart = kEmptyStart;
        updateEnd = 0;
    }
    // These lookups read lineArray, so they must follow the merge. An end of the selection that is
    // still valid is left as it is.
    if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
    if (!selAnchor.IsValid()) OffsetToInfo(selAnchor.offset, selAnchor.eolSense, &selAnchor);
    layoutBusy = 0;
    laidOutLength = textLength;
}

bool CDocEditPane::CLInitWrapState(tWrapState& wrap) {
    wrap.newLines.reserve(20);
    wrap.places.reserve(10);
    wrap.oldCursor = 0;
    wrap.done = 0;
    return true;
}

// Chooses the line where layout begins and sets the run, the text position and the range of old
// lines to match. A full layout starts at offset 0 and replaces all old lines; an incremental one
// starts at a line boundary near the edit.
bool CDocEditPane::CLSetScope(tWrapState& wrap, tBreakState& state) {
    RECT margins;
    docProps.GetMargins(&margins);
    wrap.pageModes = viewMode != kViewNormal;
    wrap.nextTop = pagePadding.top + (wrap.pageModes ? margins.top : 0);
    const int32_t oldCount = int32_t(lineArray.size());
    if (wrap.incremental && oldCount > 0) {
        int32_t c;
        // With no dirty line noted, this finds the first line starting at or after the range and
        // steps back one. For starts 0, 20, 40 and an edit at 25 it stops at 40 and goes back to
        // 20. An edit at 45 runs off the end, and the test below brings it back to the last line.
        if (firstDirtyLine == -1) {
            c = 0;
            while (c < oldCount && lineArray[size_t(c)].start < recalcStart) ++c;
            if (c < oldCount && c > 0) --c;
        } else {
            c = firstDirtyLine;
            if (c > 0 && c < oldCount && (lineArray[size_t(c)].flags & kLineFloatPict)) --c;
        }
        if (c >= oldCount) --c;
        if (c >= oldCount || c < 0) return false;
        // Moved back to the start of the line, since breaking can only begin at a line boundary.
        recalcStart = lineArray[size_t(c)].start;
        wrap.replaceFirst = wrap.replaceLast = c;
        wrap.oldCursor = c;
        wrap.nextTop = lineArray[size_t(c)].top;
        wrap.hasPrev = c > 0;
        if (wrap.hasPrev) wrap.prevLine = lineArray[size_t(c - 1)];
        wrap.line.start = recalcStart;
        int32_t runStart = 0;
        state.run = styleManager.RunFromOffset(recalcStart, 1, &runStart);
        state.runStart = runStart;
        // What is left of the run from the line start on: a run of 50 bytes starting at 10,
        // entered at 25, has 35 left.
        state.runRemaining = state.run ? state.run->length - (recalcStart - runStart) : 0;
        state.pos = recalcStart;
    } else {
        wrap.incremental = 0;
        wrap.replaceFirst = 0;
        wrap.replaceLast = oldCount - 1;
        state.run = styleManager.FirstRun();
        state.runStart = 0;
        state.runRemaining = state.run ? state.run->length : 0;
        state.pos = 0;
        wrap.line.start = 0;
    }
    state.object = state.run ? state.run->object : nullptr;
    state.style = state.run ? state.run->style : nullptr;
    if (textLength == 0) {
        int32_t a = 0;
        state.height = state.savedHeight = GetTextHeight(&defaultStyle, &a);
        state.ascent = state.savedAscent = a;
    }
    return true;
}

// Opens a new line at state.pos: finds its frame, works out the width free for text and empties
// the stack, so that backing up cannot cross into the line before. CalcLines calls it once before
// the loop and again after each emitted line that does not end the pass.
bool CDocEditPane::CLBreakPrepare(tWrapState& wrap, tBreakState& state) {
    // The line after a floating picture starts at the picture's top instead of below it, which
    // lets text run beside the picture; CLFrameLine then narrows the line or moves it down.
    if (wrap.hasPrev)
        wrap.nextTop = (wrap.prevLine.flags & kLineFloatPict) ? wrap.prevLine.top : wrap.prevLine.bottom;
    state.ascent = 0;
    state.runsBefore = 0;
    state.placeCount = 0;
    state.placeIndex = int32_t(wrap.places.size());
    state.frameTop = wrap.nextTop;
    wrap.line = tLineRec{};
    wrap.line.start = state.pos;
    const int obstruct = CLFrameLine(wrap, state);
    const double w = state.frameRight - state.frameLeft;
    const CStyle* s = StyleOrDefault(state.run);
    RECT margins;
    docProps.GetMargins(&margins);
    const bool indents = (s->classFlags & kStyleFlagIndents) != 0;
    int32_t insets = indents ? s->leftIndent + s->rightIndent : 0;
    // A margin counts only on a side where no floating picture narrows the line; bit 2 stands for
    // the right side and bit 1 for the left.
    if (!(obstruct & 2)) insets += margins.right;
    if (!(obstruct & 1)) insets += margins.left;
    // The first-line indent applies at the start of the document and after a line with a content
    // flag, that is, where a paragraph opens.
    if (indents && (!wrap.hasPrev || (wrap.prevLine.flags & kLineContentFlags))) insets += s->firstIndent;
    // Insets are unscaled and scale is a percentage: with a frame 500 wide, insets of 72 and a
    // scale of 150, 500 - 108 = 392 is left.
    state.available = w - insets * scale * 0.01;
    state.height = 0;
    wrap.stack.clear();
    return true;
}

// Finds how far down the line must start to have enough room between floating pictures, and stores
// that frame in the state. Returns the bits of the sides that are still narrowed there.
int CDocEditPane::CLFrameLine(tWrapState& wrap, tBreakState& state) {
    const CStyle* s = StyleOrDefault(state.run);
    // Least width for text beside a picture. Pictures ask for their own measured width instead,
    // taken with a limit wide enough not to matter, and full-width styles ask for the whole
    // column.
    double needed = 75.0;
    if (state.run && state.run->object && (s->classFlags & kStyleFlagPicture)) {
        tMeasureParams mp;
        FillMeasure(&mp);
        mp.length = -1;
        mp.width = 10000.0;
        const_cast<CStyle*>(s)->Measure(state.run->object, &mp);
        needed = mp.width;
    }
    if (s->classFlags & kFullWidthFlag) needed = layoutRect.right - layoutRect.left;
    RECT margins;
    docProps.GetMargins(&margins);
    const double leftInset = ScaleCoordinate(s->leftIndent + margins.left);
    const double rightInset = ScaleCoordinate(s->rightIndent + margins.right);
    tLongRect band{Round(state.frameTop), 0, Round(state.frameTop), 0};
    int obstruct = CLCalcFreeWidth(state.run, &band);
    double free = (band.right - band.left) - ((obstruct & 2) ? 0 : rightInset) - ((obstruct & 1) ? 0 : leftInset);
    // Moves below the pictures in the way and tries again. If a picture leaves 60 free where 75 is
    // needed, the line starts at that picture's bottom. Once nothing obstructs, the loop ends even
    // if the column itself is too narrow, so a line is placed in that case too.
    while (free < needed && obstruct) {
        band.top = band.bottom;
        obstruct = CLCalcFreeWidth(state.run, &band);
        free = (band.right - band.left) - leftInset - rightInset;
    }
    state.frameTop = state.frameBottom = band.top;
    state.frameLeft = band.left;
    state.frameRight = band.right;
    return obstruct;
}

// Narrows the band to the room between floating pictures and sets its bottom to the bottom of the
// last one found. Only runs before `run` are looked at, so a picture does not affect text that
// precedes it; a null run means the whole list is walked.
int CDocEditPane::CLCalcFreeWidth(const CStyleRun* run, tLongRect* band) {
    // The band stays 2 inside the column on both sides. CLBreakLine and CLInsertLine compare
    // against the same inset to tell whether a frame reaches the column edge, so the values must
    // change together.
    band->right = layoutRect.right - 2;
    band->left = layoutRect.left + 2;
    band->bottom = band->top;
    int result = 0;
    // Only pictures float: a document without body objects has none to walk for.
    if (!styleManager.Objects().head) return result;
    for (const CStyleRun* r = styleManager.FirstRun(); r && r != run; r = r->next) {
        if (!r->object || !r->object->IsImage() || !IsFloatingPicture(r->style)) continue;
        auto* ps = static_cast<const CPictureStyle*>(r->style);
        tLongRect o = r->object->rect;
        const int32_t s = Round(ScaleCoordinate(ps->space));
        // Undoes the offset that CLBreakLine adds above a floating picture, so the obstacle starts
        // at the top of the picture's line.
        o.top -= s + Round(ScaleCoordinate(ps->paraSpacing));
        o.left -= s;
        o.bottom += s;
        o.right += s;
        // A picture ending exactly at the band's top no longer counts, which is what lets
        // CLFrameLine advance: one spanning 100 to 160 blocks a band at 100, and the retry at 160
        // passes it.
        if (o.top > band->bottom || o.bottom <= band->top) continue;
        if (ps->pictAlign == 0) {
            if (o.left < band->right) {
                band->right = o.left;
                result |= 2;
            }
        } else if (o.right > band->left) {
            band->left = o.right;
            result |= 1;
        }
        band->bottom = o.bottom;
    }
    return result;
}

void CDocEditPane::CLBreakLine(tWrapState& wrap, tBreakState& state) {
    CStyle* style = state.run ? state.run->style : nullptr;
    // A run without a style has no width; it is consumed whole and the line stays open.
    if (!style) {
        state.consumed = state.runRemaining;
        state.breakKind = kBreakFits;
        state.measuredWidth = 0;
        return;
    }
    RECT margins;
    docProps.GetMargins(&margins);
    const bool indents = (style->classFlags & kStyleFlagIndents) != 0;
    tMeasureParams mp;
    FillMeasure(&mp);
    mp.text = wrap.text;
    mp.lineStartOffset = wrap.line.start;
    mp.lineTextOffset = wrap.line.start;
    mp.pieceOffset = state.pos;
    mp.length = state.measureCount;
    // Left edge of the piece within the column, counted back from the right. With a right edge at
    // 500, a scaled margin of 20, no indent, a column starting at 0 and 380 still available, x is
    // 100; it moves right as available shrinks.
    mp.x = state.frameRight - ScaleCoordinate(margins.right) - state.available -
           (indents ? ScaleCoordinate(style->rightIndent) : 0) - layoutRect.left;
    mp.width = state.available;
    mp.lineHeight = state.height;
    mp.ascent = state.ascent;
    // The shared scratch font also supplies the charset that CalcLines passes to BreakText when it
    // goes back to an earlier piece.
    mp.fontCache = &wrap.scratchFont;
    mp.lineEmpty = state.runsBefore == 0;
    mp.breaking = 1;
    tDisplayOverride over;
    OverrideStyle(this, style, &mp, &over);
    style->Measure(state.run->object, &mp);
    state.consumed = std::max(mp.length, 0);
    state.breakKind = mp.breakCode;
    state.measuredWidth = mp.width;

    // A paragraph mark standing alone after other runs does not change the line's height, whatever
    // its style. On a line it begins itself, it does set the height.
    const bool loneReturn = state.consumed == 1 && wrap.text[state.pos] == '\r';
    if (state.consumed > 0 && !(state.runsBefore > 0 && loneReturn)) {
        int32_t H = Round(state.frameBottom - state.frameTop);
        const int32_t newAscent = std::max(state.ascent, mp.ascent);
        // Ascent and descent are maximised separately, because pieces share a baseline. A line of
        // height 20 and ascent 16 joined by a piece of height 18 and ascent 10 gets ascent 16,
        // descent 8 and height 24, more than either. It reads the old state.ascent, so it must
        // come before the assignment below.
        const int32_t descent = std::max(mp.lineHeight - mp.ascent, H - state.ascent);
        H = std::max({H, mp.lineHeight, newAscent + descent});
        state.ascent = newAscent;
        state.height = H;
        state.frameBottom = state.frameTop + H;
    }

    if (state.run->object) {
        CBodyObject* object = state.run->object;
        tObjPlaceRec rec;
        rec.offset = state.pos;
        rec.object = object;
        rec.style = style;
        // The old rectangle is kept so that CLReValidateObjects can tell which objects moved.
        rec.oldRect = rec.newRect = object->rect;
        const double H = state.frameBottom - state.frameTop;
        double top = 0, left = 0, bottom = 0, right = 0;
        bool placed = true;
        if (style->ClassID() == kClassPictureStyle) {
            auto* ps = static_cast<CPictureStyle*>(style);
            int32_t drawWidth = object->ClassID() == kClassBodyPicture
                                    ? static_cast<CBodyPicture*>(object)->GetDrawWidth()
                                    : Round(state.measuredWidth);
            const double s = Round(ScaleCoordinate(ps->space));
            const double p = ScaleCoordinate(ps->paraSpacing);
            rec.space = int16_t(s);
            double x = state.frameRight;
            // The margin is taken off only if the frame reaches the column edge; beside another
            // floating picture it does not apply.
            if (Round(state.frameRight) == layoutRect.right - 2) x -= ScaleCoordinate(margins.right);
            x -= ScaleCoordinate(ps->rightIndent);
            switch (ps->pictAlign) {
            case 0:
                // The frame shrinks to the picture and its spacing. With x 500, a draw width of
                // 100 and a spacing of 5, the frame starts at 390 and the picture spans 395 to
                // 495. Alignment 1 mirrors this from the left edge.
                state.frameLeft = x - (drawWidth + 2 * s);
                top = state.frameTop + s + p;
                bottom = state.frameBottom - s + p;
                left = state.frameLeft + s;
                right = x - s;
                break;
            case 1: {
                double xl = state.frameLeft;
                if (Round(state.frameLeft) == layoutRect.left + 2) xl += ScaleCoordinate(margins.left);
                xl += ScaleCoordinate(ps->leftIndent);
                state.frameRight = xl + drawWidth + 2 * s;
                top = state.frameTop + s + p;
                bottom = state.frameBottom - s + p;
                left = xl + s;
                right = xl + drawWidth + s;
                break;
            }
            case 2:
                if (trace) std::printf("Unimplemented alignment mode!\n");
                placed = false;
                break;
            default:
                // x less the available width is the current pen position, so this must run before
                // the measured width is taken off further down. Alignment 3 hangs the picture from
                // the line's top, 5 centres it, and the rest stand on the baseline.
                left = x - state.available + s;
                right = left + state.measuredWidth - 2 * s;
                if (ps->pictAlign == 3 || ps->pictAlign == 5) {
                    top = ps->pictAlign == 3 ? state.frameTop + s
                                             : state.frameTop + std::trunc((H - mp.lineHeight) / 2) + s;
                    bottom = top + mp.lineHeight - 2 * s;
                } else {
                    bottom = state.frameTop + state.ascent;
                    top = bottom - mp.lineHeight + 2 * s;
                }
                break;
            }
        } else {
            left = state.frameRight - ScaleCoordinate(margins.right + style->rightIndent) - state.available;
            right = left + state.measuredWidth;
            if (style->ClassID() == kClassMarkerStyle) {
                // Puts the marker's own baseline on the line's baseline, while other objects are
                // centred in the line's height.
                top = state.frameTop + state.ascent - mp.ascent;
            } else {
                top = state.frameTop + std::trunc((H - mp.lineHeight) / 2);
            }
            bottom = top + mp.lineHeight;
        }
        if (placed) {
            rec.newRect = tLongRect{Round(top), Round(left), Round(bottom), Round(right)};
            // An object wider than the room left widens the frame, so that the line's rectangle
            // still covers it.
            if (rec.newRect.right > state.frameRight) state.frameRight = rec.newRect.right;
        }
        wrap.places.push_back(rec);
        ++state.placeCount;
    }

    // The line ends here when the next run is a picture of alignment 2 or less or needs the full
    // width, so that such a run begins a line of its own.
    if (state.breakKind == kBreakFits && state.run->next) {
        const CStyle* ns = state.run->next->style;
        if (ns && ((ns->ClassID() == kClassPictureStyle && static_cast<const CPictureStyle*>(ns)->pictAlign <= 2) ||
                   (ns->classFlags & kFullWidthFlag)))
            state.breakKind = kBreakForced;
    }
    state.available -= state.measuredWidth;
    if (state.breakKind == kBreakOwnLine) {
        state.consumed = state.runRemaining;
        // An object without width leaves no slack, so CLJustifyLine gives the line no shift.
        if (state.measuredWidth == 0) state.available = 0;
    }
    // Less than one unit of room counts as a full line, and no further run is tried on it.
    if (state.breakKind == kBreakFits && state.available < 1.0) state.breakKind = kBreakFound;
}

// Steps to the next run, or clears the state after the last one. The caller must leave breakKind
// as the finished piece set it: only a piece that fitted means the new run continues the same line
// and raises runsBefore.
void CDocEditPane::CLGetNextRun(tBreakState& state) {
    if (!state.run) return;
    state.runStart += state.run->length;
    const bool sameLine = state.breakKind == kBreakFits;
    state.run = state.run->next;
    if (!state.run) {
        state.object = nullptr;
        state.style = nullptr;
        state.runRemaining = 0;
        state.runsBefore = 0;
        return;
    }
    state.runRemaining = state.run->length;
    state.object = state.run->object;
    state.style = state.run->style;
    if (sameLine) ++state.runsBefore;
}

// Turns the free width into a shift to the right: -1 aligns right, 1 centres, other values stay
// left. A slack of 41 gives 41 for right alignment and 21 when centred.
int32_t CDocEditPane::CLJustifyLine(const CStyle* style, double slack) const {
    if (!style) return 0;
    if (style->alignment == -1) return int32_t(std::floor(slack + 0.5));
    if (style->alignment == 1) return int32_t(std::floor((slack + 1.0) * 0.5));
    return 0;
}

bool CDocEditPane::CLEmitALine(tWrapState& wrap, tBreakState& state) {
    tLineRec& line = wrap.line;
    const CStyle* style = state.run && state.run->style ? state.run->style : state.style;
    line.flags = 0;
    line.top = Round(state.frameTop);
    line.left = Round(state.frameLeft);
    line.bottom = Round(state.frameBottom);
    line.right = Round(state.frameRight);
    line.ascent = state.ascent;
    line.height = state.height;
    line.shift = CLJustifyLine(style, state.available);
    CBodyObject* object = state.run ? state.run->object : nullptr;
    if (object) {
        if (state.breakKind == kBreakOwnLine && style && style->ClassID() == kClassPictureStyle) line.flags |= kLineFloatPict;
        if (object->ClassID() == kClassBodyRule) line.flags |= kLineRule;
        // A page break keeps its height on the screen but takes none in an offscreen layout.
        if (object->ClassID() == kClassBodyPageBreak) {
            line.flags |= kLinePageBreak;
            if (offscreen) {
                line.height = 0;
                line.bottom = line.top;
                line.ascent = 0;
            }
        }
    } else if (state.pos > line.start && wrap.text[state.pos - 1] == '\r') {
        line.flags |= kLineHardReturn;
    }
    // CLInvalAndMerge compares this sum with the old line's, and a difference makes it repaint the
    // full column.
    line.indentSum = 0;
    if (style && (style->classFlags & kStyleFlagIndents))
        line.indentSum = uint16_t(style->leftIndent + style->rightIndent + style->firstIndent);
    const bool opensParagraph = wrap.hasPrev && (wrap.prevLine.flags & kLineContentFlags) &&
                                !(wrap.prevLine.flags & kLinePageBreak);
    if (style && (opensParagraph || (line.flags && !(line.flags & kLineHardReturn)))) {
        // Paragraph spacing goes above the text, so the ascent grows together with the height:
        // height 20 and ascent 15 with a spacing of 6 become 26 and 21. The bottom grows too,
        // which pushes the next line down.
        const int32_t sp = Round(ScaleCoordinate(style->paraSpacing));
        line.bottom += sp;
        line.height += sp;
        line.ascent += sp;
        state.height += sp;
        state.ascent += sp;
    }
    // The objects of this line take their places.
    const bool floating = state.run && IsFloatingPicture(state.run->style);
    // A floating picture was placed against its column edge already, and justification must not
    // move it.
    if (floating) line.shift = 0;
    for (int32_t i = 0; i < state.placeCount; ++i) {
        size_t k = size_t(state.placeIndex + i);
        if (k >= wrap.places.size()) break;
        tObjPlaceRec& rec = wrap.places[k];
        if (floating) {
            rec.object->SetObjRect(&rec.newRect);
        } else {
            tLongRect r = rec.newRect;
            r.left += line.shift;
            r.right += line.shift;
            rec.object->SetObjRect(&r);
            // Runs now because the line's final height and ascent are known only here; later
            // pieces may have raised them after the object was measured. The result is read back
            // into the record, or CLReValidateObjects would restore the earlier place.
            if (rec.style) rec.style->AdjustObjectVertical(rec.object, line.Rect(), line.ascent, scale);
            rec.newRect = rec.object->rect;
        }
    }
    // atEnd makes CLInsertLine count the remaining old lines as replaced. If a content flag is
    // set, the pass goes on so that an empty last line can follow.
    if ((!state.run || state.pos >= textLength) && !(line.flags & kLineContentFlags)) wrap.atEnd = wrap.done = 1;
    CLInsertLine(wrap, line);
    return true;
}

// Appends the line and moves through the old lines beside it. An incremental pass ends here once a
// new line past the edited range starts where an old one does; the old lines after it are then
// kept, shifted if the heights differ.
void CDocEditPane::CLInsertLine(tWrapState& wrap, const tLineRec& line) {
    wrap.newLines.push_back(line);
    wrap.prevLine = line;
    wrap.hasPrev = true;
    const int32_t oldCount = int32_t(lineArray.size());
    if (wrap.incremental) {
        int32_t& c = wrap.oldCursor;
        if (c < oldCount && line.start == lineArray[size_t(c)].start) {
            const tLineRec& old = lineArray[size_t(c)];
            wrap.replaceLast = c;
            const auto fullColumn = [&](const tLineRec& l) {
                return l.left <= layoutRect.left + 2 && l.right >= layoutRect.right - 2;
            };
            // Both lines must span the column, because a narrower one stands beside a floating
            // picture and the lines after it may still change with that picture.
            if (line.start > recalcEnd && fullColumn(line) && fullColumn(old)) {
                wrap.done = 1;
                // A new bottom of 340 against an old one of 320 moves the kept lines, and the
                // objects on them, down by 20.
                const int32_t d = line.bottom - old.bottom;
                if (d != 0 && c + 1 < oldCount) {
                    wrap.shiftedTop = lineArray[size_t(c + 1)].top + d;
                    for (int32_t k = c + 1; k < oldCount; ++k) {
                        lineArray[size_t(k)].top += d;
                        lineArray[size_t(k)].bottom += d;
                    }
                    ShiftObjectsFrom(lineArray[size_t(c + 1)].start, d);
                }
            }
            ++c;
        }
        // Old lines starting at or before the new one are replaced. With old starts 40 and 60 and
        // a new line at 45, the line at 40 goes and the one at 60 stays for now.
        while (c < oldCount && (wrap.atEnd || lineArray[size_t(c)].start <= line.start)) {
            wrap.replaceLast = c;
            ++c;
        }
    }
    if (line.start >= textLength) {
        wrap.done = 1;
        wrap.oldCursor = oldCount;
        wrap.replaceLast = oldCount - 1;
    }
}

// Moves objects whose run ends after `offset`. CLInsertLine passes the start of the first kept
// line, so objects on replaced lines keep the place that CLEmitALine gave them.
void CDocEditPane::ShiftObjectsFrom(int32_t offset, int32_t delta) {
    int32_t start = 0;
    for (CStyleRun* r = styleManager.FirstRun(); r; start += r->length, r = r->next) {
        if (start + r->length <= offset || !r->object) continue;
        tLongRect rect = r->object->rect;
        rect.top += delta;
        rect.bottom += delta;
        r->object->SetObjRect(&rect);
    }
}

void CDocEditPane::CLMergeLineArrays(tWrapState& wrap) {
    if (!wrap.incremental) {
        lineArray.swap(wrap.newLines);
        return;
    }
    const int32_t first = wrap.replaceFirst;
    // A last index of first - 1 is an empty range, so nothing is erased and the new lines are
    // purely inserted.
    const int32_t last = std::max(wrap.replaceLast, first - 1);
    lineArray.erase(lineArray.begin() + first, lineArray.begin() + std::min<int32_t>(last + 1, int32_t(lineArray.size())));
    lineArray.insert(lineArray.begin() + first, wrap.newLines.begin(), wrap.newLines.end());
}

// Numbers the lines within their paragraphs, marks paragraph ends and derives the document height.
// It reads the other flags and tops and bottoms, so it has to run after these change.
void CDocEditPane::CLIndexLineArray() {
    int32_t count = 0;
    int32_t bottom = 0;
    for (size_t i = 0; i < lineArray.size(); ++i) {
        tLineRec& l = lineArray[i];
        // Cleared first, because the test below takes a remaining flag as the end of a paragraph,
        // and an old mark would count as one.
        l.flags &= uint16_t(~kLineParaEnd);
        l.paraLine = count++;
        if (l.flags) {
            l.flags |= kLineParaEnd;
            count = 0;
            // A flagged line without a hard return, such as one holding an object, is a paragraph
            // of its own: it gets number 0 and the line before it ends its paragraph.
            if (!(l.flags & kLineHardReturn)) {
                l.paraLine = 0;
                if (i > 0) lineArray[i - 1].flags |= kLineParaEnd;
            }
        }
        // The largest bottom is taken, not the last, since a floating picture may reach below the
        // lines beside it.
        bottom = std::max(bottom, l.bottom);
    }
    bottomsInOrder = std::is_sorted(lineArray.begin(), lineArray.end(),
                                    [](const tLineRec& a, const tLineRec& b) { return a.bottom < b.bottom; });
    docHeight = bottom;
    if (viewMode != kViewNormal && pageHeight > 0) {
        // In page modes the height extends to the bottom of the last page. One is taken off so
        // that a line ending exactly on a page edge does not bring in another page.
        tLongPoint p{std::max(bottom - 1, 0), 0};
        tLongRect page;
        GetEnclosingPageRect(&p, &page);
        docHeight = page.bottom;
    }
}

// Does the work of CLIndexLineArray for a changed stretch only. `first` is the first new line and
// `settled` the first kept line after them. It falls back to the full pass in page modes, at the
// start of the document, or when the bottoms are not in order.
void CDocEditPane::CLIndexLinesFrom(int32_t first, int32_t settled) {
    const int32_t total = int32_t(lineArray.size());
    if (!bottomsInOrder || viewMode != kViewNormal || first <= 0 || first > total) {
        CLIndexLineArray();
        return;
    }
    settled = std::clamp(settled, first, total);
    // Lines stand one below the other unless a picture floats beside them:
    // while every bottom is at or below the one before, the last line's bottom
    // is the document's height. The lines before `first` and from `settled` on
    // kept their order among themselves; the new ones are checked here.
    for (int32_t i = first; i <= settled && i < total; ++i)
        if (lineArray[size_t(i)].bottom < lineArray[size_t(i - 1)].bottom) {
            CLIndexLineArray();
            return;
        }
    // The numbering goes on from the line before the new ones (whose paragraph
    // end depends on the first new line) until it meets a settled line that
    // already has the number it would get.
    int32_t i = first - 1;
    int32_t count = 0;
    if (i > 0) {
        const tLineRec& before = lineArray[size_t(i - 1)];
        // Picks up the count from the line before: 0 after the end of a paragraph, else one more
        // than its number.
        count = (before.flags & ~kLineParaEnd) ? 0 : before.paraLine + 1;
    }
    for (; i < total; ++i) {
        tLineRec& l = lineArray[size_t(i)];
        const uint16_t own = uint16_t(l.flags & ~kLineParaEnd);
        const bool joins = own && !(own & kLineHardReturn);
        // From a kept line that already has its right number, the rest would come out unchanged.
        // The first kept line itself is still renumbered.
        if (i - 1 >= settled && l.paraLine == (joins ? 0 : count)) {
            // The previous line lost its mark when it was renumbered, so it is set again before
            // stopping.
            if (joins) lineArray[size_t(i - 1)].flags |= kLineParaEnd;
            break;
        }
        l.flags = own;
        l.paraLine = count++;
        if (own) {
            l.flags |= kLineParaEnd;
            count = 0;
            if (joins) {
                l.paraLine = 0;
                if (i > 0) lineArray[size_t(i - 1)].flags |= kLineParaEnd;
            }
        }
    }
    docHeight = std::max(lineArray.back().bottom, 0);
}

// Moves lines that cross the usable bottom of a page, and the object records on them, down to the
// next page. The partial form starts one line before the given range and may run past its end; on
// return the range covers the lines that moved, or is unchanged if none did.
void CDocEditPane::CLRepaginateLineArray(std::vector<tLineRec>& lines, int32_t* first, int32_t* count,
                                         std::vector<tObjPlaceRec>& places, int partial) {
    if (viewMode == kViewNormal || pageHeight <= 0 || lines.empty()) return;
    RECT margins;
    docProps.GetMargins(&margins);
    const int32_t from = partial ? std::max(*first - 1, 0) : 0;
    const int32_t stopAfter = partial ? *first + *count : int32_t(lines.size());
    tLongPoint p{lines[size_t(from)].top - 1, 0};
    const int32_t a = pagePadding.top - 6;
    p.v = std::max(p.v, a);
    // Snaps down to the top of the page holding the point. With a at 4, a page height of 800 and a
    // point at 1700, two whole pages fit and the page top is 1604.
    int32_t pageTop = a + pageHeight * ((p.v - a) / pageHeight);
    int32_t usableBottom = pageTop + pageHeight - margins.bottom;
    int32_t shift = 0;
    int32_t changedFirst = -1, changedLast = -1;
    for (int32_t i = from; i < int32_t(lines.size()); ++i) {
        tLineRec& l = lines[size_t(i)];
        const bool wasPageStart = (l.flags & kLinePageStart) != 0;
        // Padding left by an earlier pagination shows up as a rectangle taller than the line's
        // height. It is taken out first, also from the ascent and the running shift, or it would
        // add up with each pass.
        const int32_t pad = l.bottom - l.height - l.top;
        if (pad > 0) l.ascent -= pad;
        const int32_t lineEnd = i + 1 < int32_t(lines.size()) ? lines[size_t(i + 1)].start : textLength;
        const int32_t oldTop = l.top;
        l.top += shift;
        l.bottom = l.top + l.height;
        l.flags &= uint16_t(~kLinePageStart);
        shift -= std::max(pad, 0);
        if ((l.flags & kLinePageBreak) || l.bottom > usableBottom) {
            // With a usable bottom of 2332, a line at 2320 of height 20 and a padding of 78, the
            // line moves by 12, now spans 2332 to 2430, and the lines after it shift by 90. The
            // padding is left out of the height so that the next pass can find it.
            const int32_t moved = usableBottom - l.top;
            const int32_t linePad = ((l.flags & kLinePageBreak) || l.start == 0) ? 0 : margins.top + 6;
            l.top = usableBottom;
            l.bottom += moved + linePad;
            l.ascent += linePad;
            shift += moved + linePad;
            if (!(l.flags & kLinePageBreak)) l.flags |= kLinePageStart;
            pageTop += pageHeight;
            usableBottom += pageHeight;
        }
        const int32_t lineShift = l.top - oldTop;
        if (lineShift != 0)
            for (tObjPlaceRec& r : places)
                if (r.offset >= l.start && r.offset < lineEnd) {
                    r.newRect.top += lineShift;
                    r.newRect.bottom += lineShift;
                }
        if (shift != 0) {
            if (changedFirst < 0) changedFirst = i;
            changedLast = i;
        }
        // Past the changed range, with no shift left and the same page-start state as before, the
        // following lines would come out as they are.
        if (partial && i > stopAfter && shift == 0 && wasPageStart == ((l.flags & kLinePageStart) != 0)) break;
    }
    if (changedFirst >= 0) {
        *first = changedFirst;
        *count = changedLast - changedFirst + 1;
    }
}

// Invalidates only the part of the rectangle inside the visible area, and does nothing when that
// part is empty.
void CDocEditPane::InvalTraced(const char* what, const tLongRect& rect) {
    tLongRect visible, clipped;
    GetScrollDocRect(&visible);
    if (!SectLongRect(&rect, &visible, &clipped) || clipped.bottom <= clipped.top) return;
    if (traceRects)
        std::printf("%s TLBR:%ld %ld %ld %ld\n", what, long(clipped.top), long(clipped.left), long(clipped.bottom),
                    long(clipped.right));
    InvalDocRect(&clipped);
}

// Decides what to repaint by comparing new lines with old ones, so the comparison must be finished
// before the merge overwrites the old lines. A full layout skips it and repaints the whole pane.
void CDocEditPane::CLInvalAndMerge(tWrapState& wrap) {
    if (!wrap.incremental) {
        CLMergeLineArrays(wrap);
        if (wrap.pageModes) {
            int32_t first = 0, count = int32_t(lineArray.size());
            CLIndexLineArray();
            CLRepaginateLineArray(lineArray, &first, &count, wrap.places, 0);
        }
        CLIndexLineArray();
        CLReValidateObjects(wrap);
        if (!offscreen) Inval();
        return;
    }
    // Leading and trailing new lines equal to the old ones they replace are not repainted.
    const int32_t oldFirst = wrap.replaceFirst;
    const int32_t oldCount = std::max(wrap.replaceLast - wrap.replaceFirst + 1, 0);
    const int32_t newCount = int32_t(wrap.newLines.size());
    const bool lost = newCount < oldCount;
    int32_t lead = 0;
    const int32_t oldTotal = int32_t(lineArray.size());
    while (lead < newCount && lead < oldCount) {
        const tLineRec& n = wrap.newLines[size_t(lead)];
        const tLineRec& o = lineArray[size_t(oldFirst + lead)];
        const int32_t newNext = lead + 1 < newCount ? wrap.newLines[size_t(lead + 1)].start : textLength;
        const int32_t oldNext = oldFirst + lead + 1 < oldTotal ? lineArray[size_t(oldFirst + lead + 1)].start : textLength;
        const tLongRect nr = n.Rect(), orr = o.Rect();
        // The line must end before the update start as well: an unchanged rectangle does not prove
        // that its text or style is unchanged.
        if (!(newNext < updateStart && n.start == o.start && newNext == oldNext && SameLongRect(&nr, &orr))) break;
        ++lead;
    }
    int32_t trail = 0;
    // The limits leave out the leading lines, so that no line is counted at both ends.
    while (trail < newCount - lead && trail < oldCount - lead) {
        const tLineRec& n = wrap.newLines[size_t(newCount - 1 - trail)];
        const tLineRec& o = lineArray[size_t(oldFirst + oldCount - 1 - trail)];
        const tLongRect nr = n.Rect(), orr = o.Rect();
        if (!(n.start > updateEnd && n.start == o.start && SameLongRect(&nr, &orr))) break;
        ++trail;
    }
    const bool reachedEnd = wrap.replaceLast >= int32_t(lineArray.size()) - 1;
    // How the first changed line is repainted: 0 from the update start on,
    // 1 from where its old and new versions begin to differ in length, 2 whole,
    // 3 whole across the full column.
    int mode = 2;
    int32_t repaintStart = -1;
    if (lead < newCount && lead < oldCount) {
        const tLineRec& n = wrap.newLines[size_t(lead)];
        const tLineRec& o = lineArray[size_t(oldFirst + lead)];
        const int32_t newNext = lead + 1 < newCount ? wrap.newLines[size_t(lead + 1)].start : textLength;
        const int32_t oldNext =
            oldFirst + lead + 1 < oldTotal ? lineArray[size_t(oldFirst + lead + 1)].start : textLength;
        const int32_t newLength = newNext - n.start, oldLength = oldNext - o.start;
        if (newLength != oldLength) {
            mode = 1;
            // A line starting at 100 that went from 34 bytes to 30 is repainted from 130, since
            // what comes before is unchanged unless the update range begins earlier.
            repaintStart = n.start + std::min(newLength, oldLength);
        }
        if (n.start <= updateStart && newNext >= updateStart && (newLength == oldLength || updateStart < repaintStart)) {
            mode = 0;
            repaintStart = updateStart;
        }
        const tLongRect nr = n.Rect(), orr = o.Rect();
        // A change of place or size, a justified shift or a floating picture can move the whole
        // line, so a partial repaint would leave old text behind.
        if (!SameLongRect(&nr, &orr) || n.shift != 0 || (n.flags & kLineFloatPict)) mode = 2;
        if (n.indentSum != o.indentSum) mode = 3;
    }
    CLMergeLineArrays(wrap);
    int32_t changedFirst = oldFirst + lead;
    int32_t changedCount = std::max(newCount - lead - trail, 0);
    if (wrap.pageModes) {
        CLIndexLineArray();
        int32_t f = changedFirst, c = changedCount;
        CLRepaginateLineArray(lineArray, &f, &c, wrap.places, 1);
        // Pagination may move lines outside the edited stretch, so the repaint range becomes the
        // union of both.
        const int32_t end = std::max(changedFirst + changedCount, f + c);
        changedFirst = std::min(changedFirst, f);
        changedCount = end - changedFirst;
        CLIndexLineArray();
    } else {
        CLIndexLinesFrom(oldFirst, oldFirst + newCount);
    }
    tLongRect visible;
    GetScrollDocRect(&visible);
    int32_t lastBottom = -1;
    const int32_t total = int32_t(lineArray.size());
    for (int32_t i = changedFirst; i < changedFirst + changedCount && i < total; ++i) {
        const tLineRec& l = lineArray[size_t(i)];
        if (l.top >= visible.bottom) break;
        // Space between two lines, for example where text was moved below a picture, belongs to
        // neither rectangle and is repainted separately.
        if (i > 0 && lineArray[size_t(i - 1)].bottom < l.top) {
            tLongRect gap{lineArray[size_t(i - 1)].bottom, layoutRect.left, l.top, layoutRect.right};
            InvalTraced("Inval Dead Space", gap);
        }
        tLongRect r = l.Rect();
        const bool lastLine = i == total - 1;
        // With the next line entirely below, nothing stands beside this one and the full column
        // can be repainted; otherwise the line keeps to its own rectangle.
        const bool noOverlap = i + 1 < total && lineArray[size_t(i + 1)].top >= l.bottom;
        if (lastLine || noOverlap || mode == 3) {
            r.left = layoutRect.left;
            r.right = layoutRect.right;
        }
        if (i == changedFirst && (mode == 0 || mode == 1) && viewMode <= kViewPageLayout) {
            // The text before the repaint start did not change.
            tSelectInfo from;
            from.Reset();
            // Needs the merged and indexed lines to find the position. If the offset falls on
            // another line, the rectangle is left whole.
            if (OffsetToInfo(repaintStart, 0, &from) && from.line == i) r.left = std::max(r.left, from.pointH - 2);
        }
        InvalTraced("Inval a line", r);
        lastBottom = std::max(lastBottom, l.bottom);
    }
    if (reachedEnd || lost || wrap.shiftedTop >= 0 || updateEnd >= textLength) {
        // Starts below the last repainted line, or at the first changed line if none was
        // repainted, and reaches the larger of the old and new heights. When a document shrinks
        // from 900 to 860, the strip that its old end covered is cleared too.
        int32_t top = lastBottom >= 0 ? lastBottom
                                      : (changedFirst < total ? lineArray[size_t(changedFirst)].top : docHeight);
        tLongRect below{top, layoutRect.left, std::max(wrap.oldDocHeight, docHeight), layoutRect.right};
        if (below.bottom > below.top) InvalTraced("Inval to bottom", below);
    }
    CLReValidateObjects(wrap);
    updateStart = kEmptyStart;
    updateEnd = 0;
}

void CDocEditPane::CLReValidateObjects(tWrapState& wrap) {
    for (tObjPlaceRec& rec : wrap.places) {
        if (SameLongRect(&rec.oldRect, &rec.newRect)) continue;
        // Set again because pagination changes the records after CLEmitALine has placed the
        // objects.
        rec.object->SetObjRect(&rec.newRect);
        if (offscreen) continue;
        // The repaint covers the spacing around the object less one: a spacing of 5 grows the
        // rectangle by 4 on each side.
        const int32_t h = rec.space > 0 ? rec.space - 1 : rec.space;
        tLongRect grown{rec.newRect.top - h, rec.newRect.left - h, rec.newRect.bottom + h, rec.newRect.right + h};
        InvalTraced("Invaling moved object @", grown);
    }
}
