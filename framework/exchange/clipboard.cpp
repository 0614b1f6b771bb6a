// The clipboard object over the OLE clipboard of the platform.
#include "framework/exchange/clipboard.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/htmlrtf.h"
#include "framework/exchange/parcelclip.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/windows/win.h"
#include "platform/clipboard.h"
#include "platform/clipboard_ole.h"

CParcelClipboard* gpClipboard = nullptr;

namespace {

// The window procedure's hooks are plain function pointers without an object, so this one goes
// through gpClipboard and answers 0 (no type) while that is null.
int32_t HookWinCBToDropData(UINT format) { return gpClipboard ? gpClipboard->WinCBToDropData(format) : 0; }
int HookRenderType(int type) { return CParcelClipboard::RenderType(type); }
void HookRenderAllTypes() { CParcelClipboard::RenderAllTypes(); }

// A medium of the format from the clipboard's data, or false.
bool Fetch(IDataObject* data, UINT format, DWORD tymed, STGMEDIUM* medium) {
    // The index -1 asks for the whole content rather than one item. On true the caller owns the
    // medium and must call ReleaseStgMedium; on false there is nothing to release.
    FORMATETC fe{format, nullptr, DVASPECT_CONTENT, -1, tymed};
    *medium = STGMEDIUM{};
    if (FAILED(data->GetData(&fe, medium))) return false;
    // A source may answer with another kind of medium than the one asked for; it is released here
    // because callers read hGlobal without checking.
    if (medium->tymed != tymed) {
        ReleaseStgMedium(medium);
        return false;
    }
    return true;
}

bool Offered(IDataObject* data, UINT format, DWORD tymed) {
    FORMATETC fe{format, nullptr, DVASPECT_CONTENT, -1, tymed};
    // Compared with S_OK because S_FALSE, which also counts as success, would pass a SUCCEEDED
    // test.
    return data->QueryGetData(&fe) == S_OK;
}

// Returns a counted reference that the caller must release, or null when OLE is not initialised or
// the clipboard cannot be opened.
IDataObject* Clipboard() {
    if (!gOleInited) return nullptr;
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data))) return nullptr;
    return data;
}

}  // namespace

// The format other programs' JPEG pictures come in under.
static UINT JpegFormat() { return RegisterClipboardFormatA("JFIF"); }
// The format other programs' HTML comes in under (read as RTF).
static UINT HtmlFormat() { return RegisterClipboardFormatA(kHtmlClipboardFormat); }

// The item number becomes the format's lindex: GetParcel passes -1 for the whole content. The HTML
// is read up to its first zero byte, or to the end of the block when it has none, so an
// unterminated block is not overrun.
bool RtfOfOfferedHtml(IDataObject* data, LONG item, std::string* rtf) {
    FORMATETC fe{HtmlFormat(), nullptr, DVASPECT_CONTENT, item, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&fe, &medium))) return false;
    bool ok = false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        const size_t size = GlobalSize(medium.hGlobal);
        if (const auto* p = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
            ok = HtmlToRtf(std::string_view(p, strnlen(p, size)), rtf);
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    return ok;
}

bool IsImageFormat(int32_t type) { return type == dtMSWDIB || type == dtMacPICT || type == dtPNG || type == dtQVGif; }

// GlobalSize may be larger than what the source stored, so text is cut at its first zero byte: a
// 16-byte block starting with "abc" and a zero gives 3 bytes. Binary types keep the whole block,
// including any padding at its end.
TQHandle HandleToTQHand(HGLOBAL block, int32_t type) {
    size_t size = GlobalSize(block);
    const auto* p = static_cast<const char*>(GlobalLock(block));
    if (!p) return 0;
    if (type == dtText || type == dtPCText || type == dtRTF || type == dtURL || type == dtURLName)
        size = strnlen(p, size);  // never past the block
    TQHandle h = 0;
    if (size <= 0xFFFFFFFFu) TQPtrToHandle(p, &h, static_cast<uint32_t>(size));
    GlobalUnlock(block);
    return h;
}

// The result is built in a separate string and written back in one step at the end, so an early
// failure leaves the handle as it was.
bool ConvertLineEnds(TQHandle text, bool toCRLF) {
    uint32_t size = TQGetHandleSize(text);
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(text, &state));
    // An empty handle may lock to null; only a null pointer with a nonzero size is a failure.
    if (!p && size) return false;
    std::string out;
    out.reserve(toCRLF ? size + size / 8 : size);
    // The line-end copy works on pieces of at most 65535 bytes; a piece never
    // ends in a CR whose LF is in the next one.
    const auto* bytes = reinterpret_cast<const uint8_t*>(p);
    std::vector<uint8_t> piece(0xFFFF);
    for (uint32_t i = 0; i < size;) {
        auto length = static_cast<uint16_t>(std::min<uint32_t>(size - i, 0xFFFF));
        // With 70000 bytes the first piece is 65535 long, or 65534 when byte 65534 is a CR; that
        // CR then opens the next piece together with its LF. Only a full piece can be shortened,
        // so the length cannot reach 0.
        if (i + length < size && bytes[i + length - 1] == '\r') --length;
        // Passed in as the room in piece and returned as the bytes written. CR LF output can be
        // longer than its input, so i advances by the count the call returns, not by length.
        uint16_t written = 0xFFFF;
        i += CharsetCopyLines(bytes + i, length, piece.data(), &written, toCRLF ? kEOLCRLF : kEOLCR, nullptr);
        out.append(reinterpret_cast<const char*>(piece.data()), written);
    }
    // The lock must be given back before the handle is resized below.
    if (p) TQUnLock(text, state);
    if (out.size() > 0xFFFFFFFFu) return false;
    return TQPtrToXHandle(out.data(), text, static_cast<uint32_t>(out.size())) == 0;
}

// Registered formats get their numbers from the system at run time, which is why the table is
// filled here and not as a constant.
CParcelClipboard::CParcelClipboard() {
    mRTF = RegisterClipboardFormatA("Rich Text Format");
    mURL = RegisterClipboardFormatA("UniformResourceLocator");
    mParcelFormat = RegisterClipboardFormatA("Quenvar Parcel Format");
    mGIF = RegisterClipboardFormatA("Graphics Interchange Format");
    mPNG = RegisterClipboardFormatA("Portable Network Graphics");
    // The row order is the order in which EnumerateAvailableFormats reports types, so moving a row
    // changes what callers see first.
    const tWinClipFormat table[kWinClipFormatCount] = {
        {mParcelFormat, TYMED_HGLOBAL, dtTQStyledText}, {mPNG, TYMED_HGLOBAL, dtPNG},
        {mGIF, TYMED_HGLOBAL, dtQVGif},                 {CF_DIB, TYMED_HGLOBAL, dtMSWDIB},
        {mURL, TYMED_HGLOBAL, dtURL},                   {mRTF, TYMED_HGLOBAL, dtRTF},
        {CF_METAFILEPICT, TYMED_MFPICT, dtMSWDIB},      {CF_TEXT, TYMED_HGLOBAL, dtPCText},
    };
    std::memcpy(mTable, table, sizeof mTable);
    gpWinCBToDropData = HookWinCBToDropData;
    gpRenderType = HookRenderType;
    gpRenderAllTypes = HookRenderAllTypes;
}

// The clipboard is rendered first, while the program can still supply the data. A hook that has
// since been pointed at another function is left alone.
CParcelClipboard::~CParcelClipboard() {
    RenderAllTypes();
    if (mParcel) mParcel->Dispose();
    if (gpWinCBToDropData == HookWinCBToDropData) gpWinCBToDropData = nullptr;
    if (gpRenderType == HookRenderType) gpRenderType = nullptr;
    if (gpRenderAllTypes == HookRenderAllTypes) gpRenderAllTypes = nullptr;
}

// Not the exact inverse of WinCBToDropData: dtText and dtPCText both become CF_TEXT, which maps
// back to dtPCText. The result 0 means the type has no clipboard format, and GetParcel and
// FormatAvailable then give up at once.
UINT CParcelClipboard::DropDataToWinCB(int32_t type) const {
    switch (type) {
        case dtText:
        case dtPCText: return CF_TEXT;
        case dtMSWDIB: return CF_DIB;
        case dtRTF: return mRTF;
        case dtTQStyledText: return mParcelFormat;
        case dtURL: return mURL;
        case dtQVGif: return mGIF;
        case dtPNG: return mPNG;
        default: return 0;
    }
}

int32_t CParcelClipboard::WinCBToDropData(UINT format) const {
    // RegisterClipboardFormatA returns 0 on failure, so without this test format 0 would match a
    // member whose registration failed.
    if (format == 0) return 0;
    if (format == CF_TEXT) return dtPCText;
    if (format == CF_METAFILEPICT || format == CF_DIB) return dtMSWDIB;
    if (format == mParcelFormat) return dtTQStyledText;
    if (format == mRTF) return dtRTF;
    if (format == mURL) return dtURL;
    if (format == mGIF) return dtQVGif;
    if (format == mPNG) return dtPNG;
    return 0;
}

// OleFlushClipboard makes the data object deliver its formats and then lets go of it, so the data
// outlives the program.
int CParcelClipboard::RenderAllTypes() {
    if (!gOleInited) return -1;
    return SUCCEEDED(OleFlushClipboard()) ? 0 : -1;
}

int CParcelClipboard::SetParcel(CParcel** parcel) {
    if (mParcel) {
        mParcel->Dispose();
        mParcel = nullptr;
    }
    CParcel* taken = TakeParcel(parcel);
    if (!taken) return -1;
    // The parcel has already been taken from the caller, so a failure from here on must dispose of
    // it rather than hand it back.
    if (!gOleInited) {
        taken->Dispose();
        return -1;
    }
    // When the nothrow allocation fails the constructor does not run, so taken still belongs to
    // this method.
    auto* data = new (std::nothrow) CDataObject(&taken);
    if (!data) {
        if (taken) taken->Dispose();
        return -1;
    }
    HRESULT hr = OleSetClipboard(data);
    data->Release();  // the clipboard holds its own reference when it took the object
    return SUCCEEDED(hr) ? 0 : -1;
}

// Tries the type's own format first, then a related one: HTML for dtRTF, JPEG for dtPNG, and the
// bitmap for dtPNG or dtQVGif. The choice falls on the first format that can be fetched; if
// copying or converting it then fails, the later ones are not tried and the result is null.
CParcel* CParcelClipboard::GetParcel(int32_t type) {
    UINT format = DropDataToWinCB(type);
    if (!format) return nullptr;
    IDataObject* data = Clipboard();
    if (!data) return nullptr;
    CParcel* result = nullptr;
    STGMEDIUM medium{};
    if (Fetch(data, format, TYMED_HGLOBAL, &medium)) {
        TQHandle h = HandleToTQHand(medium.hGlobal, type);
        ReleaseStgMedium(&medium);
        // dtText gets CR line ends, while dtPCText keeps those of the clipboard. The test of h
        // below relies on TQDispose clearing it.
        if (h && type == dtText && format == CF_TEXT && !ConvertLineEnds(h, false)) TQDispose(&h);
        if (h) {
            result = new CClipParcel(&h, type);
            TQDispose(&h);
        }
    } else if (std::string rtf; type == dtRTF && RtfOfOfferedHtml(data, -1, &rtf)) {
        // A browser's or word processor's HTML: the styled text as RTF.
        TQHandle h = 0;
        if (rtf.size() < 0xFFFFFFFFu && TQPtrToHandle(rtf.data(), &h, uint32_t(rtf.size())) == 0 && h)
            result = new CClipParcel(&h, type);
        TQDispose(&h);
    } else if (type == dtPNG && Fetch(data, JpegFormat(), TYMED_HGLOBAL, &medium)) {
        // A photograph another program copied: the picture as a PNG.
        TQHandle jpeg = HandleToTQHand(medium.hGlobal, dtNull);
        // The copy was made with dtNull so that the whole block is kept; a text type would have
        // cut the JPEG at its first zero byte.
        ReleaseStgMedium(&medium);
        TQHandle converted = 0;
        if (jpeg && TQGraphicsConvert(jpeg, kTQGraphicsJPEG, &converted, kTQGraphicsPNG, nullptr) == 0 && converted)
            result = new CClipParcel(&converted, type);
        TQDispose(&converted);
        TQDispose(&jpeg);
    } else if ((type == dtQVGif || type == dtPNG)) {
        // The nested call fetches the clipboard object again for itself. It cannot recurse
        // further, since dtMSWDIB matches none of the conversion branches.
        if (CParcel* bitmap = GetParcel(dtMSWDIB)) {
            TQHandle bmp = TQNewHandle(0);
            if (bmp && bitmap->GetData(0, bmp, dtMSWDIB) == 0) {
                // The clipboard's bitmap has no file header; the reader wants one.
                GenerateOrStripPlatformNativeImageHeader(bmp, dtMSWDIB, 1);
                TQHandle converted = 0;
                tTQGraphicsFormat target = type == dtQVGif ? kTQGraphicsRleGIF : kTQGraphicsPNG;
                if (TQGraphicsConvert(bmp, kTQGraphicsBMP, &converted, target, nullptr) == 0 && converted) {
                    result = new CClipParcel(&converted, type);
                }
                TQDispose(&converted);
            }
            TQDispose(&bmp);
            bitmap->Dispose();
        }
    }
    // A metafile picture (type 10) has no player here: nothing to paste from it.
    data->Release();
    return result;
}

// Only asks what is offered and fetches nothing, so GetParcel can still return null after a 1 when
// the fetch or the conversion fails.
int CParcelClipboard::FormatAvailable(int32_t type) {
    UINT format = DropDataToWinCB(type);
    if (!format) return 0;
    IDataObject* data = Clipboard();
    if (!data) return 0;
    int available = 0;
    if (type == dtQVGif || type == dtPNG) {
        // A clipboard holding just a JPEG gives 1 for dtPNG and 0 for dtQVGif, because GetParcel
        // converts a JPEG to PNG only.
        available = Offered(data, format, TYMED_HGLOBAL) || Offered(data, CF_DIB, TYMED_HGLOBAL) ||
                    Offered(data, CF_METAFILEPICT, TYMED_MFPICT) ||
                    (type == dtPNG && Offered(data, JpegFormat(), TYMED_HGLOBAL));
    } else {
        available = Offered(data, format, TYMED_HGLOBAL) ||
                    (type == dtMSWDIB && Offered(data, CF_METAFILEPICT, TYMED_MFPICT)) ||
                    (type == dtRTF && Offered(data, HtmlFormat(), TYMED_HGLOBAL));
    }
    data->Release();
    return available ? 1 : 0;
}

// One offered image format stands for the whole image group. With CF_DIB and CF_TEXT offered and
// room for 10, the types are dtPNG, dtQVGif, dtMSWDIB, dtMacPICT and dtPCText; with room for 3,
// the list ends after dtMSWDIB.
int CParcelClipboard::EnumerateAvailableFormats(int32_t* count, int32_t* types) {
    int32_t capacity = count ? *count : 1;
    // The first entry is 0 even when nothing is found, so a caller that reads only types[0] gets
    // no stale value.
    if (types && capacity > 0) types[0] = 0;
    IDataObject* data = Clipboard();
    if (!data) {
        if (count) *count = 0;
        return -1;
    }
    int32_t reported = 0;
    bool imagesDone = false;
    // Types beyond the capacity are dropped silently. With a null types the entries are still
    // counted, up to the capacity.
    auto report = [&](int32_t type) {
        if (reported >= capacity) return;
        if (types) types[reported] = type;
        ++reported;
    };
    // A JPEG is offered as the PNG it becomes.
    const bool jpeg = Offered(data, JpegFormat(), TYMED_HGLOBAL);
    // HTML as the RTF it becomes.
    const bool html = Offered(data, HtmlFormat(), TYMED_HGLOBAL);
    for (const tWinClipFormat& row : mTable) {
        if (reported >= capacity) break;
        // A row also counts when the JPEG or HTML that converts to its type is offered. RTF and
        // HTML together still give dtRTF once, as both lead to the same row.
        if (!Offered(data, row.format, row.tymed) && !(jpeg && row.type == dtPNG) && !(html && row.type == dtRTF))
            continue;
        if (!IsImageFormat(row.type)) {
            report(row.type);
        } else if (!imagesDone) {
            // Without this flag a clipboard offering both PNG and CF_DIB would report the image
            // group twice.
            imagesDone = true;
            for (int32_t t : {dtPNG, dtQVGif, dtMSWDIB, dtMacPICT}) report(t);
        }
    }
    data->Release();
    if (count) *count = reported;
    return 0;
}
