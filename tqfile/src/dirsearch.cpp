/*
 * Searches folders and looks up single files by packing each request into a tTQWorkerReq that
 * oswDispatchIO runs through fsWorker, then converting the answer into the library's records and
 * codes. A listing starts with TQFindFirst, continues with TQFindNext on the same handle and ends
 * with TQFindClose, which the first two call themselves when entries run out or a request fails.
 * TQFindEx joins a one-entry search with the type, creator and resource size from the sidecar,
 * read through the hook installed here. Search results pass through TranslateNativeError, while
 * the sidecar readers already answer library codes.
 */
#include "tqfile/dirsearch.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "task/crash_report.h"
#include "task/timers.h"
#include "task/worker_fs.h"
#include "tqfile/paths.h"

namespace {

// The tests stop at the first mismatch, so n[2] is read only after n[1] proved to be '.'. A name
// such as ".abc" or "..a" is an ordinary entry.
bool IsDotEntry(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }
// Entries a listing never shows: "." and "..", and the sidecars that carry forks.
bool Skipped(const char* n) { return IsDotEntry(n) || QvIsSidecarName(n); }

uint32_t RunFS(tTQWorkerReq& r, int async) {
    return oswDispatchIO(&r, fsWorker, async);
}

// Gives _TQGetAFPInfo the untyped signature of the hook. The pointers must come in the order
// TQGetAFPInfo stores them: resource size, type, creator.
uint32_t AFPHook(const char* path, void* p2, void* p3, void* p4) {
    return static_cast<uint32_t>(_TQGetAFPInfo(path, static_cast<unsigned long*>(p2), static_cast<long*>(p3),
                                               static_cast<long*>(p4)));
}

void InstallHook() {
    // A hook that is already set stays, so repeated calls do no harm. TQGetAFPInfo calls this too,
    // which covers a request made before this file's static objects are constructed.
    if (!gFswGetAFPInfo) gFswGetAFPInfo = AFPHook;
}

// Runs once at load so that worker command 12 reaches the readers here.
struct HookInstaller {
    HookInstaller() { InstallHook(); }
} gHookInstaller;

DWORD LocalSeconds(const FILETIME& utc) {
    FILETIME local{};
    // If the conversion fails, the UTC time is used as it is: the record then has a time that is
    // off by the zone difference rather than none.
    if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
    return TQNativeToTime(&local);
}

}  // namespace

// Each bit is tested by itself, so 0x21 gives kFindReadOnly and kFindArchive together. Attributes
// not listed here are dropped.
unsigned long ConvertFlags(unsigned long a) {
    unsigned long f = 0;
    if (a & 0x10) f |= kFindDirectory;  // FILE_ATTRIBUTE_DIRECTORY
    if (a & 0x01) f |= kFindReadOnly;   // FILE_ATTRIBUTE_READONLY
    if (a & 0x02) f |= kFindHidden;     // FILE_ATTRIBUTE_HIDDEN
    if (a & 0x04) f |= kFindSystem;     // FILE_ATTRIBUTE_SYSTEM
    if (a & 0x20) f |= kFindArchive;    // FILE_ATTRIBUTE_ARCHIVE
    return f;
}

namespace {

// The name an entry is listed under: its short form where the record asks for
// one and there is one.
std::string_view ListedName(const WIN32_FIND_DATAA* d) {
    bool dir = (d->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    size_t len = strnlen(d->cFileName, sizeof d->cFileName);
    // Folders switch to the short name from 32 bytes, files from 64. A '?' also forces it, because
    // TQFindOneOnly would refuse the long name as a wildcard. Without a short name the long one is
    // kept: a 40-byte folder name is still listed, a 70-byte one is then dropped by Unlisted.
    bool useShort = (dir && len >= 32) || (!dir && len >= 64) || std::memchr(d->cFileName, '?', len);
    if (useShort && d->cAlternateFileName[0])
        return std::string_view(d->cAlternateFileName, strnlen(d->cAlternateFileName, sizeof d->cAlternateFileName));
    return std::string_view(d->cFileName, len);
}

// Entries a listing leaves out: "." and "..", sidecars, and names longer than the
// record's 63 bytes (cut, they would name nothing that opens).
bool Unlisted(const WIN32_FIND_DATAA& d) {
    if (Skipped(d.cFileName)) return true;
    // The length test applies to the name that would be listed, so an 80-byte file name with a
    // short form stays in the listing.
    if (ListedName(&d).size() <= 63) return false;
    TQprintf("TQFind: \"%.40s...\" left out: its name is longer than 63 bytes\n", d.cFileName);
    return true;
}

}  // namespace

void ConvertFindData(const WIN32_FIND_DATAA* d, tFindResultsC* r) {
    // Clearing the whole record leaves resource size, type and creator at 0; a plain search does
    // not fill them, only TQFindEx does.
    std::memset(r, 0, sizeof *r);
    const std::string_view name = ListedName(d);
    // The searches have already dropped longer names, so this cut matters only to callers that
    // convert an entry directly.
    const size_t len = std::min<size_t>(name.size(), 63);
    std::memcpy(r->name, name.data(), len);
    r->name[len] = 0;
    r->modified = LocalSeconds(d->ftLastWriteTime);
    r->created = LocalSeconds(d->ftCreationTime);
    // A file of 4 GB or more is shown as 0xFFFFFFFF. The low word alone would make a 5 GB file
    // look like 1 GB.
    r->dataSize = d->nFileSizeHigh ? 0xFFFFFFFFu : d->nFileSizeLow;
    r->flags = static_cast<uint32_t>(ConvertFlags(d->dwFileAttributes));
}

tFileErrors TQFindFirst(const char* pattern, int async, HANDLE* handleOut, tFindResultsC* record,
                        unsigned long flags) {
    WIN32_FIND_DATAA data;
    std::memset(&data, 0, sizeof data);
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSFindFirst;
    r.pParam1 = const_cast<char*>(pattern);
    r.pParam2 = &data;
    r.param1 = (flags & kFindDirsOnly) ? 1 : 0;
    uint32_t rc = RunFS(r, async);
    // The handle is taken from the request only after success; otherwise it stays invalid and the
    // clean-up below has nothing to close.
    HANDLE h = rc == 0 ? r.pParam3 : INVALID_HANDLE_VALUE;
    // The first match may be one that listings omit, such as ".", so the search moves on until an
    // entry can be shown or a request fails. Testing rc first keeps a failed request's data from
    // being examined.
    while (rc == 0 && Unlisted(data)) {
        tTQWorkerReq n;
        oswInitReq(&n);
        n.cmd = kFSFindNext;
        n.pParam1 = h;
        n.pParam2 = &data;
        rc = RunFS(n, async);
    }
    tFileErrors e = TranslateNativeError(rc);
    // A pattern that matches nothing ends like a listing that has run out, so callers have one end
    // condition. TQFindOneOnly turns it back into kFileNotFound.
    if (e == kFileNotFound) e = kFileEOF;
    if (e) {
        if (record) std::memset(record, 0, sizeof *record);
        // The search can be open even here, when the first request succeeded but every entry was
        // left out. It is closed, and the caller receives an invalid handle.
        if (h != INVALID_HANDLE_VALUE) TQFindClose(&h, async);
        h = INVALID_HANDLE_VALUE;
    } else if (record) {
        ConvertFindData(&data, record);
    }
    if (handleOut) *handleOut = h;
    return e;
}

// At the end or on an error the search is closed and *handle becomes invalid, so a loop that runs
// to the end needs no TQFindClose. One more call then answers kFileProgramError. A caller that
// stops early must close the handle itself.
tFileErrors TQFindNext(HANDLE* handle, tFindResultsC* record, int async) {
    if (!handle || *handle == INVALID_HANDLE_VALUE) return kFileProgramError;
    WIN32_FIND_DATAA data;
    std::memset(&data, 0, sizeof data);
    uint32_t rc;
    do {
        tTQWorkerReq n;
        oswInitReq(&n);
        n.cmd = kFSFindNext;
        n.pParam1 = *handle;
        n.pParam2 = &data;
        rc = RunFS(n, async);
    } while (rc == 0 && Unlisted(data));
    tFileErrors e = TranslateNativeError(rc);
    if (rc == ERROR_NO_MORE_FILES || e == kFileNotFound) e = kFileEOF;
    if (e) {
        if (record) std::memset(record, 0, sizeof *record);
        TQFindClose(handle, async);
        return e;
    }
    if (record) ConvertFindData(&data, record);
    return kFileNoErr;
}

tFileErrors TQFindClose(HANDLE* handle, int async) {
    if (!handle) {
        TQFileAssertFailed("phFind != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    // The caller's handle is invalidated before the request runs, so even a failed close cannot be
    // repeated on the same handle.
    HANDLE h = *handle;
    *handle = INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE) return kFileProgramError;
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSFindClose;
    r.pParam1 = h;
    return TranslateNativeError(RunFS(r, async));
}

tFileErrors TQFindOneOnly(const char* path, tFindResultsC* record, int async) {
    if (!record) {
        TQFileAssertFailed("pffd != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    if (!path || !*path) {
        std::memset(record, 0, sizeof *record);
        return kFileNotFound;
    }
    // A path with wildcards names no single entry here.
    if (std::strpbrk(path, "*?")) {
        std::memset(record, 0, sizeof *record);
        return kFileBadPath;
    }
    // One entry is enough, so the search is closed at once. After a failure TQFindFirst has
    // already closed it and h is invalid.
    HANDLE h = INVALID_HANDLE_VALUE;
    tFileErrors e = TQFindFirst(path, async, &h, record, 0);
    if (h != INVALID_HANDLE_VALUE) TQFindClose(&h, async);
    return e == kFileEOF ? kFileNotFound : e;
}

tFileErrors TQFindEx(const char* path, tFindResultsC* record, int async) {
    if (!record) return kFileProgramError;
    std::memset(record, 0, sizeof *record);
    // The search fills a separate record, so when it fails the caller's record stays all zero.
    tFindResultsC one;
    tFileErrors e = TQFindOneOnly(path, &one, async);
    if (e) return e;
    std::memcpy(record->name, one.name, sizeof record->name);
    record->flags = one.flags;
    record->modified = one.modified;
    record->created = one.created;
    record->dataSize = one.dataSize;
    unsigned long rs = 0;
    long type = 0, creator = 0;
    // A missing sidecar is no error and leaves the three values 0. If this step does fail, the
    // name, dates, size and flags found above remain in the record beside the error code.
    e = TQGetAFPInfo(path, &rs, &type, &creator, async);
    record->resourceSize = static_cast<uint32_t>(rs);
    record->type = static_cast<TQOSType>(type);
    record->creator = static_cast<TQOSType>(creator);
    return e;
}

tFileErrors TQFindEx(ConstStringPtr path, tFindResults* record, int async) {
    if (!path || !record) return kFileProgramError;
    // The length byte is at most 255, so the text and its terminator fit in 256 bytes.
    char c[256];
    std::memcpy(c, path + 1, path[0]);
    c[path[0]] = 0;
    tFindResultsC rc;
    tFileErrors e = TQFindEx(c, &rc, async);
    // Copies everything before the name in one piece, which requires both record types to have the
    // same layout up to that field. The name is then rebuilt with a length byte: "abc" becomes 3,
    // 'a', 'b', 'c'.
    std::memcpy(record, &rc, offsetof(tFindResultsC, name));
    size_t n = strnlen(rc.name, 63);
    record->name[0] = static_cast<unsigned char>(n);
    std::memcpy(record->name + 1, rc.name, n);
    return e;
}

// Answers 0 for any failure, so the caller cannot learn from it why the lookup failed.
DWORD TQGetFileTime(const char* path, int async) {
    tFindResultsC r;
    return TQFindOneOnly(path, &r, async) == kFileNoErr ? r.modified : 0;
}

tFileErrors ReadAFPInfo(const char* path, long* type, long* creator) {
    if (type) *type = 0;
    if (creator) *creator = 0;
    // The suffix is only measured, never opened, as the values come from the sidecar. It has 12
    // characters, so a path of 264 passes and one of 265 answers kFileBadPath.
    if (!path || std::strlen(path) + std::strlen(":AFP_AfpInfo") > 276) return kFileBadPath;
    std::string native;
    if (!QvPathToNative(path, native)) return kFileNotFound;
    QvSidecarInfo info;
    if (QvReadSidecar(native, info) != kFileNoErr || !info.present) return kFileNotFound;
    if (type) *type = static_cast<long>(info.type);
    if (creator) *creator = static_cast<long>(info.creator);
    return kFileNoErr;
}

tFileErrors GetResSize(const char* path, unsigned long* size) {
    if (size) *size = 0;
    // This suffix has 13 characters, so the longest path accepted is 263, one less than in
    // ReadAFPInfo. At 264, _TQGetAFPInfo therefore still delivers type and creator, with a
    // resource size of 0 and no error.
    if (!path || std::strlen(path) + std::strlen(kResForkSuffix) >= 277) return kFileNotFound;
    std::string native;
    if (!QvPathToNative(path, native)) return kFileNotFound;
    QvSidecarInfo info;
    if (QvReadSidecar(native, info) != kFileNoErr || !info.present) return kFileNotFound;
    if (size) *size = info.resLength;
    return kFileNoErr;
}

tFileErrors _TQGetAFPInfo(const char* path, unsigned long* resSize, long* type, long* creator) {
    if (resSize) *resSize = 0;
    tFileErrors e = ReadAFPInfo(path, type, creator);
    if (e == kFileNoErr) e = GetResSize(path, resSize);
    // Having no sidecar is the normal state of a plain file, so kFileNotFound becomes success with
    // zeros. A bad path is still reported.
    return e == kFileNotFound ? kFileNoErr : e;
}

tFileErrors TQGetAFPInfo(const char* path, unsigned long* resSize, long* type, long* creator, int async) {
    InstallHook();
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSGetAFPInfo;
    r.pParam1 = const_cast<char*>(path);
    r.pParam2 = resSize;
    r.pParam3 = type;
    r.pParam4 = creator;
    // The code is returned untranslated because the hook answers library codes, not system ones.
    return static_cast<tFileErrors>(RunFS(r, async));
}

// ---------------------------------------------------------------------------
// System error translation

namespace {

struct Range {
    uint16_t from, to;
    tFileErrors result;
};

// Both ends of a range are included, and rows are grouped by result rather than sorted by code, so
// the lookup walks them in order and the first match wins. Code 32, a sharing violation, falls in
// {32, 33} and gives 4117. The first row lets success through as 0.
const Range kTable[] = {
    {0, 0, 0},
    {20, 24, 4101}, {26, 27, 4101}, {30, 31, 4101}, {107, 107, 4101},
    {28, 29, 4102}, {39, 39, 4102}, {112, 112, 4102},
    {111, 111, 4103}, {122, 122, 4103}, {154, 154, 4103}, {206, 206, 4103}, {275, 275, 4103},
    {2, 3, 4105}, {51, 51, 4105}, {55, 55, 4105}, {67, 67, 4105}, {123, 123, 4105}, {125, 128, 4105},
    {136, 137, 4105}, {161, 161, 4105}, {187, 187, 4105}, {203, 203, 4105},
    {52, 52, 4106}, {80, 80, 4106}, {85, 85, 4106}, {183, 183, 4106},
    {18, 18, 4107}, {38, 38, 4107}, {259, 259, 4107},
    {8, 8, 4108}, {14, 14, 4108}, {1455, 1455, 4108},
    {50, 50, 4110}, {119, 120, 4110},
    {110, 110, 4111},
    {82, 82, 4112},
    {17, 17, 4116},
    {5, 5, 4117}, {12, 12, 4117}, {16, 16, 4117}, {32, 33, 4117}, {65, 65, 4117}, {86, 86, 4117},
    {101, 102, 4117}, {104, 104, 4117}, {108, 108, 4117}, {121, 121, 4117}, {133, 135, 4117},
    {138, 146, 4117}, {148, 150, 4117}, {162, 162, 4117}, {167, 167, 4117}, {170, 170, 4117},
    {207, 207, 4117}, {210, 210, 4117}, {212, 212, 4117}, {998, 998, 4117}, {1326, 1331, 4117},
    {1380, 1380, 4117}, {1385, 1385, 4117},
    {15, 15, 4119}, {1005, 1005, 4119}, {1231, 1231, 4119}, {1785, 1785, 4119},
    {4, 4, 4121}, {36, 36, 4121}, {84, 84, 4121}, {89, 89, 4121}, {100, 100, 4121}, {103, 103, 4121},
    {106, 106, 4121}, {113, 113, 4121}, {147, 147, 4121}, {152, 152, 4121}, {155, 155, 4121},
    {164, 164, 4121}, {214, 214, 4121}, {277, 277, 4121}, {298, 298, 4121}, {1450, 1454, 4121},
    {1816, 1816, 4121},
    {19, 19, 4123},
    {1, 1, 4125}, {6, 7, 4125}, {9, 10, 4125}, {13, 13, 4125}, {87, 87, 4125}, {114, 114, 4125},
    {117, 118, 4125}, {124, 124, 4125}, {130, 130, 4125}, {151, 151, 4125}, {153, 153, 4125},
    {157, 160, 4125}, {173, 174, 4125}, {180, 180, 4125}, {186, 186, 4125}, {208, 209, 4125},
    {215, 215, 4125}, {254, 255, 4125}, {266, 267, 4125},
    {53, 54, 4126}, {56, 64, 4126}, {66, 66, 4126}, {68, 72, 4126}, {88, 88, 4126},
    {11, 11, 4127}, {129, 129, 4127}, {182, 182, 4127}, {188, 202, 4127},
    {25, 25, 4128}, {131, 132, 4128},
};

}  // namespace

tFileErrors TranslateNativeError(unsigned long code) {
    // Only the low 16 bits are looked up, so a system code wrapped in an HRESULT is found too:
    // 0x80070005 is looked up as 5 and gives 4117.
    const unsigned low = static_cast<unsigned>(code & 0xFFFF);
    for (const Range& r : kTable)
        if (low >= r.from && low <= r.to) return r.result;
    if (low == 1392 || low == 1393) {
        TQTaskReport("*** File system damage discovered - run CHKDSK ***");
        return kFileNetworkError;
    }
    // Codes that are already the library's pass unchanged. No table row reaches this range, so
    // translating a result twice does no harm.
    if (code >= 4101 && code <= 4128) return static_cast<tFileErrors>(code);
    TQTaskReport("Unrecognized file system error code: %ld (%08lXh)", static_cast<long>(code),
                 static_cast<unsigned long>(code));
    // Line breaks at the end of the system's text are trimmed so that the closing quote stays on
    // the same report line.
    std::string text = QvSystemErrorText(static_cast<DWORD>(code));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    TQTaskReport("Windows error %ld is \"%s\"", static_cast<long>(code), text.c_str());
    if (TQGetPrivateProfileInt("Debug", "FSERR", 0)) TQTaskTraceback();
    return kFileIOError;
}
