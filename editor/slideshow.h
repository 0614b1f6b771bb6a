// The slideshow window: a top-level window over the whole screen whose one
// pane has the editing pane draw itself into it and turns keys and clicks into
// the editing pane's slide commands. Which picture shows, and what each command
// does, is the editing pane's.
#pragma once

#include "framework/windows/pane.h"
#include "framework/windows/wind.h"

class CDocEditPane;

// Slide commands, handled by the editing pane.
enum : long {
    kCmdNextSlide = 720,
    kCmdPreviousSlide = 721,
    kCmdFirstSlide = 722,
    kCmdLastSlide = 723,
    kCmdClosePresentation = 724,
};
// The ids of the slideshow window and its pane.
inline constexpr int kProjectorID = 12345;
inline constexpr int kProjectorPaneID = 1235;

class CProjectorPane : public CPane {
public:
    explicit CProjectorPane(CDocEditPane* pane) : editPane(pane) {}

    int IProjectorPane(int id, short flags, RECT* rect, CView* view, CCommandHandler* handler);

    void Draw(RECT* r) override;
    void DoKeyDown(char ch, char key) override;
    void Click(TQPoint where) override;
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void Close() override;

private:
    CDocEditPane* editPane;
};

class CProjector : public CWind {
public:
    explicit CProjector(CDocEditPane* pane) : editPane(pane) {}
    ~CProjector() override;

    // Hides the cursor, covers the screen and shows the first slide; 0 or the
    // window's error.
    int Open();
    int IProjector(RECT* rect, int id);
    void Redraw();
    // Shows the cursor again and disposes of the window.
    void CloseAndDelete();
    // Hides the cursor unless it is hidden already.
    void HideCursor();
    CProjectorPane* GetProjectorPane() const { return projectorPane; }

private:
    CDocEditPane* editPane;
    CProjectorPane* projectorPane = nullptr;
    int cursorHidden = 0;
};
