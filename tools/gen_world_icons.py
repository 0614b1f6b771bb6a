#!/usr/bin/env python3
"""Writes the icons of the object types that the demo server serves ('cicn'
resources, 16 x 16), which a folder list asks the server for when it needs a
row type's icon (folders/tablerules.cpp, ObjTypeToIcon). The program's own
stand-ins for icons no server sent are made by tools/gen_type_icons.py.

      6  desktop (a screen)           8  conference (a folder with a speech bubble)
  26093  folder                   23032  message (an envelope)
   9270  file folder (a folder with a page)
   9274  chat (two speech bubbles)   9277  form document or URL (a globe)
   9284  mailbox (a tray of letters) 9285  public pages (a page with lines)
   9286  gateway mail (an envelope with an arrow)
   9287  mailing lists (stacked envelopes)
   9288  desktop folder (a folder with a screen)
   7014  calendar item (a calendar leaf)
  9201  a person of user class 1 (a head and shoulders in blue)
  9205  a person of user class 5 (the same in green)

Each is an 8-bit colour icon in the layout tools/gen_mark_icons.py writes.

Run once; the output is kept in the repository:
    python3 tools/gen_world_icons.py [output-folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_mark_icons import icon_bytes  # noqa: E402

COLOURS = {
    0: (255, 255, 255),  # white
    1: (0, 0, 0),        # black
    2: (128, 128, 128),  # grey
    3: (240, 200, 80),   # folder yellow
    4: (64, 112, 192),   # blue
    5: (200, 48, 48),    # red
    6: (80, 160, 80),    # green
    7: (200, 200, 200),  # light grey
}
CHARS = {".": None, "w": 0, "k": 1, "s": 2, "y": 3, "b": 4, "r": 5, "g": 6, "l": 7}


def blank():
    return [["."] * 16 for _ in range(16)]


def rect(g, left, top, right, bottom, edge, fill=None):
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if y in (top, bottom) or x in (left, right):
                g[y][x] = edge
            elif fill:
                g[y][x] = fill


def line(g, x0, y0, x1, y1, c):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(steps + 1):
        g[round(y0 + (y1 - y0) * i / steps)][round(x0 + (x1 - x0) * i / steps)] = c


def folder(g, fill="y"):
    rect(g, 1, 3, 6, 5, "k", fill)
    rect(g, 1, 5, 14, 13, "k", fill)


def envelope(g, left=1, top=4, right=14, bottom=12, fill="w"):
    rect(g, left, top, right, bottom, "k", fill)
    mid = (left + right) // 2
    line(g, left, top, mid, top + (bottom - top) // 2 + 1, "k")
    line(g, right, top, mid + 1, top + (bottom - top) // 2 + 1, "k")


def bubble(g, left, top, right, bottom, fill):
    rect(g, left, top, right, bottom, "k", fill)
    g[bottom + 1][left + 2] = "k"
    g[bottom + 2][left + 1] = "k"


def screen(g, left=2, top=2, right=13, bottom=10):
    rect(g, left, top, right, bottom, "k", "b")
    rect(g, (left + right) // 2 - 1, bottom + 1, (left + right) // 2 + 1, bottom + 2, "k", "s")
    line(g, left + 2, bottom + 3, right - 2, bottom + 3, "k")


def page(g, left, top, right, bottom, lines=True):
    rect(g, left, top, right, bottom, "k", "w")
    if lines:
        for y in range(top + 2, bottom - 1, 2):
            line(g, left + 2, y, right - 2, y, "s")


def person(g, fill):
    for y in range(2, 8):
        for x in range(5, 11):
            if (x - 7.5) ** 2 + (y - 4.5) ** 2 <= 9:
                g[y][x] = fill
    for y in range(9, 15):
        for x in range(2, 14):
            if (x - 7.5) ** 2 / 36 + (y - 15) ** 2 / 36 <= 1:
                g[y][x] = fill


def rows(g):
    return ["".join(r) for r in g]


def icons():
    out = {}
    g = blank(); screen(g); out[6] = rows(g)
    g = blank(); folder(g); bubble(g, 6, 7, 12, 10, "w"); out[8] = rows(g)
    g = blank(); folder(g); out[26093] = rows(g)
    g = blank(); envelope(g); out[23032] = rows(g)
    g = blank(); folder(g); page(g, 7, 7, 12, 13); out[9270] = rows(g)
    g = blank(); bubble(g, 1, 1, 9, 6, "w"); bubble(g, 6, 7, 14, 12, "g"); out[9274] = rows(g)
    g = blank()
    rect(g, 2, 2, 13, 13, "k", "b")
    line(g, 2, 7, 13, 7, "w"); line(g, 7, 2, 7, 13, "w"); line(g, 4, 3, 4, 12, "g"); line(g, 11, 3, 11, 12, "g")
    out[9277] = rows(g)
    g = blank(); rect(g, 1, 8, 14, 14, "k", "s"); envelope(g, 3, 3, 12, 9); out[9284] = rows(g)
    g = blank(); page(g, 3, 1, 12, 14); out[9285] = rows(g)
    g = blank(); envelope(g, 1, 3, 11, 11); line(g, 10, 13, 14, 13, "r"); line(g, 12, 11, 14, 13, "r"); line(g, 12, 15, 14, 13, "r"); out[9286] = rows(g)
    g = blank(); envelope(g, 4, 1, 14, 7); envelope(g, 1, 7, 11, 14); out[9287] = rows(g)
    g = blank(); folder(g); screen(g, 6, 6, 12, 10); out[9288] = rows(g)
    g = blank(); rect(g, 2, 2, 13, 13, "k", "w"); rect(g, 2, 2, 13, 4, "k", "r")
    for y in (7, 10):
        for x in (4, 7, 10):
            g[y][x] = "k"
    out[7014] = rows(g)
    g = blank(); person(g, "b"); out[9201] = rows(g)
    g = blank(); person(g, "g"); out[9205] = rows(g)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "tests", "peer", "worlds", "icons")
    os.makedirs(out, exist_ok=True)
    for number, icon in icons().items():
        assert len(icon) == 16 and all(len(r) == 16 for r in icon), number
        with open(os.path.join(out, "%d.cicn" % number), "wb") as f:
            f.write(icon_bytes(icon, COLOURS, CHARS))


if __name__ == "__main__":
    main()
