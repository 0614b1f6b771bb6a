// The application's main routine, called once by the start-up entry after the
// foundation library is initialised.
#pragma once

// Window class and command used to hand over to a running instance.
inline constexpr char kAppWindowClass[] = "TQWindow";
inline constexpr unsigned kCmdBringToFront = 371;

void ApplMain();
