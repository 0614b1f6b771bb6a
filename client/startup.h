// The program's start-up and the frame around the application's main routine:
// keeps the start-up arguments, fixes the INI file name, turns debug output and
// the log on from the INI file, initialises the libraries (module resources,
// language file, accelerator table, charset translators), runs ApplMain, and
// shuts down again. It sits above every library because it starts them all.
#pragma once

#include "foundation/startup.h"

// The Windows entry: passes its arguments to TQWinMain and returns its result.
int WinMain(HINSTANCE instance, HINSTANCE prevInstance, char* commandLine, int showMode);
// The whole start-up and shut-down; returns 1.
int TQWinMain(HINSTANCE instance, HINSTANCE prevInstance, char* commandLine, int showMode);
// Initialises the libraries: the module's resources as the last resource file,
// the language file, the accelerator table and the charset translators.
void TQWinInit(HINSTANCE instance);
