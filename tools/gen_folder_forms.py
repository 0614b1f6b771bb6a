#!/usr/bin/env python3
"""Writes the folder windows' view properties form: resources/viewprops.rc.

'QVft' 52, "View Properties", 356 x 174: a tab group of four pages (Sorting,
Display, Icons, Background) whose fields are tied to the contents table's
display properties, then OK (100, default), Cancel (101), Apply (99) and
Default (105).

A field tied to a whole property has that property's id as its field id (the
property editor fills such fields by id) and names it as its related property
(box property 81: id << 16). A field tied to some bits of a property names the
property, the bit count and the first bit ((id << 16) | (count << 8) | shift)
and has an id of its own from 1001 on, which no table property uses.

The template's values are the ones a new table starts with, so that "Default"
shows them. The tests build the same form with their own builder
(tests/folders/viewprops_test.cpp) and compare the two byte for byte.

Run once; the output is kept in the repository:
    python3 tools/gen_folder_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

EDITABLE = 0xA00
DEFAULT_BUTTON = 0x8000
WIDTH = 356
HEIGHT = 174
PAGE_BOTTOM = 140

COLUMNS = "Name=7;Subject=8;Last Modified=2;Size=6;Flag=9;Attachments=10;Icon=5;Type=0"
SORT_CHOICES = COLUMNS + ";None=2147482647"
GROUP_CHOICES = COLUMNS + ";None=-1"


def related(prop, count=0, shift=0):
    return (prop << 16) | (count << 8) | shift


def label(top, left, right, caption):
    # Captions are protected: the keyboard's Tab passes them by.
    return ed.klass(17) + ed.rect(2, top, left, top + 16, right) + ed.i32(3, 0x80) + ed.text(9, caption)


def check(fid, top, caption, prop, bit, on=False):
    out = ed.klass(27) + ed.i16(1, fid) + ed.rect(2, top, 10, top + 16, 300) + ed.i32(3, EDITABLE)
    out += ed.i32(81, related(prop, 1, bit)) + ed.text(9, caption)
    return out + (ed.i16(85, 1) if on else b"")


def choice(fid, top, caption, rel, choices, value):
    out = label(top, 10, 110, caption)
    out += ed.klass(28) + ed.i16(1, fid) + ed.rect(2, top, 115, top + 16, 300) + ed.i32(3, EDITABLE)
    return out + ed.i32(81, rel) + ed.text(10, choices) + ed.i32(11, value)


def page(title, body):
    out = ed.klass(66) + ed.rect(2, 0, 0, PAGE_BOTTOM, WIDTH) + ed.i32(3, EDITABLE) + ed.text(25, title)
    return out + ed.BEGIN + body + ed.END


def sorting():
    out = choice(74, 26, "Display format:", related(74), "Icon=2;Small Icon=1;List=0", 0)
    out += choice(1001, 46, "Sort on:", related(65, 31, 0), SORT_CHOICES, 2)
    out += check(1002, 66, "Reverse sort", 65, 31)
    out += choice(75, 86, "Group items on:", related(75), GROUP_CHOICES, -1)
    return out + check(1003, 106, "Collapse all groups", 84, 1)


def display():
    out = label(26, 10, 110, "Font:")
    out += ed.klass(81) + ed.i16(1, 15) + ed.rect(2, 26, 115, 42, 250) + ed.i32(3, EDITABLE) + ed.i32(81, related(15))
    out += label(26, 255, 285, "Size:")
    out += ed.klass(21) + ed.i16(1, 16) + ed.rect(2, 26, 290, 42, 346) + ed.i32(3, EDITABLE) + ed.i32(81, related(16))
    out += ed.i32(21, 0) + ed.i32(22, 127) + ed.i32(11, 0) + ed.text(10, "Default=0")
    out += ed.klass(27) + ed.i16(1, 1004) + ed.rect(2, 46, 10, 62, 110) + ed.i32(3, EDITABLE)
    out += ed.i32(81, related(84, 1, 2)) + ed.text(9, "Use color:")
    out += ed.klass(58) + ed.i16(1, 53) + ed.rect(2, 46, 115, 62, 160) + ed.i32(3, EDITABLE) + ed.i32(81, related(53))
    out += ed.i32(11, 0)
    out += check(1005, 70, "Show column titles", 3, 3, True)
    out += check(1006, 86, "Show row numbers", 3, 2)
    out += check(1007, 102, "Show vertical gridlines", 3, 1)
    return out + check(1008, 118, "Show horizontal gridlines", 3, 0)


def icons():
    out = check(1009, 26, "Lock icon positions", 82, 0)
    out += check(1010, 46, "Open icons with single click", 82, 2)
    return out + check(1011, 66, "Hide icon titles", 82, 3)


def background():
    out = label(26, 10, 110, "Image:")
    out += ed.klass(61) + ed.i16(1, 83) + ed.rect(2, 26, 115, 42, 300) + ed.i32(3, EDITABLE) + ed.i32(81, related(83))
    out += check(1012, 50, "Use background picture", 82, 6)
    out += check(1013, 70, "Tile background picture", 82, 1)
    return out + check(1014, 90, "Transparent text", 84, 0)


def form_52():
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, HEIGHT, WIDTH) + ed.pstring(25, "View Properties")
    out += ed.i16(77, 0x159) + ed.BEGIN
    out += ed.klass(63) + ed.i16(1, 9000) + ed.rect(2, 0, 0, PAGE_BOTTOM, WIDTH) + ed.i32(3, EDITABLE) + ed.BEGIN
    out += page("Sorting", sorting()) + page("Display", display()) + page("Icons", icons())
    out += page("Background", background()) + ed.END
    for box, left, caption, command in ((1, 10, "OK", 100), (2, 94, "Cancel", 101), (3, 178, "Apply", 99),
                                        (4, 262, "Default", 105)):
        out += ed.klass(35) + ed.i16(1, box) + ed.rect(2, 146, left, 168, left + 76)
        out += ed.i32(3, DEFAULT_BUTTON if command == 100 else 0) + ed.i32(14, command) + ed.text(9, caption)
    return out + ed.END + ed.FINISH


def main():
    out = [
        "// The folder windows' view properties form ('QVft' 52), written by",
        "// tools/gen_folder_forms.py: a tab group of four pages whose fields are tied",
        "// to the contents table's display properties by box property 81, then OK,",
        "// Cancel, Apply and Default. A property stream: each record is its length,",
        "// id, kind and data, numbers big-endian. The tests build the same form with",
        "// their own builder (tests/folders/viewprops_test.cpp) and compare them.",
        "",
        "52 QVft",
        "BEGIN",
        ed.rc_bytes(form_52()),
        "END",
        "",
    ]
    with open(os.path.join(ROOT, "resources", "viewprops.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
