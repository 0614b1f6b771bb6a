// Disk file: path components and parts, directory search and folder counts.
#include <cstring>
#include <string>

#include "foundation/tqstrings.h"
#include "task/worker_fs.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/dirsearch.h"
#include "tqfile/paths.h"

namespace {

// Splits and rebuilds the folder path in mPath and the file name in mName, and lists directories
// through the native search calls. A search lives in the object: FindFirst stores the handle, the
// flags and the current entry, FindNext continues from them, and FindClose ends it. The
// Pascal-string forms run the C-string forms and convert the result. GetFolderCount walks a
// directory with a handle of its own, so it leaves a running search alone.
void ToPascalRecord(const tFindResultsC& c, tFindResults* p) {
    // Copies the bytes ahead of name as one block, so both record types must keep the same layout
    // up to that field.
    std::memcpy(p, &c, offsetof(tFindResultsC, name));
    CtoPstrncpy(p->name, c.name, 63);
}

bool DotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

}  // namespace

// Numbers the parts of mPath from 0, and -1 asks for the last one; mName is not looked at. With
// "C:\Docs\Work", 0 gives "C:", 2 and -1 give "Work", and 3 gives kFileEOF.
tFileErrors CDiskFile::GetComponent(short index, char* out) {
    if (!out) return kFileProgramError;
    *out = 0;
    if (index == -1) {
        if (!mPath[0]) return kFileEOF;
        const char* last = std::strrchr(mPath, '\\');
        const char* from = last ? last + 1 : mPath;
        size_t len = std::strlen(from);
        // A longer part is cut, not refused, so out needs room for 64 bytes.
        if (len > 63) len = 63;
        std::memcpy(out, from, len);
        out[len] = 0;
        return kFileNoErr;
    }
    if (index < 0) return kFileProgramError;
    const char* p = mPath;
    for (int i = 0;; ++i) {
        const char* end = std::strchr(p, '\\');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (i == index) {
            // An empty part, such as the one after a trailing backslash, counts as the end of the
            // path.
            if (len == 0) return kFileEOF;
            if (len > 63) len = 63;
            std::memcpy(out, p, len);
            out[len] = 0;
            return kFileNoErr;
        }
        if (!end) return kFileEOF;
        p = end + 1;
    }
}

tFileErrors CDiskFile::GetComponent(short index, StringPtr out) {
    if (!out) return kFileProgramError;
    char c[64];
    tFileErrors e = GetComponent(index, c);
    if (e) {
        out[0] = 0;
        return e;
    }
    CtoPstrncpy(out, c, 63);
    return kFileNoErr;
}

// Volume and folder are joined into mPath, name and suffix into mName. Only the volume is
// required. A failure after the first copy leaves mPath holding the volume.
tFileErrors CDiskFile::IByParts(ConstStringPtr volume, ConstStringPtr folder, ConstStringPtr name,
                                ConstStringPtr suffix) {
    if (IsOpen()) return kFileAlreadyOpen;
    ResetFile();
    if (!volume || volume[0] == 0) return kFileProgramError;
    std::string vol = PtoCString(volume);
    if (vol.size() > 255) return kFileBadPath;
    std::strcpy(mPath, vol.c_str());
    if (folder) {
        // Joined in a scratch buffer so that the length is checked before mPath changes.
        char buf[520];
        std::strcpy(buf, mPath);
        TQCorrectRoot(buf);
        std::string f = PtoCString(folder);
        if (!TQPathCat(buf, f.c_str()) || std::strlen(buf) > 255) return kFileBadPath;
        std::strcpy(mPath, buf);
    }
    std::string n;
    if (name) {
        n = PtoCString(name);
        if (n.size() >= 64) return kFileProgramError;
    }
    if (suffix && suffix[0]) {
        std::string s = PtoCString(suffix);
        // The dot is supplied when missing: "read" with "txt" or ".txt" gives "read.txt". The
        // whole name may have at most 63 characters.
        if (s[0] != '.') {
            if (n.size() + 1 >= 64) return kFileBadPath;
            n += '.';
        }
        if (n.size() + s.size() >= 64) return kFileBadPath;
        n += s;
    }
    std::strcpy(mName, n.c_str());
    return UpdateContext();
}

// Cuts mPath after its first colon and mName before its first dot. "C:\Docs" with "read.me.txt"
// gives "C:", "\Docs", "read" and ".me.txt"; a bare "C:" gives the folder "\". Null outputs are
// skipped.
tFileErrors CDiskFile::GetParts(StringPtr volume, StringPtr folder, StringPtr name, StringPtr suffix) {
    if (!mPath[0]) return kFileProgramError;
    const char* colon = std::strchr(mPath, ':');
    std::string vol = colon ? std::string(mPath, static_cast<size_t>(colon - mPath) + 1) : std::string();
    std::string fol = colon ? (colon[1] ? std::string(colon + 1) : std::string(1, '\\')) : std::string(mPath);
    const char* dot = std::strchr(mName, '.');
    std::string nm = dot ? std::string(mName, static_cast<size_t>(dot - mName)) : std::string(mName);
    std::string sf = dot ? std::string(dot) : std::string();
    if (volume) CtoPstrcpy(volume, vol.c_str());
    if (folder) CtoPstrcpy(folder, fol.c_str());
    if (name) CtoPstrcpy(name, nm.c_str());
    if (suffix) CtoPstrcpy(suffix, sf.c_str());
    return kFileNoErr;
}

// ---------------------------------------------------------------------------
// Directory search

namespace {

// Fills the Mac information of an entry; kFileBadPath from the join or the reader
// means the entry is skipped.
tFileErrors AddAFPInfo(const char* folder, tFindResultsC* rec, int async) {
    char path[600];
    std::strcpy(path, folder);
    if (!TQPathCat(path, rec->name)) return kFileBadPath;
    unsigned long rs = 0;
    long type = 0, creator = 0;
    tFileErrors e = TQGetAFPInfo(path, &rs, &type, &creator, async);
    rec->resourceSize = static_cast<uint32_t>(rs);
    rec->type = static_cast<TQOSType>(type);
    rec->creator = static_cast<TQOSType>(creator);
    return e;
}

}  // namespace

tFileErrors CDiskFile::FindFirst(tFindResultsC* record, unsigned long flags) {
    char pattern[kMaxForkedPath + 1];
    tFileErrors e = GetPath(pattern, 276);
    if (e) return e;
    // Without a file name the object stands for a folder, so its whole content is searched.
    if (!mName[0]) {
        TQCorrectRoot(pattern);
        if (!TQPathCat(pattern, "*.*")) return kFileBadPath;
    }
    // Ends an earlier search before its handle is overwritten below.
    FindClose();
    // Kept because FindNext takes no flags but must fill its records the same way.
    mFindFlags = static_cast<uint32_t>(flags);
    e = TQFindFirst(pattern, mAsync, &mFindHandle, &mFindData, flags);
    for (;;) {
        // With a null record the call only tells whether something matches; the search stays open.
        if (e || !record) return e;
        *record = mFindData;
        if (!(mFindFlags & (kFindWithAFPInfo | kFindWithAFPInfo2))) {
            record->resourceSize = 0;
            record->type = 0;
            record->creator = 0;
            return kFileNoErr;
        }
        e = AddAFPInfo(mPath, record, mAsync);
        // Only kFileBadPath moves on to the next entry. Other errors go to the caller with the
        // record already filled.
        if (e != kFileBadPath) return e;
        e = TQFindNext(&mFindHandle, &mFindData, mAsync);
    }
}

// Needs a search opened by FindFirst, and passes over the "." and ".." entries.
tFileErrors CDiskFile::FindNext(tFindResultsC* record) {
    if (mFindHandle == INVALID_HANDLE_VALUE) return kFileProgramError;
    for (;;) {
        tFileErrors e = TQFindNext(&mFindHandle, &mFindData, mAsync);
        if (e) return e;
        if (DotOrDotDot(mFindData.name)) continue;
        if (!record) return kFileNoErr;
        *record = mFindData;
        if (!(mFindFlags & (kFindWithAFPInfo | kFindWithAFPInfo2))) {
            record->resourceSize = 0;
            record->type = 0;
            record->creator = 0;
            return kFileNoErr;
        }
        e = AddAFPInfo(mPath, record, mAsync);
        if (e != kFileBadPath) return e;
    }
}

tFileErrors CDiskFile::FindFirst(tFindResults* record, unsigned long flags) {
    tFindResultsC c;
    // A null record is passed on as null, so it keeps its meaning in the C-string form.
    tFileErrors e = FindFirst(record ? &c : nullptr, flags);
    if (!e && record) ToPascalRecord(c, record);
    return e;
}

tFileErrors CDiskFile::FindNext(tFindResults* record) {
    tFindResultsC c;
    tFileErrors e = FindNext(record ? &c : nullptr);
    if (!e && record) ToPascalRecord(c, record);
    return e;
}

tFileErrors CDiskFile::FindClose() {
    // No open search is a success, which lets FindFirst call this unconditionally.
    if (mFindHandle == INVALID_HANDLE_VALUE) return kFileNoErr;
    return TQFindClose(&mFindHandle, mAsync);
}

tFileErrors CDiskFile::GetFolderCount(int, tFolderCounts* counts) {
    if (!counts) return kFileProgramError;
    counts->folders = 0;
    counts->files = 0;
    if (!IsDirectory()) return kFileNotDirectory;
    char pattern[kMaxForkedPath + 1];
    tFileErrors e = GetPath(pattern, 276);
    if (e) return e;
    TQCorrectRoot(pattern);
    if (!TQPathCat(pattern, "*.*")) return kFileBadPath;
    HANDLE h = INVALID_HANDLE_VALUE;
    tFindResultsC rec;
    e = TQFindFirst(pattern, mAsync, &h, &rec, 0);
    unsigned n = 0;
    while (!e) {
        if (!DotOrDotDot(rec.name)) {
            if (rec.flags & kFindDirectory)
                ++counts->folders;
            else
                ++counts->files;
        }
        // In async mode Idle runs after every 100 entries, so a large folder does not hold up
        // other work.
        if (++n % 100 == 0 && mAsync) Idle();
        e = TQFindNext(&h, &rec, mAsync);
    }
    if (h != INVALID_HANDLE_VALUE) TQFindClose(&h, mAsync);
    // Running out of entries is the normal end. After another error the counts cover only the
    // entries seen so far.
    return e == kFileEOF ? kFileNoErr : e;
}
