/*
 * Passes bytes from a writer to a reader through a ring buffer in memory, behind the ordinary file
 * interface. Open makes the ring, Write puts bytes in at writeIndex, and Read takes them out at
 * readIndex until its count is met or the writer has closed. A call that has to wait dispatches
 * window messages, so that other code can fill or drain the ring meanwhile. Close and Abort mark
 * the end of the data, and a reference count below two tells either end that it is alone.
 */
#include "transfer/filepipe.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/connobject.h"
#include "foundation/debug_out.h"
#include "framework/windows/app.h"
#include "platform/winuser.h"

namespace {

int32_t gFilePipeCount = 0;
int32_t gReads = 0;

// Raises the connection's link-polling block for one message.
int RunOneBlocked(CQVConnObject* conn) {
    const bool valid = conn && CQVConnObject::IsValidConObj(conn);
    if (valid) conn->IncrementBlockZOV();
    const int result = Run1Message();
    // The dispatched message may have deleted the connection, so it is checked again before the
    // block is lowered.
    if (valid && CQVConnObject::IsValidConObj(conn)) conn->DecrementBlockZOV();
    return result;
}

}  // namespace

int Run1Message() {
    MSG msg{};
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return 0;
    if (msg.message == WM_QUIT) {
        // PeekMessageA has taken WM_QUIT off the queue, so it is posted again for the outer
        // message loop; the nonzero result makes a waiting Read or Write give up.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return kFileLimit;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return 0;
}

CFilePipe::CFilePipe(CQVConnObject* conn) : fConn(conn) { ++gFilePipeCount; }

CFilePipe::~CFilePipe() { --gFilePipeCount; }

int32_t CFilePipe::GetFilePipeCount() { return gFilePipeCount; }

void CFilePipe::Dispose() {
    // The last holder's call deletes the pipe, so a caller must not use it afterwards.
    if (--fRefCount <= 0) delete this;
}

void CFilePipe::Abort() {
    fAborted = true;
    fWriterClosed = true;
}

int32_t CFilePipe::GetCount() const {
    if (!fRing) return 0;
    // With a size of 100, readIndex 90 and writeIndex 10, the difference is -80 and the count 20.
    // Equal indices mean an empty ring, so it can't be filled to its last byte.
    int32_t n = fRing->writeIndex - fRing->readIndex;
    if (n < 0) n += fRing->size;
    return n;
}

tFileErrors CFilePipe::Open(tAccessBits access, tShareBits) {
    if (GetFork() != forkData) return kFileNoResFork;
    if (access == fsRead) {
        fReadPosition = 0;
    } else if (access == fsWrite || access == (fsRead | fsWrite)) {
        fWritePosition = 0;
    } else {
        return kFileNotImplemented;
    }
    // The first Open makes the ring and later ones keep it, so bytes already written survive when
    // the other end opens.
    if (!fRing) {
        fRing.reset(new (std::nothrow) tPipe);
        if (!fRing) return kFileNoMemory;
        fRing->size = kPipeSize;
    }
    return 0;
}

tFileErrors CFilePipe::Read(void* buffer, LONG* count) {
    ++gReads;
    // Without a count there is nowhere to say what was read: nothing is.
    if (!count) return kFileProgramError;
    const LONG wanted = *count;
    *count = 0;
    if (!fRing) return kFileNoMemory;
    auto* out = static_cast<uint8_t*>(buffer);
    LONG delivered = 0;
    while (delivered < wanted) {
        if (RunOneBlocked(fConn) != 0) {
            *count = delivered;
            return kFileLimit;
        }
        const int32_t held = GetCount();
        // The writer's end counts only once the ring is empty, so bytes written before Close or
        // Abort are still delivered.
        if (held == 0 && fWriterClosed) {
            *count = delivered;
            // The end of an aborted transfer is an error, not an end of file.
            return fAborted ? kFileReadError : 0;
        }
        int32_t n = std::min<int32_t>(wanted - delivered, held);
        if (fRing->readIndex + n > fRing->size) {
            const int32_t first = fRing->size - fRing->readIndex;
            std::memcpy(out + delivered, fRing->data + fRing->readIndex, static_cast<size_t>(first));
            delivered += first;
            n -= first;
            fRing->readIndex = 0;
        }
        std::memcpy(out + delivered, fRing->data + fRing->readIndex, static_cast<size_t>(n));
        fRing->readIndex = (fRing->readIndex + n) % fRing->size;
        delivered += n;
        fReadPosition += n;
        if (delivered >= wanted) break;
        // Without this check a reader whose writer had closed and let go would get the error below
        // instead of a normal end.
        if (fWriterClosed && GetCount() == 0) continue;  // the next turn ends the read
        if (fRefCount < 2) {
            TQprintf("CFilePipe::Read Error: Pipe empty and no writers\n");
            *count = delivered;
            return kFileReadError;
        }
        // Let the download behind the pipe bring its next packets, but only
        // while everything one poll can bring fits.
        if (Free() >= kPipePollReserve) CQVConnObject::Idle(3);
    }
    *count = delivered;
    return 0;
}

void CFilePipe::PipeWrite(const uint8_t* data, int32_t count) {
    const int32_t tail = fRing->size - fRing->writeIndex;
    if (count > tail) {
        std::memcpy(fRing->data + fRing->writeIndex, data, static_cast<size_t>(tail));
        std::memcpy(fRing->data, data + tail, static_cast<size_t>(count - tail));
        fRing->writeIndex = count - tail;
    } else {
        std::memcpy(fRing->data + fRing->writeIndex, data, static_cast<size_t>(count));
        fRing->writeIndex = (fRing->writeIndex + count) % fRing->size;
    }
}

tFileErrors CFilePipe::Write(const void* buffer, LONG count) {
    if (!fRing) return kFileNoMemory;
    if (fAborted) return kFileWriteError;
    const auto* in = static_cast<const uint8_t*>(buffer);
    int32_t left = count;
    for (;;) {
        const int32_t free = Free();
        if (left <= free) {
            PipeWrite(in, left);
            fWriteYields = 0;
            return 0;
        }
        if (free > 0) {
            // With 30 bytes free and 100 left, 30 go in now and 70 wait for room. Those 30 stay in
            // the ring if the call fails later, so repeating it with the whole buffer would send
            // them twice.
            PipeWrite(in, free);
            in += free;
            left -= free;
        }
        if (fRefCount < 2) {
            TQprintf("CFilePipe::Write Error: Pipe full and no readers\n");
            return kFileWriteError;
        }
        // A completed write sets the count back to zero; the limit keeps a reader that takes
        // nothing from holding the writer for ever.
        if (++fWriteYields > kPipeMaxWriteYields) return kFileLimit;
        TQprintf("PipeFull. ");
        if (RunOneBlocked(fConn) != 0) return kFileLimit;
        RunPostedCommands();
    }
}

tFileErrors CFilePipe::Close(int) {
    fWriterClosed = true;
    return 0;
}

tFileErrors CFilePipe::SetEOF(LONG length) {
    fEOFMark = length;
    return 0;
}

LONG CFilePipe::Seek(LONG, tSeekOptions) { return fWritePosition; }
LONG CFilePipe::Sense() { return fWritePosition; }

tFileErrors CFilePipe::GetFileInfo(tGenericFileInfo* info, unsigned long) {
    if (info) *info = fInfo;
    return 0;
}

tFileErrors CFilePipe::SetFileInfo(const tGenericFileInfo* info) {
    if (info) fInfo = *info;
    return 0;
}

tFileErrors CFilePipe::ILastComponent(const char* name, int) {
    const size_t n = name ? std::min<size_t>(std::strlen(name), 255) : 0;
    // The name is kept as a length byte and its characters, cut at 255: "a.txt" is stored as 5 and
    // five characters. A null name is stored as an empty one.
    fName[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(fName + 1, name, n);
    return 0;
}

tFileErrors CFilePipe::ILastComponent(ConstStringPtr name, int) {
    std::memcpy(fName, name ? name : fName, name ? name[0] + 1u : 0u);
    if (!name) fName[0] = 0;
    return 0;
}

tFileErrors CFilePipe::GetFileName(char* buffer) {
    // The buffer needs room for up to 256 bytes: 255 characters and the closing zero.
    std::memcpy(buffer, fName + 1, fName[0]);
    buffer[fName[0]] = 0;
    return 0;
}

tFileErrors CFilePipe::GetFileName(StringPtr buffer) {
    std::memcpy(buffer, fName, fName[0] + 1u);
    return 0;
}
