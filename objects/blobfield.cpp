#include "objects/blobfield.h"

#include <algorithm>
#include <cstring>

#include "foundation/handles.h"
#include "foundation/menubar.h"

namespace {

constexpr long kCmdClear = 21;
constexpr int kNameRoom = 32;
constexpr int kNameMax = 31;
// Offsets inside the file information.
constexpr int kInfoType = 0;
constexpr int kInfoCreator = 4;
constexpr int kInfoName = 10;
constexpr int kInfoDataLength = 42;

uint32_t Get32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

}  // namespace

std::vector<uint8_t> MakeBlobHeader(const tBlobFile& file) {
    std::vector<uint8_t> h(kBlobHeaderSize, 0);
    std::memcpy(h.data(), kBlobMagic, kBlobMagicSize);
    h[kBlobMagicSize] = 0;
    h[kBlobMagicSize + 1] = kBlobHeaderSize;
    uint8_t* info = h.data() + kBlobFileInfo;
    Put32(info + kInfoType, file.type);
    Put32(info + kInfoCreator, file.creator);
    const size_t n = std::min<size_t>(file.name.size(), kNameMax);
    info[kInfoName] = static_cast<uint8_t>(n);
    std::memcpy(info + kInfoName + 1, file.name.data(), n);
    Put32(info + kInfoDataLength, file.dataLength);
    return h;
}

int ReadBlobHeader(const uint8_t* data, int32_t length, tBlobFile* file, int32_t* dataAt) {
    *file = tBlobFile{};
    *dataAt = 0;
    if (!data || length < kBlobMagicSize || std::memcmp(data, kBlobMagic, kBlobMagicSize) != 0) return 0;
    if (length < kBlobFileInfo + kBlobFileInfoSize) return -1;
    const int32_t headerLength = (int32_t{data[kBlobMagicSize]} << 8) | data[kBlobMagicSize + 1];
    if (headerLength < kBlobFileInfo + kBlobFileInfoSize || headerLength > length) return -1;
    const uint8_t* info = data + kBlobFileInfo;
    file->type = Get32(info + kInfoType);
    file->creator = Get32(info + kInfoCreator);
    const int n = std::min<int>(info[kInfoName], kNameMax);
    file->name.assign(reinterpret_cast<const char*>(info + kInfoName + 1), static_cast<size_t>(n));
    file->dataLength = Get32(info + kInfoDataLength);
    // The data fork the header announces must be there.
    if (file->dataLength > static_cast<uint32_t>(length - headerLength)) return -1;
    *dataAt = headerLength;
    return 1;
}

static_assert(kInfoName + kNameRoom == kInfoDataLength, "the name takes 32 bytes of the file information");

// ---------------------------------------------------------------------------

CPropertyRoot* ClassRegCBlobField() { return new CBlobField; }

CBlobField::~CBlobField() { FreeData(); }

const tPropListItem* CBlobField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CBlobField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CBlobField)
        {"hData", kPropBlock, QV_PROPERTY_OFFSET(CBlobField, fData), 0, kPropData},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CBlobField::IsA(int32_t classId) const { return classId == kClassID || CBox::IsA(classId); }

void CBlobField::FreeData() {
    if (fData) TQDispose(&fData);
    fData = 0;
}

int32_t CBlobField::SetBinary(const void* bytes, int32_t length) {
    if (!bytes || length <= 0) return -1;
    FreeData();
    fData = TQNewHandle(static_cast<uint32_t>(length));
    if (!fData) return -1;
    uint8_t state = 0;
    std::memcpy(TQLock(fData, &state), bytes, static_cast<size_t>(length));
    TQUnLock(fData, state);
    Inval(kDrawAll);
    return length;
}

int32_t CBlobField::GetBinary(void* buffer, int32_t size) {
    if (!fData || !buffer || size <= 0) return 0;
    const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(TQGetHandleSize(fData)));
    uint8_t state = 0;
    std::memcpy(buffer, TQLock(fData, &state), static_cast<size_t>(n));
    TQUnLock(fData, state);
    return n;
}

int32_t CBlobField::HowMuchBinary() { return fData ? static_cast<int32_t>(TQGetHandleSize(fData)) : 0; }

void CBlobField::SetExtraData(int16_t, const void* bytes, int32_t length) { SetBinary(bytes, length); }

void CBlobField::GetPrimaryProperty(int32_t* propertyId, int32_t* kind) {
    if (propertyId) *propertyId = kPropData;
    if (kind) *kind = kPropBlock;
}

void CBlobField::Draw(int flags) {
    if (flags & kDrawFrame) DrawFrame();
    if (flags & kDrawContents) FillContents();
    if (flags & kDrawFocus) DrawFocus();
}

long CBlobField::DoCommand(long command) {
    if (command == kCmdClear) {
        FreeData();
        Inval(kDrawAll);
        return 1;
    }
    return CBox::DoCommand(command);
}

void CBlobField::UpdateMenus() {
    if (fData && gMenuBar) gMenuBar->EnableCmd(kCmdClear);
}
