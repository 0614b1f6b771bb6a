#include "tests/peer/peer_world.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "client/protocol_shapes.h"
#include "tests/peer/peer_calendar.h"
#include "tests/peer/peer_calendaritems.h"
#include "tests/peer/peer_chat.h"
#include "tests/peer/peer_core.h"
#include "tests/peer/peer_drag.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_resources.h"
#include "tests/peer/peer_store.h"
#include "tests/peer/peer_conncommands.h"
#include "tests/peer/peer_urls.h"
#include "tests/peer/peer_runner.h"
#include "tests/peer/peer_search.h"
#include "tests/peer/peer_transport.h"

namespace peer {
namespace {

constexpr int kReplyBit = 0x80;
constexpr int kNewNotify = 54;  // the server's notice of something new in a container
constexpr int kMailboxType = 24;
constexpr int16_t kFirstObjectID = 50;  // the number of the first object a session opens
constexpr int kAttrUnread = 15;  // request 9: a row marked unread (1) or read (0)
constexpr int kBodyKind = 6;
constexpr int kOldStylesKind = 32;  // request 11: a style stream of an object cleared
constexpr int kNewStylesKind = 42;
constexpr const char* kHelpFolder = "OnlineHelp";    // the text of a message in requests 10 and 11
constexpr int kErrBadLogin = 1003;

// The user's first and last names, empty when the world gives neither.
std::string FirstAndLast(const WorldUser& u) {
    std::string name = u.first;
    if (!u.last.empty()) name += (name.empty() ? "" : " ") + u.last;
    return name;
}

// The user as the directory names the user: the session's first and last
// names, else the login name.
std::string FullName(const WorldUser& u) {
    const std::string name = FirstAndLast(u);
    return name.empty() ? u.name : name;
}
constexpr int kErrNotServed = 1212;
constexpr int kAutoOpenStatus = 0x8000;
constexpr int kLastClearPasswordServer = 5909;
// The open id of the preference object: below those of the other objects.
constexpr int16_t kPrefsOpenID = 40;
constexpr int16_t kPrefsOneValueID = 41;
// Request 63: the option bits of a thread's open, and the object whose sub
// ids name the typed folders (1: the mailbox).
constexpr int kThreadOpen = 0x40;
constexpr int kThreadBackwards = 0x20;
constexpr int kTypedFoldersObject = 1;
constexpr int kTypedMailbox = 1;
// Request 25's modes that address others than the author.
constexpr int kReplyToAll = 1;
constexpr int kReplyToConference = 3;
constexpr int kReplyOpenUnasked = 60;
constexpr int kReplyAlreadyOpen = 62;
constexpr int kErrEndOfThread = 1062;
constexpr int kErrItemNotFound = 1081;
constexpr int kErrNoSuchUser = 1035;
constexpr int kErrBadName = 1028;
constexpr int kErrNotPermitted = 1030;
constexpr int kChatType = 14;
constexpr int kFormDocumentType = 17;
// Object flag of an open reply: the client may edit the object.
constexpr uint32_t kEditableObject = 0x0020;
// Request 12's option: the user chose not to keep the changes.
constexpr int kCloseDropping = 1;
// The access list: its object type, object flag of a list the user may
// change, the object data of one line, and the rights given.
constexpr uint8_t kAccessListType = 11;
constexpr uint32_t kAccessListEditable = 0x1;
constexpr uint16_t kAccessEntryData = 29;
constexpr uint32_t kAllRights = 0x3FFFFFF;
constexpr uint32_t kReadRights = 0x1;
constexpr uint32_t kPrivilegeAdministrator = 0x80;
constexpr int kDraggedAttachment = 7;

volatile sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

// Words of a line: blanks separate them, a double quote runs to the next one.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

bool Number(const std::string& text, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && end && *end == 0;
}

std::string HexOf(const unsigned char* p, unsigned n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string HmacMd5Hex(const std::string& key, const std::string& message) {
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t n = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "MD5", nullptr, key.data(), key.size(),
                   reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, sizeof mac, &n))
        return "";
    return HexOf(mac, static_cast<unsigned>(n));
}

std::string PString(const std::vector<uint8_t>& p, size_t at, size_t room) {
    if (at >= p.size()) return "";
    size_t n = p[at] < room ? p[at] : room;
    if (at + 1 + n > p.size()) n = p.size() - at - 1;
    return std::string(reinterpret_cast<const char*>(&p[at + 1]), n);
}

// One connection of the world, in its own process.
class Session {
public:
    Session(World& world, const WorldStore& store, PeerTransport* transport, Transcript* out)
        : pristine_(world), world_(world), store_(store), out_(out), peer_(transport, out, false) {
        AddCoreVerbs(&peer_, out);
        peer_.TakeWhileSending();
        if (world_.folders.dateBase)
            messages_.dateText = [this](const std::string& folder, int row) {
                const WorldFolder* f = FindFolder(&world_.folders, folder);
                uint32_t date = f ? GeneratedRowDate(world_.folders, row, f->rows) : world_.folders.dateBase;
                if (f)
                    if (auto t = f->rowTexts.find(row); t != f->rowTexts.end() && t->second.date) date = t->second.date;
                return EnvelopeDate(date);
            };
        if (world_.server.live) compose_.online = [this](const WorldPerson& person) { return Online(person); };
        calendarItems_.made = [this](const std::string& calendar, const std::string& title,
                                     const std::map<int, uint32_t>& fields) {
            auto field = [&](int id) { return fields.count(id) ? fields.at(id) : 0u; };
            if (store_.Active())
                store_.Append({"event", calendar, title, std::to_string(field(1001)), std::to_string(field(1002)),
                               std::to_string(static_cast<int16_t>(field(1011)))});
            out_->Log("calendar item kept in %s start=%u", calendar.c_str(), field(1001));
        };
        search_.refresh = [this] { Refresh(); };
        robots_.opened = [this](int16_t id, const WorldDocument& d) {
            if (d.editable) openDocuments_[id] = {d.folder, d.row, d.text, d.styles, false};
        };
        compose_.delivered = [this](const std::vector<std::string>& names, const std::string& subject,
                                    const std::string& body) { Deliver(names, subject, body); };
    }

    int Run() {
        Step handshake;
        handshake.verb = "handshake";
        handshake.options["version"] = std::to_string(world_.server.version);
        if (world_.server.packet) handshake.options["packet"] = std::to_string(world_.server.packet);
        if (world_.server.window) handshake.options["window"] = std::to_string(world_.server.window);
        if (!peer_.Do(handshake)) return 1;
        if (world_.server.version > kLastClearPasswordServer) {
            challenge_ = "<" + std::to_string(getpid()) + "." +
                         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "@qvpeer>";
            Step s;
            s.verb = "challenge";
            s.args.push_back(challenge_);
            if (!peer_.Do(s)) return 1;
        }
        if (!Login()) return 1;
        if (store_.Active() && Find()) {
            store_.Append({"online", Find()->name, std::to_string(getpid())});
            Refresh();
            seenStore_ = store_.Length();
            seenMail_ = MailCount();
        }
        peer_.SetIdle([this] { return chat_.Relay() && WatchStore(); });
        Serve();
        chat_.Leave();
        if (store_.Active() && Find()) store_.Append({"offline", Find()->name, std::to_string(getpid())});
        return 0;
    }

private:
    bool Login() {
        for (;;) {
            int cmd = 0;
            std::vector<uint8_t> p;
            if (!peer_.Next(&cmd, &p)) return false;
            if (cmd == 9) {
                TakeField(p);
                continue;
            }
            if (cmd != 4 || p.size() != 40) {
                out_->Log("unexpected %d len=%zu during the login", cmd, p.size());
                Refuse(cmd);
                continue;
            }
            user_ = PString(p, 0, 15);
            // The login bits travel in the client's own byte order.
            out_->Log("login bits=%04x", p[34] | p[35] << 8);
            std::string password = PString(p, 16, 13);
            int method = static_cast<int16_t>(Be16(&p[38]));
            int error = CheckWorldLogin(world_, user_, password, method, challenge_, response_);
            out_->Log("login user=%s method=%d password=%s response=%s", user_.c_str(), method,
                      password.empty() ? "none" : "sent", method == 3 ? (error ? "wrong" : "ok") : "none");
            return Reply(error);
        }
    }

    // Field data: the challenge's answer (object -6, field 1002) is kept.
    void TakeField(const std::vector<uint8_t>& p) {
        if (p.size() < 4) return;
        int obj = static_cast<int16_t>(Be16(&p[0]));
        int subtype = Be16(&p[2]);
        tReq9Layout l = Req9LayoutOf(subtype);
        if (l.shape == tReq9Shape::kOwn || p.size() < static_cast<size_t>(l.valueOffset) + 2) return;
        size_t length = Be16(&p[l.lengthOffset]);
        if (l.valueOffset + length > p.size() || length < 2) return;
        std::string value(reinterpret_cast<const char*>(&p[l.valueOffset + 2]), length - 2);
        out_->Log("field obj=%d id=%d", obj, subtype);
        if (obj == kPrefsOneValueID) out_->Log("pref id=%d index=%d value=%s", subtype, Be16(&p[4]), Hex(&p[l.valueOffset], length).c_str());
        if (obj == -6 && subtype == 1002) response_ = value;
    }

    bool Reply(int error) {
        const WorldUser* u = Find();
        std::string site = world_.server.site.substr(0, 23);
        uint8_t r[78] = {};
        PutBe16(r, static_cast<uint16_t>(error));
        PutBe16(r + 2, static_cast<uint16_t>(u && !error ? u->desktop : 0));
        PutBe32(r + 14, u && !error ? u->limit : 0);
        PutBe16(r + 22, static_cast<uint16_t>(world_.server.version));
        // Privileges travel in the client's own byte order.
        r[kLoginReplyFlags] = static_cast<uint8_t>(world_.server.flags);
        r[kLoginReplyFlags + 1] = static_cast<uint8_t>(world_.server.flags >> 8);
        uint32_t privileges = u && !error ? u->privileges : 0;
        for (int i = 0; i < 4; ++i) r[kLoginReplyPrivileges + i] = static_cast<uint8_t>(privileges >> (8 * i));
        PutBe16(r + 32, static_cast<uint16_t>(world_.server.charset));
        PutBe32(r + 42, static_cast<uint32_t>(world_.server.number));
        r[46] = static_cast<uint8_t>(site.size());
        std::memcpy(r + 47, site.data(), site.size());
        out_->Log("login-reply user=%s error=%d", user_.c_str(), error);
        if (!peer_.Xmit(4 | kReplyBit, r, 55 + static_cast<uint32_t>(site.size()))) return false;
        if (u && !error)
            for (const PeerReply& s : SessionDataReplies(u->first, u->last, world_.server.display, u->style))
                if (!peer_.Xmit(s.code | kReplyBit, s.bytes.data(), static_cast<uint32_t>(s.bytes.size()))) return false;
        return true;
    }

    const WorldUser* Find() const {
        for (const WorldUser& u : world_.users)
            if (Lower(u.name) == Lower(user_)) return &u;
        return nullptr;
    }

    void Refuse(int cmd) {
        uint8_t r[36] = {};
        PutBe16(r, kErrNotServed);
        out_->Log("reply %d error=%d", cmd, kErrNotServed);
        peer_.Xmit(cmd | kReplyBit, r, sizeof r);
    }

    void Serve() {
        auto start = std::chrono::steady_clock::now();
        std::vector<uint8_t> p;  // each record in turn, in the same room
        for (;;) {
            int cmd = 0;
            if (!peer_.Next(&cmd, &p, true)) return;
            // An upload's data packets, one a kilobyte, go straight to the
            // upload: no other server knows its object.
            if (files_.TakeUploadPacket(cmd, p)) continue;
            // The objects a session opens are numbered from 50 up, past the
            // number the login reply gives the desktop's place: that number
            // is skipped, so that an open of the place (the explorer's tree
            // asks for the desktop so) always means the desktop, however
            // many objects the session has opened.
            if (const WorldUser* u = Find(); u && nextObject_ == u->desktop) ++nextObject_;
            if (cmd == 12 && p.size() >= 2) live_.erase(static_cast<int16_t>(Be16(&p[0])));
            // A desktop row opens as what the clients stored last (a
            // document's text).
            if (cmd == 7 && p.size() >= 4 && static_cast<int16_t>(Be16(&p[0])) == desktopID_) Refresh();
            Keep(cmd, p);
            search_.Watch(cmd, p);
            KeepPreference(cmd, p);
            KeepFolderLayoutField(cmd, p);
            if (TakeDocumentEdit(cmd, p)) {
            } else if (OpenMadeRow(cmd, p)) {
            } else if (TakeAccessListRequest(cmd, p)) {
            } else if (search_.Take(cmd, p, &nextObject_)) {
            } else if (voice_.Take(cmd, p, desktopID_, world_.desktop, &nextObject_)) {
            } else if (admin_.Take(cmd, p, Find() ? Find()->privileges : 0, user_, &nextObject_)) {
            } else if (compose_.Take(cmd, p, &nextObject_)) {
            } else if (history_.Take(cmd, p, &nextObject_)) {
            } else if (urlItems_.Take(cmd, p, &nextObject_)) {
            } else if (urlItems_.TakeInfo(cmd, p, &nextObject_, desktopID_, world_.desktop, world_.folders.urls)) {
            } else if (TakeDragRequest(cmd, p, out_)) {
                KeepDrop(cmd, p);
            } else if (folderRequests_.Take(cmd, p, desktopID_)) {
            } else if (calendarItems_.Take(cmd, p, &nextObject_)) {
            } else if (OpenEventRow(cmd, p)) {
            } else if (chat_.Take(cmd, p, user_, desktopID_, &nextObject_)) {
            } else if (attached_.Take(cmd, p, &nextObject_)) {
            } else if (addressBook_.Take(cmd, p, &nextObject_)) {
            } else if (messages_.Take(cmd, p, &nextObject_)) {
            } else if (TakeCreate(cmd, p)) {
            } else if (TakeTypedCreate(cmd, p)) {
            } else if (robots_.Take(cmd, p, desktopID_, &nextObject_)) {
            } else if (connCommands_.Take(cmd, p)) {
            } else if (cmd == 9 && p.size() == 16 && Be16(&p[2]) == 17) {
                out_->Log("winfo obj=%d %s", static_cast<int16_t>(Be16(&p[0])), Hex(p.data(), p.size()).c_str());
                KeepWindowInfo(p);
            } else if (cmd == 9 && !CalendarFieldWrite(p).empty()) {
                out_->Log("%s", CalendarFieldWrite(p).c_str());
                KeepCalendarField(p);
            } else if (cmd == 9) {
                TakeField(p);
            } else if (cmd == 11 && p.size() >= 4 && (Be16(&p[2]) == kOldStylesKind || Be16(&p[2]) == kNewStylesKind)) {
                // An editable object's style stream cleared before its
                // styles are sent again (a form or document being closed or
                // saved): nothing is kept of it here, and no reply is due.
                out_->Log("styles cleared obj=%d kind=%d", static_cast<int16_t>(Be16(&p[0])), Be16(&p[2]));
            } else if (cmd == 11 && p.size() >= 4 && Be16(&p[2]) == 20) {
                // A folder's stored column layout is forgotten: no reply.
                out_->Log("clear layout obj=%d %s", static_cast<int16_t>(Be16(&p[0])), Hex(p.data(), p.size()).c_str());
            } else if (cmd == 7 && p.size() >= 6 && static_cast<int16_t>(Be16(&p[0])) == kPrefsObject &&
                       static_cast<int16_t>(Be16(&p[2])) == -1) {
                out_->Log("request 7 obj=%d sub=%d mode=%d", kPrefsObject, static_cast<int16_t>(Be16(&p[2])),
                          static_cast<int16_t>(Be16(&p[4])));
                RefreshPrefs();
                for (const PeerReply& r : WithWorldPrefs(PrefsObjectReplies(kPrefsOpenID, world_.server.charset)))
                    if (!peer_.Xmit(r.code | kReplyBit, r.bytes.data(), static_cast<uint32_t>(r.bytes.size()))) return;
            } else if (cmd == 63 && p.size() >= 8 && static_cast<int16_t>(Be16(&p[0])) == kPrefsObject) {
                // The flags word travels in the client's byte order.
                out_->Log("request 63 obj=%d flags=%d", kPrefsObject, p[6] | p[7] << 8);
                RefreshPrefs();
                for (const PeerReply& r :
                     WithWorldPrefs(PrefsSpecialOpenReplies(kPrefsOneValueID, world_.server.charset), kPrefsOneValueID))
                    if (!peer_.Xmit(r.code | kReplyBit, r.bytes.data(), static_cast<uint32_t>(r.bytes.size()))) return;
            } else if (resources_.Take(cmd, p, Find())) {
            } else if (files_.Take(cmd, p, &nextObject_)) {
            } else if (cmd == 7 && p.size() >= 4) {
                OpenRow(p);
            } else if (cmd == 10 && p.size() >= 12) {
                // The rest of a long field value: taken, never answered.
                out_->Log("data obj=%d id=%d bytes=%d", static_cast<int16_t>(Be16(&p[0])), Be16(&p[2]),
                          Be16(&p[10]));
            } else if (cmd == 63 && p.size() >= 4) {
                OpenSpecial(p);
            } else if (cmd == 68) {
                OpenPath(p);
            } else if (cmd == 12 && p.size() >= 2) {
                out_->Log("close obj=%d", static_cast<int16_t>(Be16(&p[0])));
                // Flag 1: the transfer under way is stopped, not ended.
                if (p.size() >= 3 && p[2] == 1) out_->Log("stop obj=%d", static_cast<int16_t>(Be16(&p[0])));
            } else if (cmd == 18 && p.size() >= 2) {
                // Which object the user works in: a hint, taken and never
                // answered.
                out_->Log("hint obj=%d", static_cast<int16_t>(Be16(&p[0])));
            } else if ((cmd == 24 || cmd == 25) && p.size() >= 4) {
                ReplyOrForward(cmd, p);
            } else if (cmd == 19 && p.size() >= 4) {
                ShowProperties(p);
            } else if (cmd == 29 && p.size() >= 4) {
                AddToDesktop(p);
            } else if (cmd == 55 && p.size() >= 4) {
                OpenAccessList(p);
            } else if (cmd == 5) {
                out_->Log("logoff user=%s", user_.c_str());
                chat_.Leave();
                const WorldUser* u = Find();
                if (u && u->silentLogoff) {
                    out_->Log("logoff not answered");
                    continue;
                }
                uint8_t r[14] = {};
                auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
                PutBe32(r + 2, static_cast<uint32_t>(seconds.count()));
                if (peer_.Xmit(5 | kReplyBit, r, sizeof r)) out_->Log("logoff answered");
            } else {
                out_->Log("request %d len=%zu", cmd, p.size());
                Refuse(cmd);
            }
        }
    }

    // Request 63: the user's desktop opens with its rows; any other object
    // is not served.
    void OpenSpecial(const std::vector<uint8_t>& p) {
        const int obj = static_cast<int16_t>(Be16(&p[0]));
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        const WorldUser* u = Find();
        out_->Log("request 63 obj=%d sub=%d", obj, sub);
        // The option word travels in the client's byte order.
        const int options = p.size() >= 8 ? (p[6] | p[7] << 8) : 0;
        // The next or previous in thread of a row: a container row (of the
        // desktop, whose folder has no name here) has no thread, and ends.
        if (u && !u->refuseOpens && (options & kThreadOpen) && openFolders_.count(static_cast<int16_t>(obj))) {
            FollowThread(static_cast<int16_t>(obj), sub, (options & kThreadBackwards) != 0);
            return;
        }
        if (u && !u->refuseOpens && (options & kThreadOpen) && search_.Results(static_cast<int16_t>(obj))) {
            FollowResultsThread(static_cast<int16_t>(obj), sub, (options & kThreadBackwards) != 0);
            return;
        }
        if (u && !u->refuseOpens && obj == kTypedFoldersObject && sub > 0 && OpenTyped(sub)) return;
        // A message row of an open folder, opened by itself (the download
        // robot reads a message so to save or export it): the message,
        // answered as a special open.
        if (u && !u->refuseOpens && openFolders_.count(static_cast<int16_t>(obj)) && RowOf(obj, sub).message) {
            out_->Log("special open obj=%d row=%d", obj, sub);
            messages_.Open(static_cast<int16_t>(obj), sub, nextObject_++, 63);
            return;
        }
        if (!u || u->refuseOpens || obj != u->desktop || sub != 0) {
            Refuse(63);
            return;
        }
        OpenDesktop(63);
    }

    // The user's desktop opened by request `code` (63, the special open the
    // client logs in with, or 7, an open of the place the desktop stands, as
    // the explorer's tree asks for it): "open already" while it is open on
    // the client, else it opens with its rows.
    void OpenDesktop(int code) {
        const WorldUser* u = Find();
        if (live_.count(desktopID_)) {
            AlreadyOpen(desktopID_);
            return;
        }
        Refresh();
        const int16_t id = nextObject_++;
        desktopID_ = id;
        if (world_.server.newURLsOnDesktop)
            urlItems_.PutNewItemsIn(id, static_cast<int>(world_.desktop.size()));
        openFolders_[id] = "";
        live_.insert(id);
        const auto rows = static_cast<uint16_t>(world_.desktop.size());
        // The open record follows the row and container words at offset 8.
        uint8_t r[44] = {};
        PutBe16(r + 2, 0);
        PutBe16(r + 4, 0xFFFF);
        r[10] = 0;  // the desktop's type
        PutBe16(r + 12, static_cast<uint16_t>(id));
        PutWindowInfo(r + 16, world_.folders.desktop, rows, 0);
        PutBe32(r + 38, world_.folders.desktop.flags);
        PutBe16(r + 42, static_cast<uint16_t>(world_.server.charset));
        // Reply 7 has the open record alone.
        const uint8_t* record = code == 63 ? r : r + 8;
        if (!peer_.Xmit(code | kReplyBit, record, static_cast<uint32_t>(code == 63 ? sizeof r : sizeof r - 8))) return;
        // The desktop's own entry names whose desktop it is: the user's full
        // name (first and last, when the world gives them) as its subject.
        const std::vector<uint8_t> own = OwnEntryRecord(id, 0, FolderSelf{"Desktop", FirstAndLast(*u), 0, 0});
        if (!peer_.Xmit(8 | kReplyBit, own.data(), static_cast<uint32_t>(own.size()))) return;
        if (!SendLayoutFields(&peer_, id, world_.folders.desktop)) return;
        for (uint16_t i = 0; i < rows; ++i) {
            std::vector<uint8_t> rec = DesktopRowRecord(id, i);
            if (!peer_.Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return;
        }
        uint8_t end[10] = {};
        PutBe16(end, static_cast<uint16_t>(id));
        PutBe16(end + 2, 24);
        PutBe16(end + 8, 0x8000);
        peer_.Xmit(8 | kReplyBit, end, sizeof end);
        out_->Log("desktop obj=%d opened with %u row(s)", id, rows);
        for (auto [reason, seconds] : u->warnings) {
            std::vector<uint8_t> w = EncodeWarnLogoff(reason, seconds);
            if (!peer_.Xmit(38 | kReplyBit, w.data(), static_cast<uint32_t>(w.size()))) return;
            out_->Log("warning reason=%d seconds=%d", reason, seconds);
        }
        files_.AfterDesktop(&nextObject_);
    }

    // A desktop row's folder describes itself as the row shows it.
    static FolderSelf SelfOfRow(const WorldRow& row) {
        return FolderSelf{row.shown.empty() ? row.name : row.shown, {}, row.subType, row.icon};
    }

    // Row `i` of the desktop as its list shows it.
    std::vector<uint8_t> DesktopRowRecord(int16_t id, uint16_t i) const {
        const WorldRow& row = world_.desktop[i];
        ListEntry e;
        e.type = static_cast<uint8_t>(row.type);
        e.subType = static_cast<uint8_t>(row.subType);
        e.icon = static_cast<int16_t>(row.icon);
        e.status = static_cast<uint16_t>(row.status);
        if (world_.folders.dateBase)
            e.date = GeneratedRowDate(world_.folders, i, static_cast<int>(world_.desktop.size()));
        e.h = static_cast<int16_t>(20 + (i % 5) * 100);
        e.v = static_cast<int16_t>(10 + (i / 5) * 80);
        return EncodeFatListInfo({id, static_cast<int16_t>(i)}, e,
                                 {TextField(8010, row.shown.empty() ? row.name : row.shown)});
    }

    // Reply 62: the container the client asked for again is open on it
    // already as object `id`, whose window comes forward.
    void AlreadyOpen(int16_t id) {
        uint8_t r[36] = {};
        PutBe16(r + 4, static_cast<uint16_t>(id));
        out_->Log("obj=%d is open already", id);
        peer_.Xmit(kReplyAlreadyOpen | kReplyBit, r, sizeof r);
    }

    // The servers that act on an open folder's rows learn its id.
    void FolderOpenedAs(int16_t id, const std::string& name) {
        live_.insert(id);
        messages_.FolderOpened(id, name);
        folderRequests_.FolderOpened(id, name);
        calendarItems_.FolderOpened(id, name);
        addressBook_.FolderOpened(id, name, RowsBeforeEntries(world_.folders, name));
        search_.FolderOpened(id, name);
        openFolders_[id] = name;
    }

    // Request 63 for object 1 and a typed folder's sub id: the desktop's row
    // of that kind (1 the mailbox, else the row of that sub type), or the
    // world's folder of that `typed` value. False when the world has none.
    bool OpenTyped(int sub, int code = 63) {
        Refresh();
        std::string name;
        int type = 2;
        for (const WorldRow& row : world_.desktop) {
            if (!name.empty()) break;
            if ((sub == kTypedMailbox && row.type == kMailboxType) || (sub != kTypedMailbox && row.subType == sub)) {
                name = row.name;
                type = row.type;
            }
        }
        for (const WorldFolder& f : world_.folders.folders)
            if (name.empty() && f.typed == sub) name = f.name;
        for (int16_t id : live_)
            if (!name.empty() && openFolders_[id] == name) {
                AlreadyOpen(id);
                return true;
            }
        if (name.empty() ||
            !ServeRowOpen(&peer_, out_, world_.folders, name, type, nextObject_, world_.server.charset, code, sub))
            return false;
        out_->Log("typed folder sub=%d is \"%s\"", sub, name.c_str());
        FolderOpenedAs(nextObject_++, name);
        return true;
    }

    // Request 7 for a row of the desktop: the world's folder or URL item of
    // that row's name; anything else is not served.
    void OpenRow(const std::vector<uint8_t>& p) {
        const int obj = static_cast<int16_t>(Be16(&p[0]));
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        out_->Log("request 7 obj=%d sub=%d", obj, sub);
        // A typed folder opened again by the place its special open named
        // (the folder of typed folders, its sub id): as by the special open.
        const WorldUser* u = Find();
        if (obj == kTypedFoldersObject && sub > 0 && u && !u->refuseOpens && OpenTyped(sub, 7)) return;
        // No object of the session takes that number (Serve), so the place
        // is always the desktop's.
        if (u && !u->refuseOpens && obj == u->desktop && sub == 0) {
            OpenDesktop(7);
            return;
        }
        // An open folder's own place (-1), as the explorer opens the folder
        // of a window: the folder once more, as its desktop row opens.
        int at = sub;
        if (sub == -1 && openFolders_.count(static_cast<int16_t>(obj))) {
            const std::string& name = openFolders_[static_cast<int16_t>(obj)];
            at = -1;
            for (size_t i = 0; i < world_.desktop.size(); ++i)
                if (world_.desktop[i].name == name) at = static_cast<int>(i);
        } else if (obj != desktopID_) {
            at = -1;
        }
        if (at < 0 || at >= static_cast<int>(world_.desktop.size())) {
            Refuse(7);
            return;
        }
        Refresh();
        const WorldRow& row = world_.desktop[static_cast<size_t>(at)];
        const FolderSelf self = SelfOfRow(row);
        if (!ServeRowOpen(&peer_, out_, world_.folders, row.name, row.type, nextObject_, world_.server.charset, 7,
                          row.subType, &self)) {
            Refuse(7);
            return;
        }
        FolderOpenedAs(nextObject_++, row.name);
    }

    // Request 68: the path is logged; one name of a desktop row opens that
    // row as request 7 would.
    void OpenPath(const std::vector<uint8_t>& p) {
        std::vector<PathComponent> path;
        if (!ReadOpenPath(p, &path)) {
            out_->Log("path unreadable %s", Hex(p.data(), p.size()).c_str());
            RefuseOpen();
            return;
        }
        out_->Log("path %s", DescribePath(path).c_str());
        if (const WorldMessage* page = HelpPage(path)) {
            out_->Log("help page %s", page->folder.c_str());
            messages_.OpenMessage(*page, nextObject_++);
            return;
        }
        if (path.size() == 1 && path[0].field == 1003) {
            for (const WorldRow& row : world_.desktop) {
                if (row.name != path[0].name) continue;
                const FolderSelf self = SelfOfRow(row);
                if (ServeRowOpen(&peer_, out_, world_.folders, row.name, row.type, nextObject_, world_.server.charset,
                                 7, row.subType, &self)) {
                    ++nextObject_;
                    return;
                }
            }
        }
        // A longer path of names opens the world's folder named last.
        if (path.size() > 1 && path.back().field == 1003 &&
            ServeRowOpen(&peer_, out_, world_.folders, path.back().name, 2, nextObject_, world_.server.charset)) {
            ++nextObject_;
            return;
        }
        RefuseOpen();
    }

    // The help page a path names: the components after "OnlineHelp" (the
    // language before it), or the page of the first of them alone ("form"
    // for the help of every form).
    const WorldMessage* HelpPage(const std::vector<PathComponent>& path) const {
        size_t at = 0;
        while (at < path.size() && path[at].name != kHelpFolder) ++at;
        if (at + 1 >= path.size()) return nullptr;
        std::string whole, first = std::string(kHelpFolder) + "/" + path[at + 1].name;
        for (size_t i = at + 1; i < path.size(); ++i) whole += "/" + path[i].name;
        whole = kHelpFolder + whole;
        const WorldMessage* found = nullptr;
        for (const WorldMessage& m : world_.messages)
            if (m.folder == whole || (!found && m.folder == first)) found = &m;
        return found;
    }

    // Request 7 for an event's row of an open calendar: the event as a
    // message with its title as the subject and its time in the text.
    bool OpenEventRow(int cmd, const std::vector<uint8_t>& p) {
        if (cmd != 7 || p.size() < 4) return false;
        auto folder = openFolders_.find(static_cast<int16_t>(Be16(&p[0])));
        if (folder == openFolders_.end() || folder->second.empty()) return false;
        const WorldFolder* f = FindFolder(&world_.folders, folder->second);
        int at = static_cast<int16_t>(Be16(&p[2])) - (f ? f->rows : 0);
        if (at < 0) return false;
        for (const WorldEvent& e : world_.folders.events) {
            if (e.calendar != folder->second || at-- != 0) continue;
            WorldMessage m;
            m.folder = folder->second;
            m.row = static_cast<int16_t>(Be16(&p[2]));
            m.from = folder->second;
            m.to = DisplayName();
            m.subject = e.title;
            m.body = std::string(e.task > 0 ? "Due " : "Starts ") + EnvelopeDate(e.start) + "\\n" +
                     (e.task > 0 ? std::string("A task") : "Lasts " + std::to_string(e.minutes) + " minutes") +
                     (e.repeat ? "\\nRepeats" : "");
            out_->Log("request 7 obj=%d sub=%d", folder->first, m.row);
            out_->Log("event row opened as a message \"%s\"", e.title.c_str());
            messages_.OpenMessage(m, nextObject_++);
            return true;
        }
        return false;
    }

    // ---- Requests on a row: reply, forward, properties, thread, desktop,
    // access list, drops ----

    // What a row is, for the requests that act on one: the message behind a
    // folder's row (or an open message itself, sub id -1), or a container (a
    // desktop row, or an open folder itself, sub id -1).
    struct RowShown {
        bool found = false;
        bool message = false;
        std::string folder;  // a message's folder
        int row = -1;        // its row there
        WorldMessage m;      // the message, with the subject and author its row shows
        uint32_t date = 0;
        std::string name;  // a container's name
        int type = 0, subType = 0;
    };

    RowShown MessageRow(const std::string& folder, int row) {
        RowShown r;
        const WorldFolder* f = FindFolder(&world_.folders, folder);
        if (!f || row < 0) return r;
        r.m = messages_.MessageAt(folder, row);
        r.date = GeneratedRowDate(world_.folders, row, f->rows);
        if (auto t = f->rowTexts.find(row); t != f->rowTexts.end()) {
            if (t->second.deleted) return r;
            if (!t->second.author.empty()) r.m.from = t->second.author;
            if (!t->second.subject.empty()) r.m.subject = t->second.subject;
            if (t->second.date) r.date = t->second.date;
        }
        r.found = row < f->rows;
        r.message = true;
        r.folder = folder;
        r.row = row;
        return r;
    }

    RowShown ContainerRow(const std::string& name) {
        RowShown r;
        r.found = true;
        r.name = name;
        r.type = 2;
        for (const WorldRow& row : world_.desktop)
            if (row.name == name) {
                r.type = row.type;
                r.subType = row.subType;
                break;
            }
        return r;
    }

    // The row `sub` of object `obj`, or else an event of an open calendar:
    // answered as a message of its calendar with the event's title, from the
    // calendar, or from the user for the user's own event.
    RowShown RowOrEventOf(int obj, int sub) {
        RowShown r = RowOf(obj, sub);
        if (r.found) return r;
        if (const WorldEvent* e = calendarItems_.EventOfRow(obj, static_cast<int16_t>(sub))) {
            r.found = r.message = true;
            r.folder = e->calendar;
            r.m.subject = e->title;
            r.m.from = e->own ? DisplayName() : e->calendar;
            out_->Log("event row obj=%d row=%d \"%s\"", obj, sub, e->title.c_str());
        }
        return r;
    }
    RowShown RowOf(int16_t obj, int sub) {
        std::string folder;
        int row = 0;
        if (sub < 0 && messages_.OpenedAt(obj, &folder, &row)) return MessageRow(folder, row);
        if (obj == desktopID_ && sub >= 0 && sub < static_cast<int>(world_.desktop.size())) {
            const WorldRow& d = world_.desktop[static_cast<size_t>(sub)];
            RowShown r = ContainerRow(d.name);
            r.type = d.type;
            r.subType = d.subType;
            return r;
        }
        auto open = openFolders_.find(obj);
        if (open == openFolders_.end() || open->second.empty()) return {};
        return sub < 0 ? ContainerRow(open->second) : MessageRow(open->second, sub);
    }

    // A subject without "Re: " or "Fwd: " before it and a row number after
    // it: the rows of a thread share it.
    static std::string ThreadKey(std::string subject) {
        for (bool again = true; again;) {
            again = false;
            for (const char* prefix : {"re: ", "fwd: ", "fw: "}) {
                const size_t n = std::strlen(prefix);
                if (subject.size() >= n && Lower(subject.substr(0, n)) == prefix) {
                    subject.erase(0, n);
                    again = true;
                }
            }
        }
        size_t end = subject.size();
        while (end > 0 && std::isdigit(static_cast<unsigned char>(subject[end - 1]))) --end;
        if (end < subject.size() && end > 0 && subject[end - 1] == ' ') subject.resize(end - 1);
        return Lower(subject);
    }

    // Request 63 with the thread flag: the next (or previous) row of the
    // folder in the same thread opens as reply 63; past the last, error 1062.
    void FollowThread(int16_t folder, int row, bool backwards) {
        Refresh();
        const RowShown from = RowOf(folder, row);
        const WorldFolder* f = FindFolder(&world_.folders, openFolders_[folder]);
        int found = -1;
        if (from.message && f) {
            const std::string key = ThreadKey(from.m.subject);
            for (int r = row + (backwards ? -1 : 1); r >= 0 && r < f->rows && found < 0; r += backwards ? -1 : 1) {
                const RowShown other = MessageRow(from.folder, r);
                if (other.found && ThreadKey(other.m.subject) == key) found = r;
            }
        }
        if (found < 0) {
            uint8_t r[44] = {};
            PutBe16(r, kErrEndOfThread);
            out_->Log("thread obj=%d row=%d ends", folder, row);
            peer_.Xmit(63 | kReplyBit, r, sizeof r);
            return;
        }
        out_->Log("thread obj=%d row=%d %s row=%d", folder, row, backwards ? "previous" : "next", found);
        messages_.Open(folder, found, nextObject_++, 63);
    }

    // The next or previous in thread of row `row` of search result list
    // `list`: the next or previous row of the list whose message has the
    // subject of the row's, opened as that row of the list (reply 63); at
    // the list's end, error 1062.
    void FollowResultsThread(int16_t list, int row, bool backwards) {
        Refresh();
        const std::vector<std::pair<std::string, int>>& rows = *search_.Results(list);
        auto keyOf = [&](int r) {
            const RowShown shown = MessageRow(rows[static_cast<size_t>(r)].first, rows[static_cast<size_t>(r)].second);
            return shown.found && shown.message ? ThreadKey(shown.m.subject) : std::string();
        };
        const int n = static_cast<int>(rows.size());
        const std::string key = row >= 0 && row < n ? keyOf(row) : std::string();
        int found = -1;
        for (int r = row + (backwards ? -1 : 1); !key.empty() && r >= 0 && r < n && found < 0; r += backwards ? -1 : 1)
            if (keyOf(r) == key) found = r;
        if (found < 0) {
            uint8_t r[44] = {};
            PutBe16(r, kErrEndOfThread);
            out_->Log("thread obj=%d row=%d ends", list, row);
            peer_.Xmit(63 | kReplyBit, r, sizeof r);
            return;
        }
        const auto& [folder, at] = rows[static_cast<size_t>(found)];
        out_->Log("thread obj=%d row=%d %s row=%d is %s:%d", list, row, backwards ? "previous" : "next", found,
                  folder.c_str(), at);
        messages_.OpenMessage(messages_.MessageAt(folder, at), nextObject_++, 63, list, found);
    }

    // Requests 25 (reply) and 24 (forward) on a row or an open message: a new
    // message of the outbox, opening by itself; a reply is addressed to the
    // author (mode 1: and the other names of the message; mode 3: to the
    // conference), a forward carries the text.
    void ReplyOrForward(int cmd, const std::vector<uint8_t>& p) {
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        const int mode = cmd == 25 && p.size() >= 6 ? static_cast<int16_t>(Be16(&p[4])) : 0;
        if (cmd == 24) out_->Log("forward request obj=%d sub=%d", obj, sub);
        Refresh();
        RowShown r = RowOrEventOf(obj, sub);
        if (!r.found) {
            uint8_t answer[2] = {};
            PutBe16(answer, kErrItemNotFound);
            out_->Log("reply %d error=%d", cmd, kErrItemNotFound);
            peer_.Xmit(cmd | kReplyBit, answer, sizeof answer);
            return;
        }
        const std::string subject = r.message ? r.m.subject : r.name;
        auto prefixed = [&](const std::string& prefix) {
            return Lower(subject.substr(0, prefix.size())) == Lower(prefix) ? subject : prefix + subject;
        };
        if (cmd == 24) {
            std::string body = "-------- Forwarded message --------\r";
            if (r.message) {
                body += "From: " + r.m.from + "\rSubject: " + r.m.subject + "\r\r" + MessageBodyBytes(r.m);
            }
            compose_.StartDraft(24, {}, prefixed("Fwd: "), body);
            return;
        }
        std::vector<std::string> to;
        if (mode == kReplyToConference && !r.folder.empty()) {
            to.push_back(r.folder);
        } else if (r.message) {
            to.push_back(r.m.from);
            if (mode == kReplyToAll)
                for (const std::string* names : {&r.m.to, &r.m.cc}) {
                    std::istringstream in(*names);
                    for (std::string n; std::getline(in, n, ';');) {
                        while (!n.empty() && n.front() == ' ') n.erase(0, 1);
                        if (!n.empty() && n != DisplayName() && std::find(to.begin(), to.end(), n) == to.end())
                            to.push_back(n);
                    }
                }
        }
        compose_.StartDraft(25, to, prefixed("Re: "), "");
    }

    // The name of an object type as the properties tell it.
    static std::string KindName(int type, bool message) {
        if (message) return "Message";
        switch (type) {
            case 0: return "Desktop";
            case 1: return "Conference";
            case 2: return "Folder";
            case 10: return "File folder";
            case 14: return "Chat";
            case 17: return "URL item";
            case 24: return "Mailbox";
            default: return "Folder of kind " + std::to_string(type);
        }
    }

    // Request 19: the properties of a row (or of an open folder or message
    // itself), as an object the server opens without being asked (reply
    // 60): a page naming the row, its kind, author, date and size.
    void ShowProperties(const std::vector<uint8_t>& p) {
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        out_->Log("properties obj=%d sub=%d", obj, sub);
        Refresh();
        RowShown r = RowOrEventOf(obj, sub);
        if (!r.found) {
            uint8_t answer[2] = {};
            PutBe16(answer, kErrItemNotFound);
            out_->Log("reply 19 error=%d", kErrItemNotFound);
            peer_.Xmit(19 | kReplyBit, answer, sizeof answer);
            return;
        }
        const std::string title = r.message ? r.m.subject : r.name;
        WorldMessage page;
        page.folder = "Properties";
        page.from = world_.server.display.empty() ? world_.server.site : world_.server.display;
        page.to = DisplayName();
        page.subject = ("Properties of " + title).substr(0, 81);
        page.body = "Name: " + title + "\\nKind: " + KindName(r.type, r.message);
        if (r.message) {
            page.body += "\\nIn: " + r.folder + "\\nFrom: " + r.m.from;
            if (r.date) page.body += "\\nDate: " + EnvelopeDate(r.date);
            // The size the row lists, as the folder window shows it.
            if (r.row >= 0)
                page.body += "\\nSize: " + std::to_string(GeneratedRowSizeK(r.row)) + "K";
            else
                page.body += "\\nSize: " + std::to_string(MessageBodyBytes(r.m).size()) + " bytes";
        } else if (const WorldFolder* f = FindFolder(&world_.folders, r.name)) {
            int rows = 0;
            for (int i = 0; i < f->rows; ++i) rows += MessageRow(f->name, i).found ? 1 : 0;
            page.body += "\\nRows: " + std::to_string(rows);
            if (!f->comment.empty()) page.body += "\\nComment: " + f->comment;
        }
        messages_.OpenMessage(page, nextObject_++, kReplyOpenUnasked);
    }

    // Whether USER's desktop already shows a row of that name: the world's
    // rows and those added since.
    bool OnDesktopOf(const std::string& user, const std::string& name) const {
        for (const WorldRow& row : pristine_.desktop)
            if (row.name == name) return true;
        for (const std::vector<std::string>& r : store_.Read())
            if (r.size() >= 5 && r[0] == "desktop-row" && Lower(r[1]) == Lower(user) && r[2] == name) return true;
        return false;
    }

    // Request 13 from a folder window's File > New (a document, presentation,
    // folder, conference, calendar or chat file in the open folder; the
    // record's last two words 0 and -1): reply 13 with the container and the
    // new row at 2 and 6, then the new row as object data 44 of the
    // container, which shows it and opens it by itself. The object stays
    // (the store's create). The user's desktop takes every kind; another
    // folder only when its flags let items be put in (conferences: when
    // they also let conferences be made), else error 1030; a blank name is
    // error 1028.
    bool TakeCreate(int cmd, const std::vector<uint8_t>& p) {
        CreateRecord c;
        if (cmd != 13 || !ReadCreateRecord(p, &c) || c.word46 != 0 || c.word48 != -1) return false;
        if (c.type != 1 && c.type != 2 && c.type != 14 && c.type != kCreatedDocumentType) return false;
        const auto open = openFolders_.find(c.parent);
        if (open == openFolders_.end() && search_.Results(c.parent)) {
            // A search result list holds no objects of its own.
            out_->Log("create kind=%d name=%s in obj=%d refused error=%d", c.type, c.name.c_str(), c.parent,
                      kErrNotPermitted);
            uint8_t r[36] = {};
            PutBe16(r, static_cast<uint16_t>(kErrNotPermitted));
            peer_.Xmit(13 | kReplyBit, r, sizeof r);
            return true;
        }
        if (open == openFolders_.end()) return false;
        Refresh();
        const bool desktop = c.parent == desktopID_;
        const std::string folder = desktop ? std::string() : open->second;
        const WorldFolder* f = desktop ? nullptr : FindFolder(&world_.folders, folder);
        int error = 0;
        if (!Find() || (!desktop && !f))
            error = kErrNotServed;
        else if (c.name.empty())
            error = kErrBadName;
        else if (f && (!(f->layout.flags & kFolderTakesItems) ||
                       (c.type == 1 && !(f->layout.flags & kFolderTakesConferences))))
            error = kErrNotPermitted;
        uint8_t r[36] = {};
        if (error) {
            out_->Log("create kind=%d name=%s in obj=%d refused error=%d", c.type, c.name.c_str(), c.parent, error);
            PutBe16(r, static_cast<uint16_t>(error));
            peer_.Xmit(13 | kReplyBit, r, sizeof r);
            return true;
        }
        // A calendar is a conference of its sub type; the other sub ids are
        // the row selected when the command ran.
        const int subType = c.type == 1 && c.form != 0 ? c.sub : 0;
        store_.Append({"create", Find()->name, folder, std::to_string(c.type), std::to_string(subType), c.name});
        Refresh();
        std::vector<uint8_t> rec;
        uint16_t row = 0;
        if (desktop) {
            row = static_cast<uint16_t>(world_.desktop.size() - 1);
            // The new row comes marked to open by itself (status bit 15), so
            // the new object opens for the user at once; the stored row has
            // no mark.
            WorldRow& shown = world_.desktop[row];
            const int status = shown.status;
            shown.status |= kAutoOpenStatus;
            rec = DesktopRowRecord(desktopID_, row);
            shown.status = status;
        } else {
            f = FindFolder(&world_.folders, folder);
            if (!f || f->made.empty()) return true;
            const size_t k = f->made.size() - 1;
            row = static_cast<uint16_t>(PlaceMade(c.parent, *f, k));
            rec = MadeRowRecord(world_.folders, *f, k, c.parent, kAutoOpenStatus, static_cast<int16_t>(row));
        }
        out_->Log("create kind=%d form=%d name=%s in obj=%d row=%d", c.type, c.form, c.name.c_str(), c.parent, row);
        PutBe16(r + 2, static_cast<uint16_t>(c.parent));
        PutBe16(r + 6, row);
        if (!peer_.Xmit(13 | kReplyBit, r, sizeof r)) return true;
        peer_.Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()));
        return true;
    }

    // Request 13 for a new form document of a folder's pop-up menu (gateway
    // settings, a user, conference or calendar group, a mail list): type 17
    // at 0, the form at 28 and its kind at 30, 1 and the folder at 46 and
    // 48. No reply is awaited: the document opens by itself (reply 60, type
    // 17 of that form, editable) and stays as a row of the folder, when the
    // folder takes items; otherwise it is refused in the transcript only.
    bool TakeTypedCreate(int cmd, const std::vector<uint8_t>& p) {
        CreateRecord c;
        if (cmd != 13 || !ReadCreateRecord(p, &c) || c.type != kFormDocumentType || c.word46 != 1) return false;
        static const struct {
            int form, value;
            const char* name;
        } kForms[] = {{23001, 126, "Gateway Settings"}, {23003, 124, "User Group"}, {23015, 88, "Conference Group"},
                      {23005, 118, "Mail List"}, {23030, 65, "Calendar Group"}};
        const auto* kind = std::find_if(std::begin(kForms), std::end(kForms), [&](const auto& k) { return k.form == c.sub; });
        if (kind == std::end(kForms)) return false;
        const auto open = openFolders_.find(c.word48);
        Refresh();
        const WorldFolder* f = open == openFolders_.end() ? nullptr : FindFolder(&world_.folders, open->second);
        if (!Find() || !f || !(f->layout.flags & kFolderTakesItems)) {
            out_->Log("form document form=%d value=%d in obj=%d refused", c.sub, c.form, c.word48);
            return true;
        }
        const std::string name = c.name.empty() ? kind->name : c.name;
        const std::string folder = f->name;
        store_.Append({"create", Find()->name, folder, std::to_string(kFormDocumentType), "0", name,
                       std::to_string(c.sub), std::to_string(c.form)});
        Refresh();
        f = FindFolder(&world_.folders, folder);
        if (!f || f->made.empty()) return true;
        const size_t k = f->made.size() - 1;
        const int row = PlaceMade(c.word48, *f, k);
        out_->Log("form document form=%d value=%d name=%s in obj=%d row=%d", c.sub, c.form, name.c_str(), c.word48,
                  row);
        // The folder shows the new row; the document opens.
        std::vector<uint8_t> rec = MadeRowRecord(world_.folders, *f, k, c.word48, 0, row);
        if (!peer_.Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return true;
        OpenFormDocument(f->made[k], kReplyOpenUnasked);
        return true;
    }

    // The row of object `k` just made in folder `f`, open as `obj`: its
    // place after the folder's rows, unless a new calendar item took that
    // row in this window; then the next free one, remembered.
    int PlaceMade(int16_t obj, const WorldFolder& f, size_t k) {
        const int natural = RowsBeforeMade(world_.folders, f) + static_cast<int>(k);
        const int16_t row = calendarItems_.TakeRow(obj, static_cast<int16_t>(natural));
        if (row != natural) madeAt_[{obj, row}] = k;
        return row;
    }

    // A form document as the next object: the open reply of `code`, then the
    // end of its data.
    void OpenFormDocument(const WorldMadeRow& made, int code) {
        const int16_t id = nextObject_++;
        uint8_t r[36] = {};
        r[2] = kFormDocumentType;
        PutBe16(r + 4, static_cast<uint16_t>(id));
        PutBe16(r + 10, static_cast<uint16_t>(made.form));
        PutBe32(r + 30, kEditableObject);
        PutBe16(r + 34, static_cast<uint16_t>(world_.server.charset));
        if (!peer_.Xmit(code | kReplyBit, r, sizeof r)) return;
        SendEnd(&peer_, id);
        out_->Log("form document obj=%d form=%d \"%s\" opened", id, made.form, made.name.c_str());
    }

    // Request 7 for a row of an open folder that is an object a client made
    // there: a document opens (editable), a folder or conference as the
    // world's folder of its name, a chat file as the chat of its name.
    bool OpenMadeRow(int cmd, const std::vector<uint8_t>& p) {
        if (cmd != 7 || p.size() < 4) return false;
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        auto open = openFolders_.find(obj);
        if (open == openFolders_.end() || open->second.empty()) return false;
        Refresh();
        const WorldFolder* f = FindFolder(&world_.folders, open->second);
        if (!f) return false;
        // A row placed off its place, or a new calendar item on it.
        int k = sub - RowsBeforeMade(world_.folders, *f);
        if (auto moved = madeAt_.find({obj, static_cast<int16_t>(sub)}); moved != madeAt_.end())
            k = static_cast<int>(moved->second);
        else if (calendarItems_.MadeRow(obj, static_cast<int16_t>(sub)))
            return false;
        if (k < 0 || k >= static_cast<int>(f->made.size())) return false;
        const WorldMadeRow made = f->made[static_cast<size_t>(k)];
        const std::string folder = f->name;
        out_->Log("request 7 obj=%d sub=%d", obj, sub);
        if (made.type == kCreatedDocumentType) {
            for (const WorldDocument& d : world_.documents) {
                if (d.folder != folder || d.row != k) continue;
                robots_.OpenDocument(d, &nextObject_);
                return true;
            }
        } else if (made.type == kFormDocumentType) {
            OpenFormDocument(made, 7);
            return true;
        } else if (made.type == kChatType) {
            chat_.OpenRow(made.name, made.subType, user_, &nextObject_);
            return true;
        } else if (ServeRowOpen(&peer_, out_, world_.folders, made.name, made.type, nextObject_,
                                world_.server.charset, 7, made.subType)) {
            FolderOpenedAs(nextObject_++, made.name);
            return true;
        }
        Refuse(7);
        return true;
    }

    // A document a client made, open here: what is typed into it (request
    // 10, and 11 for what is taken out, of its text) changes its text as
    // the server holds it for this open; its close (request 12) keeps that
    // text (the store's document-text) when the close saves (option 0), and
    // drops it when the user chose not to save (option 1).
    bool TakeDocumentEdit(int cmd, const std::vector<uint8_t>& p) {
        if (p.size() < 4) return false;
        auto open = openDocuments_.find(static_cast<int16_t>(Be16(&p[0])));
        if (open == openDocuments_.end()) return false;
        OpenDocument& d = open->second;
        if (cmd == 12) {
            const int option = p[2];
            if (option == kCloseDropping) {
                out_->Log("document obj=%d closed, changes dropped", open->first);
            } else {
                if (d.changed && Find()) {
                    store_.Append({"document-text", Find()->name, d.folder, std::to_string(d.row), d.text});
                    for (const auto& [kind, styles] : d.styles)
                        store_.Append({"document-styles", Find()->name, d.folder, std::to_string(d.row),
                                       std::to_string(kind), Hex(styles.data(), styles.size())});
                }
                out_->Log("document obj=%d closed bytes=%zu text=\"%s\"", open->first, d.text.size(), d.text.c_str());
            }
            openDocuments_.erase(open);
            return true;
        }
        // Its style streams come whole from offset 0, in packets at their
        // offsets (request 10), or are cleared first (request 11).
        const int kind = Be16(&p[2]);
        if ((kind == kOldStylesKind || kind == kNewStylesKind) && (cmd == 10 || cmd == 11)) {
            std::vector<uint8_t>& styles = d.styles[kind];
            if (cmd == 11) {
                styles.clear();
            } else if (p.size() >= 12) {
                const size_t offset = Be32(&p[6]);
                const size_t n = std::min<size_t>(Be16(&p[10]), p.size() - 12);
                if (offset == 0) styles.clear();
                if (offset > styles.size()) return true;
                styles.resize(std::max(styles.size(), offset + n));
                std::copy(p.begin() + 12, p.begin() + 12 + static_cast<long>(n), styles.begin() + static_cast<long>(offset));
            }
            d.changed = true;
            out_->Log("document obj=%d styles kind=%d now %zu byte(s)", open->first, kind, styles.size());
            return true;
        }
        const bool insert = cmd == 10 && p.size() >= 12 && Be16(&p[2]) == kBodyKind;
        const bool erase = cmd == 11 && p.size() >= 14 && Be16(&p[2]) == kBodyKind;
        if (!insert && !erase) return false;
        if (insert) {
            const size_t offset = std::min<size_t>(Be32(&p[6]), d.text.size());
            d.text.insert(offset, reinterpret_cast<const char*>(&p[12]), std::min<size_t>(Be16(&p[10]), p.size() - 12));
        } else {
            const size_t offset = std::min<size_t>(Be32(&p[4]), d.text.size());
            const uint32_t n32 = Be32(&p[10]);
            d.text.erase(offset, n32 ? n32 : Be16(&p[8]));
        }
        d.changed = true;
        out_->Log("document obj=%d text now %zu byte(s)", open->first, d.text.size());
        return true;
    }

    // Request 29: a container (a desktop row, or an open folder itself) goes
    // on the desktop of the user, or of the user the alias names; it stays
    // there (the store's desktop-row). A row already there is not doubled.
    void AddToDesktop(const std::vector<uint8_t>& p) {
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        const std::string alias = p.size() > 4 ? PString(p, 4, 15) : std::string();
        out_->Log("add to desktop obj=%d sub=%d alias=\"%s\"", obj, sub, alias.c_str());
        Refresh();
        const RowShown r = RowOf(obj, sub);
        const WorldUser* u = alias.empty() ? Find() : UserNamed(alias);
        uint8_t answer[2] = {};
        int error = 0;
        if (!r.found || r.message || !FindFolder(&world_.folders, r.name))
            error = kErrItemNotFound;
        else if (!u)
            error = kErrNoSuchUser;
        if (error) {
            PutBe16(answer, static_cast<uint16_t>(error));
            out_->Log("reply 29 error=%d", error);
            peer_.Xmit(29 | kReplyBit, answer, sizeof answer);
            return;
        }
        if (OnDesktopOf(u->name, r.name)) {
            out_->Log("\"%s\" is on the desktop of %s already", r.name.c_str(), u->name.c_str());
            peer_.Xmit(29 | kReplyBit, answer, sizeof answer);
            return;
        }
        store_.Append({"desktop-row", u->name, r.name, std::to_string(r.type), std::to_string(r.subType)});
        out_->Log("desktop of %s gets \"%s\"", u->name.c_str(), r.name.c_str());
        if (!peer_.Xmit(29 | kReplyBit, answer, sizeof answer)) return;
        if (Lower(u->name) != Lower(user_)) return;
        Refresh();
        // The open desktop shows the new row at once.
        if (desktopID_ >= 0 && !world_.desktop.empty()) {
            std::vector<uint8_t> rec =
                DesktopRowRecord(desktopID_, static_cast<uint16_t>(world_.desktop.size() - 1));
            peer_.Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()));
        }
    }

    // Request 55: the access list of a container as its form object (type
    // 11, the default form): every user of the world, the one asking with
    // every right; a list the user may change when that user administers
    // the server.
    void OpenAccessList(const std::vector<uint8_t>& p) {
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        out_->Log("request 55 obj=%d sub=%d", obj, sub);
        Refresh();
        const RowShown r = RowOf(obj, sub);
        uint8_t open[36] = {};
        if (!r.found || r.message) {
            PutBe16(open, kErrItemNotFound);
            out_->Log("reply 55 error=%d", kErrItemNotFound);
            peer_.Xmit(7 | kReplyBit, open, sizeof open);
            return;
        }
        const int16_t id = nextObject_++;
        const WorldUser* me = Find();
        const bool mayChange = me && (me->privileges & kPrivilegeAdministrator);
        open[2] = kAccessListType;
        PutBe16(open + 4, static_cast<uint16_t>(id));
        PutBe32(open + 30, mayChange ? kAccessListEditable : 0u);
        PutBe16(open + 34, static_cast<uint16_t>(world_.server.charset));
        if (!peer_.Xmit(7 | kReplyBit, open, sizeof open)) return;
        accessLists_.insert(id);
        int16_t line = 0;
        for (const WorldUser& u : world_.users) {
            // {id, 29, line, 0, 0, the name with its length byte, the rights}
            std::vector<uint8_t> entry(38, 0);
            PutBe16(&entry[0], static_cast<uint16_t>(id));
            PutBe16(&entry[2], kAccessEntryData);
            PutBe16(&entry[4], static_cast<uint16_t>(line++));
            const std::string name = u.name.substr(0, 23);
            entry[10] = static_cast<uint8_t>(name.size());
            std::memcpy(&entry[11], name.data(), name.size());
            PutBe32(&entry[34], Lower(u.name) == Lower(user_) ? kAllRights : kReadRights);
            if (!peer_.Xmit(8 | kReplyBit, entry.data(), static_cast<uint32_t>(entry.size()))) return;
        }
        SendEnd(&peer_, id);
        out_->Log("access list obj=%d of \"%s\" with %d line(s)", id, r.name.c_str(), line);
    }

    // What the client sends an open access list: its lines' rights and its
    // record (request 9) are taken, its close ends it.
    bool TakeAccessListRequest(int cmd, const std::vector<uint8_t>& p) {
        if (p.size() < 4 || !accessLists_.count(static_cast<int16_t>(Be16(&p[0])))) return false;
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        if (cmd == 9) {
            out_->Log("access list obj=%d attribute=%d", obj, Be16(&p[2]));
            return true;
        }
        if (cmd == 12) {
            out_->Log("close obj=%d", obj);
            accessLists_.erase(obj);
            return true;
        }
        return false;
    }

    // A row dropped on a folder (requests 15, 16, 17; the 24-byte record:
    // source container and row, target container and row, whether the row
    // is given, the place, 7 for an attachment): kept, so that the row shows
    // in the target folder from its next open on, and a move takes it out of
    // the source; a target folder open here shows it at once.
    void KeepDrop(int cmd, const std::vector<uint8_t>& p) {
        if (p.size() < 24) return;
        const auto source = static_cast<int16_t>(Be16(&p[0]));
        const int row = static_cast<int16_t>(Be16(&p[2]));
        const auto target = static_cast<int16_t>(Be16(&p[4]));
        const int targetRow = static_cast<int16_t>(Be16(&p[6]));
        const bool rowGiven = Be16(&p[8]) != 0;
        const bool attachment = Be16(&p[14]) == kDraggedAttachment;
        Refresh();
        std::string from, to;
        if (auto open = openFolders_.find(source); open != openFolders_.end()) from = open->second;
        if (rowGiven && target == desktopID_ && targetRow >= 0 && targetRow < static_cast<int>(world_.desktop.size()))
            to = world_.desktop[static_cast<size_t>(targetRow)].name;
        else if (auto open = openFolders_.find(target); open != openFolders_.end())
            to = open->second;
        const char* kind = cmd == 15 ? "move" : cmd == 16 ? "copy" : "link";
        if (attachment || from.empty() || to.empty() || !MessageRow(from, row).found ||
            !FindFolder(&world_.folders, to)) {
            out_->Log("%s of obj=%d row=%d to obj=%d not kept", kind, source, row, target);
            return;
        }
        store_.Append({kind, user_, from, std::to_string(row), to});
        Refresh();
        const WorldFolder* f = FindFolder(&world_.folders, to);
        out_->Log("%s \"%s\" row=%d to \"%s\" row=%d", kind, from.c_str(), row, to.c_str(), f->rows - 1);
        for (const auto& [id, name] : openFolders_) {
            if (name != to) continue;
            std::vector<uint8_t> rec = FolderRowRecord(world_.folders, *f, f->rows - 1, id, ContainerRow(to).type);
            if (!rec.empty()) peer_.Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()));
        }
    }

    // ---- What the clients store ----

    // The world with every stored record applied, read again before each
    // open so that what other clients stored shows.
    void Refresh() {
        if (!store_.Active()) return;
        ApplyStore(store_.Read(), user_, pristine_, &world_);
    }

    // The display name of the logged-in user: first and last name, or the ID.
    std::string DisplayName() const {
        const WorldUser* u = Find();
        if (!u) return user_;
        const std::string full = u->first + (u->first.empty() || u->last.empty() ? "" : " ") + u->last;
        return full.empty() ? u->name : full;
    }

    // The user a directory name stands for: by ID or by first and last name.
    const WorldUser* UserNamed(const std::string& name) const {
        for (const WorldUser& u : world_.users) {
            const std::string full = u.first + (u.first.empty() || u.last.empty() ? "" : " ") + u.last;
            if (Lower(u.name) == Lower(name) || (!full.empty() && Lower(full) == Lower(name))) return &u;
        }
        return nullptr;
    }

    // The folder mail is delivered to: the world's folder behind the first
    // mailbox row of the desktop.
    std::string MailFolder() const {
        for (const WorldRow& row : world_.desktop)
            if (row.type == kMailboxType)
                for (const WorldFolder& f : pristine_.folders.folders)
                    if (f.name == row.name) return f.name;
        return "";
    }

    size_t MailCount() const {
        size_t n = 0;
        for (const std::vector<std::string>& r : store_.Read()) n += r[0] == "mail" && r.size() > 1 && Lower(r[1]) == Lower(user_);
        return n;
    }

    // A message sent: each recipient who is a user of the world finds it in
    // the mailbox.
    void Deliver(const std::vector<std::string>& names, const std::string& subject, const std::string& body) {
        const std::string folder = MailFolder();
        std::string to;
        for (const std::string& n : names) to += (to.empty() ? "" : "; ") + n;
        for (const std::string& n : names) {
            const WorldUser* u = UserNamed(n);
            if (!u || folder.empty() || !store_.Active()) {
                out_->Log("deliver \"%s\" to %s: no mailbox", subject.c_str(), n.c_str());
                continue;
            }
            store_.Append({"mail", u->name, folder, DisplayName(), to, "", subject, body, std::to_string(Now1904())});
            out_->Log("deliver \"%s\" to %s in %s", subject.c_str(), u->name.c_str(), folder.c_str());
        }
    }

    // Who is online: the users with a session now.
    bool Online(const WorldPerson& person) const {
        const WorldUser* u = UserNamed(person.name);
        if (!u) return false;
        for (const auto& session : OpenSessions(store_.Read()))
            if (session.first == Lower(u->name)) return true;
        return false;
    }

    // Between requests: new mail for this user raises the client's notice.
    bool WatchStore() {
        if (!store_.Active() || !Find()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now < nextWatch_) return true;
        nextWatch_ = now + std::chrono::milliseconds(250);
        const long long length = store_.Length();
        if (length == seenStore_) return true;
        seenStore_ = length;
        const size_t mail = MailCount();
        if (mail <= seenMail_) return true;
        seenMail_ = mail;
        // The notice names the container with something new.
        const std::string name = MailFolder().substr(0, 25);
        std::vector<uint8_t> r(4 + 1 + name.size(), 0);
        r[4] = static_cast<uint8_t>(name.size());
        std::copy(name.begin(), name.end(), r.begin() + 5);
        out_->Log("new-mail notice user=%s folder=%s", user_.c_str(), name.c_str());
        return peer_.Xmit(kNewNotify | kReplyBit, r.data(), static_cast<uint32_t>(r.size()));
    }

    // A folder window's place and sort word (request 9, attribute 17).
    void KeepWindowInfo(const std::vector<uint8_t>& p) {
        auto folder = openFolders_.find(static_cast<int16_t>(Be16(&p[0])));
        if (folder == openFolders_.end() || !store_.Active()) return;
        store_.Append({"layout", user_, folder->second, std::to_string(static_cast<int16_t>(Be16(&p[6]))),
                       std::to_string(static_cast<int16_t>(Be16(&p[8]))), std::to_string(static_cast<int16_t>(Be16(&p[10]))),
                       std::to_string(static_cast<int16_t>(Be16(&p[12]))), std::to_string(p[14] | p[15] << 8)});
    }

    // A calendar item changed in its calendar's window.
    void KeepCalendarField(const std::vector<uint8_t>& p) {
        auto folder = openFolders_.find(static_cast<int16_t>(Be16(&p[0])));
        if (folder == openFolders_.end() || !store_.Active() || p.size() < 10) return;
        const int field = Be16(&p[2]);
        const tReq9Layout l = Req9LayoutOf(field);
        if (l.shape != tReq9Shape::kHead10 || p.size() < static_cast<size_t>(l.valueOffset) + 6) return;
        const size_t length = Be16(&p[l.lengthOffset]);
        const uint8_t* v = &p[l.valueOffset + 2];
        const long long value = length == 6 ? static_cast<long long>(Be32(v)) : static_cast<int16_t>(Be16(v));
        store_.Append({"event-field", folder->second, std::to_string(static_cast<int16_t>(Be16(&p[4]))),
                       std::to_string(field), std::to_string(value)});
    }

    // The requests whose effect is stored, seen before they are served.
    void Keep(int cmd, const std::vector<uint8_t>& p) {
        if (!store_.Active() || p.size() < 4) return;
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        auto folder = openFolders_.find(obj);
        if (cmd == 7 && folder != openFolders_.end() && !folder->second.empty()) {
            // The message of a folder's row opens as the next object, and
            // the user has read it.
            const int16_t row = static_cast<int16_t>(Be16(&p[2]));
            openRows_[nextObject_] = {folder->second, row};
            // A draft as it is opened: a close that drops the changes puts
            // it back so.
            for (const WorldMessage& w : world_.messages)
                if (w.folder == folder->second && w.row == row && w.draft) draftsAtOpen_[nextObject_] = w;
            store_.Append({"read", user_, folder->second, std::to_string(row), "1"});
            return;
        }
        if (cmd == 9 && p.size() >= 8 && Be16(&p[2]) == kAttrUnread && folder != openFolders_.end() &&
            !folder->second.empty()) {
            // Mark as Read or Unread: the wanted state, 1 unread.
            const int row = static_cast<int16_t>(Be16(&p[4]));
            out_->Log("mark obj=%d row=%d unread=%d", obj, row, Be16(&p[6]) == 1 ? 1 : 0);
            store_.Append({"read", user_, folder->second, std::to_string(row), Be16(&p[6]) == 1 ? "0" : "1"});
            return;
        }
        if (cmd == 9 && folder != openFolders_.end() && (Be16(&p[2]) == 8010 || Be16(&p[2]) == 9)) {
            const int field = Be16(&p[2]);
            const size_t at = field == 8010 ? 12 : 6;
            if (p.size() <= at) return;
            const size_t n = std::min<size_t>(p[at], p.size() - at - 1);
            store_.Append({"rename", folder->second, std::to_string(static_cast<int16_t>(Be16(&p[4]))),
                           std::to_string(field), std::string(p.begin() + static_cast<long>(at) + 1,
                                                              p.begin() + static_cast<long>(at + 1 + n))});
            return;
        }
        if (cmd == 11 && p.size() >= 6 && Be16(&p[2]) == 1 && folder != openFolders_.end() && !folder->second.empty()) {
            store_.Append({"delete", user_, folder->second, std::to_string(static_cast<int16_t>(Be16(&p[4])))});
            return;
        }
        auto message = openRows_.find(obj);
        if (message == openRows_.end()) return;
        if (cmd == 12) {
            // The close drops the changes (option 1): the draft's text and
            // styles are again as it was opened.
            auto before = draftsAtOpen_.find(obj);
            if (before != draftsAtOpen_.end() && p.size() >= 3 && p[2] == kCloseDropping) {
                const WorldMessage& m = before->second;
                store_.Append({"body", m.folder, std::to_string(m.row), MessageBodyBytes(m)});
                for (int kind : {kOldStylesKind, kNewStylesKind}) {
                    const auto kept = m.keptStyles.find(kind);
                    const std::vector<uint8_t> none;
                    const std::vector<uint8_t>& styles = kept == m.keptStyles.end() ? none : kept->second;
                    store_.Append({"body-styles", m.folder, std::to_string(m.row), std::to_string(kind),
                                   Hex(styles.data(), styles.size())});
                }
                Refresh();
                out_->Log("draft folder=%s row=%d closed, changes dropped", m.folder.c_str(), m.row);
            }
            if (before != draftsAtOpen_.end()) draftsAtOpen_.erase(before);
            openRows_.erase(message);
            return;
        }
        if (KeepDraftStyles(cmd, p, message->second.first, message->second.second)) return;
        // A draft's text edited: the whole text as it now stands is kept.
        const bool insert = cmd == 10 && p.size() >= 12 && Be16(&p[2]) == kBodyKind;
        const bool erase = cmd == 11 && p.size() >= 14 && Be16(&p[2]) == kBodyKind;
        if (!insert && !erase) return;
        const WorldMessage* m = nullptr;
        for (const WorldMessage& w : world_.messages)
            if (w.folder == message->second.first && w.row == message->second.second) m = &w;
        if (!m || !m->draft) return;
        std::string body = MessageBodyBytes(*m);
        if (insert) {
            const size_t offset = std::min<size_t>(Be32(&p[6]), body.size());
            body.insert(offset, reinterpret_cast<const char*>(&p[12]), std::min<size_t>(Be16(&p[10]), p.size() - 12));
        } else {
            const size_t offset = std::min<size_t>(Be32(&p[4]), body.size());
            const uint32_t n32 = Be32(&p[10]);
            body.erase(offset, n32 ? n32 : Be16(&p[8]));
        }
        store_.Append({"body", m->folder, std::to_string(m->row), body});
        // This session's copy follows at once: the next edit counts from here.
        for (WorldMessage& w : world_.messages)
            if (w.folder == m->folder && w.row == m->row) {
                w.body = body;
                w.repeat = 1;
            }
    }

    // A draft's style streams (object data 32 and 42): each comes whole from
    // offset 0, in packets at their offsets (request 10), or is cleared
    // (request 11 with the length -1). The stream as it now stands is kept
    // with the draft (the store's body-styles). True when the request was
    // one of them.
    bool KeepDraftStyles(int cmd, const std::vector<uint8_t>& p, const std::string& folder, int row) {
        const int kind = Be16(&p[2]);
        if (kind != kOldStylesKind && kind != kNewStylesKind) return false;
        WorldMessage* m = nullptr;
        for (WorldMessage& w : world_.messages)
            if (w.folder == folder && w.row == row && w.draft) m = &w;
        if (!m) return true;
        std::vector<uint8_t>& styles = m->keptStyles[kind];
        if (cmd == 10 && p.size() >= 12) {
            const size_t offset = Be32(&p[6]);
            const size_t n = std::min<size_t>(Be16(&p[10]), p.size() - 12);
            if (offset == 0) styles.clear();
            if (offset > styles.size()) return true;
            styles.resize(std::max(styles.size(), offset + n));
            std::copy(p.begin() + 12, p.begin() + 12 + static_cast<long>(n), styles.begin() + static_cast<long>(offset));
        } else if (cmd == 11) {
            styles.clear();
        } else {
            return true;
        }
        out_->Log("draft styles folder=%s row=%d kind=%d now %zu byte(s)", folder.c_str(), row, kind, styles.size());
        store_.Append({"body-styles", folder, std::to_string(row), std::to_string(kind), Hex(styles.data(), styles.size())});
        return true;
    }

    // A preference set (request 9 on the preference object, or on its one
    // value opened alone) or all of them reset to the server's own (request
    // 11, kind 20): kept for the user, seen by the user's every client.
    void KeepPreference(int cmd, const std::vector<uint8_t>& p) {
        if (!store_.Active() || p.size() < 4) return;
        const auto obj = static_cast<int16_t>(Be16(&p[0]));
        if (cmd == 11 && obj == kPrefsOpenID && Be16(&p[2]) == 20) {
            store_.Append({"pref-reset", user_});
            return;
        }
        if (cmd != 9 || (obj != kPrefsOpenID && obj != kPrefsOneValueID) || p.size() < 6) return;
        const int field = Be16(&p[2]);
        const tReq9Layout l = Req9LayoutOf(field);
        if (l.shape == tReq9Shape::kOwn || p.size() < static_cast<size_t>(l.valueOffset) + 2) return;
        const size_t length = Be16(&p[l.lengthOffset]);
        if (length < 2 || l.valueOffset + length > p.size()) return;
        store_.Append({"pref", user_, std::to_string(field), std::to_string(Be16(&p[4])),
                       std::to_string(Be16(&p[l.valueOffset])), Hex(&p[l.valueOffset + 2], length - 2)});
    }

    // A folder window's split (field 1101), its columns (13000) or its
    // upper list's pane attributes (13082) as its window stores them, or its
    // stored column layout cleared (request 11, kind 20): kept for the user.
    void KeepFolderLayoutField(int cmd, const std::vector<uint8_t>& p) {
        if (!store_.Active() || p.size() < 4) return;
        auto folder = openFolders_.find(static_cast<int16_t>(Be16(&p[0])));
        if (folder == openFolders_.end()) return;
        const int field = Be16(&p[2]);
        if (cmd == 11 && field == 20) {
            store_.Append({"layout-reset", user_, folder->second});
            return;
        }
        if (cmd != 9 || (field != 1101 && field != 13000 && field != 13082)) return;
        const tReq9Layout l = Req9LayoutOf(field);
        if (p.size() < static_cast<size_t>(l.valueOffset) + 2) return;
        const size_t length = Be16(&p[l.lengthOffset]);
        if (length < 2 || l.valueOffset + length > p.size()) return;
        const uint8_t* v = &p[l.valueOffset + 2];
        const size_t n = length - 2;
        if (field == 1101 && n == 4)
            store_.Append({"split", user_, folder->second, std::to_string(static_cast<int32_t>(Be32(v)))});
        else if (field == 13082 && n == 2)
            store_.Append({"paneattrs", user_, folder->second, std::to_string(Be16(v))});
        else if (field == 13000)
            store_.Append({"columns", user_, folder->second, Hex(v, n)});
    }

    // The preferences as the user's clients left them, read again before
    // the preference object is sent.
    void RefreshPrefs() {
        if (store_.Active()) ApplyStoredPrefs(store_.Read(), user_, pristine_, &world_);
    }

    // An open (request 7 or 68) that names nothing the world serves.
    void RefuseOpen() {
        uint8_t r[36] = {};
        PutBe16(r, kErrNotServed);
        out_->Log("reply 7 error=%d", kErrNotServed);
        peer_.Xmit(7 | kReplyBit, r, sizeof r);
    }

    const World pristine_;  // the world as the file describes it
    World& world_;          // with what the clients stored
    const WorldStore& store_;
    Transcript* out_;
    std::map<int16_t, std::string> openFolders_;  // open folder objects by id: their names ("" the desktop)
    std::map<int16_t, std::pair<std::string, int16_t>> openRows_;  // opened messages: their folder and row
    std::map<int16_t, WorldMessage> draftsAtOpen_;  // opened drafts as they were when opened
    std::set<int16_t> accessLists_;                                // open access lists
    struct OpenDocument {
        std::string folder;  // where a client made it ("" the desktop)
        int row = 0;
        std::string text;
        std::map<int, std::vector<uint8_t>> styles;  // its style streams by kind (32, 42)
        bool changed = false;
    };
    std::map<int16_t, OpenDocument> openDocuments_;  // open documents a client made, by id
    std::set<int16_t> live_;  // the desktop and folders open on the client, until closed
    long long seenStore_ = 0;
    size_t seenMail_ = 0;
    std::chrono::steady_clock::time_point nextWatch_;
    int16_t desktopID_ = -1;
    int16_t nextObject_ = kFirstObjectID;
    Peer peer_;
    FileServer files_{world_, &peer_, out_};
    RobotServer robots_{world_, &peer_, out_};
    ConnCommandsServer connCommands_{out_, kPrefsOpenID};
    ResourceServer resources_{&peer_, out_, &world_};
    MessageServer messages_{world_.messages, &peer_, out_, world_.server.charset};
    AdminServer admin_{world_.sessions, world_.persons, &peer_, out_, world_.server.charset};
    ComposeServer compose_{world_.persons, &peer_, out_, world_.server.charset,
                           world_.users.empty() ? std::string() : FullName(world_.users.front()),
                           world_.draftAttachments};
    ChatServer chat_{world_.desktop, &peer_, out_, world_.server.charset};
    URLItemServer urlItems_{&peer_, out_};
    FolderRequests folderRequests_{world_.folders, &peer_, out_};
    VoiceServer voice_{world_.voices, &peer_, out_, world_.server.charset};
    // Objects made in an open folder whose row is not their place after the
    // folder's rows (a new calendar item held it): (folder, row) -> which.
    std::map<std::pair<int16_t, int16_t>, size_t> madeAt_;
    CalendarItemServer calendarItems_{world_.folders, world_.desktop, &peer_, out_, world_.server.charset};
    HistoryServer history_{world_.history, &peer_, out_};
    AttachedObjectServer attached_{world_.attached, &peer_, out_, world_.server.charset, &messages_};
    SearchServer search_{world_, &messages_, &peer_, out_, world_.server.charset};

    // The preference object's records with the world's own values before
    // its end.
    std::vector<PeerReply> WithWorldPrefs(std::vector<PeerReply> replies, int16_t id = kPrefsOpenID) const {
        const std::vector<PeerReply> extra = PrefRecords(id, world_.prefs);
        replies.insert(replies.empty() ? replies.end() : replies.end() - 1, extra.begin(), extra.end());
        return replies;
    }
    AddressBookServer addressBook_{world_.folders.entries, &peer_, out_, world_.server.charset};
    std::string challenge_, response_, user_;
};

int Listen(int port, int* boundPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t len = sizeof a;
    int one = 1;
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *boundPort = ntohs(a.sin_port);
    return fd;
}

}  // namespace

bool ParseWorld(const std::string& text, World* world, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        auto fail = [&](const std::string& why) {
            *error = "world line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (words[0] == "file") {
            std::string why;
            if (!ParseFileDirective(words, world, &why)) return fail(why);
            continue;
        }
        if (words[0] == "resource") {
            std::string why;
            if (!ParseResourceDirective(words, world, &why)) return fail(why);
            continue;
        }
        if (words[0] == "draft-attachment") {
            std::string why;
            if (!ParseDraftAttachmentLine(std::vector<std::string>(words.begin() + 1, words.end()),
                                          &world->draftAttachments, &why))
                return fail(why);
            continue;
        }
        if (words[0] == "person") {
            std::string why;
            if (!ParsePersonLine(std::vector<std::string>(words.begin() + 1, words.end()), &world->persons, &why))
                return fail(why);
            continue;
        }
        if (words[0] == "session") {
            std::string why;
            if (!ParseSessionLine(std::vector<std::string>(words.begin() + 1, words.end()), &world->sessions, &why))
                return fail(why);
            continue;
        }
        if (words[0] == "history") {
            std::string why;
            if (!ParseHistoryLine(std::vector<std::string>(words.begin() + 1, words.end()), &world->history, &why))
                return fail(why);
            continue;
        }
        if (words[0] == "tree") {
            std::string why;
            if (!ParseTreeDirective(words, world, &why)) return fail(why);
            continue;
        }
        if (words[0] == "voice") {
            std::string why;
            if (!ParseVoiceDirective(words, world, &why)) return fail(why);
            continue;
        }
        if (words[0] == "document") {
            std::string why;
            if (!ParseDocumentDirective(words, world, &why)) return fail(why);
            continue;
        }
        if (words[0] == "attached" || words[0] == "pref") {
            std::string why;
            const std::vector<std::string> rest(words.begin() + 1, words.end());
            const bool ok = words[0] == "attached" ? ParseAttachedLine(rest, &world->attached, &why)
                                                   : ParsePrefLine(rest, &world->prefs, &why);
            if (!ok) return fail(why);
            continue;
        }
        if (words[0] == "help") {
            // A help page: a message in the folder "OnlineHelp/PAGE".
            std::vector<std::string> rest = {"row=0"};
            for (size_t i = 1; i < words.size(); ++i)
                rest.push_back(words[i].rfind("page=", 0) == 0 ? std::string(kHelpFolder) + "/" + words[i].substr(5)
                                                                : words[i]);
            for (std::string& w : rest)
                if (w.rfind(kHelpFolder, 0) == 0) w = "folder=" + w;
            std::string why;
            if (!ParseMessageLine(rest, &world->messages, &why)) return fail(why);
            continue;
        }
        if (words[0] == "message") {
            std::string why;
            if (!ParseMessageLine(std::vector<std::string>(words.begin() + 1, words.end()), &world->messages, &why))
                return fail(why);
            continue;
        }
        if (words[0] == "event") {
            std::string why;
            if (!ParseEventLine(std::vector<std::string>(words.begin() + 1, words.end()), &world->folders.events, &why))
                return fail(why);
            continue;
        }
        if (words[0] == "entry") {
            std::string why;
            if (!ParseEntryLine(std::vector<std::string>(words.begin() + 1, words.end()), &world->folders.entries, &why))
                return fail(why);
            continue;
        }
        if (words[0] == "desktop" || words[0] == "folder" || words[0] == "url" || words[0] == "reply") {
            std::string why;
            if (!ParseFolderLine(words[0], std::vector<std::string>(words.begin() + 1, words.end()), &world->folders, &why))
                return fail(why);
            continue;
        }
        WorldUser user;
        WorldServer& server = world->server;
        const bool isUser = words[0] == "user";
        const bool isRow = words[0] == "row";
        WorldRow row;
        if (!isUser && !isRow && words[0] != "server") return fail("unknown directive " + words[0]);
        for (size_t i = 1; i < words.size(); ++i) {
            size_t eq = words[i].find('=');
            if (eq == std::string::npos) return fail("expected key=value, found " + words[i]);
            std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
            long long n = 0;
            bool numeric = Number(value, &n);
            if (isRow && key == "name" && !value.empty()) {
                row.name = value;
            } else if (isRow && key == "type" && numeric && n >= 0 && n < 256) {
                row.type = static_cast<int>(n);
            } else if (isRow && key == "sub" && numeric && n >= 0 && n < 256) {
                row.subType = static_cast<int>(n);
            } else if (isRow && key == "status" && numeric && n >= 0 && n < 65536) {
                row.status = static_cast<int>(n);
            } else if (isRow && key == "icon" && numeric && n >= -32768 && n < 32768) {
                row.icon = static_cast<int>(n);
            } else if (isRow) {
                return fail("bad value for " + key + ": " + value);
            } else if (isUser && key == "name") {
                user.name = value;
            } else if (isUser && key == "password") {
                user.password = value;
            } else if (isUser && key == "login" && (value == "challenge" || value == "legacy" || value == "any")) {
                user.login = value;
            } else if (isUser && key == "privileges" && numeric) {
                user.privileges = static_cast<uint32_t>(n);
            } else if (isUser && key == "limit" && numeric) {
                user.limit = static_cast<uint32_t>(n);
            } else if (isUser && key == "desktop" && numeric) {
                user.desktop = static_cast<int>(n);
            } else if (isUser && key == "logoff" && (value == "answer" || value == "silent")) {
                user.silentLogoff = value == "silent";
            } else if (isUser && key == "warn" && ParseWarnings(value, &user.warnings)) {
            } else if (isUser && key == "style" && numeric) {
                user.style = static_cast<int>(n);
            } else if (isUser && (key == "first" || key == "last")) {
                (key == "first" ? user.first : user.last) = value;
            } else if (!isUser && key == "new-urls" && value == "desktop") {
                server.newURLsOnDesktop = true;
            } else if (!isUser && key == "display") {
                server.display = value;
            } else if (isUser && key == "open" && (value == "serve" || value == "refuse")) {
                user.refuseOpens = value == "refuse";
            } else if (!isUser && key == "version" && numeric) {
                server.version = static_cast<int>(n);
            } else if (!isUser && key == "number" && numeric) {
                server.number = static_cast<int>(n);
            } else if (!isUser && key == "charset" && numeric) {
                server.charset = static_cast<int>(n);
            } else if (!isUser && key == "packet" && numeric && n > 0) {
                server.packet = static_cast<int>(n);
            } else if (!isUser && key == "window" && numeric && n > 0) {
                server.window = static_cast<int>(n);
            } else if (!isUser && key == "live" && numeric) {
                server.live = n != 0;
            } else if (!isUser && key == "site") {
                server.site = value;
            } else {
                return fail("bad value for " + key + ": " + value);
            }
        }
        if (isRow) {
            if (row.name.empty()) return fail("a row needs a name");
            world->desktop.push_back(row);
        }
        if (isUser) {
            if (user.name.empty() || user.name.size() > 15) return fail("a user needs a name of 1 to 15 characters");
            world->users.push_back(user);
        }
    }
    return true;
}

std::string WorldUserDigest(const std::string& user, const std::string& password) {
    std::string text = user + password.substr(0, 12);
    for (size_t i = user.size(); i < text.size(); ++i)
        text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (!EVP_Digest(text.data(), text.size(), md, &n, EVP_md5(), nullptr)) return "";
    return HexOf(md, n);
}

int CheckWorldLogin(const World& world, const std::string& user, const std::string& password, int method,
                    const std::string& challenge, const std::string& response) {
    const WorldUser* u = nullptr;
    for (const WorldUser& w : world.users)
        if (Lower(w.name) == Lower(user)) u = &w;
    if (!u) return kErrBadLogin;
    if (method == 3) {
        if (u->login == "legacy" || challenge.empty()) return kErrBadLogin;
        std::string want = HmacMd5Hex(WorldUserDigest(u->name, u->password), challenge);
        return !want.empty() && want == response ? 0 : kErrBadLogin;
    }
    if (method == 0) {
        if (u->login == "challenge") return kErrBadLogin;
        std::string want = u->password.substr(0, 12), got = password.substr(0, 12);
        for (char& c : want) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (char& c : got) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return want == got ? 0 : kErrBadLogin;
    }
    return kErrBadLogin;
}

// A live world: rows dated in the weeks before today, and each message line's
// row shows that message's author and subject.
void MakeLive(World* world) {
    world->folders.dateBase = static_cast<uint32_t>(Now1904() / 3600 * 3600);
    world->folders.typeIcons = true;
    for (WorldRow& row : world->desktop)
        if (row.icon == 0) row.icon = TypeIcon(row.type);
    for (const WorldMessage& m : world->messages) {
        WorldFolder* f = FindFolder(&world->folders, m.folder);
        if (!f) continue;
        WorldRowText& text = f->rowTexts[m.row];
        text.author = m.from;
        text.subject = m.subject;
        if (m.draft) text.author = m.to.empty() ? m.from : m.to;
    }
}

int RunWorld(const std::string& worldPath, const std::string& transcriptPath, int port, const std::string& statePath,
             int portType) {
    std::ifstream in(worldPath);
    std::stringstream text;
    text << in.rdbuf();
    World world;
    world.folder = worldPath.find('/') == std::string::npos ? "." : worldPath.substr(0, worldPath.rfind('/'));
    std::string error;
    if (!in || !ParseWorld(text.str(), &world, &error)) {
        std::fprintf(stderr, "qvpeer: %s\n", error.empty() ? "cannot read the world" : error.c_str());
        return 2;
    }
    if (world.server.live) MakeLive(&world);
    FILE* file = std::fopen(transcriptPath.c_str(), "a");
    if (!file) return 2;
    // What the clients store: kept across runs in the file --state names,
    // otherwise for this run only.
    const WorldStore store(statePath.empty() ? transcriptPath + ".state" : statePath);
    if (statePath.empty()) {
        if (FILE* fresh = std::fopen(store.Path().c_str(), "w")) std::fclose(fresh);
    } else {
        // Sessions a server that stopped left open are over.
        for (const auto& [user, session] : OpenSessions(store.Read())) store.Append({"offline", user, session});
    }
    int bound = 0;
    int listener = Listen(port, &bound);
    if (listener < 0) {
        std::fprintf(stderr, "qvpeer: cannot listen\n");
        std::fclose(file);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    Transcript log(file);
    log.Log("world %s: %zu user(s), server version %d", worldPath.c_str(), world.users.size(),
            world.server.version);
    log.Flush();
    std::printf("PORT %d\n", bound);
    std::fflush(stdout);

    SetChatRoom(transcriptPath + ".chat");
    std::vector<pid_t> children;
    int served = 0;
    while (!gStop) {
        pollfd p{listener, POLLIN, 0};
        int ready = poll(&p, 1, 200);
        for (auto it = children.begin(); it != children.end();) {
            int status = 0;
            it = waitpid(*it, &status, WNOHANG) == *it ? children.erase(it) : it + 1;
        }
        if (ready <= 0) continue;
        int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++served;
        pid_t child = fork();
        if (child == 0) {
            close(listener);
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            Transcript out(file, "[" + std::to_string(served) + "] ");
            PeerOptions options;
            options.portType = portType;
            std::unique_ptr<PeerTransport> transport = MakeTcpTransportOnSocket(options, fd);
            transport->log = &out;
            int rc = 1;
            if (transport->Accept(0)) rc = Session(world, store, transport.get(), &out).Run();
            out.Log("end %d", rc);
            transport.reset();
            out.Flush();
            std::fflush(file);
            _exit(rc);
        }
        close(fd);
        if (child > 0) children.push_back(child);
    }
    for (pid_t c : children) kill(c, SIGTERM);
    for (pid_t c : children) waitpid(c, nullptr, 0);
    close(listener);
    log.Log("world stopped after %d connection(s)", served);
    log.Flush();
    std::fclose(file);
    return 0;
}

}  // namespace peer
