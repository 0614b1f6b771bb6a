// The application's main routine, called once by the start-up entry after the
// foundation library is initialised.
#pragma once

// Window class and command used to hand over to a running instance.
inline constexpr char kAppWindowClass[] = "TQWindow";
inline constexpr unsigned kCmdBringToFront = 371;

void ApplMain();

// The client's version text: the start-up banner, "--version" and the about
// box show it.
const char* ClientVersionText();

// What the program's process ends with: 0, or 1 when it stopped because the
// settings document it was started with could not be read and nothing else
// was open.
int ClientExitStatus();
void SetClientExitStatus(int status);
