#!/usr/bin/env python3
"""Writes the program's check-box and radio-button marks ('cicn' resources).

Check marks (9 x 9, centred by the check box in its 15-pixel box):
  15000 state 0 pressed, 15001/15002 state 1 released/pressed,
  15003/15004 state 2 (mixed) released/pressed.
Radio marks (12 x 12): 15060..15063 flat look, 15064..15067 3-D look, each
  off, off pressed, on, on pressed.

Each icon is an 8-bit colour icon, big-endian: the 50-byte pixel map header, the
14-byte mask and image bitmap headers, the 4-byte data handle (0), the mask (one
bit a pixel, set where the icon is opaque), the one-bit image (set where an
opaque pixel is dark: what a two-colour printer prints and a disabled button
shows embossed), the colour
table (seed, flags, last index, then index and 16-bit red, green, blue per
entry) and the pixels, one byte each.

Run once; the output is kept in the repository:
    python3 tools/gen_mark_icons.py [output-folder]
"""
import os
import struct
import sys

# Palette: index -> (r, g, b), 8-bit.
COLOURS = {
    0: (255, 255, 255),  # white
    1: (0, 0, 0),        # black
    2: (128, 128, 128),  # shadow grey
    3: (192, 192, 192),  # face grey
    4: (223, 223, 223),  # light grey
}
CHARS = {".": None, "w": 0, "k": 1, "s": 2, "f": 3, "l": 4}

CHECK = [
    ".........",
    ".......k.",
    "......kk.",
    "k....kkk.",
    "kk..kkk..",
    "kkkkkk...",
    ".kkkk....",
    "..kk.....",
    ".........",
]
MIXED = [row.replace("k", "s") for row in CHECK]
PRESSED_BACK = ["fffffffff"] * 9


def overlay(back, front):
    return ["".join(f if f != "." else b for b, f in zip(br, fr)) for br, fr in zip(back, front)]


def circle(size, edge, fill, dot=None, shade=None):
    """A disc of `size` pixels: `edge` on the outline, `fill` inside, an optional
    centre dot, and optional 3-D shading (dark top left, light bottom right)."""
    rows = []
    c = (size - 1) / 2.0
    r = size / 2.0 - 0.2
    for y in range(size):
        row = ""
        for x in range(size):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d > r:
                row += "."
            elif d > r - 1.2:
                if shade:
                    row += shade[0] if (x + y) < size - 1 else shade[1]
                else:
                    row += edge
            elif dot and d < size / 5.0:
                row += dot
            else:
                row += fill
        rows.append(row)
    return rows


def icon_bytes(rows, colours=None, chars=None, dark=128):
    colours = COLOURS if colours is None else colours
    chars = CHARS if chars is None else chars
    height = len(rows)
    width = len(rows[0])
    row_bytes = (width + 1) & ~1
    bit_row_bytes = ((width + 7) // 8 + 1) & ~1
    header = bytearray(82)
    struct.pack_into(">H", header, 4, row_bytes | 0x8000)
    struct.pack_into(">hhhh", header, 6, 0, 0, height, width)
    struct.pack_into(">II", header, 22, 72 << 16, 72 << 16)
    struct.pack_into(">HHH", header, 32, 8, 1, 8)
    struct.pack_into(">H", header, 54, bit_row_bytes)
    struct.pack_into(">hhhh", header, 56, 0, 0, height, width)
    struct.pack_into(">H", header, 68, bit_row_bytes)
    struct.pack_into(">hhhh", header, 70, 0, 0, height, width)
    mask = bytearray(bit_row_bytes * height)
    image = bytearray(bit_row_bytes * height)
    pixels = bytearray(row_bytes * height)
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            index = chars[ch]
            if index is None:
                continue
            bit = 0x80 >> (x % 8)
            mask[y * bit_row_bytes + x // 8] |= bit
            r, g, b = colours[index]
            if r * 299 + g * 587 + b * 114 < dark * 1000:
                image[y * bit_row_bytes + x // 8] |= bit
            pixels[y * row_bytes + x] = index
    table = bytearray(struct.pack(">IHH", 0, 0, len(colours) - 1))
    for index in sorted(colours):
        r, g, b = colours[index]
        table += struct.pack(">HHHH", index, r * 257, g * 257, b * 257)
    return bytes(header + mask + image + table + pixels)


def write_icons(folder, icons, colours=None, chars=None):
    """Writes each 16-row icon of `icons` (id -> rows) as <id>.cicn into the
    folder named on the command line, else into resources/<folder>."""
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", folder)
    os.makedirs(out, exist_ok=True)
    for number, rows in icons.items():
        assert all(len(r) == len(rows[0]) for r in rows), number
        with open(os.path.join(out, "%d.cicn" % number), "wb") as f:
            f.write(icon_bytes(rows, colours, chars))


def icons():
    flat_off = circle(12, "k", "w")
    flat_off_pressed = circle(12, "k", "f")
    flat_on = circle(12, "k", "w", dot="k")
    flat_on_pressed = circle(12, "k", "f", dot="k")
    shade = ("s", "l")
    d3_off = circle(12, "k", "w", shade=shade)
    d3_off_pressed = circle(12, "k", "f", shade=shade)
    d3_on = circle(12, "k", "w", dot="k", shade=shade)
    d3_on_pressed = circle(12, "k", "f", dot="k", shade=shade)
    return {
        15000: PRESSED_BACK,
        15001: CHECK,
        15002: overlay(PRESSED_BACK, CHECK),
        15003: MIXED,
        15004: overlay(PRESSED_BACK, MIXED),
        15060: flat_off,
        15061: flat_off_pressed,
        15062: flat_on,
        15063: flat_on_pressed,
        15064: d3_off,
        15065: d3_off_pressed,
        15066: d3_on,
        15067: d3_on_pressed,
    }


def main():
    write_icons("marks", icons())


if __name__ == "__main__":
    main()
