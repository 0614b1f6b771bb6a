// Screenshots compared with the reference pictures in tests/reference/: a
// window is grabbed from the X server with ImageMagick's import and compared
// pixel by pixel (compare -metric AE). With QV_UPDATE_REFERENCE=1 the shot
// becomes the new reference first (look at it before committing it).
#pragma once

#include <cstdlib>
#include <string>

#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

namespace qvtest {

// The number of pixels in which the window's shot (written to `shot`)
// differs from the reference picture of that name; -1 when either could not
// be had.
inline long PixelsOffReference(const std::string& window, const std::string& shot, const std::string& reference) {
    if (std::system(("import -window " + window + " '" + shot + "'").c_str()) != 0) return -1;
    const std::string ref = SourceDir() + "/tests/reference/" + reference;
    const char* update = std::getenv("QV_UPDATE_REFERENCE");
    if (update && std::string(update) == "1" && std::system(("cp '" + shot + "' '" + ref + "'").c_str()) != 0)
        return -1;
    const std::string count = CommandOutput("compare -metric AE '" + ref + "' '" + shot + "' null: 2>&1");
    if (count.empty() || count[0] < '0' || count[0] > '9') return -1;
    return std::atol(count.c_str());
}

}  // namespace qvtest
