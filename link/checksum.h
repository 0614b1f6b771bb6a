// Packet checksums and the optional payload scrambling of the ZOV link.
//
// Every checksum function takes the packet (header with a zeroed checksum field,
// then the payload) and the number of bytes to cover, and answers the 16-bit
// checksum as a number; the packet stores it most significant byte first.
//
// Scrambling is a keystream from a linear congruential generator whose seeds the
// two peers exchange in clear. It hides nothing from anyone who looks; it exists
// only so that peers that ask for it interoperate.
#pragma once

#include <cstdint>

// The generator and seed constants shared by both peers. They live here and only here.
inline constexpr uint32_t kZOVScrambleMul = 0x41C64E6Du;    // A: state = state * A + B
inline constexpr uint32_t kZOVScrambleInc = 0x00003039u;    // B
inline constexpr uint32_t kZOVScrambleStart = 0x5A4F5631u;  // start value of framed links
inline constexpr uint32_t kZOVSeedMul = 0x9E3779B1u;        // tick count -> link seed

// The masks that keep the first i bytes of a 4-byte group read in memory order.
extern const uint32_t TrailMasks[4];

// Checksums without scrambling.
uint16_t CalcChkSum(const uint8_t* pkt, uint32_t len);  // byte sum
uint16_t CalcCS(const uint8_t* pkt, uint32_t len);      // byte sum
uint16_t CalcCS4(const uint8_t* pkt, uint32_t len);     // word sum
uint16_t CalcCRC4(const uint8_t* pkt, uint32_t len);    // CRC-16/XMODEM

// Transmit checksums: take the scrambler state; the "e" forms scramble the packet
// from byte 8 in place and checksum the scrambled bytes, the others ignore it.
uint16_t CalcCSe(uint8_t* pkt, uint32_t len, uint32_t* state);
uint16_t CalcCS4d(uint8_t* pkt, uint32_t len, uint32_t* state);
uint16_t CalcCS4e(uint8_t* pkt, uint32_t len, uint32_t* state);
uint16_t CalcCRC4d(uint8_t* pkt, uint32_t len, uint32_t* state);
uint16_t CalcCRC4e(uint8_t* pkt, uint32_t len, uint32_t* state);

// Receive copies of a delivered payload: CopyPkt copies, CopyPktCRC descrambles
// the payload in place with the receive state and copies it.
void CopyPkt(uint8_t* payload, uint8_t* dest, uint32_t len, uint32_t* state);
void CopyPktCRC(uint8_t* payload, uint8_t* dest, uint32_t len, uint32_t* state);

using tZOVChkSumFn = uint16_t (*)(const uint8_t* pkt, uint32_t len);
using tZOVXmitChkFn = uint16_t (*)(uint8_t* pkt, uint32_t len, uint32_t* state);
using tZOVRcvCopyFn = void (*)(uint8_t* payload, uint8_t* dest, uint32_t len, uint32_t* state);

// One step of the keystream: XOR up to 4 bytes with the state (most significant
// byte of the state onto the first byte) and advance the state.
void ZOVScrambleGroup(uint8_t* group, uint32_t n, uint32_t* state);

// The checksums and the scrambler use the processor's vector instructions where
// it has them, with results identical to the plain loops. Turning them off
// (tests compare both) makes every function take the plain loops; answers
// whether vector loops are in use after the call.
bool ZOVChecksumUseVector(bool on);
