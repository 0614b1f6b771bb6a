/*
 * Carries a window lookup or a posted command between two processes over a local stream socket,
 * one request and at most one answer per connection. The publishing side keeps its socket in
 * gListener, whose descriptor also tells the rest of the code that this process is the publisher;
 * ListenerReady accepts a connection, and Answer turns the request into calls on local windows.
 * The asking side goes through Ask. A lookup that succeeds stores the other side's id in gRemote
 * and returns a made-up handle for it, so a remote post needs an earlier lookup.
 */
#include "platform/instancelink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/peercred.h"
#include "platform/usersocket.h"
#include "platform/winuser.h"

namespace {

// Limit for a frame body in ReadFrame. A lookup stays below it because each name is cut to 510
// bytes: 1 + 2 * (510 + 1) = 1023.
constexpr uint32_t kMaxRequest = 1024;
// Milliseconds for one wait, not for a whole transfer: WriteAll and ReadAll start a new wait for
// each piece.
constexpr int kAnswerMs = 2000;

struct Listener {
    int fd = -1;
    int pollId = -1;
    std::string path;
};
Listener gListener;

// Remote windows are named by odd handle values, which no window of this
// process ever has (their handles are multiples of four).
std::vector<uint64_t> gRemote;

std::string SocketPath() {
    std::string folder = QvTempFolder();
    return folder.empty() ? "" : folder + "/windows";
}

bool Address(const std::string& path, sockaddr_un* a) {
    *a = sockaddr_un{};
    a->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof a->sun_path) return false;
    std::memcpy(a->sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool OwnUser(int fd) {
    uid_t uid = 0;
    return QvSocketPeerUid(fd, &uid) && uid == getuid();
}

// Writes the lowest byte first whatever the machine's own order is, and Get reverses it: Put(v,
// 0x0102, 4) appends 02 01 00 00.
void Put(std::vector<uint8_t>& v, uint64_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
uint64_t Get(const uint8_t* p, int bytes) {
    uint64_t x = 0;
    for (int i = bytes - 1; i >= 0; --i) x = x << 8 | p[i];
    return x;
}

bool WaitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    return poll(&p, 1, kAnswerMs) > 0 && (p.revents & events);
}

bool WriteAll(int fd, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> frame;
    Put(frame, body.size(), 4);
    frame.insert(frame.end(), body.begin(), body.end());
    size_t done = 0;
    while (done < frame.size()) {
        if (!WaitFor(fd, POLLOUT)) return false;
        // MSG_NOSIGNAL makes a peer that has already closed show up as an error here; without it
        // SIGPIPE would end the process.
        ssize_t n = send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, uint8_t* out, size_t length) {
    size_t done = 0;
    while (done < length) {
        if (!WaitFor(fd, POLLIN)) return false;
        ssize_t n = recv(fd, out + done, length - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool ReadFrame(int fd, std::vector<uint8_t>* body) {
    uint8_t head[4];
    if (!ReadAll(fd, head, 4)) return false;
    uint32_t n = static_cast<uint32_t>(Get(head, 4));
    // The length is checked before the buffer is sized from it. Zero is refused because Answer
    // reads req[0] without looking at the size.
    if (n == 0 || n > kMaxRequest) return false;
    body->resize(n);
    return ReadAll(fd, body->data(), n);
}

std::vector<uint8_t> Answer(const std::vector<uint8_t>& req) {
    std::vector<uint8_t> out;
    if (req[0] == 'F') {
        // Two zero-terminated names follow; an empty one matches any.
        const char* cls = reinterpret_cast<const char*>(req.data() + 1);
        size_t clsLen = strnlen(cls, req.size() - 1);
        if (1 + clsLen + 1 >= req.size()) return out;
        const char* title = cls + clsLen + 1;
        // When strnlen runs through all remaining bytes, the title has no terminating zero, and
        // FindWindowA would read past the request.
        if (strnlen(title, req.size() - clsLen - 2) == req.size() - clsLen - 2) return out;
        HWND found = FindWindowA(*cls ? cls : nullptr, *title ? title : nullptr);
        out.push_back('f');
        Put(out, reinterpret_cast<uintptr_t>(found), 8);
    } else if (req[0] == 'P' && req.size() == 1 + 8 + 4 + 8 + 8) {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(Get(&req[1], 8)));
        UINT msg = static_cast<UINT>(Get(&req[9], 4));
        auto wParam = static_cast<WPARAM>(Get(&req[13], 8));
        auto lParam = static_cast<LPARAM>(Get(&req[21], 8));
        // The receiver applies the WM_COMMAND rule itself instead of relying on the sender's
        // check, and posts only to an existing window without a parent.
        bool ok = msg == WM_COMMAND && GetParent(hwnd) == nullptr && IsWindow(hwnd) &&
                  PostMessageA(hwnd, msg, wParam, lParam);
        out.push_back('p');
        out.push_back(ok ? 1 : 0);
    }
    return out;
}

void ListenerReady(int fd, short, void*) {
    int conn = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) return;
    std::vector<uint8_t> req;
    if (OwnUser(conn) && ReadFrame(conn, &req)) {
        std::vector<uint8_t> answer = Answer(req);
        if (!answer.empty()) WriteAll(conn, answer);
    }
    close(conn);
}

// One request to the other instance; false when none answers.
bool Ask(const std::vector<uint8_t>& req, std::vector<uint8_t>* answer) {
    sockaddr_un addr{};
    if (!Address(SocketPath(), &addr)) return false;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // The peer's user is checked before the request is written, so another user's process gets no
    // bytes.
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && OwnUser(fd) &&
              WriteAll(fd, req) && ReadFrame(fd, answer);
    close(fd);
    return ok;
}

}  // namespace

bool QvPublishWindows() {
    if (gListener.fd >= 0) return true;
    std::string path = SocketPath();
    // Another instance may listen already; a file left behind by one that
    // ended is replaced.
    int fd = QvListenUserSocket(path, SOCK_NONBLOCK);
    if (fd < 0) return false;
    gListener.fd = fd;
    gListener.path = path;
    gListener.pollId = QvAddPollDescriptor(fd, POLLIN, ListenerReady, nullptr);
    return true;
}

int QvServePublishedWindows(int timeoutMs) {
    if (gListener.fd < 0) {
        // Without a listener the time is still waited out, so that a caller's loop does not spin.
        if (timeoutMs > 0) poll(nullptr, 0, timeoutMs);
        return 0;
    }
    pollfd p{gListener.fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN)) return 0;
    ListenerReady(gListener.fd, p.revents, nullptr);
    return 1;
}

void QvUnpublishWindows() {
    if (gListener.fd < 0) return;
    // The poll entry goes before the descriptor is closed, as the system may give the same number
    // to the next file opened.
    if (gListener.pollId > 0) QvRemovePollDescriptor(gListener.pollId);
    close(gListener.fd);
    unlink(gListener.path.c_str());
    gListener = Listener{};
}

HWND QvFindRemoteWindow(const char* className, const char* windowName) {
    // The instance that publishes has just looked at its own windows.
    if (gListener.fd >= 0) return nullptr;
    std::vector<uint8_t> req{'F'};
    for (const char* s : {className, windowName}) {
        if (s) req.insert(req.end(), s, s + strnlen(s, kMaxRequest / 2 - 2));
        req.push_back(0);
    }
    std::vector<uint8_t> answer;
    if (!Ask(req, &answer) || answer.size() != 9 || answer[0] != 'f') return nullptr;
    uint64_t id = Get(&answer[1], 8);
    if (!id) return nullptr;
    gRemote.push_back(id);
    // The handle is the 1-based slot in gRemote shifted left by four, with the low bit set: the
    // first lookup gives 0x11, the second 0x21. Slots are not removed, so older handles keep their
    // meaning; finding the same window again adds another slot.
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(gRemote.size() << 4 | 1));
}

bool QvIsRemoteWindow(HWND hwnd) {
    auto v = reinterpret_cast<uintptr_t>(hwnd);
    return (v & 0xF) == 1 && (v >> 4) >= 1 && (v >> 4) <= gRemote.size();
}

BOOL QvPostRemoteMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!QvIsRemoteWindow(hwnd) || msg != WM_COMMAND) return FALSE;
    std::vector<uint8_t> req{'P'};
    Put(req, gRemote[(reinterpret_cast<uintptr_t>(hwnd) >> 4) - 1], 8);
    Put(req, msg, 4);
    Put(req, static_cast<uint64_t>(wParam), 8);
    Put(req, static_cast<uint64_t>(lParam), 8);
    std::vector<uint8_t> answer;
    return Ask(req, &answer) && answer.size() == 2 && answer[0] == 'p' && answer[1] == 1;
}
