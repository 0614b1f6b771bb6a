#!/usr/bin/env python3
"""Writes the print layout dialog's pictures ('PICT' resources, 64 x 64): each
shows what a choice of the dialog prints.

  1010  the envelope's business layout and the document's form layout: a
        sheet of captions, each with its value box
  1011  custom labels: a sheet of labels with the measures marked
  1012  whole forms: one form on each sheet
  1013-1018  the label sheets of label layouts 2-7, drawn to scale from the
        sheets' measures (tools/gen_print_forms.py)
  1030-1033  the calendar's kinds: today's list, a day, a week, a month, each
        a page with the printed header band and its small calendars
  1034  an envelope with the return address printed in its corner
  1035  an envelope without one
  1036  a sheet without return address or header: only the text
  1037  a document with its header printed across the top

Each is a version 2 picture: the header, a clip region, one PackBitsRect of
8-bit pixels with its colour table, and the end opcode.

Run once; the output is kept in the repository:
    python3 tools/gen_print_pictures.py
"""
import importlib.util
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("print_forms", os.path.join(HERE, "gen_print_forms.py"))
pf = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(pf)

SIZE = 64
# Palette: index -> (r, g, b), 8-bit.
COLOURS = [
    (255, 255, 255),  # 0 white
    (0, 0, 0),        # 1 black
    (128, 128, 128),  # 2 grey
    (208, 208, 208),  # 3 light grey
    (32, 64, 160),    # 4 blue
    (208, 32, 32),    # 5 red
    (240, 232, 200),  # 6 envelope paper
]
WHITE, BLACK, GREY, LIGHT, BLUE, RED, PAPER = range(len(COLOURS))
# A letter sheet, 8.5 x 11 inches, in twips.
SHEET_WIDTH, SHEET_HEIGHT = 12240, 15840


class Canvas:
    def __init__(self, back=WHITE):
        self.px = [[back] * SIZE for _ in range(SIZE)]

    def fill(self, left, top, right, bottom, colour):
        for y in range(max(top, 0), min(bottom, SIZE)):
            for x in range(max(left, 0), min(right, SIZE)):
                self.px[y][x] = colour

    def frame(self, left, top, right, bottom, colour=BLACK):
        self.fill(left, top, right, top + 1, colour)
        self.fill(left, bottom - 1, right, bottom, colour)
        self.fill(left, top, left + 1, bottom, colour)
        self.fill(right - 1, top, right, bottom, colour)

    def box(self, left, top, right, bottom, inside=WHITE, edge=BLACK):
        self.fill(left, top, right, bottom, inside)
        self.frame(left, top, right, bottom, edge)

    def hline(self, left, right, y, colour=BLACK):
        self.fill(left, y, right, y + 1, colour)

    def vline(self, x, top, bottom, colour=BLACK):
        self.fill(x, top, x + 1, bottom, colour)

    def text(self, left, right, top, bottom, gap=3, colour=GREY):
        # Lines of text: grey strokes, each a little shorter than the last.
        y, n = top, 0
        while y < bottom:
            self.hline(left, right - (n % 3) * 3, y, colour)
            y += gap
            n += 1


def sheet(c):
    # A letter sheet standing in the middle: 8.5 x 11 at 5 pixels an inch.
    c.box(10, 3, 53, 60)
    return 10, 3, 53, 60


def picture_1010():
    # Captions, each with its value box: a form.
    c = Canvas()
    left, top, right, bottom = sheet(c)
    for row in range(6):
        y = top + 6 + row * 8
        c.hline(left + 4, left + 13, y + 2, GREY)
        c.box(left + 15, y, right - 4, y + 6, WHITE, BLUE)
    return c


def picture_1011():
    # A sheet of labels whose measures are up to the user: arrows along the
    # first label's edges.
    c = Canvas()
    left, top, right, bottom = sheet(c)
    for row in range(3):
        for col in range(2):
            x, y = left + 5 + col * 18, top + 10 + row * 15
            c.box(x, y, x + 15, y + 12, WHITE, GREY)
    c.hline(left + 5, left + 20, top + 6, RED)
    c.vline(left + 5, top + 4, top + 9, RED)
    c.vline(left + 19, top + 4, top + 9, RED)
    c.vline(left + 2, top + 10, top + 22, RED)
    c.hline(left + 1, left + 4, top + 10, RED)
    c.hline(left + 1, left + 4, top + 21, RED)
    return c


def picture_1012():
    # One whole form on each sheet: a second sheet behind the first.
    c = Canvas()
    c.box(16, 1, 57, 56, LIGHT)
    c.box(7, 7, 48, 62)
    for row in range(6):
        y = 12 + row * 8
        c.hline(10, 18, y + 2, GREY)
        c.box(20, y, 45, y + 6, WHITE, BLUE)
    return c


def label_sheet(measures):
    # The labels of a sheet to scale: margins, gaps and sizes in twips.
    left, hgap, top, vgap, width, height, rows, columns, _ = measures
    c = Canvas()
    x0, y0, x1, y1 = sheet(c)
    sx = (x1 - x0) / SHEET_WIDTH
    sy = (y1 - y0) / SHEET_HEIGHT
    for row in range(rows):
        for col in range(columns):
            lx = left + col * (width + hgap)
            ly = top + row * (height + vgap)
            a, b = x0 + round(lx * sx), y0 + round(ly * sy)
            r, d = x0 + round((lx + width) * sx), y0 + round((ly + height) * sy)
            # Labels that touch share their edge line.
            c.frame(max(a, x0), max(b, y0), min(r + 1, x1), min(d + 1, y1), BLUE)
            if height * sy >= 6 and width * sx >= 10:
                c.text(a + 2, r - 2, b + 2, min(b + 8, d - 1), 2)
    return c


def calendar_page(body):
    # A page of the printed calendar: the header band with the two small
    # month calendars and the title between them, then the kind's body.
    c = Canvas()
    c.box(8, 2, 56, 62)
    c.box(10, 4, 54, 14, WHITE, GREY)
    for x in (12, 45):
        c.fill(x, 6, x + 7, 12, LIGHT)
    c.fill(23, 7, 41, 11, BLACK)
    body(c, 10, 16, 54, 60)
    return c


def today_body(c, left, top, right, bottom):
    # A list of today's items, one a line.
    c.frame(left, top, right, bottom, GREY)
    for y in range(top + 3, bottom - 2, 5):
        c.fill(left + 3, y, left + 6, y + 2, BLUE)
        c.hline(left + 8, right - 6 - (y % 3) * 4, y + 1, GREY)


def day_body(c, left, top, right, bottom):
    # The day's events, two lines each.
    c.frame(left, top, right, bottom, GREY)
    for y in range(top + 3, bottom - 6, 9):
        c.fill(left + 3, y, left + 9, y + 2, BLUE)
        c.hline(left + 11, right - 4, y + 1, BLACK)
        c.hline(left + 11, right - 12, y + 4, GREY)
        c.hline(left + 1, right - 1, y + 7, LIGHT)


def week_body(c, left, top, right, bottom):
    # Two columns of three days; Saturday and Sunday share the last slot.
    middle = (left + right) // 2
    c.frame(left, top, right, bottom, BLACK)
    c.vline(middle, top, bottom)
    third = (bottom - top) // 3
    for slot in range(3):
        y = top + slot * third
        c.fill(left + 1, y + 1, right - 1, y + 4, LIGHT)
        c.hline(left, right, y + 4, GREY)
        c.hline(left + 3, middle - 4, y + 7, BLUE)
        c.hline(middle + 3, right - 4, y + 7, BLUE)
    half = top + 2 * third + third // 2
    c.fill(middle + 1, half, right - 1, half + 3, LIGHT)
    c.hline(middle, right, half, GREY)


def month_body(c, left, top, right, bottom):
    # Six weeks of seven days under the weekday band.
    c.frame(left, top, right, bottom, BLACK)
    c.fill(left + 1, top + 1, right - 1, top + 4, LIGHT)
    width = (right - left) / 7.0
    height = (bottom - top - 4) / 6.0
    for col in range(1, 7):
        c.vline(left + round(col * width), top, bottom, GREY)
    for row in range(6):
        y = top + 4 + round(row * height)
        c.hline(left, right, y, GREY)
    for cell in (9, 16, 17, 24, 31):
        row, col = divmod(cell, 7)
        x = left + round(col * width) + 1
        y = top + 4 + round(row * height) + 3
        c.hline(x, x + 4, y, BLUE)


def envelope(return_address):
    c = Canvas()
    c.box(2, 14, 62, 50, PAPER)
    # The stamp's place in the top right corner.
    c.box(50, 17, 59, 27, WHITE, GREY)
    if return_address:
        c.text(5, 22, 18, 26, 3, BLACK)
    c.text(24, 46, 32, 42, 3, BLACK)
    return c


def picture_1036():
    # Only the text: no return address, no header.
    c = Canvas()
    left, top, right, bottom = sheet(c)
    c.text(left + 5, right - 5, top + 6, bottom - 5, 4)
    return c


def picture_1037():
    # The header printed across the top of each page, then the text.
    c = Canvas()
    left, top, right, bottom = sheet(c)
    c.fill(left + 3, top + 3, right - 3, top + 11, LIGHT)
    c.hline(left + 6, right - 14, top + 5, BLACK)
    c.hline(left + 6, right - 20, top + 8, BLACK)
    c.hline(left + 3, right - 3, top + 12, BLACK)
    c.text(left + 5, right - 5, top + 16, bottom - 5, 4)
    return c


def pictures():
    out = {1010: picture_1010(), 1011: picture_1011(), 1012: picture_1012()}
    for measures in pf.SHEETS[2:]:
        out[measures[8]] = label_sheet(measures)
    for rid, body in ((1030, today_body), (1031, day_body), (1032, week_body), (1033, month_body)):
        out[rid] = calendar_page(body)
    out[1034] = envelope(True)
    out[1035] = envelope(False)
    out[1036] = picture_1036()
    out[1037] = picture_1037()
    return out


def pack_bits(row):
    # PackBits: runs of 3 or more equal bytes packed, the rest literal.
    out = bytearray()
    i = 0
    n = len(row)
    while i < n:
        run = 1
        while i + run < n and run < 128 and row[i + run] == row[i]:
            run += 1
        if run >= 3:
            out += bytes([(257 - run) & 0xFF, row[i]])
            i += run
            continue
        start = i
        while i < n and i - start < 128:
            if i + 2 < n and row[i] == row[i + 1] == row[i + 2]:
                break
            i += 1
        out += bytes([i - start - 1]) + bytes(row[start:i])
    return bytes(out)


def rect(top, left, bottom, right):
    return struct.pack(">hhhh", top, left, bottom, right)


def pict_bytes(canvas):
    whole = rect(0, 0, SIZE, SIZE)
    body = struct.pack(">HH", 0x0011, 0x02FF)
    # Header: version -2, reserved, resolution (none), the source rectangle,
    # reserved.
    body += struct.pack(">HhHII", 0x0C00, -2, 0, 0, 0) + whole + struct.pack(">I", 0)
    body += struct.pack(">HH", 0x0001, 10) + whole
    body += struct.pack(">HH", 0x0098, 0x8000 | SIZE) + whole
    # The rest of the pixel map: version, pack type, pack size, resolutions,
    # pixel type, pixel size, components, component size, plane bytes, table
    # and reserved.
    body += struct.pack(">HHIIIHHHHIII", 0, 0, 0, 72 << 16, 72 << 16, 0, 8, 1, 8, 0, 0, 0)
    body += struct.pack(">IHH", 0, 0, len(COLOURS) - 1)
    for i, (r, g, b) in enumerate(COLOURS):
        body += struct.pack(">HHHH", i, r * 257, g * 257, b * 257)
    body += whole + whole + struct.pack(">H", 0)
    for row in canvas.px:
        packed = pack_bits(row)
        body += bytes([len(packed)]) + packed
    if len(body) % 2:
        body += b"\0"
    body += struct.pack(">H", 0x00FF)
    data = rect(0, 0, SIZE, SIZE) + body
    return struct.pack(">H", (len(data) + 2) & 0xFFFF) + data


def main():
    folder = os.path.join(ROOT, "resources", "printpictures")
    os.makedirs(folder, exist_ok=True)
    made = pictures()
    lines = [
        "// The print layout dialog's pictures (tools/gen_print_pictures.py): 1010",
        "// business envelopes and form documents, 1011 custom labels, 1012 whole",
        "// forms, 1013-1018 the label sheets, 1030-1033 the calendar's today list,",
        "// day, week and month, 1034 and 1035 an envelope with and without its return",
        "// address, 1036 a page of text alone, 1037 a document with its header.",
    ]
    for rid in sorted(made):
        with open(os.path.join(folder, "%d.pict" % rid), "wb") as f:
            f.write(pict_bytes(made[rid]))
        lines.append('%d PICT "printpictures/%d.pict"' % (rid, rid))
    with open(os.path.join(ROOT, "resources", "printpictures.rc"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
