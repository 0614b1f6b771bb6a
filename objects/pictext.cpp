/*
 * Provides two built-in picture viewers, for PICT and PNG, that a host drives through selectors in
 * a parameter block. Each entry function answers the description, creation and matching requests
 * itself and leaves the rest to CCXInternalViewer::CXMain, which finds the viewer again through
 * instData. The picture arrives in parts that are collected in fData; the end of the data sets
 * fAllIn and lets the subclass check what came. Bounds and drawing wait for that flag. Drawing
 * reads fData afresh each time, and saving writes the same bytes back out.
 */
#include "objects/pictext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "client/localprefs.h"
#include "editor/filechoice.h"
#include "foundation/dialogs.h"
#include "foundation/tqtypes.h"
#include "framework/windows/commands.h"
#include "tqfile/cfile.h"
#include "tqfile/replacefile.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pngcodec.h"

namespace {

constexpr uint32_t kPictType = FourCC('P', 'I', 'C', 'T');
constexpr uint32_t kPngType = FourCC('P', 'N', 'G', 'f');
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr int32_t kPictScore = 50;
// One more than the PICT score: data typed PICT that begins with the PNG signature scores 50 with
// one entry and 51 with the other.
constexpr int32_t kPngScore = 51;
// The save dialog's flags: a new file in a folder that exists.
constexpr unsigned short kSaveDialogFlags = 5;
// Pascal strings: the first byte is the length, 20 here and 19 below, and has to change with the
// text. A name starting with a digit or a letter from A to F would be swallowed by the hex escape.
constexpr unsigned char kPictName[] = "\x14Internal PICT Viewer";
constexpr unsigned char kPngName[] = "\x13Internal PNG Viewer";

void FillDescriptor(tCXParamBlock* block, uint32_t fileType, const unsigned char* name, const uint8_t* pattern,
                    int32_t patternLength) {
    tCXDescriptor& d = block->f.init;
    d.version = kCXNewestVersion;
    d.paneFlag = 0;
    d.kind = kCXKindViewer;
    d.chatCode = 0;
    d.patternLength = patternLength;
    // Only the pointers to the pattern and the name are stored, so both must outlive the call; the
    // callers pass constants of this file.
    d.pattern = pattern;
    d.wanted = patternLength;
    d.fileType = fileType;
    d.menuName = name;
    std::memset(d.matchState, 0, sizeof d.matchState);
    d.flags = 0;
    block->result = 0;
}

CCXInternalViewer* ViewerOf(const tCXParamBlock* block) {
    // NewViewer stores the address of the derived object, and it is read back here as the base
    // class. That holds only while CCXInternalViewer sits at the very start of each viewer. An
    // instData of 0 gives a null viewer.
    return reinterpret_cast<CCXInternalViewer*>(static_cast<uintptr_t>(block->instData));
}

// The decoded PNG picture; 0, or the image layer's code.
int DecodePng(const std::vector<uint8_t>& data, CDIBitmap* bitmap) {
    if (data.empty()) return kTQErrGraphicsMalformed;
    return PNG2Image(data.data(), static_cast<uint32_t>(data.size()), bitmap);
}

// A viewer object of the class as the new instance's data; 5000 without memory.
template <class Viewer>
void NewViewer(tCXParamBlock* block) {
    // The non-throwing form turns a lack of memory into a null pointer, which is reported through
    // result and leaves instData at 0.
    auto* viewer = new (std::nothrow) Viewer;
    block->instData = reinterpret_cast<uintptr_t>(viewer);
    block->result = viewer ? 0 : kCXErrMemory;
}

}  // namespace

// ---------------------------------------------------------------------------
// The entries.

void CXPictMain(tCXParamBlock* block) {
    switch (block->selector) {
        case kCXInit:
            FillDescriptor(block, kPictType, kPictName, nullptr, 0);
            return;
        case kCXNewInstance:
            NewViewer<CCXPictViewer>(block);
            return;
        case kCXMatchData:
            // PICT is recognised by its file type alone; the data are not looked at.
            block->f.match.score = block->f.match.fileType == kPictType ? kPictScore : 0;
            block->result = 0;
            return;
        default:
            CCXInternalViewer::CXMain(block);
    }
}

void CXPNGMain(tCXParamBlock* block) {
    switch (block->selector) {
        case kCXInit:
            FillDescriptor(block, kPngType, kPngName, kPngSignature, sizeof kPngSignature);
            return;
        case kCXNewInstance:
            NewViewer<CCXPNGViewer>(block);
            return;
        case kCXMatchData: {
            const tCXMatch& m = block->f.match;
            // Either the type or the signature is enough, so a PNG with a wrong or missing type is
            // still recognised. Fewer than 8 bytes are not compared, which keeps memcmp within the
            // data.
            const bool signature =
                m.data && m.count >= 8 && std::memcmp(m.data, kPngSignature, sizeof kPngSignature) == 0;
            block->f.match.score = (m.fileType == kPngType || signature) ? kPngScore : 0;
            block->result = 0;
            return;
        }
        default:
            CCXInternalViewer::CXMain(block);
    }
}

void CCXInternalViewer::CXMain(tCXParamBlock* block) {
    CCXInternalViewer* viewer = ViewerOf(block);
    // Success is the preset answer: closing, drawing too early and calls without a viewer all end
    // with 0 unless a branch below says otherwise.
    block->result = 0;
    switch (block->selector) {
        case kCXClose:
            return;
        case kCXDisposeInstance:
            delete viewer;
            // Cleared so that a later call with this block finds no viewer instead of a deleted
            // one.
            block->instData = 0;
            return;
        case kCXDataPartSel:
            if (viewer) block->result = viewer->DoCXHandlePart(block->f.part);
            return;
        case kCXDrawSel:
            // Nothing is drawn before all data is in.
            if (viewer && viewer->AllIn()) block->result = viewer->DoCXDraw(block);
            return;
        case kCXGetBounds:
            // Unlike drawing, which silently does nothing, a question for the size before the end
            // of the data is answered with an error, since there is no size to give yet.
            if (viewer) block->result = viewer->AllIn() ? viewer->DoCXGetBounds(block) : kCXErrNeedMoreData;
            return;
        case kCXCommandSel:
            if (viewer) block->result = viewer->DoCXCommand(block->f.command.command);
            return;
        default:
            block->result = kCXErrNotImplemented;
    }
}

// ---------------------------------------------------------------------------
// Collecting.

int32_t CCXInternalViewer::DoCXHandlePart(const tCXDataPart& part) {
    switch (part.type) {
        case kCXDataFork: {
            if (part.length <= 0 || !part.bytes) return 0;
            // A new stream after a complete one replaces the picture.
            if (fAllIn) Reset();
            const size_t needed = fData.size() + static_cast<size_t>(part.length);
            if (needed > fData.capacity()) {
                try {
                    // Reserving kGrowStep beyond the need spares a reallocation for every small
                    // part. Memory runs out here, if at all, where it becomes an error code; the
                    // append that follows fits into the reserved space and does not have to grow.
                    fData.reserve(needed + kGrowStep);
                } catch (const std::bad_alloc&) {
                    return kCXErrMemory;
                }
            }
            WriteDataIntoHandle(part.bytes, part.length);
            return 0;
        }
        case kCXResourceFork:
            return 0;
        case kCXEndOfData:
            // The flag is set before the check and stays set when the check fails, so the next
            // part with bytes starts a new picture in either case.
            fAllIn = 1;
            fData.shrink_to_fit();
            return AllDataNowIn();
        default:
            return kCXErrSomeData;
    }
}

// ---------------------------------------------------------------------------
// Saving.

int32_t CCXInternalViewer::DoCXCommand(int32_t command) {
    if (command != kCmdSaveAs && command != kCmdSave) return kCXErrNotImplemented;
    // A save that fails is told; the host hears 0 either way.
    if (const int e = DoSave(); e != 0 && e != kFileCanceled) ErrorDialog(e, nullptr);
    return 0;
}

int CCXInternalViewer::WriteHeader(std::vector<uint8_t>*, int32_t* written) {
    *written = 0;
    return 0;
}

// Puts back as many bytes as WriteDataIntoHandle drops from an incoming stream, so a saved file
// that is opened again yields the same picture data.
int CCXPictViewer::WriteHeader(std::vector<uint8_t>* out, int32_t* written) {
    // A PICT file starts with a header of zeros before the picture.
    out->insert(out->end(), static_cast<size_t>(kFileHeader), 0);
    *written = kFileHeader;
    return 0;
}

int CCXInternalViewer::DoSave() {
    CFile* file = NewDiskFile();
    if (!file) return kCXErrMemory;
    // The steps run in a lambda so that every early return still reaches the Dispose below.
    const int error = [&]() -> int {
        // The download folder when one is set, else the home folder.
        const std::string name = fFileType == kPngType ? "Picture.png" : "Picture.pict";
        const std::string folder = gDownloadFolder;
        // The home folder also serves when the path in the download folder is not accepted. A
        // folder of D:\In would suggest D:\In\Picture.png for a PNG.
        if (folder.empty() || file->IByPath((folder + "\\" + name).c_str()) != 0) {
            if (int e = file->IHomeRelative()) return e;
            file->ILastComponent(name.c_str(), 1);
        }
        if (int e = ChooseFileToWrite(file, kSaveDialogFlags, kSaveFilePathList)) return e;
        // The whole file is written beside the chosen one and renamed over it:
        // a save that fails leaves the file that was there.
        std::vector<uint8_t> bytes;
        int32_t header = 0;
        try {
            // The header has to go in first, because the collected data are appended behind it.
            if (int e = WriteHeader(&bytes, &header)) return e;
            bytes.insert(bytes.end(), fData.begin(), fData.end());
        } catch (const std::bad_alloc&) {
            return kCXErrMemory;
        }
        tGenericFileInfo info{};
        info.type = fFileType;
        info.creator = kCreator;
        return TQReplaceFileData(file, bytes.data(), bytes.size(), &info);
    }();
    file->Dispose();
    return error;
}

void CCXInternalViewer::WriteDataIntoHandle(const uint8_t* bytes, int32_t length) {
    fData.insert(fData.end(), bytes, bytes + length);
}

void CCXInternalViewer::Reset() {
    fAllIn = 0;
    fData.clear();
}

// ---------------------------------------------------------------------------
// PNG.

CCXPNGViewer::CCXPNGViewer() : CCXInternalViewer(kPngType) {}

void CCXPNGViewer::Reset() {
    // The old size goes with the old data, so it cannot be reported for the picture that follows.
    fWidth = fHeight = 0;
    CCXInternalViewer::Reset();
}

// Decodes the whole picture once, both to prove that it can be read and to learn its size. The
// bitmap is then let go and only width and height are kept. When decoding fails, the size fields
// are not touched.
int32_t CCXPNGViewer::AllDataNowIn() {
    CDIBitmap bitmap;
    const int e = DecodePng(fData, &bitmap);
    if (e == kTQErrGraphicsMemory) return kCXErrMemory;
    if (e) return kCXErrSomeData;
    fWidth = bitmap.GetWidth();
    fHeight = bitmap.GetHeight();
    return 0;
}

int32_t CCXPNGViewer::DoCXGetBounds(tCXParamBlock* block) {
    block->f.bounds.width = static_cast<int16_t>(fWidth);
    block->f.bounds.height = static_cast<int16_t>(fHeight);
    return 0;
}

// Decodes again for every draw, which costs time but keeps no bitmap between draws. Only the left
// and top of the destination are handed on, and the update rectangle is not used.
int32_t CCXPNGViewer::DoCXDraw(tCXParamBlock* block) {
    CDIBitmap bitmap;
    const int e = DecodePng(fData, &bitmap);
    if (e == kTQErrGraphicsMemory) return kCXErrMemory;
    if (e) return kCXErrBadData;
    auto* dc = static_cast<HDC>(block->f.draw.dc);
    if (!BlitToDC(dc, block->f.draw.dest[0], block->f.draw.dest[1], &bitmap)) return kCXErrMemory;
    return 0;
}

// ---------------------------------------------------------------------------
// PICT.

CCXPictViewer::CCXPictViewer() : CCXInternalViewer(kPictType) {}

void CCXPictViewer::WriteDataIntoHandle(const uint8_t* bytes, int32_t length) {
    // The file header is dropped, however the stream is cut into parts.
    const int32_t skip = std::min(length, kFileHeader - fSkipped);
    // The count carries over from part to part. With a header of 512 bytes, for example, parts of
    // 300 and 400 would lose 300 and 212 bytes, and the last 188 would be stored.
    fSkipped += skip;
    CCXInternalViewer::WriteDataIntoHandle(bytes + skip, length - skip);
}

void CCXPictViewer::Reset() {
    // Without this a second stream would keep its file header, and the picture would no longer
    // start at the first byte of fData.
    fSkipped = 0;
    CCXInternalViewer::Reset();
}

// Only checks the data. No size is kept as it is for PNG; bounds and drawing each read the frame
// from the data again.
int32_t CCXPictViewer::AllDataNowIn() {
    return CPictImage::IsDataAMacPict(fData.data(), fData.size()) ? 0 : kCXErrSomeData;
}

int32_t CCXPictViewer::DoCXGetBounds(tCXParamBlock* block) {
    RECT frame{};
    if (!CPictImage::GetMacPictFrameFromData(fData.data(), fData.size(), &frame)) return kCXErrNeedMoreData;
    block->f.bounds.width = static_cast<int16_t>(frame.right - frame.left);
    block->f.bounds.height = static_cast<int16_t>(frame.bottom - frame.top);
    return 0;
}

int32_t CCXPictViewer::DoCXDraw(tCXParamBlock* block) {
    RECT frame{};
    if (!CPictImage::GetMacPictFrameFromData(fData.data(), fData.size(), &frame)) return kCXErrBadData;
    const int32_t* d = block->f.draw.dest;
    const int32_t* u = block->f.draw.update;
    RECT dest{d[0], d[1], d[2], d[3]};
    // Pictures are never enlarged.
    dest.right = std::min<LONG>(dest.right, dest.left + (frame.right - frame.left));
    // For a frame of 200 by 100 and a destination of 300 by 80 at the origin, the right edge comes
    // in to 200 and the bottom stays at 80.
    dest.bottom = std::min<LONG>(dest.bottom, dest.top + (frame.bottom - frame.top));
    const RECT clip{u[0], u[1], u[2], u[3]};
    auto* dc = static_cast<HDC>(block->f.draw.dc);
    return DrawPICT(dc, fData.data(), fData.size(), &dest, &clip, false) == 0 ? 0 : kCXErrBadData;
}
