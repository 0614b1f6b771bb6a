// The translator that gives a document of one picture to the file system: as
// file information (type 2), written into a file the caller prepared (type 3)
// or as the file's contents (type 20). Export only.
#pragma once

#include "document/docextranslator.h"

class CFile;

// The size of the file information record of type 2: type, creator, flags,
// length-prefixed name of 64 bytes, data length, resource length, creation and
// modification times, packed, in the processor's byte order.
inline constexpr uint32_t kGenericFileInfoBytes = 90;

class CFileTranslator : public CDocExTranslator {
public:
    int CanImport(int32_t type) override { return 0; }
    int CanExport(int32_t type) override;
    int Import(TQHandle data, int32_t type) override { return 0; }
    // Type 3: the handle holds the 4-byte token of a file object the caller
    // prepared (ParcelFileRef); the translator takes the file and disposes of it
    // whether the write succeeded or not. A token that names no file is refused.
    int Export(TQHandle handle, int32_t type, uint16_t charset) override;
};
