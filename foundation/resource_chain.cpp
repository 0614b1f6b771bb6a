/*
 * Defines the six slots the lookups walk, all null until set. Storing a file neither retains it
 * nor frees the one replaced, so whoever destroys a file must clear its slot first.
 */
#include "foundation/resource_chain.h"

CResFile* gpResMem = nullptr;
CResFile* gpResFile = nullptr;
CResFile* gpResRFFile = nullptr;
CResFile* gpPrefsFile = nullptr;
CResFile* gpLangFile = nullptr;
CResFile* gpAppResFile = nullptr;

void TQSetCurrentResMem(CResFile* file) { gpResMem = file; }
void TQSetCurrentResFile(CResFile* file) { gpResFile = file; }
void TQSetCurrentResRFFile(CResFile* file) { gpResRFFile = file; }

CResFile* GetCurrentResMem() { return gpResMem; }
CResFile* GetCurrentResFile() { return gpResFile; }
CResFile* GetCurrentResRFFile() { return gpResRFFile; }
CResFile* GetPrefsResFile() { return gpPrefsFile; }
