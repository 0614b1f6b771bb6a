#!/usr/bin/env python3
"""Writes resources/calendarpopup.rc: the calendar pop-up of the date fields.

'QVft' 152 (a date) and 400 (a date and a time of day), 150 pixels wide: a
protected frame (1053); the previous year (1058, command 271), previous month
(1000, 265), title (1002, command 1002), next month (1001, 266) and next year
(1057, 272) buttons; the weekday initials (1003-1009, protected); 42 day
cells in 6 rows of 7 (1010-1051, protected numbers aligned right, a value of
0 shown blank); the Today (1052, 264), OK (1055, 269) and None (1056, 270,
hidden until the field allows no date) buttons; in 400 the time of day
(1054), an editable framed combo box of the 24 hours from 12:00 am.

The month and year buttons carry arrows as text.

Templates are property streams (the record helpers of gen_editor_resources.py).
Run once; the output is kept in the repository:
    python3 tools/gen_calendar_popup_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editorres", os.path.join(HERE, "gen_editor_resources.py"))
res = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(res)

FORM, RECT_FIELD, STRING, NUMBER, BUTTON, COMBO = 13, 24, 17, 21, 35, 61
PROTECTED, HIDDEN, EDITABLE, FRAMED, RIGHT = 0x80, 0x100, 0x800, 0x8000, 0x80000
WIDTH = 150


def button(bid, top, left, bottom, right, command, caption, attrs=0):
    out = res.klass(BUTTON) + res.i16(1, bid) + res.rect(2, top, left, bottom, right)
    out += res.i32(14, command) + res.text(9, caption)
    return out + (res.i32(3, attrs) if attrs else b"")


def calendar(with_time):
    height = 190 if with_time else 170
    out = res.VERSION + res.klass(FORM) + res.rect(2, 0, 0, height, WIDTH) + res.pstring(25, "Calendar")
    out += res.BEGIN
    out += res.klass(RECT_FIELD) + res.i16(1, 1053) + res.rect(2, 0, 0, height, WIDTH) + res.i32(3, PROTECTED)
    out += button(1058, 2, 2, 18, 20, 271, "<<")
    out += button(1000, 2, 20, 18, 38, 265, "<")
    out += button(1002, 2, 40, 18, 110, 1002, "")
    out += button(1001, 2, 112, 18, 130, 266, ">")
    out += button(1057, 2, 130, 18, 148, 272, ">>")
    for i, initial in enumerate("SMTWTFS"):
        out += res.klass(STRING) + res.i16(1, 1003 + i) + res.rect(2, 20, 5 + 20 * i, 36, 25 + 20 * i)
        out += res.i32(3, PROTECTED) + res.text(9, initial)
    for n in range(42):
        top, left = 38 + 18 * (n // 7), 5 + 20 * (n % 7)
        out += res.klass(NUMBER) + res.i16(1, 1010 + n) + res.rect(2, top, left, top + 18, left + 20)
        out += res.i32(3, PROTECTED | RIGHT) + res.text(10, " =0")
    out += button(1052, 148, 5, 166, 50, 264, "Today")
    out += button(1055, 148, 55, 166, 95, 269, "OK")
    out += button(1056, 148, 100, 166, 145, 270, "None", HIDDEN)
    if with_time:
        hours = "".join("%d:00 %s=%d;" % (h % 12 or 12, "am" if h < 12 else "pm", h) for h in range(24))
        out += res.klass(COMBO) + res.i16(1, 1054) + res.rect(2, 170, 5, 186, 100) + res.i32(3, EDITABLE | FRAMED)
        out += res.i16(73, 2) + res.text(10, hours) + res.text(9, "12:00 am")
    return out + res.END + res.FINISH


def main():
    out = [
        "// The calendar pop-up of the date fields ('QVft' 152 without and 400 with",
        "// the time of day), written by tools/gen_calendar_popup_forms.py. Each is a",
        "// property stream: each record is its length, id, kind and data, numbers",
        "// big-endian.",
        "",
    ]
    for rid, with_time in ((152, False), (400, True)):
        out += ["%d QVft" % rid, "BEGIN", res.rc_bytes(calendar(with_time)), "END", ""]
    with open(os.path.join(ROOT, "resources", "calendarpopup.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
