// The listener list: listeners are told in the order they joined; a listener
// that leaves during any broadcast, or makes another leave, is never called
// afterwards; the last one leaving tells the owner once.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/listenerlist.h"

namespace {

using Log = std::vector<std::string>;

// Counts the notices instead of only flagging them, so a test can tell one call from two.
class Owner : public CListenerList {
public:
    void LastListenerRemoved() override { ++lastRemoved; }
    int lastRemoved = 0;
};

// Writes its name and the call it got to a log shared with the other listeners, so a single log
// shows the order across all of them.
class Ear : public CQVPObjListener {
public:
    Ear(std::string name, Log* log) : name_(std::move(name)), log_(log) {}
    void NewItems(const int32_t*, int32_t count) override { Note("new " + std::to_string(count)); }
    void ItemHasChanged(int32_t row, uint32_t, const tMLItem*) override { Note("changed " + std::to_string(row)); }
    void ItemHasBeenDeleted(int32_t row) override { Note("deleted " + std::to_string(row)); }
    void AllItemsIn() override { Note("all in"); }
    void FieldDataEar(int field, int32_t, const uint8_t*, int32_t, int) override {
        Note("field " + std::to_string(field));
    }
    // The nonzero result marks the command as taken. With takes left at -1, the listener declines
    // the commands these tests send, 394 and 9.
    int DoCommandEar(int command, intptr_t) override {
        Note("command " + std::to_string(command));
        return takes == command;
    }
    void FlushToServerEar(int) override { Note("flush"); }
    void ShowHideDeleted(bool) override { Note("show"); }
    void QVObjectCloseEar() override {
        // Noting first means that the hook runs before the base class handles the close, so the
        // listener may already have left its list by then.
        Note("close");
        CQVPObjListener::QVObjectCloseEar();
    }
    // Run after the listener notes a call.
    std::function<void()> then;
    int takes = -1;

private:
    // The entry is logged before the hook runs, so whatever the hook removes, the call that
    // triggered it is on record.
    void Note(const std::string& what) {
        log_->push_back(name_ + " " + what);
        if (then) then();
    }
    std::string name_;
    // Not owned: the tests declare the log ahead of the listeners, so it outlives them.
    Log* log_;
};

TEST(ListenerList, ListenersAreToldInTheOrderTheyJoinedAndJoinOnce) {
    Log log;
    Owner list, other;
    Ear a("a", &log), b("b", &log), c("c", &log);
    auto* object = reinterpret_cast<CQVObject*>(&list);  // only compared
    // b joins before a, so join order differs from both the names and the declarations, and a list
    // sorted either way would fail.
    EXPECT_EQ(list.AddListener(&b, object), 1);
    EXPECT_EQ(list.AddListener(&a, object), 1);
    EXPECT_EQ(list.AddListener(&c, nullptr), 1);
    // A listener belongs to one list at a time. Both refused joins return 0 and leave a with its
    // first list and object, as the next checks show.
    EXPECT_EQ(list.AddListener(&a, object), 0);
    EXPECT_EQ(other.AddListener(&a, nullptr), 0);
    EXPECT_EQ(a.GetObject(), object);
    EXPECT_EQ(a.GetList(), &list);
    int32_t rows[] = {4, 5};
    list.BroadcastNewItems(rows, 2);
    list.BroadcastItemHasChanged(3, kItemChanged, nullptr);
    list.BroadcastItemHasBeenDeleted(2);
    list.BroadcastAllItemsIn();
    list.BroadcastFieldData(8000, 0, nullptr, 0, 1);
    list.BroadcastFlushToServer(0);
    list.BroadcastShowHideDeleted(true);
    Log want;
    // Calls form the outer loop and listeners the inner one, so the log must read "b new 2", "a
    // new 2", "c new 2", "b changed 3" and so on, 21 entries in all.
    for (const char* what : {"new 2", "changed 3", "deleted 2", "all in", "field 8000", "flush", "show"})
        for (const char* who : {"b", "a", "c"}) want.push_back(std::string(who) + " " + what);
    EXPECT_EQ(log, want);
    EXPECT_EQ(other.RemoveListener(&a), 0);  // not a member there
    EXPECT_EQ(list.CountListeners(), 3);
    EXPECT_EQ(other.lastRemoved, 0);
}

TEST(ListenerList, ACommandStopsAtTheFirstListenerThatTakesIt) {
    Log log;
    Owner list;
    // With no listeners there is nobody to take the command, so the result is 0.
    EXPECT_EQ(list.BroadcastDoCommand(394, 0), 0);
    Ear a("a", &log), b("b", &log), c("c", &log);
    for (Ear* e : {&a, &b, &c}) list.AddListener(e, nullptr);
    b.takes = 394;
    // b returns nonzero for 394, which ends the broadcast before c is asked. Command 9 below is
    // declined by all three and so reaches c.
    EXPECT_EQ(list.BroadcastDoCommand(394, 0), 1);
    EXPECT_EQ(log, (Log{"a command 394", "b command 394"}));
    log.clear();
    EXPECT_EQ(list.BroadcastDoCommand(9, 0), 0);
    EXPECT_EQ(log, (Log{"a command 9", "b command 9", "c command 9"}));
}

TEST(ListenerList, ListenersThatLeaveDuringABroadcastAreNotCalledAgain) {
    struct Case {
        const char* name;
        std::function<void(Owner&)> broadcast;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"close", [](Owner& l) { l.BroadcastQVObjectClose(); }, "close"},
        {"new items", [](Owner& l) { l.BroadcastNewItems(nullptr, 0); }, "new 0"},
        {"changed", [](Owner& l) { l.BroadcastItemHasChanged(1, kItemChanged, nullptr); }, "changed 1"},
        {"field data", [](Owner& l) { l.BroadcastFieldData(0, 0, nullptr, 0, 1); }, "field 0"},
    };
    for (const Case& c : cases) {
        Log log;
        Owner list;
        auto a = std::make_unique<Ear>("a", &log);
        auto b = std::make_unique<Ear>("b", &log);
        auto d = std::make_unique<Ear>("d", &log);
        auto e = std::make_unique<Ear>("e", &log);
        // The order matters: b stands right after a, so it is removed while its call is still
        // pending, and e stands after d, so it would be skipped if d's leaving shifted the walk.
        for (Ear* x : {a.get(), b.get(), d.get(), e.get()}) list.AddListener(x, nullptr);
        // a makes b leave; d leaves during its own call.
        a->then = [&] { list.RemoveListener(b.get()); };
        d->then = [&] { d->RemoveMeFromList(); };
        c.broadcast(list);
        std::string w = c.what;
        EXPECT_EQ(log, (Log{"a " + w, "d " + w, "e " + w})) << c.name;
        // a and e remain, so the owner must not have been told that the list is empty.
        EXPECT_EQ(list.CountListeners(), 2) << c.name;
        EXPECT_EQ(list.lastRemoved, 0) << c.name;
        // The hook reaches through b, which is destroyed before a because locals go in reverse
        // order.
        a->then = nullptr;
    }
}

TEST(ListenerList, TheLastListenerLeavingTellsTheOwnerOnce) {
    Log log;
    Owner list;
    {
        Ear a("a", &log), b("b", &log);
        list.AddListener(&a, nullptr);
        list.AddListener(&b, nullptr);
        // Only the first removal finds a member and returns 1; b is still there, so neither call
        // notifies the owner.
        EXPECT_EQ(list.RemoveListener(&a), 1);
        EXPECT_EQ(list.RemoveListener(&a), 0);
        EXPECT_EQ(list.lastRemoved, 0);
        b.RemoveMeFromList();
        EXPECT_EQ(list.lastRemoved, 1);
        // Leaving twice, and then being destroyed while in no list, must not raise the count above
        // 1.
        b.RemoveMeFromList();
    }
    EXPECT_EQ(list.lastRemoved, 1);
    // Every listener leaving during the close broadcast: told once.
    Ear c("c", &log), d("d", &log);
    list.AddListener(&c, nullptr);
    list.AddListener(&d, nullptr);
    // c leaves while d is still a member, so only d's departure empties the list, and the count
    // goes from 1 to 2.
    c.then = [&] { c.RemoveMeFromList(); };
    d.then = [&] { d.RemoveMeFromList(); };
    list.BroadcastQVObjectClose();
    EXPECT_EQ(list.lastRemoved, 2);
    EXPECT_EQ(c.GetObject(), nullptr);
}

TEST(ListenerList, ListenersOutliveTheirList) {
    Log log;
    // Declared outside the inner block so that the list is destroyed first, while a is still a
    // member.
    Ear a("a", &log);
    {
        Owner list;
        list.AddListener(&a, nullptr);
    }
    EXPECT_EQ(a.GetList(), nullptr);
    a.RemoveMeFromList();  // nothing to leave
    Owner again;
    // Joining succeeds only if the destroyed list released a, since a listener that still has a
    // list is refused.
    EXPECT_EQ(again.AddListener(&a, nullptr), 1);
}

}  // namespace
