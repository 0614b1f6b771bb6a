// One row of any server list: an item of a folder or conference, an attachment,
// a history entry, a directory name, a user. The record has a fixed part and, in
// its usual "fat" form, up to 1024 bytes of typed field data in the record
// layout the server uses. Rows are copied and stored as raw bytes, so the layout
// below is binding (host byte order in the fixed part, big-endian field data).
//
// Field data is a run of records {16-bit field id, 16-bit length L, 16-bit value
// type, L - 2 value bytes}. It comes from the server, so every walk over it stops
// at a record that runs past the data, and every initialiser checks each length
// against the record it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/tqtypes.h"
#include "link/records.h"

// Item flags (offset 28).
enum : uint32_t {
    kMLFat = 0x01,            // field data present
    kMLNameRow = 0x02,        // a name, directory-name or user row
    kMLIconShowsName = 0x10,  // the icon title shows field 9 instead of field 8010
    kMLFlag20 = 0x20,
    kMLActiveNow = 0x40,      // a meeting active now (set by the calendar list)
    kMLNeverUnread = 0x80,    // never counted as unread
    kMLMarked = 0x100,        // shown as value 5 in cell column 24
};

// Status word bits (offset 44, its two bytes as the server sent them, read with
// the first byte as the low byte).
enum : uint16_t {
    kStatusRemoved = 0x0001,
    kStatusDeleted = 0x0010,
    kStatusUnread = 0x0080,
    kStatusAutoOpen = 0x8000,
};

// Value types of field data.
enum : uint16_t {
    kFieldText = 0,       // length-prefixed text
    kFieldShort6 = 6,     // 16-bit
    kFieldShort = 7,      // 16-bit
    kFieldLong = 14,      // 32-bit
    kFieldCText = 100,    // text without a length byte
    kFieldListEntry = 121,
    kFieldBytes = 122,    // raw bytes
};

// Field ids this layer knows by name.
enum : int16_t {
    kFieldListEntryID = 2,
    kFieldSubject = 9,
    kFieldFlags37 = 37,
    kFieldThread = 38,
    kFieldMessage = 39,
    kFieldPath = 1003,
    kFieldUserString1 = 1029,
    kFieldUserString2 = 1009,
    kFieldUserString3 = 1007,
    kFieldUserString4 = 1011,
    kFieldObjName = 8010,
    kFieldFolderPath = 8018,
    kFieldAttach1 = 8027,
    kFieldAttach2 = 8028,
};

inline constexpr int kMLMaxFormsData = 1024;
inline constexpr int kMLItemOverhead = 60;      // stored size = field-data length + 60
inline constexpr int kMLItemMaxSize = 1084;
inline constexpr int kMLListInfoSize = 70;
inline constexpr int kMLPlainItemSize = 38 + kMLListInfoSize;  // the end of a plain item's list info
inline constexpr int kMLListInfoNameOffset = 16;               // object name, at most 23 characters
inline constexpr int kMLListInfoSubjectOffset = 40;            // name, at most 29 characters
inline constexpr int kMLListInfoNameMax = 23;
inline constexpr int kMLListInfoSubjectMax = 29;

#pragma pack(push, 2)
// The 16-byte list entry (the value of field 2). The status word keeps its two
// bytes as sent; the other members are in host order.
struct tMLListEntry {
    uint8_t objType;
    uint8_t subType;
    uint32_t date;  // seconds since 1904
    uint8_t status[2];
    int16_t h;
    int16_t v;
    int16_t icon;
    int16_t sizeWord;  // >= 0 kilobytes, -n megabytes
};

// The summary counters C0..C19 (80 bytes).
struct tMLSummary {
    uint32_t c[20];
};

struct tMLItem {
    int16_t fContainerID;  // 0: object id of the list, -1 when none
    int16_t fIndex;        // 2: position in that list on the server
    int16_t fOpenID;       // 4: object id of the opened object, 0 when not open
    int16_t fIconID;       // 6
    int16_t fCleared[4];   // 8-15: the last one is shown in cell column 25
    uint16_t fNameAttrs;   // 16
    uint16_t fUnused18;
    uint32_t fODNameFld;   // 20
    uint32_t fUniqueID;    // 24
    uint32_t fFlags;       // 28
    uint32_t fSize;        // 32: bytes
    uint16_t fCharset;     // 36
    tMLListEntry fEntry;   // 38
    uint16_t fFormsLen;    // 54
    uint16_t fFormsMax;    // 56
    uint8_t fFormsData[kMLMaxFormsData];  // 58
    uint8_t fTail[2];

    tMLItem() { Init(); }

    void Init();

    bool IsFat() const { return (fFlags & kMLFat) != 0; }
    uint16_t Status() const { return static_cast<uint16_t>(fEntry.status[0] | (fEntry.status[1] << 8)); }
    void SetStatus(uint16_t s) {
        fEntry.status[0] = static_cast<uint8_t>(s);
        fEntry.status[1] = static_cast<uint8_t>(s >> 8);
    }
    int16_t GetValueAt14() const { return fCleared[3]; }

    // Field data: the record of a field (its id word), or null; fat items only.
    const uint8_t* FindFieldData(int16_t field) const;
    // The value (a length-prefixed string for text fields); plain items answer
    // field 9 and 8010 from their list info. An empty string when missing or when
    // the string would run past its record.
    ConstStringPtr GetMLStr(int16_t field) const;
    int32_t GetMLLong(int16_t field) const;
    int GetMLBytes(int16_t field, uint16_t* typeOut, void* buffer, int32_t room) const;
    int GetFieldType(int16_t field, uint16_t* typeOut) const;
    bool IsFieldPresent(int16_t field) const { return FindFieldData(field) != nullptr; }

    int MungeFieldData(int16_t field, const void* value, int32_t length, uint16_t type);
    int SetMLLong(int16_t field, int32_t value);
    int SetMLStr(int16_t field, const void* text, int32_t length);
    int SetMLStr(int16_t field, ConstStringPtr text) { return SetMLStr(field, text + 1, text[0]); }
    int SetMLBytes(int16_t field, const void* bytes, int32_t length);

    ConstStringPtr GetSubject() const { return GetMLStr(kFieldSubject); }
    int SetSubject(ConstStringPtr s) { return SetMLStr(kFieldSubject, s); }
    ConstStringPtr GetObjName() const { return GetMLStr(kFieldObjName); }
    int SetObjName(ConstStringPtr s) { return SetMLStr(kFieldObjName, s); }

    uint32_t GetThreadID() const { return IDHalf(kFieldThread, 4); }
    uint32_t GetThreadSiteID() const { return IDHalf(kFieldThread, 0); }
    uint32_t GetMessageID();
    uint32_t GetMessageSiteID() const { return IDHalf(kFieldMessage, 0); }
    int SetThreadID(uint32_t id) { return SetIDHalf(kFieldThread, 4, id); }
    int SetThreadSiteID(uint32_t id) { return SetIDHalf(kFieldThread, 0, id); }
    int SetMessageID(uint32_t id);
    int SetMessageSiteID(uint32_t id) { return SetIDHalf(kFieldMessage, 0, id); }

    uint16_t GetNameAttrs() const { return fNameAttrs; }
    void SetNameAttrs(uint16_t a) { fNameAttrs = a; }
    uint32_t GetODNameFld() const { return fODNameFld; }
    void SetODNameFld(uint32_t f) { fODNameFld = f; }

    uint16_t GetOriginalCharset() const { return fCharset; }
    void SetOriginalCharset(uint16_t charset, int translate);
    void TranslateFormsDataToNativeCharacterSet();
    void TranslateFormsDataToACharacterSet(uint16_t charset);

    // Copies other's stored size when it is above 16 and at most 1084 and its
    // field data fits this item's room (a plain item, holding no room word,
    // counts as a whole record); this item's room is kept.
    void CopyFrom(const tMLItem& other);
    void SetMaxFormsData(int32_t n);
    // Field-data length + 60; a plain item's stored part ends with its list info.
    int32_t GetObjectSize() const;

    // 0 when equal.
    int32_t Compare(const tMLItem& other) const;
    int GetInFolder(StringPtr out, int max) const;
    void Summarize(tMLSummary* summary, int counted, int useDueField) const;

    // Initialisers: 1 on success, 0 when the record is refused (a length that
    // does not fit the record or the item's room).
    int InitFromListInfo(const uint8_t* listInfo, int16_t index, uint16_t charset, int clear);
    int InitFromFatListInfo(const tReplyData* reply, uint16_t charset, int clear, int translate);
    int InitFromAttachRec(const tReplyData* reply, uint16_t charset, int clear, int translate);
    int InitFromHistoryRec(const tReplyData* reply, uint16_t charset, int clear, int translate);
    int InitFromODNameRec(const tReplyData* reply, uint16_t charset, int clear, int translate);
    int InitFromQVName(const tQVName* name, int16_t containerID, int16_t index, uint8_t kind,
                       const uint8_t* formsData, uint16_t charset, int translate);
    int InitFromUserRec(const uint8_t* user, int16_t containerID, int16_t index, uint8_t kind, uint16_t charset,
                        int translate);

private:
    // The end of the field data that the walks may read.
    int32_t FormsEnd() const;
    uint32_t IDHalf(int16_t field, int at) const;
    int SetIDHalf(int16_t field, int at, uint32_t value);
    void TakeSizeWord();
    int SetTranslatedName(int16_t field, ConstStringPtr name, int translate);
};
#pragma pack(pop)

static_assert(sizeof(tMLListEntry) == 16, "the list entry is 16 bytes");
static_assert(offsetof(tMLItem, fIndex) == 2);
static_assert(offsetof(tMLItem, fOpenID) == 4);
static_assert(offsetof(tMLItem, fIconID) == 6);
static_assert(offsetof(tMLItem, fCleared) == 8);
static_assert(offsetof(tMLItem, fNameAttrs) == 16);
static_assert(offsetof(tMLItem, fODNameFld) == 20);
static_assert(offsetof(tMLItem, fUniqueID) == 24);
static_assert(offsetof(tMLItem, fFlags) == 28);
static_assert(offsetof(tMLItem, fSize) == 32);
static_assert(offsetof(tMLItem, fCharset) == 36);
static_assert(offsetof(tMLItem, fEntry) == 38);
static_assert(offsetof(tMLItem, fEntry) + offsetof(tMLListEntry, date) == 40);
static_assert(offsetof(tMLItem, fEntry) + offsetof(tMLListEntry, status) == 44);
static_assert(offsetof(tMLItem, fEntry) + offsetof(tMLListEntry, icon) == 50);
static_assert(offsetof(tMLItem, fEntry) + offsetof(tMLListEntry, sizeWord) == 52);
static_assert(offsetof(tMLItem, fFormsLen) == 54);
static_assert(offsetof(tMLItem, fFormsMax) == 56);
static_assert(offsetof(tMLItem, fFormsData) == 58);
static_assert(sizeof(tMLItem) == kMLItemMaxSize, "a whole item is 1084 bytes");
static_assert(sizeof(tMLSummary) == 80);

// The item's name, then " / " and its subject when it has one.
std::string FormatObjNameSubject(const tMLItem& item);

// Big-endian 16-bit read and write.
int16_t GetMotShort(const void* p);
void PutMotShort(void* p, int16_t value);
// Kilobytes of a size word: n >= 0 is n KB, -n is n MB.
int32_t ItemSizeToLong(int16_t sizeWord);
