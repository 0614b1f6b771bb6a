/*
 * Loads a file, given as a folder path and a single file name, into a memory block for the caller.
 * Both strings are checked first; the location is then built up on one file object, base folder,
 * relative folder, last component. Each step is skipped once an error is set, and the object is
 * disposed of on success and failure alike.
 */
#include "tqfile/loadfile.h"

#include "foundation/keywords.h"
#include "foundation/tqstrings.h"
#include "tqfile/cfile.h"
#include "tqfile/paths.h"

namespace {

constexpr long kLoadStringMax = 10000;

// A relative folder path that stays under its base: no drive, no leading
// separator, no ".." component.
bool RelativeStaysInside(const char* rel) {
    if (!rel[0]) return true;
    if (rel[0] == '\\' || rel[0] == '/') return false;
    if (rel[1] == ':') return false;
    const char* p = rel;
    while (*p) {
        const char* end = p;
        while (*end && *end != '\\' && *end != '/') ++end;
        size_t n = static_cast<size_t>(end - p);
        // Only a component of exactly two dots is refused: "a\..\b" fails, while "a\..b" passes.
        if (n == 2 && p[0] == '.' && p[1] == '.') return false;
        p = *end ? end + 1 : end;
    }
    return true;
}

}  // namespace

int LoadFileIntoString(char** out, ConstStringPtr fileName, ConstStringPtr relFolder, CFile* baseFolder,
                       bool terminate) {
    if (!out) return kFileProgramError;
    CFile* file = NewDiskFile();
    if (!file) return kFileNoMemory;
    char name[256] = "";
    char rel[256] = "";
    if (fileName) PtoCstrcpy(name, fileName);
    if (relFolder) PtoCstrcpy(rel, relFolder);
    char safe[kMaxFileName + 1];
    int e = 0;
    if (!TQSafeComponent(name, safe) || !RelativeStaysInside(rel)) e = kFileBadPath;
    if (!e) e = baseFolder ? file->IByFile(baseFolder) : file->IAppRelative();
    if (!e && rel[0]) e = file->IRelative(rel);
    if (!e) e = file->ILastComponent(safe, 0);
    if (!e) e = LoadFileIntoPtr(file, out, kLoadStringMax, terminate);
    file->Dispose();
    return e;
}
