/*
 * Runs a slideshow window whose single pane keeps no slide state of its own. Open hides the
 * cursor, builds the window and pane through IProjector, asks for the first slide and then shows
 * the window. Keys and clicks become slide commands that go through CProjectorPane::DoCommand to
 * the editing pane, and a change of that pane's vertical origin triggers a repaint. The
 * cursorHidden flag keeps the calls to ShowCursor in pairs, because the system counts them.
 */
#include "editor/slideshow.h"

#include "editor/doceditpane.h"
#include "foundation/menubar.h"
#include "framework/graphics/drawstate.h"
#include "framework/windows/app.h"
#include "platform/winuser.h"

namespace {

// Window flags of the slideshow window and its pane: top-level, not an MDI child.
constexpr uint16_t kProjectorFlags = 1024;

}  // namespace

// ---- The pane ----

int CProjectorPane::IProjectorPane(int id, short flags, RECT* rect, CView* view, CCommandHandler* handler) {
    if (int e = IPane(id, static_cast<uint16_t>(flags), rect, view, handler)) return e;
    SetEraseBackground(0);
    return 0;
}

void CProjectorPane::Draw(RECT* r) {
    if (!r || !editPane || !IsValidView(editPane)) return;
    // The editing pane draws in its own pane coordinates: move them onto this
    // pane, so that its view origin lands on the projector's top left corner.
    const RECT& own = GetPaneRect();
    const RECT& theirs = editPane->GetPaneRect();
    // With the editing pane at left 200 and this pane at left 0, dx is 200, so what is drawn at x
    // 200 appears at x 0 here.
    const int dx = theirs.left - own.left, dy = theirs.top - own.top;
    Prepare();
    POINT saved{0, 0};
    if (gDC) OffsetWindowOrgEx(gDC, dx, dy, &saved);
    RECT area = *r;
    // The update rectangle takes the same shift as the origin; otherwise the editing pane would be
    // asked for the wrong part.
    MoveRect(&area, dx, dy);
    editPane->Draw(&area);
    // The origin goes back before UnPrepare, so that the shift does not carry over into later
    // drawing on this device context.
    if (gDC) SetWindowOrgEx(gDC, saved.x, saved.y, nullptr);
    UnPrepare();
}

void CProjectorPane::DoKeyDown(char ch, char key) {
    if (auto* projector = dynamic_cast<CProjector*>(GetWind())) projector->HideCursor();
    long cmd = 0;
    switch (static_cast<unsigned char>(key)) {
        case VK_ESCAPE: cmd = kCmdClosePresentation; break;
        case VK_PRIOR:
        case VK_LEFT:
        case VK_UP: cmd = kCmdPreviousSlide; break;
        case VK_END: cmd = kCmdLastSlide; break;
        case VK_HOME: cmd = kCmdFirstSlide; break;
        case VK_NEXT:
        case VK_RIGHT:
        case VK_DOWN:
        case VK_SPACE: cmd = kCmdNextSlide; break;
        default:
            // A space or Escape (27) that comes with an unlisted key code is still recognised by
            // its character.
            if (ch == ' ') cmd = kCmdNextSlide;
            if (ch == 27) cmd = kCmdClosePresentation;
            break;
    }
    if (cmd) DoCommand(cmd);
}

void CProjectorPane::Click(TQPoint where) {
    // Waits for the release, so that one press gives one command however long it is held.
    while (TQStillDown()) {
    }
    if (gEvent.rightButton) return;
    DoCommand(gEvent.shift ? kCmdPreviousSlide : kCmdNextSlide);
}

void CProjectorPane::UpdateMenus() {
    // The context menu offers the slide commands.
    if (gEvent.rightButton && gMenuBar)
        for (long cmd = kCmdNextSlide; cmd <= kCmdClosePresentation; ++cmd) gMenuBar->EnableCmd(cmd);
    CPane::UpdateMenus();
}

long CProjectorPane::DoCommand(long cmd) {
    if (cmd < kCmdNextSlide || cmd > kCmdClosePresentation) return CPane::DoCommand(cmd);
    // Without a valid editing pane a slide command still ends here with 1 and is not passed on to
    // CPane.
    if (!editPane || !IsValidView(editPane)) return 1;
    if (cmd == kCmdClosePresentation) {
        editPane->HandleSlideCommand(cmd);
        return 1;
    }
    tLongPoint before;
    editPane->GetDocPaneOrigin(&before);
    editPane->HandleSlideCommand(cmd);
    tLongPoint after;
    editPane->GetDocPaneOrigin(&after);
    // An origin of 1200 both before and after the command means the same picture, so nothing is
    // repainted.
    if (after.v != before.v) Inval();
    return 1;
}

void CProjectorPane::Close() {
    if (editPane && IsValidView(editPane)) editPane->HandleSlideCommand(kCmdClosePresentation);
}

// ---- The window ----

CProjector::~CProjector() {
    if (cursorHidden) ShowCursor(TRUE);
    cursorHidden = 0;
}

void CProjector::HideCursor() {
    if (cursorHidden) return;
    ShowCursor(FALSE);
    cursorHidden = 1;
}

int CProjector::Open() {
    HideCursor();
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (int e = IProjector(&screen, kProjectorID)) return e;
    // The slide is chosen before Show, so that the window does not open on the place last edited.
    if (editPane && IsValidView(editPane)) projectorPane->DoCommand(kCmdFirstSlide);
    Show();
    if (projectorPane) {
        projectorPane->Inval();
        if (projectorPane->GetWindHnd()) UpdateWindow(projectorPane->GetWindHnd());
    }
    return 0;
}

int CProjector::IProjector(RECT* rect, int id) {
    if (int e = IWind(kProjectorFlags, rect, gApp, id, -1)) return e;
    // A new window that would open where another stands is moved aside; the
    // show covers the screen whatever stands there.
    RECT exterior;
    GetExteriorRect(&exterior);
    if (exterior.left != rect->left || exterior.top != rect->top || exterior.right != rect->right ||
        exterior.bottom != rect->bottom)
        SetExteriorRect(rect);
    // A second call replaces the earlier pane instead of adding another.
    if (projectorPane) projectorPane->Dispose();
    projectorPane = new CProjectorPane(editPane);
    RECT inside{0, 0, rect->right - rect->left, rect->bottom - rect->top};
    if (int e = projectorPane->IProjectorPane(kProjectorPaneID, kProjectorFlags, &inside, this, this)) {
        projectorPane->Dispose();
        projectorPane = nullptr;
        return e;
    }
    projectorPane->Show();
    WindowCreated();
    projectorPane->BecomeFocus();
    return 0;
}

void CProjector::Redraw() {
    if (!projectorPane) return;
    projectorPane->Inval();
    if (projectorPane->GetWindHnd()) UpdateWindow(projectorPane->GetWindHnd());
}

void CProjector::CloseAndDelete() {
    if (cursorHidden) ShowCursor(TRUE);
    // Clearing the flag keeps the destructor from calling ShowCursor again, which would raise the
    // system's count once too often.
    cursorHidden = 0;
    Dispose();
}
