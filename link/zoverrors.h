// Error numbers that the link layer itself produces (range 1000-1299, plus the
// two link-string numbers of the framed serial link).
#pragma once

inline constexpr int kZOVErrMemory = 1002;         // an object or buffer could not be made
inline constexpr int kZOVErrBadPacket = 1004;      // illegal or damaged packet on a stream link
inline constexpr int kZOVErrSocksWait = 1010;      // SOCKS4 reply still awaited
inline constexpr int kZOVErrSocksRefused = 1011;   // the SOCKS4 proxy refused
inline constexpr int kZOVErrNoBuffers = 1012;      // no buffer free at the moment
inline constexpr int kZOVErrUnsupported = 1017;    // not supported by this link or stream
inline constexpr int kZOVErrAddrText = 1019;       // address could not be turned into text
inline constexpr int kZOVErrLinkFailed = 1027;     // link failed, or the block is not valid
inline constexpr int kZOVErrModemTimeout = 1034;   // no response from the modem
inline constexpr int kZOVErrUnreachable = 1044;    // the server could not be reached
inline constexpr int kZOVErrModemError = 1054;     // the modem answered "ERROR"
inline constexpr int kZOVErrCarrierLost = 1061;    // carrier lost for more than 120 ticks
inline constexpr int kZOVErrBadSetup = 1072;       // unknown port type, or port in use
inline constexpr int kZOVErrWaitForTimeout = 1083; // a login-script WAITFOR timed out
inline constexpr int kZOVErrDatagramBusy = 1105;   // a datagram could not be sent now
inline constexpr int kZOVErrLinkString34 = 1502;   // link string L3-L4 met while hunting
inline constexpr int kZOVErrLinkString58 = 1504;   // link string L5-L8 met while hunting
