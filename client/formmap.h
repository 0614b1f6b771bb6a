// The form map of a connection: the form templates of the resource chain (the
// settings document with the forms the server sent, then the program's own)
// from which the user can create new objects. The map gives the variable parts
// of the New menu their items and maps a chosen command back to its form id.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/tqtypes.h"

inline constexpr TQOSType kFormKindProgram = FourCC('Q', 'V', 'f', 't');
inline constexpr TQOSType kFormKindServer = FourCC('Q', 'V', 'u', 'f');
inline constexpr TQOSType kFormKindStationery = FourCC('Q', 'V', 'f', 's');

// Menu sections built from the map: server forms outside the user range,
// server forms inside it, and stationery.
inline constexpr int32_t kFormMenuServerForms = 1000;
inline constexpr int32_t kFormMenuUserForms = 11100;
inline constexpr int32_t kFormMenuStationery = 8000;

struct tFormMapEntry {
    TQOSType type = 0;
    int32_t formID = 0;
    int32_t command = 0;        // the command the entry got in a menu, 0 when none
    int32_t secondCommand = 0;  // a further command from a second menu, 0 when none
    unsigned char name[32] = {};  // length-prefixed, at most 31 characters
};

class CFormMap {
public:
    // Empties the map, adds every 'QVuf', 'QVft' and 'QVfs' template of the
    // resource chain, then sorts by name.
    void ReBuildMapFromResources();
    // Adds the templates of one type whose pair is not yet in the map.
    void AddTypeToMap(TQOSType type);
    // Rebuilds one menu section from `firstCommand` on with the entries of
    // the type (see the section constants for the filters).
    void BuildFormMenuFromMap(int32_t firstCommand, TQOSType type);
    // The form id of the first entry that owns the command; -1 when none.
    int32_t CmdToFormID(int32_t command) const;
    bool EntryExists(TQOSType type, int32_t formID) const;
    static bool IsFormDocInUserRange(int32_t formID);

    const std::vector<tFormMapEntry>& Entries() const { return fEntries; }

private:
    void Sort();

    std::vector<tFormMapEntry> fEntries;
};
