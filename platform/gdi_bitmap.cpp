// Bitmaps, DIBs and blits. Raster operations are computed from the ternary code
// (index bits P, S, D) on the pixel buffers. Monochrome sources drawn on colour
// take the destination's text (0 bits) and background (1 bits) colours; colour
// sources drawn on monochrome become white where they match the source's
// background colour and black elsewhere.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gdi_internal.h"

namespace qvgdi {

namespace {

// 1LL << 28 is 268,435,456 pixels, which at four bytes each is 1 GiB. Width times height is
// widened to long long before it is held against this, so a huge request is refused instead of
// wrapping to a small one.
constexpr long long kMaxPixels = 1LL << 28;

// Entries are 0xAARRGGBB with full alpha. Their order matters: StandardTable copies them to
// indexes 0 to 15, and those indexes are what GetDIBits writes for each pixel.
const uint32_t kVga16[16] = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080,
                             0xFF008080, 0xFFC0C0C0, 0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                             0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};

// Colour tables GetDIBits writes: black/white, the 16 VGA colours, and for 8 bits
// the VGA colours, a 6x6x6 colour cube and a 24-step grey ramp.
std::vector<uint32_t> StandardTable(int bpp, bool mono) {
    // Depths above 8 leave the table empty, since their pixels carry the colour itself. At 8 bits
    // the parts add up to 16 + 216 + 24 = 256 entries, so each byte value has a colour.
    std::vector<uint32_t> t;
    if (bpp == 1) {
        t = {0xFF000000u, 0xFFFFFFFFu};
        (void)mono;
    } else if (bpp == 4) {
        t.assign(kVga16, kVga16 + 16);
    } else if (bpp == 8) {
        t.assign(kVga16, kVga16 + 16);
        // A cube colour sits at index 16 + 36 * r + 6 * g + b. The step of 51 makes the six levels
        // run from 0 to exactly 255.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    t.push_back(0xFF000000u | (uint32_t(r * 51) << 16) | (uint32_t(g * 51) << 8) | uint32_t(b * 51));
        // The greys run 8, 18, ... 238; pure black and white are left out because the first 16
        // entries hold them already.
        for (int i = 0; i < 24; ++i) {
            uint32_t v = static_cast<uint32_t>(8 + i * 10);
            t.push_back(0xFF000000u | (v << 16) | (v << 8) | v);
        }
    }
    return t;
}

// Finds the index of the closest colour by squared distance over red, green and blue; alpha plays
// no part. An empty table gives 0.
int Nearest(const std::vector<uint32_t>& table, uint32_t p) {
    int best = 0;
    long bestD = -1;
    for (size_t i = 0; i < table.size(); ++i) {
        uint32_t c = table[i];
        // An exact match ends the search at once, so when a table holds a colour twice the lower
        // index is returned.
        if ((c & 0xFFFFFF) == (p & 0xFFFFFF)) return static_cast<int>(i);
        long dr = long((c >> 16) & 0xFF) - long((p >> 16) & 0xFF);
        long dg = long((c >> 8) & 0xFF) - long((p >> 8) & 0xFF);
        long db = long(c & 0xFF) - long(p & 0xFF);
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the first of several equally distant entries; bestD stays at
        // -1 only until the first entry has been measured.
        if (bestD < 0 || d < bestD) {
            bestD = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Counts the zero bits below the lowest set bit of a channel mask: 0x03E0 gives 5. The test of m
// itself ends the loop for a zero mask, which gives 0.
int MaskShift(uint32_t m) {
    int s = 0;
    while (m && !(m & 1)) {
        m >>= 1;
        ++s;
    }
    return s;
}

// Takes one channel out of a pixel and scales it to 0..255, expecting the mask's bits to be
// contiguous. With mask 0x7C00 and pixel 0x4000 the field is 16, its maximum 31, and 16 * 255 / 31
// gives 131. A zero mask is answered first, because max would be 0 and the division would fail.
uint32_t MaskExpand(uint32_t v, uint32_t mask) {
    if (!mask) return 0;
    int shift = MaskShift(mask);
    uint32_t max = mask >> shift;
    return ((v & mask) >> shift) * 255 / max;
}

// Inverse of MaskExpand. Adding 127 rounds to the nearest step, which makes up for the truncation
// there: 131 in a five-bit field is (131 * 31 + 127) / 255 = 16, the value it was expanded from.
uint32_t MaskPack(uint32_t c8, uint32_t mask) {
    if (!mask) return 0;
    int shift = MaskShift(mask);
    uint32_t max = mask >> shift;
    return ((c8 * max + 127) / 255) << shift;
}

// The order counts: a two-colour table with white first does not pass, because a monochrome bitmap
// takes bit 0 as black and bit 1 as white.
bool IsBlackWhite(const std::vector<uint32_t>& t) {
    return t.size() == 2 && (t[0] & 0xFFFFFF) == 0 && (t[1] & 0xFFFFFF) == 0xFFFFFF;
}

}  // namespace

// Checks a caller's header and turns it into the DibFormat that the row coders work from. The DC
// serves only to resolve DIB_PAL_COLORS entries. After a false return f may be partly filled and
// must not be used.
bool ParseDib(DC* dc, const BITMAPINFO* info, UINT usage, DibFormat& f) {
    if (!info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return false;
    f = DibFormat{};
    f.width = h.biWidth;
    f.topDown = h.biHeight < 0;
    // The height is widened before its sign is turned, since the most negative 32-bit value has no
    // positive counterpart. Such a height becomes 0 and is refused by the check below.
    long long absHeight = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    f.height = absHeight > 0x7FFFFFFF ? 0 : static_cast<int>(absHeight);
    f.bpp = h.biBitCount;
    f.compression = h.biCompression;
    if (f.height <= 0 || static_cast<long long>(f.width) * f.height > kMaxPixels) return false;
    if (f.bpp != 1 && f.bpp != 4 && f.bpp != 8 && f.bpp != 16 && f.bpp != 24 && f.bpp != 32) return false;
    // Only uncompressed pixels pass, and channel masks only at 16 and 32 bits; run-length coded
    // DIBs are refused here, so the row coders can count on a fixed stride.
    if (f.compression != BI_RGB && !(f.compression == BI_BITFIELDS && (f.bpp == 16 || f.bpp == 32))) return false;
    // Rows are padded to whole 32-bit units. A width of 5 at 24 bits is 120 bits, rounded up to 4
    // units, so 16 bytes.
    f.stride = ((static_cast<size_t>(f.width) * f.bpp + 31) / 32) * 4;
    const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (f.compression == BI_BITFIELDS) {
        std::memcpy(f.masks, after, sizeof f.masks);
    } else if (f.bpp == 16) {
        // Without masks of its own, a 16-bit DIB has five bits for each channel and an unused top
        // bit.
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
    } else if (f.bpp == 32) {
        f.masks[0] = 0x00FF0000;
        f.masks[1] = 0x0000FF00;
        f.masks[2] = 0x000000FF;
    }
    if (f.bpp <= 8) {
        size_t n = size_t(1) << f.bpp;
        // A biClrUsed of 0 means a full table. A larger count than the depth can index is ignored,
        // so no more than 2^bpp entries are read.
        if (h.biClrUsed && h.biClrUsed < n) n = h.biClrUsed;
        // The table always gets its full size, whatever the caller supplied: with biClrUsed 16 at
        // 8 bits, entries 16 to 255 are opaque black. DecodeDibRow relies on this, as it indexes
        // the table with pixel values it does not check.
        f.colors.resize(size_t(1) << f.bpp, 0xFF000000u);
        // Here the table holds 16-bit palette indexes in place of colours. They are resolved
        // through the DC now, and the format keeps the resulting colours.
        if (usage == DIB_PAL_COLORS) {
            const auto* idx = reinterpret_cast<const WORD*>(after);
            for (size_t i = 0; i < n; ++i)
                f.colors[i] = FromColorRef(ResolveColor(dc, PALETTEINDEX(idx[i])));
        } else {
            const auto* q = reinterpret_cast<const RGBQUAD*>(after);
            for (size_t i = 0; i < n; ++i)
                f.colors[i] = 0xFF000000u | (uint32_t(q[i].rgbRed) << 16) | (uint32_t(q[i].rgbGreen) << 8) |
                              q[i].rgbBlue;
        }
    }
    return true;
}

// Decodes one image row, counted from the top, into f.width opaque pixels. For a bottom-up DIB the
// row is flipped with f.height, so that height must be the number of rows really held in `bits`;
// callers with only some of the scans pass a copy of the format with the height changed.
void DecodeDibRow(const DibFormat& f, const uint8_t* bits, int row, uint32_t* out) {
    int memRow = f.topDown ? row : f.height - 1 - row;
    const uint8_t* p = bits + static_cast<size_t>(memRow) * f.stride;
    for (int x = 0; x < f.width; ++x) {
        switch (f.bpp) {
        // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by
        // 5.
        case 1: out[x] = f.colors[(p[x >> 3] >> (7 - (x & 7))) & 1]; break;
        // Of the two pixels in a byte, the even x is the high half.
        case 4: out[x] = f.colors[(p[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF]; break;
        case 8: out[x] = f.colors[p[x]]; break;
        case 16: {
            // Put together byte by byte, low byte first, so the row needs no alignment and the
            // host's byte order does not matter.
            uint32_t v = p[x * 2] | (uint32_t(p[x * 2 + 1]) << 8);
            out[x] = 0xFF000000u | (MaskExpand(v, f.masks[0]) << 16) | (MaskExpand(v, f.masks[1]) << 8) |
                     MaskExpand(v, f.masks[2]);
            break;
        }
        // The bytes of a pixel lie in memory as blue, green, red.
        case 24: out[x] = 0xFF000000u | (uint32_t(p[x * 3 + 2]) << 16) | (uint32_t(p[x * 3 + 1]) << 8) | p[x * 3]; break;
        case 32: {
            uint32_t v;
            // memcpy reads the pixel without requiring the caller's buffer to be aligned for
            // 32-bit access.
            std::memcpy(&v, p + x * 4, 4);
            out[x] = 0xFF000000u | (MaskExpand(v, f.masks[0]) << 16) | (MaskExpand(v, f.masks[1]) << 8) |
                     MaskExpand(v, f.masks[2]);
            break;
        }
        }
    }
}

// The reverse of DecodeDibRow, with the same row counting and the same demand on f.height. Colours
// missing from an indexed table become the nearest entry, so encoding and decoding again may
// change them.
void EncodeDibRow(const DibFormat& f, const uint32_t* in, uint8_t* bits, int row) {
    int memRow = f.topDown ? row : f.height - 1 - row;
    uint8_t* p = bits + static_cast<size_t>(memRow) * f.stride;
    // The 1- and 4-bit cases below OR their pixels into the bytes, so old contents must go first.
    // This also zeroes the padding at the end of the row; deeper formats leave their padding as it
    // was.
    if (f.bpp <= 8) std::memset(p, 0, f.stride);
    // Remembers the last colour and its index, so a run of equal pixels searches the table once
    // instead of up to 256 entries per pixel. An index of -1 means nothing is remembered yet.
    uint32_t lastColor = 0;
    int lastIndex = -1;
    for (int x = 0; x < f.width; ++x) {
        uint32_t c = in[x];
        if (f.bpp <= 8) {
            int i;
            if (lastIndex >= 0 && c == lastColor)
                i = lastIndex;
            else
                i = Nearest(f.colors, c);
            lastColor = c;
            lastIndex = i;
            if (f.bpp == 1)
                p[x >> 3] |= static_cast<uint8_t>((i & 1) << (7 - (x & 7)));
            else if (f.bpp == 4)
                p[x >> 1] |= static_cast<uint8_t>((i & 0xF) << ((x & 1) ? 0 : 4));
            else
                p[x] = static_cast<uint8_t>(i);
            continue;
        }
        uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        switch (f.bpp) {
        case 16: {
            uint32_t v = MaskPack(r, f.masks[0]) | MaskPack(g, f.masks[1]) | MaskPack(b, f.masks[2]);
            p[x * 2] = static_cast<uint8_t>(v);
            p[x * 2 + 1] = static_cast<uint8_t>(v >> 8);
            break;
        }
        case 24:
            p[x * 3] = static_cast<uint8_t>(b);
            p[x * 3 + 1] = static_cast<uint8_t>(g);
            p[x * 3 + 2] = static_cast<uint8_t>(r);
            break;
        case 32: {
            uint32_t v = MaskPack(r, f.masks[0]) | MaskPack(g, f.masks[1]) | MaskPack(b, f.masks[2]);
            std::memcpy(p + x * 4, &v, 4);
            break;
        }
        }
    }
}

// The section's memory comes from calloc in CreateDIBSection, so it has to go back through free;
// for other bitmaps the pointer is null and free does nothing.
Bitmap::~Bitmap() { std::free(dibBits); }

// A DIB section has two copies of its picture: dibBits, which the program may write to directly,
// and px, which the drawing code uses. This refreshes px from dibBits and has to come before px is
// read or partly changed. Bitmaps that are not sections are left alone.
void Bitmap::PullDib() {
    if (!dib || !dibBits) return;
    for (int y = 0; y < height; ++y) DecodeDibRow(dibFmt, dibBits, y, px.data() + static_cast<size_t>(y) * width);
    // Pixels of a monochrome bitmap are passed through MonoOf here as they are wherever this file
    // stores them, so that tests on px see only its results.
    if (bpp == 1)
        for (uint32_t& p : px) p = MonoOf(p);
}

// Carries px back to the program's memory after a change. The whole picture is written, so a
// change made to px without a PullDib before it would overwrite what the program had drawn there
// itself.
void Bitmap::PushDib() {
    if (!dib || !dibBits) return;
    for (int y = 0; y < height; ++y) EncodeDibRow(dibFmt, px.data() + static_cast<size_t>(y) * width, dibBits, y);
}

// ---------------------------------------------------------------------------
// Blits
// ---------------------------------------------------------------------------
void BlitImage(DC* dest, const RECT& dr, const Image& src, int sx, int sy, int sw, int sh, DWORD rop, COLORREF srcBk,
               bool srcIsDC) {
    // dr may be given with negative extents (mirroring); sx/sy/sw/sh index `src`.
    int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    // An empty extent on either side draws nothing, and leaving here also keeps zero out of the
    // divisions in the span map.
    if (!dw || !dh || !sw || !sh) return;
    // Only signs that differ between destination and source mirror the picture; two negative
    // extents cancel out.
    bool mirrorX = (dw < 0) != (sw < 0), mirrorY = (dh < 0) != (sh < 0);
    int adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(sw), ash = std::abs(sh);
    // A negative extent runs from the given pixel backwards: (x + w, x].
    int left = dw < 0 ? dr.right + 1 : dr.left, top = dh < 0 ? dr.bottom + 1 : dr.top;
    // Same rule as for the destination: sx = 9 with sw = -10 covers columns 0 to 9, so the left
    // edge is 9 - 10 + 1 = 0.
    int srcLeft = sw < 0 ? sx + sw + 1 : sx, srcTop = sh < 0 ? sy + sh + 1 : sy;
    RECT box{left, top, left + adw, top + adh};

    // The ternary code is the third byte of the operation: SRCCOPY, 0x00CC0020, gives 0xCC.
    unsigned code = (rop >> 16) & 0xFF;
    bool usesS = RopUsesSource(code), usesP = RopUsesPattern(code);
    Canvas c = GetCanvas(dest);
    if (!c.base) return;
    BrushSampler pat = MakeSampler(dest, dest->st.brush, c.mono);
    // An operation that needs a pattern has nothing to work with when the brush is empty, so the
    // destination stays untouched.
    if (usesP && pat.none) return;
    uint32_t textC = FromColorRef(ResolveColor(dest, dest->st.textColor));
    uint32_t bkC = FromColorRef(ResolveColor(dest, dest->st.bkColor));
    // Alpha is cut off because the comparison with source pixels further down looks at red, green
    // and blue only.
    uint32_t srcBkPix = FromColorRef(srcBk) & 0x00FFFFFFu;
    int mode = dest->st.stretchMode;
    bool stretch = asw != adw || ash != adh;

    // Column and row maps: the source span [a, b) feeding each destination pixel.
    auto map = [&](int i, int dn, int sn, bool mirror, int& a, int& b) {
        if (!stretch || dn == sn) {
            // Equal extents on this axis map one to one, even when the other axis is scaled.
            a = i;
            b = i + 1;
        } else if (dn > sn || mode == COLORONCOLOR) {
            // Takes the source pixel under the centre of the destination pixel. Enlarging 2 pixels
            // to 5 gives the sources 0, 0, 1, 1, 1. The products are formed in 64 bits so that
            // large extents cannot overflow.
            a = static_cast<int>((2LL * i + 1) * sn / (2LL * dn));
            b = a + 1;
        } else {
            // When shrinking, neighbouring spans meet without gaps, so each source pixel counts
            // once: 5 pixels onto 2 gives [0, 2) and [2, 5).
            a = static_cast<int>(static_cast<long long>(i) * sn / dn);
            b = std::max(a + 1, static_cast<int>(static_cast<long long>(i + 1) * sn / dn));
        }
        if (mirror) {
            // Mirroring reflects the span within the source extent and swaps its ends to keep a
            // below b: [0, 2) of 5 becomes [3, 5).
            int na = sn - b, nb = sn - a;
            a = na;
            b = nb;
        }
    };
    auto fetch = [&](int x, int y, uint32_t& out) -> bool {
        int ix = srcLeft + x, iy = srcTop + y;
        if (ix < 0 || iy < 0 || ix >= src.width || iy >= src.height) return false;
        uint32_t v = src.px[static_cast<size_t>(iy) * src.width + ix];
        if (!(v >> 24)) return false;  // outside the source surface
        out = v;
        return true;
    };

    RegionData clip = EffectiveClip(dest);
    bool wrote = false;
    // The column spans are the same for every row, so they are worked out once here; the row span
    // is worked out once per row below.
    std::vector<int> ca(adw), cb(adw);
    for (int i = 0; i < adw; ++i) map(i, adw, asw, mirrorX, ca[i], cb[i]);
    for (const RECT& cr : clip.Rects()) {
        RECT a{std::max(cr.left, box.left), std::max(cr.top, box.top), std::min(cr.right, box.right),
               std::min(cr.bottom, box.bottom)};
        if (a.left >= a.right || a.top >= a.bottom) continue;
        // Set as soon as a clip rectangle meets the box, even if each pixel in it is then skipped
        // for want of a source or pattern.
        wrote = true;
        for (int y = a.top; y < a.bottom; ++y) {
            int ra, rb;
            map(y - top, adh, ash, mirrorY, ra, rb);
            uint32_t* p = c.At(a.left, y);
            for (int x = a.left; x < a.right; ++x, ++p) {
                uint32_t s = 0;
                if (usesS) {
                    int i = x - left;
                    bool any = false;
                    // A span of a single pixel needs no combining. This covers unscaled and
                    // enlarged blits, and COLORONCOLOR at any scale.
                    if (rb - ra == 1 && cb[i] - ca[i] == 1) {
                        any = fetch(ca[i], ra, s);
                    } else {
                        // Shrinking: AND (black on white), OR (white on black) or average.
                        uint32_t acc = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0xFF000000u;
                        // acc starts from the value that leaves the first operand unchanged: all
                        // ones for AND, opaque black for OR. The sums and the count serve
                        // HALFTONE.
                        unsigned long sr = 0, sg = 0, sb = 0, n = 0;
                        for (int yy = ra; yy < rb; ++yy)
                            for (int xx = ca[i]; xx < cb[i]; ++xx) {
                                uint32_t v;
                                if (!fetch(xx, yy, v)) continue;
                                any = true;
                                if (mode == BLACKONWHITE)
                                    acc &= v;
                                else if (mode == WHITEONBLACK)
                                    acc |= v;
                                sr += (v >> 16) & 0xFF;
                                sg += (v >> 8) & 0xFF;
                                sb += v & 0xFF;
                                ++n;
                            }
                        // n counts only the pixels that were found, so the average at the edge of
                        // the source is not darkened by missing ones. When any is set n is at
                        // least 1 and the divisions are sound.
                        if (any)
                            s = mode == HALFTONE ? 0xFF000000u | uint32_t(sr / n) << 16 | uint32_t(sg / n) << 8 |
                                                       uint32_t(sb / n)
                                                 : acc;
                    }
                    // With no source pixel at all under it, the destination pixel keeps its value.
                    if (!any) continue;
                    // Converts between depths before the raster operation runs, so that Rop3 sees
                    // source and destination in the same kind of pixel. On a monochrome canvas a
                    // DC source is compared with its background colour, while DIB data, which has
                    // none, goes through MonoOf.
                    if (src.mono && !c.mono)
                        s = (s & 0x00FFFFFFu) ? bkC : textC;
                    else if (!src.mono && c.mono)
                        s = srcIsDC ? (((s & 0x00FFFFFFu) == srcBkPix) ? 0xFFFFFFFFu : 0xFF000000u) : MonoOf(s);
                }
                uint32_t pv = 0;
                // Where the brush yields no colour for a pixel, that pixel is skipped and keeps
                // its value.
                if (usesP && !pat.Sample(x, y, pv)) continue;
                // A plain copy needs neither pattern nor destination, so it goes round the general
                // evaluation.
                uint32_t out = code == 0xCC ? s : Rop3(code, pv, s, *p);
                *p = c.mono ? MonoOf(out) : (out | 0xFF000000u);
            }
        }
    }
    FinishCanvas(dest, wrote);
}

namespace {

// Copies a device rectangle of a DC into an image (alpha 0 marks pixels outside
// the source's pixels).
Image GrabDC(DC* src, RECT r) {
    Image img;
    img.width = r.right - r.left;
    img.height = r.bottom - r.top;
    // An empty or oversized rectangle comes back as a zero-sized image, which Blit takes as
    // nothing to draw.
    if (img.width <= 0 || img.height <= 0 || static_cast<long long>(img.width) * img.height > kMaxPixels) {
        img.width = img.height = 0;
        return img;
    }
    // Starting from zero gives each pixel alpha 0, the mark BlitImage's fetch takes as outside the
    // source. The loop below then makes the pixels inside the canvas opaque.
    img.px.assign(static_cast<size_t>(img.width) * img.height, 0);
    Canvas c = GetCanvas(src);
    img.mono = c.mono;
    if (!c.base) return img;
    for (int y = std::max(r.top, c.bounds.top); y < std::min(r.bottom, c.bounds.bottom); ++y)
        for (int x = std::max(r.left, c.bounds.left); x < std::min(r.right, c.bounds.right); ++x)
            img.px[static_cast<size_t>(y - r.top) * img.width + (x - r.left)] = *c.At(x, y) | 0xFF000000u;
    return img;
}

// The pixel buffer behind a DC's canvas: two DCs with the same buffer draw on
// the same pixels.
const void* PixelBuffer(DC* dc) {
    // The pointer is meant for comparison only. A memory DC is known by the pixels of its selected
    // bitmap, so two DCs that share one bitmap compare equal; other DCs are known by their
    // surface.
    if (dc->kind == DCKind::Memory) return dc->st.bitmap && !dc->st.bitmap->px.empty() ? dc->st.bitmap->px.data() : nullptr;
    return dc->surface ? QvSurfacePixels(dc->surface) : nullptr;
}

// One destination row from one source row under a source/destination operation;
// every result is opaque, as the general blit makes it.
template <class Op>
void BlitRow(uint32_t* dst, const uint32_t* src, int n, Op op) {
    // The operation is a template parameter, so each caller's lambda can be inlined and the choice
    // of operation is made once per row, not once per pixel. The row is read forwards while dst is
    // written, so the two must not overlap out of step; FastBlit copies the source row first when
    // they could.
    for (int i = 0; i < n; ++i) dst[i] = op(src[i], dst[i]) | 0xFF000000u;
}

// Unscaled blits between colour canvases with the operations that need no
// pattern, done a row at a time per clip rectangle instead of pixel by pixel
// through a copy of the source. `dr` is the destination's device rectangle,
// `s0` the source's device origin. False when the general blit must do it.
bool FastBlit(DC* d, const RECT& dr, DC* s, POINT s0, unsigned code) {
    // These are the codes for SRCCOPY, NOTSRCCOPY, SRCAND, SRCPAINT, SRCINVERT, SRCERASE,
    // NOTSRCERASE and MERGEPAINT. A code added here also needs its case in the row loop below, or
    // its blits would report success without drawing.
    switch (code) {
    case 0xCC: case 0x33: case 0x88: case 0xEE: case 0x66: case 0x44: case 0x11: case 0xBB: break;
    default: return false;
    }
    Canvas dc = GetCanvas(d);
    Canvas sc = GetCanvas(s);
    // Monochrome canvases need the text and background colour conversion, which only BlitImage
    // does.
    if (!dc.base || !sc.base || dc.mono || sc.mono) return false;
    // With dr.left = 10 and s0.x = 4, dx is -6: destination column 10 reads source column 4.
    // Subtracting dx from the source's bounds, as the box below does, brings them into destination
    // coordinates.
    const int dx = s0.x - dr.left, dy = s0.y - dr.top;  // source pixel = destination pixel + (dx, dy)
    // Source pixels outside the source's canvas leave the destination as it is.
    RECT box{std::max(dr.left, sc.bounds.left - dx), std::max(dr.top, sc.bounds.top - dy),
             std::min(dr.right, sc.bounds.right - dx), std::min(dr.bottom, sc.bounds.bottom - dy)};
    // The clip is kept in a local variable because the list of rectangles is used by reference
    // throughout the loop.
    RegionData clip = EffectiveClip(d);
    const std::vector<RECT>& rects = clip.Rects();
    const bool samePixels = PixelBuffer(d) == PixelBuffer(s);
    // On one canvas, a clip rectangle written first could change the source of
    // the next: the general blit reads all of the source first.
    if (samePixels && rects.size() > 1) return false;
    std::vector<uint32_t> row;
    bool wrote = false;
    for (const RECT& cr : rects) {
        RECT a{std::max(cr.left, box.left), std::max(cr.top, box.top), std::min(cr.right, box.right),
               std::min(cr.bottom, box.bottom)};
        if (a.left >= a.right || a.top >= a.bottom) continue;
        wrote = true;
        const int n = a.right - a.left;
        if (samePixels) row.resize(static_cast<size_t>(n));
        // Overlapping rows of one canvas: when the source lies above, the lowest
        // rows go first, so that no source row is overwritten before it is read.
        const bool upward = samePixels && dy < 0;
        for (int k = 0; k < a.bottom - a.top; ++k) {
            // With dy = -2 and rows 10 to 14, row 14 is filled from row 12 before row 12 is filled
            // from row 10. Going from the top, row 12 would be overwritten first.
            const int y = upward ? a.bottom - 1 - k : a.top + k;
            uint32_t* dst = dc.At(a.left, y);
            const uint32_t* src = sc.At(a.left + dx, y + dy);
            // Row order alone does not help when source and destination overlap sideways in the
            // same row (dy is 0), so the source row is set aside before the first pixel is
            // written.
            if (samePixels) {
                std::copy(src, src + n, row.begin());
                src = row.data();
            }
            switch (code) {
            case 0xCC: BlitRow(dst, src, n, [](uint32_t sp, uint32_t) { return sp; }); break;
            case 0x33: BlitRow(dst, src, n, [](uint32_t sp, uint32_t) { return ~sp; }); break;
            case 0x88: BlitRow(dst, src, n, [](uint32_t sp, uint32_t dp) { return sp & dp; }); break;
            case 0xEE: BlitRow(dst, src, n, [](uint32_t sp, uint32_t dp) { return sp | dp; }); break;
            case 0x66: BlitRow(dst, src, n, [](uint32_t sp, uint32_t dp) { return sp ^ dp; }); break;
            case 0x44: BlitRow(dst, src, n, [](uint32_t sp, uint32_t dp) { return sp & ~dp; }); break;
            case 0x11: BlitRow(dst, src, n, [](uint32_t sp, uint32_t dp) { return ~(sp | dp); }); break;
            case 0xBB: BlitRow(dst, src, n, [](uint32_t sp, uint32_t dp) { return ~sp | dp; }); break;
            default: break;
            }
        }
    }
    FinishCanvas(d, wrote);
    return true;
}

// Common path of BitBlt and StretchBlt. Both corners of each rectangle are taken to device pixels,
// so the mapping of either DC can scale or flip the picture. FastBlit gets the first try; what it
// declines is copied by GrabDC and drawn by BlitImage.
BOOL Blit(DC* d, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs, DWORD rop) {
    unsigned code = (rop >> 16) & 0xFF;
    POINT d0 = ToDevice(d->st, x, y), d1 = ToDevice(d->st, x + w, y + h);
    RECT dr{d0.x, d0.y, d1.x, d1.y};
    // Operations such as PATCOPY or BLACKNESS need no source, so hsrc is not even looked up and
    // may be null. The destination's own extents are passed as the source's, which avoids any
    // scaling or mirroring.
    if (!RopUsesSource(code)) {
        Image none;
        BlitImage(d, dr, none, 0, 0, d1.x - d0.x, d1.y - d0.y, rop, 0, true);
        return TRUE;
    }
    DC* s = LookupDC(hsrc);
    if (!s) return FALSE;
    POINT s0 = ToDevice(s->st, xs, ys), s1 = ToDevice(s->st, xs + ws, ys + hs);
    int sw = s1.x - s0.x, sh = s1.y - s0.y;
    // Only upright, unscaled blits qualify. FastBlit declines before it has written anything, so
    // going on with the general path is always possible.
    if (sw > 0 && sh > 0 && sw == dr.right - dr.left && sh == dr.bottom - dr.top && FastBlit(d, dr, s, s0, code))
        return TRUE;
    // Puts the source rectangle in order, left below right. A negative width covers the start
    // pixel and runs backwards: from s0.x = 9 with width -10, s1.x is -1 and the columns become
    // [0, 10).
    RECT sr{sw < 0 ? s1.x + 1 : s0.x, sh < 0 ? s1.y + 1 : s0.y, sw < 0 ? s0.x + 1 : s1.x, sh < 0 ? s0.y + 1 : s1.y};
    Image img = GrabDC(s, sr);
    // Nothing to copy counts as success, not as an error.
    if (!img.width) return TRUE;
    // The image holds only the grabbed rectangle, so coordinates start anew at 0; for a negative
    // extent the start is the last column or row, from which BlitImage runs backwards. The
    // background colour is the source DC's, as the conversion to monochrome compares against it.
    BlitImage(d, dr, img, sw < 0 ? img.width - 1 : 0, sh < 0 ? img.height - 1 : 0, sw, sh, rop,
              ResolveColor(s, s->st.bkColor), true);
    return TRUE;
}

// Creates a bitmap of opaque black pixels, or null when an extent is not positive or the total is
// over the limit. Just two depths exist, 1 and 32, and both keep 32 bits per pixel in px. The
// caller owns the result until it has registered it for a handle.
Bitmap* NewBitmap(int w, int h, bool mono) {
    if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return nullptr;
    auto* b = new Bitmap;
    b->width = w;
    b->height = h;
    b->bpp = mono ? 1 : 32;
    b->px.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    return b;
}

// True only for a memory DC with a 1-bit bitmap selected; an unknown handle counts as not
// monochrome.
bool CompatibleIsMono(HDC h) {
    DC* dc = LookupDC(h);
    return dc && dc->kind == DCKind::Memory && dc->st.bitmap && dc->st.bitmap->bpp == 1;
}

}  // namespace

}  // namespace qvgdi

using namespace qvgdi;

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) {
    DC* d = LookupDC(dest);
    if (!d) return FALSE;
    // Source and destination share one logical size, yet the blit may still scale when the two DCs
    // map logical units differently.
    return Blit(d, x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

// Extents may be negative; the picture is mirrored on an axis when the device extents there end up
// with opposite signs.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int srcWidth,
                int srcHeight, DWORD rop) {
    DC* d = LookupDC(dest);
    if (!d) return FALSE;
    return Blit(d, x, y, width, height, src, xSrc, ySrc, srcWidth, srcHeight, rop);
}

// ---------------------------------------------------------------------------
// Bitmaps
// ---------------------------------------------------------------------------
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (planes != 1) return nullptr;
    // An empty size does not fail but gives a 1 x 1 monochrome bitmap, and the caller's bits are
    // dropped because they do not describe it.
    if (width == 0 || height == 0) {
        width = height = 1;
        bitsPerPixel = 1;
        bits = nullptr;
    }
    Bitmap* b = NewBitmap(width, height, bitsPerPixel == 1);
    if (!b) return nullptr;
    HBITMAP h = static_cast<HBITMAP>(Register(b));
    if (bits) {
        BITMAP bm;
        GetObjectA(h, sizeof bm, &bm);
        SetBitmapBits(h, static_cast<DWORD>(bm.bmWidthBytes * height), bits);
    }
    return h;
}

// The new bitmap is monochrome only if the DC has a monochrome bitmap selected, otherwise 32-bit.
// An empty size takes CreateBitmap's 1 x 1 path.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    if (!LookupDC(dc)) return nullptr;
    if (width == 0 || height == 0) return CreateBitmap(0, 0, 1, 1, nullptr);
    Bitmap* b = NewBitmap(width, height, CompatibleIsMono(dc));
    return b ? static_cast<HBITMAP>(Register(b)) : nullptr;
}

// Copies pixels out as top-down rows, whatever the layout of a section's own memory: one bit per
// pixel with rows padded to 16 bits, or four bytes per pixel. Returns the number of bytes filled.
LONG GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    Bitmap* b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b || !bits || size <= 0) return 0;
    b->PullDib();
    bool mono = b->bpp == 1;
    // Monochrome rows are padded to two bytes, not four as in a DIB: a width of 17 takes 4 bytes
    // here, a width of 16 takes 2.
    size_t stride = mono ? ((b->width + 15) / 16) * 2 : static_cast<size_t>(b->width) * 4;
    auto* out = static_cast<uint8_t*>(bits);
    // A short buffer gets as many bytes as it holds, and one larger than the picture is filled
    // only as far as the picture goes.
    size_t total = std::min(static_cast<size_t>(size), stride * b->height);
    std::memset(out, 0, total);
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            uint32_t p = b->px[static_cast<size_t>(y) * b->width + x];
            if (mono) {
                size_t at = y * stride + x / 8;
                if (at < total && (p & 0xFFFFFF)) out[at] |= static_cast<uint8_t>(0x80 >> (x & 7));
            } else {
                size_t at = y * stride + static_cast<size_t>(x) * 4;
                // A colour pixel that would fit only in part is not written; its bytes stay at the
                // zero set above.
                if (at + 4 > total) continue;
                out[at] = static_cast<uint8_t>(p);
                out[at + 1] = static_cast<uint8_t>(p >> 8);
                out[at + 2] = static_cast<uint8_t>(p >> 16);
                out[at + 3] = 0;
            }
        }
    return static_cast<LONG>(total);
}

// Takes the layout GetBitmapBits gives. A short buffer changes only the pixels it reaches in full,
// and the others keep their values.
LONG SetBitmapBits(HBITMAP bitmap, DWORD size, const void* bits) {
    Bitmap* b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b || !bits) return 0;
    // The pixels this call does not reach must be current, because the PushDib at the end writes
    // all of them back over the section's memory.
    b->PullDib();
    bool mono = b->bpp == 1;
    size_t stride = mono ? ((b->width + 15) / 16) * 2 : static_cast<size_t>(b->width) * 4;
    const auto* in = static_cast<const uint8_t*>(bits);
    size_t total = std::min(static_cast<size_t>(size), stride * b->height);
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            uint32_t& p = b->px[static_cast<size_t>(y) * b->width + x];
            if (mono) {
                size_t at = y * stride + x / 8;
                // A set bit is white and a clear bit black.
                if (at < total) p = (in[at] & (0x80 >> (x & 7))) ? 0xFFFFFFFFu : 0xFF000000u;
            } else {
                size_t at = y * stride + static_cast<size_t>(x) * 4;
                if (at + 4 <= total)
                    p = 0xFF000000u | (uint32_t(in[at + 2]) << 16) | (uint32_t(in[at + 1]) << 8) | in[at];
            }
        }
    b->PushDib();
    return static_cast<LONG>(total);
}

// Builds a bitmap whose pixels the program can reach directly through *bits. That memory belongs
// to the bitmap and is freed with it, so the program must not free it or use it after the bitmap
// is gone.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    DibFormat f;
    if (!ParseDib(LookupDC(dc), info, usage, f)) return nullptr;
    size_t size = f.stride * f.height;
    auto* mem = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!mem) return nullptr;
    // A 1-bit section counts as monochrome only with a black and white table in that order. With
    // other colours it is drawn on as a 32-bit bitmap, and dibFmt still describes the one-bit
    // memory the program sees.
    Bitmap* b = NewBitmap(f.width, f.height, f.bpp == 1 && IsBlackWhite(f.colors));
    if (!b) {
        // No Bitmap has taken over the memory yet, so it is released by hand.
        std::free(mem);
        return nullptr;
    }
    b->dib = true;
    b->dibFmt = f;
    b->dibBits = mem;
    b->dibSize = size;
    // The memory is all zero, so this fills px with what zero means in the format: the first table
    // entry for indexed depths, black for the others.
    b->PullDib();
    if (bits) *bits = mem;
    return static_cast<HBITMAP>(Register(b));
}

int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    Bitmap* b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    DibFormat f;
    if (!b || !bits || !ParseDib(LookupDC(dc), info, usage, f)) return 0;
    // Rows outside the given scans must be current before PushDib writes the whole picture back.
    b->PullDib();
    // `bits` holds scans start .. start+lines-1 (scan 0 is the bottom row of a
    // bottom-up DIB, the top row of a top-down one).
    std::vector<uint32_t> row(static_cast<size_t>(f.width));
    // The band is the format with the height of the scans supplied, since DecodeDibRow flips
    // bottom-up rows within the buffer it is given and not within the whole DIB.
    DibFormat band = f;
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        int scan = static_cast<int>(start + i);
        if (scan >= f.height) break;
        // For a bottom-up DIB of height 10 with start 2 and 3 lines, scans 2, 3, 4 are image rows
        // 7, 6, 5. Their band rows are 2, 1, 0, which DecodeDibRow turns back into buffer rows 0,
        // 1, 2.
        int y = f.topDown ? scan : f.height - 1 - scan;  // row in the image, top-down
        band.height = static_cast<int>(lines);
        int bandRow = f.topDown ? static_cast<int>(i) : static_cast<int>(lines) - 1 - static_cast<int>(i);
        DecodeDibRow(band, static_cast<const uint8_t*>(bits), bandRow, row.data());
        // Rows and columns beyond the bitmap are dropped, but a dropped scan still counts in the
        // result.
        if (y < b->height) {
            for (int x = 0; x < std::min(f.width, b->width); ++x) {
                uint32_t p = row[x];
                b->px[static_cast<size_t>(y) * b->width + x] = b->bpp == 1 ? MonoOf(p) : p;
            }
        }
        ++copied;
    }
    b->PushDib();
    return copied;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
    if (!header) return nullptr;
    int w = header->biWidth, h = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    // The bitmap is monochrome without a valid DC as well as with one that holds a monochrome
    // bitmap. Its size comes from header alone, while info describes only the initial bits.
    Bitmap* b = NewBitmap(w, h, CompatibleIsMono(dc) || (!LookupDC(dc)));
    if (!b) return nullptr;
    HBITMAP hb = static_cast<HBITMAP>(Register(b));
    // All three are needed to fill the bitmap; otherwise it stays black and the handle is returned
    // all the same.
    if ((init & CBM_INIT) && bits && info) SetDIBits(dc, hb, 0, static_cast<UINT>(h), bits, info, usage);
    return hb;
}

// Serves three kinds of call. No bits and a depth of 0 fills in the header alone; no bits with a
// depth set also writes the colour table of indexed depths; with bits the scans are encoded too
// and their number is returned.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage) {
    Bitmap* b = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
    BITMAPINFOHEADER& h = info->bmiHeader;
    // A section reports the depth of its own memory, such as 8, and not the 32 bits it is drawn on
    // with.
    int ownBpp = b->dib ? b->dibFmt.bpp : b->bpp;
    if (!bits && h.biBitCount == 0) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(ownBpp);
        h.biCompression = BI_RGB;
        h.biSizeImage = static_cast<DWORD>(((static_cast<size_t>(b->width) * ownBpp + 31) / 32) * 4 * b->height);
        h.biClrUsed = 0;
        h.biClrImportant = 0;
        return b->height;
    }
    int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return 0;
    // Missing extents are filled in for the caller. Since a height of 0 becomes positive, the rows
    // then come bottom-up; a negative height asks for them top-down.
    if (h.biWidth <= 0) h.biWidth = b->width;
    if (h.biHeight == 0) h.biHeight = b->height;
    bool topDown = h.biHeight < 0;
    h.biPlanes = 1;
    if (h.biCompression != BI_BITFIELDS) h.biCompression = BI_RGB;
    DibFormat f;
    f.width = b->width;
    f.height = b->height;
    f.topDown = topDown;
    f.bpp = bpp;
    f.compression = h.biCompression;
    f.stride = ((static_cast<size_t>(f.width) * bpp + 31) / 32) * 4;
    h.biSizeImage = static_cast<DWORD>(f.stride * f.height);
    auto* colorTable = reinterpret_cast<uint8_t*>(info) + h.biSize;
    if (bpp <= 8) {
        // At a section's own depth its own colours are used, so its pixels find exact matches. In
        // all other cases the standard table is handed out and pixels go to the nearest colour in
        // it.
        if (b->dib && b->dibFmt.bpp == bpp)
            f.colors = b->dibFmt.colors;
        else
            f.colors = StandardTable(bpp, b->bpp == 1);
        auto* q = reinterpret_cast<RGBQUAD*>(colorTable);
        // The whole table is written, so the caller must leave room behind the header for all of
        // it: 256 entries of four bytes at 8 bits, or of two bytes with DIB_PAL_COLORS.
        for (size_t i = 0; i < f.colors.size(); ++i) {
            if (usage == DIB_PAL_COLORS) {
                reinterpret_cast<WORD*>(colorTable)[i] = static_cast<WORD>(i);
                continue;
            }
            q[i] = RGBQUAD{static_cast<BYTE>(f.colors[i]), static_cast<BYTE>(f.colors[i] >> 8),
                           static_cast<BYTE>(f.colors[i] >> 16), 0};
        }
        h.biClrUsed = 0;
    } else if (h.biCompression == BI_BITFIELDS) {
        std::memcpy(f.masks, colorTable, sizeof f.masks);
    } else if (bpp == 16) {
        f.masks[0] = 0x7C00;
        f.masks[1] = 0x03E0;
        f.masks[2] = 0x001F;
    } else if (bpp == 32) {
        f.masks[0] = 0x00FF0000;
        f.masks[1] = 0x0000FF00;
        f.masks[2] = 0x000000FF;
    }
    if (!bits) return b->height;
    // The program may have drawn into a section's memory since the last refresh of px.
    b->PullDib();
    DibFormat band = f;
    // As in SetDIBits, the height is that of the scans asked for, so that bottom-up rows are
    // placed within the caller's buffer.
    band.height = static_cast<int>(lines);
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        int scan = static_cast<int>(start + i);
        if (scan >= f.height) break;
        int y = topDown ? scan : f.height - 1 - scan;
        int bandRow = topDown ? static_cast<int>(i) : static_cast<int>(lines) - 1 - static_cast<int>(i);
        EncodeDibRow(band, b->px.data() + static_cast<size_t>(y) * b->width, static_cast<uint8_t*>(bits), bandRow);
        ++copied;
    }
    return copied;
}

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT usage) {
    DC* d = LookupDC(dc);
    DibFormat f;
    if (!d || !bits || !ParseDib(d, info, usage, f)) return 0;
    // Decode the scans given into a top-down image of the whole DIB; rows that
    // were not given stay outside (alpha 0).
    Image img;
    img.width = f.width;
    img.height = f.height;
    img.px.assign(static_cast<size_t>(f.width) * f.height, 0);
    DibFormat band = f;
    band.height = static_cast<int>(lines);
    int copied = 0;
    for (UINT i = 0; i < lines; ++i) {
        int scan = static_cast<int>(startScan + i);
        if (scan >= f.height) break;
        int y = f.topDown ? scan : f.height - 1 - scan;
        int bandRow = f.topDown ? static_cast<int>(i) : static_cast<int>(lines) - 1 - static_cast<int>(i);
        DecodeDibRow(band, static_cast<const uint8_t*>(bits), bandRow, img.px.data() + static_cast<size_t>(y) * f.width);
        ++copied;
    }
    // Source rectangle in DIB coordinates: for bottom-up DIBs ySrc counts from the bottom.
    int top = f.topDown ? ySrc : f.height - ySrc - static_cast<int>(height);
    // Only the origin goes through the mapping. Width and height are taken as device pixels, so
    // this call does not scale, whatever the DC's mapping.
    POINT p0 = ToDevice(d->st, xDest, yDest);
    RECT dr{p0.x, p0.y, p0.x + static_cast<int>(width), p0.y + static_cast<int>(height)};
    // Passing false for srcIsDC sends the colours through MonoOf on a monochrome canvas, which
    // leaves the background colour argument of 0 without effect.
    BlitImage(d, dr, img, xSrc, top, static_cast<int>(width), static_cast<int>(height), SRCCOPY, 0, false);
    return copied;
}

// Decodes the whole DIB and lets BlitImage scale it, so `bits` must hold all of its rows. The
// result is the DIB's height, however much of it was drawn.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
    DC* d = LookupDC(dc);
    DibFormat f;
    if (!d || !bits || !ParseDib(d, info, usage, f)) return 0;
    Image img;
    img.width = f.width;
    img.height = f.height;
    img.px.resize(static_cast<size_t>(f.width) * f.height);
    for (int y = 0; y < f.height; ++y)
        DecodeDibRow(f, static_cast<const uint8_t*>(bits), y, img.px.data() + static_cast<size_t>(y) * f.width);
    // ySrc counts from the bottom in a bottom-up DIB: with height 100, ySrc 10 and srcHeight 20
    // the source starts at row 70 from the top.
    int top = f.topDown ? ySrc : f.height - ySrc - srcHeight;
    // Both corners are mapped, so the DC's scale applies here, unlike in SetDIBitsToDevice, and a
    // negative destination extent is kept for mirroring.
    POINT p0 = ToDevice(d->st, xDest, yDest), p1 = ToDevice(d->st, xDest + destWidth, yDest + destHeight);
    RECT dr{p0.x, p0.y, p1.x, p1.y};
    // Negative source extents mirror (BlitImage takes the rectangle from its far edge).
    BlitImage(d, dr, img, xSrc, top, srcWidth, srcHeight, rop, 0, false);
    return f.height;
}
