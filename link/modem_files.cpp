// Loading the named texts of a connection (modem files, login scripts). The names
// come from connection text, so they are conformed to one component and the file
// is always taken from inside its folder.
#include <cstring>
#include <new>

#include "link/modem.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/paths.h"

namespace {

constexpr LONG kMaxText = 9999;  // longest text read, as for every keyword file

}  // namespace

int MdmLoadTextFrom(CFile* base, const char* folder, const char* name, char** text) {
    if (!text) return kFileProgramError;
    *text = nullptr;
    char safe[64];
    if (!name || !TQSafeComponent(name, safe)) return kFileBadPath;
    CDiskFile file;
    tFileErrors rc = base ? file.IByFile(base) : file.IAppRelative();
    if (rc) return rc;
    rc = file.IRelative(folder);
    if (rc) return rc;
    rc = file.ILastComponent(safe, 0);
    if (rc) return rc;
    if (file.IsDirectory()) return kFileCantOpen;
    rc = file.Open(fsRead, shareDenyWrite);
    if (rc) return rc;
    char* buffer = new (std::nothrow) char[kMaxText + 1];
    if (!buffer) {
        file.Close();
        return kFileNoMemory;
    }
    LONG got = 0;
    while (got < kMaxText) {
        LONG count = kMaxText - got;
        rc = file.Read(buffer + got, &count);
        got += count;
        if (rc || count == 0) break;
    }
    file.Close();
    if (rc && rc != kFileEOF) {
        delete[] buffer;
        return rc;
    }
    buffer[got] = 0;
    *text = buffer;
    return 0;
}

int MdmLoadText(const char* folder, const char* name, char** text) {
    return MdmLoadTextFrom(nullptr, folder, name, text);
}
int MdmLoadModemFile(const char* name, char** text) { return MdmLoadText("modems", name, text); }
int MdmLoadScriptFile(const char* name, char** text) { return MdmLoadText("scripts", name, text); }
