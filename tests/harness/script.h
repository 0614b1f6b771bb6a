// The script player of qvharness. A script is a text of one command per line
// ("#" starts a comment):
//
//   menu CMD...               a menu bar with one menu holding these commands
//   enable CMD... / disable CMD...   the application enables (or stops enabling) them
//   window NAME               a top-level window, shown and focused
//   pane NAME in WINDOW       a pane inside the window
//   answer NAME CMD...        the view answers these commands
//   focus NAME                the view becomes the focus
//   post CMD [ARG]            a posted command for the focus chain
//   post-to NAME CMD [ARG]    a posted command for the view
//   dispose NAME              the view is disposed
//   command CMD               a menu command (WM_COMMAND) to the focus window
//   key VK [CHAR]             a key pressed and released on the focus window
//   timer NAME [INTERVAL]     a timer (due at once)
//   timer-deletes NAME self|OTHER   the timer's next slice deletes itself or OTHER
//   idle [N]                  N idle passes (1 by default)
//   advance MS                the clock moves on
//   pump                      waiting messages run through the main loop
//
// Every hook the recording objects receive becomes a line of the log; "pass N"
// marks each idle pass run by "idle", and the routing function reports the
// commands it dispatches as "DoTheCommand N".
#pragma once

#include <string>
#include <vector>

namespace qvharness {

// Plays the script with a fresh application object; the log lines in *log.
// False (and a message in *error naming the line) for a script it cannot read.
bool PlayScript(const std::string& script, std::vector<std::string>* log, std::string* error);

}  // namespace qvharness
