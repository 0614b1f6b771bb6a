/*
 * Supplies the behaviour that file classes share: default settings, handing a location from one
 * object to another, idle callbacks, a copy loop and the lookup of special folders. Work on a real
 * stream goes through virtual calls such as Open, ReadAt, WriteAt and Write, which derived classes
 * carry out; several base versions merely answer an error code. A new object takes its async flag
 * and options from process-wide defaults and keeps its own copy from then on.
 */
#include "foundation/cfile.h"

#include <cstring>
#include <string>

#include "foundation/pathnames.h"
#include "foundation/sysservices.h"
#include "platform/locations.h"

int gbAllowAsyncIO = 0;
uint32_t gDefaultFileOptions = 0;
long CFile::GlobalAsyncRef = 0;
TQFileAsyncFunc CFile::GlobalAsyncFunc = nullptr;

namespace {
constexpr size_t kCopyBufferSize = 8192;

void CopyBounded(std::string s, char* buffer, unsigned size) {
    if (!buffer || size == 0) return;
    if (s.size() >= size) s.resize(size - 1);
    std::memcpy(buffer, s.c_str(), s.size() + 1);
}
}  // namespace

CFile::CFile()
    : mSpecFlag(0),
      mAsync(gbAllowAsyncIO),
      mOptions(gDefaultFileOptions),
      mAsyncRef(0),
      mAsyncFunc(nullptr),
      mFork(forkData),
      mAccess(fsRead),
      mShare(shareDenyWrite),
      mLastError(0) {
    // The base part of the reset (a derived reset is not reached from here).
    CFile::ResetFile();
}

CFile::~CFile() = default;

void CFile::Dispose() { delete this; }

tFileErrors CFile::IByFile(CFile* other) {
    if (!other) return kFileProgramError;
    unsigned mine = ObjType();
    // The other file must have every kind bit of this one: kind 1 can take its location from kind
    // 3, while kind 3 refuses kind 1.
    if ((other->ObjType() & mine) != mine) return kFileProgramError;
    tSpecifier spec;
    tFileErrors e = other->GetSpecifier(spec);
    if (e) return e;
    return IBySpecifier(spec);
}

tFileErrors CFile::ISpecialFolder(tSpecialFolder kind) {
    char path[256];
    tFileErrors e = TQGetSpecialFolder(kind, path, sizeof path - 1);
    if (e) return e;
    uint32_t saved = mOptions;
    // Bit 0 of the options is off only while IByPath runs, and the old options come back whether
    // it succeeds or not. InitSpecial leaves the options alone.
    mOptions &= ~1u;
    e = IByPath(static_cast<const char*>(path));
    mOptions = saved;
    return e;
}

namespace {
tFileErrors InitSpecial(CFile* f, tSpecialFolder kind) {
    char path[256];
    tFileErrors e = TQGetSpecialFolder(kind, path, sizeof path - 1);
    if (e) return e;
    return f->IByPath(static_cast<const char*>(path));
}
}  // namespace

tFileErrors CFile::IAppRelative() { return InitSpecial(this, sfAppFolder); }
tFileErrors CFile::IAppRoot() { return InitSpecial(this, sfAppRoot); }
tFileErrors CFile::IHomeRelative() { return InitSpecial(this, sfHomeFolder); }
tFileErrors CFile::ITempFolder() { return InitSpecial(this, sfTempFolder); }

tFileErrors CFile::OpenExclusive() { return Open(fsRead | fsWrite, shareDenyAll); }
// Answers success without writing anything, so a class that buffers output must override it.
tFileErrors CFile::Flush() { return kFileNoErr; }
tFileErrors CFile::FlushVol() { return kFileNoErr; }
// CopyTo reads and writes through this pair, so a class needs its own versions to take part in a
// copy.
tFileErrors CFile::ReadAt(void*, LONG*, LONG, tSeekOptions) { return kFileProgramError; }
tFileErrors CFile::WriteAt(const void*, LONG, LONG, tSeekOptions) { return kFileProgramError; }
void CFile::SetFork(tForkType fork) { mFork = fork; }
tForkType CFile::GetFork() { return mFork; }
tFileErrors CFile::GetDrive(short*) { return kFileProgramError; }
unsigned CFile::ObjType() { return 0; }
tFileErrors CFile::LastError() { return mLastError; }

LONG CFile::Size() {
    // The error is recorded and the size is 0 (an error number is no size).
    tGenericFileInfo info;
    mLastError = GetFileInfo(&info, 0);
    // A size of 0 can therefore mean an empty file or a failure; LastError tells them apart.
    if (mLastError) return 0;
    return static_cast<LONG>(info.dataLength + info.resourceLength);
}

tFileErrors CFile::GetFolderCount(int, tFolderCounts*) { return kFileNotImplemented; }

tFileErrors CFile::CopyTo(CFile* dest) {
    if (!dest || dest == this) return kFileProgramError;
    bool srcWasOpen = IsOpen() != 0;
    bool dstWasOpen = dest->IsOpen() != 0;
    bool openedSrc = false, openedDst = false;
    tFileErrors e = kFileNoErr;
    static_assert(kCopyBufferSize == 8192);
    uint8_t buffer[kCopyBufferSize];
    // Declared ahead of the first goto, because C++ does not allow a jump past an initialised
    // variable into its scope.
    LONG offset = 0;

    if (!srcWasOpen) {
        e = Open(fsRead, shareReadWrite);
        if (e) goto cleanup;
        openedSrc = true;
    }
    if (!dstWasOpen) {
        e = dest->Open(fsWrite, shareDenyAll);
        if (e == kFileNotFound) {
            e = dest->Create();
            if (!e) e = dest->Open(fsWrite, shareDenyAll);
        }
        if (e) goto cleanup;
        openedDst = true;
    }
    for (;;) {
        LONG count = static_cast<LONG>(kCopyBufferSize);
        tFileErrors re = ReadAt(buffer, &count, offset, seekAbsolute);
        bool last = false;
        // End of file is the loop's only exit without an error. It may come together with a last
        // partial block, so the data is still written before leaving: 20000 bytes can arrive as
        // 8192, 8192 and 3616.
        if (re == kFileEOF) {
            last = true;
        } else if (re) {
            e = re;
            goto cleanup;
        }
        GiveUpCPU();
        if (count > 0) {
            e = dest->WriteAt(buffer, count, offset, seekAbsolute);
            if (e) goto cleanup;
        }
        GiveUpCPU();
        offset += count;
        if (last) break;
    }
    // Trims what is left of a longer old destination: 20000 bytes copied over 30000 end at 20000.
    e = dest->SetEOF(offset);
    if (e) goto cleanup;
    if (openedSrc) {
        // Cleared before the close so that a failing Close is not repeated at cleanup.
        openedSrc = false;
        e = Close();
        if (e) goto cleanup;
    }
    if (openedDst) {
        openedDst = false;
        e = dest->Close();
        if (e) goto cleanup;
    }
    {
        tGenericFileInfo info;
        e = GetFileInfo(&info, 0);
        if (!e) e = dest->SetFileInfo(&info);
        // Dates that cannot be carried do not undo a complete copy.
        (void)e;
    }
    return kFileNoErr;

cleanup:
    // Only closes what was opened here; bytes already written and a newly created destination
    // remain.
    if (openedSrc) Close();
    if (openedDst) dest->Close();
    return e;
}

tFileErrors CFile::MoveTo(CFile*, StringPtr) { return kFileNotImplemented; }
tFileErrors CFile::ReadLine(char*, LONG*) { return kFileProgramError; }
tFileErrors CFile::WriteLine(const char*, LONG*) { return kFileProgramError; }
tFileErrors CFile::WriteText(const char*, ...) { return kFileProgramError; }
tFileErrors CFile::SetEOFLimit(LONG) { return kFileProgramError; }
tFileErrors CFile::SetEOL(const char*) { return kFileProgramError; }
void CFile::GetNativeFileInfo(NativeFileInfo*) {}

int CFile::ResetFile() {
    mFork = forkData;
    mLastError = 0;
    mAccess = fsRead;
    mShare = shareDenyWrite;
    return 1;
}

tFileErrors CFile::GetVolSpec(short* vol) {
    if (vol) *vol = 0;
    return kFileProgramError;
}
tFileErrors CFile::GetDirSpec(long* dir) {
    if (dir) *dir = 0;
    return kFileProgramError;
}

tFileErrors CFile::IBySpecifier(const tSpecifier& spec) {
    // Splits flags into three fields: 0x03000005 gives options 5 and both flags 1. The fork, name
    // and path are not read here, so a derived class has to take them itself.
    mOptions = spec.flags & ~(kSpecFlagBit | kSpecAsyncBit);
    mSpecFlag = (spec.flags & kSpecFlagBit) ? 1 : 0;
    mAsync = (spec.flags & kSpecAsyncBit) ? 1 : 0;
    return kFileNoErr;
}
tFileErrors CFile::IBySpecifier(short, long) { return kFileProgramError; }
tFileErrors CFile::IBySpecifier(short) { return kFileProgramError; }

tFileErrors CFile::GetSpecifier(tSpecifier& spec) {
    std::memset(&spec, 0, sizeof spec);
    // Packs the fields the way IBySpecifier unpacks them. Bits 24 and 25 must stay out of
    // mOptions, or they would come back as the two flags.
    spec.flags = mOptions;
    if (mSpecFlag) spec.flags |= kSpecFlagBit;
    if (mAsync) spec.flags |= kSpecAsyncBit;
    return kFileNoErr;
}

tFileErrors CFile::GetZARAPath(char*, short) { return kFileProgramError; }
tFileErrors CFile::GetZARAMirrorPath(char*, short) { return kFileProgramError; }
void CFile::MirrorFileStatus(tFileErrors, const char*) {}
void CFile::MirrorFileStatus(tFileErrors) {}

void CFile::SetAccess(tAccessBits access, tShareBits share) {
    // -1 stands for "keep" because 0 is a real share mode, shareReadWrite.
    if (access != -1) mAccess = access;
    if (share != -1) mShare = share;
}
void CFile::SetAsync(int on) { mAsync = on; }
void CFile::SetAsync(long ref, TQFileAsyncFunc func) {
    if (func) {
        mAsyncFunc = func;
        mAsyncRef = ref;
    } else {
        // Copies the pair as it is now; a later SetGlobalAsync does not reach this file.
        mAsyncFunc = GlobalAsyncFunc;
        mAsyncRef = GlobalAsyncRef;
    }
}
void CFile::SetGlobalAsync(int on) { gbAllowAsyncIO = on; }
void CFile::SetGlobalAsync(long ref, TQFileAsyncFunc func) {
    GlobalAsyncFunc = func;
    GlobalAsyncRef = ref;
}
void CFile::Idle() {
    // A callback is used whatever mAsync says, and a file without one does not fall back on the
    // library-wide callback.
    if (mAsyncFunc)
        mAsyncFunc(mAsyncRef);
    else if (mAsync)
        GiveUpCPU();
}
void CFile::GlobalIdle() {
    if (GlobalAsyncFunc)
        GlobalAsyncFunc(GlobalAsyncRef);
    else if (gbAllowAsyncIO)
        GiveUpCPU();
}
void CFile::SetOptions(unsigned long bits, int on) {
    if (on)
        mOptions |= static_cast<uint32_t>(bits);
    else
        mOptions &= ~static_cast<uint32_t>(bits);
}
unsigned long CFile::GetOptions() { return mOptions; }
tFileErrors CFile::PutString(const char* text) {
    if (!text) return kFileProgramError;
    return Write(text, static_cast<LONG>(std::strlen(text)));
}
tFileErrors CFile::PutString(ConstStringPtr text) {
    if (!text) return kFileProgramError;
    // The length byte is not written, and a NUL inside the text does not end it as it would in the
    // C string form.
    return Write(text + 1, text[0]);
}
// ---------------------------------------------------------------------------
// Special folders

tFileErrors TQGetSpecialFolder(tSpecialFolder kind, char* buffer, int size) {
    if (!buffer || size <= 0) return kFileProgramError;
    switch (kind) {
        case sfAppFolder:
            TQGetAppRelativePath(buffer, static_cast<unsigned>(size));
            return kFileNoErr;
        case sfAppRoot:
            TQGetAppRelativePath(buffer, static_cast<unsigned>(size));
            TQTruncateToRoot(buffer);
            return kFileNoErr;
        case sfHomeFolder:
            TQGetHomeRelativePath(buffer, static_cast<unsigned>(size));
            return kFileNoErr;
        case sfTempFolder:
            TQGetTempFolderPath(buffer, static_cast<unsigned>(size));
            return kFileNoErr;
        default:
            return kFileNotImplemented;
    }
}

void TQGetAppRelativePath(char* buffer, unsigned size) {
    std::string win;
    if (!QvWinFolder(QvProgramFolder(), win)) win.clear();
    CopyBounded(win, buffer, size);
}

void TQGetHomeRelativePath(char* buffer, unsigned size) { TQGetAppRelativePath(buffer, size); }

void TQGetTempFolderPath(char* buffer, unsigned size) {
    std::string win;
    std::string native = QvTempFolder();
    if (native.empty() || !QvWinFolder(native, win)) win.clear();
    CopyBounded(win, buffer, size);
    // Repeats the test of CopyBounded, which leaves a null or zero-size buffer untouched and so
    // without a string to correct.
    if (buffer && size) TQCorrectPath(buffer);
}
