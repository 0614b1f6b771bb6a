/*
 * Remembers where windows were placed, so that a later run can put them back. All of it works on
 * one shared table, PlaceTable: loading fills it from the preferences file, PutPlacement changes
 * it while the program runs, and writing marks the windows that are open before storing the table
 * whole. Loading empties the table first, so it has to come before any placement that is to be
 * kept. Two separate helpers turn lists of 16-bit numbers into comma-separated text and back.
 */
#include "framework/windows/placement.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/byteorder.h"
#include "foundation/handles.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/windows/prefsfile.h"
#include "framework/windows/wind.h"

// Static storage starts as zeros, which is not the empty state: every key is then 0 and no entry
// counts as free until InitPlaceTable has run.
tPlaceEntry PlaceTable[kPlaceTableEntries];

namespace {

constexpr TQOSType kPlacementType = FourCC('W', 'p', 'l', 'a');

}  // namespace

// RECT is ordered left, top, right, bottom, while the short form starts with top, so the members
// are passed by name and the two are never copied as blocks.
void tShortPlaceRect::GetRect(RECT* r) const { *r = RECT{left, top, right, bottom}; }

void tShortPlaceRect::SetRect(const RECT* r) {
    top = static_cast<int16_t>(r->top);
    left = static_cast<int16_t>(r->left);
    bottom = static_cast<int16_t>(r->bottom);
    right = static_cast<int16_t>(r->right);
}

// Two 0xFF bytes read as a signed 16-bit -1, the free key, so PutPlacement finds unused entries by
// searching for -1.
void InitPlaceTable() { std::memset(PlaceTable, 0xFF, sizeof PlaceTable); }

// The result points into PlaceTable itself: writing through it changes the table, and a later load
// replaces what it points at.
tPlaceEntry* SearchPlaceTable(int16_t key) {
    for (tPlaceEntry& e : PlaceTable)
        if (e.key == key) return &e;
    return nullptr;
}

void PlaceTableToStored(uint8_t out[kPlaceTableBytes]) {
    for (int i = 0; i < kPlaceTableEntries; ++i) {
        const tPlaceEntry& e = PlaceTable[i];
        // Each entry takes 18 bytes, so entry 2 starts at offset 36; the fixed offsets below must
        // match the ones PlaceTableFromStored reads.
        uint8_t* p = out + i * sizeof(tPlaceEntry);
        PutBE16(p, static_cast<uint16_t>(e.key));
        PutBE16(p + 2, static_cast<uint16_t>(e.reserved));
        PutBE16(p + 4, static_cast<uint16_t>(e.rect.top));
        PutBE16(p + 6, static_cast<uint16_t>(e.rect.left));
        PutBE16(p + 8, static_cast<uint16_t>(e.rect.bottom));
        PutBE16(p + 10, static_cast<uint16_t>(e.rect.right));
        PutBE32(p + 12, static_cast<uint32_t>(e.value));
        // The flags stay in little-endian order.
        p[16] = static_cast<uint8_t>(e.flags);
        p[17] = static_cast<uint8_t>(e.flags >> 8);
    }
}

void PlaceTableFromStored(const uint8_t* stored, size_t length) {
    InitPlaceTable();
    // The division drops a partial last entry: 40 stored bytes give 2 entries, and the other 4
    // bytes are ignored. Capping the length at the table's size keeps a longer resource from
    // running past the array.
    size_t whole = std::min(length, kPlaceTableBytes) / sizeof(tPlaceEntry);
    for (size_t i = 0; i < whole; ++i) {
        const uint8_t* p = stored + i * sizeof(tPlaceEntry);
        tPlaceEntry& e = PlaceTable[i];
        e.key = static_cast<int16_t>(GetBE16(p));
        e.reserved = static_cast<int16_t>(GetBE16(p + 2));
        e.rect.top = static_cast<int16_t>(GetBE16(p + 4));
        e.rect.left = static_cast<int16_t>(GetBE16(p + 6));
        e.rect.bottom = static_cast<int16_t>(GetBE16(p + 8));
        e.rect.right = static_cast<int16_t>(GetBE16(p + 10));
        e.value = static_cast<int32_t>(GetBE32(p + 12));
        e.flags = static_cast<uint16_t>(p[16] | (p[17] << 8));
    }
}

// An empty item counts as 0, but a comma at the very end adds nothing: "12,,7" gives 12, 0, 7,
// while "5," gives only 5.
int16_t StringToIntArray(const char* text, int16_t* values, int16_t count) {
    if (!text || !values || count <= 0) return 0;
    int16_t n = 0;
    const char* p = text;
    while (*p && n < count) {
        values[n++] = static_cast<int16_t>(std::atoi(p));
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
    return n;
}

int16_t IntArrayToString(const int16_t* values, int16_t count, char* text, int16_t size) {
    if (!text) return 0;
    text[0] = 0;
    if (!values || size <= 0) return 0;
    int used = 0;
    for (int16_t i = 0; i < count; ++i) {
        char item[16];
        int len = std::snprintf(item, sizeof item, i ? ",%d" : "%d", values[i]);
        // A number can be cut in the middle: 10 and -5 with a size of 4 give "10,-", since 2 + 3
        // exceeds 4 and only 2 characters of the second item still fit.
        if (used + len > size) {
            // What still fits of this item, then stop: the room is used up.
            int room = size - used;
            std::memcpy(text + used, item, static_cast<size_t>(room));
            used += room;
            break;
        }
        std::memcpy(text + used, item, static_cast<size_t>(len));
        used += len;
    }
    text[used] = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// The placement functions of the document windows

int CWind::PutPlacement(int16_t key, RECT* rect, long value) {
    // While a destroy is under way nothing is recorded, yet the answer is 1 as if it had been, so
    // the entry keeps its earlier rectangle.
    if (DoingADestroy) return 1;
    tPlaceEntry* e = SearchPlaceTable(key);
    // A key seen for the first time takes the first free entry; with all 100 in use the answer is
    // 0 and nothing is stored.
    if (!e) e = SearchPlaceTable(-1);
    if (!e) return 0;
    e->key = key;
    e->rect.SetRect(rect);
    e->value = static_cast<int32_t>(value);
    return 1;
}

int CWind::LookupPlacement(int16_t key, RECT* rect, long* value) {
    tPlaceEntry* e = SearchPlaceTable(key);
    if (!e) return 0;
    if (rect) e->rect.GetRect(rect);
    if (value) *value = e->value;
    return 1;
}

int CWind::IsPlacementVisible(int16_t key) {
    tPlaceEntry* e = SearchPlaceTable(key);
    return e && (e->flags & kPlaceOpen) ? 1 : 0;
}

int CWind::IsPlacementMaximized(int16_t key) {
    tPlaceEntry* e = SearchPlaceTable(key);
    return e && (e->flags & kPlaceMaximized) ? 1 : 0;
}

int CWind::IsPlacementMinimized(int16_t key) {
    tPlaceEntry* e = SearchPlaceTable(key);
    return e && (e->flags & kPlaceMinimized) ? 1 : 0;
}

void CWind::LoadPlacementTable() {
    InitPlaceTable();
    if (!gpPrefsFile) return;
    TQHandle h = gpPrefsFile->GetResource(kPlacementType, kPlacementResID);
    if (!h) return;
    std::vector<uint8_t> bytes(kPlaceTableBytes);
    uint32_t length = static_cast<uint32_t>(bytes.size());
    // A failed copy counts as zero bytes, which leaves every entry free instead of reading a
    // partly filled buffer.
    if (TQHandleToPtr(h, bytes.data(), &length) != 0) length = 0;
    gpPrefsFile->ReleaseAResource(&h);
    PlaceTableFromStored(bytes.data(), length);
}

namespace {

// Called through ForEach by WritePlacementTable, after the state bits were cleared; sets them
// again for a window that has a system window handle.
int RecordOpenWindow(CWind* w, void*) {
    if (!w->GetWindHnd()) return 0;
    int16_t key = w->GetID();
    tPlaceEntry* e = SearchPlaceTable(key);
    if (!e) {
        // A window with no entry yet is told that it was resized, which gives it the chance to
        // record its placement before the second search.
        w->WindowChanged(kWindowResized);
        e = SearchPlaceTable(key);
    }
    if (!e) return 0;  // the table is full
    e->flags |= kPlaceOpen;
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    if (GetWindowPlacement(w->GetWindHnd(), &wp)) {
        if (wp.showCmd == SW_SHOWMAXIMIZED || wp.showCmd == SW_SHOWMINIMIZED) {
            e->flags |= wp.showCmd == SW_SHOWMAXIMIZED ? kPlaceMaximized : kPlaceMinimized;
            // The restored place is what is remembered.
            e->rect.SetRect(&wp.rcNormalPosition);
            // The window's own answer, when it has one, takes precedence over the system's normal
            // position.
            RECT normal;
            if (w->NormalPlacementRect(&normal)) e->rect.SetRect(&normal);
        }
    }
    return 0;
}

}  // namespace

void CWind::WritePlacementTable() {
    // Only the state bits go: 0xA005, open and maximized, becomes 0x0005. Windows closed since the
    // last write thus lose their open mark but keep their rectangle.
    for (tPlaceEntry& e : PlaceTable) e.flags &= kPlaceCarried;
    ForEach(RecordOpenWindow, nullptr);
    CRezFmt* file = gpPrefsRezFmt;
    // The table in memory is already updated here; it is stored only when both globals name the
    // same file.
    if (!file || gpPrefsFile != file) return;
    // Each exit from here on, the failed one included, makes the matching call with 1.
    if (file->IByFile(nullptr, 0) != 0) {
        file->IByFile(nullptr, 1);
        return;
    }
    TQHandle h = file->GetResource(kPlacementType, kPlacementResID);
    if (!h) {
        h = TQNewHandle(0);
        if (!h) {
            file->Commit();
            file->IByFile(nullptr, 1);
            return;
        }
        if (file->AddResource(h, kPlacementType, kPlacementResID, nullptr) != 0) {
            TQDispose(&h);
            file->IByFile(nullptr, 1);
            return;
        }
    }
    uint8_t stored[kPlaceTableBytes];
    PlaceTableToStored(stored);
    // The old contents are dropped first, so nothing of an earlier stored table remains beside the
    // new 1800 bytes.
    TQSetHandleSize(h, 0);
    TQPtrAndHandle(stored, h, kPlaceTableBytes);
    file->ChangedResource(kPlacementType, kPlacementResID);
    file->Commit();
    file->IByFile(nullptr, 1);
}
