/*
 * Ties an opened object to the window or pane that shows it, and keeps the set of living directed
 * views against which a stored view pointer is checked. CreateView takes over the open request's
 * target or builds a new window; after that the listener calls bring titles and field changes in,
 * while commands, menus and activation go out to fObject. Where a choice is needed, fPane is tried
 * before fWind. Before a view is closed, deleted or handed over, the director's pointer and the
 * view's back pointer are both cleared, so neither is left pointing at the other. Destroy ends by
 * deleting the director, so nothing may touch it afterwards.
 */
#include "client/viewdirector.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/objprio.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/enclosingpane.h"
#include "client/enclosingwind.h"
#include "client/openrequest.h"
#include "client/qvapp.h"
#include "foundation/arrays.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/print.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/prefs.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "platform/winuser.h"

namespace {

// The set is built on first use, so a view constructed during static initialisation can already
// enter itself. It holds bare addresses and owns none of the views.
std::set<const CDirectedView*>& DirectedViews() {
    static std::set<const CDirectedView*> views;
    return views;
}


// 8000 serves twice: as a field ID in FieldDataEar and as a data type in ObjDataEar.
enum : int { kFieldTitle = 8000, kFieldBringForward = 8013 };
enum : int16_t { kViewDataEnd = 24 };
// The length byte of a Pascal string can count no further than 255, which is why the title buffers
// here have 256 bytes.
constexpr int kTitleMax = 255;
constexpr int kDragDropAction = 3;
constexpr long kDragNotHandled = 4;
// Print-preference fields: the first of eight banner places (four of the
// header, four of the footer) by printing kind, and the message setting that
// turns the message banners off from 2 on.
constexpr int16_t kBannersMessage = 4560;
// This setting follows directly on the eight banner places that start at 4560, which take up 4560
// to 4567.
constexpr int16_t kPrefMessageBanners = 4568;
constexpr int16_t kBannersDocument = 4540;
constexpr int16_t kBannersList = 4500;
constexpr int16_t kBannersKind7 = 4520;
constexpr int16_t kBannersKind8 = 4580;
constexpr int kTitleRoom = 1044;
// The login's status lines; item 1 is "Not connected".
constexpr int16_t kViewTitleStatusList = 200;
constexpr int16_t kViewTitleNotConnected = 1;
constexpr UINT kMenuTitle = 1;
constexpr UINT kMenuDesktop = 2;
// Component i of the path has the menu ID 3 + i. ID 0 stays unused because TrackPopupMenu returns
// 0 when nothing was chosen.
constexpr UINT kMenuFirstComponent = 3;
// String list 134 entry 1.
constexpr const char* kDesktopText = "Desktop";

}  // namespace

// ---------------------------------------------------------------------------
// URL history.

void CURLHistory::NewURL(const char* url) {
    // A null URL is stored as an empty entry, so the count still grows by one.
    fURLs.insert(fURLs.begin(), url ? url : "");
    TQprintf("URL History:\n");
    for (const std::string& u : fURLs) TQprintf("%s\n", URLWithoutUserInfo(u).c_str());
}

// The result points into the stored string, so it must not be kept across a NewURL, which shifts
// the entries.
const char* CURLHistory::GetNthUrl(int n) const {
    return n >= 0 && n < Count() ? fURLs[static_cast<size_t>(n)].c_str() : nullptr;
}

// ---------------------------------------------------------------------------
// Directed views.

CDirectedView::CDirectedView() { DirectedViews().insert(this); }
CDirectedView::CDirectedView(CViewDirector* director) : fDirector(director) { DirectedViews().insert(this); }
CDirectedView::~CDirectedView() { DirectedViews().erase(this); }

bool CDirectedView::IsValidDirectedView(const CDirectedView* view) {
    return view && DirectedViews().count(view) != 0;
}

void CDirectedView::SaveResourceFiles() {
    fSavedResFile = GetCurrentResFile();
    fSavedResRFFile = GetCurrentResRFFile();
}

// There is one saved pair and no stack: a second save before the restore replaces the first.
void CDirectedView::RestoreResourceFiles() {
    TQSetCurrentResFile(fSavedResFile);
    TQSetCurrentResRFFile(fSavedResRFFile);
}

tViewDirectorHooks& ViewDirectorHooks() {
    static tViewDirectorHooks hooks;
    return hooks;
}

// Empty components are dropped, so "/A//B/" gives A and B, and an empty path gives no parts. The
// last component ends at path.size(), which moves from one past it and ends the loop.
std::vector<std::string> SplitObjectPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        if (slash > from) parts.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    return parts;
}

// ---------------------------------------------------------------------------
// The director.

CViewDirector::~CViewDirector() {
    // The director leaves the listener list before its view is taken apart. The window is deleted
    // below as well as in ReleaseDirectedView, which covers a director deleted without Destroy and
    // one whose release stopped after the pane.
    RemoveMeFromList();
    ReleasePane();
    if (CQVEnclosingWind* wind = fWind) {
        fWind = nullptr;
        wind->SetViewDirector(nullptr);
        delete wind;
    }
}

// A pane is closed and not deleted, unlike a window. ReusePane relies on the same thing when it
// goes on using a pane after Close.
void CViewDirector::ReleasePane() {
    if (CQVEnclosingPane* pane = fPane) {
        fPane = nullptr;
        pane->SetViewDirector(nullptr);
        pane->Close();
    }
}

CView* CViewDirector::GetDirectedView() const {
    if (fPane) return fPane;
    return fWind;
}

// The same choice as GetDirectedView, seen through the other base class. The conversion happens
// from the concrete type, so the pointer is adjusted correctly for CDirectedView.
CDirectedView* CViewDirector::GetCDirectedView() const {
    if (fPane) return fPane;
    return fWind;
}

// Only one of the two pointers is replaced and the other keeps its value. A null view changes
// nothing.
void CViewDirector::SetDirectedView(CDirectedView* view) {
    if (!view) return;
    if (CQVEnclosingPane* pane = view->GetEnclosingPane())
        fPane = pane;
    else
        fWind = view->GetEnclosingWind();
}

void CViewDirector::AutoPositionSplit() {
    if (fSplitBar) fSplitBar->AutoPosition(kSplitProportional);
}

// The split bar is only forgotten, not deleted. With a pane the work stops after the pane, and
// fWind is left as it is.
void CViewDirector::ReleaseDirectedView() {
    fSplitBar = nullptr;
    if (fPane) {
        ReleasePane();
        return;
    }
    if (CQVEnclosingWind* wind = fWind) {
        fWind = nullptr;
        wind->SetViewDirector(nullptr);
        delete wind;
    }
}

// Deletion must come last, since the two steps before it still use the director. It goes through
// the virtual DoSafeDelete, so a derived director can replace how it is deleted.
void CViewDirector::Destroy() {
    ReleaseDirectedView();
    RemoveMeFromList();
    DoSafeDelete();
}

void CViewDirector::DoSafeDelete() { delete this; }

// The base class has to run first: Destroy may delete this object, so no member can be used after
// it.
void CViewDirector::QVObjectCloseEar() {
    CQVPObjListener::QVObjectCloseEar();
    Destroy();
}

long CViewDirector::DoCommand(long command) { return fObject ? fObject->DoDoCommand(command) : 0; }
void CViewDirector::UpdateMenus() {
    if (fObject) fObject->DoUpdateMenus();
}
void CViewDirector::Activate() {
    if (fObject) fObject->DoActivate();
}
void CViewDirector::PlaceWindowOnServer(const RECT&) {}

void CViewDirector::GetTimeZonePrefs(long* zone, long* dst) {
    *zone = 0;
    *dst = 0;
}

long CViewDirector::DragAction(int action, long, CParcel*) {
    if (action == kDragDropAction && fObject) fObject->SetSourceWindow(nullptr);
    return kDragNotHandled;
}

// The window's own printing preferences win, and the connection's are looked up only when the
// window has none. The early returns leave both records alone, but once preferences are found both
// are reset, even for a printing kind without banners.
void CViewDirector::GetHeaderFooterInfo(tBannerInfo* header, tBannerInfo* footer) {
    if (!fObject) return;
    CGlobalPrefs* prefs = fWind ? fWind->GetPrintingPrefs() : nullptr;
    if (!prefs) {
        auto* conn = dynamic_cast<CQVClientConnObj*>(fObject->GetCQVConnObj());
        if (!conn) return;
        prefs = conn->GetConnPrefs();
    }
    if (!prefs) return;
    int16_t base = 0;
    switch (fObject->GetTypeForPrinting()) {
        case 2: {
            int32_t messageBanners = 0;
            prefs->GetLong(kPrefMessageBanners, 0, &messageBanners);
            if (messageBanners < 2) base = kBannersMessage;
            break;
        }
        case 3: case 4: base = kBannersDocument; break;
        case 6: base = kBannersList; break;
        case 7: base = kBannersKind7; break;
        case 8: base = kBannersKind8; break;
        default: break;
    }
    *header = tBannerInfo{};
    *footer = tBannerInfo{};
    if (base == 0) return;
    // Kind 6 has base 4500, so the header reads 4500 to 4503 and the footer 4504 to 4507. A
    // preference that is not found leaves that place as the reset made it.
    for (int i = 0; i < 4; ++i) {
        int32_t v = 0;
        if (prefs->GetLong(static_cast<int16_t>(base + i), 0, &v)) header->type[i] = v;
        v = 0;
        if (prefs->GetLong(static_cast<int16_t>(base + 4 + i), 0, &v)) footer->type[i] = v;
    }
}

// The select command is answered with 1 even when there is no window to select.
int CViewDirector::DoCommandEar(int command, intptr_t) {
    if (command != kCmdSelectObject) return 0;
    if (fWind) fWind->Select();
    return 1;
}

// An empty text leaves the present title standing. Longer texts are cut to 255 bytes before the
// conversion.
void CViewDirector::SetViewTitle(const std::string& text) {
    if (!fWind || text.empty()) return;
    unsigned char title[256];
    CtoPstrncpy(title, text.substr(0, kTitleMax).c_str(), kTitleMax);
    fWind->SetTitle(title);
}

// fShowsOffline makes this happen once, so a second call does not append the state again. A window
// titled "Inbox" becomes "Inbox (Not connected)".
void CViewDirector::ConnectionLostEar() {
    if (!fWind || fShowsOffline) return;
    fShowsOffline = 1;
    unsigned char title[256];
    fWind->GetTitle(title);
    char state[256] = "";
    TQGetIndString(state, kViewTitleStatusList, kViewTitleNotConnected, 255);
    std::string text(reinterpret_cast<const char*>(title + 1), title[0]);
    SetViewTitle(text + " (" + state + ")");
}

// The first two bytes of a title value are skipped, so a length of 7 yields five bytes of text,
// cut at the first zero byte if there is one. Lengths up to 2 hold no text and are ignored.
void CViewDirector::FieldDataEar(int fieldID, int32_t, const uint8_t* value, int32_t length, int) {
    if (fieldID == kFieldTitle && value && length > 2) {
        // The value arrives converted: text without a length byte (type 100).
        std::string text(reinterpret_cast<const char*>(value + 2), static_cast<size_t>(length - 2));
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        SetViewTitle(text);
    } else if (fieldID == kFieldBringForward && fWind) {
        fWind->Select();
        fWind->BecomeFocus();
    }
}

// Type 24 does two jobs: it switches off the window's filling and then goes on to deliver a title
// just as type 8000 does.
void CViewDirector::ObjDataEar(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int16_t type = HostGet16(r + kObjDataType);
    if (type == kViewDataEnd && fWind) fWind->SetFillEnable(0);
    if ((type != kViewDataEnd && type != kFieldTitle) || !fWind) return;
    // The cast to unsigned comes before the mask, and the top bit is dropped: 0x8005 gives a
    // length of 5.
    const int32_t length = static_cast<uint16_t>(HostGet16(r + kObjDataLength)) & 0x7FFF;
    if (length < 3) return;
    // After the value type and the length byte, in the object's charset.
    int32_t n = std::min<int32_t>(length - 3, static_cast<int32_t>(sizeof reply->bytes) - kObjDataBytes - 3);
    // The byte count is limited by the room left in reply->bytes as well as by the stated length.
    // outLen goes in as the space available and is then used as the length written, so the string
    // is trimmed to it and to the first zero byte.
    std::string out(kTitleRoom, '\0');
    uint16_t outLen = kTitleRoom;
    uint16_t from = fObject ? fObject->GetServerCharset() : 0;
    TQTranslate(r + kObjDataBytes + 3, static_cast<uint16_t>(n), from, out.data(), &outLen, GetSystemCharset(),
                kEOLUntouched);
    out.resize(outLen);
    out.erase(std::find(out.begin(), out.end(), '\0'), out.end());
    SetViewTitle(out);
}

void CViewDirector::ReuseWindow(CQVEnclosingWind* wind, int16_t viewId, ConstStringPtr title) {
    // The old director must lose its pointer before Destroy, or its ReleaseDirectedView would
    // delete the very window being taken over. When the old director is this one the step is
    // skipped, because Destroy would delete the director that is running.
    if (CViewDirector* old = wind->GetViewDirector(); old && old != this) {
        old->fWind = nullptr;
        wind->SetViewDirector(nullptr);
        old->Destroy();
    }
    // The window's bars stay: their forms are child views of the window, and
    // a form that goes takes its bar with it.
    const ToolBar* toolbar = wind->GetToolbar();
    const CStatusBar* statusBar = wind->GetStatusBar();
    CView* keepA = toolbar ? toolbar->GetView() : nullptr;
    CView* keepB = statusBar ? statusBar->GetView() : nullptr;
    for (CView* child = wind->GetFirstSubView(); child;) {
        // The next sibling is read before the child is deleted, as it cannot be asked for
        // afterwards.
        CView* next = child->GetNextSibling();
        if (child != keepA && child != keepB) delete child;
        child = next;
    }
    wind->SetID(viewId);
    wind->SetViewDirector(this);
    fWind = wind;
    if (title && title[0]) wind->SetTitle(title);
    // Filling is switched on for the view data to come; ObjDataEar switches it off when type 24
    // arrives.
    wind->SetFillEnable(1);
}

void CViewDirector::ReusePane(CQVEnclosingPane* pane, int16_t viewId) {
    if (CViewDirector* old = pane->GetViewDirector(); old && old != this) {
        old->fPane = nullptr;
        pane->SetViewDirector(nullptr);
        old->Destroy();
    }
    // The back pointer is null while the pane closes, also when the pane already belonged to this
    // director, and is set again once the pane has its new ID.
    pane->SetViewDirector(nullptr);
    pane->Close();
    pane->SetID(viewId);
    pane->SetViewDirector(this);
    fPane = pane;
}

int CViewDirector::CreateView(uint16_t windowKind, const RECT* bounds, CCommandHandler* boss, int16_t viewId,
                              CQVOpenSendReply* openRequest, ConstStringPtr title, int placementKey, long toolbarId,
                              long statusBarId) {
    // The target may have been destroyed since the request was made, so its pointer is looked up
    // in the set before anything is called on it. Without a valid target, a pane or window set
    // earlier on the director is taken over in the same way.
    if (openRequest) {
        auto* target = static_cast<CDirectedView*>(openRequest->GetTargetView());
        // A pane is taken alone: the window around it stays its own
        // director's.
        if (CDirectedView::IsValidDirectedView(target)) {
            fPane = target->GetEnclosingPane();
            if (!fPane)
                if (CQVEnclosingWind* wind = target->GetEnclosingWind()) fWind = wind;
        }
    }
    // The pane comes first, and the title is not applied to it.
    if (fPane) {
        ReusePane(fPane, viewId);
        return 0;
    }
    if (fWind) {
        ReuseWindow(fWind, viewId, title);
        return 0;
    }
    auto* wind = new CQVEnclosingWind(this);
    if (!wind) return kTQErrOutOfMemory;
    // The window already knows this director from its constructor, so the link is cut before the
    // window is deleted. fWind is set only at the end, so a failure leaves the director without a
    // view.
    if (int e = wind->ITBWind(windowKind, bounds, boss, placementKey, toolbarId, statusBarId, 0)) {
        wind->SetViewDirector(nullptr);
        delete wind;
        return e;
    }
    wind->SetID(viewId);
    if (title && title[0]) wind->SetTitle(title);
    // The new window's menu bar gets the application's variable menus.
    if (toolbarId != -1 && gQVApp) gQVApp->ModifyNewMenu();
    // The server serves the object it just opened: no hint for this window.
    if (fObject) SetObjPrio(fObject->GetCQVConnObj(), fObject->GetObjID());
    fWind = wind;
    return 0;
}

// The qualified name runs CTBWind's own version without virtual dispatch, so an override in the
// window's class is not entered.
bool CViewDirector::ValidateTBControl(CBox* box) { return fWind ? fWind->CTBWind::ValidateTBControl(box) : true; }

void CViewDirector::WindowCreated() {
    if (fPane)
        fPane->Inval();
    else if (fWind)
        fWind->WindowCreated();
}

int CViewDirector::HandleCommandTitleBarClick(int x, int y) {
    unsigned char title[256] = {0};
    if (fWind) fWind->GetTitle(title);
    const std::string path = fObject ? fObject->GetFullPath() : std::string();
    const std::vector<std::string> parts = SplitObjectPath(path);
    // An untitled window shows the innermost component instead, or an empty row when there is no
    // path.
    std::string shown = title[0] ? std::string(reinterpret_cast<const char*>(title + 1), title[0])
                                 : parts.empty() ? std::string() : parts.back();
    HMENU menu = CreatePopupMenu();
    if (!menu) return 0;
    AppendMenuA(menu, MF_STRING, kMenuTitle, shown.c_str());
    // The test for an empty list keeps parts.size() - 1 from wrapping round. The loop skips the
    // innermost component, which the title row stands for: "A/B/C" gives the title, B with ID 4, A
    // with ID 3, then the desktop.
    if (!parts.empty()) {
        for (size_t i = parts.size() - 1; i-- > 0;)
            AppendMenuA(menu, MF_STRING, kMenuFirstComponent + static_cast<UINT>(i), parts[i].c_str());
        AppendMenuA(menu, MF_STRING, kMenuDesktop, kDesktopText);
    }
    HWND owner = fWind ? fWind->GetWindHnd() : nullptr;
    // TPM_RETURNCMD makes the call return the chosen ID instead of posting a command, and 0 when
    // the menu is dismissed.
    UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTBUTTON, x, y, 0, owner, nullptr));
    DestroyMenu(menu);
    if (chosen == 0 || chosen == kMenuTitle || !fObject) return 0;
    CQVConnObject* conn = fObject->GetCQVConnObj();
    if (gEvent.shift) gObjIDToCloseOnNextOpen = fObject->GetObjID();
    if (chosen == kMenuDesktop) {
        if (auto open = ViewDirectorHooks().openDesktop) open(conn);
        return 1;
    }
    // Rebuilds the path from the outermost component to the chosen one: with "A/B/C", ID 4 gives
    // "A/B".
    std::string upTo;
    for (UINT i = 0; i <= chosen - kMenuFirstComponent && i < parts.size(); ++i) upTo += (i ? "/" : "") + parts[i];
    if (auto open = ViewDirectorHooks().openPath) open(conn, upTo, fObject->GetPathServer());
    return 1;
}
