#!/usr/bin/env python3
"""Writes the editor's resources: resources/editor.rc and its icons.

- 'QVtb' 300, the edit toolbar ("Document Editor", 29 x 491): buttons 16 17 |
  30 31 32 33 36 | 563 562 | 530 511 703 | 355 515, spacers between the groups.
- 'QVft' 350, the editor control bar ("Editor Control Bar").
- String lists 613 (status and control texts) and 614 (labels and tooltips).
- Icons ('cicn'): the ruler's 15500-15506, the dirty indicator 15511 (unsaved)
  and 15512 (saved), and each toolbar button's 11000 + command.

Templates are property streams: each record is its length (id, kind and data),
its id, its kind and its data, numbers big-endian; ids and lengths above 255
take a 0 byte and 32 bits. The tests build the same templates with their own
builder (tests/editor/editor_templates.cpp) and compare them byte for byte.

Run once; the output is kept in the repository:
    python3 tools/gen_editor_resources.py
"""
import os

import rc_records as rc
from rc_records import BEGIN, END, FINISH, VERSION, i16, i32, klass, pstring, rc_bytes, rc_string, record, text

# The other form scripts build their rectangles through this module: the
# property id first.
rect = rc.rect_at

ROOT = rc.ROOT


EDITABLE = 0x800
PROTECTED = 0x80

TOOLBAR_GROUPS = [[16, 17], [30, 31, 32, 33, 36], [563, 562], [530, 511, 703], [355, 515]]


def toolbar_300():
    return rc.toolbar("Document Editor", TOOLBAR_GROUPS, rc.TOP, width=491)


def control_bar_350():
    out = VERSION + klass(13) + rect(2, 0, 0, 65, 506) + pstring(25, "Editor Control Bar") + BEGIN
    out += klass(81) + i16(1, 1020) + rect(2, 3, 2, 20, 162) + i32(3, EDITABLE) + i32(14, 4000)
    out += klass(61) + i16(1, 1021) + rect(2, 3, 164, 20, 210) + i32(3, EDITABLE)
    out += text(10, "8=8;10=10;12=12;14=14;16=16;18=18;20=20;24=24;36=36;48=48;72=72")
    out += klass(58) + i16(1, 1022) + rect(2, 3, 212, 20, 246) + i32(3, EDITABLE) + i16(12, 153)
    out += klass(28) + i16(1, 1012) + rect(2, 3, 248, 20, 306) + i32(3, EDITABLE)
    out += text(10, "Left=0;Center=1;Right=-1")
    out += klass(61) + i16(1, 1060) + rect(2, 3, 308, 20, 406) + i32(3, EDITABLE)
    out += text(10, "Signature=7;Image=1;Page Break=2;Horizontal Line=3;Marker=5;Background=8")
    out += klass(28) + i16(1, 1061) + rect(2, 25, 2, 42, 88) + i32(3, EDITABLE)
    out += text(10, "Original Size=100;25%=25;50%=50;75%=75;150%=150;200%=200;400%=400;Other Size=1000")
    out += i32(11, 100)
    out += klass(28) + i16(1, 1062) + rect(2, 25, 90, 42, 170) + i32(3, EDITABLE)
    out += text(10, "Right=0;Left=1;Inline Top=3;Inline Bottom=4;Inline Center=5") + i32(11, 1)
    out += klass(21) + i16(1, 1063) + rect(2, 48, 2, 65, 88) + i32(3, EDITABLE)
    out += i32(21, 1) + i32(22, 25) + i32(23, 1) + i32(11, 1) + text(27, "Thickness: %ld")
    out += klass(21) + i16(1, 1065) + rect(2, 48, 90, 65, 180) + i32(3, EDITABLE)
    out += i32(21, 250) + i32(22, 1000) + i32(23, 1) + i32(20, 10) + i32(11, 900) + text(27, " Width: %ld%%")
    out += klass(58) + i16(1, 1064) + rect(2, 48, 182, 65, 216) + i32(3, EDITABLE) + i16(12, 153)
    out += klass(33) + i16(1, 1025) + rect(2, 3, 490, 19, 506) + i32(3, PROTECTED) + i16(12, 15511)
    return out + END + FINISH


STRINGS_613 = {
    1: "Checking spelling...          Words checked: ^1     Unknown words: ^2",
    2: "Spelling check complete.  Words checked: ^1     Unknown words: ^2",
    3: "Replaced ^1 occurrence(s)",
    4: "None found.",
    5: "Uploading file: ",
    6: "Downloading file: ",
    9: "Page ^0 of ^1",
    10: "Insert...",
}

STRINGS_614 = {
    2: "[Image:",
    3: "]",
    4: "[Link]",
    5: "[Table]",
    8: "[Text]",
    9: "[Cell]",
    10: "[Quote]",
    11: "[Marker]",
    12: "[Renumber]",
    13: "Page Break",
    14: " bytes",
    15: "untitled",
    16: "New Link",
    17: "Quoted Text",
    18: "Font",
    19: "Size",
    20: "Color",
    21: "Alignment",
    22: "Insert Object",
    23: "<QVFORMSHEADER>",
    24: "</QVFORMSHEADER>",
    28: "Zoom",
    29: "View",
    30: "Image Size",
    31: "Image Alignment",
    32: "Thickness",
    33: "Color",
    34: " Width",
    35: "Save Changes",
    36: "Changes Saved",
    37: "Top Left=128;Tile=16;Center=32;Stretch=64",
    38: "Top Left=128;Tile=16",
}


# Menu labels of the editing commands the program's menus do not label yet:
# command n is string 12800 + n - 1.
MENU_LABELS = {
    38: "&Superscript",
    39: "Subs&cript",
    40: "Stri&kethrough",
    54: "Smaller",
    55: "Larger",
    105: "&Reset to Default",
    275: "Add to Addr&ess Book...",
    276: "Add to &Bookmarks...",
    355: "Insert Si&gnature",
    501: "Insert Ho&rizontal Line",
    504: "Open...",
    505: "Show Ima&ges",
    506: "Past&e Special...",
    510: "Format Mar&gins...",
    511: "Format &Paragraphs...",
    514: "Format &Link...",
    515: "Check &Spelling...",
    530: "For&mat Selection...",
    540: "Insert &Image...",
    548: "Show &Ruler;Hide &Ruler",
    549: "Show &Edit Bar;Hide &Edit Bar",
    555: "Insert &Page Break",
    558: "Align &Left",
    559: "Align &Right",
    560: "Align &Center",
    562: "&Decrease Indent",
    563: "&Increase Indent",
    600: "Open &Link",
    700: "Insert &Marker...",
    701: "Insert &Link...",
    703: "Make &Link...",
    705: "List &Markers...",
    706: "List Lin&ks...",
    708: "Format &Background...",
    709: "Insert &Background Image...",
    710: "&Normal View",
    711: "Page &Width View",
    712: "&Presentation View",
    720: "&Next Slide",
    721: "&Previous Slide",
    722: "&First Slide",
    723: "&Last Slide",
    724: "&Close Presentation",
    # Titles of the editor's submenus in the program's menu bar.
    423: "&Document View",
    424: "Ali&gnment",
}


# Help texts of the editing commands the program's menus hold: command n is
# string 22400 + n.
HELP_TEXTS = {
    38: "Raise the selection above the line",
    39: "Lower the selection below the line",
    40: "Strike through the selection",
    54: "Make the selection's text smaller",
    55: "Make the selection's text larger",
    506: "Choose the form in which the clipboard is pasted",
    510: "Set the margins of the document",
    511: "Set the spacing and indents of the selected paragraphs",
    548: "Show or hide the ruler",
    549: "Show or hide the edit toolbar and the control bar",
    558: "Align the selected paragraphs on the left",
    559: "Align the selected paragraphs on the right",
    560: "Centre the selected paragraphs",
    562: "Move the selected paragraphs to the previous tab stop",
    563: "Move the selected paragraphs to the next tab stop",
    705: "List the markers of the document and go to one",
    706: "List the links of the document and open one",
    708: "Set the background colour or picture of the document",
    710: "Show the document as one long page",
    711: "Show the document in pages of the printed width",
    712: "Show the document a page at a time, fitted to the window",
}


# ---- Icons ----
# k black, s shadow grey, w white, f face grey, l light grey, . transparent.

RULER = {
    # Left margin: a bar with a foot pointing right, drawn over [x - 5, x + 4].
    15500: ["....kk....", "....kk....", "....kk....", "....kk....", "....kk....", "....kk....", "....kk....",
            "....kk....", "....kk....", "....kk....", "..kkkkkk..", "...kkkk...", "....kk....", ".........."],
    # Right margin, over [x, x + 9].
    15501: ["kk........", "kk........", "kk........", "kk........", "kk........", "kk........", "kk........",
            "kk........", "kk........", "kk........", "kkkk......", "kkk.......", "kk........", ".........."],
    # First-line indent: a triangle pointing down in the upper half.
    15502: ["kkkkkkkk..", "kwwwwwwk..", ".kwwwwk...", "..kwwk....", "...kk.....", "..........", "..........",
            "..........", "..........", "..........", "..........", "..........", "..........", ".........."],
    # Left indent: a triangle pointing up in the lower half.
    15503: ["..........", "..........", "..........", "..........", "..........", "..........", "..........",
            "...kk.....", "..kwwk....", ".kwwwwk...", "kwwwwwwk..", "kkkkkkkk..", "kwwwwwwk..", "kkkkkkkk.."],
    # Right indent, over [x - 7, x + 2].
    15504: ["..........", "..........", "..........", "..........", "..........", "..........", "..........",
            "....kk....", "...kwwk...", "..kwwwwk..", ".kwwwwwwk.", ".kkkkkkkk.", "..........", ".........."],
    # Tab stop, over [x - 4, x + 5]: an L.
    15505: ["..........", "..........", "..........", "..........", "..........", "..........", "..........",
            "....kk....", "....kk....", "....kk....", "....kk....", "....kkkkkk", "....kkkkkk", ".........."],
    # Default tab mark, over [x, x + 9]: a short tick.
    15506: ["..........", "..........", "..........", "..........", "..........", "..........", "..........",
            "..........", "..........", "..........", "s.........", "s.........", "s.........", ".........."],
}

DISK = ["kkkkkkkkkkkkkk..", "kswwwwwwwwwwsk..", "kswwwwwwwwwwsk..", "kswwwwwwwwwwsk..", "kswwwwwwwwwwsk..",
        "ksssssssssssssk.", "kssssssssssssk..", "kssffffffffssk..", "kssffkkffffssk..", "kssffkkffffssk..",
        "kssffkkffffssk..", "kssffffffffssk..", "kkkkkkkkkkkkkk..", "................", "................",
        "................"]
CHECKED = ["................", "................", "................", "................", "................",
           "................", "................", "................", "..............k.", ".............kk.",
           "......k....kkk..", "......kk..kkk...", "......kkkkkk....", ".......kkkk.....", "........kk......",
           "................"]


glyph_icon = rc.pad_icon


def letter(shape, colour="k"):
    return glyph_icon(["................", "................"] + [("...." + r).replace("#", colour) for r in shape])


B = ["#####...", "##..##..", "##..##..", "#####...", "##..##..", "##..##..", "##..##..", "#####..."]
I = ["..####..", "...##...", "...##...", "...##...", "..##....", "..##....", "..##....", ".####..."]
U = ["##..##..", "##..##..", "##..##..", "##..##..", "##..##..", "##..##..", ".####...", "........",
     "######.."]
P = ["#####...", "#...#...", "#...#...", "#####...", "#.......", "#.......", "#.......", "#......."]
Q = [".#..#...", "#..#....", "##.##...", "##.##..."]
LINES = ["##########", "..........", "##########", "..........", "##########", "..........", "##########"]


def indent(arrow_right):
    rows = []
    for y, r in enumerate(LINES):
        row = r
        if y in (2, 3, 4):
            a = {2: "#.", 3: "##", 4: "#."}[y] if arrow_right else {2: ".#", 3: "##", 4: ".#"}[y]
            row = a + "." + r[3:] if r.startswith("#") else a + r[2:]
        rows.append(row)
    return letter(rows)


ARROW_UNDO = ["...#......", "..##......", ".#########", "..##.....#", "...#.....#", ".........#", ".....#####"]
ARROW_REDO = [r[::-1] for r in ARROW_UNDO]
FORMAT = ["#########.", "#.......#.", "#.###...#.", "#.......#.", "#.#####.#.", "#.......#.", "#########."]
PARAGRAPH = [".######.", "####.#..", "####.#..", ".###.#..", "...#.#..", "...#.#..", "...#.#.."]
LINK = [".###.....", "#...#....", "#...#.###", ".###.#...", ".....#...#", "......###."]
SIGNATURE = ["........", ".##.....", "#..#..#.", "...#.#.#", "...##..#", "........", "########"]


def spell_icon():
    top = [".#..##...##.", "#.#.#.#.#...", "###.##..#...", "#.#.#.#.#...", "#.#.##...##."]
    tick = ["........#", ".......##", ".#....##.", ".##..##..", "..####...", "...##...."]
    return glyph_icon(["................"] + ["." + r.replace("#", "k") for r in top] + [".." + r.replace("#", "s") for r in tick])


def toolbar_icons():
    return {
        11016: letter(ARROW_UNDO),
        11017: letter(ARROW_REDO),
        11030: letter(P),
        11031: letter(B),
        11032: letter(I),
        11033: letter(U),
        11036: letter(Q),
        11563: indent(True),
        11562: indent(False),
        11530: letter(FORMAT),
        11511: letter(PARAGRAPH),
        11703: letter(LINK),
        11355: letter(SIGNATURE),
        11515: spell_icon(),
    }


def main():
    icons = dict(RULER)
    icons[15511] = glyph_icon(DISK)
    icons[15512] = ["".join(c if c != "." else d for d, c in zip(dr, cr)) for dr, cr in zip(DISK, CHECKED)]
    icons.update(toolbar_icons())
    rc.write_icons("editor", icons)
    out = [
        "// The editor's resources (tools/gen_editor_resources.py): the edit toolbar",
        "// ('QVtb' 300), the control bar ('QVft' 350), string lists 613 and 614 and",
        "// the icons of the ruler, the dirty indicator and the toolbar's buttons.",
        "// Templates are property streams; the tests build the same templates with",
        "// their own builder (tests/editor/editor_templates.cpp) and compare them.",
        "",
        "300 QVtb",
        "BEGIN",
        rc_bytes(toolbar_300()),
        "END",
        "",
        "350 QVft",
        "BEGIN",
        rc_bytes(control_bar_350()),
        "END",
        "",
        "// List n, item i is string n x 16 + i - 1.",
        "STRINGTABLE",
        "BEGIN",
    ]
    for lst, table in ((613, STRINGS_613), (614, STRINGS_614)):
        for item, s in sorted(table.items()):
            out.append("    %d, %s" % (lst * 16 + item - 1, rc_string(s)))
    out += ["END", "", "// Menu labels of the editing commands: command n is string 12800 + n - 1.", "STRINGTABLE", "BEGIN"]
    for command, label in sorted(MENU_LABELS.items()):
        out.append("    %d, %s" % (12800 + command - 1, rc_string(label)))
    out += ["END", "", "// Help texts of the editing commands: command n is string 22400 + n.", "STRINGTABLE",
            "BEGIN"]
    for command, text in sorted(HELP_TEXTS.items()):
        out.append("    %d, %s" % (22400 + command, rc_string(text)))
    out += ["END", ""]
    out += rc.icon_lines("editor", icons)
    with open(os.path.join(ROOT, "resources", "editor.rc"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
