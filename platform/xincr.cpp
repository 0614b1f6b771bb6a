/*
 * Writes selection data into a property on the requesting client's window. XPutSelectionBytes
 * writes small data whole, otherwise announces its size and queues a transfer, which XPutNextPiece
 * moves on by one piece a call. The caller's vector holds all progress between calls, so both need
 * the same one.
 */
#include "platform/xincr.h"

#include <algorithm>

namespace {

// Data larger than this goes over piece by piece, in pieces of this size.
constexpr size_t kXIncrAbove = 256 * 1024;
constexpr size_t kXIncrPiece = 64 * 1024;

}  // namespace

XEvent XSelectionReply(Display* dpy, const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = dpy;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = 0;
    return reply;
}

void XPutSelectionBytes(Display* dpy, Atom incr, Window requestor, Atom property, Atom target, std::string bytes,
                        std::vector<XIncrTransfer>* transfers) {
    if (bytes.size() > kXIncrAbove) {
        XSelectInput(dpy, requestor, PropertyChangeMask);
        // Xlib takes format 32 data as an array of long, even where long has 64 bits.
        const long size = static_cast<long>(bytes.size());
        XChangeProperty(dpy, requestor, property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers->push_back(XIncrTransfer{requestor, property, target, std::move(bytes), 0});
    } else {
        XChangeProperty(dpy, requestor, property, target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }
}

// p.state is not looked at, so pass only PropertyDelete events: writing a piece raises a
// PropertyNotify too.
void XPutNextPiece(Display* dpy, const XPropertyEvent& p, std::vector<XIncrTransfer>* transfers) {
    for (auto it = transfers->begin(); it != transfers->end(); ++it) {
        if (it->requestor != p.window || it->property != p.atom) continue;
        // 300 KB goes as four pieces of 64 KB and one of 44 KB; the sixth call gets n == 0.
        const size_t n = std::min(kXIncrPiece, it->bytes.size() - it->at);
        XChangeProperty(dpy, it->requestor, it->property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->bytes.data() + it->at), static_cast<int>(n));
        it->at += n;
        if (n == 0) {
            XSelectInput(dpy, it->requestor, NoEventMask);
            transfers->erase(it);
        }
        XFlush(dpy);
        // The erase may have invalidated `it`, so the loop must end here.
        return;
    }
}
