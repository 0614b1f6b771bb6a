// Plain text on the platform clipboard, for tests of controls and fields that
// copy and paste.
#pragma once

#include <cstring>
#include <string>

#include "platform/clipboard.h"
#include "platform/globalmem.h"

namespace qvtest {

// Puts text (CF_TEXT) on the clipboard in place of what was there; false when
// the clipboard could not be opened.
inline bool PutClipboardText(const char* text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    const size_t size = std::strlen(text) + 1;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(h), text, size);
    GlobalUnlock(h);
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    return true;
}

// The clipboard's text, "<none>" without any, "<busy>" when it cannot be opened.
inline std::string ClipboardText() {
    if (!OpenClipboard(nullptr)) return "<busy>";
    HANDLE h = GetClipboardData(CF_TEXT);
    std::string out = h ? std::string(static_cast<const char*>(GlobalLock(h))) : "<none>";
    if (h) GlobalUnlock(h);
    CloseClipboard();
    return out;
}

}  // namespace qvtest
