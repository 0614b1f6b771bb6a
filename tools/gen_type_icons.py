#!/usr/bin/env python3
"""Writes the icons a folder list draws for a row whose own icon the program
lacks and the server has not sent: one 32 x 32 'cicn' per object type, under
the id the list looks up for that type (6 the desktop, 8 a conference, 26093 a
folder, 23032 a message, 7004 a text, 17044 a file, 2004 a directory list, 7014
a form, 9260 + type for the others). Containers are folders, the other kinds a
page, each in a colour of its own. Beside them, 7020: the file whose upload
never finished, a file page torn off by a red line.

Each is an 8-bit colour icon in the layout tools/gen_mark_icons.py writes.

Run once; the output is kept in the repository:
    python3 tools/gen_type_icons.py [output-folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_mark_icons import write_icons  # noqa: E402

COLOURS = {
    0: (255, 255, 255),  # white
    1: (0, 0, 0),        # black
    2: (224, 176, 48),   # folder yellow
    3: (48, 96, 192),    # conference blue
    4: (0, 144, 64),     # mailbox green
    5: (208, 64, 48),    # red
    6: (128, 128, 128),  # grey
    7: (144, 80, 176),   # purple
}
CHARS = {".": None, "w": 0, "k": 1, "y": 2, "b": 3, "g": 4, "r": 5, "s": 6, "p": 7}

# Object types that hold rows, and the colour of each kind.
CONTAINERS = {0: "b", 1: "b", 2: "y", 7: "s", 9: "s", 10: "y", 19: "p", 24: "g", 25: "y", 26: "g", 27: "g",
              28: "y", 29: "s", 30: "y", 31: "p", 32: "p"}
ITEM_COLOURS = {4: "b", 3: "b", 5: "w", 6: "s", 12: "p", 14: "g", 15: "g", 17: "p", 22: "w", 13: "y"}


def folder(c):
    rows = ["." * 32 for _ in range(32)]
    out = []
    for y in range(32):
        if y < 6 or y > 27:
            out.append(rows[y])
        elif y == 6:
            out.append("..." + "k" * 11 + "." * 18)
        elif y == 7:
            out.append("..k" + c * 11 + "k" + "." * 17)
        elif y == 8:
            out.append("..k" + c * 12 + "k" * 14 + "...")
        elif y == 27:
            out.append(".." + "k" * 27 + "...")
        else:
            out.append("..k" + c * 25 + "k" + "...")
    return out


def page(c):
    out = []
    for y in range(32):
        if y < 2 or y > 29:
            out.append("." * 32)
        elif y == 2:
            out.append("......" + "k" * 15 + "." * 11)
        elif y == 29:
            out.append("......" + "k" * 21 + "." * 5)
        elif y < 8:
            # The folded corner.
            fold = y - 2
            out.append("......k" + c * 13 + "k" + "w" * (fold - 1) + "k" + "." * (11 - fold))
        elif y == 8:
            out.append("......k" + c * 13 + "k" * 7 + "." * 5)
        else:
            line = "k" if y % 4 == 0 and y < 26 else c
            body = c * 3 + (line * 12 if line == "k" else c * 12) + c * 4
            out.append("......k" + body + "k" + "." * 5)
    return out


def incomplete():
    # The grey file page, its lower part gone below a red tear.
    rows = page("s")
    return rows[:18] + ["......" + "r" * 21 + "....."] + ["." * 32 for _ in range(13)]


INCOMPLETE_ICON = 7020


def icon_id(object_type):
    fixed = {0: 6, 1: 8, 2: 26093, 3: 23032, 4: 23032, 5: 7004, 6: 17044, 7: 2004, 12: 7014}
    return fixed.get(object_type, 9260 + object_type)


def icons():
    out = {}
    for t in range(37):
        rows = folder(CONTAINERS[t]) if t in CONTAINERS else page(ITEM_COLOURS.get(t, "w"))
        out[icon_id(t)] = rows
    out[INCOMPLETE_ICON] = incomplete()
    return out


def main():
    made = icons()
    write_icons("typeicons", made, COLOURS, CHARS)
    here = os.path.dirname(os.path.abspath(__file__))
    lines = ["// The icons of object types a folder list draws when the row's own icon is",
             "// missing (tools/gen_type_icons.py): folders for the kinds that hold rows,",
             "// pages for the others; 7020 is an attachment whose upload never finished.", ""]
    lines += ['%d cicn "typeicons/%d.cicn"' % (n, n) for n in sorted(made)]
    if len(sys.argv) <= 1:
        with open(os.path.join(here, "..", "resources", "typeicons.rc"), "w") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
