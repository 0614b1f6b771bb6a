// Resource files: CRoot (the base of the foundation library's heap objects),
// CResFile (the abstract resource file every resource container implements) and
// CWinResFile (the program module's own resources, the last member of the
// resource chain).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/resource_chain.h"
#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

class CFile;

// Base of the library's heap objects. Objects are made with CRoot::operator new,
// which clears the whole block before the constructor runs, so every field starts
// at zero unless a constructor says otherwise; a failed allocation gives null.
class CRoot {
public:
    CRoot() = default;
    virtual ~CRoot();
    // Destroys the object through the virtual destructor and frees it.
    virtual void Dispose();

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
};

// Result of a resource enumeration callback: 1 stops, anything else goes on.
using tEnumRezReturnCode = int;
inline constexpr tEnumRezReturnCode kEnumRezStop = 1;
inline constexpr tEnumRezReturnCode kEnumRezContinue = 0;

// Called for each resource: its type, its id, its name (length-prefixed, empty
// when it has none) and the caller's data.
using TQEnumRezProc = tEnumRezReturnCode (*)(TQOSType type, int16_t id, ConstStringPtr name, void* userData);
using TQEnumTypeProc = tEnumRezReturnCode (*)(TQOSType type, void* userData);

// Charset numbers used by the resource files.
inline constexpr uint16_t kTQNoCharset = 20000;  // no conversion
inline constexpr uint16_t kTQWinLatin1 = 1252;

// Result codes answered by resource files.
inline constexpr int kResErrNotFound = 4105;        // "File not found"
inline constexpr int kResErrNotImplemented = 4110;  // "File feature not implemented"
inline constexpr int kResErrCannotOpen = 4111;      // "Cannot open file"

// The abstract resource file. Handles of GetResource/GetNamedResource belong to
// the file (release them, never dispose them); detached handles belong to the
// caller. Int results are error codes, 0 meaning success.
class CResFile : public CRoot {
public:
    CResFile();
    ~CResFile() override;

    virtual int IByFile(CFile** file, int flags) = 0;
    virtual int CreateFile(CFile** file, TQOSType creator, TQOSType fileType) = 0;
    virtual TQHandle GetResource(TQOSType type, int16_t id) = 0;
    virtual TQHandle GetNamedResource(TQOSType type, ConstStringPtr name) = 0;
    virtual TQHandle GetDetachedResource(TQOSType type, int16_t id) = 0;
    virtual TQHandle GetDetachedNamedResource(TQOSType type, ConstStringPtr name) = 0;
    // The resource's size, -1 when absent.
    virtual int32_t GetResourceSize(TQOSType type, int16_t id) = 0;
    virtual int EnumResources(TQOSType type, TQEnumRezProc proc, void* userData) = 0;
    virtual int EnumTypes(TQEnumTypeProc proc, void* userData) = 0;
    virtual int GetRezName(TQOSType type, int16_t id, StringPtr name) = 0;
    virtual int GetRezID(TQOSType type, ConstStringPtr name, int16_t* id) = 0;
    virtual int SetRezName(TQOSType type, int16_t id, ConstStringPtr name) = 0;
    virtual int RemoveResource(TQOSType type, int16_t id) = 0;
    // Marks the resource to be written back.
    virtual int ChangedResource(TQOSType type, int16_t id) = 0;
    // The file takes the handle over.
    virtual int AddResource(TQHandle handle, TQOSType type, int16_t id, ConstStringPtr name) = 0;
    virtual int Commit() = 0;
    // 0 when the handle was this file's and is now released.
    virtual int ReleaseAResource(TQHandle* handle) = 0;
    virtual void PurgeAllResources() = 0;
    // 0 when this file reloaded the handle.
    virtual int LoadAResource(TQHandle handle) = 0;
    virtual int IsChanged();
    // Item `item` of the 'STR#' list `list`, converted from the file's charset to
    // `charset`, at most `max` characters.
    virtual bool GetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max, uint16_t charset);
    // The 'STR ' resource `id` as a C string of at most `max` characters (`dst`
    // needs max + 1 bytes).
    virtual bool GetSingleString(char* dst, int16_t id, int16_t max, uint16_t charset);
    virtual HINSTANCE GetInstanceHandle();
    virtual void SetSrcCharset(uint16_t charset);

    uint16_t GetSrcCharset() const { return mSrcCharset; }

protected:
    uint16_t mSrcCharset;  // the charset the file's texts are stored in
};

// One cached resource of a CWinResFile.
struct tWinResCacheEntry {
    uint32_t type;
    int32_t id;
    char* name;       // heap C string, or null
    TQHandle handle;  // the resource's copy
};

inline constexpr int kWinResCacheStep = 32;

// The resources of a program module, read as data (no library is ever loaded to
// read resources). Attached lookups are cached until the next reset.
//
// Naming: type code T and id N >= 0 is the resource with integer name N under the
// type name made of T's four characters (a trailing space dropped: 'STR ' is
// "STR"); a negative id is the resource -N under "NEG" followed by all four
// characters ("NEGCICN"). String lists are the module's string table: item i of
// list L is string L*16 + i - 1.
class CWinResFile : public CResFile {
public:
    CWinResFile();
    ~CWinResFile() override;

    // Binds to a module this object does not own; 0.
    int IByInstance(HINSTANCE instance);
    // Resets; 4105 when the file does not exist, else 4111: a module file is
    // never loaded as a library. The caller keeps its file object.
    int IByFile(CFile** file, int flags) override;
    int CreateFile(CFile** file, TQOSType creator, TQOSType fileType) override;
    TQHandle GetResource(TQOSType type, int16_t id) override;
    TQHandle GetNamedResource(TQOSType type, ConstStringPtr name) override;
    TQHandle GetDetachedResource(TQOSType type, int16_t id) override;
    TQHandle GetDetachedNamedResource(TQOSType type, ConstStringPtr name) override;
    int32_t GetResourceSize(TQOSType type, int16_t id) override;
    // Reports every resource whose mapped type equals `type` ignoring ASCII case
    // (0: every type); always answers 4110.
    int EnumResources(TQOSType type, TQEnumRezProc proc, void* userData) override;
    int EnumTypes(TQEnumTypeProc proc, void* userData) override;
    int GetRezName(TQOSType type, int16_t id, StringPtr name) override;
    int GetRezID(TQOSType type, ConstStringPtr name, int16_t* id) override;
    int SetRezName(TQOSType type, int16_t id, ConstStringPtr name) override;
    int RemoveResource(TQOSType type, int16_t id) override;
    int ChangedResource(TQOSType type, int16_t id) override;
    int AddResource(TQHandle handle, TQOSType type, int16_t id, ConstStringPtr name) override;
    int Commit() override;
    int ReleaseAResource(TQHandle* handle) override;
    void PurgeAllResources() override;
    int LoadAResource(TQHandle handle) override;
    bool GetIndString(StringPtr dst, int16_t list, int16_t item, int16_t max, uint16_t charset) override;
    bool GetSingleString(char* dst, int16_t id, int16_t max, uint16_t charset) override;
    virtual HINSTANCE GetInstance();

    // Cache inspection (tests and diagnostics).
    int CacheCount() const { return mCacheCount; }
    // Entries the cache handle has room for.
    int CacheCapacity() const;

protected:
    // Frees an owned module, every cached name and handle, and makes a fresh
    // empty cache of 32 entries.
    void Reset();

    HINSTANCE mInstance;
    int mOwnsModule;
    TQHandle mCache;
    int mCacheCount;

private:
    tWinResCacheEntry* CacheEntries() const;
    TQHandle Lookup(TQOSType type, int16_t id, const char* name, bool attach);
};

// Windows resource type (integer 1-16, or a name) to a four-character code.
TQOSType MapWinTypeToTQType(const char* winType);

// The program's own resources (bound at start to the program's instance).
extern CWinResFile gAppResFile;
