#!/usr/bin/env python3
"""Writes the viewers' resources.

resources/viewercursors.rc: the image viewer's cursors as Windows cursor
resources (hot spot, then a 16 x 16 monochrome DIB whose height is doubled for
the XOR and AND masks, rows bottom-up and padded to 32 bits): 301 zoom in (a
magnifier with a plus), 302 zoom out (a magnifier with a minus), 303 the
grabbing hand. In the pictures "#" is black, "." white and a space
transparent.

resources/viewerforms.rc: 'QVft' 120, the sound window: the file's size
(field 1005, protected) after its label, and the Play (command 100, the
default) and Stop (command 101) buttons. Templates are property streams: each
record its length, id, kind and data, numbers big-endian.

resources/viewertoolbar.rc: 'QVtb' 679, the image viewer's toolbar ("View
Image"): print (9), save (6), select all (23), copy (19), a spacer, the select
(817), zoom (816) and hand (815) tools, fit to window (808), a spacer, rotate
right (812) and left (813), a spacer, next (820) and previous (821) page; and
each button's icon 11000 + command (resources/viewer/).

Run once; the output is kept in the repository:
    python3 tools/gen_viewer_resources.py
"""
import os
import struct

import rc_records as rc
import toolbar_pictures
from rc_records import i16, i32, klass, pstring, rc_bytes, record, rect

ROOT = rc.ROOT

LENS = [
    "    ####        ",
    "  ##....##      ",
    " #........#     ",
    " #........#     ",
    "#..........#    ",
    "#..........#    ",
    "#..........#    ",
    "#..........#    ",
    " #........#     ",
    " #........#     ",
    "  ##....####    ",
    "    ####  ###   ",
    "           ###  ",
    "            ### ",
    "             ## ",
    "                ",
]


def with_sign(plus):
    rows = [list(r) for r in LENS]
    for x in range(3, 9):
        rows[6][x] = "#"
    if plus:
        for y in range(4, 10):
            rows[y][5] = "#"
    return ["".join(r) for r in rows]


HAND = [
    "       ##       ",
    "   ## #..###    ",
    "  #..##..#..#   ",
    "  #..##..#..# # ",
    "   #..#..#..##.#",
    "   #..#..#..#..#",
    " ## #.......#..#",
    "#..##..........#",
    "#...#.........# ",
    " #............# ",
    "  #...........# ",
    "  #..........#  ",
    "   #.........#  ",
    "    #.......#   ",
    "     #......#   ",
    "     #......#   ",
]

CURSORS = [
    (301, "zoom in", with_sign(True), (5, 6)),
    (302, "zoom out", with_sign(False), (5, 6)),
    (303, "grabbing hand", HAND, (8, 8)),
]


def cursor(rows, hotspot):
    xor_rows, and_rows = [], []
    for row in rows:
        xor_bits = and_bits = 0
        for x, c in enumerate(row):
            bit = 1 << (15 - x)
            if c == " ":
                and_bits |= bit  # transparent
            elif c == ".":
                xor_bits |= bit  # white
        xor_rows.append(struct.pack(">H", xor_bits) + b"\0\0")
        and_rows.append(struct.pack(">H", and_bits) + b"\0\0")
    header = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 1, 0, 128, 0, 0, 2, 2)
    palette = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    bits = b"".join(reversed(xor_rows)) + b"".join(reversed(and_rows))
    return struct.pack("<HH", *hotspot) + header + palette + bits


def text(s):
    return rc.text(9, s)


def sound_form_120():
    out = i16(253, 2) + i16(250, 13) + rect(0, 0, 76, 220) + pstring(25, "Sound") + record(251, 0)
    out += i16(250, 17) + i16(1, 4200) + rect(12, 10, 28, 60) + i32(3, 0) + text("Size:")
    out += i16(250, 21) + i16(1, 1005) + rect(12, 64, 28, 210) + i32(3, 0x80)
    out += i16(250, 35) + i16(1, 1010) + rect(40, 20, 62, 100) + i32(3, 0x8000) + i32(14, 100) + text("Play")
    out += i16(250, 35) + i16(1, 1011) + rect(40, 120, 62, 200) + i32(3, 0) + i32(14, 101) + text("Stop")
    return out + record(252, 0) + record(255, 0)


TOOLBAR_679 = [[9, 6, 23, 19], [817, 816, 815, 808], [812, 813], [820, 821]]


def toolbar_679():
    return rc.toolbar("View Image", TOOLBAR_679, rc.TOP, width=356)


def glyph(shape):
    """A 16 x 16 icon with the shape drawn from its third row and fourth column."""
    rows = ["." * 16, "." * 16] + [("..." + r).ljust(16, ".")[:16] for r in shape]
    return (rows + ["." * 16] * 16)[:16]


ARROW = ["#.........", "##........", "#w#.......", "#ww#......", "#www#.....", "#wwww#....", "#wwwww#...",
         "#ww####...", "#w#.......", "##........"]
LENS_SMALL = [".####.....", "#wwww#....", "#ww#w#....", "#w###w#...", "#ww#w#....", "#wwww#....",
              ".#####....", ".....##...", "......##..", ".......##."]
HAND_SMALL = ["...#.#....", "..#w#w#...", "..#w#w#.#.", ".##w#w##w#", "#w#wwwww#.", "#wwwwwww#.",
              ".#wwwwww#.", "..#wwww#..", "...####..."]
FIT = ["##....##", "#......#", "..####..", "..#ww#..", "..#ww#..", "..####..", "#......#", "##....##"]
ROTATE_RIGHT = ["..####....", ".#....#...", "#......#.#", "#.......##", "#......###", "#.........",
                ".#....#...", "..####...."]
ROTATE_LEFT = [r[::-1] for r in ROTATE_RIGHT]
NEXT_PAGE = ["#####.....", "#www##....", "#wwww#.#..", "#wwww#.##.", "#wwww#.###", "#wwww#.##.",
             "#wwww#.#..", "######...."]
PREVIOUS_PAGE = ["....#####.", "...##www#.", "..#.#www#.", ".##.#www#.", "###.#www#.", ".##.#www#.",
                 "..#.#www#.", "....#####."]


# The viewer's commands that other windows' toolbars share (print, save, copy,
# select all) show the pictures a desktop user knows, as those toolbars do.
TOOLBAR_679_PICTURES = {9: "actions/document-print", 6: "actions/document-save", 23: "actions/edit-select-all",
                        19: "actions/edit-copy"}


def toolbar_679_icons():
    """The icons of the viewer's own tools, drawn here."""
    shapes = {817: ARROW, 816: LENS_SMALL, 815: HAND_SMALL, 808: FIT, 812: ROTATE_RIGHT, 813: ROTATE_LEFT,
              820: NEXT_PAGE, 821: PREVIOUS_PAGE}
    return {11000 + c: [r.replace("#", "k") for r in glyph(shape)] for c, shape in shapes.items()}


def write_toolbar():
    icons = toolbar_679_icons()
    rc.write_icons("viewer", icons)
    pictures = {11000 + c: toolbar_pictures.tango(name) for c, name in TOOLBAR_679_PICTURES.items()}
    rc.write_picture_icons("viewer", pictures)
    icons.update(pictures)
    out = ["// The image viewer's toolbar (tools/gen_viewer_resources.py): 'QVtb' 679,",
           "// \"View Image\": print, save, select all, copy, the select, zoom and hand",
           "// tools, fit to window, rotate right and left, next and previous page,",
           "// in groups parted by spacers; and each button's icon, 11000 + command.", "",
           "679 QVtb", "BEGIN", rc_bytes(toolbar_679()), "END", ""]
    out += rc.icon_lines("viewer", icons)
    with open(os.path.join(ROOT, "resources", "viewertoolbar.rc"), "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    write_toolbar()
    forms = ["// The viewers' forms (tools/gen_viewer_resources.py): 'QVft' 120, the sound",
             "// window: the file's size (1005) after its label, and the Play (command 100,",
             "// the default) and Stop (command 101) buttons.", "",
             "120 QVft", "BEGIN", rc_bytes(sound_form_120()), "END", ""]
    with open(os.path.join(ROOT, "resources", "viewerforms.rc"), "w") as f:
        f.write("\n".join(forms))
    out = ["// The image viewer's cursors (tools/gen_viewer_resources.py): Windows cursor",
           "// resources, the hot spot followed by a monochrome 16 x 16 picture.", ""]
    for rid, name, rows, hotspot in CURSORS:
        out += ["// " + name.capitalize() + ".", "%d CURSOR" % rid, "BEGIN", rc_bytes(cursor(rows, hotspot)), "END", ""]
    with open(os.path.join(ROOT, "resources", "viewercursors.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
