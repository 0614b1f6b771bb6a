// URL texts and the files that stand for URLs.
#include "framework/exchange/urlfile.h"

#include <cstring>
#include <string_view>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"

int PutUrlNameIntoHandle(const char* text, int32_t length, TQHandle out) {
    if (!text || length <= 0) return TQPtrToXHandle("", out, 0);
    int32_t end = length;
    if (text[end - 1] == '/' || text[end - 1] == ':') --end;  // a final separator does not count
    int32_t start = end;
    while (start > 0 && text[start - 1] != '/' && text[start - 1] != ':') --start;
    // With no separator before the end the whole text is the name, a final separator included.
    if (start == 0) return TQPtrToXHandle(text, out, static_cast<uint32_t>(length));
    return TQPtrToXHandle(text + start, out, static_cast<uint32_t>(end - start));
}

int PutUrlPartIntoHandle(int32_t type, const char* text, int32_t length, TQHandle out) {
    if (!text || length <= 0 || (type != dtURL && type != dtURLName)) return kParcelNoSuchKind;
    const void* cr = std::memchr(text, '\r', static_cast<size_t>(length));
    if (!cr) return kParcelNoSuchKind;
    int32_t at = static_cast<int32_t>(static_cast<const char*>(cr) - text);
    const char* part = type == dtURL ? text : text + at + 1;
    int32_t partLength = type == dtURL ? at : length - at - 1;
    if (partLength <= 0) return kParcelNoSuchKind;
    return TQPtrToXHandle(part, out, static_cast<uint32_t>(partLength));
}

int PrependURLFileInfo(TQHandle handle) {
    uint32_t size = TQGetHandleSize(handle);
    if (size == 0) return -1;
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(handle, &state));
    if (!p) return -1;
    // The explicit length 3 keeps the NUL in the search set; built from the literal alone, the set
    // would end before it.
    bool unsafe = std::string_view(p, size).find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    TQUnLock(handle, state);
    if (unsafe) return -1;
    int rc = TQSetHandleSize(handle, size + kInternetShortcutPrefixLength);
    if (rc != 0) return rc;
    // The handle is unlocked for the resize and locked again, because the block may have moved;
    // the earlier pointer must not be used.
    auto* q = static_cast<char*>(TQLock(handle, &state));
    if (!q) return -1;
    // The text moves up inside the same block and the two ranges can overlap, so memcpy would not
    // do.
    std::memmove(q + kInternetShortcutPrefixLength, q, size);
    std::memcpy(q, kInternetShortcutPrefix, kInternetShortcutPrefixLength);
    TQUnLock(handle, state);
    return 0;
}

const char* AutoURLScheme(const char* text, uint32_t length) {
    std::string_view t(text ? text : "", text ? length : 0);
    auto starts = [&](std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; };
    if (t.find('@') != std::string_view::npos) return (starts("mailto:") || starts("zov://")) ? "" : "mailto:";
    if (starts("www")) return "http://";
    if (starts("ftp.")) return "ftp://";
    if (starts("nntp.")) return "nntp://";
    return "";
}

CAutoURLFile::CAutoURLFile(TQHandle text, CFile* file, int) : mText(text), mFile(file) {}

// The object owns both the text handle and the file object, and releases them whether or not the
// file was written.
CAutoURLFile::~CAutoURLFile() {
    TQDispose(&mText);
    if (mFile) mFile->Dispose();
}

unsigned long CAutoURLFile::Slice() {
    uint8_t state = 0;
    const auto* p = mFile && mText ? static_cast<const char*>(TQLock(mText, &state)) : nullptr;
    if (p) {
        if (mFile->Open(fsWrite, shareDenyAll) == 0) {
            uint32_t length = TQGetHandleSize(mText);
            const char* scheme = AutoURLScheme(p, length);
            LONG schemeLength = static_cast<LONG>(std::strlen(scheme));
            mFile->Write(scheme, schemeLength);
            mFile->Write(p, static_cast<LONG>(length));
            mFile->SetEOF(schemeLength + static_cast<LONG>(length));
            mFile->Close(1);
        }
        TQUnLock(mText, state);
    }
    // Runs on each path, a failed open included, so there is no second try. The object must come
    // from new, and no member may be used after this.
    delete this;
    return 0;
}
