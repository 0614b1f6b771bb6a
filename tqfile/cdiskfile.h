// The disk file: the concrete file of the library. A location is a Windows-form
// folder path (mPath) plus a name (mName); the platform's path edge maps it to the
// native file system. The data fork is the file itself; the resource fork and the
// Mac type, creator and Finder information live in an AppleDouble sidecar beside
// it ("._" plus the name: version 2 header, entry 9 Finder information, entry 2
// resource fork), which renames, moves, copies and deletes keep in step.
//
// Share modes are honoured as Windows does: an open that conflicts with the access
// or the share mode of another open of the same fork (in this process, or in
// another process through open-file-description locks) fails with "Access denied"
// (the sharing violation).
#pragma once

#include <string>
#include <vector>

#include "platform/filedialog.h"
#include "tqfile/cfile.h"

class CDiskFile : public CFile {
public:
    CDiskFile();
    ~CDiskFile() override;

    // Initialising operations.
    tFileErrors IByDialog(tPickType pick, unsigned short ignored, short stringListId) override;
    tFileErrors IByDialog(short ignored, tPickType pick, unsigned short flags, ConstStringPtr prompt) override;
    tFileErrors IByDrive(short drive) override;
    tFileErrors IByFID(short vol, long dir, ConstStringPtr name) override;
    tFileErrors IAppRelative() override;
    tFileErrors IAppRoot() override;
    tFileErrors IByParent() override;
    tFileErrors IRelative(const char* relPath) override;
    tFileErrors IRelative(ConstStringPtr relPath) override;
    tFileErrors ILastComponent(const char* name, int conform) override;
    tFileErrors ILastComponent(ConstStringPtr name, int conform) override;
    tFileErrors IByPath(const char* path) override;
    tFileErrors IByPath(ConstStringPtr path) override;
    tFileErrors IByParts(ConstStringPtr volume, ConstStringPtr folder, ConstStringPtr name,
                         ConstStringPtr suffix) override;
    int ResetFile() override;
    tFileErrors IBySpecifier(const tSpecifier& spec) override;
    tFileErrors IBySpecifier(short volume, long directory) override;
    tFileErrors IBySpecifier(short volume) override;
    tFileErrors GetSpecifier(tSpecifier& spec) override;
    tFileErrors GetVolSpec(short* vol) override;
    tFileErrors GetDirSpec(long* dir) override;

    // Stream operations.
    tFileErrors Open(tAccessBits access, tShareBits share) override;
    int IsOpen() override;
    tFileErrors Read(void* buffer, LONG* count) override;
    tFileErrors Write(const void* buffer, LONG count) override;
    tFileErrors ReadAt(void* buffer, LONG* count, LONG offset, tSeekOptions option) override;
    tFileErrors WriteAt(const void* buffer, LONG count, LONG offset, tSeekOptions option) override;
    LONG Sense() override;
    LONG Seek(LONG offset, tSeekOptions option) override;
    tFileErrors SetEOF(LONG length) override;
    tFileErrors Flush() override;
    tFileErrors FlushVol() override;
    tFileErrors Close(int unused = 0) override;
    LONG Size() override;

    // Queries.
    tFileErrors GetFileName(char* buffer) override;
    tFileErrors GetFileName(StringPtr buffer) override;
    tFileErrors GetComponent(short index, char* out) override;
    tFileErrors GetComponent(short index, StringPtr out) override;
    tFileErrors GetFID(short* vol, long* dir, StringPtr name) override;
    tFileErrors GetDrive(short* drive) override;
    unsigned ObjType() override;
    int Exists() override;
    int IsDirectory() override;
    tFileErrors GetFileInfo(tGenericFileInfo* info, unsigned long flags) override;
    tFileErrors SetFileInfo(const tGenericFileInfo* info) override;
    DWORD GetFileTime() override;
    tFileErrors GetFolderCount(int ignored, tFolderCounts* counts) override;
    tFileErrors GetPath(char* buffer, short size) override;
    tFileErrors GetPath(StringPtr buffer, short size) override;
    tFileErrors GetParts(StringPtr volume, StringPtr folder, StringPtr name, StringPtr suffix) override;

    // Actions.
    tFileErrors Create() override;
    tFileErrors CreateDir() override;
    tFileErrors CreateUniq(int folder, StringPtr nameOut) override;
    tFileErrors CopyTo(CFile* destination) override;  // the generic copy, plus the sidecar
    tFileErrors MoveTo(CFile* destination, StringPtr uniqueNameOut) override;
    tFileErrors Rename(ConstStringPtr newName) override;
    tFileErrors Delete() override;
    tFileErrors DeleteDir() override;
    tFileErrors Launch(const char* parameters, long ignored) override;

    // Directory search.
    tFileErrors FindFirst(tFindResultsC* record, unsigned long flags) override;
    tFileErrors FindFirst(tFindResults* record, unsigned long flags) override;
    tFileErrors FindNext(tFindResultsC* record) override;
    tFileErrors FindNext(tFindResults* record) override;
    tFileErrors FindClose() override;

    // Read-buffer budget shared by all disk files.
    static void SetBufferSize(long size);
    static void SetBufferLimit(long limit);
    static void GetBufferLimit(long* size, long* allocated, long* limit);

    static long mFBAllocationSize;   // 4096 at start
    static long mFBAllocationLimit;  // 0 at start: no buffers
    static long mFBAllocated;
    static long nFB;

protected:
    tFileErrors UpdateContext() override;
    // The relative initialisation with a no-check flag (the operation this class adds).
    virtual tFileErrors IRelative(const char* relPath, int noCheck);

    void FBInvalidate();
    void FBNew();
    void FBDispose();

public:
    uint32_t mFindFlags;
    uint32_t mMark;
    uint8_t* mFB;
    uint32_t mFBStart;
    int32_t mFBSize;
    uint32_t mFBCount;
    int16_t mBackward;
    uint16_t mFBBusy;
    char mPath[256];
    char mName[64];
    HANDLE mHandle;
    HANDLE mFindHandle;
    tFindResultsC mFindData;

private:
    // Open-fork state on this system: where the fork starts in the native file
    // (0 for the data fork, the entry's offset in the sidecar for the resource
    // fork), its length as recorded there, and the share-table entry.
    uint32_t mForkBase = 0;
    uint32_t mForkLength = 0;
    int mLockFd = -1;
    void* mShareEntry = nullptr;

    tFileErrors NativeRead(uint8_t* dest, uint32_t position, uint32_t size, uint32_t* got);
    tFileErrors NativeWrite(const uint8_t* src, uint32_t position, uint32_t size, uint32_t* put);
    tFileErrors ForkCanGrow();
    tFileErrors DirectRead(void* buffer, LONG* count, uint32_t position, bool advanceMark, bool positioned);
    tFileErrors DoWrite(const void* buffer, LONG count, uint32_t position, bool advanceMark, bool positioned);
    tFileErrors AfterMoveDesignate(const char* target);
};

// ---------------------------------------------------------------------------
// Debug switches and native helpers.

struct tTQFileDebugParms {
    int16_t overlapped;
    int16_t writeThrough;
};
extern int gTQFileOverlapped;
extern int gTQFileWriteThru;
void TQFileSetDebug(const tTQFileDebugParms* parms);
void TQFileGetDebug(tTQFileDebugParms* parms);
LONG TQFileSeek(HANDLE handle, LONG distance, tSeekOptions option, int async);

// ---------------------------------------------------------------------------
// Unique names, moves and launching.

struct tUniqContext {
    char* path;     // the path buffer being built
    char* counter;  // where the counter letters start in it
    int16_t index;  // the letter being counted
};
tFileErrors TQFirstUniq(tUniqContext& ctx, char* path, char* nameOut);
tFileErrors TQNextUniq(tUniqContext& ctx, char* path, char* nameOut);
// path: a buffer of at least 276 characters holding the folder; receives the new full path.
tFileErrors TQCreateUniq(char* folderPath, int folder, char* nameOut, int async);
tFileErrors TQMoveUniq(const char* sourcePath, char* folderPath, char* nameOut, int async);
// Moves (renames) a file or folder with its sidecar; never replaces an existing target.
tFileErrors TQMoveFile(const char* sourcePath, const char* targetPath);

// Opens a document or program with the desktop's handler (xdg-open, started with an
// argument vector, never through a shell). Executable content is confirmed first
// with a message box. Answers 0, 4127 when nothing could be started, or the
// translated error.
tFileErrors TQExecute(const char* file, const char* parameters);
// The launcher used by TQExecute: receives the argument vector; answers the value a
// shell-execute call would (above 32 for success). Tests install their own.
using TQLaunchHook = int (*)(const std::vector<std::string>& argv);
void TQSetLaunchHook(TQLaunchHook hook);  // null restores posix_spawn of xdg-open

void ConvertExclamtionToZero(char* text);

// ---------------------------------------------------------------------------
// Open and save dialogs: the program's own (platform/filedialog.h), or the
// presenter installed in its place (the tests' scripted answers).

struct QvFileDialogRequest {
    tPickType pick;
    std::string title;          // system charset
    std::string initialFolder;  // Windows form
    std::string initialName;
    std::string defaultExtension;
    std::vector<std::pair<std::string, std::string>> filters;  // (label, pattern)
    uint32_t flags;  // OFN_* bits
};

// A presenter sets the chosen full path (Windows form) and answers true, or
// answers false (or leaves the path empty) for Cancel. Several items chosen
// (OFN_ALLOWMULTISELECT) are their full paths, each after the first preceded by
// kQvChosenItemsSeparator.
inline constexpr char kQvChosenItemsSeparator = '\n';
using QvFileDialogPresenter = bool (*)(const QvFileDialogRequest& request, std::string& chosenPath);
// Installs the presenter (null: the program's own dialogs); returns the one it replaces.
QvFileDialogPresenter QvSetFileDialogPresenter(QvFileDialogPresenter presenter);
// Runs one dialog: true with the chosen path, false when cancelled.
bool CallOpenSaveModally(const QvFileDialogRequest& request, std::string& chosenPath);
