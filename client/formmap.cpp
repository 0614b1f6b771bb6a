/*
 * Collects form templates into a list sorted by name and builds menu sections from it.
 * ReBuildMapFromResources fills the list, with ReadHeader supplying each name, and
 * BuildFormMenuFromMap writes the commands it hands out back into the entries. CmdToFormID reads
 * those commands, so it finds a form only after its menu section was built. A rebuild of the map
 * drops the commands, and the menus must then be built again.
 */
#include "client/formmap.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/forms/formtemplate.h"

namespace {

// A template this short holds no window header of its own: its header is
// read from the server form of the same id.
constexpr uint32_t kShortTemplate = 64;
// One byte less than the name field of an entry, whose first byte holds the length.
constexpr size_t kMaxFormName = 31;

// Server forms the program shows itself, never offered as new objects.
bool NeverInMap(TQOSType type, int32_t id) { return type == kFormKindServer && (id == 161 || id == 163); }

// Compares length-prefixed names byte by byte from index 1; when one is the start of the other,
// the shorter comes first, so "Form" sorts before "forms".
int CompareNoCase(ConstStringPtr a, ConstStringPtr b) {
    const size_t n = std::min(a[0], b[0]);
    for (size_t i = 1; i <= n; ++i) {
        const int ca = std::tolower(a[i]);
        const int cb = std::tolower(b[i]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a[0] == b[0] ? 0 : (a[0] < b[0] ? -1 : 1);
}

// The window header of the template: from its own data when they are long
// enough, else from the server form of the same id.
bool ReadHeader(TQOSType type, int16_t id, tFormInfo* info) {
    TQHandle handle = TQGetResource(type, id);
    if (!handle) return false;
    const uint32_t length = TQGetHandleSize(handle);
    int32_t e = -1;
    if (length > kShortTemplate) {
        e = GetFormInfoFromHandle(handle, info);
        TQReleaseResource(&handle);
    } else {
        // The short template is let go before the server form is fetched, so each path releases
        // what it got.
        TQReleaseResource(&handle);
        TQHandle header = TQGetResource(kFormKindServer, id);
        if (!header) return false;
        e = GetFormInfoFromHandle(header, info);
        TQReleaseResource(&header);
    }
    return e == 0;
}

struct tAddContext {
    CFormMap* map;
    std::vector<tFormMapEntry>* entries;
};

}  // namespace

bool CFormMap::IsFormDocInUserRange(int32_t formID) {
    // Both ranges include their ends: 900 and 999 are inside, 1000 and 1999 are not.
    return (formID >= 900 && formID <= 999) || (formID >= 2000 && formID <= 3999);
}

void CFormMap::ReBuildMapFromResources() {
    fEntries.clear();
    for (TQOSType type : {kFormKindServer, kFormKindProgram, kFormKindStationery}) AddTypeToMap(type);
    Sort();
}

// New entries go to the end unsorted; only ReBuildMapFromResources sorts afterwards. The callback
// captures nothing, so the map and its entries reach it through the data pointer.
void CFormMap::AddTypeToMap(TQOSType type) {
    tAddContext context{this, &fEntries};
    TQEnumResources(
        type,
        [](TQOSType found, ConstStringPtr, int16_t id, void* data) -> int {
            auto* c = static_cast<tAddContext*>(data);
            // The first template found for a type and id wins; later ones with the same pair are
            // passed over.
            if (c->map->EntryExists(found, id) || NeverInMap(found, id)) return 0;
            tFormInfo info{};
            if (!ReadHeader(found, id, &info)) return 0;
            tFormMapEntry entry;
            entry.type = found;
            entry.formID = id;
            const size_t n = std::min<size_t>(info.title[0], kMaxFormName);
            entry.name[0] = static_cast<unsigned char>(n);
            std::memcpy(entry.name + 1, info.title + 1, n);
            c->entries->push_back(entry);
            return 0;
        },
        &context);
}

void CFormMap::Sort() {
    // The stable sort keeps entries with equal names in the order they were added: server,
    // program, stationery.
    std::stable_sort(fEntries.begin(), fEntries.end(), [](const tFormMapEntry& a, const tFormMapEntry& b) {
        return CompareNoCase(a.name, b.name) < 0;
    });
}

bool CFormMap::EntryExists(TQOSType type, int32_t formID) const {
    return std::any_of(fEntries.begin(), fEntries.end(), [&](const tFormMapEntry& e) {
        return e.formID == formID && TQResTypeEqual(e.type, type);
    });
}

int32_t CFormMap::CmdToFormID(int32_t command) const {
    for (const tFormMapEntry& e : fEntries)
        if (e.command == command || e.secondCommand == command) return e.formID;
    return -1;
}

void CFormMap::BuildFormMenuFromMap(int32_t firstCommand, TQOSType type) {
    if (gMenuBar) gMenuBar->DeleteToEnd(firstCommand);
    int32_t command = firstCommand;
    const tFormMapEntry* previous = nullptr;
    for (tFormMapEntry& e : fEntries) {
        if (e.type != type) continue;
        // Server forms are split between two sections by id: 950 goes only to the user section and
        // 1200 only to the server section. Stationery passes both tests.
        if (firstCommand == kFormMenuUserForms && !IsFormDocInUserRange(e.formID)) continue;
        if (firstCommand == kFormMenuServerForms && IsFormDocInUserRange(e.formID)) continue;
        if (previous && previous->formID == e.formID && CompareNoCase(previous->name, e.name) == 0) continue;
        if (!previous) {
            // The first match takes over the item that already has firstCommand; later ones are
            // appended after their predecessor. Three matches from 1000 get commands 1000, 1001
            // and 1002.
            if (gMenuBar) gMenuBar->SetMenuLabel(command, e.name);
        } else {
            ++command;
            if (gMenuBar) gMenuBar->AppendMenuItem(e.name, command, command - 1);
        }
        // An entry that already has a command keeps it and takes the new one as its second, so
        // CmdToFormID finds the form by either.
        if (e.command == 0)
            e.command = command;
        else
            e.secondCommand = command;
        previous = &e;
    }
}
