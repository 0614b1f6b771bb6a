// The document exchange: its tables, the records added to them with the overlay
// rules, matching, and reading and appending runs.
#include "document/docexchange.h"

#include <cstring>
#include <limits>

#include "document/docextranslator.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"

// Collects styled text as runs over tables of styles, objects, fonts, revisions and number specs,
// with strings and other variable data kept in a bin and named by index. AppendStyleRun adds a
// run's text, looks up or adds each record it needs, then adds the run; GetStyleRun rebuilds a
// container from those indexes. Styles and objects that older readers cannot take in full leave a
// simpler record in the main table and the full one in an overlay under the same index. Indexes
// are table positions, so they hold only until ClearTables.
CDocExchange::CDocExchange() { offered[0] = dtTQStyledText; }

// Translators added through AddTranslator belong to the exchange and are deleted here, each next
// pointer being read before its node goes. They go first, so the list is already empty when
// ResetData calls SetTypes.
CDocExchange::~CDocExchange() {
    while (translators) {
        CDocExTranslator* next = translators->next;
        delete translators;
        translators = next;
    }
    ResetData(true);
    if (data) TQDispose(&data);
}

// Empties the tables, the bin and the overlays together, because they refer to one another by
// index and none makes sense without the rest. The text, header text, style mode and content
// charset are left alone.
void CDocExchange::ClearTables() {
    objects.clear();
    fonts.clear();
    revisions.clear();
    numSpecs.clear();
    streamRevisions = 0;
    streamNumSpecs = 0;
    styles.clear();
    runs.clear();
    bin.Clear();
    overlayStyles.clear();
    overlayObjects.clear();
    overlayStyleAt.clear();
    overlayObjectAt.clear();
    styleKeys.clear();
    objectKeys.clear();
    // The counters must return to zero along with the maps. If stylesKeyed stayed at 5, KeyStyles
    // would pass over the next five styles and they would never be found as matches.
    stylesKeyed = 0;
    objectsKeyed = 0;
    // The header holds bin indexes for the source information and the document properties, which
    // are meaningless once the bin is cleared.
    overlayHeader = tCmpOverlayHeader{};
    header = tCmpHeader{};
    runStartsValid = false;
    // The placeholders' default records lived in the tables just cleared: they
    // are appended again when a placeholder is next needed.
    defaultStyleReady = false;
    defaultObjectReady = false;
}

// The header text is disposed of whether or not all is set; the flag decides only about the run
// text.
void CDocExchange::ResetData(bool all) {
    ClearTables();
    if (all) text.clear();
    if (headerText) TQDispose(&headerText);
    SetTypes();
}

// The charset can change only while there are no runs, since stored text and strings are later
// converted from it. The return value is the charset in force, so a caller learns of a refusal by
// comparing it with the one asked for.
uint16_t CDocExchange::SetContentCharset(uint16_t charset) {
    if (runs.empty()) contentCharset = charset;
    return contentCharset;
}

// Counts and lengths are taken from the live tables at each call, so the stored header need not be
// kept in step while records are added. The other fields, such as the bin indexes, come from the
// stored header.
void CDocExchange::GetHeader(tCmpHeader* out) const {
    if (!out) return;
    *out = header;
    out->objectCount = int32_t(objects.size());
    out->fontCount = int32_t(fonts.size());
    out->revisionCount = int32_t(revisions.size());
    out->numSpecCount = int32_t(numSpecs.size());
    out->runCount = int32_t(runs.size());
    out->styleCount = int32_t(styles.size());
    out->binCount = bin.Count();
    out->binLength = int32_t(bin.Length());
    out->textLength = int32_t(text.size());
}

// Bit 0x4 of attr is forced on whatever the caller passes, and both methods that append runs set
// it as well.
void CDocExchange::SetStyleMode(const tStyleModeSet& mode) {
    styleMode = mode;
    styleMode.attr |= 0x4;
}

// Takes over the translator and clears the caller's pointer, so that only the exchange deletes it.
// New translators go to the front: after adding A and then B the list reads B, A.
void CDocExchange::AddTranslator(CDocExTranslator** translator) {
    if (!translator || !*translator) return;
    CDocExTranslator* t = *translator;
    *translator = nullptr;
    t->next = translators;
    t->exchange = this;
    translators = t;
}

// Takes over the caller's handle and zeroes the caller's variable. Passing a variable that holds 0
// drops the present header text and leaves none.
void CDocExchange::SetHeaderText(TQHandle* handle) {
    if (!handle) return;
    if (headerText) TQDispose(&headerText);
    headerText = *handle;
    *handle = 0;
}

// The caller gets its own data and the exchange keeps its handle. A nonzero handle from the caller
// is extended through TQPtrAndHandle, while a zero one is created; the lock is released before the
// error is looked at, so both outcomes unlock.
int CDocExchange::GetHeaderText(TQHandle* handle) const {
    if (!handle || !headerText) return 0;
    const uint32_t size = TQGetHandleSize(headerText);
    const void* p = TQLock(headerText, nullptr);
    if (!p) return 0;
    int16_t err;
    if (*handle)
        err = TQPtrAndHandle(p, *handle, size);
    else
        err = TQPtrToHandle(p, handle, size);
    TQUnLock(headerText, 0);
    return err == 0 ? 1 : 0;
}

// ---- Records ----

int CDocExchange::GetRun(int32_t index, tCmpRunRec* out) const {
    if (index < 0 || size_t(index) >= runs.size() || !out) return 0;
    *out = runs[size_t(index)];
    return 1;
}

// When the style has an overlay entry that record wins, and the simpler copy in the main table is
// never returned. Callers that need what older readers see must read the table directly.
int CDocExchange::GetStyle(int32_t index, tCmpStylRec* out) const {
    if (index < 0 || size_t(index) >= styles.size() || !out) return 0;
    auto it = overlayStyleAt.find(index);
    *out = it != overlayStyleAt.end() ? overlayStyles[it->second].record : styles[size_t(index)];
    return 1;
}

// Works like GetStyle: an object with an overlay entry comes back in full, not as the rule that
// holds its place.
int CDocExchange::GetObject(int32_t index, tCmpObjRec* out) const {
    if (index < 0 || size_t(index) >= objects.size() || !out) return 0;
    auto it = overlayObjectAt.find(index);
    *out = it != overlayObjectAt.end() ? overlayObjects[it->second].record : objects[size_t(index)];
    return 1;
}

int CDocExchange::GetFont(int32_t index, tCmpFontRec* out) const {
    if (index < 0 || size_t(index) >= fonts.size() || !out) return 0;
    *out = fonts[size_t(index)];
    return 1;
}

// Entries below streamRevisions are refused although they exist. With streamRevisions at 3,
// indexes 0 to 2 give 0 and index 3 is the first that can be read.
int CDocExchange::GetRevision(int32_t index, tCmpRevRec* out) const {
    if (index < 0 || size_t(index) < streamRevisions || size_t(index) >= revisions.size() || !out) return 0;
    *out = revisions[size_t(index)];
    return 1;
}

// Refuses entries below streamNumSpecs in the same way, and also fails when the bin record is
// absent or shorter than the encoded size, so the decoder does not read past its end.
int CDocExchange::GetNumSpecInfo(int32_t index, tCmpNumSpecInfo* out) const {
    if (index < 0 || size_t(index) < streamNumSpecs || size_t(index) >= numSpecs.size() || !out) return 0;
    size_t length = 0;
    const uint8_t* p = bin.Get(numSpecs[size_t(index)].infoIndex, &length);
    if (!p || length < kCmpNumSpecInfoSize) return 0;
    *out = DecodeCmpNumSpecInfo(p);
    return 1;
}

// The pointer goes straight into the text vector, so any later AddText or reset may invalidate it.
// Empty text gives null with a length of 0.
const uint8_t* CDocExchange::GetTextPtr(int32_t* length) const {
    if (length) *length = int32_t(text.size());
    return text.empty() ? nullptr : text.data();
}

// ---- Source information and document properties ----

int CDocExchange::SetSourceInfo(const char* url, int16_t objectID, int16_t index, uint32_t connection) {
    tCmpSourceInfo info;
    // The URL is stored without its terminating zero, and -1 records that there is no URL.
    info.urlIndex = url ? bin.Append(url, std::strlen(url)) : -1;
    info.objectID = objectID;
    info.index = index;
    info.connection = connection;
    uint8_t bytes[kCmpSourceInfoSize];
    EncodeCmpSourceInfo(info, bytes);
    // Each call adds a new bin record and points the header to it; earlier records stay in the bin
    // unused. The header changes only after the append worked, so a failure keeps the previous
    // information.
    const int32_t at = bin.Append(bytes, sizeof bytes);
    if (at < 0) return 0;
    header.sourceInfoIndex = at;
    SetTypes();
    return 1;
}

// The URL string is cleared before anything can fail, but the other results are written only on
// success. Any result pointer may be null.
int CDocExchange::GetSourceInfo(std::string* url, int16_t* objectID, int16_t* index, uint32_t* connection) const {
    if (url) url->clear();
    size_t length = 0;
    const uint8_t* p = bin.Get(header.sourceInfoIndex, &length);
    if (!p || length < kCmpSourceInfoSize) return 0;
    const tCmpSourceInfo info = DecodeCmpSourceInfo(p);
    if (url) bin.CopyString(info.urlIndex, url);
    if (objectID) *objectID = info.objectID;
    if (index) *index = info.index;
    if (connection) *connection = info.connection;
    return 1;
}

// An existing record is overwritten in place, so repeated calls do not make the bin grow. Only
// when the overwrite fails, as when no record is there yet, is one appended and the header pointed
// to it.
int CDocExchange::SetDocProps(const tCmpDocPropRec& record) {
    uint8_t bytes[kCmpDocPropRecSize];
    EncodeCmpDocProps(record, bytes);
    if (bin.Overwrite(header.docPropsIndex, bytes, sizeof bytes)) return 1;
    const int32_t at = bin.Append(bytes, sizeof bytes);
    if (at < 0) return 0;
    header.docPropsIndex = at;
    return 1;
}

int CDocExchange::GetDocProps(tCmpDocPropRec* out) const {
    size_t length = 0;
    const uint8_t* p = bin.Get(header.docPropsIndex, &length);
    if (!p || length < kCmpDocPropRecSize || !out) return 0;
    *out = DecodeCmpDocProps(p);
    return 1;
}

// ---- Bin records ----

int32_t CDocExchange::PtrToBin(const void* bytes, size_t length, uint16_t fromCharset, uint16_t toCharset) {
    if (!bytes) return -1;
    return bin.Append(bytes, length, fromCharset, toCharset);
}

// Consumes the handle: it is disposed of even when the lock or the append fails, so the caller
// must not use it again after a -1. A null or zero handle gives -1 with nothing to dispose of.
int32_t CDocExchange::HandleToBin(TQHandle* handle, uint16_t fromCharset, uint16_t toCharset) {
    if (!handle || !*handle) return -1;
    const uint32_t size = TQGetHandleSize(*handle);
    const void* p = TQLock(*handle, nullptr);
    int32_t index = -1;
    if (p) index = bin.Append(p, size, fromCharset, toCharset);
    TQDispose(handle);
    return index;
}

// Converts from the content charset to the one asked for, so the bytes may differ from those
// GetBinRecPtr shows for the same index.
bool CDocExchange::PtrFromBin(int32_t index, std::vector<uint8_t>* out, uint16_t charset) const {
    return bin.Copy(index, out, contentCharset, charset);
}

bool CDocExchange::StringPtrFromBin(int32_t index, std::string* out, uint16_t charset) const {
    return bin.CopyString(index, out, contentCharset, charset);
}

// Goes through a temporary copy because the bytes may need converting before they reach the
// handle. As in GetHeaderText, a nonzero handle is extended and a zero one created.
int CDocExchange::HandleFromBin(int32_t index, TQHandle* handle, uint16_t charset) const {
    std::vector<uint8_t> bytes;
    if (!handle || !PtrFromBin(index, &bytes, charset)) return 0;
    int16_t err;
    if (*handle)
        err = TQPtrAndHandle(bytes.data(), *handle, uint32_t(bytes.size()));
    else
        err = TQPtrToHandle(bytes.data(), handle, uint32_t(bytes.size()));
    return err == 0 ? 1 : 0;
}

// The pointer is the bin's own, without charset conversion, and should not be kept across calls
// that add to the bin.
const uint8_t* CDocExchange::GetBinRecPtr(int32_t index, size_t* length) const { return bin.Get(index, length); }

// A null string becomes index -1, which BinStringEquals takes as a missing string and so as
// different from an empty one.
int32_t CDocExchange::StringToBin(const char* s) { return s ? bin.AppendString(s) : -1; }

// A missing record or null bytes never match, not even each other. An empty record does match a
// non-null pointer with length 0.
bool CDocExchange::BinEquals(int32_t index, const void* bytes, size_t length) const {
    size_t have = 0;
    const uint8_t* p = bin.Get(index, &have);
    if (!p || !bytes) return false;
    return have == length && (length == 0 || std::memcmp(p, bytes, length) == 0);
}

// Strings compare up to and including the terminating zero; a missing string
// equals only a missing string.
bool CDocExchange::BinStringEquals(int32_t index, const char* s) const {
    size_t have = 0;
    const uint8_t* p = bin.Get(index, &have);
    if (!p || !s) return !p && !s;
    const size_t n = std::strlen(s) + 1;
    const void* zero = std::memchr(p, 0, have);
    // A record without a zero counts as if one followed it. Stored as three bytes "abc" gives 3 +
    // 1 = 4, and stored as "abc" with its zero gives 4 too, so both equal the string "abc", for
    // which n is 4.
    const size_t stored = zero ? size_t(static_cast<const uint8_t*>(zero) - p) + 1 : have + 1;
    if (stored != n) return false;
    return std::memcmp(p, s, n - 1) == 0;
}

// ---- Adding records ----

int32_t CDocExchange::AddText(const void* bytes, int32_t length) {
    // Empty input gives -1 just as an error does, so callers check for a length above 0 first. On
    // success the result is the total text length after adding, not the position of the new piece.
    if (!bytes || length <= 0) return -1;
    // Lengths and run starts are handed out as 32-bit signed numbers, so the total must not pass
    // that limit.
    if (text.size() + size_t(length) > size_t(std::numeric_limits<int32_t>::max())) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    text.insert(text.end(), p, p + length);
    return int32_t(text.size());
}

// Run starts are worked out on demand by GetStyleRun; clearing the flag makes it size and fill
// them again to include this run.
int32_t CDocExchange::AddRun(const tCmpRunRec& record) {
    if (runs.size() >= size_t(std::numeric_limits<int32_t>::max())) return -1;
    runs.push_back(record);
    runStartsValid = false;
    return int32_t(runs.size() - 1);
}

// Appends without looking for a match and without touching the overlay. Other code should come
// through AddStyle, which does both.
int32_t CDocExchange::AppendStyleRecord(const tCmpStylRec& record) {
    if (styles.size() >= size_t(std::numeric_limits<int32_t>::max())) return -1;
    styles.push_back(record);
    return int32_t(styles.size() - 1);
}

int32_t CDocExchange::AppendObjectRecord(const tCmpObjRec& record) {
    if (objects.size() >= size_t(std::numeric_limits<int32_t>::max())) return -1;
    objects.push_back(record);
    return int32_t(objects.size() - 1);
}

// The placeholder for a style of a class older readers do not know: a text style
// with the plain tab list that refers to a default number spec, revision and font.
int32_t CDocExchange::AppendPlaceholderStyle() {
    // The default records are built once and then shared by later placeholders until ClearTables
    // drops the flag. The flag is set last, so a failed attempt is made anew at the next call.
    if (!defaultStyleReady) {
        defaultStyle = CmpDefaultTextStyle();
        const int16_t tab = kCmpDefaultTabInterval;
        const std::vector<uint8_t> tabs = EncodeCmpTabList(&tab, 1);
        defaultStyle.tabListIndex = bin.Append(tabs.data(), tabs.size());
        uint8_t info[kCmpNumSpecInfoSize];
        EncodeCmpNumSpecInfo(tCmpNumSpecInfo{}, info);
        tCmpNumSpec spec;
        spec.infoIndex = bin.Append(info, sizeof info);
        // Styles name number specs and revisions in 16 bits. Stopping at 0x7FFF entries keeps the
        // highest index at 32766, which fits.
        if (defaultStyle.tabListIndex < 0 || spec.infoIndex < 0 || numSpecs.size() >= 0x7FFF ||
            revisions.size() >= 0x7FFF)
            return -1;
        numSpecs.push_back(spec);
        defaultStyle.numSpecIndex = int16_t(numSpecs.size() - 1);
        revisions.push_back(tCmpRevRec{});
        defaultStyle.revIndex = int16_t(revisions.size() - 1);
        fonts.push_back(tCmpFontRec{});
        defaultStyle.fontIndex = int32_t(fonts.size() - 1);
        defaultStyleReady = true;
    }
    // Every call appends another record, though its contents repeat, because the overlay is keyed
    // by index and each full style needs an index of its own.
    return AppendStyleRecord(defaultStyle);
}

namespace {

// Whether a style of a basic class carries anything older readers do not keep.
bool HasExtendedAttributes(const tCmpStylRec& r, const char* name, const int16_t* tabs, int32_t tabCount) {
    if (!CmpIsBasicStyleClass(r.classID)) return true;
    // These tests mirror the fields AddStyle resets in its reduced copy. A field reset there but
    // not tested here would be lost without an overlay entry, so change both together. Attribute
    // values from 64 up use bits outside the 0x3F that the copy keeps.
    if (r.attributes >= 64 || name || r.numSpecIndex >= 0 || r.revIndex >= 0) return true;
    if (r.alignment != 0 || r.leftMargin != 10 || r.rightMargin != 10) return true;
    if (r.backColour != kWhiteColourLong) return true;
    if (r.paraSpacing || r.leftIndent || r.rightIndent || r.firstIndent) return true;
    // Only a single tab at the default interval counts as plain. A style without tabs is therefore
    // extended, and so the default text style that AppendStyleRun adds without tabs gets an
    // overlay entry.
    if (!tabs || tabCount != 1 || tabs[0] != kCmpDefaultTabInterval) return true;
    if (r.classID == kClassTextStyle && (r.face & 0x70)) return true;
    if (r.classID == kClassRuleStyle && r.visible == 0) return true;
    return false;
}

// Switches on the first style's class alone, so the caller must already have found the classes
// equal. A class with no case here counts as the same, so a new class with fields of its own needs
// a case both here and in AddClassFields.
bool SameClassFields(const tCmpStylRec& a, const tCmpStylRec& b) {
    switch (a.classID) {
        case kClassTextStyle:
            return a.face == b.face && a.fontIndex == b.fontIndex && a.size == b.size &&
                   a.lineSpacing == b.lineSpacing;
        case kClassPictureStyle: return a.pictAlign == b.pictAlign && a.PictSpace() == b.PictSpace();
        case kClassMarkerStyle: return a.visible == b.visible;
        // A hidden rule is not the same style as a shown one.
        case kClassRuleStyle:
            return a.ruleHeight == b.ruleHeight && a.ruleWidth == b.ruleWidth && a.visible == b.visible;
        case kClassTableStyle:
            for (int i = 0; i < 7; ++i)
                if (a.TableValue(i) != b.TableValue(i)) return false;
            return a.TableColour() == b.TableColour();
        default: return true;
    }
}

// Hashes of what matching compares, so that a match is looked for among the
// records of the same hash only. Equal records always hash alike; records that
// hash alike are compared in full.
class CKeyHash {
public:
    // The value's bytes are copied into a zeroed 64-bit word, so a narrow field fills only part of
    // it and the rest is the same at each call. Wider types are stopped at compile time.
    template <class T>
    CKeyHash& Add(T value) {
        uint64_t v = 0;
        static_assert(sizeof(T) <= sizeof v);
        std::memcpy(&v, &value, sizeof value);
        return Mix(v);
    }
    // Mixing in the length first keeps neighbouring fields apart: "ab" followed by "c" feeds the
    // hash differently from "a" followed by "bc".
    CKeyHash& Bytes(const void* bytes, size_t length) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        Mix(length);
        for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
        return *this;
    }
    // A string as matching sees it: absent, or its bytes up to the first zero.
    CKeyHash& String(const char* text) { return text ? Mix(1).Bytes(text, std::strlen(text)) : Mix(0); }
    uint64_t Value() const { return h; }

private:
    CKeyHash& Mix(uint64_t v) {
        h = (h ^ v) * 0x100000001B3ull;
        // Multiplying carries changes only towards the high bits; the shift brings them back down,
        // so the low bits depend on the whole value too.
        h ^= h >> 29;
        return *this;
    }
    uint64_t h = 0xCBF29CE484222325ull;
};

// Hashes the same fields SameClassFields compares. Adding one that is not compared there would
// give equal styles different hashes, and the match would be missed.
void AddClassFields(CKeyHash& k, const tCmpStylRec& r) {
    switch (r.classID) {
        case kClassTextStyle: k.Add(r.face).Add(r.fontIndex).Add(r.size).Add(r.lineSpacing); break;
        case kClassPictureStyle: k.Add(r.pictAlign).Add(r.PictSpace()); break;
        case kClassMarkerStyle: k.Add(r.visible); break;
        case kClassRuleStyle: k.Add(r.ruleHeight).Add(r.ruleWidth).Add(r.visible); break;
        case kClassTableStyle:
            for (int i = 0; i < 7; ++i) k.Add(r.TableValue(i));
            k.Add(r.TableColour());
            break;
        default: break;
    }
}

// Covers what FindStyleMatch compares and has to stay in step with it. Fonts, number specs and
// revisions go in as indexes, so they must be added, and thereby matched, before the style that
// names them.
uint64_t StyleKey(const tCmpStylRec& r, const char* name, const uint8_t* tabs, size_t tabLength) {
    CKeyHash k;
    k.Add(r.classID).Add(r.attributes).Add(r.numSpecIndex).Add(r.revIndex).Add(r.alignment);
    k.Add(r.leftMargin).Add(r.rightMargin).Add(r.textColour).Add(r.backColour).Add(r.paraSpacing);
    k.Add(r.leftIndent).Add(r.rightIndent).Add(r.firstIndent);
    AddClassFields(k, r);
    k.String(name);
    // The leading 1 or 0 separates a tab list from none at all.
    if (tabs)
        k.Add(1).Bytes(tabs, tabLength);
    else
        k.Add(0);
    return k.Value();
}

}  // namespace

// A stored string as matching sees it (null when the record is absent).
const char* CDocExchange::KeyString(int32_t index, std::string* buffer) const {
    // The result points into the caller's buffer and lasts until that buffer is used again, so
    // strings needed at the same time need separate buffers. The cut at the first zero agrees with
    // BinStringEquals.
    size_t length = 0;
    const uint8_t* p = bin.Get(index, &length);
    if (!p) return nullptr;
    const void* zero = std::memchr(p, 0, length);
    buffer->assign(reinterpret_cast<const char*>(p), zero ? size_t(static_cast<const uint8_t*>(zero) - p) : length);
    return buffer->c_str();
}

// Brings the hash of every style up to date (styles are only ever appended
// while the tables live).
void CDocExchange::KeyStyles() const {
    std::string name;
    // Carries on from the first style not yet hashed, so each style is hashed once. The work waits
    // until a search needs it, by which time AddStyle has filled in the overlay entry; hashing
    // straight after the table append would see only the reduced copy.
    for (; stylesKeyed < styles.size(); ++stylesKeyed) {
        tCmpStylRec s;
        GetStyle(int32_t(stylesKeyed), &s);
        size_t tabLength = 0;
        const uint8_t* tabs = s.tabListIndex >= 0 ? bin.Get(s.tabListIndex, &tabLength) : nullptr;
        styleKeys.emplace(StyleKey(s, KeyString(s.nameIndex, &name), tabs, tabLength), int32_t(stylesKeyed));
    }
}

int32_t CDocExchange::FindStyleMatch(const tCmpStylRec& r, const char* name, const int16_t* tabs,
                                     int32_t tabCount) const {
    // No encoded bytes stands for no tab list, both in the hash and in the comparison below.
    const std::vector<uint8_t> tabBytes = EncodeCmpTabList(tabs, tabCount);
    KeyStyles();
    const auto [from, to] =
        styleKeys.equal_range(StyleKey(r, name, tabBytes.empty() ? nullptr : tabBytes.data(), tabBytes.size()));
    int32_t found = -1;
    for (auto it = from; it != to; ++it) {
        const int32_t i = it->second;
        // Entries of equal hash need not come in index order, so the lowest matching index is
        // kept. If 9, 4 and 7 all match, 9 is taken, then 4, and 7 is skipped without being
        // compared.
        if (found >= 0 && i > found) continue;
        tCmpStylRec s;
        GetStyle(i, &s);
        // Equal hashes do not prove equal styles, so every field is compared again before a match
        // is accepted.
        if (s.classID != r.classID || s.attributes != r.attributes || s.numSpecIndex != r.numSpecIndex ||
            s.revIndex != r.revIndex || s.alignment != r.alignment || s.leftMargin != r.leftMargin ||
            s.rightMargin != r.rightMargin || s.textColour != r.textColour || s.backColour != r.backColour ||
            s.paraSpacing != r.paraSpacing || s.leftIndent != r.leftIndent || s.rightIndent != r.rightIndent ||
            s.firstIndent != r.firstIndent)
            continue;
        if (!SameClassFields(s, r)) continue;
        if (!BinStringEquals(s.nameIndex, name)) continue;
        // Without wanted tabs, a candidate that has a stored list is rejected; with them, its list
        // must be the same byte for byte.
        if (tabBytes.empty() ? s.tabListIndex >= 0 && bin.Get(s.tabListIndex, nullptr)
                             : !BinEquals(s.tabListIndex, tabBytes.data(), tabBytes.size()))
            continue;
        found = i;
    }
    return found;
}

// Returns the index of an equal style when there is one. Otherwise the style is stored in one of
// three ways: a class older readers do not know gets a placeholder, a plain basic style goes into
// the table as it is, and an extended one is split between table and overlay. -1 reports failure.
int32_t CDocExchange::AddStyle(const tCmpStylRec& record, const char* name, const int16_t* tabs, int32_t tabCount) {
    if (tabCount <= 0) tabs = nullptr;
    const int32_t found = FindStyleMatch(record, name, tabs, tabCount);
    if (found >= 0) return found;

    tCmpStylRec full = record;
    // The name and tabs enter the bin only after the search has failed, so adding an equal style
    // again costs no bin space. Any indexes the caller left in the record for them are replaced.
    full.nameIndex = StringToBin(name);
    full.tabListIndex = -1;
    if (tabs) {
        const std::vector<uint8_t> bytes = EncodeCmpTabList(tabs, tabCount);
        full.tabListIndex = bin.Append(bytes.data(), bytes.size());
    }

    if (!CmpIsBasicStyleClass(full.classID)) {
        const int32_t at = AppendPlaceholderStyle();
        if (at < 0) return -1;
        // The map stores the position the entry is about to take, so the size must be read before
        // push_back. With two overlay styles present and a new table index of 8, it records 8 to 2
        // and the entry then lands at 2.
        overlayStyleAt.emplace(at, overlayStyles.size());
        overlayStyles.push_back({at, full});
        overlayHeader.styleCount = int32_t(overlayStyles.size());
        return at;
    }
    if (!HasExtendedAttributes(full, name, tabs, tabCount)) return AppendStyleRecord(full);

    // The full style goes to the overlay under the index of a reduced copy that
    // older readers can use.
    tCmpStylRec reduced = full;
    reduced.numSpecIndex = -1;
    reduced.revIndex = -1;
    reduced.leftMargin = 10;
    reduced.rightMargin = 10;
    // Keeps the attribute bits that basic styles may carry: 0x45, which made the style extended,
    // becomes 0x05 here while the overlay keeps 0x45.
    reduced.attributes &= 0x3F;
    reduced.alignment = 0;
    reduced.backColour = kWhiteColourLong;
    reduced.paraSpacing = 0;
    reduced.leftIndent = reduced.rightIndent = reduced.firstIndent = 0;
    reduced.nameIndex = -1;
    const int16_t tab = kCmpDefaultTabInterval;
    const std::vector<uint8_t> plainTabs = EncodeCmpTabList(&tab, 1);
    // The reduced copy gets the plain tab list, the only one HasExtendedAttributes accepts as
    // basic.
    reduced.tabListIndex = bin.Append(plainTabs.data(), plainTabs.size());
    if (reduced.classID == kClassTextStyle) reduced.face &= uint16_t(~0x70);
    if (reduced.classID == kClassRuleStyle) reduced.visible = 1;
    const int32_t at = AppendStyleRecord(reduced);
    if (at < 0) return -1;
    overlayStyleAt.emplace(at, overlayStyles.size());
    overlayStyles.push_back({at, full});
    overlayHeader.styleCount = int32_t(overlayStyles.size());
    return at;
}

// Searches the whole table, including fonts that came with a stream, and returns the first match.
// Only the charset, the two direction and joining fields and the name decide.
int32_t CDocExchange::FindFontMatch(const tCmpFontRec& r, const char* name) const {
    for (size_t i = 0; i < fonts.size(); ++i) {
        const tCmpFontRec& f = fonts[i];
        if (f.charset == r.charset && f.rightToLeft == r.rightToLeft && f.joined == r.joined &&
            BinStringEquals(f.nameIndex, name))
            return int32_t(i);
    }
    return -1;
}

// The name index in the caller's record is ignored; a new entry gets one for the name passed here.
int32_t CDocExchange::AddFont(const tCmpFontRec& record, const char* name) {
    const int32_t found = FindFontMatch(record, name);
    if (found >= 0) return found;
    if (fonts.size() >= size_t(std::numeric_limits<int32_t>::max())) return -1;
    tCmpFontRec f = record;
    f.nameIndex = StringToBin(name);
    fonts.push_back(f);
    return int32_t(fonts.size() - 1);
}

// Starts at streamNumSpecs because GetNumSpecInfo refuses the entries before it. The decoded
// contents are compared, so equal specs match even when their bin indexes differ.
int32_t CDocExchange::FindNumSpecMatch(const tCmpNumSpecInfo& info) const {
    for (size_t i = streamNumSpecs; i < numSpecs.size(); ++i) {
        tCmpNumSpecInfo have;
        if (GetNumSpecInfo(int32_t(i), &have) && have == info) return int32_t(i);
    }
    return -1;
}

// The font index is part of the comparison, so the caller must have added the number's font first,
// as AppendStyleRun does.
int32_t CDocExchange::AddNumSpec(const tCmpNumSpecInfo& info) {
    const int32_t found = FindNumSpecMatch(info);
    if (found >= 0) return found;
    if (numSpecs.size() >= 0x7FFF) return -1;  // styles name number specs in 16 bits
    uint8_t bytes[kCmpNumSpecInfoSize];
    EncodeCmpNumSpecInfo(info, bytes);
    tCmpNumSpec spec;
    spec.infoIndex = bin.Append(bytes, sizeof bytes);
    if (spec.infoIndex < 0) return -1;
    numSpecs.push_back(spec);
    return int32_t(numSpecs.size() - 1);
}

// Passes over revisions that came with a stream, since GetRevision would not hand them out again.
// Of the record itself only the date is compared; the bin indexes in it are not, the strings
// passed alongside being used instead.
int32_t CDocExchange::FindRevisionMatch(const tCmpRevRec& r, const char* author, const char* url,
                                        const char* comment) const {
    for (size_t i = streamRevisions; i < revisions.size(); ++i) {
        const tCmpRevRec& v = revisions[i];
        if (v.date == r.date && BinStringEquals(v.authorIndex, author) && BinStringEquals(v.urlIndex, url) &&
            BinStringEquals(v.commentIndex, comment))
            return int32_t(i);
    }
    return -1;
}

// The three strings are stored only when no equal revision exists, and a null one is recorded as
// -1, which keeps it distinct from an empty string.
int32_t CDocExchange::AddRevision(const tCmpRevRec& record, const char* author, const char* url,
                                  const char* comment) {
    const int32_t found = FindRevisionMatch(record, author, url, comment);
    if (found >= 0) return found;
    if (revisions.size() >= 0x7FFF) return -1;  // styles name revisions in 16 bits
    tCmpRevRec v = record;
    v.authorIndex = StringToBin(author);
    v.urlIndex = StringToBin(url);
    v.commentIndex = StringToBin(comment);
    revisions.push_back(v);
    return int32_t(revisions.size() - 1);
}

namespace {
uint64_t ObjectKey(const tCmpObjRec& r, const void* data, size_t length, const char* attachName, const char* comment,
                   const char* linkDest, const char* linkTarget, const char* linkTitle) {
    CKeyHash k;
    k.Add(r.classID).Add(r.dataType).Add(r.height).Add(r.width).String(attachName);
    // The checksum and comment take part for pictures only, just as in FindObjectMatch.
    if (r.classID == kClassBodyPicture) k.Add(r.crc).String(comment);
    // A link's record holds bin indexes, which can differ for the same strings, so the strings
    // themselves are hashed in place of the data bytes.
    if (r.classID == kClassBodyLink)
        k.String(linkDest).String(linkTarget).String(linkTitle);
    else
        k.Bytes(data, data ? length : 0);
    return k.Value();
}
}  // namespace

// Brings the hash of every object up to date (objects are only ever appended
// while the tables live). A link without its link record matches nothing and
// is left out.
void CDocExchange::KeyObjects() const {
    // Each string has its own buffer because all of them must still be alive when ObjectKey reads
    // them together.
    std::string attach, comment, dest, target, title;
    for (; objectsKeyed < objects.size(); ++objectsKeyed) {
        tCmpObjRec o;
        GetObject(int32_t(objectsKeyed), &o);
        size_t length = 0;
        const uint8_t* p = bin.Get(o.dataIndex, &length);
        const char *d = nullptr, *t = nullptr, *n = nullptr;
        if (o.classID == kClassBodyLink) {
            // The loop's increment still runs on continue, so a skipped link counts as done and is
            // not looked at again.
            if (!p || length < kCmpLinkRecSize) continue;
            const tCmpLinkRec link = DecodeCmpLink(p);
            d = KeyString(link.destIndex, &dest);
            t = KeyString(link.targetIndex, &target);
            n = KeyString(link.titleIndex, &title);
        }
        objectKeys.emplace(ObjectKey(o, p, length, KeyString(o.attachNameIndex, &attach),
                                     KeyString(o.commentIndex, &comment), d, t, n),
                           int32_t(objectsKeyed));
    }
}

int32_t CDocExchange::FindObjectMatch(const tCmpObjRec& r, const void* data, int32_t length, const char* attachName,
                                      const char* comment, const char* linkDest, const char* linkTarget,
                                      const char* linkTitle) const {
    // A negative length would turn into a huge size in the cast below.
    if (length < 0) length = 0;
    KeyObjects();
    const auto [from, to] = objectKeys.equal_range(
        ObjectKey(r, data, size_t(length), attachName, comment, linkDest, linkTarget, linkTitle));
    int32_t found = -1;
    for (auto it = from; it != to; ++it) {
        const int32_t i = it->second;
        if (found >= 0 && i > found) continue;
        tCmpObjRec o;
        GetObject(i, &o);
        if (o.classID != r.classID || o.dataType != r.dataType || o.height != r.height || o.width != r.width)
            continue;
        if (!BinStringEquals(o.attachNameIndex, attachName)) continue;
        if (r.classID == kClassBodyPicture && (o.crc != r.crc || !BinStringEquals(o.commentIndex, comment)))
            continue;
        if (r.classID == kClassBodyLink) {
            size_t have = 0;
            const uint8_t* p = bin.Get(o.dataIndex, &have);
            if (!p || have < kCmpLinkRecSize) continue;
            const tCmpLinkRec link = DecodeCmpLink(p);
            if (!BinStringEquals(link.destIndex, linkDest) || !BinStringEquals(link.targetIndex, linkTarget) ||
                !BinStringEquals(link.titleIndex, linkTitle))
                continue;
        } else {
            size_t have = 0;
            const uint8_t* p = bin.Get(o.dataIndex, &have);
            const bool mine = data && length > 0;
            // Absent data and an empty record are treated alike: both match a caller without data,
            // and ObjectKey hashes both with length 0. Otherwise length and bytes must be equal.
            if (!p) {
                if (mine) continue;
            } else if (have != size_t(mine ? length : 0) || (have && std::memcmp(p, data, have) != 0)) {
                continue;
            }
        }
        found = i;
    }
    return found;
}

// Returns the index of an equal object or adds a new one. Object classes that older readers do not
// know go to the overlay, with a rule in the main table under the same index.
int32_t CDocExchange::AddObject(const tCmpObjRec& record, const void* objData, int32_t length,
                                const char* attachName, const char* comment, const char* linkDest,
                                const char* linkTarget, const char* linkTitle) {
    if (!objData || length < 0) length = 0;
    // Data is checked before anything is stored, so refused data leaves the bin and tables as they
    // were. Link bytes are not checked because they are not stored; the record is built anew
    // below.
    if (record.classID != kClassBodyLink && length > 0 &&
        !CmpObjectDataValid(record.classID, static_cast<const uint8_t*>(objData), size_t(length)))
        return -1;
    const int32_t found =
        FindObjectMatch(record, objData, length, attachName, comment, linkDest, linkTarget, linkTitle);
    if (found >= 0) return found;

    tCmpObjRec full = record;
    full.dataIndex = -1;
    if (record.classID == kClassBodyLink) {
        tCmpLinkRec link;
        // Only the flags are taken from the caller's link record, as a big-endian 16-bit value at
        // byte 12. Its string indexes are ignored, since they need not refer to this bin; the
        // strings passed in are stored instead.
        if (length >= int32_t(kCmpLinkRecSize))
            link.flags = GetBE16(static_cast<const uint8_t*>(objData) + 12);
        link.destIndex = StringToBin(linkDest);
        link.targetIndex = StringToBin(linkTarget);
        link.titleIndex = StringToBin(linkTitle);
        uint8_t bytes[kCmpLinkRecSize];
        EncodeCmpLink(link, bytes);
        full.dataIndex = bin.Append(bytes, sizeof bytes);
    } else if (length > 0) {
        full.dataIndex = bin.Append(objData, size_t(length));
        if (full.dataIndex < 0) return -1;
    }
    full.attachNameIndex = StringToBin(attachName);
    full.commentIndex = StringToBin(comment);

    if (CmpIsBasicObjectClass(full.classID)) return AppendObjectRecord(full);

    // Older readers see a rule in its place.
    if (!defaultObjectReady) {
        defaultObject = tCmpObjRec{};
        defaultObject.classID = kClassBodyRule;
        defaultObjectReady = true;
    }
    // Each overlay object gets a rule record of its own, so that its index belongs to it alone.
    const int32_t at = AppendObjectRecord(defaultObject);
    if (at < 0) return -1;
    overlayObjectAt.emplace(at, overlayObjects.size());
    overlayObjects.push_back({at, full});
    overlayHeader.objectCount = int32_t(overlayObjects.size());
    return at;
}

// ---- Runs ----

int CDocExchange::AppendStyleRun(CRunContainer* c, tAppendedStyle* appended) {
    // Clearing the result first means that a failed call does not leave details of an earlier run
    // behind.
    if (appended) *appended = tAppendedStyle{};
    if (!c || c->length < 0) return 0;
    // The mode is built up in a copy and stored only at the end, so a call that fails leaves
    // styleMode unchanged.
    tStyleModeSet mode = styleMode;
    mode.attr |= 0x4;

    int32_t textLength = 0;
    const char* runText = (c->present & kRunHasText) ? c->GetTextRef(&textLength) : nullptr;
    if (runText && textLength > 0 && AddText(runText, textLength) < 0) return 0;

    int32_t styleIndex = -1;
    bool merged = false;
    const bool hasObject = (c->present & kRunHasObject) != 0;
    tAppendedStyle made;
    if (c->present & kRunHasStyle) {
        tCmpStylRec st = c->style;
        // The container's own indexes may belong to other tables, so they are dropped and set
        // again only from records added here.
        st.numSpecIndex = -1;
        st.revIndex = -1;
        if (c->present & kRunHasNumSpec) {
            tCmpNumSpecInfo info = c->numSpecInfo;
            // The font must be added before the number spec, because its index is among the fields
            // that decide whether two specs match.
            info.fontIndex = (c->present & kRunHasNumFont) ? AddFont(c->numFont, c->GetNumFontNameRef()) : -1;
            const int32_t at = AddNumSpec(info);
            if (at < 0) return 0;
            st.numSpecIndex = int16_t(at);
            mode.attr |= 0x2;
            // The bits set in mode are gathered in made as well, so AppendStyleRunAs can set the
            // same ones later without the container.
            made.attrBits |= 0x2;
        }
        if (c->present & kRunHasRevision) {
            const int32_t at =
                AddRevision(c->revision, c->GetRevAuthorRef(), c->GetRevURLRef(), c->GetRevCommentRef());
            if (at < 0) return 0;
            st.revIndex = int16_t(at);
            mode.attr |= 0x1;
            made.attrBits |= 0x1;
        }
        if (st.classID == kClassTextStyle) {
            if (c->present & kRunHasFont) {
                // An equal font yields the same index again, which is what lets styles be compared
                // by font index. The two masks differ in the lowest bit alone, set when the run
                // brings a font.
                st.fontIndex = AddFont(c->font, c->GetFontNameRef());
                mode.text = 0xFFFFFF8B;
            } else {
                mode.text = 0xFFFFFF8A;
            }
            made.setsText = true;
            made.textMode = mode.text;
        }
        mode.attr |= 0x10;
        // Or-ing keeps bits set earlier; the two bits missing from the mask, 0x6000, stay as the
        // caller's style mode had them.
        mode.para |= 0xFFFF9FFF;
        made.attrBits |= 0x10;
        made.paraBits = 0xFFFF9FFF;
        int32_t tabCount = 0;
        const int16_t* tabs = c->GetTabListRef(&tabCount);
        styleIndex = AddStyle(st, c->GetStyleNameRef(), tabs, tabCount);
        if (styleIndex < 0) return 0;
        made.styleIndex = styleIndex;
    } else {
        // Text without a style continues a text run before it. A run that carries
        // an object keeps a run of its own, so the object is not lost.
        const tCmpRunRec* last = runs.empty() ? nullptr : &runs.back();
        if (!hasObject && last && last->objectIndex < 0 && last->styleIndex >= 0 &&
            size_t(last->styleIndex) < styles.size() && styles[size_t(last->styleIndex)].classID == kClassTextStyle &&
            last->length <= std::numeric_limits<int32_t>::max() - c->length) {
            // The text was already added right behind that of the last run, so lengthening the run
            // is enough: a run of 5 followed by 3 characters becomes one of 8. The check above
            // keeps the sum within 32 bits.
            runs.back().length += c->length;
            runStartsValid = false;
            merged = true;
        } else {
            // Without a text run to continue, the default text style is used. AddStyle finds the
            // one added earlier, so repeated calls share it.
            styleIndex = AddStyle(CmpDefaultTextStyle(), nullptr, nullptr, 0);
            if (styleIndex < 0) return 0;
        }
    }

    int32_t objectIndex = -1;
    if (hasObject) {
        int32_t dataLength = 0;
        const void* objData = c->GetObjDataRef(&dataLength);
        objectIndex = AddObject(c->object, objData, dataLength, c->GetAttachNameRef(), c->GetObjCommentRef(),
                                c->GetLinkDestRef(), c->GetLinkTargetRef(), c->GetLinkTitleRef());
        // An object that cannot be added, for instance because its data is not valid for its
        // class, fails the whole call and no run is added for it.
        if (objectIndex < 0) return 0;
        mode.attr |= 0x8;
        mode.object = 0xFFFFFFFF;
    }

    if (!merged && AddRun(tCmpRunRec{c->length, styleIndex, objectIndex}) < 0) return 0;
    SetTypes();
    styleMode = mode;
    // A run with an object leaves the result blank, because AppendStyleRunAs adds runs without
    // objects and could not repeat it.
    if (appended && !hasObject) *appended = made;
    return 1;
}

// Adds a run in the style of an earlier AppendStyleRun without searching for the style again. The
// details must come from this exchange and from after its last reset, because the style index is
// used as it stands and is not checked against the table.
int CDocExchange::AppendStyleRunAs(const char* runText, int32_t length, const tAppendedStyle& appended) {
    if (length < 0 || appended.styleIndex < 0) return 0;
    tStyleModeSet mode = styleMode;
    mode.attr |= 0x4 | appended.attrBits;
    if (appended.setsText) mode.text = appended.textMode;
    mode.para |= appended.paraBits;
    if (runText && length > 0 && AddText(runText, length) < 0) return 0;
    if (AddRun(tCmpRunRec{length, appended.styleIndex, -1}) < 0) return 0;
    SetTypes();
    styleMode = mode;
    return 1;
}

// Gives the raw indexes without copying any records; either result pointer may be null.
int CDocExchange::GetRunIndices(int32_t n, int32_t* styleIndex, int32_t* objectIndex) const {
    if (n < 0 || size_t(n) >= runs.size()) return 0;
    if (styleIndex) *styleIndex = runs[size_t(n)].styleIndex;
    if (objectIndex) *objectIndex = runs[size_t(n)].objectIndex;
    return 1;
}

int CDocExchange::GetStyleRun(int32_t n, CRunContainer* c, int32_t* start, uint16_t charset) {
    if (!c) return 0;
    // With no runs yet, the data is imported first, which is why this reader is not const. An
    // index past the runs that gives fails.
    if (runs.empty()) ImportData();
    if (n < 0 || size_t(n) >= runs.size()) return 0;
    if (!runStartsValid) {
        runStarts.resize(runs.size());
        // Each start is the sum of the lengths before it: lengths 5, 3 and 4 give 0, 5 and 8. The
        // sum is kept in 64 bits, since many 32-bit lengths can add up past 32 bits, and a start
        // too large for the result is refused below.
        int64_t at = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            runStarts[i] = at;
            at += runs[i].length;
        }
        runStartsValid = true;
    }
    const tCmpRunRec run = runs[size_t(n)];
    const int64_t from = runStarts[size_t(n)];
    if (run.length < 0 || from < 0 || from > std::numeric_limits<int32_t>::max()) return 0;

    // From here the container is filled step by step, so a later failure leaves it partly filled;
    // its contents count only when 1 is returned.
    c->Reset();
    c->length = run.length;
    if (start) *start = int32_t(from);

    // The run's text, as far as the text reaches.
    if (run.length > 0 && size_t(from) < text.size()) {
        // A run may claim more than the text holds. Starting at 8 with length 10 in a text of 12,
        // it gets 4 characters, while c->length still says 10.
        const size_t n2 = std::min<size_t>(size_t(run.length), text.size() - size_t(from));
        std::string piece(reinterpret_cast<const char*>(text.data()) + from, n2);
        CmpTranslateInPlace(reinterpret_cast<uint8_t*>(piece.data()), piece.size(), contentCharset, charset);
        const int32_t len = int32_t(piece.size());
        std::string owned = std::move(piece);
        c->SetText(owned.data(), len);
    }

    if (run.styleIndex >= 0) {
        tCmpStylRec st;
        // Gets the overlay record where there is one, so the container receives the full style and
        // not the reduced copy.
        if (!GetStyle(run.styleIndex, &st)) return 0;
        c->SetStyle(st);
        std::string s;
        if (bin.CopyString(st.nameIndex, &s, contentCharset, charset)) c->SetStyleName(s.c_str());
        size_t length = 0;
        if (const uint8_t* p = bin.Get(st.tabListIndex, &length)) {
            const std::vector<int16_t> tabs = DecodeCmpTabList(p, length);
            c->SetTabList(tabs.data(), int32_t(tabs.size()));
        }
        // Revisions and number specs that came with a stream are not handed
        // out; a style that names one simply has none.
        tCmpRevRec rev;
        if (st.revIndex >= 0 && GetRevision(st.revIndex, &rev)) {
            c->SetRevision(rev);
            if (bin.CopyString(rev.authorIndex, &s, contentCharset, charset)) c->SetRevAuthor(s.c_str());
            if (bin.CopyString(rev.urlIndex, &s, contentCharset, charset)) c->SetRevURL(s.c_str());
            if (bin.CopyString(rev.commentIndex, &s, contentCharset, charset)) c->SetRevComment(s.c_str());
        }
        tCmpNumSpecInfo info;
        if (st.numSpecIndex >= 0 && GetNumSpecInfo(st.numSpecIndex, &info)) {
            c->SetNumSpecInfo(info);
            tCmpFontRec f;
            if (info.fontIndex >= 0 && GetFont(info.fontIndex, &f)) {
                c->SetNumFont(f);
                // Font names are copied as stored, without the charset conversion that style names
                // and revision strings get.
                if (bin.CopyString(f.nameIndex, &s)) c->SetNumFontName(s.c_str());
            }
        }
        tCmpFontRec f;
        // The font index is looked at for text styles only; other classes pass on no font even if
        // the field holds an index.
        if (st.classID == kClassTextStyle && st.fontIndex >= 0 && GetFont(st.fontIndex, &f)) {
            c->SetFont(f);
            if (bin.CopyString(f.nameIndex, &s)) c->SetFontName(s.c_str());
        }
    }

    if (run.objectIndex >= 0) {
        tCmpObjRec o;
        if (!GetObject(run.objectIndex, &o)) return 0;
        c->SetObject(o);
        size_t length = 0;
        const uint8_t* p = bin.Get(o.dataIndex, &length);
        // For a link these bytes are the raw link record, whose indexes refer to this bin. The
        // strings are therefore handed over separately below, and AddObject takes only the flags
        // back out of the bytes.
        if (p && length > 0) c->SetObjData(p, int32_t(length));
        std::string s;
        if (o.classID == kClassBodyLink && p && length >= kCmpLinkRecSize) {
            const tCmpLinkRec link = DecodeCmpLink(p);
            if (bin.CopyString(link.destIndex, &s)) c->SetLinkDest(s.c_str());
            if (bin.CopyString(link.targetIndex, &s)) c->SetLinkTarget(s.c_str());
            if (bin.CopyString(link.titleIndex, &s)) c->SetLinkTitle(s.c_str());
        }
        // A missing string sets nothing, so the container stays as Reset left it and absence
        // remains distinct from an empty string.
        if (bin.CopyString(o.commentIndex, &s)) c->SetObjComment(s.c_str());
        if (bin.CopyString(o.attachNameIndex, &s)) c->SetAttachName(s.c_str());
    }
    return 1;
}
