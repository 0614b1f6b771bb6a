// The resource-fork file format: edits of the map in memory (see rezfmt.h).
#include "foundation/rezfmt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/rezfmt_internal.h"
#include "foundation/sysservices.h"
#include "platform/paths.h"
#include "foundation/cfile.h"
#include "foundation/sidecar.h"

using namespace rezfmt;

// ---------------------------------------------------------------------------
// Names

int CRezFmt::DeleteName(int16_t offset) {
    InvalidateIndex();
    // A reference without a name carries offset -1, so callers pass nameOffset on unchecked and
    // get 0 back with nothing changed.
    if (offset == -1 || !mNames) return 0;
    uint32_t size = TQGetHandleSize(mNames);
    if (offset < 0 || static_cast<uint32_t>(offset) >= size) return kRezErrMemCorrupt;
    uint8_t st;
    uint8_t* names = static_cast<uint8_t*>(TQLock(mNames, &st));
    // A stored name takes one length byte plus its characters; the minimum keeps a damaged length
    // byte from reaching past the end of the list.
    uint32_t len = std::min<uint32_t>(names[offset] + 1u, size - offset);
    TQUnLock(mNames, st);
    // Names behind the deleted one slide down, so the loop below lowers their offsets by len.
    // Deleting a 5-character name at 10 removes 6 bytes, and the name that was at 16 is then at
    // 10. The reference that owned the name is shifted as well, so a caller that keeps it must set
    // its nameOffset to -1 afterwards.
    TQDeleteFromHandle(mNames, offset, static_cast<int32_t>(len));
    // Lists are locked by the caller.
    for (int32_t i = 0; i < mRefCount; ++i)
        if (mRefs[i].nameOffset != -1 && mRefs[i].nameOffset >= offset)
            mRefs[i].nameOffset = static_cast<int16_t>(mRefs[i].nameOffset - static_cast<int32_t>(len));
    mChanged = true;
    return 0;
}

// Locks the lists and finds the reference of type and id; on a miss the lists
// are unlocked again and the answer is -1.
int CRezFmt::LockAndFindRef(TQOSType type, int16_t id) {
    LockLists();
    const int i = FindRef(type, id, nullptr);
    if (i < 0) UnlockLists();
    // On a hit the lists stay locked, because the index is only of use with mRefs; the caller then
    // owes the UnlockLists.
    return i;
}

int CRezFmt::AppendName(ConstStringPtr name, int16_t* offset) {
    *offset = -1;
    // A null or empty name counts as success and leaves *offset at -1, the mark for no name.
    if (!name || !name[0]) return 0;
    uint32_t size = TQGetHandleSize(mNames);
    // The new name starts at the old end of the list, and this limit keeps that offset within a
    // signed 16-bit field. A list of 32752 bytes still takes a name of 14 characters (32767 in
    // all) but not one of 15.
    if (size + name[0] + 1u > kMaxNameListSize) return kRezErrTooLarge;
    if (TQPtrAndHandle(name, mNames, name[0] + 1u) != 0) return kRezErrNoMemory;
    *offset = static_cast<int16_t>(size);
    return 0;
}

int CRezFmt::SetRezName(TQOSType type, int16_t id, ConstStringPtr name) {
    InvalidateIndex();
    if (!mList) return kRezErrNoResource;
    const int i = LockAndFindRef(type, id);
    if (i < 0) return kRezErrNoResource;
    // The old name goes first: deleting it after the append would move the new one. DeleteName
    // also shifts this reference's own offset, hence the reset to -1 that follows.
    DeleteName(mRefs[i].nameOffset);
    mRefs[i].nameOffset = -1;
    int16_t off = -1;
    if (name && name[0] && AppendName(name, &off) == 0) mRefs[i].nameOffset = off;
    mChanged = true;
    InvalidateIndex();
    UnlockLists();
    CheckIntegrity();
    return 0;
}

int CRezFmt::ChangedResource(TQOSType type, int16_t id) {
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    // While this bit is set, ReleaseAResource and PurgeAllResources leave the data in memory.
    if (i >= 0) SetAttr(mRefs[i], Attr(mRefs[i]) | kRezAttrChanged);
    UnlockLists();
    return i >= 0 ? 0 : kRezErrNoResource;
}

int CRezFmt::SetRezID(TQOSType type, int16_t id, int16_t newId) {
    InvalidateIndex();
    if (!mList) return kRezErrNoResource;
    LockLists();
    int i = FindRef(type, id, nullptr);
    if (i >= 0) {
        mRefs[i].id = newId;
        mChanged = true;
        // FindRef has run since the first call, so the index is invalidated again now that the id
        // differs.
        InvalidateIndex();
    }
    UnlockLists();
    return i >= 0 ? 0 : kRezErrNoResource;
}

// ---------------------------------------------------------------------------
// Adding and removing

int CRezFmt::AddRez(TQHandle handle, const uint8_t code[4], int16_t id, ConstStringPtr name,
                    const uint32_t* attrOffset) {
    InvalidateIndex();
    // mList holds the 8-byte type entries, then the 12-byte references, where those of one type
    // lie together. A refOffset counts from two bytes before the first type entry, hence the + 2
    // below: with 2 types the first reference has offset 2 * 8 + 2 = 18.
    if (!mList && MakeEmptyLists() != 0) return kRezErrNoMemory;
    LockLists();
    int types = Types();
    int t = LookupType(code);
    UnlockLists();
    uint32_t oldSize = TQGetHandleSize(mList);
    // A reference takes 12 bytes; a type not yet in the map needs another 8 for its entry.
    uint32_t grow = t >= 0 ? 12 : 20;
    // The map's offsets are 16-bit: the name-list offset (30 + the lists) must fit.
    if (30u + oldSize + grow > kMaxListOffset) return kRezErrTooLarge;
    // Resizing may move the block, so it happens while the lists are unlocked, and the pointers
    // into them are used again only after the next LockLists.
    if (TQSetHandleSize(mList, oldSize + grow) != 0) return kRezErrNoMemory;

    LockLists();
    uint8_t* base = reinterpret_cast<uint8_t*>(mTypes);
    int newIndex;  // index of the new reference
    if (t >= 0) {
        // The integer division drops the extra 2: with 2 types, offset 54 gives (54 - 16) / 12 =
        // 3.
        int first = (mTypes[t].refOffset - types * 8) / 12;
        newIndex = first + mTypes[t].countMinus1 + 1;
        uint8_t* refsBase = base + types * 8;
        std::memmove(refsBase + (newIndex + 1) * 12, refsBase + newIndex * 12,
                     static_cast<size_t>(mRefCount - newIndex) * 12);
        uint16_t newOff = static_cast<uint16_t>(types * 8 + newIndex * 12 + 2);
        // Types whose references start at or behind the gap move up by one reference. With 3 and 2
        // references the offsets are 18 and 54; adding to the first type gives newOff 54, so the
        // second moves to 66.
        for (int k = 0; k < types; ++k)
            if (k != t && mTypes[k].refOffset >= newOff) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset + 12);
        mTypes[t].countMinus1 = static_cast<int16_t>(mTypes[t].countMinus1 + 1);
    } else {
        // Insert the type entry: the references move up 8 bytes.
        std::memmove(base + (types + 1) * 8, base + types * 8, static_cast<size_t>(mRefCount) * 12);
        for (int k = 0; k < types; ++k) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset + 8);
        // The new type's reference goes behind all others, including removed copies that
        // RemoveResource keeps at the end.
        newIndex = mRefCount;
        tResType nt;
        std::memcpy(nt.type, code, 4);
        nt.countMinus1 = 0;
        nt.refOffset = static_cast<uint16_t>((types + 1) * 8 + newIndex * 12 + 2);
        std::memcpy(base + types * 8, &nt, 8);
        mMap.typesMinus1 = static_cast<int16_t>(mMap.typesMinus1 + 1);
        // mRefs starts behind the type entries, so it has to be set up again now that there is one
        // more of them.
        UnlockLists();
        LockLists();
    }
    tResRef r;
    r.id = id;
    r.nameOffset = -1;
    // Without a given word the resource starts out as changed and with no data in the file.
    // SetRezType passes the old word, which keeps the attributes and the data offset.
    r.attrOffset = attrOffset ? *attrOffset : ((static_cast<uint32_t>(kRezAttrChanged) << 24) | kRezNoData);
    r.handle = handle;
    mRefs[newIndex] = r;
    mRefCount += 1;
    int16_t off = -1;
    if (name && name[0] && AppendName(name, &off) == 0) mRefs[newIndex].nameOffset = off;
    mChanged = true;
    UnlockLists();
    CheckIntegrity();
    return 0;
}

int CRezFmt::AddResource(TQHandle handle, TQOSType type, int16_t id, ConstStringPtr name) {
    uint8_t code[4];
    CodeBytes(type, code);
    return AddRez(handle, code, id, name, nullptr);
}

// Lists locked by the caller; they are unlocked and locked again around resizes.
int CRezFmt::DeleteReferenceAndType(int refIndex) {
    InvalidateIndex();
    int types = Types();
    int t = -1;
    for (int k = 0; k < types; ++k) {
        int first = (mTypes[k].refOffset - types * 8) / 12;
        // Removed copies lie outside the range of every type, so an index to one of them finds no
        // type and is refused below.
        if (refIndex >= first && refIndex <= first + mTypes[k].countMinus1) {
            t = k;
            break;
        }
    }
    if (t < 0 || refIndex >= mRefCount) return kRezErrMemCorrupt;
    uint8_t* base = reinterpret_cast<uint8_t*>(mTypes);
    mTypes[t].countMinus1 = static_cast<int16_t>(mTypes[t].countMinus1 - 1);
    // The field holds the count minus one, so it falls below zero when the last reference of the
    // type goes.
    if (mTypes[t].countMinus1 < 0) {
        // Drop the type entry: everything after it moves down 8 bytes.
        uint32_t size = static_cast<uint32_t>(types) * 8 + static_cast<uint32_t>(mRefCount) * 12;
        std::memmove(base + t * 8, base + (t + 1) * 8, size - (t + 1) * 8);
        types -= 1;
        mMap.typesMinus1 = static_cast<int16_t>(mMap.typesMinus1 - 1);
        for (int k = 0; k < types; ++k)
            if (mTypes[k].refOffset > 0) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset - 8);
    }
    // Delete the 12-byte reference.
    uint8_t* refsBase = base + types * 8;
    uint16_t delOff = static_cast<uint16_t>(types * 8 + refIndex * 12 + 2);
    std::memmove(refsBase + refIndex * 12, refsBase + (refIndex + 1) * 12,
                 static_cast<size_t>(mRefCount - refIndex - 1) * 12);
    mRefCount -= 1;
    // Only offsets beyond the deleted reference drop. If it was the first of its type, that type's
    // offset equals delOff and stays, as the next reference has moved into its place. With offsets
    // 18 and 54, deleting reference 0 leaves 18 and turns 54 into 42.
    for (int k = 0; k < types; ++k)
        if (mTypes[k].refOffset > delOff) mTypes[k].refOffset = static_cast<uint16_t>(mTypes[k].refOffset - 12);
    UnlockLists();
    TQSetHandleSize(mList, static_cast<uint32_t>(types) * 8 + static_cast<uint32_t>(mRefCount) * 12);
    // The caller came in with the lists locked and will unlock them itself, so the lock is
    // restored after the resize.
    LockLists();
    mChanged = true;
    return 0;
}

int CRezFmt::RemoveResource(TQOSType type, int16_t id) {
    InvalidateIndex();
    if (!mList) return kRezErrNoResource;
    const int i = LockAndFindRef(type, id);
    if (i < 0) return kRezErrNoResource;
    if (mRefs[i].handle) TQDispose(&mRefs[i].handle);
    DeleteName(mRefs[i].nameOffset);
    // Copied before the reference is deleted, since its data offset is needed below.
    tResRef copy = mRefs[i];
    int e = DeleteReferenceAndType(i);
    UnlockLists();
    if (e) return e;
    // A resource that was never written has no data in the file to free, so no trace of it is
    // kept.
    if (DataOff(copy) != kRezNoData) {
        // Keep a removed copy outside every type's range, so that the next commit
        // knows which data it frees.
        copy.nameOffset = -1;
        copy.handle = 0;
        SetAttr(copy, static_cast<uint8_t>((Attr(copy) & ~kRezAttrChanged) | kRezAttrRemoved));
        uint32_t size = TQGetHandleSize(mList);
        if (TQSetHandleSize(mList, size + 12) == 0) {
            LockLists();
            // No type's count covers this slot, so range searches by type pass over it.
            mRefs[mRefCount] = copy;
            mRefCount += 1;
            UnlockLists();
        }
    }
    mChanged = true;
    CheckIntegrity();
    return 0;
}

int CRezFmt::SetRezType(TQOSType type, int16_t id, TQOSType newType) {
    InvalidateIndex();
    if (!mList) return kRezErrNoResource;
    const int i = LockAndFindRef(type, id);
    if (i < 0) return kRezErrNoResource;
    Str255 name;
    // The name is read out before DeleteName takes it from the list; AddRez then stores it anew
    // for the new reference.
    RefName(mRefs[i], name);
    uint32_t word = mRefs[i].attrOffset;
    TQHandle h = mRefs[i].handle;
    DeleteName(mRefs[i].nameOffset);
    mRefs[i].nameOffset = -1;
    UnlockLists();
    uint8_t code[4];
    CodeBytes(newType, code);
    int e = AddRez(h, code, id, name, &word);
    if (e) return e;
    LockLists();
    // The old reference (the handle now belongs to the new one).
    uint8_t oldCode[4];
    CodeBytes(type, oldCode);
    int t = LookupType(oldCode);
    int old = -1;
    if (t >= 0) {
        // AddRez may have added a type entry or shifted references, so index i no longer holds.
        // The old reference is looked up again by id, handle, missing name and unchanged attribute
        // word.
        int first = (mTypes[t].refOffset - Types() * 8) / 12;
        for (int k = first; k <= first + mTypes[t].countMinus1; ++k)
            if (mRefs[k].id == id && mRefs[k].handle == h && mRefs[k].nameOffset == -1 && mRefs[k].attrOffset == word) {
                old = k;
                break;
            }
    }
    e = old >= 0 ? DeleteReferenceAndType(old) : kRezErrMemCorrupt;
    UnlockLists();
    CheckIntegrity();
    return e;
}

int CRezFmt::ReleaseAResource(TQHandle* handle) {
    if (!handle || !*handle || !mList) return kRezErrNoResource;
    // A non-null mTypes shows that a caller already holds the lists locked; in that case they are
    // left locked on return.
    bool wasLocked = mTypes != nullptr;
    if (!wasLocked) LockLists();
    int result = kRezErrNoResource;
    for (int32_t i = 0; i < mRefCount; ++i) {
        if (mRefs[i].handle == *handle) {
            // An uncommitted change stays with the file until the commit.
            if (!(Attr(mRefs[i]) & kRezAttrChanged)) TQDispose(&mRefs[i].handle);
            *handle = 0;
            result = 0;
            break;
        }
    }
    if (!wasLocked) UnlockLists();
    return result;
}

void CRezFmt::PurgeAllResources() {
    if (mList) {
        bool wasLocked = mTypes != nullptr;
        if (!wasLocked) LockLists();
        for (int32_t i = 0; i < mRefCount; ++i) {
            TQHandle h = mRefs[i].handle;
            // Changed data exists only in memory until it is committed, and a locked block may
            // have pointers into it, so neither is purged.
            if (h && !(Attr(mRefs[i]) & kRezAttrChanged) && !TQIsHandleLocked(h)) TQPurge(h);
        }
        if (!wasLocked) UnlockLists();
    }
    TQPurgeMem(0x7FFFFFFF);
}

