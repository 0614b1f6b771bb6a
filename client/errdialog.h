// The message dialog: a modeless dialog that shows a message made from a
// string list (its title, its text with ^0 replaced, its button), such as the
// logoff warning. There is one at a time: a second message re-uses it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/formdialog.h"

inline constexpr int16_t kMessageDialogFormID = 157;
// The string list of the logoff warning: "Logoff Warning", the message,
// "Stay Connected".
inline constexpr int16_t kLogoffWarningList = 1113;

class CErrDialog : public CFormDialog {
public:
    CErrDialog();
    ~CErrDialog() override;
    // Opens form 157; 0 or an error.
    int IErrDialog();
    // The one open dialog, or none.
    static CErrDialog* gErrDialog;
    static void DisplayError(int16_t listID, const char* text);
};

// List 0 closes the open dialog. Otherwise the open dialog (or a new one)
// shows item 1 of the list as its title, item 2 with ^0 replaced by the text
// as its message and item 3 as its button, sized to its text.
void DisplayError(int16_t listID, const char* text);

// Item `item` of string list `list` with "^0".."^3" replaced by the texts (at
// most 255 characters).
std::string ListText(int16_t list, int16_t item, const std::string& p0 = "", const std::string& p1 = "",
                     const std::string& p2 = "", const std::string& p3 = "");
