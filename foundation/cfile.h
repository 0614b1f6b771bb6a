// The abstract file of the file library. A CFile designates a location (a folder, a name in it and a
// fork of that name) and, once opened, carries an open stream on it. Files have a
// data fork and a resource fork, a Mac type and creator, and dates in seconds since
// 1 January 1904 (local time). Names are passed as C strings or as length-prefixed
// strings (LP), with an operation for each where both occur.
//
// Every operation answers a file-library error code (tFileErrors): 0 for success,
// 4101..4129 otherwise (texts: item c - 4100 of string list 410).
//
// Sizes, offsets and marks keep their 32-bit meaning (LONG / DWORD).
//
// The class and its base operations live with the foundation, whose resource
// files and property streams read and write through it; the disk, text and pipe
// files that derive from it are the file library's (tqfile/cfile.h).
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

// ---------------------------------------------------------------------------
// Result codes

using tFileErrors = int;

inline constexpr tFileErrors kFileNoErr = 0;
inline constexpr tFileErrors kFileReadError = 4101;        // "File read error"
inline constexpr tFileErrors kFileWriteError = 4102;       // "File write Error"
inline constexpr tFileErrors kFileBadPath = 4103;          // "Invalid file path"
inline constexpr tFileErrors kFileNotOpen = 4104;          // "File not open error"
inline constexpr tFileErrors kFileNotFound = 4105;         // "File not found"
inline constexpr tFileErrors kFileExists = 4106;           // "File already exists"
inline constexpr tFileErrors kFileEOF = 4107;              // past end of file; also "no more entries"
inline constexpr tFileErrors kFileNoMemory = 4108;         // "Not enough memory to operate on file"
inline constexpr tFileErrors kFileCanceled = 4109;         // "Canceled"
inline constexpr tFileErrors kFileNotImplemented = 4110;   // "File feature not implemented"
inline constexpr tFileErrors kFileCantOpen = 4111;         // "Cannot open file"
inline constexpr tFileErrors kFileCantCreate = 4112;       // "Cannot create file"
inline constexpr tFileErrors kFileIOError = 4113;          // "File input/output error"
inline constexpr tFileErrors kFileNoResFork = 4114;        // "No resource fork"
inline constexpr tFileErrors kFileAlreadyOpen = 4115;      // "File already open"
inline constexpr tFileErrors kFileCrossVolume = 4116;      // "Operation cannot cross multiple volumes"
inline constexpr tFileErrors kFileAccessDenied = 4117;     // "Access denied"
inline constexpr tFileErrors kFileBadData = 4118;          // "Invalid data"
inline constexpr tFileErrors kFileNoVolume = 4119;         // "No such volume"
inline constexpr tFileErrors kFileNotDirectory = 4120;     // "Not a directory"
inline constexpr tFileErrors kFileLimit = 4121;            // "File resource limit reached"
inline constexpr tFileErrors kFileVolNotSupported = 4122;  // "Volume not supported"
inline constexpr tFileErrors kFileVolReadOnly = 4123;      // "Volume is read-only"
inline constexpr tFileErrors kFileFSReadOnly = 4124;       // "File system is read-only"
inline constexpr tFileErrors kFileProgramError = 4125;     // "Program error" (also: unsupported call)
inline constexpr tFileErrors kFileNetworkError = 4126;     // "Network error"
inline constexpr tFileErrors kFileCantLaunch = 4127;       // "Cannot launch application"
inline constexpr tFileErrors kFileSeekError = 4128;        // "Seek error"
inline constexpr tFileErrors kFileNotMirrored = 4129;      // "Path is not mirrored"

// ---------------------------------------------------------------------------
// Enumerations (values as stored)

enum tForkType : int32_t { forkData = 0, forkResource = 1 };

using tAccessBits = int32_t;
inline constexpr tAccessBits fsRead = 1;
inline constexpr tAccessBits fsWrite = 2;

// Share modes: what other openers of the same fork may do.
using tShareBits = int32_t;
inline constexpr tShareBits shareReadWrite = 0;  // others may read and write
inline constexpr tShareBits shareDenyRead = 1;   // others may not read
inline constexpr tShareBits shareDenyWrite = 2;  // others may not write
inline constexpr tShareBits shareDenyAll = 3;    // others may do neither

enum tSeekOptions : int32_t {
    seekFromStart = 0,
    seekFromMark = 1,
    seekFromEnd = 2,
    seekAbsolute = 3,  // ReadAt/WriteAt: the mark stays; Seek treats it like 0
};

enum tSpecialFolder : int32_t {
    sfAppFolder = 0,   // the program's folder
    sfAppRoot = 1,     // the root of the program's drive
    sfHomeFolder = 2,  // the home folder (the program's folder)
    sfTempFolder = 3,  // the temporary folder
};

enum tPickType : int32_t { pickOpen = 0, pickSave = 1 };

// Kind bits answered by ObjType.
inline constexpr unsigned kFileKindDisk = 1;
inline constexpr unsigned kFileKindText = 2;

// ---------------------------------------------------------------------------
// Records

// A location handed from one file object to another. The pointers point into the
// object that filled it: valid only while that object lives unchanged.
struct tSpecifier {
    int32_t volume;     // always 0
    int32_t directory;  // always 0
    int32_t fork;
    const char* name;
    const char* path;
    uint32_t flags;  // options; bit 24 = mSpecFlag, bit 25 = mAsync
};
inline constexpr uint32_t kSpecFlagBit = 1u << 24;
inline constexpr uint32_t kSpecAsyncBit = 1u << 25;

struct tGenericFileInfo {
    TQOSType type;
    TQOSType creator;
    uint16_t flags;            // written as 0
    unsigned char name[64];    // length-prefixed
    uint32_t dataLength;
    uint32_t resourceLength;
    uint32_t created;          // seconds since 1904, local time
    uint32_t modified;
};

struct tFolderCounts {
    int32_t folders;
    int32_t files;
};

// Opaque; no class fills it.
struct NativeFileInfo {
    uint32_t reserved[8];
};

// One directory-search entry (C name).
struct tFindResultsC {
    uint32_t flags;         // kFindDirectory ...
    uint32_t modified;      // seconds since 1904, local time
    uint32_t created;
    uint32_t dataSize;      // 0xFFFFFFFF for 4 GB or more
    uint32_t resourceSize;  // 0 unless asked for
    TQOSType type;          // 0 unless asked for and recorded
    TQOSType creator;
    char name[64];
};
// The same with the name as a length-prefixed string.
struct tFindResults {
    uint32_t flags;
    uint32_t modified;
    uint32_t created;
    uint32_t dataSize;
    uint32_t resourceSize;
    TQOSType type;
    TQOSType creator;
    unsigned char name[64];
};

// Attribute bits of tFindResultsC::flags.
inline constexpr uint32_t kFindDirectory = 0x01;
inline constexpr uint32_t kFindReadOnly = 0x02;
inline constexpr uint32_t kFindHidden = 0x04;
inline constexpr uint32_t kFindSystem = 0x08;
inline constexpr uint32_t kFindArchive = 0x10;

// Search / information flags: bit 0 or 1 asks for resource size, type and creator;
// 0x1000 asks for directories only (no effect on this system).
inline constexpr uint32_t kFindWithAFPInfo = 0x01;
inline constexpr uint32_t kFindWithAFPInfo2 = 0x02;
inline constexpr uint32_t kFindDirsOnly = 0x1000;

// Library statistics (80 bytes: nine doubles and one 32-bit count).
struct tTQFileStats {
    double opens;
    double readCalls;
    double readsWithoutIO;
    double nativeReads;
    double bytesRead;
    double writeCalls;
    double zeroWrites;
    double nativeWrites;
    double bytesToWrite;
    int32_t openFiles;
};

using TQFileAsyncFunc = void (*)(long ref);

// ---------------------------------------------------------------------------
// CFile

class CFile {
public:
    CFile();
    virtual ~CFile();
    virtual void Dispose();

    virtual tFileErrors IByFile(CFile* other);
    virtual tFileErrors IByDialog(tPickType pick, unsigned short ignored, short stringListId) = 0;
    virtual tFileErrors IByDialog(short ignored, tPickType pick, unsigned short flags, ConstStringPtr prompt) = 0;
    virtual tFileErrors IByDrive(short drive) = 0;
    virtual tFileErrors IByFID(short vol, long dir, ConstStringPtr name) = 0;
    virtual tFileErrors ISpecialFolder(tSpecialFolder kind);
    virtual tFileErrors IAppRelative();
    virtual tFileErrors IAppRoot();
    virtual tFileErrors IHomeRelative();
    virtual tFileErrors ITempFolder();
    virtual tFileErrors IByParent() = 0;
    virtual tFileErrors IRelative(const char* relPath) = 0;
    virtual tFileErrors IRelative(ConstStringPtr relPath) = 0;
    virtual tFileErrors ILastComponent(const char* name, int conform) = 0;
    virtual tFileErrors ILastComponent(ConstStringPtr name, int conform) = 0;
    virtual tFileErrors OpenExclusive();
    virtual tFileErrors Open(tAccessBits access, tShareBits share) = 0;
    virtual tFileErrors Read(void* buffer, LONG* count) = 0;
    virtual tFileErrors Write(const void* buffer, LONG count) = 0;
    virtual tFileErrors SetEOF(LONG length) = 0;
    virtual LONG Seek(LONG offset, tSeekOptions option) = 0;
    virtual LONG Sense() = 0;
    virtual tFileErrors Flush();
    virtual tFileErrors FlushVol();
    virtual tFileErrors Close(int unused = 0) = 0;
    virtual tFileErrors ReadAt(void* buffer, LONG* count, LONG offset, tSeekOptions option);
    virtual tFileErrors WriteAt(const void* buffer, LONG count, LONG offset, tSeekOptions option);
    virtual void SetFork(tForkType fork);
    virtual tForkType GetFork();
    virtual tFileErrors GetFileName(char* buffer) = 0;
    virtual tFileErrors GetFileName(StringPtr buffer) = 0;
    virtual tFileErrors GetComponent(short index, char* out) = 0;
    virtual tFileErrors GetComponent(short index, StringPtr out) = 0;
    virtual tFileErrors GetFID(short* vol, long* dir, StringPtr name) = 0;
    virtual tFileErrors GetDrive(short* drive);
    virtual unsigned ObjType();
    virtual tFileErrors LastError();
    virtual LONG Size();
    virtual int Exists() = 0;
    virtual int IsOpen() = 0;
    virtual int IsDirectory() = 0;
    virtual tFileErrors GetFileInfo(tGenericFileInfo* info, unsigned long flags) = 0;
    virtual tFileErrors SetFileInfo(const tGenericFileInfo* info) = 0;
    virtual DWORD GetFileTime() = 0;
    virtual tFileErrors GetFolderCount(int ignored, tFolderCounts* counts);
    virtual tFileErrors Create() = 0;
    virtual tFileErrors CreateDir() = 0;
    virtual tFileErrors CreateUniq(int folder, StringPtr nameOut) = 0;
    virtual tFileErrors CopyTo(CFile* destination);
    virtual tFileErrors MoveTo(CFile* destination, StringPtr uniqueNameOut);
    virtual tFileErrors Rename(ConstStringPtr newName) = 0;
    virtual tFileErrors Delete() = 0;
    virtual tFileErrors DeleteDir() = 0;
    virtual tFileErrors Launch(const char* parameters, long ignored) = 0;
    virtual tFileErrors FindFirst(tFindResultsC* record, unsigned long flags) = 0;
    virtual tFileErrors FindFirst(tFindResults* record, unsigned long flags) = 0;
    virtual tFileErrors FindNext(tFindResultsC* record) = 0;
    virtual tFileErrors FindNext(tFindResults* record) = 0;
    virtual tFileErrors FindClose() = 0;
    virtual tFileErrors ReadLine(char* buffer, LONG* length);
    virtual tFileErrors WriteLine(const char* text, LONG* length);
    virtual tFileErrors WriteText(const char* format, ...);
    virtual tFileErrors SetEOFLimit(LONG limit);
    virtual tFileErrors SetEOL(const char* eol);
    virtual void GetNativeFileInfo(NativeFileInfo* info);
    virtual tFileErrors IByPath(const char* path) = 0;
    virtual tFileErrors IByPath(ConstStringPtr path) = 0;
    virtual tFileErrors IByParts(ConstStringPtr volume, ConstStringPtr folder, ConstStringPtr name,
                                 ConstStringPtr suffix) = 0;
    virtual tFileErrors GetPath(char* buffer, short size) = 0;
    virtual tFileErrors GetPath(StringPtr buffer, short size) = 0;
    virtual tFileErrors GetParts(StringPtr volume, StringPtr folder, StringPtr name, StringPtr suffix) = 0;
    virtual int ResetFile();
    virtual tFileErrors GetVolSpec(short* vol);
    virtual tFileErrors GetDirSpec(long* dir);
    virtual tFileErrors IBySpecifier(const tSpecifier& spec);
    virtual tFileErrors IBySpecifier(short volume, long directory);
    virtual tFileErrors IBySpecifier(short volume);
    virtual tFileErrors GetSpecifier(tSpecifier& spec);

protected:
    virtual tFileErrors UpdateContext() = 0;
    virtual tFileErrors GetZARAPath(char* buffer, short size);
    virtual tFileErrors GetZARAMirrorPath(char* buffer, short size);
    virtual void MirrorFileStatus(tFileErrors error, const char* text);
    virtual void MirrorFileStatus(tFileErrors error);

public:
    // Non-virtual members.
    void SetAccess(tAccessBits access, tShareBits share);  // -1 leaves a field alone
    void SetAsync(int on);
    void SetAsync(long ref, TQFileAsyncFunc func);  // null func: copy the library-wide pair
    void SetGlobalAsync(int on);                    // sets gbAllowAsyncIO
    static void SetGlobalAsync(long ref, TQFileAsyncFunc func);
    void Idle();
    static void GlobalIdle();
    void SetOptions(unsigned long bits, int on);
    unsigned long GetOptions();
    tFileErrors PutString(const char* text);
    tFileErrors PutString(ConstStringPtr text);
    static CFile* NewDiskFile();  // made by the file library (tqfile/cfile.h)

    static long GlobalAsyncRef;
    static TQFileAsyncFunc GlobalAsyncFunc;

    // Fields (public: the pipe file and the tests read them).
    int32_t mSpecFlag;
    int32_t mAsync;
    uint32_t mOptions;
    long mAsyncRef;
    TQFileAsyncFunc mAsyncFunc;
    tForkType mFork;
    tAccessBits mAccess;
    tShareBits mShare;
    tFileErrors mLastError;

    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
};

// ---------------------------------------------------------------------------
// State and functions the base operations use

// Default of mAsync for new files (the worker layer turns it off).
extern int gbAllowAsyncIO;
// Default of mOptions for new files.
extern uint32_t gDefaultFileOptions;

tFileErrors TQGetSpecialFolder(tSpecialFolder kind, char* buffer, int size);
void TQGetAppRelativePath(char* buffer, unsigned size);
void TQGetHomeRelativePath(char* buffer, unsigned size);
void TQGetTempFolderPath(char* buffer, unsigned size);
