// The tests' open and save dialogs: every dialog the code under test asks for is
// recorded and answered from a script. test_main installs the presenter in every
// test program; none of this is linked into the program.
#pragma once

#include <string>
#include <vector>

#include "tqfile/cdiskfile.h"

// Installs the scripted presenter (test_main does this once).
void QvInstallScriptedFileDialogs();
// Answers for the next dialogs, used first to last: the chosen full path
// (Windows form), or an empty string for Cancel. Without an answer left a dialog
// is cancelled.
void QvScriptFileDialogAnswers(std::vector<std::string> answers);
// The dialogs asked for since the last clear, oldest first (as the presenter got
// them).
const std::vector<QvFileDialogRequest>& QvRecordedFileDialogs();
// Forgets the recorded dialogs and the answers left.
void QvClearRecordedFileDialogs();
