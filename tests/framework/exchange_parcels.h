// Pieces of the exchange tests: a parcel of items with a fixed set of types and
// bytes (and a file for type 3), and a pane that logs what is dragged over it.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/dragdrop.h"
#include "framework/exchange/parcel.h"
#include "platform/globalmem.h"
#include "tests/harness/recording_app.h"

namespace fwtest {

// Plays both ends of a drag in the exchange tests. TableParcel answers requests from tables the
// test fills in, and ForeignData does the same behind the IDataObject interface, giving out a new
// global block per request. DropPane is the receiving end: it logs each drag phase with its point,
// and on a drop it reads item 0 as text and then as a file into fields the test can check. A file
// travels as a reference inside the handle, so the pane takes it out and disposes of it.
class TableParcel : public CParcel {
public:
    // item -> type -> bytes
    std::vector<std::map<int32_t, std::string>> items;
    // May be shorter than items: an item without an entry here reports an empty rectangle.
    std::vector<RECT> frames;
    // Files handed out for type 3 (the parcel makes one per request).
    std::string fileForType3;  // program path; empty: no type 3

    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        // Checked before any cast to size_t, where a negative item would become a huge index.
        if (item < 0 || item >= static_cast<int32_t>(items.size())) return kParcelNoSuchItem;
        if (type == dtCreateCFile && !fileForType3.empty()) {
            // A null handle only asks whether the type is on offer, so the answer is 0 and no file
            // object is made.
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
        // The map is sorted by type, so the lowest number is reported: an item holding types 5 and
        // 2 answers 2, and one with no types answers 0.
        info->type = items[static_cast<size_t>(item)].empty() ? 0 : items[static_cast<size_t>(item)].begin()->first;
        return 0;
    }
};

// A data object offering fixed blocks by format (another program's data).
class ForeignData : public IDataObject {
public:
    std::map<UINT, std::string> blocks;
    ULONG refs = 1;
    ULONG AddRef() override { return ++refs; }
    // Only counts down and never deletes: the object's lifetime belongs to the test, which can
    // still read refs after the last release.
    ULONG Release() override { return --refs; }
    HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
        *m = STGMEDIUM{};
        auto it = blocks.find(f->cfFormat);
        // tymed is a bit mask, so a caller accepting several media is served as long as global
        // memory is among them. On refusal the medium stays zeroed from above.
        if (it == blocks.end() || !(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, it->second.size());
        std::memcpy(GlobalLock(m->hGlobal), it->second.data(), it->second.size());
        GlobalUnlock(m->hGlobal);
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC* f) override { return blocks.count(f->cfFormat) ? S_OK : DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, std::vector<FORMATETC>*) override { return E_NOTIMPL; }
};

using qvharness::CRecordingWin;

inline const char* Phase(tDragDropActions a) {
    switch (a) {
        case kDragEnter: return "enter";
        case kDragOver: return "over";
        case kDragLeave: return "leave";
        case kDragDrop: return "drop";
    }
    return "?";
}

// A pane that logs its DragAction calls and answers a set result.
class DropPane : public CRecordingWin {
public:
    explicit DropPane(const std::string& name) : CRecordingWin(name) {}
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override {
        log.push_back(std::string(Phase(action)) + " " + std::to_string(where.x) + "," + std::to_string(where.y));
        lastFlags = flags;
        lastParcel = parcel;
        if (action == kDragDrop && parcel) {
            // A parcel that is no COleSrcParcel, such as a TableParcel passed in directly, leaves
            // droppedOurOwn false.
            auto* incoming = dynamic_cast<COleSrcParcel*>(parcel);
            droppedOurOwn = incoming && incoming->SourceParcel() != nullptr;
            TQHandle h = TQNewHandle(0);
            if (parcel->GetData(0, h, dtPCText) == 0) {
                uint8_t state = 0;
                dropped = std::string(static_cast<char*>(TQLock(h, &state)), TQGetHandleSize(h));
                TQUnLock(h, state);
            }
            if (parcel->GetData(0, h, dtCFile) == 0) {
                if (CFile* f = TakeParcelFile(ParcelFileRefOf(h))) {
                    Str255 path{};
                    f->GetPath(path, 255);
                    // The path is a counted string: path[0] holds the length and the text starts
                    // at path[1].
                    droppedFile = std::string(reinterpret_cast<char*>(path + 1), path[0]);
                    f->Dispose();
                }
            }
            TQDispose(&h);
        }
        return action == kDragLeave ? 0 : answer;
    }
    long DoCommand(long cmd) override {
        // Line scrolls are logged and reported as handled, so the base class never sees them.
        if (cmd == kCmdLineDown || cmd == kCmdLineUp || cmd == kCmdLineLeft ||
            cmd == kCmdLineRight) {
            commands.push_back(cmd);
            return 1;
        }
        return CRecordingWin::DoCommand(cmd);
    }
    long answer = kDragResultCopy;
    long lastFlags = 0;
    CParcel* lastParcel = nullptr;
    std::vector<std::string> log;
    std::vector<long> commands;
    std::string dropped;
    std::string droppedFile;
    bool droppedOurOwn = false;
};

}  // namespace fwtest
