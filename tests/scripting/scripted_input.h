// The tests' scripted input, tied to the fake clock: a timed input source
// (platform/input.h) that gives mouse, key and wheel events at set times. While a
// script runs, every poll first advances the fake clock by the poll step, then
// applies every event that has become due. A polling tracking loop thus sees the
// same states at the same times on every run and always ends: when the last
// event has been applied the script ends, with every mouse button and every key
// it pressed released. Linked by the tests and the harness only.
#pragma once

#include "platform/input.h"

// Starts a script whose times are milliseconds after the current fake time;
// each poll advances the clock by `pollStepMs` (at least 1).
void QvInputScriptBegin(unsigned pollStepMs = 1);
void QvInputScriptMouse(DWORD atMs, int x, int y, unsigned buttons);
void QvInputScriptKey(DWORD atMs, int vkey, bool down, char ch = 0);
void QvInputScriptWheel(DWORD atMs, int delta);
// True while events remain to be applied.
bool QvInputScriptActive();
// Drops the remaining events (the buttons are released).
void QvInputScriptEnd();
// Runs the queue (translated and dispatched) until the script has said
// everything and nothing waits.
void QvInputScriptPlay();
