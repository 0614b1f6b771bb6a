// Fixtures of the resource field tests: a form of icon and picture fields, the
// colour icons and picture resources it names, and a resource file holding
// them, built from the documented layouts (form_fixtures.h, pict_fixtures.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/framework/form_fixtures.h"

class CDIBitmap;

namespace resfieldtest {

using Bytes = std::vector<uint8_t>;

// The form ('QVft' 400) and its fields.
inline constexpr int16_t kTemplateID = 400;
enum : int16_t {
    kIconFieldID = 2001,      // editable, framed, icon 128
    kSmallIconFieldID = 2002, // icon 128 on the teal background
    kSourcePictID = 2003,     // editable, holds its own picture
    kTargetPictID = 2004,     // editable, empty
    kResourcePictID = 2005,   // not editable, framed, picture resource 130
    kMissingPictFieldID = 2006,  // picture resource 131, which no file holds
};
inline constexpr int16_t kIconID = 128;
inline constexpr int16_t kPictID = 130;
inline constexpr int16_t kMissingPictureID = 131;
// The resource picture: 20 x 10, left half red (204, 0, 0), right half blue.
inline constexpr int kPictWidth = 20, kPictHeight = 10;
// The icon: 16 x 16, 4 bits, green (0, 160, 0) where opaque; the corner
// pixel (0, 0) is transparent.
inline constexpr int kIconSize = 16;

// Colour icon data of the size, opaque but for (0, 0).
Bytes GreenIcon(int size);
// The resource picture (an 8-bit indexed picture made by the fixture writer).
Bytes ResourcePicture();
// The form; the source picture field holds `ownPicture` (empty: none).
Bytes ResFieldsTemplate(const Bytes& ownPicture);
// The template, icon 128, the icons the chooser's filter decides on (1, 7500,
// 6999, 12345, 8786) and PICT 130.
std::vector<formfixtures::tFixtureResource> ResFieldsResources(const Bytes& ownPicture);

// BMP file data of w x h, the left half red (255, 0, 0), the right half blue.
std::string TwoColourBMP(int w, int h);

// The colour of a pixel of an indexed or direct bitmap as 0xRRGGBB.
uint32_t PixelRGB(const CDIBitmap& bitmap, int x, int y);

}  // namespace resfieldtest
