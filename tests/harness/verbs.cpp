/*
 * Keeps a map from verb names to verbs and gives the verbs two helpers, a headless start of the
 * platform and a whole-file read. RegisterVerb fills the map during static initialisation, so
 * Verbs and FindVerb see the full set only once main is running.
 */
#include "tests/harness/verbs.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <map>

#include "client/startup.h"
#include "platform/resources.h"
#include "platform/wingdi.h"

namespace qvharness {
namespace {

// Function-local so that registration from other files' statics is safe
// whatever order they are initialised in.
std::map<std::string, Verb>& Registry() {
    static std::map<std::string, Verb> verbs;
    return verbs;
}

}  // namespace

bool RegisterVerb(const char* name, const char* usage, VerbFunction run) {
    // A later registration under the same name replaces the earlier one.
    Registry()[name] = Verb{name, usage, run};
    return true;
}

std::vector<Verb> Verbs() {
    std::vector<Verb> out;
    for (const auto& entry : Registry()) out.push_back(entry.second);
    return out;
}

const Verb* FindVerb(const std::string& name) {
    const auto& verbs = Registry();
    const auto it = verbs.find(name);
    // Map nodes do not move, so the pointer stays valid while more verbs register.
    return it == verbs.end() ? nullptr : &it->second;
}

void StartHeadless() {
    // The last argument, 0, lets a QV_DISPLAY already in the environment win.
    setenv("QV_DISPLAY", "headless", 0);
    const char* source = std::getenv("QV_SOURCE_DIR");
    QvUsePinnedFonts(source && *source ? source : QV_SOURCE_DIR);
    TQWinInit(QvProgramInstance());
}

bool ReadFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

}  // namespace qvharness
