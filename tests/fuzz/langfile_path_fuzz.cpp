// Fuzz target for opening the language file: the input gives the name asked for
// and the bytes of a file of that name in a private folder. Only a plain file
// name of that folder may ever be opened (never a path that leaves it), and a
// damaged file must be refused without reading outside it.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tqfile/langfile.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"

namespace {

const std::string& Folder() {
    static std::string folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/qvlangfuzz.XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) std::abort();
        folder = made;
    }
    return folder;
}

bool PlainName(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name != "." && name != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // First byte: the length of the name; then the name; the rest is the file.
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    name = name.c_str();  // the name ends at a NUL, as the caller's C string would
    const uint8_t* body = data + 1 + nameLength;
    const size_t bodySize = size - 1 - nameLength;

    // The file lies in the folder under the name when that is a plain name, and
    // otherwise under the standard name, so that a path escaping the folder has
    // a real file to find if the check let it through.
    const std::string stored = Folder() + "/" + (PlainName(name) && name.size() < 200 ? name : "LANG700.REZ");
    const int fd = ::open(stored.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return 0;
    if (bodySize && ::write(fd, body, bodySize) != static_cast<ssize_t>(bodySize)) std::abort();
    ::close(fd);

    static const bool installed = (TQInstallRezFmt(), true);
    (void)installed;
    CResFile* opened = TQOpenLanguageFileIn({Folder()}, name.c_str());
    if (opened && !PlainName(name)) std::abort();  // a path outside the folder was opened
    if (opened && gpLangFile != opened) std::abort();
    TQCloseLanguageFile();  // disposes what was opened
    if (gpLangFile != nullptr && gpLangFile == opened) std::abort();
    ::unlink(stored.c_str());
    return 0;
}
