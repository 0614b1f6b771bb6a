// Text scraps, the text parcel and the one-URL test.
#include "framework/exchange/clipboardscrap.h"

#include <cstring>
#include <new>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/urlfile.h"
#include "framework/graphics/drawing.h"

namespace {

// The handle's bytes as a string (empty when it cannot be locked).
std::string TextOf(TQHandle h, uint32_t length) {
    // The lock state goes back to TQUnLock with the handle, and the bytes are copied while the
    // lock is held, so callers work on a string of their own. The shorter of the asked length and
    // the handle's size is copied: 10 asked of a 6-byte handle gives 6 bytes.
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(h, &state));
    if (!p) return std::string();
    std::string s(p, std::min(length, TQGetHandleSize(h)));
    TQUnLock(h, state);
    return s;
}

// A size above 32 bits is refused before the cast, which would otherwise cut it to a smaller
// number and write part of the text as if it were whole.
bool PutBytes(TQHandle handle, const std::string& bytes) {
    return bytes.size() <= 0xFFFFFFFFu && TQPtrToXHandle(bytes.data(), handle, static_cast<uint32_t>(bytes.size())) == 0;
}

// Guards the casts to int32_t here and in the callers, which convert the size only after this test
// has passed. Empty text is never a URL.
bool IsOneURL(const std::string& text) {
    if (text.empty() || text.size() > 0x7FFFFFFF) return false;
    CTextURLDetector detector;
    return detector.IsOnlyURL(text.data(), static_cast<int32_t>(text.size())) != 0;
}

// The 90-byte file information record of a URL: type 'URL ', creator 'QVic',
// flags 0, the name (length-prefixed, 64 bytes), then lengths and times, all 0.
std::string URLFileInfo(const std::string& text) {
    // The record starts as zeros, so fields not written below stay 0. If no name can be made the
    // record still goes out, with a name length of 0.
    std::string record(kGenericFileInfoSize, '\0');
    uint32_t type = FourCC('U', 'R', 'L', ' ');
    uint32_t creator = FourCC('Q', 'V', 'i', 'c');
    std::memcpy(&record[0], &type, 4);
    std::memcpy(&record[4], &creator, 4);
    TQHandle name = TQNewHandle(0);
    if (name && PutUrlNameIntoHandle(text.data(), static_cast<int32_t>(text.size()), name) == 0) {
        std::string n = TextOf(name, TQGetHandleSize(name));
        // The length byte at offset 10 and the characters from offset 11 share a 64-byte field, so
        // at most 63 characters are stored. A name of 20 characters becomes 24 with the suffix:
        // byte 10 holds 24 and bytes 11 to 34 the text.
        if (n.size() < 62) {
            n += ".URL";
            if (n.size() > 63) n.resize(63);
            record[10] = static_cast<char>(n.size());
            std::memcpy(&record[11], n.data(), n.size());
        }
    }
    TQDispose(&name);
    return record;
}

}  // namespace

// ---- URL parts shared by the scraps ----

int CTextScrap::RenderURLPart(const char* text, size_t length, TQHandle handle, int32_t type) {
    // A null text counts as empty, whatever length is passed. The answers are 1 for had or
    // written, 0 for refused or failed, and -1 for a type not handled here, which the RenderPart
    // methods turn into 0.
    std::string t(text ? text : "", text ? length : 0);
    switch (type) {
        case dtURL:
            if (!IsOneURL(t)) return 0;
            return handle ? PutBytes(handle, t) : 1;
        case dtURLName:
            if (!IsOneURL(t)) return 0;
            return handle ? PutUrlNameIntoHandle(t.data(), static_cast<int32_t>(t.size()), handle) == 0 : 1;
        case dtGenericFileInfo:
            if (!IsOneURL(t)) return 0;
            return handle ? PutBytes(handle, URLFileInfo(t)) : 1;
        case dtCreateCFile: {
            if (!IsOneURL(t)) return 0;
            if (!handle) return 1;
            // The handle must already hold a 4-byte file reference. TakeParcelFile takes the file
            // out of it, so from here this code has to pass the file on or dispose of it.
            if (TQGetHandleSize(handle) != 4) return 0;
            CFile* file = TakeParcelFile(ParcelFileRefOf(handle));
            if (!file) return 0;
            TQHandle copy = 0;
            if (TQPtrToHandle(t.data(), &copy, static_cast<uint32_t>(t.size())) != 0) {
                file->Dispose();
                return 0;
            }
            // Writes the file on the next timer pass and then destroys itself.
            new (std::nothrow) CAutoURLFile(copy, file, 0);
            return 1;
        }
        case dtFileContents: {
            // A query is answered yes for whatever text there is, since contents need not be a
            // URL; a URL differs only in getting the text of PrependURLFileInfo in front.
            if (!handle) return 1;
            if (!PutBytes(handle, t)) return 0;
            if (!t.empty() && IsOneURL(t) && PrependURLFileInfo(handle) != 0) return 0;
            return 1;
        }
        default: return -1;
    }
}

// ---- CPlainTextScrap ----

CPlainTextScrap::CPlainTextScrap() {
    // This style holds for text that arrives through SetPartData, which brings none. The first
    // AppendRun replaces it.
    mStyle.fontID = 1;
    mStyle.face = 0;
    mStyle.size = gDefaultTextEditorFontSize;
    mStyle.colour = TQRGBColour{0, 0, 0, 0};
}

CPlainTextScrap::~CPlainTextScrap() { TQDispose(&mText); }

// The scrap has one style, that of the run which creates the handle; later runs add their text and
// their style is dropped. Bold "ab" followed by plain "cd" is kept as bold "abcd". mLength grows
// only after the bytes are in the handle, so the two stay in step when appending fails.
int32_t CPlainTextScrap::AppendRun(const char* text, int32_t length, TQTextStyle style) {
    if (length <= 0) return 0;
    if (!text) return -1;
    if (!mText) {
        mText = TQNewHandle(0);
        if (!mText) return -1;
        mStyle = style;
    }
    if (TQPtrAndHandle(text, mText, static_cast<uint32_t>(length)) != 0) return -1;
    mLength += static_cast<uint32_t>(length);
    return 1;
}

// Index 0 is the one run there is, and the result 0 says that no run follows, as in the styled
// scrap. The caller owns the copied handle.
int32_t CPlainTextScrap::RenderStyleRun(int32_t index, TQHandle* out, TQTextStyle* style) {
    if (!mText || index != 0 || !out) return -1;
    *out = TQCopyHandle(mText);
    if (!*out) return -1;
    if (style) *style = mStyle;
    return 0;
}

int32_t CPlainTextScrap::RenderAllRuns(CTextScrap* destination) {
    if (!mText || !destination) return 0;
    // The text is copied out first, so no lock on mText is held while the destination appends.
    std::string t = TextOf(mText, mLength);
    int32_t rc = destination->AppendRun(t.data(), static_cast<int32_t>(t.size()), mStyle);
    // A styled destination answers with the index of its new run, for example 3, which is reduced
    // to 1 here; 0 and negative results pass through unchanged.
    return rc > 0 ? 1 : rc;
}

int16_t CPlainTextScrap::SetPartData(TQHandle* data, int32_t type) {
    // A refusal leaves *data alone, so the caller still owns the handle. After acceptance the
    // caller's variable is 0 and the scrap disposes of the text.
    if (!data || !*data || (type != dtText && type != dtPCText)) return 1;
    TQDispose(&mText);
    mText = *data;
    *data = 0;
    mLength = TQGetHandleSize(mText);
    // CTextParcel reads this type when it is built from a scrap, so it has to name the kind of
    // text last taken.
    mScrapType = type;
    return 0;
}

int CPlainTextScrap::RenderPart(TQHandle handle, int32_t type) {
    if (!mText) return 0;
    if (type == dtText || type == dtPCText) {
        if (!handle) return 1;
        std::string t = TextOf(mText, mLength);
        // The stored text keeps the line ends it came with; the conversion is made on the caller's
        // copy, to CR LF for PC text and to bare line ends otherwise.
        return PutBytes(handle, t) && ConvertLineEnds(handle, type == dtPCText);
    }
    std::string t = TextOf(mText, mLength);
    int rc = RenderURLPart(t.data(), t.size(), handle, type);
    return rc < 0 ? 0 : rc;
}

// ---- CStyledTextScrap ----

CStyledTextScrap::CStyledTextScrap() { mScrapType = dtTQStyledText; }

CStyledTextScrap::~CStyledTextScrap() {
    TQDispose(&mText);
    TQDispose(&mRuns);
}

// Copies the entry out instead of returning a pointer, which would be of no use once the handle is
// unlocked. An index past the end gives false, and RenderStyleRun relies on this to recognise the
// last run.
bool CStyledTextScrap::RunEntry(int32_t index, tStyleRunEntry* entry) const {
    if (index < 0 || index >= mRunCount) return false;
    uint8_t state = 0;
    const auto* p = static_cast<const uint8_t*>(TQLock(mRuns, &state));
    if (!p) return false;
    std::memcpy(entry, p + static_cast<size_t>(index) * sizeof(tStyleRunEntry), sizeof(tStyleRunEntry));
    TQUnLock(mRuns, state);
    return true;
}

int32_t CStyledTextScrap::AppendRun(const char* text, int32_t length, TQTextStyle style) {
    if (!text || length < 0) return -1;
    if (!mText && !(mText = TQNewHandle(0))) return -1;
    if (!mRuns && !(mRuns = TQNewHandle(0))) return -1;
    // The run starts where the text ended so far, so the entry has to be made before mLength
    // grows. Runs of 5 and 4 characters get the starts 0 and 5.
    tStyleRunEntry entry{style, static_cast<int32_t>(mLength)};
    if (TQPtrAndHandle(text, mText, static_cast<uint32_t>(length)) != 0) return -1;
    if (TQPtrAndHandle(&entry, mRuns, sizeof entry) != 0) {
        // The text went in but its entry did not, so the text is cut back to its old length.
        // Otherwise the next run's start would not match its characters.
        TQSetHandleSize(mText, mLength);
        return -1;
    }
    mLength += static_cast<uint32_t>(length);
    return mRunCount++;
}

int32_t CStyledTextScrap::RenderStyleRun(int32_t index, TQHandle* out, TQTextStyle* style) {
    if (out) *out = 0;
    if (!out || index < 0 || index >= mRunCount) return -1;
    // A run ends where the next one starts, the last at the end of the text. With starts 0, 5, 5
    // and length 9, index 0 gives bytes 0 to 4 and returns 1; index 1 is empty and skipped, so the
    // call gives bytes 5 to 8 of run 2 and returns 0.
    for (; index < mRunCount; ++index) {
        tStyleRunEntry entry{}, next{};
        if (!RunEntry(index, &entry)) return -1;
        uint32_t end = RunEntry(index + 1, &next) ? static_cast<uint32_t>(next.start) : mLength;
        uint32_t start = static_cast<uint32_t>(entry.start);
        // The starts may come from a table handed to SetPartData, so they are checked against the
        // text before use. A negative start becomes a huge unsigned number and fails the first
        // test.
        if (start > mLength || end > mLength || end <= start) continue;  // empty (or damaged) runs are skipped
        std::string all = TextOf(mText, mLength);
        if (TQPtrToHandle(all.data() + start, out, end - start) != 0) return -1;
        if (style) *style = entry.style;
        return index + 1 < mRunCount ? index + 1 : 0;
    }
    return -1;
}

int32_t CStyledTextScrap::RenderAllRuns(CTextScrap* destination) {
    if (mRunCount == 0 || !destination) return -1;
    int32_t index = 0;
    int32_t rc = 0;
    // Follows the indexes RenderStyleRun returns, not a counter, because that method may skip
    // runs; 0 means that the last one was given. Each run arrives in a new handle, disposed of
    // here once its text is copied.
    do {
        TQHandle run = 0;
        TQTextStyle style{};
        int32_t next = RenderStyleRun(index, &run, &style);
        if (next < 0) return -1;
        std::string t = TextOf(run, TQGetHandleSize(run));
        TQDispose(&run);
        rc = destination->AppendRun(t.data(), static_cast<int32_t>(t.size()), style);
        if (rc < 0) return -1;
        index = next;
    } while (index != 0);
    return rc;
}

int16_t CStyledTextScrap::SetPartData(TQHandle* data, int32_t type) {
    // Text and run table arrive in separate calls and are not compared here; RenderStyleRun checks
    // the offsets when it reads them. Taking one leaves the other as it was.
    if (!data || !*data) return 1;
    if (type == dtText) {
        TQDispose(&mText);
        mText = *data;
        *data = 0;
        mLength = TQGetHandleSize(mText);
        return 0;
    }
    if (type == dtTQStyledText) {
        uint32_t size = TQGetHandleSize(*data);
        if (size < sizeof(tStyleRunEntry)) return 1;
        TQDispose(&mRuns);
        mRuns = *data;
        *data = 0;
        // Whole entries count and a remainder is ignored: 40 bytes at 16 bytes an entry make 2
        // runs.
        mRunCount = static_cast<int32_t>(size / sizeof(tStyleRunEntry));
        return 0;
    }
    return 1;
}

int CStyledTextScrap::RenderPart(TQHandle handle, int32_t type) {
    if (!mText) return 0;
    if (type == dtText) return handle ? PutBytes(handle, TextOf(mText, mLength)) : 1;
    if (type == dtTQStyledText) {
        if (!mRuns) return 0;
        return handle ? PutBytes(handle, TextOf(mRuns, TQGetHandleSize(mRuns))) : 1;
    }
    // PC text is refused here, so a parcel over a styled scrap is read through dtText, and
    // CDataObject makes the CR LF line ends itself.
    if (type == dtPCText) return 0;
    std::string t = TextOf(mText, mLength);
    int rc = RenderURLPart(t.data(), t.size(), handle, type);
    return rc < 0 ? 0 : rc;
}

// ---- CTextParcel ----

CTextParcel::CTextParcel(TQHandle* text, TQHandle*, int32_t, const RECT* frame) {
    mScrap = new (std::nothrow) CPlainTextScrap();
    // SetPartData clears *text when it takes the handle, so the dispose below concerns a handle
    // that was not taken. The caller's text is used up even when no scrap could be made.
    if (mScrap && text && *text) mScrap->SetPartData(text, dtPCText);
    if (text) TQDispose(text);
    if (frame) mFrame = *frame;
}

CTextParcel::CTextParcel(CTextScrap* scrap, const RECT* frame) : mScrap(scrap) {
    if (mScrap) mType = mScrap->ScrapType();
    if (frame) mFrame = *frame;
}

// The parcel owns its scrap, so a pointer got from Scrap() is valid only as long as the parcel.
CTextParcel::~CTextParcel() { delete mScrap; }

int CTextParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    // A zero handle makes this a query. A failure to write gives the same answer as a type the
    // scrap does not have.
    return mScrap && mScrap->RenderPart(handle, type) ? 0 : kParcelNoSuchKind;
}

int CTextParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (item != 0) return kParcelNoSuchItem;
    if (info) {
        info->frame = mFrame;
        info->type = mType;
    }
    return 0;
}

// ---- CTextURLDetector ----

CTextURLDetector::CTextURLDetector() : CURLDetector(kReportOnly, 1) {}

int CTextURLDetector::IsOnlyURL(const char* text, int32_t length) {
    mFound = 0;
    if (text && length > 0) {
        // Set before Input, because the callbacks run from the detector's input and compare their
        // lengths with it.
        mLength = length;
        Input(text, length);
        Input(nullptr);
    }
    return mFound;
}

void CTextURLDetector::DetectedURLAt(int32_t start, int32_t length) {
    if (start == 0 && length == mLength) mFound = 1;
}

void CTextURLDetector::DetectedMailtoAt(int32_t start, int32_t length) {
    if (start == 0 && length == mLength) mFound = 1;
}
