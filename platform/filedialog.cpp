// The open and save dialogs of the dialog manager.
#include "platform/filedialog.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialogpaths.h"
#include "platform/edit.h"
#include "platform/listbox.h"
#include "platform/locations.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/printdlg.h"
#include "platform/textconv.h"
#include "platform/winuser.h"

namespace {

// One row of the file list. A folder keeps its stat size here, but DrawEntry leaves that column
// blank for it.
struct Entry {
    // This spelling goes into the name field and to the caller, while `native` is the one joined
    // to the folder for file system calls. Mixing them breaks names outside ASCII.
    std::string name;    // system charset, shown
    std::string native;  // UTF-8 name in the folder
    bool folder = false;
    long long size = 0;
    time_t modified = 0;
};

// The dialog's state for one call. It lives on Run's stack and reaches FileDialogProc through
// DWLP_USER, which works because DialogBoxParamA returns after the dialog has ended.
struct FileDialog {
    // The caller's structure, borrowed and not freed here. Answer writes the choice into it.
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    bool several = false;
    std::string folder;                                        // native, no trailing slash but "/"
    std::vector<std::pair<std::string, std::string>> filters;  // label, patterns
    // Zero-based index into `filters`, while the caller's nFilterIndex is 1-based. Run converts in
    // both directions.
    int filter = 0;
    std::string typedPattern;  // a pattern typed into the name field, until the type changes
    // The list box rows carry indexes into this vector as item data, so a new ReadFolder must be
    // followed by FillList before a row is looked up again.
    std::vector<Entry> entries;
    // Full paths, one for each row of the folder line: for "/home/ann" they are "/", "/home" and
    // "/home/ann". A row number indexes this vector directly.
    std::vector<std::string> line;  // the folder line's folders, root first
};

using namespace qvdlg;

// What a name typed into the name field names (see qvdlg::Resolve).
std::string Resolve(const FileDialog& d, const std::string& typed) { return qvdlg::Resolve(d.folder, typed); }

// Brackets do not count, so a name such as "a[1].txt" is taken as a file name and not as a
// pattern.
bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Whether a file's name matches one of the ';'-separated patterns; "*.*" takes
// every name, as the program's filters mean it.
bool Matches(const std::string& patterns, const std::string& name) {
    // No pattern means no filtering. This is the case when a filter label came without patterns.
    if (patterns.empty()) return true;
    size_t at = 0;
    // For "*.txt; *.log" the first round takes "*.txt" (0 to 5), the second starts at 6 and drops
    // the leading blank. After the last pattern `at` is one past the size, which ends the loop.
    while (at <= patterns.size()) {
        size_t end = patterns.find(';', at);
        if (end == std::string::npos) end = patterns.size();
        std::string p = patterns.substr(at, end - at);
        while (!p.empty() && p.front() == ' ') p.erase(p.begin());
        while (!p.empty() && p.back() == ' ') p.pop_back();
        // Tested before fnmatch, which would refuse a name without a dot, such as "README", for
        // "*.*".
        if (p == "*.*" || p == "*") return true;
        // Patterns come in the system charset but names from the folder are UTF-8, so the pattern
        // is converted before matching. An empty piece, as after a trailing ';', matches nothing.
        std::string utf8 = QvToUtf8(p);
        if (!utf8.empty() && ::fnmatch(utf8.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
        at = end + 1;
    }
    return false;
}

// A typed pattern wins over the chosen file type. It stays in force when the folder changes,
// because GoTo does not clear it.
std::string Patterns(const FileDialog& d) {
    if (!d.typedPattern.empty()) return d.typedPattern;
    if (d.filter >= 0 && static_cast<size_t>(d.filter) < d.filters.size()) return d.filters[d.filter].second;
    return {};
}

// Rebuilds `entries` from the current folder and pattern. The old entries go first, so a folder
// that cannot be opened shows as empty and not with the previous folder's files.
void ReadFolder(FileDialog& d) {
    d.entries.clear();
    DIR* dir = ::opendir(d.folder.c_str());
    if (!dir) return;
    const std::string patterns = Patterns(d);
    while (dirent* e = ::readdir(dir)) {
        const std::string native = e->d_name;
        // Skips "." and ".." together with the hidden names; the parent is reached through Up,
        // Backspace or the folder line.
        if (native.empty() || native[0] == '.') continue;
        struct stat st{};
        // stat follows links, so a link to a folder is listed as a folder, and a link whose target
        // is gone is left out.
        if (::stat(Join(d.folder, native).c_str(), &st) != 0) continue;
        Entry entry;
        entry.native = native;
        entry.folder = S_ISDIR(st.st_mode);
        // The pattern applies to files alone. Subfolders stay listed whatever the filter, or the
        // user could not walk down through them.
        if (!entry.folder && !Matches(patterns, native)) continue;
        if (!QvFromUtf8(native, entry.name)) continue;  // a name the program cannot spell
        entry.size = static_cast<long long>(st.st_size);
        entry.modified = st.st_mtime;
        d.entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    std::sort(d.entries.begin(), d.entries.end(), [](const Entry& a, const Entry& b) {
        // Folders come first, then names without regard to case. Names that differ in case alone
        // fall back to a byte comparison, so "README" stands before "Readme" and the order does
        // not depend on readdir.
        if (a.folder != b.folder) return a.folder;
        const int c = QvCompareNoCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
}

// For display and messages only: the conversion may lose characters, so its result must not be
// used to reach a file. Where the exact name matters, QvFromUtf8 is used and its failure handled.
std::string Shown(const std::string& utf8) { return QvFromUtf8Lossy(utf8); }

// Rebuilds the folder line from d.folder, with the current folder as the last, selected row. It
// clears d.line, so references into that vector end here.
void FillFolderLine(HWND dialog, FileDialog& d) {
    HWND line = GetDlgItem(dialog, kQvFileFolderLineID);
    d.line.clear();
    d.line.push_back("/");
    // Each round cuts the path at the next slash. "/home/ann" gives "/home" (end 5), then
    // "/home/ann" (end 9). For "/" the loop does not run, and the root pushed above is the single
    // row.
    for (size_t at = 1; at < d.folder.size();) {
        size_t end = d.folder.find('/', at);
        if (end == std::string::npos) end = d.folder.size();
        d.line.push_back(d.folder.substr(0, end));
        at = end + 1;
    }
    SendMessageA(line, WM_SETREDRAW, FALSE, 0);
    SendMessageA(line, LB_RESETCONTENT, 0, 0);
    int widest = 0;
    HDC dc = GetDC(line);
    // The text is measured in the list's own font, since the column width is computed from it. The
    // old font is selected back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(line, WM_GETFONT, 0, 0)));
    for (const std::string& f : d.line) {
        const std::string text = f == "/" ? "/" : Shown(Leaf(f));
        SendMessageA(line, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SIZE s{};
        GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &s);
        widest = std::max<int>(widest, s.cx);
    }
    SelectObject(dc, old);
    ReleaseDC(line, dc);
    // All columns share one width, that of the widest folder name plus 12 pixels of room.
    SendMessageA(line, LB_SETCOLUMNWIDTH, static_cast<WPARAM>(widest + 12), 0);
    SendMessageA(line, LB_SETCURSEL, d.line.size() - 1, 0);
    SendMessageA(line, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(line, nullptr, TRUE);
}

void FillList(HWND dialog, FileDialog& d) {
    HWND list = GetDlgItem(dialog, kQvFileListID);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < d.entries.size(); ++i) {
        const LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(d.entries[i].name.c_str()));
        // The row gets its index into d.entries, so later lookups do not depend on row order or on
        // the text shown.
        if (at >= 0) SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    SendMessageA(list, LB_SETCARETINDEX, 0, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// The one way to change folder: it sets d.folder, then reads it, then refills both lists. A target
// that is no folder gives a beep and leaves the state as it was. `folder` may refer to an element
// of d.line, which FillFolderLine clears, so it must not be read after that call.
void GoTo(HWND dialog, FileDialog& d, const std::string& folder) {
    if (!IsFolder(folder)) {
        MessageBeep(MB_ICONWARNING);
        return;
    }
    // FillFolderLine and the folder line's comparison with d.folder rely on the cleaned form,
    // without a trailing slash.
    d.folder = Clean(folder);
    ReadFolder(d);
    FillFolderLine(dialog, d);
    FillList(dialog, d);
}

// Returns indexes into d.entries, not row numbers, in row order. It asks row by row with
// LB_GETSEL, which serves single and extended selection alike.
std::vector<int> SelectedEntries(HWND dialog, const FileDialog& d) {
    HWND list = GetDlgItem(dialog, kQvFileListID);
    std::vector<int> out;
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // Zero means not selected and a negative value is an error; both are skipped.
        if (SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
        const LRESULT at = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        if (at >= 0 && static_cast<size_t>(at) < d.entries.size()) out.push_back(static_cast<int>(at));
    }
    return out;
}

// The name field follows the selection: the one file chosen, or the chosen
// items in quotes.
void NamesFromSelection(HWND dialog, const FileDialog& d) {
    std::vector<int> chosen = SelectedEntries(dialog, d);
    if (chosen.size() == 1) {
        const Entry& e = d.entries[static_cast<size_t>(chosen[0])];
        // A folder is named (in quotes: the folder itself, not a place to go)
        // only where folders can be picked.
        if (e.folder) {
            // The quotes matter to Accept: in a dialog taking several, a quoted folder is returned
            // as the choice, while an unquoted one is opened. Elsewhere the name field keeps its
            // text, so a name typed for saving survives a click on a folder.
            if (d.several) SetDlgItemTextA(dialog, kQvFileNameID, ('"' + e.name + '"').c_str());
            return;
        }
        SetDlgItemTextA(dialog, kQvFileNameID, e.name.c_str());
        return;
    }
    // With nothing selected the field is left alone, which keeps what the user has typed.
    if (chosen.empty()) return;
    std::string text;
    for (int i : chosen) {
        if (!text.empty()) text += ' ';
        // Each name is quoted so that blanks inside names do not split them: a.txt and b c.txt
        // become "a.txt" "b c.txt", which TypedNames takes apart again.
        text += '"' + d.entries[static_cast<size_t>(i)].name + '"';
    }
    SetDlgItemTextA(dialog, kQvFileNameID, text.c_str());
}

// The names of the name field: one name (quotes around it dropped), or, in a
// dialog taking several, every name in quotes. `quoted` tells whether the
// names stood in quotes.
std::vector<std::string> TypedNames(const std::string& text, bool several, bool* quoted) {
    std::vector<std::string> out;
    std::string t = text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    *quoted = !t.empty() && t.front() == '"';
    if (t.empty()) return out;
    // Without a leading quote the whole text is one name, blanks included, even in a dialog taking
    // several.
    if (t.front() != '"') {
        out.push_back(t);
        return out;
    }
    // Takes the text between pairs of quotes and ignores what lies between the pairs. For "a" "b"
    // the first pair is at 0 and 2, the search goes on at 3, and the second pair is at 4 and 6.
    for (size_t at = 0; at < t.size();) {
        const size_t open = t.find('"', at);
        if (open == std::string::npos) break;
        const size_t close = t.find('"', open + 1);
        // A last name whose closing quote is missing runs to the end of the text.
        if (close == std::string::npos) {
            out.push_back(t.substr(open + 1));
            break;
        }
        // An empty pair of quotes adds no name, so a field holding just "" yields an empty result,
        // which Accept treats like an empty field.
        if (close > open + 1) out.push_back(t.substr(open + 1, close - open - 1));
        at = close + 1;
    }
    if (!several && out.size() > 1) out.resize(1);
    return out;
}

// An empty title counts as none, so message boxes and the dialog itself have a caption either way.
std::string Caption(const FileDialog& d) {
    if (d.ofn->lpstrTitle && *d.ofn->lpstrTitle) return d.ofn->lpstrTitle;
    return d.save ? "Save As" : "Open";
}

void Say(HWND dialog, const FileDialog& d, const std::string& text, UINT icon = MB_ICONWARNING) {
    MessageBoxA(dialog, text.c_str(), Caption(d).c_str(), MB_OK | icon);
}

// Writes the choice into the caller's buffer; false (and the error set) when it
// does not fit.
bool Answer(FileDialog& d, const std::string& folderWin, const std::vector<std::string>& names) {
    OPENFILENAMEA* ofn = d.ofn;
    std::string out;
    WORD offset = 0, extension = 0;
    // One name gives a full path, also in a dialog taking several. For folder C:\Data and
    // plan.txt, the name starts at offset 8, and the dot at 4 in the name puts the extension at 8
    // + 4 + 1 = 13.
    if (names.size() == 1) {
        out = folderWin;
        if (out.empty() || out.back() != '\\') out += '\\';
        offset = static_cast<WORD>(out.size());
        out += names[0];
        const size_t dot = names[0].rfind('.');
        // A name ending in a dot has no extension, so the value stays 0.
        if (dot != std::string::npos && dot + 1 < names[0].size()) extension = static_cast<WORD>(offset + dot + 1);
        out.push_back('\0');
    } else {
        // Several names give the folder, a zero, then each name with its zero. For C:\Data with
        // a.txt and b.txt the first name starts at 8, and the whole takes 8 + 6 + 6 bytes plus the
        // closing zero, 21.
        out = folderWin;
        out.push_back('\0');
        offset = static_cast<WORD>(out.size());
        for (const std::string& n : names) {
            out += n;
            out.push_back('\0');
        }
    }
    out.push_back('\0');
    // out.size() already counts both closing zeros, so it is compared with nMaxFile as it stands.
    if (!ofn->lpstrFile || out.size() > ofn->nMaxFile) {
        if (ofn->lpstrFile && ofn->nMaxFile >= 2) {
            // The size needed goes into the first two bytes, low byte first, and is capped at
            // 65535: 300 is stored as 0x2C, 0x01. With a buffer below two bytes nothing is
            // written.
            const size_t need = std::min<size_t>(out.size(), 0xFFFF);
            ofn->lpstrFile[0] = static_cast<char>(need & 0xFF);
            ofn->lpstrFile[1] = static_cast<char>(need >> 8);
        }
        QvSetCommDlgExtendedError(FNERR_BUFFERTOOSMALL);
        return false;
    }
    // memcpy, since the text holds zeros inside it and a string copy would stop at the first.
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    ofn->nFileOffset = offset;
    ofn->nFileExtension = extension;
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0 && names.size() == 1) {
        std::strncpy(ofn->lpstrFileTitle, names[0].c_str(), ofn->nMaxFileTitle - 1);
        // strncpy writes no closing zero when the name fills the space, so it is set here.
        ofn->lpstrFileTitle[ofn->nMaxFileTitle - 1] = 0;
    }
    return true;
}

// Return, Open or Save: opens a folder, takes a typed pattern, or ends the
// dialog with the chosen names. True when the dialog ended.
bool Accept(HWND dialog, FileDialog& d) {
    // With the focus in the list, Return on a single selected folder opens it whatever the name
    // field says. The name field is looked at after that.
    HWND list = GetDlgItem(dialog, kQvFileListID);
    const std::vector<int> chosen = SelectedEntries(dialog, d);
    if (GetFocus() == list && chosen.size() == 1 && d.entries[static_cast<size_t>(chosen[0])].folder) {
        GoTo(dialog, d, Join(d.folder, d.entries[static_cast<size_t>(chosen[0])].native));
        return false;
    }
    char text[2048] = {};
    GetDlgItemTextA(dialog, kQvFileNameID, text, sizeof text);
    // Control characters a key combination left in the field are no part of a name.
    char* to = text;
    // Squeezes the text in place: `to` never runs ahead of `from`, so no character is overwritten
    // before it is read.
    for (const char* from = text; *from; ++from)
        if (static_cast<unsigned char>(*from) >= 0x20) *to++ = *from;
    *to = 0;
    bool quoted = false;
    std::vector<std::string> names = TypedNames(text, d.several, &quoted);
    // With an empty field, a single selected folder is opened; otherwise there is nothing to
    // accept and the dialog beeps.
    if (names.empty()) {
        if (chosen.size() == 1 && d.entries[static_cast<size_t>(chosen[0])].folder)
            GoTo(dialog, d, Join(d.folder, d.entries[static_cast<size_t>(chosen[0])].native));
        else
            MessageBeep(MB_OK);
        return false;
    }
    if (names.size() == 1) {
        const std::string& name = names[0];
        // A bare pattern such as *.log filters the folder shown and keeps the dialog open. With a
        // slash or backslash in it, the text is resolved as a path instead.
        if (HasWildcard(name) && name.find_first_of("/\\") == std::string::npos) {
            d.typedPattern = name;
            ReadFolder(d);
            FillList(dialog, d);
            return false;
        }
        // From here on `target` is a native UTF-8 path; it is turned back into a program path just
        // before Answer.
        std::string target = Resolve(d, name);
        if (target.empty()) {
            Say(dialog, d, std::string(text) + "\nThe file name is not valid.");
            return false;
        }
        // A folder opens in the dialog, unless it is picked: named in quotes
        // where folders can be picked.
        if (IsFolder(target) && !(quoted && d.several)) {
            GoTo(dialog, d, target);
            SetDlgItemTextA(dialog, kQvFileNameID, "");
            SetFocus(GetDlgItem(dialog, kQvFileNameID));
            return false;
        }
        // Saving "report" with the default extension "txt" gives "report.txt"; a dot anywhere in
        // the name prevents this. It must come before the existence test, so that the replace
        // question is about the file really named.
        if (d.save && d.ofn->lpstrDefExt && *d.ofn->lpstrDefExt && Leaf(target).find('.') == std::string::npos)
            target += "." + QvToUtf8(d.ofn->lpstrDefExt);
        const std::string parent = Parent(target);
        // Checked for opening and saving alike, without asking for a flag.
        if (!IsFolder(parent)) {
            Say(dialog, d, "The folder " + Shown(parent) + " does not exist.");
            return false;
        }
        const bool exists = Exists(target);
        // Without OFN_FILEMUSTEXIST an open dialog may return a name that does not exist, so the
        // caller has to expect that.
        if (!d.save && (d.ofn->Flags & OFN_FILEMUSTEXIST) && !exists) {
            Say(dialog, d, Shown(Leaf(target)) + "\nFile not found.\nCheck the file name and try again.");
            return false;
        }
        // No is the default button, and an answer other than Yes returns to the dialog with the
        // name still in the field.
        if (d.save && exists && (d.ofn->Flags & OFN_OVERWRITEPROMPT) &&
            MessageBoxA(dialog, (Shown(Leaf(target)) + " already exists.\nDo you want to replace it?").c_str(),
                        Caption(d).c_str(), MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            return false;
        std::string folderWin, leaf;
        // Both parts must convert exactly, because the caller gets the path in the system charset
        // and has to find the same file with it.
        if (!QvWinFolder(parent, folderWin) || !QvFromUtf8(Leaf(target), leaf)) {
            Say(dialog, d, Shown(target) + "\nThe program cannot name this file.");
            return false;
        }
        // IDABORT ends the dialog without a choice, but the error set by Answer stays, which lets
        // the caller tell a short buffer from a cancel.
        if (!Answer(d, folderWin, {leaf})) EndDialog(dialog, IDABORT);
        else EndDialog(dialog, IDOK);
        return true;
    }
    // Several names, all in the folder shown.
    for (const std::string& name : names) {
        // This part is reached in dialogs taking several, as TypedNames cuts the list to one name
        // otherwise. Names with a path are refused, since the answer has room for one folder. The
        // converted name serves the check; the answer uses the name as typed.
        std::string utf8;
        if (name.find_first_of("/\\") != std::string::npos || !QvToUtf8Checked(name, utf8) ||
            !Exists(Join(d.folder, utf8))) {
            Say(dialog, d, name + "\nFile not found.\nCheck the file name and try again.");
            return false;
        }
    }
    std::string folderWin;
    if (!QvWinFolder(d.folder, folderWin)) {
        Say(dialog, d, Shown(d.folder) + "\nThe program cannot name this folder.");
        return false;
    }
    if (!Answer(d, folderWin, names)) EndDialog(dialog, IDABORT);
    else EndDialog(dialog, IDOK);
    return true;
}

// Kilobytes are rounded up, so 1025 bytes shows as 2 KB and a file is not shown smaller than it
// is. From 1 MB on there is one rounded decimal: 1572864 bytes is 1.5 MB.
std::string SizeText(long long size) {
    char s[32];
    if (size < 1024) std::snprintf(s, sizeof s, "%lld bytes", size);
    else if (size < 1024LL * 1024) std::snprintf(s, sizeof s, "%lld KB", (size + 1023) / 1024);
    else std::snprintf(s, sizeof s, "%.1f MB", static_cast<double>(size) / (1024.0 * 1024.0));
    return s;
}

// Local time in a fixed layout of 16 characters for four-digit years, so the dates line up in
// their column.
std::string DateText(time_t when) {
    struct tm local{};
    localtime_r(&when, &local);
    char s[32];
    std::strftime(s, sizeof s, "%Y-%m-%d %H:%M", &local);
    return s;
}

void DrawEntry(const FileDialog& d, const DRAWITEMSTRUCT* di) {
    // An owner-drawn list may ask for drawing with no item, for instance to show the focus while
    // it is empty.
    if (di->itemID == static_cast<UINT>(-1)) return;
    // The entry is found through the item data, not the row number; the range check below skips a
    // row that has no entry.
    const size_t at = static_cast<size_t>(di->itemData);
    if (at >= d.entries.size()) return;
    const Entry& e = d.entries[at];
    const bool selected = (di->itemState & ODS_SELECTED) != 0;
    FillRect(di->hDC, &di->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(di->hDC, TRANSPARENT);
    SetTextColor(di->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int width = di->rcItem.right - di->rcItem.left;
    // Three columns in percent of the row. For a width of 400 the name runs from 3 to 220, the
    // size ends flush right at 288, and the date starts at 304.
    RECT name = di->rcItem, size = di->rcItem, date = di->rcItem;
    name.left += 3;
    name.right = di->rcItem.left + width * 55 / 100;
    size.left = name.right;
    size.right = di->rcItem.left + width * 72 / 100;
    date.left = di->rcItem.left + width * 76 / 100;
    const std::string shown = e.folder ? e.name + "/" : e.name;
    // DT_NOPREFIX keeps an ampersand in a file name visible instead of turning it into an
    // underline.
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    DrawTextA(di->hDC, shown.c_str(), static_cast<int>(shown.size()), &name, flags | DT_LEFT | DT_END_ELLIPSIS);
    if (!e.folder) {
        const std::string s = SizeText(e.size);
        DrawTextA(di->hDC, s.c_str(), static_cast<int>(s.size()), &size, flags | DT_RIGHT);
    }
    const std::string t = DateText(e.modified);
    DrawTextA(di->hDC, t.c_str(), static_cast<int>(t.size()), &date, flags | DT_LEFT);
    if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &di->rcItem);
}

// Row height from the dialog's font plus 3 pixels, at least 12: a font 13 high gives 16.
int LineHeight(HWND dialog) {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return std::max<int>(12, tm.tmHeight + 3);
}

// Picks the first usable folder: the path in the offered name, lpstrInitialDir, the current
// folder, then the home folder. `name` receives the offered name without its path, or nothing if
// it is a pattern.
std::string StartFolder(const OPENFILENAMEA* ofn, std::string* name) {
    std::string native;
    std::string offered = ofn->lpstrFile ? ofn->lpstrFile : "";
    // A path offered as the name gives the folder too.
    const size_t sep = offered.find_last_of("\\/");
    if (sep != std::string::npos) {
        std::string folderNative;
        // The root of a drive keeps its backslash: for C:\x.txt the separator is at 2 and three
        // characters are taken, "C:\" and not "C:". C:\Data\x.txt gives "C:\Data".
        const std::string folder = offered.substr(0, sep == 2 && offered[1] == ':' ? 3 : sep);
        if (!folder.empty() && QvPathToNative(folder.c_str(), folderNative) && IsFolder(folderNative)) native = folderNative;
        offered = offered.substr(sep + 1);
    }
    *name = HasWildcard(offered) ? std::string() : offered;
    if (native.empty() && ofn->lpstrInitialDir && *ofn->lpstrInitialDir) {
        std::string n;
        if (QvPathToNative(ofn->lpstrInitialDir, n) && IsFolder(n)) native = n;
    }
    if (native.empty()) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) native = cwd;
    }
    if (native.empty() || !IsFolder(native)) native = Home();
    return Clean(native);
}

INT_PTR FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, so messages that can arrive earlier have to
    // test it.
    auto* d = reinterpret_cast<FileDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        // An owner-drawn list can ask for its row height before WM_INITDIALOG, so this branch does
        // not touch `d`.
        case WM_MEASUREITEM: {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            mi->itemHeight = static_cast<UINT>(LineHeight(dialog));
            return TRUE;
        }
        case WM_INITDIALOG: {
            d = reinterpret_cast<FileDialog*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            SetWindowTextA(dialog, Caption(*d).c_str());
            SetDlgItemTextA(dialog, IDOK, d->save ? "Save" : "Open");
            HWND list = GetDlgItem(dialog, kQvFileListID);
            // Extended selection is switched on before GoTo fills the list.
            if (d->several) SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | LBS_EXTENDEDSEL);
            HWND types = GetDlgItem(dialog, kQvFileTypesID);
            for (const auto& [label, patterns] : d->filters)
                SendMessageA(types, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
            SendMessageA(types, LB_SETCURSEL, static_cast<WPARAM>(d->filter), 0);
            std::string name;
            const std::string start = StartFolder(d->ofn, &name);
            // Fills both lists. The file types are selected beforehand, and d.filter is already
            // set by Run, so this first reading is filtered.
            GoTo(dialog, *d, start);
            SetDlgItemTextA(dialog, kQvFileNameID, name.c_str());
            HWND edit = GetDlgItem(dialog, kQvFileNameID);
            SetFocus(edit);
            SendMessageA(edit, EM_SETSEL, 0, -1);
            // FALSE because the focus was set here; TRUE would let the dialog manager choose the
            // control.
            return FALSE;
        }
        case WM_DRAWITEM: {
            auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (d && di && di->CtlID == static_cast<UINT>(kQvFileListID)) {
                DrawEntry(*d, di);
                return TRUE;
            }
            return FALSE;
        }
        case WM_VKEYTOITEM:
            if (d && reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kQvFileListID) && LOWORD(wParam) == VK_BACK) {
                GoTo(dialog, *d, Parent(d->folder));
                // -2 tells the list that the key was dealt with, while -1 below asks for its usual
                // action, so arrows keep working.
                return -2;
            }
            return -1;
        case WM_COMMAND: {
            if (!d) return FALSE;
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            switch (id) {
                case IDOK: Accept(dialog, *d); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                case kQvFileUpID: GoTo(dialog, *d, Parent(d->folder)); return TRUE;
                case kQvFileHomeID: GoTo(dialog, *d, Home()); return TRUE;
                case kQvFileFolderLineID:
                    if (code == LBN_SELCHANGE) {
                        const LRESULT at = SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0);
                        // A click on the folder already shown is ignored, which avoids reading it
                        // again and losing the selection in the file list.
                        if (at >= 0 && static_cast<size_t>(at) < d->line.size() && d->line[at] != d->folder)
                            GoTo(dialog, *d, d->line[static_cast<size_t>(at)]);
                    }
                    return TRUE;
                case kQvFileListID:
                    if (code == LBN_SELCHANGE) NamesFromSelection(dialog, *d);
                    if (code == LBN_DBLCLK) {
                        const std::vector<int> chosen = SelectedEntries(dialog, *d);
                        // A folder is opened directly, since the name field may still hold an
                        // earlier name that Accept would take. For files the selection has already
                        // filled the field, so Accept can read it from there.
                        if (chosen.size() == 1 && d->entries[static_cast<size_t>(chosen[0])].folder)
                            GoTo(dialog, *d, Join(d->folder, d->entries[static_cast<size_t>(chosen[0])].native));
                        else if (!chosen.empty())
                            Accept(dialog, *d);
                    }
                    return TRUE;
                case kQvFileTypesID:
                    if (code == LBN_SELCHANGE) {
                        const LRESULT at = SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0);
                        if (at >= 0) {
                            d->filter = static_cast<int>(at);
                            // The typed pattern takes precedence in Patterns, so without clearing
                            // it the newly chosen type would have no effect.
                            d->typedPattern.clear();
                            ReadFolder(*d);
                            FillList(dialog, *d);
                        }
                    }
                    return TRUE;
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}

// Splits the caller's list of zero-ended strings into label and pattern pairs. "Text\0*.txt\0\0"
// gives one pair, and the second zero ends the loop.
std::vector<std::pair<std::string, std::string>> FilterPairs(const char* filter) {
    std::vector<std::pair<std::string, std::string>> out;
    if (filter) {
        while (*filter) {
            std::string label = filter;
            filter += label.size() + 1;
            std::string patterns = filter;
            // After a label without patterns the pointer already stands on the final zero. Nothing
            // is added then, and the break below ends the loop, so reading does not run past the
            // list.
            filter += patterns.size() + (*filter || !patterns.empty() ? 1 : 0);
            out.emplace_back(label, patterns);
            if (patterns.empty()) break;
        }
    }
    // There is at least one filter, so d.filter = 0 is a valid index.
    if (out.empty()) out.emplace_back("All files (*.*)", "*.*");
    return out;
}

BOOL Run(OPENFILENAMEA* ofn, bool save) {
    // Cleared first, so that a plain cancel leaves the error at 0.
    QvSetCommDlgExtendedError(0);
    if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEA) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        QvSetCommDlgExtendedError(0xFFFF);
        return FALSE;
    }
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    // OFN_ALLOWMULTISELECT is ignored when saving.
    d.several = !save && (ofn->Flags & OFN_ALLOWMULTISELECT);
    d.filters = FilterPairs(ofn->lpstrFilter);
    // Index 0 or one beyond the list selects the first filter; 2 with three filters becomes 1.
    d.filter = ofn->nFilterIndex > 0 && ofn->nFilterIndex <= d.filters.size() ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    const INT_PTR code = DialogBoxParamA(QvProgramInstance(), MAKEINTRESOURCEA(kQvFileDialogID), ofn->hwndOwner,
                                         FileDialogProc, reinterpret_cast<LPARAM>(&d));
    if (code != IDOK) return FALSE;
    // The caller learns the type in use when the dialog ended, but nFilterIndex is left unchanged
    // after a cancel or a failure.
    ofn->nFilterIndex = static_cast<DWORD>(d.filter + 1);
    return TRUE;
}

}  // namespace

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) { return Run(ofn, false); }
BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) { return Run(ofn, true); }
