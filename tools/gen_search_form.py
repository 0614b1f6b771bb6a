#!/usr/bin/env python3
"""Writes the search form that Find opens in the demo server's folders: the
resource 'QVft' 8000, which the program fetches from the server (served by the
demo world, tests/peer/worlds/demo.world):

  1001  the words to find (text); the server searches each value it receives
  1002  Search (a button: its press searches again)

Templates are property streams (the record helpers of gen_editor_resources.py).

Run once; the output is kept in the repository:
    python3 tools/gen_search_form.py [output-folder]
"""
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

STRING, BUTTON = 17, 35
EDITABLE = 0x800
WIDTH, HEIGHT = 360, 68


def search_form():
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, HEIGHT, WIDTH) + ed.pstring(25, "Find") + ed.i16(77, 0x548)
    out += ed.BEGIN
    out += ed.klass(STRING) + ed.rect(2, 12, 10, 30, 110) + ed.i32(3, 0x80) + ed.text(9, "Find items with:")
    out += ed.klass(STRING) + ed.i16(1, 1001) + ed.rect(2, 10, 115, 30, WIDTH - 10) + ed.i32(3, EDITABLE)
    out += ed.klass(BUTTON) + ed.i16(1, 1002) + ed.rect(2, 44, WIDTH - 90, 68, WIDTH - 10) + ed.i32(3, 0)
    out += ed.text(9, "Search")
    return out + ed.END + ed.FINISH


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "tests", "peer", "worlds", "forms")
    os.makedirs(out_dir, exist_ok=True)
    with open(os.path.join(out_dir, "search8000.qvft"), "wb") as f:
        f.write(search_form())


if __name__ == "__main__":
    main()
