// Property streams written to and read from files (kept apart from the stream
// format so that the format can be built and fuzzed without the file library).
#include "foundation/property.h"

#include "foundation/cfile.h"
#include "foundation/handles.h"

int32_t CPropertyStream::WriteToFile(CFile* file) const {
    if (file == nullptr) return kFileProgramError;
    int32_t err = file->Open(fsWrite, shareDenyWrite);
    if (err != 0) return err;
    // An empty stream is neither locked nor written, yet SetEOF still runs with 0 and leaves the
    // file empty.
    const void* p = fLength ? TQLock(fData, nullptr) : nullptr;
    if (fLength && p == nullptr) err = kPropErrNoMemory;
    if (err == 0 && fLength) err = file->Write(p, static_cast<LONG>(fLength));
    if (fLength && p) TQUnLock(fData, 0);
    // Cutting after the write drops the tail of a file that was longer before: 300 bytes written
    // over 500 leave 300.
    if (err == 0) err = file->SetEOF(static_cast<LONG>(fLength));
    // Close runs after a failure too, with 0 instead of 1, and its own error counts only when
    // nothing failed earlier.
    const int32_t closed = file->Close(err == 0 ? 1 : 0);
    return err != 0 ? err : closed;
}

int32_t CPropertyStream::LoadFromFile(CFile* file) {
    if (file == nullptr) return kFileProgramError;
    int32_t err = file->Open(fsRead, shareReadWrite);
    if (err != 0) return err;
    const LONG size = file->Seek(0, seekFromEnd);
    if (size < 0 || file->Seek(0, seekFromStart) != 0) {
        file->Close(0);
        return kFileSeekError;
    }
    const int16_t herr = TQSetHandleSize(fData, static_cast<uint32_t>(size));
    if (herr != 0) {
        file->Close(0);
        return herr;
    }
    // Goes in as the wanted count and comes back as the count read, so a short read shows even
    // without an error.
    LONG got = size;
    if (size > 0) {
        void* p = TQLock(fData, nullptr);
        if (p == nullptr) {
            err = kPropErrNoMemory;
        } else {
            err = file->Read(p, &got);
            TQUnLock(fData, 0);
            if ((err == 0 || err == kFileEOF) && got != size) err = kFileEOF;
        }
    }
    file->Close(0);
    if (err != 0) {
        fLength = 0;
        fReadPos = 0;
        return err;
    }
    // The handle was resized to exactly this size, so the next WriteProperty has to grow it first.
    fLength = fCapacity = static_cast<uint32_t>(size);
    fReadPos = 0;
    return 0;
}
