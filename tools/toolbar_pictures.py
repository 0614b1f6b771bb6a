"""The pictures of the toolbar buttons: 16 x 16 icons a desktop user knows.

Most come from the Tango icon library (public domain; Debian's package
tango-icon-theme, which tools/bootstrap installs). The few commands the
library has no picture for (the list and icon views, the window splits, the
calendar's views, approving a message) are drawn here in the library's own
palette and style, so the bars look of one piece.

A picture is 16 rows of 16 pixels, each (r, g, b) or None where the button's
face shows through. Half-transparent pixels of the library's pictures are
blended onto the button face; the faintest (soft shadows) are left out, as an
8-bit icon with a one-bit mask cannot show them.
"""
import os
import subprocess

TANGO = "/usr/share/icons/Tango/16x16"

# The button face the pictures are blended onto (the program's face grey).
FACE = (192, 192, 192)
# Pixels at least this opaque are drawn; fainter ones let the face show.
OPAQUE = 112

# The library's palette (Aluminium, Sky Blue, Chameleon, Butter).
WHITE = (255, 255, 255)
AL1, AL2, AL3, AL4, AL5, AL6 = (238, 238, 236), (211, 215, 207), (186, 189, 182), (136, 138, 133), (85, 87, 83), (
    46, 52, 54)
SKY1, SKY2, SKY3 = (114, 159, 207), (52, 101, 164), (32, 74, 135)
GREEN1, GREEN2, GREEN3 = (138, 226, 52), (115, 210, 22), (78, 154, 6)
BUTTER2 = (237, 212, 0)

# Commands shown by a picture of the library: command -> its file below TANGO.
FROM_TANGO = {
    2: "actions/mail-message-new",          # New Message
    3: "actions/document-open",             # Open
    9: "actions/document-print",            # Print
    143: "actions/document-properties",     # Properties
    144: "actions/edit-delete",             # Delete
    152: "actions/mail-send-receive",       # Send
    153: "actions/mail-reply-sender",       # Reply
    154: "actions/mail-forward",            # Forward
    155: "actions/edit-undo",               # Unsend
    156: "actions/mail-reply-all",          # Reply All
    160: "status/mail-attachment",          # Attach
    163: "actions/appointment",             # History
    165: "actions/contact-new",             # Show Bcc
    167: "apps/internet-mail",              # Mark as Read
    141: "actions/go-down",                 # Next Item
    641: "actions/go-up",                   # Previous Item
    142: "actions/go-next",                 # Next in Thread
    642: "actions/go-previous",             # Previous in Thread
    187: "mimetypes/x-office-calendar",     # Today
    198: "apps/system-file-manager",        # Explore
    200: "apps/system-users",               # List Users
    207: "categories/preferences-system",   # Server Configuration
    358: "apps/accessories-text-editor",    # New Task
    364: "actions/contact-new",             # New Address
    365: "actions/address-book-new",        # New Mail List
    368: "mimetypes/text-x-generic",        # Show Internet Header
    375: "devices/audio-input-microphone",  # New Voice Greeting
    376: "actions/appointment-new",         # New Event
    390: "actions/go-jump",                 # a served form's button without an icon
}


def tango(name):
    """The library's picture `name`, blended onto the face."""
    path = os.path.join(TANGO, name + ".png")
    raw = subprocess.run(["convert", path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    assert len(raw) == 16 * 16 * 4, (name, len(raw))
    rows = []
    for y in range(16):
        row = []
        for x in range(16):
            r, g, b, a = raw[(y * 16 + x) * 4:(y * 16 + x) * 4 + 4]
            if a < OPAQUE:
                row.append(None)
            else:
                row.append(tuple((c * a + f * (255 - a)) // 255 for c, f in zip((r, g, b), FACE)))
        rows.append(row)
    return rows


def blank():
    return [[None] * 16 for _ in range(16)]


def fill(p, left, top, right, bottom, colour):
    """Fills the pixels left..right, top..bottom (inclusive)."""
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            p[y][x] = colour


def frame(p, left, top, right, bottom, edge, inside):
    fill(p, left, top, right, bottom, edge)
    fill(p, left + 1, top + 1, right - 1, bottom - 1, inside)


def window(p):
    """A window: dark edge, a blue title bar, a white inside from row 4."""
    frame(p, 0, 1, 15, 14, AL5, WHITE)
    fill(p, 1, 2, 14, 3, SKY2)
    return p


def badge_dot(p, right):
    """The unread mark: a blue dot in the top corner."""
    left = 11 if right else 0
    for y, row in enumerate([".##.", "#oo#", "#oo#", ".##."]):
        for x, c in enumerate(row):
            if c != ".":
                p[y][left + x] = SKY3 if c == "#" else SKY1
    return p


def badge_quote(p):
    """A small page with text lines in the bottom right corner."""
    frame(p, 9, 8, 15, 15, AL5, WHITE)
    for y in (10, 12, 14):
        fill(p, 10, y, 14, y, AL4)
    return p


def list_view():
    p = blank()
    frame(p, 0, 1, 15, 14, AL4, WHITE)
    for y in (3, 6, 9, 12):
        fill(p, 2, y, 3, y + 1, SKY2)
        fill(p, 5, y, 13, y, AL5)
    return p


def small_icons_view():
    p = blank()
    frame(p, 0, 1, 15, 14, AL4, WHITE)
    for y in (3, 7, 11):
        for x in (2, 9):
            fill(p, x, y, x + 1, y + 1, SKY2)
            fill(p, x + 3, y, x + 4, y, AL5)
    return p


def icons_view():
    p = blank()
    frame(p, 0, 1, 15, 14, AL4, WHITE)
    for y in (3, 9):
        for x in (3, 9):
            frame(p, x, y, x + 3, y + 3, SKY3, SKY1)
    return p


def no_split():
    return window(blank())


def split_horizontal():
    p = window(blank())
    fill(p, 1, 8, 14, 9, AL4)
    return p


def split_vertical():
    p = window(blank())
    fill(p, 7, 4, 8, 13, AL4)
    return p


def calendar_page(p):
    """A calendar page: dark edge, a blue band on top, white below."""
    frame(p, 0, 1, 15, 15, AL5, WHITE)
    fill(p, 1, 2, 14, 4, SKY2)
    return p


def month_view():
    p = calendar_page(blank())
    for y in range(6, 15, 3):
        for x in range(2, 14, 3):
            fill(p, x, y, x + 1, y + 1, AL4)
    return p


def week_view():
    p = calendar_page(blank())
    for x in range(2, 14, 3):
        fill(p, x, 6, x + 1, 13, AL3)
    fill(p, 5, 8, 6, 10, SKY1)
    return p


def day_view():
    p = calendar_page(blank())
    for y in range(6, 14, 2):
        fill(p, 2, y, 13, y, AL3)
    fill(p, 4, 8, 11, 10, SKY1)
    return p


def approve():
    p = blank()
    tick = ["............##",
            "...........###",
            "..........###.",
            ".........###..",
            "##......###...",
            "###....###....",
            ".###..###.....",
            "..######......",
            "...####.......",
            "....##........"]
    for y, row in enumerate(tick):
        for x, c in enumerate(row):
            if c == "#":
                p[y + 3][x + 1] = GREEN3 if (y + x) % 3 == 0 else GREEN2
    return p


DRAWN = {
    183: list_view,                                            # List
    188: small_icons_view,                                     # Small Icons
    181: icons_view,                                           # Icons
    177: no_split,                                             # No Split
    178: split_horizontal,                                     # Split Horizontal
    179: split_vertical,                                       # Split Vertical
    182: month_view,                                           # Month
    184: week_view,                                            # Week
    185: day_view,                                             # Day
    175: approve,                                              # Approve
    159: lambda: badge_quote(tango("actions/mail-reply-sender")),  # Reply with Quote
    169: lambda: badge_dot(tango("actions/go-down"), True),    # Next Unread
    669: lambda: badge_dot(tango("actions/go-up"), True),      # Previous Unread
}


def picture(command):
    """The picture of the button of `command`."""
    if command in DRAWN:
        return DRAWN[command]()
    return tango(FROM_TANGO[command])


def icon_parts(pixels):
    """Rows of characters, a palette and the characters' palette indexes, as the
    icon writer takes them: one character per colour of the picture."""
    colours, chars, index_of = {}, {".": None}, {}
    rows = []
    for line in pixels:
        row = ""
        for px in line:
            if px is None:
                row += "."
                continue
            if px not in index_of:
                index = len(index_of)
                assert index < 256, "more colours than an 8-bit icon holds"
                index_of[px] = index
                colours[index] = px
                chars[chr(0x100 + index)] = index
            row += chr(0x100 + index_of[px])
        rows.append(row)
    if not colours:
        colours[0] = WHITE
    return rows, colours, chars
