// Fixtures of the resource field tests.
#include "tests/framework/resfields_fixtures.h"

#include <filesystem>

#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "platform/locations.h"
#include "tests/framework/pict_fixtures.h"
#include "tqfile/cfile.h"

namespace resfieldtest {

namespace {

// The first character lands in the top byte, so 'c', 'i', 'c', 'n' gives 0x6369636E. The step
// through uint8_t keeps a char with its high bit set from sign-extending over the other bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

}  // namespace

// Each pixel holds table index 1, green, the corner included. Only the mask makes (0, 0)
// transparent, so code that ignores the mask shows a green corner.
Bytes GreenIcon(int size) {
    picttest::Icon icon;
    icon.width = icon.height = size;
    icon.bits = 4;
    icon.table = {{255, 255, 255}, {0, 160, 0}};
    for (int i = 0; i < size * size; ++i) {
        icon.pixels.push_back(1);
        icon.mask.push_back(i == 0 ? 0 : 1);
    }
    return picttest::MakeIcon(icon);
}

Bytes ResourcePicture() {
    // The height goes before the width here, the reverse of the order in which the image fields
    // are filled below.
    picttest::PictWriter w(0, 0, kPictHeight, kPictWidth, true);
    picttest::IndexedImage image;
    image.width = kPictWidth;
    image.height = kPictHeight;
    image.bits = 8;
    image.table = {{204, 0, 0}, {0, 0, 204}};
    // Pixels are appended row by row: in each row columns 0 to 9 get index 0 and columns 10 to 19
    // index 1.
    for (int y = 0; y < kPictHeight; ++y)
        for (int x = 0; x < kPictWidth; ++x) image.pixels.push_back(x < kPictWidth / 2 ? 0 : 1);
    picttest::WriteIndexed(w, image);
    return w.Finish();
}

Bytes ResFieldsTemplate(const Bytes& ownPicture) {
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).PString(25, "Pictures");
    s.Begin();
    s.Class(32).Int16(1, kIconFieldID).Rect(2, 10, 10, 42, 42).Int32(3, 0x8800).Int16(12, kIconID);
    s.Class(33).Int16(1, kSmallIconFieldID).Rect(2, 10, 60, 26, 76).Int32(3, 0x20000).Int16(12, kIconID);
    s.Class(34).Int16(1, kSourcePictID).Rect(2, 60, 10, 100, 90).Int32(3, 0x800);
    // The picture must follow the source field's own properties, before the next Class call starts
    // another field. With no bytes the property is left out altogether rather than written empty.
    if (!ownPicture.empty()) s.Raw(13, 9, ownPicture);
    s.Class(34).Int16(1, kTargetPictID).Rect(2, 60, 110, 100, 190).Int32(3, 0x800);
    s.Class(34).Int16(1, kResourcePictID).Rect(2, 120, 10, 160, 90).Int32(3, 0x8000).Int16(12, kPictID);
    s.Class(34).Int16(1, kMissingPictFieldID).Rect(2, 120, 110, 160, 190).Int16(12, kMissingPictureID);
    s.End();
    return s.Finish();
}

// Both icon fields share the one kIconID resource. The other icons are 8 x 8, so their size tells
// them from it. `ownPicture` only affects the template.
std::vector<formfixtures::tFixtureResource> ResFieldsResources(const Bytes& ownPicture) {
    const uint32_t cicn = FourCC('c', 'i', 'c', 'n');
    return {
        {FourCC('Q', 'V', 'f', 't'), kTemplateID, ResFieldsTemplate(ownPicture)},
        {cicn, kIconID, GreenIcon(kIconSize)},
        {cicn, 1, GreenIcon(8)},
        {cicn, 7500, GreenIcon(8)},
        {cicn, 6999, GreenIcon(8)},
        {cicn, 12345, GreenIcon(8)},
        {cicn, 8786, GreenIcon(8)},
        {FourCC('P', 'I', 'C', 'T'), kPictID, ResourcePicture()},
    };
}

// An empty string means that allocation or conversion failed. For an odd width the right half is
// the wider one: w = 5 gives two red columns and three blue.
std::string TwoColourBMP(int w, int h) {
    CDIBitmap b;
    if (!b.AllocatePixels(w, h, kTQPixel8Bit)) return {};
    b.SetColourCount(2);
    b.SetColourEntry(0, 255, 0, 0);
    b.SetColourEntry(1, 0, 0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, uint8_t(x < w / 2 ? 0 : 1));
    TQHandle bmp = 0;
    if (TQGraphicsConvert(&b, &bmp, kTQGraphicsBMP) != 0) return {};
    std::string s(TQGetHandleSize(bmp), '\0');
    uint32_t n = uint32_t(s.size());
    // The bytes must be copied out before TQDispose releases the handle.
    TQHandleToPtr(bmp, s.data(), &n);
    TQDispose(&bmp);
    return s;
}

// The indexed read is tried first, and the direct one only when that fails. Colours use the low 24
// bits, so 0xFFFFFFFF cannot be mistaken for white, 0x00FFFFFF.
uint32_t PixelRGB(const CDIBitmap& bitmap, int x, int y) {
    uint8_t index = 0;
    if (bitmap.GetPixel(x, y, index)) {
        // An index beyond the colour count gets the failure value instead of a read past the
        // table.
        if (index >= bitmap.GetColourCount()) return 0xFFFFFFFFu;
        const _RGBColorTable& c = bitmap.GetColourTable()[index];
        return (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
    }
    uint8_t r = 0, g = 0, b = 0, a = 0;
    if (!bitmap.GetPixel(x, y, r, g, b, a)) return 0xFFFFFFFFu;
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

}  // namespace resfieldtest
