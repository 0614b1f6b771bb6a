// The listener that acts on the machine's own preferences: turning on 10101
// ("make this the mail program") registers the program as the desktop's
// handler of "mailto" URLs and asks the mail shim, when it is installed
// beside the program, to make the client the default mail program; turning
// it off takes the program off as the handler.
#pragma once

#include <cstdint>

#include "framework/windows/prefs.h"

inline constexpr int16_t kPrefDefaultMailClient = 10101;
// The mail shim in the program's folder and its export.
inline constexpr char kMailShimLibrary[] = "libqvmapi.so";
inline constexpr char kMailShimMakeDefault[] = "MakeDefault";

class CLocalPrefsListener : public CRegisteredPref {
public:
    // Reads 10101 and registers when it is on.
    explicit CLocalPrefsListener(CGlobalPrefs* prefs);
    void PreferenceChanged(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length) override;
    // How many times the registration ran (once per turning on), and the
    // taking off (once per turning off).
    int32_t Registrations() const { return fRegistrations; }
    int32_t Unregistrations() const { return fUnregistrations; }

private:
    void SetDefaultMail(bool on);

    bool fDefaultMail = false;
    int32_t fRegistrations = 0;
    int32_t fUnregistrations = 0;
};

// Saves the local preferences into their file when both exist; 0 or the
// file's error.
int CommitLocalPrefs();

// Loads the mail shim from the program's folder by its full path and calls its
// "MakeDefault" when it has one; false when there is no shim.
bool MakeDefaultMailClient();
