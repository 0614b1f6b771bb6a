// A resource file held in memory, for tests that put hand-made resources on the
// resource chain.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "foundation/tqtypes.h"

// A resource file held in memory: typed resources it owns, 'STR#' lists built
// from vectors of strings (read through the base string reader).
class MemResFile : public CResFile {
public:
    // The map owns its handles. A handle obtained from GetResource is one of them, not a copy, and
    // is dead once this object is gone.
    ~MemResFile() override {
        for (auto& [key, h] : res_) TQDispose(&h);
    }

    // Copies the bytes into a new handle. A new key starts with handle 0, so only a real
    // predecessor is disposed of; handles given out earlier for the same type and id become
    // invalid.
    void Put(TQOSType type, int16_t id, const std::string& bytes) {
        TQHandle h = 0;
        TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size()));
        auto& slot = res_[{type, id}];
        if (slot) TQDispose(&slot);
        slot = h;
    }
    // Writes a 16-bit count, high byte first, then each string behind its length byte: {"ab"}
    // becomes 00 01 02 'a' 'b'. A string must not exceed 255 characters, since its length has to
    // fit one byte.
    void PutList(int16_t list, const std::vector<std::string>& items) {
        std::string bytes;
        bytes += static_cast<char>(items.size() >> 8);
        bytes += static_cast<char>(items.size() & 0xFF);
        for (const auto& s : items) {
            bytes += static_cast<char>(s.size());
            bytes += s;
        }
        Put(FourCC('S', 'T', 'R', '#'), list, bytes);
    }

    // Counters for tests to inspect. A purge is only counted, and the resources stay available.
    int released = 0;
    int purged = 0;

    // Operations that this class does not support answer the nonzero code 4110.
    int IByFile(CFile**, int) override { return 4110; }
    int CreateFile(CFile**, TQOSType, TQOSType) override { return 4110; }
    TQHandle GetResource(TQOSType type, int16_t id) override {
        auto it = res_.find({type, id});
        return it == res_.end() ? 0 : it->second;
    }
    TQHandle GetNamedResource(TQOSType, ConstStringPtr) override { return 0; }
    // Unlike GetResource, this gives a copy that the caller has to dispose of.
    TQHandle GetDetachedResource(TQOSType type, int16_t id) override {
        TQHandle h = GetResource(type, id);
        return h ? TQCopyHandle(h) : 0;
    }
    TQHandle GetDetachedNamedResource(TQOSType, ConstStringPtr) override { return 0; }
    int32_t GetResourceSize(TQOSType type, int16_t id) override {
        TQHandle h = GetResource(type, id);
        // -1 marks a missing resource, as 0 is the size of an empty one.
        return h ? static_cast<int32_t>(TQGetHandleSize(h)) : -1;
    }
    int EnumResources(TQOSType type, TQEnumRezProc proc, void* data) override {
        static const unsigned char kNoName[1] = {0};
        // Visits ids in ascending order, as the map sorts by type and then id. The answer is 0
        // whether or not the callback stopped early.
        for (auto& [key, h] : res_)
            if (key.first == type && proc(key.first, key.second, kNoName, data) == kEnumRezStop) break;
        return 0;
    }
    int EnumTypes(TQEnumTypeProc, void*) override { return 4110; }
    int GetRezName(TQOSType, int16_t, StringPtr) override { return 4110; }
    int GetRezID(TQOSType, ConstStringPtr, int16_t*) override { return 4110; }
    int SetRezName(TQOSType, int16_t, ConstStringPtr) override { return 4110; }
    int RemoveResource(TQOSType, int16_t) override { return 4110; }
    int ChangedResource(TQOSType, int16_t) override { return 4110; }
    int AddResource(TQHandle, TQOSType, int16_t, ConstStringPtr) override { return 4110; }
    int Commit() override { return 0; }
    // Clears the caller's handle but keeps the resource, so it can be fetched again. An unknown
    // handle is left as it is and answered with 4705.
    int ReleaseAResource(TQHandle* h) override {
        for (auto& [key, mine] : res_)
            if (mine == *h) {
                ++released;
                *h = 0;
                return 0;
            }
        return 4705;
    }
    void PurgeAllResources() override { ++purged; }
    int LoadAResource(TQHandle h) override {
        for (auto& [key, mine] : res_)
            if (mine == h) return 0;
        return 4705;
    }

private:
    // The pair as key allows one resource for each type and id.
    std::map<std::pair<TQOSType, int16_t>, TQHandle> res_;
};
