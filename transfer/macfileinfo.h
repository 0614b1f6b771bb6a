// The file information that travels with a transferred file (58 bytes: type,
// creator, flags, a name of at most 31 characters in the server's charset, the
// two fork lengths and the two dates), its conversion to and from the file
// library's record, and the marker a local file carries while its download is
// incomplete.
#pragma once

#include <cstdint>

#include "foundation/cfile.h"
#include "foundation/tqtypes.h"

inline constexpr int kMacFileInfoSize = 58;
inline constexpr int kMacFileNameMax = 31;

// In memory the record is kept as the link leaves it: host byte order, the
// fields at their wire offsets.
struct tMacFileInfo {
    TQOSType type = 0;
    TQOSType creator = 0;
    uint16_t flags = 0;
    unsigned char name[32] = {};  // length-prefixed, at most 31 characters
    uint32_t dataLength = 0;
    uint32_t resourceLength = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
};

// Reads the record from its 58 bytes (host order); the name is cut to 31.
void ReadMacFileInfo(const uint8_t* bytes, tMacFileInfo* info);
// Writes the record's 58 bytes (host order).
void WriteMacFileInfo(const tMacFileInfo& info, uint8_t* bytes);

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
