/*
 * Reads and writes settings files made of [section] headers and key=value lines. Each call
 * resolves the file name, then loads the whole file under one mutex into a list of classified
 * lines; there is no cache. Readers search that list after releasing the lock and treat a file
 * that cannot be loaded as empty. The writer keeps the lock from load to save, edits the list,
 * replaces the file in one step and raises a generation counter. Lines it does not change keep
 * their text, so comments and unknown lines survive a write.
 */
#include "platform/profile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/asciitext.h"
#include "platform/atomicfile.h"
#include "platform/errors.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "platform/textconv.h"

namespace {

// Serializes reads and writes of the files (a read never sees a write half done,
// two writers never lose each other's change). Never held while resolving a path.
std::mutex gMutex;
// Raised after each successful save, so a caller can compare numbers to learn whether settings it
// holds may be stale. Changes made to a file by other means do not show here.
std::atomic<unsigned> gGeneration{0};

// Other covers blank lines and text that has no "=".
enum class LineKind { Other, Section, Comment, Key };

// Only text is written back to the file; name and value are parsed copies for lookup, so changing
// them alone would not be saved.
struct Line {
    std::string text;  // as in the file, without its line end
    LineKind kind = LineKind::Other;
    std::string name;   // section or key name, trimmed
    std::string value;  // key value, trimmed (quotes kept)
};

std::string Trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && QvIsBlank(s[b])) ++b;
    while (e > b && QvIsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Splits at the first "=", so " Key = a=b " gives the name "Key" and the value "a=b". The header
// and comment tests come first, which keeps ";a=b" from being read as a key.
Line Classify(std::string text) {
    Line line;
    line.text = std::move(text);
    std::string trimmed = Trim(line.text);
    if (!trimmed.empty() && trimmed[0] == '[') {
        size_t close = trimmed.find(']');
        line.kind = LineKind::Section;
        // Text after the "]" is ignored: "[ Main ] x" is named "Main". Without a "]" the rest of
        // the line is the name.
        line.name = Trim(std::string_view(trimmed).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else if (!trimmed.empty() && trimmed[0] == ';') {
        line.kind = LineKind::Comment;
    } else if (size_t eq = trimmed.find('='); eq != std::string::npos) {
        line.kind = LineKind::Key;
        line.name = Trim(std::string_view(trimmed).substr(0, eq));
        line.value = Trim(std::string_view(trimmed).substr(eq + 1));
    }
    return line;
}

// Removes one pair of matching quotes, single or double. A lone quote or a mismatched pair stays
// as it is.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Reads and splits the file. A missing file is an empty one; false on other errors,
// and for a file larger than any settings file (EFBIG: read as empty, never written).
bool Load(const std::string& path, std::vector<Line>& lines) {
    lines.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    // ENOTDIR, where part of the path is not a folder, counts as missing just like ENOENT.
    if (!f) return errno == ENOENT || errno == ENOTDIR;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || st.st_size > static_cast<off_t>(kQvProfileMaxSize)) {
        std::fclose(f);
        errno = EFBIG;
        return false;
    }
    std::string data;
    char buf[8192];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() <= kQvProfileMaxSize) data.append(buf, n);
    bool ok = !std::ferror(f) && data.size() <= kQvProfileMaxSize;  // it may grow while read
    if (!ok) errno = EFBIG;
    std::fclose(f);
    if (!ok) return false;
    size_t i = 0;
    while (i < data.size()) {
        size_t j = data.find('\n', i);
        // A last line without a line feed still counts, and a final line feed adds no empty line:
        // "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
        size_t end = j == std::string::npos ? data.size() : j;
        size_t textEnd = end;
        if (textEnd > i && data[textEnd - 1] == '\r') --textEnd;
        lines.push_back(Classify(data.substr(i, textEnd - i)));
        i = end + 1;
    }
    return true;
}

// Index range [first, end) of the lines of the first section named `section`
// (first is the header); false when there is none.
bool FindSection(const std::vector<Line>& lines, const char* section, size_t& first, size_t& end) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == LineKind::Section && QvEqualNoCase(lines[i].name, section)) {
            first = i;
            end = i + 1;
            while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
            return true;
        }
    }
    return false;
}

// The first matching key in the first matching section wins; later duplicates are not seen. The
// pointer refers into `lines` and is valid only while that vector is unchanged.
const Line* FindKey(const std::vector<Line>& lines, const char* section, const char* key) {
    size_t first, end;
    if (!FindSection(lines, section, first, end)) return nullptr;
    for (size_t i = first + 1; i < end; ++i) {
        if (lines[i].kind == LineKind::Key && QvEqualNoCase(lines[i].name, key)) return &lines[i];
    }
    return nullptr;
}

// Returns the length without the zero and cuts text that does not fit: "printer" into 4 bytes
// gives "pri" and 3. The size must be at least 1, or size - 1 would wrap around; the callers
// reject 0 beforehand.
DWORD CopyString(const std::string& text, LPSTR buffer, DWORD size) {
    if (text.size() < size) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return static_cast<DWORD>(text.size());
    }
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = '\0';
    return size - 1;
}

// Copies a list of zero-terminated items ending in a second zero.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buffer, DWORD size) {
    std::string joined;
    for (const std::string& item : items) {
        joined += item;
        joined += '\0';
    }
    // One more byte is needed for the closing zero. "a" and "bc" join to 5 bytes, so they need a
    // buffer of 6 and the result is 5.
    if (joined.size() + 1 <= size) {
        std::memcpy(buffer, joined.data(), joined.size());
        buffer[joined.size()] = '\0';
        // An empty list has no item zero, so the second zero is added here if there is room.
        if (joined.empty() && size > 1) buffer[1] = '\0';
        return static_cast<DWORD>(joined.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    // Cuts the list but still ends it with two zeros. With 4 bytes for "a" and "bc", only "a" and
    // its zero are copied and the result is 2.
    std::memcpy(buffer, joined.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

// Ends each line with CR LF, so a file that used bare line feeds is converted as a whole by its
// first save.
std::string Serialize(const std::vector<Line>& lines) {
    std::string out;
    for (const Line& line : lines) {
        out += line.text;
        out += "\r\n";
    }
    return out;
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// A name that reads back as itself: no line break, no blank at either end, and for
// a section no "]" (it would end the header early); a key may not contain "=" nor
// start as a section header or a comment does.
bool ForgesLines(const char* name, bool isKey) {
    // A null key is allowed through, because the writer takes it as a request to delete the
    // section.
    if (!name) return false;
    const size_t len = std::strlen(name);
    if (HasLineBreak(name)) return true;
    if (len && (QvIsBlank(name[0]) || QvIsBlank(name[len - 1]))) return true;
    if (!isKey) return std::strchr(name, ']') != nullptr;
    // An empty key is refused, while an empty section name passes the test above.
    return len == 0 || name[0] == '[' || name[0] == ';' || std::strchr(name, '=') != nullptr;
}

}  // namespace

unsigned QvProfileGeneration() { return gGeneration.load(); }

bool QvProfilePath(LPCSTR fileName, std::string& nativePath) {
    if (!fileName || !*fileName) return false;
    if (std::strpbrk(fileName, "\\/:") == nullptr) {
        // A bare name: a file in the Windows folder, its name matched case-insensitively.
        std::string name = fileName;
        // These would name a folder, not a file in it.
        if (name == "." || name == "..") return false;
        std::string utf8;
        if (!QvToUtf8Checked(name, utf8)) return false;
        std::string folder = QvWindowsFolder();
        if (folder.empty()) return false;
        nativePath = folder + "/" + utf8;
        struct stat st {};
        // The exact spelling wins, and lstat lets even a dangling link count as present. If no
        // other spelling is found either, the path stays as asked, so a write can create the file.
        if (lstat(nativePath.c_str(), &st) != 0) {
            std::string found = QvFindNameNoCase(folder, utf8);
            if (!found.empty()) nativePath = folder + "/" + found;
        }
        return true;
    }
    return QvPathToNative(fileName, nativePath);
}

// A null section lists the section names, a null key lists the keys of the section, and otherwise
// one value is returned. The result is the number of characters stored, without the final zero.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
    if (!buffer || size == 0) return 0;
    std::vector<Line> lines;
    std::string path;
    // The path is resolved before the lock is taken, as in the writer: resolving may read settings
    // through these functions, and gMutex is not recursive.
    if (QvProfilePath(fileName, path)) {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!Load(path, lines)) lines.clear();
    }
    if (!section) {
        std::vector<std::string> names;
        for (const Line& line : lines) {
            if (line.kind != LineKind::Section) continue;
            bool seen = false;
            // Names that differ only in case are listed once, in the spelling met first.
            for (const std::string& n : names) seen = seen || QvEqualNoCase(n, line.name);
            if (!seen) names.push_back(line.name);
        }
        return CopyList(names, buffer, size);
    }
    if (!key) {
        std::vector<std::string> names;
        size_t first, end;
        if (FindSection(lines, section, first, end)) {
            for (size_t i = first + 1; i < end; ++i) {
                if (lines[i].kind != LineKind::Key) continue;
                bool seen = false;
                for (const std::string& n : names) seen = seen || QvEqualNoCase(n, lines[i].name);
                if (!seen) names.push_back(lines[i].name);
            }
        }
        return CopyList(names, buffer, size);
    }
    if (const Line* line = FindKey(lines, section, key)) return CopyString(Unquote(line->value), buffer, size);
    // The default loses its trailing blanks, as on Windows.
    std::string def = defaultValue ? defaultValue : "";
    while (!def.empty() && QvIsBlank(def.back())) def.pop_back();
    return CopyString(def, buffer, size);
}

// Parses as far as the digits go: "0x1F" gives 31, and "-12px" gives 12 negated, which is
// 4294967284 as a UINT. A missing or empty value gives the default, but text that does not start
// with a number gives 0.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) {
    if (!section || !key) return static_cast<UINT>(defaultValue);
    std::vector<Line> lines;
    std::string path;
    if (QvProfilePath(fileName, path)) {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!Load(path, lines)) lines.clear();
    }
    const Line* line = FindKey(lines, section, key);
    if (!line) return static_cast<UINT>(defaultValue);
    std::string value = Unquote(line->value);
    if (value.empty()) return static_cast<UINT>(defaultValue);
    size_t i = 0;
    while (i < value.size() && QvIsBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    UINT base = 10;
    if (i + 1 < value.size() && value[i] == '0' && (value[i + 1] == 'x' || value[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    UINT result = 0;
    for (; i < value.size(); ++i) {
        char c = value[i];
        UINT digit;
        if (c >= '0' && c <= '9') digit = static_cast<UINT>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<UINT>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<UINT>(c - 'A' + 10);
        else break;
        // Unsigned arithmetic, so a number that is too large wraps instead of failing.
        result = result * base + digit;
    }
    return negative ? 0u - result : result;
}

// Returns the section's lines as a list, leaving out comments and blank lines. Unlike the single
// value read, it keeps the quotes around values.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR fileName) {
    if (!buffer || size == 0) return 0;
    std::vector<Line> lines;
    std::string path;
    if (section && QvProfilePath(fileName, path)) {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!Load(path, lines)) lines.clear();
    }
    std::vector<std::string> items;
    size_t first, end;
    if (section && FindSection(lines, section, first, end)) {
        for (size_t i = first + 1; i < end; ++i) {
            // Rebuilt from the parsed parts, so "Key = a" is returned as "Key=a".
            if (lines[i].kind == LineKind::Key) items.push_back(lines[i].name + "=" + lines[i].value);
            else if (lines[i].kind == LineKind::Other && !Trim(lines[i].text).empty()) items.push_back(Trim(lines[i].text));
        }
    }
    return CopyList(items, buffer, size);
}

// A null key deletes the section, a null value deletes the key, and otherwise the value is set.
// The whole file is rewritten for a change.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    // A name or value that would write extra lines or read back as another name (a
    // forged section, key or comment) is refused.
    if (!section || ForgesLines(section, false) || ForgesLines(key, true) || HasLineBreak(value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The path is resolved before the lock is taken: resolving reads the drive map,
    // which is itself read through these functions.
    std::string path;
    if (!QvProfilePath(fileName, path)) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    std::vector<Line> lines;
    // Unlike the readers, the writer stops here: going on with an empty list would replace the
    // existing settings with the new key alone.
    if (!Load(path, lines)) {
        QvSetLastErrorFromErrno();
        return FALSE;
    }
    bool changed = false;
    size_t first, end;
    if (!key) {
        // Delete every section of that name.
        while (FindSection(lines, section, first, end)) {
            // Erasing moves the later lines, so the search starts again from the top for each
            // section of that name.
            lines.erase(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(end));
            changed = true;
        }
    } else if (!value) {
        if (FindSection(lines, section, first, end)) {
            // Runs backwards so that erasing a line does not shift those still to be checked. With
            // the header at 2 and end at 5 it visits 4, then 3. All duplicates of the key go, so
            // that none of them comes to light afterwards.
            for (size_t i = end; i-- > first + 1;) {
                if (lines[i].kind == LineKind::Key && QvEqualNoCase(lines[i].name, key)) {
                    lines.erase(lines.begin() + static_cast<long>(i));
                    changed = true;
                }
            }
        }
    } else {
        std::string keyName = Trim(key);
        // Set even when the value stays the same, so such a call still saves and raises the
        // generation.
        changed = true;
        if (FindSection(lines, section, first, end)) {
            bool done = false;
            for (size_t i = first + 1; i < end && !done; ++i) {
                if (lines[i].kind == LineKind::Key && QvEqualNoCase(lines[i].name, keyName)) {
                    // Keeps the key's spelling from the file, but the blanks around "=" are lost.
                    // Only the first match is replaced, the one FindKey reads.
                    lines[i] = Classify(lines[i].name + "=" + value);
                    done = true;
                }
            }
            if (!done) {
                // Steps back over blank lines so the new key joins the others and the gap before
                // the next header remains. With the header at 0, a key at 1, a blank line at 2 and
                // end at 3, the key is inserted at 2.
                size_t at = end;
                while (at > first + 1 && Trim(lines[at - 1].text).empty()) --at;
                lines.insert(lines.begin() + static_cast<long>(at), Classify(keyName + "=" + value));
            }
        } else {
            // Separates the new section from the text before it, unless the file is empty or
            // already ends in a blank line.
            if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(Classify(""));
            lines.push_back(Classify("[" + std::string(section) + "]"));
            lines.push_back(Classify(keyName + "=" + value));
        }
    }
    // Deleting something that is not there succeeds without touching the file or the generation.
    if (!changed) return TRUE;
    // Still under the lock taken before loading, so no other call of this function can save in
    // between and have its change overwritten.
    if (!QvWriteFileAtomic(path, Serialize(lines))) {
        QvSetLastErrorFromErrno();
        return FALSE;
    }
    gGeneration.fetch_add(1);
    return TRUE;
}
