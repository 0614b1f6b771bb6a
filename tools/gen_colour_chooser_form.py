#!/usr/bin/env python3
"""Writes resources/colourchooser.rc: the colour chooser's pop-up form.

'QVft' 153, 110 x 85: a background rectangle (field 1021); sixteen colour
swatches 1000-1015, rectangle fields 16 x 16 in a 4 x 4 grid, each with its
colour as the box's back colour and attributes 0x28200 (own colours, framed,
selectable); the button 1020 "Other..." with command 57 (the system colour
dialog); and the custom swatch 1016, hidden (0x28300) until a custom colour
exists.

Colours are in the long form of the program's colours: 0xRRGGBB00.

Templates are property streams (tools/rc_records.py). Run once; the output is
kept in the repository:
    python3 tools/gen_colour_chooser_form.py
"""
import os

import rc_records as rc
from rc_records import BEGIN, END, FINISH, VERSION, i16, i32, klass, rect, text

PANE, RECT_FIELD, BUTTON = 13, 24, 35
SWATCH, SWATCH_HIDDEN = 0x28200, 0x28300
OWN_COLOURS = 0x20000
WIDTH, HEIGHT = 110, 85
SIDE, STEP, MARGIN = 16, 17, 4

# The sixteen colours, row by row.
COLOURS = [
    (0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255),
    (128, 0, 0), (255, 0, 0), (128, 128, 0), (255, 255, 0),
    (0, 128, 0), (0, 255, 0), (0, 128, 128), (0, 255, 255),
    (0, 0, 128), (0, 0, 255), (128, 0, 128), (255, 0, 255),
]


def long_form(rgb):
    r, g, b = rgb
    return (r << 24) | (g << 16) | (b << 8)


def signed(v):
    return v - (1 << 32) if v >= 1 << 31 else v


def swatch(field, top, left, attrs, colour):
    return (klass(RECT_FIELD) + i16(1, field) + rect(top, left, top + SIDE, left + SIDE) + i32(3, attrs) +
            i32(41, signed(long_form(colour))))


def form_153():
    out = VERSION + klass(PANE) + rect(0, 0, HEIGHT, WIDTH) + BEGIN
    out += klass(RECT_FIELD) + i16(1, 1021) + rect(0, 0, HEIGHT, WIDTH) + i32(3, OWN_COLOURS)
    out += i32(41, signed(long_form((212, 208, 200))))
    for n, colour in enumerate(COLOURS):
        row, column = divmod(n, 4)
        out += swatch(1000 + n, MARGIN + row * STEP, MARGIN + column * STEP, SWATCH, colour)
    right = MARGIN + 3 * STEP + SIDE + 2
    out += klass(BUTTON) + i16(1, 1020) + rect(MARGIN, right, MARGIN + 20, WIDTH - 2) + i32(3, 0)
    out += i16(16, 8) + i32(14, 57) + text(9, "Other...")
    out += swatch(1016, MARGIN + 3 * STEP, right, SWATCH_HIDDEN, (255, 255, 255))
    return out + END + FINISH


def main():
    out = [
        "// The colour chooser's pop-up form (tools/gen_colour_chooser_form.py):",
        "// 'QVft' 153, sixteen swatches (1000-1015), \"Other...\" (1020, command 57),",
        "// the custom swatch (1016, hidden) and the background (1021). Property",
        "// streams.",
        "",
        "153 QVft",
        "BEGIN",
        rc.rc_bytes(form_153()),
        "END",
        "",
    ]
    with open(os.path.join(rc.RESOURCES, "colourchooser.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
