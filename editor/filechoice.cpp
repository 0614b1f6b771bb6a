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

bool HaveOpenDialog() {
    QvFileDialogPresenter presenter = QvSetFileDialogPresenter(nullptr);
    QvSetFileDialogPresenter(presenter);
    return presenter != nullptr;
}

std::string WindowsFormOfTypedPath(const std::string& typed) {
    if (typed.empty()) return {};
    if (typed[0] != '/') return typed;
    const std::filesystem::path native(typed);
    std::string win;
    if (!native.has_filename() || !QvWinFolder(native.parent_path().string(), win)) return {};
    if (win.empty() || win.back() != '\\') win += '\\';
    return win + native.filename().string();
}

tFileErrors ChooseFileToRead(CFile* file, int16_t pathList) {
    if (!file) return kFileCanceled;
    if (HaveOpenDialog()) return file->IByDialog(0, pickOpen, 0, nullptr);
    Str255 typed = {0};
    if (TQGetStringBox(pathList, typed, 255) != 1 || typed[0] == 0) return kFileCanceled;
    const std::string path = WindowsFormOfTypedPath(std::string(reinterpret_cast<const char*>(typed + 1), typed[0]));
    if (path.empty()) return kFileCanceled;
    return file->IByPath(path.c_str());
}

tFileErrors ChooseFileToWrite(CFile* file, unsigned short dialogFlags, int16_t pathList) {
    if (!file) return kFileCanceled;
    if (HaveOpenDialog()) return file->IByDialog(0, pickSave, dialogFlags, nullptr);
    // The suggested path as this system writes it.
    Str255 typed = {0};
    char suggested[520] = {};
    std::string native;
    if (file->GetPath(suggested, short(sizeof suggested)) == 0 && QvPathToNative(suggested, native) &&
        native.size() <= 255) {
        typed[0] = static_cast<unsigned char>(native.size());
        std::memcpy(typed + 1, native.data(), native.size());
    }
    if (TQGetStringBox(pathList, typed, 255) != 1 || typed[0] == 0) return kFileCanceled;
    const std::string path = WindowsFormOfTypedPath(std::string(reinterpret_cast<const char*>(typed + 1), typed[0]));
    if (path.empty()) return kFileBadPath;
    if (tFileErrors e = file->IByPath(path.c_str())) return e;
    // The dialog asks before replacing a file; so does the box.
    if (file->Exists() && TQMessageBoxWithParameters(kReplaceFileList, typed) != 1) return kFileCanceled;
    return 0;
}

bool ReadFileWhole(CFile* given, int16_t pathList, TQHandle* data, std::string* name, TQOSType* fileType) {
    *data = 0;
    CFile* file = CFile::NewDiskFile();
    if (!file) return false;
    struct tRelease {
        CFile* f;
        ~tRelease() { f->Dispose(); }
    } release{file};
    if ((given ? file->IByFile(given) : ChooseFileToRead(file, pathList)) != 0) return false;
    if (file->Open(fsRead, shareDenyWrite) != 0) return false;
    const LONG size = file->Size();
    TQHandle read = size >= 0 ? TQNewHandle(uint32_t(size)) : TQHandle(0);
    if (!read) {
        file->Close();
        return false;
    }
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
