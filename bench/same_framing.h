// The transfers' second reference: a minimal sender and receiver speaking the
// link's stream framing over loopback TCP, one thread each, with nothing of
// the program around them. Each packet has the 8-byte header (sync 0xEAEA,
// sequence number modulo 224, the numbers of a window of 32; command, the
// word-sum checksum of the packet as it travels, big-endian length), a
// 10-byte object-data head and 1,000 bytes of the file, scrambled as the link
// scrambles. The sender writes packets as fast as the socket takes them; the
// receiver reads in large blocks, checks and descrambles every whole packet in
// what it read, and writes the file in large blocks. This is what the
// protocol allows on this machine: ours over it is the share of that we reach.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "link/checksum.h"

namespace qvbench {

namespace framing {

constexpr uint32_t kRecordBytes = 1000;
constexpr uint32_t kHead = 8, kDataHead = 10;
constexpr int kModulus = 224;  // the sequence numbers of a window of 32

inline bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Sends `bytes` from `in` (a file descriptor, or -1 for a pattern) as packets.
inline bool Send(int s, int in, uint64_t bytes) {
    std::vector<uint8_t> file(1 << 20), out;
    out.reserve(64 * (kHead + kDataHead + kRecordBytes));
    uint32_t state = kZOVScrambleStart;
    int seq = 0;
    uint64_t sent = 0;
    size_t have = 0, at = 0;
    if (in < 0) std::fill(file.begin(), file.end(), 'x');
    while (sent < bytes) {
        if (at == have) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(file.size(), bytes - sent));
            if (in >= 0) {
                const ssize_t r = read(in, file.data(), want);
                if (r <= 0) return false;
                have = static_cast<size_t>(r);
            } else {
                have = want;
            }
            at = 0;
        }
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(kRecordBytes, have - at));
        const uint32_t len = kDataHead + n;
        const size_t p = out.size();
        out.resize(p + kHead + len);
        uint8_t* h = out.data() + p;
        h[0] = h[1] = 0xEA;
        h[2] = static_cast<uint8_t>(seq);
        h[3] = 8 | 0x80;
        h[4] = h[5] = 0;
        h[6] = static_cast<uint8_t>(len >> 8);
        h[7] = static_cast<uint8_t>(len);
        std::memset(h + kHead, 0, kDataHead);
        h[kHead + 3] = 12;
        const bool last = sent + n >= bytes;
        const uint16_t word = static_cast<uint16_t>(n | (last ? 0x8000 : 0));
        h[kHead + 8] = static_cast<uint8_t>(word >> 8);
        h[kHead + 9] = static_cast<uint8_t>(word);
        std::memcpy(h + kHead + kDataHead, file.data() + at, n);
        const uint16_t sum = CalcCS4e(h, kHead + len, &state);
        h[4] = static_cast<uint8_t>(sum >> 8);
        h[5] = static_cast<uint8_t>(sum);
        seq = (seq + 1) % kModulus;
        at += n;
        sent += n;
        if (out.size() >= 60000 || last) {
            if (!WriteAll(s, out.data(), out.size())) return false;
            out.clear();
        }
    }
    return true;
}

// Takes packets until the last; their bytes go to `outFd` (or nowhere, -1).
// False on a bad packet.
inline bool Receive(int s, int outFd) {
    std::vector<uint8_t> in(256 * 1024), file;
    file.reserve(1 << 20);
    uint32_t state = kZOVScrambleStart;
    size_t have = 0;
    int seq = 0;
    for (;;) {
        const ssize_t r = read(s, in.data() + have, in.size() - have);
        if (r <= 0) return false;
        have += static_cast<size_t>(r);
        size_t at = 0;
        // Every whole packet of what was read.
        while (have - at >= kHead) {
            uint8_t* h = in.data() + at;
            const uint32_t len = static_cast<uint32_t>(h[6]) << 8 | h[7];
            if (have - at < kHead + len) break;
            if (h[0] != 0xEA || h[1] != 0xEA || h[2] != seq || len < kDataHead) return false;
            const uint16_t stored = static_cast<uint16_t>(h[4] << 8 | h[5]);
            h[4] = h[5] = 0;
            if (CalcCS4(h, kHead + len) != stored) return false;
            const size_t f = file.size();
            file.resize(f + len);
            CopyPktCRC(h + kHead, file.data() + f, len, &state);
            const uint16_t word = static_cast<uint16_t>(file[f + 8] << 8 | file[f + 9]);
            std::memmove(file.data() + f, file.data() + f + kDataHead, len - kDataHead);
            file.resize(f + len - kDataHead);
            seq = (seq + 1) % kModulus;
            at += kHead + len;
            if (file.size() >= (1u << 20) || (word & 0x8000)) {
                if (outFd >= 0 && !WriteAll(outFd, file.data(), file.size())) return false;
                file.clear();
            }
            if (word & 0x8000) return true;
        }
        std::memmove(in.data(), in.data() + at, have - at);
        have -= at;
    }
}

}  // namespace framing

// One transfer of `bytes` through the minimal same-framing pair: a download
// writes `path` here from packets a forked sender makes; an upload reads
// `path` here and sends it to a forked receiver. False when it failed.
inline bool SameFraming(const std::string& path, bool download, uint64_t bytes) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(listener, 1) ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len)) {
        close(listener);
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        const int s = accept(listener, nullptr, nullptr);
        const bool ok = download ? framing::Send(s, -1, bytes) : framing::Receive(s, -1);
        close(s);
        _exit(ok ? 0 : 1);
    }
    close(listener);
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok && download) {
        const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = out >= 0 && framing::Receive(s, out);
        if (out >= 0) close(out);
    } else if (ok) {
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ok = in >= 0 && framing::Send(s, in, bytes);
        if (in >= 0) close(in);
    }
    close(s);
    int status = 0;
    waitpid(child, &status, 0);
    return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qvbench
