#!/usr/bin/env python3
"""Writes the administration's forms: resources/adminforms.rc.

'QVft' 102, "Administer Directory", 520 x 96: the pattern (1023, at most 41
characters) and what it is matched against (pop-up 1024: "By Name",
"By User ID", "By Group", "By Internet Alias", "By ClientID", values 0 to 4),
the kinds of entries shown (check boxes 1005 "Other", 1006 "Conferences",
1007 "Gateways & routes", 1008 "Remote users", 1009 "Regular users", 1011
"Remote names"), and the buttons "Stop" (command 362) and "Search" (command
100, the default).

'QVft' 103, "Permissions" (conference lists), and 63 and 64, "Calendar
Permissions" (calendar lists), 640 x 300: three lists side by side, one line
per entry: the names (9), the preset masks (pop-ups 2202) and the rights icons
(2203, filled by the program), each 18 pixels a line; the further names of
the list (11 and 32); the list-wide settings (check boxes 1000, 1001, 1002
and the number 1004); and the user forms (pop-up 2008, filled by the
program). The presets are masks of the rights bits: None; Read (open, search,
open items, download, view permissions); Contribute (Read, create, delete own,
send); Moderate (Contribute, moderator, delete any, edit, edit read-only,
approve); Full (every right the list shows).

Templates are property streams (the record helpers of gen_editor_resources.py).

Run once; the output is kept in the repository:
    python3 tools/gen_admin_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

STRING, NUMBER, CHECK, POPUP, BUTTON, FIXED_LIST = 17, 21, 27, 28, 35, 37
EDITABLE = 0x800
DEFAULT_BUTTON = 0x8000
WIDTH, HEIGHT = 520, 96
SEARCH_BY = "By Name=0;By User ID=1;By Group=2;By Internet Alias=3;By ClientID=4"
SHOWN = [(1009, "Regular users"), (1008, "Remote users"), (1011, "Remote names"),
         (1007, "Gateways & routes"), (1006, "Conferences"), (1005, "Other")]


def label(top, left, right, caption):
    # Captions are protected: the keyboard's Tab passes them by.
    return ed.klass(STRING) + ed.rect(2, top, left, top + 18, right) + ed.i32(3, 0x80) + ed.text(9, caption)


def form_102():
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, HEIGHT, WIDTH) + ed.pstring(25, "Administer Directory")
    out += ed.BEGIN
    out += label(8, 8, 68, "Pattern:")
    out += ed.klass(STRING) + ed.i16(1, 1023) + ed.rect(2, 8, 70, 26, 250) + ed.i32(3, EDITABLE)
    out += label(8, 260, 310, "Search:")
    out += ed.klass(POPUP) + ed.i16(1, 1024) + ed.rect(2, 8, 312, 26, 440) + ed.i32(3, EDITABLE)
    out += ed.text(10, SEARCH_BY) + ed.i32(11, 0)
    out += label(36, 8, 68, "Show:")
    for i, (fid, caption) in enumerate(SHOWN):
        top, left = 36 + 20 * (i // 3), 70 + 145 * (i % 3)
        out += ed.klass(CHECK) + ed.i16(1, fid) + ed.rect(2, top, left, top + 16, left + 140) + ed.i32(3, EDITABLE)
        out += ed.text(9, caption)
    for bid, left, caption, command in ((1, 440, "Search", 100), (2, 440, "Stop", 362)):
        top = 36 if command == 100 else 64
        out += ed.klass(BUTTON) + ed.i16(1, bid) + ed.rect(2, top, left, top + 24, left + 72)
        out += ed.i32(3, DEFAULT_BUTTON if command == 100 else 0) + ed.i32(14, command) + ed.text(9, caption)
    return out + ed.END + ed.FINISH


ACL_WIDTH, ACL_HEIGHT = 640, 300
LINE = 18
READ = (1 << 9) | (1 << 10) | (1 << 12) | (1 << 14) | (1 << 15)
CONTRIBUTE = READ | (1 << 3) | (1 << 8) | (1 << 11)
MODERATE = CONTRIBUTE | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 7)
FULL_CONFERENCE = (1 << 17) - 1
# Calendar lists have no "Create subconferences" (bit 13) but "Open calendar" (bit 21).
FULL_CALENDAR = (FULL_CONFERENCE & ~(1 << 13)) | (1 << 21)


def presets(full):
    return "None=0;Read=%d;Contribute=%d;Moderate=%d;Full=%d" % (READ, CONTRIBUTE, MODERATE, full)


def fixed_list(fid, top, left, bottom, right, child, enums=None):
    out = ed.klass(FIXED_LIST) + ed.i16(1, fid) + ed.rect(2, top, left, bottom, right) + ed.i32(3, EDITABLE)
    out += ed.i16(4, child) + ed.i16(8, LINE)
    if enums:
        out += ed.text(10, enums)
    return out + ed.BEGIN + ed.END


def form_acl(title, full):
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, ACL_HEIGHT, ACL_WIDTH) + ed.pstring(25, title)
    out += ed.BEGIN
    out += label(6, 8, 190, "Name")
    out += label(6, 200, 296, "Preset")
    out += label(6, 304, 630, "Rights")
    top, bottom = 26, 26 + 8 * LINE
    out += fixed_list(9, top, 8, bottom, 196, STRING)
    out += fixed_list(2202, top, 200, bottom, 300, POPUP, presets(full))
    out += fixed_list(2203, top, 304, bottom, 304 + 18 * LINE + 12, STRING)
    out += label(bottom + 10, 8, 100, "Also listed:")
    out += fixed_list(11, bottom + 28, 8, bottom + 28 + 2 * LINE, 300, STRING)
    out += label(bottom + 10, 320, 420, "Further names:")
    out += fixed_list(32, bottom + 28, 320, bottom + 28 + 2 * LINE, 630, STRING)
    row = bottom + 28 + 2 * LINE + 10
    for i, (fid, caption) in enumerate(((1000, "List option 1"), (1001, "List option 2"), (1002, "List option 3"))):
        left = 8 + 150 * i
        out += ed.klass(CHECK) + ed.i16(1, fid) + ed.rect(2, row, left, row + 16, left + 145) + ed.i32(3, EDITABLE)
        out += ed.text(9, caption)
    out += label(row, 460, 520, "Value:")
    out += ed.klass(NUMBER) + ed.i16(1, 1004) + ed.rect(2, row, 522, row + 18, 630) + ed.i32(3, EDITABLE)
    row += 26
    out += label(row, 8, 100, "Form:")
    out += ed.klass(POPUP) + ed.i16(1, 2008) + ed.rect(2, row, 102, row + 18, 300) + ed.i32(3, EDITABLE)
    return out + ed.END + ed.FINISH


def main():
    out = [
        "// The directory administration's search form ('QVft' 102), written by",
        "// tools/gen_admin_forms.py: the pattern, what it is matched against, the",
        "// kinds of entries shown, and Search and Stop. A property stream: each",
        "// record is its length, id, kind and data, numbers big-endian.",
        "",
        "102 QVft",
        "BEGIN",
        ed.rc_bytes(form_102()),
        "END",
        "",
        "// The access-control list forms ('QVft' 103 for conferences, 63 and 64",
        "// for calendars): names, preset masks and rights icons line by line, the",
        "// list-wide settings and the user-form pop-up.",
    ]
    for fid, title, full in ((103, "Permissions", FULL_CONFERENCE), (63, "Calendar Permissions", FULL_CALENDAR),
                             (64, "Calendar Permissions", FULL_CALENDAR)):
        out += ["", "%d QVft" % fid, "BEGIN", ed.rc_bytes(form_acl(title, full)), "END", ""]
    with open(os.path.join(ROOT, "resources", "adminforms.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
