// The connect handshake of a session: the layout of the connect request and of
// the connect reply (request code 51). Both records are kept in host order by
// the library; the packing code turns them into wire order (most significant
// byte first). CSessZOV::SessReq and CSessZOV::SessReply (declared with the
// session in link/zov.h) live in session.cpp.
#pragma once

#include <cstdint>

inline constexpr int kZOVConnectCode = 51;
inline constexpr int kZOVConnReqSize = 20;
inline constexpr int kZOVConnReplySize = 22;

// Connect request offsets.
inline constexpr int kConnReqAddr = 0;       // 4: the client's network address (datagram links)
inline constexpr int kConnReqFlags = 8;      // 1: kConnFlag*
inline constexpr int kConnReqPktSize = 10;   // 2: wanted packet size
inline constexpr int kConnReqWindow = 12;    // 2: window
inline constexpr int kConnReqSeed = 14;      // 4: the client's scrambler seed
inline constexpr int kConnReqLinkPkt = 18;   // 2: link packet size

// Connect reply offsets.
inline constexpr int kConnRepResult = 0;     // 2: 0 accepted, else an error number
inline constexpr int kConnRepFlags = 8;      // 1: granted kConnFlag*
inline constexpr int kConnRepPktSize = 10;   // 2: granted packet size
inline constexpr int kConnRepWindow = 12;    // 2: granted window
inline constexpr int kConnRepVersion = 14;   // 2: server version (signed)
inline constexpr int kConnRepSeed = 16;      // 4: the server's scrambler seed
inline constexpr int kConnRepLinkPkt = 20;   // 2: the server's link packet size

inline constexpr uint8_t kConnFlagHeader8 = 0x40;  // the 8-byte header
inline constexpr uint8_t kConnFlagScramble = 0x80; // payload scrambling (only with the 8-byte header)

// No connect reply within this many ticks ends the opening (1027).
inline constexpr uint32_t kZOVConnReplyTicks = 3600;
