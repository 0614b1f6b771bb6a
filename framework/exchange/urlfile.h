// Files that stand for URLs: the text functions that cut a URL's name out of its
// text, split "URL<CR>name" texts and make Internet-shortcut contents, and
// CAutoURLFile, which writes a dropped URL into the file a receiver made, one
// timer pass later, with its scheme completed.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/windows/timer.h"

class CFile;

// "[InternetShortcut]\r\nURL=" (24 bytes).
inline constexpr char kInternetShortcutPrefix[] = "[InternetShortcut]\r\nURL=";
inline constexpr uint32_t kInternetShortcutPrefixLength = 24;

// The URL's name (after the last "/" or ":", a final one ignored) into the handle.
int PutUrlNameIntoHandle(const char* text, int32_t length, TQHandle out);
// Type 15: the part before the first CR; type 19: the part after it. 6004 for no
// CR, an empty part, a null text or another type.
int PutUrlPartIntoHandle(int32_t type, const char* text, int32_t length, TQHandle out);
// Puts the Internet-shortcut prefix in front of the URL in the handle. -1 for an
// empty handle, and for a URL holding CR, LF or NUL (they would start keys of
// their own in the file); else 0 or the resize's error.
int PrependURLFileInfo(TQHandle handle);

// The scheme CAutoURLFile writes in front of a URL text ("" for none).
const char* AutoURLScheme(const char* text, uint32_t length);

class CAutoURLFile : public CTimer {
public:
    // Takes the text and the file; runs at the next timer pass.
    CAutoURLFile(TQHandle text, CFile* file, int unused);
    ~CAutoURLFile() override;

protected:
    // Writes the file and destroys the object.
    unsigned long Slice() override;

private:
    TQHandle mText = 0;
    CFile* mFile = nullptr;
};
