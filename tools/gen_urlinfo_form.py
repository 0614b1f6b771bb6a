#!/usr/bin/env python3
"""Writes resources/urlinfo.rc: the URL information form and the language of
help URLs.

'QVft' 69, "URL Information", 420 x 300: a tab group (1008) of two pages.
"General" holds the item's title (1017). "URL" holds the URL's text (1500,
at most 2047 characters), the radio group of URL kinds (1501: 1502 another
scheme, 1503 a server URL without user, 1504 a server URL with user ID and
password) and the parts of a server URL: server (1510, 31 characters, label
1505), server number (1511, label 1506), path (1512, 2047, label 1507), user
ID (1513, 15, label 1508) and masked password (1514, 12, label 1509). A hidden
field 8012 holds the text as the item stores it. "Apply" sends command 5.

String list 141 item 12 is the language part of online help URLs ("EN").

Templates are property streams (the record helpers of gen_editor_resources.py).
Run once; the output is kept in the repository:
    python3 tools/gen_urlinfo_form.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editorres", os.path.join(HERE, "gen_editor_resources.py"))
res = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(res)
# The boxes and labels of the connection's dialogs.
module_found = importlib.util.spec_from_file_location("connres", os.path.join(HERE, "gen_conn_resources.py"))
conn = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(conn)
box = conn.box

STRING, NUMBER, BUTTON, TABS, PAGE, RADIO_GROUP, RADIO = 17, 21, 35, 63, 66, 67, 68
EDITABLE, HIDDEN, DEFAULT, PASSWORD = 0xA00, 0x100, 0x8000, 0x200000
WIDTH, HEIGHT, PAGE_BOTTOM = 420, 272, 232
FORM_ATTRS = 0x159


def label(bid, top, text):
    return conn.label(bid, top, text, 110)


def field(bid, top, size, attrs=EDITABLE, left=115, right=WIDTH - 10):
    return box(STRING, bid, top, left, top + 20, right, attrs) + res.i32(26, size)


def page(title, body):
    out = res.klass(PAGE) + res.rect(2, 0, 0, PAGE_BOTTOM, WIDTH) + res.i32(3, EDITABLE) + res.text(25, title)
    return out + res.BEGIN + body + res.END


def general():
    return label(1018, 30, "Title:") + field(1017, 30, 200)


def url_page():
    out = label(1019, 26, "URL:") + field(1500, 26, 2047)
    # The buttons' places count from the group's corner.
    out += box(RADIO_GROUP, 1501, 50, 10, 110, WIDTH - 10, EDITABLE) + res.text(9, "Kind") + res.BEGIN
    for n, (bid, text) in enumerate([(1502, "Web or other address"), (1503, "Server address"),
                                     (1504, "Server address with user ID and password")]):
        top = 14 + 16 * n
        out += box(RADIO, bid, top, 10, top + 16, WIDTH - 40, EDITABLE) + res.text(9, text) + res.i32(81, bid)
    out += res.END
    for n, (lid, text, fid, size, attrs) in enumerate([(1505, "Server:", 1510, 31, EDITABLE),
                                                        (1506, "Server number:", 1511, 0, EDITABLE),
                                                        (1507, "Path:", 1512, 2047, EDITABLE),
                                                        (1508, "User ID:", 1513, 15, EDITABLE),
                                                        (1509, "Password:", 1514, 12, EDITABLE | PASSWORD)]):
        top = 114 + 22 * n
        out += label(lid, top, text)
        if size:
            out += field(fid, top, size, attrs)
        else:
            out += box(NUMBER, fid, top, 115, top + 20, 200, attrs)
    return out


def form_69():
    out = res.VERSION + res.klass(13) + res.rect(2, 0, 0, HEIGHT, WIDTH) + res.pstring(25, "URL Information")
    out += res.i16(77, FORM_ATTRS) + res.BEGIN
    out += box(TABS, 1008, 0, 0, PAGE_BOTTOM, WIDTH, EDITABLE) + res.BEGIN
    out += page("General", general()) + page("URL", url_page()) + res.END
    out += field(8012, 0, 2047, HIDDEN, 0, 10)
    out += box(BUTTON, 1020, HEIGHT - 32, WIDTH - 90, HEIGHT - 8, WIDTH - 10, DEFAULT) + res.i32(14, 5)
    out += res.text(9, "Apply")
    return out + res.END + res.FINISH


def main():
    out = [
        "// The URL information form (tools/gen_urlinfo_form.py): 'QVft' 69, a tab",
        "// group (1008) with the item's title (1017) and the URL (1500), its kind",
        "// (1501: 1502, 1503, 1504) and its parts (1510-1514, labels 1505-1509).",
        "// Property streams.",
        "",
        "69 QVft",
        "BEGIN",
        res.rc_bytes(form_69()),
        "END",
        "",
        "// String list 141 item 12: the language of online help URLs.",
        "STRINGTABLE",
        "BEGIN",
        "    %d, %s" % (141 * 16 + 11, res.rc_string("EN")),
        "END",
        "",
    ]
    with open(os.path.join(ROOT, "resources", "urlinfo.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
