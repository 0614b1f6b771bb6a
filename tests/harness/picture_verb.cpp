// qvharness picture-fields: a form with picture fields from a fixture resource
// file, in a headless window with the parcel clipboard, and a script of field
// commands played on it; the pictures the fields hold are printed in hex.
//
// Script lines ("#" starts a comment):
//   select ID        the field with that id gets the focus
//   command N        the form runs command N (19 Copy, 20 Paste, 21 Clear ...)
//   picture ID       prints "picture ID: N bytes HEX" for the field's own picture
//   clipboard        prints the types the clipboard can give
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/datatransfer.h"
#include "framework/forms/form.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "tests/harness/form_harness.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/verbs.h"

namespace qvharness {

namespace {

constexpr const char* kUsage = "usage: qvharness picture-fields FIXTURE TYPE ID --script FILE\n";

// Each byte is taken as an unsigned char, so both table indexes stay within 0 to 15; a signed char
// above 0x7f would shift to a negative index. The byte 0xa5 gives index 10 and then 5, which adds
// "a5". An empty string gives an empty result.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void PrintPicture(CForm* form, int16_t id) {
    CBox* box = form->GetBoxPtr(id, 0);
    if (box == nullptr) {
        std::printf("picture %d: no such field\n", id);
        return;
    }
    // The field is asked for its size first, and a negative answer counts as zero so that the cast
    // to size_t cannot turn it into a huge length. GetBinary then fills the buffer, which is cut
    // to the count it returns. A field without a picture skips that call and prints "0 bytes".
    std::string bytes(static_cast<size_t>(std::max(0, box->HowMuchBinary())), '\0');
    if (!bytes.empty()) bytes.resize(static_cast<size_t>(box->GetBinary(bytes.data(), int32_t(bytes.size()))));
    std::printf("picture %d: %zu bytes %s\n", id, bytes.size(), Hex(bytes).c_str());
}

// Stops at the first line it cannot read and leaves the reason in error; what the earlier lines
// printed and did stays.
bool Play(const std::string& path, CForm* form, CParcelClipboard& clip, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::string line;
    // The count goes up in the loop header, so skipped lines are counted too and the number in an
    // error message is the real line of the script, starting at 1.
    for (int number = 1; std::getline(in, line); ++number) {
        // Everything from the "#" on is cut: "command 19 # copy" becomes "command 19 ". A line
        // with nothing else has no verb and is skipped below.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string verb;
        if (!(words >> verb)) continue;
        long value = 0;
        // Tells a missing number from a given 0, as value is 0 in both cases. "select" alone, or
        // "select x", matches no branch and ends in the error at the bottom; "clipboard" does not
        // look at it.
        const bool hasValue = static_cast<bool>(words >> value);
        if (verb == "select" && hasValue) {
            form->SelectField(static_cast<int16_t>(value));
        } else if (verb == "command" && hasValue) {
            form->DoCommand(value);
        } else if (verb == "picture" && hasValue) {
            PrintPicture(form, static_cast<int16_t>(value));
        } else if (verb == "clipboard") {
            int32_t types[8];
            // The count goes in as the room in types, and after the call it is the bound of the
            // loop. When the call reports an error, only "clipboard:" is printed.
            int32_t count = 8;
            std::printf("clipboard:");
            if (clip.EnumerateAvailableFormats(&count, types) == 0)
                for (int32_t i = 0; i < count; ++i) std::printf(" %d", static_cast<int>(types[i]));
            std::printf("\n");
        } else {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        // Messages a step has posted are handled before the next line is read, so a later
        // "picture" sees their effect.
        DrainMessages();
    }
    return true;
}

int PictureFieldsVerb(int argc, char** argv) {
    // The seven arguments are the program, the verb, FIXTURE, TYPE, ID, "--script" and FILE. The
    // count is tested first, since the other tests read argv[5] and argv[3]. TYPE must have
    // exactly four characters because each one is passed to FourCC by its index.
    if (argc != 7 || std::string(argv[5]) != "--script" || std::string(argv[3]).size() != 4) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string type = argv[3];
    StartHeadless();
    QvClockUseFake(true);
    OpenStage()->IApp(0);
    CRezFmt* rez = OpenFixtureResources(argv[2]);
    if (rez == nullptr) {
        std::fprintf(stderr, "qvharness: cannot open %s\n", argv[2]);
        CloseStage();
        return 1;
    }
    QvResetClipboard();
    DoOleInit();
    auto* clip = new CParcelClipboard;
    gpClipboard = clip;
    auto* window = new CWin;
    RECT bounds{40, 40, 440, 340};
    window->IWin("Pictures", &bounds, 1, kWFCaption | kWFSysMenu | kWFBorder | kWFTopLevel, nullptr, gApp);
    auto* form = new CHarnessForm;
    RECT paneBounds{0, 0, 400, 300};
    const int loaded = form->IGetForm(1001, kWFChildPane, &paneBounds, window, window,
                                      FourCC(type[0], type[1], type[2], type[3]),
                                      static_cast<int16_t>(std::atoi(argv[4])), nullptr, 0);
    // Status 1 means that the form did not load, 2 that the script could not be read or played.
    // Neither returns at once: both go on to the teardown below.
    int status = 0;
    std::string error;
    if (loaded != 0) {
        std::fprintf(stderr, "qvharness: the form did not load (%d)\n", loaded);
        status = 1;
    } else {
        window->Show();
        form->BecomeFocus();
        DrainMessages();
        if (!Play(argv[6], form, *clip, &error)) {
            std::fprintf(stderr, "qvharness: %s\n", error.c_str());
            status = 2;
        }
    }
    std::fflush(stdout);
    // The order matters: the window goes while the clipboard and the resource file still exist,
    // gpClipboard is cleared before its object is deleted, and the current resource file is unset
    // before it is disposed of. In another order a global would point to a freed object for a
    // while.
    window->Dispose();
    gpClipboard = nullptr;
    delete clip;
    QvResetClipboard();
    TQSetCurrentResMem(nullptr);
    rez->Dispose();
    CloseStage();
    return status;
}

}  // namespace

QVHARNESS_VERB("picture-fields",
               "qvharness picture-fields FIXTURE TYPE ID --script FILE   plays field commands (copy, paste ...) on a "
               "form of picture fields and prints their pictures",
               PictureFieldsVerb);

}  // namespace qvharness
