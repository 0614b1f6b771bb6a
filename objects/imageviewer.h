// The image viewer: the data viewer that shows a picture file in a window of
// its own. It collects the file's bytes and, once all are in, hands them still
// encoded to its image view pane, which decodes, draws, zooms, rotates and
// saves them. The file's name picks the picture format.
#pragma once

#include <cstdint>

#include "framework/graphics/graphicsconv.h"
#include "objects/dataviewer.h"

class CDIBViewPane;

// The picture format of a file name's suffix (after its last "."), compared
// without regard to case; 0 for no suffix or an unlisted one.
tTQGraphicsFormat FileNameToFormat(const char* name);
tTQGraphicsFormat FileNameToFormat(ConstStringPtr name);

class CImageViewer : public CViewer {
public:
    static constexpr int kViewId = 101;
    // "View Image": print, save, select all, copy, the tools, fit, the
    // rotations and the pages.
    static constexpr long kToolbarId = 679;
    static constexpr long kToolbarID = 679;
    static constexpr int kPrintKind = 8;

    explicit CImageViewer(CQVConnObject* conn) : CViewer(conn) {}

    int IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) override;
    void AllDataIn() override;
    void UpdateMenus() override;
    void ReleaseDirectedView() override { fPane = nullptr; }
    int GetTypeForPrinting() const { return kPrintKind; }
    // Hands the data to the pane in the format of the file's name: 1 when the
    // pane kept it (the handle variable is then cleared).
    int LoadToDIB(TQHandle* handle);

    CDIBViewPane* GetPane() const { return fPane; }

private:
    CDIBViewPane* fPane = nullptr;
};

// An image viewer for the file, not yet initialised; null for names without a
// picture suffix and for GIF pictures (other viewers are tried then).
CImageViewer* NewImageViewer(const tGenericFileInfo& info, CQVConnObject* conn);
