#!/usr/bin/env python3
"""Writes the robots' forms: resources/robotforms.rc.

'QVft' 171, "File Transfer", the window of the download and upload robots and
the address-book importer: the folder label (1010, "Folder:") and name (1011),
the status line (1001), the item under way (1100), the gauge (1003), the files
counted (1014) and done (1016), the transfer rate (1018), the total bytes
(1101), the bytes transferred (1102), the percentage (1103), the seconds left
(1104), "Close when finished" (1012), "Open Folder" (command 3) and the cancel
button (1000, command 4, the default button).

'QVft' 170, "Import", the address-book importer's mapping: the guide text, the
rows of duplication list 1000 (each the column's name, 1002, and a pop-up of
address fields, 1003), and the buttons "Add Row", "Delete Row", "Insert Row"
(commands 111, 112 and 113 on list 1000), "OK" and "Cancel".

Templates are property streams (the record helpers of gen_editor_resources.py).

Run once; the output is kept in the repository:
    python3 tools/gen_robot_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

STRING, GAUGE, CHECK, POPUP, BUTTON = 17, 22, 27, 28, 35
DUP_LIST, DUP_GROUP, DUP_BUTTON = 94, 95, 96
EDITABLE = 0x800
DEFAULT_BUTTON = 0x8000
DIALOG_ATTRS = 0x548
BLOCK = 9

GUIDE = ("Choose which fields in Quenvar will be set from the fields of the input file by selecting a field "
         "name from the dropdown list.")
CHOICES = ("Title=1015;First Name=1006;Last Name=1014;Middle Name=1008;Name=8010;Email Address=9;"
           "Business Street=1016;Business City=1017;Business Zip Code=1024;Business State=1018;"
           "Business Country=1025;Business Phone=1007;Business Phone 2=1048;Business Fax=1051;")


def label(top, left, right, caption, fid=None):
    out = ed.klass(STRING)
    if fid is not None:
        out += ed.i16(1, fid)
    # Captions are protected: the keyboard's Tab passes them by.
    return out + ed.rect(2, top, left, top + 18, right) + ed.i32(3, 0x80) + ed.text(9, caption)


def value(fid, top, left, right):
    return ed.klass(STRING) + ed.i16(1, fid) + ed.rect(2, top, left, top + 18, right)


def button(fid, command, top, left, width, caption, attrs=0):
    out = ed.klass(BUTTON) + ed.i16(1, fid) + ed.rect(2, top, left, top + 24, left + width)
    return out + ed.i32(3, attrs) + ed.i32(14, command) + ed.text(9, caption)


def form_171():
    width, height = 420, 250
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, height, width) + ed.pstring(25, "File Transfer")
    out += ed.i16(77, DIALOG_ATTRS) + ed.BEGIN
    out += label(10, 10, 70, "Folder:", 1010) + value(1011, 10, 74, 410)
    out += value(1001, 32, 10, 200)
    out += value(1100, 54, 10, 410)
    out += ed.klass(GAUGE) + ed.i16(1, 1003) + ed.rect(2, 78, 10, 92, 410)
    rows = [
        ("Files:", 1014, "Done:", 1016),
        ("Total bytes:", 1101, "Transferred:", 1102),
        ("Rate:", 1018, "Seconds left:", 1104),
    ]
    top = 100
    for left_caption, left_id, right_caption, right_id in rows:
        out += label(top, 10, 100, left_caption) + value(left_id, top, 104, 200)
        out += label(top, 210, 300, right_caption) + value(right_id, top, 304, 410)
        top += 22
    out += value(1103, top, 10, 44) + label(top, 48, 200, "% complete")
    top += 26
    out += ed.klass(CHECK) + ed.i16(1, 1012) + ed.rect(2, top, 10, top + 16, 200) + ed.i32(3, EDITABLE)
    out += ed.text(9, "Close when finished")
    out += button(1013, 3, height - 34, 222, 96, "Open Folder", EDITABLE)
    out += button(1000, 4, height - 34, 324, 86, "Cancel", DEFAULT_BUTTON | EDITABLE)
    return out + ed.END + ed.FINISH


def mapping_row(pitch, width):
    out = ed.klass(DUP_GROUP) + ed.i32(3, EDITABLE | 0x200) + ed.rect(2, 0, 0, pitch, width) + ed.BEGIN
    out += value(1002, 2, 2, 200)
    out += ed.klass(POPUP) + ed.i16(1, 1003) + ed.rect(2, 2, 210, 20, width - 4) + ed.i32(3, EDITABLE)
    out += ed.text(10, CHOICES) + ed.i32(86, 1)
    return out + ed.END


def form_170():
    width, height = 480, 320
    pitch = 22
    list_top, list_bottom = 50, height - 44
    row_width = width - 20 - 11
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, height, width) + ed.pstring(25, "Import")
    out += ed.i16(77, DIALOG_ATTRS) + ed.BEGIN
    out += ed.klass(STRING) + ed.rect(2, 8, 10, 44, width - 10) + ed.i32(3, 0x80) + ed.text(9, GUIDE)
    out += ed.klass(DUP_LIST) + ed.i16(1, 1000) + ed.rect(2, list_top, 10, list_bottom, width - 10)
    out += ed.i32(3, EDITABLE) + ed.i16(4, DUP_GROUP) + ed.i16(8, pitch)
    out += ed.record(93, BLOCK, mapping_row(pitch, row_width) + ed.FINISH)
    out += ed.BEGIN + mapping_row(pitch, row_width) + ed.END
    top = height - 34
    for i, (command, caption) in enumerate([(111, "Add Row"), (112, "Delete Row"), (113, "Insert Row")]):
        left = 10 + 84 * i
        out += ed.klass(DUP_BUTTON) + ed.rect(2, top, left, top + 24, left + 80) + ed.i32(3, EDITABLE)
        out += ed.i32(14, command) + ed.i32(94, 1000) + ed.text(9, caption)
    out += button(1001, 100, top, width - 180, 80, "OK", DEFAULT_BUTTON | EDITABLE)
    out += button(1004, 101, top, width - 90, 80, "Cancel", EDITABLE)
    return out + ed.END + ed.FINISH


def main():
    out = [
        "// The robots' forms ('QVft' 171, the File Transfer window of the download",
        "// and upload robots and the importer; 'QVft' 170, the importer's mapping of",
        "// columns to address fields), written by tools/gen_robot_forms.py. Property",
        "// streams: each record is its length, id, kind and data, numbers big-endian.",
        "",
        "171 QVft",
        "BEGIN",
        ed.rc_bytes(form_171()),
        "END",
        "",
        "170 QVft",
        "BEGIN",
        ed.rc_bytes(form_170()),
        "END",
        "",
    ]
    with open(os.path.join(ROOT, "resources", "robotforms.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
