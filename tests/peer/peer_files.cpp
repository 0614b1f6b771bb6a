/*
 * Turns file directives into files with a row on the desktop, and serves those files to the
 * client. Downloads, opened rows and pushed files all go through SendFile, which cuts the data
 * into packets and logs their digest, while uploads are hashed as packets arrive and their bytes
 * are not stored. Every transfer takes its object id from the counter the caller passes in, and
 * later packets are matched by that id. An upload broken off by the server leaves its hash state
 * under the file's name, where a new request with the resume option finds it.
 */
#include "tests/peer/peer_files.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {
namespace {

constexpr int kReplyBit = 0x80;
constexpr int kMaxChunk = 1034;
constexpr uint16_t kLastPacket = 0x8000;
constexpr uint16_t kErrRestricted = 1107;

// Base 0 accepts decimal, 0x and leading-zero octal numbers. The whole text must be used up, so
// 12k is refused, as is an empty one.
bool Number(const std::string& text, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && end && *end == 0;
}

uint32_t Code(const std::string& text) {
    uint32_t v = 0;
    // Short codes are filled with spaces and longer ones cut to four characters: PDF becomes
    // 0x50444620.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | (i < text.size() ? static_cast<uint8_t>(text[i]) : ' ');
    return v;
}

// "%XX" stands for the byte XX.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there; a percent sign nearer the end stays as it is. For example,
        // a%20b becomes a, a space and b.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string UnescapeWorldText(const std::string& text) { return Unescape(text); }

// Reads the key=value words after the first into a local file and touches the world only once
// everything has been accepted, so a refused line leaves no half-made row behind.
bool ParseFileDirective(const std::vector<std::string>& words, World* world, std::string* why) {
    WorldFile f;
    for (size_t i = 1; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *why = "expected key=value, found " + words[i];
            return false;
        }
        const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        long long n = 0;
        // Worked out for every word, but it matters only to the keys tested after the text ones.
        // The upper bound also turns away numbers that strtoll had to clamp.
        const bool numeric = Number(value, &n) && n >= 0 && n <= 0x7FFFFFFF;
        if (key == "name") {
            f.name = Unescape(value);
        } else if (key == "type" || key == "creator") {
            (key == "type" ? f.type : f.creator) = Code(value);
        } else if (key == "from") {
            // The bytes of a fixture file (a picture or text made by a test).
            std::ifstream in(Unescape(value), std::ios::binary);
            f.contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A file that could not be opened has its fail bit set without end of file, which is
            // what this catches; an empty file passes.
            if (!in.good() && !in.eof()) {
                *why = "cannot read " + value;
                return false;
            }
            f.size = static_cast<uint32_t>(f.contents.size());
        } else if (!numeric) {
            *why = "bad value for " + key + ": " + value;
            return false;
        } else if (key == "size") {
            f.size = static_cast<uint32_t>(n);
        } else if (key == "seed") {
            f.seed = static_cast<uint32_t>(n);
        } else if (key == "chunk" && n >= 1 && n <= kMaxChunk) {
            // A chunk of 0 or above kMaxChunk fails the condition and is reported as a bad value
            // at the end of the chain. Zero would keep SendFile from ever advancing.
            f.chunk = static_cast<uint32_t>(n);
        } else if (key == "cut-at") {
            f.cutAt = static_cast<uint32_t>(n);
        } else if (key == "date") {
            f.date = static_cast<uint32_t>(n);
        } else if (key == "extra") {
            f.extra = static_cast<uint32_t>(n);
        } else if (key == "resume-at") {
            f.resumeAt = static_cast<uint32_t>(n);
        } else if (key == "fail-at") {
            f.failAt = static_cast<uint32_t>(n);
        } else if (key == "refuse-upload" && n > 0 && n <= 0xFFFF) {
            f.refuseUpload = static_cast<uint16_t>(n);
        } else if (key == "push") {
            f.push = n != 0;
        } else if (key == "text") {
            f.text = n != 0;
        } else if (key == "auto-open") {
            f.autoOpen = n != 0;
        } else {
            *why = "bad value for " + key + ": " + value;
            return false;
        }
    }
    if (f.name.empty()) {
        *why = "a file needs a name";
        return false;
    }
    WorldRow row;
    row.type = 6;
    row.name = f.name;
    row.status = f.autoOpen ? 0x8000 : 0;
    // The row number is the index the new row is about to get, so it must be taken before the
    // push. FileOfRow finds the file by it.
    f.row = static_cast<int>(world->desktop.size());
    world->desktop.push_back(row);
    world->files.push_back(f);
    return true;
}

// Gives the fixture bytes if there are any, else bytes generated from the seed. Equal seed, size
// and text flag give equal bytes, so digests can be compared between runs.
std::vector<uint8_t> WorldFileContents(const WorldFile& file) {
    if (!file.contents.empty()) return file.contents;
    std::vector<uint8_t> out(file.size);
    // The seed changes only the low 32 bits, so the state is never zero; from zero the shifts
    // below would yield nothing but zeros.
    uint64_t x = 0x9E3779B97F4A7C15ull ^ file.seed;
    for (uint32_t i = 0; i < file.size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<uint8_t>(x >> 24);
        // Text comes in lines of 39 letters and a line feed. A generated byte of 200 becomes s, as
        // 200 % 26 is 18.
        if (file.text) out[i] = i % 40 == 39 ? '\n' : static_cast<uint8_t>('a' + out[i] % 26);
    }
    return out;
}

std::string Sha256Hex(const uint8_t* data, size_t length) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    if (!EVP_Digest(data, length, md, &n, EVP_sha256(), nullptr)) return "";
    return Hex(md, n);
}

Sha256Stream::Sha256Stream() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }

// Copies the running hash state, not the pointer, so both objects can go on separately and each
// frees its own context.
Sha256Stream::Sha256Stream(const Sha256Stream& other) : ctx_(EVP_MD_CTX_new()), size_(other.size_) {
    EVP_MD_CTX_copy_ex(ctx_, other.ctx_);
}

Sha256Stream& Sha256Stream::operator=(const Sha256Stream& other) {
    if (this != &other) {
        EVP_MD_CTX_copy_ex(ctx_, other.ctx_);
        size_ = other.size_;
    }
    return *this;
}

Sha256Stream::~Sha256Stream() { EVP_MD_CTX_free(ctx_); }

void Sha256Stream::Add(const uint8_t* data, size_t length) {
    if (length == 0) return;
    EVP_DigestUpdate(ctx_, data, length);
    size_ += length;
}

std::string Sha256Stream::Hex() const {
    // Finishing a digest ends its context, so it is done on a copy; the stream can take more bytes
    // afterwards.
    EVP_MD_CTX* end = EVP_MD_CTX_new();
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned n = 0;
    const bool ok = EVP_MD_CTX_copy_ex(end, ctx_) && EVP_DigestFinal_ex(end, md, &n);
    EVP_MD_CTX_free(end);
    // The qualifier is needed because the member of the same name hides the free function.
    return ok ? peer::Hex(md, n) : "";
}

const WorldFile* FileServer::FileOfRow(int row) const {
    for (const WorldFile& f : world_.files)
        if (f.row == row) return &f;
    return nullptr;
}

const WorldFile* FileServer::FileNamed(const std::string& name) const {
    // The wire record has room for 31 name bytes, so longer names in the world are compared by
    // their first 31. The first file that fits wins.
    for (const WorldFile& f : world_.files)
        if (f.name.substr(0, 31) == name) return &f;
    return nullptr;
}

void FileServer::EncodeInfo(const WorldFile& f, uint8_t out[58]) const {
    std::memset(out, 0, 58);
    PutBe32(out, f.type);
    PutBe32(out + 4, f.creator);
    // The name starts at byte 11 and the size at 42, so 31 bytes is the most that fits between
    // them.
    const size_t n = std::min<size_t>(f.name.size(), 31);
    out[10] = static_cast<uint8_t>(n);
    std::memcpy(out + 11, f.name.data(), n);
    PutBe32(out + 42, f.size);
    PutBe32(out + 50, f.date);
    PutBe32(out + 54, f.date);
}

// Claims the requests that concern files and passes false for the rest. The minimum sizes cover
// what the handlers read: an upload has 6 bytes ahead of its 58-byte file information. Request 7
// is taken only when its row belongs to a file, so other rows stay available to the caller.
bool FileServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject) {
    if (cmd == 22 && p.size() >= 12) {
        Download(p, nextObject);
    } else if (cmd == 7 && p.size() >= 4 && FileOfRow(static_cast<int16_t>(Be16(&p[2])))) {
        Open(p, nextObject);
    } else if (cmd == 21 && p.size() >= 64) {
        Upload(p, nextObject);
    } else if (IsUploadPacket(cmd, p)) {
        Packet(p);
    } else {
        return false;
    }
    return true;
}

// The data fork from `offset`, in packets of the file's chunk; a download
// from the start stops at cut-at; `extra` bytes go past the announced size.
bool FileServer::SendFile(const WorldFile& f, int16_t id, uint32_t offset, bool fromStart) {
    // A generated file and its digest are made once per session: a client
    // fetching a large file again (the transfer benchmarks) should not wait
    // for the server to make it anew.
    const std::vector<uint8_t>* bytes = &f.contents;
    std::string digest;
    if (f.contents.empty()) {
        Generated& g = generated_[{f.seed, f.size, f.text}];
        // An empty digest marks an entry that has just been created and still needs its bytes.
        if (g.sha.empty()) {
            g.bytes = WorldFileContents(f);
            g.sha = Sha256Hex(g.bytes.data(), g.bytes.size());
        }
        bytes = &g.bytes;
        digest = g.sha;
    } else {
        digest = Sha256Hex(f.contents.data(), f.contents.size());
    }
    const std::vector<uint8_t>& data = *bytes;
    out_->Log("file obj=%d size=%u sha256=%s", id, f.size, digest.c_str());
    // The cut applies only to a transfer from the start, so a resumed one can finish. With size
    // 1000 and cut-at 400, the first ends at 400 and one from offset 400 runs to 1000. Extra bytes
    // are added only when no cut applies.
    const uint32_t end = fromStart && f.cutAt ? std::min(f.cutAt, f.size) : f.size + f.extra;
    uint32_t at = std::min(offset, f.size);
    uint32_t sent = 0;
    std::vector<uint8_t> rec;  // each packet in turn, in the same room
    // The data goes out in full segments; the last of them leaves when the
    // file is sent (or given up).
    struct Gathered {
        Peer* peer;
        explicit Gathered(Peer* p) : peer(p) { peer->GatherWrites(true); }
        // Being a destructor, this also runs when a failed send leaves the loop early, so
        // gathering never stays switched on.
        ~Gathered() { peer->GatherWrites(false); }
    } gathered(peer_);
    // The body runs at least once: an empty file, or an offset equal to the size, still needs one
    // packet to carry the end mark.
    do {
        const uint32_t n = std::min(f.chunk, end - at);
        rec.assign(10 + n, 0);
        PutBe16(&rec[0], static_cast<uint16_t>(id));
        PutBe16(&rec[2], 12);
        // A cut transfer stops short of the file size and so gets no end mark; the client must see
        // it as unfinished.
        const bool last = at + n >= end && end >= f.size;
        PutBe16(&rec[8], static_cast<uint16_t>(n | (last ? kLastPacket : 0)));
        // Bytes past the announced size are filler. With size 100, extra 10 and chunk 64, the
        // second packet has 46 bytes: 36 from the file and 10 of 0xEE.
        const uint32_t inFile = at < f.size ? std::min(n, f.size - at) : 0;
        if (inFile) std::memcpy(&rec[10], &data[at], inFile);
        std::fill(rec.begin() + 10 + inFile, rec.end(), 0xEE);
        if (!peer_->Xmit(8 | kReplyBit, rec.data(), static_cast<uint32_t>(rec.size()), at + n < end)) return false;
        at += n;
        sent += n;
    } while (at < end);
    out_->Log("download sent %u bytes", sent);
    return true;
}

void FileServer::Download(const std::vector<uint8_t>& p, int16_t* nextObject) {
    const int sub = static_cast<int16_t>(Be16(&p[2]));
    const int fork = Be16(&p[6]);
    const uint32_t offset = Be32(&p[8]);
    const WorldFile* f = FileOfRow(sub);
    // The id is used up even when the download is refused below.
    const int16_t id = (*nextObject)++;
    out_->Log("download obj=%d sub=%d fork=%d offset=%u", static_cast<int16_t>(Be16(&p[0])), sub, fork, offset);
    uint8_t r[66] = {};
    // An offset equal to the size is allowed and yields one empty last packet.
    if (!f || offset > f->size || (fork != 0 && fork != 12)) {
        PutBe16(r, 1212);
        peer_->Xmit(22 | kReplyBit, r, sizeof r);
        return;
    }
    PutBe16(r + 2, static_cast<uint16_t>(id));
    EncodeInfo(*f, r + 8);
    // The reply must go out before the data, since it tells the client the id the packets will
    // carry.
    if (!peer_->Xmit(22 | kReplyBit, r, sizeof r)) return;
    if (SendFile(*f, id, offset, offset == 0)) EndResourceFork(*f, id);
}

void FileServer::Open(const std::vector<uint8_t>& p, int16_t* nextObject) {
    const int sub = static_cast<int16_t>(Be16(&p[2]));
    const WorldFile* f = FileOfRow(sub);
    const int16_t id = (*nextObject)++;
    out_->Log("open file sub=%d obj=%d", sub, id);
    uint8_t r[36] = {};
    r[2] = 6;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    PutBe32(r + 30, f->size);
    PutBe16(r + 34, static_cast<uint16_t>(world_.server.charset));
    if (!peer_->Xmit(7 | kReplyBit, r, sizeof r)) return;
    uint8_t info[152] = {};
    PutBe16(info, static_cast<uint16_t>(id));
    PutBe16(info + 2, 43);
    // The file information fills the record to its end: 94 + 58 = 152.
    EncodeInfo(*f, info + 94);
    if (!peer_->Xmit(8 | kReplyBit, info, sizeof info)) return;
    if (SendFile(*f, id, 0, true)) EndResourceFork(*f, id);
}

// The files have no resource fork: after a whole data fork, its last (empty)
// packet ends the file's data.
void FileServer::EndResourceFork(const WorldFile& f, int16_t id) {
    // A cut or overlong data fork is left without this closing packet.
    if (f.cutAt || f.extra) return;
    uint8_t fork[10] = {};
    PutBe16(fork, static_cast<uint16_t>(id));
    PutBe16(fork + 2, 13);
    PutBe16(fork + 8, kLastPacket);
    peer_->Xmit(8 | kReplyBit, fork, sizeof fork);
}

void FileServer::AfterDesktop(int16_t* nextObject) {
    // The caller may come here more than once; the files are pushed only the first time.
    if (pushed_) return;
    pushed_ = true;
    for (const WorldFile& f : world_.files) {
        if (!f.push) continue;
        const int16_t id = (*nextObject)++;
        out_->Log("push file obj=%d name=%s", id, f.name.c_str());
        uint8_t r[66] = {};
        PutBe16(r + 2, static_cast<uint16_t>(id));
        EncodeInfo(f, r + 8);
        if (!peer_->Xmit(22 | kReplyBit, r, sizeof r)) return;
        SendFile(f, id, 0, true);
    }
}

// Opens an upload and answers with its id and, when part of the file is already held, the offset
// to go on from. A kept upload is looked for first; failing that, a world file of the same name
// decides whether the upload is refused, broken off or started partway.
void FileServer::Upload(const std::vector<uint8_t>& p, int16_t* nextObject) {
    const int options = Be16(&p[0]);
    const size_t n = std::min<size_t>(p[16], 31);
    const std::string name(reinterpret_cast<const char*>(&p[17]), n);
    const int16_t id = (*nextObject)++;
    out_->Log("upload obj=%d name=%s options=%d container=%d size=%u", id, name.c_str(), options,
              static_cast<int16_t>(Be16(&p[2])), Be32(&p[6 + 42]));
    UploadState& u = uploads_[id];
    u.name = name;
    uint8_t r[10] = {};
    PutBe16(r + 2, static_cast<uint16_t>(id));
    const auto kept = kept_.find(name);
    if ((options & 1) && kept != kept_.end()) {
        // What an earlier upload of this name left: it goes on from there.
        u.held = kept->second;
        // The state has been copied just before, and is dropped here so that it serves one
        // resumption only.
        kept_.erase(kept);
        out_->Log("upload obj=%d resumes at %zu", id, u.held.Size());
        PutBe16(r + 4, 12);
        PutBe32(r + 6, static_cast<uint32_t>(u.held.Size()));
    } else if (const WorldFile* f = FileNamed(name)) {
        if (f->refuseUpload) {
            out_->Log("upload obj=%d refused error=%d", id, f->refuseUpload);
            // TakeUploadPacket accepts any id still in the map, so a refused one must go. The
            // reference u is invalid from here on.
            uploads_.erase(id);
            PutBe16(r, f->refuseUpload);
            peer_->Xmit(21 | kReplyBit, r, sizeof r);
            return;
        }
        u.failAt = f->failAt;
        if (f->resumeAt) {
            // The server already holds the first part of this file.
            std::vector<uint8_t> data = WorldFileContents(*f);
            // The hash is primed with the part the server claims to hold, so the final digest
            // covers the whole file. With size 1000 and resume-at 300, 700 bytes are received and
            // 1000 are reported as done.
            u.held.Add(data.data(), std::min(f->resumeAt, f->size));
            PutBe16(r + 4, 12);
            PutBe32(r + 6, static_cast<uint32_t>(u.held.Size()));
        }
    }
    peer_->Xmit(21 | kReplyBit, r, sizeof r);
}

bool FileServer::TakeUploadPacket(int cmd, const std::vector<uint8_t>& p) {
    if (cmd != 10 || p.size() < 8) return false;
    const auto id = static_cast<int16_t>(Be16(&p[0]));
    const auto it = uploads_.find(id);
    // Looks the id up without creating an entry, so a packet for some other object is left to the
    // caller.
    if (it == uploads_.end()) return false;
    Packet(it->second, id, p);
    return true;
}

void FileServer::Packet(const std::vector<uint8_t>& p) {
    const auto id = static_cast<int16_t>(Be16(&p[0]));
    Packet(uploads_[id], id, p);
}

void FileServer::Packet(UploadState& u, int16_t id, const std::vector<uint8_t>& p) {
    const int kind = Be16(&p[2]);
    const uint16_t word = Be16(&p[6]);
    // The low 15 bits are the byte count and the top bit marks the last packet: 0x8005 means 5
    // bytes and the end. The count is held to the bytes that really came.
    const size_t count = std::min<size_t>(word & 0x7FFF, p.size() - 8);
    // Packets already on their way when the failure was reported are dropped, so the kept state
    // stays at the offset that was logged.
    if (u.failed) return;
    ++u.packets;
    u.largest = std::max(u.largest, count);
    if (kind == 12) {
        u.held.Add(p.data() + 8, count);
        u.received += count;
    }
    // Tested after the packet has been added, so the break falls on a packet boundary: fail-at
    // 1000 with packets of 600 bytes fails at 1200.
    if (u.failAt && u.held.Size() >= u.failAt) {
        u.failed = true;
        // Keeps a copy of the hash state for Upload to resume from.
        kept_[u.name] = u.held;
        out_->Log("upload obj=%d failed at %zu", id, u.held.Size());
        uint8_t r[6] = {};
        PutBe16(r, kErrRestricted);
        PutBe16(r + 2, static_cast<uint16_t>(id));
        peer_->Xmit(10 | kReplyBit, r, sizeof r);
        return;
    }
    // The end of the data fork (kind 12) does not finish an upload; the last packet of kind 13
    // does. Bytes of that kind count towards the largest packet but are not hashed.
    if (kind == 13 && (word & kLastPacket)) {
        out_->Log("upload obj=%d done bytes=%zu sha256=%s packets=%d largest=%zu received=%zu", id, u.held.Size(),
                  u.held.Hex().c_str(), u.packets, u.largest, u.received);
    }
}

}  // namespace peer
