// OleSetClipboard and friends on the clipboard store.
#include "platform/clipboard_ole.h"

#include <cstring>

#include "platform/clipboard.h"

namespace {

// Compared by address only. The reference that keeps the object alive is the one OleSetClipboard
// takes for the renderer, and DropObject gives it back.
IDataObject* gCurrent = nullptr;  // the object whose promises the store holds

// Returns a new movable block of the same size, owned by the caller, or null when it cannot be
// allocated; the source keeps its owner.
HANDLE CopyBlock(HGLOBAL source) {
    size_t size = GlobalSize(source);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!copy) return nullptr;
    void* to = GlobalLock(copy);
    const void* from = GlobalLock(source);
    if (to && from && size) std::memcpy(to, from, size);
    GlobalUnlock(source);
    GlobalUnlock(copy);
    return copy;
}

// The store's render callback, run when a promised format is first read; ctx is the data object. A
// null result leaves the promise unfilled.
HANDLE RenderFromObject(UINT format, void* ctx) {
    auto* data = static_cast<IDataObject*>(ctx);
    FORMATETC fe{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&fe, &medium))) return nullptr;
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    // A set pUnkForRelease means the block belongs to somebody else, who frees it on release. The
    // store frees what it holds, so it must get a copy of its own.
    if (medium.pUnkForRelease) {
        HANDLE copy = CopyBlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        return copy;
    }
    return medium.hGlobal;  // the store takes the block
}

void DropObject(void* ctx) {
    auto* data = static_cast<IDataObject*>(ctx);
    // The check leaves gCurrent alone if it already names another object.
    if (gCurrent == data) gCurrent = nullptr;
    data->Release();
}

// A data object over the clipboard store: every read copies the block.
class CStoreDataObject : public QvDataObjectBase {
public:
    HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) return E_INVALIDARG;
        *medium = STGMEDIUM{};
        if (format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        // Opening fails while anybody has the clipboard open, this program included, so a reader
        // must not hold it open around GetData.
        if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
        HANDLE block = GetClipboardData(format->cfFormat);
        // The copy is made before closing because the block stays the store's, which may free it
        // once the clipboard is opened again.
        HANDLE copy = block ? CopyBlock(block) : nullptr;
        CloseClipboard();
        if (!block) return DV_E_FORMATETC;
        if (!copy) return E_OUTOFMEMORY;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        return S_OK;
    }
    HRESULT QueryGetData(const FORMATETC* format) override {
        if (!format || format->dwAspect != DVASPECT_CONTENT) return DV_E_FORMATETC;
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        // Finds a promised format without rendering it, so GetData can still fail after S_OK here.
        return IsClipboardFormatAvailable(format->cfFormat) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT EnumFormatEtc(DWORD direction, std::vector<FORMATETC>* formats) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        if (!formats) return E_INVALIDARG;
        formats->clear();
        CountClipboardFormats();  // takes in what the desktop holds
        if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
        // Each call returns the format after the one given: with formats 1 and 13 held, the walk
        // goes 0, 1, 13 and ends on 0.
        for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
            formats->push_back(FORMATETC{f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL});
        CloseClipboard();
        return S_OK;
    }
};

}  // namespace

HRESULT OleSetClipboard(IDataObject* data) {
    if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
    // Must come before gCurrent is set: emptying drops the previous renderer, and when the same
    // object is set twice that DropObject call would clear the new value. It also makes the opener
    // the owner, which QvSetClipboardRenderer requires.
    EmptyClipboard();
    if (data) {
        std::vector<FORMATETC> formats;
        if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, &formats))) {
            data->AddRef();
            gCurrent = data;
            QvSetClipboardRenderer(QvClipboardRenderer{RenderFromObject, DropObject, data});
            for (const FORMATETC& f : formats)
                if (f.tymed & TYMED_HGLOBAL) SetClipboardData(f.cfFormat, nullptr);
        }
    }
    CloseClipboard();
    return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
    if (!data) return E_INVALIDARG;
    *data = new (std::nothrow) CStoreDataObject();
    return *data ? S_OK : E_OUTOFMEMORY;
}

HRESULT OleFlushClipboard() {
    if (!gCurrent) return S_OK;
    if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
    // Also drops the renderer, which runs DropObject and so clears gCurrent and releases the
    // object.
    QvRenderAllClipboardFormats();
    CloseClipboard();
    return S_OK;
}

// Null gives S_FALSE even when no object is held.
HRESULT OleIsCurrentClipboard(IDataObject* data) { return data && data == gCurrent ? S_OK : S_FALSE; }
