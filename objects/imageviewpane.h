// The image view pane: one picture in a scrolling pane. It keeps the encoded
// file data exactly as received (what Save writes back) and the decoded
// bitmap (rebuilt from the data whenever it was discarded), draws only the
// part that needs repainting, scaled and rotated on the fly, pages through
// multi-page DCX files, zooms (three fit modes among them), turns the picture
// in quarter turns, and offers the select, zoom and hand-grab tools.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/cfile.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/windows/fwtypes.h"
#include "framework/windows/pane.h"
#include "objects/viewerformats.h"

class CGlobalPrefs;
class CPrint;

enum tFitMethod : int32_t { kFitNone = 0, kFitHeight = 1, kFitWidth = 2, kFitPane = 3 };

// The pane's commands.
enum : long {
    kCmdImageZoomOut = 803,
    kCmdImageZoomIn = 804,
    kCmdImageFitWidth = 806,
    kCmdImageFitHeight = 807,
    kCmdImageFitWindow = 808,
    kCmdImageActualSize = 809,
    kCmdImageRotate180 = 811,
    kCmdImageRotateRight = 812,
    kCmdImageRotateLeft = 813,
    kCmdImageHandTool = 815,
    kCmdImageZoomTool = 816,
    kCmdImageSelectTool = 817,
    kCmdImageNextPage = 820,
    kCmdImagePreviousPage = 821,
    kCmdImageDiscard = 823,
    // The scribble tools the grave-accent key cycles through: freehand, line,
    // ellipse, filled rectangle, then three that draw nothing.
    kImageScribbleFreehand = 10000,
    kImageScribbleLine = 10001,
    kImageScribbleEllipse = 10002,
    kImageScribbleBlock = 10003,
    kImageScribbleLast = 10006,
};

// The pane's cursors: zoom in, zoom out and the grabbing hand.
enum : int { kImageZoomInCursor = 301, kImageZoomOutCursor = 302, kImageHandCursor = 303 };

// Where printing reads "Auto rotate": nowhere (off), the pane's print
// preferences, or the print layout preferences.
enum tPrintSettingsSource : int32_t { kPrintSettingsNone = 0, kPrintSettingsPane = 1, kPrintSettingsLayout = 2 };
inline constexpr int16_t kPrefAutoRotate = 4588;

// ---- Geometry of rotated and scaled pictures ----
// The bitmap's bounds for a rotation: width and height exchanged at 90, 270.
void GetImageBounds(const CDIBitmap* bitmap, RECT* r, int32_t rotation);
// Left and top floor(v * s), right and bottom ceil(v * s).
void ScaleRectangle(RECT* r, double s);
// Corner mapping of a rectangle (inclusive corners) in a w x h picture.
void RotateRectangle(RECT* r, int32_t angle, int32_t w, int32_t h);
void RotatePoint(TQPoint* p, int32_t angle, int32_t w, int32_t h);
// r keeps its size, placed centred in `within` (relative to the origin).
void CentreRectangle(RECT* r, const RECT& within);
// The image fitted (never enlarged) and centred in the page: 1, or 0 for an
// empty image.
int FitRectWithinPage(const RECT& page, const RECT& image, RECT* out);
// Turns the bitmap by 90, 180 or 270 degrees clockwise; 1 when done.
int RotateImage(CDIBitmap* bitmap, int32_t angle);

class CDIBViewPane : public CPane {
public:
    static constexpr int kPaneID = 2003;

    explicit CDIBViewPane(CGlobalPrefs* prefs);
    ~CDIBViewPane() override;

    // ---- Data and pages ----
    // Takes the encoded data: 1 and *handle cleared when it decodes (the pane
    // owns it); 0 when it does not (the caller keeps it).
    int SetSourceHandle(TQHandle* handle, tTQGraphicsFormat format);
    void SetFileInfo(const tGenericFileInfo& info) { fFileInfo = info; }
    const tGenericFileInfo& GetFileInfo() const { return fFileInfo; }
    // Replaces the source bitmap (a 1-bit picture becomes 8-bit grey).
    void SetCDIB(std::unique_ptr<CDIBitmap> bitmap);
    virtual void DiscardDIBitmap();
    int32_t GetNumberOfPages() const { return fPageCount; }
    int32_t GetCurrentPage() const { return fCurrentPage + 1; }
    bool isDCXFormat() const { return fFormat == kTQGraphicsDCX; }
    virtual void SetPageTo(int32_t page);
    virtual void GoToLastPage();
    virtual void GoToFirstPage();
    virtual void GoToNextPage();
    virtual void GoToPreviousPage();
    const CDIBitmap* GetSourceBitmap() const { return fSource.get(); }
    TQHandle GetSourceHandle() const { return fSourceHandle; }

    // ---- Zoom and rotation ----
    virtual void RelativeZoom(float factor);
    virtual void SetZoomTo(float zoom);
    virtual void SetZoomToWidth();
    virtual void SetZoomToHeight();
    virtual void SetZoomToPane();
    virtual float GetZoom() const { return fZoom; }
    virtual void SetRotate(int32_t degrees);
    virtual int32_t GetRotate() const { return fRotation; }
    tFitMethod GetFitMethod() const { return fFitMethod; }
    void SetFitMethod(tFitMethod method) { fFitMethod = method; }
    int32_t GetTool() const { return fTool; }

    // ---- Geometry ----
    void GetDocBounds(RECT* r) override;
    void GetOptimalPaneRect(RECT* r) override;
    void GetSelRect(RECT*) override {}
    // A pane position to the source bitmap's pixels, and back.
    void PaneToDoc(TQPoint* p) const;
    void PaneToDoc(RECT* r) const;
    void DocToPane(TQPoint* p) const;

    // ---- Views and commands ----
    void Draw(RECT* r) override;
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void DoKeyDown(char ch, char key) override;
    void Click(TQPoint where) override;
    void AdjustSize(int dx, int dy) override;
    void UpdateCursor(TQPoint where) override;
    long Idle() override;
    // Each page of the picture (each DCX page) fitted and centred on a page
    // of its own; a picture is shrunk to the page, never enlarged.
    void PrintPane(CPrint* job) override;
    tPrintSettingsSource GetPrintSettingsSource() const { return fPrintSettingsSource; }
    // Writes the data as received to a file the user picks: 0, the dialog's
    // cancel code, or the error (the partly written file is deleted).
    int DoSave();

private:
    int LoadImage();
    int LoadPage(int32_t page);
    void ScrollTo(int x, int y);
    void DoHandGrab(TQPoint where);
    void DoZoomTool(TQPoint where);
    void ScrollDocPtToPanePt(TQPoint image, TQPoint pane);
    // The pane's outer size (scroll bars included) and its visible size.
    void PaneSize(int* width, int* height) const;
    void VisibleSize(int* width, int* height) const;
    void Repaint();
    bool AutoRotate() const;
    int PrintOnePage(CPrint* job);
    void CycleScribbleTool();
    void DoScribble(TQPoint where);
    static void RubberBandCallback(TQPoint anchor, TQPoint point, void* pane);
    void RubberBandDraw(TQPoint anchor, TQPoint point, int phase);

    std::unique_ptr<CDIBitmap> fSource;
    float fZoom = 1.0f;
    int32_t fRotation = 0;
    tFitMethod fFitMethod = kFitNone;
    TQHandle fSourceHandle = 0;
    tTQGraphicsFormat fFormat = kTQGraphicsNone;
    uint32_t fPageTable[kDCXMaxPages] = {};
    int32_t fPageCount = 0;
    int32_t fCurrentPage = 0;
    CGlobalPrefs* fPrefs;
    int32_t fTool = kCmdImageSelectTool;
    tGenericFileInfo fFileInfo{};
    int32_t fPrintingPage = 0;
    int32_t fPageBeforePrinting = 0;
    tPrintSettingsSource fPrintSettingsSource = kPrintSettingsPane;
    int32_t fScribblePhase = 0;
    TQPoint fScribblePoint{0, 0};
};
