// The spelling-checker kit over libhunspell (see spellkit.h for the formats).
#include "editor/spellkit.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/lexiconport.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace {

constexpr uint32_t kMainLexiconVersion = 1;
// Magic, version, language, two lengths and a CRC: six fields of 4 bytes.
constexpr size_t kMainHeader = 24;
constexpr uint32_t kMaxPart = 32u << 20;
constexpr size_t kMaxLine = 4096;
constexpr size_t kMaxWord = 63;
constexpr size_t kMaxTextLexicon = 16u << 20;

// Code page 1252's characters 0x80-0x9F (0 where the code page has none).
constexpr uint16_t kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t Le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    // The last byte is widened to unsigned before the shift, as a plain int would be shifted into
    // its sign bit when the byte is 0x80 or more.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
}
void PutLe32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// No zero byte and no line longer than kMaxLine.
bool SoundText(std::string_view text) {
    size_t line = 0;
    for (char c : text) {
        if (c == 0) return false;
        if (c == '\n' || c == '\r') {
            line = 0;
        } else if (++line > kMaxLine) {
            return false;
        }
    }
    return true;
}

// One slot of a session. What it holds decides how it is used: a change lexicon fills changes, a
// word list fills words, and a Hunspell dictionary sets main, which may be shared with other
// sessions. A default-made value is a free slot, so assigning one releases what the slot held.
struct tLexicon {
    bool used = false;
    int16_t type = SSCE_IGNORE_LEX_TYPE;
    std::string fileName;  // a ".QVT" file words are appended to
    std::unordered_map<std::string, std::string> changes;
    std::unordered_set<std::string> words;
    std::shared_ptr<Hunspell> main;
};

struct tSession {
    bool open = false;
    tLexicon lexicons[kSessionLexicons];
};

tSession gSessions[kSpellSessions];

// Main lexicons already loaded, by the CRC and length of their bytes: a new
// session reuses them instead of loading the dictionary again.
std::map<std::pair<uint32_t, size_t>, std::weak_ptr<Hunspell>> gLoaded;

tSession* SessionOf(int16_t id) {
    if (id < 0 || id >= kSpellSessions || !gSessions[id].open) return nullptr;
    return &gSessions[id];
}

tLexicon* LexiconOf(tSession* s, int16_t id) {
    if (!s || id < 0 || id >= kSessionLexicons || !s->lexicons[id].used) return nullptr;
    return &s->lexicons[id];
}

// Callers tell a slot from an error by its sign, so the error code has to be negative. The slot is
// not reserved: it stays free until a lexicon with used set is moved into it.
int16_t FreeSlot(tSession* s) {
    for (int16_t i = 0; i < kSessionLexicons; ++i) {
        if (!s->lexicons[i].used) return i;
    }
    return SSCE_TOO_MANY_LEXICONS_ERR;
}

bool IsLower1252(unsigned char c) { return (c >= 'a' && c <= 'z') || c == 0x9A || c == 0x9C || (c >= 0xDF && c != 0xF7); }
bool IsUpper1252(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || c == 0x8A || c == 0x8C || c == 0x9F || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
unsigned char Lower1252(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    // These two lie 0x10 below their small forms, as 0x8A and 0x9A do, and 0x9F goes to 0xFF; the
    // letters from 0xC0 are 32 apart like the ASCII ones.
    if (c == 0x8A || c == 0x8C) return c + 0x10;
    if (c == 0x9F) return 0xFF;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}
std::string Lowered(std::string_view word) {
    std::string out(word);
    for (char& c : out) c = char(Lower1252(static_cast<unsigned char>(c)));
    return out;
}
bool IsApostrophe(char c) { return c == '\'' || static_cast<unsigned char>(c) == 0x92; }

// The word in UTF-8 for the dictionary, with the typographic apostrophe as the
// plain one.
bool ForDictionary(std::string_view word, std::string& utf8) {
    std::string plain(word);
    for (char& c : plain) {
        if (IsApostrophe(c)) c = '\'';
    }
    return Cp1252ToUtf8(plain, utf8);
}

bool InWordList(const tLexicon& lex, std::string_view word) {
    if (lex.words.count(std::string(word))) return true;
    // A lower-case entry also accepts the word capitalised or in capitals.
    std::string lower = Lowered(word);
    // An entry "paris" accepts "Paris" and "PARIS", but an entry "Paris" accepts only itself: the
    // word looked up is lowered, the entries are not.
    return lower != word && lex.words.count(lower);
}

// Looks through the session's lexicons in slot order until one accepts the word; change lexicons
// hold replacements and do not vouch for a word.
bool IsKnown(tSession* s, std::string_view word) {
    bool utf8Made = false;
    std::string utf8;
    for (tLexicon& lex : s->lexicons) {
        if (!lex.used || lex.type == SSCE_CHANGE_LEX_TYPE) continue;
        if (InWordList(lex, word)) return true;
        if (lex.main) {
            // The word is converted at the first dictionary met and the result kept for the next
            // ones, so a session of word lists alone never converts.
            if (!utf8Made) {
                if (!ForDictionary(word, utf8)) return false;
                utf8Made = true;
            }
            if (lex.main->spell(utf8)) return true;
        }
    }
    return false;
}

// Writes bytes to a new private file of the temporary folder; its path, or
// empty.
std::string PrivateCopy(std::string_view bytes, const char* suffix) {
    static unsigned counter = 0;
    std::string folder = QvTempFolder();
    if (folder.empty()) return {};
    // The process ID and the counter keep the names of one run apart, and O_EXCL refuses a file or
    // link already there. The caller removes the file; a partly written one is removed here.
    std::string path = folder + "/lexicon-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + suffix;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {};
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    if (done != bytes.size()) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

// The whole file through the file layer; SSCE_FILE_READ_ERR when it is longer
// than `limit`.
int16_t ReadWholeFile(const char* name, size_t limit, std::string& out) {
    CFile* file = Port_FileOpen(name, kPortReadBinary);
    if (!file) return SSCE_FILE_OPEN_ERR;
    out.clear();
    char chunk[65536];
    for (;;) {
        int32_t n = Port_FileRead(file, chunk, sizeof chunk);
        if (n <= 0) break;
        if (out.size() + size_t(n) > limit) {
            Port_FileClose(file);
            return SSCE_FILE_READ_ERR;
        }
        out.append(chunk, size_t(n));
        if (size_t(n) < sizeof chunk) break;
    }
    Port_FileClose(file);
    return 0;
}

int16_t LoadWordList(std::string_view bytes, tLexicon* lex) {
    size_t at = 0;
    while (at < bytes.size()) {
        // Either character ends a word, so "cat\r\ndog" gives "cat", an empty piece between the
        // two that is skipped, and "dog". One overlong word refuses the whole file, and the caller
        // then drops the half-filled lexicon.
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view word = bytes.substr(at, end - at);
        if (word.size() > kMaxWord || word.find('\0') != std::string_view::npos) return SSCE_FILE_READ_ERR;
        if (!word.empty()) lex->words.emplace(word);
        at = end + 1;
    }
    return 0;
}

int16_t LoadMain(std::string_view bytes, tLexicon* lex) {
    tMainLexicon parts;
    if (int16_t e = ReadMainLexicon(bytes, &parts)) return e;
    auto key = std::make_pair(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))),
                              bytes.size());
    // Only weak pointers are kept, so a dictionary lives as long as some lexicon holds it; after
    // the last one is closed, lock gives null and the dictionary is loaded again.
    if (auto cached = gLoaded[key].lock()) {
        lex->main = cached;
        return 0;
    }
    // Hunspell's constructor takes file names, so both parts go through temporary files. It reads
    // them while being built, so they can be removed straight after.
    std::string aff = PrivateCopy(parts.affixes, ".aff");
    std::string dic = aff.empty() ? std::string() : PrivateCopy(parts.words, ".dic");
    int16_t result = 0;
    if (dic.empty()) {
        result = SSCE_FILE_OPEN_ERR;
    } else {
        lex->main = std::make_shared<Hunspell>(aff.c_str(), dic.c_str());
        gLoaded[key] = lex->main;
    }
    if (!aff.empty()) unlink(aff.c_str());
    if (!dic.empty()) unlink(dic.c_str());
    return result;
}

bool HasExtension(const char* name, const char* ext) {
    const char* dot = strrchr(name, '.');
    return dot && strlen(dot + 1) == 3 && strncasecmp(dot + 1, ext, 3) == 0;
}

// Each non-empty part must be known and there must be at least one: "rock'n'roll" needs "rock",
// "n" and "roll", a trailing separator leaves an empty part that is passed over, and a word of
// separators alone gives false.
bool KnownParts(tSession* s, std::string_view word, bool (*split)(char)) {
    size_t at = 0;
    bool any = false;
    while (at <= word.size()) {
        size_t end = at;
        while (end < word.size() && !split(word[end])) ++end;
        std::string_view part = word.substr(at, end - at);
        if (!part.empty()) {
            if (!IsKnown(s, part)) return false;
            any = true;
        }
        at = end + 1;
    }
    return any;
}

}  // namespace

bool Cp1252ToUtf8(std::string_view in, std::string& out) {
    out.clear();
    out.reserve(in.size());
    for (unsigned char c : in) {
        uint32_t u = c;
        if (c >= 0x80 && c <= 0x9F) {
            u = kHigh1252[c - 0x80];
            if (!u) return false;
        }
        // One, two or three bytes by size: 0xE9 becomes C3 A9, and 0x80, mapped to 0x20AC, becomes
        // E2 82 AC. The table holds 16-bit values, so four bytes are never needed.
        if (u < 0x80) {
            out.push_back(char(u));
        } else if (u < 0x800) {
            out.push_back(char(0xC0 | (u >> 6)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (u >> 12)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        }
    }
    return true;
}

bool Utf8ToCp1252(std::string_view in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        unsigned char c = in[i];
        uint32_t u;
        size_t n;
        if (c < 0x80) {
            u = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            u = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            u = c & 0x0F;
            n = 3;
        } else {
            return false;
        }
        if (i + n > in.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            unsigned char t = in[i + k];
            if ((t & 0xC0) != 0x80) return false;
            // Six bits are added per byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
            u = (u << 6) | (t & 0x3F);
        }
        i += n;
        // These codes have the same number in both encodings; what is left has to be in the table,
        // whose position gives the byte, so 0x20AC at position 0 gives 0x80.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            out.push_back(char(u));
            continue;
        }
        const uint16_t* hit = std::find(std::begin(kHigh1252), std::end(kHigh1252), u);
        if (u == 0 || hit == std::end(kHigh1252)) return false;
        out.push_back(char(0x80 + (hit - std::begin(kHigh1252))));
    }
    return true;
}

// Checks the lexicon as a whole before copying its parts out. With a null out it only validates,
// and on an error *out is left as it was.
int16_t ReadMainLexicon(std::string_view bytes, tMainLexicon* out) {
    if (bytes.size() < kMainHeader || memcmp(bytes.data(), "QVLX", 4) != 0) return SSCE_FILE_READ_ERR;
    const char* p = bytes.data();
    if (Le32(p + 4) != kMainLexiconVersion || Le32(p + 8) != uint32_t(SSCE_AMER_ENGLISH_LANG)) return SSCE_FILE_READ_ERR;
    uint32_t affLength = Le32(p + 12);
    uint32_t dicLength = Le32(p + 16);
    // Both lengths are capped before they are added, so the sum stays small and can be compared
    // exactly: with parts of 100 and 50 bytes the file must be 174 long.
    if (affLength == 0 || dicLength == 0 || affLength > kMaxPart || dicLength > kMaxPart) return SSCE_FILE_READ_ERR;
    if (bytes.size() != kMainHeader + size_t(affLength) + dicLength) return SSCE_FILE_READ_ERR;
    std::string_view body = bytes.substr(kMainHeader);
    if (uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))) != Le32(p + 20)) {
        return SSCE_FILE_READ_ERR;
    }
    std::string_view aff = body.substr(0, affLength);
    std::string_view dic = body.substr(affLength);
    if (!SoundText(aff) || !SoundText(dic)) return SSCE_FILE_READ_ERR;
    // The word list starts with its count on a line of its own.
    size_t digits = 0;
    while (digits < dic.size() && dic[digits] >= '0' && dic[digits] <= '9') ++digits;
    // At most nine digits, so the count fits in 32 bits, and a line end must follow; a list of
    // digits alone is refused.
    if (digits == 0 || digits > 9 || digits == dic.size() || (dic[digits] != '\n' && dic[digits] != '\r')) {
        return SSCE_FILE_READ_ERR;
    }
    if (out) {
        out->affixes.assign(aff);
        out->words.assign(dic);
    }
    return 0;
}

// Writes the fields in the order ReadMainLexicon expects. The CRC covers the two parts but not the
// header, so the body is joined first and its CRC goes out ahead of it, at offset 20.
std::string WriteMainLexicon(std::string_view affixes, std::string_view words) {
    std::string out = "QVLX";
    PutLe32(out, kMainLexiconVersion);
    PutLe32(out, uint32_t(SSCE_AMER_ENGLISH_LANG));
    PutLe32(out, uint32_t(affixes.size()));
    PutLe32(out, uint32_t(words.size()));
    std::string body;
    body.reserve(affixes.size() + words.size());
    body.append(affixes).append(words);
    PutLe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return out + body;
}

int16_t SSCE_OpenSession() {
    for (int16_t i = 0; i < kSpellSessions; ++i) {
        if (!gSessions[i].open) {
            gSessions[i] = tSession{};
            gSessions[i].open = true;
            return i;
        }
    }
    return SSCE_OUT_OF_MEMORY_ERR;
}

int16_t SSCE_CloseSession(int16_t session) {
    tSession* s = SessionOf(session);
    if (!s) return SSCE_BAD_SESSION_ID_ERR;
    *s = tSession{};
    return 0;
}

int16_t SSCE_CreateLex(int16_t session, const char* fileName, int16_t type, int16_t language) {
    tSession* s = SessionOf(session);
    if (!s) return SSCE_BAD_SESSION_ID_ERR;
    if (type != SSCE_CHANGE_LEX_TYPE && type != SSCE_IGNORE_LEX_TYPE) return SSCE_UNKNOWN_ACTION_ERR;
    if (language != SSCE_AMER_ENGLISH_LANG) return SSCE_UNKNOWN_ACTION_ERR;
    int16_t slot = FreeSlot(s);
    if (slot < 0) return slot;
    tLexicon lex;
    if (fileName && *fileName) {
        // A word list on file: only ignore lists are kept in text form.
        if (type != SSCE_IGNORE_LEX_TYPE || !HasExtension(fileName, "QVT")) return SSCE_UNKNOWN_ACTION_ERR;
        CFile* file = Port_FileOpen(fileName, kPortWriteText);
        if (!file) return SSCE_FILE_OPEN_ERR;
        Port_FileClose(file);
        lex.fileName = fileName;
    }
    lex.used = true;
    lex.type = type;
    s->lexicons[slot] = std::move(lex);
    return slot;
}

int16_t SSCE_OpenLex(int16_t session, const char* fileName, int32_t) {
    tSession* s = SessionOf(session);
    if (!s) return SSCE_BAD_SESSION_ID_ERR;
    if (!LexiconNameValid(fileName)) return SSCE_FILE_OPEN_ERR;
    bool text = HasExtension(fileName, "QVT");
    if (!text && !HasExtension(fileName, "QVC")) return SSCE_UNKNOWN_ACTION_ERR;
    if (LexiconFindFile(fileName).empty()) return SSCE_FILE_NOT_FOUND_ERR;
    // The slot is looked for before the file is read, so a full session fails without loading
    // anything. The lexicon is built apart and moved in at the end: an error leaves the slot free.
    int16_t slot = FreeSlot(s);
    if (slot < 0) return slot;
    try {
        std::string bytes;
        if (int16_t e = ReadWholeFile(fileName, text ? kMaxTextLexicon : kMainHeader + 2 * size_t(kMaxPart), bytes)) {
            return e;
        }
        tLexicon lex;
        lex.type = SSCE_IGNORE_LEX_TYPE;
        if (int16_t e = text ? LoadWordList(bytes, &lex) : LoadMain(bytes, &lex)) return e;
        if (text) lex.fileName = fileName;
        lex.used = true;
        s->lexicons[slot] = std::move(lex);
        return slot;
    } catch (const std::bad_alloc&) {
        return SSCE_OUT_OF_MEMORY_ERR;
    }
}

int16_t SSCE_CloseLex(int16_t session, int16_t lexicon) {
    tLexicon* lex = LexiconOf(SessionOf(session), lexicon);
    // A second lookup tells a bad session from a bad lexicon number.
    if (!lex) return SessionOf(session) ? SSCE_BAD_LEXICON_ID_ERR : SSCE_BAD_SESSION_ID_ERR;
    *lex = tLexicon{};
    return 0;
}

// Empties the lists in memory alone; the dictionary and the lines of the file stay, so reopening
// the file brings its words back.
int16_t SSCE_ClearLex(int16_t session, int16_t lexicon) {
    tLexicon* lex = LexiconOf(SessionOf(session), lexicon);
    if (!lex) return SessionOf(session) ? SSCE_BAD_LEXICON_ID_ERR : SSCE_BAD_SESSION_ID_ERR;
    lex->changes.clear();
    lex->words.clear();
    return 0;
}

int16_t SSCE_AddToLex(int16_t session, int16_t lexicon, const char* word, const char* replacement) {
    tLexicon* lex = LexiconOf(SessionOf(session), lexicon);
    if (!lex) return SessionOf(session) ? SSCE_BAD_LEXICON_ID_ERR : SSCE_BAD_SESSION_ID_ERR;
    if (!word) return SSCE_UNKNOWN_ACTION_ERR;
    std::string_view w(word);
    if (w.empty() || w.size() > kMaxWord || w.find_first_of("\r\n") != std::string_view::npos) {
        return SSCE_UNKNOWN_ACTION_ERR;
    }
    if (lex->type == SSCE_CHANGE_LEX_TYPE) {
        if (!replacement) return SSCE_UNKNOWN_ACTION_ERR;
        lex->changes[std::string(w)] = replacement;
        return 0;
    }
    // The word goes into the Hunspell object itself, so it is known to the other sessions sharing
    // it and is gone once that object is released.
    if (lex->main) {
        std::string utf8;
        if (!ForDictionary(w, utf8)) return SSCE_UNKNOWN_ACTION_ERR;
        lex->main->add(utf8);
        return 0;
    }
    // A word already present is not written again, and a list without a file lives only in memory.
    if (!lex->words.emplace(w).second || lex->fileName.empty()) return 0;
    // The word is appended as a line of its own.
    CFile* file = Port_FileOpen(lex->fileName.c_str(), kPortReadWriteBinary);
    if (!file) return SSCE_FILE_OPEN_ERR;
    std::string line;
    char last = '\n';
    // A last line without its line end needs one first, or two words would run together: after
    // "cat", adding "dog" writes "\r\ndog\r\n". last starts as '\n' so that an empty file gets no
    // blank line.
    if (Port_FileSeek(file, -1, 2) == 0 && Port_FileRead(file, &last, 1) != 1) last = '\n';
    if (last != '\n' && last != '\r') line = "\r\n";
    line.append(w).append("\r\n");
    int32_t written = Port_FileSeek(file, 0, 2) == 0 ? Port_FileWrite(file, line.data(), int32_t(line.size())) : 0;
    int32_t closed = Port_FileClose(file);
    return written == int32_t(line.size()) && closed == 0 ? 0 : SSCE_FILE_OPEN_ERR;
}

// Returns 0 for an accepted word. The tests run from the options to change lexicons, known words
// and then split forms, so a change lexicon can replace a word the dictionary accepts, but not one
// the options skip.
int16_t SSCE_CheckWord(int16_t session, uint32_t options, const char* word, char* replacement, int32_t size) {
    tSession* s = SessionOf(session);
    if (!s) return SSCE_BAD_SESSION_ID_ERR;
    if (!word) return SSCE_UNKNOWN_ACTION_ERR;
    std::string_view w(word, strnlen(word, kMaxWord + 1));
    if (w.size() > kMaxWord) w = w.substr(0, kMaxWord);
    if (w.empty()) return 0;
    bool digit = false, lower = false, upper = false;
    for (unsigned char c : w) {
        digit |= c >= '0' && c <= '9';
        lower |= IsLower1252(c);
        upper |= IsUpper1252(c);
    }
    if ((options & SSCE_IGNORE_MIXED_DIGITS_OPT) && digit) return 0;
    // "NATO" is passed over here, "Nato" is not, and "123" has no capital, so this test does not
    // catch it.
    if ((options & SSCE_IGNORE_ALL_CAPS_WORD_OPT) && upper && !lower) return 0;
    for (tLexicon& lex : s->lexicons) {
        if (!lex.used || lex.type != SSCE_CHANGE_LEX_TYPE) continue;
        auto hit = lex.changes.find(std::string(w));
        if (hit == lex.changes.end()) continue;
        // A replacement that does not fit the caller's buffer is not offered.
        if (replacement && size > 0 && int32_t(hit->second.size()) < size) {
            memcpy(replacement, hit->second.c_str(), hit->second.size() + 1);
            return SSCE_AUTO_CHANGE_WORD_RSLT;
        }
    }
    if (IsKnown(s, w)) return 0;
    if ((options & SSCE_SPLIT_CONTRACTED_WORDS_OPT) && std::any_of(w.begin(), w.end(), IsApostrophe) &&
        KnownParts(s, w, IsApostrophe)) {
        return 0;
    }
    if ((options & SSCE_SPLIT_HYPHENATED_WORDS_OPT) && w.size() >= 6) {
        // A compound of two known words of at least three letters each (shorter
        // parts would let most typing errors through).
        for (size_t cut = 3; cut + 3 <= w.size(); ++cut) {
            // For "notebook" the cuts are 3, 4 and 5, and 4 gives "note" and "book".
            if (IsKnown(s, w.substr(0, cut)) && IsKnown(s, w.substr(cut))) return 0;
        }
    }
    return SSCE_MISSPELLED_WORD_RSLT;
}

// Fills the buffer with suggestions one after another, each ended by a zero, with an empty one at
// the end, the form CSpellDialog::SetSuggestList walks. The return value tells only errors;
// finding nothing gives 0 and an empty list.
int16_t SSCE_Suggest(int16_t session, const char* word, int16_t, char* buffer, int32_t size, int16_t* scores,
                     int16_t count) {
    tSession* s = SessionOf(session);
    if (!s) return SSCE_BAD_SESSION_ID_ERR;
    if (!word || !buffer || size < 1) return SSCE_BUFFER_TOO_SMALL_ERR;
    buffer[0] = 0;
    std::string utf8;
    std::string_view w(word, strnlen(word, kMaxWord));
    if (w.empty() || !ForDictionary(w, utf8)) return 0;
    std::vector<std::string> found;
    for (tLexicon& lex : s->lexicons) {
        if (!lex.used || !lex.main) continue;
        for (const std::string& suggestion : lex.main->suggest(utf8)) {
            std::string local;
            // Suggestions with characters outside the code page cannot be written in it and are
            // dropped; the same word from two dictionaries is kept once.
            if (!Utf8ToCp1252(suggestion, local) || local.empty()) continue;
            if (std::find(found.begin(), found.end(), local) == found.end()) found.push_back(local);
        }
    }
    // Each suggestion with its zero, and room for the closing empty one.
    int32_t at = 0;
    int16_t n = 0;
    for (const std::string& suggestion : found) {
        if (n >= count) break;
        // The 2 is the word's zero and the closing one: with a size of 9, "cat" and "cot" fit
        // exactly, as 4 + 3 + 2 = 9. With 8, "cot" is skipped, yet a shorter one after it may
        // still fit.
        if (at + int32_t(suggestion.size()) + 2 > size) continue;
        memcpy(buffer + at, suggestion.c_str(), suggestion.size() + 1);
        at += int32_t(suggestion.size()) + 1;
        if (scores) scores[n] = int16_t(100 - n);
        ++n;
    }
    buffer[at] = 0;
    return 0;
}
