/*
 * Collects the parts of an RTF document that are not running text: the font and colour tables,
 * pictures, bookmarks and hyperlink instructions. The two tables are filled entry by entry as
 * semicolons arrive and are then queried through GetFont and GetColour. The other three only
 * gather bytes while their group is read and add one object run to the document in their
 * destructor, once everything is known. They must therefore be deleted for the run to appear, and
 * while the document destination still exists.
 */
#include "document/rtfsubdests.h"

#include <cstdio>
#include <cstring>

#include "document/docexchange.h"
#include "document/rtfmaindest.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"

// ---- Font table ----

CRtfFontDest::CRtfFontDest(CDocExchange* exchange) : CRtfDest(exchange) {
    std::memset(name, 0, sizeof name);
    // Used until a \fcharset or \cpg names another charset.
    font.charset = 1252;
    font.rightToLeft = 0;
    font.joined = 0;
    font.nameIndex = -1;
}

CRtfDest* CRtfFontDest::HandleControl(const char* word, int32_t param) {
    // Skips optional groups inside an entry, such as {\*\panose ...}, whose text would otherwise
    // end up in the font name.
    if (std::strcmp(word, "*") == 0) return nullptr;
    if (std::strcmp(word, "f") == 0) {
        number = param;
    } else if (std::strcmp(word, "fcharset") == 0) {
        // A value that is missing or outside one byte leaves the charset alone. \cpg writes the
        // same field, so the later of the two wins.
        if (param >= 0 && param <= 255) font.charset = int16_t(WinCharsetToTQCharset(uint8_t(param)));
    } else if (std::strcmp(word, "cpg") == 0) {
        if (param > 0) font.charset = int16_t(CodepageToTQCharset(uint16_t(param)));
    }
    return this;
}

namespace {
// Right-to-left and joined-script flags of a charset.
void ScriptFlags(uint16_t charset, int16_t* rightToLeft, int16_t* joined) {
    switch (charset) {
    case 708:
    case 709:
    case 710:
    case 711:
    case 720:
    case 864:
    case 1256:
    case 10004:
        *rightToLeft = 1;
        *joined = 1;
        break;
    case 862:
    case 1255:
    case 10005:
        *rightToLeft = 1;
        *joined = 0;
        break;
    // Clears both flags explicitly, because font is reused and would otherwise keep the flags of
    // the entry before.
    default:
        *rightToLeft = 0;
        *joined = 0;
        break;
    }
}
}  // namespace

void CRtfFontDest::HandleText(const char* bytes, size_t length) {
    // A piece this long is ignored whole, not cut.
    if (length >= 256) return;
    const char* semicolon = static_cast<const char*>(std::memchr(bytes, ';', length));
    size_t take = semicolon ? size_t(semicolon - bytes) : length;
    // nameLength never exceeds 255, so this subtraction cannot wrap below zero.
    size_t room = sizeof name - 1 - size_t(nameLength);
    if (take > room) take = room;  // a longer name is cut at 255 bytes
    std::memcpy(name + nameLength, bytes, take);
    nameLength += int(take);
    name[nameLength] = 0;
    // The name goes on in the next piece: "Cour" followed by "ier;" is joined to "Courier" before
    // the entry is stored.
    if (!semicolon) return;
    // Worked out only here, when the control words ahead of the name have settled the charset.
    ScriptFlags(uint16_t(font.charset), &font.rightToLeft, &font.joined);
    // An entry without a name names no font.
    if (exchange && nameLength > 0 && entries < kRtfMaxFonts) {
        tCmpFontRec record = font;
        record.nameIndex = -1;
        int32_t index = exchange->AddFont(record, name);
        if (index >= 0) {
            // Maps the document's own font number to the exchange's index. A number used twice
            // keeps the later font, though both count towards the limit.
            fonts[number] = index;
            ++entries;
        }
    }
    // Reset even when no font was added, so that the next entry starts with an empty name.
    nameLength = 0;
    name[0] = 0;
}

// -1 covers both a number never defined and a font the exchange did not accept.
int32_t CRtfFontDest::GetFont(int32_t rtfNumber) const {
    auto found = fonts.find(rtfNumber);
    return found == fonts.end() ? -1 : found->second;
}

// ---- Colour table ----

CRtfColourDest::CRtfColourDest(CDocExchange* exchange) : CRtfDest(exchange) {}

CRtfDest* CRtfColourDest::HandleControl(const char* word, int32_t param) {
    if (std::strcmp(word, "*") == 0) return nullptr;
    // Keeps the low 8 bits: 300 becomes 44, and a missing parameter (-32768) becomes 0.
    uint32_t component = uint32_t(param) & 0xFF;
    if (std::strcmp(word, "red") == 0)
        building = (building & 0x00FFFFFF) | (component << 24);
    else if (std::strcmp(word, "green") == 0)
        building = (building & 0xFF00FFFF) | (component << 16);
    else if (std::strcmp(word, "blue") == 0)
        building = (building & 0xFFFF00FF) | (component << 8);
    // Red, green and blue fill the upper three bytes and the lowest stays 0: 255, 128, 0 gives
    // 0xFF800000.
    building &= 0xFFFFFF00;
    return this;
}

void CRtfColourDest::HandleText(const char* bytes, size_t length) {
    // Control words and line ends cut the text, so the semicolon after \blue0 arrives as a piece
    // of its own. Other text is ignored.
    if (length != 1 || bytes[0] != ';') return;
    colours[position] = building;
    if (count < 255) {
        ++count;
        ++position;
        // A semicolon with no components before it therefore stores 0, which keeps the numbering
        // of the colours after it.
        building = 0;
    } else {
        TQprintf("CRtfColourDest: ColourTable full\n");
    }
}

uint32_t CRtfColourDest::GetColour(int32_t index) const {
    // An unknown index gives 0, the same value as black, so callers cannot tell the two apart.
    if (index < 0 || index >= count) return 0;
    return colours[index];
}

// ---- Picture ----

CRtfPictDest::CRtfPictDest(CDocExchange* exchange, CRtfMainDest* document) : CRtfSubDest(exchange, document) {}

CRtfDest* CRtfPictDest::HandleControl(const char* word, int32_t param) {
    if (std::strcmp(word, "*") == 0) return nullptr;
    // Sizes and modes treat a missing number as 0; the crop words below test param itself instead.
    int32_t n = param == kRtfNoParam ? 0 : param;
    if (std::strcmp(word, "wbitmap") == 0) {
        dataType = dtNull;
        kind = kRtfPictWinBitmap;
    } else if (std::strcmp(word, "macpict") == 0) {
        dataType = dtMacPICT;
        kind = kRtfPictMacPict;
    } else if (std::strcmp(word, "dibitmap") == 0) {
        dataType = dtMSWDIB;
        kind = kRtfPictDIB;
    } else if (std::strcmp(word, "wmetafile") == 0) {
        mapMode = n;
        dataType = dtNull;
        kind = kRtfPictWinMetafile;
    } else if (std::strcmp(word, "pmmetafile") == 0) {
        dataType = dtNull;
        kind = kRtfPictOS2Metafile;
    } else if (std::strcmp(word, "pngblip") == 0) {
        // Word processors of today write their pictures as the PNG or JPEG file.
        dataType = dtPNG;
        kind = kRtfPictPNG;
    } else if (std::strcmp(word, "jpegblip") == 0) {
        dataType = dtNull;  // the picture's own bytes tell it
        kind = kRtfPictJPEG;
    } else if (std::strcmp(word, "wbmbitspixel") == 0) {
        bitsPixel = n;
    } else if (std::strcmp(word, "wbmplanes") == 0) {
        planes = n;
    } else if (std::strcmp(word, "wbmwidthbytes") == 0) {
        widthBytes = n;
    } else if (std::strcmp(word, "picw") == 0) {
        picw = n;
    } else if (std::strcmp(word, "pich") == 0) {
        pich = n;
    } else if (std::strcmp(word, "piccropt") == 0 || std::strcmp(word, "piccropb") == 0 ||
               std::strcmp(word, "piccropl") == 0 || std::strcmp(word, "piccropr") == 0) {
        // Only a negative crop, which adds space around the picture, is used. It is halved, then
        // divided by 20 with rounding: -200 gives (10 + 100) / 20 = 5. The four sides share one
        // field, so the last negative one counts.
        if (param != kRtfNoParam && param < 0) pictSpace = int16_t((10 - param / 2) / 20);
    }
    return this;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Unlike the parser's HexValue, a character that is no digit counts as 0, so every pair still
    // yields a byte and later pairs keep their place.
    return 0;
}
}  // namespace

void CRtfPictDest::HandleText(const char* bytes, size_t length) {
    // Pairs are formed within one piece, so the last character of an odd piece is dropped and not
    // carried over.
    if (length % 2) {
        TQprintf("CRtfPictDest::HandleText: Odd length hexadecimal data");
        --length;
    }
    size_t start = data.size();
    // Appends after the earlier pieces, two characters to a byte: "8950" adds 137 and 80.
    data.resize(start + length / 2);
    for (size_t i = 0; i + 1 < length; i += 2)
        data[start + i / 2] = uint8_t(HexDigit(bytes[i]) * 16 + HexDigit(bytes[i + 1]));
}

// Bytes from \bin are already raw and join the same buffer as decoded hex text.
void CRtfPictDest::HandleData(const uint8_t* bytes, size_t length) { data.insert(data.end(), bytes, bytes + length); }

CRtfPictDest::~CRtfPictDest() {
    // A picture group without data leaves no run in the document.
    if (data.empty() || !document) return;
    if (dataType == dtNull && kind == kRtfPictWinMetafile) {
        std::vector<uint8_t> dib;
        int32_t width = 0;
        int32_t height = 0;
        // A map mode of 0, meaning none was given, is passed as 1. If the conversion fails, the
        // picture is left out.
        if (!RtfMetafileToDIB(data.data(), data.size(), mapMode ? mapMode : 1, picw, pich, &dib, &width, &height))
            return;
        // From here data, size and type must all describe the bitmap, no longer the metafile.
        data.swap(dib);
        picw = width < 0 ? -width : width;
        // A DIB may give a negative height for rows stored from the top down; the record needs the
        // plain size.
        pich = height < 0 ? -height : height;
        dataType = dtMSWDIB;
    }
    tCmpObjRec object;
    object.classID = kClassBodyPicture;
    object.dataType = int16_t(dataType);
    // A picture file knows its own size; writers give \picw and \pich for
    // one in units of their own choosing.
    const bool ownSize = kind == kRtfPictPNG || kind == kRtfPictJPEG;
    object.height = ownSize ? 0 : pich;
    object.width = ownSize ? 0 : picw;
    tCmpStylRec style = CmpDefaultTextStyle();
    style.classID = kClassPictureStyle;
    style.SetPictSpace(pictSpace);
    document->AddObjectRun(style, object, data.data(), int32_t(data.size()), nullptr, nullptr, nullptr, 0);
}

// ---- Bookmark ----

CRtfMarkerDest::CRtfMarkerDest(CDocExchange* exchange, CRtfMainDest* document) : CRtfSubDest(exchange, document) {}

CRtfDest* CRtfMarkerDest::HandleControl(const char* word, int32_t param) {
    if (std::strcmp(word, "*") == 0) return nullptr;
    return this;
}

void CRtfMarkerDest::HandleText(const char* bytes, size_t length) {
    // The name may arrive in pieces (escaped bytes cut it); at most 255 bytes.
    size_t have = strnlen(name, sizeof name - 1);
    size_t room = sizeof name - 1 - have;
    // Once the name is full, room is 0 and further pieces add nothing.
    if (length > room) length = room;
    std::memcpy(name + have, bytes, length);
    // The next call and the destructor find the length by this zero byte.
    name[have + length] = 0;
}

CRtfMarkerDest::~CRtfMarkerDest() {
    size_t length = strnlen(name, sizeof name - 1);
    // A bookmark without a name adds no run.
    if (length == 0 || !document) return;
    tCmpObjRec object;
    object.classID = kClassBodyLabel;
    tCmpStylRec style = CmpDefaultTextStyle();
    style.classID = kClassMarkerStyle;
    style.lineSpacing = 100;
    const char marker[] = "[Marker]";
    // The name is the object's data, while the 8 characters of "[Marker]" are the text shown for
    // it.
    document->AddObjectRun(style, object, name, int32_t(length), nullptr, nullptr, marker, 8);
}

// ---- Hyperlink field instruction ----

CRtfLinkDest::CRtfLinkDest(CDocExchange* exchange, CRtfMainDest* document) : CRtfSubDest(exchange, document) {}

namespace {
}  // namespace

void CRtfLinkDest::HandleText(const char* bytes, size_t length) {
    // The instruction arrives in pieces (escaped bytes, line ends and symbols cut
    // it); it is read whole when the field ends.
    size_t room = kInstructionSize - instruction.size();
    instruction.append(bytes, length < room ? length : room);
}

namespace {
// The text between the first two double quotes at or after `from`; false when
// the second quote is missing.
bool Quoted(const std::string& text, size_t from, std::string* out, size_t* end) {
    // In HYPERLINK "a.htm", searched from 9, the quotes are at 10 and 16; out becomes a.htm and
    // end 17. On failure neither is changed.
    size_t first = text.find('"', from);
    if (first == std::string::npos) return false;
    size_t second = text.find('"', first + 1);
    if (second == std::string::npos) return false;
    *out = text.substr(first + 1, second - first - 1);
    *end = second + 1;
    return true;
}
}  // namespace

namespace {
// The address as it is stored, at most `limit` bytes: a stored address ends at
// its first zero byte, so a NUL in it (an escaped \'00) is kept as its URL
// escape %00 instead of cutting the address there. An escape is never cut.
std::string StoredAddress(const std::string& address, size_t limit) {
    std::string out;
    for (char c : address) {
        const size_t need = c == 0 ? 3 : 1;
        // With a limit of 10 and 8 bytes written, a NUL would need 3 more and make 11, so the
        // address ends at 8.
        if (out.size() + need > limit) break;
        if (c == 0)
            out += "%00";
        else
            out += c;
    }
    return out;
}
}  // namespace

CRtfLinkDest::~CRtfLinkDest() {
    // HYPERLINK "destination" with an optional screen tip \o "title".
    std::string destination;
    std::string title;
    size_t at = instruction.find("HYPERLINK");
    size_t end = 0;
    // 9 is the length of "HYPERLINK". Other field instructions leave the destination empty and add
    // nothing.
    if (at != std::string::npos && Quoted(instruction, at + 9, &destination, &end)) {
        // Searched only after the closing quote of the address, so that a \o inside it, as in
        // C:\old, is not taken for the screen tip switch.
        size_t tip = instruction.find("\\o", end);
        std::string quoted;
        if (tip != std::string::npos && Quoted(instruction, tip + 2, &quoted, &end)) title = quoted;
    }
    destination = StoredAddress(destination, kDestinationSize);
    if (title.size() > kTitleSize) title.resize(kTitleSize);
    // Tested after StoredAddress has run, so it judges the address that would be stored.
    if (destination.empty() || !document) return;
    tCmpObjRec object;
    object.classID = kClassBodyLink;
    tCmpStylRec style = CmpDefaultTextStyle();
    style.classID = kClassMarkerStyle;
    style.lineSpacing = 100;
    // Built from the address as stored, so a shortened one is also shown shortened.
    std::string shown = "[ ";
    shown += destination;
    shown += " ]";
    uint8_t link[kCmpLinkRecSize];
    // The record itself holds only default values; address and title go to the document as
    // separate strings, and a null title means there is none.
    EncodeCmpLink(tCmpLinkRec{}, link);
    object.dataType = 0;
    document->AddObjectRun(style, object, link, int32_t(sizeof link), destination.c_str(), title.empty() ? nullptr : title.c_str(),
                           shown.data(),
                           shown.size());
}
