#!/usr/bin/env python3
"""Writes the pictures of a connection's link state ('cicn' resources).

The login window's status picture and the State column of the connections
list show picture 800 + the link's status code (0 "Not connected" .. 34).
Each is a 12 x 12 lamp: green while connected (18), red when not connected
(0) or when the line failed (busy, no dial tone, no answer, no carrier,
server busy: 10-13, 24), amber for every step on the way to a connection.

Run once; the output is kept in the repository:
    python3 tools/gen_state_icons.py [output-folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_mark_icons import circle, write_icons  # noqa: E402

COLOURS = {
    0: (255, 255, 255),  # highlight
    1: (0, 0, 0),        # outline
    2: (204, 0, 0),      # red
    3: (0, 170, 0),      # green
    4: (245, 170, 0),    # amber
}
CHARS = {".": None, "w": 0, "k": 1, "r": 2, "g": 3, "a": 4}

CONNECTED = 18
FAILED = {0, 10, 11, 12, 13, 24}
LAST = 34


def lamp(fill):
    rows = circle(12, "k", fill)
    # A small highlight at the top left makes it read as a lamp.
    rows[3] = rows[3][:3] + "ww" + rows[3][5:]
    rows[4] = rows[4][:3] + "w" + rows[4][4:]
    return rows


def icons():
    out = {}
    for status in range(LAST + 1):
        fill = "g" if status == CONNECTED else "r" if status in FAILED else "a"
        out[800 + status] = lamp(fill)
    return out


def main():
    write_icons("stateicons", icons(), COLOURS, CHARS)


if __name__ == "__main__":
    main()
