// The editing pane's preferences: what it writes back on the user's commands.
#include "editor/doceditpane.h"
#include "editor/edithost.h"
#include "framework/windows/prefs.h"

namespace {
constexpr int16_t kPrefRulerShown = 2100;
constexpr int16_t kPrefEditBarShown = 2101;
}  // namespace

void CDocEditPane::SaveToolbarDefaults() {
    if (!host || !host->IsEditorHost()) return;
    auto write = [&](CGlobalPrefs* target) {
        target->SetLong(kPrefRulerShown, 0, host->RulerShown() ? 1 : 0);
        target->SetLong(kPrefEditBarShown, 0, host->EditBarShown() ? 1 : 0);
    };
    if (prefs) write(prefs);
    if (CPrefsGroup* group = host->CreatePrefObj()) {
        write(group);
        group->SaveAndDispose();
    }
}
