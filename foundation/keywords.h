// Keyword records: text made of keyword and value pairs (connection files, the
// settings text of settings documents, modem files, debug settings) parsed into
// the fields of a record described by a keyword table, or handed value by value
// to a callback; and the escape conventions of multi-line string values.
//
// Text syntax: tokens separated by white space; a token starting with "/" is a
// comment up to the end of its line; a token starting with ' or " runs to the
// next quote of the same kind (quotes not included). A keyword is followed by its
// value, optionally with a separate "=" token between them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/tqtypes.h"

// Kinds of keyword table entries (other values: accepted and ignored).
inline constexpr int16_t kKWShort = 0;   // 16-bit integer
inline constexpr int16_t kKWLong = 1;    // 32-bit integer
inline constexpr int16_t kKWString = 2;  // length-prefixed string of at most maxLen characters

// One entry of a keyword table (stored layout: 20 bytes). A table ends with an
// entry whose keyword is empty. Offsets are taken with offsetof of the record.
struct tKeyWordList {
    char keyword[12];  // zero-padded, at most 11 characters, compared exactly
    int16_t kind;      // kKW*
    uint16_t offset;   // offset of the field in the target record
    uint16_t maxLen;   // string fields hold maxLen characters plus the length byte
    int16_t id;        // identifier reported to a callback (0: not reported)
};
static_assert(sizeof(tKeyWordList) == 20, "tKeyWordList is a stored 20-byte layout");
static_assert(offsetof(tKeyWordList, kind) == 12 && offsetof(tKeyWordList, offset) == 14 &&
                  offsetof(tKeyWordList, maxLen) == 16 && offsetof(tKeyWordList, id) == 18,
              "tKeyWordList field offsets");

// Receives the entry's identifier, kind and the value (length-prefixed).
using KWCallback = void (*)(int16_t id, int16_t kind, ConstStringPtr value);

// Parses the whole text into `record` through `table` (or, with a callback, hands
// each value of an entry with a non-zero id to it and stores nothing). With
// `escapes` set, string values have their backslash escapes resolved. Returns 0.
int KWStrToStruct(const char* text, const tKeyWordList* table, void* record, bool escapes, KWCallback callback);

// Reads one token at `pos` into `token` (a C string of at most `max` characters;
// the buffer needs max + 1 bytes) and returns the position after it.
const char* KWNextToken(const char* pos, char* token, int max = 255);

// Reads the value that follows a keyword: the next token, or the token after it
// when that token starts with "=". Returns the position after the value.
const char* GetValue(const char* pos, char* token, int max);

// Copies a C string resolving escapes (\n line feed, \r carriage return, a
// backslash before any other character gives that character; a backslash at the
// very end ends the copy), at most `max` characters, and terminates it (the
// destination needs max + 1 bytes).
void SubstituteEscapes(char* dst, const char* src, int max);

// Copies a C string writing line feeds as \n and carriage returns as \r, at most
// `max` characters, and terminates it (the destination needs max + 1 bytes).
// When the maximum falls between the two characters of an escape only the
// backslash is written.
void CopyWithEscapes(char* dst, const char* src, int max);

// ---- Reading small text files for parsing ----

class CFile;

// LoadFileIntoString, which finds the file by name, is the file library's
// (tqfile/loadfile.h).
// Reads the file (opened here for reading, others may read and write) into a new
// heap block: the whole file, or max - 1 bytes of a larger one, plus a zero with
// `terminate`. A block already in *out is freed first; *out is null on failure.
int LoadFileIntoPtr(CFile* file, char** out, long max, bool terminate);
// Reads the file into an existing handle, sized to the bytes read; with
// `terminate` a zero follows the data unless the data already ends with one.
int LoadFileIntoHandle(CFile* file, TQHandle handle, long max, bool terminate);
