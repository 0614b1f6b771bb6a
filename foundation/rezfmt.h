// The writable resource file: a CResFile stored in the resource-fork layout
// (big-endian throughout) inside a file's data fork or resource fork, or inside a
// stretch of a larger file (SetRezBaseOffset).
//
// Layout, positions relative to the base offset:
//   header (16 bytes): data offset, map offset, data length, map length
//   data area: per resource a 4-byte length and that many bytes
//   map: a copy of the header, 4 + 2 reserved bytes, 2 attribute bytes, the
//        type-list offset (28) and the name-list offset (both from the map start),
//        types - 1, then 8-byte type entries, 12-byte reference entries grouped
//        by type, and the name list (length-prefixed strings back to back).
// A new empty file is 286 bytes: header (256, 256, 0, 30), 240 zero bytes and a
// 30-byte map.
//
// The map is read into memory when the file is opened; resource data is loaded
// on demand into handles; changes stay in memory until Commit. A file that this
// object opened itself (at base offset 0) is committed by writing a complete new
// file beside it and renaming it over the old one, so a crash or a full disk
// leaves either the old or the new file whole; a file embedded at a base offset,
// or one opened by the caller, is rewritten in place.
//
// Lengths and lists read from a file are checked against the file's size; a file
// whose header, map or a resource's length points outside it is refused with
// 4702 instead of being allocated or read past the end.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "foundation/resfile.h"

// Result codes of resource files (texts: string list 470).
inline constexpr int kRezErrNoMemory = 4701;     // "No memory left for operation."
inline constexpr int kRezErrDamaged = 4702;      // "The file is corrupt or is not a Quenvar settings document."
inline constexpr int kRezErrMemCorrupt = 4703;   // "Memory has become corrupt."
inline constexpr int kRezErrTooLarge = 4704;     // "The resource is too large."
inline constexpr int kRezErrNoResource = 4705;   // "The resource could not be found."

// Attribute bits of a reference.
inline constexpr uint8_t kRezAttrChanged = 0x02;
inline constexpr uint8_t kRezAttrRemoved = 0x80;
// Data offset of a resource that has no data in the file yet.
inline constexpr uint32_t kRezNoData = 0xFFFFFF;

// In-memory type entry (host order; the type code in reading order).
struct tResType {
    uint8_t type[4];
    int16_t countMinus1;
    uint16_t refOffset;  // from the start of the type list (the types - 1 field)
};
static_assert(sizeof(tResType) == 8, "type entry is 8 bytes");

// In-memory reference entry (host order).
struct tResRef {
    int16_t id;
    int16_t nameOffset;   // from the start of the name list, -1 = no name
    uint32_t attrOffset;  // attributes in bits 24-31, data offset in bits 0-23
    TQHandle handle;      // the loaded resource, 0 when none
};
static_assert(sizeof(tResRef) == 12, "reference entry is 12 bytes");

// The 30-byte map header in host order.
struct tRezMapHeader {
    int32_t headerCopy[4];
    uint32_t reserved1;
    uint16_t reserved2;
    uint16_t attributes;
    uint16_t typeListOffset;
    uint16_t nameListOffset;
    int16_t typesMinus1;
};

class CRezFmt : public CResFile {
public:
    CRezFmt();
    ~CRezFmt() override;

    // Opens *file (null pointer or null *file: re-opens the owned file) and takes
    // it over on success. flags non-zero: read-only (others may read).
    int IByFile(CFile** file, int flags) override;
    // Creates a new empty resource file in *file (fileType and creator set when
    // either is non-zero); takes the file object over on success.
    int CreateFile(CFile** file, TQOSType creator, TQOSType fileType) override;
    TQHandle GetResource(TQOSType type, int16_t id) override;
    TQHandle GetNamedResource(TQOSType type, ConstStringPtr name) override;
    TQHandle GetDetachedResource(TQOSType type, int16_t id) override;
    TQHandle GetDetachedNamedResource(TQOSType type, ConstStringPtr name) override;
    int32_t GetResourceSize(TQOSType type, int16_t id) override;
    int EnumResources(TQOSType type, TQEnumRezProc proc, void* userData) override;
    int EnumTypes(TQEnumTypeProc proc, void* userData) override;
    int GetRezName(TQOSType type, int16_t id, StringPtr name) override;
    int GetRezID(TQOSType type, ConstStringPtr name, int16_t* id) override;  // 4110
    int SetRezName(TQOSType type, int16_t id, ConstStringPtr name) override;
    int RemoveResource(TQOSType type, int16_t id) override;
    int ChangedResource(TQOSType type, int16_t id) override;
    // Adds a resource (a duplicate type and id is added too); the file owns the
    // handle from then on. 4704 when the map would outgrow its 16-bit offsets.
    int AddResource(TQHandle handle, TQOSType type, int16_t id, ConstStringPtr name) override;
    int Commit() override;
    // Releases an attached resource. A resource with an uncommitted change is
    // kept by the file (so that the change is not lost); the caller's variable is
    // cleared either way.
    int ReleaseAResource(TQHandle* handle) override;
    void PurgeAllResources() override;
    int LoadAResource(TQHandle handle) override;
    int IsChanged() override;
    // Stores the charset as 'TQcs' 0 and commits at once.
    void SetSrcCharset(uint16_t charset) override;

    // Reads and checks the header and map of an already open file (not taken over).
    virtual int IByOpenFile(CFile* file);
    // Writes a new empty resource file into `file` (not taken over).
    virtual int CreateSharedFile(CFile* file, TQOSType fileType, TQOSType creator);
    virtual int SetRezID(TQOSType type, int16_t id, int16_t newId);
    virtual int SetRezType(TQOSType type, int16_t id, TQOSType newType);
    // The position of a resource's data bytes (relative to the base) and the
    // length stored in the file; found by name when `name` is not null.
    virtual int GetRezFileInfo(TQOSType type, int16_t id, ConstStringPtr name, int32_t* offset, int32_t* length);
    // Base offset of the resource file in its file; length -1 = to the end.
    virtual void SetRezBaseOffset(int32_t offset, int32_t length);

    // An empty resource file in memory with no file.
    int InitCache();
    // 0, or the number of the last failing test (messages on the debug output).
    int CheckIntegrity();
    CFile* GetFile() { return mFile; }
    int GetFileName(StringPtr name);

    // Inspection (tests and diagnostics).
    const int32_t* Header() const { return mHeader; }
    const tRezMapHeader& MapHeader() const { return mMap; }
    int32_t ReferenceCount() const { return mRefCount; }

    // Test seam: called during a replacing commit (stage 1 after half of the new
    // file's data is written, stage 2 when the new file is complete, before it
    // replaces the old one, stage 3 after the replacement).
    using CommitHook = void (*)(int stage);
    static CommitHook sCommitHook;

private:
    struct Sink;
    struct FileSink;
    struct FdSink;

    CFile* mFile;
    int32_t mHeader[4];  // data offset, map offset, data length, map length
    tRezMapHeader mMap;
    TQHandle mList;       // type entries followed by references
    uint8_t mListState;
    tResType* mTypes;     // while the list is locked
    tResRef* mRefs;
    int32_t mRefCount;
    TQHandle mNames;
    bool mChanged;
    bool mOwnsFile;
    int32_t mBaseOffset;
    int32_t mBaseLength;
    // This object opened the file itself with these modes (replacing commits
    // need to open it again after the rename).
    bool mOpenedHere;
    int32_t mOpenAccess;
    int32_t mOpenShare;

    // Index of the references by type and id and by type and name (ASCII letters
    // in upper case, as names compare), built on the first lookup after the map
    // changed: every edit of the lists drops it (InvalidateIndex).
    std::unordered_map<uint64_t, int32_t> mById;
    std::unordered_map<std::string, int32_t> mByName;
    bool mIndexValid = false;
    void InvalidateIndex() { mIndexValid = false; }
    void BuildIndex();
    int Types() const { return mMap.typesMinus1 + 1; }
    void LockLists();
    void UnlockLists();
    void ResetToUnopenedState(CFile* keep);
    int MakeEmptyLists();
    int OpenOn(CFile* file, bool readOnly, bool reopen);
    int32_t AvailableLength();
    int64_t DataAreaEnd();  // relative to the base: where resource data must end
    int ReadAt(void* buffer, int32_t count, int32_t position);  // relative to the base; 4107 when short
    int LookupType(const uint8_t code[4]);
    int FindRef(TQOSType type, int16_t id, ConstStringPtr name);
    int LockAndFindRef(TQOSType type, int16_t id);
    void RefName(const tResRef& ref, Str255 out);
    TQHandle GetAResource(TQOSType type, int16_t id, ConstStringPtr name, bool detach);
    int ReadStoredLength(const tResRef& ref, uint32_t* length);
    int ReadPurgedResource(tResRef* ref);
    int DeleteName(int16_t offset);
    int AppendName(ConstStringPtr name, int16_t* offset);
    int AddRez(TQHandle handle, const uint8_t type[4], int16_t id, ConstStringPtr name, const uint32_t* attrOffset);
    int DeleteReferenceAndType(int refIndex);
    void ReadSrcCharset();
    bool CanReplaceWhole();
    int CommitTo(Sink& sink, bool inPlace);
    int CommitReplacing();
};

// Makes a new, unopened CRezFmt (the resource-file maker that OpenRezFile uses).
CResFile* NewRezFmt();
// Installs NewRezFmt as the maker of OpenRezFile (foundation/reslookup.h).
void TQInstallRezFmt();
