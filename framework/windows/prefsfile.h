// The local preferences file (base name + ".qvd", type 'QVdf', creator 'QVde').
#pragma once

class CRezFmt;

// The open preferences file (also gpPrefsFile), or null.
extern CRezFmt* gpPrefsRezFmt;

// Opens the file into gpPrefsRezFmt / gpPrefsFile, making a new empty one when
// it is missing or damaged. 0; 4701 no memory for the file objects; 6006 when it
// could neither be opened nor made; another file error when an existing file
// cannot be opened (it is then left untouched and the program runs without it).
int TQOpenPrefsFile();
// Closes the file and clears both globals.
void TQClosePrefsFile();
