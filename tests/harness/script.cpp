/*
 * Plays a text script against a recording application and its views and timers, and hands back the
 * log they wrote. PlayScript makes a Player, which opens the stage, and feeds it one line at a
 * time until the text ends or a line fails. A line finds its objects by name in the player's
 * tables and acts on them directly, through gApp, through messages or through the fake clock. The
 * player is destroyed before the log is copied, so the lines its teardown causes are part of the
 * result.
 */
#include "tests/harness/script.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/globals.h"
#include "framework/windows/app.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/winuser.h"
#include "tests/harness/recording_app.h"

namespace qvharness {

namespace {

// Holds the named objects of one script as bare pointers. The name table views_ holds live views
// only; a disposed view moves to stale_, where its pointer may be passed on but not followed.
// Timers leave timers_ by themselves through onDeath.
class Player {
public:
    Player() : app_(OpenStage()) {}

    ~Player() {
        for (auto& [name, t] : timers_) {
            // The callback would erase the entry from timers_ in the middle of this loop and break
            // the iteration, so it is taken off first.
            t->onDeath = nullptr;
            delete t;
        }
        timers_.clear();
        for (auto& [name, v] : views_) {
            // Only views without a parent are collected, because panes go with their window and
            // must not be disposed twice. The parents are asked for here, while all the views
            // still exist.
            if (!v->GetParent()) roots_.push_back(v);
        }
        views_.clear();
        for (CView* v : roots_) v->Dispose();
        CloseStage();
    }

    bool Start(std::string* error) {
        if (app_->IApp(0) != 0) {
            *error = "the application object did not start";
            return false;
        }
        return true;
    }

    // Runs one script line, split at white space. Blank lines and comment lines succeed and do
    // nothing, and a word that begins with "#" ends the arguments, so "post 460 #x" has one. On
    // failure *error is set, without the line number, which PlayScript adds.
    bool Line(const std::string& line, std::string* error) {
        std::istringstream in(line);
        std::string verb;
        if (!(in >> verb) || verb[0] == '#') return true;
        std::vector<std::string> args;
        for (std::string a; in >> a;) {
            if (a[0] == '#') break;
            args.push_back(a);
        }
        // Base 0 accepts C notation: "0x1CC" is 460 and "010" is 8. The fallback serves only a
        // missing argument; a word that is no number gives 0.
        auto num = [&](size_t i, long fallback) -> long {
            if (i >= args.size()) return fallback;
            return std::strtol(args[i].c_str(), nullptr, 0);
        };
        auto need = [&](size_t n) {
            if (args.size() >= n) return true;
            *error = "\"" + verb + "\" needs " + std::to_string(n) + " argument(s)";
            return false;
        };
        if (verb == "menu") {
            return MakeMenu(args);
        } else if (verb == "enable" || verb == "disable") {
            for (size_t i = 0; i < args.size(); ++i) {
                if (verb == "enable") app_->enabled.insert(num(i, 0));
                else app_->enabled.erase(num(i, 0));
            }
        } else if (verb == "window") {
            if (!need(1)) return false;
            return MakeWindow(args[0], error);
        } else if (verb == "pane") {
            if (!need(3)) return false;
            // The middle word, "in", is counted but not checked.
            return MakePane(args[0], args[2], error);
        } else if (verb == "answer") {
            if (!need(2)) return false;
            CRecordingWin* v = Find(args[0], error);
            if (!v) return false;
            for (size_t i = 1; i < args.size(); ++i) v->answers.insert(num(i, 0));
        } else if (verb == "focus") {
            if (!need(1)) return false;
            CRecordingWin* v = Find(args[0], error);
            if (!v) return false;
            v->BecomeFocus();
        } else if (verb == "post") {
            if (!need(1)) return false;
            int e = gApp->PostCommand(num(0, 0), num(1, 0));
            // A refusal is a result to be logged and not a script error, so a script can test for
            // it.
            if (e) Record("post refused " + std::to_string(e));
        } else if (verb == "post-to") {
            if (!need(2)) return false;
            // A view disposed earlier in the script is still named here: its
            // stale pointer is what the ring must cope with.
            auto it = stale_.find(args[0]);
            // Disposed names are looked up first, so here a name keeps meaning the old pointer
            // even after a new view has taken it.
            CView* target = it != stale_.end() ? it->second : Find(args[0], error);
            if (!target) return false;
            int e = gApp->PostCommandToView(target, num(1, 0), num(2, 0));
            if (e) Record("post refused " + std::to_string(e));
        } else if (verb == "dispose") {
            if (!need(1)) return false;
            CRecordingWin* v = Find(args[0], error);
            if (!v) return false;
            // Forget follows the parent links of the views, so it must run while they are alive.
            // Sub-views leave the table too, but only the view named here becomes a stale target.
            Forget(v);
            stale_[args[0]] = v;
            v->Dispose();
        } else if (verb == "command") {
            if (!need(1)) return false;
            HWND focus = GetFocus();
            // SendMessage calls the window procedure directly, so the command has been handled
            // when the line ends and the queue is not involved.
            SendMessageA(focus ? focus : ghMainWindow, WM_COMMAND, static_cast<WPARAM>(num(0, 0)), 0);
        } else if (verb == "key") {
            if (!need(1)) return false;
            char ch = args.size() > 1 ? static_cast<char>(num(1, 0)) : 0;
            QvInjectKey(static_cast<int>(num(0, 0)), true, ch);
            QvInjectKey(static_cast<int>(num(0, 0)), false, ch);
            Pump();
        } else if (verb == "timer") {
            if (!need(1)) return false;
            auto* t = new CRecordingTimer(args[0], static_cast<unsigned long>(num(1, 600)));
            // The search goes by pointer and not by name, because a newer timer may have taken the
            // name. The callback captures the player, which is why the destructor removes it.
            t->onDeath = [this](CRecordingTimer* dead) {
                for (auto it = timers_.begin(); it != timers_.end(); ++it) {
                    if (it->second == dead) {
                        timers_.erase(it);
                        break;
                    }
                }
            };
            timers_[args[0]] = t;
        } else if (verb == "timer-deletes") {
            if (!need(2)) return false;
            auto it = timers_.find(args[0]);
            if (it == timers_.end()) {
                *error = "no timer \"" + args[0] + "\"";
                return false;
            }
            // "self" is a reserved word here, so a timer with that name cannot be given as the
            // other one.
            if (args[1] == "self") {
                it->second->deleteSelf = true;
            } else {
                auto other = timers_.find(args[1]);
                if (other == timers_.end()) {
                    *error = "no timer \"" + args[1] + "\"";
                    return false;
                }
                // A bare pointer is stored, so the other timer must still exist when this one has
                // its slice.
                it->second->deleteOther = other->second;
            }
        } else if (verb == "idle") {
            long n = num(0, 1);
            for (long i = 0; i < n; ++i) {
                // The application raises its count inside Idle, hence the 1 added here. Idle
                // passes run by Pump are counted as well but write no such line, so the numbers
                // can jump after a "key" or "pump".
                Record("pass " + std::to_string(app_->passes + 1));
                gApp->Idle();
            }
        } else if (verb == "advance") {
            if (!need(1)) return false;
            QvClockAdvance(static_cast<DWORD>(num(0, 0)));
        } else if (verb == "pump") {
            Pump();
        } else {
            *error = "unknown command \"" + verb + "\"";
            return false;
        }
        return true;
    }

private:
    bool MakeMenu(const std::vector<std::string>& cmds) {
        std::vector<long> numbers;
        for (const std::string& c : cmds) numbers.push_back(std::strtol(c.c_str(), nullptr, 0));
        BuildTestMenu(numbers);
        return true;
    }

    bool MakeWindow(const std::string& name, std::string* error) {
        auto* w = new CRecordingWin(name);
        // Position and id come from the number of live names: with two views present the next
        // window starts at x 140 and has id 3.
        RECT r{100 + 20 * static_cast<int>(views_.size()), 100, 500, 400};
        if (w->IWin(name.c_str(), &r, static_cast<int>(views_.size()) + 1,
                    kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel, nullptr, gApp) != 0) {
            *error = "window \"" + name + "\" could not be made";
            // The window never reached the table, so it is deleted here, and its destructor still
            // writes a "disposed" line.
            delete w;
            return false;
        }
        views_[name] = w;
        w->WindowCreated();
        // The window's own start-up messages run without idle passes, so that
        // the script's passes are counted from its first "idle".
        DrainMessages();
        return true;
    }

    bool MakePane(const std::string& name, const std::string& in, std::string* error) {
        CRecordingWin* parent = Find(in, error);
        if (!parent) return false;
        auto* p = new CRecordingWin(name);
        RECT r{10, 10, 110, 60};
        if (p->IWin(name.c_str(), &r, static_cast<int>(views_.size()) + 1, kWFChildPane, parent, parent) != 0) {
            *error = "pane \"" + name + "\" could not be made";
            delete p;
            return false;
        }
        views_[name] = p;
        return true;
    }

    CRecordingWin* Find(const std::string& name, std::string* error) {
        auto it = views_.find(name);
        if (it == views_.end()) {
            *error = "no view \"" + name + "\"";
            return nullptr;
        }
        return it->second;
    }

    // The view and its sub-views leave the name table.
    void Forget(CView* v) {
        for (auto it = views_.begin(); it != views_.end();) {
            bool inside = false;
            // The walk starts at the entry itself, so v is matched as well as the views at any
            // depth below it.
            for (CView* p = it->second; p; p = p->GetParent()) inside |= p == v;
            it = inside ? views_.erase(it) : std::next(it);
        }
    }

    // Runs the waiting messages through the main loop, each followed by its idle
    // pass, without letting time pass.
    void Pump() {
        MSG m;
        for (int i = 0; i < 1000 && PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE); ++i) {
            if (m.message == WM_TIMER || m.message == WM_PAINT) {
                // The filter on the message's own number makes sure that the one removed is of the
                // kind just seen.
                PeekMessageA(&m, nullptr, m.message, m.message, PM_REMOVE);
                if (m.message == WM_PAINT) DispatchMessageA(&m);
                continue;
            }
            gSystemPriority = 1;
            gApp->MainEvent();
        }
        gSystemPriority = 0;
    }

    CRecordingApp* app_;
    std::map<std::string, CRecordingWin*> views_;
    std::map<std::string, CView*> stale_;
    std::map<std::string, CRecordingTimer*> timers_;
    std::vector<CView*> roots_;
};

}  // namespace

// Runs the script in a block of its own, so that the player is gone before the log is copied. The
// log is handed back for a failed script too, with the lines up to the failure and those of the
// teardown.
bool PlayScript(const std::string& script, std::vector<std::string>* log, std::string* error) {
    Log().clear();
    bool ok = true;
    {
        Player player;
        ok = player.Start(error);
        std::istringstream in(script);
        std::string line;
        int number = 0;
        while (ok && std::getline(in, line)) {
            // Blank and comment lines count too, so the number in a message is the line's place in
            // the text.
            ++number;
            std::string why;
            if (!player.Line(line, &why)) {
                *error = "line " + std::to_string(number) + ": " + why;
                ok = false;
            }
        }
    }
    *log = Log();
    Log().clear();
    return ok;
}

}  // namespace qvharness
