/*
 * Turns the encoded description strings into a keyboard accelerator table and a built menu bar.
 * Loading runs in a fixed order: gAccelTable is emptied and refilled, the Windows handle ghAccel
 * is made from it, and then the menu parser walks the bar's list and drives the CMenuBar builder,
 * calling itself for submenu lists. The parsers share the small readers, which move a cursor along
 * the string and report failure instead of running past its end. Shortcut text for labels is
 * looked up in the same gAccelTable, so the table must be filled before labels are made.
 */
#include "foundation/menudesc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"

tAccelTable gAccelTable;
HACCEL ghAccel = nullptr;

namespace {

// Nested submenu lists deeper than the builder's stack are refused by the bar
// anyway; this bound only keeps the parser's own list of open lists finite.
constexpr int kMaxListNesting = 16;

// One list item as a C string; false when the item is missing.
bool ReadListItem(int16_t list, int16_t item, char* out) {
    // At most 255 characters are fetched, so `out` must hold 256 bytes with the terminator; the
    // callers' buffers are that size.
    Str255 text;
    if (!TQGetIndString(text, list, item, 255)) return false;
    PtoCstrcpy(out, text);
    return true;
}

// Item `index` of the list. The index is not limited to 16: in the module's
// string table item i of list L is string 16 * L + i - 1, so a long list simply
// runs on into the string numbers of the next list.
bool ReadListItemAt(int16_t list, int index, char* out) {
    // The upper bound keeps the cast to int16_t from turning negative. By the numbering above,
    // item 17 of list 900 is string 16 * 900 + 17 - 1 = 14416, which is also item 1 of list 901.
    if (index < 1 || index > 0x7FFF) return false;
    return ReadListItem(list, static_cast<int16_t>(index), out);
}

// Skips a quoted key name at *p (if any) and copies it into `name` (at most 255
// characters). A backslash takes the next character literally; a backslash that
// is the last character ends the name.
void ReadQuotedName(const char** p, char* name) {
    int n = 0;
    if (**p != '"') {
        name[0] = 0;
        return;
    }
    ++*p;
    while (**p && **p != '"') {
        char c = **p;
        if (c == '\\') {
            ++*p;
            if (!**p) break;
            c = **p;
        }
        // Characters beyond the 255th are dropped but still read, so the cursor ends up behind the
        // closing quote and the caller can go on with the next part.
        if (n < 255) name[n++] = c;
        ++*p;
    }
    if (**p == '"') ++*p;
    name[n] = 0;
}

// Allocated with malloc because tAccelTable::Clear releases key names with free. Null when memory
// runs out; the accelerator then has no name and its label falls back to the key itself.
char* HeapCopy(const char* text) {
    size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

// ---------------------------------------------------------------------------
// Small readers

int hexdigit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int upperit(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// The cursor and the value are written only on success, so after a failure the caller still stands
// at the offending character.
bool ParseInt(const char** p, int32_t* value) {
    const char* s = *p;
    int64_t v = 0;
    int digits = 0;
    while (*s >= '0' && *s <= '9') {
        // Once the value reaches the int32_t maximum it stops growing, which keeps the 64-bit sum
        // from overflowing, while the remaining digits are still consumed. "4294967296" thus
        // yields 2147483647.
        if (v < 0x7FFFFFFF) v = v * 10 + (*s - '0');
        ++s;
        ++digits;
    }
    if (!digits) return false;
    *value = static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : v);
    *p = s;
    return true;
}

bool ParseHex6(const char** p, uint32_t* value) {
    uint32_t v = 0;
    for (int i = 0; i < 6; ++i) {
        // The string's terminator is no hex digit, so a short string fails here before anything
        // behind its end is read.
        int d = hexdigit(static_cast<unsigned char>((*p)[i]));
        if (d < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *value = v;
    *p += 6;
    return true;
}

bool ParseHex4(const char** p, uint8_t* first, uint8_t* second) {
    int d[4];
    for (int i = 0; i < 4; ++i) {
        d[i] = hexdigit(static_cast<unsigned char>((*p)[i]));
        if (d[i] < 0) return false;
    }
    *first = static_cast<uint8_t>(d[0] << 4 | d[1]);
    *second = static_cast<uint8_t>(d[2] << 4 | d[3]);
    *p += 4;
    return true;
}

// A digit or "-" is left in place because it already belongs to the entry; only the "w" prefix is
// consumed.
bool ForThisPlatform(const char** p) {
    char c = **p;
    if ((c >= '0' && c <= '9') || c == '-') return true;
    if (c == 'w') {
        ++*p;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Accelerator table

tAccelTable::~tAccelTable() { Clear(); }

void tAccelTable::Clear() {
    for (int i = 0; i < count && i < kMaxAccels; ++i) {
        std::free(entries[i].keyName);
        // Resetting the entry also clears its freed keyName, so a second Clear, or the destructor
        // after it, cannot free the name twice.
        entries[i] = tAccel{};
    }
    count = 0;
}

const tAccel* tAccelTable::GetAccelByCmd(int32_t command) const {
    // Entries store 16-bit commands, so the argument is cut to the same width before comparing:
    // 65537 finds the accelerator of command 1.
    auto wanted = static_cast<uint16_t>(command & 0xFFFF);
    for (int i = 0; i < count && i < kMaxAccels; ++i)
        if (entries[i].command == wanted) return &entries[i];
    return nullptr;
}

HACCEL tAccelTable::MakeWindowsAccelHandle() const {
    if (count <= 0) return nullptr;
    ACCEL* table = new (std::nothrow) ACCEL[static_cast<size_t>(count)];
    if (!table) return nullptr;
    for (int i = 0; i < count; ++i) {
        const tAccel& a = entries[i];
        ACCEL& w = table[i];
        w.fVirt = a.flags;
        w.cmd = a.command;
        if (a.flags & kAccelVirtKey) {
            w.key = a.key;
        } else {
            // Example: flags 0x08 with key 's' becomes 'S' (83), then 83 - 64 = 19, the control
            // character for Ctrl+S, and the Ctrl flag is cleared.
            int c = upperit(a.key);
            if (a.flags & kAccelCtrl) {
                // A Ctrl character arrives as its control character.
                c -= 64;
                w.fVirt = static_cast<BYTE>(w.fVirt & ~kAccelCtrl);
            }
            w.key = static_cast<WORD>(c & 0xFF);
        }
    }
    HACCEL h = CreateAcceleratorTableA(table, count);
    // CreateAcceleratorTableA makes its own copy of the entries, so the array can go at once; the
    // caller owns the returned handle.
    delete[] table;
    return h;
}

void InitAccelTable() { gAccelTable.Clear(); }

void AppendAcceleratorStr(int32_t command, char* text, int max) {
    const tAccel* a = gAccelTable.GetAccelByCmd(command);
    if (!a || max <= 0) return;
    cstrncat(text, "\t", max);
    static const struct {
        uint8_t flag;
        int16_t item;
    } kModifiers[] = {{kAccelCtrl, 1}, {kAccelAlt, 2}, {kAccelShift, 3}};
    // The names appear in the order of this array, whatever the order of the flag bits. A modifier
    // whose name cannot be read is left out of the label.
    for (const auto& m : kModifiers) {
        if (!(a->flags & m.flag)) continue;
        char name[40];
        if (TQGetIndString(name, kModifierNameList, m.item, 39)) cstrncat(text, name, max);
    }
    if (a->keyName && a->keyName[0]) {
        cstrncat(text, a->keyName, max);
    } else if ((a->flags & kAccelVirtKey) && a->key >= VK_F1 && a->key <= VK_F24) {
        // A function key's code is no character ('u' is F6): it is named after
        // its number.
        char key[4];
        std::snprintf(key, sizeof key, "F%d", a->key - VK_F1 + 1);
        cstrncat(text, key, max);
    } else {
        char key[2] = {static_cast<char>(upperit(a->key)), 0};
        cstrncat(text, key, max);
    }
}

// ---------------------------------------------------------------------------
// Accelerator parser

int CAccelParser::ParseAccelFromResource(int16_t list) {
    int read = 0;
    char entry[256];
    for (int index = 1; gAccelTable.count < kMaxAccels; ++index) {
        if (!ReadListItemAt(list, index, entry)) break;
        // An item counts as read even when its text does not parse, so -1 means that no item was
        // there, not that no accelerator was added.
        ++read;
        ParseEncodedStr(entry);
    }
    return read ? 0 : -1;
}

// Example: "57w0853" gives command 57, flags 0x08 (Ctrl) and key 0x53 ('S'). One entry may hold
// several parts, and each "w" part adds an accelerator of its own for the same command.
void CAccelParser::ParseEncodedStr(const char* entry) {
    const char* p = entry;
    int32_t command;
    if (!ParseInt(&p, &command)) {
        TQprintf("Could not parse command %s\n", entry);
        return;
    }
    char name[256];
    while (*p) {
        char part = *p++;
        if (part == 'w') {
            uint8_t flags, key;
            if (!ParseHex4(&p, &flags, &key)) {
                TQprintf("Could not parse 4 hex digits %s\n", entry);
                return;
            }
            ReadQuotedName(&p, name);
            // The caller checks for room only between entries, so an entry with several parts can
            // fill the table halfway through. The part has already been read in full, which lets
            // the loop carry on with the next one.
            if (gAccelTable.count >= kMaxAccels) continue;  // the 101st is dropped
            tAccel& a = gAccelTable.entries[gAccelTable.count];
            a.flags = flags;
            a.key = key;
            a.command = static_cast<uint16_t>(command);
            a.keyName = name[0] ? HeapCopy(name) : nullptr;
            ++gAccelTable.count;
        } else if (part == 'm' || part == 'u') {
            // These four characters are skipped unchecked, but the terminator stops the count, so
            // a cut-off entry cannot carry the cursor past its end.
            for (int i = 0; i < 4 && *p; ++i) ++p;
            ReadQuotedName(&p, name);
        } else {
            TQprintf("unrecognized Option in accel parser remainder skipped %s char:%c\n", entry, part);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Menu parser

int CStringMenuParser::ParseMenuFromResource(int16_t list) {
    char entry[256];
    // Probing the first item tells a missing list from a present one before any state changes. The
    // item is read again in the loop below.
    if (!ReadListItemAt(list, 1, entry)) return -1;
    if (mDepth >= kMaxListNesting) return -1;
    if (Expanding(list)) {
        TQprintf("Menu list %d names itself\n", list);
        return -1;
    }
    // The list stays on this stack while its items are parsed, so Expanding can spot a submenu
    // that leads back to it, directly or through other lists. The depth check above keeps the
    // index inside mOpen.
    mOpen[mDepth++] = list;
    // mFull is tested at every nesting level, so reaching the item limit deep inside ends all the
    // enclosing lists too.
    for (int index = 1; !mFull && ReadListItemAt(list, index, entry); ++index) ParseEncodedStr(entry);
    --mDepth;
    return 0;
}

bool CStringMenuParser::Expanding(int16_t list) const {
    for (int i = 0; i < mDepth; ++i)
        if (mOpen[i] == list) return true;
    return false;
}

// Example: "12S905" adds a submenu for command 12 filled from list 905, and "w-" a separator. An
// entry without a readable command adds nothing, whereas a bad option only ends the reading of
// options: the item is still built from what was read before it.
void CStringMenuParser::ParseEncodedStr(const char* entry) {
    const char* p = entry;
    if (!ForThisPlatform(&p)) return;

    int32_t command = 0;
    bool separator = false;
    if (*p == '-') {
        separator = true;
        ++p;
    } else if (!ParseInt(&p, &command)) {
        TQprintf("Could not parse command %s\n", entry);
        return;
    }

    int32_t subList = 0;
    bool isSubMenu = false;
    uint32_t colour = 0;
    int32_t option = 0;
    uint32_t styles = 0;
    while (*p) {
        char c = *p++;
        bool failed = false;
        switch (c) {
            case 'S':
                if (ParseInt(&p, &subList)) {
                    isSubMenu = true;
                } else {
                    TQprintf("Could not parse command %s\n", entry);
                    failed = true;
                }
                break;
            case 'C':
                if (!ParseHex6(&p, &colour)) {
                    TQprintf("Could not parse 6 hex digits %s\n", entry);
                    failed = true;
                }
                break;
            case 'I':
                if (!ParseInt(&p, &option)) {
                    TQprintf("Could not parse command %s\n", entry);
                    failed = true;
                }
                break;
            case 'b': styles |= 0x01; break;
            case 'i': styles |= 0x02; break;
            case 'u': styles |= 0x04; break;
            case 'o': styles |= 0x08; break;
            case 's': styles |= 0x10; break;
            case 'c': styles |= 0x20; break;
            case 'e': styles |= 0x40; break;
            default:
                TQprintf("unrecognized Option in menu parser remainder skipped %s char:%c\n", entry, c);
                failed = true;
                break;
        }
        // A break inside the switch leaves only the switch, so this flag is what ends the option
        // loop.
        if (failed) break;
    }

    Str255 label;
    if (separator) {
        command = 0;
        CtoPstrcpy(label, "-");
    } else {
        label[0] = 0;
        // The entry holds no text of its own; the label is looked up by command number. A missing
        // or empty one becomes a single blank, so the item is still added.
        if (!TQGetMenuString(label, 255, command, 0, 0, 'w') || label[0] == 0) {
            CtoPstrcpy(label, " ");
            if (command <= 1000) TQprintf("Cannnot get MenuItem\n");
        }
    }

    if (!mBar) return;
    if (mItems >= kMaxItems) {
        if (!mFull) TQprintf("Menu lists hold more than %d items; the rest are left out\n", kMaxItems);
        mFull = true;
        return;
    }
    // Checked before the submenu is opened, so a list that names itself leaves no empty submenu in
    // the bar. The range test comes first because the cast to int16_t relies on it.
    if (isSubMenu && subList > 0 && subList <= 0x7FFF && Expanding(static_cast<int16_t>(subList))) {
        TQprintf("Menu list %ld names itself\n", static_cast<long>(subList));
        return;
    }
    ++mItems;
    if (isSubMenu) {
        // A refused submenu was never opened, so it must not be closed either: BuildEndSubMenu is
        // reached only after a successful begin. A list number out of range or nested too deep
        // still gives a submenu, opened and closed with nothing in it.
        if (!mBar->BuildBeginSubMenu(label, command)) return;
        if (mDepth < kMaxListNesting && subList > 0 && subList <= 0x7FFF)
            ParseMenuFromResource(static_cast<int16_t>(subList));
        mBar->BuildEndSubMenu();
    } else if (!mBar->BuildAppendNewItem(label, option, colour, styles, command)) {
        TQprintf("BuildAppendNewItem Fails\n");
    }
}

// Going through the entry text gives the single submenu the same label lookup and checks as one
// read from a list: command 12 and list 905 become "12S905".
void CStringMenuParser::BootStrapParserFromCmdAndStrID(int32_t command, int32_t list) {
    char entry[64];
    std::snprintf(entry, sizeof entry, "%ldS%ld", static_cast<long>(command), static_cast<long>(list));
    ParseEncodedStr(entry);
}

// ---------------------------------------------------------------------------
// Loading and redrawing

void LoadMenuFromRezFile() { LoadMenuFromRezFile(gMenuBar); }

void LoadMenuFromRezFile(CMenuBar* bar) {
    gAccelTable.Clear();
    CAccelParser accels;
    accels.ParseAccelFromResource(kAccelList);
    // The old handle has to be destroyed before it is overwritten. An empty table leaves ghAccel
    // null, which this test allows for on the next load.
    if (ghAccel) DestroyAcceleratorTable(ghAccel);
    ghAccel = gAccelTable.MakeWindowsAccelHandle();
    // The accelerators are reloaded even without a bar; only the menu build is skipped.
    if (!bar) return;
    bar->BuildBegin(0);
    CStringMenuParser parser(bar);
    parser.ParseMenuFromResource(kMenuBarList);
    bar->BuildEnd();
}

void RedrawSharedMenuBars(HMENU menu) {
    if (!menu) return;
    // The desktop's children are the top-level windows. Several can share one menu handle, and
    // Windows does not repaint a bar when its menu changes, so each window showing it has to be
    // told.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (GetMenu(w) == menu) DrawMenuBar(w);
    }
}

// ---------------------------------------------------------------------------
// Adding and removing a top-level menu

int CMenuBar::AddMenuByCmd(int32_t command, int32_t insertValue, int16_t list) {
    // A nonzero position means a menu is already added. The result is 0 in that case too, so
    // callers cannot tell the two apart by it.
    if (mAddedMenuPos != 0) return 0;
    BuildBegin(insertValue);
    CStringMenuParser parser(this);
    parser.BootStrapParserFromCmdAndStrID(command, list);
    BuildEnd();
    RedrawSharedMenuBars(mMenu);
    return 0;
}

int CMenuBar::RemoveMenuByCmd(int32_t command) {
    int result = RemoveMenu();
    // Bars are redrawn only when a menu was really removed; otherwise RemoveMenu's result is just
    // passed on.
    if (result == 0) RedrawSharedMenuBars(mMenu);
    return result;
}
