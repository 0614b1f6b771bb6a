#!/usr/bin/env python3
"""Writes the object windows' toolbars.

resources/objecttoolbars.rc: the 'QVtb' templates a message, event, text or
voice window opens with (the form document chooses the id by the object's
type, its form and its state):
  657 a message being written, 658 a received or sent message, 668 / 669 an
  editable / a read-only text object or document, 674 a voice message, 676 /
  677 an editable / a read-only calendar event.
Each holds the window's own commands in the order of the menus (File, File >
Message, Edit, then the item stepping commands), in groups parted by spacers,
and docks at the window's bottom edge, so the form and the body keep their
places (the user may drag it elsewhere). The buttons a served form asks for
follow the template's own. A button shows icon 11000 + its command; the icons
no other resource script holds are made here from the pictures of
toolbar_pictures.py (resources/objecttoolbar/), with icon 390, which a served
button that names no icon of its own shows.

Run once; the output is kept in the repository:
    python3 tools/gen_object_toolbars.py
"""
import os

import rc_records as rc
import toolbar_pictures

SIDE = rc.BOTTOM

PRINT_INFO = [9, 143]
STEPS = [141, 641]

TOOLBARS = {
    657: ("Message", [[152, 160], PRINT_INFO, [165]]),
    658: ("Message", [PRINT_INFO, [153, 154, 155, 156, 159], [175, 368], [144], [141, 641, 142, 642]]),
    668: ("Document", [PRINT_INFO, [144, 163], STEPS]),
    669: ("Document", [PRINT_INFO, [144, 163], STEPS]),
    674: ("Voice Message", [PRINT_INFO, [153, 154], [144], STEPS]),
    676: ("Event", [PRINT_INFO, [144], STEPS]),
    677: ("Event", [PRINT_INFO, [144], STEPS]),
}

# The icon of a served button that names none.
DYNAMIC_BUTTON_ICON = 390



def main():
    have = rc.existing_icons("objecttoolbars.rc")
    commands = sorted({c for _, groups in TOOLBARS.values() for g in groups for c in g})
    missing = [c for c in commands if 11000 + c not in have]
    icons = {11000 + c: toolbar_pictures.picture(c) for c in missing}
    icons[DYNAMIC_BUTTON_ICON] = toolbar_pictures.picture(DYNAMIC_BUTTON_ICON)
    rc.write_picture_icons("objecttoolbar", icons)
    out = ["// The object windows' toolbars (tools/gen_object_toolbars.py): 657 a message",
           "// being written, 658 a received or sent message, 668/669 an editable/a",
           "// read-only text object or document, 674 a voice message, 676/677 an",
           "// editable/a read-only calendar event. Each holds the window's own commands",
           "// in menu order, in groups parted by spacers, and docks at the window's",
           "// bottom edge; each button's icon is 11000 + command. Icon 390 is the one",
           "// of a button a served form adds without naming an icon.", ""]
    for tid, (title, groups) in sorted(TOOLBARS.items()):
        listed = " | ".join(" ".join(str(c) for c in g) for g in groups)
        out += ["// \"%s\": %s" % (title, listed), "%d QVtb" % tid, "BEGIN",
                rc.rc_bytes(rc.toolbar(title, groups, SIDE)), "END", ""]
    out += rc.icon_lines("objecttoolbar", icons)
    with open(os.path.join(rc.RESOURCES, "objecttoolbars.rc"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
