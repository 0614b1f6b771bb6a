/*
 * Reads login scripts line by line and matches the first word of each line against a table of
 * commands. After QVScriptInit, which empties the table, the caller registers its words, then
 * repeats QVExecuteScript and QVEndCommand. Only QVEndCommand moves the block to the next line, so
 * without it the same line is answered again.
 */
#include "link/script.h"
#include "platform/asciitext.h"

#include <cctype>
#include <cstring>

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

const char* QVScriptToken(const char* pos, char* token, int max) {
    if (max > kQVScriptMaxToken) max = kQVScriptMaxToken;
    if (max < 0) max = 0;
    int n = 0;
    if (!pos) {
        if (token) token[0] = 0;
        return pos;
    }
    while (QvIsBlank(*pos)) ++pos;
    char c = *pos;
    if (c == 0 || IsLineEnd(c)) {
        // The line end stays where it is: reading again answers another empty token.
    } else if (c == '\'' || c == '"') {
        const char quote = c;
        ++pos;
        // Line ends do not stop a quoted token, so it can span several lines.
        while (*pos && *pos != quote) {
            if (n < max) token[n++] = *pos;
            ++pos;
        }
        if (*pos == quote) ++pos;
    } else if (c == '/') {
        while (*pos && !IsLineEnd(*pos)) ++pos;
    } else {
        // Quotes and slashes count only at the start of a token: a/b is one word.
        while (*pos && !QvIsBlank(*pos) && !IsLineEnd(*pos)) {
            if (n < max) token[n++] = *pos;
            ++pos;
        }
    }
    token[n] = 0;
    return pos;
}

const char* QVEndOfLine(const char* pos) {
    if (!pos) return pos;
    while (*pos && !IsLineEnd(*pos)) ++pos;
    if (*pos == '\r') {
        ++pos;
        if (*pos == '\n') ++pos;
    } else if (*pos == '\n') {
        ++pos;
    }
    return pos;
}

void QVScriptInit(tQVScriptCB* cb, const char* text, int defaultId) {
    std::memset(cb, 0, sizeof *cb);
    cb->start = text;
    cb->pos = text;
    cb->defaultId = defaultId;
}

int QVScriptCmd(tQVScriptCB* cb, const char* name, int id) {
    if (cb->count >= kQVScriptMaxCmds) return 0;
    tQVScriptCmd& cmd = cb->cmds[cb->count++];
    size_t i = 0;
    for (; name[i] && i < sizeof cmd.name - 1; ++i) {
        cmd.name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    }
    cmd.name[i] = 0;
    cmd.id = id;
    return 1;
}

int QVExecuteScript(tQVScriptCB* cb, const char** pos) {
    const char* at = cb->pos;
    if (pos) *pos = at;
    if (!at) return -1;
    char token[kQVScriptMaxToken + 1];
    const char* after = QVScriptToken(at, token);
    if (token[0] == 0) {
        // A blank or comment line leaves the position at its line end.
        if (pos) *pos = after;
        while (QvIsBlank(*after)) ++after;
        return *after == 0 ? -1 : 0;
    }
    for (char* p = token; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // The first match wins, so a word registered twice keeps its earlier id.
    for (int i = 0; i < cb->count; ++i) {
        if (std::strcmp(cb->cmds[i].name, token) == 0) {
            if (pos) *pos = after;
            return cb->cmds[i].id;
        }
    }
    while (QvIsBlank(*at)) ++at;
    // Only the token was upper-cased; the caller sees the word as written in the script.
    if (pos) *pos = at;
    return cb->defaultId;
}

void QVEndCommand(tQVScriptCB* cb, const char* pos) {
    char token[kQVScriptMaxToken + 1];
    if (!pos) return;
    // Goes token by token because a quoted argument may contain line ends. An empty quoted string
    // also stops the loop, and QVEndOfLine then skips the rest of that line.
    for (;;) {
        const char* next = QVScriptToken(pos, token);
        pos = next;
        if (token[0] == 0) break;
    }
    cb->pos = QVEndOfLine(pos);
}
