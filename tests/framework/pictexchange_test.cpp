// Pictures moving between places: the picture pane's copy and drag with its
// parcel, the image pane's drag of a copy of its image, image parcels over
// image objects, bitmap data turned into Mac pictures, Mac pictures and colour
// icons read from another program's DIB, and the frames bitmap of a data object.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/dragdrop.h"
#include "framework/exchange/parcelclip.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/image.h"
#include "framework/graphics/imagepane.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pictpane.h"
#include "framework/graphics/purgeableimage.h"
#include "platform/clipboard.h"
#include "platform/dragdrop.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/exchange_parcels.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/pict_fixtures.h"
#include "tests/framework/resfields_fixtures.h"
#include "tests/support/handle_text.h"

using qvtest::HandleBytes;
using qvtest::HandleOf;
using resfieldtest::TwoColourBMP;
using Foreign = fwtest::ForeignData;

namespace {

// A picture whose frame is (top 10, left 20)-(bottom 110, right 220): one
// colour, (0, 128, 0).
std::string OffsetPicture() {
    // The frame starts away from the origin and the image fills it exactly, 220 - 20 by 110 - 10.
    // Code that takes the right and bottom edges for the size would get 220 x 110 instead of 200 x
    // 100.
    picttest::PictWriter w(10, 20, 110, 220, true);
    picttest::IndexedImage image;
    image.width = 200;
    image.height = 100;
    image.destTop = 10;
    image.destLeft = 20;
    image.table = {{0, 128, 0}};
    image.pixels.assign(200 * 100, 0);
    picttest::WriteIndexed(w, image);
    const picttest::Bytes b = w.Finish();
    return std::string(b.begin(), b.end());
}

// The colour at (x, y) of picture data decoded by the reader, as 0xRRGGBB.
uint32_t PictColour(const std::string& pict, int x, int y) {
    CDIBitmap b;
    // A failed read gives a value that no test here expects as a colour, so it shows up as a
    // mismatch.
    if (Pict2Image(reinterpret_cast<const uint8_t*>(pict.data()), uint32_t(pict.size()), &b) != 0) return 0xDEAD;
    return resfieldtest::PixelRGB(b, x, y);
}

// A drop target that keeps the picture and bitmap data dropped on it.
class PictureDropPane : public fwtest::DropPane {
public:
    using DropPane::DropPane;
    // Asks the parcel for both kinds during the drop itself. A kind the parcel refuses leaves its
    // string empty, which the tests read as not offered. The base class must still be called,
    // since the log, the flags and the answer the tests use are kept there.
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override {
        if (action == kDragDrop && parcel) {
            TQHandle h = TQNewHandle(0);
            if (parcel->GetData(0, h, dtMacPICT) == 0) pict = HandleBytes(h);
            if (parcel->GetData(0, h, dtMSWDIB) == 0) bitmap = HandleBytes(h);
            TQDispose(&h);
        }
        return DropPane::DragAction(action, flags, where, parcel);
    }
    std::string pict, bitmap;
};

class PictExchange : public fwtest::FrameworkTest {
protected:
    // OLE has to be initialised before Target can register a window for drops. The parcel count is
    // taken before a test makes any parcel, so that TearDown can compare against it.
    void SetUp() override {
        FrameworkTest::SetUp();
        QvResetClipboard();
        ASSERT_EQ(DoOleInit(), 0);
        clip = new CParcelClipboard;
        gpClipboard = clip;
        parcels = CParcel::LiveCount();
        win = Window("W", RECT{100, 100, 700, 500});
    }
    void TearDown() override {
        QvInputScriptEnd();
        // Only Target registers the window, and the registration must be revoked while the window
        // still exists, so before the base class cleans up.
        if (registered) CallRevokeDragDrop(win->GetWindHnd());
        // The count is compared before the clipboard object is deleted, so its destructor cannot
        // hide a parcel that was left behind.
        EXPECT_EQ(CParcel::LiveCount(), parcels) << "a parcel was left behind";
        delete clip;
        gpClipboard = nullptr;
        QvResetClipboard();
        FrameworkTest::TearDown();
    }
    // A pane of 250 x 150 at the window's left edge showing the given picture. The handle made
    // from the bytes is not kept here; it is left with the pane.
    CPictPane* PicturePane(const std::string& pict) {
        auto* pane = new CPictPane;
        RECT r{0, 0, 250, 150};
        EXPECT_EQ(pane->IPictPane(3, &r, win, win), 0);
        pane->SetPicHdl(HandleOf(pict));
        return pane;
    }
    // The target starts at x = 300, to the right of the source panes, so a drop on it cannot land
    // on the source. It is a child pane, and the window registered for drops is its parent, so a
    // drag reaches the pane by way of that window.
    PictureDropPane* Target() {
        auto* t = new PictureDropPane("T");
        RECT r{300, 10, 500, 210};
        EXPECT_EQ(t->IWin("T", &r, 2, kWFChildPane, win, win), 0);
        win->Show();
        ShowWindow(t->GetWindHnd(), SW_SHOWNA);
        Drain();
        CallRegisterDragDrop(win->GetWindHnd());
        registered = true;
        return t;
    }
    static POINT Screen(CWin* pane, int x, int y) {
        POINT p{x, y};
        ClientToScreen(pane->GetWindHnd(), &p);
        return p;
    }
    // Presses at (x, y) of the source; with `to`, the mouse then moves there
    // and is released.
    static void Press(CWin* source, int x, int y, CWin* to = nullptr) {
        const POINT start = Screen(source, x, y);
        QvInjectMouse(start.x, start.y, QV_MOUSE_LEFT);
        gEvent.where = TQPoint{start.x, start.y};
        // The moves are queued before the caller calls Click, because Click follows the mouse
        // itself and the test has no turn to act until it returns.
        QvInputScriptBegin(1);
        if (to) {
            const POINT over = Screen(to, 40, 40);
            QvInputScriptMouse(200, over.x, over.y, QV_MOUSE_LEFT);
            // One pixel further on, so the target sees a move within itself before the button goes
            // up.
            QvInputScriptMouse(300, over.x, over.y + 1, QV_MOUSE_LEFT);
            QvInputScriptMouse(400, over.x, over.y + 1, 0);
        } else {
            // The button goes up where it went down, so there is no movement that could start a
            // drag.
            QvInputScriptMouse(200, start.x, start.y, 0);
        }
    }

    CParcelClipboard* clip = nullptr;
    fwtest::CRecordingWin* win = nullptr;
    int parcels = 0;
    bool registered = false;
};

}  // namespace

TEST_F(PictExchange, APicturePaneKeepsItsFrameAtTheOriginAndCopiesItsPicture) {
    const std::string pict = OffsetPicture();
    CPictPane* pane = PicturePane(pict);
    RECT doc;
    pane->GetDocBounds(&doc);
    EXPECT_EQ(doc.left, 0);
    EXPECT_EQ(doc.top, 0);
    EXPECT_EQ(doc.right, 200);
    EXPECT_EQ(doc.bottom, 100);

    MakeMenu({5, 19});
    // Both commands start out disabled, so finding them enabled afterwards can only be the work of
    // UpdateMenus.
    gMenuBar->DisableCmd(5);
    gMenuBar->DisableCmd(19);
    pane->UpdateMenus();
    EXPECT_TRUE(gMenuBar->IsEnabled(5) && gMenuBar->IsEnabled(19));

    EXPECT_EQ(pane->DoCommand(19), 1);
    EXPECT_EQ(HandleBytes(pane->GetPicHdl()), pict) << "the pane keeps its own picture";
    CParcel* pasted = clip->GetParcel(dtMSWDIB);
    ASSERT_NE(pasted, nullptr) << "the copy is offered as a bitmap";
    TQHandle bmp = TQNewHandle(0);
    ASSERT_EQ(pasted->GetData(0, bmp, dtMSWDIB), 0);
    pasted->Dispose();
    // The bitmap is turned back into a picture so that the same reader can check its colour. The
    // conversion leaves bmp with the caller, which is why it is disposed of separately.
    TQHandle back = NativeClipboardToMacPict(&bmp);
    TQDispose(&bmp);
    ASSERT_NE(back, 0u);
    EXPECT_EQ(PictColour(HandleBytes(back), 100, 50), 0x008000u);
    TQDispose(&back);

    // Without a picture nothing is enabled and Copy leaves the clipboard alone.
    auto* empty = new CPictPane;
    RECT r{0, 0, 10, 10};
    ASSERT_EQ(empty->IPictPane(4, &r, win, win), 0);
    // The first pane enabled these commands, so they are disabled again to show that an empty pane
    // does not enable them.
    gMenuBar->DisableCmd(5);
    gMenuBar->DisableCmd(19);
    empty->UpdateMenus();
    EXPECT_FALSE(gMenuBar->IsEnabled(5) || gMenuBar->IsEnabled(19));
    // Clears the first pane's copy, which would otherwise still be found below.
    QvResetClipboard();
    // The answer is 1 here too: it says that the command was handled, not that anything was
    // copied.
    EXPECT_EQ(empty->DoCommand(19), 1);
    EXPECT_FALSE(clip->FormatAvailable(dtMSWDIB));
}

TEST_F(PictExchange, ThePicturePaneParcelOffersOnlyThePicture) {
    const std::string pict = OffsetPicture();
    CPictPane* pane = PicturePane(pict);
    CPictPaneParcel parcel(pane);
    TQHandle h = TQNewHandle(0);
    // The bitmap seen on the clipboard in the test above does not come from this parcel, which
    // refuses that kind.
    EXPECT_EQ(parcel.GetData(0, h, dtMSWDIB), kParcelNoSuchKind);
    EXPECT_EQ(parcel.GetData(1, h, dtMacPICT), kParcelNoSuchItem);
    // A zero handle only asks whether the kind is available; no data is delivered.
    EXPECT_EQ(parcel.GetData(0, 0, dtMacPICT), 0);
    ASSERT_EQ(parcel.GetData(0, h, dtMacPICT), 0);
    EXPECT_EQ(HandleBytes(h), pict);
    TQDispose(&h);
    EXPECT_EQ(parcel.GetItemCount(), 1);
    EXPECT_EQ(parcel.GetTypeCount(0), 1);
    tParcelItemInfo info{};
    ASSERT_EQ(parcel.GetItemInfo(0, &info), 0);
    EXPECT_EQ(info.type, dtMacPICT);
    // The item's frame is moved to the origin, so its right and bottom edges are the width and
    // height, not the 220 and 110 stored in the picture.
    EXPECT_EQ(info.frame.right, 200);
    EXPECT_EQ(info.frame.bottom, 100);
    EXPECT_EQ(parcel.GetItemInfo(1, &info), kParcelNoSuchItem);
}

TEST_F(PictExchange, APicturePaneIsDraggedOutOnlyWhenTheMouseMoves) {
    CPictPane* pane = PicturePane(OffsetPicture());
    PictureDropPane* target = Target();
    target->answer = kDragResultCopy;

    Press(pane, 20, 20);
    pane->Click(TQPoint{20, 20});
    EXPECT_TRUE(target->log.empty()) << "a click without a drag starts none";
    // The first script has to end before Press begins another for the drag.
    QvInputScriptEnd();

    Press(pane, 20, 20, target);
    pane->Click(TQPoint{20, 20});
    ASSERT_FALSE(target->log.empty());
    // True when the last entry of the log starts with "drop".
    EXPECT_EQ(target->log.back().rfind("drop", 0), 0u);
    EXPECT_EQ(target->pict, OffsetPicture());
    EXPECT_TRUE(target->bitmap.empty()) << "the picture pane's parcel offers no bitmap";
    // Of the low three bits of the flags only the copy bit may be set, so neither of the other two
    // is offered along with it.
    EXPECT_EQ(target->lastFlags & 7, kDragCopy) << "copy only";
}

TEST_F(PictExchange, AnImagePaneDragsACopyOfItsImageAsABitmap) {
    const std::string bmp = TwoColourBMP(8, 4);
    auto* pane = new CImagePane;
    RECT r{0, 0, 100, 80};
    ASSERT_EQ(pane->IPane(4, &r, win, win), 0);
    ASSERT_EQ(pane->SetImage(bmp.data(), long(bmp.size()), FourCC('B', 'M', 'P', 'f'), nullptr), 0);
    PictureDropPane* target = Target();
    target->answer = kDragResultCopy;
    ASSERT_EQ(pane->GetImage()->CreateImage(), 0);  // decoded, as when drawn
    Press(pane, 2, 2, target);
    pane->Click(TQPoint{2, 2});
    ASSERT_FALSE(target->bitmap.empty());
    TQHandle h = HandleOf(target->bitmap);
    // The dropped bitmap arrives without a file header, and the BMP reader called next needs one.
    // The last argument 1 puts it in front; 0, used further down, takes it off.
    GenerateOrStripPlatformNativeImageHeader(h, dtMSWDIB, 1);
    CDIBitmap read;
    ASSERT_EQ(TQGraphicsConvert(h, kTQGraphicsBMP, &read), 0);
    TQDispose(&h);
    // The test bitmap is red on the left and blue on the right, so a mirrored image or swapped red
    // and blue would fail here.
    EXPECT_EQ(resfieldtest::PixelRGB(read, 7, 0), 0x0000FFu);
    EXPECT_EQ(resfieldtest::PixelRGB(read, 0, 0), 0xFF0000u);
    // The pane's own image lives on after the parcel is gone.
    ASSERT_NE(pane->GetImage()->GetImage(), nullptr);
    RECT bounds;
    pane->GetImage()->GetBounds(&bounds);
    EXPECT_EQ(bounds.right, 8);
}

TEST_F(PictExchange, AnImageParcelOverAnImageObjectRendersItAsABitmapFile) {
    CMSWDIBImage* image = new CMSWDIBImage;
    TQHandle bmp = HandleOf(TwoColourBMP(6, 3));
    ASSERT_EQ(image->ISetMSWDIB(bmp), 0);
    TQDispose(&bmp);
    CImageParcel parcel(image);
    EXPECT_EQ(parcel.GetItemCount(), 1);
    EXPECT_EQ(parcel.GetTypeCount(0), 1);
    tParcelItemInfo info{};
    ASSERT_EQ(parcel.GetItemTypeInfo(0, 0, &info), 0);
    EXPECT_EQ(info.type, dtMSWDIB);
    EXPECT_EQ(std::make_pair(info.frame.right, info.frame.bottom), std::make_pair(LONG(6), LONG(3)));
    TQHandle h = TQNewHandle(0);
    EXPECT_EQ(parcel.GetData(0, 0, dtMSWDIB), 0);
    EXPECT_EQ(parcel.GetData(0, h, dtMacPICT), kParcelNoSuchKind);
    EXPECT_EQ(parcel.GetData(1, h, dtMSWDIB), kParcelNoSuchItem);
    ASSERT_EQ(parcel.GetData(0, h, dtMSWDIB), 0);
    const std::string file = HandleBytes(h);
    TQDispose(&h);
    // 54 bytes are the 14-byte file header and the 40-byte info header; anything beyond them is
    // colour table or pixels.
    ASSERT_GT(file.size(), 54u);
    EXPECT_EQ(file.substr(0, 2), "BM");

    // The cast selects the constructor that takes an image. Such a parcel has no items, yet a
    // request for item 0 answers kParcelNoMemory and not kParcelNoSuchItem.
    CImageParcel none(static_cast<CImage*>(nullptr));
    EXPECT_EQ(none.GetItemCount(), 0);
    EXPECT_EQ(none.GetData(0, 0, dtMSWDIB), kParcelNoMemory);

    // PICT data answers a test for a bitmap, not for PNG.
    TQHandle pict = HandleOf(OffsetPicture());
    CImageParcel ofPict(&pict, dtMacPICT);
    // The parcel has taken the picture over and cleared the caller's handle.
    EXPECT_EQ(pict, 0u);
    EXPECT_EQ(ofPict.GetData(0, 0, dtMSWDIB), 0);
    EXPECT_EQ(ofPict.GetData(0, 0, dtPNG), kParcelNoSuchKind);
    EXPECT_EQ(ofPict.GetData(1, 0, dtMSWDIB), kParcelNoSuchItem);
}

TEST_F(PictExchange, BitmapDataBecomesAPictureOfTheSamePixels) {
    const std::string bmp = TwoColourBMP(10, 6);
    TQHandle h = HandleOf(bmp);
    TQHandle pict = NativeClipboardToMacPict(&h);
    EXPECT_EQ(HandleBytes(h), bmp) << "the bitmap stays the caller's";
    ASSERT_NE(pict, 0u);
    const std::string p = HandleBytes(pict);
    EXPECT_EQ(PictColour(p, 0, 0), 0xFF0000u);
    EXPECT_EQ(PictColour(p, 9, 5), 0x0000FFu);
    TQDispose(&pict);
    // The same without the file header, as the clipboard holds it.
    GenerateOrStripPlatformNativeImageHeader(h, dtMSWDIB, 0);
    pict = NativeClipboardToMacPict(&h);
    ASSERT_NE(pict, 0u);
    EXPECT_EQ(HandleBytes(pict), p);
    TQDispose(&pict);
    TQDispose(&h);

    // The right two letters at the start are not enough to pass as a bitmap.
    TQHandle junk = HandleOf("BM not a bitmap at all");
    EXPECT_EQ(NativeClipboardToMacPict(&junk), 0u);
    TQDispose(&junk);
    TQHandle zero = 0;
    EXPECT_EQ(NativeClipboardToMacPict(&zero), 0u);
    EXPECT_EQ(NativeClipboardToMacPict(nullptr), 0u);
}

TEST_F(PictExchange, AnotherProgramsDIBIsReadAsAPictureOrAColourIcon) {
    TQHandle dib = HandleOf(TwoColourBMP(8, 8));
    // CF_DIB data begins with the info header, so the file header is taken off before the block is
    // offered.
    GenerateOrStripPlatformNativeImageHeader(dib, dtMSWDIB, 0);
    Foreign other;
    other.blocks[CF_DIB] = HandleBytes(dib);
    TQDispose(&dib);
    COleSrcParcel parcel(&other);
    EXPECT_EQ(parcel.GetData(0, 0, dtMacPICT), 0);
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(parcel.GetData(0, h, dtMacPICT), 0);
    const std::string pict = HandleBytes(h);
    EXPECT_EQ(PictColour(pict, 0, 0), 0xFF0000u);
    EXPECT_EQ(PictColour(pict, 7, 7), 0x0000FFu);

    // The same handle is used again, so the icon has to replace the picture data in it and not
    // follow it.
    ASSERT_EQ(parcel.GetData(0, h, dtMacCICN), 0);
    const std::string icon = HandleBytes(h);
    CDIBitmap read;
    ASSERT_EQ(Cicn2Image(reinterpret_cast<const uint8_t*>(icon.data()), icon.size(), &read), 0);
    EXPECT_EQ(resfieldtest::PixelRGB(read, 0, 0), 0xFF0000u);
    EXPECT_EQ(resfieldtest::PixelRGB(read, 7, 0), 0x0000FFu);

    // A block that is no bitmap gives nothing.
    Foreign broken;
    // Read as an info header, the block would claim a size of 0x7F7F7F7F in its first four bytes,
    // far more than the 12 bytes present.
    broken.blocks[CF_DIB] = std::string(12, '\x7F');
    COleSrcParcel bad(&broken);
    EXPECT_EQ(bad.GetData(0, h, dtMacPICT), kParcelNoSuchKind);
    EXPECT_EQ(bad.GetData(0, h, dtMacCICN), kParcelNoSuchKind);
    TQDispose(&h);
}

TEST_F(PictExchange, ABitmapOfTheItemFramesIsOfferedAsAGdiObject) {
    auto* p = new fwtest::TableParcel;
    p->items = {{{dtPCText, "x"}}, {{dtPCText, "y"}}};
    p->frames = {RECT{0, 0, 20, 10}, RECT{4, 4, 8, 8}};
    CParcel* parcel = p;
    // Nothing here disposes of the parcel. The data object takes it over and has to free it on its
    // last Release, or the count in TearDown fails.
    auto* data = new CDataObject(&parcel);
    FORMATETC fe{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&fe, &m), S_OK);
    ASSERT_EQ(m.tymed, DWORD(TYMED_GDI));
    HBITMAP bitmap = static_cast<HBITMAP>(m.hBitmap);
    BITMAP bm{};
    ASSERT_NE(GetObjectA(bitmap, sizeof bm, &bm), 0);
    // The bitmap spans both frames: (4, 4)-(8, 8) lies inside (0, 0)-(20, 10), so the size is 20 x
    // 10.
    EXPECT_EQ(std::make_pair(bm.bmWidth, bm.bmHeight), std::make_pair(LONG(20), LONG(10)));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0, 0, 0)) << "the frame of item 0";
    EXPECT_EQ(GetPixel(dc, 4, 4), RGB(0, 0, 0)) << "the frame of item 1";
    // (2, 2) is inside the frame of item 0 but not on its edge, so white there shows that frames
    // are drawn as outlines and not filled.
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255)) << "white elsewhere";
    // ReleaseStgMedium deletes the bitmap, so it must be out of the device context by then.
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseStgMedium(&m);
    // An item without a frame gives no bitmap.
    auto* q = new fwtest::TableParcel;
    q->items = {{{dtPCText, "x"}}};
    CParcel* noFrame = q;
    auto* empty = new CDataObject(&noFrame);
    EXPECT_EQ(empty->GetData(&fe, &m), DV_E_FORMATETC);
    empty->Release();
    data->Release();
}
