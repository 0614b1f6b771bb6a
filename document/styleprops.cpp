/*
 * Holds the value behaviour of fonts, numbering formats and revision marks: copying, comparing
 * and, for fonts, translating between face name, font id and charset through the global font map.
 * Copies leave the next and prev links alone, so a property stays in its own list. Compare answers
 * 0 for equal and 1 for different and gives no ordering. Without a font map, lookups by name give
 * -1 and the charset falls back to one derived from the system's.
 */
#include "document/styleprops.h"

#include <algorithm>
#include <cstring>

#include "foundation/charsets.h"

CDocFontMap* gpDocFontMap = nullptr;

void SetDocString(tDocString& target, const char* bytes, int32_t length, int32_t maxLength) {
    if (!bytes || length <= 0) {
        target.reset();
        return;
    }
    // The length is limited before the zero is searched, so nothing past maxLength is read. A zero
    // as the first byte leaves an empty string, which is different from an absent one.
    int32_t n = std::min(length, maxLength);
    const void* zero = std::memchr(bytes, 0, size_t(n));
    if (zero) n = int32_t(static_cast<const char*>(zero) - bytes);
    target = std::string(bytes, size_t(n));
}

CFontDef::CFontDef(int16_t index) : fontIndex(index) { SetAttrsFromIndex(); }

CFontDef::CFontDef(const CFontDef* source) { CopyFromFont(source); }

void CFontDef::CopyFromFont(const CFontDef* source) {
    if (!source) return;
    charset = source->charset;
    direction = source->direction;
    contextSensitive = source->contextSensitive;
    fontIndex = source->fontIndex;
    name = source->name;
}

int CFontDef::Compare(const CFontDef* other) const {
    if (!other) return 1;
    if (fontIndex != other->fontIndex || charset != other->charset || direction != other->direction ||
        contextSensitive != other->contextSensitive)
        return 1;
    return name == other->name ? 0 : 1;
}

int CFontDef::CopyName(char* buffer, int32_t size) const {
    if (!name || !buffer || size <= 0) return 0;
    size_t n = std::min(size_t(size), name->size() + 1);
    std::memcpy(buffer, name->c_str(), n);
    return 1;
}

int CFontDef::SetName(const char* bytes, int32_t length) {
    SetDocString(name, bytes, length, 32);
    return name ? 1 : 0;
}

namespace {
// The charset a font of the map shows its text in; the system charset's best
// translation when the map does not know the font.
uint16_t CharsetOfFont(int16_t id) {
    if (id < 0 || !gpDocFontMap) return BestCharsetTranslation(GetSystemCharset());
    return BestCharsetTranslation(WinCharsetToTQCharset(gpDocFontMap->GetCharSetByID(id)));
}
int16_t LookUpFace(const std::string& face) {
    if (!gpDocFontMap) return -1;
    // A stored name may have 32 bytes, one more than the map accepts, so it is cut here.
    return gpDocFontMap->GetFontIDByFace(face.data(), int(std::min<size_t>(face.size(), 31)));
}
}  // namespace

int CFontDef::SetAttrsFromName() {
    if (!name) return 0;
    // The id must be set first, since the charset is looked up by it. An unknown face leaves id -1
    // and the fallback charset. The result is 0 either way and does not report success.
    fontIndex = LookUpFace(*name);
    charset = CharsetOfFont(fontIndex);
    return 0;
}

// Unlike SetAttrsFromName, keeps the charset the font already has.
int CFontDef::SetIndexFromName() {
    if (name) fontIndex = LookUpFace(*name);
    return 0;
}

int CFontDef::SetAttrsFromIndex() {
    std::string face;
    // An unknown id keeps the old name and charset, and fontIndex is not reset.
    if (!gpDocFontMap || !gpDocFontMap->GetFontFace(fontIndex, &face)) return 0;
    SetName(face.data(), int32_t(face.size()));
    charset = CharsetOfFont(fontIndex);
    return 0;
}

void CNumSpec::CopyFromNumSpec(const CNumSpec* source) {
    if (!source) return;
    value1 = source->value1;
    std::copy(std::begin(source->shorts), std::end(source->shorts), shorts);
    value7 = source->value7;
    value8 = source->value8;
}

int CNumSpec::Compare(const CNumSpec* other) const {
    if (!other) return 1;
    return (value1 == other->value1 && std::equal(std::begin(shorts), std::end(shorts), other->shorts) &&
            value7 == other->value7 && value8 == other->value8)
               ? 0
               : 1;
}

void CRevDef::CopyFromRevision(const CRevDef* source) {
    author.reset();
    url.reset();
    comment.reset();
    // A null source clears the three strings but keeps the date.
    if (!source) return;
    date = source->date;
    author = source->author;
    url = source->url;
    comment = source->comment;
}

int CRevDef::Compare(const CRevDef* other) const {
    if (!other) return 1;
    return (date == other->date && author == other->author && url == other->url && comment == other->comment) ? 0 : 1;
}
