// The picture-fields harness verb: a script copies one picture field and
// pastes into another, which then holds the same PICT bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/exchange/parcelclip.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/harness_run.h"
#include "tests/framework/resfields_fixtures.h"
#include "tests/support/handle_text.h"
#include "tests/support/test_home.h"

using namespace resfieldtest;

namespace {

// A picture as the program makes one from bitmap data of two colours.
std::string MadePicture() {
    // Only index values go into the pixels, so the colour table must cover each value that (x + y)
    // % 3 can give: 0, 1 and 2, hence three entries.
    CDIBitmap b;
    EXPECT_NE(b.AllocatePixels(16, 9, kTQPixel8Bit), 0);
    b.SetColourCount(3);
    b.SetColourEntry(0, 255, 0, 0);
    b.SetColourEntry(1, 0, 0, 255);
    b.SetColourEntry(2, 255, 255, 255);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 16; ++x) b.SetPixel(x, y, uint8_t((x + y) % 3));
    TQHandle bmp = 0;
    EXPECT_EQ(TQGraphicsConvert(&b, &bmp, kTQGraphicsBMP), 0);
    TQHandle pict = NativeClipboardToMacPict(&bmp);
    TQDispose(&bmp);
    // The bytes are copied out before the picture handle is disposed. Both handles made here
    // belong to this function, and the caller gets a plain string with nothing to free.
    std::string s = qvtest::HandleBytes(pict);
    TQDispose(&pict);
    return s;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable must be unsigned: a signed char of 0xFF would give a negative index into
    // digits. Each byte becomes two lower-case digits, high half first, so 0x1F gives "1f".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class PictureScript : public fwtest::FrameworkTest {};

}  // namespace

TEST_F(PictureScript, ACopiedPictureFieldPastesTheSamePictureIntoAnother) {
    const std::string picture = MadePicture();
    // An empty picture would make field 2004 read the same before and after the paste, so the
    // comparison below would prove nothing.
    ASSERT_GT(picture.size(), 10u);
    const std::string fixture = qvtest::Home() + "/pictures.rsrc";
    ASSERT_TRUE(formfixtures::WriteFixtureResourceFile(fixture, ResFieldsResources(Bytes(picture.begin(), picture.end()))));
    const std::string script = qvtest::SourceDir() + "/tests/harness/scripts/picture-copy.script";
    const std::vector<std::string> lines = fwtest::RunHarnessVerb(
        "picture-fields", "'" + fixture + "' QVft " + std::to_string(kTemplateID) + " --script '" + script + "'",
        "picture-script");
    const std::string held = "picture 2003: " + std::to_string(picture.size()) + " bytes " + Hex(picture);
    const std::string pasted = "picture 2004: " + std::to_string(picture.size()) + " bytes " + Hex(picture);
    // The order matters: the source field, the target still empty, the clipboard line, then the
    // target after the paste. The empty field's line ends in a space because no hex digits follow
    // "bytes ".
    EXPECT_EQ(lines, (std::vector<std::string>{held, "picture 2004: 0 bytes ", "clipboard: 24 23 10 7", pasted}));
}

TEST_F(PictureScript, BadArgumentsAndScriptsAreRefused) {
    const std::string fixture = qvtest::Home() + "/pictures-bad.rsrc";
    ASSERT_TRUE(formfixtures::WriteFixtureResourceFile(fixture, ResFieldsResources({})));
    const std::string bad = qvtest::Home() + "/bad.script";
    {
        FILE* f = std::fopen(bad.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // The unknown verb sits between two good ones, so output from the third line would show
        // that the script had run on past the error.
        std::fputs("picture 2004\nfrobnicate 3\npicture 2003\n", f);
        std::fclose(f);
    }
    const std::vector<std::string> lines =
        fwtest::RunHarnessVerb("picture-fields", "'" + fixture + "' QVft 400 --script '" + bad + "'", "bad-script");
    EXPECT_EQ(lines, (std::vector<std::string>{"picture 2004: 0 bytes "})) << "the script stops at the bad line";
    EXPECT_TRUE(fwtest::RunHarnessVerb("picture-fields", "'" + fixture + "' QVft 400", "no-script").empty());
}
