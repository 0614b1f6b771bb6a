#!/usr/bin/env python3
"""Writes the program's single-byte charset translation tables ('CHST' resources).

Each table is 260 bytes, big-endian: the source charset (16 bits), the destination
charset (16 bits), then 256 bytes, destination byte = table[source byte].

Bytes 0-127 map to themselves. An upper-half byte maps to the byte of the same
character in the destination code page, following the published Unicode mappings
(Python's codecs). A character the destination lacks takes a substitute: a
look-alike when one exists in the destination (the base letter of an accented
letter, straight quotes for typographic ones, the hyphen for dashes, the asterisk
for the bullet, ...), else the question mark.

Run once; the output is kept in the repository:
    python3 tools/gen_charset_tables.py [output-folder]
"""
import os
import struct
import sys
import unicodedata

# (resource id, source charset, destination charset, source codec, destination codec)
TABLES = [
    (128, 10000, 1252, "mac_roman", "cp1252"),
    (129, 1252, 10000, "cp1252", "mac_roman"),
    (130, 10007, 1251, "mac_cyrillic", "cp1251"),
    (131, 1251, 10007, "cp1251", "mac_cyrillic"),
    (132, 10029, 1250, "mac_latin2", "cp1250"),
    (133, 1250, 10029, "cp1250", "mac_latin2"),
    (134, 10000, 20005, "mac_roman", "ascii"),
    (135, 1252, 20005, "cp1252", "ascii"),
]

QUESTION = 0x3F

# Look-alikes tried, in order, for characters the destination lacks.
LOOK_ALIKES = {
    "\u2018": "'", "\u2019": "'", "\u201A": "'", "\u201B": "'", "\u2032": "'",
    "\u2039": "'", "\u203A": "'", "\u00B4": "'",
    "\u201C": '"', "\u201D": '"', "\u201E": '"', "\u201F": '"', "\u2033": '"',
    "\u00AB": '"', "\u00BB": '"', "\u00A8": '"',
    "\u2013": "-", "\u2014": "-", "\u2012": "-", "\u2015": "-", "\u2212": "-", "\u00AD": "-",
    "\u2022": "*", "\u00B7": ".", "\u2026": ".",
    "\u00A0": " ", "\u00A1": "!", "\u00BF": "?", "\u00A6": "|", "\u00D7": "x",
    "\u0192": "f", "\u02C6": "^", "\u02DC": "~", "\u2030": "%", "\u00A2": "c", "\u00A5": "Y",
    "\u0131": "i", "\u00F8": "o", "\u00D8": "O", "\u0142": "l", "\u0141": "L",
    "\u0111": "d", "\u0110": "D", "\u00D0": "D", "\u00F0": "d", "\u00B8": ",", "\u00B5": "u",
}


def encode_one(ch, codec):
    """The single byte of `ch` in `codec`, or None."""
    try:
        b = ch.encode(codec)
    except UnicodeEncodeError:
        return None
    return b[0] if len(b) == 1 else None


def stripped_base(ch):
    """A letter or digit without its accents (compatibility decomposition), or
    None when that is not a single visible character. Symbols are left alone:
    their decompositions are not look-alikes (the not-equal sign would become
    the equal sign)."""
    if unicodedata.category(ch)[0] not in "LN":
        return None
    base = "".join(c for c in unicodedata.normalize("NFKD", ch) if not unicodedata.combining(c))
    if len(base) != 1 or base == ch:
        return None
    if base.isspace() and not ch.isspace():
        return None  # a spacing accent would otherwise become a blank
    return base


def map_byte(b, src_codec, dst_codec):
    try:
        ch = bytes([b]).decode(src_codec)
    except UnicodeDecodeError:
        return QUESTION  # the byte is undefined in the source code page
    exact = encode_one(ch, dst_codec)
    if exact is not None:
        return exact
    for candidate in (LOOK_ALIKES.get(ch), stripped_base(ch)):
        if candidate is None:
            continue
        sub = encode_one(candidate, dst_codec)
        if sub is not None:
            return sub
    return QUESTION


def build(src, dst, src_codec, dst_codec):
    table = bytearray(range(128))
    for b in range(128, 256):
        table.append(map_byte(b, src_codec, dst_codec))
    return struct.pack(">HH", src, dst) + bytes(table)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "charsets")
    os.makedirs(out_dir, exist_ok=True)
    for rid, src, dst, src_codec, dst_codec in TABLES:
        data = build(src, dst, src_codec, dst_codec)
        assert len(data) == 260
        with open(os.path.join(out_dir, "chst%d.bin" % rid), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
