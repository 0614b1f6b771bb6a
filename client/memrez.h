// The resources a connection received from its server and keeps in memory
// only: used when the settings document cannot be written, and put first on
// the resource chain while the connection's settings are current.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"

class CMemRez : public CResFile {
public:
    ~CMemRez() override;

    // Nothing to open or create: the file lives in memory only.
    int IByFile(CFile** file, int flags) override;
    int CreateFile(CFile** file, TQOSType creator, TQOSType fileType) override;
    TQHandle GetResource(TQOSType type, int16_t id) override;
    TQHandle GetNamedResource(TQOSType type, ConstStringPtr name) override;
    TQHandle GetDetachedResource(TQOSType type, int16_t id) override;
    TQHandle GetDetachedNamedResource(TQOSType type, ConstStringPtr name) override;
    int32_t GetResourceSize(TQOSType type, int16_t id) override;
    int EnumResources(TQOSType type, TQEnumRezProc proc, void* userData) override;
    int EnumTypes(TQEnumTypeProc proc, void* userData) override;
    int GetRezName(TQOSType type, int16_t id, StringPtr name) override;
    int GetRezID(TQOSType type, ConstStringPtr name, int16_t* id) override;
    int SetRezName(TQOSType type, int16_t id, ConstStringPtr name) override;
    int RemoveResource(TQOSType type, int16_t id) override;
    int ChangedResource(TQOSType type, int16_t id) override;
    // Takes the handle over; one of the same type and id is replaced.
    int AddResource(TQHandle handle, TQOSType type, int16_t id, ConstStringPtr name) override;
    int Commit() override;
    int ReleaseAResource(TQHandle* handle) override;
    // The data have no other copy: nothing is dropped.
    void PurgeAllResources() override;
    int LoadAResource(TQHandle handle) override;

    int32_t Count() const { return static_cast<int32_t>(fRez.size()); }

private:
    struct tEntry {
        TQHandle handle = 0;
        std::string name;
    };
    using tKey = std::pair<TQOSType, int16_t>;
    const tEntry* Find(TQOSType type, int16_t id) const;
    const std::pair<const tKey, tEntry>* FindNamed(TQOSType type, ConstStringPtr name) const;

    std::map<tKey, tEntry> fRez;
};
