// fuzz-links: qvframework
// Fuzz target for data that other programs drop or put on the clipboard, read
// through the parcel over a data object: the input holds the blocks offered as
// the parcel descriptor, dropped files, a file group descriptor, text and a URL
// (four 16-bit lengths first, the rest cut in turn). Every type of every item is
// asked for; nothing may be read outside a block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/datatransfer.h"
#include "platform/clipboard.h"

namespace {

class Offered : public IDataObject {
public:
    std::map<UINT, std::string> blocks;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
        *m = STGMEDIUM{};
        auto it = blocks.find(f->cfFormat);
        if (it == blocks.end() || !(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        // Exactly the block's bytes: a reader that goes past them is caught.
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, it->second.size());
        if (!m->hGlobal) return E_OUTOFMEMORY;
        if (!it->second.empty()) std::memcpy(GlobalLock(m->hGlobal), it->second.data(), it->second.size());
        GlobalUnlock(m->hGlobal);
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(const FORMATETC* f) override { return blocks.count(f->cfFormat) ? S_OK : DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, std::vector<FORMATETC>*) override { return E_NOTIMPL; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool registered = (RegisterDataTransferFormats(), true);
    (void)registered;
    if (size < 8 || size > (1u << 16)) return 0;
    size_t lengths[4];
    for (int i = 0; i < 4; ++i) lengths[i] = data[2 * i] | (size_t{data[2 * i + 1]} << 8);
    const char* p = reinterpret_cast<const char*>(data) + 8;
    size_t rest = size - 8;
    auto take = [&](size_t n) {
        n = std::min(n, rest);
        std::string s(p, n);
        p += n;
        rest -= n;
        return s;
    };
    Offered offered;
    offered.blocks[gQVDescriptor] = take(lengths[0]);
    offered.blocks[CF_HDROP] = take(lengths[1]);
    offered.blocks[gFileGroupDescriptor] = take(lengths[2]);
    offered.blocks[CF_TEXT] = take(lengths[3]);
    offered.blocks[gURL] = take(rest);
    {
        COleSrcParcel parcel(&offered);
        int32_t items = std::min<int32_t>(parcel.GetItemCount(), 4);
        TQHandle h = TQNewHandle(0);
        for (int32_t item = -1; item <= items; ++item) {
            for (int32_t type : {1, 2, 5, 6, 7, 10, 12, 13, 15, 19, 20, 24}) {
                parcel.GetData(item, 0, type);
                TQSetHandleSize(h, 0);
                if (parcel.GetData(item, h, type) == 0 && type == dtCFile) {
                    if (CFile* file = TakeParcelFile(ParcelFileRefOf(h))) file->Dispose();
                }
            }
        }
        TQDispose(&h);
    }
    return 0;
}
