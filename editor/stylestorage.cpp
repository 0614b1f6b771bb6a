// Style storage: a message body's styles without its text, in the native form
// (the native styled-text stream written without text) and in the older
// compact form of at most 255 character styles over 16-bit run positions.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "editor/doceditpane.h"
#include "foundation/handles.h"

namespace {
// The fonts the compact form names by index.
const char* const kCannedFonts[16] = {"System",  "New York", "Arial",   "Monaco",        "Venice",  "London",
                                      "Athens",  "San Francisco", "Toronto", "Cairo", "Los Angeles", "Times",
                                      "Helvetica", "Courier", "Symbol", "Palatino"};
// The position of "Arial" in the table above.
constexpr int kDefaultCannedFont = 2;
// Numbers 1 to 254 go to the document's styles and 0 to the default style, which makes 255 in all.
constexpr int kMaxStyleIndex = 254;
// The header holds the number of run entries in 16 bits.
constexpr size_t kMaxRunEntries = 65535;
constexpr int32_t kCompactChunk = 65534;

// The name must match exactly, including case; -1 means that the font has to be carried by name.
int CannedFontIndex(const std::string& name) {
    for (int i = 0; i < 16; ++i)
        if (name == kCannedFonts[i]) return i;
    return -1;
}

// Returns 0 when no handle can be had; no bytes at all give an empty handle, not 0.
TQHandle HandleFromBytes(const std::vector<uint8_t>& bytes) {
    TQHandle h = TQNewHandle(uint32_t(bytes.size()));
    if (!h) return 0;
    if (!bytes.empty()) {
        std::memcpy(TQLock(h, nullptr), bytes.data(), bytes.size());
        TQUnLock(h, 0);
    }
    return h;
}

// Stores the low 16 bits with the high byte first, in bytes that must already be there: 0x0102 at
// 8 puts 1 at 8 and 2 at 9.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

// One style of the compact form's map.
struct tStyleMapRec {
    TQTextStyle style{};
    // Red is in the top byte, then green, then blue.
    uint32_t colourLong = 0;
    // Place in the map of an earlier equal style, or -1 when this one is the first of its kind.
    int32_t sameAs = -1;
    // The number that run entries use for this style; it stays -1 for a duplicate, which borrows
    // the number of its first equal.
    int32_t styleIndex = -1;
    int32_t fontPosition = kDefaultCannedFont;

    // Styles that differ only in properties not compared here share one entry.
    bool Equals(const tStyleMapRec& o) const {
        return style.fontID == o.style.fontID && style.face == o.style.face && style.size == o.style.size &&
               colourLong == o.colourLong;
    }
};

// Counts along the linked list; -1 for an item that is not in it, which BuildStylesOld turns into
// the default style.
template <class T>
int32_t PositionIn(const CPropTable<T>& table, const T* item) {
    int32_t n = 0;
    for (const T* p = table.head; p; p = p->next, ++n)
        if (p == item) return n;
    return -1;
}
}  // namespace

// `name` carries its length in the first byte.
int GetCannedFontIndex(const unsigned char* name) {
    if (!name) return -1;
    return CannedFontIndex(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
}

// ---- Native form ----

TQHandle CDocEditPane::BuildStyles(uint16_t contentCharset, uint16_t charset) {
    // The styles travel through a parcel: the whole text range is copied as style storage, then
    // exported to a new handle that passes to the caller. The result is 0 when a step fails.
    CDocParcel parcel;
    if (!parcel.CreateContent()) return 0;
    parcel.SetContentCharset(contentCharset);
    if (!CopyToParcel(0, textLength, &parcel, kContentStyleStorage)) return 0;
    TQHandle h = TQNewHandle(0);
    if (!h) return 0;
    // An export that succeeds but writes nothing counts as a failure.
    if (!parcel.Content()->ExportTQContent(h, charset, false) || TQGetHandleSize(h) == 0) {
        TQDispose(&h);
        return 0;
    }
    return h;
}

// Works on its own copy of `data`, so the caller keeps the buffer. The styles are inserted at
// offset 0 through the usual parcel path, whose result is returned.
int CDocEditPane::RestoreStyles(const char* data, long length, uint16_t contentCharset, uint16_t charset) {
    if (!data || length <= 0) return 0;
    TQHandle h = TQNewHandle(uint32_t(length));
    if (!h) return 0;
    std::memcpy(TQLock(h, nullptr), data, size_t(length));
    TQUnLock(h, 0);
    CDocParcel parcel;
    parcel.SetContentType(kContentStyleStorage);
    if (!parcel.SetData(&h, dtTQStyledText, 20000)) {
        // SetData gets the address of the handle and may have cleared it, so only a handle still
        // held is disposed of.
        if (h) TQDispose(&h);
        return 0;
    }
    parcel.SetContentCharset(contentCharset);
    return InsertFromParcel(0, &parcel, 0, 0, charset);
}

// ---- Compact form ----

TQHandle CDocEditPane::BuildStylesOld(int compound) {
    UpdateStats();
    // The k-th style of this list becomes map[k + 1], since the default style takes map[0]; the
    // steps below depend on that shift.
    const CPropTable<CStyle>& styles = styleManager.Styles();
    const CPropTable<CFontDef>& fonts = styleManager.Fonts();

    // The style map: the default style first, then each style of the list.
    std::vector<tStyleMapRec> map;
    auto recordOf = [](const CStyle* s) {
        tStyleMapRec r;
        s->GetTQTextStyle(&r.style);
        r.colourLong = s->foreColour;
        return r;
    };
    map.push_back(recordOf(&defaultStyle));
    map[0].styleIndex = 0;
    int32_t given = 1;
    std::vector<const CStyle*> styleList;
    for (const CStyle* s = styles.head; s; s = s->next) {
        styleList.push_back(s);
        tStyleMapRec r = recordOf(s);
        // The search stops at the first equal record, which is never a duplicate itself, so
        // following sameAs once is enough to reach a number.
        for (size_t k = 0; k < map.size(); ++k)
            if (map[k].Equals(r)) {
                r.sameAs = int32_t(k);
                break;
            }
        // Once 254 is given out, further styles take 0 and come back looking like the default
        // style. `given` ends as the number of style entries, the default included.
        if (r.sameAs < 0) r.styleIndex = given <= kMaxStyleIndex ? given++ : 0;
        map.push_back(r);
    }
    std::vector<const CFontDef*> fontList;
    for (const CFontDef* f = fonts.head; f; f = f->next) fontList.push_back(f);
    for (size_t k = 0; k < styleList.size(); ++k) {
        const CStyle* s = styleList[k];
        const CFontDef* font = s->IsTextStyle() ? static_cast<const CTextStyle*>(s)->font : nullptr;
        const int32_t at = font ? PositionIn(fonts, font) : -1;
        map[k + 1].fontPosition = at >= 0 ? at : kDefaultCannedFont;
    }
    map[0].fontPosition = kDefaultCannedFont;
    if (defaultStyle.font)
        for (size_t i = 0; i < fontList.size(); ++i)
            if (fontList[i]->name == defaultStyle.font->name) {
                map[0].fontPosition = int32_t(i);
                break;
            }

    // The header is ten bytes: the total size at 2 when `compound` is set, the number of font
    // names at 4, of run entries at 6, of styles at 8. Names, run entries and styles follow in
    // that order, and RestoreStylesOld reads them so.
    std::vector<uint8_t> out(10, 0);
    Put16(out, 8, uint32_t(given));

    // Font names.
    std::vector<int> fontIndexAt;
    int names = 0;
    for (size_t i = 0; i < fontList.size() && i < 256; ++i) {
        const CFontDef* f = fontList[i];
        if (!f->name) {
            fontIndexAt.push_back(kDefaultCannedFont);
            continue;
        }
        const int canned = CannedFontIndex(*f->name);
        if (canned >= 0) {
            fontIndexAt.push_back(canned);
            continue;
        }
        // Carried names are numbered after the 16 canned ones: the first is 16, the second 17.
        // "Times" needs no name and is 11.
        fontIndexAt.push_back(std::min(16 + names, 255));
        // The length has one byte, so a longer name is cut at 255.
        const size_t n = std::min<size_t>(f->name->size(), 255);
        out.push_back(uint8_t(n));
        out.insert(out.end(), f->name->begin(), f->name->begin() + std::ptrdiff_t(n));
        ++names;
    }

    // Run entries.
    size_t entries = 0;
    int32_t position = 0;
    auto entry = [&](int32_t pos, int32_t index) {
        // The count in the header cannot go higher; runs beyond it get no entry.
        if (entries >= kMaxRunEntries) return;
        out.push_back(uint8_t(uint32_t(pos) >> 8));
        out.push_back(uint8_t(pos));
        out.push_back(uint8_t(index));
        ++entries;
    };
    // A run without a style, or with one not in the list, gives n = -1 and so the default style's
    // record.
    auto indexOf = [&](const CStyle* s) {
        const int32_t n = s ? PositionIn(styles, s) : -1;
        const tStyleMapRec& r = map[size_t(n + 1)];
        return r.sameAs >= 0 ? map[size_t(r.sameAs)].styleIndex : r.styleIndex;
    };
    std::vector<int32_t> styleNumbers;
    for (const CStyleRun* run = styleManager.FirstRun(); run; run = run->next) {
        if (run->length < 0) continue;
        const int32_t index = indexOf(run->style);
        const bool onlyFirst = entries >= size_t(kCompactChunk);
        int32_t remaining = run->length;
        if (remaining <= kCompactChunk || onlyFirst) {
            entry(position, index);
            position += remaining;
            continue;
        }
        // A long run is spread over several entries with the same index, which the reader joins
        // again.
        while (remaining > kCompactChunk) {
            entry(position - 2, index);
            position += kCompactChunk;
            remaining -= kCompactChunk;
        }
        entry(position, index);
        position += remaining;
    }

    // Style entries.
    for (const tStyleMapRec& r : map) {
        // Entries are written in the order of their numbers, so the reader finds a style by
        // counting. The address test lets only the default style write an entry for number 0, not
        // the styles that fell back to it.
        if (r.sameAs >= 0 || r.styleIndex < 0 || (r.styleIndex == 0 && &r != &map[0])) continue;
        const int32_t pos = r.fontPosition;
        int fontIndex = kDefaultCannedFont;
        if (pos >= 0 && pos <= 255 && size_t(pos) < fontIndexAt.size()) fontIndex = fontIndexAt[size_t(pos)];
        const uint8_t red = uint8_t(r.colourLong >> 24), green = uint8_t(r.colourLong >> 16),
                      blue = uint8_t(r.colourLong >> 8);
        // Black is left out: the entry then has three bytes instead of six, and bit 0x80 of the
        // face byte tells them apart. Face 0x01 in red gives 0x81 and three colour bytes.
        const bool colour = red || green || blue;
        out.push_back(uint8_t(fontIndex));
        out.push_back(uint8_t((r.style.face & 0x7F) | (colour ? 0x80 : 0)));
        out.push_back(uint8_t(r.style.size));
        if (colour) {
            out.push_back(red);
            out.push_back(green);
            out.push_back(blue);
        }
    }
    // The counts are filled in now that the entries are written.
    Put16(out, 6, uint32_t(entries));
    out[4] = uint8_t(names);
    if (compound) Put16(out, 2, uint32_t(out.size()));
    return HandleFromBytes(out);
}

// Rebuilds fonts, styles and runs from the compact form and returns 1. On bad data it empties the
// style tables and returns 0, so earlier styles do not survive a failure.
int CDocEditPane::RestoreStylesOld(const char* cdata, long length, long textLen) {
    const auto* data = reinterpret_cast<const uint8_t*>(cdata);
    auto fail = [&]() {
        styleManager.DisposeDataTables();
        UpdateStats();
        return 0;
    };
    // The length is tested before any byte is read, as the header alone takes ten.
    if (!data || length < 10 || data[0] != 0) return fail();
    const size_t n = size_t(length);
    const int names = data[4];
    const size_t runCount = size_t(data[6]) << 8 | data[7];
    const size_t styleCount = size_t(data[8]) << 8 | data[9];

    // The tables link new entries at their head: fonts and styles are added
    // last first, so that the lists hold them in the order of the data.
    std::vector<CFontDef*> fonts;
    // Until AddFont gets them, the fonts belong to this vector, and an early exit has to delete
    // them.
    auto makeFont = [&](const char* name, size_t len) {
        auto* f = new CFontDef;
        f->SetName(name, int32_t(len));
        f->SetAttrsFromName();
        f->SetIndexFromName();
        fonts.push_back(f);
    };
    for (const char* canned : kCannedFonts) makeFont(canned, std::strlen(canned));
    size_t at = 10;
    for (int i = 0; i < names; ++i) {
        // A name must leave at least one byte after it, since the style entries are still to come.
        if (at >= n || at + 1 + size_t(data[at]) >= n) {
            for (CFontDef* f : fonts) delete f;
            return fail();
        }
        makeFont(reinterpret_cast<const char*>(data + at + 1), data[at]);
        at += 1 + size_t(data[at]);
    }
    // AddFont gets the address of the vector's own slot, so a pointer it changes is changed for
    // the lookups by index below too.
    for (auto f = fonts.rbegin(); f != fonts.rend(); ++f) styleManager.AddFont(&*f);
    const size_t runTable = at;
    if (runTable + 3 * runCount > n) return fail();
    at = runTable + 3 * runCount;
    std::vector<CStyle*> styles;
    for (size_t i = 0; i < styleCount; ++i) {
        // The tests run in this order so that no byte is read beyond the data. The font index must
        // name a canned font or a carried one.
        const bool fits = at + 3 <= n && data[at] < fonts.size() && (!(data[at + 1] & 0x80) || at + 6 <= n);
        if (!fits) {
            for (CStyle* s : styles) delete s;
            return fail();
        }
        const uint8_t fontIndex = data[at], flags = data[at + 1], size = data[at + 2];
        const bool colour = (flags & 0x80) != 0;
        // Starting from the default style gives values to the properties that the compact form
        // does not hold.
        auto* s = new CTextStyle(&defaultStyle);
        CFontDef* font = new CFontDef(fonts[fontIndex]);
        s->SetFont(&font);
        // Only the three low bits are faces here; 0x08, 0x20 and 0x40 of the same byte become
        // attributes.
        s->face = uint16_t((s->face & ~0x7u) | (flags & 0x7));
        uint32_t attrs = 0;
        if (flags & 0x08) attrs |= kAttrLiteralHTML;
        if (flags & 0x20) attrs |= kAttrQuoted;
        if (flags & 0x40) attrs |= kAttrExtended;
        s->SetAttrs(attrs);
        s->foreColour = colour ? uint32_t(data[at + 3]) << 24 | uint32_t(data[at + 4]) << 16 | uint32_t(data[at + 5]) << 8
                               : 0;
        s->backColour = kWhiteColourLong;
        s->size = size;
        styles.push_back(s);
        at += colour ? 6 : 3;
    }
    for (auto s = styles.rbegin(); s != styles.rend(); ++s) styleManager.AddStyle(&*s);

    // The runs, cut at the text they dress when the text is there already.
    const int32_t limit = textLen > 0 ? int32_t(std::min<long>(textLen, INT32_MAX)) : INT32_MAX;
    // Length of the runs appended so far. With a limit of 10 and 8 covered, a run of 5 is cut to
    // 2.
    int32_t covered = 0;
    std::unique_ptr<CStyleRun> current;
    // Closes the run being built. A run that comes out empty is dropped, except the last, which is
    // kept for SetFinalRunLength to fill.
    auto finish = [&](int32_t runLength, bool last) {
        if (!current) return;
        runLength = std::min(runLength, limit - covered);
        if (runLength > 0 || (last && runLength >= 0)) {
            current->length = std::max(runLength, 0);
            covered += current->length;
            styleManager.AppendRun(current.release());
        }
        current.reset();
    };
    int32_t runLength = 0;
    int16_t previous = 0;
    int previousIndex = -1;
    for (size_t i = 0; i < runCount; ++i) {
        const uint8_t* e = data + runTable + 3 * i;
        const int16_t position = int16_t(uint16_t(e[0] << 8 | e[1]));
        const int index = e[2];
        if (position > textLen) return fail();
        // An entry gives only where a run starts, so the length of a run is known once an entry
        // with another index arrives.
        runLength += int32_t(position) - int32_t(previous);
        if (position < previous) runLength += 0xFFFE;
        previous = position;
        if (index == previousIndex) continue;
        if (previousIndex >= 0) {
            finish(runLength, false);
            runLength = 0;
        }
        previousIndex = index;
        current = std::make_unique<CStyleRun>();
        current->length = 0;
        // An index beyond the styles read gives a run without a style instead of a failure.
        current->style = size_t(index) < styles.size() ? styles[size_t(index)] : nullptr;
    }
    // The data does not say where the last run ends. Entries at 0 and 5 with different indexes
    // give runs of 5 and 0; SetFinalRunLength(12) then makes the last one 7.
    finish(runLength, true);

    // What nothing references goes. Interning may have folded several entries
    // into one style: each is looked at once, before any is deleted.
    std::sort(styles.begin(), styles.end());
    styles.erase(std::unique(styles.begin(), styles.end()), styles.end());
    for (CStyle* s : styles)
        if (styleManager.Styles().Contains(s) && s->GetRefCount() <= 0) {
            // DeleteStyle gets a copy of the pointer, so the vector being walked stays as it is.
            CStyle* p = s;
            styleManager.DeleteStyle(&p);
        }
    for (CFontDef* f = styleManager.Fonts().head; f;) {
        // The next font is fetched first, because DeleteFont takes `f` out of the list.
        CFontDef* next = f->next;
        if (f->GetRefCount() <= 0) styleManager.DeleteFont(&f);
        f = next;
    }
    styleManager.MergeSameStyleRuns(styleManager.FirstRun());
    UpdateStats();
    return 1;
}

// Makes the runs add up to `length`. Runs of 6, 8 and 0 over a text of 10 become 6, 4 and 0. A
// negative length counts as 0, and without runs nothing happens.
void CDocEditPane::SetFinalRunLength(long length) {
    CStyleRun* last = styleManager.LastRun();
    if (!last) return;
    // The last run takes what the others leave. Runs read before the text came
    // may together be longer than the text: they are cut where the text ends,
    // so that no run dresses text that is not there.
    int64_t left = std::max<int64_t>(length, 0);
    for (CStyleRun* r = styleManager.FirstRun(); r != last; r = r->next) {
        r->length = int32_t(std::min<int64_t>(r->length, left));
        left -= r->length;
    }
    last->length = int32_t(std::min<int64_t>(left, INT32_MAX));
}

// Gives each form feed in the range a page break style and object; the character itself stays. The
// offsets are collected first and the styles changed afterwards, so a failed read leaves the
// document untouched.
void CDocEditPane::ConvertFormFeeds(int32_t start, int32_t end) {
    start = std::clamp(start, 0, textLength);
    end = std::clamp(end, 0, textLength);
    std::vector<int32_t> feeds;
    for (int32_t block = start; block < end; block += 32767) {
        const int32_t n = std::min(end - block, 32767);
        std::string bytes(size_t(n), '\0');
        if (text.CopyTextBlock(bytes.data(), block, n) != n) return;
        for (int32_t i = 0; i < n; ++i)
            if (bytes[size_t(i)] == '\f') feeds.push_back(block + i);
    }
    for (int32_t o : feeds) {
        CStyleRun* run = styleManager.RunFromOffset(o, 1, nullptr);
        if (!run || !run->style) return;
        // A form feed that is a page break already is passed over, so a second call over the same
        // range does not convert it again.
        if (run->style->ClassID() == kClassPageBreakStyle) continue;
        CPageBreakStyle style(&defaultStyle);
        CBodyObject* object = new CBodyPageBreak;
        // The object goes in by address; if ChangeStyle clears the pointer, the delete below does
        // nothing.
        styleManager.ChangeStyle(o, o + 1, &style, &kCompleteStyleModeSet, &object, 0);
        delete object;
    }
}
