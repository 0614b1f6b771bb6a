// Translation between the encodings of Chinese, Japanese and Korean text.
// Japanese text comes as Shift-JIS (932, 10001), as EUC (20001) or in the 7-bit
// form with escape sequences (20002, JIS X 0208 plus JIS X 0201 Roman and
// katakana). Chinese and Korean text comes in EUC form (936 and 10025 hold
// GB 2312, 949 and 10003 hold KS C 5601) or in their 7-bit forms (20004 and
// 20003). No tables are involved: each character's bytes are computed from its
// row and cell numbers.
#pragma once

#include <cstdint>

#include "foundation/charsets.h"

class CMultiByteTranslator : public CCharsetTranslator {
public:
    CMultiByteTranslator() = default;

    // 0, or -1 unless both charsets are multibyte.
    int IMultiByteTranslator(uint16_t source, uint16_t destination);

    // Returns the source bytes consumed and sets *dstLen to the bytes written;
    // 0 with nothing written on a null pointer, a zero length, or a pair this
    // class does not serve.
    uint16_t Translate(const void* src, uint16_t srcLen, void* dst, uint16_t* dstLen, tEOLType eol) override;

private:
    uint16_t TranslateEUCtoJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen, tEOLType eol);
    uint16_t TranslateJIStoEUC(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen, tEOLType eol);
    uint16_t TranslateShiftJIStoJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen,
                                    tEOLType eol);
    uint16_t TranslateJIStoShiftJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen,
                                    tEOLType eol);
    uint16_t ValidateShiftJIS(const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen, tEOLType eol);
    // Two steps through the 7-bit form: `first` into the 7-bit form, then
    // `second` from it, with the source consumed cut back until the second
    // step's output fits the destination.
    using Step = uint16_t (CMultiByteTranslator::*)(const uint8_t*, uint16_t, uint8_t*, uint16_t*, tEOLType);
    uint16_t TwoSteps(Step first, Step second, const uint8_t* src, uint16_t srcLen, uint8_t* dst, uint16_t* dstLen,
                      tEOLType eol);
};

// Charset roles.
bool IsShiftJISForm(uint16_t charset);  // 932, 10001
bool IsEUCForm(uint16_t charset);       // 20001, 936, 10025, 949, 10003
bool Is7BitForm(uint16_t charset);      // 20002, 20003, 20004
