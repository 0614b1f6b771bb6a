/*
 * Writes exported plain text to a sink, and supplies the sink that is a disk file. The base class
 * builds line ends, tabs and page breaks on the virtual Write, so a sink need only supply that.
 * The file stream gets its file object in the constructor, handed in or chosen in a dialog, and
 * both ways end in OpenGivenFile. After that come the writes, then Close, which cuts off what is
 * left of a longer older file; the destructor only disposes of the object.
 */
#include "framework/windows/textoutstream.h"

#include <cstring>

#include "foundation/cfile.h"
#include "foundation/charsets.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "tqfile/cfile.h"

namespace {

constexpr int kErrFileExists = 4106;
constexpr int kErrNoMemory = 4108;
constexpr int kErrAccessDenied = 4117;
// The save dialog's options: the folder must exist, and so must a file chosen
// for opening; saving asks before replacing a file.
constexpr unsigned short kSaveDialogFlags = 5;

}  // namespace

CTextOutStream::CTextOutStream() : mCharset(GetSystemCharset()) {}

int CTextOutStream::WriteNewLine() {
    static const unsigned char kNewLine[2] = {0x0D, 0x0A};
    return Write(kNewLine, 2);
}

int CTextOutStream::WriteTab() {
    static const unsigned char kTab[1] = {0x09};
    return Write(kTab, 1);
}

int CTextOutStream::WriteNewPage() {
    static const unsigned char kFormFeed[1] = {0x0C};
    return Write(kFormFeed, 1);
}

CFileTextOutStream::CFileTextOutStream(CFile** file, const unsigned char* name, int* error) {
    int err = 0;
    if (file && *file) {
        mFile = *file;
        *file = nullptr;
        err = OpenGivenFile();
    } else {
        // The lambda lets each failing step leave with its error, while the code after it still
        // reports the outcome in one place.
        err = [&]() -> int {
            mFile = NewDiskFile();
            if (!mFile) return kErrNoMemory;
            CFile* download = gApp ? gApp->GetDownloadFileRef() : nullptr;
            if (download) {
                if (int e = mFile->IByFile(download)) return e;
            } else {
                if (int e = mFile->IHomeRelative()) return e;
                // The first byte is the length, 8 for the eight letters. The literal is split
                // because "D" is a hex digit and would otherwise be read as part of the escape.
                static const unsigned char kDownload[] = "\x08" "Download";
                mFile->IRelative(kDownload);
            }
            if (name) mFile->ILastComponent(name, 1);
            if (int e = mFile->IByDialog(0, pickSave, kSaveDialogFlags, nullptr)) return e;
            // The folder is remembered before the file is opened, so the choice is kept even if
            // opening fails.
            if (gApp) gApp->SetDownloadFileRef(mFile);
            return OpenGivenFile();
        }();
    }
    if (error) *error = err;
}

CFileTextOutStream::~CFileTextOutStream() {
    if (mFile) mFile->Dispose();
    mFile = nullptr;
}

int CFileTextOutStream::OpenGivenFile() {
    int err = CreateFileAndMungeTo8Dot3IfNecessary(mFile);
    // An existing file was chosen and its replacement confirmed in the dialog.
    if (err == 0 || err == kErrFileExists) err = mFile->Open(fsWrite, shareDenyAll);
    return err;
}

int CFileTextOutStream::Write(const unsigned char* text, long length) {
    if (!mFile || !mFile->IsOpen()) return 4104;
    if (length <= 0) return 0;
    return mFile->Write(text, static_cast<LONG>(length));
}

int CFileTextOutStream::Close() {
    if (!mFile) return 4104;
    if (mFile->IsOpen()) {
        LONG at = mFile->Sense();
        // Writing 120 bytes over a 500-byte file leaves the position at 120, and the old tail is
        // cut there.
        mFile->SetEOF(at);
    }
    return mFile->Close();
}

int CreateFileAndMungeTo8Dot3IfNecessary(CFile* file) {
    if (!file) return 4103;
    int err = file->Create();
    // Only a refused name is worth a second try; success and other errors, an existing file
    // included, go straight back.
    if (err != kErrAccessDenied) return err;
    char name[256] = {0};
    if (int e = file->GetFileName(name)) return e;
    name[sizeof name - 1] = 0;
    TQConformDos(name, false);
    if (int e = file->ILastComponent(name, 0)) return e;
    return file->Create();
}
