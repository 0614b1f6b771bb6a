// Fuzz target for the login-script interpreter of the modem session: any text
// is tokenised and walked command by command as the session walks it. Every
// step must stay inside the text, every token must fit its buffer and end with
// a zero, and the walk must reach the end of the text (no line is read twice).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "link/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the token room the caller gives.
    int max = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* begin = text.c_str();
    const char* end = begin + text.size();  // the text stops at its first zero, as a C string does
    end = begin + std::strlen(begin);

    tQVScriptCB cb;
    QVScriptInit(&cb, begin, 99);
    QVScriptCmd(&cb, "DELAY", 1);
    QVScriptCmd(&cb, "SEND", 2);
    QVScriptCmd(&cb, "WAITFOR", 3);
    QVScriptCmd(&cb, "DISPLAY", 4);
    QVScriptCmd(&cb, "AVERYLONGCOMMANDWORD", 5);  // cut to 15 characters

    char token[kQVScriptMaxToken + 2];
    size_t lines = 0;
    for (;;) {
        const char* before = cb.pos;
        const char* pos = nullptr;
        int id = QVExecuteScript(&cb, &pos);
        if (id == -1) break;
        if (pos < begin || pos > end) std::abort();
        // The arguments of the line, token by token, as the session reads them.
        for (int n = 0; n < 1000; ++n) {
            std::memset(token, 0x55, sizeof token);
            const char* next = QVScriptToken(pos, token, max);
            if (next < pos || next > end) std::abort();
            size_t len = strnlen(token, sizeof token);
            if (len == sizeof token || len > static_cast<size_t>(max < kQVScriptMaxToken ? max : kQVScriptMaxToken))
                std::abort();
            if (!token[0]) break;
            pos = next;
        }
        QVEndCommand(&cb, pos);
        if (cb.pos <= before && cb.pos != end) std::abort();  // no progress: the walk would never end
        if (cb.pos < begin || cb.pos > end) std::abort();
        if (++lines > text.size() + 1) std::abort();
    }
    const char* eol = QVEndOfLine(begin);
    if (eol < begin || eol > end) std::abort();
    return 0;
}
