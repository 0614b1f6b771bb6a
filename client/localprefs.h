// The listener that acts on the machine's own preferences: turning on 10101
// ("make this the mail program") registers the program as the desktop's
// handler of "mailto" URLs and asks the mail shim, when it is installed
// beside the program, to make the client the default mail program; turning
// it off takes the program off as the handler. It also keeps the 3-D look,
// the form background image (a picture of the shared cache, made again when
// its preferences change and by command 287), the download folder and the
// voice volume in their globals.
#pragma once

#include <cstdint>
#include <string>

#include "framework/windows/prefs.h"

inline constexpr int16_t kPrefDefaultMailClient = 10101;
inline constexpr int16_t kPref3DLook = 10000;
inline constexpr int16_t kPrefBackgroundImageName = 10002;
inline constexpr int16_t kPrefBackgroundImageOn = 10004;
inline constexpr int16_t kPrefDownloadFolder = 10102;
inline constexpr int16_t kPrefVoiceVolume = 10103;
// The longest background image name and download folder path kept.
inline constexpr int kLocalPrefPathMax = 255;

// The form background image is drawn (preference 10004).
extern int32_t gFormBGImageOn;
// The folder downloads are offered in (preference 10102; Windows form).
extern std::string gDownloadFolder;
// Receives the voice messages' stereo volume read at start (preference
// 10103); the voice players install it.
using tVoiceVolumeSink = void (*)(uint32_t volume);
void SetVoiceVolumeSink(tVoiceVolumeSink sink);
// The mail shim in the program's folder and its export.
inline constexpr char kMailShimLibrary[] = "libqvmapi.so";
inline constexpr char kMailShimMakeDefault[] = "MakeDefault";

class CLocalPrefsListener : public CRegisteredPref {
public:
    // Reads 10000, 10101 (registering when it is on), 10004, 10102 and
    // 10103 into their globals, and makes the background image when it is on.
    explicit CLocalPrefsListener(CGlobalPrefs* prefs);
    // Gives the background image back.
    ~CLocalPrefsListener() override;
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

// The form background image made again from the name in 10002 while 10004 is
// on (none otherwise), through the shared picture cache (client/imagehooks.h):
// the old one is given back first. Every window is redrawn.
void MakeBackGroundImages();
// Gives the form background image back to the picture cache and forgets it.
void DropBackGroundImages();
// Points the download folder at the path; an empty path or one that names no
// folder gives the "Download" folder of the program's home folder.
void SetDownloadFolder(const std::string& path);
// The "Download" folder of the program's home folder (Windows form); empty
// when there is none.
std::string HomeDownloadFolder();

// Saves the local preferences into their file when both exist; 0 or the
// file's error.
int CommitLocalPrefs();

// Turns the three-dimensional form look on or off, keeps the choice in the
// local preferences and redraws every window.
void ToggleFormLook();

// Loads the mail shim from the program's folder by its full path and calls its
// "MakeDefault" when it has one; false when there is no shim.
bool MakeDefaultMailClient();
