// Parcels offered as data objects and data objects read as parcels.
#include "framework/exchange/datatransfer.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "foundation/byteorder.h"
#include "foundation/cfile.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/dragdrop.h"
#include "framework/exchange/htmlrtf.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/icons.h"
#include "framework/graphics/pictwriter.h"
#include "platform/clipboard.h"
#include "platform/eventloop.h"

int gOleInited = 0;
// The format numbers are 0 until RegisterDataTransferFormats has run. COleSrcParcel treats 0 as a
// format that cannot be asked for.
UINT gCFRTF = 0;
UINT gPNG = 0;  // a picture as a PNG file, as other programs take one
UINT gQVParcelFormat = 0;
UINT gFileContents = 0;
UINT gFileGroupDescriptor = 0;
UINT gQVDescriptor = 0;
UINT gURL = 0;
UINT gNetscapeURL = 0;
UINT gParcelItemInfo = 0;

namespace {

// Names the formats for parcel types that have no common clipboard format: the type number follows
// the prefix, so type 5 is "Quenvar Data Format:5". DropDataTypeToCFType and CFTypeToDropDataType
// must agree on it.
constexpr const char* kDataFormatPrefix = "Quenvar Data Format:";

// Maps tokens to the data objects that exist now. It does not own them: the constructor enters an
// object and the destructor removes it.
std::unordered_map<uint32_t, CDataObject*>& LiveObjects() {
    static std::unordered_map<uint32_t, CDataObject*> live;
    return live;
}

// A fresh random token that names no live object (never 0).
uint32_t NewToken() {
    auto& live = LiveObjects();
    for (;;) {
        uint32_t token = 0;
        // When the system gives no full random number, a fixed arithmetic step on a kept value
        // supplies one. The loop then tests it like a random one.
        if (getrandom(&token, sizeof token, 0) != sizeof token) {
            static uint32_t fallback = 0x9E3779B9u;
            fallback = fallback * 1664525u + 1013904223u;
            token = fallback;
        }
        // Zero is left out because an mSourceToken of 0 means that a parcel has no source in this
        // process.
        if (token != 0 && !live.count(token)) return token;
    }
}

// Keeps the low 32 bits of the window handle. The descriptor's writer and reader both use this
// function, so the shortened values still compare equal.
uint32_t WindowWord(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

// The handle's bytes in a new zero-filled global block one byte longer (so that
// text ends with a zero).
HGLOBAL GlobalCopyOf(TQHandle handle) {
    uint32_t size = TQGetHandleSize(handle);
    // The zero fill supplies the end of the text: "hello" takes 5 bytes of a 6-byte block and the
    // sixth stays 0. A receiver therefore sees a block larger than the data, and sizes have to be
    // tested as minimums.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size + 1);
    if (!block) return nullptr;
    uint8_t state = 0;
    const void* p = TQLock(handle, &state);
    void* to = GlobalLock(block);
    if (p && to && size) std::memcpy(to, p, size);
    GlobalUnlock(block);
    if (p) TQUnLock(handle, state);
    return block;
}

// A zero handle asks the parcel whether it has the type without having it written.
bool ParcelHas(CParcel* parcel, int32_t item, int32_t type) { return parcel && parcel->GetData(item, 0, type) == 0; }

// An item whose file stands for it as a stream: it has a file record and is no
// shortcut. A shortcut's file (a conference's, a message's) is its shortcut
// text, given whole; asking its parcel for a file would download the object.
bool StreamsItsFile(CParcel* parcel, int32_t item) {
    return ParcelHas(parcel, item, dtGenericFileInfo) && !ParcelHas(parcel, item, dtFileContents);
}

// The kind of text a parcel gives as CF_TEXT: its PC text, else its plain
// text (names of server objects, for one); 0 for none.
int32_t TextTypeOf(CParcel* parcel, int32_t item) {
    if (ParcelHas(parcel, item, dtPCText)) return dtPCText;
    return ParcelHas(parcel, item, dtText) ? dtText : 0;
}

}  // namespace

// ---- Formats ----

void RegisterDataTransferFormats() {
    // The system gives the same number for the same name in every program of the session, so the
    // spelling is what lets two programs exchange a format.
    gCFRTF = RegisterClipboardFormatA("Rich Text Format");
    gPNG = RegisterClipboardFormatA("Portable Network Graphics");
    gQVParcelFormat = RegisterClipboardFormatA("Quenvar Parcel Format");
    gFileContents = RegisterClipboardFormatA("FileContents");
    gFileGroupDescriptor = RegisterClipboardFormatA("FileGroupDescriptor");
    gQVDescriptor = RegisterClipboardFormatA("Quenvar Parcel Descriptor");
    gURL = RegisterClipboardFormatA("UniformResourceLocator");
    gNetscapeURL = RegisterClipboardFormatA("Netscape Bookmark");
    gParcelItemInfo = RegisterClipboardFormatA("Quenvar Parcel Item Info");
}

int DoOleInit() {
    // Registered before OLE is started, so the format numbers exist even when starting it fails.
    // The drop target is made only after OLE has started.
    RegisterDataTransferFormats();
    if (FAILED(OleInitialize(nullptr))) {
        TQprintf("Failed to load/initialize OLE2\n");
        return -1;
    }
    gOleInited = 1;
    CreateOleDropTarget();
    return 0;
}

UINT DropDataTypeToCFType(int32_t type) {
    char name[64];
    // The prefix has 20 characters and an int at most 11, so with the ending zero the name needs
    // no more than 32 of the 64 bytes.
    std::snprintf(name, sizeof name, "%s%d", kDataFormatPrefix, static_cast<int>(type));
    return RegisterClipboardFormatA(name);
}

// Styled text as other programs' HTML.
static UINT HtmlTransferFormat() { return RegisterClipboardFormatA(kHtmlClipboardFormat); }

int32_t CFTypeToDropDataType(UINT format) {
    char name[100] = {};
    // Predefined formats such as CF_TEXT have no registered name, so the call gives 0 for them and
    // they map to no parcel type. A name without digits after the prefix also ends as 0.
    if (GetClipboardFormatNameA(format, name, 100) <= 0) return 0;
    size_t prefix = std::strlen(kDataFormatPrefix);
    if (std::strncmp(name, kDataFormatPrefix, prefix) != 0) return 0;
    return static_cast<int32_t>(std::strtol(name + prefix, nullptr, 10));
}

// ---- CDataObject ----

CDataObject::CDataObject(CParcel** parcel) : mParcel(TakeParcel(parcel)), mToken(NewToken()) {
    LiveObjects()[mToken] = this;
}

CDataObject::~CDataObject() {
    // The token goes first, so FromToken cannot find this object while its parcel is being
    // disposed of.
    LiveObjects().erase(mToken);
    if (mParcel) mParcel->Dispose();
}

CDataObject* CDataObject::FromToken(uint32_t token) {
    // The token may have been read from data that another program supplied, so it is looked up and
    // never turned into a pointer. An unknown one gives null.
    auto& live = LiveObjects();
    auto it = live.find(token);
    return it == live.end() ? nullptr : it->second;
}

ULONG CDataObject::AddRef() { return ++mRefs; }

ULONG CDataObject::Release() {
    // The count is kept in a local because the object, and mRefs with it, is gone after the
    // delete.
    ULONG n = --mRefs;
    if (n == 0) delete this;
    return n;
}

bool CDataObject::BuildDescriptor(TQHandle handle) {
    // Four little-endian words: 0, the item count, the main window and the token. The
    // COleSrcParcel constructor reads them at the same offsets, so both must change together.
    uint8_t bytes[16];
    PutLE32(bytes, 0);
    PutLE32(bytes + 4, static_cast<uint32_t>(mParcel ? mParcel->GetItemCount() : 0));
    PutLE32(bytes + 8, WindowWord(ghMainWindow));
    PutLE32(bytes + 12, mToken);
    return TQPtrToXHandle(bytes, handle, sizeof bytes) == 0;
}

bool CDataObject::BuildFileGroupDescriptor(TQHandle handle) {
    int32_t count = mParcel->GetItemCount();
    // The first four bytes hold the place of the count, which is known only after the loop because
    // items without a file record are skipped. Three items of which one has no record give a count
    // of 2 and two entries.
    std::vector<uint8_t> out(4, 0);
    uint32_t written = 0;
    TQHandle info = TQNewHandle(0);
    if (!info) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (mParcel->GetData(i, info, dtGenericFileInfo) != 0 || TQGetHandleSize(info) != kGenericFileInfoSize) continue;
        uint8_t record[kGenericFileInfoSize];
        // Goes in as the room in the record and comes back as the number of bytes copied, hence
        // the second test.
        uint32_t n = kGenericFileInfoSize;
        if (TQHandleToPtr(info, record, &n) != 0 || n != kGenericFileInfoSize) continue;
        size_t at = out.size();
        out.resize(at + kFileDescriptorSize, 0);
        // Taken after the resize, which may move the buffer; a pointer from an earlier round would
        // no longer be valid.
        uint8_t* e = out.data() + at;
        PutLE32(e, 2);           // size and point are valid
        PutLE32(e + 20, 32);     // size 32 x 32
        PutLE32(e + 24, 32);
        PutLE32(e + 28, 16);     // point (16, 16)
        PutLE32(e + 32, 16);
        // The record's name: a length byte at offset 10, then the characters.
        size_t len = std::min<size_t>(record[10], 63);
        len = std::min<size_t>(len, 259);
        // The entry was filled with zeros and at most 63 characters are copied, so the name ends
        // with a zero without one being written.
        std::memcpy(e + kFileDescriptorNameOffset, record + 11, len);
        ++written;
    }
    TQDispose(&info);
    PutLE32(out.data(), written);
    return TQPtrToXHandle(out.data(), handle, static_cast<uint32_t>(out.size())) == 0;
}

HRESULT CDataObject::GetGlobal(const FORMATETC* format, STGMEDIUM* medium, int32_t item) {
    // Each branch fills this handle and sets rc; the end of the method turns the result into a
    // global block. With rc not 0 the answer is DV_E_FORMATETC, after which GetData may still try
    // another medium.
    TQHandle work = TQNewHandle(0);
    if (!work) return E_OUTOFMEMORY;
    UINT f = format->cfFormat;
    int rc = -1;
    if (f == CF_TEXT) {
        // Asked for the whole parcel (no item), the text of every item that
        // has one, a line each: several rows copied paste as all their names.
        const int32_t count = mParcel->GetItemCount();
        // A negative index on a parcel of several items means all of them; otherwise the loop runs
        // once, for the given item. An index of 1 gives the text of item 1 alone.
        const bool whole = format->lindex < 0 && count > 1;
        for (int32_t i = whole ? 0 : item; i <= (whole ? count - 1 : item); ++i) {
            const int32_t text = TextTypeOf(mParcel, i);
            // An item without text adds no line, not even an empty one. If no item has text, rc
            // stays -1 and the format is refused.
            if (!text) continue;
            TQHandle one = TQNewHandle(0);
            int got = one ? mParcel->GetData(i, one, text) : -1;
            // Plain text has bare line ends; other programs read CR LF.
            if (got == 0 && text == dtText && !ConvertLineEnds(one, true)) got = -1;
            // rc is 0 once an earlier item has been written, so the line end goes between texts
            // and not after the last. Items "A", none and "C" give "A", CR LF, "C".
            if (got == 0 && rc == 0) got = TQPtrAndHandle("\r\n", work, 2) == 0 ? 0 : -1;
            uint8_t state = 0;
            const void* bytes = got == 0 ? TQLock(one, &state) : nullptr;
            if (bytes) {
                got = TQPtrAndHandle(bytes, work, TQGetHandleSize(one)) == 0 ? 0 : -1;
                TQUnLock(one, state);
            }
            if (one) TQDispose(&one);
            // One failed item gives up the whole text, so the receiver does not get a list with a
            // row silently left out.
            if (got != 0) {
                rc = -1;
                break;
            }
            rc = 0;
        }
    } else if (f == CF_DIB) {
        rc = mParcel->GetData(item, work, dtMSWDIB);
        if (rc == 0) GenerateOrStripPlatformNativeImageHeader(work, dtMSWDIB, 0);
    } else if (f == gQVParcelFormat) {
        rc = mParcel->GetData(item, work, dtTQStyledText);
    } else if (f == gCFRTF) {
        rc = mParcel->GetData(item, work, dtRTF);
    } else if (f == HtmlTransferFormat()) {
        rc = mParcel->GetData(item, work, dtHTML);
    } else if (f == gPNG) {
        rc = mParcel->GetData(item, work, dtPNG);
    } else if (f == gURL) {
        rc = mParcel->GetData(item, work, dtURL);
    } else if (f == gQVDescriptor) {
        rc = BuildDescriptor(work) ? 0 : -1;
    } else if (f == gFileContents) {
        rc = mParcel->GetData(item, work, dtFileContents);
    } else if (f == gFileGroupDescriptor) {
        if (mParcel->GetItemCount() < 1) {
            TQDispose(&work);
            return E_OUTOFMEMORY;
        }
        // The descriptor covers the whole parcel, so the item index plays no part here.
        rc = BuildFileGroupDescriptor(work) ? 0 : -1;
    } else if (int32_t type = CFTypeToDropDataType(f)) {
        // Other formats are matched by the program's own numbered names; a format that is not one
        // of these leaves rc at -1.
        rc = mParcel->GetData(item, work, type);
    }
    if (rc != 0) {
        TQDispose(&work);
        return DV_E_FORMATETC;
    }
    // The receiver gets a global block of its own, and the working handle is disposed of whether
    // or not that block could be made.
    HGLOBAL block = GlobalCopyOf(work);
    TQDispose(&work);
    if (!block) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    return S_OK;
}

HRESULT CDataObject::GetFramesBitmap(STGMEDIUM* medium) {
    // A picture of the item frames, the frame of item 0 giving its size.
    tParcelItemInfo info{};
    // The right and bottom edges serve as width and height, so the frame is taken to start at (0,
    // 0). An empty frame is refused before any drawing object is made.
    if (mParcel->GetItemTypeInfo(0, 0, &info) != 0 || info.frame.right <= 0 || info.frame.bottom <= 0)
        return DV_E_FORMATETC;
    HDC memory = CreateCompatibleDC(gDC);
    if (!memory) return E_OUTOFMEMORY;
    HBITMAP bitmap = CreateCompatibleBitmap(memory, info.frame.right, info.frame.bottom);
    if (!bitmap) {
        DeleteDC(memory);
        return E_OUTOFMEMORY;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A new bitmap's contents are undefined, so it is painted white before the frames are drawn.
    PatBlt(memory, 0, 0, info.frame.right, info.frame.bottom, WHITENESS);
    // FrameItems takes no device context, so the global one is exchanged for the memory context
    // during the call. It must be put back before anything else draws.
    HDC saved = gDC;
    gDC = memory;
    mParcel->FrameItems(0, 0);
    gDC = saved;
    // The bitmap has to be out of the context before the context is deleted, and before the
    // receiver gets it, since a bitmap can be selected into only one context at a time.
    SelectObject(memory, old);
    DeleteDC(memory);
    medium->tymed = TYMED_GDI;
    medium->hBitmap = bitmap;
    return S_OK;
}

HRESULT CDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    // Only the content aspect is offered, not icons or thumbnails. The medium has been cleared by
    // now, so a refusal leaves the caller nothing to release.
    if (format->dwAspect != DVASPECT_CONTENT || !mParcel) return DV_E_FORMATETC;
    if (format->tymed & TYMED_HGLOBAL) {
        HRESULT hr = GetGlobal(format, medium, format->lindex < 0 ? 0 : format->lindex);
        // A format that cannot be had as a block falls through to the bitmap and stream cases
        // below; success or lack of memory ends the call here.
        if (hr != DV_E_FORMATETC) return hr;
    }
    if (format->cfFormat == CF_BITMAP && (format->tymed & TYMED_GDI)) return GetFramesBitmap(medium);
    if (format->cfFormat == gFileContents && (format->tymed & TYMED_ISTREAM)) {
        int32_t item = format->lindex <= 0 ? 0 : format->lindex;
        // Asked before dtCreateCFile, because making the file may be costly and a shortcut is
        // given as a block instead.
        if (!StreamsItsFile(mParcel, item)) return DV_E_FORMATETC;
        TQHandle work = TQNewHandle(0);
        if (!work) return E_OUTOFMEMORY;
        int rc = mParcel->GetData(item, work, dtCreateCFile);
        // The handle carries only a reference. TakeParcelFile makes the file ours, so the working
        // handle can go, while each failure below has to dispose of the file.
        CFile* file = rc == 0 ? TakeParcelFile(ParcelFileRefOf(work)) : nullptr;
        TQDispose(&work);
        if (!file) return DV_E_FORMATETC;
        if (file->Open(fsRead, shareReadWrite) != 0) {
            file->Dispose();
            return DV_E_FORMATETC;
        }
        // From here the stream owns the open file, closing and disposing of it when its last
        // reference goes. The receiver gets the stream's reference through the medium.
        auto* stream = new (std::nothrow) CIStreamOnCFile(file);
        if (!stream) {
            file->Dispose();
            return E_OUTOFMEMORY;
        }
        medium->tymed = TYMED_ISTREAM;
        medium->pstm = stream;
        return S_OK;
    }
    return DV_E_FORMATETC;
}

// Data is handed over only in media made here, not written into one that the caller supplies.
HRESULT CDataObject::GetDataHere(const FORMATETC*, STGMEDIUM*) { return DV_E_FORMATETC; }

HRESULT CDataObject::QueryGetData(const FORMATETC* format) {
    // Answers from queries with a zero handle, so no data is made. The formats and types below
    // have to match the branches of GetGlobal, or a receiver is promised something GetData
    // refuses.
    if (!format || format->dwAspect != DVASPECT_CONTENT || !mParcel) return DV_E_FORMATETC;
    UINT f = format->cfFormat;
    if (format->tymed & TYMED_HGLOBAL) {
        int32_t item = format->lindex < 0 ? 0 : format->lindex;
        // Pairs each format with the parcel type that stands for it. itemZero marks the one asked
        // of item 0 whatever index the caller gave.
        const struct {
            UINT format;
            int32_t type;
            bool itemZero;
        } order[] = {
            {gQVParcelFormat, dtTQStyledText, false}, {gFileGroupDescriptor, dtGenericFileInfo, false},
            {CF_DIB, dtMSWDIB, false},                {gCFRTF, dtRTF, false},
            {gPNG, dtPNG, false},                     {HtmlTransferFormat(), dtHTML, false},
            {gURL, dtURL, false},                     {gFileContents, dtFileContents, true},
        };
        if (f == CF_TEXT) return TextTypeOf(mParcel, item) ? S_OK : DV_E_FORMATETC;
        for (const auto& o : order)
            if (f == o.format) return ParcelHas(mParcel, o.itemZero ? 0 : item, o.type) ? S_OK : DV_E_FORMATETC;
        // The descriptor is built from the object itself, so it can be had from every object that
        // still has a parcel.
        if (f == gQVDescriptor) return S_OK;
        if (int32_t type = CFTypeToDropDataType(f)) return ParcelHas(mParcel, item, type) ? S_OK : DV_E_FORMATETC;
        return DV_E_FORMATETC;
    }
    if ((format->tymed & TYMED_ISTREAM) && f == gFileContents)
        return StreamsItsFile(mParcel, 0) ? S_OK : DV_E_FORMATETC;
    return DV_E_FORMATETC;
}

HRESULT CDataObject::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC* out) {
    // OLE expects the target device to be cleared even when the method is not supported, since
    // callers may look at it regardless of the result.
    if (out) out->ptd = nullptr;
    return E_NOTIMPL;
}

HRESULT CDataObject::SetData(const FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT CDataObject::EnumFormatEtc(DWORD direction, std::vector<FORMATETC>* formats) {
    // Only reading is offered, in keeping with SetData, so there is nothing to list for the other
    // direction.
    if (direction == DATADIR_SET) return E_NOTIMPL;
    if (direction != DATADIR_GET || !formats) return E_INVALIDARG;
    formats->clear();
    auto add = [&](UINT f, DWORD tymed) { formats->push_back(FORMATETC{f, nullptr, DVASPECT_CONTENT, -1, tymed}); };
    // Item 0 speaks for the whole parcel. Receivers commonly take the first format they know, so
    // styled text stands before plain text. The descriptor is not listed; COleSrcParcel asks for
    // it directly.
    if (ParcelHas(mParcel, 0, dtTQStyledText)) add(gQVParcelFormat, TYMED_HGLOBAL);
    if (TextTypeOf(mParcel, 0)) add(CF_TEXT, TYMED_HGLOBAL);
    if (ParcelHas(mParcel, 0, dtRTF)) add(gCFRTF, TYMED_HGLOBAL);
    if (ParcelHas(mParcel, 0, dtHTML)) add(HtmlTransferFormat(), TYMED_HGLOBAL);
    if (ParcelHas(mParcel, 0, dtURL)) add(gURL, TYMED_HGLOBAL);
    if (ParcelHas(mParcel, 0, dtPNG)) add(gPNG, TYMED_HGLOBAL);
    if (ParcelHas(mParcel, 0, dtMSWDIB)) add(CF_DIB, TYMED_HGLOBAL);
    if (ParcelHas(mParcel, 0, dtGenericFileInfo)) {
        // A shortcut's file is offered where it is: as a block.
        add(gFileContents, ParcelHas(mParcel, 0, dtFileContents) ? TYMED_HGLOBAL : TYMED_ISTREAM);
        // Listed together with the contents, because the descriptor supplies the file's name and a
        // receiver needs both to make the file.
        add(gFileGroupDescriptor, TYMED_HGLOBAL);
    }
    return S_OK;
}

// ---- COleSrcParcel ----

COleSrcParcel::COleSrcParcel(IDataObject* data) : mData(data) {
    if (!mData) {
        mItemCount = 0;
        return;
    }
    // Matched by the Release in the destructor, so the data object outlives this parcel. A null
    // object makes a parcel of no items whose GetData answers kParcelNoSuchKind.
    mData->AddRef();
    FORMATETC fe{gQVDescriptor, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (gQVDescriptor && SUCCEEDED(mData->GetData(&fe, &medium)) && medium.tymed == TYMED_HGLOBAL) {
        const auto* p = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
        // The block may come from another program, so its size is tested before the four words are
        // read. Our own block is a byte longer than 16, which is why this is a minimum.
        if (p && GlobalSize(medium.hGlobal) >= 16) {
            if (GetLE32(p) == 0) mItemCount = static_cast<int32_t>(GetLE32(p + 4));
            // Our own data only when the token names a live data object of this
            // process, and that object is the one we are reading.
            uint32_t token = GetLE32(p + 12);
            CDataObject* own = CDataObject::FromToken(token);
            // The window, a live token and the object's identity must all agree. A descriptor
            // copied from another object may hold a live token, but that object's pointer differs
            // from mData, so it is not taken as the source.
            if (GetLE32(p + 8) == WindowWord(ghMainWindow) && own && static_cast<IDataObject*>(own) == mData)
                mSourceToken = token;
        }
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        // The count comes from the data: 0xFFFFFFFF reads as -1 and is treated as no items.
        if (mItemCount < 0) mItemCount = 0;
        return;
    }
    // Releases what the first request may have left, since the same medium is filled again below.
    ReleaseStgMedium(&medium);
    fe = FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    if (SUCCEEDED(mData->GetData(&fe, &medium)) && medium.tymed == TYMED_HGLOBAL) {
        // Without a descriptor the data may be a list of dropped files. The index 0xFFFFFFFF asks
        // for the number of files, and each counts as one item.
        mItemCount = static_cast<int32_t>(DragQueryFileA(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0));
    }
    ReleaseStgMedium(&medium);
}

COleSrcParcel::~COleSrcParcel() {
    if (mData) mData->Release();
}

// Finds the parcel behind our own data object anew on each call, so no parcel pointer is kept
// here. The data object still owns the result; callers must not dispose of it. Null means that the
// data is not ours.
CParcel* COleSrcParcel::SourceParcel() const {
    if (!mSourceToken) return nullptr;
    CDataObject* own = CDataObject::FromToken(mSourceToken);
    return own ? own->Parcel() : nullptr;
}

int COleSrcParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    // Cleared first, so a caller that overlooks the error reads zeros and not old values.
    if (info) *info = tParcelItemInfo{};
    CParcel* source = SourceParcel();
    return source ? source->GetItemInfo(item, info) : kParcelNoSuchKind;
}

int COleSrcParcel::GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info) {
    if (info) *info = tParcelItemInfo{};
    CParcel* source = SourceParcel();
    return source ? source->GetItemTypeInfo(item, typeIndex, info) : kParcelNoSuchKind;
}

void COleSrcParcel::FrameItems(int32_t dx, int32_t dy) {
    // Frames are known only for our own parcels; data from another program draws nothing.
    if (CParcel* source = SourceParcel()) source->FrameItems(dx, dy);
}

void COleSrcParcel::InvertFrameItems(POINT at) {
    CParcel* source = SourceParcel();
    if (!source) return;
    if (!gDC) return;
    // R2_NOT inverts what is on the screen, so a second call with the same point removes the
    // frames again. The old mode is put back for other drawing.
    int old = SetROP2(gDC, R2_NOT);
    // The frames move by the distance from where the drag began: a start at (100, 50) and a point
    // at (130, 45) shift them by (30, -5).
    source->FrameItems(at.x - gDragSrcPoint.x, at.y - gDragSrcPoint.y);
    SetROP2(gDC, old);
}

int COleSrcParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (!mData) return kParcelNoSuchKind;
    // Our own parcel is asked first and directly, which avoids a round through clipboard formats.
    // If it lacks the type, the formats below still get their turn.
    if (CParcel* source = SourceParcel()) {
        if (source->GetData(item, handle, type) == 0) return 0;
    }
    switch (type) {
        case dtCFile: return GetDroppedFile(item, handle);
        case dtText:
        // Both text types come from CF_TEXT; GetClipboardFormatData makes the line ends bare for
        // dtText.
        case dtPCText: return GetClipboardFormatData(item, handle, type, CF_TEXT);
        case dtMacPICT:
        case dtMacCICN:
        case dtMSWDIB: {
            int rc = GetClipboardFormatData(item, handle, type, CF_DIB);
            if (rc != 0 && type == dtMSWDIB) rc = GetClipboardFormatData(item, handle, type, CF_METAFILEPICT);
            return rc;
        }
        case dtRTF: {
            int rc = GetClipboardFormatData(item, handle, type, gCFRTF);
            if (rc == 0) return rc;
            // Another program's HTML, as the RTF it becomes.
            const LONG index = (mItemCount > 1 && item > 0) ? item : -1;
            // A query only asks whether HTML is offered and does not convert it.
            if (!handle) {
                FORMATETC fe{RegisterClipboardFormatA(kHtmlClipboardFormat), nullptr, DVASPECT_CONTENT, index,
                             TYMED_HGLOBAL};
                return mData->QueryGetData(&fe) == S_OK ? 0 : rc;
            }
            std::string rtf;
            // When the HTML gives no RTF, the error of the first RTF request is returned, as if no
            // HTML had been tried.
            if (!RtfOfOfferedHtml(mData, index, &rtf)) return rc;
            return rtf.size() < 0xFFFFFFFFu && TQPtrToXHandle(rtf.data(), handle, uint32_t(rtf.size())) == 0
                       ? 0
                       : kParcelNoMemory;
        }
        case dtPNG: {
            // Other programs' pictures: a PNG as they name it, the program's
            // own, or a photograph (JPEG) as the PNG it becomes.
            int rc = GetClipboardFormatData(item, handle, type, gPNG);
            if (rc != 0) rc = GetClipboardFormatData(item, handle, type, DropDataTypeToCFType(type));
            if (rc != 0) rc = JpegAsPng(item, handle);
            return rc;
        }
        case dtTQStyledText: return GetClipboardFormatData(item, handle, type, gQVParcelFormat);
        case dtURL: {
            // A URL belongs to the data as a whole, so it is offered for item 0 and not repeated
            // for further items.
            if (item != 0) return kParcelNoSuchItem;
            int rc = GetClipboardFormatData(item, handle, type, gURL);
            if (rc != 0) rc = GetClipboardFormatData(item, handle, type, gNetscapeURL);
            return rc;
        }
        case dtURLName: {
            if (item != 0) return kParcelNoSuchItem;
            // Zero handles make these pure queries. The name is given only where one of the two
            // URL formats is present, because the descriptor it is read from also accompanies
            // ordinary files.
            if (GetClipboardFormatData(0, 0, dtURL, gURL) != 0 && GetClipboardFormatData(0, 0, dtURL, gNetscapeURL) != 0)
                return kParcelNoSuchKind;
            return GetURLName(handle);
        }
        default: return GetClipboardFormatData(item, handle, type, DropDataTypeToCFType(type));
    }
}

int COleSrcParcel::JpegAsPng(int32_t item, TQHandle handle) {
    const UINT jpegFormat = RegisterClipboardFormatA("JFIF");
    // Answers from the presence of the JPEG alone, so a query costs no conversion, and a later
    // request may still fail if the picture cannot be converted.
    if (!handle) return GetClipboardFormatData(item, 0, dtNull, jpegFormat);
    TQHandle jpeg = TQNewHandle(0);
    if (!jpeg) return kParcelNoMemory;
    int rc = GetClipboardFormatData(item, jpeg, dtNull, jpegFormat);
    TQHandle converted = 0;
    if (rc == 0) {
        if (TQGraphicsConvert(jpeg, kTQGraphicsJPEG, &converted, kTQGraphicsPNG, nullptr) == 0 && converted) {
            uint8_t state = 0;
            const void* p = TQLock(converted, &state);
            rc = (p && TQPtrToXHandle(p, handle, TQGetHandleSize(converted)) == 0) ? 0 : kParcelNoMemory;
            if (p) TQUnLock(converted, state);
        } else {
            rc = kParcelNoSuchKind;
        }
    }
    // Success and failure both pass here, so neither the JPEG nor the converted picture stays
    // behind.
    TQDispose(&converted);
    TQDispose(&jpeg);
    return rc;
}

int COleSrcParcel::GetClipboardFormatData(int32_t item, TQHandle handle, int32_t type, UINT format) {
    // Zero is a format that was not registered, so there is nothing to ask the data object for.
    if (!format) return kParcelNoSuchKind;
    // An index is given only for items after the first of several: item 2 of 3 asks for 2, while
    // item 0, or the item of a single one, asks for -1, the whole data.
    FORMATETC fe{format, nullptr, DVASPECT_CONTENT, (mItemCount > 1 && item > 0) ? item : -1,
                 format == CF_METAFILEPICT ? static_cast<DWORD>(TYMED_MFPICT) : static_cast<DWORD>(TYMED_HGLOBAL)};
    if (!handle) return mData->QueryGetData(&fe) == S_OK ? 0 : kParcelNoSuchKind;
    STGMEDIUM medium{};
    if (FAILED(mData->GetData(&fe, &medium))) return kParcelNoSuchKind;
    int rc = kParcelNoSuchKind;
    // The source decides what it returns, so the kind of medium is tested before hGlobal is read
    // from it.
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (type == dtMacPICT || type == dtMacCICN) {
            rc = MacPictureFromDIB(medium.hGlobal, handle, type);
        } else {
            TQHandle data = HandleToTQHand(medium.hGlobal, type);
            if (data) {
                // CF_TEXT has CR LF line ends while dtText has bare ones. Other formats, and
                // dtPCText, are passed on as they came.
                if (type == dtText && format == CF_TEXT) ConvertLineEnds(data, false);
                uint8_t state = 0;
                const void* p = TQLock(data, &state);
                rc = (p && TQPtrToXHandle(p, handle, TQGetHandleSize(data)) == 0) ? 0 : kParcelNoMemory;
                if (p) TQUnLock(data, state);
                TQDispose(&data);
            } else {
                rc = kParcelNoMemory;
            }
        }
    }
    // A metafile picture has no player here: no bitmap comes of it.
    ReleaseStgMedium(&medium);
    return rc;
}

int COleSrcParcel::MacPictureFromDIB(HGLOBAL block, TQHandle handle, int32_t type) {
    // The DIB made a bitmap, written as a Mac picture or colour icon.
    const void* dib = GlobalLock(block);
    if (!dib) return kParcelNoSuchKind;
    // A screen context is borrowed only when there is no current one, and only a borrowed one is
    // released below; gDC belongs to others.
    HDC screen = gDC ? nullptr : GetDC(nullptr);
    // The block's size goes along with the pointer, as the picture's own header is another
    // program's data.
    HBITMAP bitmap = DIBToBmp(gDC ? gDC : screen, dib, GlobalSize(block));
    if (screen) ReleaseDC(nullptr, screen);
    GlobalUnlock(block);
    if (!bitmap) return kParcelNoSuchKind;
    TQHandle made = type == dtMacPICT ? BmpToMacPict(bitmap, nullptr) : BmpToMacCIcon(bitmap, nullptr);
    // Both converters leave the bitmap to this method, and it is no longer needed once the handle
    // is made.
    DeleteObject(bitmap);
    if (!made) return kParcelNoSuchKind;
    uint8_t state = 0;
    const void* p = TQLock(made, &state);
    const int rc = p && TQPtrToXHandle(p, handle, TQGetHandleSize(made)) == 0 ? 0 : kParcelNoMemory;
    if (p) TQUnLock(made, state);
    TQDispose(&made);
    return rc;
}

int COleSrcParcel::GetDroppedFile(int32_t item, TQHandle handle) {
    FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // A query tests whether files are offered at all; whether this item exists is found out only
    // when a handle is given.
    if (!handle) return mData->QueryGetData(&fe) == S_OK ? 0 : kParcelNoSuchKind;
    STGMEDIUM medium{};
    if (FAILED(mData->GetData(&fe, &medium)) || medium.tymed != TYMED_HGLOBAL) {
        ReleaseStgMedium(&medium);
        return kParcelNoSuchKind;
    }
    UINT count = DragQueryFileA(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0);
    char path[300] = {};
    UINT length = item >= 0 && static_cast<UINT>(item) < count
                      ? DragQueryFileA(medium.hGlobal, static_cast<UINT>(item), path, sizeof path)
                      : 0;
    // Kept apart from the length, so that an index outside the list gives kParcelNoSuchItem and an
    // unusable path kParcelNoSuchKind. With 2 files, items 0 and 1 are in range.
    bool inRange = item >= 0 && static_cast<UINT>(item) < count;
    ReleaseStgMedium(&medium);
    if (!inRange) return kParcelNoSuchItem;
    if (length == 0 || path[0] == 0) return kParcelNoSuchKind;
    // If the caller's handle already refers to a file object, that object is pointed at the path
    // and stays where it is. Otherwise a new one is made and its reference put into the handle.
    CFile* file = PeekParcelFile(ParcelFileRefOf(handle));
    if (file) return file->IByPath(path);
    file = CFile::NewDiskFile();
    if (!file) return kFileNoMemory;
    int rc = file->IByPath(path);
    uint32_t ref = ParcelFileRef(file);
    if (rc == 0 && PutParcelFileRef(handle, ref)) return 0;
    // A file object nobody will take is not left behind.
    TakeParcelFile(ref);
    file->Dispose();
    return rc != 0 ? rc : kParcelNoMemory;
}

int COleSrcParcel::GetURLName(TQHandle handle) {
    // The caller has already made sure that a URL is present, so a query needs no more. The name
    // itself is looked for only when it is to be written.
    if (!handle) return 0;
    FORMATETC fe{gFileGroupDescriptor, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(mData->GetData(&fe, &medium)) || medium.tymed != TYMED_HGLOBAL) {
        ReleaseStgMedium(&medium);
        return kParcelNoSuchKind;
    }
    int rc = kParcelNoSuchKind;
    size_t size = GlobalSize(medium.hGlobal);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
    // The block starts with a 4-byte count, so the first entry's name lies its own offset past
    // that. Only this first name is read.
    constexpr size_t kFirstName = 4 + kFileDescriptorNameOffset;
    // Only within the block: a name without its end stops at the block's end.
    if (p && size > kFirstName) {
        // The search for the ending zero stops after 260 characters or at the end of the block,
        // whichever comes first. If 10 bytes remain after the name's start, at most 10 are read.
        size_t len = strnlen(reinterpret_cast<const char*>(p + kFirstName), std::min<size_t>(size - kFirstName, 260));
        rc = TQPtrToXHandle(p + kFirstName, handle, static_cast<uint32_t>(len)) == 0 ? 0 : kParcelNoMemory;
    }
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return rc;
}

// ---- CIStreamOnCFile ----

CIStreamOnCFile::CIStreamOnCFile(CFile* file) : mFile(file) {}

CIStreamOnCFile::~CIStreamOnCFile() {
    if (mFile) {
        // The stream was given the file for good, so it closes it if still open and then disposes
        // of it.
        if (mFile->IsOpen()) mFile->Close();
        mFile->Dispose();
    }
}

ULONG CIStreamOnCFile::AddRef() { return ++mRefs; }

ULONG CIStreamOnCFile::Release() {
    // As in CDataObject, the count is held in a local so that it can be returned after the object
    // is gone.
    ULONG n = --mRefs;
    if (n == 0) delete this;
    return n;
}

HRESULT CIStreamOnCFile::Read(void* buffer, ULONG count, ULONG* read) {
    // The file's count is signed, so the top bit is masked off to keep it from turning negative. n
    // goes in as the number wanted and comes back as the number read.
    LONG n = static_cast<LONG>(count & 0x7FFFFFFFu);
    tFileErrors err = mFile ? mFile->Read(buffer, &n) : kFileNotOpen;
    // The end of the file is no error for a stream: the call succeeds and the smaller count tells
    // the reader. CopyTo depends on this to stop.
    if (err != 0 && err != kFileEOF) return STG_E_READFAULT;
    if (read) *read = static_cast<ULONG>(std::max<LONG>(n, 0));
    return S_OK;
}

HRESULT CIStreamOnCFile::CopyTo(IStream* destination, uint64_t count, uint64_t* read, uint64_t* written) {
    // A count with all bits set means up to the end of the stream. Other counts that need more
    // than 32 bits are refused before anything is read, and *read and *written are then left
    // alone.
    if ((count >> 32) != 0 && count != ~uint64_t{0}) return STG_E_INSUFFICIENTMEMORY;
    constexpr ULONG kChunk = 10240;
    std::vector<uint8_t> buffer(kChunk);
    uint64_t totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    while (totalRead < count) {
        // The last piece is cut to what remains: a count of 25000 is read as 10240, 10240 and 4520
        // bytes.
        ULONG want = static_cast<ULONG>(std::min<uint64_t>(kChunk, count - totalRead));
        ULONG got = 0;
        hr = Read(buffer.data(), want, &got);
        // No bytes without an error is the end of the file, so a source shorter than the count
        // still ends in success, with the totals showing how much there was.
        if (FAILED(hr) || got == 0) break;
        totalRead += got;
        ULONG put = 0;
        hr = destination ? destination->Write(buffer.data(), got, &put) : E_INVALIDARG;
        totalWritten += put;
        if (FAILED(hr)) break;
        // A destination may report success and still take fewer bytes. Going on would leave a gap
        // in the copy, so this ends it as a write fault.
        if (put < got) {
            hr = STG_E_WRITEFAULT;
            break;
        }
    }
    // The totals are given after a failure as well, so the caller can tell how far the copy got.
    // Bytes read may exceed bytes written by part of one piece.
    if (read) *read = totalRead;
    if (written) *written = totalWritten;
    return hr;
}
