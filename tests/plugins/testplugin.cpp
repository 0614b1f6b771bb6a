// Plug-in libraries the tests build and put into a "Plugins" folder. One
// source, built several ways:
//   qvtestviewer   a viewer of "?TPX" data (width, height and a colour after
//                  the four signature bytes): matches, collects, answers its
//                  size, fills its rectangle with the colour, counts idle
//                  calls, lets the host poll (CXIdle) at the end of the data
//                  and while drawing, and on a click calls back: its owner's
//                  bounds, a kill of its own instance, and the bounds again.
//                  Data whose first byte is '!' fails to draw for lack of
//                  memory.
//   qvtestnewer    the same viewer claiming interface version 5501.
//   qvtestforeign  the same viewer without the block layout marker.
//   qvtestchat     a chat extension (code 77) that sends 1,200 bytes of chat
//                  data when the first chat event arrives and then asks whom
//                  to invite, and says so in the debug log.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "objects/extensionblock.h"
#include "platform/wingdi.h"

namespace {

#ifndef TEST_PLUGIN_VERSION
#define TEST_PLUGIN_VERSION 5500
#endif

[[maybe_unused]] constexpr uint8_t kPattern[4] = {'?', 'T', 'P', 'X'};
[[maybe_unused]] constexpr unsigned char kViewerName[] = "\x0bTest Viewer";
[[maybe_unused]] constexpr unsigned char kChatName[] = "\x09Test Chat";
[[maybe_unused]] constexpr int16_t kChatCode = 77;
[[maybe_unused]] constexpr int32_t kChatBytes = 1200;

struct Instance {
    std::vector<uint8_t> data;
    int16_t width = 0;
    int16_t height = 0;
    uint32_t colour = 0;
    int32_t events = 0;
    int32_t sendResult = -1;
};

Instance* Of(tCXParamBlock* b) { return reinterpret_cast<Instance*>(static_cast<uintptr_t>(b->instData)); }

void Init(tCXParamBlock* b) {
    tCXDescriptor& d = b->f.init;
    // The host hands 7008 twice; anything else is refused.
    if (d.in1 != 7008 || d.in2 != 7008) {
        b->result = kCXErrVersion;
        return;
    }
    d.version = TEST_PLUGIN_VERSION;
#ifdef TEST_PLUGIN_CHAT
    d.kind = kCXKindChat;
    d.chatCode = kChatCode;
    d.menuName = kChatName;
    d.flags = kCXFlagChatPieces;
#else
    d.kind = kCXKindViewer;
    d.pattern = kPattern;
    d.patternLength = sizeof kPattern;
    d.wanted = 4;
    d.fileType = 0x54505866;  // 'TPXf'
    d.menuName = kViewerName;
    d.flags = kCXFlagClicks | kCXFlagIdle | kCXFlagSaveAs;
#endif
    b->extData = 0x1122334455667788ull;
    b->result = 0;
}

void Part(tCXParamBlock* b, Instance* in) {
    const tCXDataPart& p = b->f.part;
    b->result = 0;
#ifdef TEST_PLUGIN_CHAT
    if (p.type == kCXChatEventPart) {
        const auto* event = reinterpret_cast<const tCXChatEvent*>(p.bytes);
        char line[80];
        std::snprintf(line, sizeof line, "test chat: event %d part %d", event ? event->kind : -1, p.index);
        b->jumpTable->debugStr(b, line);
        if (in->events++ == 0) {
            std::vector<uint8_t> bytes(kChatBytes);
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('A' + i % 26);
            b->jumpTable->sendData(b, 58, bytes.data(), kChatBytes, 0, 0);
            in->sendResult = b->result;
            std::snprintf(line, sizeof line, "test chat: sent %d bytes, result %d", kChatBytes, in->sendResult);
            b->jumpTable->debugStr(b, line);
            // Then asks whom to invite, as its Invite button would.
            std::snprintf(line, sizeof line, "test chat: invite, result %d", b->jumpTable->inviteChat(b));
            b->jumpTable->debugStr(b, line);
            b->result = 0;
        }
    }
#else
    if (p.type == kCXDataFork) {
        in->data.insert(in->data.end(), p.bytes, p.bytes + p.length);
    } else if (p.type == kCXEndOfData) {
        // Lets the host poll while the picture is being made.
        b->jumpTable->idle(b);
        if (in->data.size() < 11) {
            b->result = kCXErrBadData;
            return;
        }
        const uint8_t* d = in->data.data();
        in->width = static_cast<int16_t>(d[4] | (d[5] << 8));
        in->height = static_cast<int16_t>(d[6] | (d[7] << 8));
        in->colour = RGB(d[8], d[9], d[10]);
    } else if (p.type != kCXResourceFork) {
        b->result = kCXErrSomeData;
    }
#endif
}

}  // namespace

extern "C" {

#ifndef TEST_PLUGIN_FOREIGN
extern const uint32_t CXBlockLayout;
const uint32_t CXBlockLayout = kCXBlockLayoutLP64;
#endif

void CXEntry(tCXParamBlock* b) {
    // Every call carries the data this extension gave at its initialisation.
    if (b->selector != kCXInit && b->extData != 0x1122334455667788ull) {
        b->result = kCXErrConfig;
        return;
    }
    Instance* in = Of(b);
    switch (b->selector) {
        case kCXInit:
            Init(b);
            return;
        case kCXClose:
            b->result = 0;
            return;
        case kCXNewInstance: {
            auto* made = new (std::nothrow) Instance;
            b->instData = reinterpret_cast<uintptr_t>(made);
            b->result = made ? 0 : kCXErrMemory;
            return;
        }
        case kCXDisposeInstance:
            delete in;
            return;
        case kCXMatchData: {
            // The match state counts the matches: the host keeps it between calls.
            ++b->f.match.matchState[0];
            const tCXMatch& m = b->f.match;
            const bool ours = m.data && m.count >= 4 && std::memcmp(m.data + 1, "TPX", 3) == 0;
            b->f.match.score = ours ? 60 : 0;
            b->result = 0;
            return;
        }
        case kCXDataPartSel:
            if (in) Part(b, in);
            return;
        case kCXIdle:
            if (in) ++in->events;
            return;
        case kCXGetBounds:
            if (!in || in->width <= 0) {
                b->result = kCXErrNeedMoreData;
                return;
            }
            b->f.bounds.width = in->width;
            b->f.bounds.height = in->height;
            b->result = 0;
            return;
        case kCXDrawSel: {
            if (!in) return;
            // Data starting with '!' stands for a picture too big to draw.
            if (!in->data.empty() && in->data[0] == '!') {
                b->result = kCXErrMemory;
                return;
            }
            b->jumpTable->idle(b);
            const RECT r{b->f.draw.dest[0], b->f.draw.dest[1], b->f.draw.dest[2], b->f.draw.dest[3]};
            HBRUSH brush = CreateSolidBrush(in->colour);
            FillRect(static_cast<HDC>(b->f.draw.dc), &r, brush);
            DeleteObject(brush);
            b->result = 0;
            return;
        }
        case kCXCommandSel:
            b->result = b->f.command.command == 5 ? 0 : kCXErrNotImplemented;
            return;
        case kCXEventSel:
            if (b->f.event.kind == kCXClick) {
                // Calls back: the bounds, a kill, and the bounds once more
                // (the owner is still there until the host's next idle pass).
                const int32_t first = b->jumpTable->setBounds(b, 123, 45);
                const int32_t kill = b->jumpTable->killInstance(b);
                const int32_t second = b->jumpTable->setBounds(b, 124, 46);
                b->result = (first == 0 && kill == 0 && second == 0) ? 0 : kCXErrCommunication;
                return;
            }
            b->result = kCXErrNotImplemented;
            return;
        default:
            b->result = kCXErrNotImplemented;
    }
}

}  // extern "C"
