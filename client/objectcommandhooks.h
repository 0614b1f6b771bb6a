// What the commands every object window shares ask of the subsystems above the
// client core (folder views, preferences). Each subsystem fills its entries
// from its register function; an entry left empty makes its command do
// nothing (it still counts as handled).
#pragma once

#include <cstdint>
#include <string>

class CDocParcel;
class CQVConnObject;
class CQVObject;
struct tMLItem;

struct tObjectCommandHooks {
    // Get Info on the object itself, as on its own row.
    void (*getInfo)(CQVObject* object) = nullptr;
    // A new calendar event (376), task (358) or voice greeting (375) in the
    // container.
    void (*newCalendarEntry)(CQVConnObject* conn, long command, int16_t containerID) = nullptr;
    // A new calendar event (376) or task (358) made from a calendar: its
    // start (stored zone) and length, the container and its type.
    void (*createCalendarEntry)(CQVConnObject* conn, uint32_t start, uint32_t length, long command,
                                int16_t containerID, int16_t containerType) = nullptr;
    // The preferences page of the command on the connection; for the print
    // layout (134) the form opens at `section` (1 to 5).
    void (*editPrefs)(CQVConnObject* conn, long command, int section) = nullptr;
    // Asks the server for a reply to the message (object id, sub id) in the
    // reply mode and opens it, handing it the quotation (taken over, the
    // caller's pointer cleared) and the quoted author's name. 0 or an error.
    int16_t (*replyToMessage)(CQVConnObject* conn, int16_t objectID, int16_t subID, int16_t mode,
                              CDocParcel** quotation, const unsigned char* author) = nullptr;
    // A command of an object window on the row the object was opened from
    // (`item`: its container and index), as the folder's own commands act on
    // a selected row: Forward (154), Approve (175), Next and Previous in
    // Thread (142, 642) opening beside `view`, and Open (3) opening the row
    // again, into the window of `view` (a CDirectedView) when it is given.
    // True when it was carried out.
    bool (*itemCommand)(CQVObject* object, long command, const tMLItem& item, void* view) = nullptr;
};
tObjectCommandHooks& ObjectCommandHooks();

// The print layout form's first section for an object's printing kind and
// sub type: 2 -> 4, 3 and 4 -> 3, 7 -> 2, 8 -> 5, 6 -> 1; other kinds by sub
// type: calendars (21, 22, 23, 28) 3, 7 -> 4, else 1.
int PrintLayoutSection(int printingKind, int subType);

// The online help path of a command: "/OnlineHelp/form/<id>" for About this
// Window (278) on a form, else "/OnlineHelp/A0" for administrators and
// "/OnlineHelp/W0" for everyone else.
std::string OnlineHelpPath(long command, int32_t formID, bool administrator);
