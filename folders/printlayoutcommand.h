// Print Layout (134) from an object's window: the print layout preferences,
// opened on the section that suits what the window prints.
#pragma once

class CQVConnObject;

namespace folders {

// Brings an open preferences dialog forward; otherwise opens the print layout
// dialog over the print layout preferences on `section` (1 envelopes, 2
// documents, 3 calendars, 4 labels, 5 other), with no view to print.
void EditPrintLayout(CQVConnObject* conn, long command, int section);

}  // namespace folders
