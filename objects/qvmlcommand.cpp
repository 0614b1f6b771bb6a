#include "objects/qvmlcommand.h"

#include <strings.h>

#include <cstring>

#include "client/registries.h"
#include "editor/filechoice.h"
#include "foundation/cfile.h"
#include "foundation/dialogs.h"
#include "foundation/tqstrings.h"
#include "objects/qvmlimport.h"

namespace objects {

namespace {

bool EndsWithRTF(const char* name) {
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".rtf") == 0;
}

}  // namespace

bool ImportQVMLCommand(CQVConnObject* conn, long command) {
    if (!conn || command != kCmdImportQVML) return false;
    CFile* file = CFile::NewDiskFile();
    if (!file) return true;
    if (ChooseFileToRead(file, kImportQVMLPathList) != 0) {
        file->Dispose();
        return true;
    }
    char name[256] = {};
    file->GetFileName(name);
    // The importers close and dispose of the file whatever happens.
    const int error = EndsWithRTF(name) ? CreateQVObjectFromRTF(&file, conn) : CreateQVObjectFromQVML(&file, conn);
    // A refusal has been explained already (or was the user's own answer).
    if (error != 0 && error != kErrQVMLRefused) {
        unsigned char text[256];
        CtoPstrncpy(text, name, 255);
        ErrorDialog(error, text);
    }
    return true;
}

bool RegisterQVMLImport() { return ClientRegistries().commands.Register(kCmdImportQVML, ImportQVMLCommand); }

}  // namespace objects
