// Handing things to the desktop: a URL opened with the desktop's handler
// (xdg-open) and the desktop's default-handler registration (xdg-mime). Programs
// are started with posix_spawn and an argument vector, never through a shell; the
// caller decides what may be opened (the program's URL checks), this layer only
// starts the tool.
#pragma once

#include <string>
#include <vector>

// Runs `program` (looked up on PATH when it has no slash) with the arguments and
// waits at most waitMs for it to end. Answers the exit status, 0x100 when it still
// runs after the wait (it is then left to run and reaped later), or -1 when it
// could not be started or died by a signal.
int QvRunProgram(const std::string& program, const std::vector<std::string>& args, int waitMs);
inline constexpr int kQvProgramStillRunning = 0x100;

// The opener started for URLs: "xdg-open" unless replaced (tests; an empty name
// restores it).
void QvSetUrlOpener(const std::string& program);
// Opens a URL (UTF-8, one argument) with the opener: true when the opener was
// started and did not report a failure within a short wait. On failure `why`
// (when given) says what went wrong, in words for the user.
bool QvOpenUrlWithDesktop(const std::string& utf8Url, std::string* why = nullptr);
