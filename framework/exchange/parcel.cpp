// The drop data type table, the functions that name and describe types, the file
// tokens of types 1 and 3, and the defaults of the abstract parcel.
#include "framework/exchange/parcel.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "foundation/cfile.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "platform/registry.h"

// The position in this table is the drop data type's number, and the functions below look it up in
// both directions. Moving an entry would renumber the types.
const uint32_t kDropTypes[kLastDropDataType + 1] = {
    FourCC('N', 'U', 'L', 'L'), FourCC('h', 'f', 's', ' '), FourCC('Q', 'V', 'd', 'r'), FourCC('Q', 'V', 'c', 'f'),
    FourCC('Q', 'V', 'm', 's'), FourCC('T', 'E', 'X', 'T'), FourCC('t', 'x', 't', ' '), FourCC('P', 'I', 'C', 'T'),
    FourCC('c', 'i', 'c', 'n'), FourCC('s', 'n', 'd', ' '), FourCC('B', 'M', 'P', 'f'), FourCC('W', 'A', 'V', 'E'),
    FourCC('R', 'T', 'F', ' '), FourCC('T', 'Q', 'S', 'T'), FourCC('s', 't', 'y', 'l'), FourCC('U', 'R', 'L', 'p'),
    FourCC('Q', 'V', 'p', 't'), FourCC('Q', 'V', 'f', 'l'), FourCC('Q', 'V', 'f', 'o'), FourCC('U', 'R', 'L', 'n'),
    FourCC('Q', 'V', 'f', 'c'), FourCC('Q', 'V', 'b', 'f'), FourCC('Q', 'V', 't', 'p'), FourCC('G', 'I', 'F', 'f'),
    FourCC('P', 'N', 'G', 'f'), FourCC('Q', 'V', 's', '2'), FourCC('Q', 'V', 's', '3'), FourCC('Q', 'V', 's', '4'),
    FourCC('H', 'T', 'M', 'L'),
};

namespace {

constexpr int16_t kTypeNameList = 621;
constexpr int16_t kFileDescriptionList = 624;
constexpr DWORD kRegistryRead = 80;  // each registry read takes at most this many bytes

int gLiveParcels = 0;
int32_t gNextPrivateKind = kFirstPrivateDataKind;

// Copies text into the C-string destination of `length` bytes (cut, terminated).
int CopyOut(char* destination, int length, const std::string& text) {
    // A length of 0 or less writes nothing, not even the terminator. With length 4, "Text" is cut
    // to "Tex" and its ending zero.
    if (length <= 0) return 0;
    size_t n = std::min(text.size(), static_cast<size_t>(length - 1));
    std::memcpy(destination, text.data(), n);
    destination[n] = 0;
    return 1;
}

// The default value, or the named value, of a key as text (at most 80 bytes).
bool ReadRegistryText(HKEY root, const std::string& subKey, const char* value, std::string& out) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    // The extra zeroed byte keeps the text terminated even if the stored value fills all 80 bytes
    // without a terminator. A longer value makes the query fail, so it is reported as missing and
    // not cut.
    char buffer[kRegistryRead + 1] = {};
    DWORD size = kRegistryRead;
    DWORD type = 0;
    LONG rc = RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    out.assign(buffer, strnlen(buffer, std::min<size_t>(size, kRegistryRead)));
    return !out.empty();
}

bool KeyExists(HKEY root, const std::string& subKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Maps each token to a bare pointer, so a file has to outlive its token. An entry stays until
// TakeParcelFile removes it.
struct FileTokens {
    std::unordered_map<uint32_t, CFile*> files;
    uint32_t next = 0x51560001;  // any non-zero start; tokens only count up
};
FileTokens& Tokens() {
    static FileTokens t;
    return t;
}

}  // namespace

// ---- Type functions ----

int TQDropDataTypeToStr(int32_t type, unsigned char* text, int maximum) {
    // Type 0 is a valid table entry but has no name, so it is refused here although
    // TQDropDataTypeToFileType accepts it.
    if (!text || type <= 0 || type > kLastDropDataType) return 0;
    Str255 name{};
    if (!TQGetIndString(name, kTypeNameList, static_cast<int16_t>(type), 255) || name[0] == 0) return 0;
    // The result is a Pascal string, a length byte and then the text with no terminator, so the
    // buffer needs maximum + 1 bytes. With maximum 10, a 14-character name is cut to its first 10.
    int n = std::min<int>(name[0], std::max(0, std::min(maximum, 255)));
    text[0] = static_cast<unsigned char>(n);
    std::memcpy(text + 1, name + 1, n);
    return 1;
}

int TQDropDataTypeToFileType(int32_t type, uint32_t* fileType) {
    if (type < 0 || type > kLastDropDataType) return 0;
    if (fileType) *fileType = kDropTypes[type];
    return 1;
}

int TQFileTypeToDropDataType(uint32_t fileType, int32_t* type) {
    // Leaves type untouched when nothing matches; TQGetFileTypeDescription relies on this to see
    // that its type is still 0.
    for (int32_t i = 0; i <= kLastDropDataType; ++i) {
        if (kDropTypes[i] == fileType) {
            if (type) *type = i;
            return 1;
        }
    }
    return 0;
}

// Tries sources from the most to the least specific: the name of the drop type, then the
// registry's entries for the file's extension, then a general text built from the extension, and
// last the text for an unknown type. A type of 0 is first worked out from fileType, or from the
// file name when fileType is 0 too.
int TQGetFileTypeDescription(char* destination, int length, int32_t type, uint32_t fileType, const char* fileName) {
    if (!destination) return 0;
    if (length > 0) {
        if (type == 0) {
            if (fileType != 0) {
                TQFileTypeToDropDataType(fileType, &type);
            } else if (fileName) {
                TQOSType creator = 0, suffixType = 0;
                if (TQGetCreatorAndFileType(fileName, &creator, &suffixType)) TQFileTypeToDropDataType(suffixType, &type);
            }
        }
        Str255 name{};
        if (type != 0 && TQDropDataTypeToStr(type, name, 255)) {
            return CopyOut(destination, length, std::string(reinterpret_cast<char*>(name + 1), name[0]));
        }
        if (fileName) {
            const char* dot = std::strrchr(fileName, '.');
            // The limit counts the dot, so ".html" passes with 5 characters and a longer suffix
            // goes straight to the unknown text.
            if (dot && std::strlen(dot) <= 5) {
                std::string extension(dot);
                std::string text, fileClass;
                // The registry needs two steps: the default value of the extension's key names a
                // class, and the default value of that class's key is the readable description.
                if (ReadRegistryText(HKEY_CLASSES_ROOT, extension, nullptr, fileClass) &&
                    ReadRegistryText(HKEY_CLASSES_ROOT, fileClass, nullptr, text)) {
                    return CopyOut(destination, length, text);
                }
                // Without a described class, the extension's content type serves as the
                // description.
                if (KeyExists(HKEY_CLASSES_ROOT, extension) &&
                    ReadRegistryText(HKEY_CLASSES_ROOT, extension, "Content Type", text)) {
                    return CopyOut(destination, length, text);
                }
                std::string upper;
                // The dot is left off and the rest put in capitals, so ".xyz" is passed to
                // ParamString as "XYZ".
                for (char c : extension.substr(1)) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                Str255 pattern{}, argument{};
                if (TQGetIndString(pattern, kFileDescriptionList, 1, 255)) {
                    CtoPstrcpy(argument, upper.c_str());
                    ParamString(pattern, 255, argument, nullptr, nullptr, nullptr);
                    if (pattern[0] > 0)
                        return CopyOut(destination, length, std::string(reinterpret_cast<char*>(pattern + 1), pattern[0]));
                }
            }
        }
    }
    Str255 unknown{};
    if (!TQGetIndString(unknown, kFileDescriptionList, 2, 255)) unknown[0] = 0;
    // With no room to write, the result still tells whether there is a text for an unknown type.
    if (length <= 0) return unknown[0] > 0 ? 1 : 0;
    CopyOut(destination, length, std::string(reinterpret_cast<char*>(unknown + 1), unknown[0]));
    return unknown[0] > 0 ? 1 : 0;
}

// ---- File tokens ----

uint32_t ParcelFileRef(CFile* file) {
    // Token 0 stands for no file. A file already in the table gets its existing token back, so
    // asking twice does not create a second entry.
    if (!file) return 0;
    FileTokens& t = Tokens();
    for (auto& [ref, f] : t.files)
        if (f == file) return ref;
    uint32_t ref = t.next++;
    // After the counter wraps round, 0 is skipped because it means no file.
    if (ref == 0) ref = t.next++;
    t.files[ref] = file;
    return ref;
}

// Gives the file up and removes its token, so a second call with the same token returns null.
// PeekParcelFile looks it up without removing it.
CFile* TakeParcelFile(uint32_t ref) {
    FileTokens& t = Tokens();
    auto it = t.files.find(ref);
    if (it == t.files.end()) return nullptr;
    CFile* file = it->second;
    t.files.erase(it);
    return file;
}

CFile* PeekParcelFile(uint32_t ref) {
    FileTokens& t = Tokens();
    auto it = t.files.find(ref);
    return it == t.files.end() ? nullptr : it->second;
}

// A token travels as the four raw bytes of a handle, as PutParcelFileRef stores it. A null handle,
// one of another size or a failed read gives 0, the value for no file.
uint32_t ParcelFileRefOf(TQHandle handle) {
    if (!handle || TQGetHandleSize(handle) != 4) return 0;
    uint32_t ref = 0;
    uint32_t n = 4;
    if (TQHandleToPtr(handle, &ref, &n) != 0 || n != 4) return 0;
    return ref;
}

bool PutParcelFileRef(TQHandle handle, uint32_t ref) {
    return handle && TQPtrToXHandle(&ref, handle, 4) == 0;
}

// ---- CParcel ----

CParcel::CParcel() { ++gLiveParcels; }
CParcel::~CParcel() { --gLiveParcels; }

int CParcel::LiveCount() { return gLiveParcels; }

// The default describes a parcel whose only item is number 0, and clears info to its default
// values.
int CParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (item != 0) return kParcelNoSuchItem;
    if (info) *info = tParcelItemInfo{};
    return 0;
}

// By default an item has a single type, so only index 0 is accepted and the answer is that of
// GetItemInfo.
int CParcel::GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info) {
    if (typeIndex != 0) return kParcelNoSuchItem;
    return GetItemInfo(item, info);
}

void CParcel::FrameItems(int32_t dx, int32_t dy) {
    int32_t count = GetItemCount();
    for (int32_t i = 0; i < count; ++i) {
        tParcelItemInfo info{};
        // An item that cannot describe itself is passed over, and the others are still framed.
        if (GetItemTypeInfo(i, 0, &info) != 0) continue;
        // The offset is applied to a copy, so the item's own frame does not change.
        RECT r = info.frame;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        TQFrameRect(&r);
    }
}

// Each call hands out the next number, so kinds given out during one run differ from each other.
int32_t CParcel::GetPrivateDataKind() { return gNextPrivateKind++; }
