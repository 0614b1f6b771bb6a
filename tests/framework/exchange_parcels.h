// Parcels for the exchange tests: items with a fixed set of types and bytes, and
// a file for type 3.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"

namespace fwtest {

class TableParcel : public CParcel {
public:
    // item -> type -> bytes
    std::vector<std::map<int32_t, std::string>> items;
    std::vector<RECT> frames;
    // Files handed out for type 3 (the parcel makes one per request).
    std::string fileForType3;  // program path; empty: no type 3

    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        if (item < 0 || item >= static_cast<int32_t>(items.size())) return kParcelNoSuchItem;
        if (type == dtCreateCFile && !fileForType3.empty()) {
            if (!handle) return 0;
            CFile* file = CFile::NewDiskFile();
            if (!file || file->IByPath(fileForType3.c_str()) != 0) return kParcelNoSuchKind;
            return PutParcelFileRef(handle, ParcelFileRef(file)) ? 0 : kParcelNoMemory;
        }
        auto it = items[static_cast<size_t>(item)].find(type);
        if (it == items[static_cast<size_t>(item)].end()) return kParcelNoSuchKind;
        if (!handle) return 0;
        return TQPtrToXHandle(it->second.data(), handle, static_cast<uint32_t>(it->second.size())) == 0 ? 0
                                                                                                      : kParcelNoMemory;
    }
    int32_t GetItemCount() override { return static_cast<int32_t>(items.size()); }
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override {
        if (item < 0 || item >= static_cast<int32_t>(items.size())) return kParcelNoSuchItem;
        info->frame = item < static_cast<int32_t>(frames.size()) ? frames[static_cast<size_t>(item)] : RECT{};
        info->type = items[static_cast<size_t>(item)].empty() ? 0 : items[static_cast<size_t>(item)].begin()->first;
        return 0;
    }
};

}  // namespace fwtest
