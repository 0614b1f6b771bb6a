// qvharness prefs: the application with its preferences file and the local
// preferences, a preference form opened in its dialog, a script played on it,
// and then what the file holds, what the listener heard and what the dialog
// shows when it opens again.
//
//   qvharness prefs --form ID --script FILE
//
// Script lines ("#" starts a comment):
//   click-field ID        a click in the middle of the field
//   click X Y             a click at a point of the form
//   key VK [CHAR]         a key pressed and released on the form (27 Esc, 13 Return)
//   command N             the dialog runs command N (99 Apply, 100 OK, 101 Cancel, 105 Reset)
//
// Output lines:
//   prefs-file before SIZE HASH / prefs-file after SIZE HASH / prefs-file unchanged|changed
//   listener ID INDEX = VALUE        (each notification, in order)
//   listener-count N
//   dialog closed|open               (after the script)
//   QVpf ID = VALUE | QVpf ID = "TEXT" (the preferences in the file, in stream order)
//   reopened ID = VALUE | reopened ID = "TEXT" (editable fields of the dialog opened again)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/property.h"
#include "foundation/rezfmt.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/locations.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"
#include "tqfile/cfile.h"

namespace qvharness {

namespace {

// Prints every notification with its value.
class CPrintingListener : public CRegisteredPref {
public:
    CPrintingListener() : CRegisteredPref(0, 32767, nullptr) {}
    void PreferenceChanged(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length) override {
        ++count;
        if (kind == kPropText) {
            std::printf("listener %d %d = \"%.*s\"\n", fieldId, index, static_cast<int>(length),
                        static_cast<const char*>(data));
        } else {
            std::printf("listener %d %d = %d\n", fieldId, index, length == 4 ? FormLong(data, 4) : 0);
        }
    }
    int count = 0;
};

std::string PrefsFilePath() {
    const std::filesystem::path folder = QvStateFolder();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().extension() == ".qvd" && e.path().filename().string().rfind("._", 0) != 0)
            return e.path().string();
    return (folder / "QVIC.qvd").string();
}

// The size and an FNV-1a hash of the bytes of the file and of the sidecar
// that holds its Mac attributes ("._NAME" beside it).
std::string FileStamp(const std::string& path) {
    const std::filesystem::path p(path);
    std::string bytes;
    for (const std::filesystem::path& part : {p, p.parent_path() / ("._" + p.filename().string())}) {
        std::ifstream in(part, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes += s.str();
    }
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    char out[64];
    std::snprintf(out, sizeof out, "%zu %016llx", bytes.size(), static_cast<unsigned long long>(h));
    return out;
}

int32_t PrintRecord(int32_t id, const void* data, int32_t length, int32_t kind, void*) {
    if (id == kPropIdClass || id == kPropIdVersion || id == kPropIdCharset) return kPropsGoOn;
    if (kind == kPropText) {
        std::printf("QVpf %d = \"%.*s\"\n", id, static_cast<int>(length), static_cast<const char*>(data));
    } else if (kind == kPropInt8 || kind == kPropInt16 || kind == kPropInt32) {
        std::printf("QVpf %d = %d\n", id, FormLong(data, length));
    } else {
        std::printf("QVpf %d kind %d length %d\n", id, kind, length);
    }
    return kPropsGoOn;
}

// What the file on the disk holds as 'QVpf' 0, read with a resource file of its own.
void PrintStoredPrefs(const std::string& nativePath) {
    std::string folder;
    const std::filesystem::path p(nativePath);
    if (!QvWinFolder(p.parent_path().string(), folder)) return;
    CFile* file = NewDiskFile();
    if (file->IByPath((folder + "\\" + p.filename().string()).c_str()) != 0) {
        file->Dispose();
        return;
    }
    auto* rez = new CRezFmt;
    if (rez->IByFile(&file, 1) != 0) {
        if (file != nullptr) file->Dispose();
        rez->Dispose();
        std::printf("QVpf unreadable\n");
        return;
    }
    TQHandle h = rez->GetDetachedResource(kPrefsResType, kPrefsResID);
    if (h == 0) {
        std::printf("QVpf none\n");
    } else {
        CPropertyStream stream;
        if (stream.LoadFromHandle(h) == 0) stream.EnumProperties(PrintRecord, nullptr);
        TQDispose(&h);
    }
    rez->Dispose();
}

// A click played on the fake clock: the button goes down and comes up 50 ms
// later, so that the tracking loops of the form see both.
void ClickAt(CForm* form, int x, int y) {
    POINT p{x, y};
    ClientToScreen(form->GetWindHnd(), &p);
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, p.x, p.y, 0);
    QvInputScriptMouse(10, p.x, p.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(60, p.x, p.y, 0);
    RunScriptedInput();
    QvInputScriptEnd();
}

// A key pressed and released on the fake clock.
void KeyPress(int vk, char ch) {
    QvInputScriptBegin(1);
    QvInputScriptKey(0, vk, true, ch);
    QvInputScriptKey(20, vk, false, ch);
    RunScriptedInput();
    QvInputScriptEnd();
}

void Settle() {
    DrainMessages();
    RunPostedCommands();
    DrainMessages();
}

bool PlayScript(const std::string& path, CPropEditDlg* dialog, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) continue;
        if (!IsValidView(dialog)) {
            *error = "line " + std::to_string(number) + ": the dialog is closed";
            return false;
        }
        CForm* form = dialog->GetForm();
        if (verb == "click-field") {
            int id = 0;
            RECT r{};
            if (!(words >> id) || !form->GetFieldBounds(static_cast<int16_t>(id), 0, &r)) {
                *error = "line " + std::to_string(number) + ": no field " + std::to_string(id);
                return false;
            }
            ClickAt(form, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        } else if (verb == "click") {
            int x = 0, y = 0;
            if (!(words >> x >> y)) {
                *error = "line " + std::to_string(number) + ": click X Y";
                return false;
            }
            ClickAt(form, x, y);
        } else if (verb == "key") {
            int vk = 0, ch = 0;
            if (!(words >> vk)) {
                *error = "line " + std::to_string(number) + ": key VK [CHAR]";
                return false;
            }
            if (!(words >> ch)) ch = vk == VK_ESCAPE || vk == VK_RETURN ? vk : 0;
            KeyPress(vk, static_cast<char>(ch));
        } else if (verb == "command") {
            long cmd = 0;
            if (!(words >> cmd)) {
                *error = "line " + std::to_string(number) + ": command N";
                return false;
            }
            dialog->DoCommand(cmd);
        } else {
            *error = "line " + std::to_string(number) + ": unknown step " + verb;
            return false;
        }
        Settle();
    }
    return true;
}

void PrintFields(const char* label, CPropEditDlg* dialog) {
    struct tPrint {
        const char* label;
    } p{label};
    dialog->GetForm()->GetPaneBox()->ForEachChild(
        -1, kForEachAll,
        [](CBox* box, void* user) -> int32_t {
            if (!CPropEditDlg::TakesPart(box) || box->IsAGroup()) return kForEachGoOn;
            const char* l = static_cast<tPrint*>(user)->label;
            int32_t v = 0;
            int32_t id = 0, kind = 0;
            box->GetPrimaryProperty(&id, &kind);
            if (kind == kPropText) {
                char text[256];
                const int32_t n = box->GetText(text, sizeof text);
                std::printf("%s %d = \"%.*s\"\n", l, box->GetID(), static_cast<int>(n > 0 ? n : 0), text);
            } else if (box->GetLong(&v)) {
                std::printf("%s %d = %d\n", l, box->GetID(), v);
            }
            return kForEachGoOn;
        },
        &p);
}

int RunPrefsVerb(int argc, char** argv) {
    int formId = kPrefsFormID;
    std::string script;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--form" && i + 1 < argc) {
            formId = std::atoi(argv[++i]);
        } else if (a == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else {
            std::fprintf(stderr, "usage: qvharness prefs --form ID --script FILE\n");
            return 2;
        }
    }
    if (script.empty()) {
        std::fprintf(stderr, "usage: qvharness prefs --form ID --script FILE\n");
        return 2;
    }
    if (!UsePrivateHome()) {
        std::fprintf(stderr, "qvharness prefs: no private home\n");
        return 1;
    }
    StartHeadless();
    QvClockUseFake(true);
    CRecordingApp* app = OpenStage();
    app->IApp(1);
    app->DoCommand(kCmdCloseSplash);

    Settle();
    if (TQGetLocalPrefs() == nullptr) {
        std::fprintf(stderr, "qvharness prefs: no local preferences (the preferences form did not load)\n");
        CloseStage();
        return 1;
    }
    const std::string path = PrefsFilePath();
    const std::string before = FileStamp(path);
    std::printf("prefs-file before %s\n", before.c_str());

    int status = 0;
    {
        CPrintingListener listener;
        CPropEditDlg* dialog = TQUserEditPrefs(static_cast<int16_t>(formId), nullptr);
        if (dialog == nullptr) {
            std::fprintf(stderr, "qvharness prefs: form %d does not open\n", formId);
            CloseStage();
            return 1;
        }
        // Brought to the front, as the user would by clicking its title.
        dialog->Select();
        Settle();
        std::string error;
        if (!PlayScript(script, dialog, &error)) {
            std::fprintf(stderr, "qvharness prefs: %s\n", error.c_str());
            status = 1;
        }
        Settle();
        std::printf("dialog %s\n", IsValidView(dialog) ? "open" : "closed");
        if (IsValidView(dialog)) dialog->Dispose();
        std::printf("listener-count %d\n", listener.count);
    }

    const std::string after = FileStamp(path);
    std::printf("prefs-file after %s\n", after.c_str());
    std::printf("prefs-file %s\n", after == before ? "unchanged" : "changed");
    PrintStoredPrefs(path);

    if (CPropEditDlg* again = TQUserEditPrefs(static_cast<int16_t>(formId), nullptr)) {
        PrintFields("reopened", again);
        again->DoCommand(kCmdDialogCancel);
    }
    Settle();
    CloseStage();
    return status;
}

}  // namespace

QVHARNESS_VERB("prefs",
               "qvharness prefs --form ID --script FILE  the preference form in its dialog, the script played "
               "on it, then the preferences file, the listener's log and the form opened again",
               RunPrefsVerb);

}  // namespace qvharness
