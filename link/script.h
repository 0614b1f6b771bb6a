// Login scripts: the tokenizer and the command table of the script language the
// modem session runs ("SEND", "WAITFOR", "DELAY", "DISPLAY").
//
// Script text is a sequence of lines. A token starts after spaces and tabs; a
// line end (CR, LF or CR LF) ends the line and is answered as an empty token. A
// token beginning with ' or " runs to the next quote of the same kind (quotes not
// included; without one it runs to the end of the text); a token beginning with
// "/" is a comment that skips the rest of its line; any other token runs to the
// next white space, line end or the end of the text. A token keeps at most 255
// characters; the rest of a longer one is skipped.
#pragma once

#include <cstdint>

inline constexpr int kQVScriptMaxCmds = 20;
inline constexpr int kQVScriptMaxToken = 255;  // token buffers hold this plus a zero

// One registered command word.
struct tQVScriptCmd {
    char name[16];  // at most 15 characters, zero-terminated, upper case
    int32_t id;
};

// The script control block.
struct tQVScriptCB {
    const char* start;    // the script text
    const char* pos;      // the start of the current line
    int32_t count;        // number of registered commands
    int32_t defaultId;    // answered for a word that is not registered
    tQVScriptCmd cmds[kQVScriptMaxCmds];
};

// Reads one token at `pos` into `token` (at most `max` characters plus a zero;
// max is capped at 255) and returns the position after it. At a line end or the
// end of the text the token is empty and the position does not move.
const char* QVScriptToken(const char* pos, char* token, int max = kQVScriptMaxToken);

// The position after the next line end (CR, LF or CR LF), or the end of the text.
const char* QVEndOfLine(const char* pos);

// Clears the block and starts it on `text` (which must outlive the block).
void QVScriptInit(tQVScriptCB* cb, const char* text, int defaultId);

// Registers a command word (upper-cased, at most 15 characters). Answers 1, or 0
// when the table is full.
int QVScriptCmd(tQVScriptCB* cb, const char* name, int id);

// Reads the command word of the current line. An empty token answers -1 at the
// end of the text and 0 otherwise (a blank or comment line). A registered word
// answers its id with *pos after the word; any other word answers the default id
// with *pos at the word. *pos is where the command's arguments are read from.
int QVExecuteScript(tQVScriptCB* cb, const char** pos);

// Skips the remaining tokens of the line from `pos` and makes the next line the
// current one.
void QVEndCommand(tQVScriptCB* cb, const char* pos);
