// A handler's commands named once: each row says which commands it carries
// out, what carries them out and where the menus offer them. The handler's
// dispatch runs a row and its menu update enables the rows that apply, both
// from the same table, so that no command is offered that nothing carries
// out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/menubar.h"

namespace folders {

// Where the menus offer a command: on the menu bar, in the rows' pop-up
// menu, both or neither (carried out when it comes, from a button or a
// double click, but not offered).
enum tOffered : uint8_t { kOfferedNowhere = 0, kOfferedOnMenuBar = 1, kOfferedInPopUp = 2, kOfferedAnywhere = 3 };

template <class Handler>
struct tCommandRow {
    long first, last;
    void (Handler::*run)(long command);
    uint8_t offered;
    // A further condition for offering it; none: whenever `offered` says.
    bool (Handler::*allowed)() const = nullptr;
};

// The row of the table that carries the command out, or null.
template <class Handler, size_t N>
const tCommandRow<Handler>* CommandRowOf(const tCommandRow<Handler> (&rows)[N], long command) {
    for (const tCommandRow<Handler>& row : rows)
        if (command >= row.first && command <= row.last) return &row;
    return nullptr;
}

// Runs the command when the table carries it out: true when it did.
template <class Handler, size_t N>
bool RunCommandRow(const tCommandRow<Handler> (&rows)[N], Handler* handler, long command) {
    const tCommandRow<Handler>* row = CommandRowOf(rows, command);
    if (!row || !row->run) return false;
    (handler->*row->run)(command);
    return true;
}

// Enables in the current menus every command the table offers there.
template <class Handler, size_t N>
void OfferCommandRows(const tCommandRow<Handler> (&rows)[N], const Handler* handler, tOffered where) {
    if (!gMenuBar) return;
    for (const tCommandRow<Handler>& row : rows) {
        if (!(row.offered & where) || (row.allowed && !(handler->*row.allowed)())) continue;
        for (long command = row.first; command <= row.last; ++command) gMenuBar->EnableCmd(static_cast<int32_t>(command));
    }
}

}  // namespace folders
