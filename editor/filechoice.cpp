// Choosing a file to read from inside the editor.
#include "editor/filechoice.h"

#include <cstring>
#include <filesystem>

#include "foundation/reslookup.h"
#include "foundation/handles.h"
#include "foundation/dialogs.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "tqfile/cdiskfile.h"

namespace {
// Item 1 of the list, as a length-prefixed string.
void Title(int16_t list, Str255 title) {
    // Starts as an empty string, which the callers turn into a null title for the dialog.
    title[0] = 0;
    TQGetIndString(title, list, 1);
}
}  // namespace

tFileErrors ChooseFileToRead(CFile* file, int16_t titleList) {
    if (!file) return kFileCanceled;
    Str255 title;
    Title(titleList, title);
    return file->IByDialog(0, pickOpen, 0, title[0] ? title : nullptr);
}

bool ChooseFileToReadPath(int16_t titleList, std::string* nativePath) {
    CFile* file = CFile::NewDiskFile();
    // The && chain stops at the first failure, so nativePath is not touched unless a file was
    // chosen and its path read. The file object is disposed of either way.
    if (!file) return false;
    char path[300] = {};
    const bool chosen = ChooseFileToRead(file, titleList) == 0 && file->GetPath(path, short(sizeof path)) == 0 &&
                        QvPathToNative(path, *nativePath);
    file->Dispose();
    return chosen;
}

tFileErrors ChooseFileToWrite(CFile* file, unsigned short dialogFlags, int16_t titleList) {
    if (!file) return kFileCanceled;
    Str255 title;
    Title(titleList, title);
    return file->IByDialog(0, pickSave, dialogFlags, title[0] ? title : nullptr);
}

// On success the caller owns the handle in *data. On failure *data is 0, while *name and *fileType
// keep their old values.
bool ReadFileWhole(CFile* given, int16_t titleList, TQHandle* data, std::string* name, TQOSType* fileType) {
    *data = 0;
    CFile* file = CFile::NewDiskFile();
    if (!file) return false;
    // Disposes of the file object on each return below, but does not close it, so the paths after
    // Open call Close themselves.
    struct tRelease {
        CFile* f;
        ~tRelease() { f->Dispose(); }
    } release{file};
    if ((given ? file->IByFile(given) : ChooseFileToRead(file, titleList)) != 0) return false;
    if (file->Open(fsRead, shareDenyWrite) != 0) return false;
    const LONG size = file->Size();
    // A negative size gives no handle and so fails in the same way as a failed allocation.
    TQHandle read = size >= 0 ? TQNewHandle(uint32_t(size)) : TQHandle(0);
    if (!read) {
        file->Close();
        return false;
    }
    // Holds the bytes wanted going in and the bytes read coming out; a short read is a failure
    // even without an error code.
    LONG count = size;
    uint8_t state = 0;
    const tFileErrors error = file->Read(TQLock(read, &state), &count);
    TQUnLock(read, state);
    file->Close();
    if (error != 0 || count != size) {
        TQDispose(&read);
        return false;
    }
    char leaf[256] = {};
    file->GetFileName(leaf);
    *name = leaf;
    TQOSType creator = 0;
    *fileType = 0;
    TQGetCreatorAndFileType(leaf, &creator, fileType);
    *data = read;
    return true;
}
