#!/usr/bin/env python3
"""Writes resources/viewercursors.rc: the image viewer's cursors as Windows
cursor resources (hot spot, then a 16 x 16 monochrome DIB whose height is
doubled for the XOR and AND masks, rows bottom-up and padded to 32 bits).

- 301 zoom in (a magnifier with a plus), 302 zoom out (a magnifier with a
  minus), 303 the grabbing hand.

In the pictures "#" is black, "." white and a space transparent.

Run once; the output is kept in the repository:
    python3 tools/gen_viewer_cursors.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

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


def rc_bytes(data, per_line=24):
    return ",\n".join('    "' + "".join("\\x%02X" % b for b in data[i:i + per_line]) + '"'
                      for i in range(0, len(data), per_line))


def main():
    out = ["// The image viewer's cursors (tools/gen_viewer_cursors.py): Windows cursor",
           "// resources, the hot spot followed by a monochrome 16 x 16 picture.", ""]
    for rid, name, rows, hotspot in CURSORS:
        out += ["// " + name.capitalize() + ".", "%d CURSOR" % rid, "BEGIN", rc_bytes(cursor(rows, hotspot)), "END", ""]
    with open(os.path.join(ROOT, "resources", "viewercursors.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
