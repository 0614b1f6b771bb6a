#include "client/localprefs.h"

#include <dlfcn.h>

#include <string>

#include "framework/exchange/desktopentry.h"
#include "foundation/resource_chain.h"
#include "platform/locations.h"

namespace {

constexpr int16_t kFirstLocalPref = 10000;
constexpr int16_t kLastLocalPref = 10103;

}  // namespace

CLocalPrefsListener::CLocalPrefsListener(CGlobalPrefs* prefs) : CRegisteredPref(kFirstLocalPref, kLastLocalPref, prefs) {
    int32_t on = 0;
    if (prefs && prefs->GetLong(kPrefDefaultMailClient, 0, &on) && on) SetDefaultMail(true);
}

void CLocalPrefsListener::PreferenceChanged(int16_t fieldId, int16_t index, int32_t, const void*, int32_t) {
    if (fieldId != kPrefDefaultMailClient || !GetPrefObj()) return;
    int32_t on = 0;
    GetPrefObj()->GetLong(fieldId, index, &on);
    SetDefaultMail(on != 0);
}

void CLocalPrefsListener::SetDefaultMail(bool on) {
    if (on == fDefaultMail) return;
    fDefaultMail = on;
    if (!on) {
        ++fUnregistrations;
        TQUnregisterDesktopScheme("mailto");
        return;
    }
    ++fRegistrations;
    TQRegisterDesktopScheme("mailto");
    MakeDefaultMailClient();
}

bool MakeDefaultMailClient() {
    const std::string folder = QvProgramFolder();
    if (folder.empty()) return false;
    // Only the shim installed with the program, never one found on a search path.
    const std::string path = folder + "/" + kMailShimLibrary;
    void* shim = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!shim) return false;
    using tMakeDefault = void (*)();
    if (auto make = reinterpret_cast<tMakeDefault>(dlsym(shim, kMailShimMakeDefault))) make();
    dlclose(shim);
    return true;
}

int CommitLocalPrefs() {
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    CResFile* file = GetPrefsResFile();
    return prefs && file ? static_cast<int>(prefs->SaveToResFile(file)) : 0;
}
