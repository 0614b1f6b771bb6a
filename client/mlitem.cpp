// List items: the record, its field-data walks and writes, and the initialisers
// from each kind of server record.
#include "client/mlitem.h"
#include "client/objtypeicon.h"

#include <algorithm>
#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

namespace {

const unsigned char kEmptyString[1] = {0};

// Field-record header: id, length L (counting the type word and the value), type.
constexpr int kFieldHeader = 6;

uint32_t ReadHost32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

int16_t ReadHost16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// Translates n bytes in place from one charset to another, line ends untouched;
// answers the number of bytes the text now has (at most n).
int TranslateInPlace(uint8_t* text, int n, uint16_t from, uint16_t to) {
    if (n <= 0 || from == to) return n;
    uint8_t out[kMLMaxFormsData];
    uint16_t outLen = static_cast<uint16_t>(n);
    TQTranslate(text, static_cast<uint16_t>(n), from, out, &outLen, to, kEOLUntouched);
    if (outLen == 0) return n;  // no translator for the pair: unchanged
    if (outLen > n) outLen = static_cast<uint16_t>(n);
    std::memcpy(text, out, outLen);
    if (outLen < n) std::memset(text + outLen, 0, static_cast<size_t>(n - outLen));
    return outLen;
}

// A length-prefixed name translated into a copy.
void TranslateName(ConstStringPtr name, StringPtr out, uint16_t from, uint16_t to) {
    std::memcpy(out, name, static_cast<size_t>(name[0]) + 1);
    out[0] = static_cast<unsigned char>(TranslateInPlace(out + 1, out[0], from, to));
}

}  // namespace

int16_t GetMotShort(const void* p) { return static_cast<int16_t>(GetBE16(static_cast<const uint8_t*>(p))); }

void PutMotShort(void* p, int16_t value) { PutBE16(static_cast<uint8_t*>(p), static_cast<uint16_t>(value)); }

int32_t ItemSizeToLong(int16_t sizeWord) { return sizeWord >= 0 ? sizeWord : -static_cast<int32_t>(sizeWord) * 1024; }

void tMLItem::Init() {
    std::memset(this, 0, sizeof *this);
    fContainerID = -1;
    fFlags = kMLFat;
    fCharset = 10000;
    fFormsMax = kMLMaxFormsData;
}

int32_t tMLItem::FormsEnd() const {
    const int32_t room = std::min<int32_t>(fFormsMax, kMLMaxFormsData);
    return std::min<int32_t>(fFormsLen, room);
}

const uint8_t* tMLItem::FindFieldData(int16_t field) const {
    if (!IsFat()) return nullptr;
    const int32_t end = FormsEnd();
    int32_t at = 0;
    while (at + 4 <= end) {
        const uint8_t* record = fFormsData + at;
        const int32_t length = GetBE16(record + 2);
        if (at + 4 + length > end) return nullptr;  // runs past the data
        if (static_cast<int16_t>(GetBE16(record)) == field) return record;
        at += 4 + length;
    }
    return nullptr;
}

ConstStringPtr tMLItem::GetMLStr(int16_t field) const {
    if (!IsFat()) {
        const uint8_t* info = reinterpret_cast<const uint8_t*>(&fEntry);
        if (field == kFieldSubject && info[kMLListInfoSubjectOffset] <= kMLListInfoSubjectMax)
            return info + kMLListInfoSubjectOffset;
        if (field == kFieldObjName && info[kMLListInfoNameOffset] <= kMLListInfoNameMax)
            return info + kMLListInfoNameOffset;
        return kEmptyString;
    }
    const uint8_t* record = FindFieldData(field);
    if (!record) return kEmptyString;
    const int32_t valueLength = GetBE16(record + 2) - 2;
    if (valueLength < 1 || record[kFieldHeader] + 1 > valueLength) return kEmptyString;
    return record + kFieldHeader;
}

int32_t tMLItem::GetMLLong(int16_t field) const {
    const uint8_t* record = FindFieldData(field);
    if (!record) return 0;
    const int32_t length = GetBE16(record + 2);
    if (length < 2) return 0;
    const uint16_t type = GetBE16(record + 4);
    if ((type == kFieldShort || type == kFieldShort6) && length >= 4)
        return static_cast<int16_t>(GetBE16(record + kFieldHeader));
    if (type == kFieldLong && length >= 6) return static_cast<int32_t>(GetBE32(record + kFieldHeader));
    return 0;
}

int tMLItem::GetMLBytes(int16_t field, uint16_t* typeOut, void* buffer, int32_t room) const {
    const uint8_t* record = FindFieldData(field);
    if (!record) return 0;
    const int32_t length = GetBE16(record + 2);
    if (length < 2) return 0;
    if (typeOut) *typeOut = GetBE16(record + 4);
    const int32_t n = std::min(length - 2, room);
    if (n > 0 && buffer) std::memcpy(buffer, record + kFieldHeader, static_cast<size_t>(n));
    return 1;
}

int tMLItem::GetFieldType(int16_t field, uint16_t* typeOut) const {
    const uint8_t* record = FindFieldData(field);
    if (!record || GetBE16(record + 2) < 2) return 0;
    if (typeOut) *typeOut = GetBE16(record + 4);
    return 1;
}

int tMLItem::MungeFieldData(int16_t field, const void* value, int32_t length, uint16_t type) {
    if (!IsFat() || length < 0) return 0;
    const int32_t capacity = std::min<int32_t>(fFormsMax, kMLMaxFormsData);
    const int32_t total = fFormsLen;
    if (total > capacity) return 0;
    // Find the field, and refuse data whose records do not cover it exactly.
    int32_t at = 0, found = -1;
    while (at < total) {
        if (at + 4 > total) return 0;
        const int32_t l = GetBE16(fFormsData + at + 2);
        if (at + 4 + l > total) return 0;
        if (found < 0 && static_cast<int16_t>(GetBE16(fFormsData + at)) == field) found = at;
        at += 4 + l;
    }
    const int32_t newL = length + 2;
    if (newL > 0xFFFF) return 0;
    uint8_t* record;
    if (found >= 0) {
        const int32_t oldL = GetBE16(fFormsData + found + 2);
        if (oldL != newL) {
            const int32_t newTotal = total - oldL + newL;
            if (newTotal > capacity) return 0;
            const int32_t tail = found + 4 + oldL;
            std::memmove(fFormsData + found + 4 + newL, fFormsData + tail, static_cast<size_t>(total - tail));
            fFormsLen = static_cast<uint16_t>(newTotal);
        }
        record = fFormsData + found;
    } else {
        if (total + length + kFieldHeader > capacity) return 0;
        record = fFormsData + total;
        fFormsLen = static_cast<uint16_t>(total + length + kFieldHeader);
    }
    PutBE16(record, static_cast<uint16_t>(field));
    PutBE16(record + 2, static_cast<uint16_t>(newL));
    PutBE16(record + 4, type);
    if (length > 0) std::memmove(record + kFieldHeader, value, static_cast<size_t>(length));
    return 1;
}

int tMLItem::SetMLLong(int16_t field, int32_t value) {
    uint8_t bytes[4];
    PutBE32(bytes, static_cast<uint32_t>(value));
    return MungeFieldData(field, bytes, 4, kFieldLong);
}

int tMLItem::SetMLStr(int16_t field, const void* text, int32_t length) {
    Str255 s;
    const int32_t n = std::clamp<int32_t>(length, 0, 255);
    s[0] = static_cast<unsigned char>(n);
    if (n > 0) std::memcpy(s + 1, text, static_cast<size_t>(n));
    return MungeFieldData(field, s, n + 1, kFieldText);
}

int tMLItem::SetMLBytes(int16_t field, const void* bytes, int32_t length) {
    return MungeFieldData(field, bytes, length, kFieldBytes);
}

uint32_t tMLItem::IDHalf(int16_t field, int at) const {
    uint8_t id[8] = {};
    if (!GetMLBytes(field, nullptr, id, 8)) return 0;
    return GetBE32(id + at);
}

int tMLItem::SetIDHalf(int16_t field, int at, uint32_t value) {
    uint8_t id[8] = {};
    GetMLBytes(field, nullptr, id, 8);
    PutBE32(id + at, value);
    return MungeFieldData(field, id, 8, kFieldBytes);
}

uint32_t tMLItem::GetMessageID() {
    if (fUniqueID != 0) return fUniqueID;
    fUniqueID = IDHalf(kFieldMessage, 4);
    return fUniqueID;
}

int tMLItem::SetMessageID(uint32_t id) {
    fUniqueID = id;
    return SetIDHalf(kFieldMessage, 4, id);
}

void tMLItem::SetOriginalCharset(uint16_t charset, int translate) {
    if (charset == fCharset) return;
    if (translate) TranslateFormsDataToACharacterSet(charset);
    fCharset = charset;
}

void tMLItem::TranslateFormsDataToNativeCharacterSet() { TranslateFormsDataToACharacterSet(GetSystemCharset()); }

void tMLItem::TranslateFormsDataToACharacterSet(uint16_t charset) {
    if (!IsFat() || fFormsLen > fFormsMax || fFormsLen > kMLMaxFormsData) return;
    const int32_t end = fFormsLen;
    int32_t at = 0;
    while (at + 4 <= end) {
        uint8_t* record = fFormsData + at;
        const int32_t length = GetBE16(record + 2);
        if (at + 4 + length > end) break;
        if (length >= 3) {
            const uint16_t type = GetBE16(record + 4);
            if (type == kFieldText) {
                uint8_t* text = record + kFieldHeader;
                const int produced = TranslateInPlace(text + 1, length - 3, fCharset, charset);
                if (produced < text[0]) text[0] = static_cast<uint8_t>(produced);
            } else if (type == kFieldCText) {
                TranslateInPlace(record + kFieldHeader, length - 3, fCharset, charset);
            }
        }
        at += 4 + length;
    }
}

int32_t tMLItem::GetObjectSize() const {
    if (!IsFat()) return kMLPlainItemSize;
    return fFormsLen + kMLItemOverhead;
}

void tMLItem::CopyFrom(const tMLItem& other) {
    const int32_t size = other.GetObjectSize();
    if (size <= 16 || size > kMLItemMaxSize) return;
    const bool fat = IsFat();
    const uint16_t room = fat ? fFormsMax : static_cast<uint16_t>(kMLMaxFormsData);
    if (other.IsFat() && other.fFormsLen > room) return;
    std::memmove(this, &other, static_cast<size_t>(size));
    if (IsFat()) fFormsMax = room;
}

void tMLItem::SetMaxFormsData(int32_t n) {
    if (!IsFat()) return;
    n = std::clamp<int32_t>(n, 0, kMLMaxFormsData);
    fFormsMax = static_cast<uint16_t>(n);
    if (fFormsLen > n) fFormsLen = static_cast<uint16_t>(n);
}

int32_t tMLItem::Compare(const tMLItem& other) const {
    if (IsFat() != other.IsFat()) return 1;
    const int entry = std::memcmp(&fEntry, &other.fEntry, sizeof fEntry);
    if (IsFat()) {
        if (fFormsLen != other.fFormsLen) return static_cast<int32_t>(other.fFormsLen) - fFormsLen;
        if (entry != 0) return entry;
        const int32_t n = std::min(FormsEnd(), other.FormsEnd());
        return std::memcmp(fFormsData, other.fFormsData, static_cast<size_t>(n));
    }
    if (entry != 0) return entry;
    const int names = TQCompString(GetObjName(), other.GetObjName());
    if (names != 0) return names;
    return TQCompString(GetSubject(), other.GetSubject());
}

int tMLItem::GetInFolder(StringPtr out, int max) const {
    out[0] = 0;
    if (!IsFat()) return 0;
    max = std::clamp(max, 0, 255);
    const int16_t field = IsFieldPresent(kFieldFolderPath) ? kFieldFolderPath : kFieldPath;
    const int32_t end = FormsEnd();
    int built = 0;
    int32_t at = 0;
    static const unsigned char kSlash[] = {1, '/'};
    while (at + 4 <= end) {
        const uint8_t* record = fFormsData + at;
        const int32_t length = GetBE16(record + 2);
        if (at + 4 + length > end) break;
        if (static_cast<int16_t>(GetBE16(record)) == field && length >= 3 && GetBE16(record + 4) == kFieldText) {
            const uint8_t* text = record + kFieldHeader;
            if (text[0] > 0 && text[0] + 1 <= length - 2) {
                pstrcatn(out, kSlash, max);
                pstrcatn(out, text, max);
                built = 1;
            }
        }
        at += 4 + length;
    }
    return built;
}

void tMLItem::Summarize(tMLSummary* s, int counted, int useDueField) const {
    const bool due = useDueField && GetMLLong(kFieldUserString4) != 0;
    const uint16_t status = Status();
    s->c[19] += 1;
    if (due) s->c[16] += 1;
    if (status & kStatusDeleted) {
        s->c[14] += 1;
        if (counted) s->c[15] += 1;
        return;
    }
    if (counted) {
        s->c[0] += 1;
        switch (fEntry.objType) {
            case 1:
            case 24:
                s->c[1] += 1;
                if (!(status & 0x1004)) s->c[13] += 1;
                break;
            case 2:
                s->c[2] += 1;
                if (!(status & 0x1004)) s->c[13] += 1;
                break;
            case 5:
                s->c[5] += 1;
                break;
            case 6:
                if (!(status & 0x400)) s->c[6] += 1;
                break;
            case 12:
                if (due)
                    s->c[17] += 1;
                else
                    s->c[3] += 1;
                break;
            case 3:
            case 4:
                s->c[3] += 1;
                break;
            case 22:
                s->c[4] += 1;
                break;
            default:
                break;
        }
        if (status & 0x2000) s->c[7] += 1;
        if (status & kStatusUnread) s->c[9] += 1;
        if (!(status & (0x4 | kStatusDeleted))) s->c[10] += 1;
        if ((status & 0x4000) && (status & 0x8)) {
            if (status & 0x20)
                s->c[12] += 1;
            else
                s->c[11] += 1;
        }
        if (!(status & 0x8)) s->c[18] += 1;
    }
    if (status & kStatusUnread) s->c[8] += 1;
}

// ---------------------------------------------------------------------------
// Initialisers.

void tMLItem::TakeSizeWord() {
    const uint64_t bytes = static_cast<uint64_t>(ItemSizeToLong(fEntry.sizeWord)) * 1024;
    fSize = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

int tMLItem::SetTranslatedName(int16_t field, ConstStringPtr name, int translate) {
    Str255 text;
    if (translate)
        TranslateName(name, text, fCharset, GetSystemCharset());
    else
        std::memcpy(text, name, static_cast<size_t>(name[0]) + 1);
    return SetMLStr(field, text);
}

// Common start of the record initialisers: a fat item with no field data, the
// list and row of the reply, and the charset.
static void StartFatRecord(tMLItem* item, const tReplyData* reply, uint16_t charset, int clear) {
    if (clear) item->Init();
    if (!item->IsFat() || item->fFormsMax > kMLMaxFormsData) item->fFormsMax = kMLMaxFormsData;
    item->fFlags |= kMLFat;
    item->fFlags &= ~(kMLIconShowsName | kMLFlag20);
    item->fFormsLen = 0;
    item->fContainerID = ReadHost16(reply->bytes);
    item->fIndex = ReadHost16(reply->bytes + 4);
    item->fCharset = charset;
}

int tMLItem::InitFromListInfo(const uint8_t* listInfo, int16_t index, uint16_t charset, int clear) {
    if (listInfo[kMLListInfoNameOffset] > kMLListInfoNameMax || listInfo[kMLListInfoSubjectOffset] > kMLListInfoSubjectMax)
        return 0;
    if (clear) Init();
    fIndex = index;
    fCharset = charset;
    std::memcpy(&fEntry, listInfo, kMLListInfoSize);
    fFlags &= ~(kMLFat | kMLIconShowsName | kMLFlag20);
    return 1;
}

int tMLItem::InitFromFatListInfo(const tReplyData* reply, uint16_t charset, int clear, int translate) {
    const uint8_t* r = reply->bytes;
    // The data begins with field 2: id, length 18, type, the 16-byte list entry.
    if (GetBE16(r + 10) != kFieldListEntryID || GetBE16(r + 12) != 18) return 0;
    const int32_t dataLength = ReadHost16(r + 8) & 0x7FFF;
    const int32_t formsLength = dataLength - 22;
    if (formsLength < 0 || 32 + formsLength > kZOVMaxRecord) return 0;
    StartFatRecord(this, reply, charset, clear);
    if (formsLength > fFormsMax) return 0;
    const uint8_t* e = r + 16;
    fEntry.objType = e[0];
    fEntry.subType = e[1];
    fEntry.date = GetBE32(e + 2);
    fEntry.status[0] = e[6];
    fEntry.status[1] = e[7];
    fEntry.h = static_cast<int16_t>(GetBE16(e + 8));
    fEntry.v = static_cast<int16_t>(GetBE16(e + 10));
    fEntry.icon = static_cast<int16_t>(GetBE16(e + 12));
    fEntry.sizeWord = static_cast<int16_t>(GetBE16(e + 14));
    TakeSizeWord();
    std::memcpy(fFormsData, r + 32, static_cast<size_t>(formsLength));
    fFormsLen = static_cast<uint16_t>(formsLength);
    if (translate) TranslateFormsDataToNativeCharacterSet();
    return 1;
}

int tMLItem::InitFromAttachRec(const tReplyData* reply, uint16_t charset, int clear, int translate) {
    const uint8_t* r = reply->bytes;
    // The name has 40 bytes at 24, before the two numbers at 64 and 68.
    const int nameLength = r[24];
    if (nameLength > 39) return 0;
    StartFatRecord(this, reply, charset, clear);
    if (nameLength + 9 > fFormsMax) return 0;
    std::memcpy(&fEntry, r + 8, sizeof fEntry);
    TakeSizeWord();
    if (!SetTranslatedName(kFieldObjName, r + 24, translate)) return 0;
    if (!SetMLLong(kFieldAttach1, static_cast<int32_t>(ReadHost32(r + 64)))) return 0;
    return SetMLLong(kFieldAttach2, static_cast<int32_t>(ReadHost32(r + 68)));
}

int tMLItem::InitFromHistoryRec(const tReplyData* reply, uint16_t charset, int clear, int translate) {
    const uint8_t* r = reply->bytes;
    StartFatRecord(this, reply, charset, clear);
    fEntry.objType = 13;
    fEntry.date = ReadHost32(r + 10);
    fEntry.subType = r[8];
    fEntry.icon = static_cast<int16_t>(static_cast<int8_t>(r[8]) + 9240);
    fIconID = fEntry.icon;
    return SetTranslatedName(kFieldObjName, r + 14, translate);
}

int tMLItem::InitFromODNameRec(const tReplyData* reply, uint16_t charset, int clear, int translate) {
    const uint8_t* r = reply->bytes;
    StartFatRecord(this, reply, charset, clear);
    fFlags |= kMLNameRow;
    fEntry.icon = static_cast<int16_t>(r[9] + 9200);
    fIconID = fEntry.icon;
    fODNameFld = ReadHost32(r + 8);
    return SetTranslatedName(kFieldObjName, r + 11, translate);
}

int tMLItem::InitFromQVName(const tQVName* name, int16_t containerID, int16_t index, uint8_t kind,
                            const uint8_t* formsData, uint16_t charset, int translate) {
    Init();
    const int nameLength = name->name[0];
    const int formsLength = formsData ? name->info.extraLen : 0;
    if (nameLength > kQVNameMax || nameLength + formsLength + 1 > fFormsMax) return 0;
    fFlags |= kMLNameRow;
    fContainerID = containerID;
    fIndex = index;
    fCharset = charset;
    fNameAttrs = name->info.flags;
    fODNameFld = name->info.id;
    fUniqueID = name->info.address;
    fEntry.objType = kind;
    fEntry.icon = static_cast<int16_t>((name->info.flags & 0xFF) + 9200);
    fIconID = fEntry.icon;
    if (formsLength > 0) {
        std::memcpy(fFormsData, formsData, static_cast<size_t>(formsLength));
        fFormsLen = static_cast<uint16_t>(formsLength);
    }
    if (!SetMLStr(kFieldObjName, name->name)) return 0;
    if (translate) TranslateFormsDataToNativeCharacterSet();
    return 1;
}

int tMLItem::InitFromUserRec(const uint8_t* user, int16_t containerID, int16_t index, uint8_t kind, uint16_t charset,
                             int translate) {
    // Four strings, each with the room up to the next: 29 bytes at 6, 21 at 35,
    // 22 at 56, and the last at 78.
    static const int kAt[4] = {6, 35, 56, 78};
    static const int kMax[4] = {28, 20, 21, 255};
    static const int16_t kFields[4] = {kFieldUserString1, kFieldUserString2, kFieldUserString3, kFieldUserString4};
    Init();
    int total = 4;
    for (int i = 0; i < 4; ++i) {
        if (user[kAt[i]] > kMax[i]) return 0;
        total += user[kAt[i]];
    }
    if (total > fFormsMax) return 0;
    fFlags |= kMLNameRow;
    fContainerID = containerID;
    fIndex = index;
    fCharset = charset;
    fNameAttrs = user[0];
    fUniqueID = ReadHost32(user + 2);
    fEntry.objType = kind;
    for (int i = 0; i < 4; ++i)
        if (!SetTranslatedName(kFields[i], user + kAt[i], translate)) return 0;
    return 1;
}

std::string FormatObjNameSubject(const tMLItem& item) {
    auto text = [](ConstStringPtr p) { return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string(); };
    std::string out = text(item.GetObjName());
    const std::string subject = text(item.GetSubject());
    if (!subject.empty()) out += " / " + subject;
    return out;
}

int16_t ObjTypeToIcon(int type) {
    switch (type) {
        case 0: return 6;
        case 1: return 8;
        case 2: return 26093;
        case 3:
        case 4: return 23032;
        case 5: return 7004;
        case 6: return 17044;
        case 7: return 2004;
        case 12: return 7014;
        default: return static_cast<int16_t>(type + 9260);
    }
}
