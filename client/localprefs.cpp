/*
 * Applies the machine's own preferences to the running program. The listener's constructor reads
 * the stored values once into globals, and PreferenceChanged later repeats the matching step for
 * the field that changed. The background picture belongs to a shared cache, so
 * MakeBackGroundImages and the destructor both go through DropBackGroundImages before the
 * reference is lost. The free functions fetch preferences through TQGetLocalPrefs and do not need
 * the listener object.
 */
#include "client/localprefs.h"

#include "platform/paths.h"

#include <dlfcn.h>

#include <algorithm>
#include <string>

#include "client/imagehooks.h"
#include "client/settingsfile.h"
#include "framework/exchange/desktopentry.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "platform/winuser.h"
#include "tqfile/cfile.h"

namespace {

constexpr int16_t kFirstLocalPref = 10000;
constexpr int16_t kLastLocalPref = 10103;

// Null until a sink is installed. The listener reads the volume only in its constructor, so a sink
// set later gets no value from here.
tVoiceVolumeSink gVoiceVolumeSink = nullptr;

int32_t LocalLong(CGlobalPrefs* prefs, int16_t id, int32_t fallback) {
    int32_t v = fallback;
    if (prefs) prefs->GetLong(id, 0, &v);
    return v;
}

// The length goes in as the buffer limit and comes back as the text's size, then is clamped: a
// reported 300 yields 255 bytes, a negative one an empty string.
std::string LocalText(CGlobalPrefs* prefs, int16_t id) {
    char text[kLocalPrefPathMax + 1] = {};
    int32_t length = kLocalPrefPathMax;
    if (!prefs || !prefs->GetString(id, 0, text, &length)) return "";
    return std::string(text, static_cast<size_t>(std::max<int32_t>(0, std::min(length, kLocalPrefPathMax))));
}

BOOL CALLBACK RedrawOne(HWND window, LPARAM) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // TRUE keeps EnumWindows going; FALSE would stop it after the first window.
    return TRUE;
}

void RedrawEveryWindow() { EnumWindows(RedrawOne, 0); }

}  // namespace

int32_t gFormBGImageOn = 0;
std::string gDownloadFolder;

void SetVoiceVolumeSink(tVoiceVolumeSink sink) { gVoiceVolumeSink = sink; }

CLocalPrefsListener::CLocalPrefsListener(CGlobalPrefs* prefs) : CRegisteredPref(kFirstLocalPref, kLastLocalPref, prefs) {
    prefs = GetPrefObj();
    // The current look is the fallback, so a missing preference leaves it unchanged.
    g3DLook = LocalLong(prefs, kPref3DLook, g3DLook);
    if (LocalLong(prefs, kPrefDefaultMailClient, 0)) SetDefaultMail(true);
    gFormBGImageOn = LocalLong(prefs, kPrefBackgroundImageOn, 0);
    int32_t volume = 0;
    if (prefs && prefs->GetLong(kPrefVoiceVolume, 0, &volume) && gVoiceVolumeSink)
        gVoiceVolumeSink(static_cast<uint32_t>(volume));
    SetDownloadFolder(LocalText(prefs, kPrefDownloadFolder));
    if (gFormBGImageOn) MakeBackGroundImages();
}

CLocalPrefsListener::~CLocalPrefsListener() {
    // The picture is the shared cache's: it goes back before the cache goes.
    DropBackGroundImages();
}

void CLocalPrefsListener::PreferenceChanged(int16_t fieldId, int16_t index, int32_t, const void*, int32_t) {
    CGlobalPrefs* prefs = GetPrefObj();
    // Values are read at index 0, so a change at another index has nothing to update.
    if (!prefs || index != 0) return;
    switch (fieldId) {
        case kPrefDefaultMailClient:
            SetDefaultMail(LocalLong(prefs, fieldId, 0) != 0);
            break;
        case kPref3DLook:
            // The global changes before the redraw, and ToggleFormLook relies on that to see that
            // its work is already done.
            g3DLook = LocalLong(prefs, fieldId, g3DLook);
            RedrawEveryWindow();
            break;
        case kPrefBackgroundImageOn:
            gFormBGImageOn = LocalLong(prefs, fieldId, 0);
            MakeBackGroundImages();
            break;
        case kPrefBackgroundImageName:
            MakeBackGroundImages();
            break;
        case kPrefDownloadFolder:
            SetDownloadFolder(LocalText(prefs, fieldId));
            break;
        default:
            break;
    }
}

void DropBackGroundImages() { ReleaseSharedImage(&gFormBackgroundImage); }

void MakeBackGroundImages() {
    DropBackGroundImages();
    const std::string name = LocalText(TQGetLocalPrefs(), kPrefBackgroundImageName);
    if (gFormBGImageOn && !name.empty()) {
        unsigned char pname[kLocalPrefPathMax + 1];
        CtoPstrncpy(pname, name.c_str(), kLocalPrefPathMax);
        // A file of that name in "Images", else a picture resource, shared
        // through the program's picture cache.
        gFormBackgroundImage = MakeSharedImage(pname, 0);
    }
    RedrawEveryWindow();
}

std::string HomeDownloadFolder() {
    CFile* folder = NewDiskFile();
    if (!folder) return "";
    std::string path;
    if (SpecifyFile(folder, nullptr, kDownloadFolder) == 0) {
        char text[300] = {};
        if (folder->GetPath(text, sizeof text - 1) == 0) path = text;
    }
    folder->Dispose();
    return path;
}

// A text starting with '/' is converted to Windows form when possible, and the result must name an
// existing directory. Otherwise HomeDownloadFolder decides, which may itself give an empty string.
void SetDownloadFolder(const std::string& path) {
    std::string wanted = path.substr(0, kLocalPrefPathMax);
    // The preferences show (and take) a path of this system.
    if (std::string windows; !wanted.empty() && wanted[0] == '/' && QvPathFromNative(wanted, windows))
        wanted = windows;
    bool isFolder = false;
    if (!wanted.empty())
        if (CFile* f = NewDiskFile()) {
            isFolder = f->IByPath(wanted.c_str()) == 0 && f->Exists() && f->IsDirectory();
            f->Dispose();
        }
    gDownloadFolder = isFolder ? wanted : HomeDownloadFolder();
}

void CLocalPrefsListener::SetDefaultMail(bool on) {
    // Only a real switch passes, so a repeated "on" neither registers again nor raises the
    // counter.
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
    // RTLD_NOW makes unresolved symbols fail here rather than during the call, and RTLD_LOCAL
    // keeps the shim's symbols from libraries loaded later.
    void* shim = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!shim) return false;
    using tMakeDefault = void (*)();
    if (auto make = reinterpret_cast<tMakeDefault>(dlsym(shim, kMailShimMakeDefault))) make();
    dlclose(shim);
    // True means the library loaded, even when it lacks the export.
    return true;
}

int CommitLocalPrefs() {
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    CResFile* file = GetPrefsResFile();
    return prefs && file ? static_cast<int>(prefs->SaveToResFile(file)) : 0;
}

void ToggleFormLook() {
    const int32_t look = g3DLook ? 0 : 1;
    // Stored, the preference's listener takes the look and redraws; without
    // local preferences (or their listener) the look still changes here.
    if (CGlobalPrefs* prefs = TQGetLocalPrefs(); prefs && prefs->SetLong(kPref3DLook, 0, look)) CommitLocalPrefs();
    // From look 1, 0 is stored, the listener sets g3DLook to 0 and redraws, and this test then
    // prevents a second redraw.
    if (g3DLook == look) return;
    g3DLook = look;
    RedrawEveryWindow();
}
