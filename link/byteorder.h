// Byte-order conversion of request and reply records by request code. Records
// are kept in host order by their users and travel most significant byte first;
// a number is converted by reversing its bytes, so each routine serves both
// directions. Strings named by the layouts pass through the character-set hooks.
#pragma once

#include <cstdint>

// Request records: QVConvertRequest, then (after the length is fixed)
// QVPostConvertRequest (record, code, 0) when packing; QVPostConvertRequest
// (record, code, 1) and then QVConvertRequest when unpacking.
void QVConvertRequest(void* record, int code);
void QVPostConvertRequest(void* record, int code, int unpacking);

// Reply records: QVPreConvertReply (record, code, 0, server version) and then
// QVConvertReply when unpacking; QVConvertReply, the length, then
// QVPreConvertReply (record, code, 1, 2500) when packing.
void QVConvertReply(void* record, int code);
void QVPreConvertReply(void* record, int code, int packing, int serverVersion);

void ConvertFileInfo(void* fileInfo);
void ConvertMacFileInfo(void* macFileInfo);

// Server versions above this one send the 16-bit count at offset 8 of the
// code-8 list replies in the new form.
inline constexpr int kZOVNewCountVersion = 2440;

// Small helpers shared by the record code: reverse 2 or 4 bytes in place, and
// read or write host-order numbers at a byte offset.
void ZOVSwap16(uint8_t* p);
void ZOVSwap32(uint8_t* p);
uint16_t ZOVGet16(const uint8_t* p);
uint32_t ZOVGet32(const uint8_t* p);
void ZOVPut16(uint8_t* p, uint16_t v);
void ZOVPut32(uint8_t* p, uint32_t v);
