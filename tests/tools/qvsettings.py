#!/usr/bin/env python3
"""Independent checker of a settings document as the client saves it.

  qvsettings.py check FILE USERID PASSWORD [--legacy N]
  qvsettings.py write FILE TEXT [--type T] [--creator C]

check reads the AppleDouble sidecar "._NAME" beside FILE (entry 9, Finder
information: type and creator) and the resource file FILE (through rezdump's
reader), and checks: type 'QVsf', creator 'QVic'; one resource 'QVSD' 128 whose
text, up to its terminating zero, is exactly the save format's eleven keyword
lines (LEGACYLOGIN as a twelfth when --legacy is given); MD5DIGEST is the MD5
of the user ID followed by the password cut to 12 characters and upper-cased;
no PASSWORD line; the document and its sidecar have mode 0600. Prints "ok", or
the first failure and exits 1.

write makes a document the way another program would: the resource file with
'QVSD' 128 (the text and a zero byte) and a sidecar carrying type and creator.

AppleDouble layout (big-endian): magic 0x00051607, version 0x00020000, 16 filler
bytes, entry count, then entries {id, offset, length} of 12 bytes each.
"""
import hashlib
import os
import re
import stat
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import rezdump  # noqa: E402

KEYWORDS = ["GUEST", "AUTOLOGIN", "RETRYDELAY", "RETRIES", "USERID", "MD5DIGEST",
            "URLPATH", "SERVER", "ZONE", "PHONE", "CONNVIA"]
NUMBERS = {"GUEST", "AUTOLOGIN", "RETRYDELAY", "RETRIES", "LEGACYLOGIN"}


def sidecar_path(path):
    d, n = os.path.split(path)
    return os.path.join(d, "._" + n)


def read_finder_info(path):
    with open(sidecar_path(path), "rb") as f:
        b = f.read()
    if len(b) < 26:
        raise ValueError("sidecar too short")
    magic, version = struct.unpack(">II", b[0:8])
    if magic != 0x00051607 or version != 0x00020000:
        raise ValueError("not an AppleDouble version 2 sidecar")
    (count,) = struct.unpack(">H", b[24:26])
    for i in range(count):
        eid, off, length = struct.unpack(">III", b[26 + 12 * i:38 + 12 * i])
        if eid == 9:
            if length < 8 or off + length > len(b):
                raise ValueError("Finder information outside the sidecar")
            return b[off:off + 4], b[off + 4:off + 8]
    raise ValueError("no Finder information entry")


def fail(why):
    print(why)
    sys.exit(1)


def check(path, user, password, legacy):
    try:
        ftype, creator = read_finder_info(path)
    except (OSError, ValueError) as e:
        fail("sidecar: %s" % e)
    if (ftype, creator) != (b"QVsf", b"QVic"):
        fail("type/creator %r/%r" % (ftype, creator))
    for p in (path, sidecar_path(path)):
        mode = stat.S_IMODE(os.stat(p).st_mode)
        if mode != 0o600:
            fail("%s has mode %o" % (os.path.basename(p), mode))
    texts = [r for r in rezdump.read_rez(path) if r[0] == b"QVSD" and r[1] == 128]
    if len(texts) != 1:
        fail("%d resources QVSD 128" % len(texts))
    data = texts[0][4]
    if not data.endswith(b"\0"):
        fail("the text has no terminating zero")
    lines = data[:-1].decode("latin-1").split("\r")
    if lines[-1] != "":
        fail("the text does not end with a carriage return")
    lines = lines[:-1]
    want = KEYWORDS + (["LEGACYLOGIN"] if legacy is not None else [])
    got = [l.split(" = ", 1)[0] for l in lines]
    if got != want:
        fail("keywords %s" % got)
    values = {}
    for line in lines:
        key, value = line.split(" = ", 1)
        if key in NUMBERS:
            if not re.fullmatch(r"-?[0-9]+", value):
                fail("%s is not a number: %r" % (key, value))
        elif not (value.startswith('"') and value.endswith('"') and '"' not in value[1:-1]):
            fail("%s is not one quoted string: %r" % (key, value))
        else:
            value = value[1:-1]
        values[key] = value
    if values["USERID"] != user:
        fail("USERID %r" % values["USERID"])
    digest = hashlib.md5((user + password[:12].upper()).encode("latin-1")).hexdigest()
    if values["MD5DIGEST"] != digest:
        fail("MD5DIGEST %r, expected %r" % (values["MD5DIGEST"], digest))
    if legacy is not None and values["LEGACYLOGIN"] != legacy:
        fail("LEGACYLOGIN %r" % values["LEGACYLOGIN"])
    print("ok")


def write(path, text, ftype, creator):
    rezdump.write_rez(path, [{"type": "QVSD", "id": 128, "name": "",
                              "data": (text.encode("latin-1") + b"\0").hex()}])
    finder = ftype.encode("latin-1") + creator.encode("latin-1") + bytes(24)
    head = struct.pack(">II", 0x00051607, 0x00020000) + bytes(16) + struct.pack(">H", 1)
    entry = struct.pack(">III", 9, 26 + 12, len(finder))
    with open(sidecar_path(path), "wb") as f:
        f.write(head + entry + finder)
    os.chmod(path, 0o600)
    os.chmod(sidecar_path(path), 0o600)


def main(argv):
    if len(argv) >= 5 and argv[1] == "check":
        legacy = argv[argv.index("--legacy") + 1] if "--legacy" in argv else None
        check(argv[2], argv[3], argv[4], legacy)
    elif len(argv) >= 4 and argv[1] == "write":
        ftype = argv[argv.index("--type") + 1] if "--type" in argv else "QVsf"
        creator = argv[argv.index("--creator") + 1] if "--creator" in argv else "QVic"
        write(argv[2], argv[3].replace("\\r", "\r"), ftype, creator)
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
