#!/usr/bin/env python3
"""Writes a served message form with a repeating group and the lines of the
buttons a form adds to its window's toolbar, for the test worlds
(tests/peer/worlds/forms/lines12001.qvuf, served as 'QVuf' 12001):

  From (5, protected) and Subject (7) with their labels;
  "Lines": a duplication list (1100) whose group holds an editable item (1101)
  and a count (1102), and the "Remove Line" button (id 1100: the group it
  acts on; command 112 removes the line whose field has the focus);
  the hidden lists of the toolbar buttons' lines: command (13300), title
  (13301), address (13302), icon (13303) and tooltip (13304).

Templates are property streams (tools/rc_records.py).

Run once; the output is kept in the repository:
    python3 tools/gen_lines_form.py [output-folder]
"""
import os
import sys

import rc_records as rc
from rc_records import BEGIN, END, FINISH, VERSION, i16, i32, klass, pstring, rect, text

STRING, LONG, BUTTON, FIXED_LIST, DUP_LIST, GROUP = 17, 20, 35, 37, 94, 95
PROTECTED, HIDDEN, LINES, EDITABLE = 0x80, 0x100, 0x200, 0x800
WIDTH = 420
ROW = 22
BLOCK = 9
# Title bar and status bar, a form that keeps its size.
FRAME = 0x548


def label(top, caption):
    return klass(STRING) + rect(top + 2, 10, top + 18, 70) + text(9, caption) + i32(3, PROTECTED)


def group_fields():
    return (klass(STRING) + i16(1, 1101) + rect(2, 2, 20, 200) + i32(3, EDITABLE) +
            klass(STRING) + i16(1, 1102) + rect(2, 204, 20, 300))


def lines_form():
    out = VERSION + klass(13) + rect(0, 0, 230, WIDTH) + pstring(25, "Work Order") + i16(77, FRAME) + BEGIN
    out += label(8, "From:") + klass(STRING) + i16(1, 5) + rect(8, 75, 26, WIDTH - 10) + i32(3, PROTECTED)
    out += label(32, "Subject:") + klass(STRING) + i16(1, 7) + rect(32, 75, 50, WIDTH - 10) + i32(3, EDITABLE)
    out += label(60, "Lines:")
    template = klass(GROUP) + rect(0, 0, ROW, 310) + BEGIN + group_fields() + END + FINISH
    out += klass(DUP_LIST) + i16(1, 1100) + rect(60, 75, 60 + 4 * ROW, 385) + i32(3, EDITABLE)
    out += i16(4, GROUP) + i16(8, ROW) + rc.record(93, BLOCK, template)
    out += BEGIN + klass(GROUP) + i32(3, EDITABLE | LINES) + rect(0, 0, ROW, 310) + BEGIN + group_fields() + END + END
    out += klass(BUTTON) + i16(1, 1100) + rect(60 + 4 * ROW + 8, 75, 60 + 4 * ROW + 30, 185) + i32(3, 0)
    out += i32(14, 112) + text(9, "Remove Line")
    for n, (field, row_class) in enumerate([(13300, LONG), (13301, STRING), (13302, STRING), (13303, LONG),
                                            (13304, STRING)]):
        top = 190 + 4 * n
        out += klass(FIXED_LIST) + i16(1, field) + rect(top, 10, top + 4, 20) + i32(3, HIDDEN)
        out += i16(4, row_class) + i16(8, 18) + BEGIN + END
    return out + END + FINISH


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(rc.ROOT, "tests", "peer", "worlds", "forms")
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "lines12001.qvuf"), "wb") as f:
        f.write(lines_form())


if __name__ == "__main__":
    main()
