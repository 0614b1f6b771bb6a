#!/usr/bin/env python3
"""Writes the print layout form and the label sheets: resources/printlayout.rc.

'QVft' 180, "Print Layout", 400 x 236: tab group 1017 with five pages
(Envelope, Document, Calendar, Labels, Other), then
the buttons OK (1003), Apply (1005), Default (1010), Cancel (1004) and Print
(1006, hidden until a view is to print). The day and month ranges start
hidden, as the kind starts at the week. Every field that edits a print
preference has the preference's id as its field id, so the property editor
ties the two by id.

- Envelope and document pages: choices 4508/4509 and 4528/4529 and the
  pictures 1011, 1020 and 1015, 1016.
- Calendar page: the kind 4548 (Today list, Day, Week, Month), picture 1001,
  and the date-range groups 10400 (days 4549-4550), 10403 (weeks 4551-4552)
  and 10406 (months 4553-4554, years 4555-4556).
- Labels page: the layout 4568, picture 1048, the note 1063 of custom labels,
  the custom measures 4569-4574 (text, millimetres) and 4575-4576 (rows,
  columns), and the group 4561 holding them (field 4560-4567 range).
- String lists 1200-1207: the label sheets in twips (left margin, horizontal
  gap, top margin, vertical gap, width, height, rows, columns, picture).
- Strings 126 and 127: the calendar's invalid-range message and its title.

It also writes resources/printforms.rc: the forms an address entry opens into
when it is printed, 'QVft' 11200 (the whole entry, a caption before each
value) and 11201 (a label: the name on one line, the title below it, sized to
the 4 x 2 inch label). Their boxes show the entry's first name (1006), last
name (1014) and title (1015).

The same file holds the calendar's printed views, which the calendar loads
in place of its screen views while it prints: 'QVft' 11202 month (513 x 462),
11203 week (532 x 399), 11204 day and 11205 today list (448 x 330). They have
no buttons; a header band 1043 across the top holds the title (3008, or 1046
and 1047 in the week), which the calendar places between the two small month
calendars it draws in the band. Below it: frame 1045; the month's weekday
band 1042 with its headings 3016-3022, vertical lines 1047-1052 between the
columns and grey bands 1053-1058 behind the rows' day numbers; the week's
column line 1057 and grey bands 1053-1056 behind the day headings. The day
cells have the ids of the screen views (number boxes 1000-1041, day lists
2000-2041, the today list 4000).

Run once; the output is kept in the repository:
    python3 tools/gen_print_forms.py
"""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")

# The view properties form's writer: its template records and labels.
module_found = importlib.util.spec_from_file_location("folder_forms", os.path.join(HERE, "gen_folder_forms.py"))
ff = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(ff)
ed = ff.ed

# The calendar's screen views' writer: its boxes, lists and colours.
module_found = importlib.util.spec_from_file_location("calendar_forms", os.path.join(HERE, "gen_calendar_forms.py"))
cf = importlib.util.module_from_spec(module_found)
module_found.loader.exec_module(cf)

# Editable, not selectable: Space on a selectable field only selects it, where
# it should open the field's list or calendar.
EDITABLE = 0x800
DEFAULT_BUTTON = ff.DEFAULT_BUTTON
WIDTH = 400
HEIGHT = 236
PAGE_BOTTOM = 200
NO_PICTURE = 0x7FFF
HIDDEN = 0x100
PROTECTED = 0x80

LAYOUTS = "Custom labels=0;Whole forms=1;2 x 5 labels, 4 x 2 in=2;2 x 4 labels, 3.375 x 2.333 in=3;" \
          "2 x 4 labels, 4.25 x 2.75 in=4;2 x 4 labels, 4 x 2.16 in=5;2 x 15 labels, 3.4375 x 0.667 in=6;" \
          "3 x 10 labels, 2.625 x 1 in=7"

# left, h. gap, top, v. gap, width, height, rows, columns, picture
SHEETS = [
    (0, 0, 0, 0, 0, 0, 0, 0, 1011),
    (0, 0, 0, 0, 0, 0, 0, 0, 1012),
    (230, 230, 720, 0, 5760, 2880, 5, 2, 1013),
    (990, 540, 810, 230, 4860, 3360, 4, 2, 1014),
    (0, 0, 0, 0, 6120, 3960, 4, 2, 1015),
    (360, 0, 1670, 0, 5760, 3110, 4, 2, 1016),
    (720, 810, 720, 0, 4950, 960, 15, 2, 1017),
    (360, 0, 720, 0, 3781, 1440, 10, 3, 1018),
]


def label(top, left, right, caption, fid=0):
    # Captions are protected: the keyboard's Tab passes them by.
    if not fid:
        return ff.label(top, left, right, caption)
    out = ed.klass(17) + ed.i16(1, fid) + ed.rect(2, top, left, top + 16, right) + ed.i32(3, PROTECTED)
    return out + ed.text(9, caption)


def choice(fid, top, left, caption, choices, value, width=200):
    out = label(top, left, left + 90, caption)
    out += ed.klass(28) + ed.i16(1, fid) + ed.rect(2, top, left + 95, top + 16, left + 95 + width) + ed.i32(3, EDITABLE)
    return out + ed.text(10, choices) + ed.i32(11, value)


def number(fid, top, left, caption, value, low, high, width=60):
    out = label(top, left, left + 90, caption)
    out += ed.klass(21) + ed.i16(1, fid) + ed.rect(2, top, left + 95, top + 16, left + 95 + width) + ed.i32(3, EDITABLE)
    return out + ed.i32(21, low) + ed.i32(22, high) + ed.i32(11, value)


def text_field(fid, top, left, caption, value):
    out = label(top, left, left + 90, caption)
    return out + ed.klass(17) + ed.i16(1, fid) + ed.rect(2, top, left + 95, top + 16, left + 155) + \
        ed.i32(3, EDITABLE) + ed.text(9, value)


def date(fid, top, left, caption):
    out = label(top, left, left + 50, caption)
    return out + ed.klass(59) + ed.i16(1, fid) + ed.rect(2, top, left + 55, top + 16, left + 175) + ed.i32(3, EDITABLE)


def picture(fid, top, left, value):
    # The pictures only show the choices: protected, they are no tab stops.
    out = ed.klass(34) + ed.i16(1, fid) + ed.rect(2, top, left, top + 64, left + 64) + ed.i32(3, PROTECTED)
    return out + ed.i32(11, value)


def group(gid, top, bottom, body, attrs=0):
    # A field is editable only when every group holding it is.
    out = ed.klass(11) + ed.i16(1, gid) + ed.rect(2, top, 0, bottom, WIDTH) + ed.i32(3, EDITABLE | attrs)
    return out + ed.BEGIN + body + ed.END


def page(title, body):
    out = ed.klass(66) + ed.rect(2, 0, 0, PAGE_BOTTOM, WIDTH) + ed.i32(3, EDITABLE)
    return out + ed.text(25, title) + ed.BEGIN + body + ed.END


def envelope():
    out = choice(4508, 30, 10, "Return address:", "None=0;Printed=1", 0)
    out += choice(4509, 50, 10, "Envelope:", "Plain=0;Business=1", 0)
    return out + picture(1011, 80, 10, NO_PICTURE) + picture(1020, 80, 90, NO_PICTURE)


def document():
    out = choice(4528, 30, 10, "Header:", "None=0;Printed=1", 0)
    out += choice(4529, 50, 10, "Layout:", "Plain=0;Form=1", 0)
    return out + picture(1015, 80, 10, NO_PICTURE) + picture(1016, 80, 90, NO_PICTURE)


MONTHS = "January=1;February=2;March=3;April=4;May=5;June=6;July=7;August=8;September=9;October=10;" \
         "November=11;December=12"


def calendar():
    out = choice(4548, 30, 10, "Print:", "Today list=0;Day=1;Week=2;Month=3", 2, 120)
    # Below the ranges, which would cover it where they stand.
    out += picture(1001, 110, 320, 1032)
    # The three ranges share their place; the form shows the one of the kind
    # (the week's to begin with). A group's boxes stand in its own
    # coordinates: its first line is at 0.
    out += group(10400, 60, 100, date(4549, 0, 10, "From:") + date(4550, 20, 10, "To:"), HIDDEN)
    out += group(10403, 60, 100, date(4551, 0, 10, "From:") + date(4552, 20, 10, "To:"))
    months = choice(4553, 0, 10, "From month:", MONTHS, 1, 100) + number(4555, 0, 210, "Year:", 2000, 1904, 2039)
    months += choice(4554, 20, 10, "To month:", MONTHS, 1, 100) + number(4556, 20, 210, "Year:", 2000, 1904, 2039)
    return out + group(10406, 60, 100, months, HIDDEN)


def labels():
    # The picture stands at the right, clear of the note and the measures.
    out = choice(4568, 30, 10, "Layout:", LAYOUTS, 2, 228)
    out += picture(1048, 30, 334, SHEETS[2][8])
    out += label(54, 10, 328, "Measures of custom labels are in millimetres.", 1063)
    custom = text_field(4569, 0, 10, "Left margin:", "0") + text_field(4570, 20, 10, "Top margin:", "0")
    custom += text_field(4571, 40, 10, "Across gap:", "0") + text_field(4572, 60, 10, "Down gap:", "0")
    custom += text_field(4573, 0, 200, "Width:", "0") + text_field(4574, 20, 200, "Height:", "0")
    custom += number(4575, 40, 200, "Rows:", 1, 1, 100) + number(4576, 60, 200, "Columns:", 1, 1, 100)
    return out + group(4561, 100, 180, custom)


def other():
    return label(30, 10, 390, "No further settings.")


def form_180():
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, HEIGHT, WIDTH) + ed.pstring(25, "Print Layout")
    out += ed.i16(77, 0x159) + ed.BEGIN
    out += ed.klass(63) + ed.i16(1, 1017) + ed.rect(2, 0, 0, PAGE_BOTTOM, WIDTH) + ed.i32(3, EDITABLE) + ed.BEGIN
    out += page("Envelope", envelope()) + page("Document", document())
    out += page("Calendar", calendar()) + page("Labels", labels()) + page("Other", other())
    out += ed.END
    # Print shows only when a view is to print.
    buttons = ((1003, 8, "OK", 100, DEFAULT_BUTTON), (1005, 86, "Apply", 99, 0), (1010, 164, "Default", 105, 0),
               (1004, 242, "Cancel", 101, 0), (1006, 320, "Print", 9, HIDDEN))
    for box, left, caption, command, attrs in buttons:
        out += ed.klass(35) + ed.i16(1, box) + ed.rect(2, 206, left, 228, left + 72)
        out += ed.i32(3, attrs) + ed.i32(14, command) + ed.text(9, caption)
    return out + ed.END + ed.FINISH


ENTRY_FIELDS = ((1006, "First name:"), (1014, "Last name:"), (1015, "Title:"))


def value(fid, top, left, right, size=0):
    out = ed.klass(17) + ed.i16(1, fid) + ed.rect(2, top, left, top + 18, right) + ed.i32(3, PROTECTED)
    return out + (ed.i16(16, size) if size else b"")


def entry_form(title, width, height, body):
    out = ed.VERSION + ed.klass(13) + ed.rect(2, 0, 0, height, width) + ed.pstring(25, title)
    return out + ed.BEGIN + body + ed.END + ed.FINISH


def form_11200():
    body = b""
    for row, (fid, caption) in enumerate(ENTRY_FIELDS):
        body += label(10 + 22 * row, 10, 100, caption) + value(fid, 10 + 22 * row, 105, 390)
    return entry_form("Address Entry", 400, 80, body)


def form_11201():
    body = value(1006, 20, 16, 140, 12) + value(1014, 20, 144, 290, 12) + value(1015, 46, 16, 290)
    return entry_form("Address Label", 300, 140, body)


# The calendar's printed views. Paper is white; the bands behind headings and
# day numbers are light grey, frames and lines black.
PRINT_GREY = 0xE6E6E600
TRANSPARENT = 0x8000000


def frame(fid, left, top, right, bottom, back=None):
    # A rectangle field: a black frame, filled when it has a colour.
    extra = b""
    attrs = 0
    if back is not None:
        attrs = cf.OWN_COLOURS
        extra = cf.colour(40, 0) + cf.colour(41, back)
    return cf.box(24, fid, left, top, right, bottom, attrs, extra)


def line(fid, left, top, right, bottom):
    return cf.box(23, fid, left, top, right, bottom, cf.OWN_COLOURS, cf.colour(40, 0) + ed.i16(5, 1))


def heading_span(left, right, height):
    # Where the title stands between the two small calendars the calendar
    # draws in the header band (it places it so again after every stretch).
    width = (height - 4) * 10 // 7 + 1
    return left + 10 + width + 15, right - 10 - width - 15


def header(left, right, height, titles):
    # The band, then its titles: (id, top, bottom, size) each.
    out = frame(1043, left, 0, right, height, cf.WHITE)
    first, last = heading_span(left, right, height)
    for fid, top, bottom, size in titles:
        out += cf.label(fid, first, top, last, bottom, "", size, cf.BOLD | cf.CENTRED)
    return out


def day_number(fid, left, top, right, bottom, hidden=False):
    # Day numbers stand on the grey band behind them.
    attrs = cf.CENTRED | cf.BOLD | TRANSPARENT | (cf.HIDDEN if hidden else 0)
    return cf.label(fid, left, top, right, bottom, "", 9, attrs)


def month_11202():
    out = header(1, 512, 73, [(3008, 14, 59, 25)])
    out += frame(1042, 1, 75, 512, 94, PRINT_GREY)
    for c in range(7):
        out += cf.label(3016 + c, 1 + 73 * c, 76, 74 + 73 * c, 93, "", 9, cf.BOLD | cf.CENTRED | TRANSPARENT)
    for r in range(6):
        out += frame(1053 + r, 1, 95 + 61 * r, 512, 110 + 61 * r, PRINT_GREY)
    out += frame(1045, 1, 75, 513, 462)
    for r in range(6):
        for c in range(7):
            n = 7 * r + c
            out += day_number(1000 + n, 1 + 73 * c, 95 + 61 * r, 74 + 73 * c, 110 + 61 * r)
            out += cf.day_list(2000 + n, 2 + 73 * c, 111 + 61 * r, 74 + 73 * c, 155 + 61 * r)
    # The column lines come last: the day numbers' band runs under them.
    for c in range(6):
        out += line(1047 + c, 74 + 73 * c, 75, 74 + 73 * c, 461)
    return cf.form(513, 462, "Month", out)


def week_11203():
    out = header(0, 532, 80, [(1046, 8, 40, 18), (1047, 40, 72, 18)])
    numbers = (82, 188, 292)
    groups = (101, 205, 310)
    for slot in range(3):
        out += frame(1053 + slot, 1, numbers[slot], 531, numbers[slot] + 17, PRINT_GREY)
    out += frame(1056, 266, 345, 531, 362, PRINT_GREY)
    out += frame(1045, 0, 81, 532, 399)
    columns = ((2, 264), (268, 530))
    for day in range(7):
        left, right = columns[0 if day < 3 else 1]
        if day == 6:
            out += day_number(1006, left, 345, right, 362)
            out += cf.day_list(2006, left, 362, right, 396)
            continue
        slot = day % 3
        out += day_number(1000 + day, left, numbers[slot], right, numbers[slot] + 17)
        out += cf.day_list(2000 + day, left, groups[slot], right, groups[slot] + (34 if day == 5 else 86))
    out += line(1057, 265, 81, 265, 398)
    return cf.form(532, 399, "Week", out)


def day_11204():
    out = header(1, 448, 73, [(3008, 14, 59, 25)])
    out += frame(1045, 1, 75, 448, 330)
    # The day's number box is there for the calendar to fill; the title
    # shows the date.
    out += day_number(1000, 3, 76, 100, 90, hidden=True)
    out += cf.day_list(2000, 3, 76, 446, 328)
    return cf.form(448, 330, "Day", out)


def today_11205():
    out = header(1, 448, 73, [(3008, 14, 59, 25)])
    out += frame(1045, 1, 75, 448, 330)
    out += cf.day_list(4000, 3, 76, 446, 328)
    return cf.form(448, 330, "Today", out)


CALENDAR_PRINT_FORMS = ((11202, month_11202), (11203, week_11203), (11204, day_11204), (11205, today_11205))


def write_entry_forms():
    out = [
        "// The forms an address entry opens into when it is printed: 'QVft' 11200,",
        "// the whole entry, and 11201, a label; then the calendar's printed views",
        "// 11202-11205; written by tools/gen_print_forms.py.",
        "// Each is a property stream: each record is its length, id, kind and data,",
        "// numbers big-endian.",
        "",
    ]
    for rid, form in ((11200, form_11200()), (11201, form_11201())):
        out += ["%d QVft" % rid, "BEGIN", ed.rc_bytes(form), "END", ""]
    out += [
        "// The calendar's printed views, loaded in place of its screen views while",
        "// it prints: 11202 month, 11203 week, 11204 day, 11205 today list.",
        "",
    ]
    for rid, make in CALENDAR_PRINT_FORMS:
        out += ["%d QVft" % rid, "BEGIN", ed.rc_bytes(make()), "END", ""]
    with open(os.path.join(ROOT, "resources", "printforms.rc"), "w") as f:
        f.write("\n".join(out))


def main():
    write_entry_forms()
    out = [
        "// The print layout form ('QVft' 180), the label sheets (string lists",
        "// 1200-1207) and the calendar's range message (strings 126 and 127), written",
        "// by tools/gen_print_forms.py. The form is a property stream: each record is",
        "// its length, id, kind and data, numbers big-endian.",
        "",
        "180 QVft",
        "BEGIN",
        ed.rc_bytes(form_180()),
        "END",
        "",
        "// Label sheets: list 1200 + layout, items 1-9: left margin, horizontal gap,",
        "// top margin, vertical gap, width and height in twips, rows, columns and the",
        "// picture of the print layout form.",
        "STRINGTABLE",
        "BEGIN",
    ]
    for layout, sheet in enumerate(SHEETS):
        for item, value in enumerate(sheet, start=1):
            out.append("    %d, \"%d\"" % ((1200 + layout) * 16 + item - 1, value))
    out += [
        "END",
        "",
        "STRINGTABLE",
        "BEGIN",
        "    126, " + ed.rc_string("The selected range of dates is not valid. Please ensure that the start date "
                                   "occurs on or before the end date."),
        "    127, " + ed.rc_string("Printing Calendar"),
        "END",
        "",
    ]
    with open(os.path.join(ROOT, "resources", "printlayout.rc"), "w") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
