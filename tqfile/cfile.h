// The file library: the disk, text and pipe files derived from the abstract
// file (foundation/cfile.h), the library's statistics and trace switches.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "foundation/cfile.h"

// ---------------------------------------------------------------------------
// Library state and functions

extern tTQFileStats gTQFileStats;
extern int debugFS;  // trace bits: 1 FSPRINTF, 2 FS2PRINTF, 4 FS32PRINTF

CFile* NewDiskFile();
CFile* NewTextFile();  // provided by the text-file module
void TQFileSetDefaultOptions(unsigned long options);
void TQFileGetStats(tTQFileStats* stats, int reset);

void FSPRINTF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FS2PRINTF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void FS32PRINTF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The failed-argument-check line: "Assertion failed: %s, file %s, line %d\n".
void TQFileAssertFailed(const char* expression, const char* file, int line);
