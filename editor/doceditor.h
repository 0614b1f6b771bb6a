// The editor host: a pane that holds one editing pane and, on demand, the edit
// bar (the edit toolbar over the control bar) and the ruler above it. Owners
// talk to the host, which forwards to its editing pane and answers neutrally
// while none is installed; the editing pane asks the host for everything that
// concerns the server or the owning window, which this class answers with
// "not available" defaults for its subclasses to override.
#pragma once

#include <cstdint>

#include "editor/edithost.h"
#include "framework/windows/pane.h"
#include "framework/windows/toolbarform.h"

class CDocEditPane;
class CDocParcel;
class CEditControlBar;
class CGlobalPrefs;
class CRuler;
class ToolBar;
struct TQTextStyle;

// How an editor is opened: 2 is editing.
using tEditOpenState = int32_t;

// The edit toolbar's form: it only offers hiding the edit bar and customising.
class CEditTBForm : public ToolBarForm {
public:
    CEditTBForm(ToolBar* bar, int edgeColour) : ToolBarForm(bar, edgeColour) {}
    void UpdateMenus() override;
};

class CDocEditor : public CPane, public CDocEditHost {
public:
    // Creation flags of IDocEditor.
    enum : uint16_t { kShowEditBar = 1, kShowRuler = 2, kInstallPane = 8 };
    // Created and shown bits.
    enum : int16_t { kBitEditBar = 1, kBitRuler = 2, kBitPane = 8 };
    // Layout (pixels) and child ids.
    static constexpr int kEditBarHeight = 49;
    static constexpr int kControlBarTop = 28;
    static constexpr int kRulerHeight = 15;
    static constexpr int kEditPaneID = 1234;
    static constexpr int kRulerID = 2345;
    static constexpr int kControlBarID = 350;
    static constexpr long kEditToolbarTemplate = 300;

    explicit CDocEditor(CGlobalPrefs* prefs);
    ~CDocEditor() override;
    CDocEditor(const CDocEditor&) = delete;
    CDocEditor& operator=(const CDocEditor&) = delete;

    // Initialises the pane part (its error is returned unchanged), then installs
    // the editing pane and shows the bars as the flags and settings say.
    int IDocEditor(int id, RECT* rect, CView* view, CCommandHandler* handler, uint16_t flags);
    void InstallEditPane();
    // The editing pane InstallEditPane makes; hosts that watch their pane's
    // keys make their own kind.
    virtual CDocEditPane* NewEditPane();

    // ---- Framework overrides ----
    void Flush() override;
    int BecomeFocus() override;
    int SaveToStream(CTextOutStream* stream) override;
    void PrePrintActions(CPrint* job) override;
    void PostPrintActions(CPrint* job) override;
    void PrintPane(CPrint* job) override;
    void Draw(RECT* r) override;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void GetOptimalPaneRect(RECT* r) override;
    long Find(unsigned char* text, long options) override;

    // ---- The facade ----
    virtual void SetEditable(int editable, int showBars);
    virtual int IsEditable();
    virtual void StylizeURLs(long start, long length);
    virtual void StylizeURLs();
    virtual long HowMuchData();
    virtual int GetURL(char** out);
    // A copy of the URL (or of the pane's document URL for null) the caller
    // frees with delete[]; null without one.
    virtual char* MakeURLAbsolute(const char* url);
    virtual char* MakeURLRelative(const char* url);
    virtual void Clear();
    virtual int IsDirty();
    virtual void ResetDirty();
    virtual void SetDirty();
    virtual int NewEmbeddedAttachment(int index, const unsigned char* name);
    virtual int IndexOfNamedAttachment(const unsigned char* name, int) { return -1; }

    int PasteStyledText(const char* bytes, long length, const TQTextStyle* style, int relayout, int asPaste);
    int AppendStyledText(const char* bytes, long length, const TQTextStyle* style, int relayout, int asPaste);
    int InsertStyledText(long offset, const char* bytes, long length, const TQTextStyle* style, int relayout);
    int InsertRule(long offset, int relayout);
    int CopyToParcel(long from, long to, CDocParcel* parcel);
    int PasteDocParcel(CDocParcel* parcel, long* offset, int relayout, int asPaste, int quoted);
    void ResetText();
    long GetTextAtOffset(long offset, char* bytes, long length);
    void SetSelection(long start, long end);
    void GetSelection(long* start, long* end);
    void JumpToNamedLocation(const char* name);
    void ReCalc();
    void SetViewMode(int mode);
    void ClosingSoon();
    CDocEditPane* GetEditPane() const { return editPane; }

    void SetOpeningState(tEditOpenState state);
    tEditOpenState GetOpeningState();
    void SetEditPrivs(uint16_t privs);
    uint16_t GetEditPrivs();

    // ---- The bars ----
    int ShowHideToolbar(int show) override;
    int ShowHideRuler(int show) override;
    int EditBarShown() override { return (shownBits & kBitEditBar) != 0; }
    int RulerShown() override { return (shownBits & kBitRuler) != 0; }
    int IsEditorHost() override { return 1; }
    CRuler* GetRuler() const { return ruler; }
    ToolBar* GetToolBar() const { return toolbar; }
    CEditControlBar* GetControlBar() const { return controlBar; }
    int16_t CreatedBits() const { return createdBits; }
    int16_t ShownBits() const { return shownBits; }
    uint16_t CreationFlags() const { return creationFlags; }
    CGlobalPrefs* GetPrefs() const { return prefs; }

    // ---- Hooks the editing pane calls ----
    int OpenURL(const char* url, const char* target, unsigned short word) override;
    void UpdateZoomControl(int percent) override;
    void EnableScaleControl(int on) override;
    CDocImage* CreateDocImage() override;
    CPrefsGroup* CreatePrefObj() override;
    long URLCommand() override { return urlCommand; }
    void SetURLCommand(long command) { urlCommand = command; }
    std::string GetDocumentURL() override { return {}; }

private:
    // Whether a bar may show: its setting (default 1) with preferences, else
    // the creation flag.
    int BarAllowed(int16_t settingId, uint16_t flag, int settingsAlone);
    // Moves a child's top edge by dy, keeping its bottom (or, with keepHeight,
    // its height).
    static void MoveTop(CView* view, int dy, int keepHeight);

    CDocEditPane* editPane = nullptr;
    CRuler* ruler = nullptr;
    ToolBar* toolbar = nullptr;
    CEditControlBar* controlBar = nullptr;
    uint16_t creationFlags = 0;
    int16_t createdBits = 0;
    int16_t shownBits = 0;
    CGlobalPrefs* prefs = nullptr;
    long urlCommand = 0;
    tEditOpenState openingState = 2;
    uint16_t editPrivs = 7;
};
