#include "objects/searchform.h"

#include "platform/winuser.h"

namespace {

constexpr long kCmdCloseWindow = 4;

}  // namespace

void CSearchForm::DoKeyDown(char ch, char key) {
    if (static_cast<unsigned char>(key) == VK_ESCAPE) {
        // Escape gives up what is being typed: the words go with the editor,
        // unsent, and no search runs for them as the window closes.
        ChuckEdit();
        DoCommand(kCmdCloseWindow);
        return;
    }
    CEnvelope::DoKeyDown(ch, key);
}
