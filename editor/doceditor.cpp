// The editor host: building and laying out the editing pane, the edit bar and
// the ruler; the facade over the editing pane; the host hooks' defaults.
#include "editor/doceditor.h"

#include <cstring>
#include <new>

#include "document/docimage.h"
#include "editor/controlbar.h"
#include "editor/doceditpane.h"
#include "editor/ruler.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/graphics/drawstate.h"
#include "framework/windows/prefs.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarwind.h"
#include "framework/windows/wind.h"
#include "platform/wingdi.h"

namespace {

// The system colour of the menu bar.
constexpr int kColourMenuBar = 30;
// Setting ids of the bars.
constexpr int16_t kPrefRulerShown = 2100;
constexpr int16_t kPrefEditBarShown = 2101;
// The status bar's zoom control and the editable attribute of a box.
constexpr int16_t kZoomControl = 715;
constexpr uint32_t kDoceditorAttrEditable = 0x800;
// The control bar's insert box and its resting text (list 613, entry 10).
constexpr int16_t kInsertBox = 1060;
constexpr int16_t kDoceditorEditorStatusList = 613;

}  // namespace

// The toolbar form offers command 549 and the customize command. Command 549 gets a new label when
// the menu string can be fetched; otherwise its label stays as it was.
void CEditTBForm::UpdateMenus() {
    if (!gMenuBar) return;
    gMenuBar->EnableCmd(549);
    // The string carries its length in the first byte, so 256 bytes hold the longest one, 255
    // characters.
    unsigned char hide[256] = {};
    if (TQGetMenuString(hide, 255, 549, 1, 0, 0)) gMenuBar->SetMenuLabel(549, hide);
    gMenuBar->EnableCmd(kCmdCustomizeToolbars);
}

// Background erasing is turned off; Draw fills the area itself while there is no editing pane.
CDocEditor::CDocEditor(CGlobalPrefs* prefs) : prefs(prefs) { SetEraseBackground(0); }

// Each part's member is cleared before the part is disposed of, so code that reads the member
// during the disposal finds null. The pane also loses its host pointer first, since the host is
// already being destroyed.
CDocEditor::~CDocEditor() {
    if (editPane) {
        editPane->SetHost(nullptr);
        CDocEditPane* pane = editPane;
        editPane = nullptr;
        pane->Dispose();
    }
    if (ruler) {
        CRuler* r = ruler;
        ruler = nullptr;
        r->Dispose();
    }
    if (controlBar) {
        CEditControlBar* bar = controlBar;
        controlBar = nullptr;
        bar->Dispose();
    }
    // A toolbar the application keeps goes with its form; one it does not
    // keep is the host's.
    if (toolbar && !TheToolBarApp()) {
        ToolBar* bar = toolbar;
        toolbar = nullptr;
        if (ToolBarForm* form = bar->GetView()) form->UnLink();
        delete bar;
    }
}

// Decides whether a bar may be shown. With settingsAlone 0 the creation flag must be set; with it
// nonzero the stored setting can allow the bar by itself. Without preferences the flag decides,
// and a setting that can't be read counts as 1. For example, flag clear and settingsAlone 1 gives
// 0 for a stored 0, but 1 when nothing is stored.
int CDocEditor::BarAllowed(int16_t settingId, uint16_t flag, int settingsAlone) {
    if (!(creationFlags & flag) && !settingsAlone) return 0;
    if (!prefs) return (creationFlags & flag) != 0;
    int32_t value = 1;
    if (!prefs->GetLong(settingId, 0, &value)) value = 1;
    return value != 0;
}

// Returns IPane's error, or 0. A pane that can't be built is not reported here: editPane stays
// null, and SetEditable or SetOpeningState can try again later.
int CDocEditor::IDocEditor(int id, RECT* rect, CView* view, CCommandHandler* handler, uint16_t flags) {
    if (int e = IPane(id, kWFChildPane, rect, view, handler)) return e;
    // Stored before the pane is installed, because InstallEditPane asks BarAllowed, which reads
    // these flags.
    creationFlags = flags;
    if (flags & kInstallPane) InstallEditPane();
    SetSizing(kSizeStretch, kSizeStretch);
    return 0;
}

CDocEditPane* CDocEditor::NewEditPane() { return new CDocEditPane(prefs); }

// Does nothing once a pane exists, so callers may ask for it freely. The new pane gets its host
// and privileges before it is initialised, and editPane is set after that succeeds, so a failed
// pane is never visible to the other methods.
void CDocEditor::InstallEditPane() {
    if (editPane) return;
    CDocEditPane* pane = NewEditPane();
    if (!pane) return;
    pane->SetHost(this);
    pane->SetEditPrivs(editPrivs);
    RECT r{};
    GetUseableRect(&r);
    // The usable area is moved to the origin, keeping its size: left 5, right 305 becomes 0 to
    // 300.
    RECT local{0, 0, r.right - r.left, r.bottom - r.top};
    if (pane->IDocEditPane(kEditPaneID, &local, this, this) != 0) {
        pane->Dispose();
        return;
    }
    // Must come before the bars are shown, because ShowHideToolbar and ShowHideRuler move this
    // pane down and connect their controls to it.
    editPane = pane;
    createdBits |= kBitPane;
    shownBits |= kBitPane;
    if (BarAllowed(kPrefEditBarShown, kShowEditBar, 0)) ShowHideToolbar(1);
    if (BarAllowed(kPrefRulerShown, kShowRuler, 0)) ShowHideRuler(1);
    pane->UpdateEditorControls();
    pane->SetSizing(kSizeStretch, kSizeStretch);
    // If the host already has the focus, it is handed on to the pane now; otherwise the pane is
    // just made the current subview.
    if (IAmFocus()) pane->BecomeFocus();
    else SetCurrentSubView(pane);
}

// Shifts a view's top edge by dy. With keepHeight 0 the bottom stays, so the view shrinks or
// grows; otherwise the whole view moves. For a view from 0 to 400 and dy 30, the results are 30 to
// 400 and 30 to 430. A null view is ignored, so callers can pass a ruler that hasn't been built.
void CDocEditor::MoveTop(CView* view, int dy, int keepHeight) {
    if (!view) return;
    RECT r{};
    view->GetExteriorRect(&r);
    r.top += dy;
    if (keepHeight) r.bottom += dy;
    view->SetExteriorRect(&r);
}

// Shows or hides the toolbar and control bar together and returns whether they were shown before.
// Hiding keeps both objects and their created bit, so the next show reuses them. The pane gives up
// or regains kEditBarHeight at its top, while the ruler slides by the same amount at its own
// height.
int CDocEditor::ShowHideToolbar(int show) {
    const int was = EditBarShown();
    if (!show) {
        if (was && toolbar) {
            if (ToolBarForm* form = toolbar->GetView()) form->Hide();
            if (controlBar) controlBar->Hide();
            MoveTop(editPane, -kEditBarHeight, 0);
            MoveTop(ruler, -kEditBarHeight, 1);
        }
        shownBits &= ~kBitEditBar;
        return was;
    }
    // The bars are built the first time they are asked for, not with the host.
    if (!(createdBits & kBitEditBar)) {
        RECT host{};
        GetUseableRect(&host);
        RECT area{0, 0, host.right - host.left, kEditBarHeight};
        auto* bar = new (std::nothrow) ToolBar;
        if (!bar) return was;
        auto* form = new CEditTBForm(bar, 16);
        if (!form) {
            delete bar;
            return was;
        }
        ToolBarApp* app = TheToolBarApp();
        // The application hands out the toolbar's id when there is one; otherwise a fixed 1
        // serves.
        const long runningID = app ? app->NextToolbarID() : 1;
        RECT tbRect{0, 0, area.right, kControlBarTop};
        if (!bar->LoadToolBar(runningID, kEditToolbarTemplate, this, 16, &tbRect, form)) {
            delete bar;
            return was;
        }
        if (app) app->AddToolbar(bar);
        toolbar = bar;
        if (ToolBarForm* view = bar->GetView()) view->SetSizing(kSizeStretch, 1);
        auto* cbar = new CEditControlBar(editPane);
        if (!cbar) return was;
        // The control bar takes the lower strip of the edit bar, from kControlBarTop down to
        // kEditBarHeight; the toolbar has the part above it.
        RECT cRect{area.left, area.top + kControlBarTop, area.right, area.top + kEditBarHeight};
        if (cbar->IControlBar(kControlBarID, &cRect, this, this) != 0) {
            cbar->Dispose();
            return was;
        }
        cbar->SetSizing(kSizeStretch, 1);
        unsigned char insert[256] = {};
        // The first byte is the length, so the text itself starts one byte further on.
        if (TQGetIndString(insert, kDoceditorEditorStatusList, 10)) cbar->SetText(kInsertBox, insert + 1, insert[0]);
        controlBar = cbar;
        createdBits |= kBitEditBar;
        if (editPane) editPane->SetControlBar(cbar);
        // A new bar starts shown: it is counted as shown below.
        if (ToolBarForm* view = bar->GetView()) view->Hide();
        cbar->Hide();
    }
    // A bar that is already shown must not move the views again, or the pane would drop by a
    // second kEditBarHeight.
    if (was) return 1;
    MoveTop(editPane, kEditBarHeight, 0);
    MoveTop(ruler, kEditBarHeight, 1);
    if (controlBar) controlBar->Show();
    if (toolbar && toolbar->GetView()) toolbar->GetView()->Show();
    shownBits |= kBitEditBar;
    if (editPane) editPane->UpdateEditorControls();
    return 0;
}

// Returns whether the ruler was shown before. Like the edit bar, it is built on the first show and
// afterwards merely hidden and shown. Only the pane has to make room, since the ruler lies between
// the edit bar and the pane.
int CDocEditor::ShowHideRuler(int show) {
    const int was = RulerShown();
    if (!show) {
        if (was && ruler) {
            ruler->Hide();
            MoveTop(editPane, -kRulerHeight, 0);
        }
        shownBits &= ~kBitRuler;
        return was;
    }
    if (!(createdBits & kBitRuler)) {
        RECT host{};
        GetUseableRect(&host);
        // The ruler starts right below the edit bar if that is showing, otherwise at the top. If
        // the edit bar is toggled later, ShowHideToolbar moves the ruler.
        const int top = EditBarShown() ? kEditBarHeight : 0;
        RECT r{0, top, host.right - host.left, top + kRulerHeight};
        auto* newRuler = new CRuler;
        if (!newRuler) return was;
        if (newRuler->IRuler(kRulerID, &r, this, this) != 0) {
            newRuler->Dispose();
            return was;
        }
        newRuler->SetSizing(kSizeStretch, 1);
        ruler = newRuler;
        createdBits |= kBitRuler;
        if (editPane) {
            // Pane and ruler each get a pointer to the other before the controls are updated, so
            // that the update can already reach the ruler.
            editPane->SetRuler(ruler);
            ruler->SetEditor(editPane);
            editPane->UpdateEditorControls();
        }
        ruler->Hide();
    }
    // The pane is shifted on a real change from hidden to shown, so repeated calls don't push it
    // further down.
    if (!was) {
        MoveTop(editPane, kRulerHeight, 0);
        ruler->Show();
        shownBits |= kBitRuler;
    }
    return was;
}

// Adds the height of each shown bar to what the pane asks for; with just the ruler showing, the
// bottom grows by kRulerHeight. Without a pane the rectangle is left untouched.
void CDocEditor::GetOptimalPaneRect(RECT* r) {
    if (!r || !editPane) return;
    editPane->GetOptimalPaneRect(r);
    if (EditBarShown()) r->bottom += kEditBarHeight;
    if (RulerShown()) r->bottom += kRulerHeight;
}

// Switches editing on or off, building the pane if it is needed for editing. With showBars set,
// the permitted bars follow the same switch: they appear for editing and disappear for reading. A
// bar that BarAllowed refuses is left as it is.
void CDocEditor::SetEditable(int editable, int showBars) {
    if (editable && !editPane) InstallEditPane();
    if (editPane) {
        // Once there are preferences, their settings decide about the bars here even if the
        // creation flags left them out.
        const int settingsAlone = prefs != nullptr;
        const int barAllowed = BarAllowed(kPrefEditBarShown, kShowEditBar, settingsAlone);
        const int rulerAllowed = BarAllowed(kPrefRulerShown, kShowRuler, settingsAlone);
        if (showBars) {
            if (barAllowed) ShowHideToolbar(editable);
            if (rulerAllowed) ShowHideRuler(editable);
        }
        editPane->SetEditable(editable);
        // Read back from the pane, so the host's copy matches what SetEditable made of the
        // privileges.
        editPrivs = editPane->GetEditPrivs();
    }
    if (controlBar) controlBar->SetEditable(editable);
}

// Any state other than 0 needs a pane, so one is built if missing. State 2 also settles
// editability and the bars, from the lowest privilege bit, before the pane itself is told the
// state.
void CDocEditor::SetOpeningState(tEditOpenState state) {
    openingState = state;
    if (state != 0 && !editPane) InstallEditPane();
    if (state == 2) SetEditable(editPrivs & 1, 1);
    if (editPane) editPane->SetOpeningState(state);
}

// The pane's value wins and refreshes the host's copy; the copy answers while there is no pane.
// GetEditPrivs works the same way.
tEditOpenState CDocEditor::GetOpeningState() {
    if (editPane) openingState = editPane->GetOpeningState();
    return openingState;
}

// Kept even without a pane, since InstallEditPane passes the stored privileges to the pane it
// builds.
void CDocEditor::SetEditPrivs(uint16_t privs) {
    editPrivs = privs;
    if (editPane) editPane->SetEditPrivs(privs);
}

uint16_t CDocEditor::GetEditPrivs() {
    if (editPane) editPrivs = editPane->GetEditPrivs();
    return editPrivs;
}

// ---- Framework overrides ----

void CDocEditor::Flush() {
    if (editPane) editPane->Flush();
}

// The pane takes the focus in the host's place; until it exists the host takes it as an ordinary
// pane.
int CDocEditor::BecomeFocus() { return editPane ? editPane->BecomeFocus() : CPane::BecomeFocus(); }

int CDocEditor::SaveToStream(CTextOutStream* stream) { return editPane ? editPane->SaveToStream(stream) : 0; }

void CDocEditor::PrePrintActions(CPrint* job) {
    if (editPane) editPane->PrePrintActions(job);
}

void CDocEditor::PostPrintActions(CPrint* job) {
    if (editPane) editPane->PostPrintActions(job);
}

void CDocEditor::PrintPane(CPrint* job) {
    if (editPane) editPane->PrintPane(job);
}

long CDocEditor::Find(unsigned char* text, long options) { return editPane ? editPane->Find(text, options) : -1; }

// Fills the area with the menu bar's colour while there is no editing pane to cover it. The brush
// is made for this one fill and must be deleted afterwards, or each redraw would leak a GDI
// object.
void CDocEditor::Draw(RECT* r) {
    if (!editPane && gDC && r) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(kColourMenuBar));
        FillRect(gDC, r, brush);
        DeleteObject(brush);
    }
    CPane::Draw(r);
}

LRESULT CDocEditor::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Goes straight to the system's default handling, bypassing CPane.
    if (msg == WM_MOUSEACTIVATE) return DefWindowProcA(GetWindHnd(), msg, wParam, lParam);
    return CPane::WindProc(msg, wParam, lParam);
}

// ---- The facade ----

int CDocEditor::IsEditable() { return editPane ? editPane->IsEditable() : 0; }

void CDocEditor::StylizeURLs(long start, long length) {
    if (editPane) editPane->StylizeURLs(int32_t(start), int32_t(length));
}

void CDocEditor::StylizeURLs() {
    if (editPane) editPane->StylizeURLs(0, int32_t(editPane->HowMuchData()));
}

long CDocEditor::HowMuchData() { return editPane ? editPane->HowMuchData() : 0; }

// By default the host has no URL to give: the result is 0, and the caller's pointer is cleared so
// it can't be read as an old string.
int CDocEditor::GetURL(char** out) {
    if (out) *out = nullptr;
    return 0;
}

namespace {
// Copies the text with its terminating zero, so "abc" takes 4 bytes. The caller owns the array and
// must free it with delete[]; null means the allocation failed.
char* CopyOf(const std::string& s) {
    auto* copy = new (std::nothrow) char[s.size() + 1];
    if (copy) std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}
}  // namespace

// This default resolves nothing: a given URL comes back as an unchanged copy. A null URL asks for
// the document's own, which gives null if there is no pane or that URL is empty.
char* CDocEditor::MakeURLAbsolute(const char* url) {
    if (url) return CopyOf(url);
    if (!editPane) return nullptr;
    const std::string own = GetDocumentURL();
    return own.empty() ? nullptr : CopyOf(own);
}

// Also an unchanged copy that the caller frees; null in gives null out.
char* CDocEditor::MakeURLRelative(const char* url) { return url ? CopyOf(url) : nullptr; }

void CDocEditor::Clear() {
    if (editPane) editPane->Clear();
}

int CDocEditor::IsDirty() { return editPane ? editPane->IsDirty() : 0; }

void CDocEditor::ResetDirty() {
    if (editPane) editPane->ResetDirty();
}

void CDocEditor::SetDirty() {
    if (editPane) editPane->SetDirty();
}

int CDocEditor::NewEmbeddedAttachment(int index, const unsigned char* name) {
    return editPane ? editPane->NewEmbeddedAttachment(index, name) : -1;
}

// The asPaste flag becomes the action handed to the pane: kActionPaste when set, kActionNone
// otherwise. AppendStyledText and PasteDocParcel translate it alike.
int CDocEditor::PasteStyledText(const char* bytes, long length, const TQTextStyle* style, int relayout, int asPaste) {
    return editPane ? editPane->PasteStyledText(bytes, int32_t(length), style, relayout,
                                                asPaste ? kActionPaste : kActionNone)
                    : 0;
}

int CDocEditor::AppendStyledText(const char* bytes, long length, const TQTextStyle* style, int relayout, int asPaste) {
    return editPane ? editPane->AppendStyledText(bytes, int32_t(length), style, relayout,
                                                 asPaste ? kActionPaste : kActionNone)
                    : 0;
}

int CDocEditor::InsertStyledText(long offset, const char* bytes, long length, const TQTextStyle* style, int relayout) {
    return editPane ? editPane->InsertStyledText(int32_t(offset), bytes, int32_t(length), style, relayout) : 0;
}

int CDocEditor::InsertRule(long offset, int relayout) {
    return editPane ? editPane->InsertBodyObject(kClassBodyRule, int32_t(offset), relayout) : 0;
}

// Takes a start and an end, while the pane wants a start and a length: 10 to 25 becomes 15
// characters from 10. A reversed range returns 0 without reaching the pane.
int CDocEditor::CopyToParcel(long from, long to, CDocParcel* parcel) {
    return editPane && to >= from ? editPane->CopyToParcel(int32_t(from), int32_t(to - from), parcel, kContentRunsOnly)
                                  : 0;
}

// The offset goes both ways: the pane gets the caller's position, or -1 if no pointer was given,
// and whatever it leaves there is written back. Without a pane the caller's offset is unchanged.
int CDocEditor::PasteDocParcel(CDocParcel* parcel, long* offset, int relayout, int asPaste, int quoted) {
    if (!editPane) return 0;
    int32_t at = offset ? int32_t(*offset) : -1;
    const int r = editPane->PasteDocParcel(parcel, asPaste ? kActionPaste : kActionNone, &at, relayout, quoted);
    if (offset) *offset = at;
    return r;
}

void CDocEditor::ResetText() {
    if (editPane) editPane->ResetText();
}

long CDocEditor::GetTextAtOffset(long offset, char* bytes, long length) {
    return editPane ? editPane->GetTextAtOffset(int32_t(offset), bytes, int32_t(length)) : 0;
}

void CDocEditor::SetSelection(long start, long end) {
    if (editPane) editPane->SetSelection(start, end);
}

void CDocEditor::GetSelection(long* start, long* end) {
    if (editPane) {
        editPane->GetSelection(start, end);
        return;
    }
    // With no pane the selection reads as 0 to 0, and in this case either pointer may be null.
    if (start) *start = 0;
    if (end) *end = 0;
}

void CDocEditor::JumpToNamedLocation(const char* name) {
    if (editPane && name) editPane->JumpToNamedLocation(name);
}

void CDocEditor::ReCalc() {
    if (editPane) editPane->ReCalc();
}

void CDocEditor::SetViewMode(int mode) {
    if (!editPane) return;
    editPane->SetViewMode(tDocViewMode(mode));
    // The whole pane is invalidated so that it is redrawn in the new mode.
    editPane->Inval();
}

void CDocEditor::ClosingSoon() {
    if (editPane) editPane->ClosingSoon();
}

// ---- Hooks ----

int CDocEditor::OpenURL(const char* url, const char*, unsigned short) { return TQOpenURL(url); }

namespace {
// The zoom control of the status bar of the host's window, with its form.
CBox* ZoomControl(CView* host, CForm** form) {
    // The cast gives null for a window of another type, and each later step passes null along. The
    // form is therefore always set, and a null box tells callers there is no zoom control.
    auto* window = dynamic_cast<CTBWind*>(host->GetWind());
    CStatusBar* status = window ? window->GetStatusBar() : nullptr;
    *form = status ? status->GetForm() : nullptr;
    return *form ? (*form)->GetBoxPtr(kZoomControl) : nullptr;
}
}  // namespace

void CDocEditor::UpdateZoomControl(int percent) {
    CForm* form = nullptr;
    if (CBox* box = ZoomControl(this, &form)) form->SetLong(box, percent);
}

void CDocEditor::EnableScaleControl(int on) {
    CForm* form = nullptr;
    CBox* box = ZoomControl(this, &form);
    if (!box) return;
    // Changes the editable bit and keeps the others: 0x801 becomes 0x001 when turned off and 0x801
    // again when turned on.
    box->SetAttrs(on ? (box->GetAttrs() | kDoceditorAttrEditable) : (box->GetAttrs() & ~kDoceditorAttrEditable));
    box->Inval(0);
}

// The caller must be ready for null, since this allocation reports failure that way rather than by
// throwing.
CDocImage* CDocEditor::CreateDocImage() { return new (std::nothrow) CDocImage; }

CPrefsGroup* CDocEditor::CreatePrefObj() { return new CPrefsGroup; }
