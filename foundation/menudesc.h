// Menu and accelerator description strings. The menu bar and the keyboard
// accelerators are described by short encoded strings kept in indexed string
// lists: list 900 describes the bar (each submenu is a list of its own), list 960
// the accelerators, list 999 the modifier names shown in labels.
//
// Menu entry: an optional platform letter ("w" this platform; "m", "u", ... other
// platforms, ignored; a leading digit or "-" every platform), then "-" (separator)
// or the command number, then options: "S<list>" submenu, "C<RRGGBB>" colour,
// "I<n>" an integer, and the style letters b i u o s c e.
//
// Accelerator entry: the command number, then parts: "w" + 2 hex digits of flags
// + 2 hex digits of key + an optional "quoted key name" for this platform; "m" or
// "u" + 4 characters + an optional quoted name for other platforms.
#pragma once

#include <cstdint>

#include "platform/winuser.h"

class CMenuBar;

// String lists with fixed roles.
inline constexpr int16_t kMenuBarList = 900;
inline constexpr int16_t kAccelList = 960;

// Accelerator flag bits (the Windows ones).
inline constexpr uint8_t kAccelVirtKey = 0x01;
inline constexpr uint8_t kAccelShift = 0x04;
inline constexpr uint8_t kAccelCtrl = 0x08;
inline constexpr uint8_t kAccelAlt = 0x10;

// One accelerator.
struct tAccel {
    uint8_t flags;     // kAccel* bits
    uint8_t key;       // a virtual-key code with kAccelVirtKey, else a character
    uint16_t command;
    char* keyName;     // heap C string shown in labels, or null
};

inline constexpr int kMaxAccels = 100;

// The program's accelerators, filled once at start-up from list 960.
struct tAccelTable {
    int32_t count = 0;
    tAccel entries[kMaxAccels] = {};

    tAccelTable() = default;
    ~tAccelTable();
    tAccelTable(const tAccelTable&) = delete;
    tAccelTable& operator=(const tAccelTable&) = delete;

    // Frees every key name and empties the table.
    void Clear();
    // The first accelerator of the command (low 16 bits compared), or null.
    const tAccel* GetAccelByCmd(int32_t command) const;
    // A Windows accelerator table with one entry per accelerator, in order:
    // character accelerators are upper-cased, and with Ctrl they become the
    // control character without the Ctrl flag. Null when the table is empty or
    // memory runs out.
    HACCEL MakeWindowsAccelHandle() const;
};

extern tAccelTable gAccelTable;
// The Windows accelerator table made from gAccelTable.
extern HACCEL ghAccel;

// Empties gAccelTable.
void InitAccelTable();

// Appends the command's shortcut text to the C string `text` (a tab, the modifier
// names of list 999, then the key name or the upper-cased key character), never
// letting it grow beyond `max` characters (`text` needs max + 1 bytes). Only the
// command's first accelerator is shown; nothing when it has none.
void AppendAcceleratorStr(int32_t command, char* text, int max);

// Fills gAccelTable from list 960, makes ghAccel, and builds `bar` (gMenuBar
// without an argument) from list 900.
void LoadMenuFromRezFile();
void LoadMenuFromRezFile(CMenuBar* bar);

// Redraws the bar of every top-level window whose menu is `menu`.
void RedrawSharedMenuBars(HMENU menu);

// Reads menu description lists and drives the builder of a CMenuBar.
class CStringMenuParser {
public:
    explicit CStringMenuParser(CMenuBar* bar) : mBar(bar) {}
    // Parses every item of the list (up to its first missing item) as a menu
    // entry; -1 when the list has no first item.
    int ParseMenuFromResource(int16_t list);
    // Parses one entry and adds its item or submenu.
    void ParseEncodedStr(const char* entry);
    // Parses "<command>S<list>": one submenu.
    void BootStrapParserFromCmdAndStrID(int32_t command, int32_t list);

    // Items (submenus included) one parser builds at most: description lists
    // come from outside too, and lists whose items name other lists multiply.
    static constexpr int kMaxItems = 5000;

private:
    bool Expanding(int16_t list) const;

    CMenuBar* mBar;
    int mDepth = 0;            // nested list parses
    int16_t mOpen[16] = {};    // the lists being parsed, outermost first
    int mItems = 0;            // items built so far
    bool mFull = false;        // kMaxItems reached (reported once)
};

// Reads accelerator description lists into gAccelTable.
class CAccelParser {
public:
    // Parses items while the table holds fewer than 100 accelerators; -1 when no
    // item was read.
    int ParseAccelFromResource(int16_t list);
    // Adds the entry's accelerators of this platform to gAccelTable.
    void ParseEncodedStr(const char* entry);
};

// Small readers of the description strings. Each advances *p past what it read.
bool ParseInt(const char** p, int32_t* value);         // decimal digits, at least one
bool ParseHex6(const char** p, uint32_t* value);       // exactly 6 hex digits
bool ParseHex4(const char** p, uint8_t* first, uint8_t* second);  // two hex bytes
int hexdigit(int c);                                   // 0-15, or -1
// Applies the platform prefix: false for another platform's entry; skips "w".
bool ForThisPlatform(const char** p);
int upperit(int c);                                    // a-z to A-Z, others unchanged
