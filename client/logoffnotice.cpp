#include "client/logoffnotice.h"

#include <string>

#include "client/errdialog.h"
#include "client/qvapp.h"
#include "foundation/menubar.h"
#include "foundation/tqstrings.h"

namespace {

constexpr int16_t kLogoffTitleList = 141;
constexpr int16_t kTitleItem = 6;
constexpr int16_t kQuitButton = 1002;
constexpr int16_t kWhenField = 1013;
constexpr int16_t kFirstValueField = 1014;

}  // namespace

CLogoffNotice::~CLogoffNotice() {
    if (gQVApp) gQVApp->LogoffNoticeGone(this);
}

int CLogoffNotice::ILogoffNotice() { return IFormDialog(kLogoffNoticeFormID, 0, 0); }

void CLogoffNotice::Fill(const std::string& site, const std::string& user, uint32_t when, const int32_t values[3]) {
    const std::string title = ListText(kLogoffTitleList, kTitleItem, site, user);
    unsigned char t[256];
    CtoPstrncpy(t, title.c_str(), 255);
    SetTitle(t);
    if (!mForm) return;
    mForm->SetLong(kWhenField, static_cast<int32_t>(when));
    for (int i = 0; i < 3; ++i) mForm->SetLong(static_cast<int16_t>(kFirstValueField + i), values[i]);
    // The quit button says what the quit command says in the menu.
    unsigned char label[256] = {0};
    if (gMenuBar) gMenuBar->GetMenuLabel(kCmdAppQuit, label, 255);
    if (label[0]) mForm->SetString(mForm->GetBoxPtr(kQuitButton), label);
}
