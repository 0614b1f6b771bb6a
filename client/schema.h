// Column schemas: for one kind of container, the columns a list view can show
// (the data-store column id, title, data kind, width, justification, icon), the
// defaults for each kind, the changes the server sends as field data
// 13200-13299, and the default column layout a new list window starts with.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

class CResFile;

// Data kinds of a column.
enum : uint16_t {
    kColText = 0,
    kColIcon = 1,      // an icon or small value
    kColValueList = 2, // a number shown as a string of the value list
    kColNumber = 8,
    kColDate = 16,
};

// Data kinds for comparisons (GetColumnDataKind).
enum : int16_t {
    kCompareNone = 0,
    kCompareText = 1,
    kCompareNumber = 2,
    kCompareDate = 3,
};

inline constexpr int16_t kTreeColumn = -3;
inline constexpr int32_t kSchemaNoMemory = 6001;
inline constexpr int32_t kSchemaNoColumn = 7123;
inline constexpr int kSchemaTitleMax = 39;

// One column entry. In memory only.
struct tStdColSchema {
    int16_t columnID;
    uint16_t dataKind;
    unsigned char title[40];  // length-prefixed, at most 39 characters
    int16_t titleList;
    int16_t titleEntry;
    int16_t valueList;
    int16_t icon;
    int16_t width;
    uint32_t flags;  // 1 option bit, 2 justification -1, 4 justification 1, 8 justification 2
    uint32_t serverValue;
};

enum tEnumSchemaRetCode : int { kEnumSchemaContinue = 0, kEnumSchemaStop = 1 };
using tEnumSchemaProc = tEnumSchemaRetCode (*)(const tStdColSchema* column, void* data);

// The object type byte followed by the sub type byte.
struct tShortInfo {
    uint8_t objType;
    uint8_t subType;
};

class CSchema {
public:
    CSchema() = default;
    virtual ~CSchema();
    CSchema(const CSchema&) = delete;
    CSchema& operator=(const CSchema&) = delete;

    virtual int32_t CreateDefaultSchema(int objectType, int subType);

    void Clear();
    int32_t GetNCols() const { return fCount; }
    bool Changed() const { return fChanged; }
    void SetChanged(bool changed) { fChanged = changed; }

    // A column id of 0 or more (or the tree column, -3) is looked up; any other
    // id selects the entry at index. When absent and create is set, the block
    // grows to hold it (new entries zeroed; a new id is appended). The entry
    // stays valid until the block next grows.
    tStdColSchema* GetOrCreateColumn(int16_t columnID, int32_t index, int create);
    int32_t SetColumn(const tStdColSchema* entry, int16_t columnID);
    int32_t GetColumn(int16_t columnID, tStdColSchema* entry);
    int32_t GetNthColumn(int32_t n, tStdColSchema* entry);
    // The title from the entry's string list, read from the given resource file
    // (the resource chain when none); the stored title when the list gives none.
    int32_t GetColumnTitle(int16_t columnID, StringPtr text, int max, CResFile* file, uint16_t charset);
    int32_t GetNthColumnTitle(int32_t n, StringPtr text, int max, CResFile* file, uint16_t charset);
    int32_t EnumSchema(tEnumSchemaProc proc, void* data);

    // A column description from the server: field 13200 + part, index = entry
    // index; the value begins with its value type word, both in host order (16-bit
    // types 6, 7; 32-bit 14; text 0 with a length byte or 100 without).
    int32_t SetColumnData(int part, int32_t index, const uint8_t* value, int32_t length);

    int32_t CreateDefaultColumn(int16_t columnID, int objectType, int subType, tStdColSchema* entryOut);

    int16_t GetColumnDataKind(int16_t columnID);
    int16_t GetColumnFormat(int16_t columnID);

protected:
    tStdColSchema* Entries();
    int32_t Grow(int32_t count);
    int32_t FindIndex(int16_t columnID);

    TQHandle fBlock = 0;
    int32_t fCount = 0;
    bool fChanged = false;
    // One-entry answer caches: the entry index of a column id, and its data kind.
    int16_t fIndexCacheID = 0;
    int32_t fIndexCache = -1;
    int16_t fKindCacheID = 0;
    int16_t fKindCache = -1;
};

class CCalendarSchema : public CSchema {
public:
    int32_t CreateDefaultSchema(int objectType, int subType) override;
};
class CVoiceGreetingsSchema : public CSchema {
public:
    int32_t CreateDefaultSchema(int objectType, int subType) override;
};
class CAddressBookSchema : public CSchema {
public:
    int32_t CreateDefaultSchema(int objectType, int subType) override;
};
class CDirListSchema : public CSchema {
public:
    int32_t CreateDefaultSchema(int objectType, int subType) override;
};
class CUserListSchema : public CSchema {
public:
    int32_t CreateDefaultSchema(int objectType, int subType) override;
};
class CHistorySchema : public CSchema {
public:
    int32_t CreateDefaultSchema(int objectType, int subType) override;
};

// 1 for the list containers: types 0-2, 10, 19, 24-28 and 30.
int IsMLContainer(int objectType);
CSchema* CreateSchemaObject(tShortInfo typeInfo);
bool CanCreateSchemaObject(tShortInfo typeInfo);
// A new block (big-endian count, then column id and width pairs) the caller
// disposes of, or 0 when the type has no schema.
TQHandle MakeDefaultColLayout(int32_t* lengthOut, tShortInfo typeInfo);
