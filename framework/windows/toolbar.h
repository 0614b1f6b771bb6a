// Toolbars: the settings record of a toolbar template, the ToolBar object that
// ties a template to the form showing it and the window holding it, and the
// toolbar application object that keeps every toolbar, the memory menu bar
// their buttons read their states from, and the tooltip window.
#pragma once

#include <cstdint>

#include "framework/windows/app.h"
#include "platform/wintypes.h"

class CView;
class CBox;
class MemoryMenuBar;
class ToolBarForm;

// Where a bar is.
enum TBPos : int32_t {
    kTBTop = 0,
    kTBBottom = 1,
    kTBLeft = 2,
    kTBRight = 3,
    kTBFloating = 4,
    kTBPalette = 5,
    kTBStatusBar = 6,
};

// The settings of one toolbar template, as stored ('QVtp' <template id>, 28
// bytes, little-endian).
struct ToolBarPrefs {
    int32_t templateID = 0;
    uint8_t useTemplatePos = 1;
    uint8_t toolbarShown = 1;
    uint8_t statusBarShown = 1;
    uint8_t reserved7 = 0;
    int32_t iconSet = 1;
    int32_t reserved12 = 1;
    uint8_t textShown = 0;
    uint8_t reserved17[3] = {0, 0, 0};
    int32_t position = kTBTop;
    int32_t reserved24 = 0;
};
inline constexpr int kToolBarPrefsSize = 28;
// The defaults of a template with no stored record.
ToolBarPrefs DefaultToolBarPrefs(int32_t templateID);
void ToolBarPrefsToBytes(const ToolBarPrefs& prefs, uint8_t out[kToolBarPrefsSize]);
// Up to 28 bytes replace the record's fields; the last long reads as 0.
void ToolBarPrefsFromBytes(const uint8_t* bytes, int length, ToolBarPrefs* prefs);

// Toolbar and status-bar commands.
enum : long {
    kCmdURLButtonWeb = 605,
    kCmdURLButtonQvp = 606,
    kCmdDockTop = 645,
    kCmdDockBottom = 646,
    kCmdDockLeft = 647,
    kCmdDockRight = 648,
    kCmdReloadToolbar = 652,
    kCmdOpenToolbarFor = 653,
    kCmdCloseToolbarFor = 654,
    kCmdIconsOnly = 661,
    kCmdIconsAndText = 662,
    kCmdCustomizeToolbars = 670,
    kCmdDragToolbar = 676,
    kCmdToolbarSpacer = 999,
};

class ToolBar {
public:
    ToolBar() = default;
    virtual ~ToolBar();

    // 1, or 0 when the template cannot be loaded (the bar then has no form).
    int LoadToolBar(long runningID, long templateID, CView* holder, int edgeColour, RECT* rect, ToolBarForm* form);
    virtual long DoCommand(long cmd);
    virtual void AdjustSize(int dx, int dy);

    long GetID() const { return mRunningID; }
    long GetTemplateID() const { return mTemplateID; }
    ToolBarForm* GetView() const { return mForm; }
    bool IsThisTB(const CView* view) const;
    TBPos GetPos() const { return mPos; }
    // Moves the bar to another edge: the distance the other panes must move.
    int Swap(TBPos position, int edge);
    int Reload(ToolBarPrefs* settings);
    int RecalcAlignment(RECT* rect);
    void GetTBSettings(ToolBarPrefs* settings);
    void UpdateButtonState(MemoryMenuBar* bar);
    // Run-time buttons (passed to the form): 0 without a form.
    int AddDynamicButton(const char* name, int16_t iconID, long command, int16_t boxID, const char* tooltip);
    int RemoveDynamicButtons(int relayout);
    void UpdateMenus();
    void GetExteriorRect(RECT* r);
    void SetExteriorRect(RECT* r);
    // The form forgets the bar and the application removes it.
    void Remove();
    // Called by the form when it is destroyed first.
    void FormGone() { mForm = nullptr; }

protected:
    ToolBarForm* mForm = nullptr;
    TBPos mPos = kTBTop;
    long mTemplateID = 0;
    long mRunningID = 0;
};

class ToolBarApp : public CApp {
public:
    ToolBarApp() = default;
    ~ToolBarApp() override;

    long SlowIdle() override;
    void UpdateStatusBar(int slot, void* data) override;
    void UpdateMenus() override;
    long DoCommand(long cmd) override;

    // Template ids the customise dialog must not offer: a TQNewPtr block of a
    // count and the ids (the caller frees it). None by default.
    virtual int32_t* GetTBExclusions();
    // Writes the record as 'QVtp' <template id>; false without a writable
    // preferences file.
    virtual bool SaveTBPrefs(const ToolBarPrefs& prefs);
    // Fills the record from 'QVtp' <its template id>: true when stored.
    virtual bool GetTBPrefs(ToolBarPrefs* prefs);

    // IApp, then the memory menu bar and the tooltip window: 0, IApp's error,
    // or 4701.
    int ITBApp();
    long NextToolbarID() const { return mNextID; }
    // 1, or 0 without a toolbar or memory.
    int AddToolbar(ToolBar* bar);
    ToolBar* FindToolBar(long runningID);
    void RemoveToolbar(long runningID);
    void UpdateToolBars();
    MemoryMenuBar* GetMemoryMenuBar() const { return mMemoryBar; }
    int ToolbarCount() const;

    // Floating bars are not offered: no part of the program opens them.
    bool HasFloatingTB() const { return false; }
    bool HasFloatingSB() const { return false; }

private:
    struct Node {
        Node* prev;
        Node* next;
        ToolBar* bar;
    };
    Node* mList = nullptr;
    long mNextID = 1;
    MemoryMenuBar* mMemoryBar = nullptr;
};

class CRezFmt;
// The preferences file re-opened for writing; null when there is none or it
// cannot be written (it is then open shared again). The caller commits and
// re-opens it shared (IByFile with mode 1).
CRezFmt* OpenPrefsForWriting();
// Replaces the data of a resource of the file, or adds it: 0 or an error.
int PutPrefsResource(CRezFmt* file, uint32_t type, int16_t id, const void* bytes, uint32_t length);

// The toolbar application object when gApp is one, else null.
ToolBarApp* TheToolBarApp();
// Set while the focused chain fills the memory menu bar.
extern int gToolbarUpdatingMenus;
