// The form's help and button addresses (fields 8023, 8024 and 13302): Next
// Help Document (388), Previous Help Document (389) and a dynamic button
// (390) open them. An address a server form carries is opened only when it is
// the server's own (zov, or relative to the object), a web page or a plain
// mail address, and anything that leaves the program is asked about first.
#include <algorithm>
#include <cctype>
#include <string>

#include "client/clientobject.h"
#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/windows/app.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"

namespace {

constexpr long kCmdNextHelp = 388, kCmdPreviousHelp = 389, kCmdDynamicButton = 390;
constexpr int16_t kFieldNextHelp = 8023, kFieldPreviousHelp = 8024;
constexpr int32_t kMaxFormURL = 499;

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string PercentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

int16_t FieldOfCommand(long command) {
    switch (command) {
        case kCmdNextHelp: return kFieldNextHelp;
        case kCmdPreviousHelp: return kFieldPreviousHelp;
        case kCmdDynamicButton: return kFieldButtonURL;
        default: return 0;
    }
}

}  // namespace

tFormURLUse FormURLUse(const std::string& url) {
    // An address that names another host without a scheme would take the
    // object's own scheme there.
    if (url.empty() || url.rfind("//", 0) == 0 || url.rfind("\\\\", 0) == 0) return tFormURLUse::kRefused;
    // The scheme: letters, digits, '+', '-' and '.' before the first ':'.
    size_t colon = 0;
    while (colon < url.size() && (std::isalnum(static_cast<unsigned char>(url[colon])) || url[colon] == '+' ||
                                  url[colon] == '-' || url[colon] == '.'))
        ++colon;
    if (colon == url.size() || url[colon] != ':' || colon == 0) {
        // No scheme: a place relative to the object, on its own server.
        return url.find(':') == std::string::npos || url.find(':') > url.find_first_of("/?#")
                   ? tFormURLUse::kOpen
                   : tFormURLUse::kRefused;
    }
    const std::string scheme = Lower(url.substr(0, colon));
    if (scheme == "zov") return tFormURLUse::kOpen;
    if (scheme == "http" || scheme == "https") return tFormURLUse::kAskFirst;
    if (scheme != "mailto") return tFormURLUse::kRefused;
    // A plain mail address only: no key of the address may attach or delete
    // a file, however it is spelled or escaped.
    const std::string decoded = Lower(PercentDecoded(PercentDecoded(url.substr(colon + 1))));
    for (size_t at = decoded.find_first_of("?&"); at != std::string::npos; at = decoded.find_first_of("?&", at + 1)) {
        const std::string key = decoded.substr(at + 1, decoded.find('=', at + 1) - at - 1);
        if (key.find("attach") != std::string::npos || key.find("deletefile") != std::string::npos)
            return tFormURLUse::kRefused;
    }
    return tFormURLUse::kAskFirst;
}

std::string CFormDoc::FormURLText(int16_t field, int16_t line) const {
    CBox* box = fForm ? fForm->GetBoxPtr(field, line) : nullptr;
    if (!box) return {};
    char text[kMaxFormURL + 1] = {};
    int32_t length = kMaxFormURL;
    if (!fForm->GetText(box, text, &length) || length <= 0) return {};
    std::string url(text, static_cast<size_t>(std::min(length, kMaxFormURL)));
    url.erase(std::find(url.begin(), url.end(), '\0'), url.end());
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.pop_back();
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.front()))) url.erase(url.begin());
    return url;
}

long CFormDoc::DoURLCommand(long command) {
    const int16_t field = FieldOfCommand(command);
    if (!field) return 0;
    // A dynamic button posts its command with its id: the line of its
    // address. From elsewhere (no button) the argument is 0, the first line.
    int16_t line = 0;
    if (command == kCmdDynamicButton) {
        if (gCmdArg < 0 || gCmdArg >= kMaxDynamicButtons) return 1;
        line = static_cast<int16_t>(gCmdArg);
    }
    const std::string url = FormURLText(field, line);
    if (url.empty()) return 1;
    const std::string shown = URLWithoutUserInfo(url);
    switch (FormURLUse(url)) {
        case tFormURLUse::kRefused:
            TQprintf("Form URL not opened: %s\n", shown.c_str());
            return 1;
        case tFormURLUse::kAskFirst: {
            const std::string question = "The form asks to open this address with another program:\n\n" + shown +
                                         "\n\nOpen it?";
            if (TQMessageBox(question.c_str(), "Quenvar", kMBOkCancel) != kMBRetOk) return 1;
            break;
        }
        case tFormURLUse::kOpen:
            break;
    }
    OpenURL(url, -1, nullptr, 0);
    return 1;
}

void CFormDoc::EnableURLCommands() {
    if (!gMenuBar) return;
    for (long command : {kCmdNextHelp, kCmdPreviousHelp})
        if (!FormURLText(FieldOfCommand(command)).empty()) gMenuBar->EnableCmd(command);
    for (int16_t line = 0; line < kMaxDynamicButtons; ++line) {
        if (FormURLText(kFieldButtonURL, line).empty()) continue;
        gMenuBar->EnableCmd(kCmdDynamicButton);
        break;
    }
}
