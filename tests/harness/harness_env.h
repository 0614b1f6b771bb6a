// What several verbs of qvharness do alike: run in a home folder of their own,
// and play queued scripted input to its end.
#pragma once

namespace qvharness {

// Unless QV_HOME is set, makes a private home folder and sets QV_HOME to it,
// so that a run never touches the user's own settings. False when it cannot.
bool UsePrivateHome();

// Removes the saved window states (*.qvd in the state folder), so that a test
// starts from the default placements. False when one cannot be removed.
bool ForgetSavedWindowStates();

// Dispatches messages until the scripted input queued since
// QvInputScriptBegin has all been applied.
void RunScriptedInput();

}  // namespace qvharness
