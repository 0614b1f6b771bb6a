#include "objects/searchform.h"

#include "platform/winuser.h"

namespace {

constexpr long kCmdCloseWindow = 4;

}  // namespace

void CSearchForm::DoKeyDown(char ch, char key) {
    if (static_cast<unsigned char>(key) == VK_ESCAPE) {
        DoCommand(kCmdCloseWindow);
        return;
    }
    CEnvelope::DoKeyDown(ch, key);
}
