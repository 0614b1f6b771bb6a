/*
 * Registers URL schemes in the registry and with DDE, and passes URLs between this program, other
 * programs and the desktop. TQRegisterProtocol writes the entries and starts the DDE service; from
 * then on DDECallback receives URLs and settings documents and gives them to gApp through Drop.
 * While a modal box is open they go into gHeld instead, and CarryOutHeld delivers them from a
 * timer. TQUnRegisterProtocols ends the DDE side and drops what is still held, but leaves the
 * registry to TQUnRegisterProtocol. TQOpenURL and TQHandURLToRunningInstance work outward and need
 * no registration first.
 */
#include "framework/exchange/urlprotocol.h"

#include <poll.h>
#include <sys/stat.h>
#include <strings.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "framework/exchange/desktopentry.h"
#include "framework/exchange/urlcheck.h"
#include "framework/windows/app.h"
#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/modaldepth.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/shellopen.h"
#include "platform/textconv.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/cfile.h"

// Nonzero while the DDE service is up. All registered schemes share this one instance and the
// string handles below, which are created with it and freed in TQUnRegisterProtocols.
DWORD gIdInst = 0;
HSZ ghszQVService = nullptr, ghszIEService = nullptr, ghszNSService = nullptr, ghszOpenURLTopic = nullptr,
    ghszOpenTopic = nullptr, ghszRegProtTopic = nullptr, ghszUnRegProtTopic = nullptr;
PFNCALLBACK glpDdeProc = nullptr;
// The registered schemes, newest first. The list owns its entries, and each keeps the item string
// needed to announce its removal later.
TAGRegItem* gpRegItem = nullptr;
// The conversations other programs have open with this one: added when a connection is confirmed,
// removed when the other side disconnects, and closed in TQUnRegisterProtocols if still open then.
TAGConv* gpConv = nullptr;

namespace {

constexpr char kNetscapeProtocols[] = "Software\\Netscape\\Netscape Navigator\\Automation Protocols";
constexpr char kAutomationProgID[] = "Quenvar.Protocol.1";
constexpr DWORD kRequestTimeout = 1000;
// Set only around the hand-over of a URL that came by XTYP_REQUEST. The application reads it
// through TQURLHandedInByRequest while it handles the drop; afterwards it is false again.
bool gHandingInByRequest = false;
// Set together with the flag above when the request ended in " withdraw", so that the application
// can tell a withdrawal from a new URL with the same text.
bool gWithdrawing = false;

// A null subKey writes to the key itself, and a null valueName writes the key's default value. The
// size includes the final NUL, as REG_SZ data does.
LONG SetString(HKEY key, const char* subKey, const char* valueName, const std::string& data) {
    HKEY k = nullptr;
    LONG rc = subKey ? RegCreateKeyA(key, subKey, &k) : ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    HKEY target = subKey ? k : key;
    rc = RegSetValueExA(target, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>(data.size() + 1));
    // Only a key opened here is closed; the caller's key stays open for its next entries.
    if (k) RegCloseKey(k);
    return rc;
}

// Writes the command entries shared by a scheme and the settings-document class.
LONG WriteOpenCommand(HKEY key, const std::string& quotedExe, const char* topic) {
    // The command carries no argument: the shell starts the program and sends the URL or path by
    // DDE, putting it in place of "%1". The topic decides which branch of DDECallback receives it.
    const struct {
        const char* sub;
        std::string data;
    } rows[] = {
        {"shell\\open\\command", quotedExe},
        {"shell\\open\\ddeexec", "%1"},
        {"shell\\open\\ddeexec\\Application", "QUENVAR"},
        {"shell\\open\\ddeexec\\Topic", topic},
        {"shell\\open\\ddeexec\\ifexec", "%1"},
    };
    for (const auto& r : rows)
        if (LONG rc = SetString(key, r.sub, nullptr, r.data); rc != ERROR_SUCCESS) return rc;
    return ERROR_SUCCESS;
}

std::string Query(HSZ hsz) {
    char buf[1024];
    DWORD n = DdeQueryStringA(gIdInst, hsz, buf, sizeof buf, CP_WINANSI);
    return std::string(buf, n);
}

// Without an application the answer is -1, which callers treat like a refusal.
long Drop(long type, void* data, long length) { return gApp ? gApp->DropData(type, data, length, 0, 0) : -1; }

// A URL handed in: checked first, then logged (after `said`) without its
// private parts, and given to the application. The application's answer: 0
// taken, kURLKeptWaiting kept to be asked about again, else refused.
long HandURLToAppFor(const std::string& url, const char* said) {
    // The check comes before anything else, so a refused URL reaches the application on neither
    // road, direct or held.
    if (!TQURLMayBeHandedIn(url)) {
        TQprintf("Refused URL %s\n", TQRedactURL(url).c_str());
        return -1;
    }
    if (url.size() >= 256)
        TQprintf("%s was very long.\n", said);
    else
        TQprintf("%s is %s\n", said, TQRedactURL(url).c_str());
    // DropData takes a pointer to writable data, so it gets a copy and the caller's string stays
    // const.
    std::string copy = url;
    return Drop(15, copy.data(), static_cast<long>(copy.size()));
}

bool HandURLToApp(const std::string& url, const char* said) { return HandURLToAppFor(url, said) == 0; }

// ---------------------------------------------------------------------------
// Hand-overs while a modal box is up
//
// A URL or document handed over while a message box or modal dialog waits for
// the user is answered at once (taken) and carried out once no modal box is
// left: the caller is never kept waiting, and nothing starts in the middle of
// an unanswered question. A timer looks every kHeldLookMs whether the boxes are
// gone.

struct HeldHandOver {
    bool document = false;   // the "open" topic: a settings document
    bool byRequest = false;  // handed in by XTYP_REQUEST (the mail shim's road)
    std::string text;
};

// Bounds the queue, so a program that keeps sending while a box stays open cannot make it grow
// without end; the 65th hand-over is refused.
constexpr size_t kMaxHeld = 64;
constexpr long kHeldLookMs = 100;
std::vector<HeldHandOver> gHeld;
// Created at the first hand-over held and kept for later ones; only TQUnRegisterProtocols closes
// it.
int gHeldTimer = -1;
// Above 0 only while the timer is being watched; Hold uses it to see whether the looking must be
// started again.
int gHeldPollId = 0;

CFile* SettingsFileFor(const std::string& path);

// Opens a settings document named by another program; true when it was taken.
bool OpenDocumentFor(const std::string& path) {
    TQprintf("XTYP_EXECUTE: open - The settings file is %s\n", TQEscapeForLog(path).c_str());
    CFile* file = SettingsFileFor(path);
    if (!file) return false;
    // An answer of 0 means the application has taken the file object over. With any other answer
    // it still belongs to this function and is disposed of here.
    if (Drop(1, file, 4) != 0) {
        file->Dispose();
        return false;
    }
    return true;
}

// Stops the looking but keeps the descriptor open. Setting the id to 0 lets the next Hold start it
// again; calling this when nothing runs does no harm.
void StopHeldTimer() {
    if (gHeldPollId > 0) QvRemovePollDescriptor(gHeldPollId);
    gHeldPollId = 0;
    if (gHeldTimer >= 0) {
        // A timer set to all zero times is disarmed.
        itimerspec off{};
        timerfd_settime(gHeldTimer, 0, &off, nullptr);
    }
}

void CarryOutHeld(int fd, short, void*) {
    // Reading the count clears the descriptor's readiness; otherwise the poll would report the
    // same expiration again at once.
    uint64_t expirations = 0;
    (void)!read(fd, &expirations, sizeof expirations);
    // A box is still open. The timer repeats, so the next look comes by itself.
    if (QvModalDepth() > 0) return;
    // Must come before the loop: delivering an entry can open a box and lead to a new Hold, which
    // then starts the timer afresh. Stopped after the loop, that new entry would wait with no
    // timer.
    StopHeldTimer();
    // Hand-overs that come while these are carried out wait for the next turn.
    std::vector<HeldHandOver> held;
    // The loop runs over a local list, so a Hold during a delivery can add to gHeld without
    // disturbing the iteration.
    held.swap(gHeld);
    for (const HeldHandOver& h : held) {
        if (h.document) {
            OpenDocumentFor(h.text);
        } else {
            // Restores how the URL arrived, so the application sees the same answer from
            // TQURLHandedInByRequest as it would have without the delay.
            gHandingInByRequest = h.byRequest;
            HandURLToApp(h.text, "Held WWW_OpenURL - The URL");
            gHandingInByRequest = false;
        }
    }
}

// Queues a hand-over while a modal box is up; false when it cannot be queued.
bool Hold(HeldHandOver h) {
    if (gHeld.size() >= kMaxHeld) {
        TQprintf("Hand-over refused: too many wait for a box to close\n");
        return false;
    }
    if (gHeldTimer < 0) gHeldTimer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    if (gHeldTimer < 0) return false;
    // The first entry starts the looking; later ones join the timer already running.
    if (gHeldPollId <= 0) {
        itimerspec look{};
        // 100 ms gives 100,000,000 ns. tv_nsec must stay below 1,000,000,000, so a kHeldLookMs of
        // 1000 or more would have to use tv_sec as well.
        look.it_value.tv_nsec = kHeldLookMs * 1000000;
        look.it_interval.tv_nsec = kHeldLookMs * 1000000;
        if (timerfd_settime(gHeldTimer, 0, &look, nullptr) != 0) return false;
        gHeldPollId = QvAddPollDescriptor(gHeldTimer, POLLIN, CarryOutHeld, nullptr);
        if (gHeldPollId <= 0) return false;
    }
    TQprintf("Hand-over held until the open box is closed\n");
    // Queued only once the timer is known to run, so an entry the caller was told is taken has
    // something to carry it out.
    gHeld.push_back(std::move(h));
    return true;
}

// A settings document named by another program: only an existing regular file,
// by its canonical path, becomes a file object.
CFile* SettingsFileFor(const std::string& path) {
    std::string native;
    if (path.empty() || !QvPathToNative(path.c_str(), native)) return nullptr;
    char resolved[PATH_MAX];
    // Resolves symbolic links and "..", and fails for a path that does not exist. The type test
    // below therefore looks at the real target.
    if (!realpath(native.c_str(), resolved)) return nullptr;
    struct stat st{};
    // Folders, pipes and devices are turned away here, before a file object is made.
    if (stat(resolved, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    std::string winPath;
    if (!QvPathFromNative(resolved, winPath)) return nullptr;
    // From here the object must be disposed of on failure; on success it passes to the caller.
    CFile* file = NewDiskFile();
    if (!file) return nullptr;
    if (file->IByPath(winPath.c_str()) != 0) {
        file->Dispose();
        return nullptr;
    }
    return file;
}

HDDEDATA ExecuteAnswer(bool accepted) { return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(accepted ? DDE_FACK : 0)); }

int Announce(HSZ service, HSZ topic, HSZ item) {
    // The string handles are null when DDE did not start; then there is nobody to announce to.
    if (!gIdInst || !service || !topic || !item) return -1;
    HCONV conv = DdeConnect(gIdInst, service, topic, nullptr);
    if (!conv) return -1;
    // The announcement is the request itself. Only whether an answer comes within kRequestTimeout
    // counts; its contents are freed unread. A browser that is not running fails earlier, at the
    // connection.
    HDDEDATA d = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, kRequestTimeout, nullptr);
    DdeDisconnect(conv);
    if (!d) return -1;
    DdeFreeDataHandle(d);
    return 0;
}

}  // namespace

// The registry holds Windows-style paths, so the native program path is converted. If that fails,
// the path is put together from the program's folder, a name from the string list and ".exe".
std::string TQProgramPathForRegistry() {
    std::string win;
    std::string exe = QvProgramPath();
    if (!exe.empty() && QvPathFromNative(exe, win)) return win;
    std::string folder;
    QvWinFolder(QvProgramFolder(), folder);
    char base[256];
    if (!TQGetIndString(base, kProgramStringList, 2)) base[0] = 0;
    return folder + "\\" + base + ".exe";
}

namespace {

int WriteSchemeEntries(const char* scheme) {
    std::string exe = TQProgramPathForRegistry();
    std::string quoted = "\"" + exe + "\"";
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, scheme, &key) != ERROR_SUCCESS) return -1;
    static const BYTE kEditFlags[4] = {0x02, 0x00, 0x01, 0x00};
    // The chain stops at the first entry that cannot be written. These belong to the scheme
    // itself, so a failure here ends the function before the other entries.
    bool ok = SetString(key, nullptr, nullptr, "URL:Quenvar Protocol") == ERROR_SUCCESS &&
              SetString(key, "DefaultIcon", nullptr, exe + ",0") == ERROR_SUCCESS &&
              WriteOpenCommand(key, quoted, "WWW_OpenURL") == ERROR_SUCCESS &&
              RegSetValueExA(key, "EditFlags", 0, REG_BINARY, kEditFlags, 4) == ERROR_SUCCESS &&
              SetString(key, nullptr, "URL Protocol", "") == ERROR_SUCCESS;
    RegCloseKey(key);
    if (!ok) return -1;
    int result = 0;
    HKEY ns = nullptr;
    // Opened, not created: the scheme is listed there only if the key already exists, and its
    // absence is no error.
    if (RegOpenKeyA(HKEY_CURRENT_USER, kNetscapeProtocols, &ns) == ERROR_SUCCESS) {
        if (SetString(ns, nullptr, scheme, kAutomationProgID) != ERROR_SUCCESS) result = -1;
        RegCloseKey(ns);
    }
    HKEY qv = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, ".qv", &qv) == ERROR_SUCCESS) {
        // Ties the file extension to the class written below, whose topic is "open". A document
        // opened that way reaches DDECallback as a path, not as a URL.
        if (SetString(qv, nullptr, nullptr, "QVIC32") != ERROR_SUCCESS) result = -1;
        RegCloseKey(qv);
    }
    HKEY cls = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, "QVIC32", &cls) != ERROR_SUCCESS) return result;
    if (WriteOpenCommand(cls, quoted, "open") != ERROR_SUCCESS) result = -1;
    RegCloseKey(cls);
    return result;
}

}  // namespace

int SetupRegistry(const char* scheme) {
    if (!scheme || !*scheme) return -1;
    // All the entries go to the registry file in one write.
    QvRegistryChangeSet changes;
    int result = WriteSchemeEntries(scheme);
    // The write happens in End, so its failure overrides a good result from the entries.
    return changes.End() == ERROR_SUCCESS ? result : -1;
}

int UnsetRegistry(const char* scheme) {
    if (!scheme || !*scheme) return -1;
    int result = 0;
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, scheme, &key) != ERROR_SUCCESS) return -1;
    // Subkeys stand before their parents, because RegDeleteKeyA on Windows NT does not delete a
    // key that still has subkeys. A new entry must keep to this order.
    static const char* const kSubKeys[] = {
        "shell\\open\\ddeexec\\Application", "shell\\open\\ddeexec\\Topic", "shell\\open\\ddeexec\\ifexec",
        "shell\\open\\command", "shell\\open\\ddeexec", "shell\\open", "shell", "DefaultIcon"};
    for (const char* sub : kSubKeys)
        if (RegDeleteKeyA(key, sub) != ERROR_SUCCESS) result = -1;
    // The null name stands for the key's default value.
    for (const char* value : {static_cast<const char*>(nullptr), "EditFlags", "URL Protocol"})
        if (RegDeleteValueA(key, value) != ERROR_SUCCESS) result = -1;
    RegCloseKey(key);
    // Failures above do not stop the work: as much as possible is removed, and the result tells
    // that something stayed. The ".qv" and "QVIC32" entries are not touched here.
    if (RegDeleteKeyA(HKEY_CLASSES_ROOT, scheme) != ERROR_SUCCESS) result = -1;
    HKEY ns = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, kNetscapeProtocols, &ns) == ERROR_SUCCESS) {
        if (RegDeleteValueA(ns, scheme) != ERROR_SUCCESS) result = -1;
        RegCloseKey(ns);
    }
    return result;
}

int RegProtocolWithDDEService(HSZ service, HSZ item) { return Announce(service, ghszRegProtTopic, item); }

int UnRegProtocolWithDDEService(HSZ service, HSZ item) { return Announce(service, ghszUnRegProtTopic, item); }

int TQRegisterProtocol(const char* scheme) {
    if (!scheme || !*scheme || std::strlen(scheme) > 79) return -1;
    auto* entry = new (std::nothrow) TAGRegItem;
    if (!entry) return -1;
    int err = 0;
    // A registry failure is noted but does not end the function; the DDE service is still set up,
    // so running programs can hand URLs over.
    if (SetupRegistry(scheme) != 0) {
        TQprintf("TQRegisterProtocol can not write in SetupRegistry\n");
        err = -1;
    }
    // An installed program tells the desktop it handles the scheme; a build tree
    // does not (the user asks with "qvclient --register-desktop"). A desktop
    // without the tools is no error.
    if (QvProgramIsInstalled()) TQRegisterDesktopScheme(scheme);
    glpDdeProc = DDECallback;
    // Only the first scheme starts DDE; a second one finds the instance in place and just adds its
    // list entry.
    if (gIdInst == 0) {
        if (DdeInitializeA(&gIdInst, glpDdeProc, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) {
            err = -1;
        } else {
            ghszQVService = DdeCreateStringHandleA(gIdInst, "QUENVAR", CP_WINANSI);
            ghszIEService = DdeCreateStringHandleA(gIdInst, "IEXPLORE", CP_WINANSI);
            ghszNSService = DdeCreateStringHandleA(gIdInst, "NETSCAPE", CP_WINANSI);
            ghszOpenURLTopic = DdeCreateStringHandleA(gIdInst, "WWW_OpenURL", CP_WINANSI);
            ghszOpenTopic = DdeCreateStringHandleA(gIdInst, "open", CP_WINANSI);
            ghszRegProtTopic = DdeCreateStringHandleA(gIdInst, "WWW_RegisterProtocol", CP_WINANSI);
            ghszUnRegProtTopic = DdeCreateStringHandleA(gIdInst, "WWW_UnRegisterProtocol", CP_WINANSI);
            err = DdeNameService(gIdInst, ghszQVService, nullptr, DNS_REGISTER) ? 0 : -1;
        }
    }
    // For the scheme "zov" the item is "QUENVAR","zov" with the quotes included.
    std::string itemText = std::string("\"QUENVAR\",\"") + scheme + "\"";
    entry->hszItem = gIdInst ? DdeCreateStringHandleA(gIdInst, itemText.c_str(), CP_WINANSI) : nullptr;
    std::strncpy(entry->scheme, scheme, sizeof entry->scheme - 1);
    // Linked in before the error return below, so TQUnRegisterProtocols frees the entry after a
    // failure too.
    entry->next = gpRegItem;
    gpRegItem = entry;
    if (err) return err;
    RegProtocolWithDDEService(ghszIEService, entry->hszItem);
    // The result is that of the second announcement alone: -1 when no NETSCAPE service answers,
    // with the registration left in place.
    return RegProtocolWithDDEService(ghszNSService, entry->hszItem);
}

int TQUnRegisterProtocol(const char* scheme) { return UnsetRegistry(scheme) == 0 ? 0 : -1; }

int TQUnRegisterProtocols() {
    while (TAGRegItem* e = gpRegItem) {
        // Unlinked before the announcements, which need the instance and the topic handles; that
        // is why this loop comes before those are freed.
        gpRegItem = e->next;
        UnRegProtocolWithDDEService(ghszIEService, e->hszItem);
        UnRegProtocolWithDDEService(ghszNSService, e->hszItem);
        if (e->hszItem) DdeFreeStringHandle(gIdInst, e->hszItem);
        delete e;
    }
    while (TAGConv* c = gpConv) {
        // Taken off the list before the disconnect, so the XTYP_DISCONNECT branch cannot find this
        // entry and delete it a second time.
        gpConv = c->next;
        DdeDisconnect(c->hConv);
        delete c;
    }
    if (gIdInst) {
        // The name is withdrawn while its string handle is still valid; the handles go next, and
        // the instance they belong to last.
        DdeNameService(gIdInst, ghszQVService, nullptr, DNS_UNREGISTER);
        for (HSZ* h : {&ghszQVService, &ghszIEService, &ghszNSService, &ghszOpenURLTopic, &ghszOpenTopic,
                       &ghszRegProtTopic, &ghszUnRegProtTopic}) {
            if (*h) DdeFreeStringHandle(gIdInst, *h);
            *h = nullptr;
        }
        DdeUninitialize(gIdInst);
    }
    // Lets a later TQRegisterProtocol start DDE again from the beginning.
    gIdInst = 0;
    // Hand-overs still waiting for a box go with the service.
    StopHeldTimer();
    gHeld.clear();
    if (gHeldTimer >= 0) close(gHeldTimer);
    gHeldTimer = -1;
    return 0;
}

// hsz1 is the topic. hsz2 is the service name at a connection and the item at a request.
HDDEDATA DDECallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t, uintptr_t) {
    switch (type) {
    case XTYP_CONNECT:
        // A nonzero answer accepts the conversation. Only the two topics handled below, under this
        // program's service name, get one.
        if ((DdeCmpStringHandles(hsz1, ghszOpenURLTopic) == 0 || DdeCmpStringHandles(hsz1, ghszOpenTopic) == 0) &&
            DdeCmpStringHandles(hsz2, ghszQVService) == 0)
            return reinterpret_cast<HDDEDATA>(1);
        TQprintf("Denied conversation\n");
        return nullptr;
    case XTYP_CONNECT_CONFIRM: {
        auto* c = new (std::nothrow) TAGConv;
        // If the allocation fails the conversation still works; it is merely missing from the list
        // closed at the end.
        if (c) {
            c->hConv = conv;
            c->next = gpConv;
            gpConv = c;
        }
        return nullptr;
    }
    case XTYP_DISCONNECT:
        // Walking over the links instead of the entries lets the first entry be unlinked in the
        // same way as a later one.
        for (TAGConv** p = &gpConv; *p; p = &(*p)->next) {
            if ((*p)->hConv == conv) {
                TAGConv* dead = *p;
                *p = dead->next;
                delete dead;
                break;
            }
        }
        return nullptr;
    case XTYP_REQUEST: {
        if (DdeCmpStringHandles(hsz1, ghszOpenURLTopic) != 0) return nullptr;
        std::string item = Query(hsz2);
        // A longer item is refused, not cut, so the application is not given half a URL. The
        // longest one accepted has 254 characters.
        if (item.size() + 1 > 255) return nullptr;
        // The first character, the opening quote, is skipped, and the next quote ends the URL. The
        // item "mailto:a@b" withdraw, with its quotes, gives mailto:a@b and the rest " withdraw".
        std::string url = item.size() > 1 ? item.substr(1) : "";
        std::string rest;
        if (size_t q = url.find('"'); q != std::string::npos) {
            rest = url.substr(q + 1);
            url.resize(q);
        }
        long result = -1;
        if (QvModalDepth() > 0) {
            // Held until the box closes. A mail text is kept waiting: the mail
            // library asks again (once for each text held) until its message
            // exists, or withdraws it, which takes it out of the queue.
            const bool mail = strncasecmp(url.c_str(), "mailto:", 7) == 0;
            auto same = std::find_if(gHeld.begin(), gHeld.end(),
                                     [&](const HeldHandOver& h) { return h.byRequest && !h.document && h.text == url; });
            // result stays -1 here, so a withdrawal during a box gets no data back, whether or not
            // the text was found.
            if (rest == " withdraw") {
                if (same != gHeld.end()) gHeld.erase(same);
            } else if (same != gHeld.end()) {
                // A text asked about again is already queued; it gets the same answer without a
                // second entry.
                result = mail ? kURLKeptWaiting : 0;
            } else if (TQURLMayBeHandedIn(url) && Hold({false, true, url})) {
                result = mail ? kURLKeptWaiting : 0;
            }
        } else {
            gHandingInByRequest = true;
            // With no box open the application may already have acted on the text, so the
            // withdrawal is passed on to it with this flag set.
            gWithdrawing = rest == " withdraw";
            result = HandURLToAppFor(url, "XTYP_REQUEST: WWW_OpenURL - The URL");
            gHandingInByRequest = false;
            gWithdrawing = false;
        }
        // The first byte of the answer: 1 taken (a message made), 2 kept
        // waiting (the caller asks again).
        if (result != 0 && result != kURLKeptWaiting) return nullptr;
        const BYTE answer[4] = {static_cast<BYTE>(result == kURLKeptWaiting ? 2 : 1), 0, 0, 0};
        return DdeCreateDataHandle(gIdInst, answer, 4, 0, hsz2, CF_TEXT, 0);
    }
    case XTYP_EXECUTE: {
        char text[1024];
        // One byte is kept free, so the NUL below fits even when n is 1023.
        DWORD n = DdeGetData(data, reinterpret_cast<BYTE*>(text), sizeof text - 1, 0);
        text[n] = 0;
        // Senders count the final NUL in the length; cutting at the first one keeps it out of the
        // value, where TQCheckURL would refuse it.
        std::string value(text, strnlen(text, n));
        const bool held = QvModalDepth() > 0;
        if (DdeCmpStringHandles(hsz1, ghszOpenURLTopic) == 0) {
            // The URL is checked before it is queued, because this answer is the only one the
            // sender gets; the later delivery cannot report back.
            if (held) return ExecuteAnswer(TQURLMayBeHandedIn(value) && Hold({false, false, value}));
            return ExecuteAnswer(HandURLToApp(value, "XTYP_EXECUTE: WWW_OpenURL - The URL"));
        }
        if (DdeCmpStringHandles(hsz1, ghszOpenTopic) == 0)
            return ExecuteAnswer(held ? !value.empty() && Hold({true, false, value}) : OpenDocumentFor(value));
        return nullptr;
    }
    default:
        return nullptr;
    }
}

bool TQURLHandedInByRequest() { return gHandingInByRequest; }
bool TQURLHandedInToWithdraw() { return gWithdrawing; }

int TQOpenURL(const char* url, std::string* why) {
    // The desktop's mail handler gets the address and the plain header fields
    // only: a field naming a file to attach or delete is never passed on.
    std::string text = TQMailtoForOtherProgram(url ? url : "");
    std::string utf8;
    // The filtered text is what gets checked, converted and opened; the argument is not used
    // again.
    if (!TQURLMayBeOpened(text) || !QvToUtf8Checked(text, utf8)) {
        TQprintf("Refused URL %s\n", TQRedactURL(text).c_str());
        if (why) *why = "This kind of address is not opened by the program.";
        return kURLLaunchError;
    }
    if (text.size() >= 256)
        TQprintf("TQOpenURL, 32bit registry\n");
    else
        TQprintf("TQOpenURL, 32bit registry: %s\n", TQRedactURL(text).c_str());
    return QvOpenUrlWithDesktop(utf8, why) ? 0 : kURLLaunchError;
}

// Answers 1 when the running program took the URL, 0 when none was found or there is no URL, and
// -1 when one was found but refused or did not answer.
int TQHandURLToRunningInstance(const char* url) {
    if (!url || !*url) return 0;
    DWORD inst = 0;
    // A client-only instance of its own, without a callback, so gIdInst and the service are left
    // alone.
    if (DdeInitializeA(&inst, nullptr, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 0;
    HSZ service = DdeCreateStringHandleA(inst, "QUENVAR", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(inst, "WWW_OpenURL", CP_WINANSI);
    int result = 0;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool late = false;
    if (HCONV conv = DdeConnect(inst, service, topic, nullptr)) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // From 5.9 s to 7.1 s gives 2 * 1000 + (-800) = 1200 ms; the negative nanosecond part
        // corrects the whole seconds.
        const long spent = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        DWORD flags = 0;
        // Connecting and sending share one limit of kHandOverWaitMs. At least 1 ms is left, since
        // a negative rest would turn into a huge DWORD.
        HDDEDATA ok = DdeClientTransaction(reinterpret_cast<const BYTE*>(url), static_cast<DWORD>(std::strlen(url) + 1),
                                           conv, nullptr, CF_TEXT, XTYP_EXECUTE,
                                           static_cast<DWORD>(std::max(kHandOverWaitMs - spent, 1L)), &flags);
        result = ok ? 1 : -1;
        // The error is read before the disconnect, which could replace it. A refusal also gives
        // -1, but only a timeout prints the message.
        late = !ok && DdeGetLastError(inst) == DMLERR_REQUEST_TIMEOUT;
        DdeDisconnect(conv);
    } else if (DdeGetLastError(inst) == DMLERR_REQUEST_TIMEOUT) {
        // It runs but does not answer: a second instance must not start instead.
        result = -1;
        late = true;
    }
    if (late)
        std::fprintf(stderr, "The running program did not answer within %ld seconds; the URL was not handed over.\n",
                     kHandOverWaitMs / 1000);
    // Also releases the two string handles, which belong to this instance.
    DdeUninitialize(inst);
    return result;
}
