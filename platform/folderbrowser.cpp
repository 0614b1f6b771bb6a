// The folder browser of the dialog manager.
#include "platform/folderbrowser.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialogpaths.h"
#include "platform/edit.h"
#include "platform/listbox.h"
#include "platform/locations.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/textconv.h"
#include "platform/winuser.h"

// An item list of this browser: the folder's program path.
struct ITEMIDLIST {
    // Holds at most MAX_PATH - 1 characters: MakeItem refuses longer paths and zero-fills the
    // item, so the path is terminated.
    char path[MAX_PATH];
};

namespace {

using namespace qvdlg;

// One row of the folder list. A node's index in Browser::nodes is also its row number in the list
// box; SelectedNode and DrawNode depend on that.
struct Node {
    std::string native;
    std::string shown;  // system charset
    int depth = 0;
    bool open = false;  // its subfolders are listed below it
};

// The state of one run. It lives on the stack of SHBrowseForFolderA, and the dialog reaches it
// through DWLP_USER.
struct Browser {
    BROWSEINFOA* info = nullptr;
    std::string open;  // the folder whose subfolders are listed
    std::vector<Node> nodes;
    std::string chosen;  // native
};

// Returns null when QvWinFolder fails, when the path and its terminator do not fit in MAX_PATH
// bytes, or when memory runs out. The caller frees the item with CoTaskMemFree, which matches the
// calloc here.
LPITEMIDLIST MakeItem(const std::string& native) {
    std::string win;
    if (!QvWinFolder(native, win) || win.size() >= MAX_PATH) return nullptr;
    auto* item = static_cast<ITEMIDLIST*>(std::calloc(1, sizeof(ITEMIDLIST)));
    if (!item) return nullptr;
    std::memcpy(item->path, win.data(), win.size());
    return item;
}

std::vector<std::string> Subfolders(const std::string& folder) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // The leading dot drops "." and ".." as well as hidden folders.
        if (name.empty() || name[0] == '.') continue;
        std::string system;
        if (!QvFromUtf8(name, system)) continue;
        if (IsFolder(Join(folder, name))) out.push_back(Join(folder, name));
    }
    ::closedir(dir);
    // Sorted by the last part of the path without regard to case. Names that compare equal, such
    // as "Docs" and "docs", fall back to a byte comparison, so their order does not change between
    // listings.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        const int c = QvCompareNoCase(QvFromUtf8Lossy(Leaf(a)), QvFromUtf8Lossy(Leaf(b)));
        return c != 0 ? c < 0 : a < b;
    });
    return out;
}

void Notify(HWND dialog, Browser& b, UINT message, LPARAM lParam) {
    if (b.info->lpfn) b.info->lpfn(dialog, message, lParam, b.info->lParam);
}

// Returns -1 when nothing is selected: LB_GETCURSEL then answers with a negative number. The upper
// bound keeps the result a valid index into the nodes.
int SelectedNode(HWND dialog, const Browser& b) {
    const LRESULT at = SendDlgItemMessageA(dialog, kQvFolderTreeID, LB_GETCURSEL, 0, 0);
    return at >= 0 && static_cast<size_t>(at) < b.nodes.size() ? static_cast<int>(at) : -1;
}

// The selection changed to `native`: the folder field follows it and the
// callback hears of it.
void Selected(HWND dialog, Browser& b, const std::string& native) {
    SetDlgItemTextA(dialog, kQvFolderFieldID, QvFromUtf8Lossy(native).c_str());
    // `native` may refer to a string inside b.nodes, and a callback that answers with
    // BFFM_SETSELECTIONA has the nodes rebuilt, so it must not be read after Notify. When no item
    // can be made, the callback is not told.
    if (LPITEMIDLIST item = MakeItem(native)) {
        Notify(dialog, b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item));
        CoTaskMemFree(item);
    }
}

// Lists the parents of `folder`, the folder and its subfolders, and selects
// `select` (the folder itself when empty).
void Show(HWND dialog, Browser& b, const std::string& folder, const std::string& select) {
    b.open = folder;
    b.nodes.clear();
    std::vector<std::string> chain;
    // The loop ends only at "/", so `folder` has to be an absolute path. For /usr/share/fonts the
    // chain, once reversed, is /, /usr, /usr/share, /usr/share/fonts with depths 0 to 3, and the
    // subfolders get depth 4.
    for (std::string f = folder;; f = Parent(f)) {
        chain.push_back(f);
        if (f == "/") break;
    }
    std::reverse(chain.begin(), chain.end());
    for (size_t i = 0; i < chain.size(); ++i) b.nodes.push_back({chain[i], ShownName(chain[i]), int(i), true});
    for (const std::string& sub : Subfolders(folder))
        b.nodes.push_back({sub, ShownName(sub), int(chain.size()), false});
    HWND tree = GetDlgItem(dialog, kQvFolderTreeID);
    SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
    SendMessageA(tree, LB_RESETCONTENT, 0, 0);
    // The folder's own row is the fallback when the wanted one is not listed, as with a hidden
    // folder, which Subfolders skips.
    int selectAt = static_cast<int>(chain.size()) - 1;
    const std::string wanted = select.empty() ? folder : select;
    for (size_t i = 0; i < b.nodes.size(); ++i) {
        // Rows go in by node order; a list box that sorted them would break the match between row
        // and node index.
        SendMessageA(tree, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b.nodes[i].shown.c_str()));
        if (b.nodes[i].native == wanted) selectAt = static_cast<int>(i);
    }
    SendMessageA(tree, LB_SETCURSEL, static_cast<WPARAM>(selectAt), 0);
    SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(tree, nullptr, TRUE);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the field and the callback are brought up to date
    // here.
    Selected(dialog, b, b.nodes[static_cast<size_t>(selectAt)].native);
}

// Shows the folder's place in the tree: its parent opened with it selected.
void SelectFolder(HWND dialog, Browser& b, const std::string& folder) {
    const std::string f = Clean(folder);
    if (f == "/") Show(dialog, b, "/", "/");
    else Show(dialog, b, Parent(f), f);
}

void OpenSelected(HWND dialog, Browser& b) {
    const int at = SelectedNode(dialog, b);
    if (at < 0) return;
    const Node& n = b.nodes[static_cast<size_t>(at)];
    Show(dialog, b, n.native, n.native);
}

// Starts from the selected row, or from the open folder when none is selected. With
// /usr/share/fonts selected, /usr is listed next, with /usr/share selected in it.
void GoUp(HWND dialog, Browser& b) {
    const int at = SelectedNode(dialog, b);
    const std::string current = at >= 0 ? b.nodes[static_cast<size_t>(at)].native : b.open;
    if (current == "/") return;
    SelectFolder(dialog, b, Parent(current));
}

void Say(HWND dialog, const Browser& b, const std::string& text) {
    MessageBoxA(dialog, text.c_str(), "Browse for Folder", MB_OK | MB_ICONWARNING);
    (void)b;
}

// OK or Return: the folder in the field (the selection, or what the user
// typed). True when the browser ended.
bool Accept(HWND dialog, Browser& b) {
    char text[1024] = {};
    GetDlgItemTextA(dialog, kQvFolderFieldID, text, sizeof text);
    const int at = SelectedNode(dialog, b);
    const std::string base = at >= 0 ? b.nodes[static_cast<size_t>(at)].native : b.open;
    // Control characters a key combination left in the field are no part of a path.
    std::string typed;
    // The cast keeps bytes from 0x80 up, which a signed char would make negative and so drop as
    // control characters.
    for (const char* c = text; *c; ++c)
        if (static_cast<unsigned char>(*c) >= 0x20) typed.push_back(*c);
    while (typed.size() > 1 && (typed.back() == '/' || typed.back() == ' ')) typed.pop_back();
    const std::string folder = typed.empty() ? base : Resolve(base, typed);
    if (folder.empty()) {
        Say(dialog, b, std::string(text) + "\nThis is not a folder the program can use.");
        return false;
    }
    if (Exists(folder) && !IsFolder(folder)) {
        Say(dialog, b, std::string(text) + "\nThis is a file, not a folder.");
        return false;
    }
    // Just the last part of the path can be made: for /tmp/a/b without /tmp/a the parent test
    // refuses. Mode 0700 gives the new folder to the user alone.
    if (!Exists(folder)) {
        // A new folder inside one that exists is made.
        if (!IsFolder(Parent(folder)) || ::mkdir(folder.c_str(), 0700) != 0) {
            Say(dialog, b, std::string(text) + "\nThe folder cannot be made.");
            return false;
        }
    }
    // Set before the dialog ends, because SHBrowseForFolderA reads it as soon as DialogBoxParamA
    // returns.
    b.chosen = folder;
    EndDialog(dialog, IDOK);
    return true;
}

void DrawNode(const Browser& b, const DRAWITEMSTRUCT* di) {
    // An empty list box can ask for its focus to be drawn with itemID -1, which as an unsigned
    // number is past the end and stops here.
    if (di->itemID >= b.nodes.size()) return;
    const Node& n = b.nodes[di->itemID];
    const bool selected = (di->itemState & ODS_SELECTED) != 0;
    FillRect(di->hDC, &di->rcItem, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(di->hDC, TRANSPARENT);
    RECT r = di->rcItem;
    // Positions for depth 2, counted from the row's left edge: 4 + 2 * 14 = 32 for the mark, 44
    // for the highlight and 47 for the name.
    r.left += 4 + n.depth * 14;
    SetTextColor(di->hDC, GetSysColor(COLOR_WINDOWTEXT));
    const char* mark = n.open ? "-" : "+";
    RECT markRect = r;
    markRect.right = markRect.left + 10;
    DrawTextA(di->hDC, mark, 1, &markRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    r.left += 12;
    SIZE extent{};
    GetTextExtentPoint32A(di->hDC, n.shown.c_str(), static_cast<int>(n.shown.size()), &extent);
    RECT back = r;
    back.right = std::min<LONG>(r.left + extent.cx + 6, di->rcItem.right);
    if (selected) FillRect(di->hDC, &back, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(di->hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    r.left += 3;
    DrawTextA(di->hDC, n.shown.c_str(), static_cast<int>(n.shown.size()), &r,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (di->itemState & ODS_FOCUS) DrawFocusRect(di->hDC, &back);
}

int LineHeight(HWND dialog) {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return std::max<int>(12, tm.tmHeight + 3);
}

INT_PTR BrowserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG stores it. WM_MEASUREITEM can come earlier, while the controls are
    // being created, so that case must not use it.
    auto* b = reinterpret_cast<Browser*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
        case WM_MEASUREITEM:
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(LineHeight(dialog));
            return TRUE;
        case WM_INITDIALOG: {
            b = reinterpret_cast<Browser*>(lParam);
            // Stored before the first SelectFolder, because the callback may send messages back
            // that need it.
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            if (b->info->lpszTitle) SetDlgItemTextA(dialog, kQvFolderTitleID, b->info->lpszTitle);
            SetDlgItemTextA(dialog, kQvFolderStatusID, "");
            SelectFolder(dialog, *b, Home());
            // The callback may already have had BFFM_SELCHANGED for the home folder; it can answer
            // this message with BFFM_SETSELECTIONA to start elsewhere.
            Notify(dialog, *b, BFFM_INITIALIZED, 0);
            HWND field = GetDlgItem(dialog, kQvFolderFieldID);
            SetFocus(field);
            SendMessageA(field, EM_SETSEL, 0, -1);
            return FALSE;
        }
        case BFFM_SETSTATUSTEXTA:
            SetDlgItemTextA(dialog, kQvFolderStatusID, lParam ? reinterpret_cast<const char*>(lParam) : "");
            return TRUE;
        case BFFM_ENABLEOK:
            EnableWindow(GetDlgItem(dialog, IDOK), lParam != 0);
            return TRUE;
        case BFFM_SETSELECTIONA: {
            if (!b || !wParam || !lParam) return TRUE;
            std::string native;
            if (QvPathToNative(reinterpret_cast<const char*>(lParam), native) && IsFolder(native)) {
                SelectFolder(dialog, *b, native);
                HWND field = GetDlgItem(dialog, kQvFolderFieldID);
                if (GetFocus() == field) SendMessageA(field, EM_SETSEL, 0, -1);
            }
            return TRUE;
        }
        case WM_DRAWITEM: {
            auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (b && di && di->CtlID == static_cast<UINT>(kQvFolderTreeID)) {
                DrawNode(*b, di);
                return TRUE;
            }
            return FALSE;
        }
        // -2 tells the list box the key is dealt with, so it does not move the selection in rows
        // that were just rebuilt; -1 leaves the key to it.
        case WM_VKEYTOITEM:
            if (!b || reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, kQvFolderTreeID)) return -1;
            switch (LOWORD(wParam)) {
                case VK_RIGHT: OpenSelected(dialog, *b); return -2;
                case VK_LEFT:
                case VK_BACK: GoUp(dialog, *b); return -2;
                default: return -1;
            }
        case WM_COMMAND: {
            if (!b) return FALSE;
            const int id = LOWORD(wParam);
            const int code = HIWORD(wParam);
            switch (id) {
                case IDOK: Accept(dialog, *b); return TRUE;
                case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
                case kQvFolderTreeID: {
                    const int at = SelectedNode(dialog, *b);
                    if (at < 0) return TRUE;
                    if (code == LBN_SELCHANGE) Selected(dialog, *b, b->nodes[static_cast<size_t>(at)].native);
                    if (code == LBN_DBLCLK) OpenSelected(dialog, *b);
                    return TRUE;
                }
                default: return FALSE;
            }
        }
        default: return FALSE;
    }
}

}  // namespace

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) {
    if (!info) return nullptr;
    Browser b;
    b.info = info;
    const INT_PTR code = DialogBoxParamA(QvProgramInstance(), MAKEINTRESOURCEA(kQvFolderBrowserID), info->hwndOwner,
                                         BrowserProc, reinterpret_cast<LPARAM>(&b));
    // DialogBoxParamA returns -1 on failure, so the test is for IDOK, not for a nonzero result.
    if (code != IDOK || b.chosen.empty()) return nullptr;
    LPITEMIDLIST item = MakeItem(b.chosen);
    if (item && info->pszDisplayName) {
        const std::string name = ShownName(b.chosen);
        // strncpy leaves a name that fills the limit unterminated, hence the zero in the last
        // byte. It also pads with zeros, so the buffer must hold MAX_PATH bytes.
        std::strncpy(info->pszDisplayName, name.c_str(), MAX_PATH - 1);
        info->pszDisplayName[MAX_PATH - 1] = 0;
    }
    return item;
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST item, LPSTR path) {
    if (!item || !path) return FALSE;
    // Copies the full MAX_PATH bytes however short the path is, so `path` must have that much
    // room.
    std::memcpy(path, item->path, MAX_PATH);
    return path[0] != 0;
}

void CoTaskMemFree(void* memory) { std::free(memory); }
