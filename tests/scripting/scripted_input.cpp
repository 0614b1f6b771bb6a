/*
 * Plays timed mouse, key and wheel events into the input layer. QvInputScriptBegin installs the
 * hook table and fixes the start time; later calls queue events at offsets from it, and Poll or
 * ApplyDue injects those that are due. All share one Script, and events queued while none is
 * active are dropped. Once the queue runs out, EndScript releases what is still held.
 */
#include "tests/scripting/scripted_input.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/clock.h"
#include "platform/winuser.h"

namespace {

struct ScriptEvent {
    // Queued as milliseconds from the script's start; AddEvent makes it an absolute tick count.
    DWORD at;
    enum Kind { Mouse, Key, Wheel } kind;
    int x, y;
    unsigned buttons;
    int vk;
    bool down;
    char ch;
    int delta;
};

struct Script {
    bool active = false;
    bool applying = false;
    unsigned step = 1;
    DWORD base = 0;
    std::vector<ScriptEvent> events;
    size_t next = 0;
    // Keys the script pressed, released when it ends.
    std::vector<int> keys;
};

Script& S() {
    static Script s;
    return s;
}

void EndScript() {
    Script& s = S();
    s.active = false;
    s.events.clear();
    s.next = 0;
    if (QvInputButtons()) {
        POINT p = QvInputCursor();
        QvInjectMouse(p.x, p.y, 0);
    }
    std::vector<int> keys;
    keys.swap(s.keys);
    for (int vk : keys) {
        // The list also holds keys the script has released itself, hence the check.
        if (QvInputKeyDown(vk & 0xFF)) QvInjectKey(vk, false);
    }
}

void ApplyDue() {
    Script& s = S();
    if (!s.active || s.applying) return;
    // While this is set a nested Poll or ApplyDue does nothing, so events keep their order.
    s.applying = true;
    DWORD now = GetTickCount();
    // The signed difference survives the tick count's wrap: now 5 and at 0xFFFFFFFB give 10, so
    // the event is due.
    while (s.next < s.events.size() && static_cast<int32_t>(now - s.events[s.next].at) >= 0) {
        ScriptEvent e = s.events[s.next++];
        switch (e.kind) {
            case ScriptEvent::Mouse: QvInjectMouse(e.x, e.y, e.buttons); break;
            case ScriptEvent::Key:
                if (e.down) s.keys.push_back(e.vk);
                QvInjectKey(e.vk, e.down, e.ch);
                break;
            case ScriptEvent::Wheel: QvInjectWheel(e.delta); break;
        }
    }
    if (s.next >= s.events.size()) EndScript();
    s.applying = false;
}

void AddEvent(ScriptEvent e) {
    Script& s = S();
    if (!s.active) return;
    e.at += s.base;
    // Equal times keep call order: with 10, 20, 20 waiting, another 20 goes last. Starting at next
    // keeps a late event out of those already applied.
    auto it = std::upper_bound(s.events.begin() + static_cast<std::ptrdiff_t>(s.next), s.events.end(), e.at,
                               [](DWORD at, const ScriptEvent& x) { return static_cast<int32_t>(at - x.at) < 0; });
    s.events.insert(it, e);
}

bool Active() { return S().active; }

bool Poll() {
    Script& s = S();
    if (!s.active || s.applying) return false;
    bool moved = false;
    if (QvClockIsFake()) {
        QvClockAdvance(s.step);
        moved = true;
    }
    ApplyDue();
    return moved;
}

// With no events left the due time is now, since ApplyDue still has to end the script.
bool NextTime(DWORD* due) {
    Script& s = S();
    if (!s.active) return false;
    *due = s.next < s.events.size() ? s.events[s.next].at : GetTickCount();
    return true;
}

// The input state was reset under the script: nothing is left pressed to release.
void Reset() { S() = Script{}; }

const QvTimedInput kScriptedInput{Active, Poll, NextTime, ApplyDue, Reset};

}  // namespace

void QvInputScriptBegin(unsigned pollStepMs) {
    QvSetTimedInput(&kScriptedInput);
    Script& s = S();
    s.active = true;
    // A step of 0 would leave a fake clock standing still.
    s.step = std::max(1u, pollStepMs);
    s.base = GetTickCount();
    s.events.clear();
    s.next = 0;
    s.keys.clear();
}

void QvInputScriptMouse(DWORD atMs, int x, int y, unsigned buttons) {
    ScriptEvent e{};
    e.at = atMs;
    e.kind = ScriptEvent::Mouse;
    e.x = x;
    e.y = y;
    e.buttons = buttons;
    AddEvent(e);
}

void QvInputScriptKey(DWORD atMs, int vkey, bool down, char ch) {
    ScriptEvent e{};
    e.at = atMs;
    e.kind = ScriptEvent::Key;
    e.vk = vkey;
    e.down = down;
    e.ch = ch;
    AddEvent(e);
}

void QvInputScriptWheel(DWORD atMs, int delta) {
    ScriptEvent e{};
    e.at = atMs;
    e.kind = ScriptEvent::Wheel;
    e.delta = delta;
    AddEvent(e);
}

bool QvInputScriptActive() { return S().active; }

void QvInputScriptEnd() {
    if (S().active) EndScript();
}

void QvInputScriptPlay() {
    // Bounds the loop, so a script that never ends cannot hang the caller.
    for (int guard = 0; guard < 100000; ++guard) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        } else if (!QvInputScriptActive()) {
            return;
        }
    }
}
