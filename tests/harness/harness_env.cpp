#include "tests/harness/harness_env.h"

#include <cstdlib>

#include "platform/input.h"
#include "platform/winuser.h"

namespace qvharness {

bool UsePrivateHome() {
    if (std::getenv("QV_HOME")) return true;
    char dir[] = "/tmp/qvharness-XXXXXX";
    if (!mkdtemp(dir)) return false;
    setenv("QV_HOME", dir, 1);
    return true;
}

void RunScriptedInput() {
    while (QvInputScriptActive()) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

}  // namespace qvharness
