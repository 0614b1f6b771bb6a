// The property stream: writing records, reading them back, rebuilding object
// trees, and the stream checksum.
#include "foundation/property.h"

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/digests.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"

namespace {

// Translates text between the system and the stream charset with line ends
// untouched; the translation keeps the byte count. TQTranslate takes 16-bit
// lengths, so long texts go in pieces; bytes a translation leaves unwritten keep
// their source value.
void gTranslate(const uint8_t* source, uint8_t* destination, uint32_t length, uint16_t from, uint16_t to) {
    // The largest piece must fit the 16-bit length; a text of 70000 bytes goes as 32768, 32768 and
    // 4464.
    constexpr uint32_t kPiece = 32768;
    while (length > 0) {
        const uint16_t n = static_cast<uint16_t>(length < kPiece ? length : kPiece);
        uint16_t written = n;
        TQTranslate(source, n, from, destination, &written, to, kEOLUntouched);
        if (written < n) std::memmove(destination + written, source + written, n - written);
        source += n;
        destination += n;
        length -= n;
    }
}

constexpr uint32_t kGrowStep = 4000;
// Only the starting size of the text buffer in EnumProperties, which is replaced by a larger one
// when a longer text turns up.
constexpr uint32_t kWorkBufferSize = 1024;


// Tells which kinds can carry the number of a charset record; a text or block under that id leaves
// the charset alone.
bool IsStreamIntegerKind(int32_t kind) {
    switch (kind) {
        case kPropInt8:
        case kPropInt16:
        case kPropInt32:
        case kPropStream4:
        case kPropStream5:
        case kPropStream6:
        case kPropLong:
            return true;
        default:
            return false;
    }
}

}  // namespace

CPropertyStream::CPropertyStream()
    : fData(TQNewHandle(0)), fCapacity(0), fLength(0), fReadPos(0), fStreamCharset(0), fSystemCharset(0) {
    fSystemCharset = GetSystemCharset();
    // With a system charset of 1252 the two charsets differ and text is converted on both ways;
    // otherwise they start out equal.
    fStreamCharset = fSystemCharset == 1252 ? 10000 : fSystemCharset;
    WriteVersion();
}

CPropertyStream::~CPropertyStream() {
    if (fData != 0) TQDispose(&fData);
}

// Produces the five bytes 04 FD 02 00 02. IsClear relies on this size, since a stream below 6
// bytes holds nothing more, and EnumProperties tells the older variant by its different first two
// bytes.
int32_t CPropertyStream::WriteVersion() {
    const int16_t version = 2;
    return WriteProperty(kPropIdVersion, &version, 2, kPropInt16);
}

// Keeps the handle, its capacity and the stream charset, so the next records reuse the memory
// already there.
void CPropertyStream::WriteClear() {
    fLength = 0;
    fReadPos = 0;
    WriteVersion();
}

// Appends one record: the data is first brought into stream form, then the header sizes are worked
// out, the handle is grown and the bytes are stored. fLength moves only at the very end, so a
// failed call leaves the existing records as they were. For the integer and rectangle kinds with a
// fixed size the length argument is not used; data must then point at a full value in local byte
// order.
int32_t CPropertyStream::WriteProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    if (fData == 0 || id <= 0) return -1;

    // Prepare the data by kind.
    uint8_t fixed[8];
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t size;
    int32_t kindOut = kind;
    bool translate = false;
    bool pstring = false;
    // Kind 4 of two bytes is a 16-bit integer, big-endian, as the reader takes it;
    // of any other length it is raw.
    switch (kind == kPropStream4 && length == 2 ? kPropInt16 : kind) {
        case kPropInt16:
        case kPropStream5: {
            if (data == nullptr) return -1;
            int16_t v;
            std::memcpy(&v, data, 2);
            PutBE16(fixed, static_cast<uint16_t>(v));
            bytes = fixed;
            size = 2;
            break;
        }
        case kPropInt32:
        case kPropLong:
        case kPropStream6: {
            if (data == nullptr) return -1;
            int32_t v;
            std::memcpy(&v, data, 4);
            // A number that fits in 16 bits is stored as kind 2 to save space: 100 takes two data
            // bytes, 70000 keeps its kind and takes four. Readers must therefore accept a 2-byte
            // value for a property written with 4 bytes, which FormLong does. Kind 6 is exempt and
            // keeps its width.
            if (kind != kPropStream6 && v >= -32768 && v <= 32767) {
                PutBE16(fixed, static_cast<uint16_t>(v));
                size = 2;
                kindOut = kPropInt16;
            } else {
                PutBE32(fixed, static_cast<uint32_t>(v));
                size = 4;
            }
            bytes = fixed;
            break;
        }
        case kPropRect: {
            if (data == nullptr) return -1;
            tagRECT r;
            std::memcpy(&r, data, sizeof r);
            // Top, left, bottom, right, each as its low 16 bits.
            PutBE16(fixed + 0, static_cast<uint32_t>(r.top));
            PutBE16(fixed + 2, static_cast<uint32_t>(r.left));
            PutBE16(fixed + 4, static_cast<uint32_t>(r.bottom));
            PutBE16(fixed + 6, static_cast<uint32_t>(r.right));
            bytes = fixed;
            size = 8;
            break;
        }
        default:
            if (length < 0 || (length > 0 && data == nullptr)) return -1;
            // Records the reader would refuse as damaged (and with them the rest of
            // the stream) are not written: a one-byte integer of another length,
            // a length-prefixed string whose prefix does not fit its data.
            if (kind == kPropInt8 && length != 1) return -1;
            if (kind == kPropPString && (length == 0 || bytes[0] > length - 1)) return -1;
            size = static_cast<uint32_t>(length);
            translate = kind == kPropCString || kind == kPropText;
            pstring = kind == kPropPString;
            break;
    }

    // L counts the id field, the kind byte and the data, but not the length field itself. An id
    // from 256 up takes a zero byte and four more, hence 6 instead of 2. The length field is
    // widened the same way: with a short id, 253 data bytes give L = 255 and a 256-byte record,
    // while 254 give L = 256 and a 261-byte record.
    const uint32_t L = size + (id < 256 ? 2u : 6u);
    const uint32_t recordSize = L + (L < 256 ? 1u : 5u);
    if (recordSize < size) return -1;  // the size does not fit in 32 bits
    // Growing in fixed steps spares a resize for each small record. fCapacity follows every
    // successful step, so it still matches the handle if a later step fails.
    while (fLength + recordSize > fCapacity) {
        const int16_t err = TQSetHandleSize(fData, fCapacity + kGrowStep);
        if (err != 0) return err;
        fCapacity += kGrowStep;
    }
    // Locked only after the growth, because resizing may move the block and would leave an earlier
    // pointer stale.
    uint8_t* base = static_cast<uint8_t*>(TQLock(fData, nullptr));
    if (base == nullptr) return kPropErrNoMemory;
    uint8_t* p = base + fLength;
    if (L < 256) {
        *p++ = static_cast<uint8_t>(L);
    } else {
        *p++ = 0;
        PutBE32(p, L);
        p += 4;
    }
    if (id < 256) {
        *p++ = static_cast<uint8_t>(id);
    } else {
        *p++ = 0;
        PutBE32(p, static_cast<uint32_t>(id));
        p += 4;
    }
    *p++ = static_cast<uint8_t>(kindOut);
    if (translate) {
        gTranslate(bytes, p, size, fSystemCharset, fStreamCharset);
    } else if (pstring && size > 0) {
        // The prefix is a count and not text, so it is copied as it is and only the bytes after it
        // are translated.
        p[0] = bytes[0];
        gTranslate(bytes + 1, p + 1, size - 1, fSystemCharset, fStreamCharset);
    } else if (size > 0) {
        std::memcpy(p, bytes, size);
    }
    TQUnLock(fData, 0);
    fLength += recordSize;
    return 0;
}

// Compares the stored bytes alone; capacity, read position and charsets play no part. A stream
// that cannot be locked counts as different.
bool CPropertyStream::Equal(const CPropertyStream* other) const {
    if (other == nullptr || fLength != other->fLength) return false;
    const void* a = TQLock(fData, nullptr);
    const void* b = TQLock(other->fData, nullptr);
    bool same = a != nullptr && b != nullptr && std::memcmp(a, b, fLength) == 0;
    if (a != nullptr) TQUnLock(fData, 0);
    if (b != nullptr) TQUnLock(other->fData, 0);
    return same;
}

int32_t CPropertyStream::WriteToHandle(TQHandle handle) const {
    // Only fLength bytes are handed on, so the spare capacity at the end of the handle stays out
    // of the copy.
    const void* p = TQLock(fData, nullptr);
    if (p == nullptr) return kPropErrNoMemory;
    const int16_t err = TQPtrToXHandle(p, handle, fLength);
    TQUnLock(fData, 0);
    return err;
}

// Takes the bytes without looking at their format; damage shows only when EnumProperties walks
// them. On a failed copy the stream ends up with no records at all, not even the version record.
int32_t CPropertyStream::LoadFromHandle(TQHandle handle) {
    // A purged resource handle is reloaded by the resource file it came from; a
    // handle that still cannot be locked is refused.
    if (TQIsPurged(handle)) TQLoadResource(handle);
    const void* p = TQLock(handle, nullptr);
    if (p == nullptr) return -1;
    const uint32_t size = TQGetHandleSize(handle);
    const int16_t err = TQPtrToXHandle(p, fData, size);
    TQUnLock(handle, 0);
    if (err != 0) {
        fLength = fCapacity = 0;
        TQSetHandleSize(fData, 0);
        return err;
    }
    fLength = fCapacity = size;
    fReadPos = 0;
    return 0;
}



// ---------------------------------------------------------------------------
// Reading.

int32_t CPropertyStream::EnumProperties(tPropsCBRCsProc callback, void* user) {
    fReadPos = 0;
    const uint8_t* base = static_cast<const uint8_t*>(TQLock(fData, nullptr));
    if (base == nullptr) return -1;
    uint32_t workSize = kWorkBufferSize;
    uint8_t* work = static_cast<uint8_t*>(TQNewPtr(workSize));
    if (work == nullptr) {
        TQUnLock(fData, 0);
        return kPropErrNoMemory;
    }

    const uint32_t end = fLength;
    // A stream whose first record has length 3 and id 250 is of the older variant, which has no
    // kind byte. Its records reach the callback with kind 0 and unconverted data, so the callback
    // has to read big-endian values itself.
    const bool older = end >= 2 && base[0] == 0x03 && base[1] == 0xFA;
    int32_t result = 0;
    uint32_t pos = 0;
    // Running off the end and meeting damage both leave the read position at fLength; only an end
    // record or a stopping callback puts it elsewhere. CalculateCRC and StoreCRC build on this.
    uint32_t stopPos = end;

    while (pos < end) {
        // Length field.
        uint32_t L = base[pos];
        uint32_t cursor = pos + 1;
        if (L == 0) {
            if (end - cursor < 4) {
                result = kErrDamaged;
                break;
            }
            L = GetBE32(base + cursor);
            cursor += 4;
        }
        // The length is compared with the bytes left rather than added to the cursor, since a huge
        // L such as FFFFFFFF would wrap the sum and pass.
        if (L == 0 || L > end - cursor) {  // no id field, or the record runs past the data
            result = kErrDamaged;
            break;
        }
        const uint32_t recordEnd = cursor + L;
        // Id field.
        uint32_t id = base[cursor];
        uint32_t idSize = 1;
        if (id == 0) {
            if (recordEnd - cursor < 5) {
                result = kErrDamaged;
                break;
            }
            id = GetBE32(base + cursor + 1);
            idSize = 5;
        }
        const uint32_t headerSize = idSize + (older ? 0u : 1u);
        // Checked before the kind byte is read, as a record with L = 1 has an id but no kind. The
        // upper limit keeps the id positive when it becomes a signed number for the callback.
        if (L < headerSize || id == 0 || id > 0x7FFFFFFF) {
            result = kErrDamaged;
            break;
        }
        int32_t kind = older ? 0 : static_cast<int32_t>(base[cursor + idSize]);
        const uint32_t dataStart = cursor + headerSize;
        const uint32_t dataSize = L - headerSize;
        const uint8_t* raw = base + dataStart;

        // Convert the data for the callback.
        const void* data = raw;
        int32_t length = static_cast<int32_t>(dataSize);
        int16_t v16 = 0;
        int32_t v32 = 0;
        int32_t rect[4];
        bool damaged = false;
        if (!older) {
            switch (kind) {
                case kPropInt16:
                case kPropStream5:
                    if (dataSize != 2) damaged = true;
                    else {
                        v16 = static_cast<int16_t>(GetBE16(raw));
                        data = &v16;
                    }
                    break;
                case kPropStream4:
                    if (dataSize == 2) {
                        v16 = static_cast<int16_t>(GetBE16(raw));
                        data = &v16;
                    }
                    break;
                case kPropInt32:
                case kPropStream6:
                case kPropLong:
                    if (dataSize != 4) damaged = true;
                    else {
                        v32 = static_cast<int32_t>(GetBE32(raw));
                        data = &v32;
                    }
                    break;
                case kPropInt8:
                    if (dataSize != 1) damaged = true;
                    break;
                case kPropRect:
                    if (dataSize != 8) damaged = true;
                    else {
                        // The stream order is top, left, bottom, right, while the callback gets
                        // left, top, right, bottom. Each value is sign-extended, so FFFB comes
                        // back as -5, and the reported length becomes 16 instead of 8.
                        rect[1] = static_cast<int16_t>(GetBE16(raw + 0));  // top
                        rect[0] = static_cast<int16_t>(GetBE16(raw + 2));  // left
                        rect[3] = static_cast<int16_t>(GetBE16(raw + 4));  // bottom
                        rect[2] = static_cast<int16_t>(GetBE16(raw + 6));  // right
                        data = rect;
                        length = 16;
                    }
                    break;
                case kPropCString:
                case kPropText:
                case kPropPString: {
                    if (kind == kPropPString && (dataSize == 0 || raw[0] > dataSize - 1)) {
                        damaged = true;
                        break;
                    }
                    // The text is handed over with a NUL after it, so that a reader
                    // taking an empty text as a C string never runs past it.
                    if (dataSize + 1 > workSize) {
                        // The new buffer is obtained before the old one is freed, so work stays
                        // valid for the disposal after the loop even when this fails.
                        uint8_t* bigger = static_cast<uint8_t*>(TQNewPtr(dataSize + 1));
                        if (bigger == nullptr) {
                            result = kPropErrNoMemory;
                            break;
                        }
                        TQDisposPtr(work);
                        work = bigger;
                        workSize = dataSize + 1;
                    }
                    work[dataSize] = 0;
                    if (kind == kPropPString) {
                        work[0] = raw[0];
                        gTranslate(raw + 1, work + 1, dataSize - 1, fStreamCharset, fSystemCharset);
                    } else {
                        gTranslate(raw, work, dataSize, fStreamCharset, fSystemCharset);
                    }
                    data = work;
                    break;
                }
                default:
                    break;
            }
        }
        // The break after a failed allocation leaves only the switch; this test ends the loop.
        if (result != 0) break;
        // Empty data is handed over as an empty C string, never as a pointer at
        // whatever follows the record.
        if (data == raw && dataSize == 0) data = "";
        if (damaged) {
            result = kErrDamaged;
            break;
        }

        // A charset record switches the charset of the text that follows.
        if (id == kPropIdCharset && IsStreamIntegerKind(kind) && (data == &v16 || data == &v32 || kind == kPropInt8)) {
            // The cast to 16 bits undoes the sign: 65001 stored in two bytes reads as -535 and
            // becomes 65001 again. Zero is ignored. The new charset stays set after the walk, so
            // later writes use it too.
            const int32_t charset = data == &v16 ? v16 : data == &v32 ? v32 : static_cast<int8_t>(raw[0]);
            if (charset != 0) fStreamCharset = static_cast<uint16_t>(charset);
        }
        // The end record is not shown to the callback, and whatever follows it is ignored.
        if (id == kPropIdEnd) {
            stopPos = dataStart;
            break;
        }
        if (callback != nullptr &&
            callback(static_cast<int32_t>(id), data, length, kind, user) == kPropsStop) {
            // The position is that of the record's data, just past its header, which is how
            // StoreCRC finds the place for its value.
            stopPos = dataStart;
            break;
        }
        pos = recordEnd;
    }

    fReadPos = stopPos;
    TQDisposPtr(work);
    TQUnLock(fData, 0);
    return result;
}

namespace {
int32_t RestoreStep(int32_t id, const void* data, int32_t length, int32_t kind, void* user) {
    tPropRestoreContext* context = static_cast<tPropRestoreContext*>(user);
    return context->stream->EnumerateOneProperty(id, data, length, kind, context);
}
}  // namespace

// Rebuilds the tree with a stack of current objects, one slot per nesting level. A class record
// fills the slot, other records set properties on the object there, and the list records move one
// level down or up. With class A, list begin, class B, list end, A sits in slot 0 and B in slot 1,
// appended to A. Records met while the slot is null, such as the version record before the root
// exists, are dropped.
int32_t CPropertyStream::EnumerateOneProperty(int32_t id, const void* data, int32_t length, int32_t kind,
                                              tPropRestoreContext* context) {
    CPropertyRoot*& current = context->objects[context->depth];
    CPropertyRoot* parent = context->depth > 0 ? context->objects[context->depth - 1] : nullptr;
    switch (id) {
        case kPropIdClass: {
            // A class record also closes the sibling before it, which has now received its last
            // record and is told so before the slot is reused.
            if (current != nullptr) current->PropertiesAllIn(parent, kAllInRecordsEnd);
            int32_t classId;
            const uint8_t* b = static_cast<const uint8_t*>(data);
            if (kind == kPropNone && length == 2)
                classId = static_cast<int16_t>(GetBE16(b));  // the older variant hands its data over raw
            else if (kind == kPropNone && length == 4)
                classId = static_cast<int32_t>(GetBE32(b));
            else
                classId = FormLong(data, length);
            if (context->depth == 0 && current != nullptr) break;  // the given root takes the records
            // The level is still counted although nothing is built on it, so the list end records
            // of a refused branch keep matching.
            if (parent == nullptr && context->depth > 0) break;    // its parent was refused
            CPropertyRoot* object = CPropertyRoot::NewRegisteredClass(classId);
            // An unknown class number gets a plain CPropertyRoot, so that its records still have
            // an object to go to.
            if (object == nullptr) object = new CPropertyRoot;
            // The class's operator new answers null instead of throwing, so this test is needed.
            if (object == nullptr) {
                context->result = kPropErrNoMemory;
                break;
            }
            current = object;
            // The child joins its parent while still without its properties, which arrive with the
            // records that follow. If the parent refuses it, the child is disposed of here and the
            // null slot makes its records and children fall away.
            if (parent != nullptr && parent->AppendSubObject(&current) != 0) {
                object->Dispose();
                current = nullptr;
            }
            break;
        }
        case kPropIdListBegin:
            if (current != nullptr) current->PropertiesAllIn(parent, kAllInChildrenFollow);
            if (context->depth < tPropRestoreContext::kStackDepth - 1) {
                ++context->depth;
                // Cleared because the slot may still hold the last child of an earlier list, which
                // must not receive the records of this one.
                context->objects[context->depth] = nullptr;
            } else {
                TQprintf("Warning: propListBegin property stack overflow\n");
            }
            break;
        case kPropIdListEnd:
            if (current != nullptr) current->PropertiesAllIn(parent, kAllInRecordsEnd);
            if (context->depth > 0) {
                --context->depth;
                // The end of the root's own list completes the tree, so the walk stops and
                // anything after it is not read.
                if (context->depth == 0) return kPropsStop;
            }
            break;
        default:
            if (current != nullptr) current->SetProperty(id, data, length, kind);
            break;
    }
    return context->result != 0 ? kPropsStop : kPropsGoOn;
}

// A non-null object in *root is filled in place; a null one asks for a new root, so the caller
// must initialise the variable. On failure a root created here is disposed of and *root is left
// unchanged, while a given root survives with whatever was already set. Without a root argument
// the tree is built and then discarded.
int32_t CPropertyStream::RestoreObjectTree(CPropertyRoot** root) {
    tPropRestoreContext context{};
    context.stream = this;
    context.objects[0] = root != nullptr ? *root : nullptr;
    const bool givenRoot = context.objects[0] != nullptr;
    int32_t result = EnumProperties(RestoreStep, &context);
    if (result == 0) result = context.result;
    if (result != 0) {
        if (!givenRoot && context.objects[0] != nullptr) context.objects[0]->Dispose();
        return result;
    }
    if (root != nullptr)
        *root = context.objects[0];
    else if (!givenRoot && context.objects[0] != nullptr)
        context.objects[0]->Dispose();
    return 0;
}

// ---------------------------------------------------------------------------
// Checksum.

namespace {
int32_t StopAtChecksum(int32_t id, const void*, int32_t, int32_t, void*) {
    return id == kPropIdChecksum ? kPropsStop : kPropsGoOn;
}
int32_t ReadAll(int32_t, const void*, int32_t, int32_t, void*) { return kPropsGoOn; }
}  // namespace

// Covers the bytes from just after the checksum value to the stop of a full walk, which includes
// the header of the end record. If a version record, a checksum record and an end record follow
// each other, the value lies at 8, so bytes 10 to 12 are summed. Records ahead of the checksum are
// not covered. 0 also stands for failure or a missing record.
uint16_t CPropertyStream::CalculateCRC() {
    if (EnumProperties(StopAtChecksum, nullptr) != 0) return 0;
    if (fReadPos >= fLength) return 0;  // no checksum record
    // Must be saved before the second walk, which overwrites fReadPos; the 2 skips the stored
    // value itself.
    const uint32_t start = fReadPos + 2;
    if (EnumProperties(ReadAll, nullptr) != 0) return 0;
    const uint32_t stop = fReadPos;
    if (start > stop) return 0;
    const uint8_t* base = static_cast<const uint8_t*>(TQLock(fData, nullptr));
    if (base == nullptr) return 0;
    // CalcCRC answers the CRC-16/XMODEM with its two bytes exchanged; the checksum
    // is that value as returned, XORed with the fixed constant.
    const uint16_t crc = CalcCRC(base + start, stop - start, 0);
    TQUnLock(fData, 0);
    return static_cast<uint16_t>(crc ^ kChecksumXor);
}

// Expects a checksum record with a two-byte value to be in the stream already and overwrites that
// value in place, leaving the length alone. Call it after the last record is written, since a
// later one would change the covered bytes.
int32_t CPropertyStream::StoreCRC() {
    if (EnumProperties(StopAtChecksum, nullptr) != 0 || fReadPos >= fLength) return -1;
    // Kept in a local variable because CalculateCRC walks the stream again and moves fReadPos.
    const uint32_t valueAt = fReadPos;
    if (valueAt + 2 > fLength) return -1;
    const uint16_t value = CalculateCRC();
    uint8_t* base = static_cast<uint8_t*>(TQLock(fData, nullptr));
    if (base == nullptr) return kPropErrNoMemory;
    // The checksum record holds the value big-endian, like every 16-bit record:
    // the high byte of CalcCRC's (byte-exchanged) answer, XORed, comes first.
    PutBE16(base + valueAt, value);
    TQUnLock(fData, 0);
    return 0;
}
