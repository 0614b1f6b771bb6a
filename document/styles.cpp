/*
 * Implements the style classes as values: range-checked setters, tab stops, comparison and
 * copying. Subclasses extend Compare and CopyFromStyle by calling the base version first and then
 * handling their own fields. Setters for a font, numbering format or revision take a pointer to
 * the caller's pointer, take over the object and set the caller's pointer to null. A text style
 * also caches font metrics, which its setters invalidate and UpdateMetrics fills again.
 */
#include "document/styles.h"

#include <algorithm>
#include <cstring>

#include "platform/winuser.h"

namespace {
int16_t Clamp16(int32_t v, int32_t lo, int32_t hi) { return int16_t(std::clamp(v, lo, hi)); }

// Two optional shared properties are the same when both are absent or they
// compare equal.
template <class T>
bool SameProp(const T* a, const T* b) {
    // If one is absent, the pointers are equal just when both are null.
    if (!a || !b) return a == b;
    return a->Compare(b) == 0;
}
}  // namespace

// ---- CStyle ----

CStyle::CStyle() : tabs(10, 0) { tabs[0] = 36; }

// The properties go to ReleaseOrphan rather than being deleted here, because the style manager
// keeps them in shared tables.
CStyle::~CStyle() {
    ReleaseOrphan(numSpec);
    ReleaseOrphan(revision);
}

void CStyle::SetLeftMargin(int16_t value) { leftMargin = Clamp16(value, 0, 500); }
void CStyle::SetRightMargin(int16_t value) { rightMargin = Clamp16(value, 0, 500); }
void CStyle::SetRightIndent(int16_t value) { rightIndent = Clamp16(value, 0, 500); }
void CStyle::SetLeftIndent(int16_t value) {
    leftIndent = Clamp16(value, 0, 500);
    // The first indent may reach back as far as the left indent, so a smaller left indent limits
    // it again. With left 40 and first -40, setting left to 10 makes first -10.
    SetFirstIndent(firstIndent);
}
void CStyle::SetFirstIndent(int16_t value) { firstIndent = Clamp16(value, -leftIndent, 500); }

void CStyle::SetLineSpacingPercent(int16_t percent) { lineSpacing = Clamp16(percent, 100, 500); }

void CStyle::SetNumSpec(CNumSpec** spec) {
    CNumSpec* incoming = spec ? *spec : nullptr;
    // Setting the property the style already holds must not release it. A null argument removes
    // the current one.
    if (numSpec != incoming) ReleaseOrphan(numSpec);
    numSpec = incoming;
    if (spec) *spec = nullptr;
}

void CStyle::SetRevision(CRevDef** rev) {
    CRevDef* incoming = rev ? *rev : nullptr;
    if (revision != incoming) ReleaseOrphan(revision);
    revision = incoming;
    if (rev) *rev = nullptr;
}

int CStyle::SetName(const char* bytes, int32_t length) {
    if (!bytes || length < 0) return 0;
    const void* zero = std::memchr(bytes, 0, size_t(length));
    // Length 0 stores an empty name that is present, unlike SetDocString, which removes the
    // string.
    size_t n = zero ? size_t(static_cast<const char*>(zero) - bytes) : size_t(length);
    name = std::string(bytes, n);
    return 1;
}

void CStyle::CopyName(char* buffer, int32_t size) const {
    if (!buffer || size <= 0) return;
    if (!name) {
        buffer[0] = 0;
        return;
    }
    size_t n = std::min(size_t(size), name->size() + 1);
    std::memcpy(buffer, name->c_str(), n);
}

int CStyle::CompareStyleName(const CStyle* other) const {
    if (!other) return 1;
    return name == other->name ? 0 : 1;
}

uint32_t CStyle::ShowHide(uint32_t flag) {
    uint32_t old = visible;
    visible = flag;
    // The old value is returned so that a caller can restore it.
    return old;
}

// tabs[0] is the default interval; the stops from index 1 are distinct and ascending, and
// NextTabStop and PrevTabStop depend on that order. Returns the index of the stop, including one
// that was already there, or -1 for a position outside 5 to 2000. Adding 72 to {36, 50, 120} gives
// {36, 50, 72, 120} and returns 2.
int32_t CStyle::AddTabStop(int32_t position) {
    if (position <= 4 || position > 2000 || tabs.empty()) return -1;
    int32_t i = 1;
    for (; i < tabCount; ++i) {
        if (tabs[i] == position) return i;
        if (tabs[i] > position) break;
    }
    // The shift below writes one slot past the current stops, so the list grows before it is full.
    // A failed allocation leaves the list unchanged.
    if (tabCount >= GetTabCapacity() - 1) {
        try {
            tabs.resize(tabs.size() + 10, 0);
        } catch (const std::bad_alloc&) {
            return -1;
        }
    }
    std::copy_backward(tabs.begin() + i, tabs.begin() + tabCount, tabs.begin() + tabCount + 1);
    tabs[i] = int16_t(position);
    ++tabCount;
    return i;
}

int CStyle::MoveTabStop(int32_t index, int32_t position) {
    if (index < 0 || index >= tabCount || tabs.empty()) return 0;
    position = std::clamp(position, 5, 2000);
    // Index 0 changes the default interval, not a stop.
    if (index == 0) {
        tabs[0] = int16_t(position);
        return 1;
    }
    // Removing and adding again keeps the order, so the index may change: moving index 1 of {36,
    // 50, 120} to 200 gives {36, 120, 200}. Moving onto an existing stop merges the two. The clamp
    // above keeps the position in the range AddTabStop accepts.
    DeleteTabStop(index);
    AddTabStop(position);
    return 1;
}

int CStyle::DeleteTabStop(int32_t index) {
    // Index 0 is refused because the default interval must remain.
    if (index <= 0 || index >= tabCount || tabs.empty()) return 0;
    std::copy(tabs.begin() + index + 1, tabs.begin() + tabCount, tabs.begin() + index);
    --tabCount;
    tabs[tabCount] = 0;
    return 1;
}

void CStyle::ResetTabList() {
    tabs.assign(10, 0);
    tabs[0] = 36;
    tabCount = 1;
}

int CStyle::CompareTabList(const int16_t* list, int32_t count) const {
    // Compares the entries in use; spare capacity does not count as a difference.
    if (tabs.empty() || !list || count != tabCount) return 1;
    return std::equal(list, list + count, tabs.begin()) ? 0 : 1;
}

void CStyle::CopyTabList(const CStyle* source) {
    // A source without stops leaves this style's own in place.
    if (!source || source->tabs.empty() || source->tabCount <= 0) return;
    tabs = source->tabs;
    tabCount = source->tabCount;
}

void CStyle::CopyTabList(const int16_t* list, int32_t count) {
    if (!list || count <= 0 || count > 0x7FFF) return;
    // Rounds up to a multiple of ten above the count, so 9 gives 10 and 10 gives 20, and a slot
    // stays free. Nothing is sorted here: the list must start with the interval and have its stops
    // ascending.
    size_t capacity = (size_t(count) / 10 + 1) * 10;
    tabs.assign(capacity, 0);
    std::copy(list, list + count, tabs.begin());
    tabCount = int16_t(count);
}

// Finds the first stop strictly after the position, counted from origin. Past the last set stop,
// multiples of the interval take over. With {36, 50, 120}, 50 gives 120 and 130 gives 144.
int16_t CStyle::NextTabStop(int32_t position, int32_t origin) const {
    if (tabs.empty() || tabCount <= 0) return -1;
    int32_t d = std::max(position - origin, 0);
    for (int32_t i = 1; i < tabCount; ++i)
        if (tabs[i] > d) return int16_t(origin + tabs[i]);
    int32_t interval = tabs[0];
    // Without a usable interval the position itself is returned, which also avoids dividing by
    // zero.
    if (interval <= 0) return int16_t(origin + d);
    return int16_t(origin + interval * ((d + interval) / interval));
}

// Takes the nearer of the last set stop and the last interval multiple before the position. With
// interval 36 and a stop at 50, position 72 has candidates 36 and 50 and gives 50. A position left
// of origin gives -1.
int16_t CStyle::PrevTabStop(int32_t position, int32_t origin) const {
    if (tabs.empty() || tabCount <= 0) return -1;
    int32_t d = position - origin;
    if (d < 0) return -1;
    int32_t interval = tabs[0];
    int32_t m = interval > 0 ? interval * ((d - 1) / interval) : 0;
    int32_t s = 0;
    for (int32_t i = 1; i < tabCount && tabs[i] < d; ++i) s = tabs[i];
    return int16_t(origin + (s > m ? s : m));
}

TQRGBColour CStyle::CalcSelectBackColour(TQRGBColour colour) const {
    DWORD sys = GetSysColor(COLOR_HIGHLIGHT);  // 0x00BBGGRR
    TQRGBColour hi{uint8_t(sys & 0xFF), uint8_t((sys >> 8) & 0xFF), uint8_t((sys >> 16) & 0xFF), 0};
    TQRGBColour back = GetBackColour();
    // Quoted text on a background other than the given colour gets the highlight darkened by a
    // quarter, so a channel of 200 becomes 150.
    if ((attributes & kAttrQuoted) &&
        (back.red != colour.red || back.green != colour.green || back.blue != colour.blue)) {
        hi.red = uint8_t(hi.red - hi.red / 4);
        hi.green = uint8_t(hi.green - hi.green / 4);
        hi.blue = uint8_t(hi.blue - hi.blue / 4);
    }
    return hi;
}

int CStyle::CompareLayout(const CStyle* o) const {
    if (!o) return 1;
    if (leftMargin != o->leftMargin || rightMargin != o->rightMargin || alignment != o->alignment ||
        lineSpacing != o->lineSpacing || paraSpacing != o->paraSpacing || leftIndent != o->leftIndent ||
        rightIndent != o->rightIndent || firstIndent != o->firstIndent || tabCount != o->tabCount)
        return 1;
    if (tabs.empty() || o->tabs.empty()) return 1;
    return o->CompareTabList(tabs.data(), tabCount);
}

int CStyle::Compare(const CStyle* o) const {
    // The class check is what allows subclasses to cast the other style once this has returned 0,
    // so it must stay in the base comparison.
    if (!o || o->ClassID() != ClassID() || o->attributes != attributes || CompareLayout(o) != 0) return 1;
    if (!SameProp(numSpec, o->numSpec) || !SameProp(revision, o->revision)) return 1;
    if (foreColour != o->foreColour || backColour != o->backColour || visible != o->visible) return 1;
    return CompareStyleName(o);
}

// Name, numbering format and revision are not copied, so a copy can still differ from its source
// in Compare. Margins and indents are assigned directly, without the setters' clamping.
void CStyle::CopyFromStyle(const CStyle* s) {
    if (!s) return;
    SetAttrs(s->attributes);
    leftMargin = s->leftMargin;
    rightMargin = s->rightMargin;
    SetLineSpacingPercent(s->lineSpacing);
    SetParagraphSpacing(s->paraSpacing);
    leftIndent = s->leftIndent;
    rightIndent = s->rightIndent;
    firstIndent = s->firstIndent;
    alignment = s->alignment;
    CopyTabList(s);
    foreColour = s->foreColour;
    backColour = s->backColour;
    visible = s->visible;
}

void CStyle::GetTQTextStyle(TQTextStyle* out) const {
    if (!out) return;
    out->face = 0;
    if (attributes & kAttrQuoted) out->face |= 0x20;
    if (attributes & kAttrExtended) out->face |= 0x40;
    // The base class has no font, so it reports size 10 and font id -1.
    out->size = 10;
    out->fontID = -1;
    out->colour = GetForeColour();
}

// ---- CTextStyle ----

CTextStyle::CTextStyle() { classFlags = 0x0039; }

CTextStyle::CTextStyle(const CStyle* source) : CTextStyle() { CopyFromStyle(source); }

CTextStyle::CTextStyle(const TQTextStyle& source) : CTextStyle() {
    // Building the font from the id also looks up its name and charset, if the font map knows it.
    font = new CFontDef(source.fontID);
    foreColour = TQColourToLong(source.colour);
    face = uint16_t(source.face & 0x0F);
    if (source.face & 0x20) attributes |= kAttrQuoted;
    if (source.face & 0x40) attributes |= kAttrExtended;
    // A size of 0 or less is replaced by 10.
    size = source.size > 0 ? source.size : 10;
}

CTextStyle::~CTextStyle() { ReleaseOrphan(font); }

void CTextStyle::SetAttrs(uint32_t attrs) {
    attributes = attrs;
    metricsValid = 0;
}

void CTextStyle::SetLineSpacingPercent(int16_t percent) {
    CStyle::SetLineSpacingPercent(percent);
    metricsValid = 0;
}

void CTextStyle::SetFont(CFontDef** newFont) {
    CFontDef* incoming = newFont ? *newFont : nullptr;
    if (font != incoming) ReleaseOrphan(font);
    font = incoming;
    if (newFont) *newFont = nullptr;
    metricsValid = 0;
}

void CTextStyle::SetFace(uint16_t value, uint16_t mask) {
    // Changes just the bits in the mask: face 3 with value 4 and mask 6 becomes 5.
    face = uint16_t((face & ~mask) | (value & mask));
    metricsValid = 0;
}

void CTextStyle::SetSize(int16_t newSize) {
    size = newSize;
    metricsValid = 0;
}

int CTextStyle::GetMetrics(int16_t out[6]) const {
    // While the metrics are invalid the array is left untouched, so a caller should preset it or
    // test the result.
    if (!metricsValid) return 0;
    std::copy(fontInfo, fontInfo + 5, out);
    out[5] = overhang;
    return 1;
}

// The cached metrics are left out, as they follow from the font, face and size and do not make two
// styles different.
int CTextStyle::Compare(const CStyle* other) const {
    if (CStyle::Compare(other)) return 1;
    auto* o = static_cast<const CTextStyle*>(other);
    if (face != o->face || size != o->size) return 1;
    return SameProp(font, o->font) ? 0 : 1;
}

void CTextStyle::CopyFromStyle(const CStyle* source) {
    if (!source) return;
    CStyle::CopyFromStyle(source);
    // From another kind of style just the common part is taken; face, size and font stay as they
    // are.
    if (source->ClassID() != kClassTextStyle) return;
    auto* s = static_cast<const CTextStyle*>(source);
    face = s->face;
    size = s->size;
    // The copy gets a font object of its own. If the source has none, it is a default font with id
    // -1, so a style copied from a text style has a font in any case.
    CFontDef* copy = new CFontDef(s->font);
    SetFont(&copy);
    std::copy(s->fontInfo, s->fontInfo + 5, fontInfo);
    overhang = s->overhang;
    extraLineSpacing = s->extraLineSpacing;
    // Must come last: SetFont above clears the flag, and the metrics just copied would be measured
    // again.
    metricsValid = s->metricsValid;
}

void CTextStyle::GetTQTextStyle(TQTextStyle* out) const {
    if (!out) return;
    out->face = uint8_t(face & 0x07);
    if (attributes & kAttrLiteralHTML) out->face |= 0x08;
    if (attributes & kAttrQuoted) out->face |= 0x20;
    if (attributes & kAttrExtended) out->face |= 0x40;
    out->size = size;
    // Without a font the field is not written and keeps the caller's value.
    if (font) out->fontID = font->fontIndex;
    out->colour = GetForeColour();
}

// ---- CPictureStyle ----

CPictureStyle::CPictureStyle() { classFlags = 0x1AD2; }
CPictureStyle::CPictureStyle(const CStyle* source) : CPictureStyle() { CopyFromStyle(source); }

int CPictureStyle::Compare(const CStyle* other) const {
    if (CStyle::Compare(other)) return 1;
    auto* o = static_cast<const CPictureStyle*>(other);
    return (pictAlign == o->pictAlign && space == o->space) ? 0 : 1;
}

void CPictureStyle::CopyFromStyle(const CStyle* source) {
    if (!source) return;
    CStyle::CopyFromStyle(source);
    // Another kind of style has no alignment or space to give, so the present values stay.
    if (source->ClassID() != kClassPictureStyle) return;
    auto* s = static_cast<const CPictureStyle*>(source);
    pictAlign = s->pictAlign;
    space = s->space;
}

// ---- CMarkerStyle ----

CMarkerStyle::CMarkerStyle() { classFlags = 0x3030; }
CMarkerStyle::CMarkerStyle(const CStyle* source) : CMarkerStyle() { CopyFromStyle(source); }

// ---- CRuleStyle ----

CRuleStyle::CRuleStyle() { classFlags = 0x11F0; }
CRuleStyle::CRuleStyle(const CStyle* source) : CRuleStyle() {
    // Replaces the value the default constructor has just set. CopyFromStyle does not touch
    // classFlags, so this one remains.
    classFlags = 0x11E0;
    CopyFromStyle(source);
}

int CRuleStyle::Compare(const CStyle* other) const {
    if (CStyle::Compare(other)) return 1;
    auto* o = static_cast<const CRuleStyle*>(other);
    return (ruleHeight == o->ruleHeight && ruleWidth == o->ruleWidth) ? 0 : 1;
}

void CRuleStyle::CopyFromStyle(const CStyle* source) {
    if (!source) return;
    CStyle::CopyFromStyle(source);
    if (source->ClassID() != kClassRuleStyle) return;
    auto* s = static_cast<const CRuleStyle*>(source);
    ruleHeight = s->ruleHeight;
    ruleWidth = s->ruleWidth;
}

// ---- CPageBreakStyle ----

CPageBreakStyle::CPageBreakStyle() { classFlags = 0x15E0; }
CPageBreakStyle::CPageBreakStyle(const CStyle* source) : CPageBreakStyle() { CopyFromStyle(source); }

// ---- CTableStyle ----

CTableStyle::CTableStyle() { classFlags = 0x1AC0; }
CTableStyle::CTableStyle(const CStyle* source) : CTableStyle() { CopyFromStyle(source); }

int CTableStyle::Compare(const CStyle* other) const {
    if (CStyle::Compare(other)) return 1;
    auto* o = static_cast<const CTableStyle*>(other);
    return (std::equal(longs, longs + 3, o->longs) && std::equal(shorts, shorts + 4, o->shorts) &&
            tableColour == o->tableColour)
               ? 0
               : 1;
}

void CTableStyle::CopyFromStyle(const CStyle* source) {
    if (!source) return;
    CStyle::CopyFromStyle(source);
    // The cast below is valid just for a table style; other sources supply the common part alone.
    if (source->ClassID() != kClassTableStyle) return;
    auto* s = static_cast<const CTableStyle*>(source);
    std::copy(s->longs, s->longs + 3, longs);
    std::copy(s->shorts, s->shorts + 4, shorts);
    tableColour = s->tableColour;
}
