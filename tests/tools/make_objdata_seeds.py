#!/usr/bin/env python3
"""Seeds of the object-data fuzz target, written from the record layouts.

Each seed is a flags byte, then records: data type, index and length word
(bit 15: last part), all most significant byte first, and the data bytes.
Field records inside the stream are short {id, L, type, value} or long
{0, id, index32, L32, type, value}, where L counts the type word.
"""
import os
import struct
import sys


def short(fid, ftype, value):
    return struct.pack(">HHH", fid, len(value) + 2, ftype) + value


def long_(fid, index, ftype, value):
    return struct.pack(">HHIIH", 0, fid, index, len(value) + 2, ftype) + value


def record(dtype, index, data, last=True):
    return struct.pack(">HhH", dtype, index, len(data) | (0x8000 if last else 0)) + data


def stream_in_parts(dtype, index, data, cuts):
    out, start = b"", 0
    for i, end in enumerate(cuts + [len(data)]):
        out += record(dtype, index, data[start:end], i == len(cuts))
        start = end
    return out


def fat_row(index, status, name):
    entry = struct.pack(">BBIHhhhh", 4, 0, 0, 0, 0, 0, 0, 0)
    entry = entry[:6] + struct.pack("<H", status) + entry[8:]
    return record(44, index, short(2, 121, entry) + short(8010, 0, bytes([len(name)]) + name))


def fat_name(flags, name_field, unique_id, name, extra=b""):
    # A name record: flags, name field and type in the client's order.
    return (struct.pack("<HI", flags, name_field) + struct.pack(">IH", unique_id, len(extra)) + struct.pack("<H", 0)
            + bytes([len(name)]) + name + extra)


values = (short(1001, 14, b"\x00\x01\x38\x80") + long_(1002, 77, 0, b"\x05hello") + short(50, 14, b"\x00\x00\x00\x09")
          + short(1003, 7, b"\xff\xfe") + short(1004, 117, bytes(range(16))) + short(1005, 121, bytes(range(16)))
          + short(1006, 124, bytes(8)) + short(1007, 100, b"\x8e\x8f") + long_(1008, 3, 122, b"\x01\x02\x03")
          + short(1009, 200, b"\x01"))
seeds = {
    "stream_split": b"\x01" + stream_in_parts(20, 3, values, [3, 17, 40]),
    "fat_stream": b"\x00" + stream_in_parts(44, 5, values, [11]),
    "rows": b"\x00" + b"".join(fat_row(i, 0x80 if i % 2 else 0x8000, b"row%d" % i) for i in range(4)) + record(24, 0, b""),
    "oversized": b"\x00" + record(20, 0, struct.pack(">HHII", 0, 1002, 0, 0xFFFFFFF0) + b"abc"),
    "cut_at_end": b"\x00" + record(20, 0, short(1001, 7, b"\x00\x01")[:5], False) + record(24, 0, b""),
    "single_fields": b"\x00" + record(8000, 0, short(0, 0, b"\x05Title")[4:]) + record(13201, 2, b"\x00\x07\x00\x02")
                     + record(1000, 1, b"\x00\x0e\x00\x00\x00\x01"),
    "search": b"\x06" + fat_row(0, 0, b"hit") + record(24, 0, b""),
    "names": b"\x00" + struct.pack(">HhH", 4, 0, 2) + fat_name(0x100, 1, 11, b"Ann") + fat_name(0x100, 2, 12, b"Bob", b"xy")
             + struct.pack(">HhH", 56, 0, 1) + fat_name(0x101, 3, 12, b"Shown")
             + record(10, 0, b"\x03\x02\x01\x05Sales" + bytes(10)) + record(19, 2, bytes(24) + b"\x00\x00\x00\x05")
             + record(3, 0, bytes(6) + fat_name(0x100, 4, 13, b"Head") + bytes(8)) + record(33, 1, bytes(240)),
}
folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "objdata")
os.makedirs(folder, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
