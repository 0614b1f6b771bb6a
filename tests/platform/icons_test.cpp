// Icons: icon files checked against their sizes, copies, and drawing through
// the mask.
#include <gtest/gtest.h>

#include <vector>

#include "platform/icons.h"
#include "tests/support/icon_fixture.h"

namespace {

using qvtest::IconFile;

TEST(PlatformIcons, IconFilesAreCheckedAndDrawnThroughTheirMask) {
    std::vector<uint8_t> file = IconFile(RGB(0, 0, 255));
    HICON icon = QvCreateIconFromFile(file.data(), static_cast<DWORD>(file.size()));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP bm{};
    GetObjectA(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);
    HICON copy = CreateIconIndirect(&info);
    ASSERT_NE(copy, nullptr);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP surface = CreateBitmap(40, 40, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, surface);
    HBRUSH grey = CreateSolidBrush(RGB(50, 60, 70));
    const RECT all{0, 0, 40, 40};
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    EXPECT_TRUE(DrawIconEx(dc, 4, 4, copy, 16, 16, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(dc, 4, 4) & 0xFFFFFF, RGB(50, 60, 70));  // the mask keeps the background
    EXPECT_EQ(GetPixel(dc, 12, 12) & 0xFFFFFF, RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 19, 19) & 0xFFFFFF, RGB(50, 60, 70));
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_TRUE(DestroyIcon(copy));
    EXPECT_FALSE(DestroyIcon(icon));

    // Sizes that run past the data are refused.
    std::vector<uint8_t> cut(file.begin(), file.end() - 1);
    EXPECT_EQ(QvCreateIconFromFile(cut.data(), static_cast<DWORD>(cut.size())), nullptr);
    std::vector<uint8_t> lying = file;
    lying[6 + 12] = 0xFF;  // the image offset far beyond the file
    EXPECT_EQ(QvCreateIconFromFile(lying.data(), static_cast<DWORD>(lying.size())), nullptr);
    std::vector<uint8_t> many = file;
    many[4] = many[5] = 0xFF;  // more directory entries than the file holds
    EXPECT_EQ(QvCreateIconFromFile(many.data(), static_cast<DWORD>(many.size())), nullptr);
    EXPECT_EQ(QvLiveIconCount(), 0);
}

}  // namespace
