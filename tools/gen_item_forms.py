#!/usr/bin/env python3
"""Writes the forms of the demo server's calendar items, which the program
fetches from the server when File > New > New Event or New Task (or a double
click on an empty day) makes an item ('QVuf' resources served by the demo
world, tests/peer/worlds/demo.world):

  161  a meeting: title (7, the subject box; 9 would be the To names), start
       (1001, a date with its time), length (1002, a period: seconds shown
       as hours and minutes), the task check box (1011) and whether it blocks
       the time (1010, a choice: busy, or 10 "free", which does not)
  163  a task: title (7), due (1001), the task check box (1011) and its
       status (1012, a choice of the statuses a task can have)
  71   a voice greeting (File > New > New Voice Greeting): title (7), start
       (1001) and length (1002, a period) of the time it answers

and the forms of the new form documents of a folder's pop-up menu ('QVft'
resources, also served by the demo world): each names the document (7)

  23001 gateway settings, 23003 a user group, 23015 a conference group,
  23005 a mail list, 23030 a calendar group

and the forms a new directory entry opens on (Administration > New User,
New Gateway Route, New Remote Name): the user ID (1029), the first (1007)
and last (1009) names, with Save and Close buttons (File > Save and Close):

  2200 a user, 2207 a gateway route, 2208 a remote name

Templates are property streams (the record helpers of gen_editor_resources.py).

Run once; the output is kept in the repository:
    python3 tools/gen_item_forms.py [output-folder]
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

STRING, DATE, CHECK, CHOICE, PERIOD, BUTTON = 17, 29, 27, 28, 30, 35
# The commands of the entry forms' buttons: File > Save and File > Close.
SAVE, CLOSE = 6, 4
# The choices of the busy kind (10 does not block the time) and a task's status.
BUSY_KINDS = "Busy=0;Free=10"
TASK_STATUSES = "Not completed=0;Completed=1;In Progress=2;Waiting on someone else=3;Deferred=4"
EDITABLE = 0x800
WIDTH = 360


def label(top, caption):
    # Captions are protected: the keyboard's Tab passes them by.
    return ed.klass(STRING) + ed.rect(2, top, 10, top + 18, 110) + ed.i32(3, 0x80) + ed.text(9, caption)


def field(cls, fid, top, choices=None):
    out = ed.klass(cls) + ed.i16(1, fid) + ed.rect(2, top, 115, top + 20, WIDTH - 10) + ed.i32(3, EDITABLE)
    if choices:
        out += ed.text(10, choices)
    return out


def check_box(fid, top, caption):
    """A check box holds its own caption."""
    return ed.klass(CHECK) + ed.i16(1, fid) + ed.rect(2, top, 10, top + 18, WIDTH - 10) + ed.i32(3, EDITABLE) + \
        ed.text(9, caption)


# Room below the fields for the item's body (the notes of a meeting or a
# task, the text of an entry), which the window shows under its split bar with
# the body's edit bar and ruler.
BODY_ROOM = 150


def item_form(title, rows, buttons=(), body=True):
    """A form of `rows` (caption, field class, field id[, choices]); `body`
    for the forms whose window has a body below them (message forms, ids
    128 to 7899)."""
    height = 20 + 28 * len(rows) + (34 if buttons else 0) + (BODY_ROOM if body else 0)
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, height, WIDTH) + ed.pstring(25, title) + ed.i16(77, 0x548)
    out += ed.BEGIN
    top = 10
    for caption, cls, fid, *choices in rows:
        if cls == CHECK:
            out += check_box(fid, top, caption)
        else:
            out += label(top, caption) + field(cls, fid, top, choices[0] if choices else None)
        top += 28
    # Buttons along the right, below the fields: each posts its command.
    right = WIDTH - 10
    for caption, command in reversed(buttons):
        out += ed.klass(BUTTON) + ed.rect(2, top + 4, right - 80, top + 28, right) + ed.i32(3, 0) + \
            ed.i32(14, command) + ed.text(9, caption)
        right -= 90
    return out + ed.END + ed.FINISH


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "peer", "worlds", "forms")
    os.makedirs(out_dir, exist_ok=True)
    forms = {
        161: item_form("Meeting", [("Title", STRING, 7), ("Starts", DATE, 1001), ("Length", PERIOD, 1002),
                                   ("Task", CHECK, 1011), ("Show time as", CHOICE, 1010, BUSY_KINDS)]),
        163: item_form("To Do", [("Title", STRING, 7), ("Due", DATE, 1001), ("Task", CHECK, 1011),
                                 ("Status", CHOICE, 1012, TASK_STATUSES)]),
        71: item_form("Voice Greeting", [("Title", STRING, 7), ("Starts", DATE, 1001), ("Length", PERIOD, 1002)],
                      body=False),
    }
    for number, data in forms.items():
        with open(os.path.join(out_dir, "item%d.qvuf" % number), "wb") as f:
            f.write(data)
    typed = {23001: "Gateway Settings", 23003: "User Group", 23015: "Conference Group", 23005: "Mail List",
             23030: "Calendar Group"}
    for number, title in typed.items():
        with open(os.path.join(out_dir, "form%d.qvft" % number), "wb") as f:
            f.write(item_form(title, [("Name", STRING, 7)], body=False))
    entry_rows = [("User ID", STRING, 1029), ("First name", STRING, 1007), ("Last name", STRING, 1009)]
    entry_buttons = [("Save", SAVE), ("Close", CLOSE)]
    entries = {
        2200: item_form("User", entry_rows, entry_buttons),
        2207: item_form("Gateway Route", entry_rows, entry_buttons),
        2208: item_form("Remote Name", entry_rows, entry_buttons),
    }
    for number, data in entries.items():
        with open(os.path.join(out_dir, "entry%d.qvuf" % number), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
