// A file whose contents are not on disk but in a bounded ring between one
// writer (a download) and one reader (whoever was handed the file instead of
// a disk file). Both run on the program's one thread: a read that finds the
// ring empty, or a write that finds it full, keeps the program alive by taking
// messages and polling the connections until the other side has moved.
//
// An aborted writer is kept apart from a closed one: a reader that reaches the
// end of the data of an aborted transfer gets an error, never a clean end of
// file. The reader lets data in (polls the connections) only while the ring
// has room for a whole poll's worth of packets, so the download it drives can
// never find the ring full while its reader waits below it on the stack.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/cfile.h"

class CQVConnObject;

// The ring: capacity 0x8000 bytes, at most 0x7FFF held (equal indices mean
// empty).
struct tPipe {
    int32_t size = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    uint8_t data[0x8000];
};
inline constexpr int32_t kPipeSize = 0x8000;
// The most one poll of the connections can bring: the link's packets of one
// poll, each a full record.
inline constexpr int32_t kPipePollReserve = 8 * 1044;
// Consecutive waits of a writer for room before it gives up.
inline constexpr int32_t kPipeMaxWriteYields = 10000;

class CFilePipe : public CFile {
public:
    explicit CFilePipe(CQVConnObject* conn);
    ~CFilePipe() override;

    // The number of pipes alive.
    static int32_t GetFilePipeCount();

    void AddRef() { ++fRefCount; }
    // Releases one reference; the pipe goes with the last.
    void Dispose() override;
    int32_t GetRefCount() const { return fRefCount; }

    // The writer gives up: the reader, once it has taken what the ring
    // holds, gets 4101 instead of an end of file.
    void Abort();
    bool IsAborted() const { return fAborted; }
    bool IsWriterClosed() const { return fWriterClosed; }
    int32_t GetCount() const;

    tFileErrors Open(tAccessBits access, tShareBits share) override;
    tFileErrors Read(void* buffer, LONG* count) override;
    tFileErrors Write(const void* buffer, LONG count) override;
    tFileErrors Close(int unused = 0) override;
    tFileErrors SetEOF(LONG length) override;
    LONG Seek(LONG offset, tSeekOptions option) override;
    LONG Sense() override;
    tFileErrors GetFileInfo(tGenericFileInfo* info, unsigned long flags) override;
    tFileErrors SetFileInfo(const tGenericFileInfo* info) override;
    tFileErrors ILastComponent(const char* name, int conform) override;
    tFileErrors ILastComponent(ConstStringPtr name, int conform) override;
    tFileErrors GetFileName(char* buffer) override;
    tFileErrors GetFileName(StringPtr buffer) override;
    DWORD GetFileTime() override { return 0; }
    tFileErrors Create() override { return 0; }

    // What a pipe cannot do: 4110 ("File feature not implemented"); the three
    // yes/no questions answer the same non-zero value.
    tFileErrors IByDialog(tPickType, unsigned short, short) override { return kFileNotImplemented; }
    tFileErrors IByDialog(short, tPickType, unsigned short, ConstStringPtr) override { return kFileNotImplemented; }
    tFileErrors IByDrive(short) override { return kFileNotImplemented; }
    tFileErrors IByFID(short, long, ConstStringPtr) override { return kFileNotImplemented; }
    tFileErrors IAppRelative() override { return kFileNotImplemented; }
    tFileErrors IAppRoot() override { return kFileNotImplemented; }
    tFileErrors IByParent() override { return kFileNotImplemented; }
    tFileErrors IRelative(const char*) override { return kFileNotImplemented; }
    tFileErrors IRelative(ConstStringPtr) override { return kFileNotImplemented; }
    tFileErrors GetComponent(short, char*) override { return kFileNotImplemented; }
    tFileErrors GetComponent(short, StringPtr) override { return kFileNotImplemented; }
    tFileErrors GetFID(short*, long*, StringPtr) override { return kFileNotImplemented; }
    int Exists() override { return kFileNotImplemented; }
    int IsOpen() override { return kFileNotImplemented; }
    int IsDirectory() override { return kFileNotImplemented; }
    tFileErrors CreateDir() override { return kFileNotImplemented; }
    tFileErrors CreateUniq(int, StringPtr) override { return kFileNotImplemented; }
    tFileErrors Rename(ConstStringPtr) override { return kFileNotImplemented; }
    tFileErrors Delete() override { return kFileNotImplemented; }
    tFileErrors DeleteDir() override { return kFileNotImplemented; }
    tFileErrors Launch(const char*, long) override { return kFileNotImplemented; }
    tFileErrors FindFirst(tFindResultsC*, unsigned long) override { return kFileNotImplemented; }
    tFileErrors FindFirst(tFindResults*, unsigned long) override { return kFileNotImplemented; }
    tFileErrors FindNext(tFindResultsC*) override { return kFileNotImplemented; }
    tFileErrors FindNext(tFindResults*) override { return kFileNotImplemented; }
    tFileErrors FindClose() override { return kFileNotImplemented; }
    tFileErrors IByPath(const char*) override { return kFileNotImplemented; }
    tFileErrors IByPath(ConstStringPtr) override { return kFileNotImplemented; }
    tFileErrors IByParts(ConstStringPtr, ConstStringPtr, ConstStringPtr, ConstStringPtr) override {
        return kFileNotImplemented;
    }
    tFileErrors GetPath(char*, short) override { return kFileNotImplemented; }
    tFileErrors GetPath(StringPtr, short) override { return kFileNotImplemented; }
    tFileErrors GetParts(StringPtr, StringPtr, StringPtr, StringPtr) override { return kFileNotImplemented; }

protected:
    tFileErrors UpdateContext() override { return kFileNotImplemented; }

private:
    // Copies `count` bytes in at the write index (the caller checked the room).
    void PipeWrite(const uint8_t* data, int32_t count);
    int32_t Free() const { return fRing ? fRing->size - GetCount() - 1 : 0; }

    std::unique_ptr<tPipe> fRing;
    int32_t fRefCount = 1;
    int32_t fReadPosition = 0;
    int32_t fWritePosition = 0;
    int32_t fEOFMark = 0;
    bool fWriterClosed = false;
    bool fAborted = false;
    int32_t fWriteYields = 0;
    tGenericFileInfo fInfo{};
    unsigned char fName[256] = {0};
    CQVConnObject* fConn;
};

// Takes one waiting message and dispatches it (never sleeps: the caller's
// own poll is what lets data in); 4121 when the program is quitting.
int Run1Message();
