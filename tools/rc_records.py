"""What the resource scripts share: the records of property streams, the
toolbar templates made of them, resource-script text and button icons.

Property streams: each record is its length (id, kind and data), its id, its
kind and its data, numbers big-endian; ids and lengths above 255 take a 0 byte
and 32 bits.

A toolbar template ('QVtb'): the stream version, the side the bar docks at
(29: 0 top, 1 bottom), its spacing (31), then a pane box (class 13) with the
bar's title holding a button (class 35) a command and a spacer (class 90,
command 999) between the groups.

Button icons are 8-bit colour 'cicn' resources drawn by gen_mark_icons.py
from rows of characters ("." clear, "w" white, "k" black, "s" shadow, "f"
face, "l" light grey).
"""
import importlib.util
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
RESOURCES = os.path.join(ROOT, "resources")

# ---- Property streams ----


def record(rid, kind, data=b""):
    out = bytearray()
    id_size = 1 if rid < 256 else 5
    length = id_size + 1 + len(data)
    out += bytes([length]) if length < 256 else b"\x00" + struct.pack(">I", length)
    out += bytes([rid]) if rid < 256 else b"\x00" + struct.pack(">I", rid)
    out += bytes([kind]) + data
    return bytes(out)


def i16(rid, v):
    return record(rid, 2, struct.pack(">h", v))


def i32(rid, v):
    return record(rid, 3, struct.pack(">i", v))


def rect_at(rid, top, left, bottom, right):
    """A rectangle property."""
    return record(rid, 12, struct.pack(">hhhh", top, left, bottom, right))


def rect(top, left, bottom, right):
    """A box's bounds (property 2)."""
    return rect_at(2, top, left, bottom, right)


def pstring(rid, s):
    b = s.encode("cp1252")
    return record(rid, 7, bytes([len(b)]) + b)


def text(rid, s):
    return record(rid, 13, s.encode("cp1252"))


def klass(cid):
    return i16(250, cid)


BEGIN = record(251, 0)
END = record(252, 0)
FINISH = record(255, 0)
VERSION = i16(253, 2)

# ---- Toolbars ----

SPACER = 999
TOP = 0
BOTTOM = 1
BUTTON_WIDTH = 23
SPACER_WIDTH = 8
# The bar's grip and edges beside its buttons.
BAR_MARGIN = 56


def toolbar_width(groups):
    """Room for the buttons and spacers, and for the bar's grip before them."""
    return (sum(len(g) for g in groups) * BUTTON_WIDTH + (len(groups) - 1) * SPACER_WIDTH + BAR_MARGIN)


def toolbar(title, groups, side, width=None):
    """A toolbar template: a button for each command of each group, the groups
    parted by spacers."""
    width = toolbar_width(groups) if width is None else width
    out = VERSION + i16(29, side) + i16(31, 4)
    out += klass(13) + rect(0, 0, 29, width) + pstring(25, title) + BEGIN
    box = 1
    for g, group in enumerate(groups):
        if g:
            out += klass(90) + i16(1, box) + rect(0, 0, 22, SPACER_WIDTH) + i16(14, SPACER)
            box += 1
        for command in group:
            out += klass(35) + i16(1, box) + rect(0, 0, 22, BUTTON_WIDTH) + i16(14, command)
            box += 1
    return out + END + FINISH


# ---- Resource-script text ----


def rc_bytes(data, per_line=24):
    lines = []
    for i in range(0, len(data), per_line):
        lines.append('    "' + "".join("\\x%02X" % b for b in data[i:i + per_line]) + '"')
    return ",\n".join(lines)


def rc_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---- Icons ----


def _marks():
    spec = importlib.util.spec_from_file_location("marks", os.path.join(HERE, "gen_mark_icons.py"))
    marks = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(marks)
    return marks


def write_icons(subfolder, icons):
    """Writes each icon (number -> rows) as resources/<subfolder>/<number>.cicn."""
    marks = _marks()
    folder = os.path.join(RESOURCES, subfolder)
    os.makedirs(folder, exist_ok=True)
    for number, rows in icons.items():
        width = len(rows[0])
        assert all(len(r) == width for r in rows), number
        with open(os.path.join(folder, "%d.cicn" % number), "wb") as f:
            f.write(marks.icon_bytes(rows))


def write_picture_icons(subfolder, pictures):
    """Writes each picture (number -> 16 rows of (r, g, b) or None, see
    toolbar_pictures.py) as resources/<subfolder>/<number>.cicn, with a palette
    of its own colours. The one-bit image a disabled button shows embossed
    takes every pixel darker than the light grey of the pictures' fills, so
    that it holds their outlines whole."""
    import toolbar_pictures
    marks = _marks()
    folder = os.path.join(RESOURCES, subfolder)
    os.makedirs(folder, exist_ok=True)
    for number, pixels in pictures.items():
        rows, colours, chars = toolbar_pictures.icon_parts(pixels)
        with open(os.path.join(folder, "%d.cicn" % number), "wb") as f:
            f.write(marks.icon_bytes(rows, colours, chars, dark=160))


def icon_lines(subfolder, icons):
    """The resource-script lines naming the icons' files."""
    return ['%d cicn "%s/%d.cicn"' % (number, subfolder, number) for number in sorted(icons)]


def existing_icons(skip):
    """The button icons (11000 and up) the resource scripts other than `skip`
    already hold."""
    found = set()
    for name in os.listdir(RESOURCES):
        if not name.endswith(".rc") or name == skip:
            continue
        with open(os.path.join(RESOURCES, name), encoding="latin-1") as f:
            for m in re.finditer(r"^(11\d\d\d) cicn", f.read(), re.M):
                found.add(int(m.group(1)))
    return found


def pad_icon(rows):
    """A 16 x 16 icon from up to 16 rows of up to 16 characters."""
    rows = [r.ljust(16, ".") for r in rows] + ["." * 16] * (16 - len(rows))
    return rows[:16]
