#!/usr/bin/env python3
"""An independent reader of compact style data (message-body field 32),
written from its byte layout alone. Given the data and the length of the text
it dresses, it lists the runs with the style of each, one line a run:

    run START LENGTH font=NAME face=F size=S colour=RRGGBB attrs=A

usage: compactstyles.py FILE TEXTLENGTH
Exit status 0 when the data was read, 1 when it is refused.
"""
import sys

CANNED = ["System", "New York", "Arial", "Monaco", "Venice", "London", "Athens", "San Francisco",
          "Toronto", "Cairo", "Los Angeles", "Times", "Helvetica", "Courier", "Symbol", "Palatino"]


def u16(b, at):
    return b[at] << 8 | b[at + 1]


def read(data, text_length):
    if len(data) < 10 or data[0] != 0:
        raise ValueError("not compact style data")
    names, runs, styles = data[4], u16(data, 6), u16(data, 8)
    at = 10
    fonts = list(CANNED)
    for _ in range(names):
        n = data[at]
        if at + 1 + n >= len(data):
            raise ValueError("font name past the end")
        fonts.append(data[at + 1:at + 1 + n].decode("latin-1"))
        at += 1 + n
    entries = []
    for _ in range(runs):
        if at + 3 > len(data):
            raise ValueError("run table past the end")
        entries.append((u16(data, at), data[at + 2]))
        at += 3
    table = []
    for _ in range(styles):
        font, flags, size = data[at], data[at + 1], data[at + 2]
        colour = (0, 0, 0)
        at += 3
        if flags & 0x80:
            colour = tuple(data[at:at + 3])
            at += 3
        attrs = (0x10 if flags & 0x08 else 0) | (0x2 if flags & 0x20 else 0) | (0x8 if flags & 0x40 else 0)
        table.append((fonts[font], flags & 0x07, size, colour, attrs))
    # Runs: positions are 16-bit; a run goes from its entry to the next entry
    # with another style index, the last to the end of the text. The reader's
    # arithmetic is kept: positions compare as signed 16-bit numbers and a
    # position below the one before adds 0xFFFE, so boundaries past 32767 move.
    def signed(v):
        return v - 0x10000 if v & 0x8000 else v
    runs_out = []
    length, previous, previous_index = 0, 0, None
    for pos, index in entries:
        p = signed(pos)
        if p > text_length:
            raise ValueError("run entry past the text")
        length += p - previous
        if p < previous:
            length += 0xFFFE
        previous = p
        if index == previous_index:
            continue
        if previous_index is not None:
            runs_out.append([previous_index, length])
            length = 0
        previous_index = index
    if previous_index is not None:
        runs_out.append([previous_index, length])
    runs_out = [r for r in runs_out[:-1] if r[1] > 0] + runs_out[-1:]
    out = []
    start = 0
    for i, (index, length) in enumerate(runs_out):
        if i == len(runs_out) - 1:
            length = max(text_length - start, 0)
        name, face, size, colour, attrs = table[index]
        out.append("run %d %d font=%s face=%d size=%d colour=%02x%02x%02x attrs=%x"
                   % (start, length, name, face, size, colour[0], colour[1], colour[2], attrs))
        start += length
    return out


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        lines = read(data, int(sys.argv[2]))
    except (ValueError, IndexError) as e:
        print("refused: %s" % e, file=sys.stderr)
        return 1
    print("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
