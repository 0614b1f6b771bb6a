// Drop targets by window, the in-program drag loop, and drops from other
// programs turned into data objects for the targets.
#include "platform/dragdrop.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/paths.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "platform/xdnd.h"

namespace {

std::map<HWND, IDropTarget*>& Targets() {
    static std::map<HWND, IDropTarget*> targets;
    return targets;
}

bool gOleStarted = false;

bool Down(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

DWORD KeyState() {
    DWORD keys = 0;
    if (Down(VK_LBUTTON)) keys |= MK_LBUTTON;
    if (Down(VK_RBUTTON)) keys |= MK_RBUTTON;
    if (Down(VK_MBUTTON)) keys |= MK_MBUTTON;
    if (Down(VK_SHIFT)) keys |= MK_SHIFT;
    if (Down(VK_CONTROL)) keys |= MK_CONTROL;
    if (Down(VK_MENU)) keys |= MK_ALT;
    return keys;
}

void PutLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t GetLE32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

constexpr size_t kDropFilesHeader = 20;
// How often a target hears of a pointer resting over it during a drag.
constexpr DWORD kRestingOverMs = 250;
// Timer and paint messages dispatched on each pass of the drag loop.
constexpr int kDispatchedPerPass = 16;
// How long a program we dropped on may stay silent before the drop is over.
constexpr DWORD kDropOutWaitMs = 30000;

// Timers and drawing go on during a drag, as on desktops: the program's idle
// work keeps its connections answering, and a window opened meanwhile is
// drawn. Input stays with the drag.
void KeepProgramGoing() {
    MSG m;
    for (UINT kind : {UINT{WM_TIMER}, UINT{WM_PAINT}})
        for (int n = 0; n < kDispatchedPerPass && PeekMessageA(&m, nullptr, kind, kind, PM_REMOVE); ++n)
            DispatchMessageA(&m);
}

// A data object holding ready blocks, one per format (what another program
// dropped). Every read gets a copy.
class CDroppedData : public QvDataObjectBase {
public:
    // Takes the block.
    void Add(UINT format, HGLOBAL block) { mBlocks.emplace_back(format, block); }
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        *medium = STGMEDIUM{};
        HGLOBAL block = Find(format);
        if (!block) return DV_E_FORMATETC;
        size_t size = GlobalSize(block);
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(copy), GlobalLock(block), size);
        GlobalUnlock(block);
        GlobalUnlock(copy);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        return S_OK;
    }
    HRESULT QueryGetData(const FORMATETC* format) override { return Find(format) ? S_OK : DV_E_FORMATETC; }
    HRESULT EnumFormatEtc(DWORD direction, std::vector<FORMATETC>* formats) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        if (!formats) return E_INVALIDARG;
        formats->clear();
        for (auto& [f, b] : mBlocks) formats->push_back(FORMATETC{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        return S_OK;
    }

private:
    ~CDroppedData() override {
        for (auto& [f, b] : mBlocks) GlobalFree(b);
    }
    HGLOBAL Find(const FORMATETC* format) const {
        if (!format || format->dwAspect != DVASPECT_CONTENT || !(format->tymed & TYMED_HGLOBAL)) return nullptr;
        for (auto& [f, b] : mBlocks)
            if (f == format->cfFormat) return b;
        return nullptr;
    }

    std::vector<std::pair<UINT, HGLOBAL>> mBlocks;
};

// Hands a drop from another program to the target under the point: enter, then
// drop when the target takes it (else leave). The effect the target chose.
DWORD DeliverForeignDrop(HWND window, POINT screen, CDroppedData* data) {
    IDropTarget* target = QvDropTargetAt(window);
    if (!target) return DROPEFFECT_NONE;
    target->AddRef();
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    target->DragEnter(data, 0, screen, &effect);
    if (effect != DROPEFFECT_NONE) {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        if (FAILED(target->Drop(data, 0, screen, &effect))) effect = DROPEFFECT_NONE;
    } else {
        target->DragLeave();
    }
    target->Release();
    return effect;
}

void OnDroppedFiles(HWND window, POINT screen, const std::vector<std::string>& nativePaths, void*) {
    std::vector<std::string> paths;
    for (const std::string& native : nativePaths) {
        std::string path;
        if (QvPathFromNative(native, path)) paths.push_back(path);
    }
    if (paths.empty()) return;
    HGLOBAL drop = QvMakeDropFiles(paths, screen);
    if (!drop) return;
    auto* data = new (std::nothrow) CDroppedData();
    if (!data) {
        GlobalFree(drop);
        return;
    }
    data->Add(CF_HDROP, drop);
    DeliverForeignDrop(window, screen, data);
    data->Release();
}

void OnDroppedText(HWND window, POINT screen, const std::string& systemText, void*) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, systemText.size() + 1);
    if (!block) return;
    std::memcpy(GlobalLock(block), systemText.c_str(), systemText.size() + 1);
    GlobalUnlock(block);
    auto* data = new (std::nothrow) CDroppedData();
    if (!data) {
        GlobalFree(block);
        return;
    }
    data->Add(CF_TEXT, block);
    DeliverForeignDrop(window, screen, data);
    data->Release();
}

}  // namespace

DWORD QvDropFromOutside(HWND window, POINT screen, const std::vector<std::pair<UINT, std::string>>& blocks) {
    if (!window || blocks.empty()) return DROPEFFECT_NONE;
    auto* data = new (std::nothrow) CDroppedData();
    if (!data) return DROPEFFECT_NONE;
    for (const auto& [format, bytes] : blocks) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        void* p = block ? GlobalLock(block) : nullptr;
        if (!p) {
            if (block) GlobalFree(block);
            continue;
        }
        std::memcpy(p, bytes.data(), bytes.size());
        GlobalUnlock(block);
        data->Add(format, block);
    }
    const DWORD effect = DeliverForeignDrop(window, screen, data);
    data->Release();
    return effect;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium) return;
    if (!medium->pUnkForRelease) {
        switch (medium->tymed) {
            case TYMED_HGLOBAL:
            case TYMED_MFPICT:
                if (medium->hGlobal) GlobalFree(medium->hGlobal);
                break;
            case TYMED_GDI:
                if (medium->hBitmap) DeleteObject(static_cast<HGDIOBJ>(medium->hBitmap));
                break;
            case TYMED_ISTREAM:
                if (medium->pstm) medium->pstm->Release();
                break;
            default: break;
        }
    }
    *medium = STGMEDIUM{};
}

HRESULT OleInitialize(void*) {
    if (!gOleStarted) {
        gOleStarted = true;
        QvSetDropFilesHandler(OnDroppedFiles, nullptr);
        QvSetDropTextHandler(OnDroppedText, nullptr);
    }
    return S_OK;
}

void OleUninitialize() {
    if (!gOleStarted) return;
    gOleStarted = false;
    QvSetDropFilesHandler(nullptr, nullptr);
    QvSetDropTextHandler(nullptr, nullptr);
}

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
    if (!window || !IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
    if (!target) return E_INVALIDARG;
    auto& targets = Targets();
    if (targets.count(window)) return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    targets[window] = target;
    return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
    auto& targets = Targets();
    auto it = targets.find(window);
    if (it == targets.end()) return DRAGDROP_E_NOTREGISTERED;
    IDropTarget* target = it->second;
    targets.erase(it);
    target->Release();
    return S_OK;
}

IDropTarget* QvDropTargetAt(HWND window) {
    auto& targets = Targets();
    for (HWND w = window; w; w = GetParent(w)) {
        auto it = targets.find(w);
        if (it != targets.end()) return it->second;
    }
    return nullptr;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
    if (!data || !source || !effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    IDropTarget* current = nullptr;  // a reference is held while it is current
    DWORD answer = DROPEFFECT_NONE;
    POINT last{};
    DWORD lastKeys = 0;
    bool first = true;
    // A pointer at rest is still reported to the target a few times a
    // second, as desktops do, so that a target can act on a pointer held
    // still over it (opening a folder it rests on).
    DWORD lastOver = GetTickCount();
    auto leave = [&]() {
        if (!current) return;
        current->DragLeave();
        current->Release();
        current = nullptr;
    };
    // Over no window of ours the drag goes on to the desktop's programs.
    QvXdndDrag out(data, okEffects);
    bool outside = false;
    for (;;) {
        // A quit asked for meanwhile (the program ends, a stop signal) cancels
        // the drag, and the quit stays queued for the main loop, as the move
        // and size loop leaves it: the windows the drag started from may be
        // gone, and no release would ever reach it.
        MSG quit;
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
            leave();
            out.Leave();
            return DRAGDROP_S_CANCEL;
        }
        DWORD keys = KeyState();
        HRESULT go = source->QueryContinueDrag(Down(VK_ESCAPE), keys);
        POINT at{};
        GetCursorPos(&at);
        out.PointerAt(&at);
        if (go == DRAGDROP_S_CANCEL || (go != S_OK && go != DRAGDROP_S_DROP)) {
            leave();
            return DRAGDROP_S_CANCEL;
        }
        HWND hit = WindowFromPoint(at);
        IDropTarget* under = QvDropTargetAt(hit);
        const DWORD now = GetTickCount();
        if (outside && hit) {
            out.Leave();
            outside = false;
        }
        if (!hit && out.Active()) {
            leave();
            outside = true;
            answer = out.Over(keys) & okEffects;
            if (go == DRAGDROP_S_DROP) {
                *effect = out.Drop(KeepProgramGoing, kDropOutWaitMs) & okEffects;
                return DRAGDROP_S_DROP;
            }
        } else if (under != current) {
            leave();
            answer = DROPEFFECT_NONE;
            if (under) {
                current = under;
                current->AddRef();
                answer = okEffects;
                current->DragEnter(data, keys, at, &answer);
                answer &= okEffects;
                lastOver = now;
            }
        } else if (current && go == S_OK &&
                   (first || at.x != last.x || at.y != last.y || keys != lastKeys || now - lastOver >= kRestingOverMs)) {
            answer = okEffects;
            current->DragOver(keys, at, &answer);
            answer &= okEffects;
            lastOver = now;
        }
        if (go == DRAGDROP_S_DROP) {
            if (current && answer != DROPEFFECT_NONE) {
                DWORD dropped = okEffects;
                current->Drop(data, keys, at, &dropped);
                *effect = dropped & okEffects;
                current->Release();
                current = nullptr;
            } else {
                leave();
            }
            return DRAGDROP_S_DROP;
        }
        if (first || at.x != last.x || at.y != last.y || keys != lastKeys) source->GiveFeedback(answer);
        first = false;
        last = at;
        lastKeys = keys;
        // A look at the queue lets the display (or the test script) deliver input.
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        KeepProgramGoing();
    }
}

HGLOBAL QvMakeDropFiles(const std::vector<std::string>& programPaths, POINT at) {
    size_t size = kDropFilesHeader + 1;
    for (const std::string& p : programPaths) size += p.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (!block) return nullptr;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    PutLE32(p, kDropFilesHeader);
    PutLE32(p + 4, static_cast<uint32_t>(at.x));
    PutLE32(p + 8, static_cast<uint32_t>(at.y));
    size_t off = kDropFilesHeader;
    for (const std::string& path : programPaths) {
        std::memcpy(p + off, path.c_str(), path.size() + 1);
        off += path.size() + 1;
    }
    GlobalUnlock(block);
    return block;
}

UINT DragQueryFileA(HGLOBAL drop, UINT index, LPSTR buffer, UINT size) {
    size_t total = GlobalSize(drop);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(drop));
    if (!p) return 0;
    UINT result = 0;
    if (total >= kDropFilesHeader) {
        uint32_t off = GetLE32(p);
        bool wide = GetLE32(p + 16) != 0;
        UINT n = 0;
        while (!wide && off < total && p[off] != 0) {
            size_t len = strnlen(reinterpret_cast<const char*>(p + off), total - off);
            if (off + len >= total) break;  // a name without its end is no name
            if (n == index) {
                result = static_cast<UINT>(len);
                if (buffer && size > 0) {
                    size_t copy = std::min<size_t>(len, size - 1);
                    std::memcpy(buffer, p + off, copy);
                    buffer[copy] = 0;
                }
                break;
            }
            ++n;
            off += static_cast<uint32_t>(len + 1);
        }
        if (index == 0xFFFFFFFFu) result = n;
    }
    GlobalUnlock(drop);
    return result;
}

void QvResetDragDrop() {
    auto& targets = Targets();
    while (!targets.empty()) RevokeDragDrop(targets.begin()->first);
    OleUninitialize();
}
