// Property objects, the registry of their classes, and the property stream.
//
// Every property object (CPropertyRoot and its subclasses) lists its saved
// members in a static table, which lets generic code get, set, enumerate, copy
// and save them by number. A value whose number the class does not list is kept
// as a dynamic property, so reading a stream never throws data away. Each class
// registers a factory under its class number, which is all the stream reader
// needs to rebuild a tree of objects.
//
// The property stream is the single binary form used to save these objects, to
// send them to and from the server and to keep them in resource files. It is a
// sequence of records that describe themselves (length, number, kind, data),
// held in a growable handle, with integers big-endian and text in the stream's
// charset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

class CPropertyStream;
class CFile;

// Data kinds of properties; the number is what is stored and exchanged.
enum tPropDataKind : int32_t {
    kPropNone = 0,
    kPropInt8 = 1,
    kPropInt16 = 2,
    kPropInt32 = 3,
    kPropStream4 = 4,   // stream-only integer kinds: no member form
    kPropStream5 = 5,
    kPropStream6 = 6,
    kPropPString = 7,   // length-prefixed string
    kPropCString = 8,   // C string; also the kind of every class header
    kPropBlock = 9,     // bytes in a handle
    kPropString = 10,   // string object: not saved
    kPropLong = 11,     // 32-bit, handled like kind 3
    kPropRect = 12,     // left, top, right, bottom as 32-bit integers
    kPropText = 13,     // text in a handle
};

// Result codes of property objects (0 = success).
inline constexpr int32_t kPropErrNoSuchProperty = 4801;
inline constexpr int32_t kPropErrNoMemory = 4802;
inline constexpr int32_t kPropErrKindNotHandled = 4803;
inline constexpr int32_t kPropErrNoSubObjects = 4804;
inline constexpr int32_t kPropErrOutOfMemory = 6001;

// Reserved property ids of the stream.
enum : int32_t {
    kPropIdCharset = 38,
    kPropIdChecksum = 249,
    kPropIdClass = 250,
    kPropIdListBegin = 251,
    kPropIdListEnd = 252,
    kPropIdVersion = 253,
    kPropIdEnd = 255,
};

// One entry of a class's property table. Entry 0 is the class header {class
// name, kind 8, offset 0, 0, class id}; an entry with id 0 ends the table.
struct tPropListItem {
    const char* name;
    int32_t kind;
    int32_t offset;    // bytes from the object's property origin
    int32_t reserved;  // 0
    int32_t id;
};

// Answers of enumeration callbacks.
enum tPropsCBRCs : int32_t { kPropsGoOn = 0, kPropsStop = 1 };
using tPropsCBRCsProc = int32_t (*)(int32_t id, const void* data, int32_t length, int32_t kind, void* user);

// Reasons of PropertiesAllIn.
enum tPropAllInReason : int32_t { kAllInRecordsEnd = 0, kAllInChildrenFollow = 1 };

// A value of an undeclared id.
class CDynamicProperty {
public:
    explicit CDynamicProperty(int32_t id);
    ~CDynamicProperty();

    int32_t SetPropertyData(const void* data, int32_t size, int32_t kind);
    int32_t SaveToStream(CPropertyStream* stream);
    int32_t WriteToCallBack(tPropsCBRCsProc callback, void* user);

    int32_t fId;
    CDynamicProperty* fNext;
    TQHandle fData;  // null until data is set
    int32_t fSize;
    int32_t fKind;
};

class CPropertyRoot;
using tClassRegProc = CPropertyRoot* (*)();

class CPropertyRoot {
public:
    static constexpr int32_t kClassID = 1;
    static constexpr int kRegistrySize = 259;  // class ids 0 .. 258

    CPropertyRoot() = default;
    virtual ~CPropertyRoot();
    virtual void Dispose();
    virtual void IdleUpdate();
    virtual int32_t SetProperty(int32_t id, const void* data, int32_t length, int32_t kind);
    virtual int32_t GetProperty(int32_t id, void* buffer, int32_t* length, int32_t kind);
    virtual int32_t SaveProperties(CPropertyStream* stream);
    virtual int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason);
    virtual const tPropListItem* GetPropertyTablePtr() const;
    virtual bool IsA(int32_t classId) const;
    virtual int32_t AppendSubObject(CPropertyRoot** child);

    int32_t ClassID() const { return GetPropertyTablePtr()[0].id; }
    const char* ClassName() const { return GetPropertyTablePtr()[0].name; }
    const tPropListItem* PropertyIDtoItem(int32_t id) const;
    int32_t GetPropertyInfo(int32_t id, int32_t* size, int32_t* kind);
    int32_t GetIndexedProperty(int32_t index, void* buffer, int32_t* length, int32_t kind) const;
    int32_t EnumProperties(tPropsCBRCsProc callback, void* user);
    int32_t CopyPropertyFrom(int32_t sourceId, int32_t destinationId, CPropertyRoot* source);
    void ResetProperties() {}
    bool AllIn() const { return fAllIn != 0; }

    // 0, or -1 when the id is out of range, already registered or the factory is
    // null (an id keeps its first class).
    static int RegisterClass(int32_t classId, tClassRegProc factory);
    static CPropertyRoot* NewRegisteredClass(int32_t classId);
    static int IsInstanceOf(const CPropertyRoot* object, int32_t classId);

    // Zero-filled allocation, null on failure.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // Where a declared member lies, counted from the property origin.
    static int32_t OriginOffset();
    void* MemberAddress(const tPropListItem* item) {
        return reinterpret_cast<uint8_t*>(this) + OriginOffset() + item->offset;
    }

protected:
    CDynamicProperty* FindDynamicProperty(int32_t id) const;
    CDynamicProperty* NewDynamicProperty(int32_t id);
    void DeleteDynamicProperty(CDynamicProperty* entry);

    CDynamicProperty* fDynamic = nullptr;
    int32_t fAllIn = 0;
    int32_t fPropertyOrigin = 0;  // the origin of all property offsets; never a property
};

// The offset of a declared member for a property table (see tPropListItem).
#define QV_PROPERTY_OFFSET(Class, member)                                                        \
    ([]() -> int32_t {                                                                           \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"") \
        return static_cast<int32_t>(offsetof(Class, member)) - CPropertyRoot::OriginOffset();   \
        _Pragma("GCC diagnostic pop")                                                            \
    }())

CPropertyRoot* ClassRegCPropertyRoot();
// Registers the foundation's own property classes (CPropertyRoot). Each library
// with property classes has such a function; the program calls them at start-up
// in layer order. False when an id was already taken.
bool RegisterFoundationClasses();
extern tClassRegProc gRegClassProcs[CPropertyRoot::kRegistrySize];

// A 1-, 2- or 4-byte integer (local byte order) as a signed 32-bit number; any
// other length prints a diagnostic and gives 0.
int32_t FormLong(const void* data, int32_t length);

// ---------------------------------------------------------------------------

// The state of a tree being read (RestoreObjectTree).
struct tPropRestoreContext {
    static constexpr int kStackDepth = 10;
    int32_t result;
    int32_t depth;
    CPropertyStream* stream;
    CPropertyRoot* objects[kStackDepth];
};

class CPropertyStream : public CRoot {
public:
    // The reader found a record that runs past the data or is malformed.
    static constexpr int32_t kErrDamaged = -2;
    // The checksum's fixed XOR value, the same wherever it is computed or checked.
    static constexpr uint16_t kChecksumXor = 0x5176;

    CPropertyStream();
    ~CPropertyStream() override;
    virtual int32_t EnumerateOneProperty(int32_t id, const void* data, int32_t length, int32_t kind,
                                         tPropRestoreContext* context);

    int32_t WriteProperty(int32_t id, const void* data, int32_t length, int32_t kind);
    void WriteClear();
    bool IsClear() const { return fLength < 6; }
    int32_t WriteListBegin() { return WriteProperty(kPropIdListBegin, nullptr, 0, kPropNone); }
    int32_t WriteListEnd() { return WriteProperty(kPropIdListEnd, nullptr, 0, kPropNone); }
    int32_t WriteEnd() { return WriteProperty(kPropIdEnd, nullptr, 0, kPropNone); }
    int32_t WriteCRCNum() { return -1; }
    // Writes the checksum into the stream's checksum record; -1 without one.
    int32_t StoreCRC();
    bool Equal(const CPropertyStream* other) const;
    uint16_t CalculateCRC();
    int32_t WriteToHandle(TQHandle handle) const;
    int32_t LoadFromHandle(TQHandle handle);
    // Writes the stream's bytes as the whole content of the file (opened for
    // writing, others may read); answers the first failure.
    int32_t WriteToFile(CFile* file) const;
    // Reads the whole file into the stream; 4107 on a short read.
    int32_t LoadFromFile(CFile* file);
    int32_t EnumProperties(tPropsCBRCsProc callback, void* user);
    int32_t RestoreObjectTree(CPropertyRoot** root);

    TQHandle Handle() const { return fData; }
    uint32_t Length() const { return fLength; }
    uint32_t Capacity() const { return fCapacity; }
    uint32_t ReadPosition() const { return fReadPos; }
    uint16_t StreamCharset() const { return fStreamCharset; }
    uint16_t SystemCharset() const { return fSystemCharset; }
    void SetStreamCharset(uint16_t charset) { fStreamCharset = charset; }

protected:
    int32_t WriteVersion();

    TQHandle fData;
    uint32_t fCapacity;
    uint32_t fLength;
    uint32_t fReadPos;
    uint16_t fStreamCharset;
    uint16_t fSystemCharset;
};

