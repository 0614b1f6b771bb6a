// Voice file headers: the product's own 'QVvf' file, WAVE and AIFF / AIFF-C read
// into a tTQAudioHdr from the first bytes of the file held in memory; the WAVE
// header every recording carries; and the choice of converter for a file.
//
// The bytes come from the server or from files the user opens, so every field
// read lies inside the data given and every chunk size is checked before the
// walk moves past it.
#pragma once

#include <cstdint>
#include <memory>

#include "objects/audioheader.h"
#include "objects/pcmconverter.h"

// 1 when the data is a product voice file (20 bytes at least, "QVvf", header
// length 20 little-endian), filling the header; else 0, the header untouched.
int IsQVvfHeader(tTQAudioHdr* h, const uint8_t* data, int32_t length);
// 0 only when a "fmt " chunk is damaged or carries an unsupported format tag;
// otherwise 1 with whatever was found filled in (the caller checks the tag).
int IsWAVEHeader(tTQAudioHdr* h, const uint8_t* data, int32_t length);
// 1 for an acceptable AIFF or AIFF-C header (AIFF-C only uncompressed: "NONE",
// or "sowt" little-endian samples), else 0.
int IsAIFFHeader(tTQAudioHdr* h, const uint8_t* data, int32_t length);
// The sample rate of an 80-bit big-endian extended number: the top 16 bits of the
// mantissa scaled by the exponent, truncated.
void MotorolaX80ToLong(const uint8_t* x80, int32_t* result);
// Writes the WAVE header of the header's data: 60 bytes for IMA ADPCM (tag 17,
// with its two extra format fields and a "fact" chunk), 44 bytes otherwise.
// *length: the capacity in, the header length out. 0, or -1 (length 0) when the
// capacity is too small.
int WriteWaveHeaderIntoBuffer(const tTQAudioHdr* h, uint8_t* buffer, int32_t* length);
// True when the name is longer than the suffix and ends in it exactly.
bool HasSuffix(const char* name, const char* suffix);

// Chooses the converter for a file by its type ('QVvf', 'WAVE', 'AIFF'; 0 when
// not known), else by its name's suffix, else by its content, and initialises it
// on the data; the header is cleared first and then describes the decoded form.
// Null when none fits.
std::unique_ptr<CPCMConverter> CreateVoiceConverter(CVoiceConverterOwner* owner, TQOSType fileType, const char* name,
                                                    const uint8_t* data, int32_t length, tTQAudioHdr* header);
