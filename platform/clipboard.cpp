// The clipboard store: format -> global block, plus the open and owner state.
// Text also crosses to the desktop through the display driver: what the program
// puts under CF_TEXT is handed to the driver when the clipboard is closed, and
// text another program put on the desktop replaces the store when it is opened
// (or asked whether it holds a format).
#include "platform/clipboard.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_driver.h"
#include "platform/winuser.h"
#include "platform/xclipboard.h"

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;

// One format held (block set) or promised (block null).
struct Entry {
    UINT format;
    HANDLE block;
};

struct Clip {
    bool open = false;
    HWND opener = nullptr;
    HWND owner = nullptr;
    std::vector<Entry> data;  // in the order the formats were first set
    std::optional<QvClipboardRenderer> renderer;
    bool rendering = false;   // a promised format is being rendered
    bool changed = false;    // emptied or written since it was opened
    bool onDesktop = false;  // the desktop holds what the program last put there
    std::string desktopText; // that text (system charset)
    // The formats are another program's on the X desktop, each block fetched
    // from it when first asked for.
    bool fromDesktop = false;
};

Clip& C() {
    static Clip clip;
    return clip;
}

std::vector<std::string>& Names() {
    static std::vector<std::string> names;
    return names;
}

Entry* Find(UINT format) {
    for (Entry& e : C().data)
        if (e.format == format) return &e;
    return nullptr;
}

void DropRenderer() {
    Clip& c = C();
    if (!c.renderer) return;
    QvClipboardRenderer r = *c.renderer;
    c.renderer.reset();
    if (r.dropped) r.dropped(r.ctx);
}

void FreeAll() {
    for (Entry& e : C().data)
        if (e.block) GlobalFree(e.block);
    C().data.clear();
    C().fromDesktop = false;
    DropRenderer();
}

// Stores the block under the format, freeing an older block.
void Store(UINT format, HANDLE block) {
    Entry* e = Find(format);
    if (!e) {
        C().data.push_back(Entry{format, block});
        return;
    }
    if (e->block && e->block != block) GlobalFree(e->block);
    e->block = block;
}

// The block of a format, rendering a promised one first.
HANDLE Rendered(UINT format) {
    Clip& c = C();
    Entry* e = Find(format);
    if (!e) return nullptr;
    if (e->block || c.rendering) return e->block;
    c.rendering = true;
    if (c.fromDesktop) {
        std::string bytes;
        if (QvXClipboardFetch(format, &bytes)) {
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
            if (void* p = block ? GlobalLock(block) : nullptr) {
                std::memcpy(p, bytes.data(), bytes.size());
                GlobalUnlock(block);
                Store(format, block);
            } else if (block) {
                GlobalFree(block);
            }
        }
    } else if (c.renderer) {
        QvClipboardRenderer r = *c.renderer;
        HANDLE block = r.render ? r.render(format, r.ctx) : nullptr;
        if (block) Store(format, block);
    } else if (c.owner) {
        SendMessageA(c.owner, WM_RENDERFORMAT, format, 0);
    }
    c.rendering = false;
    e = Find(format);
    return e ? e->block : nullptr;
}

// Line ends differ between the desktop and the program; text is the same text
// whatever its line ends.
std::string WithoutCr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text)
        if (ch != '\r') out += ch;
    return out;
}

std::string TextOf(HANDLE block) {
    std::string text;
    if (!block) return text;
    size_t size = GlobalSize(block);
    const char* p = static_cast<const char*>(GlobalLock(block));
    if (!p) return text;
    text.assign(p, strnlen(p, size));
    GlobalUnlock(block);
    return text;
}

HANDLE BlockOf(const std::string& text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!block) return nullptr;
    char* p = static_cast<char*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(block);
    return block;
}

// The X desktop's clipboard: what another program holds there now, as the
// formats it offers (each fetched when asked for). What the program put there
// stays as it is while it is there. When opening the clipboard, blocks fetched
// before are let go: the other program may have put something else since.
void TakeFromXDesktop(bool opening) {
    Clip& c = C();
    if (QvXClipboardOwned()) return;
    std::vector<UINT> formats;
    if (!QvXClipboardList(&formats)) {
        // Nobody holds it: what the program put there went with another
        // program that took it and has gone since.
        if (c.onDesktop || c.fromDesktop) {
            FreeAll();
            c.owner = nullptr;
            c.onDesktop = false;
        }
        return;
    }
    bool same = c.fromDesktop && c.data.size() == formats.size();
    for (size_t i = 0; same && i < formats.size(); ++i) same = c.data[i].format == formats[i];
    if (same) {
        if (!opening) return;
        for (Entry& e : c.data) {
            if (e.block) GlobalFree(e.block);
            e.block = nullptr;
        }
        return;
    }
    FreeAll();
    for (UINT f : formats) c.data.push_back(Entry{f, nullptr});
    c.fromDesktop = true;
    c.owner = nullptr;
    c.onDesktop = false;
    c.desktopText.clear();
}

// Takes in text another program put on the desktop since the program last wrote
// there; what the program put stays as it is (with all its formats).
void TakeFromDesktop(bool opening = false) {
    if (QvXClipboardRunning()) {
        TakeFromXDesktop(opening);
        return;
    }
    auto get = QvDisplay().clipboardGet;
    if (!get) return;
    Clip& c = C();
    std::string text;
    QvDesktopClip got = get(text);
    if (got == QvDesktopClip::kUnknown) return;
    if (got == QvDesktopClip::kText) {
        if (c.onDesktop && WithoutCr(text) == WithoutCr(c.desktopText)) return;
        HANDLE block = BlockOf(text);
        if (!block) return;
        FreeAll();
        c.data.push_back(Entry{CF_TEXT, block});
    } else {
        // No text: another program took the clipboard with something else, unless
        // the program itself left it without text.
        if (!c.onDesktop || c.desktopText.empty() || c.data.empty()) return;
        FreeAll();
    }
    c.owner = nullptr;
    c.onDesktop = false;
    c.desktopText.clear();
}

std::string BytesOf(HANDLE block) {
    std::string bytes;
    if (!block) return bytes;
    const auto* p = static_cast<const char*>(GlobalLock(block));
    if (p) bytes.assign(p, GlobalSize(block));
    GlobalUnlock(block);
    return bytes;
}

// Puts what the program wrote on the desktop (no text there when it wrote none).
void GiveToDesktop() {
    Clip& c = C();
    if (QvXClipboardRunning()) {
        // Every format other programs know, each rendered when one asks.
        std::vector<UINT> formats;
        for (const Entry& e : c.data) formats.push_back(e.format);
        c.onDesktop = QvXClipboardOffer(formats, [](UINT format, std::string* block) {
            HANDLE h = Rendered(format);
            if (!h) return false;
            *block = BytesOf(h);
            return true;
        });
        c.desktopText.clear();
        return;
    }
    auto put = QvDisplay().clipboardPut;
    if (!put) return;
    std::string text = TextOf(Rendered(CF_TEXT));
    c.onDesktop = put(text);
    c.desktopText = c.onDesktop ? text : std::string();
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
    Clip& c = C();
    if (c.open) return FALSE;
    c.open = true;
    c.opener = owner;
    c.changed = false;
    TakeFromDesktop(true);
    return TRUE;
}

BOOL CloseClipboard() {
    Clip& c = C();
    if (!c.open) return FALSE;
    c.open = false;
    c.opener = nullptr;
    if (c.changed) GiveToDesktop();
    c.changed = false;
    return TRUE;
}

BOOL EmptyClipboard() {
    Clip& c = C();
    if (!c.open) return FALSE;
    FreeAll();
    c.owner = c.opener;
    c.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    Clip& c = C();
    if (!format) return nullptr;
    if (c.rendering) {
        // The owner answers WM_RENDERFORMAT: only a block for a promised format.
        Entry* e = Find(format);
        if (!data || !e || e->block) return nullptr;
        e->block = data;
        return data;
    }
    if (!c.open) return nullptr;
    // A null block promises the format; only the owner can keep that promise.
    if (!data && c.owner != c.opener && !c.renderer) return nullptr;
    Store(format, data);
    c.changed = true;
    return data;
}

HANDLE GetClipboardData(UINT format) {
    Clip& c = C();
    if (!c.open) return nullptr;
    return Rendered(format);
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (!C().open) TakeFromDesktop();
    return Find(format) ? TRUE : FALSE;
}

UINT EnumClipboardFormats(UINT format) {
    Clip& c = C();
    if (!c.open) return 0;
    if (format == 0) return c.data.empty() ? 0 : c.data.front().format;
    for (size_t i = 0; i + 1 < c.data.size(); ++i)
        if (c.data[i].format == format) return c.data[i + 1].format;
    return 0;
}

int CountClipboardFormats() {
    if (!C().open) TakeFromDesktop();
    return static_cast<int>(C().data.size());
}

UINT RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) return 0;
    auto& names = Names();
    for (size_t i = 0; i < names.size(); ++i)
        if (strcasecmp(names[i].c_str(), name) == 0) return kFirstRegisteredFormat + static_cast<UINT>(i);
    if (names.size() >= 0x3FFF) return 0;
    names.emplace_back(name);
    return kFirstRegisteredFormat + static_cast<UINT>(names.size() - 1);
}

int GetClipboardFormatNameA(UINT format, LPSTR buffer, int max) {
    if (!buffer || max <= 0 || format < kFirstRegisteredFormat) return 0;
    auto& names = Names();
    size_t index = format - kFirstRegisteredFormat;
    if (index >= names.size()) return 0;
    size_t n = std::min(names[index].size(), static_cast<size_t>(max - 1));
    std::memcpy(buffer, names[index].data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

BOOL QvSetClipboardRenderer(const QvClipboardRenderer& renderer) {
    Clip& c = C();
    if (!c.open || c.owner != c.opener) return FALSE;
    DropRenderer();
    c.renderer = renderer;
    return TRUE;
}

void QvRenderAllClipboardFormats() {
    Clip& c = C();
    std::vector<UINT> promised;
    for (const Entry& e : c.data)
        if (!e.block) promised.push_back(e.format);
    for (UINT f : promised) Rendered(f);
    // A promise nobody could keep is no format at all.
    c.data.erase(std::remove_if(c.data.begin(), c.data.end(), [](const Entry& e) { return !e.block; }),
                 c.data.end());
    DropRenderer();
}

HWND GetClipboardOwner() { return C().owner; }

HWND GetOpenClipboardWindow() { return C().open ? C().opener : nullptr; }

void QvResetClipboard() {
    QvXClipboardDisown();
    FreeAll();
    C() = Clip{};
}
