// Resource fields: the id-holding base, the icon fields and the picture field.
#include "framework/forms/resfield.h"

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/parcelclip.h"
#include "framework/forms/form.h"
#include "framework/forms/iconchooser.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pictpane.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/wind.h"

// Edits and draws fields whose value is a resource id, shown as an icon or a picture. The picture
// field can also hold picture bytes of its own in hMacPicture, and these take precedence over the
// id when it reports its value or draws. Values set by code or by an editor pass through SetLong,
// while the clipboard and clear commands go through DoCommand, which also reports the change to
// the form or pane. Drawing relies on CalcAreas having split the framed bounds from the contents.
// The picture field also remembers the window that shows its picture enlarged and forgets it when
// the picture changes.
CPropertyRoot* ClassRegCResField() { return new CResField; }
CPropertyRoot* ClassRegCIconField() { return new CIconField; }
CPropertyRoot* ClassRegCSmallIconField() { return new CSmallIconField; }
CPropertyRoot* ClassRegCPictField() { return new CPictField; }

namespace {

constexpr TQOSType kIconType = FourCC('c', 'i', 'c', 'n');
constexpr TQOSType kPictType = FourCC('P', 'I', 'C', 'T');
constexpr int16_t kKeyBackspace = 8;
constexpr int16_t kKeyDelete = 0x2E;
constexpr int kSmallIconTransform = 0x200;
// The picture window: its placement key, the view id of its pane and the
// title (item 1 of string list 149).
constexpr int kPictureWindowKey = 101;
constexpr int kPictureWindowFlags = 0x179;
constexpr int16_t kPictureTitleList = 149;
constexpr int kPictureWindowPaneID = 32002;
constexpr int16_t kSizeFixed = 1;

// Adds in 64 bits and clamps afterwards, so a box near the end of the coordinate range cannot
// overflow. A negative amount shrinks the rectangle.
void Grow(RECT* r, int by) {
    r->left = ClampCoord(int64_t{r->left} - by);
    r->top = ClampCoord(int64_t{r->top} - by);
    r->right = ClampCoord(int64_t{r->right} + by);
    r->bottom = ClampCoord(int64_t{r->bottom} + by);
}

// An empty handle counts as no picture, so the field falls back to its resource id.
bool HasBytes(TQHandle h) { return h != 0 && TQGetHandleSize(h) > 0; }

// A new handle holding a copy of the bytes, or 0.
TQHandle CopyOf(const void* bytes, int32_t length) {
    TQHandle h = 0;
    // A negative length must be refused before the cast, which would turn -1 into 4294967295.
    if (length < 0 || TQPtrToHandle(bytes, &h, static_cast<uint32_t>(length)) != 0) return 0;
    return h;
}

// The size of an optimal rect: the content's width and height plus the frame
// (2 a side with the 3-D look, else 1) and the extra room asked for.
int SizeOptimal(RECT* rect, const RECT& content, uint32_t attrs, int32_t extraWidth, int32_t extraHeight) {
    // The left and top of rect are input, and only right and bottom are written. A 32 by 32 icon
    // with a 3-D frame needs 36 by 36, so with left 10 and no extra room right becomes 46.
    int64_t w = int64_t{content.right} - content.left;
    int64_t h = int64_t{content.bottom} - content.top;
    if (attrs & kResFieldFramed) {
        const int frame = g3DLook ? 4 : 2;
        w += frame;
        h += frame;
    }
    rect->right = ClampCoord(int64_t{rect->left} + w + extraWidth);
    rect->bottom = ClampCoord(int64_t{rect->top} + h + extraHeight);
    return 1;
}

// The sunken frame of a framed icon or picture field on its absolute bounds.
void DrawSunkenFrame(const RECT& bounds, uint32_t attrs, int editable) {
    if ((attrs & kResFieldFramed) == 0) return;
    DrawFramedBox(&bounds, kFrameSunken, editable, g3DLook, (attrs & kBoxTransparent) ? 1 : 0);
}

}  // namespace

// Builds one table per class, since the offsets and class id depend on the class. Extra rows must
// end with a comma because the closing null row follows them directly.
#define QV_RESFIELD_TABLE(Class, ...)                                                                    \
    const tPropListItem* Class::GetPropertyTablePtr() const {                                             \
        static const tPropListItem table[] = {                                                            \
            {#Class, kPropCString, 0, 0, kClassID},                                                       \
            QV_BOX_PROPERTY_ROWS(Class)                                                                   \
            {"ResourceID", kPropInt16, QV_PROPERTY_OFFSET(Class, fResourceID), 0, kResFieldPropResourceID}, \
            __VA_ARGS__{nullptr, 0, 0, 0, 0},                                                             \
        };                                                                                                \
        return table;                                                                                     \
    }

// ---------------------------------------------------------------------------
// CResField

QV_RESFIELD_TABLE(CResField)
QV_RESFIELD_TABLE(CIconField)
QV_RESFIELD_TABLE(CSmallIconField)
QV_RESFIELD_TABLE(CPictField,
                  {"hMacPicture", kPropBlock, QV_PROPERTY_OFFSET(CPictField, hMacPicture), 0, kPictFieldPropMacPicture},)

bool CResField::IsA(int32_t classId) const { return classId == kClassID || CField::IsA(classId); }
bool CIconField::IsA(int32_t classId) const { return classId == kClassID || CResField::IsA(classId); }
bool CSmallIconField::IsA(int32_t classId) const { return classId == kClassID || CResField::IsA(classId); }
bool CPictField::IsA(int32_t classId) const { return classId == kClassID || CResField::IsA(classId); }

int CResField::GetLong(int32_t* value) {
    if (value) *value = fResourceID;
    return 1;
}

// Answers 0 when the id is already the current one, which means unchanged and not failed. fSet
// records that an id was assigned, so that an assigned 0 differs from a field nobody has set.
// Clearing fMissingAsked lets the new id be looked up once more.
int CResField::SetLong(int32_t value) {
    if (value == fResourceID) return 0;
    fResourceID = static_cast<int16_t>(value);
    fSet = true;
    fMissingAsked = false;
    Inval(kDrawAll);
    return 1;
}

void CResField::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id) *id = kResFieldPropResourceID;
    if (kind) *kind = kPropInt16;
}

// Tests the key code and not the character. Answers 1 when the key was used, 0 when it was not or
// the field is not editable.
int CResField::DoKeyDownExtra(int16_t, int16_t key) {
    if (!IsEditable() || key != kKeyDelete) return 0;
    SetLong(0);
    return 1;
}

// Runs from Draw, so the flag limits the lookup to once per id. It is set whether or not the
// resource was found; otherwise each redraw would search, and report a missing one, again.
void CResField::AskForMissing(TQOSType type) {
    if (fMissingAsked) return;
    if (TQGetResourceSize(type, fResourceID) < 0)
        if (CForm* form = GetForm()) form->BoxIsMissingResource(this, type, fResourceID);
    fMissingAsked = true;
}

void CResField::CalcFramedAreas() {
    CField::CalcAreas();
    // The contents take the bounds before these grow, which puts the frame outside the content.
    // Bounds from 10 to 42 leave the contents at 10 to 42 and become 8 to 44.
    fContents = fAbsBounds;
    if (fAttributes & kResFieldFramed) Grow(&fAbsBounds, 2);
}

// ---------------------------------------------------------------------------
// CIconField

int CIconField::GetOptimalSize(RECT* rect, int32_t extraWidth, int32_t extraHeight) {
    // An id of 0 that was never assigned has no size to offer; an assigned 0 is measured like
    // other ids.
    if (!rect || (fResourceID == 0 && !fSet)) return 0;
    RECT icon;
    TQGetResourceIconRect(&icon, fResourceID);  // a missing icon has the standard size
    return SizeOptimal(rect, icon, fAttributes, extraWidth, extraHeight);
}

void CIconField::Draw(int flags) {
    if (flags & (kDrawContents | kDrawFrame)) {
        FillContents();
        DrawSunkenFrame(fAbsBounds, fAttributes, IsEditable());
        if (fResourceID != 0) {
            AskForMissing(kIconType);
            TQDrawIcon(&fContents, fResourceID, 0);
        }
    }
    DrawFocus();
}

int CIconField::StartEditor(int16_t character, int16_t key) {
    // Only a space opens the chooser; other characters answer 0.
    return character == ' ' && CResField::StartEditor(character, key);
}

CEditor* CIconField::CreateEditor() { return OpenIconChooser(this); }

int32_t CIconField::GetDataFromEditor(CEditor* editor) {
    int32_t value = 0;
    // The id is taken only if the editor delivers all 4 bytes, so a cancelled or partial answer
    // leaves the field as it is.
    if (editor && editor->GetData(reinterpret_cast<unsigned char*>(&value), sizeof value) == sizeof value)
        SetLong(value);
    return 0;
}

long CIconField::DoCommand(long command) {
    switch (command & kCmdMask) {
        // Paste counts as handled but changes nothing: an icon field takes its id from the
        // chooser.
        case kFieldCmdPaste: return 1;
        case kFieldCmdClear:
            SetLong(0);
            if (CForm* form = GetForm()) {
                // SetLong only redraws, so the form has to be marked dirty and validated here.
                form->SetDirty();
                form->Validate(this);
            }
            return 1;
        default: return 0;
    }
}

void CIconField::UpdateMenus() {
    if (gMenuBar && fResourceID != 0) gMenuBar->EnableCmd(kFieldCmdClear);
}

void CIconField::CalcAreas() { CalcFramedAreas(); }

// ---------------------------------------------------------------------------
// CSmallIconField

void CSmallIconField::Draw(int) {
    // The coloured background is painted only where the screen has more than one bit per pixel.
    // The standard text colour is set again before the icon is drawn.
    if ((fAttributes & kBoxOwnColours) && TQRectDepth(&fAbsBounds) > 1) {
        TQSetStdColourBack(kStdColourTeal, 0);
        TQPaintRect(&fAbsBounds);
        TQSetStdColourBack(kStdColourWindowText, 0);
    }
    TQDrawIcon(&fAbsBounds, fResourceID, kSmallIconTransform);
}

// ---------------------------------------------------------------------------
// CPictField

CPictField::~CPictField() { TQDispose(&hMacPicture); }

// Answers whether there was a handle, noted before it is disposed. Callers use this to do
// follow-up work only when a picture was really dropped.
bool CPictField::FreePicture() {
    const bool had = hMacPicture != 0;
    TQDispose(&hMacPicture);
    return had;
}

int CPictField::GetLong(int32_t* value) {
    // While the field has its own picture the id is not its value, so the answer is 0 and the
    // caller's variable stays untouched.
    if (HasBytes(hMacPicture)) return 0;
    return CResField::GetLong(value);
}

int CPictField::SetLong(int32_t value) {
    // The bytes must go when an id is set, because GetLong and Draw would otherwise keep
    // preferring them.
    if (FreePicture()) fPictureWindow = nullptr;
    return CResField::SetLong(value);
}

int32_t CPictField::SetBinary(const void* bytes, int32_t length) {
    fPictureWindow = nullptr;
    // The copy is made before the old picture is disposed, so if memory runs out the field keeps
    // what it had.
    TQHandle copy = CopyOf(bytes, length);
    if (!copy) return 0;
    TQDispose(&hMacPicture);
    hMacPicture = copy;
    Inval(kDrawAll);
    return length;
}

int32_t CPictField::GetBinary(void* buffer, int32_t size) {
    if (!hMacPicture || !buffer || size <= 0) return 0;
    uint32_t count = TQGetHandleSize(hMacPicture);
    // A smaller buffer receives the first bytes only. The size was checked to be positive above,
    // so the unsigned comparison holds.
    if (count > static_cast<uint32_t>(size)) count = static_cast<uint32_t>(size);
    uint8_t state = 0;
    const void* p = TQLock(hMacPicture, &state);
    if (!p) return 0;
    std::memcpy(buffer, p, count);
    TQUnLock(hMacPicture, state);
    return static_cast<int32_t>(count);
}

int32_t CPictField::HowMuchBinary() { return hMacPicture ? static_cast<int32_t>(TQGetHandleSize(hMacPicture)) : 0; }

void CPictField::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    if (kind != kExtraMacPicture) {
        CResField::SetExtraData(kind, bytes, length);
        Inval(kDrawAll);
        return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The length test comes first because the last byte and the two leading ones are read next.
    // Refused data leaves the current picture in place.
    if (!p || length < 2 || p[length - 1] != 0xFF) {
        TQprintf("MacPicture not 255\n");
        return;
    }
    // The first two bytes hold the low 16 bits of the length, high byte first. For 70000 bytes
    // that is 4464, stored as 0x11 0x70.
    if (GetBE16(p) != (static_cast<uint32_t>(length) & 0xFFFF)) {
        TQprintf("MacPicture length does not match\n");
        return;
    }
    TQHandle copy = CopyOf(bytes, length);
    if (!copy) return;
    TQDispose(&hMacPicture);
    hMacPicture = copy;
    fPictureWindow = nullptr;
    Inval(kDrawAll);
}

int CPictField::GetOptimalSize(RECT* rect, int32_t extraWidth, int32_t extraHeight) {
    if (!rect) return 0;
    RECT frame;
    if (hMacPicture) {
        GetPicFrame(hMacPicture, &frame);
    } else {
        // Without bytes of its own the field loads the resource just to read its frame and
        // releases it again. If it is missing the answer is 0 and rect is not changed.
        TQHandle resource = TQGetResource(kPictType, fResourceID);
        if (!resource) return 0;
        GetPicFrame(resource, &frame);
        TQReleaseResource(&resource);
    }
    return SizeOptimal(rect, frame, fAttributes, extraWidth, extraHeight);
}

// The answer depends on the current content: the bytes if there are any, else the id. Ask again
// after each change instead of keeping it.
void CPictField::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (!HasBytes(hMacPicture)) {
        CResField::GetPrimaryProperty(id, kind);
        return;
    }
    if (id) *id = kPictFieldPropMacPicture;
    if (kind) *kind = kPropBlock;
}

void CPictField::Draw(int flags) {
    RECT clip;
    TQGetClipRect(&clip);
    if (flags & (kDrawContents | kDrawFrame)) {
        FillContents();
        // The inset for the frame and the size limit below work on a copy, so drawing does not
        // alter fContents.
        RECT content = fContents;
        if (fAttributes & kResFieldFramed) {
            DrawSunkenFrame(fAbsBounds, fAttributes, IsEditable());
            Grow(&content, -2);
        }
        const bool transparent = g3DLook && (fAttributes & kBoxTransparent) && !IsEditable();
        if (HasBytes(hMacPicture)) {
            // The picture keeps its own size where the content is larger.
            RECT frame;
            GetPicFrame(hMacPicture, &frame);
            // For contents from 10 to 210, a picture 120 wide ends at 130. One 300 wide would end
            // at 310, so the edge stays at 210.
            const int64_t right = int64_t{content.left} + (int64_t{frame.right} - frame.left);
            const int64_t bottom = int64_t{content.top} + (int64_t{frame.bottom} - frame.top);
            if (right < content.right) content.right = ClampCoord(right);
            if (bottom < content.bottom) content.bottom = ClampCoord(bottom);
            DrawMacPicture(hMacPicture, &content, &clip, transparent);
        } else if (fResourceID != 0 || fSet) {
            AskForMissing(kPictType);
            TQDrawResourcePicture(&content, fResourceID, transparent ? 1 : 0);
        }
    }
    DrawFocus();
}

int CPictField::DblClick(TQPoint) {
    // An open window is brought to the front instead of opening a second one. The pointer is not
    // owned and nothing here clears it when the window closes, hence the validity check.
    if (fPictureWindow && IsValidView(fPictureWindow)) {
        fPictureWindow->Select();
        return 1;
    }
    fPictureWindow = nullptr;
    if (!hMacPicture) return 1;
    uint8_t state = 0;
    const void* bytes = TQLock(hMacPicture, &state);
    // The window shows its own copy, so the field can change or free its picture while the window
    // stays open.
    TQHandle copy = bytes ? CopyOf(bytes, static_cast<int32_t>(TQGetHandleSize(hMacPicture))) : 0;
    if (bytes) TQUnLock(hMacPicture, state);
    if (!copy) return 1;
    auto* window = new CWind;
    int result = window->IWind(kPictureWindowFlags, nullptr, gApp, kPictureWindowKey, 0);
    CPictPane* pane = nullptr;
    if (result == 0) {
        unsigned char title[256] = {0};
        if (TQGetIndString(title, kPictureTitleList, 1)) window->SetTitle(title);
        RECT usable;
        window->GetUseableRect(&usable);
        pane = new CPictPane;
        result = pane->IPictPane(kPictureWindowPaneID, &usable, window, window);
    }
    if (result != 0) {
        // The pane has not been given the copy yet, so it is freed here. fPictureWindow is still
        // null, and the next double click tries again.
        TQDispose(&copy);
        window->Dispose();
        return 1;
    }
    pane->SetSizing(kSizeFixed, kSizeFixed);
    pane->SetPicHdl(copy);
    window->Zoom(kZoomSmart);
    window->WindowCreated();
    fPictureWindow = window;
    return 1;
}

void CPictField::DoKeyDown(int16_t, int16_t key) {
    // Goes through DoCommand, which checks that the field is editable and reports the change.
    if (key == kKeyBackspace) DoCommand(kFieldCmdClear);
}

int CPictField::StartEditor(int16_t character, int16_t key) {
    return character == ' ' && CResField::StartEditor(character, key);
}

int32_t CPictField::GetDataFromEditor(CEditor* editor) {
    int32_t value = 0;
    if (editor && editor->GetData(reinterpret_cast<unsigned char*>(&value), sizeof value) == sizeof value)
        SetLong(value);
    return 0;
}

void CPictField::CopyPicture() {
    if (!gpClipboard) return;
    TQHandle copy = 0;
    // The field's own picture comes first, then the resource. If no copy can be made, the
    // clipboard keeps its contents.
    if (hMacPicture) {
        uint8_t state = 0;
        const void* bytes = TQLock(hMacPicture, &state);
        if (bytes) {
            copy = CopyOf(bytes, static_cast<int32_t>(TQGetHandleSize(hMacPicture)));
            TQUnLock(hMacPicture, state);
        }
    } else {
        copy = TQGetDetachedResource(kPictType, fResourceID);
    }
    if (!copy) return;
    CParcel* parcel = new CImageParcel(&copy, dtMacPICT);
    gpClipboard->SetParcel(&parcel);
    TQDispose(&copy);
}

void CPictField::PastePicture() {
    // The old handle has to be freed first, since the paste below overwrites hMacPicture and would
    // leak it.
    FreePicture();
    if (gpClipboard) {
        if (CParcel* parcel = gpClipboard->GetParcel(dtMSWDIB)) {
            TQHandle bitmap = TQNewHandle(0);
            // The clipboard's bitmap is converted because the field stores its pictures in the Mac
            // format only. GetData answers 0 on success.
            if (bitmap && parcel->GetData(0, bitmap, dtMSWDIB) == 0) hMacPicture = NativeClipboardToMacPict(&bitmap);
            TQDispose(&bitmap);
            parcel->Dispose();
        }
    }
    PictureChanged();
}

// Draws before the command is sent, so handlers see the new picture on screen. A window already
// open is only forgotten: it keeps showing its copy, and the next double click opens a new one.
void CPictField::PictureChanged() {
    DrawImmediate(kDrawAll);
    fPictureWindow = nullptr;
    if (CPane* pane = GetPane()) pane->DoCommand(kCmdFieldComplete);
}

long CPictField::DoCommand(long command) {
    switch (command & kCmdMask) {
        case kFieldCmdCopy:
            CopyPicture();
            return 1;
        case kFieldCmdCut:
            CopyPicture();
            // The answer is that of the clear command, so on a field that is not editable the cut
            // copies the picture and answers 0.
            return DoCommand(kFieldCmdClear);
        case kFieldCmdPaste:
            if (!IsEditable()) return 0;
            PastePicture();
            return 1;
        case kFieldCmdClear:
            if (!IsEditable()) return 0;
            // Clears the field's own bytes and leaves the resource id, whose picture then shows
            // again. With no such bytes the command counts as handled and no change is reported.
            if (FreePicture()) PictureChanged();
            return 1;
        default: return 0;
    }
}

void CPictField::CalcAreas() { CalcFramedAreas(); }
