// The picture viewer (a PICT file in a picture pane) and the sound viewer (a
// Macintosh sound file whose first 'snd ' resource plays at once).
#pragma once

#include <cstdint>

#include "objects/dataviewer.h"

class CForm;

class CPictPane;

// Removes the first `count` bytes of the handle: true when it held that many.
bool DeleteFromHandle(TQHandle handle, uint32_t count);

class CPictViewer : public CViewer {
public:
    static constexpr int kPaneID = 2003;
    // The PICT file header before the picture data.
    static constexpr uint32_t kPictFileHeader = 512;

    explicit CPictViewer(CQVConnObject* conn) : CViewer(conn) {}

    int IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) override;
    void AllDataIn() override;
    void UpdateMenus() override;
    void ReleaseDirectedView() override { fPane = nullptr; }
    CPictPane* GetPane() const { return fPane; }

private:
    CPictPane* fPane = nullptr;
};

class CSndViewer : public CViewer {
public:
    enum : long { kCmdPlay = 100, kCmdStop = 101 };
    // The window's form ('QVft' 120) and its field holding the file's size.
    static constexpr int16_t kSoundFormID = 120;
    static constexpr int16_t kSizeField = 1005;

    explicit CSndViewer(CQVConnObject* conn) : CViewer(conn) {}
    // A sound still playing stops with the viewer.
    ~CSndViewer() override;

    int IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) override;
    void AllDataIn() override;
    // Play (100) and Stop (101). Copy stays disabled: the sound is not put
    // on the clipboard.
    long DoCommand(long command) override;

    // Cuts the resource fork down to its first 'snd ' resource: 0, or -1 (the
    // fork unchanged) when it has none or its map is damaged.
    static int FindSoundInResFork(TQHandle fork);
    void Play();
    bool IsSoundReady() const { return fSoundReady != 0; }
    CForm* GetForm() const { return fForm; }
    void ReleaseDirectedView() override;

private:
    CForm* fForm = nullptr;
    int32_t fSoundReady = 0;
    int32_t fPlaying = 0;
};
