#!/usr/bin/env python3
"""Writes resources/coreforms.rc: the about box and the transfers dialog.

- 'QVft' 140, "About Quenvar Client": the program's name (1001), its version
  (1002, "Version ^0": the program puts its version text in place of ^0), a
  line of copyright (1003) and "OK" (1004, command 4, the default).
- 'QVft' 151, "Transfers in Progress": the question (1001) whether to stop the
  file transfers still running, "Cancel" (1002, command 101: stay connected)
  and "Disconnect Now" (1003, command 100, the default). While it is open the
  connection waits for its transfers and disconnects when the last one ends.

Templates are property streams (the record helpers of gen_editor_resources.py
and the boxes of gen_conn_resources.py). Run once; the output is kept in the
repository:
    python3 tools/gen_core_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("connres", os.path.join(HERE, "gen_conn_resources.py"))
conn = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(conn)
res = conn.res

STRING = 17
DEFAULT = conn.DEFAULT


def text_box(bid, top, bottom, text, right):
    return conn.box(STRING, bid, top, 10, bottom, right) + res.text(9, text)


def about_140():
    out = conn.window("About Quenvar Client", 150, 320)
    out += text_box(1001, 12, 30, "Quenvar Client", 310)
    out += text_box(1002, 36, 54, "Version ^0", 310)
    out += text_box(1003, 60, 96, "A groupware and messaging client.", 310)
    out += conn.button(1004, 220, 310, 110, 4, "OK", DEFAULT)
    return out + res.END + res.FINISH


def transfers_151():
    out = conn.window("Transfers in Progress", 150, 380)
    out += text_box(1001, 12, 96, "File transfers are still running on this connection. Disconnect now and "
                    "stop them, or leave this window open: the connection ends when they finish.", 370)
    out += conn.button(1002, 140, 230, 110, 101, "Cancel")
    out += conn.button(1003, 240, 370, 110, 100, "Disconnect Now", DEFAULT)
    return out + res.END + res.FINISH


def main():
    out = [
        "// The about box and the transfers dialog (tools/gen_core_forms.py).",
        "// 'QVft' 140: the program's name (1001), \"Version ^0\" (1002), a line (1003)",
        "// and OK (1004, command 4). 'QVft' 151: the question (1001), Cancel (1002,",
        "// command 101) and Disconnect Now (1003, command 100). Property streams.",
        "",
        "140 QVft",
        "BEGIN",
        res.rc_bytes(about_140()),
        "END",
        "",
        "151 QVft",
        "BEGIN",
        res.rc_bytes(transfers_151()),
        "END",
        "",
        "// List 1117: asked before a password change goes over a connection that is",
        "// not encrypted (every link this client makes): title, text, buttons.",
        "STRINGTABLE",
        "BEGIN",
        '    17872, "Change Password"',
        '    17873, "This connection is not encrypted: your old and new passwords will travel to the server as '
        'you typed them, readable by anyone who can watch the network. Change the password anyway?"',
        '    17874, "Change"',
        '    17875, "Cancel"',
        "END",
        "",
    ]
    with open(os.path.join(ROOT, "resources", "coreforms.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
