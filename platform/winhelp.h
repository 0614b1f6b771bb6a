// The help viewer call. There is no help viewer on this platform: each call is
// recorded (the help file, the command and its data) so that what the program
// asked for can be seen in tests and in the debug output.
#pragma once

#include <string>
#include <vector>

#include "platform/winuser.h"

enum : UINT {
    HELP_CONTEXT = 0x0001,
    HELP_QUIT = 0x0002,
    HELP_CONTENTS = 0x0003,
    HELP_HELPONHELP = 0x0004,
    HELP_PARTIALKEY = 0x0105,
    HELP_FINDER = 0x000B,
};

BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data);

struct QvHelpRequest {
    HWND owner;
    std::string file;
    UINT command;
    ULONG_PTR data;
    std::string key;  // the text of HELP_PARTIALKEY
};
// The requests made since the last clear, oldest first.
const std::vector<QvHelpRequest>& QvHelpRequests();
void QvClearHelpRequests();
