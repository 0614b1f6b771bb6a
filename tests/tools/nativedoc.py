#!/usr/bin/env python3
"""An independent reader of native styled-text streams, written from the byte
layout alone (it shares no code with the program). It prints the same listing
as `qvharness doc list`, so the two can be compared line by line.

usage: nativedoc.py FILE...
With several files each listing follows a line "== FILE". Exit status 0 when
every stream was read, 1 when one is refused.
"""
import struct
import sys

HEADER = struct.Struct(">hiiiiiiiiihii")  # 48 bytes
OBJECT = struct.Struct(">ihiiiiiiI")      # 34
FONT = struct.Struct(">hhhi")             # 10
STYLE = struct.Struct(">iIihhhhhIIhhhhiHihhhhhh")  # 60
RUN = struct.Struct(">iii")               # 12
REVISION = struct.Struct(">IiII")         # 16
NUMSPEC = struct.Struct(">ih")            # 6
DOCPROPS = struct.Struct(">hhHIihhhhh")   # 24
LINK = struct.Struct(">iiiH")             # 14
assert (HEADER.size, OBJECT.size, FONT.size, STYLE.size, RUN.size, REVISION.size, NUMSPEC.size,
        DOCPROPS.size, LINK.size) == (48, 34, 10, 60, 12, 16, 6, 24, 14)


def hexs(b):
    return b.hex() if b else "''"


class Stream:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count, size):
        """count x size bytes when the count is positive and the bytes are there."""
        if count <= 0 or count * size > len(self.data) - self.at:
            return None
        part = self.data[self.at:self.at + count * size]
        self.at += count * size
        return part


def records(part, rec, count):
    if part is None:
        return []
    return [rec.unpack_from(part, i * rec.size) for i in range(count)]


def split_bins(block):
    bins = []
    at = 0
    while len(block) - at >= 4:
        (n,) = struct.unpack_from(">I", block, at)
        if n > len(block) - at - 4:
            break
        bins.append(block[at + 4:at + 4 + n])
        at += 4 + n
    return bins


def read(data):
    if len(data) <= 48:
        return None
    s = Stream(data)
    s.at = 48
    h = HEADER.unpack_from(data, 0)
    (_, nobj, nfont, nrev, nspec, nrun, nstyle, _, binlen, textlen, _, source, docprops) = h
    doc = {}
    doc["objects"] = [list(r) for r in records(s.take(nobj, 34), OBJECT, nobj)]
    doc["fonts"] = records(s.take(nfont, 10), FONT, nfont)
    # Revisions and number specs are kept (for writing back) but not listed.
    doc["revisions"] = len(records(s.take(nrev, 16), REVISION, nrev))
    doc["numspecs"] = len(records(s.take(nspec, 6), NUMSPEC, nspec))
    doc["styles"] = [list(r) for r in records(s.take(nstyle, 60), STYLE, nstyle)]
    doc["runs"] = records(s.take(nrun, 12), RUN, nrun)
    block = s.take(binlen, 1) or b""
    doc["binlength"] = len(block)
    doc["bins"] = split_bins(block)
    bins = doc["bins"]
    doc["source"] = source
    doc["docprops"] = docprops if 0 <= docprops < len(bins) and len(bins[docprops]) >= 24 else -1
    doc["text"] = s.take(textlen, 1) or b""
    # Every run names a style and an object of the tables or none and has a
    # length of 0 or more; with text (a non-zero text length) the text must all
    # be there and the runs tile it; without, they add up to at most 2^31 - 1.
    total = 0
    for length, style, obj in doc["runs"]:
        if length < 0 or not -1 <= style < len(doc["styles"]) or not -1 <= obj < len(doc["objects"]):
            return None
        total += length
    if doc["runs"] and (total > 0x7FFFFFFF or textlen < 0 or
                        (textlen != 0 and (len(doc["text"]) != textlen or total != textlen))):
        return None
    ostyles, oobjects = [], []
    if len(data) - s.at > 8:
        nos, noo = struct.unpack_from(">ii", data, s.at)
        s.at += 8
        part = s.take(noo, 38)
        if part is not None:
            for i in range(noo):
                (key,) = struct.unpack_from(">i", part, i * 38)
                oobjects.append((key, list(OBJECT.unpack_from(part, i * 38 + 4))))
        part = s.take(nos, 64)
        if part is not None:
            for i in range(nos):
                (key,) = struct.unpack_from(">i", part, i * 64)
                ostyles.append((key, list(STYLE.unpack_from(part, i * 64 + 4))))
    doc["ostyles"], doc["oobjects"] = ostyles, oobjects
    # The overlay comes first: the first entry for a placeholder index wins.
    for table, overlay in ((doc["styles"], ostyles), (doc["objects"], oobjects)):
        seen = set()
        for key, rec in overlay:
            if 0 <= key < len(table) and key not in seen:
                table[key] = rec
                seen.add(key)
    # Object data with a fixed part must hold it; a table's columns must fit.
    for obj in doc["objects"] + [o for _, o in oobjects]:
        cls, data_index = obj[0], obj[2]
        if not 0 <= data_index < len(bins):
            continue
        b = bins[data_index]
        need = {50: 14, 54: 6, 217: 4, 53: 8}.get(cls, 0)
        if len(b) < need:
            return None
        if cls == 53 and struct.unpack_from(">H", b, 2)[0] * 4 > len(b) - 8:
            return None
    return doc


def string(bins, i):
    if not 0 <= i < len(bins):
        return "-"
    return hexs(bins[i].split(b"\0", 1)[0])


def listing(doc):
    bins = doc["bins"]
    out = []
    out.append("header objects=%d fonts=%d revisions=%d numspecs=%d runs=%d styles=%d bins=%d binlength=%d text=%d "
               "source=%d docprops=%d" % (len(doc["objects"]), len(doc["fonts"]), doc["revisions"], doc["numspecs"],
                                          len(doc["runs"]), len(doc["styles"]), len(bins), doc["binlength"],
                                          len(doc["text"]), doc["source"], doc["docprops"]))
    out.append("overlay styles=%d objects=%d" % (len(doc["ostyles"]), len(doc["oobjects"])))
    for i, (charset, rtl, joined, name) in enumerate(doc["fonts"]):
        out.append("font %d charset=%d rtl=%d joined=%d name=%s" % (i, charset, rtl, joined, string(bins, name)))
    for i, r in enumerate(doc["styles"]):
        (cls, attrs, name, spec, rev, align, lm, rm, colour, back, para, li, ri, fi, tabs,
         face, font, size, rh, rw, pa, ls, vis) = r
        if 0 <= tabs < len(bins):
            t = bins[tabs]
            entries = [struct.unpack_from(">h", t, 2 * k)[0] for k in range(len(t) // 2)]
            tablist = ",".join(str(e) for e in entries) or "''"
        else:
            tablist = "-"
        out.append("style %d class=%d attrs=%08x name=%s numspec=%d rev=%d align=%d margins=%d,%d colour=%08x "
                   "back=%08x para=%d indents=%d,%d,%d tabs=%s extra=%04x,%08x,%d,%d,%d,%d,%d,%d"
                   % (i, cls, attrs, string(bins, name), spec, rev, align, lm, rm, colour, back, para, li, ri, fi,
                      tablist, face, font & 0xFFFFFFFF, size, rh, rw, pa, ls, vis))
    for i, o in enumerate(doc["objects"]):
        (cls, dtype, data_index, comment, height, width, attach, attachname, crc) = o
        data = bins[data_index] if 0 <= data_index < len(bins) else None
        line = ("object %d class=%d type=%d height=%d width=%d attach=%d crc=%08x attachname=%s comment=%s data=%s"
                % (i, cls, dtype, height, width, attach, crc, string(bins, attachname), string(bins, comment),
                   "-" if data is None else hexs(data)))
        if cls == 50 and data is not None and len(data) >= 14:
            dest, target, title, flags = LINK.unpack_from(data)
            line += " link dest=%s target=%s title=%s flags=%d" % (string(bins, dest), string(bins, target),
                                                                 string(bins, title), flags)
        if cls == 53 and data is not None:
            rows, cols, wp, wpc = struct.unpack_from(">hHhh", data)
            line += " table rows=%d width=%d/%d columns=%d" % (rows, wp, wpc, cols)
            for k in range(cols):
                line += " %d/%d" % struct.unpack_from(">hh", data, 8 + 4 * k)
        out.append(line)
    if doc["docprops"] >= 0:
        view, p1, flags, back, pict, p2, m0, m1, m2, m3 = DOCPROPS.unpack_from(bins[doc["docprops"]])
        out.append("docprops view=%d page=%d,%d flags=%d back=%08x picture=%d margins=%d,%d,%d,%d"
                   % (view, p1, p2, flags, back, pict, m0, m1, m2, m3))
    src = doc["source"]
    if 0 <= src < len(bins) and len(bins[src]) >= 12:
        # Machine order of the writer: these tests run where they are written.
        url, oid, idx, _ = struct.unpack_from("=ihhI", bins[src])
        u = bins[url].split(b"\0", 1)[0] if 0 <= url < len(bins) else b""
        out.append("source url=%s object=%d index=%d" % (hexs(u), oid, idx))
    start = 0
    text = doc["text"]
    for i, (length, style, obj) in enumerate(doc["runs"]):
        # A run starts where the lengths before it add up to; a negative length or
        # start, or a style or object beyond its table, makes it unreadable.
        if length < 0 or not 0 <= start <= 0x7FFFFFFF or style >= len(doc["styles"]) or \
                obj >= len(doc["objects"]):
            out.append("run %d unreadable" % i)
        else:
            piece = text[start:start + length] if start < len(text) and length > 0 else b""
            out.append("run %d start=%d length=%d style=%d object=%d text=%s"
                       % (i, start, length, style, obj, hexs(piece) if piece else "-"))
        start += length
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    status = 0
    for path in sys.argv[1:]:
        if len(sys.argv) > 2:
            sys.stdout.write("== %s\n" % path)
        with open(path, "rb") as f:
            doc = read(f.read())
        if doc is None:
            sys.stdout.write("refused\n")
            status = 1
        else:
            sys.stdout.write(listing(doc))
    return status


if __name__ == "__main__":
    sys.exit(main())
