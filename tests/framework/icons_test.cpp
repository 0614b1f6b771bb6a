// Icons by id (colour icon, small variant, program icon, fallback), icon sizes,
// centred icons, bitmaps from packed DIBs and their drawing. The icons and
// bitmaps are made here, from their layouts, into a resource module of the test.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/startup.h"
#include "framework/graphics/icons.h"
#include "platform/icons.h"
#include "tests/framework/draw_fixture.h"
#include "tests/support/icon_fixture.h"

namespace drawtest {
namespace {

using qvtest::IconFile;
using qvtest::Put16;
using qvtest::Put32;

// The head of a colour icon: a marker byte, then the pixel map bounds (top,
// left, bottom, right, big-endian) at offsets 6 to 13.
std::vector<uint8_t> ColourIcon(uint8_t marker, int width, int height) {
    std::vector<uint8_t> v(20, 0);
    v[0] = marker;
    v[10] = static_cast<uint8_t>(height >> 8);
    v[11] = static_cast<uint8_t>(height);
    v[12] = static_cast<uint8_t>(width >> 8);
    v[13] = static_cast<uint8_t>(width);
    return v;
}

// A resource module made of the entries given.
class Module {
public:
    void Add(const char* type, unsigned typeId, unsigned id, std::vector<uint8_t> data) {
        blobs_.push_back(std::move(data));
        types_.push_back(type ? type : "");
        QvResourceEntry e{};
        e.typeName = nullptr;
        e.typeId = typeId;
        e.id = id;
        pending_.push_back({e, types_.size() - 1, blobs_.size() - 1, type != nullptr});
    }
    HINSTANCE Register() {
        entries_.clear();
        for (auto& p : pending_) {
            QvResourceEntry e = p.entry;
            if (p.named) e.typeName = types_[p.type].c_str();
            e.data = blobs_[p.blob].data();
            e.size = static_cast<uint32_t>(blobs_[p.blob].size());
            entries_.push_back(e);
        }
        table_ = QvResourceTable{entries_.data(), static_cast<uint32_t>(entries_.size())};
        return QvRegisterResourceModule(&table_);
    }

private:
    struct Pending {
        QvResourceEntry entry;
        size_t type, blob;
        bool named;
    };
    std::vector<std::vector<uint8_t>> blobs_;
    std::vector<std::string> types_;
    std::vector<Pending> pending_;
    std::vector<QvResourceEntry> entries_;
    QvResourceTable table_{};
};

std::vector<int> gDrawnMarkers;
int RecordColourIcon(TQHandle icon, const RECT*, int) {
    uint8_t state = 0;
    const auto* p = static_cast<const uint8_t*>(TQLock(icon, &state));
    if (!p) return 0;
    gDrawnMarkers.push_back(p[0]);
    TQUnLock(icon, state);
    return 1;
}

class Icons : public DrawTest {
protected:
    void Use(Module& m) {
        instance_ = m.Register();
        savedInstance_ = gWinAppInstance;
        gWinAppInstance = instance_;
        res_ = new CWinResFile;
        ASSERT_EQ(res_->IByInstance(instance_), 0);
        chainSaved_ = gpAppResFile;
        gpAppResFile = res_;
    }
    // Puts the program's own module and resource chain back.
    void Release() {
        if (!res_) return;
        gpAppResFile = chainSaved_;
        res_->Dispose();
        res_ = nullptr;
        gWinAppInstance = savedInstance_;
        QvUnregisterResourceModule(instance_);
    }
    void TearDown() override {
        Release();
        // The tests put their own drawing hook in; the program's comes back for
        // whatever runs next in this process.
        gDrawColourIconProc = savedDrawProc_;
        gDrawnMarkers.clear();
        EXPECT_EQ(QvLiveIconCount(), 0);
        DrawTest::TearDown();
    }
    HINSTANCE instance_ = nullptr, savedInstance_ = nullptr;
    TQDrawColourIconProc savedDrawProc_ = gDrawColourIconProc;
    CWinResFile* res_ = nullptr;
    CResFile* chainSaved_ = nullptr;
};

TEST_F(Icons, ColourIconsComeFirstThenTheProgramIconThenTheFallback) {
    struct Case {
        bool smallColour, colour, windows;
        int marker;          // the colour icon drawn, 0 none
        COLORREF pixel;      // the program icon drawn
    };
    const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), white = RGB(255, 255, 255);
    const Case cases[] = {
        {true, true, true, 0xA5, white},
        {false, true, true, 0x05, white},
        {false, false, true, 0, red},
        {false, false, false, 0, blue},
    };
    for (const Case& c : cases) {
        Module m;
        if (c.smallColour) m.Add("NEGCICN", 0, 5, ColourIcon(0xA5, 16, 16));
        if (c.colour) m.Add("CICN", 0, 5, ColourIcon(0x05, 32, 32));
        if (c.windows) m.Add(nullptr, QV_RT_ICON, 5, IconFile(red));
        m.Add(nullptr, QV_RT_ICON, 12727, IconFile(blue));
        Use(m);
        gDrawColourIconProc = RecordColourIcon;
        gDrawnMarkers.clear();
        Clear(white);
        const RECT r{0, 0, 16, 16};
        TQDrawIcon(&r, -5, 0);
        EXPECT_EQ(gDrawnMarkers, c.marker ? std::vector<int>{c.marker} : std::vector<int>{}) << c.marker;
        // The 32-pixel icon pinned to the small rect's corner, clipped to it:
        // its inner square starts at (8, 8).
        EXPECT_EQ(Px(10, 10), c.pixel) << c.marker;
        EXPECT_EQ(Px(2, 2), white);
        EXPECT_EQ(Ink(RECT{16, 0, 200, 120}) + Ink(RECT{0, 16, 16, 120}), 0);
        Release();
    }
}

TEST_F(Icons, SmallRectsAreThoseOf24PixelsOrLessOnEitherSide) {
    Module m;
    m.Add("NEGCICN", 0, 7, ColourIcon(1, 16, 16));
    m.Add("CICN", 0, 7, ColourIcon(2, 32, 32));
    Use(m);
    gDrawColourIconProc = RecordColourIcon;
    const RECT rects[] = {{0, 0, 20, 40}, {0, 0, 40, 24}, {0, 0, 25, 25}, {0, 0, 24, 24}};
    for (const RECT& r : rects) TQDrawIcon(&r, 7, 0);
    EXPECT_EQ(gDrawnMarkers, (std::vector<int>{1, 1, 2, 1}));
    // A colour icon that fails to draw falls back to the program icon.
    gDrawColourIconProc = nullptr;
    const RECT big{0, 0, 40, 40};
    TQDrawIcon(&big, 7, 0);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);  // neither icon 7 nor the fallback exists
}

TEST_F(Icons, IconSizeFromTheColourIcon) {
    Module m;
    m.Add("CICN", 0, 9, ColourIcon(0, 24, 16));
    m.Add("CICN", 0, 10, std::vector<uint8_t>(10, 0));  // too short for its bounds
    Use(m);
    RECT r;
    EXPECT_EQ(TQGetResourceIconRect(&r, -9), 1);
    EXPECT_EQ(r.right, 24);
    EXPECT_EQ(r.bottom, 16);
    EXPECT_EQ(TQGetResourceIconRect(&r, 10), 0);
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(TQGetResourceIconRect(&r, 11), 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 32);
    EXPECT_EQ(r.bottom, 32);

    // Centred on a point: full size for shift 1, half for shift 2.
    std::vector<RECT> drawn;
    static std::vector<RECT>* sink;
    sink = &drawn;
    gDrawColourIconProc = [](TQHandle, const RECT* rect, int) {
        sink->push_back(*rect);
        return 1;
    };
    EXPECT_EQ(TQDrawCenteredIcon(TQPoint{100, 50}, 9, 0, 1), 1);
    EXPECT_EQ(TQDrawCenteredIcon(TQPoint{100, 50}, 9, 0, 2), 1);
    EXPECT_EQ(TQDrawCenteredIcon(TQPoint{100, 50}, 9, 0, 0), 1);  // treated as full size
    EXPECT_EQ(TQDrawCenteredIcon(TQPoint{100, 50}, 11, 0, 1), 0);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].left, 88);
    EXPECT_EQ(drawn[0].top, 42);
    EXPECT_EQ(drawn[0].right, 112);
    EXPECT_EQ(drawn[0].bottom, 58);
    EXPECT_EQ(drawn[1].left, 94);
    EXPECT_EQ(drawn[1].right, 106);
    EXPECT_EQ(drawn[1].bottom - drawn[1].top, 8);
    EXPECT_EQ(drawn[2].right - drawn[2].left, 24);

    // A base icon 11 moves its overlay by (-1, +1).
    m.Add("CICN", 0, 11, ColourIcon(0, 16, 16));
    Release();
    Use(m);
    sink = &drawn;
    gDrawColourIconProc = [](TQHandle, const RECT* rect, int) {
        sink->push_back(*rect);
        return 1;
    };
    drawn.clear();
    EXPECT_EQ(TQDrawBlittedIcon(TQPoint{50, 50}, 11, 9, 2), 1);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].left, 49 - 6);
    EXPECT_EQ(drawn[1].top, 51 - 4);
    EXPECT_EQ(TQDrawBlittedIcon(TQPoint{50, 50}, 12, 9, 2), 0);
}

TEST_F(Icons, ProgramIconsAreCentredOrStretched) {
    Module m;
    m.Add(nullptr, QV_RT_ICON, 3, IconFile(RGB(255, 0, 0)));
    Use(m);
    const RECT r{0, 0, 100, 60};
    EXPECT_EQ(TQDrawWindowsIcon(&r, 3, 0), 1);
    // Placed at (34, 14): its square of colour at (42, 22) - (58, 38).
    EXPECT_EQ(Count(RGB(255, 0, 0)), 16 * 16);
    EXPECT_EQ(Count(RGB(255, 0, 0), RECT{42, 22, 58, 38}), 16 * 16);

    Clear(RGB(255, 255, 255));
    EXPECT_EQ(TQDrawWindowsIcon(&r, 3, kIconStretch), 1);
    // Stretched over the whole rect: the square covers its middle half.
    EXPECT_EQ(Count(RGB(255, 0, 0), RECT{25, 15, 75, 45}), 50 * 30);
    EXPECT_EQ(Px(10, 5), RGB(255, 255, 255));
    const RECT none{0, 0, 10, 10};
    EXPECT_EQ(TQDrawWindowsIcon(&none, 4, 0), 0);  // no icon 4 and no fallback
}

std::vector<uint8_t> PackedDib(int headerSize, int bits, int clrUsed, int width, int height, int extraPixels = 0) {
    std::vector<uint8_t> v;
    size_t colours;
    if (headerSize == 40) {
        Put32(v, 40);
        Put32(v, width);
        Put32(v, height);
        Put16(v, 1);
        Put16(v, bits);
        Put32(v, 0);
        Put32(v, 0);
        Put32(v, 0);
        Put32(v, 0);
        Put32(v, clrUsed);
        Put32(v, 0);
        colours = clrUsed ? clrUsed : (bits <= 8 ? 1u << bits : 0);
        for (size_t i = 0; i < colours; ++i) {
            v.push_back(0);                         // blue
            v.push_back(static_cast<uint8_t>(i));   // green
            v.push_back(200);                       // red
            v.push_back(0);
        }
    } else {
        Put32(v, headerSize);
        Put16(v, width);
        Put16(v, height);
        Put16(v, 1);
        Put16(v, bits);
        colours = bits <= 8 ? 1u << bits : 0;
        for (size_t i = 0; i < colours; ++i) {
            v.push_back(0);
            v.push_back(static_cast<uint8_t>(i * 255));
            v.push_back(0);
        }
    }
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    v.resize(v.size() + stride * height + extraPixels, 0);
    if (bits == 8 && stride * height > 0) v[v.size() - stride * height - extraPixels] = 1;  // first pixel: entry 1
    return v;
}

TEST_F(Icons, PackedDibsBecomeBitmapsOnlyWhenTheirSizesFit) {
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
        int cut;  // bytes removed from the end
        bool made;
    };
    const Case cases[] = {
        {"8 bits, full table", PackedDib(40, 8, 0, 4, 2), 0, true},
        {"8 bits, 2 colours used", PackedDib(40, 8, 2, 4, 2), 0, true},
        {"24 bits, no table", PackedDib(40, 24, 0, 3, 3), 0, true},
        {"old header, 1 bit", PackedDib(12, 1, 0, 8, 2), 0, true},
        {"old header, 24 bits", PackedDib(12, 24, 0, 2, 2), 0, true},
        {"pixels cut short", PackedDib(40, 8, 0, 4, 2), 1, false},
        {"table cut short", PackedDib(40, 8, 0, 4, 2), 8 + 1000, false},
        {"unknown header size", PackedDib(40, 8, 0, 4, 2), 0, false},
        {"more than 256 colours", PackedDib(40, 8, 300, 4, 2), 0, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> dib = c.dib;
        if (std::string(c.what) == "unknown header size") dib[0] = 20;
        dib.resize(dib.size() > static_cast<size_t>(c.cut) ? dib.size() - c.cut : 0);
        HBITMAP b = DIBToBmp(gDC, dib.data(), dib.size());
        EXPECT_EQ(b != nullptr, c.made) << c.what;
        if (b) DeleteObject(b);
    }
    EXPECT_EQ(DIBToBmp(gDC, nullptr, 100), nullptr);

    // The DIB's own colours: entry 1 of the table is (200, 1, 0); bottom-up rows.
    std::vector<uint8_t> dib = PackedDib(40, 8, 0, 4, 2);
    HBITMAP b = DIBToBmp(gDC, dib.data(), dib.size());
    ASSERT_NE(b, nullptr);
    const RECT r{20, 20, 24, 22};
    DrawBitmap(&r, b, 0, 0);
    EXPECT_EQ(Px(20, 21), RGB(200, 1, 0));
    EXPECT_EQ(Px(21, 21), RGB(200, 0, 0));
    DeleteObject(b);
}

TEST_F(Icons, DrawBitmapModes) {
    // No bitmap: an erased, framed rect, inverted when drawn selected.
    Clear(RGB(255, 0, 0));
    const RECT r{10, 10, 20, 20};
    DrawBitmap(&r, nullptr, 0, 0);
    EXPECT_EQ(Px(10, 10), Sys(COLOR_WINDOWTEXT));
    EXPECT_EQ(Px(15, 15), RGB(255, 255, 255));
    DrawBitmap(&r, nullptr, kDrawSelected, 0);
    EXPECT_EQ(Px(15, 15), RGB(0, 0, 0));

    // A 4 x 4 bitmap: left half white, right half green.
    HDC mem = CreateCompatibleDC(gDC);
    HBITMAP b = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(mem, b);
    PatBlt(mem, 0, 0, 4, 4, WHITENESS);
    HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
    const RECT right{2, 0, 4, 4};
    FillRect(mem, &right, green);
    DeleteObject(green);
    SelectObject(mem, old);
    DeleteDC(mem);

    // Centred in a larger rect; clipped to a smaller one, never left of or above it.
    Clear(RGB(255, 0, 0));
    const RECT large{30, 30, 40, 40};
    DrawBitmap(&large, b, 0, 0);
    EXPECT_EQ(Px(33, 33), RGB(255, 255, 255));
    EXPECT_EQ(Px(35, 33), RGB(0, 255, 0));
    EXPECT_EQ(Px(37, 33), RGB(255, 0, 0));
    const RECT smaller{50, 50, 52, 52};
    DrawBitmap(&smaller, b, 0, 0);
    EXPECT_EQ(Count(RGB(255, 255, 255), RECT{48, 48, 56, 56}), 4);
    EXPECT_EQ(Px(50, 50), RGB(255, 255, 255));
    // Stretched.
    const RECT wide{60, 60, 68, 64};
    DrawBitmap(&wide, b, 0, 1);
    EXPECT_EQ(Count(RGB(0, 255, 0), wide), 16);
    // Transparent: white lets the background through.
    Clear(RGB(255, 0, 0));
    DrawBitmap(&large, b, kDrawTransparent, 0);
    EXPECT_EQ(Px(30, 30), RGB(255, 0, 0));
    EXPECT_EQ(Px(32, 30), RGB(0, 255, 0));
    EXPECT_EQ(Count(RGB(0, 255, 0)), 8);
    DeleteObject(b);
}

}  // namespace
}  // namespace drawtest
