// The log file: every piece of debug text (foundation/debug_out.h) is also
// written to it while it is open. It lives in the program's writable state
// folder, named by string resource 2579 ("QVIC.LOG"), created with mode 0600 and
// written in append mode. At the first opening of a run the previous run's log is
// renamed to the same base name with the extension ".OLD", unless another
// instance still has it open (each holds a shared flock on it while it does):
// then both append to it.
#pragma once

#include <cstdio>

#include "platform/wintypes.h"

// The open log, or null.
extern FILE* gLogFile;
// 1 while the log file is open.
extern int gwConsoleLog;
// Full (Windows-form) path of the log, built on the first opening.
extern char LogFileName[256];

// Opens the log unless it is open; the first call of a run rotates the previous
// log to ".OLD". Failure is silent and leaves logging off. `instance` is the
// module whose string 2579 names the file (null: the program).
void OpenLogFile(HINSTANCE instance);
// Closes the log if open, after writing its closing line.
void CloseLogFile();
// Non-zero: opens the log unless open; zero: closes it if open.
void TQConEnableLog(int enable);
// The log-enabled flag.
int TQConLogEnabled();

// The ".OLD" name of a log path: the extension of the last component replaced
// by ".OLD", or ".OLD" appended when it has none. `oldName` needs 256 bytes.
void MakeOldLogName(const char* logName, char* oldName);
