// The program's start-up entry and the frame around the application's main
// routine: keeps the start-up arguments, fixes the INI file name, turns debug
// output and the log on from the INI file, initialises the foundation library
// (module resources, language file, accelerator table, charset translators),
// runs ApplMain, and shuts down again.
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
extern tWinMainArgs gWinMainArgs;
// Name of the INI file ("QVIC.INI", string 2578; empty when missing): a bare
// name the profile functions resolve in the Windows folder.
extern char* gpInifile;

// The Windows entry: passes its arguments to TQWinMain and returns its result.
int WinMain(HINSTANCE instance, HINSTANCE prevInstance, char* commandLine, int showMode);
// The whole start-up and shut-down; returns 1.
int TQWinMain(HINSTANCE instance, HINSTANCE prevInstance, char* commandLine, int showMode);
// Loads string 2578 (at most 255 characters) as the INI file name.
void InitIniPath(HINSTANCE instance);
// Initialises the foundation library.
void TQWinInit(HINSTANCE instance);
// Opens the debug console and raises gDebugLevel to at least 1.
void TQOpenConsole();
// Copies the command line kept in gWinMainArgs into `dst`, at most size - 1
// characters, always terminated.
void GetCommandLineArguement(char* dst, size_t size);

