// The resource chain: six global resource-file slots, searched in this order
// (the first file that holds a resource wins):
//   gpResMem      an in-memory resource file
//   gpResFile     the current settings document (window code switches it for a
//                 while to the file of the window being drawn)
//   gpResRFFile   the resource updates retrieved from the server
//   gpPrefsFile   the local preferences file
//   gpLangFile    the language file
//   gpAppResFile  the program module's own resources
// An empty slot (null) is skipped. The slots do not own their files.
#pragma once

class CResFile;

extern CResFile* gpResMem;
extern CResFile* gpResFile;
extern CResFile* gpResRFFile;
extern CResFile* gpPrefsFile;
extern CResFile* gpLangFile;
extern CResFile* gpAppResFile;

// Plain stores of the first three slots.
void TQSetCurrentResMem(CResFile* file);
void TQSetCurrentResFile(CResFile* file);
void TQSetCurrentResRFFile(CResFile* file);

// Plain loads.
CResFile* GetCurrentResMem();
CResFile* GetCurrentResFile();
CResFile* GetCurrentResRFFile();
CResFile* GetPrefsResFile();
