/*
 * Plays the server's part for documents, a tree that a robot walks and the things a robot uploads.
 * The two parse functions fill the World from script words, and RobotServer then reads that World
 * as constant while it serves. Take is the entry for a packet: it offers it to TakeTree, which
 * offers it first to TakeUpload, and true from any of them means the request was handled, even
 * when a send failed. Object ids are drawn from the caller's nextObject counter, and openTree_,
 * openCreated_ and uploaded_ tie an id to what it stands for, so later packets find their object.
 * Opening sends a reply, then data records, then an end record, and that order must hold.
 */
#include "tests/peer/peer_robots.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/peer/peer_files.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"
#include "client/protocol_shapes.h"
#include "transfer/robotreplies.h"

namespace peer {
namespace {

// A reply carries the number of its request with this bit set, so request 13 is answered as 0x8D.
constexpr int kReplyBit = 0x80;
// Shares the 16-bit count word with the number of bytes, so a piece must stay below 0x8000 bytes.
// A last piece of 200 bytes has the count word 0x80C8.
constexpr uint16_t kLastPiece = 0x8000;
constexpr uint8_t kDocumentType = 22;
// Created rows are numbered from here, which keeps them apart from the desktop's own rows,
// numbered from 0, while there are fewer than 1000 of those.
constexpr int16_t kFirstCreatedIndex = 1000;
constexpr uint32_t kTreeChunk = 1000;
constexpr uint16_t kPartialUploadStatus = 0x0400;
// Object flag of an open reply: the client may edit the object.
constexpr uint32_t kEditableObject = 0x0020;

// Packs four characters with the first in the highest byte, so "BINA" becomes 0x42494E41. The cast
// to uint8_t comes before the widening, or a character of 0x80 and above could sign-extend over
// the other bytes.
constexpr uint32_t FourCharCode(const char* c) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

// Splits first and unescapes each part afterwards, so an escaped slash stays inside its name:
// "A%2FB/C" gives "A/B" and "C". The result has at least one part, as an empty value gives one
// empty string.
std::vector<std::string> SplitTreePath(const std::string& value) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t slash = value.find('/', at);
        parts.push_back(UnescapeWorldText(value.substr(at, slash == std::string::npos ? std::string::npos : slash - at)));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return parts;
}

// Makes text for messages and the transcript. Parts are not escaped again, so a name that holds a
// slash can't be told from two parts, and the result must not be split back.
std::string JoinTreePath(const std::vector<std::string>& path) {
    std::string out;
    for (const std::string& part : path) out += (out.empty() ? "" : "/") + part;
    return out;
}

// Gives the node's position in world.tree, or -1 when no node has exactly this path.
int FindTreeNode(const World& world, const std::vector<std::string>& path) {
    auto it = world.treeIndex.find(path);
    return it == world.treeIndex.end() ? -1 : static_cast<int>(it->second);
}

// The index entry takes the size before the push, which is the position the node is about to get.
// Positions serve as node numbers in openTree_, children_ and the message ids, so nodes must not
// be moved or removed. Callers check first that the path is new.
void AddTreeNode(World* world, const WorldTreeNode& node) {
    world->treeIndex[node.path] = world->tree.size();
    world->tree.push_back(node);
}

// The nodes directly inside folder node `folder`, in the order they were given.
std::vector<size_t> TreeChildren(const World& world, size_t folder) {
    const std::vector<std::string>& base = world.tree[folder].path;
    std::vector<size_t> out;
    for (size_t i = 0; i < world.tree.size(); ++i) {
        const std::vector<std::string>& p = world.tree[i].path;
        // The length test comes first: it keeps std::equal inside p and leaves out the folder
        // itself and deeper nodes. Under {A}, {A,B} matches and {A,B,C} does not.
        if (p.size() == base.size() + 1 && std::equal(base.begin(), base.end(), p.begin())) out.push_back(i);
    }
    return out;
}

// A link's folder, or the node itself.
size_t ResolveTreeNode(const World& world, size_t node) {
    // Follows a link one step. The target is looked up while serving and not while parsing, so a
    // link's line may come before the line of its folder.
    if (world.tree[node].kind != "link") return node;
    const int to = FindTreeNode(world, world.tree[node].to);
    return to < 0 ? node : static_cast<size_t>(to);
}

// Builds the bytes anew on each call. The lengths in rows and replies and the data sent all come
// from here, so the same node must give the same bytes each time. A doc is its text alone,
// whatever its size and seed say.
std::vector<uint8_t> TreeItemBytes(const WorldTreeNode& n) {
    if (n.kind == "doc") return std::vector<uint8_t>(n.text.begin(), n.text.end());
    if (n.seed == 0) {
        // A pattern a test can make itself: byte i is i modulo 251.
        std::vector<uint8_t> out(n.size);
        for (uint32_t i = 0; i < n.size; ++i) out[i] = static_cast<uint8_t>(i % 251);
        return out;
    }
    WorldFile f;
    f.size = n.size;
    f.seed = n.seed;
    return WorldFileContents(f);
}

}  // namespace

// A false return leaves the world as it was: the checks on the words come before any change, and a
// path already in the tree has its folders there too, so none are made for it.
bool ParseTreeDirective(const std::vector<std::string>& words, World* world, std::string* why) {
    WorldTreeNode n;
    // Word 0 is the directive's own name.
    for (size_t i = 1; i < words.size(); ++i) {
        // The first "=" splits the word, so a value may hold more of them: "text=a=b" gives the
        // value "a=b".
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *why = "expected key=value, found " + words[i];
            return false;
        }
        const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        // Worked out for each key but used by the numeric ones alone; a value that doesn't start
        // with a number gives 0.
        const uint32_t number = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
        if (key == "path") {
            n.path = SplitTreePath(value);
        } else if (key == "kind" && (value == "folder" || value == "file" || value == "doc" || value == "link")) {
            // Another value of kind doesn't get here: it falls through the chain and is reported
            // as an unknown key.
            n.kind = value;
        } else if (key == "size") {
            n.size = number;
        } else if (key == "seed") {
            n.seed = number;
        } else if (key == "text") {
            n.text = UnescapeWorldText(value);
        } else if (key == "to") {
            n.to = SplitTreePath(value);
        } else if (key == "date") {
            n.date = number;
        } else if (key == "partial-upload") {
            n.partialUpload = value == "1";
        } else if (key == "announce") {
            // Any number given, 0 included, replaces the -1 that stands for the item's own length.
            n.announce = number;
        } else {
            *why = "unknown tree key " + key;
            return false;
        }
    }
    // An empty list means that no path key was given, while "path=" arrives as one empty part, so
    // both tests are needed.
    if (n.path.empty() || n.path[0].empty() || n.kind.empty()) {
        *why = "a tree line needs a path and a kind";
        return false;
    }
    if (n.kind == "link" && n.to.empty()) {
        *why = "a link needs to=PATH";
        return false;
    }
    // The folders on the way, the top one a desktop row.
    for (size_t depth = 1; depth < n.path.size(); ++depth) {
        // For A/B/C this tries {A} and then {A,B}; the node itself is added further down. So each
        // node in the tree has all its ancestors there as well.
        const std::vector<std::string> up(n.path.begin(), n.path.begin() + static_cast<long>(depth));
        if (FindTreeNode(*world, up) >= 0) continue;
        WorldTreeNode folder;
        folder.path = up;
        folder.kind = "folder";
        folder.date = n.date;
        if (depth == 1) {
            // Read before the push, so it is the index the new row takes. Documents add rows to
            // the same desktop, so the rows of tree folders need not follow one another.
            folder.desktopRow = static_cast<int>(world->desktop.size());
            WorldRow row;
            row.type = 2;
            row.name = up[0];
            world->desktop.push_back(row);
        }
        AddTreeNode(world, folder);
    }
    if (FindTreeNode(*world, n.path) >= 0) {
        *why = "the tree already holds " + JoinTreePath(n.path);
        return false;
    }
    // A path of one part skips the loop above, so its desktop row is made here.
    if (n.path.size() == 1) {
        if (n.kind != "folder") {
            *why = "a tree's top must be a folder";
            return false;
        }
        n.desktopRow = static_cast<int>(world->desktop.size());
        WorldRow row;
        row.type = 2;
        row.name = n.path[0];
        world->desktop.push_back(row);
    }
    AddTreeNode(world, n);
    return true;
}

// Collects everything in a local document and touches the world after the last check, so a bad
// line adds neither a row nor a document.
bool ParseDocumentDirective(const std::vector<std::string>& words, World* world, std::string* why) {
    WorldDocument d;
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *why = "expected key=value, found " + words[i];
            return false;
        }
        const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        if (key == "name") {
            d.name = UnescapeWorldText(value);
        } else if (key == "text") {
            d.text = UnescapeWorldText(value);
        } else if (key == "chunk") {
            d.chunk = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
            // A chunk of 0 would keep the sending loops from advancing, and the upper bound keeps
            // the count clear of bit 15. A value that is no number reads as 0 and is refused too.
            if (d.chunk == 0 || d.chunk > 1000) {
                *why = "chunk must be 1..1000";
                return false;
            }
        } else if (key == "end" && value == "24") {
            // A value other than 24 falls through and is reported as an unknown key.
            d.endByData24 = true;
        } else if (key == "announce") {
            d.announce = static_cast<int64_t>(std::strtoul(value.c_str(), nullptr, 10));
        } else {
            *why = "unknown document key " + key;
            return false;
        }
    }
    if (d.name.empty()) {
        *why = "a document needs a name";
        return false;
    }
    WorldRow row;
    row.type = kDocumentType;
    row.name = d.name;
    // Taken before the row is pushed, so it is that row's index; Take later compares it with the
    // sub id of request 7.
    d.row = static_cast<int>(world->desktop.size());
    world->desktop.push_back(row);
    world->documents.push_back(d);
    return true;
}

// Sends the head of an open object, with numbers in big-endian order and the unset bytes zero. The
// length is just a statement: the text follows in records of its own and may differ from it when
// the script sets announce.
bool RobotServer::SendOpenReply(int16_t id, uint32_t length, uint32_t flags) {
    uint8_t r[36] = {};
    r[2] = kDocumentType;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    PutBe32(r + 12, length);
    PutBe32(r + 30, flags);
    PutBe16(r + 34, static_cast<uint16_t>(world_.server.charset));
    return peer_->Xmit(7 | kReplyBit, r, sizeof r);
}

// Shows the 10-byte head that the object data records built by hand here share: object id at 0,
// data kind at 2, count word at 8. Here the count is 0 with the last bit, so the word is 0x8000
// and no bytes follow.
bool RobotServer::SendEndOfData(int16_t id) {
    uint8_t end[10] = {};
    PutBe16(end, static_cast<uint16_t>(id));
    PutBe16(end + 2, 24);
    PutBe16(end + 8, kLastPiece);
    return peer_->Xmit(8 | kReplyBit, end, sizeof end);
}

// Sends the reply, the text, at most one style stream and the end record, and stops with false at
// the first failed send. The document's chunk must be above 0, or the loops would not advance.
bool RobotServer::OpenDocumentRow(const WorldDocument& d, int16_t* nextObject) {
    const int16_t id = (*nextObject)++;
    out_->Log("document open obj=%d name=%s", id, d.name.c_str());
    const uint32_t announced = d.announce >= 0 ? static_cast<uint32_t>(d.announce) : static_cast<uint32_t>(d.text.size());
    if (!SendOpenReply(id, announced, d.editable ? kEditableObject : 0)) return false;
    // Runs after the reply has gone out and before any text. The test is needed because calling an
    // empty std::function throws.
    if (opened) opened(id, d);
    size_t at = 0;
    // The body runs at least once, so an empty text still sends one record with a count of 0. With
    // 450 bytes and a chunk of 200, the pieces are 200, 200 and 50, and the last count word is
    // 0x8032 unless endByData24 is set.
    do {
        const size_t n = std::min<size_t>(d.chunk, d.text.size() - at);
        const bool last = at + n == d.text.size() && !d.endByData24;
        std::vector<uint8_t> rec(10 + n);
        PutBe16(rec.data(), static_cast<uint16_t>(id));
        PutBe16(rec.data() + 2, 6);
        PutBe16(rec.data() + 8, static_cast<uint16_t>(n | (last ? kLastPiece : 0)));
        std::memcpy(rec.data() + 10, d.text.data() + at, n);
        if (!peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return false;
        at += n;
    } while (at < d.text.size());
    // The newer style stream when there is one, as a message's.
    for (int kind : {42, 32}) {
        auto kept = d.styles.find(kind);
        // An empty stream counts as none, so an empty 42 still lets 32 be tried.
        if (kept == d.styles.end() || kept->second.empty()) continue;
        const std::vector<uint8_t>& styles = kept->second;
        for (size_t from = 0; from < styles.size(); from += d.chunk) {
            const size_t n = std::min<size_t>(d.chunk, styles.size() - from);
            std::vector<uint8_t> rec(10 + n);
            PutBe16(rec.data(), static_cast<uint16_t>(id));
            PutBe16(rec.data() + 2, static_cast<uint16_t>(kind));
            // The last piece of styles is marked whatever endByData24 says; that setting concerns
            // the text alone.
            PutBe16(rec.data() + 8, static_cast<uint16_t>(n | (from + n == styles.size() ? kLastPiece : 0)));
            std::memcpy(rec.data() + 10, styles.data() + from, n);
            if (!peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return false;
        }
        out_->Log("document obj=%d styles kind=%d sent, %zu byte(s)", id, kind, styles.size());
        // Leaves after the first stream sent, so 32 never follows 42.
        break;
    }
    return SendEndOfData(id);
}

// Answers with two packets: an empty reply, then the new row. No object id is given out yet; the
// client opens the row by request 7 and Take assigns the id there. A record that can't be read
// gets no answer.
void RobotServer::Create(const std::vector<uint8_t>& p, int16_t* nextObject) {
    Created c;
    CreateRecord rec;
    if (!ReadCreateRecord(p, &rec)) return;
    c.name = rec.name;
    // A document upload gives its container and row in the last two words.
    c.container = rec.word46;
    // The first document gets 1000, the second 1001. Entries are never removed from created_, so
    // an index is not used twice.
    c.index = static_cast<int16_t>(kFirstCreatedIndex + created_.size());
    out_->Log("document create name=%s container=%d index=%d", c.name.c_str(), c.container, c.index);
    uint8_t r[36] = {};
    if (!peer_->Xmit(13 | kReplyBit, r, sizeof r)) return;
    ListEntry e;
    e.type = kDocumentType;
    std::vector<uint8_t> row = EncodeFatListInfo({c.container, c.index}, e, {TextField(8010, c.name)});
    // Recorded before the row is sent, so the row can be found when the client opens it.
    created_.push_back(c);
    (void)nextObject;
    peer_->Xmit(8 | kReplyBit, row.data(), static_cast<uint32_t>(row.size()));
}

// Lists a folder's children on first use and keeps the list, so the tree must be complete before
// serving starts: a node added later would not show in a folder already listed. The reference
// stays good while other folders are added, as a std::map doesn't move its elements.
const std::vector<size_t>& RobotServer::ChildrenOf(size_t folder) const {
    auto it = children_.find(folder);
    if (it == children_.end()) it = children_.emplace(folder, TreeChildren(world_, folder)).first;
    return it->second;
}

// Turns the row number a client sent into a node, or -1. On the desktop it is matched against the
// stored desktopRow; inside a folder it is an index into ChildrenOf, the same number
// OpenTreeFolder gave the row.
int RobotServer::TreeChild(int16_t container, int16_t sub, int16_t desktopID) const {
    // The rows of the desktop as opened (not the user's desktop object).
    if (container == desktopID) {
        // The test for sub >= 0 matters because nodes below the top have desktopRow -1, and a sub
        // id of -1 would match the first of them.
        for (size_t i = 0; i < world_.tree.size(); ++i)
            if (world_.tree[i].desktopRow == sub && sub >= 0) return static_cast<int>(i);
        return -1;
    }
    auto it = openTree_.find(container);
    // Open files and documents are in openTree_ too, and they have no rows.
    if (it == openTree_.end() || world_.tree[it->second].kind != "folder") return -1;
    const std::vector<size_t>& children = ChildrenOf(it->second);
    return sub >= 0 && static_cast<size_t>(sub) < children.size() ? static_cast<int>(children[sub]) : -1;
}

// Opens a folder, or what a link points to. The transcript names the link's own path, while
// openTree_ holds the resolved node, so later requests for rows look inside the target.
bool RobotServer::OpenTreeFolder(size_t node, int16_t row, int16_t container, int16_t* nextObject) {
    const size_t folder = ResolveTreeNode(world_, node);
    const WorldTreeNode& f = world_.tree[folder];
    const int16_t id = (*nextObject)++;
    openTree_[id] = folder;
    out_->Log("tree open path=%s obj=%d", JoinTreePath(world_.tree[node].path).c_str(), id);
    uint8_t r[44] = {};
    PutBe16(r + 2, static_cast<uint16_t>(row));
    PutBe16(r + 4, static_cast<uint16_t>(container));
    r[RobotOpenReplyTypeOffset(kRobotOpenRequest)] = f.kind == "folder" ? 2 : f.kind == "file" ? 6 : kDocumentType;
    PutBe16(r + RobotOpenReplyIDOffset(kRobotOpenRequest), static_cast<uint16_t>(id));
    // The charset sits at byte 42, which is its place in the shorter open reply, 34, moved on by
    // 8.
    PutBe16(r + 8 + 34, static_cast<uint16_t>(world_.server.charset));
    if (!peer_->Xmit(kRobotOpenRequest | kReplyBit, r, sizeof r)) return false;
    // A link may point to a file or document, and then its data goes out instead of rows.
    if (f.kind != "folder") return SendTreeItem(folder, id, 0, true);
    const std::vector<size_t>& children = ChildrenOf(folder);
    for (size_t i = 0; i < children.size(); ++i) {
        const WorldTreeNode& c = world_.tree[children[i]];
        const size_t idNode = ResolveTreeNode(world_, children[i]);
        ListEntry e;
        e.type = c.kind == "folder" || c.kind == "link" ? 2 : c.kind == "file" ? 6 : kDocumentType;
        e.date = c.date;
        e.status = c.partialUpload ? kPartialUploadStatus : 0;
        const uint32_t bytes = static_cast<uint32_t>(TreeItemBytes(c).size());
        // Rounds up to whole units of 1024 bytes: 1 and 1024 bytes give 1, 1025 gives 2, and an
        // empty item gives 0.
        e.sizeWord = static_cast<int16_t>((bytes + 1023) / 1024);
        // The last two bytes are the node number, high byte first, so node 258 ends in 1, 2.
        const std::vector<uint8_t> messageID = {0, 0, 0, 7, 0, 1, static_cast<uint8_t>(idNode >> 8),
                                                static_cast<uint8_t>(idNode)};
        // The row number is the child's index, which the client sends back as the sub id, so it
        // must follow the order of ChildrenOf.
        const std::vector<uint8_t> rec = EncodeFatListInfo(
            {id, static_cast<int16_t>(i)}, e,
            {TextField(8010, c.path.back()), TextField(9, c.path.back()), BytesField(39, messageID)});
        if (!peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return false;
    }
    return SendEndOfData(id);
}

// Serves both ways of fetching. An open sends from offset 0 with the info record for a file; a
// download sends from the offset asked for and leaves that record out, as reply 22 already carries
// the type codes and the length. The transcript's hash covers the whole item in both cases.
bool RobotServer::SendTreeItem(size_t node, int16_t id, uint32_t offset, bool opened) {
    const WorldTreeNode& n = world_.tree[node];
    const std::vector<uint8_t> data = TreeItemBytes(n);
    out_->Log("tree send path=%s bytes=%zu sha256=%s", JoinTreePath(n.path).c_str(), data.size(),
              Sha256Hex(data.data(), data.size()).c_str());
    const bool doc = n.kind == "doc";
    if (opened && !doc) {
        uint8_t info[152] = {};
        PutBe16(info, static_cast<uint16_t>(id));
        PutBe16(info + 2, 43);
        // The count leaves out the 10-byte head: 152 - 10 = 142.
        PutBe16(info + 8, static_cast<uint16_t>(sizeof info - 10));
        PutBe32(info + 94, FourCharCode("BINA"));
        PutBe32(info + 98, FourCharCode("QVcl"));
        // The length stands 42 bytes after the type code, the same distance as in the info part of
        // the download reply.
        PutBe32(info + 94 + 42, static_cast<uint32_t>(data.size()));
        if (!peer_->Xmit(8 | kReplyBit, info, sizeof info)) return false;
    }
    // An offset past the end is cut to the end, so the subtraction below can't wrap and one empty
    // piece is sent.
    uint32_t at = std::min<uint32_t>(offset, static_cast<uint32_t>(data.size()));
    do {
        const uint32_t n2 = std::min<uint32_t>(kTreeChunk, static_cast<uint32_t>(data.size()) - at);
        const bool last = at + n2 == data.size();
        std::vector<uint8_t> rec(10 + n2);
        PutBe16(rec.data(), static_cast<uint16_t>(id));
        PutBe16(rec.data() + 2, doc ? 6 : 12);
        // File data marks its last piece, while document text leaves the bit off and relies on the
        // end record. A file of 2500 bytes asked for from 2000 sends one piece of 500, with the
        // count word 0x81F4.
        PutBe16(rec.data() + 8, static_cast<uint16_t>(n2 | (last && !doc ? kLastPiece : 0)));
        if (n2) std::memcpy(rec.data() + 10, data.data() + at, n2);
        if (!peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()))) return false;
        at += n2;
    } while (at < data.size());
    // A downloaded file is finished by the bit on its last piece and gets no end record; the other
    // cases do.
    return doc || opened ? SendEndOfData(id) : true;
}

// Writes the transcript lines of a finished upload one time. A file gets here at its last packet
// and again when it is closed, and the stored flag drops the second call.
void RobotServer::Store(int16_t id, Uploaded& u) {
    if (u.stored) return;
    u.stored = true;
    // The map gives the fields in rising order of number, whatever order they arrived in. A value
    // of three bytes or fewer is written as empty text.
    for (const auto& [field, value] : u.fields) {
        // A text value: its type word, its length byte, then the text.
        const std::string text = value.size() > 3 ? value.substr(3) : std::string();
        out_->Log("tree entry path=%s field=%d text=%s", u.path.c_str(), field,
                  Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()).c_str());
    }
    out_->Log("tree stored path=%s bytes=%zu sha256=%s obj=%d", u.path.c_str(), u.data.size(),
              Sha256Hex(reinterpret_cast<const uint8_t*>(u.data.data()), u.data.size()).c_str(), id);
    if (!u.styles.empty()) out_->Log("tree styles path=%s bytes=%zu", u.path.c_str(), u.styles.size());
}

// Takes requests on objects a robot made, and requests to make new ones. False means the id or
// layout isn't one of these, and TakeTree goes on with the packet.
bool RobotServer::TakeUpload(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, int16_t* nextObject) {
    auto folder = [&](int16_t id) {
        auto it = uploaded_.find(id);
        return id == desktopID || (it != uploaded_.end() && it->second.kind == "folder");
    };
    // The desktop is not in uploaded_, so something made there has its bare name as path; in a
    // folder with path A, the name B gives A/B.
    auto pathIn = [&](int16_t parent, const std::string& name) {
        auto it = uploaded_.find(parent);
        return it == uploaded_.end() ? name : it->second.path + "/" + name;
    };
    // The word 0xFFFF at byte 28 is the sub id -1. It separates these from the plain documents
    // that Take hands to Create, which have 0 there.
    if (cmd == 13 && p.size() >= 50 && Be16(&p[28]) == 0xFFFF && (p[0] == 2 || p[0] == kDocumentType || p[0] == 12)) {
        const int16_t parent = static_cast<int16_t>(Be16(&p[26]));
        if (!folder(parent)) return false;
        Uploaded u;
        u.parent = parent;
        u.kind = p[0] == 2 ? "folder" : p[0] == 12 ? "entry" : "doc";
        // Byte 2 is the name's length and the text starts at 3. The limit of 23 ends it at byte
        // 25, just before the parent's id at 26.
        u.path = pathIn(parent, std::string(reinterpret_cast<const char*>(&p[3]), std::min<size_t>(p[2], 23)));
        const int16_t id = (*nextObject)++;
        auto up = uploaded_.find(parent);
        // The increment hands out rows 0, 1, 2 within a folder. The desktop has no counter here,
        // so things made on it report row 0.
        const int16_t row = up == uploaded_.end() ? 0 : up->second.rows++;
        out_->Log("tree create kind=%s path=%s obj=%d", u.kind.c_str(), u.path.c_str(), id);
        uploaded_[id] = u;
        uint8_t r[36] = {};
        PutBe16(r + kRobotCreateReplyID, static_cast<uint16_t>(id));
        PutBe16(r + kRobotCreateReplyRow, static_cast<uint16_t>(row));
        peer_->Xmit(13 | kReplyBit, r, sizeof r);
        return true;
    }
    if (cmd == kRobotOpenRequest && p.size() >= 8 && uploaded_.count(static_cast<int16_t>(Be16(&p[0])))) {
        const int16_t id = static_cast<int16_t>(Be16(&p[0]));
        // The condition above has shown that the id is present, so the lookup can't add an empty
        // entry.
        const Uploaded& u = uploaded_[id];
        uint8_t r[44] = {};
        PutBe16(r + 2, Be16(&p[2]));
        PutBe16(r + 4, static_cast<uint16_t>(u.parent));
        r[RobotOpenReplyTypeOffset(kRobotOpenRequest)] = u.kind == "folder" ? 2 : u.kind == "entry" ? 12 : kDocumentType;
        PutBe16(r + RobotOpenReplyIDOffset(kRobotOpenRequest), static_cast<uint16_t>(id));
        PutBe16(r + 8 + 34, static_cast<uint16_t>(world_.server.charset));
        // Opening something uploaded sends the end record alone; its contents are not sent back.
        if (peer_->Xmit(kRobotOpenRequest | kReplyBit, r, sizeof r)) SendEndOfData(id);
        return true;
    }
    if (cmd == 21 && p.size() >= 64 && uploaded_.count(static_cast<int16_t>(Be16(&p[2])))) {
        const int16_t parent = static_cast<int16_t>(Be16(&p[2]));
        Uploaded u;
        u.parent = parent;
        u.kind = "file";
        // The name's length is at byte 16 and its text, at most 31 bytes, from 17.
        u.path = pathIn(parent, std::string(reinterpret_cast<const char*>(&p[17]), std::min<size_t>(p[16], 31)));
        const int16_t id = (*nextObject)++;
        out_->Log("tree upload path=%s obj=%d", u.path.c_str(), id);
        uploaded_[id] = u;
        uint8_t r[10] = {};
        PutBe16(r + 2, static_cast<uint16_t>(id));
        peer_->Xmit(21 | kReplyBit, r, sizeof r);
        return true;
    }
    if (cmd == 9 && p.size() >= 12) {
        auto it = uploaded_.find(static_cast<int16_t>(Be16(&p[0])));
        if (it == uploaded_.end() || it->second.kind != "entry") return false;
        const int field = Be16(&p[2]);
        const tReq9Layout l = Req9LayoutOf(field);
        // A layout not handled here is still reported as taken, since the object is known to be an
        // uploaded entry; its value is dropped.
        if (l.shape != tReq9Shape::kHead10 || p.size() < l.valueOffset) return true;
        // The stated length is cut to the bytes the packet really holds.
        const size_t length = std::min<size_t>(Be16(&p[l.lengthOffset]), p.size() - l.valueOffset);
        // Replaces an earlier value of the field; request 10 may then add the rest at its offset.
        it->second.fields[field].assign(reinterpret_cast<const char*>(&p[l.valueOffset]), length);
        return true;
    }
    // The object's kind decides the layout. A file's packet has its count at 6 and data from 8;
    // the others have a 32-bit offset at 6, the count at 10 and data from 12.
    if (cmd == 10 && p.size() >= 8) {
        const int16_t id = static_cast<int16_t>(Be16(&p[0]));
        auto it = uploaded_.find(id);
        if (it == uploaded_.end()) return false;
        Uploaded& u = it->second;
        const int kind = Be16(&p[2]);
        if (u.kind == "entry" && p.size() >= 12) {
            // The rest of a long value, at its offset in the value.
            std::string& v = u.fields[kind];
            const uint32_t offset = Be32(&p[6]);
            const size_t count = std::min<size_t>(Be16(&p[10]), p.size() - 12);
            // Grows the value when needed and never shrinks it: offset 240 with 100 bytes makes it
            // at least 340 long. Pieces may come in any order, and a repeated one overwrites the
            // same place.
            if (v.size() < offset + count) v.resize(offset + count);
            std::memcpy(&v[offset], &p[12], count);
        } else if (u.kind == "file") {
            const uint16_t word = Be16(&p[6]);
            const size_t count = std::min<size_t>(word & 0x7FFF, p.size() - 8);
            // File packets carry no offset, so their bytes are appended and must come in order.
            // Kind 12 is kept; a kind 13 packet with the last bit completes the file, and its own
            // bytes are not kept.
            if (kind == 12) u.data.append(reinterpret_cast<const char*>(&p[8]), count);
            if (kind == 13 && (word & kLastPiece)) Store(id, u);
        } else if (p.size() >= 12) {
            // A document's text (6) and styles (42) each start at offset 0.
            std::string& part = kind == 42 ? u.styles : u.data;
            const uint32_t offset = Be32(&p[6]);
            const size_t count = std::min<size_t>(Be16(&p[10]), p.size() - 12);
            if (part.size() < offset + count) part.resize(offset + count);
            std::memcpy(&part[offset], &p[12], count);
        }
        return true;
    }
    if (cmd == 12 && p.size() >= 2) {
        auto it = uploaded_.find(static_cast<int16_t>(Be16(&p[0])));
        if (it == uploaded_.end()) return false;
        out_->Log("tree close obj=%d", it->first);
        // The object stays in uploaded_ after closing, so a folder can still be named as a parent.
        if (it->second.kind != "folder") Store(it->first, it->second);
        return true;
    }
    return false;
}

bool RobotServer::TakeTree(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, int16_t* nextObject) {
    // Uploads go first, ahead of the test for an empty tree, so they work in a world without tree
    // lines.
    if (TakeUpload(cmd, p, desktopID, nextObject)) return true;
    if (world_.tree.empty()) return false;
    if (cmd == kRobotOpenRequest && p.size() >= 8) {
        const int16_t container = static_cast<int16_t>(Be16(&p[0]));
        const int16_t sub = static_cast<int16_t>(Be16(&p[2]));
        const int node = TreeChild(container, sub, desktopID);
        // Not a row of the tree, so the request is left for others to answer.
        if (node < 0) return false;
        const std::string& kind = world_.tree[static_cast<size_t>(node)].kind;
        if (kind == "folder" || kind == "link") {
            OpenTreeFolder(static_cast<size_t>(node), sub, container, nextObject);
            return true;
        }
        const int16_t id = (*nextObject)++;
        // Items are entered as well as folders, so that request 12 finds them.
        openTree_[id] = static_cast<size_t>(node);
        out_->Log("tree open path=%s obj=%d", JoinTreePath(world_.tree[static_cast<size_t>(node)].path).c_str(), id);
        uint8_t r[44] = {};
        PutBe16(r + 2, static_cast<uint16_t>(sub));
        PutBe16(r + 4, static_cast<uint16_t>(container));
        r[RobotOpenReplyTypeOffset(kRobotOpenRequest)] = kind == "file" ? 6 : kDocumentType;
        PutBe16(r + RobotOpenReplyIDOffset(kRobotOpenRequest), static_cast<uint16_t>(id));
        if (peer_->Xmit(kRobotOpenRequest | kReplyBit, r, sizeof r)) SendTreeItem(static_cast<size_t>(node), id, 0, true);
        return true;
    }
    if (cmd == 22 && p.size() >= 12) {
        const int16_t container = static_cast<int16_t>(Be16(&p[0]));
        // A download must name an object open in the tree as its container, unlike request 63,
        // which takes the desktop too.
        if (!openTree_.count(container)) return false;
        const int16_t sub = static_cast<int16_t>(Be16(&p[2]));
        const int node = TreeChild(container, sub, desktopID);
        const int fork = Be16(&p[6]);
        const uint32_t offset = Be32(&p[8]);
        uint8_t r[66] = {};
        // A refusal is a reply of full size, and no object id is spent on it.
        if (node < 0 || (fork != 0 && fork != 12)) {
            PutBe16(r, 1212);
            peer_->Xmit(22 | kReplyBit, r, sizeof r);
            return true;
        }
        const WorldTreeNode& n = world_.tree[static_cast<size_t>(node)];
        out_->Log("tree download path=%s fork=%d offset=%u", JoinTreePath(n.path).c_str(), fork, offset);
        const int16_t id = (*nextObject)++;
        openTree_[id] = static_cast<size_t>(node);
        PutBe16(r + kRobotDownloadReplyID, static_cast<uint16_t>(id));
        uint8_t* info = r + kRobotDownloadReplyInfo;
        PutBe32(info, n.kind == "doc" ? FourCharCode("TEXT") : FourCharCode("BINA"));
        PutBe32(info + 4, FourCharCode("QVcl"));
        // At most 31 bytes from info + 11 end at info + 41, so the name can't run into the length
        // at info + 42.
        const size_t nameLength = std::min<size_t>(n.path.back().size(), 31);
        info[10] = static_cast<uint8_t>(nameLength);
        std::memcpy(info + 11, n.path.back().data(), nameLength);
        // States the length of the whole item, even when the data starts at a later offset.
        PutBe32(info + 42, n.announce >= 0 ? static_cast<uint32_t>(n.announce)
                                           : static_cast<uint32_t>(TreeItemBytes(n).size()));
        if (peer_->Xmit(22 | kReplyBit, r, sizeof r)) SendTreeItem(static_cast<size_t>(node), id, offset, false);
        return true;
    }
    if (cmd == 12 && p.size() >= 2) {
        auto it = openTree_.find(static_cast<int16_t>(Be16(&p[0])));
        if (it == openTree_.end()) return false;
        out_->Log("tree close obj=%d", it->first);
        openTree_.erase(it);
        return true;
    }
    return false;
}

// False leaves the request to the caller. The tree goes first and tells its requests by id and
// layout, so packets for created documents pass through it to the code below.
bool RobotServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, int16_t* nextObject) {
    if (TakeTree(cmd, p, desktopID, nextObject)) return true;
    // A plain document: one made from a form (a sub id or form at 28 and 30)
    // is the forms' business.
    if (cmd == 13 && p.size() >= 50 && p[0] == kDocumentType && Be16(&p[28]) == 0 && Be16(&p[30]) == 0) {
        Create(p, nextObject);
        return true;
    }
    if (cmd == 7 && p.size() >= 4) {
        const int16_t obj = static_cast<int16_t>(Be16(&p[0]));
        const int16_t sub = static_cast<int16_t>(Be16(&p[2]));
        for (size_t i = 0; i < created_.size(); ++i) {
            Created& c = created_[i];
            // An id other than -1 means the row was opened before, so a created row opens once.
            if (c.container != obj || c.index != sub || c.id != -1) continue;
            c.id = (*nextObject)++;
            openCreated_[c.id] = i;
            out_->Log("document create name=%s container=%d index=%d obj=%d", c.name.c_str(), c.container, c.index,
                      c.id);
            // The new document is empty: the reply gives length 0 and the end record follows at
            // once.
            if (SendOpenReply(c.id, 0)) SendEndOfData(c.id);
            return true;
        }
        const bool desktop = obj == desktopID || std::any_of(world_.users.begin(), world_.users.end(),
                                                             [obj](const WorldUser& u) { return u.desktop == obj; });
        if (!desktop) return false;
        for (const WorldDocument& d : world_.documents) {
            // A document in a folder counts its row within that folder, so it must not be matched
            // with a desktop row of the same number.
            if (d.row != sub || !d.folder.empty()) continue;
            OpenDocumentRow(d, nextObject);
            return true;
        }
        return false;
    }
    if (cmd == 10 && p.size() >= 12 && Be16(&p[2]) == 6) {
        auto it = openCreated_.find(static_cast<int16_t>(Be16(&p[0])));
        if (it == openCreated_.end()) return false;
        std::string& text = created_[it->second].text;
        // The offset is joined from two 16-bit halves, the high one first: 1 and 0 make 65536.
        const uint32_t offset = (static_cast<uint32_t>(Be16(&p[6])) << 16) | Be16(&p[8]);
        const size_t count = std::min<size_t>(Be16(&p[10]), p.size() - 12);
        if (text.size() < offset + count) text.resize(offset + count);
        std::memcpy(&text[offset], &p[12], count);
        return true;
    }
    // Needs a third byte, as the flag in the transcript is read from it.
    if (cmd == 12 && p.size() >= 3) {
        auto it = openCreated_.find(static_cast<int16_t>(Be16(&p[0])));
        if (it == openCreated_.end()) return false;
        const std::string& text = created_[it->second].text;
        out_->Log("document obj=%d closed flag=%d bytes=%zu hex=%s", it->first, p[2], text.size(),
                  Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()).c_str());
        // Drops the id alone. The text stays in created_, and the id kept there stops the row from
        // being opened again.
        openCreated_.erase(it);
        return true;
    }
    return false;
}

}  // namespace peer
