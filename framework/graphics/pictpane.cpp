// Picture panes and pictures rendered into bitmaps.
#include "framework/graphics/pictpane.h"

#include <cstring>
#include <string>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/parcelclip.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/pictimage.h"
#include "framework/windows/commands.h"
#include "framework/windows/wind.h"
#include "platform/winuser.h"
#include "tqfile/cfile.h"
#include "tqfile/replacefile.h"

namespace {

// Shows a picture in a pane and lets it be copied, dragged out or saved. The pane can hold raw
// PICT data, a CPicture already rendered into a bitmap, or both; drawing prefers the CPicture,
// while Copy, Save As and dragging use only the PICT data. CPicture renders once through a memory
// context and afterwards just copies its bitmap to gDC. A drag wraps the pane in a
// CPictPaneParcel, which reads the pane's handle when the data is asked for.
constexpr TQOSType kPICT = FourCC('P', 'I', 'C', 'T');
constexpr TQOSType kCreator = FourCC('t', 't', 'x', 't');
constexpr long kDragCopyOnly = 2;
constexpr int16_t kNoMemory = 6001;
constexpr unsigned short kSaveDialogFlags = 5;
constexpr int kErrFileExists = 4106;
constexpr size_t kPictFileHeader = 512;

// Keeps the size and drops the position: left 10, top 20, right 110, bottom 70 becomes 0, 0, 100,
// 50.
RECT AtOrigin(const RECT& r) { return RECT{0, 0, r.right - r.left, r.bottom - r.top}; }

}  // namespace

// ---- CPicture ----

CPicture::~CPicture() {
    if (mBitmap) DeleteObject(mBitmap);
    mBitmap = nullptr;
}

int16_t CPicture::IPictFromMacPicture(TQHandle picture) {
    if (mBitmap) DeleteObject(mBitmap);
    mBitmap = nullptr;
    // The screen context is borrowed only when no drawing context is current, and only a borrowed
    // one is released at the end.
    HDC screen = gDC ? nullptr : GetDC(nullptr);
    HDC reference = gDC ? gDC : screen;
    RECT frame;
    // The answer is not needed: on failure the frame is zero, no bitmap is made and the result
    // stays 255.
    GetPicFrame(picture, &frame);
    mFrame = AtOrigin(frame);
    int16_t result = kNoMemory;
    if (HDC memory = CreateCompatibleDC(reference)) {
        // From here 255 stands for every failure before DrawPICT runs; its own code then replaces
        // it.
        result = 255;
        int32_t width = 0, height = 0;
        HBITMAP bitmap = PictBitmapSize(frame, &width, &height)
                             ? CreateCompatibleBitmap(reference, width, height)
                             : nullptr;
        if (bitmap) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            PatBlt(memory, 0, 0, mFrame.right, mFrame.bottom, WHITENESS);
            HPALETTE oldPalette = ghPalette ? SelectPalette(memory, ghPalette, TRUE) : nullptr;
            uint8_t state = 0;
            const auto* data = static_cast<const uint8_t*>(TQLock(picture, &state));
            if (data) {
                result = int16_t(DrawPICT(memory, data, TQGetHandleSize(picture), &mFrame, &mFrame, false));
                TQUnLock(picture, state);
            }
            if (oldPalette) SelectPalette(memory, oldPalette, TRUE);
            // The bitmap must leave the memory context before it is kept or deleted, since GDI
            // does not delete a selected bitmap and a bitmap can be selected into only one context
            // at a time.
            SelectObject(memory, old);
            // Only code 0 keeps the bitmap. After any other, mBitmap stays null and Draw does
            // nothing, though mFrame already has the new size.
            if (result == 0) mBitmap = bitmap;
            else DeleteObject(bitmap);
        }
        DeleteDC(memory);
    }
    if (screen) ReleaseDC(nullptr, screen);
    return result;
}

int16_t CPicture::IPictFromResource(int16_t id) {
    return int16_t(WithPictResource(id, nullptr, [this](TQHandle picture) { return IPictFromMacPicture(picture); }));
}

int16_t CPicture::IPictFromResourceByName(ConstStringPtr name) {
    if (!name) return -1;
    return int16_t(WithPictResource(0, name, [this](TQHandle picture) { return IPictFromMacPicture(picture); }));
}

int CPicture::ResourcePictureExists(int16_t id) {
    if (!gpResFile) return 0;
    // A resource of size 0 still counts as existing; only a negative size means there is none.
    return gpResFile->GetResourceSize(kPICT, id) >= 0;
}

void CPicture::Draw(const RECT* r) {
    // Without a bitmap nothing is drawn.
    if (!r || !gDC || !mBitmap) return;
    HDC memory = CreateCompatibleDC(gDC);
    if (!memory) return;
    HGDIOBJ old = SelectObject(memory, mBitmap);
    // Selecting fails when the bitmap's colour format does not suit the context, as when gDC
    // differs from the device it was rendered for. A context compatible with the screen is then
    // tried.
    if (!old) {
        DeleteDC(memory);
        memory = CreateCompatibleDC(nullptr);
        if (!memory) return;
        old = SelectObject(memory, mBitmap);
    }
    HPALETTE oldPalette = ghPalette ? SelectPalette(memory, ghPalette, TRUE) : nullptr;
    // Only the left and top of r matter; the bitmap is copied unscaled, so a smaller r does not
    // clip it.
    BitBlt(gDC, r->left, r->top, mFrame.right, mFrame.bottom, memory, 0, 0, SRCCOPY);
    if (oldPalette) SelectPalette(memory, oldPalette, TRUE);
    SelectObject(memory, old);
    DeleteDC(memory);
}

// ---- CPictPane ----

CPictPane::~CPictPane() {
    TQDispose(&mPict);
    if (mPicture) mPicture->Dispose();
    mPicture = nullptr;
}

int CPictPane::IPictPane(int id, RECT* bounds, CView* parent, CCommandHandler* boss) {
    const int result = IPane(id, bounds, parent, boss);
    // Until a picture is set, the frame is the pane's own rectangle.
    mFrame = mPaneRect;
    return result;
}

void CPictPane::SetPicHdl(TQHandle picture) {
    // Passing the handle the pane already holds must not free it, as it is stored again on the
    // next line.
    if (picture != mPict) TQDispose(&mPict);
    mPict = picture;
    RECT frame;
    // For a null handle the frame comes back empty, so SetPicHdl(0) clears the pane's data and its
    // size.
    GetPicFrame(picture, &frame);
    mFrame = AtOrigin(frame);
    Inval();
    AdjustBounds();
}

void CPictPane::SetPicture(CPicture* picture) {
    // The pane owns the CPicture: the old one is disposed of unless the same object is set again.
    if (mPicture && mPicture != picture) mPicture->Dispose();
    mPicture = picture;
    RECT bounds{0, 0, 0, 0};
    if (picture) picture->GetBounds(&bounds);
    mFrame = AtOrigin(bounds);
    Inval();
    AdjustBounds();
}

void CPictPane::UpdateMenus() {
    if (mPict && gMenuBar) {
        gMenuBar->EnableCmd(kCmdCopy);
        gMenuBar->EnableCmd(kCmdSaveAs);
    }
    CPane::UpdateMenus();
}

long CPictPane::DoCommand(long cmd) {
    if (cmd == kCmdSaveAs) {
        SavePicture();  // errors are not reported
        return 1;
    }
    if (cmd != kCmdCopy) return CPane::DoCommand(cmd);
    if (mPict && gpClipboard) {
        // The parcel gets a duplicate, so the clipboard's data does not depend on the pane's
        // handle, which the next SetPicHdl may free.
        TQHandle copy = TQCopyHandle(mPict);
        if (copy) {
            CParcel* parcel = new CImageParcel(&copy, dtMacPICT);
            gpClipboard->SetParcel(&parcel);  // a parcel the clipboard refused is gone
            TQDispose(&copy);
        }
    }
    return 1;
}

void CPictPane::Click(TQPoint) {
    if (!TQMouseMoved()) return;
    CParcel* parcel = new CPictPaneParcel(this);
    DoDrag(&parcel, kDragCopyOnly);
    // DoDrag receives the pointer's address and can clear it; the parcel is disposed of here only
    // if the pointer is still set.
    if (parcel) parcel->Dispose();
}

// ---- CPictPaneParcel ----

int CPictPaneParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (type != dtMacPICT) return kParcelNoSuchKind;
    if (!handle) return 0;
    TQHandle pict = mPane ? mPane->GetPicHdl() : 0;
    if (!pict) return kParcelNoSuchKind;
    uint8_t state = 0;
    const void* bytes = TQLock(pict, &state);
    if (!bytes) return kParcelNoMemory;
    // The source must stay locked while its bytes are copied into the receiver's handle.
    const int rc = TQPtrToXHandle(bytes, handle, TQGetHandleSize(pict));
    TQUnLock(pict, state);
    return rc;
}

int CPictPaneParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (item != 0) return kParcelNoSuchItem;
    if (info) {
        *info = tParcelItemInfo{};
        if (mPane) mPane->GetDocBounds(&info->frame);
        info->type = dtMacPICT;
    }
    return 0;
}

int CPictPane::SavePicture() {
    if (!mPict) return -1;
    CFile* file = NewDiskFile();
    if (!file) return kNoMemory;
    // The steps run in a lambda so that each early return still reaches the Dispose of the file
    // below.
    int error = [&]() -> int {
        if (int e = file->IHomeRelative()) return e;
        // The window title may come from the server: it is made one valid
        // file-name component.
        unsigned char title[256] = {0};
        if (CWind* wind = GetWind()) wind->GetTitle(title);
        // An empty title, or a pane without a window, leaves the first byte 0 and the dialog opens
        // without a proposed name.
        if (title[0]) file->ILastComponent(title, 1);
        if (int e = file->IByDialog(0, pickSave, kSaveDialogFlags, nullptr)) return e;
        tGenericFileInfo info{};
        info.type = kPICT;
        info.creator = kCreator;
        uint8_t state = 0;
        const void* data = TQLock(mPict, &state);
        if (!data) return -1;
        // The file is the empty header and the picture; one already there is
        // replaced only once the new one is written.
        const size_t length = TQGetHandleSize(mPict);
        std::string bytes(kPictFileHeader, '\0');
        // The bytes are copied before the unlock, so the write does not depend on the handle
        // staying locked. A 1000-byte picture makes a file of 1512 bytes.
        bytes.append(static_cast<const char*>(data), length);
        TQUnLock(mPict, state);
        return TQReplaceFileData(file, bytes.data(), bytes.size(), &info);
    }();
    file->Dispose();
    return error;
}

void CPictPane::Draw(RECT* area) {
    if (mPicture) {
        mPicture->Draw(&mFrame);
    } else if (mPict) {
        DrawMacPicture(mPict, &mFrame, area, false);
    }
}
