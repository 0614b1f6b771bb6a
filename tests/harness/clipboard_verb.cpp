// qvharness clipboard: copies text through a text parcel and shows what the
// clipboard then holds and gives back, or shows what the clipboard holds now.
// With --show the SDL display is used, so the desktop's clipboard takes part
// (another program can read the copy while --serve MS keeps the program running).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "foundation/handles.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/clipboardscrap.h"
#include "framework/exchange/datatransfer.h"
#include "platform/clipboard.h"
#include "platform/display_sdl.h"
#include "platform/winuser.h"
#include "tests/harness/verbs.h"

namespace {

// "\r", "\n" and "\\" in the argument stand for those characters.
std::string Unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // A backslash that ends the text is kept, as nothing follows it. Any escaped character
        // other than r or n stands for itself, so \q gives q.
        if (*p == '\\' && p[1]) {
            ++p;
            out += *p == 'r' ? '\r' : *p == 'n' ? '\n' : *p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string Escape(const std::string& bytes) {
    std::string out;
    char hex[8];
    // Read as unsigned, so that bytes from 128 up are not negative: 0xE9 passes the c >= 127 test
    // and prints as <E9>.
    for (unsigned char c : bytes) {
        if (c == '\r') out += "<CR>";
        else if (c == '\n') out += "<LF>";
        else if (c < 32 || c >= 127) {
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            out += hex;
        } else out += static_cast<char>(c);
    }
    return out;
}

void ShowPasted(CParcelClipboard& clip, int32_t type) {
    CParcel* parcel = clip.GetParcel(type);
    // Stays as the answer both when there is no parcel of this type and when the parcel fails to
    // give its data.
    std::string text = "(nothing)";
    if (parcel) {
        TQHandle h = TQNewHandle(0);
        if (parcel->GetData(0, h, type) == 0) {
            uint8_t state = 0;
            // The length comes from the handle, not from a terminator, so NUL bytes in the data
            // show up as <00>. The string copies the bytes while the handle is still locked.
            text = Escape(std::string(static_cast<char*>(TQLock(h, &state)), TQGetHandleSize(h)));
            TQUnLock(h, state);
        }
        TQDispose(&h);
        parcel->Dispose();
    }
    std::printf("pasted as type %d: %s\n", static_cast<int>(type), text.c_str());
}

int ClipboardVerb(int argc, char** argv) {
    const char* copy = nullptr;
    bool show = false;
    int serveMs = 0;
    for (int i = 2; i < argc; ++i) {
        // Without a TEXT after it, copy-text falls through to the last test and gives the usage
        // message. The word show is accepted there but sets nothing, since every run prints the
        // contents.
        if (!std::strcmp(argv[i], "copy-text") && i + 1 < argc) copy = argv[++i];
        else if (!std::strcmp(argv[i], "--show")) show = true;
        else if (!std::strcmp(argv[i], "--serve") && i + 1 < argc) serveMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "show")) {
            std::fprintf(stderr, "usage: qvharness clipboard [copy-text TEXT | show] [--show] [--serve MS]\n");
            return 2;
        }
    }
    qvharness::StartHeadless();
    if (show && !QvDisplayStart()) {
        std::fprintf(stderr, "qvharness clipboard: the display did not start\n");
        return 1;
    }
    if (DoOleInit() != 0) return 1;
    CParcelClipboard clip;
    gpClipboard = &clip;
    if (copy) {
        std::string text = Unescape(copy);
        TQHandle h = 0;
        TQPtrToHandle(text.data(), &h, static_cast<uint32_t>(text.size()));
        CParcel* parcel = new CTextParcel(&h, nullptr, 0, nullptr);
        if (clip.SetParcel(&parcel) != 0) {
            std::fprintf(stderr, "qvharness clipboard: the copy was refused\n");
            return 1;
        }
    }
    // This looks at the clipboard through the Windows-style calls, beside the parcels used below.
    // The text is read up to its first NUL, and its handle stays the clipboard's, so it is
    // unlocked but not freed.
    if (OpenClipboard(nullptr)) {
        HANDLE text = GetClipboardData(CF_TEXT);
        std::printf("clipboard text: %s\n",
                    text ? Escape(static_cast<const char*>(GlobalLock(text))).c_str() : "(none)");
        if (text) GlobalUnlock(text);
        CloseClipboard();
    }
    int32_t types[8];
    // Goes in as the room in types and is then used as the number of entries to print.
    int32_t count = 8;
    std::printf("types:");
    if (clip.EnumerateAvailableFormats(&count, types) == 0)
        for (int32_t i = 0; i < count; ++i) std::printf(" %d", static_cast<int>(types[i]));
    std::printf("\n");
    ShowPasted(clip, dtText);
    ShowPasted(clip, dtPCText);
    // Output to a pipe is buffered; flushing here lets a reader see the results while the loop
    // below is still waiting.
    std::fflush(stdout);
    // Counts only the sleeps, in steps of 10 ms: --serve 25 makes three rounds, at 0, 10 and 20.
    // Without --show there is no wait at all.
    for (int waited = 0; show && waited < serveMs; waited += 10) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        QvDisplayFlush();
        usleep(10000);
    }
    // The global points at the local clip, so it is cleared before clip goes out of scope.
    gpClipboard = nullptr;
    if (show) QvDisplayStop();
    QvResetClipboard();  // the store lives as long as the process
    return 0;
}

}  // namespace

QVHARNESS_VERB("clipboard", "qvharness clipboard [copy-text TEXT | show] [--show] [--serve MS]  copies text and shows what the clipboard gives", ClipboardVerb);
