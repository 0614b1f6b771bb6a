// An opened object is shown in a window or pane it does not own. Its view
// director links the two: a listener of the object that creates or re-uses
// the view, gives it the object's title, forwards the view's commands, menus,
// activation and closing questions to the object, and lets go of the view and
// deletes itself when the object closes. Views a director can drive carry
// CDirectedView, which keeps the URLs visited in the view; every directed view
// is in one list, so a pointer can be checked before it is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/listenerlist.h"
#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

class CBox;
class CCommandHandler;
class CParcel;
class CResFile;
struct tBannerInfo;
class CQVEnclosingWind;
class CQVEnclosingPane;
class CSplitBar;
class CQVObject;
class CQVOpenSendReply;
class CView;
class CViewDirector;
class CQVConnObject;

// The URLs visited in a view, newest first.
class CURLHistory {
public:
    // Puts the URL in front and prints the history on the debug log (without
    // user information).
    void NewURL(const char* url);
    // Entry n (0 newest); null past the end.
    const char* GetNthUrl(int n) const;
    int Count() const { return static_cast<int>(fURLs.size()); }

private:
    std::vector<std::string> fURLs;
};

class CDirectedView {
public:
    CDirectedView();
    explicit CDirectedView(CViewDirector* director);
    virtual ~CDirectedView();
    CDirectedView(const CDirectedView&) = delete;
    CDirectedView& operator=(const CDirectedView&) = delete;

    virtual CQVEnclosingPane* GetEnclosingPane() { return nullptr; }
    virtual CQVEnclosingWind* GetEnclosingWind() { return nullptr; }

    CViewDirector* GetViewDirector() const { return fDirector; }
    void SetViewDirector(CViewDirector* director) { fDirector = director; }
    CURLHistory& GetURLHistory() { return fHistory; }
    void SetTargetName(const char* name) { fTargetName = name ? name : ""; }
    const std::string& GetTargetName() const { return fTargetName; }
    // The pane in which an item chosen in this view is previewed (the
    // explorer's lower right pane for its list pane); null when none.
    CQVEnclosingPane* GetPreviewPane() const { return fPreviewPane; }
    void SetPreviewPane(CQVEnclosingPane* pane) { fPreviewPane = pane; }

    // Whether the pointer names a directed view that still exists (only
    // compared, never followed).
    static bool IsValidDirectedView(const CDirectedView* view);

    // The resource files current before the view was prepared for drawing,
    // and their return afterwards.
    void SaveResourceFiles();
    void RestoreResourceFiles();

protected:
    CURLHistory fHistory;
    CResFile* fSavedResFile = nullptr;
    CResFile* fSavedResRFFile = nullptr;
    CViewDirector* fDirector = nullptr;
    std::string fTargetName;
    CQVEnclosingPane* fPreviewPane = nullptr;
};

// What a director asks of the client connection: opening a path of the
// object's server (the part of an object's path up to a component) and the
// connection's desktop. Filled by the client connection.
struct tViewDirectorHooks {
    void (*openPath)(CQVConnObject* conn, const std::string& path, int32_t serverNumber) = nullptr;
    void (*openDesktop)(CQVConnObject* conn) = nullptr;
};
tViewDirectorHooks& ViewDirectorHooks();

// The window kind object windows pass to CreateView.
inline constexpr uint16_t kObjectWindowKind = 377;

class CViewDirector : public CQVPObjListener {
public:
    CViewDirector() = default;
    // A directed window is detached and disposed.
    ~CViewDirector() override;

    void ObjDataEar(tReplyData* reply) override;
    void FieldDataEar(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;
    int DoCommandEar(int command, intptr_t parameter) override;
    // The window's title says that its session is no longer connected.
    void ConnectionLostEar() override;
    void QVObjectCloseEar() override;

    virtual long DoCommand(long command);
    virtual void UpdateMenus();
    virtual void Activate();
    virtual int CanClose() { return 1; }
    // The user moved the split bar of the view (nothing by default).
    virtual void SplitBarMoved(CSplitBar*) {}
    // The window was moved or resized: its placement rectangle (defaults to
    // nothing; a director that keeps placements on the server stores it).
    virtual void PlaceWindowOnServer(const RECT& placement);
    virtual void ReleaseDirectedView();
    virtual int GetStdRect(RECT*) { return 0; }
    virtual void GetTimeZonePrefs(long* zone, long* dst);
    // A drag over the view: a drop (action 3) forgets the window the object
    // was opened from. Answers 4, not handled here.
    virtual long DragAction(int action, long flags, CParcel* parcel);
    // Makes the object's settings document current while the view draws
    // (nothing by default).
    virtual void PrepareSettingsFile() {}
    // The print banners of the object's printing kind from the view's
    // printing preferences, else the connection's; both records are left as
    // they are without an object, a connection or preferences.
    virtual void GetHeaderFooterInfo(tBannerInfo* header, tBannerInfo* footer);
    // Lets go of the view, leaves the object and deletes itself.
    virtual void Destroy();
    virtual void DoSafeDelete();
    // A box of the window's toolbar or status bar was changed: true when it
    // was handled here. Without a window nothing is left to handle it.
    virtual bool ValidateTBControl(CBox* box);

    // Makes the view of the object: the open request's target (its pane, else
    // its window) when it is still a directed view, else a new
    // CQVEnclosingWind. 0 or an error.
    int CreateView(uint16_t windowKind, const RECT* bounds, CCommandHandler* boss, int16_t viewId,
                   CQVOpenSendReply* openRequest, ConstStringPtr title, int placementKey, long toolbarId,
                   long statusBarId = 0);
    void WindowCreated();
    // The title-bar menu: the title, the path's components from the innermost
    // out, and "Desktop"; 1 when something was opened.
    int HandleCommandTitleBarClick(int x, int y);

    CQVEnclosingWind* GetDirectedWind() const { return fWind; }
    void SetDirectedWind(CQVEnclosingWind* wind) { fWind = wind; }
    CQVEnclosingPane* GetDirectedPane() const { return fPane; }
    void SetDirectedPane(CQVEnclosingPane* pane) { fPane = pane; }
    // The pane when there is one, else the window.
    CView* GetDirectedView() const;
    CDirectedView* GetCDirectedView() const;
    // Its pane when it has one, else its window.
    void SetDirectedView(CDirectedView* view);
    CSplitBar* GetSplitBar() const { return fSplitBar; }
    void SetSplitBar(CSplitBar* bar) { fSplitBar = bar; }
    // The split bar places itself by the panes' optimal sizes.
    void AutoPositionSplit();
    bool GetNeedsFlush() const { return fNeedsFlush != 0; }
    void SetNeedsFlush(bool on) { fNeedsFlush = on ? 1 : 0; }

private:
    // Takes over a window: its previous director goes, every child but the
    // toolbar and the status bar is disposed.
    void ReuseWindow(CQVEnclosingWind* wind, int16_t viewId, ConstStringPtr title);
    void SetViewTitle(const std::string& text);

    // Takes over a pane: its previous director goes, its children are
    // disposed.
    void ReusePane(CQVEnclosingPane* pane, int16_t viewId);
    // Closes a directed pane after detaching it.
    void ReleasePane();

    int32_t fNeedsFlush = 0;
    int32_t fShowsOffline = 0;
    CQVEnclosingWind* fWind = nullptr;
    CQVEnclosingPane* fPane = nullptr;
    CSplitBar* fSplitBar = nullptr;
};

// A path's components, outermost first ("A/B/C" gives A, B, C; "%2F" inside a
// component stays as it is).
std::vector<std::string> SplitObjectPath(const std::string& path);
