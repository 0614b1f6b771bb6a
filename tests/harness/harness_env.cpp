/*
 * Sets up and runs a harness process: the first two functions settle where settings live and clear
 * saved window files, and the third drives the message loop while a script is active.
 */
#include "tests/scripting/scripted_input.h"
#include "tests/harness/harness_env.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/input.h"
#include "platform/locations.h"
#include "platform/winuser.h"

namespace qvharness {

bool UsePrivateHome() {
    if (std::getenv("QV_HOME")) return true;
    char dir[] = "/tmp/qvharness-XXXXXX";
    // mkdtemp fills in the X's in place, so the path has to be a writable array.
    if (!mkdtemp(dir)) return false;
    setenv("QV_HOME", dir, 1);
    return true;
}

bool ForgetSavedWindowStates() {
    std::error_code ec;
    const std::filesystem::path folder(QvStateFolder());
    if (!std::filesystem::exists(folder, ec)) return true;
    bool ok = true;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".qvd" && !std::filesystem::remove(entry.path(), ec)) ok = false;
    return ok && !ec;
}

void RunScriptedInput() {
    while (QvInputScriptActive()) {
        // Peeking instead of blocking lets the loop test the script again when no message waits.
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

}  // namespace qvharness
