#!/usr/bin/env python3
"""Writes the directory list's button forms: resources/dirlistforms.rc.

'QVft' 143, "NewDirList", 460 x 78: the pattern (1001, "Pattern:"), the
"Show:" check boxes "Local" (1100), "Remote" (1101) and "Conferences" (1102),
and the buttons "To:" (333), "Cc:" (334), "Bcc:" (335), "Select" (100),
"Résumé" (150) and "Home Page" (346).
'QVft' 141, "DirListBtns", 460 x 32: "Select" (100), "Résumé" (150) and
"Home Page" (346).
Each button's box id is its command.

Templates are property streams (the record helpers of gen_editor_resources.py).

Run once; the output is kept in the repository:
    python3 tools/gen_dirlist_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

STRING, CHECK, BUTTON = 17, 27, 35
EDITABLE = 0x800
WIDTH = 460
PICK_BUTTONS = [(100, "Select"), (150, "R\u00e9sum\u00e9"), (346, "Home Page")]
FIELD_BUTTONS = [(333, "To:"), (334, "Cc:"), (335, "Bcc:")]


def label(top, left, right, caption):
    # Captions are protected: the keyboard's Tab passes them by.
    return ed.klass(STRING) + ed.rect(2, top, left, top + 18, right) + ed.i32(3, 0x80) + ed.text(9, caption)


def buttons(top, left, row):
    out = b""
    for command, caption in row:
        out += ed.klass(BUTTON) + ed.i16(1, command) + ed.rect(2, top, left, top + 24, left + 84)
        out += ed.i32(3, 0) + ed.i32(14, command) + ed.text(9, caption)
        left += 90
    return out


def form_143():
    height = 78
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, height, WIDTH) + ed.pstring(25, "NewDirList") + ed.BEGIN
    out += label(8, 8, 68, "Pattern:")
    out += ed.klass(STRING) + ed.i16(1, 1001) + ed.rect(2, 8, 70, 26, 250) + ed.i32(3, EDITABLE)
    out += label(8, 260, 310, "Show:")
    for i, (fid, caption) in enumerate([(1100, "Local"), (1101, "Remote"), (1102, "Conferences")]):
        top = 8 if i < 2 else 28
        left = 312 + 70 * (i % 2) if i < 2 else 312
        out += ed.klass(CHECK) + ed.i16(1, fid) + ed.rect(2, top, left, top + 16, left + 110) + ed.i32(3, EDITABLE)
        out += ed.text(9, caption)
    out += buttons(48, 8, FIELD_BUTTONS + PICK_BUTTONS[:1])
    out += buttons(48, 8 + 4 * 90, PICK_BUTTONS[1:2])
    return out + ed.END + ed.FINISH


def form_141():
    height = 32
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, height, WIDTH) + ed.pstring(25, "DirListBtns") + ed.BEGIN
    out += buttons(4, 8, PICK_BUTTONS)
    return out + ed.END + ed.FINISH


def main():
    out = [
        "// The directory list's button forms ('QVft' 143 with the pattern and the",
        "// kinds shown, 'QVft' 141 with the buttons alone), written by",
        "// tools/gen_dirlist_forms.py. Property streams: each record is its length,",
        "// id, kind and data, numbers big-endian.",
        "",
        "143 QVft",
        "BEGIN",
        ed.rc_bytes(form_143()),
        "END",
        "",
        "141 QVft",
        "BEGIN",
        ed.rc_bytes(form_141()),
        "END",
        "",
    ]
    with open(os.path.join(ROOT, "resources", "dirlistforms.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
