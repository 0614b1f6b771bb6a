/*
 * Implements the core of the editing pane: setting up and tearing down the document, marking text
 * for layout, keeping the selection and caret, and finding text and word boundaries. After a
 * change to the text, UpdateStats must refresh the cached textLength, since reading, searching and
 * word breaking take their bounds from it. Changed ranges are then marked and CalcLines lays them
 * out. Selection changes come together in UpdateSelection, which redraws the difference and works
 * out the style and object selected. The caret stands for an empty selection, and a range is
 * highlighted or, without focus or activation, outlined.
 */
#include "editor/doceditpane.h"

#include "framework/windows/texteditime.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "document/docimage.h"
#include "document/stylemeasure.h"
#include "document/textmeasure.h"
#include "editor/docgeometry.h"
#include "editor/propertydialogs.h"
#include "editor/slideshow.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "platform/caret.h"
#include "platform/clock.h"
#include "platform/version.h"
#include "platform/winuser.h"

int32_t CDocEditPane::EditorCount = 0;
int32_t CDocEditPane::DoneStaticInit = 0;
// Not owned: set by the pane last initialised, focused or activated, and cleared by that pane's
// destructor.
CDocEditPane* CDocEditPane::pLastEditor = nullptr;

CDocEditPane::CDocEditPane(CGlobalPrefs* preferences) : CRegisteredPref(2000, 2407, preferences) {
    prefs = preferences;
    ++EditorCount;
    // The styles measure and draw through the platform's fonts unless a
    // measurer was chosen before.
    if (!gpDocTextMeasurer) {
        // Being a function static, the measurer is shared by later panes and outlives the one that
        // made it; the global is only a plain pointer to it.
        static std::unique_ptr<CDocTextMeasurer> gdi = NewGdiTextMeasurer();
        gpDocTextMeasurer = gdi.get();
    }
    styleManager.SetOwner(this);
    selObject = &text;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // When the call fails or the platform is not NT, the limits of 32000 and -32000 from the class
    // stay. The wide limits are symmetric and stop 63 short of the largest 32-bit value.
    if (GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        coordMax = 0x7FFFFFC0;
        coordMin = int32_t(0x80000040u);
    }
    // The default style has to be loaded before insertStyle and measureStyle are made from it
    // below.
    LoadDefaultStyle();
    LoadQuoteStyle();
    LoadLinkStyle();
    LoadDocDefaults(0);
    LoadSpellSettings();
    selStyle = &defaultStyle;
    insertStyle.CopyFromStyle(&defaultStyle);
    measureStyle = new CTextStyle(&defaultStyle);
    minLineWidth = CalcMinLineWidth();
    DoneStaticInit = 1;
    if (gpInputMethod) gpInputMethod->ForceEndComposition(0);
    editPrivs = 7;
    openingState = 2;
    mEditable = 1;
    selAnchor.Reset();
    selActive.Reset();
    infoCache.Reset();
}

CDocEditPane::~CDocEditPane() {
    if (EditorCount > 0) --EditorCount;
    DisposeForms(1);
    if (slideshow) {
        CProjector* projector = slideshow;
        // The member is cleared first, so code that asks for the slideshow while it closes finds
        // none.
        slideshow = nullptr;
        projector->CloseAndDelete();
    }
    delete measureStyle;
    measureStyle = nullptr;
    // Undo records hold counted references to the document's images: they go
    // before the images do.
    undoer.DisposeActions(1);
    styleManager.DisposeDataTables();
    // The document properties let go of the background picture before the loop deletes the images.
    docProps.SetBGImage(nullptr);
    while (images) {
        CDocImage* next = images->next;
        delete images;
        images = next;
    }
    if (pLastEditor == this) pLastEditor = nullptr;
}

int CDocEditPane::IDocEditPane(int id, RECT* rect, CView* view, CCommandHandler* handler) {
    int result = IPane(id, rect, view, handler);
    RECT scroll;
    GetScrollRect(&scroll);
    // Leaves 2 pixels on the left and the scroll bar's width plus 1 on the right: a rectangle from
    // 0 to 400 with a 17-pixel bar gives 2 to 382, a column 380 wide.
    scroll.left += 2;
    scroll.right -= GetSystemMetrics(SM_CXVSCROLL) + 1;
    const int32_t w = scroll.right - scroll.left, h = scroll.bottom - scroll.top;
    RECT origin{0, 0, w, h};
    PaneRectToDocRect(&origin, &layoutRect);
    // Layout needs the column just stored in layoutRect, and the selection is set last, once there
    // are lines to place it on.
    ReCalc();
    AdjustBounds();
    SetSelect(0, 0, 0, 0, 1);
    pLastEditor = this;
    return result;
}

// ---- The document model's questions ----

void CDocEditPane::GetSelection(int32_t* start, int32_t* end) {
    // The active end may lie before the anchor: anchor 9 and active 4 are reported as 4 and 9.
    // Either pointer may be null.
    int32_t a = selAnchor.offset, b = selActive.offset;
    if (start) *start = std::min(a, b);
    if (end) *end = std::max(a, b);
}

void CDocEditPane::GetSelection(long* start, long* end) {
    int32_t a, b;
    GetSelection(&a, &b);
    if (start) *start = a;
    if (end) *end = b;
}

void CDocEditPane::SetSelection(long start, long end) { SetSelect(int32_t(start), int32_t(end), 0, 0, 1); }

void CDocEditPane::RelayoutRange(int32_t start, int32_t end) {
    UpdateStats();
    SetRecalc(start, end);
    SetUpdate(start, end);
    CalcLines(1);
}

// Unlike RelayoutRange this only marks the range, so several changes can share one later
// CalcLines.
void CDocEditPane::RecalcRange(int32_t start, int32_t end) {
    UpdateStats();
    SetRecalc(start, end);
    SetUpdate(start, end);
}

// ---- Text ----

const char* CDocEditPane::LockText(uint8_t* state) const {
    int32_t blockStart = 0, blockLength = 0;
    // The block's start is not passed on: callers index the returned pointer by document offset,
    // which relies on one block beginning at 0. On null nothing was locked, and callers leave
    // without UnlockText.
    TQHandle h = text.GetTextHandle(&blockStart, &blockLength);
    if (!h) return nullptr;
    return static_cast<const char*>(TQLock(h, state));
}

void CDocEditPane::UnlockText(uint8_t state) const {
    int32_t blockStart = 0, blockLength = 0;
    TQHandle h = text.GetTextHandle(&blockStart, &blockLength);
    if (h) TQUnLock(h, state);
}

int32_t CDocEditPane::GetTextAtOffset(int32_t offset, char* buffer, int32_t count) const {
    if (offset < 0 || offset >= textLength || count < 0 || !buffer) return 0;
    // Cuts the count at the end of the text: with 10 bytes of text, 5 bytes asked for at offset 8
    // become 2.
    count = std::min(count, textLength - offset);
    return text.CopyTextBlock(buffer, offset, count);
}

int CDocEditPane::IsHardReturn(int32_t offset) const {
    char c = 0;
    return GetTextAtOffset(offset, &c, 1) == 1 && c == '\r';
}

void CDocEditPane::UpdateStats() {
    styleManager.UpdateStats();
    textLength = text.GetLength();
}

// Measures a single space as if it were an empty line of its own, at the pane's current scale.
int32_t CDocEditPane::GetTextHeight(const CStyle* style, int32_t* ascent) {
    if (!style || !(style->classFlags & kStyleFlagText)) style = &defaultStyle;
    tMeasureParams mp;
    FillMeasure(&mp);
    static const char kSpace[] = " ";
    mp.text = kSpace;
    mp.pieceOffset = 0;
    mp.lineTextOffset = 0;
    mp.lineStartOffset = 0;
    mp.length = 1;
    mp.width = layoutRect.right - layoutRect.left;
    mp.lineWidth = layoutRect.right - layoutRect.left;
    mp.lineEmpty = 1;
    CFontDef scratchFont;
    mp.fontCache = &scratchFont;
    const_cast<CStyle*>(style)->Measure(nullptr, &mp);
    int32_t height = mp.lineHeight;
    if (style->ClassID() == kClassTextStyle) {
        auto* t = static_cast<const CTextStyle*>(style);
        // Takes the extra line spacing back out, scaled like the rest and truncated: 5 pixels at
        // 150 percent remove 7.
        if (t->GetLineSpacingPixels() > 0) height -= int32_t(ScaleCoordinate(t->GetLineSpacingPixels()));
    }
    if (ascent) *ascent = mp.ascent;
    return height;
}

void CDocEditPane::FillMeasure(tMeasureParams* mp) {
    mp->pane = this;
    mp->styleManager = &styleManager;
    mp->scratchStyle = measureStyle;
    mp->scale = scale;
    mp->editable = IsEditable();
    mp->viewMode = viewMode;
    RECT margins;
    docProps.GetMargins(&margins);
    mp->leftMargin = margins.left;
    mp->rightMargin = margins.right;
    mp->lineWidth = layoutRect.right - layoutRect.left;
}

// ---- Privileges ----

void CDocEditPane::SetEditPrivs(uint16_t privs) {
    // Stored before SetEditable runs, so that the editable bit already agrees there and the other
    // bits survive. Passing 6 to an editable pane turns editing off and keeps 6.
    editPrivs = privs;
    if ((privs & 1) != (IsEditable() ? 1 : 0)) SetEditable(privs & 1);
}

void CDocEditPane::SetEditable(int on) {
    CEditor::SetEditable(on);
    // Keeps bit 0 in step when SetEditable is called directly: turning editing off changes 7 to 6.
    if ((editPrivs & 1) != (on ? 1 : 0)) editPrivs = uint16_t(on ? (editPrivs | 1) : (editPrivs & ~1));
    // Labels and page breaks show differently while editing.
    int32_t start = 0;
    for (CStyleRun* r = styleManager.FirstRun(); r; start += r->length, r = r->next) {
        int32_t id = r->style ? r->style->ClassID() : 0;
        if (id == kClassPageBreakStyle || id == kClassMarkerStyle) {
            SetRecalc(start, start + r->length);
            SetUpdate(start, start + r->length);
        }
    }
    // At rest recalcStart is huge and recalcEnd is 0, so this holds only when a range has been
    // marked.
    if (recalcStart <= recalcEnd) {
        CalcLines(1);
        AdjustBounds();
    }
}

// The offsets stay; only the positions worked out for them are dropped, and ModifyCaret computes
// the active one again when it needs it.
void CDocEditPane::LayoutChanged() {
    selAnchor.Invalidate();
    selActive.Invalidate();
    infoCache.Invalidate();
}

// ---- Focus and activation ----

void CDocEditPane::GotFocus() {
    CEditor::GotFocus();
    if (selActive.offset == selAnchor.offset) ModifyCaret(kCaretShow);
    // Highlighting needs both focus and activation. Activate makes the mirrored test, so whichever
    // of the two comes second restores the highlight.
    if (selOutlined && IsActive()) OutlineSelection(0);
    // Caret times count units of 16 ms, so the first blink is due after about 480 ms.
    caretDueTick = GetTickCount() / 16 + 30;
    pLastEditor = this;
}

void CDocEditPane::Activate() {
    CEditor::Activate();
    if (selActive.offset == selAnchor.offset) ModifyCaret(kCaretShow);
    if (selOutlined && IAmFocus()) OutlineSelection(0);
    pLastEditor = this;
}

void CDocEditPane::LostFocus() {
    CEditor::LostFocus();
    LoseHighlight();
}

void CDocEditPane::Deactivate() {
    CEditor::Deactivate();
    LoseHighlight();
}

void CDocEditPane::LoseHighlight() {
    if (selActive.offset == selAnchor.offset) ModifyCaret(kCaretHide);
    // Losing focus and being deactivated both lead here; the second call finds the work done.
    if (selOutlined) return;
    // The highlight goes; its outline stands in for it.
    selOutlined = 1;
    if (selActive.offset == selAnchor.offset) return;
    ReDrawSelection(0);
    OutlineSelection(1);
}

// ---- Selection and caret ----

void CDocEditPane::UpdateSelection(const tSelectInfo* active, const tSelectInfo* anchor, int redraw) {
    const tSelectInfo oldActive = selActive, oldAnchor = selAnchor;
    // The old caret must be hidden before selActive is overwritten, because ModifyCaret takes the
    // place to erase from it.
    if (oldActive.offset == oldAnchor.offset && caretShown &&
        (active->offset != oldActive.offset || active->eolSense != oldActive.eolSense ||
         anchor->offset != oldAnchor.offset))
        ModifyCaret(kCaretHide);
    selActive = *active;
    selAnchor = *anchor;
    if (redraw) OptimalReDraw(&oldActive, &oldAnchor, &selActive, &selAnchor);
    if (redraw && selActive.offset == selAnchor.offset) ModifyCaret(kCaretShow);
    // These defaults remain when no run is found, so neither pointer is left on the previous
    // selection's style or object.
    selStyle = &defaultStyle;
    selObject = &text;
    int32_t lo = std::min(selActive.offset, selAnchor.offset), hi = std::max(selActive.offset, selAnchor.offset);
    int32_t runStart = 0;
    if (lo == hi) {
        // Between two runs insertAfterBoundary decides which one gives the caret its style; a
        // range passes 1 instead.
        CStyleRun* r = styleManager.RunFromOffset(lo, insertAfterBoundary, &runStart);
        if (r && r->style) selStyle = r->style;
    } else {
        CStyleRun* r = styleManager.RunFromOffset(lo, 1, &runStart);
        if (r && r->style) selStyle = r->style;
        // An object counts as selected only when its run covers the range to the end: a run of 5
        // at offset 10 matches 10 to 15 but not 10 to 16.
        if (r && r->object && runStart + r->length >= hi) selObject = r->object;
    }
    // The host's ruler and control bar follow the selection.
    if (ruler || controlBar) UpdateEditorControls();
}

void CDocEditPane::ResetCaretBlinkTimer() { caretDueTick = GetTickCount() / 16 + GetCaretBlinkTime() / 16; }

void CDocEditPane::ModifyCaret(tCaretModify kind) {
    // A blink inverts the present state; show and hide return early when nothing would change.
    int32_t want = kind == kCaretShow ? 1 : kind == kCaretHide ? 0 : !caretShown;
    if (kind == kCaretShow && caretShown) return;
    if (kind == kCaretHide && !caretShown) return;
    if (kind == kCaretShow) ResetCaretBlinkTimer();
    // A range has no caret to draw, so only the flag is recorded.
    if (selActive.offset != selAnchor.offset) {
        caretShown = want;
        return;
    }
    // Only the focused pane of the active window shows a caret; hiding is
    // always carried out.
    if (want && !(IAmFocus() && IsActive())) return;
    if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
    if (want)
        ShowCaret(&selActive);
    else
        HideCaret(&selActive);
}

long CDocEditPane::Idle() {
    const uint32_t now = GetTickCount() / 16;
    // The signed difference is negative before the due time: now 100 and due 130 give -30, and
    // nothing blinks.
    if (!offscreen && !caretSuppressed && int32_t(now - caretDueTick) >= 0) {
        ModifyCaret(kCaretBlink);
        ResetCaretBlinkTimer();
    }
    return 10;
}

// ---- Searching ----

long CDocEditPane::FindOffset(const unsigned char* pattern, long start) {
    // Byte 0 of the pattern is its length and the text follows, so an empty pattern never matches.
    if (!pattern || pattern[0] == 0 || start < 0 || start >= textLength) return -1;
    uint8_t state = 0;
    const char* t = LockText(&state);
    if (!t) return -1;
    const auto same = [](char a, unsigned char b) {
        // The casts matter: toupper is undefined for negative values, which a signed char above
        // 127 would give.
        return std::toupper(static_cast<unsigned char>(a)) == std::toupper(b);
    };
    const char* end = t + textLength;
    const char* at = std::search(t + start, end, pattern + 1, pattern + 1 + pattern[0], same);
    const long found = at == end ? -1 : long(at - t);
    UnlockText(state);
    return found;
}

long CDocEditPane::Find(unsigned char* pattern, long flags) {
    const long found = FindOffset(pattern, (flags & 0x1) ? selActive.offset : 0);
    if (found < 0) return 0;
    // The active end goes after the match, so repeated searches move on: 3 letters found at 20
    // select 20 to 23, and the next search starts at 23.
    SetSelect(int32_t(found), int32_t(found + pattern[0]), 0, 0, 1);
    if (GetWindHnd()) ShiftIntoView(nullptr, 1);
    return 1;
}

// ---- Words ----

namespace {
// Bytes from 0x80 up count as letters, so accented characters do not split a word.
bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '\'' || c >= 0x80; }
}  // namespace

// Returns the end of the stretch of like bytes at pos: in "ab cd", 0 gives 2 and 2 gives 3. With
// wordsOnly punctuation forms its own class; without it, punctuation belongs to the words.
int32_t CDocEditPane::FindWord(const char* bytes, int32_t length, int32_t pos, int wordsOnly) {
    if (!bytes || pos >= length - 1) return length;
    const int32_t from = pos;
    auto cls = [&](unsigned char c) {
        if (c == ' ') return 0;
        if (wordsOnly) return IsWordByte(c) ? 1 : 2;
        return c >= 32 ? 1 : 2;
    };
    const int kind = cls(static_cast<unsigned char>(bytes[pos]));
    if (kind != 2)
        while (pos < length && cls(static_cast<unsigned char>(bytes[pos])) == kind) ++pos;
    // Class 2 bytes are stepped over one at a time, so each one is a stop of its own.
    if (pos == from) ++pos;
    return std::min(pos, length);
}

// The mirror of FindWord: in "ab cd", 5 gives 3 and 3 gives 2.
int32_t CDocEditPane::FindPrevWord(const char* bytes, int32_t pos, int wordsOnly) {
    if (!bytes || pos < 2) return 0;
    auto cls = [&](unsigned char c) {
        if (c == ' ') return 0;
        if (wordsOnly) return IsWordByte(c) ? 1 : 2;
        return c >= 32 ? 1 : 2;
    };
    const int32_t from = pos;
    const char* p = TQPrevChar(bytes, bytes + pos);
    const int kind = cls(static_cast<unsigned char>(*p));
    if (kind != 2) {
        while (p > bytes) {
            const char* q = TQPrevChar(bytes, p);
            if (cls(static_cast<unsigned char>(*q)) != kind) break;
            p = q;
        }
    }
    int32_t result = int32_t(p - bytes);
    // Guarantees a result below pos, which the backward loop in FindWordBreak needs in order to
    // end.
    if (result == from) result = from - 1;
    return result;
}

void CDocEditPane::FindWordBreak(int32_t* offset, int backwards, int skipSpaces, int wordsOnly) {
    if (!offset) return;
    uint8_t state = 0;
    const char* t = LockText(&state);
    if (!t) return;
    int32_t o = std::clamp(*offset, 0, textLength);
    auto isBlank = [](char c) { return c == '\t' || c == '\f' || c == '\r' || c == ' '; };
    if (backwards) {
        if (!skipSpaces && o > 0 && o < textLength && isBlank(t[o - 1]) && !isBlank(t[o])) {
            // Already at a word start.
        } else if (!skipSpaces) {
            o = FindPrevWord(t, o, wordsOnly);
        } else {
            // Repeats while it lands on a space, so in "ab cd" offset 3 passes 2 and ends at 0.
            do {
                o = FindPrevWord(t, o, wordsOnly);
            } while (o > 0 && t[o] == ' ');
        }
    } else if (skipSpaces) {
        // Goes on while the byte just passed is a space, so it stops at the end of the next word:
        // in "ab cd", 2 passes 3 and ends at 5. Without skipSpaces it would stop at 3.
        do {
            o = FindWord(t, textLength, o, wordsOnly);
        } while (o < textLength && o > 0 && t[o - 1] == ' ');
    } else {
        o = FindWord(t, textLength, o, wordsOnly);
    }
    UnlockText(state);
    *offset = o;
}
