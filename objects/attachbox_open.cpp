// A double click on an attachment line is View File for that line (the click
// before it selected the line).
#include "framework/forms/form.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "objects/attachbox.h"

int CAttachBox::DblClick(TQPoint) {
    CForm* form = GetForm();
    if (!form || !gApp) return 0;
    gApp->PostCommandToView(form, kCmdViewFile, 0);
    return 1;
}
