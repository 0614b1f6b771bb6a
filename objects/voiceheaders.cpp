/*
 * Turns the first bytes of a sound file into a tTQAudioHdr and back into a WAVE header.
 * CreateVoiceConverter ties the parts together: it settles on one of three file kinds, has the
 * matching reader fill the header, and builds a converter that must accept the data in Init. The
 * WAVE and AIFF readers walk chunk by chunk with a 64-bit position, going on only while a fixed
 * number of bytes remains, so fields can be read at fixed offsets without separate checks. Nothing
 * is kept between calls; results travel in the caller's header.
 */
#include "objects/voiceheaders.h"

#include <cmath>
#include <cstring>

#include "objects/imaadpcm.h"
#include "objects/okiadpcm.h"

namespace {

// The bytes are widened to 32 bits before shifting, so a top byte of 0x80 or more does not shift
// into the sign of an int.
uint32_t VoiceheadersLE32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t VoiceheadersBE32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]}; }
uint16_t VoiceheadersBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Compares exactly four bytes, with no terminator expected in the data; the caller must have four
// bytes in hand.
bool Tag(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

// Stores the low `bytes` bytes of v, lowest first. Signed 16-bit fields widened to uint32_t come
// out right, since the sign extension lies in the bytes left off.
void PutLE(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The chunk ID of the copyright chunk: "(c) ".
constexpr uint8_t kCopyrightTag[4] = {0x28, 0x63, 0x29, 0x20};
constexpr uint32_t kAifcVersion1 = 0xA2805140;

}  // namespace

int IsQVvfHeader(tTQAudioHdr* h, const uint8_t* data, int32_t length) {
    // The length test comes first and stops the chain, so the tag and the length field at offset 8
    // are read only when 20 bytes exist.
    if (!data || length < kQVvfHeaderLength || !Tag(data, "QVvf") || VoiceheadersLE32(data + 8) != kQVvfHeaderLength) return 0;
    SetVoicePCMHeader(h, kQVvfHeaderLength);
    return 1;
}

// Data that is null, too short or not RIFF also gives 1 with the header as it was, so a caller
// must look at formatTag before using the result. The fields go straight into *h, which can be
// partly filled when 0 is returned.
int IsWAVEHeader(tTQAudioHdr* h, const uint8_t* data, int32_t length) {
    if (!data || length < 4) return 1;
    const int64_t n = length;
    int64_t p = 0;
    bool riff = Tag(data, "RIFF");
    bool fmt = false, dataSeen = false;
    // With 88 bytes in hand, no read below needs a bounds check of its own; the furthest is the
    // two bytes at c + 22. The walk ends once both chunks are found. In a plain file RIFF moves p
    // to 12, a 16-byte "fmt " moves it to 36, and "data" there gives a dataOffset of 44.
    while (riff && !(fmt && dataSeen) && n - p >= 88) {
        const uint8_t* c = data + p;
        if (Tag(c, "RIFF")) {
            p += 12;
        } else if (Tag(c, "WAVE")) {
            p += 4;
        } else if (Tag(c, "fmt ")) {
            uint32_t size = VoiceheadersLE32(c + 4);
            // Every field read lies inside the chunk (16 bytes at least); the
            // walk has 88 bytes in hand here.
            if (size < 16) return 0;
            h->formatTag = static_cast<int16_t>(LE16(c + 8));
            h->channels = static_cast<int16_t>(LE16(c + 10));
            h->sampleRate = static_cast<int32_t>(VoiceheadersLE32(c + 12));
            h->blockAlign = static_cast<int16_t>(LE16(c + 20));
            h->bitsPerSample = static_cast<int16_t>(LE16(c + 22));
            switch (h->formatTag) {
            case kAudioFormatPCM:
                h->compressionFlag = 0;
                break;
            case kAudioFormatMSADPCM:
            case kAudioFormatIMAADPCM:
                // The header describes decoded samples: 4 bits in the file become 16.
                // WriteWaveHeaderIntoBuffer divides by 4 again for IMA ADPCM.
                h->bitsPerSample = static_cast<int16_t>(h->bitsPerSample * 4);
                h->compressionFlag = 0;
                break;
            case kAudioFormatMuLaw:
            case kAudioFormatMuLawAlt:
                h->compressionFlag = -1;
                h->compressionType = FourCC('u', 'l', 'a', 'w');
                break;
            default:
                return 0;
            }
            fmt = true;
            // The sum is made in 64 bits, so a size near 4 GB carries p past the end and stops the
            // loop instead of wrapping back.
            p += 8 + int64_t{size};
        } else if (Tag(c, "data")) {
            uint32_t size = VoiceheadersLE32(c + 4);
            // The field is signed, so a size such as 0xFFFFFFFF is held at 0x7FFFFFFF and does not
            // turn negative.
            h->dataSize = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
            h->dataOffset = static_cast<int32_t>(p + 8);
            dataSeen = true;
            p += 8;
        } else if (Tag(c, "fact")) {
            p += 8 + int64_t{VoiceheadersLE32(c + 4)};
        } else if (Tag(c, "cue ")) {
            p += 24;
        } else if (Tag(c, "adtl")) {
            p += 32;
        } else if (Tag(c, "plst")) {
            p += 12;
        } else if (Tag(c, "ltxt")) {
            p += 16;
        } else if (Tag(c, "labl") || Tag(c, "note") || Tag(c, "slnt") || Tag(c, "wavl")) {
            p += 4;
        } else if (Tag(c, "file")) {
            p += 8;
        } else {
            // An unknown tag is not skipped by its size; the walk moves one byte and looks again,
            // which also carries it over pad bytes.
            p += 1;
        }
    }
    return 1;
}

void MotorolaX80ToLong(const uint8_t* x80, int32_t* result) {
    int32_t e = VoiceheadersBE16(x80);
    double m = VoiceheadersBE16(x80 + 2);
    if (e & 0x8000) {
        *result = 0;
        return;
    }
    // The exponent bias of 16383 plus the 15 bits below the mantissa's leading bit gives 16398.
    // For 44100 the exponent is 16398 and the top mantissa word 44100, so nothing is scaled; for
    // 8000 they are 16395 and 64000, and 64000 / 8 = 8000.
    double v = std::ldexp(m, e - 16398);
    *result = v >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(v);
}

int IsAIFFHeader(tTQAudioHdr* h, const uint8_t* data, int32_t length) {
    if (!data || length < 12) return 0;
    // All results gather in a copy, so a refused file leaves the caller's header as it was.
    // CreateVoiceConverter relies on this when it probes with one header for two kinds.
    tTQAudioHdr out = *h;
    const int64_t n = length;
    int64_t p = 0;
    bool form = Tag(data, "FORM");
    bool comm = false, ssnd = false, aifc = false;
    // Each chunk kind is allowed once.
    static const char* const kKinds[] = {"FORM", "COMM", "SSND", "FVER", "NAME", "AUTH", "ANNO",
                                         "COMT", "MARK", "INST", "MIDI", "AESD", "APPL"};
    constexpr int kCopyright = sizeof kKinds / sizeof kKinds[0];
    bool seen[kCopyright + 1] = {};
    while (form && !(comm && ssnd) && n - p >= 276) {
        const uint8_t* c = data + p;
        int kind = -1;
        for (int k = 0; k < kCopyright; ++k)
            if (Tag(c, kKinds[k])) kind = k;
        if (std::memcmp(c, kCopyrightTag, 4) == 0) kind = kCopyright;
        if (kind < 0 || seen[kind]) return 0;
        seen[kind] = true;
        if (kind == 0) {  // FORM
            // Only provisional: success requires an SSND chunk, which replaces this size.
            out.dataSize = static_cast<int32_t>(VoiceheadersBE32(c + 4) & 0x7FFFFFFF);
            if (Tag(c + 8, "AIFC"))
                aifc = true;
            else if (!Tag(c + 8, "AIFF"))
                return 0;
            p += 12;
            continue;
        }
        uint32_t size = VoiceheadersBE32(c + 4);
        if (kind == 1) {  // COMM
            // AIFF-C adds the four-byte compression type after the 18 common bytes, at c + 26,
            // hence 22.
            if (size < (aifc ? 22u : 18u)) return 0;
            out.formatTag = kAudioFormatBigEndianPCM;
            out.channels = static_cast<int16_t>(VoiceheadersBE16(c + 8));
            out.bitsPerSample = static_cast<int16_t>(VoiceheadersBE16(c + 14));
            out.blockAlign = static_cast<int16_t>(out.bitsPerSample / 8);
            MotorolaX80ToLong(c + 16, &out.sampleRate);
            out.compressionFlag = 0;
            out.compressionType = 0;
            if (aifc) {
                out.compressionFlag = -1;
                out.compressionType = VoiceheadersBE32(c + 26);
                // Only uncompressed samples play: big-endian, or little-endian
                // ("sowt"); every other kind would sound as noise.
                if (out.compressionType == FourCC('s', 'o', 'w', 't'))
                    out.formatTag = kAudioFormatPCM;
                else if (out.compressionType != FourCC('N', 'O', 'N', 'E'))
                    return 0;
            }
            comm = true;
        } else if (kind == 2) {  // SSND
            if (size < 8) return 0;
            // The samples follow the 8-byte chunk header and 8 more bytes that count in the
            // chunk's size: a size of 8008 means 8000 bytes of samples.
            out.dataOffset = static_cast<int32_t>(p + 16);
            out.dataSize = static_cast<int32_t>((size - 8) & 0x7FFFFFFF);
            ssnd = true;
        } else if (kind == 3) {  // FVER
            if (size < 4 || VoiceheadersBE32(c + 8) != kAifcVersion1) return 0;
        }
        // Chunks are padded to an even length.
        p += 8 + int64_t{size} + (size & 1);
    }
    if (!form || !comm || !ssnd) return 0;
    if (out.bitsPerSample != 8 && out.bitsPerSample != 16) return 0;
    if (out.bitsPerSample == 8 && out.formatTag == kAudioFormatPCM) return 0;  // "sowt" is 16-bit only
    *h = out;
    return 1;
}

int WriteWaveHeaderIntoBuffer(const tTQAudioHdr* h, uint8_t* b, int32_t* length) {
    const bool ima = h->formatTag == kAudioFormatIMAADPCM;
    const int32_t headerLength = ima ? 60 : 44;
    // *length is both input and output, so the capacity is saved before the length is zeroed for
    // the failure return.
    const int32_t capacity = *length;
    *length = 0;
    if (!b || capacity < headerLength) return -1;
    const uint32_t dataSize = h->dataSize > 0 ? static_cast<uint32_t>(h->dataSize) : 0;
    const int32_t spb = ima ? ImaAdpcmSamplesPerBlock(h->blockAlign, h->channels) : 0;
    std::memcpy(b, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 8000 bytes of data after a 44-byte header
    // give 8036.
    PutLE(b + 4, static_cast<uint32_t>(headerLength - 8) + dataSize, 4);
    std::memcpy(b + 8, "WAVE", 4);
    std::memcpy(b + 12, "fmt ", 4);
    PutLE(b + 16, ima ? 20 : 16, 4);
    PutLE(b + 20, static_cast<uint32_t>(h->formatTag), 2);
    PutLE(b + 22, static_cast<uint32_t>(h->channels), 2);
    PutLE(b + 24, static_cast<uint32_t>(h->sampleRate), 4);
    uint32_t perSecond = ima ? static_cast<uint32_t>(ImaAdpcmAvgBytesPerSec(h->blockAlign, h->sampleRate, spb))
                             : static_cast<uint32_t>(h->blockAlign) * static_cast<uint32_t>(h->sampleRate);
    PutLE(b + 28, perSecond, 4);
    PutLE(b + 32, static_cast<uint32_t>(h->blockAlign), 2);
    PutLE(b + 34, static_cast<uint32_t>(ima ? h->bitsPerSample / 4 : h->bitsPerSample), 2);
    int32_t p = 36;
    if (ima) {
        PutLE(b + 36, 2, 2);
        PutLE(b + 38, static_cast<uint32_t>(spb), 2);
        std::memcpy(b + 40, "fact", 4);
        PutLE(b + 44, 4, 4);
        // Only whole blocks count: 1000 bytes in blocks of 256 give 3. A block size of 0 gives 0
        // instead of a division by zero.
        uint32_t blocks = h->blockAlign > 0 ? dataSize / static_cast<uint32_t>(h->blockAlign) : 0;
        PutLE(b + 48, blocks * static_cast<uint32_t>(spb), 4);
        p = 52;
    }
    std::memcpy(b + p, "data", 4);
    PutLE(b + p + 4, dataSize, 4);
    *length = headerLength;
    return 0;
}

bool HasSuffix(const char* name, const char* suffix) {
    if (!name || !suffix) return false;
    size_t n = std::strlen(name), s = std::strlen(suffix);
    return n > s && std::strcmp(name + n - s, suffix) == 0;
}

std::unique_ptr<CPCMConverter> CreateVoiceConverter(CVoiceConverterOwner* owner, TQOSType fileType, const char* name,
                                                    const uint8_t* data, int32_t length, tTQAudioHdr* h) {
    *h = tTQAudioHdr{};
    enum { kQVvf, kAIFF, kWAVE, kContent } kind = kContent;
    // A nonzero type decides alone; one that is not recognised goes to the content test without a
    // look at the name. Names match only in all lower or all upper case, so "a.Wav" is also judged
    // by content.
    if (fileType != 0) {
        kind = fileType == kVoiceFileType ? kQVvf
             : fileType == kWaveFileType  ? kWAVE
             : fileType == kAiffFileType  ? kAIFF
                                          : kContent;
    } else if (HasSuffix(name, ".qvv") || HasSuffix(name, ".QVV")) {
        kind = kQVvf;
    } else if (HasSuffix(name, ".wav") || HasSuffix(name, ".WAV")) {
        kind = kWAVE;
    } else if (HasSuffix(name, ".aif") || HasSuffix(name, ".AIF") || HasSuffix(name, ".aiff") ||
               HasSuffix(name, ".AIFF")) {
        kind = kAIFF;
    }
    if (kind == kContent) {
        tTQAudioHdr probe{};
        // WAVE comes last because its reader accepts data it does not recognise. The probe keeps
        // these trials out of the caller's header.
        kind = IsQVvfHeader(&probe, data, length) ? kQVvf : IsAIFFHeader(&probe, data, length) ? kAIFF : kWAVE;
    }
    std::unique_ptr<CPCMConverter> c;
    switch (kind) {
    case kQVvf:
        if (IsQVvfHeader(h, data, length)) c = std::make_unique<CTQOkiADPCM>(owner);
        break;
    case kAIFF:
        if (IsAIFFHeader(h, data, length)) c = std::make_unique<CPCMConverter>(owner);
        break;
    default:
        if (IsWAVEHeader(h, data, length)) {
            // The tag is the real test here, as the reader returns 1 even without a format chunk.
            // MS ADPCM and mu-law pass the reader but get no converter, so the result is null.
            if (h->formatTag == kAudioFormatPCM)
                c = std::make_unique<CPCMConverter>(owner);
            else if (h->formatTag == kAudioFormatIMAADPCM)
                c = std::make_unique<CMSImaAdpcm>(owner);
        }
        break;
    }
    if (c && c->Init(data, length, fileType, h) != 0) c.reset();
    return c;
}
