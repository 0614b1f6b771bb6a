// The spelling checker's file layer over the file library.
#include "editor/lexiconport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace {

// In bytes, without the terminator; LexiconNameValid applies it to each name.
constexpr size_t kMaxPortName = 63;

// An empty base stays empty, so a missing setting doesn't turn into a folder at the root.
std::string FolderOf(const std::string& base) { return base.empty() ? std::string() : base + "/tools"; }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// For "/a/b" this makes "/a" and then "/a/b"; starting at 1 skips the empty piece before the first
// slash.
bool MakeFolder(const std::string& path) {
    // Each missing component is made private to the user.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        // The second IsFolder accepts a folder that another process made between the test and
        // mkdir.
        if (!IsFolder(part) && mkdir(part.c_str(), 0700) != 0 && !IsFolder(part)) return false;
    }
    return true;
}

// A file object on `name` inside a native folder, not yet open.
CFile* FileIn(const std::string& folder, const char* name, bool text) {
    // The caller must dispose the result. The file itself need not exist yet, which is what lets
    // Port_FileOpen create it.
    std::string win;
    if (folder.empty() || !QvWinFolder(folder, win)) return nullptr;
    CFile* file = text ? NewTextFile() : NewDiskFile();
    if (!file) return nullptr;
    if (file->IByPath(win.c_str()) || file->ILastComponent(name, 0)) {
        file->Dispose();
        return nullptr;
    }
    return file;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// The first usable variable wins: QV_HOME, then XDG_DATA_HOME, then HOME, the last two only as
// absolute paths. HOME=/home/u gives /home/u/.local/share/qvclient/tools. Without create, the
// folder returned may not exist.
std::string LexiconUserFolder(bool create) {
    std::string base;
    if (const char* home = getenv("QV_HOME"); home && *home) {
        base = home;
    } else if (const char* data = getenv("XDG_DATA_HOME"); data && *data == '/') {
        base = std::string(data) + "/qvclient";
    } else if (const char* user = getenv("HOME"); user && *user == '/') {
        base = std::string(user) + "/.local/share/qvclient";
    }
    std::string folder = FolderOf(base);
    if (folder.empty()) return {};
    if (create && !MakeFolder(folder)) return {};
    return folder;
}

// The user's folder comes first, so a file there hides one of the same name in the data folders.
std::vector<std::string> LexiconFolders() {
    std::vector<std::string> folders;
    std::string user = LexiconUserFolder(false);
    if (IsFolder(user)) folders.push_back(user);
    for (const std::string& data : QvDataFolders()) {
        std::string folder = FolderOf(data);
        if (IsFolder(folder) && folder != user) folders.push_back(folder);
    }
    return folders;
}

// Refusing separators, colons and the two dot names keeps a name inside the folder it is joined
// to.
bool LexiconNameValid(const char* name) {
    if (!name) return false;
    size_t length = strlen(name);
    if (length == 0 || length > kMaxPortName) return false;
    if (!strcmp(name, ".") || !strcmp(name, "..")) return false;
    return !strpbrk(name, "/\\:");
}

std::string LexiconFindFile(const char* name) {
    if (!LexiconNameValid(name)) return {};
    for (const std::string& folder : LexiconFolders()) {
        std::string path = folder + "/" + name;
        if (Exists(path)) return path;
    }
    return {};
}

// Write modes go to the user's folder, making it if needed; the other modes search all folders.
// kPortReadWriteBinary counts as the latter, so it needs an existing file and keeps its content.
CFile* Port_FileOpen(const char* name, int mode) {
    if (mode < kPortReadBinary || mode > kPortWriteText || !LexiconNameValid(name)) return nullptr;
    bool writing = mode == kPortWriteBinary || mode == kPortWriteText;
    bool text = mode == kPortReadText || mode == kPortWriteText;
    std::string folder;
    if (writing) {
        folder = LexiconUserFolder(true);
    } else {
        std::string path = LexiconFindFile(name);
        if (path.empty()) return nullptr;
        // Cuts the name and the slash before it: "/a/tools/x.dic" has 14 characters, less 5 and 1
        // leaves 8, "/a/tools".
        folder = path.substr(0, path.size() - strlen(name) - 1);
    }
    CFile* file = FileIn(folder, name, text);
    if (!file) return nullptr;
    tAccessBits access = mode == kPortReadWriteBinary ? (fsRead | fsWrite) : writing ? fsWrite : fsRead;
    tFileErrors e = file->Open(access, shareReadWrite);
    if (e && writing) {
        // A missing file is created as a text document and opened again.
        if (!file->Create()) {
            tGenericFileInfo info{};
            // The type and creator are optional: if the information can't be read, the file is
            // opened without them.
            if (!file->GetFileInfo(&info, 0)) {
                info.type = FourCC('T', 'E', 'X', 'T');
                info.creator = FourCC('t', 't', 'x', 't');
                file->SetFileInfo(&info);
            }
        }
        e = file->Open(access, shareReadWrite);
    }
    // Writing starts a new content.
    if (!e && writing) e = file->SetEOF(0);
    // Also reached when emptying the file failed, so a caller never gets a file with old content
    // to write over.
    if (e) {
        file->Close();
        file->Dispose();
        return nullptr;
    }
    return file;
}

// The object is disposed even if closing fails, so the pointer is invalid after this call whatever
// it returns.
int32_t Port_FileClose(CFile* file) {
    if (!file) return kPortNoFile;
    tFileErrors e = file->Close();
    file->Dispose();
    return e;
}

int32_t Port_FileRead(CFile* file, void* buffer, int32_t count) {
    if (!file || !buffer || count < 0) return 0;
    LONG n = count;
    tFileErrors e = file->Read(buffer, &n);
    // Reaching the end isn't an error: asking for 100 bytes with 40 left gives 40. Other errors
    // give 0.
    if (e == kFileEOF) return n;
    return e ? 0 : n;
}

// The capacity is the buffer size on entry and the line length on return. It must be set again
// before the next call.
int32_t Port_FileReadLine(CFile* file, char* buffer, int32_t* capacity) {
    if (!file || !buffer || !capacity || *capacity < 2) return -1;
    if (!(file->ObjType() & kFileKindText)) return -1;
    LONG n = *capacity;
    buffer[0] = 0;
    tFileErrors e = file->ReadLine(buffer, &n);
    // A last line without a line end arrives together with kFileEOF and still counts; the end with
    // nothing read gives -1.
    if (e && !(e == kFileEOF && buffer[0])) return -1;
    int32_t length = static_cast<int32_t>(strlen(buffer));
    *capacity = length;
    return length;
}

// The result is the full count or 0; a partial write isn't told apart from a failure.
int32_t Port_FileWrite(CFile* file, const void* data, int32_t count) {
    if (!file || !data || count < 0) return 0;
    return file->Write(data, count) ? 0 : count;
}

// Needs a file opened in a text mode; the result is the length the file layer leaves in n.
int32_t Port_FileWriteLine(CFile* file, const char* text) {
    if (!file || !text || !(file->ObjType() & kFileKindText)) return -1;
    LONG n = static_cast<LONG>(strlen(text));
    return file->WriteLine(text, &n) ? -1 : n;
}

// Origins 0, 1 and 2 match SEEK_SET, SEEK_CUR and SEEK_END. Success gives 0, not the new position;
// Port_FilePos tells that.
int32_t Port_FileSeek(CFile* file, int32_t offset, int origin) {
    if (!file) return -1;
    tSeekOptions option;
    switch (origin) {
    case 0: option = seekFromStart; break;
    case 1: option = seekFromMark; break;
    case 2: option = seekFromEnd; break;
    default: return -1;
    }
    return file->Seek(offset, option) < 0 ? -1 : 0;
}

// A failure also reads as 0, the same as the start of the file.
int32_t Port_FilePos(CFile* file) {
    if (!file) return 0;
    LONG at = file->Sense();
    return at < 0 ? 0 : at;
}

// Looks the name up as reading does, so the time belongs to the file a read would open. The file
// isn't opened for this.
int64_t Port_FileModTime(const char* name) {
    std::string path = LexiconFindFile(name);
    if (path.empty()) return kPortNoModTime;
    CFile* file = FileIn(path.substr(0, path.size() - strlen(name) - 1), name, false);
    if (!file) return kPortNoModTime;
    tGenericFileInfo info{};
    tFileErrors e = file->GetFileInfo(&info, 0);
    file->Dispose();
    return e ? kPortNoModTime : static_cast<int64_t>(info.modified);
}

// Works in the user's folder alone, so files in the shared data folders keep their names.
int32_t Port_FileRename(const char* name, const char* newName) {
    if (!LexiconNameValid(name) || !LexiconNameValid(newName) || strlen(newName) > 64) return -1;
    CFile* file = FileIn(LexiconUserFolder(false), name, false);
    if (!file) return -1;
    unsigned char lp[65];
    // Rename takes a length byte followed by the characters, without a terminator: "main.dic" is
    // stored as 8 and its 8 bytes.
    lp[0] = static_cast<unsigned char>(strlen(newName));
    memcpy(lp + 1, newName, lp[0]);
    tFileErrors e = file->Exists() ? file->Rename(lp) : kFileNotFound;
    file->Dispose();
    return e ? -1 : 0;
}

// Limited to the user's folder as well. After a deletion, a shared file of the same name can be
// found again.
int32_t Port_FileDelete(const char* name) {
    CFile* file = LexiconNameValid(name) ? FileIn(LexiconUserFolder(false), name, false) : nullptr;
    if (!file) return -1;
    tFileErrors e = file->Exists() ? file->Delete() : kFileNotFound;
    file->Dispose();
    return e ? -1 : 0;
}

// Both lock calls report 0 without touching the file, so they don't keep two users of a file
// apart.
int32_t Port_LockFile(const char*) { return 0; }
int32_t Port_UnlockFile(const char*) { return 0; }
