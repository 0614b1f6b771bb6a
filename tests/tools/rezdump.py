#!/usr/bin/env python3
"""Independent reader and writer of the resource-fork layout.

  rezdump.py list FILE       prints one line per resource:
                             TYPE<TAB>ID<TAB>NAME<TAB>SIZE<TAB>DATAHEX
                             (TYPE as four characters, NAME as hex of its bytes)
  rezdump.py write FILE SPEC writes a resource file from a JSON list of
                             {"type": "ABCD", "id": n, "name": "hex", "data": "hex"}

Layout (big-endian): header {data offset, map offset, data length, map length};
data records are a 4-byte length and the bytes; the map holds a header copy,
reserved words, attributes, the type-list and name-list offsets, types - 1,
8-byte type entries {code, count - 1, offset of the first reference from the
type list}, 12-byte references {id, name offset, attributes and 24-bit data
offset, 4 reserved bytes} and the name list of length-prefixed strings.
"""
import json
import struct
import sys


def read_rez(path):
    with open(path, "rb") as f:
        b = f.read()
    if len(b) < 16:
        raise ValueError("short file")
    data_off, map_off, data_len, map_len = struct.unpack(">IIII", b[0:16])
    if map_off + 30 > len(b) or data_off + data_len > len(b):
        raise ValueError("header points outside the file")
    m = b[map_off:map_off + map_len]
    if m[0:16] != b[0:16]:
        raise ValueError("map header copy differs")
    type_list, name_list, types_m1 = struct.unpack(">HHh", m[24:30])
    out = []
    for t in range(types_m1 + 1):
        e = type_list + 2 + t * 8
        code = m[e:e + 4]
        count_m1, ref_off = struct.unpack(">hH", m[e + 4:e + 8])
        for r in range(count_m1 + 1):
            p = type_list + ref_off + r * 12
            rid, name_off, attr_off = struct.unpack(">hhI", m[p:p + 8])
            doff = attr_off & 0xFFFFFF
            name = b""
            if name_off != -1:
                q = name_list + name_off
                name = m[q + 1:q + 1 + m[q]]
            at = data_off + doff
            (size,) = struct.unpack(">I", b[at:at + 4])
            data = b[at + 4:at + 4 + size]
            if len(data) != size:
                raise ValueError("resource data runs past the end")
            out.append((code, rid, name, size, data))
    return out


def write_rez(path, resources):
    by_type = {}
    order = []
    for r in resources:
        code = r["type"].encode("latin-1")
        if code not in by_type:
            by_type[code] = []
            order.append(code)
        by_type[code].append(r)
    data = bytearray()
    names = bytearray()
    types = bytearray()
    refs = bytearray()
    ntypes = len(order)
    index = 0
    for code in order:
        lst = by_type[code]
        types += code + struct.pack(">hH", len(lst) - 1, ntypes * 8 + index * 12 + 2)
        for r in lst:
            payload = bytes.fromhex(r.get("data", ""))
            doff = len(data)
            data += struct.pack(">I", len(payload)) + payload
            name = bytes.fromhex(r.get("name", ""))
            name_off = -1
            if name:
                name_off = len(names)
                names += bytes([len(name)]) + name
            refs += struct.pack(">hhII", r["id"], name_off, doff, 0)
            index += 1
    data_off = 256
    map_off = data_off + len(data)
    map_len = 30 + len(types) + len(refs) + len(names)
    header = struct.pack(">IIII", data_off, map_off, len(data), map_len)
    mp = header + struct.pack(">IHHHHh", 0, 0, 0, 28, 30 + len(types) + len(refs), ntypes - 1)
    mp += types + refs + names
    with open(path, "wb") as f:
        f.write(header + bytes(240) + data + mp)


def main(argv):
    if len(argv) == 3 and argv[1] == "list":
        for code, rid, name, size, data in read_rez(argv[2]):
            print("%s\t%d\t%s\t%d\t%s" % (code.decode("latin-1"), rid, name.hex(), size, data.hex()))
        return 0
    if len(argv) == 4 and argv[1] == "write":
        with open(argv[3]) as f:
            write_rez(argv[2], json.load(f))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
