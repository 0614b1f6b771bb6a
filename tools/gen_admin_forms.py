#!/usr/bin/env python3
"""Writes the directory administration's search form: resources/adminforms.rc.

'QVft' 102, "Administer Directory", 520 x 96: the pattern (1023, at most 41
characters) and what it is matched against (pop-up 1024: "By Name",
"By User ID", "By Group", "By Internet Alias", "By ClientID", values 0 to 4),
the kinds of entries shown (check boxes 1005 "Other", 1006 "Conferences",
1007 "Gateways & routes", 1008 "Remote users", 1009 "Regular users", 1011
"Remote names"), and the buttons "Stop" (command 362) and "Search" (command
100, the default).

Templates are property streams (the record helpers of gen_editor_resources.py).

Run once; the output is kept in the repository:
    python3 tools/gen_admin_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

STRING, CHECK, POPUP, BUTTON = 17, 27, 28, 35
EDITABLE = 0x800
DEFAULT_BUTTON = 0x8000
WIDTH, HEIGHT = 520, 96
SEARCH_BY = "By Name=0;By User ID=1;By Group=2;By Internet Alias=3;By ClientID=4"
SHOWN = [(1009, "Regular users"), (1008, "Remote users"), (1011, "Remote names"),
         (1007, "Gateways & routes"), (1006, "Conferences"), (1005, "Other")]


def label(top, left, right, caption):
    return ed.klass(STRING) + ed.rect(2, top, left, top + 18, right) + ed.text(9, caption)


def form_102():
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, HEIGHT, WIDTH) + ed.pstring(25, "Administer Directory")
    out += ed.BEGIN
    out += label(8, 8, 68, "Pattern:")
    out += ed.klass(STRING) + ed.i16(1, 1023) + ed.rect(2, 8, 70, 26, 250) + ed.i32(3, EDITABLE)
    out += label(8, 260, 310, "Search:")
    out += ed.klass(POPUP) + ed.i16(1, 1024) + ed.rect(2, 8, 312, 26, 440) + ed.i32(3, EDITABLE)
    out += ed.text(10, SEARCH_BY) + ed.i32(11, 0)
    out += label(36, 8, 68, "Show:")
    for i, (fid, caption) in enumerate(SHOWN):
        top, left = 36 + 20 * (i // 3), 70 + 145 * (i % 3)
        out += ed.klass(CHECK) + ed.i16(1, fid) + ed.rect(2, top, left, top + 16, left + 140) + ed.i32(3, EDITABLE)
        out += ed.text(9, caption)
    for bid, left, caption, command in ((1, 440, "Search", 100), (2, 440, "Stop", 362)):
        top = 36 if command == 100 else 64
        out += ed.klass(BUTTON) + ed.i16(1, bid) + ed.rect(2, top, left, top + 24, left + 72)
        out += ed.i32(3, DEFAULT_BUTTON if command == 100 else 0) + ed.i32(14, command) + ed.text(9, caption)
    return out + ed.END + ed.FINISH


def main():
    out = [
        "// The directory administration's search form ('QVft' 102), written by",
        "// tools/gen_admin_forms.py: the pattern, what it is matched against, the",
        "// kinds of entries shown, and Search and Stop. A property stream: each",
        "// record is its length, id, kind and data, numbers big-endian.",
        "",
        "102 QVft",
        "BEGIN",
        ed.rc_bytes(form_102()),
        "END",
        "",
    ]
    with open(os.path.join(ROOT, "resources", "adminforms.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
