/*
 * Chooses and sets up the viewer for a downloaded file. RegisterObjectViewers must run before the
 * client core can reach these viewers through its hook.
 */
#include "objects/viewerregistry.h"

#include "client/transferhooks.h"
#include "objects/imageviewer.h"
#include "objects/pictureviewer.h"
#include "objects/tableviewer.h"
#include "objects/textviewer.h"

namespace {

constexpr TQOSType kTypePICT = FourCC('P', 'I', 'C', 'T');
constexpr TQOSType kTypeTEXT = FourCC('T', 'E', 'X', 'T');
constexpr TQOSType kTypeSound = FourCC('s', 'f', 'i', 'l');

CQVServObject* MakeDownloadViewer(CQVConnObject* conn, const tGenericFileInfo& info, int shift, uint16_t kind,
                                  int16_t id, int32_t openedByOpen, int32_t* error) {
    *error = 0;
    CViewer* viewer = ChooseViewer(conn, info, shift);
    if (!viewer) return nullptr;
    if (int e = viewer->IViewer(kind, id, &info, nullptr)) {
        *error = e;
        // IViewer failed, so the viewer is deleted here: the caller gets null with the error code.
        // Null with error 0 means that no viewer fits.
        delete viewer;
        return nullptr;
    }
    viewer->SetOpenedByOpen(openedByOpen);
    return viewer;
}

}  // namespace

CViewer* ChooseViewer(CQVConnObject* conn, const tGenericFileInfo& info, int shift) {
    // Asked before the type switch, so a file the image viewer accepts goes there even if its type
    // is 'TEXT'.
    if (CImageViewer* image = NewImageViewer(info, conn)) return image;
    switch (info.type) {
        case kTypePICT: return new CPictViewer(conn);
        case kTypeTEXT:
            if (shift) return new CTableViewer(conn);
            return new CTextViewer(conn);
        case kTypeSound: return new CSndViewer(conn);
        default: return nullptr;
    }
}

bool RegisterObjectViewers() {
    ViewerHooks().makeDownloadViewer = MakeDownloadViewer;
    return true;
}
