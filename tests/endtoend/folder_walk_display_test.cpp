// The real program on the X display against the demo world, walked as a
// thorough user would: every kind of folder window is opened, and every
// enabled item of its menu bar and of its rows' pop-up menu is chosen, one at
// a time, by the keys. A menu is opened, Down is pressed as many times as the
// item's place among the enabled items, and Return chooses it; the program's
// log ("Cmd Msg N") tells which command that was, so that the walk needs no
// positions of its own and stops where the menu comes round to its first item
// again. Whatever window or box a command opens is closed before the next.
// The walk fails on a command answered "not handled" (1212) by the server or
// the program, on a window it cannot close and on a window that a command
// closes while it is walked.
//
// Close, Disconnect and Exit end what is walked: the walk learns where they
// stand from the program's own menu descriptions and chooses them last.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace appe2e;

// An xdotool command whose failure the walk handles itself.
bool Xdo(const std::string& args) { return std::system(("xdotool " + args + " 2>/dev/null").c_str()) == 0; }
std::string Repeat(const std::string& key, int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += key + " ";
    return keys;
}

// The names of the demo desktop's rows in the order the desktop shows them:
// by name, as the world's desktop layout sorts them.
std::vector<std::string> DesktopRows() {
    std::vector<std::string> rows;
    std::istringstream world(DemoWorld());
    const std::regex name("name=\"([^\"]+)\"");
    for (std::string line; std::getline(world, line);) {
        const bool row = IsDesktopRowLine(line);
        std::smatch m;
        if (row && std::regex_search(line, m, name)) rows.push_back(m[1]);
    }
    std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return std::tolower(x) < std::tolower(y); });
    });
    return rows;
}

// The program's menu descriptions (resources/menus.rc): the labels of the
// commands, the menu bar's list and each menu's list of entries.
struct MenuText {
    std::map<int, std::string> strings;  // string number -> text

    bool Load() {
        std::ifstream in(qvtest::SourceDir() + "/resources/menus.rc");
        const std::regex entry("^\\s*(\\d+),\\s*\"((?:[^\"\\\\]|\\\\.)*)\"");
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            if (std::regex_search(line, m, entry)) strings[std::stoi(m[1])] = m[2];
        }
        return !strings.empty();
    }
    // The entries of list `list`: command numbers, "-" or "nnnSlist".
    std::vector<std::string> List(int list) const {
        std::vector<std::string> items;
        for (int n = list * 16; strings.count(n); ++n) {
            const std::string& e = strings.at(n);
            if (e[0] == 'm' || e[0] == 'u') continue;  // another platform's
            items.push_back(e[0] == 'w' ? e.substr(1) : e);
        }
        return items;
    }
    std::string Label(int command) const {
        auto it = strings.find(12800 + command - 1);
        if (it == strings.end()) return {};
        std::string label = it->second;
        // "$w...$m..." keeps the part for this platform.
        if (size_t w = label.find("$w"); w != std::string::npos) {
            label = label.substr(w + 2);
            label = label.substr(0, label.find('$'));
        }
        return label;
    }
    // The key that opens a menu: its title's mnemonic.
    char Mnemonic(int command) const {
        const std::string label = Label(command);
        size_t amp = label.find('&');
        return amp == std::string::npos || amp + 1 >= label.size()
                   ? 0
                   : static_cast<char>(std::tolower(static_cast<unsigned char>(label[amp + 1])));
    }
    // The titles' mnemonics of the menu bar, the Administration menu (which
    // the program adds after login, before Help) among them.
    std::vector<char> BarKeys() const {
        std::vector<char> keys;
        for (const std::string& e : List(900)) {
            const int command = std::atoi(e.c_str());
            if (command == 419) keys.push_back(Mnemonic(418));
            if (char k = Mnemonic(command)) keys.push_back(k);
        }
        return keys;
    }
    // The command that follows `command` in the menus (separators skipped),
    // 0 when none or a submenu.
    int Next(int command) const {
        for (int list = 900; list < 1000; ++list) {
            const std::vector<std::string> items = List(list);
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].find('S') != std::string::npos || std::atoi(items[i].c_str()) != command) continue;
                for (size_t j = i + 1; j < items.size(); ++j)
                    if (items[j] != "-") return items[j].find('S') == std::string::npos ? std::atoi(items[j].c_str()) : 0;
            }
        }
        return 0;
    }
};

constexpr int kCmdExit = 1;
constexpr int kCmdClose = 4;
constexpr int kCmdDisconnect = 331;
constexpr int kCmdSelectAll = 23;
constexpr int kCmdFind = 145;
// Where the walk right-clicks a folder window's rows, from its top: below
// the column titles and the comment strip a conference shows above them.
constexpr int kFolderRowY = 100;

// What one choice did.
struct Choice {
    std::string where;  // the window and menu path, for messages
    long command = 0;   // 0: the item opened nothing the log names
};

// The display's windows, read over one connection of the test's own: the
// walk looks at them several times for each item it chooses, and a process
// started for each look took most of its time on a loaded machine.
class XWindows {
public:
    ~XWindows() {
        if (display_) XCloseDisplay(display_);
    }
    bool Open() {
        if (display_) XCloseDisplay(display_);
        display_ = XOpenDisplay(nullptr);
        return display_ != nullptr;
    }
    // Every viewable window, the untitled ones among them (a message box),
    // as xdotool names them (decimal ids), sorted.
    std::vector<std::string> Visible() {
        std::vector<std::string> ids;
        if (!display_) return ids;
        // A window that goes while the tree is read answers an error:
        // it is not counted, and the error ends nothing.
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Collect(DefaultRootWindow(display_), &ids);
        XSync(display_, False);
        XSetErrorHandler(old);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The window's title: its UTF-8 name, else its name.
    std::string Name(const std::string& id) {
        if (!display_) return {};
        const Window w = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        std::string name;
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, w, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data && type == utf8) {
            name.assign(reinterpret_cast<char*>(data), count);
        } else {
            XTextProperty text{};
            if (XGetWMName(display_, w, &text) && text.value) {
                name.assign(reinterpret_cast<char*>(text.value), text.nitems);
                XFree(text.value);
            }
        }
        if (data) XFree(data);
        XSync(display_, False);
        XSetErrorHandler(old);
        return name;
    }

    // The window's place on the screen and its size, as xdotool tells them.
    Geometry Place(const std::string& id) {
        Geometry g;
        if (!display_) return g;
        const Window w = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XWindowAttributes a{};
        Window child = 0;
        int x = 0, y = 0;
        if (XGetWindowAttributes(display_, w, &a) &&
            XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) {
            g.x = x;
            g.y = y;
            g.w = a.width;
            g.h = a.height;
        }
        XSync(display_, False);
        XSetErrorHandler(old);
        return g;
    }

private:
    void Collect(Window w, std::vector<std::string>* ids) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(display_, w, &root, &parent, &children, &n)) return;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable)
                ids->push_back(std::to_string(children[i]));
            Collect(children[i], ids);
        }
        if (children) XFree(children);
    }

    Display* display_ = nullptr;
};

XWindows& Windows() {
    static XWindows windows;
    return windows;
}

std::vector<std::string> VisibleWindows() { return Windows().Visible(); }

std::string NameOf(const std::string& window) { return Windows().Name(window); }

// Read over the walk's own connection: a process started for each look
// took much of each item's time.
Geometry PlaceOf(const std::string& window) { return Windows().Place(window); }

// The question a written message asks before it closes.
constexpr const char* kSaveChanges = "Save Changes";

bool PopupShown() {
    for (const std::string& w : VisibleWindows())
        if (NameOf(w) == "Pop-up menu") return true;
    return false;
}

class FolderWalkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = display_.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(Windows().Open()) << "no connection to the display";
        // A URL row is opened by the desktop's handler: no browser here.
        const char* browser = std::getenv("BROWSER");
        hadBrowser_ = browser != nullptr;
        if (browser) browser_ = browser;
        setenv("BROWSER", "true", 1);
        ASSERT_TRUE(text_.Load());
        std::string failed;
        ASSERT_TRUE(peer_.Start(DemoWorld(), &failed)) << failed;
        ASSERT_TRUE(home_.Make(peer_.Port()));
        ASSERT_TRUE(home_.WriteDoc("demo.qv", AutoLoginDoc("demo", "demo")));
        client_ = std::make_unique<Client>(home_, "demo");
        ASSERT_TRUE(client_->StartOnDisplay({home_.Doc("demo.qv")}));
        rows_ = DesktopRows();
        ASSERT_TRUE(peer_.WaitFor("[1] desktop obj=50 opened with " + std::to_string(rows_.size()) + " row(s)"))
            << peer_.Text() << client_->ErrText();
        desktop_ = FindWindow("Desktop");
        ASSERT_FALSE(desktop_.empty());
        Settle();
        base_ = VisibleWindows();
        held_ = base_;
    }
    void TearDown() override {
        if (client_) {
            client_->Signal(SIGTERM);
            client_->Wait();
        }
        peer_.Stop();
        if (hadBrowser_)
            setenv("BROWSER", browser_.c_str(), 1);
        else
            unsetenv("BROWSER");
    }

    // The commands the log names after what was read of it before.
    std::vector<long> NewCommands() {
        const std::string log = home_.Log();
        std::vector<long> found;
        const std::string mark = "Cmd Msg ";
        for (size_t at = log.find(mark, logSeen_); at != std::string::npos; at = log.find(mark, at + 1))
            found.push_back(std::atol(log.c_str() + at + mark.size()));
        logSeen_ = log.size();
        return found;
    }

    // Waits until the windows, the log and the server's transcript stayed the
    // same for a while: what a command started has come to rest.
    void Settle(int quietMs = 300) {
        auto size = [](const std::string& path) {
            std::error_code ec;
            const auto n = std::filesystem::file_size(path, ec);
            return ec ? 0 : static_cast<size_t>(n);
        };
        auto state = [&] {
            return std::make_tuple(VisibleWindows(), size(home_.Path() + "/state/QVIC.LOG"),
                                   size(peer_.Transcript()), size(client_->Err()));
        };
        auto before = state();
        for (int quiet = 0, waited = 0; quiet < quietMs && waited < 8000; waited += 50) {
            Pause(50);
            auto now = state();
            quiet = now == before ? quiet + 50 : 0;
            before = now;
        }
    }

    // The captions of the message boxes the program has put up, in order,
    // from its error output (each box is written there as it is asked for).
    std::vector<std::string> BoxCaptions() {
        std::vector<std::string> captions;
        std::istringstream lines(ReadFile(client_->Err()));
        const std::string mark = "[message box] ";
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(mark, 0) != 0) continue;
            const size_t colon = line.find(": ", mark.size());
            captions.push_back(line.substr(mark.size(), colon == std::string::npos ? 0 : colon - mark.size()));
        }
        return captions;
    }

    // Closes every visible window that is not one of `keep`: Escape answers a
    // box or a dialog, the close box or Ctrl+F4 closes a window.
    //
    // A message box comes on the screen a while after the program wrote it
    // out (the box is a window of its own, made by another process), often
    // after everything else came to rest. While it is up the program takes
    // no other input. So a box the program asked for is waited for until it
    // shows, and answered first.
    void CloseOthers(const std::vector<std::string>& keep, const std::string& where) {
        for (int round = 0; round < 12; ++round) {
            auto extraWindows = [&] {
                std::vector<std::string> extra;
                for (const std::string& w : VisibleWindows())
                    if (!std::binary_search(keep.begin(), keep.end(), w)) extra.push_back(w);
                return extra;
            };
            const std::vector<std::string> captions = BoxCaptions();
            const bool boxDue = boxesAnswered_ < captions.size();
            std::vector<std::string> extra = extraWindows();
            if (extra.empty() && boxDue) {
                WaitUntil(
                    [&] {
                        extra = extraWindows();
                        return !extra.empty();
                    },
                    10000);
                if (extra.empty()) {
                    // Answered already, by keys the walk typed while it came.
                    boxesAnswered_ = captions.size();
                    continue;
                }
            }
            if (extra.empty()) return;
            // A box is answered first: it holds the windows behind it.
            std::string w = extra.back();
            bool box = false;
            for (const std::string& e : extra) {
                const std::string name = NameOf(e);
                if (name.empty() || name == kSaveChanges || (boxDue && name == captions[boxesAnswered_])) {
                    w = e;
                    box = boxDue && name == captions[boxesAnswered_];
                }
            }
            const std::string name = NameOf(w);
            // Escape answers a box or a dialog, Return a box without a
            // Cancel; a window goes by its close box. No key that closes
            // a window is typed: the program's close keys act on the window
            // it holds active, which need not be the one the keys were
            // typed to (a new window is not always made active at once), and
            // Ctrl+F4 so closed the window being walked. The question before
            // a written message closes is answered Save, its rightmost
            // button, which lets the window go.
            if (name == "Pop-up menu") {
                Xdo("key Escape Escape Escape");
            } else if (name == kSaveChanges) {
                const Geometry g = PlaceOf(w);
                Xdo("mousemove " + Pt(g.x + g.w - 52, g.y + g.h - 17) + " click 1");
            } else if (box || round % 2 == 0) {
                Xdo("windowfocus --sync " + w);
                Xdo(round % 4 == 0 ? "key Escape" : "key Return");
            } else {
                const Geometry g = PlaceOf(w);
                Xdo("windowraise " + w + " mousemove " + Pt(g.x + g.w - 13, g.y + 12) + " click 1");
            }
            if (box && WaitUntil(
                           [&] {
                               const std::vector<std::string> shown = VisibleWindows();
                               return !std::binary_search(shown.begin(), shown.end(), w);
                           },
                           3000))
                ++boxesAnswered_;
            Settle(250);
        }
        std::string left;
        for (const std::string& w : VisibleWindows())
            if (!std::binary_search(keep.begin(), keep.end(), w)) left += "\"" + NameOf(w) + "\" ";
        if (!left.empty()) ADD_FAILURE() << where << " left windows it could not close: " << left;
    }

    // Boxes and server errors since the last look: a "not handled" answer
    // (1212) from the server or the program fails the walk.
    void CheckAnswers(const std::string& where) {
        const std::string t = peer_.Text();
        std::istringstream replies(t.substr(std::min(peerSeen_, t.size())));
        peerSeen_ = t.size();
        const std::regex refused("reply (\\d+) error=1212");
        for (std::string line; std::getline(replies, line);)
            if (std::regex_search(line, refused)) ADD_FAILURE() << where << ": the server answered " << line;
        const std::string err = ReadFile(client_->Err());
        std::istringstream lines(err.substr(std::min(errSeen_, err.size())));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("[message box]", 0) != 0) continue;
            boxes_.push_back(where + ": " + line);
            EXPECT_EQ(line.find("not handled"), std::string::npos) << where << ": " << line;
            EXPECT_EQ(line.find("out of sync"), std::string::npos) << where << ": " << line;
        }
        EXPECT_EQ(err.find("[1212]", std::min(errSeen_, err.size())), std::string::npos) << where;
        errSeen_ = err.size();
    }

    // Gives `window` the keys: a click on its title bar, left of the boxes.
    void Focus(const std::string& window) {
        const Geometry g = PlaceOf(window);
        Xdo("windowraise " + window + " windowfocus --sync " + window + " mousemove " + Pt(g.x + g.w / 2, g.y + 10) +
            " click 1");
    }

    // Waits until a menu is shown: the keys that follow are the menu's.
    static void WaitForMenu() { WaitUntil(PopupShown, 3000); }

    // How many menus are on the screen: a submenu is a menu window of its own.
    static int MenusShown() {
        int n = 0;
        for (const std::string& w : VisibleWindows()) n += NameOf(w) == "Pop-up menu";
        return n;
    }

    // One choice: `open` shows the menu with its first enabled item hot,
    // `keys` move and choose; a "|" in them opens a submenu, and the keys
    // after it wait until the submenu is on the screen (keys typed before
    // would still reach the menu that opens it). The command the log names,
    // 0 when none, and whether a submenu was left open instead.
    long ChooseOnce(const std::function<void()>& open, const std::string& keys, bool* submenu) {
        NewCommands();
        open();
        std::string rest = keys;
        for (size_t bar = rest.find('|'); bar != std::string::npos; bar = rest.find('|')) {
            const int shown = MenusShown();
            Xdo("key --delay 20 " + rest.substr(0, bar));
            WaitUntil([&] { return MenusShown() > shown; }, 3000);
            rest = rest.substr(bar + 1);
        }
        const int menus = MenusShown();
        // What the items before started may still be naming commands: the
        // log is read up to here, so that the first command after the keys
        // is this item's.
        NewCommands();
        Xdo("key --delay 20 " + rest);
        // The item's command is the first the log names: what it starts may
        // run commands of its own after it (Log In... closes its window by
        // another command when already logged in). A submenu shows one menu
        // more; a slow program is not taken for one: until the item's menu
        // closes, no answer is an answer.
        long command = 0;
        bool opened = false;
        auto take = [&] {
            for (long c : NewCommands())
                if (command == 0) command = c;
            return command != 0;
        };
        WaitUntil(
            [&] {
                if (take()) return true;
                const int now = MenusShown();
                opened = now > menus;
                return opened || now == 0;
            },
            8000);
        if (command == 0 && !opened) WaitUntil(take, 1500);
        *submenu = command == 0 && opened;
        return command;
    }

    // Walks the menu that `open` shows: item k is Down k times, then Return;
    // `prefix` reaches a submenu. Each command chosen goes into `chosen`.
    // Close, Disconnect and Exit are not chosen where the menu descriptions
    // show them next; their keys go to `later`. A Close chosen where an item
    // before it was off (the descriptions cannot tell) closes the window
    // walked: it is opened again by `reopen_`, and `*window` follows it.
    void WalkMenu(const std::string& where, std::string* window, const std::function<void()>& open,
                  const std::string& prefix, int depth, std::vector<Choice>* chosen,
                  std::map<int, std::string>* later, std::string* first) {
        std::vector<std::string> seen;
        int nothing = 0;
        bool skipNext = false;
        int skipped = 0;
        for (int k = 0; k < 48; ++k) {
            const std::string keys = prefix + Repeat("Down", k);
            if (skipNext) {
                skipNext = false;
                (*later)[skipped] = keys + "Return";
                seen.push_back("#" + std::to_string(skipped));
                continue;
            }
            bool submenu = false;
            const long command = ChooseOnce(open, keys + "Return", &submenu);
            std::string id;
            if (command != 0) {
                id = std::to_string(command);
            } else if (submenu && depth == 0) {
                Xdo("key Escape Escape Escape");
                WaitUntil([] { return !PopupShown(); }, 2000);
                std::string subFirst;
                WalkMenu(where + " > submenu " + std::to_string(k), window, open, keys + "Return | ", depth + 1,
                         chosen, later, &subFirst);
                id = "sub:" + subFirst;
            } else {
                if (submenu) Xdo("key Escape Escape Escape Escape");
                id = "none";
            }
            if (k == 0 && first) *first = id;
            if (std::find(seen.begin(), seen.end(), id) != seen.end() && id != "none") {
                // Come round again: this was the first item once more.
                AfterChoice(where, command, *window);
                break;
            }
            if (id == "none" && ++nothing >= 2) break;
            if (id == "none" && k == 0) break;  // no enabled item at all
            seen.push_back(id);
            if (command != 0) {
                chosen->push_back({where + " item " + std::to_string(k), command});
                AfterChoice(where + " command " + id, command, *window);
                if (!StillShown(*window)) {
                    if (command == kCmdClose && reopen_) {
                        (*later)[kCmdClose] = keys + "Return";
                        Release(*window);
                        *window = reopen_();
                        if (window->empty()) {
                            ADD_FAILURE() << where << ": the window did not open again after its Close";
                            return;
                        }
                        Hold(*window);
                        continue;
                    }
                    ADD_FAILURE() << where << ": command " << command << " closed the window being walked";
                    return;
                }
                const int next = text_.Next(static_cast<int>(command));
                if (next == kCmdClose || next == kCmdDisconnect || next == kCmdExit) {
                    skipNext = true;
                    skipped = next;
                }
            }
        }
    }

    // Whether `window` is still on the screen: a window list read while
    // another window comes or goes can miss it, so it is read again for a
    // while before the window counts as gone.
    static bool StillShown(const std::string& window) {
        return WaitUntil(
            [&] {
                const std::vector<std::string> shown = VisibleWindows();
                return std::binary_search(shown.begin(), shown.end(), window);
            },
            2000);
    }

    // After a command: what it started comes to rest, its answers are
    // checked, and every window it opened is closed. A command that opens
    // another kind of folder window (the explorer, a directory list) has that
    // window walked first.
    void AfterChoice(const std::string& where, long command, const std::string& window = {}) {
        Settle();
        CheckAnswers(where);
        if (command == kCmdSelectAll && !window.empty()) {
            // Every row selected would make each later command act on all
            // of them (300 bookmarks, 300 windows): Home selects the first
            // row alone again, as the walk found the window.
            Focus(window);
            Xdo("key Home");
            Settle();
        }
        if (command == kCmdFind && !nested_ && walkOpened_) {
            // Find opens the search form: a word typed there brings a
            // window of search results, walked as a kind of its own.
            std::string form;
            for (const std::string& w : VisibleWindows())
                if (!std::binary_search(held_.begin(), held_.end(), w) && NameOf(w) != "Pop-up menu") form = w;
            if (!form.empty()) {
                const std::vector<std::string> before = VisibleWindows();
                Focus(form);
                Xdo("type --delay 60 lunch");
                Xdo("key Return");
                const std::string results = NewWindow(before);
                walked_.insert("Search results");
                nested_ = true;
                WalkAndClose("Search results", results, 120, kFolderRowY);
                nested_ = false;
            }
        }
        for (const auto& opens : kOpensAWindow) {
            if (opens.command != command || nested_ || !walkOpened_) continue;
            // The window may come after the rest came to rest: waited for.
            const std::string opened = NewWindow(held_);
            walked_.insert(opens.kind);
            nested_ = true;
            WalkAndClose(opens.kind, opened, 120, kFolderRowY);
            nested_ = false;
        }
        CloseOthers(held_, where);
        CheckAnswers(where);
    }

    // The commands that open a kind of folder window the rows of the
    // desktop do not: View > Explore, Administration > List Users, File >
    // Address Book, and Window > Directory... and Who's Online.
    struct Opens {
        long command;
        const char* kind;
    };
    static constexpr Opens kOpensAWindow[] = {{198, "Explorer"},
                                              {200, "User directory list"},
                                              {338, "Address book"},
                                              {162, "Directory"},
                                              {174, "Who's Online"}};

    // Walks the menu bar of `window` and the pop-up menu of the row at `row`
    // (a point inside the window, from its top left). The commands chosen.
    std::vector<Choice> WalkWindow(const std::string& name, std::string* window, int rowX, int rowY,
                                   const std::vector<char>& menus, std::map<int, std::string>* later) {
        std::vector<Choice> chosen;
        Hold(*window);
        // The row pop-up menu first, while the rows are where the window
        // opened them: the View menu's commands change the view after.
        auto popup = [&] {
            Focus(*window);
            const Geometry g = PlaceOf(*window);
            Xdo("mousemove " + Pt(g.x + rowX, g.y + rowY) + " click 1 click 3");
            WaitForMenu();
            Xdo("key Down");
        };
        WalkMenu(name + " row pop-up", window, popup, "", 0, &chosen, later, nullptr);
        for (char key : menus) {
            auto open = [&, key] {
                Focus(*window);
                Xdo(std::string("key alt+") + key);
                WaitForMenu();
            };
            WalkMenu(name + " menu alt+" + std::string(1, key), window, open, "", 0, &chosen, later, nullptr);
        }
        return chosen;
    }

    // Double-clicks the desktop's row `name` and waits for the window it
    // opens. Empty when none came.
    std::string OpenRow(const std::string& name) {
        const auto at = std::find(rows_.begin(), rows_.end(), name);
        if (at == rows_.end()) return {};
        const int index = static_cast<int>(at - rows_.begin());
        const std::vector<std::string> before = VisibleWindows();
        Focus(desktop_);
        const Geometry g = PlaceOf(desktop_);
        Xdo("mousemove " + Pt(g.x + 215, g.y + 61 + 13 * index) + " click --repeat 2 --delay 80 1");
        return NewWindow(before);
    }

    // The window that came up after `before`, waited for.
    std::string NewWindow(const std::vector<std::string>& before) {
        std::string found;
        WaitUntil(
            [&] {
                for (const std::string& w : VisibleWindows())
                    if (!std::binary_search(before.begin(), before.end(), w) && NameOf(w) != "Pop-up menu") found = w;
                return !found.empty();
            },
            15000);
        Settle();
        return found;
    }

    // Windows the walk keeps open: the program's own, the desktop and the
    // folder windows being walked.
    void Hold(const std::string& window) {
        if (std::binary_search(held_.begin(), held_.end(), window)) return;
        held_.push_back(window);
        std::sort(held_.begin(), held_.end());
    }
    void Release(const std::string& window) { held_.erase(std::remove(held_.begin(), held_.end(), window), held_.end()); }

    // The menus a folder window adds its commands to: File, Edit and View.
    // The others carry the application's and the connection's commands,
    // the same in every window: the desktop's walk chooses them.
    std::vector<char> FolderMenus() const { return {text_.Mnemonic(412), text_.Mnemonic(413), text_.Mnemonic(422)}; }

    // Walks a folder window, then chooses its Close last: the window goes.
    // `reopen` opens the window again when a Close the walk could not tell
    // from another item closed it (none: that fails the walk).
    void WalkAndClose(const std::string& name, std::string window, int rowX, int rowY,
                      std::function<std::string()> reopen = {}) {
        ASSERT_FALSE(window.empty()) << name << " did not open\n" << peer_.Text() << client_->ErrText();
        std::map<int, std::string> later;
        std::function<std::string()> outer = std::move(reopen_);
        reopen_ = std::move(reopen);
        const std::vector<Choice> chosen = WalkWindow(name, &window, rowX, rowY, FolderMenus(), &later);
        reopen_ = std::move(outer);
        for (const Choice& c : chosen) std::printf("%s: %ld\n", c.where.c_str(), c.command);
        EXPECT_FALSE(chosen.empty()) << name;
        // Close by its key (Ctrl+F4, the program's own accelerator); else by
        // its close box.
        long closed = 0;
        NewCommands();
        Focus(window);
        Xdo("key ctrl+F4");
        WaitUntil([&] {
            for (long c : NewCommands()) closed = c == kCmdClose ? c : closed;
            return closed != 0;
        }, 3000);
        if (closed == 0) {
            const Geometry g = PlaceOf(window);
            Xdo("mousemove " + Pt(g.x + g.w - 13, g.y + 12) + " click 1");
        }
        Settle();
        CheckAnswers(name + " Close");
        EXPECT_TRUE(WaitUntil(
            [&] {
                const std::vector<std::string> shown = VisibleWindows();
                return !std::binary_search(shown.begin(), shown.end(), window);
            },
            5000))
            << name << " stayed after Close";
        Release(window);
        CloseOthers(held_, name + " Close");
    }

    // Walks the desktop's whole menu bar and its row pop-up menu, then ends
    // the program by Disconnect and Exit, which must end it cleanly.
    void WalkDesktopAndExit() {
        std::map<int, std::string> later;
        reopen_ = nullptr;
        const std::vector<Choice> chosen = WalkWindow("Desktop", &desktop_, 120, 61, text_.BarKeys(), &later);
        for (const Choice& c : chosen) std::printf("%s: %ld\n", c.where.c_str(), c.command);
        for (const std::string& b : boxes_) std::printf("box: %s\n", b.c_str());
        // Disconnect, then Exit: the program ends by itself, cleanly.
        ASSERT_TRUE(later.count(kCmdDisconnect)) << "no Disconnect on the desktop's File menu";
        ASSERT_TRUE(later.count(kCmdExit)) << "no Exit on the desktop's File menu";
        auto file = [&] {
            Focus(desktop_);
            Xdo(std::string("key alt+") + text_.Mnemonic(412));
            WaitForMenu();
        };
        bool submenu = false;
        EXPECT_EQ(ChooseOnce(file, later[kCmdDisconnect], &submenu), kCmdDisconnect);
        AfterChoice("Desktop Disconnect", kCmdDisconnect);
        Xdo("windowfocus --sync " + desktop_);
        Xdo(std::string("key alt+") + text_.Mnemonic(412));
        WaitForMenu();
        Xdo("key Up Return");
        EXPECT_EQ(client_->Wait(), 0) << client_->ErrText();
        client_.reset();
    }

    qvtest::DisplaySession display_;
    bool hadBrowser_ = false;
    std::string browser_;
    MenuText text_;
    WorldPeer peer_;
    ClientHome home_;
    std::unique_ptr<Client> client_;
    std::vector<std::string> rows_;
    std::string desktop_;
    std::vector<std::string> base_;
    std::vector<std::string> held_;
    bool nested_ = false;
    // Whether a window that a command opens (kOpensAWindow) is walked too,
    // or only closed again.
    bool walkOpened_ = true;
    std::set<std::string> walked_;
    // Opens the window being walked again (none for the desktop and the
    // windows a command opens).
    std::function<std::string()> reopen_;
    std::vector<std::string> boxes_;
    // The program's message boxes the walk has seen go.
    size_t boxesAnswered_ = 0;
    size_t logSeen_ = 0, errSeen_ = 0, peerSeen_ = 0;
};

// The walk CI runs: a conference, a mailbox and a calendar from the
// desktop's rows, then the desktop's menu bar and row pop-up menu. Windows
// that the desktop's commands open are closed again, not walked.
//
// Off until it passes whole runs in a row. Of its last two whole runs (the
// sanitized build, load about 20, 16 minutes each) one passed; in the other
// a command logged by what an earlier item started was taken for the next
// item's, the walk's count of the File menu's items went wrong, and it chose
// Disconnect. The log is now read up to the last key before an item is
// chosen; that has not had a whole run yet. The walk also needs File > New
// in a conference and a mailbox answered by the test server (1212 there).
class DisplayFolderWalk : public FolderWalkFixture {};

TEST_F(DisplayFolderWalk, DISABLED_EveryEnabledItemOfTheDesktopAConferenceAMailboxAndACalendarIsCarriedOut) {
    walkOpened_ = false;
    for (const char* row : {"Announcements", "Mailbox", "Team Calendar"}) {
        SCOPED_TRACE(row);
        WalkAndClose(row, OpenRow(row), 120, kFolderRowY, [this, row] { return OpenRow(row); });
    }
    WalkDesktopAndExit();
}

// The whole walk (label long, run when asked for): every kind of folder
// window the demo opens. A conference, a mailbox, a folder and a calendar
// from the desktop's rows; the explorer, the user directory list, the
// address book, the directory and Who's Online from the desktop's menus,
// each walked when its command is chosen; the search results that Find in
// Announcements brings; and the desktop itself.
//
// Off until it passes whole runs. In its last run the walk chose Exit in a
// folder window's File menu, where the menu descriptions had not let it
// foresee Exit as the next item (an item before it may be off), and the
// program ended in the middle of the walk. The walk needs a sure way to
// know where Exit and Disconnect stand in a menu before it chooses the
// items around them.
class DisplayFolderLongWalk : public FolderWalkFixture {};

TEST_F(DisplayFolderLongWalk, DISABLED_EveryEnabledItemOfEveryFolderWindowIsCarriedOut) {
    for (const char* row : {"Announcements", "Mailbox", "Projects", "Team Calendar"}) {
        SCOPED_TRACE(row);
        WalkAndClose(row, OpenRow(row), 120, kFolderRowY, [this, row] { return OpenRow(row); });
    }
    WalkDesktopAndExit();
    for (const Opens& opens : kOpensAWindow) EXPECT_TRUE(walked_.count(opens.kind)) << opens.kind << " was not walked";
    // Announcements may be searched: its Edit > Find brings the results.
    EXPECT_TRUE(walked_.count("Search results")) << "no search results were walked";
}

}  // namespace
