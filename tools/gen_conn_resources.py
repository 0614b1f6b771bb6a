#!/usr/bin/env python3
"""Writes resources/connforms.rc: the forms of the connection's own dialogs.

- 'QVft' 131, "Update Settings": the counts of forms (1000), pictures (1001),
  colour icons (1002) and sounds (1003) of a downloaded resource file, with
  "Update" (command 100, the default) and "Cancel" (101).
- 'QVft' 136, "Service Setup": the settings document's keywords (user ID
  1004, masked password or digest 1006, server 1101, zone 1103, phone 1131,
  URL path 1107, and pop-ups of the files of the "ZOV", "Modems" and
  "scripts" folders: connection file 1175, modem file 4494, login script 4496,
  retries 1181, retry delay 1185, guest 1108, automatic login 1177, debug
  1191), with "Edit..." (195) beside the connection file, "Flush Cache"
  (367), "Cancel" (101) and "OK" (5, the default);
  message box list 1103 asks before the flush.
- 'QVft' 137, "Connection File": a connection file's keywords: the
  connection type (1201, a pop-up filled from string list 510), the server
  (1101) and network (1103), the TCP remote port (1503), the TAPI line (1703),
  its permanent id (1710) and address (LINE, 1709), the ISDN controller
  (1707), the serial port (1121) and speed (1123), the modem file (4494, a
  pop-up of the "Modems" folder's descriptions), the phone number (1131), and
  the modem's automatic speed (1135), name (1159) and comments (1161); each
  field's label is the field id + 10000; with the modem lines, "Modem
  Settings..." (491) and "Dialing..." (492) open the line's own dialogs. The
  dialog shows only the fields of the chosen connection type. "Cancel" (101)
  and "OK" (5, the default).
- 'QVft' 139, "Change Password": the user ID (1002, shown only), the old
  password (1004), the new one (1006) and its repetition (1008), each a masked
  field of at most 12 characters, with "Change" (command 100, the default) and
  "Cancel" (101).

Templates are property streams (the record helpers of gen_editor_resources.py).
The tests load these forms from the program's resources and check their fields.

Run once; the output is kept in the repository:
    python3 tools/gen_conn_resources.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editorres", os.path.join(HERE, "gen_editor_resources.py"))
res = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(res)

STRING, NUMBER, BUTTON = 17, 21, 35
EDITABLE, DEFAULT, PASSWORD = 0x800, 0x8000, 0x200000
DIALOG_ATTRS = 0x548


def box(cid, bid, top, left, bottom, right, attrs=0):
    out = res.klass(cid) + res.i16(1, bid) + res.rect(2, top, left, bottom, right)
    if attrs:
        out += res.i32(3, attrs)
    return out


def label(bid, top, text, right=150):
    # Captions are protected: the keyboard's Tab passes them by.
    return box(STRING, bid, top, 10, top + 18, right, 0x80) + res.text(9, text)


def button(bid, left, right, top, command, text, attrs=0):
    return box(BUTTON, bid, top, left, top + 24, right, attrs) + res.i32(14, command) + res.text(9, text)


def window(title, bottom, right):
    return res.VERSION + res.klass(13) + res.rect(2, 0, 0, bottom, right) + res.pstring(25, title) + \
        res.i16(77, DIALOG_ATTRS) + res.BEGIN


def update_settings_131():
    out = window("Update Settings", 190, 300)
    out += label(1100, 10, "Add the server's resources to your settings file:", 290)
    for n, (bid, text) in enumerate([(1000, "Forms:"), (1001, "Pictures:"), (1002, "Icons:"), (1003, "Sounds:")]):
        top = 36 + 26 * n
        out += label(1101 + n, top, text, 100)
        out += box(NUMBER, bid, top, 110, top + 18, 200)
    out += button(1005, 110, 200, 150, 101, "Cancel")
    out += button(1006, 210, 290, 150, 100, "Update", DEFAULT)
    return out + res.END + res.FINISH


def change_password_139():
    out = window("Change Password", 200, 320)
    out += label(1001, 10, "User ID:", 120)
    out += box(STRING, 1002, 10, 130, 28, 310)
    for n, (bid, text) in enumerate([(1004, "Old password:"), (1006, "New password:"), (1008, "Repeat new:")]):
        top = 40 + 30 * n
        out += label(bid - 1, top, text, 120)
        out += box(STRING, bid, top, 130, top + 20, 310, EDITABLE | PASSWORD) + res.i32(26, 12)
    out += button(1010, 130, 220, 160, 101, "Cancel")
    out += button(1011, 230, 310, 160, 100, "Change", DEFAULT)
    return out + res.END + res.FINISH


SETUP_TEXT_FIELDS = [
    (1004, "User ID:", 15, EDITABLE),
    (1006, "Password:", 32, EDITABLE | PASSWORD),
    (1101, "Server:", 127, EDITABLE),
    (1103, "Zone:", 127, EDITABLE),
    (1131, "Phone:", 127, EDITABLE),
    (1107, "URL path:", 127, EDITABLE),
    (1175, "Connection file:", 127, EDITABLE),
    (4494, "Modem file:", 127, EDITABLE),
    (4496, "Login script:", 127, EDITABLE),
]
CHOICE = 28
FOLDER_CHOICES = (1175, 4494, 4496)
SETUP_NUMBER_FIELDS = [
    (1181, "Retries:"),
    (1185, "Retry delay:"),
    (1108, "Guest:"),
    (1177, "Log in at start:"),
    (1191, "Debug:"),
]


def service_setup_136():
    out = window("Service Setup", 470, 420)
    top = 10
    for n, (bid, text, size, attrs) in enumerate(SETUP_TEXT_FIELDS):
        out += label(2100 + n, top, text, 120)
        # The files of the "ZOV", "Modems" and "scripts" folders are offered.
        cls = CHOICE if bid in FOLDER_CHOICES else STRING
        if bid == 1175:
            # The connection file opens in a set-up dialog of its own.
            out += box(cls, bid, top, 130, top + 20, 330, attrs) + res.i32(26, size)
            out += button(2133, 336, 410, top - 2, 195, "Edit...")
        else:
            out += box(cls, bid, top, 130, top + 20, 410, attrs) + res.i32(26, size)
        top += 26
    for n, (bid, text) in enumerate(SETUP_NUMBER_FIELDS):
        out += label(2120 + n, top, text, 120)
        out += box(NUMBER, bid, top, 130, top + 20, 200, EDITABLE)
        top += 26
    out += button(2130, 10, 120, 430, 367, "Flush Cache")
    out += button(2131, 230, 310, 430, 101, "Cancel")
    out += button(2132, 320, 410, 430, 5, "OK", DEFAULT)
    return out + res.END + res.FINISH


CHOICE = 28
# Connection file fields: id, label, class, text size (0 for pop-ups and numbers).
ZOV_FIELDS = [
    (1201, "Connection type:", CHOICE, 0),
    (1101, "Server:", STRING, 127),
    (1103, "Network:", STRING, 127),
    (1503, "Remote port:", NUMBER, 0),
    (1703, "Modem line:", CHOICE, 0),
    (1710, "Line id:", CHOICE, 0),
    (1709, "Address:", CHOICE, 0),
    (1707, "ISDN adapter:", CHOICE, 0),
    (1121, "Serial port:", CHOICE, 0),
    (1123, "Speed:", NUMBER, 0),
    (4494, "Modem file:", CHOICE, 127),
    (1131, "Phone:", STRING, 127),
    (1135, "Automatic speed:", NUMBER, 0),
    (1159, "Modem:", STRING, 255),
    (1161, "Comments:", STRING, 255),
]
LABEL_OFFSET = 10000


def connection_file_137():
    out = window("Connection File", 480, 420)
    top = 10
    for bid, text, cls, size in ZOV_FIELDS:
        out += label(bid + LABEL_OFFSET, top, text, 120)
        out += box(cls, bid, top, 130, top + 20, 410, EDITABLE)
        if size:
            out += res.i32(26, size)
        if cls == CHOICE and not size:
            out += res.i32(11, -1)  # nothing chosen yet
        top += 26
    # The modem line's own settings (shown with the modem lines).
    out += button(2233, 130, 265, top, 491, "Modem Settings...")
    out += button(2234, 275, 410, top, 492, "Dialing...")
    out += button(2231, 230, 310, 440, 101, "Cancel")
    out += button(2232, 320, 410, 440, 5, "OK", DEFAULT)
    return out + res.END + res.FINISH


# String list 510: the connection types of the set-up dialogs (item 3 every
# type, item 8 the modem types alone) and the modem tab's note (item 11).
CONNECTION_TYPES_510 = {
    3: "TCP/IP=8;UDP/IP=19;IPX=5;AppleTalk=1;Local=15;Windows Modem=16;Quenvar Modem=4;ISDN (CAPI) Adapter=18",
    8: "Windows Modem=16;Quenvar Modem=4;ISDN (CAPI) Adapter=18",
    11: "Use this tab to configure Quenvar modem and serial modem.",
}

# Message box 1103: title, message, buttons.
FLUSH_CONFIRM_1103 = [
    "Flush Cache",
    "Flushing the cache will remove all forms, pictures and sounds from your settings file. "
    "Do you really want to delete these?",
    "Flush",
    "Cancel",
]


def main():
    out = [
        "// The connection's own dialogs (tools/gen_conn_resources.py): 'QVft' 131,",
        "// \"Update Settings\" (counts 1000-1003 of the forms, pictures, icons and",
        "// sounds to add; Update 100, Cancel 101) and 'QVft' 139, \"Change Password\"",
        "// (user ID 1002; masked old 1004, new 1006 and repeated 1008 passwords of",
        "// 12 characters; Change 100, Cancel 101). 'QVft' 136 and 137 are the set-up",
        "// dialogs on a settings document and on a connection file. Property streams.",
        "",
        "131 QVft",
        "BEGIN",
        res.rc_bytes(update_settings_131()),
        "END",
        "",
        "139 QVft",
        "BEGIN",
        res.rc_bytes(change_password_139()),
        "END",
        "",
        "136 QVft",
        "BEGIN",
        res.rc_bytes(service_setup_136()),
        "END",
        "",
        "137 QVft",
        "BEGIN",
        res.rc_bytes(connection_file_137()),
        "END",
        "",
        "// Message box list 1103 (item i is string 1103 x 16 + i - 1).",
        "STRINGTABLE",
        "BEGIN",
    ]
    for i, text in enumerate(FLUSH_CONFIRM_1103):
        out.append("    %d, %s" % (1103 * 16 + i, res.rc_string(text)))
    out += ["END", ""]
    out += ["// String list 510 (item i is string 510 x 16 + i - 1).", "STRINGTABLE", "BEGIN"]
    for item, text in sorted(CONNECTION_TYPES_510.items()):
        out.append("    %d, %s" % (510 * 16 + item - 1, res.rc_string(text)))
    out += ["END", ""]
    with open(os.path.join(ROOT, "resources", "connforms.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
