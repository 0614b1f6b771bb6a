/*
 * Parses keyword and value text into a record or a callback, converts escapes, and loads small
 * files for such parsing. KWStrToStruct drives the parse: KWNextToken gives the keyword, GetValue
 * its value, FindKeyword the table entry, and StoreValue writes the field by the entry's kind. A
 * token longer than the limit is stored cut but skipped whole, so the position stays in step with
 * the text. The two loaders open and close the file themselves and leave the caller with only a
 * status and the data.
 */
#include "foundation/keywords.h"

#include <cstring>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

namespace {

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The first entry that matches wins. A keyword of 12 or more characters cannot fit the table's
// field and is refused before the search.
const tKeyWordList* FindKeyword(const tKeyWordList* table, const char* keyword) {
    size_t length = std::strlen(keyword);
    if (length >= sizeof table->keyword) return nullptr;
    for (const tKeyWordList* entry = table; entry->keyword[0]; ++entry) {
        if (strnlen(entry->keyword, sizeof entry->keyword) == length &&
            std::memcmp(entry->keyword, keyword, length) == 0)
            return entry;
    }
    return nullptr;
}

void StoreValue(const tKeyWordList& entry, unsigned char* record, const char* value, bool escapes) {
    // The offset comes straight from the table and is not checked, so the table must have been
    // made for this record type.
    unsigned char* field = record + entry.offset;
    switch (entry.kind) {
        case kKWShort:
        case kKWLong: {
            Str255 text;
            CtoPstrcpy(text, value);
            int32_t number = 0;
            TQStringToNum(text, &number);
            if (entry.kind == kKWShort) {
                // Only the low 16 bits are kept: a number of 70000 is stored as 4464.
                int16_t low = static_cast<int16_t>(number);
                std::memcpy(field, &low, sizeof low);
            } else {
                std::memcpy(field, &number, sizeof number);
            }
            break;
        }
        case kKWString: {
            // The length byte cannot count beyond 255, whatever the table says.
            int max = entry.maxLen > 255 ? 255 : entry.maxLen;
            if (escapes) {
                SubstituteEscapes(reinterpret_cast<char*>(field), value, max);
                // The field itself serves as the work buffer: up to max characters and a zero,
                // then turned in place into a length byte and the characters. Both forms need max
                // + 1 bytes.
                CtoPstr(field);
            } else {
                Str255 text;
                CtoPstrcpy(text, value);
                pstrncpy(field, text, max);
            }
            break;
        }
        default:
            break;
    }
}

}  // namespace

const char* KWNextToken(const char* pos, char* token, int max) {
    if (max < 0) max = 0;
    int length = 0;
    for (;;) {
        while (*pos && IsWhiteSpace(*pos)) ++pos;
        // Tested only where a token starts, so a/b is one token. After a comment the loop skips
        // white space again and may meet another comment.
        if (*pos != '/') break;
        while (*pos && *pos != '\n' && *pos != '\r') ++pos;
    }
    if (*pos == '\'' || *pos == '"') {
        char quote = *pos++;
        while (*pos && *pos != quote) {
            if (length < max) token[length++] = *pos;
            ++pos;
        }
        // A quote that is never closed runs to the end of the text, where there is nothing to step
        // over.
        if (*pos == quote) ++pos;
    } else {
        while (*pos && !IsWhiteSpace(*pos)) {
            if (length < max) token[length++] = *pos;
            ++pos;
        }
    }
    token[length] = 0;
    return pos;
}

const char* GetValue(const char* pos, char* token, int max) {
    pos = KWNextToken(pos, token, max);
    if (token[0] == '=') pos = KWNextToken(pos, token, max);
    return pos;
}

int KWStrToStruct(const char* text, const tKeyWordList* table, void* record, bool escapes, KWCallback callback) {
    char keyword[256];
    char value[256];
    const char* pos = text;
    for (;;) {
        pos = KWNextToken(pos, keyword, 255);
        // The end of the text gives an empty keyword, and so does a quoted empty token; either one
        // ends the parse.
        if (!keyword[0]) return 0;
        // The value is read before the keyword is looked up, so that the value of an unknown
        // keyword is skipped and not taken for the next keyword.
        pos = GetValue(pos, value, 255);
        const tKeyWordList* entry = FindKeyword(table, keyword);
        if (!entry) continue;
        if (callback) {
            if (entry->id != 0) {
                Str255 text;
                CtoPstrcpy(text, value);
                callback(entry->id, entry->kind, text);
            }
        } else {
            StoreValue(*entry, static_cast<unsigned char*>(record), value, escapes);
        }
    }
}

void SubstituteEscapes(char* dst, const char* src, int max) {
    int length = 0;
    while (*src && length < max) {
        char c = *src++;
        if (c == '\\') {
            if (!*src) break;
            c = *src++;
            if (c == 'n')
                c = '\n';
            else if (c == 'r')
                c = '\r';
        }
        dst[length++] = c;
    }
    dst[length] = 0;
}

void CopyWithEscapes(char* dst, const char* src, int max) {
    int length = 0;
    for (; *src && length < max; ++src) {
        char c = *src;
        if (c == '\n' || c == '\r') {
            dst[length++] = '\\';
            if (length >= max) break;
            dst[length++] = (c == '\n') ? 'n' : 'r';
        } else {
            dst[length++] = c;
        }
    }
    dst[length] = 0;
}

// ---------------------------------------------------------------------------
// Reading small text files

namespace {
// Size of an open file: its end position (the mark goes back to 0).
long OpenFileSize(CFile* file) {
    LONG end = file->Seek(0, seekFromEnd);
    file->Seek(0, seekFromStart);
    return end < 0 ? 0 : end;
}

}  // namespace

int LoadFileIntoPtr(CFile* file, char** out, long max, bool terminate) {
    if (!file || !out || max < 1) return kFileProgramError;
    if (*out) {
        TQDisposPtr(*out);
        *out = nullptr;
    }
    int e = file->Open(fsRead, shareReadWrite);
    if (e) return e;
    long size = OpenFileSize(file);
    // With a max of 100, a file of 100 bytes is read whole, while one of 101 bytes gives its first
    // 99.
    if (size > max) size = max - 1;
    char* block = static_cast<char*>(TQNewPtr(static_cast<size_t>(size) + (terminate ? 1 : 0)));
    if (!block) {
        file->Close(0);
        return kFileNoMemory;
    }
    LONG got = size;
    e = size ? file->Read(block, &got) : 0;
    if (e == kFileEOF) e = 0;  // a file that shrank: what was read counts
    if (got < 0) got = 0;
    if (terminate) block[got] = 0;
    file->Close(0);
    if (e) {
        TQDisposPtr(block);
        return e;
    }
    *out = block;
    return 0;
}

int LoadFileIntoHandle(CFile* file, TQHandle handle, long max, bool terminate) {
    if (!file || !handle || max < 1) return kFileProgramError;
    int e = file->Open(fsRead, shareReadWrite);
    if (e) return e;
    long size = OpenFileSize(file);
    if (size > max) size = max - 1;
    uint32_t want = static_cast<uint32_t>(size) + (terminate ? 1u : 0u);
    // Both the status and the resulting size must agree before anything is written through the
    // handle.
    if (TQSetHandleSize(handle, want) != 0 || TQGetHandleSize(handle) != want) {
        file->Close(0);
        return kFileNoMemory;
    }
    uint8_t state = 0;
    char* p = static_cast<char*>(TQLock(handle, &state));
    if (!p) {
        file->Close(0);
        return kFileNoMemory;
    }
    LONG got = size;
    e = size ? file->Read(p, &got) : 0;
    if (e == kFileEOF) e = 0;
    if (got < 0) got = 0;
    bool endsWithZero = got > 0 && p[got - 1] == 0;
    if (terminate && !endsWithZero) p[got] = 0;
    TQUnLock(handle, state);
    // Drops room that was not used: 10 bytes that already end with a zero were given 11 and keep
    // 10. After a failed read the handle is still cut to the bytes that arrived.
    uint32_t keep = static_cast<uint32_t>(got) + ((terminate && !endsWithZero) ? 1u : 0u);
    if (keep != want) TQSetHandleSize(handle, keep);
    file->Close(0);
    return e;
}
