// Charsets and the translator registry.
//
// Every text the program exchanges, stores or shows carries a charset: a 16-bit
// number that is a Windows code page, 10000 + a Mac script for the Mac charsets,
// or one of the program's own numbers (20000-20005 below). A registry built once
// at start-up holds one translator per (source, destination) pair it can serve:
// pass-through translators for the code pages this machine knows, table
// translators loaded from the 'CHST' resources, and the multibyte translators of
// foundation/multibyte.h for the Japanese, Chinese and Korean forms. Everything
// else calls TQTranslate with the two charsets and a line-end mode.
//
// The module also keeps the system charset (the charset of the user interface,
// kept in step with the platform's "ANSI code page"), maps charsets to and from
// Windows font charsets, code pages and Mac scripts, offers multibyte-aware
// string routines and answers the CJK line-breaking question from the 'QVlb'
// resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/tqtypes.h"

// ---- Charset numbers ----

inline constexpr uint16_t kCharsetWinLatin1 = 1252;
inline constexpr uint16_t kCharsetShiftJIS = 932;
inline constexpr uint16_t kCharsetMacRoman = 10000;
inline constexpr uint16_t kCharsetMacJapanese = 10001;
inline constexpr uint16_t kCharsetNone = 20000;         // unknown, never translated
inline constexpr uint16_t kCharsetJapaneseEUC = 20001;
inline constexpr uint16_t kCharsetJapanese7Bit = 20002;  // ISO-2022-JP style escapes
inline constexpr uint16_t kCharsetKorean7Bit = 20003;
inline constexpr uint16_t kCharsetChinese7Bit = 20004;
inline constexpr uint16_t kCharsetASCII = 20005;         // 7-bit, look-alikes for the rest

// Resource types of the charset resources.
inline constexpr TQOSType kCharsetTableType = FourCC('C', 'H', 'S', 'T');
inline constexpr TQOSType kLineBreakListType = FourCC('Q', 'V', 'l', 'b');
// A 'CHST' resource: source charset, destination charset (16-bit big-endian each)
// and 256 table bytes.
inline constexpr uint32_t kCharsetTableSize = 260;

// ---- Line-end modes of a translation ----
// Values outside 0-6 are allowed; the pass-through and table translators drop
// line ends for every value other than 0-5.
enum tEOLType : int {
    kEOLDestination = 0,  // the destination charset's convention
    kEOLSource = 1,       // the source charset's convention
    kEOLCR = 2,
    kEOLLF = 3,
    kEOLCRLF = 4,
    kEOLUntouched = 5,    // plain translation, CR and LF are ordinary bytes
    kEOLShiftJISCheck = 6 // between Shift-JIS charsets: check the byte structure,
                          // leave line ends alone
};

// Copies bytes, each mapped through `table` (null: unchanged). Mode 5 maps
// min(srcLen, *dstLen) bytes. Other modes treat CR LF, a lone CR and a lone LF as
// one line end, written as CR (2), LF (3), CR LF (4; the copy stops before it
// when fewer than two bytes of room remain) or dropped (any other value). Returns
// the source bytes consumed and sets *dstLen to the bytes written. `eol` must be
// resolved already (CharsetResolveEOL).
uint16_t CharsetCopyLines(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen, tEOLType eol,
                          const uint8_t* table);

// ---- Charset platforms ----
enum tCharsetPlatform : int {
    kCharsetPlatformWindows = 0,
    kCharsetPlatformMac = 1,
    kCharsetPlatformOther = 2,
    kCharsetPlatformDOS = 3
};

// ---- Translators ----

// A pass-through translator (source = destination) and the base of the others.
// Every translator owns nothing but its own fields.
class CCharsetTranslator {
public:
    CCharsetTranslator();  // no list link, both charsets 20000
    virtual ~CCharsetTranslator() = default;

    void ICharsetTranslator(uint16_t charset);
    uint16_t GetSrcCharset() const { return mSrcCharset; }
    uint16_t GetDestCharset() const { return mDestCharset; }

    // Translates srcLen bytes into dst, which has room for *dstLen bytes. Returns
    // the source bytes consumed and sets *dstLen to the bytes written. 0 with
    // nothing written on a null pointer, a zero length, or (here) two different
    // charsets. The base converts line ends only.
    virtual uint16_t Translate(const void* src, uint16_t srcLen, void* dst, uint16_t* dstLen, tEOLType eol);

    CCharsetTranslator* mNext;  // the registry's list
    uint16_t mSrcCharset;
    uint16_t mDestCharset;
};

// A single-byte translator driven by a 256-byte table.
class CTableTranslator : public CCharsetTranslator {
public:
    CTableTranslator();  // not loaded

    // Loads the 'CHST' resource `id` of `type` over the resource chain; 0, or -1
    // when it is missing or shorter than 260 bytes. The resource is released.
    int ITableTranslator(TQOSType type, int16_t id);
    // Loads a table from the bytes of a 'CHST' resource; 0, or -1 when `size` is
    // below 260 or `data` is null.
    int ILoadTable(const void* data, uint32_t size);

    bool IsLoaded() const { return mLoaded; }
    const uint8_t* Table() const { return mTable; }

    uint16_t Translate(const void* src, uint16_t srcLen, void* dst, uint16_t* dstLen, tEOLType eol) override;

private:
    bool mLoaded;
    uint8_t mTable[256];
};

// The registry: a move-to-front list of translators and a sorted array of them.
class CUniversalTranslator {
public:
    CUniversalTranslator();
    ~CUniversalTranslator();
    CUniversalTranslator(const CUniversalTranslator&) = delete;
    CUniversalTranslator& operator=(const CUniversalTranslator&) = delete;

    // Builds the registry: pass-through translators for the code pages this
    // machine supports, the 'CHST' tables of the resource chain, the multibyte
    // pairs, then the sorted array. 0, or -1 on failure.
    int IUniversalTranslator();

    // Appends a pass-through translator (a multibyte one for multibyte charsets).
    int AddCharsetTranslator(uint16_t charset);
    // Loads 'CHST' resource `id` and inserts it (InsertTableTranslator); -1 when
    // it is missing or short (nothing added).
    int AddTableTranslator(TQOSType type, int16_t id);
    // Inserts a loaded table translator after the first translator whose source
    // charset equals the table's destination charset, or at the tail. The
    // registry takes the translator over.
    void InsertTableTranslator(CTableTranslator* translator);
    // Appends a multibyte translator; -1 unless both charsets are multibyte.
    int AddMultibyteTranslator(uint16_t source, uint16_t destination);
    // Adds a pass-through translator for every candidate code page this machine
    // can convert (see CharsetCodePageKnown) whose Windows font charset is not the
    // default charset.
    void AddSupportedCodePages();
    void DeleteAllTranslators();
    // Copies the list into the array and sorts it by the destination's platform,
    // then the destination charset, then the source charset. 0 when the array
    // holds every translator.
    int SortTranslators();

    // The destination of the first sorted translator whose source is `charset`;
    // `charset` itself when there is none.
    uint16_t BestCharsetTranslation(uint16_t charset) const;

    // Runs the first translator of the list serving the pair and moves it to the
    // head; equal charsets with no translator use a temporary pass-through; else 0.
    uint16_t TQTranslate(const void* src, uint16_t srcLen, uint16_t srcCharset, void* dst, uint16_t* dstLen,
                         uint16_t dstCharset, tEOLType eol);

    // The charset of the platform's ANSI code page.
    uint16_t GetCurrentCharset() const;
    uint16_t GetSystemCharset() const;

    // Inspection (tests and diagnostics).
    int Count() const { return mCount; }
    CCharsetTranslator* Head() const { return mHead; }
    const std::vector<CCharsetTranslator*>& Sorted() const { return mSorted; }

private:
    void Append(CCharsetTranslator* translator);

    CCharsetTranslator* mHead;
    CCharsetTranslator* mTail;
    int mCount;
    std::vector<CCharsetTranslator*> mSorted;
};

// ---- Globals ----

extern uint16_t gSysCharset;  // initially 1252
extern CUniversalTranslator* gpUniversalTranslator;

// Builds the registry (replacing any earlier one). On success, a language file
// whose charset is not 20000 makes the system charset the best translation of
// that charset. On failure the registry stays null. 0 or -1.
int TQInitTranslators();
void TQDestroyTranslators();

// Translates through the registry. With no registry, or when it translates
// nothing: in mode 5 copies min(srcLen, *dstLen) bytes unchanged and reports
// that count; in other modes reports 0 bytes written and returns 0.
uint16_t TQTranslate(const void* src, uint16_t srcLen, uint16_t srcCharset, void* dst, uint16_t* dstLen,
                     uint16_t dstCharset, tEOLType eol);
// Translates a C string in place with mode 5, its length unchanged (a multibyte
// translation that writes fewer bytes ends the string there).
void TQTranslate(char* text, uint16_t srcCharset, uint16_t dstCharset);

uint16_t GetSystemCharset();
uint16_t GetCurrentCharset();
// Sets the system charset and the platform's ANSI code page (kept when the
// platform cannot convert that charset); returns the previous system charset.
uint16_t SetSystemCharset(uint16_t charset);
uint16_t BestCharsetTranslation(uint16_t charset);

// ---- Charset mappings ----

bool IsMultiByte(uint16_t charset);
tEOLType TQCharsetEOLType(uint16_t charset);  // CR above 9999, else CR LF
// True when this machine can convert the code page (probed with iconv once).
bool CharsetCodePageKnown(uint16_t codePage);
uint16_t CodepageToTQCharset(uint16_t codePage);  // the same when known, else 1252
uint16_t TQCharsetToCodepage(uint16_t charset);   // the same when below 20000 and known, else 0
uint16_t MacScriptToTQCharset(int script);
int TQCharsetToMacScript(uint16_t charset);
uint16_t WinCharsetToTQCharset(uint8_t winCharset);
uint8_t TQCharsetToWinCharset(uint16_t charset);  // 1 (the default charset) when none
tCharsetPlatform CharsetPlatform(uint16_t charset);
int TQSyncFontToKeyboard();  // -1
void TQSyncKeyboardToFont(int script);

// ---- Multibyte string routines ----
// The charset decides what a character is; for a single-byte charset each
// routine behaves like its single-byte counterpart. Texts are read only up to
// their terminator or length.

// 1 when the byte at `text` starts a two-byte character of the charset and the
// byte after it is at least 0x20.
int IsDoubleByteChar(const void* text, uint16_t charset);
// The start of the first character beyond `position`, stepping whole characters
// from `text`.
const char* MBNextChar(const char* text, const char* position, uint16_t charset);
// The next character by the system charset's lead bytes (CharNextA), always at
// least one byte forward; the previous one (CharPrevA), never before `start`.
const char* TQNextChar(const char* start, const char* position);
const char* TQPrevChar(const char* start, const char* position);
// 1 when the first `max` bytes (all when max is 0) hold a two-byte character.
int MBInPStr(ConstStringPtr text, int max, uint16_t charset);
int MBInCStr(const char* text, int max, uint16_t charset);
// Copies whole characters of `src` up to `max` bytes.
void MBpstrncpy(StringPtr dst, ConstStringPtr src, int max, uint16_t charset);
// Shortens to at most `max` bytes without splitting a character.
void MBpstrtrunc(StringPtr text, int max, uint16_t charset);
void MBcstrtrunc(char* text, int max, uint16_t charset);
// Shortens dst to max bytes, then appends whole characters of src while the
// total stays within max.
void MBpstrcatn(StringPtr dst, ConstStringPtr src, int max, uint16_t charset);
// The first occurrence of `pattern` starting on a character boundary, or null.
const char* MBstrstr(const char* text, const char* pattern, uint16_t charset);

// CJK line breaking: 1 when the character at `text` must not end a line
// (prefix) or must not begin one (suffix), from the 'QVlb' lists.
enum : int { kBreakListNotAtEnd = 0, kBreakListNotAtStart = 1 };
int MBIsPrefixChar(const char* text, uint16_t charset);
int MBIsSuffixChar(const char* text, uint16_t charset);
int MBIsBreakChar(const char* text, uint16_t charset, int whichList);
// Binary search of `code` in `count` big-endian 16-bit words (ascending).
int MBBinSearch(const uint8_t* words, int count, uint16_t code);
// Looks `code` up in the list `whichList` of the bytes of a 'QVlb' resource.
int MBFindInBreakLists(const uint8_t* data, uint32_t size, uint16_t code, int whichList);
