/*
 * Holds resources in an ordered map keyed by type and signed id, where each entry owns its handle
 * and carries a name of at most 255 bytes. Find looks up by type and id and FindNamed scans by
 * type and name; the getters are thin layers over these two. Plain getters give out the stored
 * handle itself, the detached ones a copy. Handles enter through AddResource and are disposed when
 * replaced, removed or left over at destruction.
 */
#include "client/memrez.h"

#include <cctype>
#include <cstring>

#include "client/imagehooks.h"
#include "foundation/handles.h"

namespace {

constexpr int kErrResNotFound = 4105;

std::string NameOf(ConstStringPtr name) {
    return name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
}

// The length test comes before the loop, so b[i + 1] stays within the name. A null name matches
// nothing, not even an empty stored name.
bool SameName(const std::string& a, ConstStringPtr b) {
    if (!b || a.size() != b[0]) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(b[i + 1])) return false;
    return true;
}

}  // namespace

CMemRez::~CMemRez() {
    for (auto& [key, entry] : fRez) TQDispose(&entry.handle);
}

int CMemRez::IByFile(CFile**, int) { return kResErrNotImplemented; }
int CMemRez::CreateFile(CFile**, TQOSType, TQOSType) { return kResErrNotImplemented; }

const CMemRez::tEntry* CMemRez::Find(TQOSType type, int16_t id) const {
    auto it = fRez.find({type, id});
    return it == fRez.end() ? nullptr : &it->second;
}

// The scan follows map order, so when two resources of a type share a name the one with the lowest
// id is found.
const std::pair<const CMemRez::tKey, CMemRez::tEntry>* CMemRez::FindNamed(TQOSType type, ConstStringPtr name) const {
    for (const auto& item : fRez)
        if (item.first.first == type && SameName(item.second.name, name)) return &item;
    return nullptr;
}

// The map still owns the handle it returns: the caller must not dispose it, and it dies when the
// resource is removed or replaced.
TQHandle CMemRez::GetResource(TQOSType type, int16_t id) {
    const tEntry* e = Find(type, id);
    return e ? e->handle : 0;
}

TQHandle CMemRez::GetNamedResource(TQOSType type, ConstStringPtr name) {
    const auto* item = FindNamed(type, name);
    return item ? item->second.handle : 0;
}

TQHandle CMemRez::GetDetachedResource(TQOSType type, int16_t id) {
    TQHandle h = GetResource(type, id);
    return h ? TQCopyHandle(h) : 0;
}

TQHandle CMemRez::GetDetachedNamedResource(TQOSType type, ConstStringPtr name) {
    TQHandle h = GetNamedResource(type, name);
    return h ? TQCopyHandle(h) : 0;
}

// -1 tells a missing resource from one that is present but empty.
int32_t CMemRez::GetResourceSize(TQOSType type, int16_t id) {
    const tEntry* e = Find(type, id);
    return e ? static_cast<int32_t>(TQGetHandleSize(e->handle)) : -1;
}

// The name lives in a local buffer and is good only during the call. The count includes the entry
// at which proc stopped. proc must not remove the entry it is shown, since the loop still steps on
// from it.
int CMemRez::EnumResources(TQOSType type, TQEnumRezProc proc, void* userData) {
    int count = 0;
    for (const auto& [key, entry] : fRez) {
        if (key.first != type) continue;
        ++count;
        unsigned char name[256];
        name[0] = static_cast<unsigned char>(entry.name.size());
        std::memcpy(name + 1, entry.name.data(), entry.name.size());
        if (proc(key.first, key.second, name, userData) == kEnumRezStop) break;
    }
    return count;
}

// Equal types lie side by side in the map, so comparing with the previous one reports each type
// once; the flag lets a first type of 0 through.
int CMemRez::EnumTypes(TQEnumTypeProc proc, void* userData) {
    TQOSType last = 0;
    bool any = false;
    for (const auto& [key, entry] : fRez) {
        if (any && key.first == last) continue;
        any = true;
        last = key.first;
        if (proc(key.first, userData) == kEnumRezStop) break;
    }
    return 0;
}

// The caller's buffer needs room for the length byte and up to 255 characters.
int CMemRez::GetRezName(TQOSType type, int16_t id, StringPtr name) {
    const tEntry* e = Find(type, id);
    if (!e) return kErrResNotFound;
    name[0] = static_cast<unsigned char>(e->name.size());
    std::memcpy(name + 1, e->name.data(), e->name.size());
    return 0;
}

int CMemRez::GetRezID(TQOSType type, ConstStringPtr name, int16_t* id) {
    const auto* item = FindNamed(type, name);
    if (!item) return kErrResNotFound;
    *id = item->first.second;
    return 0;
}

int CMemRez::SetRezName(TQOSType type, int16_t id, ConstStringPtr name) {
    auto it = fRez.find({type, id});
    if (it == fRez.end()) return kErrResNotFound;
    it->second.name = NameOf(name).substr(0, 255);
    return 0;
}

int CMemRez::RemoveResource(TQOSType type, int16_t id) {
    auto it = fRez.find({type, id});
    if (it == fRez.end()) return kErrResNotFound;
    // The entry has no destructor that frees its handle, so it is disposed before the erase.
    TQDispose(&it->second.handle);
    fRez.erase(it);
    return 0;
}

int CMemRez::ChangedResource(TQOSType type, int16_t id) { return Find(type, id) ? 0 : kErrResNotFound; }

int CMemRez::AddResource(TQHandle handle, TQOSType type, int16_t id, ConstStringPtr name) {
    if (!handle) return kErrResNotFound;
    tEntry& slot = fRez[{type, id}];
    // Adding the same handle again under its own key must not dispose it, or the slot would keep a
    // dead handle. A new key starts with handle 0 and skips this.
    if (slot.handle && slot.handle != handle) TQDispose(&slot.handle);
    slot.handle = handle;
    slot.name = NameOf(name).substr(0, 255);
    return 0;
}

int CMemRez::Commit() { return 0; }

// Clears only the caller's variable; the resource stays in the map.
int CMemRez::ReleaseAResource(TQHandle* handle) {
    for (const auto& [key, entry] : fRez)
        if (entry.handle == *handle) {
            *handle = 0;
            return 0;
        }
    return kErrResNotFound;
}

void CMemRez::PurgeAllResources() {
    // The resources have no other copy and stay; the pictures made from them
    // that nobody holds go.
    PurgeSharedImages();
}

// The data are in memory already, so this just answers whether the handle belongs to the map.
int CMemRez::LoadAResource(TQHandle handle) {
    for (const auto& [key, entry] : fRez)
        if (entry.handle == handle) return 0;
    return kErrResNotFound;
}
