/*
 * Turns voice lines into desktop rows with sounds behind them, and serves opening, download and
 * upload of those messages. ParseVoiceDirective gives the row and the voice the same name, and
 * Take uses that name to get from an opened row to its voice. Open then registers the object in
 * open_, which later requests must refer to. An upload is an object of its own in uploads_ until
 * its closing packet. open_ points into the voices vector, so that vector must not change while a
 * server uses it. A download runs to its end, pauses included, inside one Take call.
 */
#include "tests/peer/peer_voice.h"

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/peer/peer_files.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"
#include "tests/peer/peer_world.h"

namespace peer {

namespace {

constexpr int kReplyBit = 0x80;
constexpr int kObjData = 8;
constexpr uint16_t kLast = 0x8000;
constexpr uint16_t kLoginFlagVoice = 0x8;
constexpr int kMessageType = 4;
constexpr uint32_t kWaveType = 0x57415645;  // 'WAVE'
constexpr uint32_t kMaxChunk = 1000;
constexpr int kErrNotServed = 1212;
const char kBody[] = "A voice message.";

// Base 0 takes decimal, 0x and leading-zero octal, so status=0x8000 reads as 32768. The whole text
// must be consumed: "512k" fails.
bool Number(const std::string& s, long long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    *out = std::strtoll(s.c_str(), &end, 0);
    return end && *end == 0;
}

// A PCM WAVE file (16-bit mono, 8000 Hz) of a falling and rising tone of
// `seconds`, for worlds that bring no sound file.
std::vector<uint8_t> ToneFile(uint32_t seconds) {
    const uint32_t samples = seconds * 8000, bytes = samples * 2;
    std::vector<uint8_t> f(44 + bytes);
    auto le = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::memcpy(&f[0], "RIFF", 4);
    // RIFF sizes leave out the 8 bytes before them: one second has 16000 data bytes, so 16036
    // stands here in a file of 16044.
    le(4, 36 + bytes, 4);
    std::memcpy(&f[8], "WAVEfmt ", 8);
    le(16, 16, 4);
    le(20, 1, 2);
    le(22, 1, 2);
    le(24, 8000, 4);
    le(28, 16000, 4);
    le(32, 2, 2);
    le(34, 16, 2);
    std::memcpy(&f[36], "data", 4);
    le(40, bytes, 4);
    double phase = 0;
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i % 8000) / 8000;
        // Summing the phase step by step lets the frequency change without a jump in the wave. It
        // climbs from 300 Hz to 500 Hz in the first half of each second and returns in the second
        // half.
        phase += 2 * 3.14159265358979 * (300 + 400 * (t < 0.5 ? t : 1 - t)) / 8000;
        le(44 + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(phase))), 2);
    }
    return f;
}

// A name from the client kept to one plain component.
std::string SafeName(std::string name) {
    // Replacing separators and control characters leaves a single path component: "../x" becomes
    // ".._x".
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) c = '_';
    if (name.empty() || name == "." || name == "..") name = "unnamed";
    return name;
}

}  // namespace

// The world is changed after the last check, so a failed line leaves it as it was.
bool ParseVoiceDirective(const std::vector<std::string>& words, World* world, std::string* why) {
    WorldVoice v;
    std::string from;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "draft") {
            v.draft = true;
            continue;
        }
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) {
            *why = "voice: expected key=value, found " + words[i];
            return false;
        }
        const std::string key = words[i].substr(0, eq), value = words[i].substr(eq + 1);
        long long n = 0;
        const bool numeric = Number(value, &n) && n >= 0;
        // A known key with a value out of range falls through to the last branch and gets the same
        // message as an unknown key.
        if (key == "name" && !value.empty())
            v.name = value;
        else if (key == "attachment" && !value.empty() && value.size() <= 31)
            v.attachment = value;
        else if (key == "from" && !value.empty())
            from = value;
        else if (key == "tone" && numeric && n > 0 && n <= 60)
            v.bytes = ToneFile(static_cast<uint32_t>(n));
        else if (key == "save" && !value.empty())
            v.save = value;
        else if (key == "status" && numeric && n < 65536)
            v.status = static_cast<int>(n);
        else if (key == "form" && numeric && n < 32768)
            v.form = static_cast<int>(n);
        else if (key == "chunk" && numeric && n > 0 && n <= kMaxChunk)
            v.chunk = static_cast<uint32_t>(n);
        else if (key == "gap-ms" && numeric && n <= 10000)
            v.gapMs = static_cast<uint32_t>(n);
        else if (key == "stall-at" && numeric)
            v.stallAt = static_cast<uint32_t>(n);
        else if (key == "stall-ms" && numeric && n <= 60000)
            v.stallMs = static_cast<uint32_t>(n);
        else {
            *why = "voice: bad value " + words[i];
            return false;
        }
    }
    if (v.name.empty() || (from.empty() && v.bytes.empty())) {
        *why = "voice: a name and a sound (from= or tone=) are needed";
        return false;
    }
    // A file replaces the tone when both are given. An empty file is accepted here, and its
    // download then has no data packets.
    if (!from.empty()) {
        std::ifstream in(from, std::ios::binary);
        if (!in) {
            *why = "voice: cannot read " + from;
            return false;
        }
        v.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    WorldRow row;
    row.type = kMessageType;
    // This name is the link Take follows from the row back to the voice.
    row.name = v.name;
    row.status = v.status;
    world->desktop.push_back(row);
    world->server.flags |= kLoginFlagVoice;
    world->voices.push_back(std::move(v));
    return true;
}

// Sends one object data record: a 10-byte head, then the bytes. The word at 8 holds the count in
// its low 15 bits and the last-packet mark in the top one, so 512 final bytes give 0x8200; n must
// therefore stay below 0x8000. False means the send failed, and callers stop there.
bool VoiceServer::Send(int16_t id, uint16_t kind, int16_t index, const uint8_t* bytes, size_t n, bool last) {
    std::vector<uint8_t> r(10);
    PutBe16(&r[0], static_cast<uint16_t>(id));
    PutBe16(&r[2], kind);
    PutBe16(&r[4], static_cast<uint16_t>(index));
    PutBe16(&r[8], static_cast<uint16_t>(n | (last ? kLast : 0)));
    if (n) r.insert(r.end(), bytes, bytes + n);
    return peer_->Xmit(kObjData | kReplyBit, r.data(), static_cast<uint32_t>(r.size()));
}

bool VoiceServer::Take(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, const std::vector<WorldRow>& desktop,
                       int16_t* nextObject) {
    if (p.size() < 2) return false;
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    if (cmd == 7 && p.size() >= 4 && obj == desktopID) {
        const int sub = static_cast<int16_t>(Be16(&p[2]));
        if (sub < 0 || sub >= static_cast<int>(desktop.size())) return false;
        // A desktop row that is no voice returns false, which leaves it to the other handlers.
        for (const WorldVoice& v : voices_)
            if (v.name == desktop[static_cast<size_t>(sub)].name) {
                out_->Log("request 7 obj=%d sub=%d", obj, sub);
                Open(v, (*nextObject)++);
                return true;
            }
        return false;
    }
    // The object id means different things here: requests 22 and 10 carry the message or the
    // upload at offset 0, request 27 the message at offset 2. The size checks cover the fixed
    // offsets that the called methods read without checking again.
    if (cmd == 22 && p.size() >= 12 && open_.count(obj)) {
        Download(p, nextObject);
    } else if (cmd == 27 && p.size() >= 64 && open_.count(static_cast<int16_t>(Be16(&p[2])))) {
        StartUpload(p, nextObject);
    } else if (cmd == 10 && p.size() >= 8 && uploads_.count(obj)) {
        Packet(p);
    } else if (!open_.count(obj)) {
        return false;
    } else if (cmd == 11 && p.size() >= 6 && Be16(&p[2]) == 7) {
        // The deletion is logged and nothing more; the attachment count stays, so later indexes
        // are not reused.
        out_->Log("voice-delete obj=%d index=%d", obj, static_cast<int16_t>(Be16(&p[4])));
    } else if (cmd == 12) {
        out_->Log("voice close obj=%d", obj);
        // Uploads into this message stay in uploads_ and can still finish; Packet then finds no
        // message to list them in.
        open_.erase(obj);
    } else {
        out_->Log("voice-request %d obj=%d len=%zu", cmd, obj, p.size());
    }
    return true;
}

void VoiceServer::Open(const WorldVoice& v, int16_t id) {
    uint8_t r[36] = {};
    r[2] = kMessageType;
    PutBe16(r + 4, static_cast<uint16_t>(id));
    // The open record: name count, form id, data length, attachment count,
    // the window's rectangle (1/72 inch).
    PutBe16(r + 10, static_cast<uint16_t>(v.form));
    PutBe32(r + 12, static_cast<uint32_t>(sizeof kBody - 1));
    PutBe16(r + 16, 1);
    const int16_t rect[4] = {60, 80, 420, 600};
    for (int i = 0; i < 4; ++i) PutBe16(r + 18 + 2 * i, static_cast<uint16_t>(rect[i]));
    PutBe32(r + 30, v.draft ? 0x20u : 0u);
    PutBe16(r + 34, static_cast<uint16_t>(charset_));
    if (!peer_->Xmit(7 | kReplyBit, r, sizeof r)) return;
    // Registered after the open reply went out, so a failed send leaves no open message.
    open_[id] = &v;
    // Index 0 is the voice itself, so the first upload is listed with index 1.
    attachments_[id] = 1;
    const std::vector<uint8_t> fields =
        EncodeFields({TextField(5, "Ann Lee"), TextField(9, "Demo User"), TextField(3, "Tue, 15 Dec 2026 09:30")});
    if (!Send(id, 20, 0, fields.data(), fields.size(), true)) return;
    std::vector<uint8_t> subject = {static_cast<uint8_t>(std::min<size_t>(v.name.size(), 81))};
    subject.insert(subject.end(), v.name.begin(), v.name.begin() + subject[0]);
    if (!Send(id, 9, 0, subject.data(), subject.size(), true)) return;
    if (!Send(id, 6, 0, reinterpret_cast<const uint8_t*>(kBody), sizeof kBody - 1, true)) return;
    ListEntry e;
    e.type = 6;
    e.icon = 6;
    // Size in K, rounded up: 1024 bytes give 1 and 1025 give 2.
    e.sizeWord = static_cast<int16_t>((v.bytes.size() + 1023) / 1024);
    const std::vector<uint8_t> a = EncodeAttachment({id, 0}, e, v.attachment, kWaveType, 0);
    if (!peer_->Xmit(kObjData | kReplyBit, a.data(), static_cast<uint32_t>(a.size()))) return;
    if (!Send(id, 24, 0, nullptr, 0, true)) return;
    out_->Log("voice obj=%d \"%s\" opened with attachment \"%s\" of %zu bytes", id, v.name.c_str(),
              v.attachment.c_str(), v.bytes.size());
}

void VoiceServer::Download(const std::vector<uint8_t>& p, int16_t* nextObject) {
    const auto obj = static_cast<int16_t>(Be16(&p[0]));
    const int index = static_cast<int16_t>(Be16(&p[2]));
    // Relies on Take having found obj in open_; operator[] would otherwise insert a null pointer.
    const WorldVoice& v = *open_[obj];
    uint8_t r[66] = {};
    // Attachment 0 is served, and with zeros in these two fields; other requests get the error in
    // the first word and use no object id.
    if (index != 0 || Be16(&p[6]) != 0 || Be32(&p[8]) != 0) {
        out_->Log("voice-download refused obj=%d index=%d", obj, index);
        PutBe16(r, kErrNotServed);
        peer_->Xmit(22 | kReplyBit, r, sizeof r);
        return;
    }
    const int16_t id = (*nextObject)++;
    out_->Log("voice-download obj=%d of=%d index=%d size=%zu", id, obj, index, v.bytes.size());
    PutBe16(r + 2, static_cast<uint16_t>(id));
    // The file block has its type at 0, the name's length byte at 10, up to 31 characters from 11
    // and the data size at 42. StartUpload reads the same layout at offset 6 of its request.
    uint8_t* info = r + 8;
    PutBe32(info, kWaveType);
    const size_t n = std::min<size_t>(v.attachment.size(), 31);
    info[10] = static_cast<uint8_t>(n);
    std::memcpy(info + 11, v.attachment.data(), n);
    PutBe32(info + 42, static_cast<uint32_t>(v.bytes.size()));
    if (!peer_->Xmit(22 | kReplyBit, r, sizeof r)) return;
    size_t at = 0;
    int packets = 0;
    bool stalled = false;
    while (at < v.bytes.size()) {
        const size_t count = std::min<size_t>(v.chunk, v.bytes.size() - at);
        // With 1200 bytes and a chunk of 512 the packets hold 512, 512 and 176 bytes, and the
        // third carries the last mark.
        if (!Send(id, 12, 0, v.bytes.data() + at, count, at + count >= v.bytes.size())) return;
        at += count;
        ++packets;
        // The stall happens once, after the packet that reaches or passes stallAt: with 1000 and a
        // chunk of 512 it comes at 1024. It takes the place of that packet's gap, and stallAt 0
        // turns it off.
        if (!stalled && v.stallAt && at >= v.stallAt) {
            stalled = true;
            out_->Log("voice-download obj=%d stalled at %zu", id, at);
            // Written out before the wait, so a reader of the transcript sees the stall while it
            // lasts.
            out_->Flush();
            poll(nullptr, 0, static_cast<int>(v.stallMs));
        } else if (v.gapMs) {
            out_->FlushIfStale();
            poll(nullptr, 0, static_cast<int>(v.gapMs));
        }
    }
    // An empty kind 13 packet with the last mark ends the transfer; Packet waits for the same mark
    // on uploads.
    if (!Send(id, 13, 0, nullptr, 0, true)) return;
    out_->Log("voice-download obj=%d done bytes=%zu packets=%d", id, at, packets);
}

void VoiceServer::StartUpload(const std::vector<uint8_t>& p, int16_t* nextObject) {
    const auto into = static_cast<int16_t>(Be16(&p[2]));
    const int index = static_cast<int16_t>(Be16(&p[4]));
    const uint8_t* info = &p[6];
    const std::string name(reinterpret_cast<const char*>(info + 11), std::min<size_t>(info[10], 31));
    const int16_t id = (*nextObject)++;
    out_->Log("voice-upload obj=%d into=%d index=%d name=%s size=%u type=%s creator=%s", id, into, index,
              name.c_str(), Be32(info + 42), std::string(reinterpret_cast<const char*>(info), 4).c_str(),
              std::string(reinterpret_cast<const char*>(info + 4), 4).c_str());
    Upload u;
    u.into = into;
    u.name = name;
    // Stored before the reply, so the packets that follow it find their upload.
    uploads_[id] = u;
    uint8_t r[10] = {};
    PutBe16(r + 2, static_cast<uint16_t>(id));
    peer_->Xmit(27 | kReplyBit, r, sizeof r);
}

void VoiceServer::Packet(const std::vector<uint8_t>& p) {
    const auto id = static_cast<int16_t>(Be16(&p[0]));
    Upload& u = uploads_[id];
    const int kind = Be16(&p[2]);
    const uint16_t word = Be16(&p[6]);
    // The count is cut to the bytes present, so a word that claims more cannot read past the
    // record.
    const size_t count = std::min<size_t>(word & 0x7FFF, p.size() - 8);
    ++u.packets;
    // Packet count and largest size include kinds other than 12, while bytes and lastData come
    // from kind 12 alone.
    u.largest = std::max(u.largest, static_cast<int>(count));
    if (kind == 12) {
        u.bytes.insert(u.bytes.end(), p.begin() + 8, p.begin() + 8 + static_cast<long>(count));
        if (word & kLast) u.lastData = static_cast<int>(count);
    }
    if (kind != 13 || !(word & kLast)) return;
    // The message may have been closed meanwhile. The upload is still logged with its digest, but
    // no file is written and no attachment listed.
    const WorldVoice* v = open_.count(u.into) ? open_[u.into] : nullptr;
    if (v && !v->save.empty()) {
        std::ofstream out(v->save + "/upload-" + SafeName(u.name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(u.bytes.data()), static_cast<std::streamsize>(u.bytes.size()));
    }
    out_->Log("voice-uploaded obj=%d into=%d name=%s bytes=%zu packets=%d largest=%d last12=%d sha256=%s", id,
              u.into, u.name.c_str(), u.bytes.size(), u.packets, u.largest, u.lastData,
              Sha256Hex(u.bytes.data(), u.bytes.size()).c_str());
    // The message lists the new attachment.
    if (v) {
        ListEntry e;
        e.type = 6;
        e.icon = 6;
        e.sizeWord = static_cast<int16_t>((u.bytes.size() + 1023) / 1024);
        const int16_t index = static_cast<int16_t>(attachments_[u.into]++);
        const std::vector<uint8_t> a = EncodeAttachment({u.into, index}, e, u.name, kWaveType, 0);
        peer_->Xmit(kObjData | kReplyBit, a.data(), static_cast<uint32_t>(a.size()));
    }
    // `u` refers into this map, so the entry goes last, after the log line and the attachment
    // record have used it.
    uploads_.erase(id);
}

}  // namespace peer
