// Where the editing pane's commands meet the tools that open their own
// windows: the find and replace session, the property dialogs, paste special
// and the slideshow. Until those tools are built in, none of their commands is
// handled here and their menu items stay disabled.
#include "editor/doceditpane.h"

long CDocEditPane::DoDialogCommand(long) { return 0; }

void CDocEditPane::UpdateDialogMenus(int) {}
