// The font table: face names to local and document font ids, and the table of
// the machine's installed fonts.
#include "framework/graphics/fontmapper.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/charsets.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {
// Cuts names to 31 bytes so that they fit a 32-byte field with the length byte; a null source
// gives an empty name.
void CopyFace(unsigned char* dst, ConstStringPtr src) {
    int n = src ? std::min<int>(src[0], 31) : 0;
    dst[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(dst + 1, src + 1, n);
}

// Turns a zero-terminated name into the length-prefixed form of the table, again cut to 31 bytes.
void CFaceToP(unsigned char* dst, const char* src) {
    size_t n = std::min<size_t>(std::strlen(src), 31);
    dst[0] = static_cast<unsigned char>(n);
    std::memcpy(dst + 1, src, n);
}
}  // namespace

// The caller's buffer must hold 32 bytes. If the string is not found the face is left empty.
void GetDefaultFontFace(int16_t list, unsigned char* face) {
    face[0] = 0;
    unsigned char text[256] = {0};
    if (TQGetIndString(text, list, 2)) CopyFace(face, text);
}

CFontMapper::CFontMapper() {
    mEntries = new (std::nothrow) tFontMapEntry[kInitialCapacity];
    if (mEntries) {
        // Entries are cleared and later moved bytewise, so tFontMapEntry must stay free of members
        // that need constructors or own memory.
        std::memset(static_cast<void*>(mEntries), 0, sizeof(tFontMapEntry) * kInitialCapacity);
        mCapacity = kInitialCapacity;
    }
}

CFontMapper::~CFontMapper() { delete[] mEntries; }

// Adds n entries to the capacity, not up to n. On failure the old table stays valid and 0 is
// returned; on success pointers and references into the old array are dead.
int CFontMapper::GrowFontArray(int n) {
    Complete();
    if (n <= 0) n = kGrowBy;
    auto* grown = new (std::nothrow) tFontMapEntry[static_cast<size_t>(mCapacity) + n];
    if (!grown) return 0;
    std::memset(static_cast<void*>(grown), 0, sizeof(tFontMapEntry) * (static_cast<size_t>(mCapacity) + n));
    if (mEntries && mCount) std::memcpy(static_cast<void*>(grown), mEntries, sizeof(tFontMapEntry) * mCount);
    delete[] mEntries;
    mEntries = grown;
    mCapacity += n;
    return 1;
}

int CFontMapper::AddFont(ConstStringPtr face, int32_t docID, int32_t localID, uint8_t charset, uint8_t family) {
    Complete();
    // A face already in the table has its entry overwritten with the new ids and charset, so a
    // name appears once.
    int index = GetFontIndexByFace(face);
    if (index < 0) {
        if (!mEntries) return 0;
        if (mCount >= mCapacity && !GrowFontArray(0)) return 0;
        index = mCount++;
    }
    // The reference is taken after the possible growth, which replaces the array.
    tFontMapEntry& e = mEntries[index];
    CopyFace(e.face, face);
    e.docID = docID;
    e.localID = localID;
    e.charset = charset;
    e.family = family;
    return 1;
}

int CFontMapper::GetFontIndexByFace(ConstStringPtr face) const {
    Complete();
    if (!face) return -1;
    unsigned char wanted[32];
    // The wanted name is cut just as stored names are, so a face longer than 31 bytes still finds
    // its entry.
    CopyFace(wanted, face);
    for (int i = 0; i < mCount; ++i)
        if (TQApproxCompString(mEntries[i].face, wanted) == 0) return i;
    return -1;
}

int CFontMapper::GetFontIndexByID(int which, int32_t id) const {
    Complete();
    for (int i = 0; i < mCount; ++i) {
        const tFontMapEntry& e = mEntries[i];
        // The first match wins. Installed families share the document id -1, so a search for that
        // value finds just the first of them.
        if ((which == kFontLocalID ? e.localID : e.docID) == id) return i;
    }
    return -1;
}

int32_t CFontMapper::GetFontIDByIndex(int which, int index) const {
    Complete();
    // The -1 for a bad index is also the document id of a family that has none, so the result
    // alone does not prove an error.
    if (index < 0 || index >= mCount) return -1;
    return which == kFontLocalID ? mEntries[index].localID : mEntries[index].docID;
}

int32_t CFontMapper::GetFontIDByFace(int which, ConstStringPtr face) const {
    int index = GetFontIndexByFace(face);
    return index < 0 ? -1 : GetFontIDByIndex(which, index);
}

// Each output pointer may be null, and on failure none is written.
int CFontMapper::GetFontFaceByIndex(int index, unsigned char* face, uint8_t* family, uint8_t* charset) const {
    Complete();
    if (index < 0 || index >= mCount) return 0;
    const tFontMapEntry& e = mEntries[index];
    if (face) CopyFace(face, e.face);
    if (family) *family = e.family;
    if (charset) *charset = e.charset;
    return 1;
}

int CFontMapper::GetFontFace(int which, int32_t id, unsigned char* face, uint8_t* family, uint8_t* charset) const {
    // The defaults' entries are in the table before the other families come.
    if (!(mFamiliesPending && IsDefaultId(which, id))) Complete();
    for (int i = 0; i < mCount; ++i) {
        const tFontMapEntry& e = mEntries[i];
        if ((which == kFontLocalID ? e.localID : e.docID) != id) continue;
        if (face) CopyFace(face, e.face);
        if (family) *family = e.family;
        if (charset) *charset = e.charset;
        return 1;
    }
    return 0;
}

// An unknown id gives 0, which is also the value of ANSI_CHARSET.
uint8_t CFontMapper::GetCharSetByID(int which, int32_t id) const {
    uint8_t charset = 0;
    return GetFontFace(which, id, nullptr, nullptr, &charset) ? charset : 0;
}

int32_t CFontMapper::GetDocID(int32_t localID) const {
    int index = GetFontIndexByID(kFontLocalID, localID);
    return index < 0 ? -1 : mEntries[index].docID;
}

int32_t CFontMapper::GetLocalID(int32_t docID) const {
    int index = GetFontIndexByID(kFontDocID, docID);
    return index < 0 ? -1 : mEntries[index].localID;
}

void CFontMapper::EnumerateFonts(TQFontEnumProc proc, void* user) const {
    Complete();
    if (!proc) return;
    for (int i = 0; i < mCount; ++i) {
        const tFontMapEntry& e = mEntries[i];
        // The callback ends the listing by returning 1. The face it receives points into the
        // table, so it should be copied if kept.
        if (proc(e.face, e.localID, e.docID, e.charset, user) == 1) return;
    }
}

// Reorders the entries, so an index obtained earlier may now name another font; the ids move along
// with their entries. Equal names keep their order.
void CFontMapper::SortByName() {
    Complete();
    if (!mEntries) return;
    std::stable_sort(mEntries, mEntries + mCount, [](const tFontMapEntry& a, const tFontMapEntry& b) {
        return TQApproxCompString(a.face, b.face) < 0;
    });
}

int CFontMapper::SetLocalFonts() {
    if (GetLocalFonts()) return 1;
    // On failure the table is dropped, after which AddFont refuses new entries because there is no
    // array.
    delete[] mEntries;
    mEntries = nullptr;
    mCapacity = mCount = 0;
    return 0;
}

namespace {
// The face Windows reports for a default face created at the system charset.
bool ReportedFace(HDC dc, ConstStringPtr face, unsigned char* out) {
    LOGFONTA lf{};
    lf.lfCharSet = TQCharsetToWinCharset(GetSystemCharset());
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfWeight = FW_DONTCARE;
    int n = std::min<int>(face[0], LF_FACESIZE - 1);
    std::memcpy(lf.lfFaceName, face + 1, n);
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) return false;
    HGDIOBJ old = SelectObject(dc, font);
    char name[LF_FACESIZE] = {0};
    int got = GetTextFaceA(dc, LF_FACESIZE, name);
    // The font has to be out of the context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(font);
    if (got <= 0 || name[0] == 0) return false;
    CFaceToP(out, name);
    return true;
}

// Passed through the LPARAM of the Windows enumeration; the count is used to size the table before
// the families are added.
struct EnumState {
    CFontMapper* mapper;
    int families;
};

int CountFamily(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM user) {
    ++reinterpret_cast<EnumState*>(user)->families;
    // A nonzero result tells Windows to go on.
    return 1;
}

int AddFamily(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM user) {
    auto* state = reinterpret_cast<EnumState*>(user);
    CFontMapper* m = state->mapper;
    unsigned char face[32];
    CFaceToP(face, lf->lfFaceName);
    unsigned char first[32], second[32];
    // The first two entries normally hold the default faces. Skipping them here keeps AddFont from
    // overwriting their ids 0 and 1, which is why the table must not be sorted before this runs.
    if (m->GetFontFaceByIndex(0, first, nullptr, nullptr) && TQApproxCompString(face, first) == 0) return 1;
    if (m->GetFontFaceByIndex(1, second, nullptr, nullptr) && TQApproxCompString(face, second) == 0) return 1;
    // With both defaults in place the first added family gets id 3; with an empty table it gets 1.
    // The document id -1 marks a family not tied to a document.
    int id = m->Count() + 1;
    m->AddFont(face, -1, id, lf->lfCharSet, lf->lfPitchAndFamily);
    return 1;
}
}  // namespace

void CFontMapper::EnumerateLocalFonts(void* dcHandle) {
    HDC dc = static_cast<HDC>(dcHandle);
    EnumState state{this, 0};
    // A first pass just counts, so the table grows at most once. If that growth fails, no families
    // are added.
    EnumFontFamiliesA(dc, nullptr, CountFamily, reinterpret_cast<LPARAM>(&state));
    if (mCapacity < mCount + state.families && !GrowFontArray(state.families)) return;
    EnumFontFamiliesA(dc, nullptr, AddFamily, reinterpret_cast<LPARAM>(&state));
}

bool CFontMapper::AddDefaultFaces(void* dcHandle) {
    HDC dc = static_cast<HDC>(dcHandle);
    unsigned char face0[32], face1[32], reported0[32], reported1[32];
    GetDefaultFontFace(606, face0);
    GetDefaultFontFace(607, face1);
    const uint8_t charset = TQCharsetToWinCharset(GetSystemCharset());
    // Both names are resolved before either is added, so the table never ends up with one default
    // alone.
    if (!ReportedFace(dc, face0, reported0) || !ReportedFace(dc, face1, reported1)) return false;
    AddFont(reported0, 0, 0, charset, 0);
    AddFont(reported1, 1, 1, charset, 0);
    return true;
}

int CFontMapper::GetLocalFonts() {
    // Starts over with an empty table but keeps the array. The order stays defaults first, then
    // families, as AddFamily relies on it.
    mFamiliesPending = false;
    mCount = 0;
    if (!mEntries) return 0;
    // The screen's context (the desktop window's).
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    AddDefaultFaces(dc);
    EnumerateLocalFonts(dc);
    ReleaseDC(nullptr, dc);
    return 1;
}

// Adds just the two default faces and leaves the slow family enumeration for later. If that cannot
// be done, the table is filled and sorted at once.
int CFontMapper::SetLocalFontsDeferred() {
    mFamiliesPending = false;
    mCount = 0;
    if (mEntries) {
        if (HDC dc = GetDC(nullptr)) {
            const bool defaults = AddDefaultFaces(dc);
            ReleaseDC(nullptr, dc);
            // Without both defaults the families take ids 1 and on: filled now.
            if (defaults) {
                mFamiliesPending = true;
                return 1;
            }
        }
    }
    const int filled = SetLocalFonts();
    SortByName();
    return filled;
}

void CFontMapper::AddFamiliesNow() {
    // Cleared before the enumeration, because AddFont and GrowFontArray begin with Complete and
    // should find nothing pending.
    mFamiliesPending = false;
    if (HDC dc = GetDC(nullptr)) {
        EnumerateLocalFonts(dc);
        ReleaseDC(nullptr, dc);
    }
    // Sorting comes last, since AddFamily compares against the defaults at indexes 0 and 1.
    SortByName();
}
