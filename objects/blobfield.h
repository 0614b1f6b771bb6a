// Blob data and the blob field. Blob data carries a file in a form: a header
// ("QVBlob Hdr", its length, four reserved bytes and the file's 58-byte
// information: type, creator, flags, name, fork lengths and dates, all
// big-endian) followed by the file's data fork. The blob field (box class 36)
// holds such data as its value: it takes what the server or the form gives it
// and gives the same bytes back, and it clears on command.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/tqtypes.h"
#include "framework/forms/box.h"

inline constexpr char kBlobMagic[] = "QVBlob Hdr";
inline constexpr int kBlobMagicSize = 10;
inline constexpr int kBlobHeaderSize = 74;
inline constexpr int kBlobFileInfo = 16;
inline constexpr int kBlobFileInfoSize = 58;

// The parts of the file information a blob header carries that the field uses.
struct tBlobFile {
    TQOSType type = 0;
    TQOSType creator = 0;
    std::string name;  // at most 31 characters
    uint32_t dataLength = 0;
};

// The header for the file (74 bytes).
std::vector<uint8_t> MakeBlobHeader(const tBlobFile& file);
// Reads a header: 1 with the file and where its data start (the header length
// of offset 10); 0 for data without the magic (plain data of unknown type and
// name); -1 for a header whose length or data fork length does not fit the
// data it came with.
int ReadBlobHeader(const uint8_t* data, int32_t length, tBlobFile* file, int32_t* dataAt);

class CBlobField : public CBox {
public:
    static constexpr int32_t kClassID = 36;
    static constexpr int32_t kPropData = 28;

    CBlobField() = default;
    ~CBlobField() override;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    // The value is the stored blob data, taken and given byte for byte.
    int32_t SetBinary(const void* bytes, int32_t length) override;
    int32_t GetBinary(void* buffer, int32_t size) override;
    int32_t HowMuchBinary() override;
    void SetExtraData(int16_t kind, const void* bytes, int32_t length) override;
    void GetPrimaryProperty(int32_t* propertyId, int32_t* kind) override;
    void Draw(int flags) override;
    // Clear (21) drops the value; the box handles the rest.
    long DoCommand(long command) override;
    void UpdateMenus() override;

    // The stored data, for the field's readers.
    TQHandle GetData() const { return fData; }

private:
    void FreeData();

    TQHandle fData = 0;
};

CPropertyRoot* ClassRegCBlobField();
