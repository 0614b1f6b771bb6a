/*
 * Serves the registry calls from a tree of keys and values held in memory and kept in one text
 * file in the Windows folder. A call takes the mutex, loads the tree if needed, resolves its
 * handle to a node and works on that node. A change rewrites the whole file at once, or at the end
 * of the outermost change set when one is open. Handles store names and not pointers to nodes, so
 * they outlive a reload of the tree. A failed write drops the tree, and the next call reads the
 * file again.
 */
#include "platform/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/locations.h"
#include "platform/profile.h"
#include "platform/textconv.h"

namespace {

constexpr const char* kFileName = "QVREG.TXT";
// Longest name of a single path component, not of a whole path. SplitSubKey refuses longer ones,
// and Parse skips a section that has one.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr int kRootCount = 3;
// The position in this list is the root index used by Registry::roots, Handle::root and
// PredefinedRoot, and EnsureLoaded names roots 1 and 2 by number. Reordering it means changing
// those too.
const char* const kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};

// One value of a key. An empty name is the key's default value, written as "@" in the file.
struct Value {
    std::string name;
    DWORD type = REG_NONE;
    // The raw bytes as the caller passed them; for a string this includes the final zero if the
    // caller counted it.
    std::string data;
};

// A node of the tree, owning everything below it. Names keep the spelling they were made with and
// are compared without regard to case.
struct Key {
    std::string name;
    std::vector<std::unique_ptr<Key>> subkeys;  // in case-insensitive name order
    std::vector<Value> values;                  // in the order made

    Key* Find(const std::string& child) const {
        for (const auto& k : subkeys) {
            if (QvEqualNoCase(k->name, child)) return k.get();
        }
        return nullptr;
    }
    // Inserts before the first name that sorts later, which keeps the order RegEnumKeyExA indexes
    // into. It does not look for a duplicate, so callers try Find first. The returned pointer
    // stays good when siblings are added, because the vector holds pointers and the nodes
    // themselves do not move.
    Key* Add(const std::string& child) {
        auto key = std::make_unique<Key>();
        key->name = child;
        auto at = std::find_if(subkeys.begin(), subkeys.end(),
                               [&](const std::unique_ptr<Key>& k) { return QvCompareNoCase(k->name, child) > 0; });
        return subkeys.insert(at, std::move(key))->get();
    }
    // The pointer is into the vector, so it must not be kept across an insertion or removal of
    // values.
    Value* FindValue(const std::string& valueName) {
        for (Value& v : values) {
            if (QvEqualNoCase(v.name, valueName)) return &v;
        }
        return nullptr;
    }
};

// An open key: which root, the names below it, the rights it was opened with.
struct Handle {
    int root = 0;
    // Names from the root down, empty for the root itself. Resolve walks them again on each use.
    std::vector<std::string> path;
    REGSAM access = 0;
};

// The state shared by all calls, guarded by `mutex`. The mutex is not recursive: a function that
// holds it must not call CreateKey, OpenKey or another function that locks it.
struct Registry {
    std::mutex mutex;
    bool loaded = false;
    // The file the tree was read from, which is also where Save writes it. It can differ from
    // FilePath() once the Windows folder has changed.
    std::string path;
    Key roots[kRootCount];
    // The open handles, owned here until RegCloseKey. Membership is what makes an HKEY valid.
    std::set<Handle*> handles;
    int changeSets = 0;  // open change sets (they nest)
    bool unsaved = false;  // changed inside a change set, not yet written
};

Registry& Reg() {
    static Registry registry;
    return registry;
}

// ---- file format ----

std::string Escape(const std::string& s) {
    // Control characters would break the line format, and quotes, brackets and the percent sign
    // have a meaning in it, so each becomes % and two hex digits: a"b is stored as a%22b. A
    // backslash stays as it is; key names cannot contain one, since SplitSubKey cuts paths there.
    std::string out;
    // Unsigned, so that bytes from 0x80 up are not negative, which would pass the test for control
    // characters. They are written unchanged.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '[' || c == ']') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reverse of Escape. False when a percent sign is not followed by two hex digits; `out` then
// holds only the part decoded so far.
bool Unescape(std::string_view s, std::string& out) {
    out.clear();
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" the index 0 + 2 equals the size 2, and
        // the text is refused.
        if (i + 2 >= s.size()) return false;
        int hi = HexDigit(s[i + 1]);
        int lo = HexDigit(s[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

// Writes a key's header and values, then its subkeys, depth first. The header is written even for
// a key without values, or an empty key would be lost at the next load. `path` is already escaped;
// each level adds its own escaped name.
void WriteKey(const Key& key, const std::string& path, std::string& out) {
    out += "[" + path + "]\n";
    for (const Value& v : key.values) {
        out += v.name.empty() ? std::string("@") : "\"" + Escape(v.name) + "\"";
        out += '=';
        size_t firstZero = v.data.find('\0');
        // The short string form drops the final zero, so it is used only when the first zero is
        // the last byte. "ab" with its zero becomes sz:"ab", while "ab" without one goes out as
        // hex(1):61,62 and comes back exactly. The empty test is needed because size() - 1 would
        // wrap to npos and match the failed search.
        if (v.type == REG_SZ && !v.data.empty() && firstZero == v.data.size() - 1) {
            out += "sz:\"" + Escape(v.data.substr(0, v.data.size() - 1)) + "\"";
        } else if (v.type == REG_DWORD && v.data.size() == 4) {
            uint32_t d = 0;
            // The bytes are little-endian, so they are gathered from the last to the first: 01 02
            // 00 00 gives dword:00000201.
            for (int i = 3; i >= 0; --i) d = (d << 8) | static_cast<unsigned char>(v.data[static_cast<size_t>(i)]);
            char buf[16];
            std::snprintf(buf, sizeof buf, "dword:%08x", d);
            out += buf;
        } else {
            // Other types, and strings or numbers that do not fit the short forms, keep their type
            // number and their bytes one by one. Empty data leaves nothing after the colon.
            out += "hex(" + std::to_string(v.type) + "):";
            for (size_t i = 0; i < v.data.size(); ++i) {
                char buf[4];
                std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", static_cast<unsigned char>(v.data[i]));
                out += buf;
            }
        }
        out += '\n';
    }
    for (const auto& sub : key.subkeys) WriteKey(*sub, path + "\\" + Escape(sub->name), out);
}

std::string Serialize(const Registry& reg) {
    std::string out = "QVREG 1\n";
    for (int r = 0; r < kRootCount; ++r) WriteKey(reg.roots[r], kRootNames[r], out);
    return out;
}

// Reads one line written by WriteKey. On false `value` may be partly filled, and Parse throws it
// away.
bool ParseValueLine(std::string_view line, Value& value) {
    size_t i = 0;
    if (line.empty()) return false;
    if (line[0] == '@') {
        value.name.clear();
        i = 1;
    } else if (line[0] == '"') {
        // Escape leaves no bare quote inside a name, so the first one found closes it.
        size_t close = line.find('"', 1);
        if (close == std::string_view::npos || !Unescape(line.substr(1, close - 1), value.name)) return false;
        i = close + 1;
    } else {
        return false;
    }
    if (i >= line.size() || line[i] != '=') return false;
    std::string_view data = line.substr(i + 1);
    // The length test keeps the opening quote from also counting as the closing one, as in a line
    // cut off after sz:". The text is what remains without the four characters in front and the
    // quote behind: 7 - 5 = 2 characters for sz:"ab".
    if (data.substr(0, 4) == "sz:\"" && data.size() >= 5 && data.back() == '"') {
        value.type = REG_SZ;
        if (!Unescape(data.substr(4, data.size() - 5), value.data)) return false;
        // Puts back the final zero that WriteKey left out.
        value.data += '\0';
        return true;
    }
    // Six characters of prefix and exactly eight hex digits.
    if (data.substr(0, 6) == "dword:" && data.size() == 14) {
        uint32_t d = 0;
        for (char c : data.substr(6)) {
            int h = HexDigit(c);
            if (h < 0) return false;
            d = (d << 4) | static_cast<uint32_t>(h);
        }
        value.type = REG_DWORD;
        value.data.assign(4, '\0');
        // Stores the lowest byte first, whatever the byte order of the machine: 00000201 becomes
        // 01 02 00 00.
        for (size_t k = 0; k < 4; ++k) value.data[k] = static_cast<char>((d >> (8 * k)) & 0xFF);
        return true;
    }
    if (data.substr(0, 4) == "hex(") {
        size_t close = data.find(')');
        if (close == std::string_view::npos || close + 1 >= data.size() || data[close + 1] != ':') return false;
        std::string typeText(data.substr(4, close - 4));
        // Checked before std::stoul, which throws when there are no digits to convert. Ten digits
        // are enough for the largest DWORD, 4294967295.
        if (typeText.empty() || typeText.find_first_not_of("0123456789") != std::string::npos || typeText.size() > 10)
            return false;
        value.type = static_cast<DWORD>(std::stoul(typeText));
        value.data.clear();
        std::string_view bytes = data.substr(close + 2);
        // Takes two digits, then a comma if more follows: for "01,ff" `k` goes 0, 2, 3, 5. No
        // bytes at all is valid and gives empty data.
        for (size_t k = 0; k < bytes.size();) {
            if (k + 2 > bytes.size()) return false;
            int hi = HexDigit(bytes[k]);
            int lo = HexDigit(bytes[k + 1]);
            if (hi < 0 || lo < 0) return false;
            value.data += static_cast<char>(hi * 16 + lo);
            k += 2;
            if (k < bytes.size()) {
                if (bytes[k] != ',') return false;
                ++k;
            }
        }
        return true;
    }
    return false;
}

// Adds the file's content to a tree the caller has emptied. A line that cannot be read is skipped
// and the rest still loads.
void Parse(Registry& reg, const std::string& text) {
    Key* current = nullptr;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('\n', i);
        if (j == std::string::npos) j = text.size();
        std::string_view line(text.data() + i, j - i);
        i = j + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line == "QVREG 1") continue;
        if (line.front() == '[' && line.back() == ']') {
            // Cleared before the header is checked, so the values under a rejected header are
            // dropped and not added to the key before it.
            current = nullptr;
            std::string_view inner = line.substr(1, line.size() - 2);
            std::vector<std::string> parts;
            size_t a = 0;
            bool ok = true;
            // The <= lets the loop see an empty part at the end, so headers such as "[]" or one
            // ending in a backslash are rejected.
            while (a <= inner.size() && ok) {
                size_t b = inner.find('\\', a);
                if (b == std::string_view::npos) b = inner.size();
                std::string part;
                ok = Unescape(inner.substr(a, b - a), part) && !part.empty() && part.size() <= kMaxKeyName;
                parts.push_back(part);
                a = b + 1;
            }
            if (!ok || parts.empty()) continue;
            int root = -1;
            for (int r = 0; r < kRootCount; ++r) {
                // Root names must match exactly, unlike the key names below them.
                if (parts[0] == kRootNames[r]) root = r;
            }
            if (root < 0) continue;
            Key* key = &reg.roots[root];
            for (size_t k = 1; k < parts.size(); ++k) {
                Key* next = key->Find(parts[k]);
                // Makes missing levels on the way, so a key does not depend on its parent having a
                // section of its own. A section that appears twice adds to the same key.
                key = next ? next : key->Add(parts[k]);
            }
            current = key;
            continue;
        }
        Value value;
        if (current && ParseValueLine(line, value)) {
            // For a name that appears twice in a key the later line wins, in the place of the
            // first.
            if (Value* existing = current->FindValue(value.name)) *existing = std::move(value);
            else current->values.push_back(std::move(value));
        }
    }
}

// Empty when there is no Windows folder. The tree then lives in memory only, and Save reports
// ERROR_CANTWRITE.
std::string FilePath() {
    std::string folder = QvWindowsFolder();
    return folder.empty() ? "" : folder + "/" + kFileName;
}

// Reads the file on first use, after a failed save or a reload, and when the Windows folder has
// changed since. The old nodes are destroyed, so no Key pointer may be held across this call.
void EnsureLoaded(Registry& reg) {
    std::string path = FilePath();
    if (reg.loaded && path == reg.path) return;
    for (Key& root : reg.roots) {
        root.subkeys.clear();
        root.values.clear();
    }
    reg.path = path;
    // Set even if the file turns out to be missing: the registry then starts empty and the first
    // successful Save makes the file.
    reg.loaded = true;
    if (!path.empty()) {
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            std::string text;
            char buf[8192];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            std::fclose(f);
            Parse(reg, text);
        }
    }
    // The keys every Windows registry has.
    if (!reg.roots[2].Find("SOFTWARE")) reg.roots[2].Add("SOFTWARE");
    // Added in memory only; they reach the file with the next save.
    if (!reg.roots[1].Find("Software")) reg.roots[1].Add("Software");
}

// Writes the tree; on failure the in-memory tree is dropped so that it stays what
// the file holds.
LONG Save(Registry& reg) {
    // Cleared whether or not the write succeeds, since after a failure the changed tree is dropped
    // and there is nothing left to save.
    reg.unsaved = false;
    if (reg.path.empty() || !QvWriteFileAtomic(reg.path, Serialize(reg), 0600)) {
        reg.loaded = false;
        return static_cast<LONG>(ERROR_CANTWRITE);
    }
    return static_cast<LONG>(ERROR_SUCCESS);
}

// After a change to the tree: written at once, or at the end of the change set.
LONG Changed(Registry& reg) {
    // Success here means only that the change is in memory. A failing write shows up later, in the
    // result of QvRegistryEndChanges.
    if (reg.changeSets > 0) {
        reg.unsaved = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    return Save(reg);
}

// Gives the index of a predefined root, or -1 for any other key. The order must be that of
// kRootNames.
int PredefinedRoot(HKEY key) {
    for (int r = 0; r < kRootCount; ++r) {
        HKEY predefined = r == 0 ? HKEY_CLASSES_ROOT : r == 1 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        if (key == predefined) return r;
    }
    return -1;
}

// Resolves a key handle to its node. Sets `error` when it fails.
Key* Resolve(Registry& reg, HKEY key, Handle& info, LONG& error) {
    int root = PredefinedRoot(key);
    if (root >= 0) {
        info.root = root;
        info.path.clear();
        info.access = KEY_ALL_ACCESS;
        return &reg.roots[root];
    }
    Handle* handle = reinterpret_cast<Handle*>(key);
    // The pointer is looked up before it is followed, so a closed or made-up handle gives an error
    // and is not read.
    if (!key || reg.handles.count(handle) == 0) {
        error = static_cast<LONG>(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    info = *handle;
    Key* node = &reg.roots[handle->root];
    for (const std::string& name : handle->path) {
        // Looked up by name each time: a handle to a deleted key gives ERROR_KEY_DELETED, and
        // works again if a key of that name is made anew.
        node = node->Find(name);
        if (!node) {
            error = static_cast<LONG>(ERROR_KEY_DELETED);
            return nullptr;
        }
    }
    return node;
}

// Cuts a path at its backslashes. A null or empty path gives no names, which means the key itself.
// A leading backslash is an error, but doubled or trailing ones are passed over: "a\\b\" gives "a"
// and "b".
LONG SplitSubKey(LPCSTR subKey, std::vector<std::string>& parts) {
    parts.clear();
    if (!subKey || !*subKey) return static_cast<LONG>(ERROR_SUCCESS);
    if (subKey[0] == '\\') return static_cast<LONG>(ERROR_BAD_PATHNAME);
    std::string_view s(subKey);
    size_t a = 0;
    while (a <= s.size()) {
        size_t b = s.find('\\', a);
        if (b == std::string_view::npos) b = s.size();
        if (b > a) {
            if (b - a > kMaxKeyName) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
            parts.emplace_back(s.substr(a, b - a));
        }
        a = b + 1;
    }
    return static_cast<LONG>(ERROR_SUCCESS);
}

// The new handle's path is the base handle's path followed by `names`. The set owns the object
// until RegCloseKey deletes it.
HKEY NewHandle(Registry& reg, const Handle& base, const std::vector<std::string>& names, REGSAM access) {
    auto* h = new Handle{base.root, base.path, access};
    h->path.insert(h->path.end(), names.begin(), names.end());
    reg.handles.insert(h);
    return reinterpret_cast<HKEY>(h);
}

// Opens (or with `create` makes) the key; `names` receive the stored spellings.
LONG Walk(Key* from, std::vector<std::string>& names, bool create, Key*& result, bool& created) {
    // `names` are rewritten while walking, so after a failure some may already have the stored
    // spelling. `result` is set only on success.
    created = false;
    Key* node = from;
    for (std::string& name : names) {
        Key* next = node->Find(name);
        if (!next) {
            if (!create) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
            next = node->Add(name);
            created = true;
        }
        name = next->name;
        node = next;
    }
    result = node;
    return static_cast<LONG>(ERROR_SUCCESS);
}

// The key a handle names, when the handle carries the access asked for (none:
// any); null with the error otherwise.
Key* Use(Registry& reg, HKEY key, REGSAM need, Handle& info, LONG& error) {
    EnsureLoaded(reg);
    Key* node = Resolve(reg, key, info, error);
    // One matching bit of `need` is enough. Predefined roots carry KEY_ALL_ACCESS and pass.
    if (node && need && !(info.access & need)) {
        error = static_cast<LONG>(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return node;
}

// The key below which a subkey path is looked for, and the path's names.
LONG Start(Registry& reg, HKEY key, LPCSTR subKey, Handle& info, Key*& parent, std::vector<std::string>& names) {
    LONG error = 0;
    // Asks for no right, because opening a subkey needs none here; CreateKey checks
    // KEY_CREATE_SUB_KEY itself when it has to add something.
    parent = Use(reg, key, 0, info, error);
    if (!parent) return error;
    return SplitSubKey(subKey, names);
}

LONG CreateKey(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result, LPDWORD disposition) {
    if (!result) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    Key* parent = nullptr;
    std::vector<std::string> names;
    if (LONG e = Start(reg, key, subKey, info, parent, names)) return e;
    Key* node = nullptr;
    bool created = false;
    // Tried first without creating, on a copy of the names, so that an existing key opens without
    // the right to create and a refusal leaves the tree untouched.
    std::vector<std::string> probe = names;
    if (Walk(parent, probe, false, node, created) != 0) {
        if (!(info.access & KEY_CREATE_SUB_KEY)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        Walk(parent, names, true, node, created);
        // On a failed write no handle is made and `result` is not set.
        if (LONG e = Changed(reg)) return e;
    } else {
        names = probe;
    }
    *result = NewHandle(reg, info, names, desired);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG OpenKey(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result) {
    if (!result) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    Key* parent = nullptr;
    std::vector<std::string> names;
    if (LONG e = Start(reg, key, subKey, info, parent, names)) return e;
    Key* node = nullptr;
    bool created = false;
    if (LONG e = Walk(parent, names, false, node, created)) return e;
    *result = NewHandle(reg, info, names, desired);
    return static_cast<LONG>(ERROR_SUCCESS);
}

// Gives data out by the size protocol of the query calls. Without a buffer only the size is
// reported; with one that is too small nothing is copied and `size` receives the number of bytes
// needed.
LONG CopyOut(const std::string& data, LPBYTE out, LPDWORD size) {
    DWORD needed = static_cast<DWORD>(data.size());
    if (out) {
        if (!size) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
        if (*size < needed) {
            *size = needed;
            return static_cast<LONG>(ERROR_MORE_DATA);
        }
        if (needed) std::memcpy(out, data.data(), needed);
    }
    if (size) *size = needed;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG CopyName(const std::string& name, LPSTR out, LPDWORD size) {
    if (!out || !size) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // On entry `size` counts room for the final zero, on return it does not: "Software" needs at
    // least 9 and gives 8. When the name does not fit, `size` is left as it was.
    if (name.size() >= *size) return static_cast<LONG>(ERROR_MORE_DATA);
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    *size = static_cast<DWORD>(name.size());
    return static_cast<LONG>(ERROR_SUCCESS);
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM desired,
                     LPVOID securityAttributes, PHKEY result, LPDWORD disposition) {
    // The class, options and security attributes are not used.
    return CreateKey(key, subKey, desired, result, disposition);
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
    return OpenKey(key, subKey, desired, result);
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return CreateKey(key, subKey, KEY_ALL_ACCESS, result, nullptr);
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) { return OpenKey(key, subKey, KEY_ALL_ACCESS, result); }

LONG RegCloseKey(HKEY key) {
    if (PredefinedRoot(key) >= 0) return static_cast<LONG>(ERROR_SUCCESS);
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle* handle = reinterpret_cast<Handle*>(key);
    // Erasing from the set is also the validity test, so closing a handle twice gives an error and
    // not a second delete.
    if (!key || reg.handles.erase(handle) == 0) return static_cast<LONG>(ERROR_INVALID_HANDLE);
    delete handle;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    if (!data && dataSize) return static_cast<LONG>(ERROR_NOACCESS);
    std::string name = valueName ? valueName : "";
    if (name.size() > kMaxValueName) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    LONG error = 0;
    Key* node = Use(reg, key, KEY_SET_VALUE, info, error);
    if (!node) return error;
    std::string bytes(reinterpret_cast<const char*>(data), dataSize);
    if (Value* v = node->FindValue(name)) {
        // The same type and bytes cost no file write. The name keeps its first spelling in any
        // case.
        if (v->type == type && v->data == bytes) return static_cast<LONG>(ERROR_SUCCESS);  // nothing to write
        v->type = type;
        v->data = std::move(bytes);
    } else {
        node->values.push_back(Value{name, type, std::move(bytes)});
    }
    return Changed(reg);
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    std::string name = valueName ? valueName : "";
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    LONG error = 0;
    Key* node = Use(reg, key, KEY_QUERY_VALUE, info, error);
    if (!node) return error;
    Value* v = node->FindValue(name);
    if (!v) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // Set before the data is copied, so the caller learns the type even when the buffer is too
    // small.
    if (type) *type = v->type;
    return CopyOut(v->data, data, dataSize);
}

// Sets the default value of a subkey, making the key if needed. It takes no lock itself, because
// the calls it is built from each take the mutex.
LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD) {
    if (type != REG_SZ || !data) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    HKEY target = nullptr;
    if (LONG e = CreateKey(key, subKey, KEY_SET_VALUE, &target, nullptr)) return e;
    // The length is measured here, with the final zero, and the caller's size is ignored.
    LONG result = RegSetValueExA(target, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                                 static_cast<DWORD>(std::strlen(data) + 1));
    RegCloseKey(target);
    return result;
}

LONG RegQueryValueA(HKEY key, LPCSTR subKey, LPSTR data, PLONG dataSize) {
    HKEY target = nullptr;
    if (LONG e = OpenKey(key, subKey, KEY_QUERY_VALUE, &target)) return e;
    DWORD size = dataSize ? static_cast<DWORD>(*dataSize) : 0;
    LONG result = RegQueryValueExA(target, nullptr, nullptr, nullptr, reinterpret_cast<LPBYTE>(data),
                                   dataSize ? &size : nullptr);
    RegCloseKey(target);
    if (result == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
        // A key without a default value reads as an empty string.
        if (data && dataSize && *dataSize > 0) data[0] = '\0';
        // The size of an empty string, its final zero.
        size = 1;
        result = static_cast<LONG>(ERROR_SUCCESS);
    }
    if (dataSize) *dataSize = static_cast<LONG>(size);
    return result;
}

// Deletes a key that has no subkeys, along with its values. An empty path deletes the key the
// handle itself names. No access right is asked for.
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    if (!subKey) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    LONG error = 0;
    Key* node = Use(reg, key, 0, info, error);
    if (!node) return error;
    std::vector<std::string> names;
    if (LONG e = SplitSubKey(subKey, names)) return e;
    std::vector<std::string> full = info.path;
    full.insert(full.end(), names.begin(), names.end());
    if (full.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);  // a root key
    // Nodes have no link to their parent, so the parent is found again from the root by the full
    // path without its last name.
    Key* parent = &reg.roots[info.root];
    for (size_t i = 0; i + 1 < full.size(); ++i) {
        parent = parent->Find(full[i]);
        if (!parent) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    }
    Key* target = parent->Find(full.back());
    if (!target) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    // Subkeys must be deleted first, from the deepest up.
    if (!target->subkeys.empty()) return static_cast<LONG>(ERROR_ACCESS_DENIED);
    parent->subkeys.erase(std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                                       [&](const std::unique_ptr<Key>& k) { return k.get() == target; }));
    return Changed(reg);
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName) {
    std::string name = valueName ? valueName : "";
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    LONG error = 0;
    Key* node = Use(reg, key, KEY_SET_VALUE, info, error);
    if (!node) return error;
    auto it = std::find_if(node->values.begin(), node->values.end(),
                           [&](const Value& v) { return QvEqualNoCase(v.name, name); });
    if (it == node->values.end()) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    node->values.erase(it);
    return Changed(reg);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                   LPVOID) {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    LONG error = 0;
    Key* node = Use(reg, key, KEY_ENUMERATE_SUB_KEYS, info, error);
    if (!node) return error;
    // The index counts in name order and shifts when a key is added or deleted, so a caller that
    // deletes as it goes should ask for index 0 again.
    if (index >= node->subkeys.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    if (LONG e = CopyName(node->subkeys[index]->name, name, nameSize)) return e;
    // Classes are not stored, so each key reports an empty one.
    if (keyClass && classSize && *classSize > 0) keyClass[0] = '\0';
    if (classSize) *classSize = 0;
    return static_cast<LONG>(ERROR_SUCCESS);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type, LPBYTE data,
                   LPDWORD dataSize) {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    Handle info;
    LONG error = 0;
    Key* node = Use(reg, key, KEY_QUERY_VALUE, info, error);
    if (!node) return error;
    // Values are indexed in the order they were made, not by name.
    if (index >= node->values.size()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
    const Value& v = node->values[index];
    if (LONG e = CopyName(v.name, valueName, valueNameSize)) return e;
    if (type) *type = v.type;
    return CopyOut(v.data, data, dataSize);
}

void QvRegistryReload() {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // The file is read again at the next use. Changes of an open change set that were not yet
    // written are dropped, but the set stays open and handles stay usable.
    reg.loaded = false;
    reg.unsaved = false;
}

std::string QvRegistryPath() { return FilePath(); }

void QvRegistryBeginChanges() {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Each call needs its own QvRegistryEndChanges; until the last one, changes stay in memory.
    ++reg.changeSets;
}

LONG QvRegistryEndChanges() {
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (reg.changeSets == 0) return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    // Only the outermost end writes, and only if something changed: with two sets open the first
    // end takes the count from 2 to 1 and returns.
    if (--reg.changeSets > 0 || !reg.unsaved) return static_cast<LONG>(ERROR_SUCCESS);
    // Changes made before a change of the Windows folder belong to the old file.
    if (!reg.loaded || reg.path != FilePath()) {
        reg.unsaved = false;
        reg.loaded = false;
        return static_cast<LONG>(ERROR_CANTWRITE);
    }
    return Save(reg);
}

QvRegistryChangeSet::QvRegistryChangeSet() { QvRegistryBeginChanges(); }

// Closes the set if End was not called. The result is lost here, so a caller that must know
// whether the write succeeded calls End.
QvRegistryChangeSet::~QvRegistryChangeSet() {
    if (!mEnded) QvRegistryEndChanges();
}

LONG QvRegistryChangeSet::End() {
    if (mEnded) return static_cast<LONG>(ERROR_SUCCESS);
    // Set before closing, so that neither a second End nor the destructor lowers the shared count
    // again.
    mEnded = true;
    return QvRegistryEndChanges();
}
