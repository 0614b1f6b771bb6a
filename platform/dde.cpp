/*
 * Carries DDE conversations between programs of one user over Unix-domain stream sockets, with
 * both the serving and the asking side here. A program gets an instance first; DdeNameService then
 * opens listeners, and an accepted connection becomes a conversation whose frames travel from
 * ConvReady through ServeFrame to the instance's callback and back through a queue. A client
 * connects, sends one frame and waits in AwaitFrame, which also runs the program's own descriptors
 * so that it can talk to itself. Handles are plain pointers kept in global or per-instance sets,
 * and membership in the set decides whether a handle is still alive. Callbacks may end
 * conversations, so code that goes on after one has to look there again.
 */
#include "platform/dde.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/peercred.h"
#include "platform/usersocket.h"
#include "platform/textconv.h"

// What an HSZ points to. MakeString allocates a new one on each call, so two handles for the same
// text differ as pointers and have to be compared with DdeCmpStringHandles.
struct HSZ__ {
    std::string text;
};
// What an HDDEDATA points to, as long as the pointer is in gData. Some calls also return the value
// 1 as a bare yes; that is no object and must not be dereferenced.
struct HDDEDATA__ {
    std::vector<BYTE> bytes;
    UINT format = 0;
};

namespace {

// The first byte of a frame body. An answer carries the kind of its question with the top bit set:
// 2 is answered by 0x82.
constexpr BYTE kConnect = 1, kRequest = 2, kExecute = 3;
constexpr BYTE kConnectAnswer = 0x81, kRequestAnswer = 0x82, kExecuteAnswer = 0x83;

struct Instance;

// One conversation: a connected socket, on the server or on the client side.
struct Conv {
    // Receives the lastError of client transactions, owns the name strings below and supplies the
    // callback.
    Instance* owner = nullptr;
    int fd = -1;
    // Above 0 while registered; Watch and EndConv rely on that to know whether there is a
    // registration to remove.
    int pollId = 0;        // server side: registered with the main loop
    short events = 0;      // server side: what the main loop watches for
    bool server = false;
    bool confirmed = false;  // server side: the callback accepted the connect
    HSZ service = nullptr;   // server side: names made for the callback
    HSZ topic = nullptr;
    // Bytes received but not yet taken as a frame; may hold part of one frame or several.
    std::vector<BYTE> in;
    std::vector<BYTE> out;  // server side: answers the peer has not taken yet
};

// One listening socket of a service. A service can have two in the same instance, one for each
// folder its socket file is put in, and both carry the same name.
struct Listener {
    std::string service;
    std::string path;
    int fd = -1;
    // 0 while the listener rests; timerPollId is then the one above 0.
    int pollId = 0;
    int timerFd = -1;  // wakes a listener that paused at the descriptor limit
    int timerPollId = 0;
    Instance* owner = nullptr;
};

// How long a listener rests when no descriptor is left for a new conversation:
// the pending connection stays queued, and the loop does not spin on it.
constexpr long kListenerRestMs = 200;

// One DdeInitializeA registration. It owns its listeners and strings; its conversations only point
// back to it, so they have to be ended before it goes.
struct Instance {
    DWORD id = 0;
    PFNCALLBACK callback = nullptr;
    UINT lastError = DMLERR_NO_ERROR;
    std::vector<std::unique_ptr<Listener>> listeners;
    // Owns the string handles; a handle absent from this set is refused or ignored instead of
    // being read or deleted.
    std::set<HSZ> strings;
};

std::map<DWORD, std::unique_ptr<Instance>> gInstances;
// The live conversations, which are owned through this set: EndConv takes one out and deletes it.
// Poll callbacks hold raw pointers and check here before they touch them.
std::set<Conv*> gConvs;
// Data handles are not tied to an instance; they stay until DdeFreeDataHandle, even past
// DdeUninitialize.
std::set<HDDEDATA> gData;
// Starts at 1 because DdeInitializeA takes an id of 0 to mean that a new instance is wanted.
DWORD gNextInstance = 1;
QvDdePeerUidFn gPeerUid = nullptr;

Instance* Find(DWORD id) {
    auto it = gInstances.find(id);
    return it == gInstances.end() ? nullptr : it->second.get();
}

// Turns a caller's handle into a conversation by looking its address up, without reading through
// it, so a handle already ended gives null.
Conv* LiveConv(HCONV h) {
    auto* c = reinterpret_cast<Conv*>(h);
    return gConvs.count(c) ? c : nullptr;
}

// Compares the peer's user with this process's effective user. A peer whose user cannot be found
// out counts as foreign.
bool PeerIsOwnUser(int fd) {
    uid_t uid = 0;
    bool known = gPeerUid ? gPeerUid(fd, &uid) : QvSocketPeerUid(fd, &uid);
    return known && uid == geteuid();
}

// Accepts 1 to 64 ASCII letters, digits, dots, underscores and hyphens. The name becomes part of a
// file name, so a slash, as in "a/b", has to be refused or the path would lead into another
// folder.
bool ValidServiceName(const char* s) {
    if (!s || !*s || std::strlen(s) > 64) return false;
    for (const char* p = s; *p; ++p) {
        char c = *p;
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// Fills in a socket address. A path must leave room for its terminating zero, so one exactly as
// long as sun_path is refused, as is an empty one.
bool Address(const std::string& path, sockaddr_un* a) {
    *a = sockaddr_un{};
    a->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Numbers go low byte first whatever the machine's own order: 0x1234 becomes 34 12. Bits above the
// sixteenth are dropped, so callers check lengths beforehand.
void PutU16(std::vector<BYTE>& v, uint32_t x) {
    v.push_back(static_cast<BYTE>(x));
    v.push_back(static_cast<BYTE>(x >> 8));
}
void PutU32(std::vector<BYTE>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}
uint32_t GetU16(const BYTE* p) { return p[0] | (p[1] << 8); }
uint32_t GetU32(const BYTE* p) {
    // The top byte is widened to unsigned before the shift, since 0x80 or more shifted by 24 does
    // not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Frames a body and writes it whole (the socket is blocking with a send time-out).
bool SendFrame(int fd, const std::vector<BYTE>& body) {
    if (body.size() > kDdeMaxFrame) return false;
    std::vector<BYTE> frame;
    // The length counts the body without these four bytes: the two-byte body 81 01 goes out as 02
    // 00 00 00 81 01.
    PutU32(frame, static_cast<uint32_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return here; without it SIGPIPE would by
        // default end the program.
        ssize_t n = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// The server side's sending: answers are queued and sent as far as the peer
// takes them, never waiting for it; while some are queued the conversation is
// not read, so one peer that never reads holds up nobody but itself.
bool Flush(Conv* c) {
    size_t done = 0;
    while (done < c->out.size()) {
        ssize_t n = send(c->fd, c->out.data() + done, c->out.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        // A full socket buffer is no failure. The unsent rest stays queued, true is returned, and
        // Watch then waits for room.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    c->out.erase(c->out.begin(), c->out.begin() + static_cast<long>(done));
    return true;
}

// Appends a framed answer behind those still queued, which keeps their order, and sends what it
// can at once. True means queued, not necessarily delivered.
bool Answer(Conv* c, const std::vector<BYTE>& body) {
    if (body.size() > kDdeMaxFrame) return false;
    PutU32(c->out, static_cast<uint32_t>(body.size()));
    c->out.insert(c->out.end(), body.begin(), body.end());
    return Flush(c);
}

// Takes one complete frame body off the front of the buffer: 1 taken, 0 more bytes
// needed, -1 a frame that breaks the size rule.
int TakeFrame(std::vector<BYTE>& in, std::vector<BYTE>& body) {
    if (in.size() < 4) return 0;
    uint32_t len = GetU32(in.data());
    // Refusing an empty body is what lets ServeFrame read its first byte without a check.
    if (len == 0 || len > kDdeMaxFrame) return -1;
    if (in.size() < 4 + static_cast<size_t>(len)) return 0;
    // With 02 00 00 00 81 01 05 in the buffer, the length is 2, the body becomes 81 01, and 05
    // stays as the start of the next frame.
    body.assign(in.begin() + 4, in.begin() + 4 + len);
    in.erase(in.begin(), in.begin() + 4 + len);
    return 1;
}

void SetTimeouts(int fd, int ms) {
    // Splits milliseconds into seconds and microseconds: 2500 gives 2 s and 500000 µs.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

HSZ MakeString(Instance* inst, const std::string& text) {
    HSZ h = new HSZ__{text};
    inst->strings.insert(h);
    return h;
}

void FreeString(Instance* inst, HSZ h) {
    // erase returns 1 only for a handle this instance holds, so null, foreign or already freed
    // handles are left alone.
    if (inst && h && inst->strings.erase(h)) delete h;
}

// Ends a conversation: the server side tells its callback, both sides close.
void EndConv(Conv* c) {
    // Makes a second call harmless when a callback has ended the same conversation meanwhile. The
    // pointer is only compared here.
    if (!gConvs.count(c)) return;
    // Taken out before the callback runs: a DdeDisconnect from inside it then finds no live
    // conversation and returns FALSE instead of deleting it twice.
    gConvs.erase(c);
    // The registration goes before the descriptor is closed, so the main loop does not watch a
    // number the system may hand out again.
    if (c->pollId > 0) QvRemovePollDescriptor(c->pollId);
    // A connect that was refused or never completed gets no XTYP_DISCONNECT, as the callback never
    // accepted it.
    if (c->server && c->confirmed && c->owner && c->owner->callback)
        c->owner->callback(XTYP_DISCONNECT, 0, reinterpret_cast<HCONV>(c), nullptr, nullptr, nullptr, 0, 0);
    if (c->fd >= 0) close(c->fd);
    if (c->owner) {
        FreeString(c->owner, c->service);
        FreeString(c->owner, c->topic);
    }
    delete c;
}

// Reads a length-prefixed (16-bit) name at *pos; false when it does not fit.
bool ReadName(const std::vector<BYTE>& b, size_t* pos, std::string& out) {
    if (*pos + 2 > b.size()) return false;
    size_t len = GetU16(b.data() + *pos);
    *pos += 2;
    if (*pos + len > b.size()) return false;
    out.assign(reinterpret_cast<const char*>(b.data()) + *pos, len);
    *pos += len;
    // A zero byte inside a name is refused, because code reading it as a C string would see a
    // shorter name than the one compared here.
    return out.find('\0') == std::string::npos;
}

// The server's handling of one frame; false ends the conversation.
bool ServeFrame(Conv* c, Listener* service, const std::vector<BYTE>& b) {
    Instance* inst = c->owner;
    std::vector<BYTE> answer;
    BYTE kind = b[0];
    size_t pos = 1;
    if (kind == kConnect) {
        std::string svc, topic;
        // A second connect on the same conversation, or bytes left over after the two names, ends
        // it.
        if (c->confirmed || !ReadName(b, &pos, svc) || !ReadName(b, &pos, topic) || pos != b.size()) return false;
        if (!QvEqualNoCase(svc, service->service)) {
            answer = {kConnectAnswer, 0};
            // Answer tries to send the refusal straight away, before the false below makes
            // ConvReady close the socket.
            Answer(c, answer);
            return false;
        }
        // Both handles are stored in the conversation, so EndConv frees them even when the
        // callback refuses the connect.
        c->service = MakeString(inst, svc);
        c->topic = MakeString(inst, topic);
        HDDEDATA ok = inst->callback ? inst->callback(XTYP_CONNECT, 0, nullptr, c->topic, c->service, nullptr, 0, 0)
                                     : nullptr;
        // The callback's result is only tested for null here; the value 1 serves as well as a real
        // handle.
        if (!ok) {
            answer = {kConnectAnswer, 0};
            Answer(c, answer);
            return false;
        }
        c->confirmed = true;
        inst->callback(XTYP_CONNECT_CONFIRM, 0, reinterpret_cast<HCONV>(c), c->topic, c->service, nullptr, 0, 0);
        answer = {kConnectAnswer, 1};
        return Answer(c, answer);
    }
    // Requests and executes count only after an accepted connect.
    if (!c->confirmed || !inst->callback) return false;
    if (kind == kRequest) {
        if (pos + 2 > b.size()) return false;
        UINT format = GetU16(b.data() + pos);
        pos += 2;
        std::string item;
        if (!ReadName(b, &pos, item) || pos != b.size()) return false;
        HSZ hItem = MakeString(inst, item);
        HDDEDATA d = inst->callback(XTYP_REQUEST, format, reinterpret_cast<HCONV>(c), c->topic, hItem, nullptr, 0, 0);
        // The item handle lives only as long as the callback; a callback that wants the name later
        // has to copy the text.
        FreeString(inst, hItem);
        if (!gConvs.count(c)) return true;  // the callback ended the conversation
        answer = {kRequestAnswer};
        // The result must be a live data handle, not a bare 1. The 16 bytes of headroom cover the
        // 8-byte answer header: kind, flag, format and length.
        if (d && gData.count(d) && d->bytes.size() + 16 <= kDdeMaxFrame) {
            answer.push_back(1);
            PutU16(answer, d->format);
            PutU32(answer, static_cast<uint32_t>(d->bytes.size()));
            answer.insert(answer.end(), d->bytes.begin(), d->bytes.end());
        } else {
            // "No data" keeps the full 8-byte header, so the client's length check passes and it
            // reports DMLERR_NOTPROCESSED rather than a system error.
            answer.push_back(0);
            PutU16(answer, 0);
            PutU32(answer, 0);
        }
        // The data has been copied into the answer, so the callback's handle is used up here and
        // it must make a new one for the next request.
        if (d) DdeFreeDataHandle(d);
        return Answer(c, answer);
    }
    if (kind == kExecute) {
        if (pos + 6 > b.size()) return false;
        UINT format = GetU16(b.data() + pos);
        uint32_t len = GetU32(b.data() + pos + 2);
        pos += 6;
        // The stated length has to match the rest of the frame exactly: a 10-byte body has 7 bytes
        // of header and so must say 3.
        if (len != b.size() - pos) return false;
        HDDEDATA d = DdeCreateDataHandle(inst->id, b.data() + pos, len, 0, nullptr, format, 0);
        HDDEDATA r = inst->callback(XTYP_EXECUTE, format, reinterpret_cast<HCONV>(c), c->topic, nullptr, d, 0, 0);
        DdeFreeDataHandle(d);
        if (!gConvs.count(c)) return true;
        answer = {kExecuteAnswer};
        // For an execute the callback's result is a set of flags in the shape of a handle, not a
        // pointer. Only the DDE_FACK bit is passed on.
        PutU32(answer, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r)) & DDE_FACK);
        return Answer(c, answer);
    }
    return false;
}

// Maps each server conversation to the listener it came in on. An entry has to go before its
// conversation or listener is deleted, since ConvReady passes the listener on to ServeFrame.
// Client conversations are not entered.
std::map<Conv*, Listener*> gConvListener;

void ConvReady(int fd, short revents, void* ctx);

void DropConv(Conv* c) {
    gConvListener.erase(c);
    EndConv(c);
}

// Watches the conversation for what it waits for: room to send its queued
// answers, or else the peer's next frames. False when it cannot be watched.
bool Watch(Conv* c) {
    short events = c->out.empty() ? POLLIN : POLLOUT;
    // Already watched for the right thing. Otherwise the old registration is removed and a new one
    // made for the other event.
    if (c->pollId > 0 && c->events == events) return true;
    if (c->pollId > 0) QvRemovePollDescriptor(c->pollId);
    c->events = events;
    c->pollId = QvAddPollDescriptor(c->fd, events, ConvReady, c);
    return c->pollId > 0;
}

void ConvReady(int fd, short revents, void* ctx) {
    auto* c = static_cast<Conv*>(ctx);
    // The pointer may be of a conversation ended since the event was seen, so it is looked up
    // before use.
    if (!gConvs.count(c)) return;
    if (!c->out.empty()) {
        if (!Flush(c)) return DropConv(c);
    } else {
        BYTE buf[4096];
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        // 0 means that the peer closed its end; a partly received frame is dropped with the
        // conversation.
        if (n <= 0) return DropConv(c);
        c->in.insert(c->in.end(), buf, buf + n);
    }
    // The frames read so far are served while the answers go out.
    std::vector<BYTE> body;
    // Stops as soon as an answer could not be sent whole. Frames left in the buffer are served
    // after a later Flush empties the queue, without waiting for new bytes, which might never
    // come.
    while (c->out.empty()) {
        int got = TakeFrame(c->in, body);
        if (got == 0) break;
        Listener* l = gConvListener.count(c) ? gConvListener[c] : nullptr;
        if (got < 0 || !l || !ServeFrame(c, l, body)) return DropConv(c);
        // ServeFrame also returns true when the callback ended the conversation; c is deleted then
        // and must not reach Watch.
        if (!gConvs.count(c)) return;
    }
    if (!Watch(c)) DropConv(c);
}

void ListenerReady(int fd, short revents, void* ctx);

// Wakes a listener from its rest.
void ListenerRested(int fd, short, void* ctx) {
    auto* l = static_cast<Listener*>(ctx);
    // Reading the expiry count is what makes the timer descriptor unreadable again; otherwise the
    // loop would be woken by it at once.
    uint64_t expirations = 0;
    (void)!read(fd, &expirations, sizeof expirations);
    if (l->timerPollId > 0) QvRemovePollDescriptor(l->timerPollId);
    l->timerPollId = 0;
    if (l->pollId <= 0) l->pollId = QvAddPollDescriptor(l->fd, POLLIN, ListenerReady, l);
}

// No descriptor is left for a new conversation: the listener stops being
// watched for a while instead of being woken again and again by the same
// pending connection.
void RestListener(Listener* l) {
    itimerspec rest{};
    rest.it_value.tv_sec = kListenerRestMs / 1000;
    // 200 ms gives 0 s and 200000000 ns. With no interval set the timer fires once.
    rest.it_value.tv_nsec = (kListenerRestMs % 1000) * 1000000;
    // A listener already resting is left as it is, and if the timer cannot be armed the listener
    // stays watched, since nothing would wake it again.
    if (l->timerFd < 0 || l->timerPollId > 0 || timerfd_settime(l->timerFd, 0, &rest, nullptr) != 0) return;
    if (l->pollId > 0) QvRemovePollDescriptor(l->pollId);
    l->pollId = 0;
    l->timerPollId = QvAddPollDescriptor(l->timerFd, POLLIN, ListenerRested, l);
}

void ListenerReady(int fd, short revents, void* ctx) {
    auto* l = static_cast<Listener*>(ctx);
    int s = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s < 0) {
        // These errors mean that descriptors or memory ran out. For others the listener simply
        // stays watched.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) RestListener(l);
        return;
    }
    if (!PeerIsOwnUser(s)) {
        close(s);
        return;
    }
    auto* c = new Conv;
    c->owner = l->owner;
    c->fd = s;
    c->server = true;
    // Has to come before Watch: if that fails, EndConv ignores a conversation missing from gConvs
    // and would neither close nor delete it.
    gConvs.insert(c);
    gConvListener[c] = l;
    if (!Watch(c)) DropConv(c);
}

// Undoes whatever part of a listener's setup was done, so it also serves registrations that failed
// halfway. The caller deletes the Listener itself.
void StopListener(Listener* l) {
    if (l->pollId > 0) QvRemovePollDescriptor(l->pollId);
    if (l->timerPollId > 0) QvRemovePollDescriptor(l->timerPollId);
    if (l->timerFd >= 0) close(l->timerFd);
    if (l->fd >= 0) {
        close(l->fd);
        // Only our own socket file goes.
        struct stat st{};
        // lstat looks at the path itself, so a symbolic link there is not followed and is left in
        // place.
        if (lstat(l->path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid())
            unlink(l->path.c_str());
    }
    // Conversations of this service end with it.
    std::vector<Conv*> ending;
    // Gathered first because ending a conversation changes the map being walked, and its callback
    // may change it further.
    for (auto& [c, owner] : gConvListener)
        if (owner == l) ending.push_back(c);
    for (Conv* c : ending) {
        gConvListener.erase(c);
        EndConv(c);
    }
}

// Waits for one answer frame on a client conversation, serving the program's own
// descriptors meanwhile. False on time-out, a closed peer or a bad frame.
bool AwaitFrame(Conv* c, std::vector<BYTE>& body, DWORD timeoutMs) {
    timespec start{};
    // The monotonic clock keeps the time-out right when the system's time of day is changed.
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        // The buffer comes first: one recv can bring more than a single frame, and what is left
        // over causes no new readiness.
        int got = TakeFrame(c->in, body);
        if (got > 0) return true;
        if (got < 0) return false;
        // Serve in-process servers first: their answer may be what we wait for.
        if (QvPollDescriptors(0) > 0) {
            // A callback that just ran may have ended this very conversation.
            if (!gConvs.count(c)) return false;
            continue;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // From 10.9 s to 12.1 s: 2 × 1000 plus -800000000 / 1000000 gives 1200 ms. The negative
        // part corrects the whole seconds.
        long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= static_cast<long>(timeoutMs)) return false;
        pollfd p{c->fd, POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(timeoutMs - elapsed));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        BYTE buf[4096];
        ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return false;
        c->in.insert(c->in.end(), buf, buf + n);
    }
}

}  // namespace

// Replaces the way a peer's user is found out; null goes back to asking the socket.
void QvSetDdePeerUid(QvDdePeerUidFn fn) { gPeerUid = fn; }

namespace {

// Compares addresses only, so it can be asked about a listener already deleted.
bool LiveListener(const Listener* l) {
    for (auto& [id, inst] : gInstances)
        for (auto& mine : inst->listeners)
            if (mine.get() == l) return true;
    return false;
}

}  // namespace

int QvDdeServe(int timeoutMs) {
    // What the main loop would watch: every listener (unless resting) and every
    // server conversation, with the events each waits for.
    struct Watched {
        int fd;
        short events;
        void (*ready)(int, short, void*);
        void* ctx;
    };
    // A snapshot, since handlers may add or remove listeners and conversations while the results
    // are worked through.
    std::vector<Watched> watched;
    for (auto& [id, inst] : gInstances)
        for (auto& l : inst->listeners) {
            if (l->pollId > 0) watched.push_back({l->fd, POLLIN, ListenerReady, l.get()});
            if (l->timerPollId > 0) watched.push_back({l->timerFd, POLLIN, ListenerRested, l.get()});
        }
    for (Conv* c : gConvs)
        if (c->server && c->pollId > 0) watched.push_back({c->fd, c->events, ConvReady, c});
    if (watched.empty()) {
        // With nothing to watch it still waits out the time, so a caller's loop does not spin.
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return 0;
    }
    std::vector<pollfd> fds;
    for (const Watched& w : watched) fds.push_back({w.fd, w.events, 0});
    int r = poll(fds.data(), fds.size(), timeoutMs);
    if (r <= 0) return 0;
    int served = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        // An earlier callback may have ended this conversation or service.
        if (watched[i].ready == ConvReady ? !gConvs.count(static_cast<Conv*>(watched[i].ctx))
                                          : !LiveListener(static_cast<Listener*>(watched[i].ctx)))
            continue;
        // Calls the same handlers as the main loop, with the same arguments. The return value
        // counts these calls, not frames served.
        watched[i].ready(fds[i].fd, fds[i].revents, watched[i].ctx);
        ++served;
    }
    return served;
}

// The socket path in the user's own folder, or "" for a bad name or no folder. The name is raised
// to capitals: "Notes" gives "/dde-NOTES" behind the folder, so spellings that differ in case meet
// at one file.
std::string QvDdeUserServicePath(const char* service) {
    if (!ValidServiceName(service)) return "";
    const std::string folder = QvUserTempFolder();
    if (folder.empty()) return "";
    std::string name = service;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folder + "/dde-" + name;
}

std::string QvDdeServicePath(const char* service) {
    if (!ValidServiceName(service)) return "";
    std::string folder = QvTempFolder();
    if (folder.empty()) return "";
    // Service names compare without regard to case: one file per name.
    std::string name = service;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folder + "/dde-" + name;
}

UINT DdeInitializeA(DWORD* instance, PFNCALLBACK callback, DWORD command, DWORD reserved) {
    if (!instance) return DMLERR_INVALIDPARAMETER;
    // A non-zero id means an existing instance: only its callback is exchanged, while its services
    // and conversations go on.
    if (*instance != 0) {
        Instance* inst = Find(*instance);
        if (!inst) return DMLERR_INVALIDPARAMETER;
        inst->callback = callback;
        return DMLERR_NO_ERROR;
    }
    auto inst = std::make_unique<Instance>();
    inst->id = gNextInstance++;
    inst->callback = callback;
    *instance = inst->id;
    gInstances[inst->id] = std::move(inst);
    return DMLERR_NO_ERROR;
}

// The order matters: services and their conversations go first, then the remaining conversations,
// then the strings. EndConv still needs the instance's callback and string set, so the instance
// goes last.
BOOL DdeUninitialize(DWORD instance) {
    Instance* inst = Find(instance);
    if (!inst) return FALSE;
    DdeNameService(instance, nullptr, nullptr, DNS_UNREGISTER);
    std::vector<Conv*> ending;
    for (Conv* c : gConvs)
        if (c->owner == inst) ending.push_back(c);
    for (Conv* c : ending) {
        gConvListener.erase(c);
        EndConv(c);
    }
    for (HSZ h : inst->strings) delete h;
    gInstances.erase(instance);
    return TRUE;
}

UINT DdeGetLastError(DWORD instance) {
    Instance* inst = Find(instance);
    if (!inst) return DMLERR_DLL_NOT_INITIALIZED;
    UINT e = inst->lastError;
    // Reading the error clears it; a second call returns DMLERR_NO_ERROR unless something failed
    // in between.
    inst->lastError = DMLERR_NO_ERROR;
    return e;
}

HSZ DdeCreateStringHandleA(DWORD instance, LPCSTR text, int codePage) {
    Instance* inst = Find(instance);
    if (!inst || !text || std::strlen(text) > 255) return nullptr;
    return MakeString(inst, text);
}

BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz) {
    Instance* inst = Find(instance);
    if (!inst || !hsz || !inst->strings.count(hsz)) return FALSE;
    FreeString(inst, hsz);
    return TRUE;
}

DWORD DdeQueryStringA(DWORD instance, HSZ hsz, LPSTR buffer, DWORD max, int codePage) {
    Instance* inst = Find(instance);
    if (!inst || !hsz || !inst->strings.count(hsz)) return 0;
    const std::string& t = hsz->text;
    // Without a buffer the length is returned, not counting the terminating zero, so a caller
    // needs one byte more.
    if (!buffer) return static_cast<DWORD>(t.size());
    // Without this, max - 1 would wrap round to a huge number and the copy would overrun the
    // buffer.
    if (max == 0) return 0;
    // The text is cut to fit: "System" with max 4 gives "Sys" and returns 3.
    size_t n = std::min<size_t>(t.size(), max - 1);
    std::memcpy(buffer, t.data(), n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

int DdeCmpStringHandles(HSZ a, HSZ b) {
    // Null sorts before a real handle, and two nulls are equal. Neither handle is checked for
    // being alive, so both must not have been freed.
    if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
    int r = QvCompareNoCase(a->text, b->text);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command) {
    Instance* inst = Find(instance);
    if (!inst) return nullptr;
    if (command & DNS_UNREGISTER) {
        for (auto it = inst->listeners.begin(); it != inst->listeners.end();) {
            // A null service stands for all services of the instance; DdeUninitialize relies on
            // that. Both listeners of a name go together.
            if (!service || QvEqualNoCase((*it)->service, service->text)) {
                StopListener(it->get());
                it = inst->listeners.erase(it);
            } else {
                ++it;
            }
        }
        return reinterpret_cast<HDDEDATA>(1);
    }
    if (!(command & DNS_REGISTER) || !service) return nullptr;
    // Registering a name again succeeds and changes nothing.
    for (auto& l : inst->listeners)
        if (QvEqualNoCase(l->service, service->text)) return reinterpret_cast<HDDEDATA>(1);
    std::string path = QvDdeServicePath(service->text.c_str());
    // Another program may serve the name already; a file left behind by one
    // that ended is replaced.
    int fd = QvListenUserSocket(path, 0);
    if (fd < 0) {
        inst->lastError = DMLERR_SYS_ERROR;
        return nullptr;
    }
    auto l = std::make_unique<Listener>();
    l->service = service->text;
    l->path = path;
    l->fd = fd;
    l->owner = inst;
    l->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // The timer is a condition for listening, because without it the listener could not rest when
    // descriptors run out.
    l->pollId = l->timerFd >= 0 ? QvAddPollDescriptor(fd, POLLIN, ListenerReady, l.get()) : -1;
    if (l->pollId <= 0) {
        StopListener(l.get());
        return nullptr;
    }
    // Moving the unique_ptr leaves the Listener at its address, so the pointer given to the main
    // loop stays good.
    inst->listeners.push_back(std::move(l));
    // Programs of the user whose QV_HOME differs find the service in the
    // user's own folder, while no other program serves the name there.
    const std::string userPath = QvDdeUserServicePath(service->text.c_str());
    if (!userPath.empty() && userPath != path) {
        const int userFd = QvListenUserSocket(userPath, 0);
        // The second socket is an extra: if it cannot be had, the service stands with the first
        // one and the call still succeeds.
        if (userFd >= 0) {
            auto u = std::make_unique<Listener>();
            u->service = service->text;
            u->path = userPath;
            u->fd = userFd;
            u->owner = inst;
            u->timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
            u->pollId = u->timerFd >= 0 ? QvAddPollDescriptor(userFd, POLLIN, ListenerReady, u.get()) : -1;
            if (u->pollId <= 0)
                StopListener(u.get());
            else
                inst->listeners.push_back(std::move(u));
        }
    }
    return reinterpret_cast<HDDEDATA>(1);
}

namespace {

HCONV ConnectAt(DWORD instance, HSZ service, HSZ topic, bool userFolder) {
    Instance* inst = Find(instance);
    if (!inst) return nullptr;
    // Set in advance, so the early returns below report it without setting it themselves.
    inst->lastError = DMLERR_NO_CONV_ESTABLISHED;
    if (!service || !topic) return nullptr;
    sockaddr_un addr{};
    const std::string path =
        userFolder ? QvDdeUserServicePath(service->text.c_str()) : QvDdeServicePath(service->text.c_str());
    if (!Address(path, &addr)) return nullptr;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    // The server's user is checked before anything is sent, so the names do not go to another
    // user's program.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsOwnUser(fd)) {
        close(fd);
        return nullptr;
    }
    SetTimeouts(fd, 2000);
    auto* c = new Conv;
    c->owner = inst;
    c->fd = fd;
    // Needed before AwaitFrame, which gives up on a conversation that is not in the set.
    gConvs.insert(c);
    // Service "AB" with topic "C" gives 01 02 00 41 42 01 00 43: the kind, then each name behind
    // its 16-bit length.
    std::vector<BYTE> body{kConnect};
    PutU16(body, static_cast<uint32_t>(service->text.size()));
    body.insert(body.end(), service->text.begin(), service->text.end());
    PutU16(body, static_cast<uint32_t>(topic->text.size()));
    body.insert(body.end(), topic->text.begin(), topic->text.end());
    std::vector<BYTE> answer;
    bool answered = false;
    if (!SendFrame(fd, body) || !(answered = AwaitFrame(c, answer, 5000)) || answer.size() != 2 ||
        answer[0] != kConnectAnswer || answer[1] != 1) {
        // A server that is there but never answered is busy, not absent.
        if (!answered && gConvs.count(c)) inst->lastError = DMLERR_REQUEST_TIMEOUT;
        EndConv(c);
        return nullptr;
    }
    inst->lastError = DMLERR_NO_ERROR;
    return reinterpret_cast<HCONV>(c);
}

}  // namespace

HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, void*) { return ConnectAt(instance, service, topic, false); }

HCONV DdeConnectUser(DWORD instance, HSZ service, HSZ topic) { return ConnectAt(instance, service, topic, true); }

// Works for either side; only a confirmed server conversation tells its callback. The handle is
// dead afterwards, and a second call returns FALSE.
BOOL DdeDisconnect(HCONV conv) {
    Conv* c = LiveConv(conv);
    if (!c) return FALSE;
    gConvListener.erase(c);
    EndConv(c);
    return TRUE;
}

HDDEDATA DdeClientTransaction(const BYTE* data, DWORD length, HCONV conv, HSZ item, UINT format, UINT type,
                              DWORD timeoutMs, DWORD* result) {
    if (result) *result = 0;
    Conv* c = LiveConv(conv);
    // Only the client side may ask; a handle the server's callback received is refused without
    // setting an error.
    if (!c || c->server) return nullptr;
    Instance* inst = c->owner;
    auto fail = [&](UINT err) -> HDDEDATA {
        if (inst) inst->lastError = err;
        return nullptr;
    };
    // Transactions are synchronous only: the answer is awaited in this call.
    if (timeoutMs == TIMEOUT_ASYNC) return fail(DMLERR_INVALIDPARAMETER);
    std::vector<BYTE> body;
    if (type == XTYP_REQUEST) {
        // The item's length travels in 16 bits, so a longer one could not be stated.
        if (!item || item->text.size() > 0xFFFF) return fail(DMLERR_INVALIDPARAMETER);
        body.push_back(kRequest);
        PutU16(body, format);
        PutU16(body, static_cast<uint32_t>(item->text.size()));
        body.insert(body.end(), item->text.begin(), item->text.end());
    } else if (type == XTYP_EXECUTE) {
        if ((!data && length) || length > kDdeMaxFrame - 16) return fail(DMLERR_INVALIDPARAMETER);
        body.push_back(kExecute);
        PutU16(body, format);
        PutU32(body, length);
        if (length) body.insert(body.end(), data, data + length);
    } else {
        return fail(DMLERR_INVALIDPARAMETER);
    }
    if (body.size() > kDdeMaxFrame) return fail(DMLERR_INVALIDPARAMETER);
    std::vector<BYTE> answer;
    if (!SendFrame(c->fd, body)) return fail(DMLERR_SYS_ERROR);
    if (!AwaitFrame(c, answer, timeoutMs)) return fail(DMLERR_REQUEST_TIMEOUT);
    if (type == XTYP_REQUEST) {
        if (answer.size() < 8 || answer[0] != kRequestAnswer) return fail(DMLERR_SYS_ERROR);
        uint32_t len = GetU32(answer.data() + 4);
        // The header is kind at 0, flag at 1, format at 2 and length at 4, with data from 8; a
        // 12-byte answer must therefore state 4.
        if (len != answer.size() - 8) return fail(DMLERR_SYS_ERROR);
        if (!answer[1]) return fail(DMLERR_NOTPROCESSED);
        auto* d = new HDDEDATA__;
        d->format = GetU16(answer.data() + 2);
        d->bytes.assign(answer.begin() + 8, answer.end());
        // From here on the caller owns the handle and has to give it back with DdeFreeDataHandle.
        gData.insert(d);
        return d;
    }
    if (answer.size() != 5 || answer[0] != kExecuteAnswer) return fail(DMLERR_SYS_ERROR);
    uint32_t flags = GetU32(answer.data() + 1);
    // Handed over before the test below, so the caller sees the flags even when the server did not
    // acknowledge.
    if (result) *result = flags;
    if (!(flags & DDE_FACK)) return fail(DMLERR_NOTPROCESSED);
    return reinterpret_cast<HDDEDATA>(1);
}

HDDEDATA DdeCreateDataHandle(DWORD instance, const BYTE* source, DWORD length, DWORD offset, HSZ item,
                             UINT format, UINT command) {
    if (!Find(instance) || length > kDdeMaxFrame) return nullptr;
    auto* d = new HDDEDATA__;
    d->format = format;
    // The block covers the offset too and starts as zeros: offset 4 and length 3 give 7 bytes, the
    // first four zero. A null source leaves them all zero, though the length still counts.
    d->bytes.assign(offset + length, 0);
    if (source && length) std::memcpy(d->bytes.data() + offset, source, length);
    gData.insert(d);
    return d;
}

DWORD DdeGetData(HDDEDATA data, BYTE* buffer, DWORD max, DWORD offset) {
    if (!data || !gData.count(data)) return 0;
    const auto& b = data->bytes;
    // Without a buffer the whole size is returned, whatever the offset.
    if (!buffer) return static_cast<DWORD>(b.size());
    if (offset >= b.size()) return 0;
    // Copies what is left after the offset, at most max: of 10 bytes, offset 8 and max 5 give 2.
    size_t n = std::min<size_t>(b.size() - offset, max);
    std::memcpy(buffer, b.data() + offset, n);
    return static_cast<DWORD>(n);
}

BOOL DdeFreeDataHandle(HDDEDATA data) {
    // Erasing is also the check: a handle freed before, or the bare value 1, is not in the set and
    // gives FALSE.
    if (!data || !gData.erase(data)) return FALSE;
    delete data;
    return TRUE;
}
