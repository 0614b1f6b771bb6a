#!/usr/bin/env python3
"""Writes the standard message form a server hands out for messages that
name no form of their own (form id 0, served as 'QVuf' 141), for the test
worlds (tests/peer/worlds/forms/message141.qvuf).

The server's standard form is the envelope the program itself falls back on
('QVft' 95 in resources/objectforms.rc): sender, recipients, copies, subject,
date, status line and attached files. Its bytes are taken from there, so the
two stay alike.

Run once; the output is kept in the repository:
    python3 tools/gen_message_form.py [output-folder]
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def program_form(rc_path, form_id):
    text = open(rc_path, encoding="utf-8").read()
    start = text.index("\n%d QVft\nBEGIN" % form_id)
    body = text[text.index("BEGIN", start) + 5:text.index("\nEND", start)]
    data = bytearray()
    for literal in re.findall(r'"((?:\\x[0-9A-Fa-f]{2})+)"', body):
        data += bytes(int(h, 16) for h in re.findall(r"\\x([0-9A-Fa-f]{2})", literal))
    return bytes(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "tests", "peer", "worlds", "forms")
    data = program_form(os.path.join(HERE, "..", "resources", "objectforms.rc"), 95)
    with open(os.path.join(out, "message141.qvuf"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
