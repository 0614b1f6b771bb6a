// The editing pane's mouse and keyboard: single, double and triple clicks,
// extending with Shift, dragging the selection, link and object clicks,
// automatic scrolling while the button is down, and the keys.
#include <algorithm>
#include <cstdlib>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "framework/windows/texteditime.h"
#include "editor/edithost.h"
#include "foundation/sysservices.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/fwtypes.h"
#include "framework/windows/win.h"
#include "platform/winuser.h"

// Click compares each plain press with this position and with the time below to decide whether it
// continues a double or triple click. The code here only reads the two values.
extern POINT gMouseUpPt;
extern long gMouseUpTime;

namespace {

// The character code of Ctrl+Q. It is a prefix: DoKeyDown remembers it in lastKeyState and takes
// the next character as a debug command.
constexpr int kCtrlQ = 17;
// Key codes that reach DoKeyDown as keys.
enum : int {
    // These are Windows virtual-key codes, not characters. The ranges overlap: 37 is the Left
    // arrow as a key but '%' as a character. DoKeyDown therefore takes the two in separate
    // arguments and compares these names mainly with the key.
    kKeyBack = 8,
    kKeyTab = 9,
    kKeyReturn = 13,
    kKeyEscape = 27,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
};

// Waits for the next input while the button is down.
void LetInputArrive() {
    // PM_NOREMOVE leaves the message in the queue, so nothing is lost to the normal message loop.
    // The result doesn't matter; the call is made for its effect on pending input.
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
}

}  // namespace

// DoKeyDown and Click both run this before they read the selection, so whatever these calls change
// is already settled when the offsets are fetched.
void CDocEditPane::PrepareForUserEvent() {
    if (gpInputMethod) gpInputMethod->ForceEndComposition(1);
    if (slideshow) HandleSlideCommand(724);
    DisposeForms(0);
    ClearFindMatch();
    pLastEditor = this;
    if (selOutlined) OutlineSelection(0);
}

// Takes the next queued character for this window so that DoKeyDown can insert fast typing in one
// batch. Only the very next message is considered, so a different message in front ends the batch
// and input keeps its order. On 0, *out is untouched and the message stays queued.
int CDocEditPane::GetNextTextKey(unsigned char* out) {
    const HWND hwnd = GetWindHnd();
    if (!hwnd || !out) return 0;
    MSG m;
    if (!PeekMessageA(&m, hwnd, 0, 0, PM_NOREMOVE) || m.message != WM_CHAR) return 0;
    const unsigned c = unsigned(m.wParam) & 0xFF;
    // Control characters other than tab and return are refused here and left in the queue, because
    // they need the separate handling in DoKeyDown.
    if (c != '\t' && c != '\r' && c < 32) return 0;
    PeekMessageA(&m, hwnd, WM_CHAR, WM_CHAR, PM_REMOVE);
    *out = uint8_t(c);
    return 1;
}

// ---------------------------------------------------------------------------
// Keys

void CDocEditPane::DoKeyDown(char chSigned, char keySigned) {
    // A plain char is signed here, so the byte 0xE9 would arrive as -23 and be dropped by the "ch
    // < 32" test below. Going through uint8_t makes it 233.
    const int ch = uint8_t(chSigned), key = uint8_t(keySigned);
    PrepareForUserEvent();
    lastKeyCode = key ? key : ch;
    // The prefix lasts for one character: it is cleared before the switch, so Ctrl+Q then 'l'
    // dumps the lines and a second 'l' is typed. A key without a character (ch is 0) leaves it
    // armed. Letters with no command fall out of the switch and are treated as ordinary input.
    if (lastKeyState == kCtrlQ && ch) {
        lastKeyState = 0;
        switch (ch) {
            case kCtrlQ: case 'q':
                TQDebugStr("Dump l)ines s)tyles r)uns nu)mspecs rev)isions f)onts\nob)jects i)mages in)vals w)rap all "
                           "o)ffscreen tex)t d)ebug fp)utest\n");
                return;
            case 'd': trace = !trace; return;
            case 'n': traceRects = !traceRects; return;
            case 'o': offscreen = !offscreen; return;
            case 'u': case 'v': return;
            case 'b': DumpObjects(); return;
            case 'f': DumpFonts(); return;
            case 'i': DumpImages(); return;
            case 'l': DumpLines(); return;
            case 'r': DumpRuns(); return;
            case 's': DumpStyles(); return;
            case 'x': DumpTheText(); return;
            case 'p': TQFlopTest(); return;
            case 'w':
                ReCalc();
                Inval();
                return;
            default: break;  // handled as a normal key
        }
    }
    if (ch == kCtrlQ) {
        lastKeyState = kCtrlQ;
        return;
    }
    const bool shift = gEvent.shift != 0, control = gEvent.control != 0;
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    // Run after an edit. The bounds are brought up to date before scrolling because the edit may
    // have changed the document's size, and UpdateWindow paints at once so the caret is shown over
    // the new text.
    auto viewFollows = [&] {
        AdjustBounds();
        ShiftIntoView(nullptr, 1);
        AdjustScroll();
        UpdateWindow(GetWindHnd());
        ModifyCaret(kCaretShow);
        ClearStatusMsg();
        UpdateEditorControls();
    };
    auto move = [&](int kind) {
        MoveCursor(kind, shift);
        ClearStatusMsg();
        UpdateEditorControls();
    };
    if (key) {
        switch (key) {
            case kKeyBack: {
                if (!CanEdit()) return;
                if (lo != hi) {
                    SmartClear(kActionClear);
                } else if (lo > 0) {
                    // With Control, FindWordBreak moves "from" back in place to a word boundary;
                    // otherwise it goes back one character and is then adjusted by
                    // NextSelectOffset. The range from..lo is removed, so the caret belongs at
                    // "from". At offset 0 with no selection nothing is deleted, but the view still
                    // follows.
                    int32_t from = lo;
                    if (control) FindWordBreak(&from, 1, 1, 1);
                    else from = NextSelectOffset(PrevCharOffset(lo), 0);
                    DeleteText(from, lo, kActionClear, 1);
                    SetSelect(from, from, 0, 0, 0);
                }
                viewFollows();
                return;
            }
            // 0x2E is the Delete key. It mirrors Backspace, but the removed text lies after the
            // caret, so the caret stays at lo.
            case 0x2E: {
                if (!CanEdit()) return;
                if (lo != hi) {
                    SmartClear(kActionClear);
                } else if (lo < textLength) {
                    int32_t to = lo;
                    if (control) FindWordBreak(&to, 0, 0, 1);
                    else to = NextSelectOffset(NextCharOffset(lo), 1);
                    DeleteText(lo, to, kActionClear, 1);
                    SetSelect(lo, lo, 0, 0, 0);
                }
                insertAfterBoundary = 0;
                viewFollows();
                return;
            }
            case kKeyTab:
                // Only Ctrl+Tab acts as a key. A plain Tab does its work when it arrives as
                // character 9 in the second half of this method.
                if (control) BossDoCommand(110);
                return;
            case kKeyReturn:
                if (shift && CanEdit()) {
                    if (lo != hi) SmartClear(kActionClear);
                    // SmartClear may remove more than the selected range, so the insertion offset
                    // is read again before the page break goes in.
                    GetSelection(&lo, &hi);
                    InsertBodyObject(kClassBodyPageBreak, lo, 1);
                    viewFollows();
                }
                return;
            case kKeyEscape:
                DoDialogCommand(724);
                return;
            case kKeyPageUp: move(control ? kMovePageUp : kMovePageUp); return;
            case kKeyPageDown: move(kMovePageDown); return;
            case kKeyEnd: move(control ? kMoveDocEnd : kMoveLineEnd); return;
            case kKeyHome: move(control ? kMoveDocStart : kMoveLineStart); return;
            case kKeyLeft: move(control ? kMovePrevWord : kMovePrevChar); return;
            case kKeyUp: move(control ? kMovePageUp : kMoveLineUp); return;
            case kKeyRight: move(control ? kMoveNextWord : kMoveNextChar); return;
            case kKeyDown: move(control ? kMovePageDown : kMoveLineDown); return;
            default: return;
        }
    }
    // Characters.
    if (ch == 0 || ch == 127) {
        CEditor::DoKeyDown(chSigned, keySigned);
        return;
    }
    if (ch == kKeyTab) {
        if (shift && lo == hi) return;
        if (CanEdit() && lo != hi) {
            // A selection that covers whole lines is indented instead.
            const tSelectInfo& first = selActive.offset == lo ? selActive : selAnchor;
            const size_t line = size_t(std::max(first.line, 0));
            // Tab indents when the selection begins at a line's start and reaches at least that
            // line's end. For a line from 40 to 60, selecting 40 to 60 or 40 to 90 indents, while
            // 40 to 50 is replaced by the tab. The active end may lie before or after the anchor,
            // so the end at lo supplies the line.
            if (line < lineArray.size() && lineArray[line].start == lo && hi >= LineEnd(line)) {
                DoCommand(shift ? 562 : 563);
                return;
            }
        }
        if (shift) return;
    } else if (ch == kKeyReturn && shift) {
        return;  // the key itself inserted the page break
    } else if (ch == kKeyBack || ch == kKeyEscape) {
        return;  // handled as keys
    } else if (ch < 32 && ch != kKeyReturn && ch != '\f') {
        return;
    }
    if (!CanEdit()) return;
    unsigned char typed[256];
    int n = 0;
    // The first character plus up to 254 queued ones go in with a single insertion and a single
    // update of the view, which keeps fast typing from repainting for each character.
    typed[n++] = uint8_t(ch);
    while (n < 255 && GetNextTextKey(&typed[n])) ++n;
    InsertUndoableTyping(typed, n, 1, kActionTyping);
    const uint8_t last = typed[n - 1];
    if (last == '\r' || last == '\f') {
        GetSelection(&lo, &hi);
        // After a return or form feed, the caret's offset is both the end of one line and the
        // start of the next. Clearing eolSense at both ends of the selection settles which is
        // meant, except where an object sits at that offset.
        if (!ObjectFromOffset(lo, nullptr, nullptr)) selActive.eolSense = selAnchor.eolSense = 0;
    }
    viewFollows();
}

// ---------------------------------------------------------------------------
// Mouse

void CDocEditPane::DragSelectedText(TQPoint where) {
    // The selection is not changed during the drag; the loop only tracks the pointer and scrolls
    // above or below the pane. The position at release decides: outside the pane, in a pane that
    // can't be edited, or where no text position is found, the drag has no effect.
    TQPoint now = where;
    while (TQStillDown()) {
        LetInputArrive();
        GetMousePos(&now);
        if (now.y < mPaneRect.top) ScrollWhileTracking(84);
        else if (now.y >= mPaneRect.bottom) ScrollWhileTracking(85);
    }
    if (now.x < mPaneRect.left || now.x >= mPaneRect.right || now.y < mPaneRect.top || now.y >= mPaneRect.bottom)
        return;
    tSelectInfo drop;
    if (!CanEdit() || !PointToInfo(now, &drop)) return;
    DragSelectionTo(drop.offset, gEvent.control ? 0 : 1);
}

void CDocEditPane::Click(TQPoint where) {
    UnPrepare();
    PrepareForUserEvent();
    Prepare();
    if (!IAmFocus()) BecomeFocus();
    pendingStyleSet = 0;
    insertAfterBoundary = 0;
    mouseTracking = 1;
    const bool right = gEvent.rightButton != 0;
    const bool shift = gEvent.shift != 0;
    // The click count: a series of presses close in time and place.
    if (right || shift) {
        clickCount = 0;
    } else {
        const long dt = gEvent.when - gMouseUpTime;
        const long dist = std::labs(gEvent.where.x - gMouseUpPt.x) + std::labs(gEvent.where.y - gMouseUpPt.y);
        // The time runs from the last release to this press, and the distance is horizontal plus
        // vertical: 2 and 2 still counts, 3 and 2 does not. clickCount is 0 for a single, 1 for a
        // double and 2 for a triple click; a fourth quick press starts again at 0.
        if (dt >= 0 && dt <= TQGetDblTime() && dist <= 4 && clickCount < 2 && gMouseUpTime != 0)
            ++clickCount;
        else
            clickCount = 0;
    }
    tSelectInfo point;
    if (!PointToInfo(where, &point)) {
        mouseTracking = 0;
        return;
    }
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    // A press inside the selection drags it.
    if (lo != hi && point.offset > lo && point.offset < hi) {
        if (right) {
            mouseTracking = 0;
            return;
        }
        if (TQMouseMoved()) {
            mouseTracking = 2;
            DragSelectedText(where);
            mouseTracking = 0;
            return;
        }
    }
    goalColumn = point.pointH;
    int32_t selStart = point.offset, selEnd = point.offset;
    enum { kNone, kLinkClick, kObjectClick } kind = kNone;
    int32_t linkStart = 0, linkEnd = 0;
    tLongRect linkRect;
    // Links respond to a plain click only in a pane that isn't editable; elsewhere the click has
    // to place the caret. An address found in the text is tried first, then a run whose style
    // carries the hyperlink attribute. The bottom test rejects a press below the link even if its
    // offset belongs to the link.
    if (!IsEditable()) {
        char url[2048] = {};
        int32_t us = 0, ue = 0;
        tLongPoint doc;
        PanePtToDocPt(&where, &doc);
        if (GetURLFromOffset(point.offset, url, sizeof url, &linkRect, &us, &ue, 0) && linkRect.bottom >= doc.v) {
            kind = kLinkClick;
            linkStart = selStart = us;
            linkEnd = selEnd = ue;
        } else {
            int32_t rs = 0;
            CStyleRun* run = styleManager.RunFromOffset(point.offset, 1, &rs);
            if (run && run->style && (run->style->attributes & kAttrHyperlinkText)) {
                kind = kLinkClick;
                linkStart = selStart = rs;
                linkEnd = selEnd = rs + run->length;
                // The run's rectangle: its part of the clicked line.
                tSelectInfo from, to;
                OffsetToInfo(rs, 0, &from);
                OffsetToInfo(rs + run->length, 1, &to);
                const tLineRec& line = lineArray[size_t(std::max(point.line, 0))];
                linkRect = tLongRect{line.top, from.line == point.line ? from.pointH : line.left, line.bottom,
                                     to.line == point.line ? to.pointH : line.right};
            }
        }
    }
    tLongPoint docPoint;
    PanePtToDocPt(&where, &docPoint);
    int32_t os = 0, oe = 0;
    CBodyObject* object = ObjectFromPoint(&docPoint, &os, &oe);
    // A link wins over an object, and an object over word and paragraph selection, so
    // double-clicking an object selects just the object.
    if (object && kind == kNone) {
        kind = kObjectClick;
        selStart = os;
        selEnd = oe;
    } else if (kind == kNone && clickCount == 1) {
        FindWordBreak(&selStart, 1, 0, 1);
        FindWordBreak(&selEnd, 0, 0, 1);
    } else if (kind == kNone && clickCount == 2) {
        GetParagraphBounds(&selStart, &selEnd);
    }
    const int32_t anchorOffset = shift ? selAnchor.offset : selStart;
    if (shift) {
        // Extending a selection never follows a link or opens an object. With the anchor at 50 and
        // a click at 20, selStart and selEnd become 20 and 50, but SetSelect gets 50 as anchor and
        // 20 as active end, so the next extension still starts from 50.
        kind = kNone;
        if (point.offset < anchorOffset) selStart = point.offset, selEnd = anchorOffset;
        else selStart = anchorOffset, selEnd = point.offset;
    }
    const int32_t anchorAt = shift ? anchorOffset : selStart;
    const int32_t activeAt = shift ? point.offset : selEnd;
    SetSelect(anchorAt, activeAt, 0, selStart == selEnd ? point.eolSense : 0, 1);
    if (selStart == selEnd) ModifyCaret(kCaretHide);
    if (trace)
        TQDebugStr("Click offset %ld EOL: %d line: %ld  pane pt (h,v): (%d, %d)  doc pt (h,v): (%ld, %ld)\n",
                   long(point.offset), point.eolSense, long(point.line), where.x, where.y, long(docPoint.h),
                   long(docPoint.v));
    // While the button is down.
    const int series = clickCount;
    const int32_t fixedStart = selStart, fixedEnd = selEnd;
    TQPoint last = where;
    CBodyObject* objectUnder = object;
    while (!right && TQStillDown()) {
        LetInputArrive();
        TQPoint now{};
        GetMousePos(&now);
        RECT limits = mPaneRect;
        if (viewMode == kViewPage) {
            tLongRect page, pane;
            GetEnclosingPageRect(nullptr, &page);
            DocRectToPaneRect(&page, &pane);
            limits = RECT{pane.left, pane.top, pane.right, pane.bottom};
        }
        // Scrolling comes before the test for an unmoved pointer, so holding the mouse still
        // outside the limits keeps scrolling.
        if (now.y < limits.top) ScrollWhileTracking(84);
        else if (now.y >= limits.bottom) ScrollWhileTracking(85);
        if (now.x == last.x && now.y == last.y) continue;
        last = now;
        tSelectInfo at;
        if (!PointToInfo(now, &at)) continue;
        // While the pointer stays on the link or object, the press remains a click. Once it
        // leaves, kind becomes kNone for the rest of the press: it turns into a selection drag,
        // and coming back won't trigger the link.
        if (kind == kLinkClick) {
            if (at.offset < linkStart || at.offset > linkEnd) kind = kNone;
            else continue;
        }
        if (kind == kObjectClick) {
            tLongPoint d;
            PanePtToDocPt(&now, &d);
            if (ObjectFromPoint(&d, nullptr, nullptr) != objectUnder) kind = kNone;
            else continue;
        }
        // The word or paragraph first clicked stays selected in both directions. After a double
        // click on 10 to 15, dragging to 22 in a word at 20 to 25 selects 10 to 25. Dragging back
        // to 4 moves the anchor to 15 and the active end to the start of the word there.
        int32_t a = shift ? anchorOffset : fixedStart, b = at.offset;
        if (!shift && b < fixedStart) a = fixedEnd;
        int32_t e = b;
        if (series == 1) FindWordBreak(&e, b < a ? 1 : 0, 0, 1);
        else if (series == 2) {
            int32_t ps = b, pe = b;
            GetParagraphBounds(&ps, &pe);
            e = b < a ? ps : pe;
        }
        if (e != selActive.offset || a != selAnchor.offset) SetSelect(a, e, 0, at.eolSense, 1);
    }
    // On release.
    if (!right) {
        TQPoint up{};
        GetMousePos(&up);
        tLongPoint d;
        PanePtToDocPt(&up, &d);
        if (kind == kLinkClick) {
            // The button must also be released over the link's rectangle, with one unit of slack
            // at the top, so a press can be cancelled by moving off.
            if (d.v >= linkRect.top - 1 && d.v <= linkRect.bottom && d.h >= linkRect.left && d.h <= linkRect.right)
                DoCommand(600);
        } else if (kind == kObjectClick && object) {
            // A double click on a picture sends 530 only if the pane is editable and the image is
            // ready to view, otherwise 504; other objects send 530. A single click in a pane that
            // isn't editable follows the hyperlink the object's run carries. A triple click on an
            // object only selects it.
            if (series == 1 && object->ClassID() == kClassBodyPicture) {
                CDocImage* image = static_cast<CBodyPicture*>(object)->GetImage();
                if (IsEditable() && image && image->GetViewState() == kViewReadyToView) DoDialogCommand(530);
                else DoCommand(504);
            } else if (series == 1) {
                DoDialogCommand(530);
            } else if (series == 0 && !IsEditable()) {
                int32_t rs = 0;
                CStyleRun* run = styleManager.RunFromOffset(os, 1, &rs);
                if (run && run->style && (run->style->attributes & kAttrHyperlinkText)) DoCommand(600);
            }
        }
    }
    mouseTracking = 0;
    ClearStatusMsg();
    UpdateEditorControls();
}
