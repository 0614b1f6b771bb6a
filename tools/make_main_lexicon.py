#!/usr/bin/env python3
"""Makes the spelling checker's main lexicon (".qvc") from a hunspell dictionary.

Usage: make_main_lexicon.py AFF DIC OUT

The layout (all numbers unsigned 32-bit little-endian): "QVLX", version 1,
language 1033, the affix length A, the word-list length D, the zlib CRC-32 of
the A + D bytes, then the affix rules and the word list.
"""
import os
import struct
import sys
import zlib


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    aff_path, dic_path, out_path = sys.argv[1:]
    with open(aff_path, "rb") as f:
        aff = f.read()
    with open(dic_path, "rb") as f:
        dic = f.read()
    body = aff + dic
    header = b"QVLX" + struct.pack("<5I", 1, 1033, len(aff), len(dic), zlib.crc32(body) & 0xFFFFFFFF)
    os.makedirs(os.path.dirname(out_path) or ".", exist_ok=True)
    temp = out_path + ".new"
    with open(temp, "wb") as f:
        f.write(header + body)
    os.replace(temp, out_path)


if __name__ == "__main__":
    main()
