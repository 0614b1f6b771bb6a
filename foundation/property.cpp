// Property objects and the class registry.
#include "foundation/property.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"

namespace {

// Row 0 describes the class itself and is not a property, so lookups and walks begin at row 1; a
// row with id 0 ends the table. The root has nothing in between, so a value set on a plain root
// object becomes a dynamic property.
const tPropListItem kRootTable[] = {
    {"CPropertyRoot", kPropCString, 0, 0, CPropertyRoot::kClassID},
    {nullptr, 0, 0, 0, 0},
};

// The default covers both 32-bit kinds, kPropInt32 and kPropLong. It would also answer 4 for a
// kind that is no integer, so callers pick out the integer kinds before asking.
int32_t IntegerSize(int32_t kind) {
    switch (kind) {
        case kPropInt8: return 1;
        case kPropInt16: return 2;
        default: return 4;
    }
}

// Copying through memcpy lets the source sit at an unaligned address, such as inside a packed
// buffer. Narrow values are sign-extended: the single byte 0xFF read as kPropInt8 gives -1, not
// 255.
int32_t ReadInteger(const void* p, int32_t kind) {
    switch (kind) {
        case kPropInt8: {
            int8_t v;
            std::memcpy(&v, p, 1);
            return v;
        }
        case kPropInt16: {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

// Narrow kinds keep only the low bits and report nothing: 300 (0x12C) written as kPropInt8 stores
// 0x2C, which is 44. A caller that cares about range has to check it beforehand.
void WriteInteger(void* p, int32_t kind, int32_t value) {
    switch (kind) {
        case kPropInt8: {
            const int8_t v = static_cast<int8_t>(value);
            std::memcpy(p, &v, 1);
            break;
        }
        case kPropInt16: {
            const int16_t v = static_cast<int16_t>(value);
            std::memcpy(p, &v, 2);
            break;
        }
        default:
            std::memcpy(p, &value, 4);
            break;
    }
}

}  // namespace

// Indexed by class id; a null slot means that no class has claimed the id. The table starts out
// all null before any code runs.
tClassRegProc gRegClassProcs[CPropertyRoot::kRegistrySize] = {};

// The class's operator new is noexcept, so when memory runs out the new expression yields null
// without running the constructor, and this factory passes the null on.
CPropertyRoot* ClassRegCPropertyRoot() {
    return new CPropertyRoot;
}

// Meant to run once: after a success the slot is taken, so RegisterClass refuses a second call and
// this returns false.
bool RegisterFoundationClasses() {
    return CPropertyRoot::RegisterClass(CPropertyRoot::kClassID, ClassRegCPropertyRoot) == 0;
}

// The length alone picks the width, and the bytes are read in the machine's own order with the
// sign kept. A length such as 3 is logged and yields 0, which the caller cannot tell from a stored
// zero. The data pointer is not checked.
int32_t FormLong(const void* data, int32_t length) {
    switch (length) {
        case 1: return ReadInteger(data, kPropInt8);
        case 2: return ReadInteger(data, kPropInt16);
        case 4: return ReadInteger(data, kPropInt32);
        default:
            TQprintf("FormLong invalid datalength %ld\n", static_cast<long>(length));
            return 0;
    }
}

// ---------------------------------------------------------------------------

CDynamicProperty::CDynamicProperty(int32_t id) : fId(id), fNext(nullptr), fData(0), fSize(0), fKind(0) {}

// The entry owns its handle, which exists only once a value has been set.
CDynamicProperty::~CDynamicProperty() {
    if (fData != 0) TQDispose(&fData);
}

// Size 0 with a null pointer is valid and leaves an empty property. The handle is made on the
// first call and reused afterwards. The kind is replaced along with the bytes, so one entry may
// change from, say, an integer to text.
int32_t CDynamicProperty::SetPropertyData(const void* data, int32_t size, int32_t kind) {
    if (size < 0 || (size > 0 && data == nullptr)) return kPropErrKindNotHandled;
    if (fData == 0) {
        fData = TQNewHandle(0);
        if (fData == 0) return kPropErrNoMemory;
    }
    const int16_t err = TQPtrToXHandle(data, fData, static_cast<uint32_t>(size));
    if (err != 0) return err;
    // Size and kind are recorded only after the transfer reports success, because the save, read
    // and enumeration code relies on fSize when it reads the locked block.
    fSize = size;
    fKind = kind;
    return 0;
}

// An empty property writes no record and counts as success. Otherwise the handle stays locked for
// the whole write, since p is used until WriteProperty returns, and the stream's own result is
// passed back after the unlock.
int32_t CDynamicProperty::SaveToStream(CPropertyStream* stream) {
    if (fData == 0 || fSize == 0) return 0;
    const void* p = TQLock(fData, nullptr);
    if (p == nullptr) return kPropErrNoMemory;
    const int32_t result = stream->WriteProperty(fId, p, fSize, fKind);
    TQUnLock(fData, 0);
    return result;
}

// Zero means "go on" to EnumProperties, so an empty value or a failed lock passes over this entry
// without ending the walk. The callback gets the locked data itself and must copy whatever it
// wants to keep after returning.
int32_t CDynamicProperty::WriteToCallBack(tPropsCBRCsProc callback, void* user) {
    if (fData == 0 || fSize == 0) return 0;
    const void* p = TQLock(fData, nullptr);
    if (p == nullptr) return 0;
    const int32_t result = callback(fId, p, fSize, fKind, user);
    TQUnLock(fData, 0);
    return result;
}

// ---------------------------------------------------------------------------

void* CPropertyRoot::operator new(size_t size) noexcept { return std::calloc(1, size); }
// Has to stay the counterpart of the calloc in operator new; changing one without the other would
// hand a block to the wrong allocator.
void CPropertyRoot::operator delete(void* block) noexcept { std::free(block); }

int32_t CPropertyRoot::OriginOffset() {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return static_cast<int32_t>(offsetof(CPropertyRoot, fPropertyOrigin));
#pragma GCC diagnostic pop
}

// The object owns its dynamic entries. The next link is read before the delete, as it lives inside
// the entry being freed. Handles held by a subclass's block or text members are not touched here.
CPropertyRoot::~CPropertyRoot() {
    while (fDynamic != nullptr) {
        CDynamicProperty* next = fDynamic->fNext;
        delete fDynamic;
        fDynamic = next;
    }
}

// The object must have come from new, and neither it nor its members may be used after this call.
void CPropertyRoot::Dispose() { delete this; }
void CPropertyRoot::IdleUpdate() {}

const tPropListItem* CPropertyRoot::GetPropertyTablePtr() const { return kRootTable; }
// This form accepts only the object's own class id and does not look at base classes.
bool CPropertyRoot::IsA(int32_t classId) const { return classId == ClassID(); }
int32_t CPropertyRoot::AppendSubObject(CPropertyRoot**) { return kPropErrNoSubObjects; }

// Only the kAllInRecordsEnd reason marks the object as complete; other reasons are accepted
// without effect, and nothing here clears the mark again.
int32_t CPropertyRoot::PropertiesAllIn(CPropertyRoot*, int32_t reason) {
    if (reason == kAllInRecordsEnd) fAllIn = 1;
    return 0;
}

// Starts past the class row, so a property id that happens to equal the class id is not mistaken
// for it. Id 0 ends the walk and can never be found; if a table repeats an id, the first row wins.
const tPropListItem* CPropertyRoot::PropertyIDtoItem(int32_t id) const {
    for (const tPropListItem* item = GetPropertyTablePtr() + 1; item->id != 0; ++item)
        if (item->id == id) return item;
    return nullptr;
}

CDynamicProperty* CPropertyRoot::FindDynamicProperty(int32_t id) const {
    for (CDynamicProperty* d = fDynamic; d != nullptr; d = d->fNext)
        if (d->fId == id) return d;
    return nullptr;
}

// Does not look for an existing entry with the same id, so callers search with FindDynamicProperty
// first, as SetProperty does. New entries go to the head, which makes saving and enumeration run
// from newest to oldest.
CDynamicProperty* CPropertyRoot::NewDynamicProperty(int32_t id) {
    CDynamicProperty* d = new (std::nothrow) CDynamicProperty(id);
    if (d == nullptr) return nullptr;
    d->fNext = fDynamic;
    fDynamic = d;
    return d;
}

void CPropertyRoot::DeleteDynamicProperty(CDynamicProperty* entry) {
    // Walking the links instead of the entries lets the head and a later entry be unhooked by the
    // same assignment. An entry that is not in this list is left alone and not freed.
    for (CDynamicProperty** link = &fDynamic; *link != nullptr; link = &(*link)->fNext) {
        if (*link == entry) {
            *link = entry->fNext;
            delete entry;
            return;
        }
    }
}

// An id found in the class table is converted to its member's kind; an id not found there is
// stored as a dynamic property with the caller's bytes and kind unchanged. For members the work
// has two halves: the source is reduced to either an integer or a byte run, then stored by the
// member's kind.
int32_t CPropertyRoot::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    const tPropListItem* item = PropertyIDtoItem(id);
    if (item == nullptr) {
        CDynamicProperty* d = FindDynamicProperty(id);
        if (d == nullptr) d = NewDynamicProperty(id);
        if (d == nullptr) return kPropErrNoMemory;
        return d->SetPropertyData(data, length, kind);
    }

    // A typed caller may pass length 0 for a value of its kind; data handed over
    // untyped (kind 0, as the older stream variant does) must hold what is read.
    const bool untyped = kind == kPropNone;
    int32_t sourceKind = kind;
    // Untyped data is taken to have the member's own kind, except that string, block and text
    // members read it as a C string. Length 0 then means "measure up to the terminator", whereas a
    // typed block of length 0 is simply empty.
    if (sourceKind == kPropNone) {
        sourceKind = item->kind;
        if (sourceKind == kPropPString || sourceKind == kPropBlock || sourceKind == kPropText) sourceKind = kPropCString;
    }

    // Read the source.
    bool isInteger = false;
    int32_t integer = 0;
    const uint8_t* bytes = nullptr;
    int32_t count = 0;
    switch (sourceKind) {
        case kPropInt8:
        case kPropInt16:
        case kPropInt32:
        case kPropLong:
            // For kPropInt32 a typed length of 0 or of 4 and more passes, and 2 is refused.
            // Untyped data of length 0 is refused too. Extra bytes beyond the kind's size are
            // ignored.
            if (data == nullptr || ((untyped || length != 0) && length < IntegerSize(sourceKind)))
                return kPropErrKindNotHandled;
            integer = ReadInteger(data, sourceKind);
            isInteger = true;
            break;
        case kPropPString:
            if (data == nullptr) return kPropErrKindNotHandled;
            bytes = static_cast<const uint8_t*>(data) + 1;
            count = static_cast<const uint8_t*>(data)[0];
            // The leading count byte may claim more than the caller handed over, so it is cut to
            // fit: length 5 with a count byte of 10 leaves 4 characters. With length 0 the count
            // byte is taken as it is.
            if (length > 0 && count > length - 1) count = length - 1;
            break;
        case kPropCString:
            bytes = static_cast<const uint8_t*>(data);
            // A nonzero length is used as given, without looking for a terminator. A null pointer
            // with length 0 becomes an empty value.
            count = length != 0 || data == nullptr ? length
                                                   : static_cast<int32_t>(std::strlen(static_cast<const char*>(data)));
            break;
        case kPropBlock:
        case kPropText:
            bytes = static_cast<const uint8_t*>(data);
            count = length;
            break;
        case kPropRect:
            // A rectangle is copied whole and only into a rectangle member. Any other pairing
            // falls through to the refusal below.
            if (item->kind == kPropRect && data != nullptr &&
                !((untyped || length != 0) && length < static_cast<int32_t>(sizeof(tagRECT)))) {
                std::memcpy(MemberAddress(item), data, sizeof(tagRECT));
                return 0;
            }
            [[fallthrough]];
        default:
            TQprintf("CPropertyRoot::SetProperty src datatype not handled\n");
            return kPropErrKindNotHandled;
    }
    // Stops a negative length before it is cast to unsigned for the handle, where -1 would turn
    // into 4294967295.
    if (count < 0 || (count > 0 && bytes == nullptr)) return kPropErrKindNotHandled;

    // Store by the member's kind.
    switch (item->kind) {
        case kPropInt8:
        case kPropInt16:
        case kPropInt32:
        case kPropLong:
            // A text or block source for an integer member is not defined; refuse it.
            if (!isInteger) return kPropErrKindNotHandled;
            // Source and member widths may differ: an 8-bit source widens with its sign, while
            // 70000 sent to a 16-bit member is stored as 4464.
            WriteInteger(MemberAddress(item), item->kind, integer);
            return 0;
        case kPropBlock:
        case kPropText: {
            if (isInteger) return kPropErrKindNotHandled;
            // The member holds just a handle, created by the first set. Later sets pass the same
            // handle again, so the member itself does not change after that.
            TQHandle* h = static_cast<TQHandle*>(MemberAddress(item));
            if (*h == 0) {
                *h = TQNewHandle(0);
                if (*h == 0) return kPropErrNoMemory;
            }
            return TQPtrToXHandle(bytes, *h, static_cast<uint32_t>(count));
        }
        case kPropPString:
            TQprintf("CPropertyRoot::SetProperty PString dest not yet handled\n");
            return kPropErrKindNotHandled;
        case kPropCString:
            TQprintf("CPropertyRoot::SetProperty CString dest not yet handled\n");
            return kPropErrKindNotHandled;
        default:
            TQprintf("CPropertyRoot::SetProperty dest dada type not yet handled\n");
            return kPropErrKindNotHandled;
    }
}

// On entry *length is the buffer's capacity, and on success it becomes the number of bytes
// delivered. A capacity of 0 normally asks for the size alone and leaves the buffer untouched.
// Table members convert between integer widths; dynamic values must be asked for by their stored
// kind, with one exception.
int32_t CPropertyRoot::GetProperty(int32_t id, void* buffer, int32_t* length, int32_t kind) {
    if (length == nullptr) return kPropErrKindNotHandled;
    const tPropListItem* item = PropertyIDtoItem(id);
    if (item == nullptr) {
        CDynamicProperty* d = FindDynamicProperty(id);
        if (d == nullptr) return kPropErrNoSuchProperty;
        // The one conversion for dynamic values: a stored 16-bit integer may be read as 32-bit,
        // with its sign kept. Length 0 is no size query on this path; the value is written at
        // once, so the buffer must have room for 4 bytes.
        if (d->fKind == kPropInt16 && kind == kPropInt32) {
            if (d->fSize < 2 || buffer == nullptr) return kPropErrKindNotHandled;
            if (*length != 0 && *length < 4) return kPropErrKindNotHandled;
            int16_t v = 0;
            const void* p = TQLock(d->fData, nullptr);
            if (p == nullptr) return kPropErrNoMemory;
            std::memcpy(&v, p, 2);
            TQUnLock(d->fData, 0);
            const int32_t wide = v;
            std::memcpy(buffer, &wide, 4);
            *length = 4;
            return 0;
        }
        if (kind != d->fKind) return kPropErrKindNotHandled;
        if (*length == 0) {
            *length = d->fSize;
            return 0;
        }
        // A short buffer is no error. With 10 bytes stored and a capacity of 4, the first 4 are
        // copied, *length becomes 4 and the result is 0; a caller that needs the whole value asks
        // for the size first.
        const int32_t n = *length < d->fSize ? *length : d->fSize;
        if (n > 0) {
            if (buffer == nullptr) return kPropErrKindNotHandled;
            const void* p = TQLock(d->fData, nullptr);
            if (p == nullptr) return kPropErrNoMemory;
            std::memcpy(buffer, p, static_cast<size_t>(n));
            TQUnLock(d->fData, 0);
        }
        *length = n;
        return 0;
    }

    bool isInteger = false;
    int32_t integer = 0;
    int32_t size = 0;
    TQHandle handle = 0;
    switch (item->kind) {
        case kPropInt8:
        case kPropInt16:
        case kPropInt32:
        case kPropLong:
            integer = ReadInteger(MemberAddress(item), item->kind);
            size = IntegerSize(item->kind);
            isInteger = true;
            break;
        case kPropBlock:
        case kPropText:
            handle = *static_cast<TQHandle*>(MemberAddress(item));
            // A handle that was never made is an empty value, reported as success with length 0
            // whatever kind was asked for.
            if (handle == 0) {
                *length = 0;
                return 0;
            }
            size = static_cast<int32_t>(TQGetHandleSize(handle));
            break;
        case kPropPString:
            TQprintf("CPropertyRoot::GetProperty PString source not yet handled\n");
            *length = 0;
            return kPropErrKindNotHandled;
        case kPropCString:
            TQprintf("CPropertyRoot::GetProperty CString source not yet handled\n");
            *length = 0;
            return kPropErrKindNotHandled;
        default:
            TQprintf("CPropertyRoot::GetProperty source data type not yet handled\n");
            return kPropErrKindNotHandled;
    }

    // The size reported is that of the member, not of the requested kind. A 16-bit member answers
    // 2 even when kPropInt32 is asked for, and passing that 2 back as the capacity for kPropInt32
    // is refused, because 4 bytes are needed.
    if (*length == 0) {
        *length = size;
        return 0;
    }
    if (buffer == nullptr) return kPropErrKindNotHandled;

    switch (kind) {
        case kPropInt8:
        case kPropInt16:
        case kPropInt32:
        case kPropLong:
            // Block and text members are not parsed into numbers. An integer member can be read at
            // another width, and *length then reports the width of the requested kind.
            if (!isInteger || *length < IntegerSize(kind)) return kPropErrKindNotHandled;
            WriteInteger(buffer, kind, integer);
            *length = IntegerSize(kind);
            return 0;
        case kPropBlock:
        case kPropText: {
            if (isInteger) {
                *length = 0;
                return 0;
            }
            const int32_t n = size < *length ? size : *length;
            const void* p = TQLock(handle, nullptr);
            if (p == nullptr) return kPropErrNoMemory;
            std::memcpy(buffer, p, static_cast<size_t>(n));
            TQUnLock(handle, 0);
            *length = n;
            return 0;
        }
        case kPropCString:
            TQprintf("CPropertyRoot::GetProperty CString dest not yet handled\n");
            return kPropErrKindNotHandled;
        case kPropRect:
            TQprintf("CPropertyRoot::GetProperty Rect dest not yet handled\n");
            return kPropErrKindNotHandled;
        default:
            return kPropErrKindNotHandled;
    }
}

// Both output pointers must be valid. With an unknown id neither is written. For a member of an
// unsupported kind the kind is still filled in and the size is 0, next to the error result.
int32_t CPropertyRoot::GetPropertyInfo(int32_t id, int32_t* size, int32_t* kind) {
    const tPropListItem* item = PropertyIDtoItem(id);
    if (item == nullptr) {
        CDynamicProperty* d = FindDynamicProperty(id);
        if (d == nullptr) return kPropErrNoSuchProperty;
        *size = d->fSize;
        *kind = d->fKind;
        return 0;
    }
    *kind = item->kind;
    switch (item->kind) {
        case kPropInt8:
        case kPropInt16:
        case kPropInt32:
        case kPropLong:
            *size = IntegerSize(item->kind);
            return 0;
        case kPropBlock:
        case kPropText: {
            const TQHandle h = *static_cast<TQHandle*>(MemberAddress(item));
            *size = h != 0 ? static_cast<int32_t>(TQGetHandleSize(h)) : 0;
            return 0;
        }
        default:
            TQprintf("CPropertyRoot::GetPropertyInfo source data type not yet handled\n");
            *size = 0;
            return kPropErrKindNotHandled;
    }
}

// Tells only whether the table has a row at this index; index 0 is the class row, and dynamic
// properties are not counted.
int32_t CPropertyRoot::GetIndexedProperty(int32_t index, void*, int32_t*, int32_t) const {
    const tPropListItem* table = GetPropertyTablePtr();
    if (index < 0) return kPropErrNoSuchProperty;
    // Steps through every row up to the index so that nothing beyond the terminator is read. With
    // the root's two rows, index 5 already stops at row 1.
    for (int32_t i = 0; i <= index; ++i)
        if (i > 0 && table[i].id == 0) return kPropErrNoSuchProperty;  // past the terminator
    return table[index].id != 0 ? 0 : kPropErrNoSuchProperty;
}

// Writes the class id first, then the table members in table order, then the dynamic entries. The
// id is stored in 16 bits, so class ids have to fit that range.
int32_t CPropertyRoot::SaveProperties(CPropertyStream* stream) {
    const int16_t classId = static_cast<int16_t>(ClassID());
    stream->WriteProperty(kPropIdClass, &classId, 2, kPropInt16);
    for (const tPropListItem* item = GetPropertyTablePtr() + 1; item->id != 0; ++item) {
        void* member = MemberAddress(item);
        switch (item->kind) {
            case kPropInt8:
            case kPropInt16:
            case kPropInt32:
            case kPropLong:
                // A zero integer gets no record, so a missing record has to be understood as zero.
                if (ReadInteger(member, item->kind) != 0)
                    stream->WriteProperty(item->id, member, IntegerSize(item->kind), item->kind);
                break;
            case kPropPString: {
                const uint8_t n = static_cast<const uint8_t*>(member)[0];
                // The count byte is written along with the characters: a count of 3 gives 4 bytes.
                if (n != 0) stream->WriteProperty(item->id, member, n + 1, item->kind);
                break;
            }
            case kPropCString: {
                const int32_t n = static_cast<int32_t>(std::strlen(static_cast<const char*>(member)));
                // The terminator is left out, so "abc" takes 3 bytes and its end is known only
                // from the record's length.
                if (n != 0) stream->WriteProperty(item->id, member, n, item->kind);
                break;
            }
            case kPropBlock:
            case kPropText: {
                const TQHandle h = *static_cast<TQHandle*>(member);
                const uint32_t size = h != 0 ? TQGetHandleSize(h) : 0;
                if (size == 0) break;
                const void* p = TQLock(h, nullptr);
                if (p == nullptr) break;
                stream->WriteProperty(item->id, p, static_cast<int32_t>(size), item->kind);
                TQUnLock(h, 0);
                break;
            }
            case kPropRect:
                // Unlike the integers and strings, a rectangle is written even when all its fields
                // are zero.
                stream->WriteProperty(item->id, member, sizeof(tagRECT), item->kind);
                break;
            case kPropString:
                TQprintf("StringClass ");
                break;
            default:
                TQprintf("UnknownDataType\n");
                break;
        }
    }
    for (CDynamicProperty* d = fDynamic; d != nullptr; d = d->fNext) d->SaveToStream(stream);
    return 0;
}

// Integers of 16 and 32 bits reach the callback as local copies, so changing them there does not
// alter the object.
int32_t CPropertyRoot::EnumProperties(tPropsCBRCsProc callback, void* user) {
    for (const tPropListItem* item = GetPropertyTablePtr() + 1; item->id != 0; ++item) {
        void* member = MemberAddress(item);
        int32_t result;
        switch (item->kind) {
            case kPropInt16: {
                int16_t v;
                std::memcpy(&v, member, 2);
                result = callback(item->id, &v, 2, item->kind, user);
                break;
            }
            case kPropInt32: {
                int32_t v;
                std::memcpy(&v, member, 4);
                result = callback(item->id, &v, 4, item->kind, user);
                break;
            }
            case kPropBlock:
            case kPropText: {
                const TQHandle h = *static_cast<TQHandle*>(member);
                const uint32_t size = h != 0 ? TQGetHandleSize(h) : 0;
                const void* p = size != 0 ? TQLock(h, nullptr) : nullptr;
                // Empty block and text members are still reported, with a null pointer and length
                // 0, whereas empty dynamic entries are passed over.
                result = callback(item->id, p, p != nullptr ? static_cast<int32_t>(size) : 0, item->kind, user);
                if (p != nullptr) TQUnLock(h, 0);
                break;
            }
            default:
                // These kinds come with length 0 and the address of the live member, so the
                // callback has to derive the extent from the kind.
                result = callback(item->id, member, 0, item->kind, user);
                break;
        }
        if (result == kPropsStop) break;
    }
    for (CDynamicProperty* d = fDynamic; d != nullptr; d = d->fNext)
        if (d->WriteToCallBack(callback, user) != 0) break;
    return 0;
}

// Goes through the public get and set calls, so either side may be a table member or a dynamic
// property. The source's kind travels with the bytes, and SetProperty converts or refuses it
// according to the destination.
int32_t CPropertyRoot::CopyPropertyFrom(int32_t sourceId, int32_t destinationId, CPropertyRoot* source) {
    if (source == nullptr) return kPropErrNoSuchProperty;
    int32_t size = 0, kind = 0;
    int32_t result = source->GetPropertyInfo(sourceId, &size, &kind);
    if (result != 0) return result;
    uint8_t local[512];
    uint8_t* buffer = local;
    // Values up to 511 bytes use the stack buffer; from 512 on the block comes from the heap and
    // is released below whether or not the copy succeeded.
    if (size >= static_cast<int32_t>(sizeof local)) {
        buffer = static_cast<uint8_t*>(TQNewPtr(static_cast<size_t>(size)));
        if (buffer == nullptr) return kPropErrOutOfMemory;
    }
    int32_t length = size;
    // An empty value skips the read, since GetProperty would take length 0 as a size query.
    if (size > 0) result = source->GetProperty(sourceId, buffer, &length, kind);
    if (result == 0) result = SetProperty(destinationId, buffer, length, kind);
    if (buffer != local) TQDisposPtr(buffer);
    return result;
}

// The range check comes first because the id is used directly as an array index; valid ids run
// from 0 to kRegistrySize - 1. The slot is written only once all the checks have passed, so a
// refused call changes nothing.
int CPropertyRoot::RegisterClass(int32_t classId, tClassRegProc factory) {
    if (classId < 0 || classId >= kRegistrySize) {
        TQDebugStr("Classid > sizeof(gRegClassProcs). Change the size of the gRegClassProcs[] array.");
        return -1;
    }
    // Two classes claiming one id would make a stored stream restore as whichever
    // registered last; the first keeps the id and the second is refused.
    if (factory == nullptr) {
        TQDebugStr("Classid %d registered without a factory.", static_cast<int>(classId));
        return -1;
    }
    if (gRegClassProcs[classId] != nullptr) {
        TQDebugStr("Classid %d is already registered.", static_cast<int>(classId));
        return -1;
    }
    gRegClassProcs[classId] = factory;
    return 0;
}

// Null means an id out of range, an unclaimed id or a factory that returned null, so callers must
// test the result.
CPropertyRoot* CPropertyRoot::NewRegisteredClass(int32_t classId) {
    if (classId < 0 || classId >= kRegistrySize || gRegClassProcs[classId] == nullptr) return nullptr;
    return gRegClassProcs[classId]();
}

// Accepts a null object and answers 0. The object's own id is compared before IsA is asked, so an
// exact match does not depend on what IsA answers.
int CPropertyRoot::IsInstanceOf(const CPropertyRoot* object, int32_t classId) {
    if (object == nullptr) return 0;
    if (object->ClassID() == classId) return 1;
    return object->IsA(classId) ? 1 : 0;
}
