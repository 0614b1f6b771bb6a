#!/usr/bin/env python3
"""Writes the icons of the connection list's State column ('cicn' 800 + the
connection's last link state, 16 x 16), from the Tango icon library like the
toolbar pictures (tools/toolbar_pictures.py):

  800, 815, 823  not connected, hanging up, closed: network-offline
  804-809, 814, 825-828  talking to the modem, dialling, waiting for the
                 line, running the login script, asking for the session:
                 network-transmit
  810-813        busy, no dial tone, no answer, no carrier: network-error
  818            connected: network-transmit-receive

The states are the modem session's (the data link answers 18 on a network).

Run once; the output is kept in the repository:
    python3 tools/gen_session_icons.py
"""
import os

import rc_records as rc
import toolbar_pictures

OFFLINE = "status/network-offline"
CONNECTING = "status/network-transmit"
FAILED = "status/network-error"
CONNECTED = "status/network-transmit-receive"

STATES = {
    0: OFFLINE,       # no link yet, or closed
    4: CONNECTING,    # the modem's attention
    5: CONNECTING,    # resetting the modem
    6: CONNECTING,    # initialising it
    7: CONNECTING,    # dialling
    8: CONNECTING,    # waiting for the connection
    9: CONNECTING,    # answering
    10: FAILED,       # busy
    11: FAILED,       # no dial tone
    12: FAILED,       # no answer
    13: FAILED,       # no carrier
    14: CONNECTING,   # the login script
    15: OFFLINE,      # hanging up
    18: CONNECTED,    # connected
    23: OFFLINE,      # closing
    25: CONNECTING,   # asking for the session
    26: CONNECTING,   # waiting for its answer
    27: CONNECTING,   # the modem's options
    28: CONNECTING,   # the script's next command
}

BASE = 800


def main():
    icons = {BASE + state: toolbar_pictures.tango(name) for state, name in STATES.items()}
    rc.write_picture_icons("sessionicons", icons)
    out = ["// The connection list's State column (tools/gen_session_icons.py): icon",
           "// 800 + the connection's last link state.", ""]
    out += rc.icon_lines("sessionicons", icons)
    with open(os.path.join(rc.RESOURCES, "sessionicons.rc"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
