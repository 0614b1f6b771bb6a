/*
 * Fills the version into the form's text and tracks the open box through gAbout, which the command
 * sets before opening and the destructor clears, so a later command builds a new one.
 */
#include "client/about.h"

#include "client/applmain.h"
#include "foundation/dialogs.h"
#include "foundation/tqstrings.h"

CAbout* CAbout::gAbout = nullptr;

namespace {
constexpr int16_t kVersionField = 1002;
}  // namespace

CAbout::~CAbout() {
    // Only the box that gAbout points to clears it.
    if (gAbout == this) gAbout = nullptr;
}

int CAbout::IAbout() {
    if (int e = IFormDialog(kAboutFormID, 0, 0)) return e;
    if (!mForm) return 0;
    CBox* box = mForm->GetBoxPtr(kVersionField);
    if (!box) return 0;
    unsigned char text[256] = {0};
    mForm->GetString(box, text, 255);
    unsigned char version[64];
    // The 63-character limit leaves one of the 64 bytes for the Pascal length byte.
    CtoPstrncpy(version, ClientVersionText(), 63);
    ParamString(text, 255, version, nullptr, nullptr, nullptr);
    mForm->SetString(box, text);
    return 0;
}

void CAbout::GlobCmd() {
    if (gAbout) {
        gAbout->Select();
        return;
    }
    auto* about = new CAbout;
    gAbout = about;
    if (int e = about->IAbout()) {
        gAbout = nullptr;
        about->Dispose();
        const unsigned char empty[1] = {0};
        ErrorDialog(e, empty);
    }
}
