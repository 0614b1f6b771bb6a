#!/usr/bin/env python3
"""Writes the icons of the message list's Flag and Attachments columns ('cicn'
resources, 16 x 16) that the calendar's icons do not already give:

  7015  a deleted item (a red cross)
  7019  an unread chat (a speech bubble with a red dot)
  7021  an item with attachments (a paper clip)
  1054  an item with attachments and status bit 0x100 (a blue paper clip)

Each is an 8-bit colour icon in the layout tools/gen_mark_icons.py writes.

Run once; the output is kept in the repository:
    python3 tools/gen_table_icons.py [output-folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_calendar_icons import CHARS as CALENDAR_CHARS, COLOURS as CALENDAR_COLOURS  # noqa: E402
from gen_mark_icons import write_icons  # noqa: E402

# The calendar icons' colours, and a steel grey for the plain paper clip.
COLOURS = {**CALENDAR_COLOURS, 6: (112, 112, 112)}
CHARS = dict(CALENDAR_CHARS, s=6)

DELETED = [
    "................",
    "................",
    "..rr........rr..",
    "..rrr......rrr..",
    "...rrr....rrr...",
    "....rrr..rrr....",
    ".....rrrrrr.....",
    "......rrrr......",
    "......rrrr......",
    ".....rrrrrr.....",
    "....rrr..rrr....",
    "...rrr....rrr...",
    "..rrr......rrr..",
    "..rr........rr..",
    "................",
    "................",
]

CHAT = [
    "................",
    "..kkkkkkkkkkkk..",
    ".kwwwwwwwwwwwwk.",
    ".kwwwwwwwwwwwwk.",
    ".kwwwwwrrwwwwwk.",
    ".kwwwwrrrrwwwwk.",
    ".kwwwwrrrrwwwwk.",
    ".kwwwwwrrwwwwwk.",
    ".kwwwwwwwwwwwwk.",
    "..kkkkwwkkkkkk..",
    ".....kwk........",
    "....kwk.........",
    "...kk...........",
    "................",
    "................",
    "................",
]


def clip(c):
    """A paper clip drawn with the letter c."""
    rows = [
        "................",
        ".......cccc.....",
        "......c....c....",
        "......c....c....",
        "......c.cc.c....",
        "......c.c..c....",
        "......c.c..c....",
        "......c.c..c....",
        "......c.c..c....",
        "......c.c..c....",
        "......c.c..c....",
        "......c.c.c.....",
        "......c...c.....",
        ".......ccc......",
        "................",
        "................",
    ]
    return [r.replace("c", c) for r in rows]


def icons():
    return {7015: DELETED, 7019: CHAT, 7021: clip("s"), 1054: clip("b")}


def main():
    write_icons("tableicons", icons(), COLOURS, CHARS)


if __name__ == "__main__":
    main()
