// What the start-up code leaves for the whole program: the start-up arguments,
// the INI file name and the debug console. The start-up itself (TQWinMain, which
// initialises the libraries and runs the application's main routine) sits above
// every library, in client/startup.h.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

// The four start-up arguments, in order.
struct tWinMainArgs {
    HINSTANCE instance;
    HINSTANCE prevInstance;
    char* commandLine;  // C string
    int showMode;
};

extern HINSTANCE gWinAppInstance;
// The module the application's dialogs and pictures come from: the instance
// it was started with, else the program's own resources.
HINSTANCE WinAppModule();
extern tWinMainArgs gWinMainArgs;
// Name of the INI file ("QVIC.INI", string 2578; empty when missing): a bare
// name the profile functions resolve in the Windows folder.
extern char* gpInifile;

// Loads string 2578 (at most 255 characters) as the INI file name.
void InitIniPath(HINSTANCE instance);
// Opens the debug console and raises gDebugLevel to at least 1.
void TQOpenConsole();
// Copies the command line kept in gWinMainArgs into `dst`, at most size - 1
// characters, always terminated.
void GetCommandLineArguement(char* dst, size_t size);

