/*
 * Keeps one process-wide list of hover-opened folder windows, each entry moving through two
 * stages. A request adds its entry with `open` set and `list` null; MarkDrilled swaps the two, so
 * it must run before the request is destroyed. Entries leave by the request's destructor,
 * ForgetDrilled or CloseDrilledWindows.
 */
#include "folders/drilledwindows.h"

#include <algorithm>
#include <vector>

#include "client/enclosingwind.h"
#include "folders/messagelist.h"
#include "framework/windows/commands.h"
#include "framework/windows/wind.h"

namespace folders {

namespace {

struct tDrilled {
    CMessageList* list;                 // the window's director once made
    const CDrillOpenSendReply* open;    // the open while on its way
    CWind* from;
    int16_t container;
    int16_t row;
    bool ended;  // the drag ended while the open was on its way
};

std::vector<tDrilled>& Drilled() {
    static std::vector<tDrilled> drilled;
    return drilled;
}

template <typename Pred>
void EraseIf(Pred pred) {
    auto& d = Drilled();
    d.erase(std::remove_if(d.begin(), d.end(), pred), d.end());
}

}  // namespace

CDrillOpenSendReply::CDrillOpenSendReply(CQVConnObject* conn, CWind* from, int16_t container, int16_t row)
    : CQVOpenSendReply(conn), fFrom(from) {
    Drilled().push_back({nullptr, this, from, container, row, false});
}

// Removes only an open that never became a window: MarkDrilled has cleared `open` in the others,
// so their entries outlive the request.
CDrillOpenSendReply::~CDrillOpenSendReply() {
    EraseIf([&](const tDrilled& e) { return e.open == this; });
}

bool MarkDrilled(CMessageList* list, const CDrillOpenSendReply* request) {
    ForgetDrilled(list);
    auto& d = Drilled();
    auto it = std::find_if(d.begin(), d.end(), [&](const tDrilled& e) { return e.open == request; });
    // An unknown request still lets the window stay, but untracked.
    if (it == d.end()) return true;
    if (it->ended) {
        d.erase(it);
        return false;
    }
    it->open = nullptr;
    it->list = list;
    return true;
}

void ForgetDrilled(CMessageList* list) {
    if (list) EraseIf([&](const tDrilled& e) { return e.list == list; });
}

CWind* DrilledFrom(const CMessageList* list) {
    for (const tDrilled& e : Drilled())
        if (e.list && e.list == list) return e.from;
    return nullptr;
}

// Ended opens don't count, so a new drag can open the same row again while the old reply is
// pending.
bool IsDrilledFrom(CWind* from, int16_t container, int16_t row) {
    for (const tDrilled& e : Drilled())
        if (!e.ended && e.from == from && e.container == container && e.row == row) return true;
    return false;
}

void CloseDrilledWindows(CWind* from) {
    auto& d = Drilled();
    for (tDrilled& e : d)
        if (e.open && (!from || e.from == from)) e.ended = true;
    // Searches from the start each time, because the nested call and the close command can erase
    // entries and invalidate iterators. If A opened B and B opened C, closing from A erases B's
    // entry, closes C, then B.
    for (;;) {
        auto it = std::find_if(d.begin(), d.end(), [&](const tDrilled& e) { return e.list && (!from || e.from == from); });
        if (it == d.end()) return;
        CMessageList* list = it->list;
        // Forgotten first: a window that refuses to close is not asked again.
        d.erase(it);
        CWind* wind = list->GetDirectedWind();
        if (!wind) continue;
        CloseDrilledWindows(wind);
        wind->DoCommand(kCmdClose);
    }
}

size_t DrilledWindowCount() { return Drilled().size(); }

}  // namespace folders
