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

namespace {
constexpr int16_t kPrefCheckOnSend = 2403;
// The spelling options and their preferences.
struct tSpellPref {
    int16_t id;
    int16_t tSpellOptions::*flag;
};
constexpr tSpellPref kSpellPrefs[] = {
    {2400, &tSpellOptions::ignoreUpperCase}, {2401, &tSpellOptions::ignoreNumbers},
    {2402, &tSpellOptions::ignoreQuoted},    {kPrefCheckOnSend, &tSpellOptions::checkOnSend},
    {2404, &tSpellOptions::suggestions},     {2405, &tSpellOptions::ignoreURLs},
    {2406, &tSpellOptions::splitContracted}, {2407, &tSpellOptions::splitCompound},
};
}  // namespace

void CDocEditPane::LoadSpellSettings() {
    if (!prefs) return;
    tSpellOptions read = options;
    for (const tSpellPref& p : kSpellPrefs) {
        int32_t v = 0;
        if (prefs->GetLong(p.id, 0, &v)) read.*p.flag = v != 0 ? 1 : 0;
    }
    SetSpellOptions(read);
}

void CDocEditPane::SaveSpellSettings() {
    // "Automatically check on send" is the preferences' own: read, not written.
    auto write = [&](CGlobalPrefs* target) {
        for (const tSpellPref& p : kSpellPrefs)
            if (p.id != kPrefCheckOnSend) target->SetLong(p.id, 0, options.*p.flag ? 1 : 0);
    };
    if (prefs) write(prefs);
    if (CPrefsGroup* group = host ? host->CreatePrefObj() : nullptr) {
        write(group);
        group->SaveAndDispose();
    }
}
