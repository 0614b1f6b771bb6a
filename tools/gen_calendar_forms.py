#!/usr/bin/env python3
"""Writes the calendar pane's view forms and texts: resources/calendar.rc.

'QVft' 158 month (556 x 404), 159 week (546 x 346), 160 day (453 x 305) and
164 today list (229 x 282), laid out at their design size; the pane stretches
them to its size. The pane finds their boxes by id:
  1000-1041 day-number boxes, 2000-2041 day groups (fixed lists of event
  boxes), 3001/3002 previous and next month, 3006/3007 previous and next week,
  3011/3012 previous and next day, 3008 title, 3010 today button, 3016-3022
  weekday headings, 3500-3505 week numbers, 4000 the today list and 4001 its
  heading.
Buttons carry no command: a press validates the button, and the pane
navigates by its id.

String lists: 604 month names, 215 detail tags, 217 the pane's own texts,
218 task states, and message box 1120 (which repeats of a meeting to delete).

Run once; the output is kept in the repository:
    python3 tools/gen_calendar_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

module_found = importlib.util.spec_from_file_location("editor_resources", os.path.join(HERE, "gen_editor_resources.py"))
ed = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ed)

OWN_COLOURS = 0x20000
CENTRED = 0x800000
BOLD = 0x01
HIDDEN = 0x100
SELECTABLE = 0x200
EDITABLE = 0x800
DOUBLE_CLICK = 0x1000
# Colours are long colours: 0xRRGGBB00.
WHITE = 0xFFFFFF00
GREY = 0xE6E6E600
HEADING = 0xD0E0F000


def colour(rid, value):
    return ed.i32(rid, value - (1 << 32) if value >= 1 << 31 else value)


def box(cid, fid, left, top, right, bottom, attrs=0, extra=b""):
    out = ed.klass(cid) + ed.i16(1, fid) + ed.rect(2, top, left, bottom, right)
    return out + (ed.i32(3, attrs) if attrs else b"") + extra


def label(fid, left, top, right, bottom, caption="", size=0, attrs=0, back=None):
    extra = b""
    if back is not None:
        attrs |= OWN_COLOURS
        extra += colour(40, 0) + colour(41, back)
    if size:
        extra += ed.i16(16, size)
    if caption:
        extra += ed.text(9, caption)
    return box(17, fid, left, top, right, bottom, attrs, extra)


def button(fid, left, top, right, caption):
    return box(35, fid, left, top, right, top + 17, 0, ed.text(9, caption))


def day_list(fid, left, top, right, bottom, back=WHITE):
    attrs = SELECTABLE | EDITABLE | DOUBLE_CLICK | OWN_COLOURS
    return box(37, fid, left, top, right, bottom, attrs, colour(40, 0) + colour(41, back) + ed.i16(8, 14))


def number(fid, left, top, right, bottom, hidden=False):
    return label(fid, left, top, right, bottom, "", 8, CENTRED | (HIDDEN if hidden else 0), HEADING)


def form(width, height, title, body):
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, height, width) + ed.pstring(25, title)
    out += ed.i32(3, OWN_COLOURS) + colour(41, WHITE) + ed.BEGIN + body
    return out + ed.END + ed.FINISH


def title(left, right):
    return label(3008, left, 0, right, 28, "", 14, BOLD)


def month_158():
    out = title(14, 350)
    out += button(3001, 354, 6, 372, "<") + button(3010, 376, 6, 452, "This Month") + button(3002, 456, 6, 474, ">")
    for c in range(7):
        out += label(3016 + c, 15 + 75 * c, 26, 15 + 75 * (c + 1), 44, "", 8, CENTRED)
    for r in range(6):
        out += label(3500 + r, 0, 56 + 59 * r, 18, 56 + 59 * r + 46, "", 8, CENTRED | HIDDEN)
        for c in range(7):
            n = 7 * r + c
            x, y = 15 + 75 * c, 43 + 59 * r
            out += number(1000 + n, x, y, x + 79 - 4, y + 14)
            out += day_list(2000 + n, 18 + 75 * c, 58 + 59 * r, 18 + 75 * c + 71, 58 + 59 * r + 44, GREY)
    return form(556, 404, "Month", out)


def week_159():
    out = title(16, 326)
    out += button(3006, 330, 6, 348, "<") + button(3010, 352, 6, 428, "This Week") + button(3007, 432, 6, 450, ">")
    columns = ((1, 274), (274, 546))
    numbers = (30, 136, 240)
    groups = (49, 153, 258)
    for day in range(7):
        left, right = columns[0 if day < 3 else 1]
        slot = day % 3
        if day == 6:
            out += number(1006, left + 2, 293, right - 2, 310)
            out += day_list(2006, left + 2, 310, right - 2, 344)
            continue
        out += number(1000 + day, left + 2, numbers[slot], right - 2, numbers[slot] + 17)
        height = 34 if day == 5 else 86
        out += day_list(2000 + day, left + 2, groups[slot], right - 2, groups[slot] + height)
    return form(546, 346, "Week", out)


def day_160():
    out = title(19, 266)
    out += button(3011, 270, 6, 288, "<") + button(3010, 292, 6, 368, "Today") + button(3012, 372, 6, 390, ">")
    out += number(1000, 5, 10, 100, 24, hidden=True)
    out += day_list(2000, 5, 28, 448, 279)
    return form(453, 305, "Day", out)


def today_164():
    out = title(19, 229)
    out += label(4001, 1, 25, 229, 45, "Today", 10, BOLD | CENTRED, HEADING)
    out += day_list(4000, 5, 44, 225, 279)
    return form(229, 282, "Today", out)


MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
          "November", "December"]
TAGS_215 = {1: "Type", 3: "Dur", 5: "Until", 8: "Rpt", 10: "Loc", 13: "Status"}
TEXTS_217 = {1: "Calendar", 2: "(Cntd.)", 3: "From", 4: "To", 5: "All day", 6: "Today, ", 7: "Overdue",
             8: "Due at:"}
REPEATING_1120 = ["Repeating Event",
                  "The current operation includes a repeating event.  Which repeats would you like to include?",
                  "Current", "Future", "All", "Cancel"]
STATES_218 = ["Not completed", "Completed", "In progress", "Waiting", "Deferred"]
# Labels of the pane's commands (command c is string 12800 + c - 1): the views
# on its right-click menu.
COMMANDS = {182: "&Month", 184: "&Week", 185: "&Day", 187: "&Today"}


def strings():
    rows = []
    for i, m in enumerate(MONTHS):
        rows.append((604 * 16 + i, m))
    rows += [(215 * 16 + n - 1, t) for n, t in sorted(TAGS_215.items())]
    rows += [(217 * 16 + n - 1, t) for n, t in sorted(TEXTS_217.items())]
    rows += [(218 * 16 + i, t) for i, t in enumerate(STATES_218)]
    rows += [(1120 * 16 + i, t) for i, t in enumerate(REPEATING_1120)]
    rows += [(12800 + c - 1, t) for c, t in sorted(COMMANDS.items())]
    return ["STRINGTABLE", "BEGIN"] + ["    %d, %s" % (i, ed.rc_string(t)) for i, t in rows] + ["END", ""]


def main():
    out = [
        "// The calendar pane's view forms ('QVft' 158 month, 159 week, 160 day, 164",
        "// today list) and its texts, written by tools/gen_calendar_forms.py. Forms",
        "// are property streams: each record its length, id, kind and data, numbers",
        "// big-endian.",
        "",
    ]
    for rid, data in ((158, month_158()), (159, week_159()), (160, day_160()), (164, today_164())):
        out += ["%d QVft" % rid, "BEGIN", ed.rc_bytes(data), "END", ""]
    out += ["// Lists 604 (month names), 215 (detail tags), 217 (the pane's texts), 218",
            "// (task states) and the message box 1120 (title, message, buttons): entry n",
            "// of list L is string L x 16 + n - 1. Then the labels of the pane's commands."]
    out += strings()
    with open(os.path.join(ROOT, "resources", "calendar.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
