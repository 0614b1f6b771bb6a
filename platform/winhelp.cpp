/*
 * Logs each help call in one shared list, which grows until QvClearHelpRequests empties it.
 */
#include "platform/winhelp.h"

namespace {
std::vector<QvHelpRequest>& Requests() {
    static std::vector<QvHelpRequest> requests;
    return requests;
}
}  // namespace

BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data) {
    QvHelpRequest r{owner, helpFile ? helpFile : "", command, data, {}};
    // Here data is a string's address; copying now keeps the text after the caller's buffer goes.
    if (command == HELP_PARTIALKEY && data) r.key = reinterpret_cast<const char*>(data);
    Requests().push_back(r);
    return helpFile != nullptr;
}

const std::vector<QvHelpRequest>& QvHelpRequests() { return Requests(); }
void QvClearHelpRequests() { Requests().clear(); }
