#!/usr/bin/env python3
"""Writes the seed inputs of the sound readers' fuzz target (tests/fuzz/corpus/sound)
from the published layouts: sampled-sound resources ('snd ' format 1, big-endian)
and RIFF WAVE images with assorted chunks, valid ones and near misses."""
import os
import struct
import sys

out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "fuzz", "corpus", "sound")
os.makedirs(out, exist_ok=True)


def snd(samples, command=0x8051, formats=1, encoding=0, rate=11127 << 16, length=None):
    head = struct.pack(">HHHIHHHI", 1, formats, 5, 0x80, 1, command, 0, 20)
    head += struct.pack(">IIIIIBB", 0, len(samples) if length is None else length, rate, 0, 0, encoding, 60)
    return head + samples


def chunk(cid, body, size=None):
    data = cid + struct.pack("<I", len(body) if size is None else size) + body
    return data + (b"\0" if len(body) % 2 else b"")


def wave(*chunks):
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


pcm = struct.pack("<HHIIHH", 1, 1, 8000, 8000, 1, 8)
ramp = bytes((i * 3 + 7) & 0xFF for i in range(40))
seeds = {
    "snd_valid": snd(ramp),
    "snd_length_past_end": snd(ramp, length=0x7FFFFFFF),
    "snd_wrong_command": snd(ramp, command=0x8052),
    "wave_valid": wave(chunk(b"fmt ", pcm), chunk(b"data", ramp)),
    "wave_list_before_data": wave(chunk(b"fmt ", pcm), chunk(b"LIST", b"INFOabc"), chunk(b"data", ramp)),
    "wave_short_format": wave(chunk(b"fmt ", pcm[:8]), chunk(b"data", ramp)),
    "wave_huge_format": wave(chunk(b"fmt ", pcm, size=0x10010), chunk(b"data", ramp)),
    "wave_data_past_end": wave(chunk(b"fmt ", pcm), chunk(b"data", ramp, size=0xFFFFFFFF)),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
