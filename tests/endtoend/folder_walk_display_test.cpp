// The real program on the X display against the demo world, walked as a
// thorough user would: every kind of folder window is opened, and every
// enabled item of its menu bar and of its rows' pop-up menu is chosen, one at
// a time, by the keys. Whatever window or box a command opens is closed
// before the next. The walk fails on a command answered "not handled" (1212)
// by the server or the program, on a window it cannot close and on a window
// that a command closes while it is walked.
//
// A menu of the bar is read before anything in it is chosen: its picture is
// matched against the program's own menu descriptions (resources/menus.rc),
// which tells where each item stands and which are enabled, so the walk knows
// which item each count of Down makes hot, and it types Return only once the
// menu shows that item hot. Close, Disconnect and Exit are never chosen there
// by the walk of the menu; the File menu is not walked at all when it cannot
// be read. The row pop-up menus and the submenus, which the program makes
// up as it goes, are walked by count (Down k times, then Return) and the
// program's log ("Cmd Msg N") tells which command each was; Close, Disconnect
// and Exit are found in the bar's File menu, and a Close chosen elsewhere by
// count opens the window walked again.
//
// What each command brings is checked against a table per kind of window
// (command -> the window it opens, by the beginning of its title, or the box
// it asks): for the commands of the folder windows that open windows or
// change rows, every one listed must be chosen in its walk and bring what the
// table says.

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
    // The titles' mnemonics of the menu bar, each with the list that
    // describes its menu, the Administration menu (which the program adds
    // after login, before Help; no list here) among them.
    std::vector<std::pair<char, int>> BarKeys() const {
        std::vector<std::pair<char, int>> keys;
        for (const std::string& e : List(900)) {
            const int command = std::atoi(e.c_str());
            if (command == 419) keys.emplace_back(Mnemonic(418), 0);
            if (char k = Mnemonic(command)) keys.emplace_back(k, SubList(e));
        }
        return keys;
    }
    // The list of the bar's menu titled by `command`, 0 when none.
    int BarList(int command) const {
        for (const std::string& e : List(900))
            if (std::atoi(e.c_str()) == command) return SubList(e);
        return 0;
    }
    static int SubList(const std::string& entry) {
        const size_t s = entry.find('S');
        return s == std::string::npos ? 0 : std::atoi(entry.c_str() + s + 1);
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
// What a choice answers when the menu it was meant for never came on the
// screen: nothing was typed.
constexpr long kNoMenu = -3;
// Where the walk right-clicks a folder window's rows, from its top: below
// the column titles and the comment strip a conference shows above them.
constexpr int kFolderRowY = 100;
// The explorer's tree has no column titles: its first row, the folder the
// tree starts at, stands below the menu bar. The walk right-clicks that row:
// a row further down is another row once the Size submenu has made the
// tree's rows taller, and its menu another menu. The tree's one column is
// as wide as its widest name, a tree of one folder's name alone: the click
// falls near the name's start, where every name reaches.
constexpr int kTreeRootX = 60, kTreeRootY = 50;
// A list with nothing above its column titles (the desktop, the address
// book, Who's Online): its first row, right below them. However tall the
// Size submenu makes the rows, the walk's right-click stays on that row.
// The directory shows more above its rows: kFolderRowY. The user directory
// list shows its search form (pattern, kinds, Search) above them: its rows
// start further down.
constexpr int kListFirstRowY = 61;
constexpr int kDirectoryListRowY = 152;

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

    // The window's pixels as 0xRRGGBB, row by row; empty when it cannot be read.
    struct Picture {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
    };
    Picture Take(const std::string& id) {
        Picture p;
        if (!display_) return p;
        const Window w = static_cast<Window>(std::strtoul(id.c_str(), nullptr, 10));
        XErrorHandler old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Read from the screen where the window stands: a window's own
        // picture cannot be read while any of it is off the screen.
        XWindowAttributes a{};
        Window child = 0;
        int x0 = 0, y0 = 0;
        const Window root = DefaultRootWindow(display_);
        const int sw = DisplayWidth(display_, DefaultScreen(display_));
        const int sh = DisplayHeight(display_, DefaultScreen(display_));
        if (XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable && a.width > 0 && a.height > 0 &&
            XTranslateCoordinates(display_, w, root, 0, 0, &x0, &y0, &child) && x0 >= 0 && y0 >= 0 &&
            x0 + a.width <= sw && y0 + a.height <= sh) {
            if (XImage* image = XGetImage(display_, root, x0, y0, a.width, a.height, AllPlanes, ZPixmap)) {
                p.w = a.width;
                p.h = a.height;
                p.px.resize(static_cast<size_t>(p.w) * p.h);
                auto channel = [](unsigned long v, unsigned long mask) {
                    if (!mask) return 0ul;
                    while (!(mask & 1)) {
                        mask >>= 1;
                        v >>= 1;
                    }
                    return (v & mask) * 255 / mask;
                };
                for (int y = 0; y < p.h; ++y)
                    for (int x = 0; x < p.w; ++x) {
                        const unsigned long v = XGetPixel(image, x, y);
                        p.px[static_cast<size_t>(y) * p.w + x] =
                            static_cast<uint32_t>(channel(v, image->red_mask) << 16 |
                                                  channel(v, image->green_mask) << 8 |
                                                  channel(v, image->blue_mask));
                    }
                XDestroyImage(image);
            }
        }
        XSync(display_, False);
        XSetErrorHandler(old);
        return p;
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

// Where the pointer stands, for the messages of a menu that did not come
// ready.
std::string PointerAt() {
    std::string out = qvtest::CommandOutput("xdotool getmouselocation 2>/dev/null");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// The question a written message asks before it closes.
constexpr const char* kSaveChanges = "Save Changes";

bool PopupShown() {
    for (const std::string& w : VisibleWindows())
        if (NameOf(w) == "Pop-up menu") return true;
    return false;
}

// The menus on the screen (a submenu is a menu window of its own).
std::vector<std::string> MenuWindows() {
    std::vector<std::string> menus;
    for (const std::string& w : VisibleWindows())
        if (NameOf(w) == "Pop-up menu") menus.push_back(w);
    return menus;
}

// A menu read from its picture against the entries that describe it: where
// each entry stands, which items are enabled and which one is hot. The
// program lays a menu out as a 1-pixel border and 2 pixels of padding round
// a column of items of one height and separators 7 pixels high, and draws
// enabled labels black, disabled ones grey and the hot item on the
// highlight colour. The entries fit the picture only when its height is
// theirs for a whole item height and every separator's line is where they
// put it; a menu that does not fit is not read (`ok` false), never guessed.
struct MenuLayout {
    bool ok = false;
    std::string why;
    std::vector<bool> enabled;  // per entry; separators false
    int hot = -1;

    // The entry that `downs` presses of Down make hot from here, as the
    // program moves: to the next enabled item, round from the last to the
    // first; from no hot item to the first enabled.
    int After(int downs) const {
        const int n = static_cast<int>(enabled.size());
        int at = hot;
        for (int d = 0; d < downs; ++d)
            for (int k = 0; k < n; ++k) {
                at = at < 0 ? 0 : (at + 1) % n;
                if (enabled[at]) break;
            }
        return at;
    }
    int EnabledCount() const { return static_cast<int>(std::count(enabled.begin(), enabled.end(), true)); }
};

constexpr uint32_t kMenuFace = 0xC0C0C0, kMenuShadow = 0x808080, kMenuHighlight = 0x000080;
constexpr int kMenuFrame = 3, kMenuSeparator = 7;

MenuLayout ReadMenu(const XWindows::Picture& p, const std::vector<std::string>& entries) {
    MenuLayout m;
    const int seps = static_cast<int>(std::count(entries.begin(), entries.end(), "-"));
    const int items = static_cast<int>(entries.size()) - seps;
    const int rest = p.h - 2 * kMenuFrame - kMenuSeparator * seps;
    if (items <= 0 || p.w < 16 || rest <= 0 || rest % items != 0 || rest / items < 18) {
        m.why = "a height of " + std::to_string(p.h) + " px does not fit " + std::to_string(items) + " items and " +
                std::to_string(seps) + " separators";
        return m;
    }
    const int h = rest / items;
    int y = kMenuFrame;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == "-") {
            if (p.At(p.w / 2, y + 3) != kMenuShadow || p.At(p.w / 2, y + 1) != kMenuFace) {
                m.why = "no separator at y " + std::to_string(y);
                return m;
            }
            m.enabled.push_back(false);
            y += kMenuSeparator;
            continue;
        }
        const uint32_t edge = p.At(p.w - 3, y + 1);
        if (edge != kMenuFace && edge != kMenuHighlight) {
            m.why = "no item at y " + std::to_string(y);
            return m;
        }
        const bool hot = edge == kMenuHighlight;
        bool black = false;
        for (int yy = y; yy < y + h && !black; ++yy)
            for (int x = 4; x < p.w - 4 && !black; ++x) {
                const uint32_t c = p.At(x, yy);
                black = (c >> 16 & 0xFF) < 80 && (c >> 8 & 0xFF) < 80 && (c & 0xFF) < 80;
            }
        if (hot) m.hot = static_cast<int>(i);
        m.enabled.push_back(hot || black);
        y += h;
    }
    m.ok = y + kMenuFrame == p.h;
    if (!m.ok) m.why = "the items end at y " + std::to_string(y);
    return m;
}

// The one menu on the screen read against `entries`; not ok while there is
// none, or more than one.
MenuLayout ReadShownMenu(const std::vector<std::string>& entries) {
    const std::vector<std::string> menus = MenuWindows();
    if (menus.size() != 1) {
        MenuLayout m;
        m.why = std::to_string(menus.size()) + " menus on the screen";
        return m;
    }
    const XWindows::Picture picture = Windows().Take(menus[0]);
    if (picture.px.empty()) {
        const Geometry g = PlaceOf(menus[0]);
        MenuLayout m;
        m.why = "no picture of the menu at " + std::to_string(g.x) + "," + std::to_string(g.y) + " " +
                std::to_string(g.w) + "x" + std::to_string(g.h);
        return m;
    }
    return ReadMenu(picture, entries);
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
        desktop_ = FindWindow(kDemoDesktopTitle);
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

    // Shows the menu `open` opens, with nothing else on the screen that
    // could hold the program's input: a menu left open is closed first, and
    // whatever window besides the walked ones stands (most often a box that
    // came after the last choice came to rest) is closed before the menu is
    // opened, or, when the menu does not come, before it is opened once more.
    // Whether a menu is on the screen.
    bool OpenMenu(const std::function<void()>& open) {
        CloseMenus();
        if (!OthersShown().empty()) CloseOthers(held_, "before a menu is opened");
        open();
        if (PopupShown()) return true;
        CloseMenus();
        CloseOthers(held_, "before a menu is opened");
        open();
        return PopupShown();
    }

    // The windows on the screen besides the ones the walk keeps open.
    std::vector<std::string> OthersShown() const {
        std::vector<std::string> extra;
        for (const std::string& w : VisibleWindows())
            if (!std::binary_search(held_.begin(), held_.end(), w) && NameOf(w) != "Pop-up menu") extra.push_back(w);
        return extra;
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
            // Else the newest window: a dialog that holds the program's
            // input is made after the window it belongs to.
            std::string w = *std::max_element(extra.begin(), extra.end(), [](const std::string& a, const std::string& b) {
                return std::strtoul(a.c_str(), nullptr, 10) < std::strtoul(b.c_str(), nullptr, 10);
            });
            bool box = false;
            for (const std::string& e : extra) {
                const std::string name = NameOf(e);
                if (name == kSaveChanges || (boxDue && (name.empty() || name == captions[boxesAnswered_]))) {
                    w = e;
                    box = boxDue && name == captions[boxesAnswered_];
                }
            }
            const std::string name = NameOf(w);
            // An untitled window is taken for a box only while a box is
            // due: a window may have no title yet (the explorer has none
            // until a row of its tree is chosen), and it goes by its close
            // box like any other.
            const bool boxLike = box || (name.empty() && boxDue);
            // Escape answers a box or a dialog, Return a box without a
            // Cancel; a window goes by its close box. No key that closes
            // a window is typed: the program's close keys act on the window
            // it holds active, which need not be the one the keys were
            // typed to (a new window is not always made active at once), and
            // Ctrl+F4 so closed the window being walked. The question before
            // a written message closes is answered Save, its rightmost
            // button, which lets the window go.
            if (name == "Pop-up menu") {
                CloseMenus();
            } else if (name == kSaveChanges) {
                const Geometry g = PlaceOf(w);
                Xdo("mousemove " + Pt(g.x + g.w - 52, g.y + g.h - 17) + " click 1");
            } else if (boxLike || round % 2 == 0) {
                // A dialog is cancelled or closed by its box before it is
                // answered by Return: its default button may carry out what
                // it asks (a connection file's settings dialog connects).
                // An untitled window while no box is due is a window of the
                // program's own (Escape does not close a folder window):
                // it gets its close box every other round too.
                Xdo("windowfocus --sync " + w);
                Xdo(round % 4 == 0 || (!boxLike && round < 8) ? "key Escape" : "key Return");
            } else {
                const Geometry g = PlaceOf(w);
                Xdo("windowraise " + w + " mousemove " + Pt(g.x + g.w - 13, g.y + 12) + " click 1");
            }
            if (boxLike && WaitUntil(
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
            if (!std::binary_search(keep.begin(), keep.end(), w)) {
                const Geometry g = PlaceOf(w);
                left += "\"" + NameOf(w) + "\" (" + std::to_string(g.w) + "x" + std::to_string(g.h) + ") ";
            }
        if (!left.empty()) {
            const std::vector<std::string> captions = BoxCaptions();
            std::string asked;
            for (size_t i = boxesAnswered_; i < captions.size(); ++i) asked += "\"" + captions[i] + "\" ";
            ADD_FAILURE() << where << " left windows it could not close: " << left << "; boxes asked for and not seen go: "
                          << asked;
        }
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
    // Two clicks in a row at one place make a double click when they come
    // quickly (a double click on the title bar zooms the window, one on a
    // row opens it): each click of a kind lands a few pixels beside the one
    // before.
    // The click falls where no other window stands, if the title bar has
    // such a place: the program can raise another of its windows between
    // the raise and the click, and the click would then land on that
    // window's title bar, or on its close box and close it.
    void Focus(const std::string& window) {
        const Geometry g = PlaceOf(window);
        const int y = g.y + 10;
        std::vector<Geometry> others;
        for (const std::string& w : VisibleWindows())
            if (w != window) others.push_back(PlaceOf(w));
        auto clear = [&](int x) {
            for (const Geometry& o : others)
                if (x >= o.x && x < o.x + o.w && y >= o.y && y < o.y + o.h) return false;
            return true;
        };
        int x = g.x + g.w / 2;
        if (!clear(x - 8) || !clear(x + 8))
            for (int at = g.x + 40; at < g.x + g.w - 60; at += 8)
                if (clear(at - 8) && clear(at + 8)) {
                    x = at;
                    break;
                }
        Xdo("windowraise " + window + " windowfocus --sync " + window + " mousemove " +
            Pt(x + Beside(&titleClicks_), y) + " click 1");
    }
    static int Beside(int* clicks) { return (*clicks)++ % 2 == 0 ? -8 : 8; }
    int titleClicks_ = 0, rowClicks_ = 0;

    // Waits until a menu is shown: the keys that follow are the menu's.
    // False when none came: no key may then be typed, for it would reach
    // the window (Down and Return there move to and open a row).
    // A sanitized program that just answered a box can be slow to take input
    // again on a loaded machine: the wait is long, and costs only when the
    // menu does not come.
    static bool WaitForMenu() { return WaitUntil(PopupShown, 20000); }

    // Closes whatever menu an earlier step left on the screen, so that the
    // menu read next is the one just opened.
    // One Escape at a time, each once the menu before it went: an Escape
    // typed while a submenu's window goes is lost (the keyboard is handed
    // back to the program's window only after it went), and a menu would
    // stay open to take the keys meant for the next one.
    static void CloseMenus() {
        for (int tries = 0; tries < 8; ++tries) {
            const int shown = MenusShown();
            if (shown == 0) return;
            Xdo("key Escape");
            WaitUntil([&] { return MenusShown() < shown; }, 2000);
        }
    }

    // Whether the one menu on the screen shows an item hot (its highlight at
    // the item's right end).
    static bool HotShown() {
        const std::vector<std::string> menus = MenuWindows();
        if (menus.size() != 1) return false;
        const XWindows::Picture p = Windows().Take(menus[0]);
        if (p.px.empty()) return false;
        for (int y = kMenuFrame; y < p.h - kMenuFrame; ++y)
            if (p.At(p.w - 3, y) == kMenuHighlight) return true;
        return false;
    }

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
    //
    // With `entries` (the description of the menu `open` shows), `keys` are
    // not used: the menu is read from the screen once a key has made an
    // item hot, the Downs that make entry `target` hot are counted from what
    // is enabled now, and Return is typed only once the menu shows it hot.
    // -2 when the entry is not enabled now, -1 when the menu cannot be read
    // or the entry does not come hot; the menu is then closed, nothing
    // chosen.
    long ChooseOnce(const std::function<void()>& open, const std::string& keys, bool* submenu,
                    const std::vector<std::string>* entries = nullptr, int target = -1) {
        NewCommands();
        std::string rest = keys;
        *submenu = false;
        // No key is typed unless the menu it is meant for is on the screen:
        // when it does not come the choice is refused (-3), nothing typed.
        if (!OpenMenu(open) && !WaitForMenu()) return kNoMenu;
        if (entries) {
            *submenu = false;
            auto refuse = [](long why) {
                CloseMenus();
                return why;
            };
            // A menu opened from the bar by a key is painted first with
            // nothing hot, then with its first enabled item hot. A menu that
            // did not come, or came without a hot item (a pointer motion the
            // program saw while it opened takes the highlight away), is closed
            // and opened again: the keys are typed only to a menu read.
            for (int attempt = 1;; ++attempt) {
                if (attempt > 1 && !OpenMenu(open) && !WaitForMenu()) return kNoMenu;
                MenuLayout m;
                bool came = WaitUntil(
                    [&] {
                        m = ReadShownMenu(*entries);
                        return m.ok && m.hot >= 0;
                    },
                    10000);
                if (came && !m.enabled[target]) return refuse(-2);
                if (came) {
                    int downs = 0;
                    while (m.After(downs) != target) ++downs;
                    if (downs > 0) Xdo("key --delay 20 " + Repeat("Down", downs));
                    // A key can be lost while the menu's window takes the
                    // keyboard: the count is made again from the item the
                    // menu shows hot.
                    came = false;
                    for (int round = 0; round < 3 && !came; ++round) {
                        if (WaitUntil([&] { return (m = ReadShownMenu(*entries)).hot == target; }, 5000)) {
                            came = true;
                        } else if (m.ok && m.hot >= 0 && round < 2) {
                            downs = 0;
                            while (m.After(downs) != target) ++downs;
                            Xdo("key --delay 20 " + Repeat("Down", downs));
                        } else {
                            m.why = "entry " + std::to_string(target) + " not hot";
                            break;
                        }
                    }
                }
                if (came) break;
                std::printf("menu not ready (attempt %d): %s; hot %d; pointer %s\n", attempt,
                            m.why.empty() ? "read, nothing hot" : m.why.c_str(), m.hot, PointerAt().c_str());
                if (attempt == 3) return refuse(-1);
                refuse(-1);
            }
            rest = "Return";
        }
        for (size_t bar = rest.find('|'); bar != std::string::npos; bar = rest.find('|')) {
            const int shown = MenusShown();
            Xdo("key --delay 20 " + rest.substr(0, bar));
            if (!WaitUntil([&] { return MenusShown() > shown; }, 10000)) {
                // The submenu did not open: the keys meant for it would go
                // to the menu behind it or to the window.
                CloseMenus();
                return kNoMenu;
            }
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

    // Opens the menu `open` shows, reads it against the entries of `list`
    // and closes it again. Not ok when it does not fit them.
    MenuLayout Survey(const std::function<void()>& open, int list) {
        const std::vector<std::string> entries = text_.List(list);
        OpenMenu(open);
        MenuLayout m;
        // A menu opened from the bar by a key makes its first item hot just
        // after it is first painted: it is waited for, and a menu that
        // keeps none hot is taken as it is.
        WaitUntil(
            [&] {
                m = ReadShownMenu(entries);
                return m.ok && m.hot >= 0;
            },
            3000);
        CloseMenus();
        return m;
    }

    // The entry of `command` in the description `list`, -1 when none.
    int EntryOf(int list, int command) const {
        const std::vector<std::string> entries = text_.List(list);
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].find('S') == std::string::npos && std::atoi(entries[i].c_str()) == command)
                return static_cast<int>(i);
        return -1;
    }

    // Walks a menu of the bar described by `list`, each item known before it
    // is chosen: the menu is read from the screen (ReadMenu), the item that
    // each count of Down makes hot is known from which items are enabled,
    // and Return is typed only once the menu shows that item hot. Close,
    // Disconnect and Exit are never chosen here; their keys go to `later`.
    // False when the menu does not fit its description: nothing was chosen.
    bool WalkReadMenu(const std::string& where, std::string* window, const std::function<void()>& open, int list,
                      std::vector<Choice>* chosen, std::map<int, std::string>* later) {
        const std::vector<std::string> entries = text_.List(list);
        const MenuLayout m = Survey(open, list);
        if (!m.ok) {
            std::printf("%s: read as described by list %d? no: %s\n", where.c_str(), list, m.why.c_str());
            return false;
        }
        // The first count of Down that makes each enabled item hot.
        std::vector<std::pair<int, int>> order;  // (entry, downs)
        std::set<int> met;
        for (int d = 0; d <= m.EnabledCount() && static_cast<int>(met.size()) < m.EnabledCount(); ++d) {
            const int at = m.After(d);
            if (at >= 0 && met.insert(at).second) order.emplace_back(at, d);
        }
        for (const auto& [at, downs] : order) {
            const std::string keys = Repeat("Down", downs);
            const std::string& entry = entries[at];
            const std::string item = where + " item " + std::to_string(at);
            if (entry.find('S') != std::string::npos) {
                // The submenu is opened by its item made hot the sure way;
                // it opens with its first enabled item hot.
                std::string whyNot;
                // A menu that did not come ready is closed and opened again
                // (see ChooseOnce).
                auto openSubOnce = [&, at = at] {
                    OpenMenu(open);
                    MenuLayout now;
                    if (!WaitUntil(
                            [&] {
                                now = ReadShownMenu(entries);
                                return now.ok && now.hot >= 0;
                            },
                            10000)) {
                        whyNot = "the menu could not be read: " +
                                 (now.why.empty() ? std::string("read, nothing hot") : now.why) + "; pointer " +
                                 PointerAt();
                        return true;
                    }
                    if (!now.enabled[at]) {
                        whyNot = "off now";
                        return false;
                    }
                    int d = 0;
                    while (now.After(d) != at) ++d;
                    if (d > 0) Xdo("key --delay 20 " + Repeat("Down", d));
                    if (!WaitUntil([&] { return ReadShownMenu(entries).hot == at; }, 5000)) {
                        whyNot = "it did not come hot after " + std::to_string(d) + " Down";
                        return true;
                    }
                    Xdo("key Return");
                    // A key can be lost while the menu's window takes the
                    // keyboard: the menu is opened anew.
                    if (!WaitUntil([] { return MenusShown() > 1; }, 10000)) {
                        whyNot = "Return opened nothing";
                        return true;
                    }
                    return false;
                };
                auto openSub = [&] {
                    for (int attempt = 1; attempt <= 3; ++attempt) {
                        whyNot.clear();
                        if (!openSubOnce()) return;
                        std::printf("%s: submenu not opened (attempt %d): %s\n", item.c_str(), attempt,
                                    whyNot.c_str());
                        if (attempt < 3) CloseMenus();
                    }
                };
                // When it was not opened the menu is closed: the walk's keys
                // then go to the window, whose Down and Return move and open
                // a row, whatever closes again.
                auto openSubOrClose = [&] {
                    whyNot.clear();
                    openSub();
                    if (MenusShown() < 2) {
                        ADD_FAILURE() << item << ": its submenu could not be opened: " << whyNot;
                        CloseMenus();
                    }
                };
                std::string subFirst;
                WalkMenu(item + " > submenu", window, openSubOrClose, "", 1, chosen, later, &subFirst);
                if (!StillShown(*window)) return true;  // failed in the submenu's walk
                continue;
            }
            const int meant = std::atoi(entry.c_str());
            if (meant == kCmdClose || meant == kCmdDisconnect || meant == kCmdExit) {
                (*later)[meant] = keys + "Return";
                continue;
            }
            bool submenu = false;
            const long command = ChooseOnce(open, "", &submenu, &entries, at);
            if (command == -2) {
                // Switched off by what an item before it did.
                std::printf("%s: command %d is off now\n", item.c_str(), meant);
                continue;
            }
            if (command < 0) {
                ADD_FAILURE() << item << ": command " << meant << " could not be made hot";
                continue;
            }
            // The program renames some items (the anchors of lists it fills
            // in) and carries some out in the frame, unlogged (Tile).
            if (command != meant) std::printf("%s: described as %d, logged %ld\n", item.c_str(), meant, command);
            chosen->push_back({item, command});
            AfterChoice(item + " command " + std::to_string(command), command, *window);
            if (!StillShown(*window)) {
                ADD_FAILURE() << item << ": command " << command << " closed the window being walked";
                return true;
            }
        }
        return true;
    }

    // ChooseOnce, asked for twice more when its menu or submenu did not come
    // (a key lost while a menu's window took the keyboard); item `k` of
    // `where`, for the log.
    long ChooseAskingAgain(const std::string& where, int k, const std::function<void()>& open,
                           const std::string& keys, bool* submenu) {
        long command = ChooseOnce(open, keys, submenu);
        for (int attempt = 1; command == kNoMenu && attempt < 3; ++attempt) {
            std::printf("%s item %d: its menu did not come (attempt %d)\n", where.c_str(), k, attempt);
            CloseMenus();
            command = ChooseOnce(open, keys, submenu);
        }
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
            const long command = ChooseAskingAgain(where, k, open, keys + "Return", &submenu);
            if (command == kNoMenu) {
                ADD_FAILURE() << where << " item " << k << ": its menu did not come on the screen; nothing typed";
                return;
            }
            std::string id;
            if (command != 0) {
                id = std::to_string(command);
            } else if (submenu && depth == 0) {
                CloseMenus();
                if (!seen.empty() && seen.front().rfind("sub:", 0) == 0) {
                    // The first item was a submenu: this one may be it once
                    // more, come round. Its first item tells, before its
                    // whole walk is done again.
                    bool deeper = false;
                    const long c = ChooseAskingAgain(where, k, open, keys + "Return | Return", &deeper);
                    if (c == kNoMenu) {
                        ADD_FAILURE() << where << " item " << k << ": its submenu did not come on the screen";
                        return;
                    }
                    if (deeper) CloseMenus();
                    AfterChoice(where + " > submenu " + std::to_string(k), c, *window);
                    if ("sub:" + std::to_string(c) == seen.front()) break;
                }
                std::string subFirst;
                WalkMenu(where + " > submenu " + std::to_string(k), window, open, keys + "Return | ", depth + 1,
                         chosen, later, &subFirst);
                id = "sub:" + subFirst;
            } else {
                // Nothing chosen: whatever menus the keys left up (a submenu
                // with no item enabled stays up under a Return) are closed,
                // lest they take the keys and clicks meant for what comes next.
                CloseMenus();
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
        ExpectOutcome(where, command);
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
            WalkAndClose(opens.kind, opened, opens.rowX, opens.rowY);
            nested_ = false;
        }
        CloseOthers(held_, where);
        CheckAnswers(where);
    }

    // What a command brings: the titles of the windows that came since it
    // was chosen, and the captions of the boxes it asked for ("box " before
    // each).
    std::vector<std::string> Came() {
        std::vector<std::string> came;
        for (const std::string& w : VisibleWindows())
            if (!std::binary_search(held_.begin(), held_.end(), w) && NameOf(w) != "Pop-up menu") came.push_back(NameOf(w));
        const std::vector<std::string> captions = BoxCaptions();
        for (size_t i = boxesAnswered_; i < captions.size(); ++i) came.push_back("box " + captions[i]);
        return came;
    }

    // The command's outcome, against the table of the kind of window it was
    // chosen in: the window or box it must bring is there (a window may come
    // a while after the rest came to rest).
    void ExpectOutcome(const std::string& where, long command) {
        const Outcome* want = nullptr;
        for (const KindOutcomes& k : kOutcomes)
            if (where.rfind(std::string(k.kind) + " ", 0) == 0)
                for (const Outcome& o : k.outcomes)
                    if (o.command == command) want = &o;
        std::vector<std::string> came = Came();
        auto shown = [&] {
            for (const std::string& c : came)
                if (want && c.rfind(want->shows, 0) == 0) return true;
            return false;
        };
        if (want && !shown()) WaitUntil([&] {
            came = Came();
            return shown();
        }, 10000);
        std::string list;
        for (const std::string& c : came) list += " \"" + c + "\"";
        std::printf("outcome %s %ld:%s\n", where.c_str(), command, list.c_str());
        if (want) {
            EXPECT_TRUE(shown()) << where << ": command " << command << " brought no \"" << want->shows
                                 << "\"; it brought" << list;
            for (const KindOutcomes& k : kOutcomes)
                if (where.rfind(std::string(k.kind) + " ", 0) == 0)
                    outcomesSeen_.insert(std::string(k.kind) + " " + std::to_string(command));
        }
    }

    // What the commands of each kind of folder window bring: a window
    // titled so (the beginning of its title), or a box ("box " and its
    // caption). The commands that open windows or change rows are listed;
    // the others are walked for their answers alone.
    struct Outcome {
        long command;
        const char* shows;
    };
    struct KindOutcomes {
        const char* kind;  // as the walk names the window
        std::vector<Outcome> outcomes;
    };
    static inline const KindOutcomes kOutcomes[] = {
        {"Desktop",
         {{2, "New Message"}, {9, "Print"}, {128, "New Document"}, {140, "New Folder"}, {714, "New Presentation"},
          {143, "Properties of "}, {144, "Delete Selected"}, {161, "Browse for Folder"}, {391, "Browse for Folder"},
          {162, "Directory"}, {174, "Who's Online"}, {191, "Connections List"}, {200, "List Directory"},
          {202, "User"}, {205, "Give Alias"}, {212, "Session Monitor: "}, {221, "Gateway Route"},
          {222, "Remote Name"}, {276, "URL Information"}, {397, "URL Information"}, {338, "Address Book"},
          {376, "Meeting"}, {358, "To Do"}, {375, "Voice Greeting"}}},
        {"Announcements",
         {{2, "New Message"}, {9, "Print"}, {143, "Properties of "}, {144, "Delete Selected"}, {145, "Find"},
          {153, "Re: "}, {156, "Re: "}, {157, "Re: "}, {158, "Re: "}, {351, "Re: "}, {163, "History: "},
          {199, "Summary of Announcements"}, {161, "Save File"}, {391, "Save File"}, {276, "URL Information"},
          {397, "URL Information"}, {338, "Address Book"}, {376, "Meeting"}, {358, "To Do"},
          {375, "Voice Greeting"}}},
        {"Mailbox",
         {{2, "New Message"}, {9, "Print"}, {143, "Properties of "}, {144, "Delete Selected"}, {145, "Find"},
          {153, "Re: "}, {156, "Re: "}, {157, "Re: "}, {158, "Re: "}, {351, "Re: "}, {163, "History: "},
          {199, "Summary of Mailbox"}, {161, "Save File"}, {391, "Save File"}, {276, "URL Information"},
          {397, "URL Information"}, {338, "Address Book"}, {376, "Meeting"}, {358, "To Do"},
          {375, "Voice Greeting"}}},
        // A folder the user may put items in: every kind of new item opens
        // its window, uploads ask for their files.
        {"Projects",
         {{2, "New Message"}, {9, "Print"}, {144, "Delete Selected"}, {153, "Re: "}, {154, "Fwd: "},
          {163, "History: "}, {199, "Summary of Projects"}, {161, "Save File"}, {391, "Save File"},
          {160, "Upload File"}, {392, "Upload File"}, {128, "New Document"}, {714, "New Presentation"},
          {140, "New Folder"}, {171, "New Conference"}, {383, "New Group Calendar"},
          {384, "New Resource Calendar"}, {385, "New Location Calendar"}, {233, "New Chat"}, {5, "Save As"},
          {134, "Print Layout"}, {149, "Preferences"}, {148, "Change Password"}, {393, "Import Address Book"},
          {399, "Import QVML"}, {276, "URL Information"}, {397, "URL Information"}, {338, "Address Book"},
          {376, "Meeting"}, {358, "To Do"}, {375, "Voice Greeting"}}},
        // A calendar: its events reply and forward like messages; printing
        // from the row's menu asks for the layout.
        {"Team Calendar",
         {{2, "New Message"}, {168, "New Message"}, {9, "Print"}, {144, "Delete Selected"}, {153, "Re: "},
          {156, "Re: "}, {157, "Re: "}, {158, "Re: "}, {351, "Re: "}, {154, "Fwd: "}, {163, "History: "},
          {199, "Summary of Team Calendar"}, {161, "Save File"}, {391, "Save File"}, {160, "Upload File"},
          {392, "Upload File"}, {128, "New Document"}, {714, "New Presentation"}, {140, "New Folder"},
          {233, "New Chat"}, {5, "Save As"}, {134, "Print Layout"}, {149, "Preferences"},
          {148, "Change Password"}, {393, "Import Address Book"}, {399, "Import QVML"}, {276, "URL Information"},
          {397, "URL Information"}, {338, "Address Book"}, {376, "Meeting"}, {358, "To Do"},
          {375, "Voice Greeting"}}},
    };

    // Every command the table lists for the kind of window walked was
    // chosen, and brought what it must.
    void ExpectOutcomesSeen(const std::string& kind) {
        for (const KindOutcomes& k : kOutcomes) {
            if (kind != k.kind) continue;
            for (const Outcome& o : k.outcomes)
                EXPECT_TRUE(outcomesSeen_.count(kind + " " + std::to_string(o.command)))
                    << kind << ": command " << o.command << " (\"" << o.shows << "\") was never chosen";
        }
    }

    // The commands that open a kind of folder window the rows of the
    // desktop do not: View > Explore, Administration > List Users, File >
    // Address Book, and Window > Directory... and Who's Online.
    struct Opens {
        long command;
        const char* kind;
        int rowX, rowY;  // where its rows are right-clicked, from its top left
    };
    static constexpr Opens kOpensAWindow[] = {{198, "Explorer", kTreeRootX, kTreeRootY},
                                              {200, "User directory list", 120, kDirectoryListRowY},
                                              {338, "Address book", 120, kListFirstRowY},
                                              {162, "Directory", 120, kFolderRowY},
                                              {174, "Who's Online", 120, kListFirstRowY}};

    // Walks the menu bar of `window` and the pop-up menu of the row at `row`
    // (a point inside the window, from its top left). The commands chosen.
    std::vector<Choice> WalkWindow(const std::string& name, std::string* window, int rowX, int rowY,
                                   const std::vector<std::pair<char, int>>& menus,
                                   std::map<int, std::string>* later) {
        std::vector<Choice> chosen;
        Hold(*window);
        // Its menus are read from the screen: a window that stands left of or
        // above the screen (where the stored layout put it, or where it went
        // since) is moved onto it before each menu is opened,
        // so that the menus it drops are whole and its rows are where the
        // walk clicks.
        // A zoomed window's frame stands its width off the screen (-4,-4);
        // its menus drop on the screen, and it is left where it is.
        auto onScreen = [&] {
            const Geometry g = PlaceOf(*window);
            if (g.x >= -4 && g.y >= -4) return;
            std::printf("%s at %d,%d: moved onto the screen\n", name.c_str(), g.x, g.y);
            Xdo("windowmove --sync " + *window + " " + std::to_string(std::max(g.x, 8)) + " " +
                std::to_string(std::max(g.y, 8)));
            WaitUntil([&] {
                const Geometry now = PlaceOf(*window);
                return now.x >= 0 && now.y >= 0;
            }, 3000);
        };
        // The row pop-up menu first, while the rows are where the window
        // opened them: the View menu's commands change the view after.
        auto popup = [&] {
            onScreen();
            Focus(*window);
            const Geometry g = PlaceOf(*window);
            Xdo("mousemove " + Pt(g.x + rowX + Beside(&rowClicks_), g.y + rowY) + " click 1 click 3");
            // The Down that makes the first item hot is typed once the menu
            // shows, and looked for: a key can be lost while the menu's window
            // takes the keyboard. Without a hot item the menu is opened anew.
            for (int round = 0; round < 3; ++round) {
                if (!WaitForMenu()) return;
                Xdo("key Down");
                if (WaitUntil(HotShown, 5000)) return;
                CloseMenus();
                Focus(*window);
                Xdo("mousemove " + Pt(g.x + rowX + Beside(&rowClicks_), g.y + rowY) + " click 1 click 3");
            }
        };
        WalkMenu(name + " row pop-up", window, popup, "", 0, &chosen, later, nullptr);
        for (const auto& [key, list] : menus) {
            auto open = [&, key = key] {
                onScreen();
                Focus(*window);
                Xdo(std::string("key alt+") + key);
                WaitForMenu();
            };
            const std::string where = name + " menu alt+" + std::string(1, key);
            if (list != 0 && WalkReadMenu(where, window, open, list, &chosen, later)) continue;
            // Only the File menu holds what ends the walk (Close, Disconnect,
            // Exit): it is never walked by guess.
            if (list == text_.BarList(412)) {
                ADD_FAILURE() << where << ": the File menu could not be read; not walked";
                continue;
            }
            WalkMenu(where, window, open, "", 0, &chosen, later, nullptr);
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
    std::vector<std::pair<char, int>> FolderMenus() const {
        std::vector<std::pair<char, int>> menus;
        for (int title : {412, 413, 422}) menus.emplace_back(text_.Mnemonic(title), text_.BarList(title));
        return menus;
    }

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
        ExpectOutcomesSeen(name);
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
            << name << " stayed after Close (ctrl+F4 " << (closed ? "was" : "was not") << " taken); on the screen:"
            << Shown();
        Release(window);
        CloseOthers(held_, name + " Close");
    }

    // The windows on the screen, each with its title and place.
    static std::string Shown() {
        std::string out;
        for (const std::string& w : VisibleWindows()) {
            const Geometry g = PlaceOf(w);
            out += "\n  " + w + " \"" + NameOf(w) + "\" at " + std::to_string(g.x) + "," + std::to_string(g.y) + " " +
                   std::to_string(g.w) + "x" + std::to_string(g.h);
        }
        return out;
    }

    // Walks the desktop's whole menu bar and its row pop-up menu, then ends
    // the program by Disconnect and Exit, which must end it cleanly.
    void WalkDesktopAndExit() {
        std::map<int, std::string> later;
        reopen_ = nullptr;
        const std::vector<Choice> chosen = WalkWindow("Desktop", &desktop_, 120, kListFirstRowY, text_.BarKeys(), &later);
        for (const Choice& c : chosen) std::printf("%s: %ld\n", c.where.c_str(), c.command);
        for (const std::string& b : boxes_) std::printf("box: %s\n", b.c_str());
        ExpectOutcomesSeen("Desktop");
        // Disconnect, then Exit: the program ends by itself, cleanly.
        ASSERT_TRUE(later.count(kCmdDisconnect)) << "no Disconnect on the desktop's File menu";
        ASSERT_TRUE(later.count(kCmdExit)) << "no Exit on the desktop's File menu";
        auto file = [&] {
            Focus(desktop_);
            Xdo(std::string("key alt+") + text_.Mnemonic(412));
            WaitForMenu();
        };
        bool submenu = false;
        const int fileList = text_.BarList(412);
        const std::vector<std::string> entries = text_.List(fileList);
        ASSERT_EQ(ChooseOnce(file, "", &submenu, &entries, EntryOf(fileList, kCmdDisconnect)), kCmdDisconnect);
        AfterChoice("Desktop Disconnect", kCmdDisconnect);
        // Disconnect closed the desktop: the File menu is then the program's
        // own, with fewer items than the description. Exit is the last item
        // of that menu: Up from its first item, round to the last, is Exit.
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
    // The window kinds and commands whose outcome was checked.
    std::set<std::string> outcomesSeen_;
    std::set<std::string> walked_;
    // Opens the window being walked again (none for the desktop and the
    // windows a command opens).
    std::function<std::string()> reopen_;
    std::vector<std::string> boxes_;
    // The program's message boxes the walk has seen go.
    size_t boxesAnswered_ = 0;
    size_t logSeen_ = 0, errSeen_ = 0, peerSeen_ = 0;
};

// The walks CI runs, each a ctest entry of its own so that they run side by
// side: a conference, a mailbox and a calendar from the desktop's rows, and
// the desktop's menu bar and row pop-up menu, which ends with Disconnect and
// Exit. Windows that their commands open are closed again, not walked.
class DisplayConferenceWalk : public FolderWalkFixture {};
TEST_F(DisplayConferenceWalk, EveryEnabledItemOfAConferenceIsCarriedOut) {
    walkOpened_ = false;
    WalkAndClose("Announcements", OpenRow("Announcements"), 120, kFolderRowY,
                 [this] { return OpenRow("Announcements"); });
}

class DisplayMailboxWalk : public FolderWalkFixture {};
TEST_F(DisplayMailboxWalk, EveryEnabledItemOfAMailboxIsCarriedOut) {
    walkOpened_ = false;
    WalkAndClose("Mailbox", OpenRow("Mailbox"), 120, kFolderRowY, [this] { return OpenRow("Mailbox"); });
}

class DisplayCalendarWalk : public FolderWalkFixture {};
TEST_F(DisplayCalendarWalk, EveryEnabledItemOfACalendarIsCarriedOut) {
    walkOpened_ = false;
    WalkAndClose("Team Calendar", OpenRow("Team Calendar"), 120, kFolderRowY,
                 [this] { return OpenRow("Team Calendar"); });
}

class DisplayDesktopWalk : public FolderWalkFixture {};
TEST_F(DisplayDesktopWalk, EveryEnabledItemOfTheDesktopIsCarriedOutAndExitEndsTheProgram) {
    walkOpened_ = false;
    WalkDesktopAndExit();
}

// The longer walks (label long, run when asked for): the other kinds of
// folder window. A folder from the desktop's rows; the explorer that the
// desktop's View > Explore opens; the search results that Find in a
// conference brings, with the explorer and the address book its menus open;
// and the explorer, the user directory list, the address book, the
// directory and Who's Online from the desktop's menus, each walked when its
// command is chosen.
class DisplayFolderLongWalk : public FolderWalkFixture {};
TEST_F(DisplayFolderLongWalk, EveryEnabledItemOfAFolderIsCarriedOut) {
    walkOpened_ = false;
    WalkAndClose("Projects", OpenRow("Projects"), 120, kFolderRowY, [this] { return OpenRow("Projects"); });
}

class DisplaySearchLongWalk : public FolderWalkFixture {};
TEST_F(DisplaySearchLongWalk, EveryEnabledItemOfSearchResultsIsCarriedOut) {
    WalkAndClose("Announcements", OpenRow("Announcements"), 120, kFolderRowY,
                 [this] { return OpenRow("Announcements"); });
    EXPECT_TRUE(walked_.count("Search results")) << "no search results were walked";
}

class DisplayExplorerLongWalk : public FolderWalkFixture {};
TEST_F(DisplayExplorerLongWalk, EveryEnabledItemOfTheExplorerIsCarriedOut) {
    const int list = text_.BarList(422);
    const std::vector<std::string> entries = text_.List(list);
    auto view = [&] {
        Focus(desktop_);
        Xdo(std::string("key alt+") + text_.Mnemonic(422));
        WaitForMenu();
    };
    const std::vector<std::string> before = VisibleWindows();
    bool submenu = false;
    ASSERT_EQ(ChooseOnce(view, "", &submenu, &entries, EntryOf(list, 198)), 198);
    const std::string explorer = NewWindow(before);
    nested_ = true;
    WalkAndClose("Explorer", explorer, kTreeRootX, kTreeRootY);
}

class DisplayDirectoryLongWalk : public FolderWalkFixture {};
TEST_F(DisplayDirectoryLongWalk, EveryEnabledItemOfTheWindowsTheDesktopOpensIsCarriedOut) {
    WalkDesktopAndExit();
    for (const Opens& opens : kOpensAWindow) EXPECT_TRUE(walked_.count(opens.kind)) << opens.kind << " was not walked";
}

}  // namespace
