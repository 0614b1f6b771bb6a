/*
 * Turns numeric error codes into text and delivers them as a report line or an error dialog. Both
 * TQFormatErrStr overloads lead into Compose, which looks up each non-zero code with
 * TQErrorToString and builds the line through Append, the one place where the length is limited.
 * TQReport formats its arguments, composes the one-line form and hands it to the hook in pReport,
 * or to TQprintf while that pointer is null. TQErrorDialog bypasses Compose and passes the codes
 * and the text on separately.
 */
#include "foundation/errors.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"

TQReportProc pReport = nullptr;

void TQErrorToString(int32_t code, StringPtr dst) {
    dst[0] = 0;
    // Code 1205 gives list 120, item 5.
    int32_t list = (code / 100) * 10;
    int32_t item = code % 100;
    // Codes below zero and multiples of 100 stop at the item test. The upper limit keeps the list
    // number within the int16_t cast, so 327699 is the last code looked up.
    if (item < 1 || list < 0 || list > 0x7FFF) return;
    if (!TQGetIndString(dst, static_cast<int16_t>(list), static_cast<int16_t>(item), 255)) dst[0] = 0;
}

namespace {

constexpr size_t kLineMax = 255;

// Appends as much of `text` as fits in a line of kLineMax characters.
void Append(char* line, size_t* length, const char* text, size_t count) {
    // Cannot wrap below zero: the length starts at 0 and grows by at most the room left. With the
    // final null, the line needs 256 bytes.
    size_t room = kLineMax - *length;
    if (count > room) count = room;
    std::memcpy(line + *length, text, count);
    *length += count;
    line[*length] = 0;
}

void Append(char* line, size_t* length, const char* text) { Append(line, length, text, std::strlen(text)); }

void AppendCodeText(char* line, size_t* length, int32_t code) {
    Str255 text;
    TQErrorToString(code, text);
    Append(line, length, reinterpret_cast<const char*>(text + 1), text[0]);
}

void Compose(int oneLine, int32_t code1, int32_t code2, const char* text, size_t textLength, char* dst) {
    const char* separator = oneLine ? " " : "\n\n";
    size_t length = 0;
    dst[0] = 0;
    if (code1 != 0) {
        AppendCodeText(dst, &length, code1);
        // The separator follows even a code without text: code 300 with the text "x" on one line
        // gives " x [300]".
        Append(dst, &length, separator);
    }
    if (code2 != 0) {
        AppendCodeText(dst, &length, code2);
        Append(dst, &length, separator);
    }
    bool hasText = textLength > 0;
    if (hasText) Append(dst, &length, text, textLength);
    if (code1 == 0 && code2 == 0) return;
    char tag[32];
    if (code2 == 0)
        std::snprintf(tag, sizeof tag, "[%d]", code1);
    else if (code1 != 0)
        std::snprintf(tag, sizeof tag, "[%d:%d]", code1, code2);
    else
        std::snprintf(tag, sizeof tag, "[%d]", code2);
    // Without a text, the last code's separator already stands before the tag.
    if (hasText) Append(dst, &length, separator);
    Append(dst, &length, tag);
}

}  // namespace

void TQFormatErrStr(int oneLine, int32_t code1, int32_t code2, const char* text, char* dst) {
    Compose(oneLine, code1, code2, text ? text : "", text ? std::strlen(text) : 0, dst);
}

void TQFormatErrStr(int oneLine, int32_t code1, int32_t code2, ConstStringPtr text, char* dst) {
    Compose(oneLine, code1, code2, text ? reinterpret_cast<const char*>(text + 1) : "", text ? text[0] : 0, dst);
}

void TQReport(int32_t code1, int32_t code2, int32_t /*unused*/, const char* format, ...) {
    char text[300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    char line[256];
    TQFormatErrStr(1, code1, code2, text, line);
    if (pReport) {
        // The line with the text once more, cut to the 500-byte buffer.
        char hookLine[500];
        size_t a = std::strlen(line);
        // The line has at most 255 characters, so at least 244 remain here and the unsigned
        // subtraction cannot wrap.
        size_t b = std::min(std::strlen(text), sizeof hookLine - 1 - a);
        std::memcpy(hookLine, line, a);
        std::memcpy(hookLine + a, text, b);
        hookLine[a + b] = 0;
        pReport(hookLine);
    } else {
        TQprintf("%s %s\n", line, text);
    }
}

void TQErrorDialog(int32_t code1, int32_t code2, int32_t /*unused*/, const char* format, ...) {
    char text[300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format ? format : "", args);
    va_end(args);
    Str255 ptext;
    CtoPstrcpy(ptext, text);
    SuperErrorDialog(code1, code2, ptext);
}

int32_t gInsideAssert = 0;

void TQSetErrProc(TQReportProc proc) { pReport = proc; }

int TQCommand(int16_t, long, void*) { return 0; }
void TQUpdateMenus() {}
void TQAppIdle() {}
