// Panes that show a purgeable image: the image pane (also under the splash
// window), the tiled image pane, and the pane of an image's own viewer window.
#pragma once

#include <cstdint>

#include "framework/windows/pane.h"

class CPurgeableImage;

class CImagePane : public CPane {
public:
    CImagePane() = default;
    ~CImagePane() override;

    // A new purgeable image from a copy of the bytes; -1 (the old image kept)
    // when it cannot be made.
    int SetImage(const void* bytes, long length, TQOSType fileType, ConstStringPtr fileName);
    // Takes the image (the caller's pointer is cleared); the old one goes. 0.
    int SetImage(CPurgeableImage** image);
    CPurgeableImage* GetImage() const { return mImage; }

    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    // A drag of a decoded image takes a copy of it out as a bitmap.
    void Click(TQPoint where) override;
    void Draw(RECT* area) override;
    // The image's bounds; without an image the rect is left as it is.
    void GetDocBounds(RECT* r) override;

protected:
    CPurgeableImage* mImage = nullptr;
};

// Fills its area with copies of an image aligned to the pane rect.
class CTiledImagePane : public CPane {
public:
    explicit CTiledImagePane(CPurgeableImage** image);
    ~CTiledImagePane() override;
    void Draw(RECT* area) override;

private:
    CPurgeableImage* mImage = nullptr;
};

// The pane of a purgeable image's viewer window (CPurgeableImage::View): the
// image is not owned.
class CPurgeableImagePane : public CPane {
public:
    CPurgeableImagePane() = default;
    ~CPurgeableImagePane() override;

    int IPurgeableImagePane(int id, RECT* bounds, CView* parent, CCommandHandler* boss, CPurgeableImage* image);

    void Draw(RECT* area) override;
    void Click(TQPoint where) override;
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    void GetDocBounds(RECT* r) override;

private:
    // The image while it still exists.
    CPurgeableImage* Image() const;

    CPurgeableImage* mImage = nullptr;
};
