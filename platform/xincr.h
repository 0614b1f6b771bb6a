// Serving selection data to another X client, for the clipboard and for drags:
// the answer to a request, and the data, where data above 256 KB goes piece by piece (the protocol's INCR), each piece once
// the requestor has deleted the last. Included only by sources that include
// Xlib themselves (its macros stay out of the other headers).
#pragma once

#include <X11/Xlib.h>

#include <cstddef>
#include <string>
#include <vector>

// Data being handed over piece by piece.
struct XIncrTransfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string bytes;
    size_t at;
};

// The answer to a selection request, saying no until its property is set.
XEvent XSelectionReply(Display* dpy, const XSelectionRequestEvent& r);
// Puts `bytes` of type `target` into the requestor's `property`: at once, or,
// above 256 KB, as the announcement `incr` with the size, keeping the transfer
// in `transfers` (the requestor is then watched for deleted properties).
void XPutSelectionBytes(Display* dpy, Atom incr, Window requestor, Atom property, Atom target, std::string bytes,
                        std::vector<XIncrTransfer>* transfers);
// The requestor deleted a property: the next piece of its transfer; after the
// last, an empty piece that ends it. Nothing for a property of no transfer.
void XPutNextPiece(Display* dpy, const XPropertyEvent& p, std::vector<XIncrTransfer>* transfers);
