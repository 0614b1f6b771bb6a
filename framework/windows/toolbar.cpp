/*
 * Keeps the application's toolbars, their stored settings and the state of their buttons.
 * ToolBarApp owns the bars in a linked list, and each ToolBar passes its work to a form that it
 * holds until the form is disposed of or Remove lets it go. At slow idle the application lets the
 * command handlers update a menu bar held in memory, and the bars then set their buttons from it.
 * Settings travel as a fixed little-endian record in a preferences resource numbered by template
 * ID; loading lays them over the defaults, and saving makes the preferences file writable just for
 * the write.
 */
#include "framework/windows/toolbar.h"

#include <cstring>
#include <new>

#include "foundation/byteorder.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/menubarmemory.h"
#include "framework/windows/prefsfile.h"
#include "framework/windows/tbcustom.h"
#include "framework/windows/toolbarform.h"
#include "framework/windows/toolbarwind.h"
#include "framework/windows/tooltip.h"

int gToolbarUpdatingMenus = 0;

namespace {

constexpr TQOSType kToolbarPrefsType = FourCC('Q', 'V', 't', 'p');
constexpr int kNoMemoryForFiles = 4701;
constexpr int16_t kShowToolbarLabel = 5;
constexpr int16_t kHideToolbarLabel = 6;
constexpr int16_t kShowStatusLabel = 7;
constexpr int16_t kHideStatusLabel = 8;

}  // namespace

// ---------------------------------------------------------------------------
// Settings records

ToolBarPrefs DefaultToolBarPrefs(int32_t templateID) {
    ToolBarPrefs p;
    p.templateID = templateID;
    return p;
}

// Fields sit at fixed offsets and numbers are little-endian, so the record does not depend on the
// layout of the struct. The last four bytes are written as zero.
void ToolBarPrefsToBytes(const ToolBarPrefs& p, uint8_t out[kToolBarPrefsSize]) {
    std::memset(out, 0, kToolBarPrefsSize);
    PutLE32(out + 0, static_cast<uint32_t>(p.templateID));
    out[4] = p.useTemplatePos;
    out[5] = p.toolbarShown;
    out[6] = p.statusBarShown;
    out[7] = p.reserved7;
    PutLE32(out + 8, static_cast<uint32_t>(p.iconSet));
    PutLE32(out + 12, static_cast<uint32_t>(p.reserved12));
    out[16] = p.textShown;
    std::memcpy(out + 17, p.reserved17, 3);
    PutLE32(out + 20, static_cast<uint32_t>(p.position));
    PutLE32(out + 24, 0);
}

void ToolBarPrefsFromBytes(const uint8_t* bytes, int length, ToolBarPrefs* p) {
    uint8_t full[kToolBarPrefsSize];
    // The present values are laid down first, so a short record replaces only the fields it
    // reaches. One of 16 bytes sets everything up to reserved12 and leaves textShown, reserved17
    // and position as the caller had them.
    ToolBarPrefsToBytes(*p, full);
    if (length > kToolBarPrefsSize) length = kToolBarPrefsSize;
    if (length > 0) std::memcpy(full, bytes, static_cast<size_t>(length));
    p->templateID = static_cast<int32_t>(GetLE32(full + 0));
    p->useTemplatePos = full[4];
    p->toolbarShown = full[5];
    p->statusBarShown = full[6];
    p->reserved7 = full[7];
    p->iconSet = static_cast<int32_t>(GetLE32(full + 8));
    p->reserved12 = static_cast<int32_t>(GetLE32(full + 12));
    p->textShown = full[16];
    std::memcpy(p->reserved17, full + 17, 3);
    p->position = static_cast<int32_t>(GetLE32(full + 20));
    // A stored position outside the known ones opens the bar at the top.
    if (p->position < kTBTop || p->position > kTBStatusBar) p->position = kTBTop;
    p->reserved24 = 0;
}

// ---------------------------------------------------------------------------
// ToolBar

ToolBar::~ToolBar() {
    if (ToolBarForm* form = mForm) {
        // The pointer is cleared before the form is disposed of, so a call back into the bar
        // meanwhile finds no form.
        mForm = nullptr;
        form->UnLink();
        form->Dispose();
    }
}

// Takes over `form`, or makes one when it is null. Answers 1 when the form is loaded; on failure
// the form is disposed of, a handed-in one too, and the answer is 0.
int ToolBar::LoadToolBar(long runningID, long templateID, CView* holder, int edgeColour, RECT* rect,
                         ToolBarForm* form) {
    mRunningID = runningID;
    mTemplateID = templateID;
    ToolBarPrefs s = DefaultToolBarPrefs(static_cast<int32_t>(templateID));
    // Stored settings overwrite the defaults; if there are none, the defaults stand.
    if (ToolBarApp* app = TheToolBarApp()) app->GetTBPrefs(&s);
    mPos = static_cast<TBPos>(s.position);
    if (!form) form = new ToolBarForm(this, edgeColour);
    if (!form) return 0;
    mForm = form;
    if (form->GetTBForm(runningID, &s, rect, holder) == 0) {
        form->SetEditable(1);
        // The form has the last word on the position, so it is read back after loading.
        mPos = form->GetPos();
        return 1;
    }
    mForm = nullptr;
    form->UnLink();
    form->Dispose();
    return 0;
}

long ToolBar::DoCommand(long cmd) { return mForm ? mForm->DoCommand(cmd) : 0; }

void ToolBar::AdjustSize(int dx, int dy) {
    if (mForm) mForm->AdjustSize(dx, dy);
}

// Without the null test, a null view would match a bar that has no form.
bool ToolBar::IsThisTB(const CView* view) const { return view && view == mForm; }

int ToolBar::Swap(TBPos position, int edge) {
    if (!mForm) return 0;
    int r = mForm->Swap(position, edge);
    mPos = position;
    return r;
}

int ToolBar::Reload(ToolBarPrefs* settings) {
    if (!mForm) return 0;
    int e = mForm->Reload(mTemplateID, settings);
    // A failed reload leaves the recorded position alone.
    if (e == 0) {
        mForm->SetEditable(1);
        mPos = mForm->GetPos();
    }
    return e;
}

int ToolBar::RecalcAlignment(RECT* rect) {
    if (!mForm) return 0;
    int r = mForm->RecalcAlignment(rect);
    mForm->Inval();
    return r;
}

void ToolBar::GetTBSettings(ToolBarPrefs* settings) {
    if (mForm)
        mForm->GetTBSettings(settings);
    else
        *settings = DefaultToolBarPrefs(static_cast<int32_t>(mTemplateID));
}

void ToolBar::UpdateButtonState(MemoryMenuBar* bar) {
    if (mForm) mForm->UpdateButtons(bar);
}

int ToolBar::AddDynamicButton(const char* name, int16_t iconID, long command, int16_t boxID, const char* tooltip) {
    return mForm ? mForm->AddDynamicButton(name, iconID, command, boxID, tooltip) : 0;
}

int ToolBar::RemoveDynamicButtons(int relayout) {
    if (!mForm) return 0;
    mForm->RemoveDynamicButtons(relayout);
    return 1;
}

void ToolBar::UpdateMenus() {
    if (mForm) mForm->UpdateBarMenus();
}

void ToolBar::GetExteriorRect(RECT* r) {
    if (mForm)
        mForm->GetExteriorRect(r);
    else
        *r = RECT{0, 0, 0, 0};
}

void ToolBar::SetExteriorRect(RECT* r) {
    if (mForm) mForm->SetExteriorRect(r);
}

// Lets go of the form without disposing of it, then has the application delete this bar. The
// pointer must be cleared first, or the destructor would dispose of the form. After RemoveToolbar
// the object may be gone, so no member may be touched.
void ToolBar::Remove() {
    mForm = nullptr;
    if (ToolBarApp* app = TheToolBarApp()) app->RemoveToolbar(mRunningID);
}

// ---------------------------------------------------------------------------
// ToolBarApp

ToolBarApp* TheToolBarApp() { return dynamic_cast<ToolBarApp*>(gApp); }

ToolBarApp::~ToolBarApp() {
    while (mList) RemoveToolbar(mList->bar ? mList->bar->GetID() : 0);
    if (gpToolTipWind) {
        ToolTipWindow* w = gpToolTipWind;
        gpToolTipWind = nullptr;
        w->Dispose();
    }
    if (mMemoryBar) {
        // The real menu bar goes back before the memory bar is disposed of, so gMenuBar is not
        // left pointing at it.
        if (gMenuBar == mMemoryBar) gMenuBar = mMemoryBar->GetRealBar();
        mMemoryBar->Dispose();
        mMemoryBar = nullptr;
    }
}

int ToolBarApp::ITBApp() {
    if (int e = IApp(1)) return e;
    FillDefaultColourMap();
    ResetToolTipState();
    mMemoryBar = new MemoryMenuBar(gMenuBar);
    auto* tip = new ToolTipWindow;
    if (!mMemoryBar || !tip) {
        if (tip) tip->Dispose();
        return kNoMemoryForFiles;
    }
    // The window is published before it is initialised, so the failure path has to take the global
    // back.
    gpToolTipWind = tip;
    if (tip->IToolTipWind() != 0) {
        gpToolTipWind = nullptr;
        tip->Dispose();
        return kNoMemoryForFiles;
    }
    return 0;
}

// On success the list owns the bar and RemoveToolbar deletes it; on 0 it still belongs to the
// caller. New bars go to the head, and mNextID advances only when one was added.
int ToolBarApp::AddToolbar(ToolBar* bar) {
    if (!bar) return 0;
    auto* node = new (std::nothrow) Node{nullptr, mList, bar};
    if (!node) return 0;
    if (mList) mList->prev = node;
    mList = node;
    ++mNextID;
    return 1;
}

ToolBar* ToolBarApp::FindToolBar(long runningID) {
    for (Node* n = mList; n; n = n->next)
        if (n->bar && n->bar->GetID() == runningID) return n->bar;
    return nullptr;
}

int ToolBarApp::ToolbarCount() const {
    int count = 0;
    for (Node* n = mList; n; n = n->next) ++count;
    return count;
}

void ToolBarApp::RemoveToolbar(long runningID) {
    for (Node* n = mList; n; n = n->next) {
        if (!n->bar || n->bar->GetID() != runningID) continue;
        // The node is unlinked before the bar is deleted, so code run by the bar's destructor no
        // longer finds it in the list. The walk must then end, since `n` is freed.
        if (n->prev) n->prev->next = n->next;
        if (n->next) n->next->prev = n->prev;
        if (mList == n) mList = n->next;
        ToolBar* bar = n->bar;
        delete n;
        delete bar;
        return;
    }
}

// Does nothing while a right-mouse menu is displayed. While the bars are being customized the
// buttons get a null menu bar instead of real command states.
void ToolBarApp::UpdateToolBars() {
    if (CApp::RightMouseMenuDisplayed || !mMemoryBar) return;
    if (TBCustomizing()) {
        // Every button shows enabled and up, so that it can be dragged.
        for (Node* n = mList; n; n = n->next)
            if (n->bar) n->bar->UpdateButtonState(nullptr);
        return;
    }
    if (!gGrunt || !mList) return;
    CMenuBar* real = gMenuBar;
    mMemoryBar->SetRealBar(real);
    // Handlers enable commands through gMenuBar, so swapping it makes their ordinary UpdateMenus
    // write to the memory bar. All commands are turned off first, so one that no handler enables
    // shows disabled. The real bar is back in place before the buttons read the result.
    gMenuBar = mMemoryBar;
    mMemoryBar->TurnOffAll();
    gToolbarUpdatingMenus = 1;
    gGrunt->UpdateMenus();
    gToolbarUpdatingMenus = 0;
    gMenuBar = real;
    for (Node* n = mList; n; n = n->next)
        if (n->bar) n->bar->UpdateButtonState(mMemoryBar);
}

long ToolBarApp::SlowIdle() {
    if (!TBCustomizing()) UpdateToolBars();
    return CApp::SlowIdle();
}

void ToolBarApp::UpdateStatusBar(int slot, void* data) {
    if (!mMainFrame) return;
    // A main frame that is not a CTBWind has no status bar to update here and is passed over.
    if (auto* w = dynamic_cast<CTBWind*>(static_cast<CWind*>(mMainFrame))) w->UpdateStatusBar(slot, data);
}

void ToolBarApp::UpdateMenus() {
    if (mMainFrame) mMainFrame->DoCommand(kCmdUpdateBars);
    if (gMenuBar) {
        gMenuBar->EnableCmd(kCmdCustomizeToolbars);
        gMenuBar->EnableCmd(kCmdURLButtonWeb);
        gMenuBar->EnableCmd(kCmdURLButtonQvp);
        // Floating bars are not offered: the items show the frame's own bars.
        (void)kShowToolbarLabel;
        (void)kHideToolbarLabel;
        (void)kShowStatusLabel;
        (void)kHideStatusLabel;
    }
    CApp::UpdateMenus();
}

long ToolBarApp::DoCommand(long cmd) {
    // The range test relies on the show and hide commands having adjoining numbers. They are
    // posted to the frame rather than run here, and count as handled even without a frame.
    if (cmd >= kCmdFrameShowToolbar && cmd <= kCmdFrameHideStatusBar) {
        if (mMainFrame) PostCommandToView(mMainFrame, cmd, gCmdArg);
        return 1;
    }
    if (cmd == kCmdCustomizeToolbars) {
        TBCustomizeDlg::GlobCmd();
        // Refreshes the buttons at once instead of waiting for the next slow idle.
        UpdateToolBars();
        return 1;
    }
    return CApp::DoCommand(cmd);
}

int32_t* ToolBarApp::GetTBExclusions() { return nullptr; }

// prefs->templateID chooses the resource. When false comes back, the settings are unchanged, so
// the caller's defaults survive.
bool ToolBarApp::GetTBPrefs(ToolBarPrefs* prefs) {
    if (!prefs) return false;
    TQHandle h = TQGetResource(kToolbarPrefsType, static_cast<int16_t>(prefs->templateID));
    if (!h) return false;
    uint8_t bytes[kToolBarPrefsSize] = {0};
    uint32_t n = kToolBarPrefsSize;
    uint32_t size = TQGetHandleSize(h);
    // A stored record may be shorter than the present one; only the bytes it has are copied and
    // parsed.
    if (size < n) n = size;
    TQHandleToPtr(h, bytes, &n);
    TQReleaseResource(&h);
    const int32_t id = prefs->templateID;
    ToolBarPrefsFromBytes(bytes, static_cast<int>(n), prefs);
    // The ID asked for wins over the one inside the record.
    prefs->templateID = id;
    return true;
}

// Answers the preferences file switched to writing, or null. A caller that gets the file must
// switch it back with IByFile(nullptr, 1), as SaveTBPrefs does.
CRezFmt* OpenPrefsForWriting() {
    CRezFmt* file = gpPrefsRezFmt;
    if (!file || gpPrefsFile != file) return nullptr;
    if (file->IByFile(nullptr, 0) != 0) {
        file->IByFile(nullptr, 1);
        return nullptr;
    }
    return file;
}

int PutPrefsResource(CRezFmt* file, uint32_t type, int16_t id, const void* bytes, uint32_t length) {
    TQHandle h = file->GetResource(type, id);
    if (h) {
        // Emptying the handle before appending keeps the old contents from staying in front of the
        // new bytes.
        TQSetHandleSize(h, 0);
        if (TQPtrAndHandle(bytes, h, length) != 0 || TQGetHandleSize(h) != length) return -1;
        return file->ChangedResource(type, id);
    }
    h = TQNewHandle(0);
    if (!h) return -1;
    if (TQPtrAndHandle(bytes, h, length) != 0) {
        TQDispose(&h);
        return -1;
    }
    const int e = file->AddResource(h, type, id, nullptr);
    // The handle is disposed of here only if adding failed; once added, it is left to the file.
    if (e) TQDispose(&h);
    return e;
}

bool ToolBarApp::SaveTBPrefs(const ToolBarPrefs& prefs) {
    CRezFmt* file = OpenPrefsForWriting();
    if (!file) return false;
    uint8_t bytes[kToolBarPrefsSize];
    ToolBarPrefsToBytes(prefs, bytes);
    bool ok = PutPrefsResource(file, kToolbarPrefsType, static_cast<int16_t>(prefs.templateID), bytes,
                               kToolBarPrefsSize) == 0;
    // Commit runs only if the record went in, but the file is switched back either way.
    if (ok) ok = file->Commit() == 0;
    file->IByFile(nullptr, 1);
    return ok;
}
