// The text edit pane over the system edit control.
#include "framework/windows/textedit.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/textoutstream.h"
#include "framework/windows/texteditime.h"
#include "platform/clipboard.h"
#include "platform/edit.h"
#include "platform/wingdi.h"

namespace {

// Upper case in the system charset (letters of the Latin range included), for
// the case-blind search.
unsigned char SystemCharsetUpper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    // In this range upper case lies 32 below lower case, so 0xE9 becomes 0xC9. 0xF7 is the
    // division sign, not a letter, and must stay as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
        // These letters lie outside the regular ranges, so subtracting 32 would give the wrong
        // character for them.
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}

}  // namespace

CEditPane::~CEditPane() {
    if (mTopLineBrush) DeleteObject(mTopLineBrush);
    if (mFont) DeleteObject(mFont);
}

// Reads mMultiLine and mPassword while it composes the window style, so both must be set before
// the call. Returns 0, or -1 when the window could not be made; in that case no font is created.
int CEditPane::IEditPane(int id, long attributes, RECT* rect, CView* owner, CCommandHandler* boss, int topLine) {
    DWORD style = WS_CHILD;
    if (mMultiLine)
        style |= static_cast<DWORD>(WS_VSCROLL) | ES_MULTILINE | ES_AUTOVSCROLL;
    else
        style |= ES_AUTOHSCROLL;
    if (mPassword) style |= ES_PASSWORD;
    if (attributes & kEditAttrRight) {
        mAlignment = -1;
        style |= ES_RIGHT;
    } else if (attributes & kEditAttrJustified) {
        mAlignment = 2;  // shown left-aligned
    } else if (attributes & kEditAttrCentre) {
        // Centred text gets the multi-line style even when mMultiLine is 0. The key handling tests
        // mMultiLine and not the style, so such a pane still ignores Return.
        mAlignment = 1;
        style &= ~static_cast<DWORD>(WS_VSCROLL);
        style |= static_cast<DWORD>(ES_CENTER) | ES_MULTILINE | ES_AUTOVSCROLL;
    }
    if (topLine && rect) {
        // The pane owns this brush until its destructor. The rect is in client coordinates and one
        // pixel high, so framing it gives a single line across the top.
        mTopLineBrush = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
        mTopLineRect = RECT{0, 0, rect->right - rect->left, 1};
    }
    if (IWin(kQvEditClass, "", style, 0, nullptr, nullptr, rect, id, kEditPaneFlags, owner, boss, 0) != 0) return -1;
    // The input method is turned off for a password pane here and turned on again in Dispose, so
    // mPassword must keep its value in between.
    if (mPassword && gpInputMethod && gQVUsingIME) gpInputMethod->EnableIME(0, this);
    mFont = CreateFontIndirectA(&gLogFont);
    SendMessageA(mHwnd, WM_SETFONT, reinterpret_cast<WPARAM>(mFont), 0);
    mEditable = 1;
    return 0;
}

void CEditPane::Dispose() {
    if (mPassword && gpInputMethod && gQVUsingIME) gpInputMethod->EnableIME(1, this);
    CEditor::Dispose();
}

// Hands a message straight to the edit control's own procedure, which keeps WindProc from being
// entered again for it. Without a window the result is 0, so callers that can live with 0 need no
// check of their own.
LRESULT CEditPane::Control(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!mHwnd) return 0;
    if (mOldProc) return CallWindowProcA(mOldProc, mHwnd, msg, wParam, lParam);
    return SendMessageA(mHwnd, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------
long CEditPane::SetText(unsigned char* text, long length) {
    if (!mHwnd) return 0;
    if (!text || length < 0) length = 0;
    // Setting the text scrolls the control back to its top, so the first visible line is noted
    // here and scrolled to again afterwards.
    const LRESULT first = Control(EM_GETFIRSTVISIBLELINE, 0, 0);
    std::string converted;
    converted.reserve(static_cast<size_t>(length) + 16);
    for (long i = 0; i < length; ++i) {
        const char c = static_cast<char>(text[i]);
        converted += c;
        // The edit control breaks lines at CR LF, so a CR without its LF gets one: "a\rb" is
        // stored as "a\r\nb", and a CR at the very end is completed too. An existing CR LF passes
        // unchanged.
        if (c == '\r' && (i + 1 >= length || text[i + 1] != '\n')) converted += '\n';
    }
    // The control's text ends at the first NUL, as its window text does.
    converted.resize(std::strlen(converted.c_str()));
    SendMessageA(mHwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(converted.c_str()));
    if (first) Control(EM_LINESCROLL, 0, first);
    // This is the caller's length, not that of the converted text, which may be longer through
    // added line feeds or shorter through a NUL.
    return length;
}

long CEditPane::GetTextLength() { return mHwnd ? static_cast<long>(SendMessageA(mHwnd, WM_GETTEXTLENGTH, 0, 0)) : 0; }

// On success the caller owns the buffer and must free it with delete[], even when the length is 0.
// On failure the pointer is null and the length 0. The text keeps the control's CR LF pairs, so
// offsets in it match those of the selection messages.
bool CEditPane::ReadText(unsigned char** text, long* length) {
    *text = nullptr;
    *length = 0;
    if (!mHwnd) return false;
    const long n = GetTextLength();
    auto* buffer = new (std::nothrow) unsigned char[static_cast<size_t>(n) + 1];
    if (!buffer) return false;
    *length = static_cast<long>(SendMessageA(mHwnd, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(buffer)));
    *text = buffer;
    return true;
}

// Copies the text with its line feeds removed, which leaves a bare CR for each CR LF, and adds no
// NUL. The limit applies before the removal: "ab\r\ncd" with a max of 4 gives the three bytes
// "ab\r".
long CEditPane::GetData(unsigned char* buffer, long max) {
    if (!buffer || max <= 0 || !mHwnd) return 0;
    unsigned char* text = nullptr;
    long length = 0;
    if (!ReadText(&text, &length)) return 0;
    const long n = std::min(length, max);
    long out = 0;
    for (long i = 0; i < n; ++i)
        if (text[i] != '\n') buffer[out++] = text[i];
    delete[] text;
    return out;
}

void CEditPane::Append(unsigned char* text, long length) {
    const long end = GetTextLength();
    // An empty selection at the end makes the following Replace insert there rather than overwrite
    // what was selected.
    SetSelection(end, end);
    Replace(text, length);
}

void CEditPane::Replace(unsigned char* text, long length) {
    if (!mHwnd) return;
    if (!text || length < 0) length = 0;
    length = std::min(length, kMaxReplaceBytes);
    std::string piece;
    if (text) piece.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
    piece.resize(std::strlen(piece.c_str()));
    // FALSE keeps the replacement out of the control's undo. An empty piece deletes the selection.
    // Unlike SetText, this adds no line feeds, so the caller must pass line ends as CR LF.
    Control(EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(piece.c_str()));
    // Text put in by the program does not count as a change by the user; this also discards an
    // earlier unsaved mark.
    ResetDirty();
}

// The control takes a limit of 0 as its largest possible size, so 0 and negative values lift the
// limit rather than forbid text.
void CEditPane::SetMaxChars(long max) { Control(EM_LIMITTEXT, static_cast<WPARAM>(std::max(0L, max)), 0); }

// ---------------------------------------------------------------------------
// State and selection
// ---------------------------------------------------------------------------
void CEditPane::SetEditable(int on) {
    mEditable = on;
    Control(EM_SETREADONLY, on ? FALSE : TRUE, 0);
    // A pane made read-only counts as unchanged, so a later Flush passes nothing on.
    if (!on) Control(EM_SETMODIFY, FALSE, 0);
}

int CEditPane::IsDirty() { return Control(EM_GETMODIFY, 0, 0) ? 1 : 0; }

// Clears the control's flag and the pane's record of having reported it. If the record stayed set,
// CheckDirty would not call OnDirty for the next change.
void CEditPane::ResetDirty() {
    Control(EM_SETMODIFY, FALSE, 0);
    mModificationReported = 0;
}

void CEditPane::SetDirty() { Control(EM_SETMODIFY, TRUE, 0); }

void CEditPane::SetSelection(long start, long end) {
    Control(EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void CEditPane::GetSelection(long* start, long* end) {
    DWORD s = 0, e = 0;
    // The positions are fetched through the pointers because the message's return value has just
    // 16 bits for each, too few for long texts. Without a window both stay 0.
    Control(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    if (start) *start = static_cast<long>(s);
    if (end) *end = static_cast<long>(e);
}

void CEditPane::CheckDirty() {
    if (!mModificationReported && IsDirty()) {
        // Set before the call, so that a CheckDirty reached from within OnDirty does not report
        // the same change twice.
        mModificationReported = 1;
        OnDirty();
    }
}

// ---------------------------------------------------------------------------
// Commands and keys
// ---------------------------------------------------------------------------
void CEditPane::UpdateMenus() {
    if (gMenuBar && mHwnd) {
        if (IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_OEMTEXT))
            gMenuBar->EnableCmd(kCmdPaste);
        if (Control(EM_CANUNDO, 0, 0)) gMenuBar->EnableCmd(kCmdUndo);
        long start = 0, end = 0;
        GetSelection(&start, &end);
        if (start != end) {
            // A password never leaves the pane: no Cut or Copy to offer.
            if (!mPassword) {
                gMenuBar->EnableCmd(kCmdCut);
                gMenuBar->EnableCmd(kCmdCopy);
            }
            gMenuBar->EnableCmd(kCmdClear);
        }
        gMenuBar->EnableCmd(kCmdSelectAll);
    }
    CEditor::UpdateMenus();
}

long CEditPane::DoCommand(long cmd) {
    if (!mHwnd) return CEditor::DoCommand(cmd);
    // The handle is kept in a local because handling the command may destroy the pane. The
    // comparison after the switch then uses no member of an object that may be gone.
    const HWND hwnd = mHwnd;
    switch (cmd & kCmdMask) {
        case kCmdUndo: SendMessageA(hwnd, EM_UNDO, 0, 0); break;
        case kCmdCut: SendMessageA(hwnd, WM_CUT, 0, 0); break;
        // Copy and Select All leave the text as it is, so they return without the dirty check that
        // the other commands go through.
        case kCmdCopy: SendMessageA(hwnd, WM_COPY, 0, 0); return 1;
        case kCmdPaste: SendMessageA(hwnd, WM_PASTE, 0, 0); break;
        case kCmdClear: SendMessageA(hwnd, WM_CLEAR, 0, 0); break;
        case kCmdSelectAll: SetSelection(0, -1); return 1;
        default: return CEditor::DoCommand(cmd);
    }
    if (WindowObject(hwnd) == this) CheckDirty();
    return 1;
}

void CEditPane::DoKeyDown(char ch, char key) {
    if (BreakKey(ch, key)) return;
    // Return in one line makes nothing.
    if (!mMultiLine && ch == '\r') return;
    // Page Up and Page Down have no use in a single line, so they go to the parent, which may
    // scroll with them. They come as a key code with a zero character.
    if (!mMultiLine && !ch && (key == static_cast<char>(VK_PRIOR) || key == static_cast<char>(VK_NEXT))) {
        if (mParent) mParent->DoKeyDown(ch, key);
        return;
    }
    const HWND hwnd = mHwnd;
    if (!hwnd) return;
    // A key with a character is sent as WM_CHAR, the others, such as the arrows, as WM_KEYDOWN.
    // The final 1 is the repeat count. Both bypass WindProc, which would otherwise treat them as
    // new key presses.
    if (ch)
        Control(WM_CHAR, static_cast<unsigned char>(ch), 1);
    else
        Control(WM_KEYDOWN, static_cast<unsigned char>(key), 1);
    if (WindowObject(hwnd) == this) CheckDirty();
}

void CEditPane::LostFocus() {
    if (mParent && mHwnd) {
        if (mParent->IsA(CWin::kClassID)) {
            HWND owner = static_cast<CWin*>(mParent)->GetWindHnd();
            // Posted rather than sent, so the parent handles it from its message queue after this
            // focus change has run its course.
            if (owner) PostMessageA(owner, WM_COMMAND, MAKEWPARAM(kCmdEditorLostFocus, 0), 0);
        }
    }
    CEditor::LostFocus();
}

// ---------------------------------------------------------------------------
// Find, flush, export
// ---------------------------------------------------------------------------
long CEditPane::Find(unsigned char* pattern, long flags) {
    if (!pattern || pattern[0] == 0) return 0;
    unsigned char* text = nullptr;
    long length = 0;
    if (!ReadText(&text, &length)) return 0;
    long start = 0;
    // With bit 0 set the search starts at the end of the selection. In "abcABC" the pattern "bc"
    // is first found and selected at 1 to 3; the next search starts at 3 and finds "BC" at 4. It
    // does not wrap round to the start.
    if (flags & 0x1) {
        long s = 0;
        GetSelection(&s, &start);
    }
    // The pattern is length-prefixed: byte 0 holds the count and the characters follow, so it has
    // at most 255.
    const long n = pattern[0];
    long found = -1;
    for (long at = start; at + n <= length && found < 0; ++at) {
        long k = 0;
        while (k < n && SystemCharsetUpper(text[at + k]) == SystemCharsetUpper(pattern[1 + k])) ++k;
        if (k == n) found = at;
    }
    delete[] text;
    if (found < 0) return 0;
    SetSelection(found, found + n);
    return 1;
}

void CEditPane::Flush() {
    if (!IsDirty()) return;
    unsigned char* text = nullptr;
    long length = 0;
    if (!ReadText(&text, &length)) {
        TQprintf("FarLocalLock fails\n");
        return;
    }
    // The old content is deleted only once the new text has been read, so a failed read leaves it
    // untouched. The hook takes a short, which caps the inserted text at 32767 bytes. The buffer
    // still belongs to this method and is freed after the hook returns.
    DeleteHook(0, 32767);
    InsertHook(0, text, static_cast<short>(std::min<long>(length, 32767)));
    delete[] text;
}

int CEditPane::SaveToStream(CTextOutStream* stream) {
    if (!stream) return 0;
    unsigned char* text = nullptr;
    long length = 0;
    if (!ReadText(&text, &length)) return kEditErrNoMemory;
    const int err = stream->Write(text, length);
    delete[] text;
    return err;
}

// ---------------------------------------------------------------------------
// The window procedure
// ---------------------------------------------------------------------------
void CEditPane::DrawTopLine() {
    if (!g3DLook || !mTopLineBrush || !mHwnd) return;
    HDC dc = ::GetDC(mHwnd);
    if (!dc) return;
    FrameRect(dc, &mTopLineRect, mTopLineBrush);
    ReleaseDC(mHwnd, dc);
}

LRESULT CEditPane::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Handlers called below can destroy the pane, so the cases that go on using it afterwards
    // first check that this window still belongs to it.
    const HWND hwnd = mHwnd;
    switch (msg) {
        case WM_DESTROY: return CEditor::WindProc(msg, wParam, lParam);
        case WM_SIZE:
            // The cast to 16 signed bits follows the packing of the message. A minimised window is
            // left out because its size says nothing about the layout.
            if (wParam != SIZE_MINIMIZED) ResizeWindow(static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam)));
            if (WindowObject(hwnd) != this) return 0;
            return Control(msg, wParam, lParam);
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_COMMAND: {
            LRESULT r = CEditor::WindProc(msg, wParam, lParam);
            if (WindowObject(hwnd) == this) DrawTopLine();
            return r;
        }
        case WM_CLOSE: Close(); return 0;
        case WM_SETFONT: {
            LRESULT r = CEditor::WindProc(msg, wParam, lParam);
            // Setting a font can change the control's margins, so both are put back to 0 after it.
            if (WindowObject(hwnd) == this) Control(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
            return r;
        }
        case WM_KEYDOWN:
        case WM_CHAR: {
            LRESULT r = CEditor::WindProc(msg, wParam, lParam);
            if (WindowObject(hwnd) == this) DrawTopLine();
            return r;
        }
        case WM_LBUTTONDOWN: {
            POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &p);
            TQPoint where{p.x, p.y};
            // The click goes from the control's client area to the screen and from there to the
            // parent's local coordinates, so gEvent holds a point the parent can use directly.
            if (mParent) mParent->GlobalToLocal(&where);
            gEvent.where = where;
            // Milliseconds divided by 16 give ticks of roughly a sixtieth of a second: 1600 ms
            // becomes 100.
            gEvent.when = static_cast<long>(GetMessageTime() / 16);
            gEvent.shift = (wParam & MK_SHIFT) != 0;
            gEvent.control = (wParam & MK_CONTROL) != 0;
            gEvent.rightButton = 0;
            // gEvent must be filled before this, since a handler of the command may read it. The
            // control gets the click afterwards, provided the pane still exists.
            DoCommand(kCmdEditorClicked);
            if (WindowObject(hwnd) != this) return 0;
            return Control(msg, wParam, lParam);
        }
        case WM_LBUTTONDBLCLK:
            if (GetPassUpDoubleClicks()) {
                DoCommand(kCmdEditorDoubleClick);
                return 0;
            }
            return Control(msg, wParam, lParam);
        case WM_PAINT:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_CUT:
        case WM_PASTE:
        case WM_USER + 1: {
            // The control goes first because its own drawing covers the top line, which is then
            // drawn over it.
            LRESULT r = Control(msg, wParam, lParam);
            if (WindowObject(hwnd) == this) DrawTopLine();
            return r;
        }
        default: return Control(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------
int CEditPane::RenderPage(RECT* page, int draw, long* more) {
    if (more) *more = -1;
    mRenderedHeight = 0;
    if (!page) return 0;
    unsigned char* text = nullptr;
    long length = 0;
    if (!ReadText(&text, &length) || length == 0) {
        delete[] text;
        return 0;
    }
    HDC dc = gDC;
    HDC screen = nullptr;
    if (!dc) dc = screen = ::GetDC(nullptr);
    HGDIOBJ oldFont = mFont ? SelectObject(dc, mFont) : nullptr;
    // Text is placed by its baseline, so drawing adds the ascent to the top of the line. The old
    // alignment and font are restored at the end, as the context may be the shared gDC.
    const UINT oldAlign = SetTextAlign(dc, TA_BASELINE);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const int lineHeight = std::max<int>(1, tm.tmHeight);
    // The margin is 10 points of 1/72 inch, which makes 20 pixels at 144 dots per inch.
    const int margin = TQMulDiv(10, GetDeviceCaps(dc, LOGPIXELSX), 72);
    const int width = (page->right - page->left) - 2 * margin;
    const int tabStop = 36;
    auto widthOf = [&](long from, long to) -> int {
        if (to <= from) return 0;
        return LOWORD(GetTabbedTextExtentA(dc, reinterpret_cast<const char*>(text + from), static_cast<int>(to - from), 1,
                                           &tabStop));
    };
    const char* chars = reinterpret_cast<const char*>(text);
    int y = 0;
    long at = 0;
    while (at < length) {
        // One line: up to CR (CR LF), or cut at the last space that fits.
        long end = at;
        long lastSpace = -1;
        long next = -1;
        while (end < length && text[end] != '\r' && text[end] != '\n') {
            // Each step measures from the start of the line because the width of a tab depends on
            // where it falls. A width of 0 or less turns wrapping off.
            if (width > 0 && widthOf(at, end + 1) > width) break;
            if (text[end] == ' ') lastSpace = end;
            ++end;
        }
        if (end < length && text[end] != '\r' && text[end] != '\n') {
            // In "one two three", if the line overflows at the "t" of "three", the last space is
            // at 7: the line is "one two" and the next starts at 8. A space at the line's very
            // start does not count, as cutting there would give an empty line.
            if (lastSpace > at) {
                next = lastSpace + 1;  // the space is dropped
                end = lastSpace;
            } else if (end == at) {
                next = end = at + 1;  // not even one character fits: it goes alone
            } else {
                next = end;  // one word wider than the line is cut inside
            }
        } else if (end < length) {
            next = end + 1;
            // CR LF counts as one line end, while two CRs in a row make an empty line between
            // them.
            if (text[end] == '\r' && next < length && text[next] == '\n') ++next;
        } else {
            next = length;
        }
        // A line that would cross the bottom is left whole for the next page, and its top is
        // reported as the place to go on.
        if (y + lineHeight > page->bottom) {
            if (more) *more = y;
            break;
        }
        if (draw && y >= page->top)
            TabbedTextOutA(dc, page->left + margin, y + tm.tmAscent, chars + at, static_cast<int>(end - at), 1,
                           &tabStop, page->left + margin);
        y += lineHeight;
        at = next;
    }
    SetTextAlign(dc, oldAlign);
    if (oldFont) SelectObject(dc, oldFont);
    if (screen) ReleaseDC(nullptr, screen);
    delete[] text;
    mRenderedHeight = y;
    return y;
}
