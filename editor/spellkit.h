// The spelling-checker kit: sessions, lexicons, word checks and suggestions.
// Words and suggestions cross these calls in code page 1252 (0x92 counts as an
// apostrophe); inside, the main lexicons are checked with libhunspell in UTF-8.
// The kit never writes past the buffers it is given: a replacement or a
// suggestion that does not fit is dropped.
//
// Lexicons. A session holds at most 16. Temporary lexicons (no file) are a
// change list (type 0: a word and its replacement) or an ignore list (type 1:
// words accepted as they are). Lexicon files, reached only through the file
// layer (editor/lexiconport.h):
//
//   ".QVT": text in code page 1252, one word per line (CR, LF or CR LF), at
//   most 63 bytes a line, no zero byte. A word that is in lower case matches
//   its capitalised and upper-case forms too. "user.qvt" is one; adding a word
//   appends a line.
//
//   ".QVC": a main lexicon, a hunspell dictionary in one file. All numbers are
//   unsigned 32-bit little-endian.
//     offset  0  4 bytes  "QVLX"
//     offset  4  version, 1
//     offset  8  language, 1033 (U.S. English)
//     offset 12  A: length of the affix rules
//     offset 16  D: length of the word list
//     offset 20  CRC-32 (zlib's) of the A + D bytes that follow
//     offset 24  the affix rules (hunspell ".aff" text, UTF-8), then the word
//                list (hunspell ".dic" text: first line its word count)
//   The file is exactly 24 + A + D bytes; A and D are 1 byte to 32 MiB; neither
//   part holds a zero byte or a line over 4096 bytes.
//   To hand it to libhunspell the kit writes the two parts to private files in
//   the program's temporary folder and removes them once loaded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Results.
enum : int16_t {
    SSCE_TOO_MANY_LEXICONS_ERR = -5,
    SSCE_FILE_NOT_FOUND_ERR = -4,
    SSCE_BAD_SESSION_ID_ERR = -6,
    SSCE_BAD_LEXICON_ID_ERR = -9,
    SSCE_OUT_OF_MEMORY_ERR = -12,
    SSCE_BUFFER_TOO_SMALL_ERR = -18,
    SSCE_UNKNOWN_ACTION_ERR = -22,
    SSCE_FILE_READ_ERR = -23,
    SSCE_FILE_OPEN_ERR = -24,
};
// Lexicon types and the language of its word lists.
enum : int16_t { SSCE_CHANGE_LEX_TYPE = 0, SSCE_IGNORE_LEX_TYPE = 1 };
inline constexpr int16_t SSCE_AMER_ENGLISH_LANG = 1033;
// Result bits of a word check: to be reported, to be replaced at once.
inline constexpr int16_t SSCE_MISSPELLED_WORD_RSLT = 0x01;
inline constexpr int16_t SSCE_AUTO_CHANGE_WORD_RSLT = 0x02;
// Option bits of a word check.
inline constexpr uint32_t SSCE_IGNORE_MIXED_DIGITS_OPT = 0x4;
inline constexpr uint32_t SSCE_IGNORE_ALL_CAPS_WORD_OPT = 0x8;
inline constexpr uint32_t SSCE_SPLIT_CONTRACTED_WORDS_OPT = 0x800;
inline constexpr uint32_t SSCE_SPLIT_HYPHENATED_WORDS_OPT = 0x1000;
inline constexpr uint32_t SSCE_FIXED_OPTIONS = 0x104A0;
inline constexpr int kSpellSessions = 8;
inline constexpr int kSessionLexicons = 16;

int16_t SSCE_OpenSession();
int16_t SSCE_CloseSession(int16_t session);
int16_t SSCE_CreateLex(int16_t session, const char* fileName, int16_t type, int16_t language);
int16_t SSCE_OpenLex(int16_t session, const char* fileName, int32_t sizeHint);
int16_t SSCE_CloseLex(int16_t session, int16_t lexicon);
int16_t SSCE_ClearLex(int16_t session, int16_t lexicon);
int16_t SSCE_AddToLex(int16_t session, int16_t lexicon, const char* word, const char* replacement);
int16_t SSCE_CheckWord(int16_t session, uint32_t options, const char* word, char* replacement, int32_t size);
// Fills `buffer` with at most `count` zero-terminated suggestions followed by an
// empty one; `scores` (when given) receives a score for each.
int16_t SSCE_Suggest(int16_t session, const char* word, int16_t depth, char* buffer, int32_t size, int16_t* scores,
                     int16_t count);

// The two parts of a main lexicon, read from its bytes; SSCE_FILE_READ_ERR when
// the bytes are not a sound ".QVC" file.
struct tMainLexicon {
    std::string affixes;
    std::string words;
};
int16_t ReadMainLexicon(std::string_view bytes, tMainLexicon* out);
// The ".QVC" bytes of a dictionary.
std::string WriteMainLexicon(std::string_view affixes, std::string_view words);

// Code page 1252 to UTF-8 and back; false when a byte or character has no form.
bool Cp1252ToUtf8(std::string_view in, std::string& out);
bool Utf8ToCp1252(std::string_view in, std::string& out);
