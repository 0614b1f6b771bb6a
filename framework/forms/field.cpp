// The field base, the byte-block field and the owner-drawn field.
#include "framework/forms/field.h"

#include <algorithm>
#include <cstring>

#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/commandhandler.h"
#include "platform/clipboard.h"
#include "platform/globalmem.h"

// Gives fields their common behaviour and stores a field's bytes in one handle. CField insets the
// content, decides when typing may open an editor, places that editor and serves Copy through the
// virtual GetText and HowMuchText. CVariableDataField implements these over SetBytes, GetBytes and
// HowManyBytes. COwnerDraw uses the same three helpers for binary data, reports no text and leaves
// the drawing of its content to the form.
const char FormBreakKeys[] = {0x09, 0x0D, static_cast<char>(0x91), 0x1B, 0};
// Adds 0x26 and 0x28 to the first table, so these keys also leave a single-line editor.
const char FormBreakKeysSingleLine[] = {0x09, 0x0D, static_cast<char>(0x91), 0x1B, 0x26, 0x28, 0};
// Leaves out 0x0D, so that key stays with a multi-line editor instead of ending it.
const char FormBreakKeysMultiLine[] = {0x09, static_cast<char>(0x91), 0x1B, 0};

CPropertyRoot* ClassRegCField() { return new CField; }
CPropertyRoot* ClassRegCVariableDataField() { return new CVariableDataField; }
CPropertyRoot* ClassRegCOwnerDraw() { return new COwnerDraw; }

// ---------------------------------------------------------------------------
// CField
// ---------------------------------------------------------------------------
const tPropListItem* CField::GetPropertyTablePtr() const {
    // Static, so the returned pointer stays valid after the call. The row with the null name comes
    // last.
    static const tPropListItem table[] = {
        {"CField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CField)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CField::IsA(int32_t classId) const { return classId == kClassID || CBox::IsA(classId); }

void CField::CalcAreas() {
    CBox::CalcAreas();
    // The base has set the full content by now, and a field directly in a fixed list keeps it.
    // Elsewhere 2 pixels go on each side: a content of 100 by 20 becomes 96 by 16.
    if (fOwner && fOwner->IsA(kFixedListClassID)) return;
    fContents.left += 2;
    fContents.top += 2;
    fContents.right -= 2;
    fContents.bottom -= 2;
}

int CField::StartEditor(int16_t character, int16_t key) {
    if (!IsEditable() || IsProtected()) return 0;
    if (character == ' ' && (fAttributes & kBoxSelectable)) return 0;
    return 1;
}

void CField::UpdateCursor(TQPoint) { TQSetCursor((fAttributes & kBoxProtected) ? kArrowCursor : kTextCursor); }

// Returns 1 for a Copy that was taken up, even if nothing reached the clipboard, and 0 for one
// left unhandled.
long CField::DoCommand(long command) {
    if ((command & kCmdMask) != kFieldCmdCopy) return 0;
    // A password is never copied.
    if (fAttributes & kBoxPassword) return 0;
    const int32_t n = HowMuchText();
    if (n <= 0) return 1;
    // One byte more than the text, for the terminator that CF_TEXT requires; GetText does not
    // write one.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(n) + 1);
    if (!block) return 1;
    auto* p = static_cast<char*>(GlobalLock(block));
    const int32_t got = GetText(p, n);
    p[std::max<int32_t>(0, got)] = 0;
    GlobalUnlock(block);
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        // On success the system owns the block, so the pointer is cleared to keep the GlobalFree
        // below from releasing it. If the clipboard cannot be opened or refuses the data, the
        // block is still ours and is freed.
        if (SetClipboardData(CF_TEXT, block)) block = nullptr;
        CloseClipboard();
    }
    if (block) GlobalFree(block);
    return 1;
}

void CField::UpdateMenus() {
    if (!gMenuBar) return;
    // An open editor enables its own commands.
    if (CForm* form = GetForm(); form && form->GetEditor()) return;
    if (HowMuchText() > 0 || HowMuchBinary() > 0) {
        // A password field offers neither Cut nor Copy.
        const bool password = (fAttributes & kBoxPassword) != 0;
        if (IsEditable()) {
            if (!password) gMenuBar->EnableCmd(kFieldCmdCut);
            gMenuBar->EnableCmd(kFieldCmdClear);
        }
        if (!password) gMenuBar->EnableCmd(kFieldCmdCopy);
    }
    // Paste depends on editability alone, so it is offered on an empty field too.
    if (IsEditable()) gMenuBar->EnableCmd(kFieldCmdPaste);
}

// Serves two kinds of caller: GetEditorBounds needs the returned height, while COwnerDraw::Draw
// needs only the font it leaves selected.
int CField::SelectFieldFont() {
    int16_t font = 0;
    int16_t size = 0;
    GetFontAndSize(&font, &size, 1, 1);
    TQTextFont(font);
    TQTextSize(size);
    TQTextFace(static_cast<int>(fAttributes & kBoxTextStyle));
    TQFontInfo info{};
    TQGetFontInfo(&info);
    return info.ascent + info.descent;
}

void CField::GetEditorBounds(RECT* out) {
    const int h = SelectFieldFont();
    RECT r = fContents;
    if (fAttributes & kBoxRightAligned)
        r.right -= 1;
    else
        r.left += 1;
    // A multi-line editor keeps the full content height; a single line is placed at the bottom,
    // left at the top, or centred.
    if (!(fAttributes & kBoxMultiLine)) {
        if (fAttributes & kBoxTextAtBottom) {
            r.top = r.bottom - h;
        } else if (!(fAttributes & kBoxTextAtTop)) {
            const int d = (r.bottom - r.top) - h;
            if (d == -1) {
                r.top -= 1;
            } else {
                r.top += d / 2;
                r.bottom -= d / 2;
            }
        }
    }
    *out = r;
}

// ---------------------------------------------------------------------------
// CVariableDataField
// ---------------------------------------------------------------------------
CVariableDataField::CVariableDataField() { h = TQNewHandle(0); }

// The field owns its handle, so one obtained through GetHandle must not be used after the field is
// gone.
CVariableDataField::~CVariableDataField() {
    if (h) TQDispose(&h);
}

const tPropListItem* CVariableDataField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CVariableDataField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CVariableDataField)
        {"h", kPropText, QV_PROPERTY_OFFSET(CVariableDataField, h), 0, kFieldPropData},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CVariableDataField::IsA(int32_t classId) const { return classId == kClassID || CField::IsA(classId); }

int32_t CVariableDataField::SetBytes(const void* bytes, int32_t length) {
    // A null pointer is accepted only with length 0, which empties the field.
    if (length < 0 || (length > 0 && !bytes)) return -1;
    if (!h) h = TQNewHandle(0);
    if (!h) return -1;
    const uint32_t size = TQGetHandleSize(h);
    // Contents are compared only when the sizes match. Equal bytes return before Inval, so setting
    // the same value again causes no redraw.
    if (size == static_cast<uint32_t>(length)) {
        uint8_t state = 0;
        const void* p = TQLock(h, &state);
        const bool same = length == 0 || (p && std::memcmp(p, bytes, static_cast<size_t>(length)) == 0);
        TQUnLock(h, state);
        if (same) return length;
    }
    if (TQPtrToXHandle(bytes, h, static_cast<uint32_t>(length)) != 0) return -1;
    Inval(1);
    return length;
}

int32_t CVariableDataField::GetBytes(void* buffer, int32_t size) {
    if (!h || !buffer || size <= 0) return 0;
    // Copies what fits and adds no terminator: 10 stored bytes and a buffer of 4 give 4. Callers
    // that need a C string must reserve and write the final zero themselves.
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(TQGetHandleSize(h), static_cast<uint32_t>(size)));
    uint8_t state = 0;
    const void* p = TQLock(h, &state);
    if (!p) return 0;
    std::memcpy(buffer, p, static_cast<size_t>(n));
    TQUnLock(h, state);
    return n;
}

int32_t CVariableDataField::HowManyBytes() { return h ? static_cast<int32_t>(TQGetHandleSize(h)) : 0; }

int32_t CVariableDataField::SetText(const void* bytes, int32_t length) { return SetBytes(bytes, length); }
int32_t CVariableDataField::GetText(void* buffer, int32_t size) { return GetBytes(buffer, size); }
int32_t CVariableDataField::HowMuchText() { return HowManyBytes(); }

// Either pointer may be null when the caller wants only the other value.
void CVariableDataField::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id) *id = kFieldPropData;
    if (kind) *kind = kPropText;
}

// ---------------------------------------------------------------------------
// COwnerDraw
// ---------------------------------------------------------------------------
const tPropListItem* COwnerDraw::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"COwnerDraw", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(COwnerDraw)
        {"h", kPropText, QV_PROPERTY_OFFSET(COwnerDraw, h), 0, kFieldPropData},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

// Each class asks its base in turn, so an owner-drawn field answers to 16, 15 and 14 as well as to
// whatever CBox accepts.
bool COwnerDraw::IsA(int32_t classId) const { return classId == kClassID || CVariableDataField::IsA(classId); }

// Announces a block instead of the base's text, in line with the text methods that return 0 here.
void COwnerDraw::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id) *id = kFieldPropBinary;
    if (kind) *kind = kPropBlock;
}

void COwnerDraw::Draw(int flags) {
    if (flags & kDrawFrame) DrawFrame();
    FillContents();
    SelectFieldFont();
    if (CForm* form = GetForm()) {
        // The form gets a copy, so changing the rectangle does not move the field. It draws over
        // the filled content with the field's font already selected, and the focus is drawn last,
        // on top of its work.
        RECT bounds = fAbsBounds;
        form->OwnerDraw(this, flags, &bounds);
    }
    DrawFocus();
}
