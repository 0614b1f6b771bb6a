// String routines: length-prefixed strings (a length byte, then at most 255
// characters, no terminator), C strings, conversions between the two, and the
// conversion of names and paths to DOS 8.3 names.
//
// Characters are bytes of the system charset; case changes touch only the ASCII
// letters. Character positions in length-prefixed strings are 1-based. Every
// routine stays inside a 256-byte buffer for a length-prefixed string (unless
// given a larger maximum where the routine says so): text that does not fit is
// dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/tqtypes.h"

// ---- Length-prefixed strings (destination first) ----

// Copies the length byte and all characters.
void pstrcpy(StringPtr dst, ConstStringPtr src);
// Copies at most max characters (the length becomes min(length, max)).
void pstrncpy(StringPtr dst, ConstStringPtr src, int max);
// Appends src. When the sum exceeds 255 the result is 255 characters that end
// with the whole of src (the destination's text is cut first).
void pstrcat(StringPtr dst, ConstStringPtr src);
// Appends src up to a total of max characters (max is at most 255); a dst longer
// than max is cut to max.
void pstrcatn(StringPtr dst, ConstStringPtr src, int max);
// True when lengths and characters are equal (case-sensitive).
bool pstreq(ConstStringPtr a, ConstStringPtr b);
// Turns a-z into A-Z in place.
void pUppercase(StringPtr s);
// Removes every space (0x20) in place.
void pStripSpace(StringPtr s);
// Removes count characters from position pos (pos below 1 counts as 1).
void pDelete(StringPtr s, int pos, int count);
// Inserts ch after the first pos characters (negative pos counts as 0); nothing
// when pos is beyond the length or the string already has 255 characters.
void pInsertChar(StringPtr s, int pos, unsigned char ch);
// Inserts src after the first pos characters, keeping the result at most max
// characters (max is at most 255).
void pInsertStr(StringPtr s, int pos, ConstStringPtr src, int max);
// Zero-fills the buffer after the text; size is the buffer's size in bytes.
void PadWithZeroes(StringPtr s, int size);
// Each character of s found in `from` (first position k) becomes character k of
// `to`; characters not found, or whose k lies beyond `to`, stay.
void FunnyFilter(StringPtr s, ConstStringPtr from, ConstStringPtr to);
// A length-prefixed string of min(count, max) bytes (negative count counts as 0;
// max is at most 255).
void DatatoPstrncpy(StringPtr dst, const void* bytes, long count, int max);

// ---- Conversions between the two kinds ----

// In place: the characters move one byte up, byte 0 becomes min(length, 255).
StringPtr CtoPstr(char* s);
StringPtr CtoPstr(unsigned char* s);
// In place: the characters move one byte down and a zero follows them.
char* PtoCstr(unsigned char* s);
char* PtoCstr(char* s);
// Copies at most 255 characters of a C string.
void CtoPstrcpy(StringPtr dst, const char* src);
// Copies at most min(max, 255) characters of a C string.
void CtoPstrncpy(StringPtr dst, const char* src, int max);
// Copies all characters and terminates (dst needs 256 bytes).
void PtoCstrcpy(char* dst, ConstStringPtr src);
// Copies min(length, max) characters and terminates (dst needs max + 1 bytes).
void PtoCstrncpy(char* dst, ConstStringPtr src, int max);
// The characters of a length-prefixed string (empty for none).
std::string PtoCString(ConstStringPtr src);

// ---- C strings and memory ----

// Copies at most n characters and always terminates (dst needs n + 1 bytes).
char* cstrncpy(char* dst, const char* src, long n);
// Appends src until the whole string is n characters long; always terminates
// (dst needs n + 1 bytes).
char* cstrncat(char* dst, const char* src, long n);
// First place where pattern occurs in text, ignoring ASCII case; null when
// absent; text itself for an empty pattern.
char* stristr(const char* text, const char* pattern);
// Frees the block *variable points to, then stores a heap copy of src (unless
// src is null). False only when that allocation fails (*variable is then null).
bool TQCopyCStr(char** variable, const char* src);
// The n-th word (from 0) of text, words separated by single spaces, in a static
// buffer of 52 bytes (longer words are cut to 51 characters); empty when text
// has fewer words.
const char* enums(int n, const char* text);
void FillChar(void* block, long count, unsigned char byte);
void ClearMem(void* block, long count);

// Makes a C-string name valid under the DOS 8.3 rules, in place. With `isPath`
// set, each component between ":", "/" and "\" is conformed separately and the
// separators stay. The result is never longer than the input.
void TQConformDos(char* name, bool isPath);
