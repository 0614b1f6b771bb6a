#!/usr/bin/env python3
"""Writes the calendar's event-box icons ('cicn' resources, 16 x 16):

  7016  an unread item of someone else's (a red dot)
  7017  an item of the user's own (a head and shoulders)
  23036 an item whose field 1008 is set (a bell)
  23039 a repeating meeting (two arrows in a circle)
  23042 a meeting in another time zone (a globe)

Each is an 8-bit colour icon in the layout tools/gen_mark_icons.py writes.

Run once; the output is kept in the repository:
    python3 tools/gen_calendar_icons.py [output-folder]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_mark_icons import write_icons  # noqa: E402

COLOURS = {
    0: (255, 255, 255),  # white
    1: (0, 0, 0),        # black
    2: (208, 32, 32),    # red
    3: (32, 64, 160),    # blue
    4: (0, 144, 64),     # green
    5: (224, 176, 0),    # gold
}
CHARS = {".": None, "w": 0, "k": 1, "r": 2, "b": 3, "g": 4, "y": 5}

UNREAD = [
    "................",
    "................",
    "................",
    "................",
    "......kkkk......",
    ".....krrrrk.....",
    "....krrwrrrk....",
    "....krwrrrrk....",
    "....krrrrrrk....",
    "....krrrrrrk....",
    ".....krrrrk.....",
    "......kkkk......",
    "................",
    "................",
    "................",
    "................",
]

OWN = [
    "................",
    "......kkkk......",
    ".....kbbbbk.....",
    "....kbbbbbbk....",
    "....kbbbbbbk....",
    "....kbbbbbbk....",
    ".....kbbbbk.....",
    "......kkkk......",
    "....kkkkkkkk....",
    "...kbbbbbbbbk...",
    "..kbbbbbbbbbbk..",
    "..kbbbbbbbbbbk..",
    "..kbbbbbbbbbbk..",
    "..kbbbbbbbbbbk..",
    "..kkkkkkkkkkkk..",
    "................",
]

BELL = [
    ".......kk.......",
    "......kyyk......",
    ".....kyyyyk.....",
    "....kyyyyyyk....",
    "....kyyyyyyk....",
    "....kyyyyyyk....",
    "....kyyyyyyk....",
    "...kyyyyyyyyk...",
    "...kyyyyyyyyk...",
    "..kyyyyyyyyyyk..",
    "..kyyyyyyyyyyk..",
    ".kkkkkkkkkkkkkk.",
    "......kyyk......",
    ".......kk.......",
    "................",
    "................",
]

REPEAT = [
    "................",
    ".....gggggg.....",
    "...gggggggggg...",
    "..ggg......ggg..",
    ".ggg........gg..",
    ".gg.......gggggg",
    "gg.........gggg.",
    "gg..........gg..",
    "..gg.........gg.",
    ".gggg........gg.",
    "gggggg.......gg.",
    "..gg........ggg.",
    "..ggg......ggg..",
    "...gggggggggg...",
    ".....gggggg.....",
    "................",
]

GLOBE = [
    "................",
    ".....kkkkkk.....",
    "...kkbbwbbbkk...",
    "..kbbbbwbbbbbk..",
    ".kbbbbbwbbbbbbk.",
    ".kbbbbbwbbbbbbk.",
    "kbbbbbbwbbbbbbbk",
    "kwwwwwwwwwwwwwwk",
    "kbbbbbbwbbbbbbbk",
    "kbbbbbbwbbbbbbbk",
    ".kbbbbbwbbbbbbk.",
    ".kbbbbbwbbbbbbk.",
    "..kbbbbwbbbbbk..",
    "...kkbbwbbbkk...",
    ".....kkkkkk.....",
    "................",
]


def icons():
    return {7016: UNREAD, 7017: OWN, 23036: BELL, 23039: REPEAT, 23042: GLOBE}


def main():
    write_icons("calendaricons", icons(), COLOURS, CHARS)


if __name__ == "__main__":
    main()
