// The file information's conversion to and from the file library's record,
// and the marker a local file carries while its download is incomplete (the
// 58-byte record itself is the client core's, client/macfileinfo.h).
#pragma once

#include <cstdint>

#include "client/macfileinfo.h"
#include "foundation/cfile.h"
#include "foundation/tqtypes.h"

// Field by field; the name is cut to 63 characters.
void MacFileInfoToGenericFileInfo(const tMacFileInfo& mac, tGenericFileInfo* generic);
// Field by field; the name is shortened to 31 characters with its suffix kept.
void GenericFileInfoToMacFileInfo(const tGenericFileInfo& generic, tMacFileInfo* mac);

// The partial-file marker: type 'QVpf', creator 'VAru', both dates 2 January
// 1980 00:00:00 (seconds since 1904).
inline constexpr TQOSType kPartialFileType = FourCC('Q', 'V', 'p', 'f');
inline constexpr TQOSType kPartialFileCreator = FourCC('V', 'A', 'r', 'u');
inline constexpr uint32_t kPartialFileDate = 0x8EF5A800u;

// True when the information says the file is partial (its type, or its
// modification date).
bool IsPartialFileInfo(const tGenericFileInfo& info);
// Reads the file's information, sets the four marker items and writes it
// back; the file library's error (4105 for no file).
tFileErrors MarkFileAsPartial(CFile* file);
// Writes type, creator and both dates of the information to the file (the
// file library keeps type and creator beside a disk file).
tFileErrors WriteTypeCreatorAndDates(CFile* file, const tGenericFileInfo& info);
// Reads the information with type, creator and the resource fork's length.
tFileErrors ReadFullFileInfo(CFile* file, tGenericFileInfo* info);
