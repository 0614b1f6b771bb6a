#!/usr/bin/env python3
"""Writes the folder windows' toolbars.

resources/foldertoolbars.rc: the 'QVtb' templates the folder windows open
with, by the folder's kind:
  659 conference or folder, 660 mailbox, 661 desktop, 662 desktop of an
  offline connection, 663 / 665 / 666 / 667 folders of sub types 6, 9, 10 and
  16, 664 address book, 672 desktop of an administrator, 673 voice greetings,
  675 calendar.
Each holds the window's own commands in the order of the menus (File, then
View, then the item stepping commands), in groups parted by spacers, and
docks at the window's bottom edge (the user may drag it elsewhere). A
button shows icon 11000 + its command; the icons the program lacks are made
here as small labelled pictures (resources/foldertoolbar/).

Templates are property streams: each record its length, id, kind and data,
numbers big-endian (see resources/toolbars.rc).

Run once; the output is kept in the repository:
    python3 tools/gen_folder_toolbars.py
"""
import importlib.util
import os
import re
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
SPACER = 999
# The bars dock along the window's bottom edge: the window grows below its
# rows, which keep their place.
BOTTOM = 1

# Command groups shared by the toolbars.
NEW_MESSAGE = [2]
ITEMS = [3, 9, 143, 144]
VIEWS = [183, 188, 181]
SPLITS = [177, 178, 179]
STEPS = [141, 641, 169, 669]
FOLDER = [NEW_MESSAGE, ITEMS, VIEWS, SPLITS, STEPS]

TOOLBARS = {
    659: ("Folder", FOLDER),
    660: ("Mailbox", [[2, 153, 154, 152], [3, 9, 143, 144, 167], VIEWS, SPLITS, STEPS]),
    661: ("Desktop", [ITEMS, VIEWS, [198]]),
    662: ("Offline Desktop", [[3, 143], VIEWS]),
    663: ("Folder", FOLDER),
    664: ("Address Book", [[364, 365], ITEMS, VIEWS, SPLITS]),
    665: ("Folder", FOLDER),
    666: ("Folder", FOLDER),
    667: ("Folder", FOLDER),
    672: ("Administrator Desktop", [ITEMS, VIEWS, [198], [200, 207]]),
    673: ("Voice Greetings", [[375], ITEMS, VIEWS]),
    675: ("Calendar", [[376, 358], ITEMS, [182, 184, 185, 187]]),
}

# The pictures of the buttons: a page with a short label.
LABELS = {
    2: "NEW", 3: "OPN", 143: "INF", 144: "DEL", 152: "SND", 153: "RE", 154: "FW", 167: "RD",
    183: "LST", 188: "SM", 181: "ICN", 177: "1", 178: "=", 179: "II", 141: "NX", 641: "PV",
    169: "NU", 669: "PU", 198: "EXP", 200: "USR", 207: "CFG", 364: "ADR", 365: "ML", 375: "VG",
    376: "EV", 358: "TSK", 182: "MON", 184: "WK", 185: "DAY", 187: "TOD",
}

# A 3 x 5 pixel font for the labels.
FONT = {
    "A": ["###", "#.#", "###", "#.#", "#.#"], "B": ["##.", "#.#", "##.", "#.#", "##."],
    "C": ["###", "#..", "#..", "#..", "###"], "D": ["##.", "#.#", "#.#", "#.#", "##."],
    "E": ["###", "#..", "##.", "#..", "###"], "F": ["###", "#..", "##.", "#..", "#.."],
    "G": ["###", "#..", "#.#", "#.#", "###"], "I": ["###", ".#.", ".#.", ".#.", "###"],
    "K": ["#.#", "#.#", "##.", "#.#", "#.#"], "L": ["#..", "#..", "#..", "#..", "###"],
    "M": ["#.#", "###", "###", "#.#", "#.#"], "N": ["##.", "#.#", "#.#", "#.#", "#.#"],
    "O": ["###", "#.#", "#.#", "#.#", "###"], "P": ["###", "#.#", "###", "#..", "#.."],
    "R": ["##.", "#.#", "##.", "#.#", "#.#"], "S": ["###", "#..", "###", "..#", "###"],
    "T": ["###", ".#.", ".#.", ".#.", ".#."], "U": ["#.#", "#.#", "#.#", "#.#", "###"],
    "V": ["#.#", "#.#", "#.#", "#.#", ".#."], "W": ["#.#", "#.#", "###", "###", "#.#"],
    "X": ["#.#", "#.#", ".#.", "#.#", "#.#"], "Y": ["#.#", "#.#", ".#.", ".#.", ".#."],
    "1": [".#.", "##.", ".#.", ".#.", "###"], "=": ["...", "###", "...", "###", "..."],
}


def klass(cid):
    return i16(250, cid)


def record(rid, kind, data=b""):
    body = struct.pack(">BB", rid, kind) + data
    return struct.pack(">B", len(body)) + body


def i16(rid, v):
    return record(rid, 2, struct.pack(">h", v))


def rect(top, left, bottom, right):
    return record(2, 12, struct.pack(">hhhh", top, left, bottom, right))


def pstring(rid, s):
    b = s.encode("latin-1")
    return record(rid, 7, bytes([len(b)]) + b)


def toolbar(title, groups):
    out = i16(253, 2) + i16(29, BOTTOM) + i16(31, 4)
    # Room for the buttons and spacers, and for the bar's grip before them.
    width = sum(len(g) for g in groups) * 23 + (len(groups) - 1) * 8 + 56
    out += klass(13) + rect(0, 0, 29, width) + pstring(25, title) + record(251, 0)
    box = 1
    for g, group in enumerate(groups):
        if g:
            out += klass(90) + i16(1, box) + rect(0, 0, 22, 8) + i16(14, SPACER)
            box += 1
        for command in group:
            out += klass(35) + i16(1, box) + rect(0, 0, 22, 23) + i16(14, command)
            box += 1
    return out + record(252, 0) + record(255, 0)


def picture(label):
    """A 16 x 16 page with the label's letters, in one or two lines."""
    rows = [list("." * 16) for _ in range(16)]
    for y in range(1, 15):
        for x in range(1, 15):
            edge = y in (1, 14) or x in (1, 14)
            rows[y][x] = "k" if edge else "w"
    lines = [label] if len(label) <= 3 else [label[:3], label[3:]]
    top = 6 if len(lines) == 1 else 3
    for n, line in enumerate(lines):
        width = len(line) * 4 - 1
        left = (16 - width) // 2
        for i, ch in enumerate(line):
            for y, bits in enumerate(FONT[ch]):
                for x, bit in enumerate(bits):
                    if bit == "#":
                        rows[top + n * 6 + y][left + i * 4 + x] = "k"
    return ["".join(r) for r in rows]


def rc_bytes(data, per_line=24):
    lines = []
    for i in range(0, len(data), per_line):
        lines.append('    "' + "".join("\\x%02X" % b for b in data[i:i + per_line]) + '"')
    return ",\n".join(lines)


def existing_icons():
    """The button icons other resource scripts already hold."""
    found = set()
    folder = os.path.join(ROOT, "resources")
    for name in os.listdir(folder):
        if not name.endswith(".rc") or name == "foldertoolbars.rc":
            continue
        with open(os.path.join(folder, name), encoding="latin-1") as f:
            for m in re.finditer(r"^(11\d\d\d) cicn", f.read(), re.M):
                found.add(int(m.group(1)))
    return found


def main():
    spec = importlib.util.spec_from_file_location("marks", os.path.join(HERE, "gen_mark_icons.py"))
    marks = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(marks)
    have = existing_icons()
    commands = sorted({c for _, groups in TOOLBARS.values() for g in groups for c in g})
    icons = {11000 + c: picture(LABELS[c]) for c in commands if 11000 + c not in have}
    folder = os.path.join(ROOT, "resources", "foldertoolbar")
    os.makedirs(folder, exist_ok=True)
    for number, rows in icons.items():
        with open(os.path.join(folder, "%d.cicn" % number), "wb") as f:
            f.write(marks.icon_bytes(rows))
    out = ["// The folder windows' toolbars (tools/gen_folder_toolbars.py), by the",
           "// folder's kind: 659 conference or folder, 660 mailbox, 661 desktop, 662",
           "// offline desktop, 663/665/666/667 folders of sub types 6/9/10/16, 664",
           "// address book, 672 administrator's desktop, 673 voice greetings, 675",
           "// calendar. Each holds the window's own commands in menu order, in groups",
           "// parted by spacers; each button's icon is 11000 + command.", ""]
    for tid, (title, groups) in sorted(TOOLBARS.items()):
        listed = " | ".join(" ".join(str(c) for c in g) for g in groups)
        out += ["// \"%s\": %s" % (title, listed), "%d QVtb" % tid, "BEGIN", rc_bytes(toolbar(title, groups)),
                "END", ""]
    for number in sorted(icons):
        out.append('%d cicn "foldertoolbar/%d.cicn"' % (number, number))
    with open(os.path.join(ROOT, "resources", "foldertoolbars.rc"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
