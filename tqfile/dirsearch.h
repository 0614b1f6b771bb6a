// Directory search, the Mac file information (type, creator, resource-fork size)
// kept in AppleDouble sidecars (foundation/sidecar.h), and the translation of system error codes into
// file-library codes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"
#include "foundation/sidecar.h"
#include "tqfile/cfile.h"

struct WIN32_FIND_DATAA;

// Search handles are the worker's search handles; -1 when none is open.
tFileErrors TQFindFirst(const char* pattern, int async, HANDLE* handleOut, tFindResultsC* record,
                        unsigned long flags);
tFileErrors TQFindNext(HANDLE* handle, tFindResultsC* record, int async);
tFileErrors TQFindClose(HANDLE* handle, int async);
tFileErrors TQFindOneOnly(const char* path, tFindResultsC* record, int async);
tFileErrors TQFindEx(const char* path, tFindResultsC* record, int async);
tFileErrors TQFindEx(ConstStringPtr path, tFindResults* record, int async);
DWORD TQGetFileTime(const char* path, int async);
void ConvertFindData(const WIN32_FIND_DATAA* data, tFindResultsC* record);
unsigned long ConvertFlags(unsigned long attributes);

// Type, creator and resource size of a file (0 each and no error when it has none).
tFileErrors _TQGetAFPInfo(const char* path, unsigned long* resSize, long* type, long* creator);
tFileErrors ReadAFPInfo(const char* path, long* type, long* creator);
tFileErrors GetResSize(const char* path, unsigned long* size);
tFileErrors TQGetAFPInfo(const char* path, unsigned long* resSize, long* type, long* creator, int async);

tFileErrors TranslateNativeError(unsigned long code);
