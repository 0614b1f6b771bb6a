// The box base: data, properties, extra data, areas and font resolution.
#include "framework/forms/box.h"

#include <cstring>

#include "framework/forms/group.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/pane.h"

namespace {

// Font ids of the drawing layer: the system font and the application font.
constexpr int16_t kSystemFont = 0;
constexpr int16_t kApplicationFont = 1;
constexpr int16_t kDefaultSystemFontSize = 10;
// A COLORREF holds its bytes as 0x00BBGGRR, so this is red 0, green 160, blue 160.
constexpr COLORREF kDefaultOwnBackground = 0xA0A000;


// An inverted rectangle counts as empty too, not only one of zero width or height.
bool IsEmptyRect(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// fData may still be 0 here: SetExtraData disposes of a block whose handle could not be made.
COtherExtraData::~COtherExtraData() {
    if (fData != 0) TQDispose(&fData);
}

CPropertyRoot* ClassRegCBox() { return new CBox; }

CBox::CBox()
    : fForeColour(LookupPreDefinedColour(31)), fBackColour(LookupPreDefinedColour(30)) {}

// The box owns its extra data chain. The link is read before Dispose, since the block may not be
// touched afterwards.
CBox::~CBox() {
    while (fExtra != nullptr) {
        CExtraData* next = fExtra->fNext;
        fExtra->Dispose();
        fExtra = next;
    }
}

const tPropListItem* CBox::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CBox", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CBox)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CBox::IsA(int32_t classId) const { return classId == kClassID || CPropertyRoot::IsA(classId); }

namespace {
// Relinks the nodes in place without allocating, so a second call brings back the first order;
// SaveProperties relies on that.
CDynamicProperty* Reversed(CDynamicProperty* list) {
    CDynamicProperty* out = nullptr;
    while (list != nullptr) {
        CDynamicProperty* next = list->fNext;
        list->fNext = out;
        out = list;
        list = next;
    }
    return out;
}
}  // namespace

int32_t CBox::SaveProperties(CPropertyStream* stream) {
    // Values of undeclared ids are kept newest first; they are written in the
    // order they were read, so that a template saved again after loading comes
    // out the same.
    fDynamic = Reversed(fDynamic);
    // The result is held rather than returned at once, so that the list is turned back to newest
    // first even when saving reports an error.
    const int32_t result = CPropertyRoot::SaveProperties(stream);
    fDynamic = Reversed(fDynamic);
    return result;
}

// Finishes a box read from a template. It acts only on the reason kAllInRecordsEnd; for other
// reasons it leaves the box as it is. The bounds must be clamped before CalcAreas derives the
// areas from them.
int32_t CBox::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    if (reason != kAllInRecordsEnd) return 0;
    // Bounds read from a template are held inside the coordinate limit, so
    // that widths, heights and sums taken of them stay inside 32 bits.
    fBounds = RECT{ClampCoord(fBounds.left), ClampCoord(fBounds.top), ClampCoord(fBounds.right),
                   ClampCoord(fBounds.bottom)};
    // Without the own-colours bit both colours are dropped, whether they came from the template or
    // from the constructor's defaults. With the bit set but both colours zero, text and background
    // would both be black, so only the background is replaced and the text stays black.
    if ((fAttributes & kBoxOwnColours) == 0) {
        fForeColour = 0;
        fBackColour = 0;
    } else if (fForeColour == 0 && fBackColour == 0) {
        fBackColour = kDefaultOwnBackground;
    }
    fAllIn = 1;
    CalcAreas();
    return 0;
}

// Sets up a box made in code. Null bounds give an empty rectangle, and font 0 means that the font
// is taken from the owner chain. Once fInitialised is set, SetBounds and SetOwner recompute the
// areas themselves.
int32_t CBox::IBox(uint32_t attributes, int16_t fieldId, const RECT* bounds) {
    fAttributes = attributes;
    fID = fieldId;
    fBounds = bounds != nullptr ? *bounds : RECT{};
    fFont = 0;
    fInitialised = true;
    CalcAreas();
    return 0;
}

void CBox::SetAttrs(uint32_t attributes) { fAttributes = attributes; }

// Before IBox has run this only stores the bounds, and IBox replaces them with its own argument.
// The bounds are stored unclamped; CalcAbsBounds clamps its own copy.
void CBox::SetBounds(const RECT* bounds) {
    fBounds = bounds != nullptr ? *bounds : RECT{};
    if (fInitialised) CalcAreas();
}

// The areas are absolute, so a new owner shifts them even though fBounds stays the same. With a
// null owner the areas last computed are kept.
void CBox::SetOwner(CGroup* owner) {
    if (owner == fOwner) return;
    fOwner = owner;
    if (owner != nullptr && fInitialised) CalcAreas();
}

// Copies the caller's bytes into a handle of the block's own, so the caller keeps its buffer. A
// length of 0 is accepted even with a null pointer and gives an empty block. An earlier block of
// the same kind is not replaced.
void CBox::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    if (length < 0 || (length > 0 && bytes == nullptr)) return;
    COtherExtraData* block = new COtherExtraData;
    if (block == nullptr) return;
    block->fKind = kind;
    block->fData = TQNewHandle(0);
    if (block->fData == 0 || TQPtrToXHandle(bytes, block->fData, static_cast<uint32_t>(length)) != 0) {
        block->Dispose();  // not attached; nothing is reported
        return;
    }
    block->fNext = fExtra;
    fExtra = block;
}

// The chain is newest first, so the block attached last for a kind is the one found; older ones of
// that kind stay hidden behind it.
CExtraData* CBox::GetExtraData(int16_t kind) const {
    for (CExtraData* block = fExtra; block != nullptr; block = block->fNext)
        if (block->fKind == kind) return block;
    return nullptr;
}

// The box's own bit is needed and then the owner must agree, so one owner that is not editable
// locks everything inside it.
int CBox::IsEditable() const {
    if ((fAttributes & kBoxEditable) == 0) return 0;
    return fOwner == nullptr || fOwner->IsEditable();
}

// The reverse of IsEditable: one protected box on the way up is enough. The walk ends below an
// owner of class 13, whose own protection is not asked for.
int CBox::IsProtected() const {
    if ((fAttributes & kBoxProtected) != 0) return 1;
    if (fOwner == nullptr || CPropertyRoot::IsInstanceOf(fOwner, 13)) return 0;
    return fOwner->IsProtected();
}

void CBox::SetSelect(int select) {
    const uint32_t before = fAttributes;
    if (select) fAttributes |= kBoxSelected;
    else fAttributes &= ~kBoxSelected;
    if (before != fAttributes) Inval(7);
}

void CBox::SetEditable(int editable) {
    if (editable) fAttributes |= kBoxEditable;
    else fAttributes &= ~kBoxEditable;
}

// Returns whether the box was visible before, so a caller can put the old state back. The order
// matters because Inval does nothing for a hidden box: showing clears the bit first, hiding
// invalidates while the box still counts as visible.
int CBox::ShowHide(int show) {
    const int wasVisible = (fAttributes & kBoxHidden) == 0;
    if ((show != 0) == (wasVisible != 0)) return wasVisible;
    if (show) {
        fAttributes &= ~kBoxHidden;
        Inval(7);
    } else {
        Inval(7);
        fAttributes |= kBoxHidden;
    }
    return wasVisible;
}

CPane* CBox::GetPane() const { return fOwner != nullptr ? fOwner->GetPane() : nullptr; }

// Flags of exactly 1 invalidate the contents only; other values take the full bounds.
void CBox::Inval(int flags) {
    CPane* pane = GetPane();
    if (pane == nullptr || !pane->IsVisible() || MeOrAnyParentHidden()) return;
    if (IsEmptyRect(fAbsBounds)) CalcAreas();
    RECT r = flags == 1 ? fContents : fAbsBounds;
    pane->InvalRect(&r);
}

// Makes room in a form: a box that starts beyond y moves by dy, and one that starts beyond x moves
// by dx. The comparison is strict. With y = 100 and dy = 20, a box at top 100 stays, while one
// from 101 to 121 goes to 121 to 141. Returns 1 when the box moved.
int CBox::ChanceToMove(int32_t x, int32_t dx, int32_t y, int32_t dy) {
    RECT r = fBounds;
    bool moved = false;
    if (dy != 0 && r.top > y) {
        r.top = ClampCoord(int64_t{r.top} + dy);
        r.bottom = ClampCoord(int64_t{r.bottom} + dy);
        moved = true;
    }
    if (dx != 0 && r.left > x) {
        r.left = ClampCoord(int64_t{r.left} + dx);
        r.right = ClampCoord(int64_t{r.right} + dx);
        moved = true;
    }
    if (!moved) return 0;
    // Invalidated on both sides of SetBounds, so that the place the box leaves is repainted as
    // well as the one it takes.
    Inval(7);
    SetBounds(&r);
    Inval(7);
    return 1;
}

// Each owner's bounds are relative to its own owner, so the left and top of each are added on the
// way up. A box at left 10 in a group at 20 in a group at 100 ends at 130. The right edge moves by
// the owner's left as well, which keeps the width unless a clamp cuts in.
void CBox::CalcAbsBounds(RECT* out) const {
    RECT r{ClampCoord(fBounds.left), ClampCoord(fBounds.top), ClampCoord(fBounds.right), ClampCoord(fBounds.bottom)};
    for (const CGroup* owner = fOwner; owner != nullptr; owner = owner->GetOwner()) {
        const RECT& b = owner->GetBounds();
        r.left = ClampCoord(int64_t{r.left} + b.left);
        r.right = ClampCoord(int64_t{r.right} + b.left);
        r.top = ClampCoord(int64_t{r.top} + b.top);
        r.bottom = ClampCoord(int64_t{r.bottom} + b.top);
    }
    *out = r;
}

void CBox::CalcAreas() {
    CalcAbsBounds(&fAbsBounds);
    fContents = fAbsBounds;
}

int CBox::MeOrAnyParentHidden() const {
    for (const CBox* box = this; box != nullptr; box = box->GetOwner())
        if ((box->fAttributes & kBoxHidden) != 0) return 1;
    return 0;
}

// Font and size are looked up separately, 0 meaning "ask the owner": a box with size 12 and font 0
// keeps its 12 and takes the font of the nearest owner that names one.
void CBox::GetFontAndSize(int16_t* font, int16_t* size, int wantFont, int wantSize) const {
    int16_t f = 0;
    int16_t s = 0;
    bool fontKnown = false;
    bool sizeKnown = false;
    for (const CBox* box = this; box != nullptr && !(fontKnown && sizeKnown); box = box->GetOwner()) {
        if (!fontKnown && box->fFont != 0) {
            f = box->fFont;
            fontKnown = true;
        }
        if (!sizeKnown && box->fFontSize != 0) {
            s = box->fFontSize;
            sizeKnown = true;
        }
    }
    if (!fontKnown) f = kApplicationFont;
    if (f < 0) f = kSystemFont;
    // The default size depends on the font found, so this must follow the two lines that settle f.
    if (!sizeKnown) s = f != kSystemFont ? gDefaultFontSize : kDefaultSystemFontSize;
    if (wantFont && font != nullptr) *font = f;
    if (wantSize && size != nullptr) *size = s;
}

// Each call adjusts the bounds again, so it must run once per box. For class 27, top 10 and bottom
// 30 first become 12 and 32, then 9 and 35 after growing by 3.
void CBox::FixUp() {
    RECT r = fBounds;
    auto grow = [&r](int by) {
        r.left = ClampCoord(int64_t{r.left} - by);
        r.top = ClampCoord(int64_t{r.top} - by);
        r.right = ClampCoord(int64_t{r.right} + by);
        r.bottom = ClampCoord(int64_t{r.bottom} + by);
    };
    const int32_t id = ClassID();
    if (id == 12 || id == 28 || id == 37) {
        r.top = ClampCoord(int64_t{r.top} - 1);
        r.bottom = ClampCoord(int64_t{r.bottom} - 1);
    } else if (id == 17 || id == 20 || id == 21) {
        // Inside an owner of class 37 these boxes keep their bounds. Elsewhere a default button
        // grows by 1 on each side, another editable one stays as it is, and the rest grow by 2.
        if (fOwner != nullptr && CPropertyRoot::IsInstanceOf(fOwner, 37)) return;
        if ((fAttributes & kBoxDefaultButton) != 0) grow(1);
        else if ((fAttributes & kBoxEditable) != 0) return;
        else grow(2);
    } else if (id == 27) {
        r.top = ClampCoord(int64_t{r.top} + 2);
        r.bottom = ClampCoord(int64_t{r.bottom} + 2);
        grow(3);
    } else if (id == 29) {
        grow(3);
    } else {
        return;
    }
    SetBounds(&r);
}
