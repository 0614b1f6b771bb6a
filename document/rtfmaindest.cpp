/*
 * Turns the control words and text of an RTF document into the text, runs, styles and objects of a
 * document exchange. HandleControl looks a word up in a sorted table and edits the current style,
 * adds a character or opens a sub-destination; HandleText collects body bytes and sets aside a
 * header section found between two markers. Text stays pending until the formatting changes, when
 * Flush closes it as one run. Runs and styles reach the exchange during parsing, but body and
 * header text are held here until the destructor hands them over.
 */
#include "document/rtfmaindest.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/bodyobjects.h"
#include "document/docexchange.h"
#include "document/rtfsubdests.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "platform/textconv.h"

void RtfStoreStyleMode(CDocExchange* exchange, const tStyleModeSet& mode) {
    if (exchange) exchange->SetStyleMode(mode);
}

namespace {

// What a control word does in the document.
enum Action {
    aIgnore,
    aSkip,
    aLog,
    aAnsi,
    aMac,
    aBold,
    aBookmark,
    aBullet,
    aTab,
    aColour,
    aColourTable,
    aDefaultFont,
    aEmDash,
    aEnDash,
    aFont,
    aQuoted,
    aFirstIndent,
    aLinkInstruction,
    aLinkResult,
    aFontTable,
    aSize,
    aItalic,
    aLeftDoubleQuote,
    aLeftIndent,
    aLineEnd,
    aLeftQuote,
    aNoSuperSub,
    aParagraphDefaults,
    aPicture,
    aPlain,
    aCentre,
    aJustify,
    aLeft,
    aRight,
    aRightDoubleQuote,
    aRightIndent,
    aRightQuote,
    aSpaceBefore,
    aLineSpacing,
    aLineMultiple,
    aStrike,
    aSub,
    aSuper,
    aTabStop,
    aUnderline,
    aUnderlineNone,
};

// One table entry. Several words may share an action, as par, line, row and sect do, so a synonym
// needs only a new entry at its sorted place.
struct Word {
    const char* word;
    Action action;
};

// Sorted by byte value (a test checks the order).
constexpr Word kWords[] = {
    {"*", aIgnore},
    {"annotation", aSkip},
    {"ansi", aAnsi},
    {"atnicn", aSkip},
    {"atnid", aSkip},
    {"atntime", aSkip},
    {"author", aSkip},
    {"b", aBold},
    {"bkmkend", aSkip},
    {"bkmkstart", aBookmark},
    {"bullet", aBullet},
    {"cb", aLog},
    {"cell", aTab},
    {"cf", aColour},
    {"colortbl", aColourTable},
    {"comment", aSkip},
    {"deff", aDefaultFont},
    {"do", aSkip},
    {"docvar", aSkip},
    {"emdash", aEmDash},
    {"endash", aEnDash},
    {"f", aFont},
    {"fi", aFirstIndent},
    {"filetbl", aSkip},
    {"fldinst", aLinkInstruction},
    {"fldrslt", aLinkResult},
    {"fonttbl", aFontTable},
    {"footer", aSkip},
    {"footerf", aLog},
    {"footerl", aSkip},
    {"footerr", aSkip},
    {"footnote", aSkip},
    {"formfield", aSkip},
    {"fs", aSize},
    {"header", aSkip},
    {"headerf", aLog},
    {"headerl", aSkip},
    {"headerr", aSkip},
    {"i", aItalic},
    {"info", aSkip},
    {"jis", aAnsi},
    {"keywords", aSkip},
    {"ldblquote", aLeftDoubleQuote},
    {"li", aLeftIndent},
    {"line", aLineEnd},
    {"listoverridetable", aSkip},
    {"listtable", aSkip},
    {"lquote", aLeftQuote},
    {"mac", aMac},
    {"margl", aLog},
    {"margr", aLog},
    {"nosupersub", aNoSuperSub},
    {"objclass", aSkip},
    {"objdata", aSkip},
    {"outl", aLog},
    {"par", aLineEnd},
    {"pard", aParagraphDefaults},
    {"pict", aPicture},
    {"plain", aPlain},
    {"pn", aSkip},
    {"pnseclvl", aSkip},
    {"pntext", aSkip},
    {"pntxta", aSkip},
    {"pntxtb", aSkip},
    {"qc", aCentre},
    {"qj", aJustify},
    {"ql", aLeft},
    {"qr", aRight},
    {"qvqt", aQuoted},
    {"rdblquote", aRightDoubleQuote},
    {"revtbl", aSkip},
    {"ri", aRightIndent},
    {"row", aLineEnd},
    {"rquote", aRightQuote},
    {"sb", aSpaceBefore},
    {"sect", aLineEnd},
    {"shp", aSkip},
    {"shpinst", aSkip},
    {"shppict", aSkip},
    {"sl", aLineSpacing},
    {"slmult", aLineMultiple},
    {"strike", aStrike},
    {"stylesheet", aSkip},
    {"sub", aSub},
    {"super", aSuper},
    {"tab", aTab},
    {"tc", aSkip},
    {"tx", aTabStop},
    {"ul", aUnderline},
    {"ulnone", aUnderlineNone},
    {"userprops", aSkip},
    {"v", aLog},
    {"xe", aSkip},
};
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);

// The words alone, in the order of kWords, because EnumControlWord takes a plain array of names.
// An index found in one array is therefore valid in the other. It is filled at compile time and
// lives as long as the program, so ControlWords can hand out its address.
struct WordNames {
    const char* names[kWordCount];
    constexpr WordNames() : names() {
        for (int i = 0; i < kWordCount; ++i) names[i] = kWords[i].word;
    }
};
constexpr WordNames kWordNames;

// A toggle: on without a parameter or with a non-zero one, off with 0.
bool ToggleOn(int32_t param) { return param == kRtfNoParam || param != 0; }

// Twips to points, to the nearest point: (n + 10) / 20, and (n - 10) / 20 for a
// negative n, so that a hanging indent comes back as it was written.
int16_t TwipsToPoints(int32_t param) {
    // The conversion truncates towards zero, which is why the 10 is added away from zero: 720
    // gives 730 / 20 = 36, and -360 gives -370 / 20 = -18. A missing parameter counts as 0.
    if (param == kRtfNoParam) return 0;
    return int16_t(param < 0 ? (param - 10) / 20 : (param + 10) / 20);
}

// Adds the raw bytes of a field in the machine's own order. The keys built this way are good for
// comparing within one parse, not for storing.
void AppendField(std::string* key, const void* field, size_t size) {
    key->append(static_cast<const char*>(field), size);
}

}  // namespace

const char* const* CRtfMainDest::ControlWords(int* count) {
    if (count) *count = kWordCount;
    return kWordNames.names;
}

// Starts with the default text style. The two editor strings are the markers between which
// HandleText takes the text as the document's header.
CRtfMainDest::CRtfMainDest(CDocExchange* exchange) : CRtfDest(exchange) {
    current = CmpDefaultTextStyle();
    current.classID = kClassTextStyle;
    current.lineSpacing = 100;  // single spacing until the document says otherwise
    headerStart = DocEditorString(23);
    headerEnd = DocEditorString(24);
}

// Finishes the document. The last pending text becomes a run first, while the current style and
// tab stops are still there. The sub-destinations go next, since some of them were given a pointer
// to this object, and the body text goes last so that it includes everything appended before.
CRtfMainDest::~CRtfMainDest() {
    Flush();
    // hasHeader, not the length of the text, decides: a header section that was opened but stayed
    // empty still sets an empty header.
    if (exchange && hasHeader) {
        TQHandle h = TQNewHandle(uint32_t(headerText.size()));
        if (h) {
            if (!headerText.empty()) std::memcpy(TQLock(h, nullptr), headerText.data(), headerText.size());
            TQUnLock(h, 0);
            exchange->SetHeaderText(&h);
            // The call receives the address of the handle and may clear it; a handle that is still
            // set afterwards belongs to this code and is disposed of.
            if (h) TQDispose(&h);
        }
    }
    delete colourDest;
    colourDest = nullptr;
    delete fontDest;
    fontDest = nullptr;
    delete pictDest;
    pictDest = nullptr;
    delete linkDest;
    linkDest = nullptr;
    delete markerDest;
    markerDest = nullptr;
    if (exchange && !text.empty()) {
        TQHandle h = TQNewHandle(uint32_t(text.size()));
        if (h) {
            std::memcpy(TQLock(h, nullptr), text.data(), text.size());
            TQUnLock(h, 0);
            exchange->SetText(&h, 20000);
            if (h) TQDispose(&h);
        }
    }
    // The base destructor stores the collected style mode.
}

// Copies the formatting without the tab stops, which are kept apart in tabs.
void CRtfMainDest::GetStyle(tCmpStylRec* style) const {
    if (style) *style = current;
}

// Replaces the formatting without closing the pending text. That text takes whatever style is
// current at the next Flush, so flush first when it must keep the old one.
void CRtfMainDest::SetStyle(const tCmpStylRec& style) { current = style; }

// Frees the picture, bookmark and link destinations. The colour and font destinations are left out
// because later colour and font words still look up their entries in them.
void CRtfMainDest::DeleteObjectDests() {
    delete pictDest;
    pictDest = nullptr;
    delete markerDest;
    markerDest = nullptr;
    delete linkDest;
    linkDest = nullptr;
}

// Keeps tabs in the form the exchange takes: entry 0 is the default interval, and the stops follow
// in ascending order without duplicates. Adding 144 and then 72 to an empty list gives 36, 72,
// 144. The search starts after entry 0, so a real stop at 36 is still added. Zero and negative
// positions are dropped.
void CRtfMainDest::AddTabStop(int16_t points) {
    if (points <= 0) return;
    if (tabs.empty()) tabs.push_back(kCmpDefaultTabInterval);
    auto at = std::lower_bound(tabs.begin() + 1, tabs.end(), points);
    if (at != tabs.end() && *at == points) return;
    tabs.insert(at, points);
}

// Carries out one control word and returns the destination for what follows: this object, a
// sub-destination it owns, or null to skip. A sub-destination that cannot be allocated also gives
// null, so its group is skipped. A returned object destination lives only until body text arrives
// here or another of its kind is opened.
CRtfDest* CRtfMainDest::HandleControl(const char* word, int32_t param) {
    int index = EnumControlWord(word, kWordNames.names, kWordCount);
    // A destination marked ignorable whose word is not ours is skipped whole, as
    // RTF asks: word processors put their generator, tables of their own and
    // theme data there, which are not text.
    bool ignorable = afterStar;
    // The mark holds for just the next word, so its old value is saved before it is replaced.
    // After a star, an unknown word returns null while a known one such as bkmkstart is handled as
    // usual. An unknown word without the star keeps this destination, and its text is read as body
    // text.
    afterStar = index >= 0 && kWords[index].action == aIgnore && word[0] == '*';
    if (index < 0) return ignorable ? nullptr : this;
    CRtfDest* next = this;
    Action action = kWords[index].action;
    // The tab list is not part of the style copy: text before a change of tab
    // stops is cut off with the stops it had.
    if (action == aParagraphDefaults || action == aTabStop) Flush();
    // The cases edit this copy, not current, because text still pending has to be flushed with the
    // formatting it was read under.
    tCmpStylRec style = current;
    const tCmpStylRec old = current;
    // Sets or clears one face bit and records in the style mode that the document states a face.
    // The bits of styleMode grow through the whole parse and are never cleared here.
    auto faceBit = [&](uint16_t bit, bool on) {
        if (on)
            style.face |= bit;
        else
            style.face &= uint16_t(~bit);
        styleMode.text |= 0x8;
        styleChanged = true;
    };
    // Adds a typographic character under its code in the document's character set: a bullet is 165
    // after the mac word and 149 otherwise. It goes through HandleText like any other text, so the
    // header section is respected.
    auto character = [&](uint8_t mac, uint8_t windows) {
        char c = char(macChars ? mac : windows);
        HandleText(&c, 1);
    };
    switch (action) {
    case aIgnore: break;
    case aSkip: next = nullptr; break;
    case aLog: TQprintf("CRtfMainDest: Unhandled Control word : %s\n", word); break;
    case aAnsi: macChars = false; break;
    case aMac: macChars = true; break;
    case aBold: faceBit(kFaceBold, ToggleOn(param)); break;
    case aItalic: faceBit(kFaceItalic, ToggleOn(param)); break;
    case aUnderline: faceBit(kFaceUnderline, ToggleOn(param)); break;
    case aStrike: faceBit(kFaceStrike, ToggleOn(param)); break;
    case aUnderlineNone: faceBit(kFaceUnderline, false); break;
    case aNoSuperSub:
        faceBit(kFaceSuperscript, false);
        faceBit(kFaceSubscript, false);
        break;
    // Subscript and superscript exclude each other, so each case clears the other bit before
    // setting its own.
    case aSub:
        faceBit(kFaceSuperscript, false);
        faceBit(kFaceSubscript, true);
        break;
    case aSuper:
        faceBit(kFaceSubscript, false);
        faceBit(kFaceSuperscript, true);
        break;
    case aQuoted:
        if (ToggleOn(param))
            style.attributes |= kAttrQuoted;
        else
            style.attributes &= ~uint32_t(kAttrQuoted);
        styleMode.text |= 0x8;
        styleChanged = true;
        break;
    case aBookmark:
        delete markerDest;
        markerDest = new (std::nothrow) CRtfMarkerDest(exchange, this);
        next = markerDest;
        styleChanged = true;
        break;
    case aLinkInstruction:
        delete linkDest;
        linkDest = new (std::nothrow) CRtfLinkDest(exchange, this);
        next = linkDest;
        styleChanged = true;
        break;
    case aPicture:
        delete pictDest;
        pictDest = new (std::nothrow) CRtfPictDest(exchange, this);
        next = pictDest;
        styleChanged = true;
        break;
    // The tables are kept as destinations after their group ends, since GetColour and GetFont
    // answer from them. A second table replaces the first; styles already built keep the values
    // they were given.
    case aColourTable:
        delete colourDest;
        colourDest = new (std::nothrow) CRtfColourDest(exchange);
        next = colourDest;
        break;
    case aFontTable:
        delete fontDest;
        fontDest = new (std::nothrow) CRtfFontDest(exchange);
        next = fontDest;
        break;
    case aBullet: character(165, 149); break;
    case aEmDash: character(209, 151); break;
    case aEnDash: character(208, 150); break;
    case aLeftDoubleQuote: character(210, 147); break;
    case aRightDoubleQuote: character(211, 148); break;
    case aLeftQuote: character(212, 145); break;
    case aRightQuote: character(213, 146); break;
    case aTab: {
        char c = '\t';
        HandleText(&c, 1);
        break;
    }
    case aLineEnd: {
        char c = '\r';
        HandleText(&c, 1);
        break;
    }
    case aColour:
        // Without a colour table the text is black (0). A word without a number asks for entry 0.
        style.textColour = colourDest ? colourDest->GetColour(param == kRtfNoParam ? 0 : param) : 0;
        styleMode.para |= 0x10;
        styleChanged = true;
        break;
    case aDefaultFont:
        // Only the number is kept here. It is looked up when a plain word or a font word without a
        // number needs it, so it may come before the font table.
        defaultFont = param;
        styleChanged = true;
        break;
    case aFont:
        // Without a font table the style gets -1, which means no font.
        style.fontIndex = fontDest ? fontDest->GetFont(param == kRtfNoParam ? defaultFont : param) : -1;
        styleMode.text |= 0x1;
        styleChanged = true;
        break;
    case aFirstIndent:
        style.firstIndent = TwipsToPoints(param);
        styleMode.para |= 0x200;
        styleChanged = true;
        break;
    case aLeftIndent:
        style.leftIndent = TwipsToPoints(param);
        styleMode.para |= 0x80;
        styleChanged = true;
        break;
    case aRightIndent:
        style.rightIndent = TwipsToPoints(param);
        styleMode.para |= 0x100;
        styleChanged = true;
        break;
    case aLinkResult:
        style.attributes |= kAttrHyperlinkText;
        styleMode.attr |= 0x10;
        styleChanged = true;
        break;
    case aSize:
        // The parameter is in half points: 24 gives 12, and an odd 25 also gives 12. Without one
        // the size is 10.
        style.size = param == kRtfNoParam ? 10 : int16_t(param / 2);
        styleMode.text |= 0x2;
        styleChanged = true;
        break;
    // The mode bits must match the fields reset here: 0x3C1 joins alignment (0x1), paragraph
    // spacing (0x40) and the left, right and first indents (0x80, 0x100, 0x200), 0x8 stands for
    // the tab stops and 0x80 in text for the line spacing. A field added to the reset needs its
    // bit too.
    case aParagraphDefaults:
        style.lineSpacing = 100;
        style.alignment = 0;
        style.paraSpacing = 0;
        style.leftIndent = 0;
        style.rightIndent = 0;
        style.firstIndent = 0;
        tabs.clear();
        styleMode.text |= 0x80;
        styleMode.para |= 0x3C1 | 0x8;
        styleChanged = true;
        break;
    case aPlain:
        style.textColour = 0;
        style.backColour = kWhiteColourLong;
        if (fontDest) {
            style.fontIndex = fontDest->GetFont(defaultFont);
            styleMode.text |= 0x1;
        }
        style.face = 0;
        style.size = 10;
        // 0xA joins the size bit (0x2) and the face bit (0x8).
        styleMode.text |= 0xA;
        styleMode.para |= 0x10;
        styleChanged = true;
        break;
    case aCentre:
    case aJustify:
    case aLeft:
    case aRight: {
        style.alignment = action == aCentre ? 1 : action == aJustify ? 2 : action == aRight ? -1 : 0;
        styleMode.para |= 0x1;
        styleChanged = true;
        break;
    }
    case aSpaceBefore:
        style.paraSpacing = param == kRtfNoParam ? 0 : int16_t(param / 10);
        styleMode.para |= 0x40;
        styleChanged = true;
        break;
    // A single line is 240 units, so 360 becomes 150 percent and 480 becomes 200.
    case aLineSpacing:
        // \sl0 (and \sl alone) mean single spacing, which the writer writes as \sl0.
        if (param == kRtfNoParam || param == 0)
            style.lineSpacing = 100;
        else
            style.lineSpacing = int16_t(TQMulDiv(param, 100, 240));
        styleMode.text |= 0x80;
        styleChanged = true;
        break;
    // Comes after the line spacing word and judges it: a non-zero value keeps the percentage
    // worked out there, while 0 means that the number was a fixed height, not a multiple, and
    // single spacing is used.
    case aLineMultiple:
        if (param == kRtfNoParam || param == 0) style.lineSpacing = 100;
        styleMode.text |= 0x80;
        styleChanged = true;
        break;
    case aTabStop:
        // A stop without a position adds nothing to the list.
        if (param != kRtfNoParam) {
            AddTabStop(TwipsToPoints(param));
            styleMode.para |= 0x8;
        }
        styleChanged = true;
        break;
    }
    // Pending text is closed with the old formatting before the edited copy takes over. With "a"
    // pending, a bold word first adds a run of length 1 that is not bold; what follows is bold.
    // When a sub-destination was opened instead, the flag stays up for HandleText to act on.
    if (styleChanged && next == this) {
        current = old;
        Flush();
        // Text that follows starts a run of the new formatting; it need not be
        // cut off on its own.
        styleChanged = false;
    }
    current = style;
    return next;
}

// Body text and pendingLength grow together. The lengths of the runs added so far plus
// pendingLength equal the size of text, and anything else that appends to text must keep that sum.
void CRtfMainDest::AppendBody(const char* bytes, size_t length) {
    if (length == 0) return;
    text.append(bytes, length);
    pendingLength += int32_t(length);
}

namespace {
// Case-insensitive search (ASCII letters only); npos when absent.
size_t FindNoCase(const char* bytes, size_t length, const std::string& pattern) {
    if (pattern.empty() || pattern.size() > length) return std::string::npos;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i + pattern.size() <= length; ++i) {
        size_t k = 0;
        while (k < pattern.size() && lower(bytes[i + k]) == lower(pattern[k])) ++k;
        if (k == pattern.size()) return i;
    }
    return std::string::npos;
}
}  // namespace

// Takes text in the current formatting. A header section can begin only while the body is still
// empty, and each call's bytes are searched on their own, so a marker counts only when it lies
// whole within one call. One call may hold body text, a complete header and more body text, and
// each part goes to its place.
void CRtfMainDest::HandleText(const char* bytes, size_t length) {
    afterStar = false;
    DeleteObjectDests();
    if (text.empty() && !inHeader) {
        size_t at = FindNoCase(bytes, length, headerStart);
        if (at != std::string::npos) {
            AppendBody(bytes, at);
            bytes += at + headerStart.size();
            length -= at + headerStart.size();
            inHeader = true;
            hasHeader = true;
        }
    }
    if (inHeader) {
        size_t at = FindNoCase(bytes, length, headerEnd);
        if (at == std::string::npos) {
            headerText.append(bytes, length);
            // With no end marker yet, all of the bytes belong to the header and nothing is left
            // for the body.
            length = 0;
        } else {
            headerText.append(bytes, at);
            bytes += at + headerEnd.size();
            length -= at + headerEnd.size();
            inHeader = false;
        }
    }
    AppendBody(bytes, length);
    // The flag is normally still up only after a word that opened a sub-destination. The text is
    // then closed at once as a run of its own.
    if (styleChanged) Flush();
}

namespace {
// Encodes one code point in one to four bytes: 0x20AC becomes E2 82 AC. Surrogate halves must be
// joined beforehand, as HandleUnicode does.
std::string Utf8Of(uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}
}  // namespace

// Adds one Unicode character, converted to the content's charset. True means the code was dealt
// with, even when it was a first surrogate half that adds no text yet; false means that nothing
// was added, because the code is 0, a lone second half or has no form in the charset.
bool CRtfMainDest::HandleUnicode(uint32_t code) {
    if (code >= 0xD800 && code <= 0xDBFF) {
        // Its fallback stands for the whole character, after the second half.
        highSurrogate = code;
        return true;
    }
    if (code >= 0xDC00 && code <= 0xDFFF) {
        if (!highSurrogate) return false;
        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((highSurrogate - 0xD800) << 10) + (code - 0xDC00);
    }
    highSurrogate = 0;
    if (code == 0) return false;
    auto found = converted.find(code);
    if (found == converted.end()) {
        uint16_t charset = exchange ? exchange->GetContentCharset() : uint16_t(kCharsetNone);
        // Content without a charset of its own falls back to the system's.
        if (charset >= kCharsetNone) charset = GetSystemCharset();
        const uint16_t codePage = TQCharsetToCodepage(charset);
        std::string bytes;
        if (codePage == 0 || !QvIconv("UTF-8", QvCodePageCharset(codePage).c_str(), Utf8Of(code), bytes))
            bytes.clear();
        // Emptied before the new entry goes in, so that found refers to a live entry. A failed
        // conversion is kept as an empty string, which saves trying it again.
        if (converted.size() >= 4096) converted.clear();  // the memory stays bounded
        found = converted.emplace(code, std::move(bytes)).first;
    }
    if (found->second.empty()) return false;
    HandleText(found->second.data(), found->second.size());
    return true;
}

// Finds or adds the style together with the present tab stops, so equal formatting shares one
// record. The key is built field by field because the padding inside the struct has no defined
// value. The name, number spec, revision and tab list indexes are not part of it, so styles
// differing only in those would be merged. The caller must have made sure that there is an
// exchange.
int32_t CRtfMainDest::StyleIndex(const tCmpStylRec& style) {
    std::string key;
    key.reserve(96);
    AppendField(&key, &style.classID, sizeof style.classID);
    AppendField(&key, &style.attributes, sizeof style.attributes);
    AppendField(&key, &style.alignment, sizeof style.alignment);
    AppendField(&key, &style.leftMargin, sizeof style.leftMargin);
    AppendField(&key, &style.rightMargin, sizeof style.rightMargin);
    AppendField(&key, &style.textColour, sizeof style.textColour);
    AppendField(&key, &style.backColour, sizeof style.backColour);
    AppendField(&key, &style.paraSpacing, sizeof style.paraSpacing);
    AppendField(&key, &style.leftIndent, sizeof style.leftIndent);
    AppendField(&key, &style.rightIndent, sizeof style.rightIndent);
    AppendField(&key, &style.firstIndent, sizeof style.firstIndent);
    AppendField(&key, &style.face, sizeof style.face);
    AppendField(&key, &style.fontIndex, sizeof style.fontIndex);
    AppendField(&key, &style.size, sizeof style.size);
    AppendField(&key, &style.ruleHeight, sizeof style.ruleHeight);
    AppendField(&key, &style.ruleWidth, sizeof style.ruleWidth);
    AppendField(&key, &style.pictAlign, sizeof style.pictAlign);
    AppendField(&key, &style.lineSpacing, sizeof style.lineSpacing);
    AppendField(&key, &style.visible, sizeof style.visible);
    // The stops come last because their number varies; everything before them has a fixed length,
    // so two different styles cannot give the same key.
    for (int16_t t : tabs) AppendField(&key, &t, sizeof t);
    auto found = styleIndexes.find(key);
    if (found != styleIndexes.end()) return found->second;
    if (int32_t(styleIndexes.size()) >= kRtfMaxStyles) {
        // Too many distinct styles: the text keeps the last style added.
        return lastStyleIndex;
    }
    int32_t index = exchange->AddStyle(style, nullptr, tabs.empty() ? nullptr : tabs.data(), int32_t(tabs.size()));
    // A failed addition is not remembered, so the same style is tried again next time.
    if (index >= 0) styleIndexes.emplace(std::move(key), index);
    lastStyleIndex = index;
    return index;
}

// Closes the pending text as one run in the current style and tab stops. It must run before either
// of them changes. With nothing pending it does nothing, so calling it twice adds no empty run.
void CRtfMainDest::Flush() {
    if (pendingLength <= 0 || !exchange) return;
    tCmpStylRec style = current;
    style.classID = kClassTextStyle;
    style.nameIndex = -1;
    tCmpRunRec run;
    run.length = pendingLength;
    run.styleIndex = StyleIndex(style);
    run.objectIndex = -1;
    exchange->AddRun(run);
    pendingLength = 0;
    styleChanged = false;
}

// Adds an object with a run of its own, which may have text or a length of 0. The style goes
// straight to the exchange, without tab stops and without the sharing done by StyleIndex. False
// means that no run was added and the body text was not extended.
bool CRtfMainDest::AddObjectRun(const tCmpStylRec& style, const tCmpObjRec& object, const void* data,
                                int32_t dataLength, const char* linkDestination, const char* linkTitle,
                                const char* runText, size_t textLength) {
    if (!exchange) return false;
    tCmpHeader header;
    exchange->GetHeader(&header);
    if (header.objectCount >= kRtfMaxObjects) return false;
    // Runs follow the order of the text, so what was read before the object must become a run
    // first.
    Flush();
    int32_t objectIndex = exchange->AddObject(object, data, dataLength, nullptr, nullptr, linkDestination, nullptr,
                                              linkTitle);
    if (objectIndex < 0) return false;
    int32_t styleIndex = exchange->AddStyle(style, nullptr, nullptr, 0);
    if (styleIndex < 0) return false;
    // Appended directly, not through AppendBody: the run added below already covers these bytes,
    // and counting them as pending would cover them twice.
    if (textLength) text.append(runText, textLength);
    tCmpRunRec run;
    run.length = int32_t(textLength);
    run.styleIndex = styleIndex;
    run.objectIndex = objectIndex;
    exchange->AddRun(run);
    return true;
}
