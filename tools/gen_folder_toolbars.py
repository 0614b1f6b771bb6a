#!/usr/bin/env python3
"""Writes the folder windows' toolbars.

resources/foldertoolbars.rc: the 'QVtb' templates the folder windows open
with, by the folder's kind:
  659 conference or folder, 660 mailbox, 661 desktop, 662 desktop of an
  offline connection, 663 / 665 / 666 / 667 folders of sub types 6, 9, 10 and
  16, 664 address book, 672 desktop of an administrator, 673 voice greetings,
  675 calendar.
Each holds the window's own commands in the order of the menus (File, then
View, then the item stepping commands), in groups parted by spacers, and
docks at the window's bottom edge (the user may drag it elsewhere). A
button shows icon 11000 + its command; the icons no other resource script
holds are made here from the pictures of toolbar_pictures.py
(resources/foldertoolbar/).

Templates are property streams: each record its length, id, kind and data,
numbers big-endian (see resources/toolbars.rc).

Run once; the output is kept in the repository:
    python3 tools/gen_folder_toolbars.py
"""
import os

import rc_records as rc
import toolbar_pictures

# The bars dock along the window's bottom edge: the window grows below its
# rows, which keep their place.
SIDE = rc.BOTTOM

# Command groups shared by the toolbars.
NEW_MESSAGE = [2]
ITEMS = [3, 9, 143, 144]
VIEWS = [183, 188, 181]
SPLITS = [177, 178, 179]
STEPS = [141, 641, 169, 669]
FOLDER = [NEW_MESSAGE, ITEMS, VIEWS, SPLITS, STEPS]

TOOLBARS = {
    659: ("Folder", FOLDER),
    660: ("Mailbox", [[2, 153, 154, 152], [3, 9, 143, 144, 167], VIEWS, SPLITS, STEPS]),
    661: ("Desktop", [ITEMS, VIEWS, [198]]),
    662: ("Offline Desktop", [[3, 143], VIEWS]),
    663: ("Folder", FOLDER),
    664: ("Address Book", [[364, 365], ITEMS, VIEWS, SPLITS]),
    665: ("Folder", FOLDER),
    666: ("Folder", FOLDER),
    667: ("Folder", FOLDER),
    672: ("Administrator Desktop", [ITEMS, VIEWS, [198], [200, 207]]),
    673: ("Voice Greetings", [[375], ITEMS, VIEWS]),
    675: ("Calendar", [[376, 358], ITEMS, [182, 184, 185, 187]]),
}



def main():
    have = rc.existing_icons("foldertoolbars.rc")
    commands = sorted({c for _, groups in TOOLBARS.values() for g in groups for c in g})
    icons = {11000 + c: toolbar_pictures.picture(c) for c in commands if 11000 + c not in have}
    rc.write_picture_icons("foldertoolbar", icons)
    out = ["// The folder windows' toolbars (tools/gen_folder_toolbars.py), by the",
           "// folder's kind: 659 conference or folder, 660 mailbox, 661 desktop, 662",
           "// offline desktop, 663/665/666/667 folders of sub types 6/9/10/16, 664",
           "// address book, 672 administrator's desktop, 673 voice greetings, 675",
           "// calendar. Each holds the window's own commands in menu order, in groups",
           "// parted by spacers; each button's icon is 11000 + command.", ""]
    for tid, (title, groups) in sorted(TOOLBARS.items()):
        listed = " | ".join(" ".join(str(c) for c in g) for g in groups)
        out += ["// \"%s\": %s" % (title, listed), "%d QVtb" % tid, "BEGIN", rc.rc_bytes(rc.toolbar(title, groups, SIDE)),
                "END", ""]
    out += rc.icon_lines("foldertoolbar", icons)
    with open(os.path.join(rc.RESOURCES, "foldertoolbars.rc"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
