#include "folders/messagelist.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/enclosingpane.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "client/protocol_shapes.h"
#include "folders/calendarpane.h"
#include "folders/drilledwindows.h"
#include "folders/flisten.h"
#include "folders/itemcallback.h"
#include "folders/messagelisttable.h"
#include "folders/summarystrip.h"
#include "foundation/charsets.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/splitbar.h"
#include "framework/windows/win.h"
#include "platform/winuser.h"

namespace folders {

namespace {

constexpr int kCommentMax = 31;
constexpr int kSplitBarID = 2001;
constexpr uint32_t kPrivilegeAdministrator = 0x80;
// The local offline server answers with server number 3.
constexpr int32_t kOfflineServerNumber = 3;
constexpr int kLoginReplyServerNumber = 42;
// The login reply's site name, length-prefixed.
constexpr int kLoginReplySite = 46;
constexpr int kSiteMax = 31;
constexpr int kTypeDesktop = 0;
// String lists: the names of the windows of opened objects (item 23
// "Calendar"), the object types' names (type + 1), and the titles with
// "^0 : ^1" (item 6).
constexpr int16_t kListWindowNames = 134, kCalendarName = 23;
constexpr int16_t kListObjectTypeNames = 250;
constexpr int16_t kListWindowTitles = 141, kSiteAndUser = 6;
constexpr int kObjDataEnd = 24;
constexpr int kObjDataFolderComment = 1900;
constexpr long kCmdNoSplit = 177, kCmdSplitHorizontal = 178, kCmdSplitVertical = 179;
constexpr long kCmdNextItem = 141, kCmdPreviousItem = 641, kCmdNextUnread = 169, kCmdPreviousUnread = 669;

// The split bar of a folder window: it tells the window when the user moved it.
class CQVSplitBar : public CSplitBar {
public:
    explicit CQVSplitBar(CMessageList* window) : fWindow(window) {}
    void Click(TQPoint where) override {
        CSplitBar::Click(where);
        if (fWindow) fWindow->SplitBarMoved();
    }

private:
    CMessageList* fWindow;
};

int Height(const RECT& r) { return r.bottom - r.top; }

// The least a pane of a split window keeps, in pixels: enough to show a row
// and to grab the bar again.
constexpr int kMinSplitPane = 32;

// The split position (the offset of the lower part from the top or left of
// `extent` pixels), or -1 (split in the middle) when it would leave either
// pane less than kMinSplitPane: the position may come from the server.
int FitSplitPosition(int position, int extent) {
    if (position < kMinSplitPane || position > extent - kSplitBarWidth - kMinSplitPane) return -1;
    return position;
}

// Room a folder window takes around the rectangle it is made from: its frame,
// title and menu bars, and its toolbar and status bar, which the window grows
// by when they open (a bar docked at a side takes less).
int WindowRoomAcross() { return 2 * GetSystemMetrics(SM_CXFRAME) + 48; }
int WindowRoomDown() {
    return GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU) + 2 * GetSystemMetrics(SM_CYFRAME) + 96;
}

// The rectangle a new window is made from (screen pixels), moved and shrunk
// so that the window, bars and frame included, lies on the screen (or in the
// frame around it): the rectangle came from the server and may lie anywhere
// in the 16-bit range. A rectangle that fits is left as it is.
void FitWindowRectOnScreen(RECT* r) {
    RECT owner{};
    GetOwnerBounds(&owner, gApp && !gApp->IsSDI() ? 0 : 1, 0);
    RECT room = owner;
    room.right = std::max(room.left + 1, room.right - WindowRoomAcross());
    room.bottom = std::max(room.top + 1, room.bottom - WindowRoomDown());
    ForcePlaceInsideBounds(r, &room, 1, nullptr);
}

}  // namespace

CMessageList::~CMessageList() {
    fGreetingsTimer.reset();
    fFillBarTimer.reset();
    ForgetDrilled(this);
    DeleteList(&fUpper);
    DeleteList(&fLower);
}

void CMessageList::DeleteList(CFLListen** list) {
    if (!*list) return;
    CFLListen* l = *list;
    *list = nullptr;
    delete l->GetPane();
}

namespace {

constexpr int kSubVoiceGreetings = 20;
constexpr int kTypeSearchResults = 19;
// Played when a search has found all it will.
constexpr int16_t kSoundSearchDone = 136;
constexpr unsigned long kGreetingsTicks = 60;
constexpr unsigned long kFillBarTicks = 30;
// The folder window's status bar: its text and the fill bar a search steps.
constexpr long kStatusBarID = 758;

class CGreetingsTimer : public CTimer {
public:
    explicit CGreetingsTimer(CMessageList* list) : fList(list) {}

protected:
    unsigned long Slice() override {
        fList->VoiceGreetingsRecalc();
        return kGreetingsTicks;
    }

private:
    CMessageList* fList;
};

// While a search runs its window's fill indicator steps on: a total it does
// not know moves the indicator along at each call.
class CFillBarTimer : public CTimer {
public:
    explicit CFillBarTimer(CView* view) : fView(view) {}

protected:
    unsigned long Slice() override {
        fView->SetFillIndicator(0, 0);
        return kFillBarTicks;
    }

private:
    CView* fView;
};

}  // namespace

void CMessageList::VoiceGreetingsRecalc() {
    if (!fObject || fObject->GetOwnItem().fEntry.subType != kSubVoiceGreetings) return;
    CMessageListData* data = fObject->GetListData();
    if (!data) return;
    unsigned long now = 0;
    TQGetDateTime(&now);
    if (data->CalcActiveMeetings(static_cast<uint32_t>(now)) == 0) return;
    for (CFLListen* l : {fLower, fUpper})
        if (l) l->ReBuildReSort(0, 1);
}

int CMessageList::IMessageList(CQVObject* object, CQVSendReply* request, tReplyData*) {
    auto* open = dynamic_cast<CQVOpenSendReply*>(request);
    fOpenedIntoView = open && open->GetMode() == kOpenIntoTarget && open->GetTargetView();
    // A window the pointer opened during a drag that has ended since closes
    // once made.
    auto* drill = dynamic_cast<CDrillOpenSendReply*>(request);
    const bool stale = drill && !MarkDrilled(this, drill);
    object->AddListener(this, object);
    if (object->GetOwnItem().fEntry.subType == kSubVoiceGreetings) fGreetingsTimer = std::make_unique<CGreetingsTimer>(this);
    fWinfo = ReadWindowInfo(object->GetWindowInfo());
    fExpectedItems = fWinfo.containers + fWinfo.others;
    const int result = CreateFileListViewAndPanes(request);
    if (stale && gApp)
        if (CQVEnclosingWind* wind = GetDirectedWind()) gApp->PostCommandToView(wind, kCmdClose, 0);
    return result;
}

namespace {

// The view the folder's panes are built in: the pane the folder was opened
// into (the explorer's list pane), else its window.
CView* HostOf(const CViewDirector* director) {
    if (CQVEnclosingPane* pane = director->GetDirectedPane()) return pane;
    return director->GetDirectedWind();
}

// Makes a pane the one its host's keys and commands go to. A window opened
// from another one takes the focus before its rows and panes arrive, so it
// holds the focus itself; then the focus goes on to the pane, as a click into
// it would do, and the menus and toolbar act on the pane's rows.
void MakePaneCurrent(CView* host, CView* pane) {
    host->SetCurrentSubView(pane);
    if (gGrunt == host) pane->BecomeFocus();
}

}  // namespace

int CMessageList::CreateFileListViewAndPanes(CQVSendReply* request) {
    auto* open = dynamic_cast<CQVOpenSendReply*>(request);
    if (!fObject || (open && open->GetMode() == kOpenNoWindow) || HostOf(this)) return 0;
    RECT rect = fWinfo.rect72;
    if (rect.right - rect.left < 40 || rect.bottom - rect.top < 40) rect = RECT{40, 40, 400, 640};
    TQMapRectFrom72(&rect);
    FitWindowRectOnScreen(&rect);
    CQVConnObject* conn = fObject->GetCQVConnObj();
    const tMLItem& own = fObject->GetOwnItem();
    int32_t serverNumber = 0;
    if (conn) std::memcpy(&serverNumber, conn->GetLoginReplyPtr()->bytes + kLoginReplyServerNumber, 4);
    const bool offline = serverNumber == kOfflineServerNumber;
    const long toolbar = FolderToolbarID(own.fEntry.objType, own.fEntry.subType, offline,
                                         (LoginPrivileges(conn) & kPrivilegeAdministrator) != 0);
    // The title: the name the folder was opened by, else its own name.
    unsigned char title[256] = {0};
    if (open && open->GetName()[0])
        std::memcpy(title, open->GetName(), open->GetName()[0] + 1u);
    else if (ConstStringPtr name = own.GetObjName())
        std::memcpy(title, name, name[0] + 1u);
    if (int e = CreateView(kObjectWindowKind, &rect, gApp, own.fEntry.objType, open, title, 0, toolbar, kStatusBarID)) return e;
    if (open) open->SetOpenedDirector(this);
    if (own.fEntry.objType == kTypeSearchResults) {
        fFillBarTimer = std::make_unique<CFillBarTimer>(HostOf(this));
        // A new window's status bar keeps its fill bar hidden: the search's
        // bar shows while its rows come.
        if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillEnable(1);
    }
    if (GetDirectedPane()) {
        // Opened into a pane: the pane shows the rows, the window around it
        // stays its own. What its preview pane showed belonged to the
        // folder shown there before.
        if (CQVEnclosingPane* preview = GetPreviewPane(); preview && preview->GetViewDirector()) preview->Close();
        WindowCreated();
        if (fObject->HasAllFieldData()) AllFieldDataIn();
        if (!fObject->IsFilling()) HandleEOF();
        return 0;
    }
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind) return 6001;
    wind->SetWindowIcon(own.fIconID ? own.fIconID : ObjTypeToIcon(own.fEntry.objType));
    WindowCreated();
    MakeSummaryStrip();
    wind->Show();
    if (fObject->HasAllFieldData()) AllFieldDataIn();
    if (!fObject->IsFilling()) HandleEOF();
    return 0;
}

void CMessageList::UsableRect(RECT* r) const {
    *r = RECT{};
    if (CQVEnclosingPane* pane = GetDirectedPane())
        GetClientRect(pane->GetWindHnd(), r);
    else if (CQVEnclosingWind* wind = GetDirectedWind())
        wind->GetUseableRect(r);
    // The summary strip takes the bottom.
    if (fSummary) r->bottom = std::max(r->top, r->bottom - kSummaryHeight);
}

void CMessageList::MakeSummaryStrip() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind || fSummary || !fObject) return;
    RECT r{};
    wind->GetUseableRect(&r);
    r.top = std::max(r.top, r.bottom - kSummaryHeight);
    auto* strip = new CFLSummary(fObject);
    if (strip->IPane(kSummaryPaneID, &r, wind, wind) != 0) {
        delete strip;
        return;
    }
    strip->SetSizing(kSizeStretch, kSizeMoveWithBottom);
    const tMLItem& own = fObject->GetOwnItem();
    // The folder's kind: "Calendar" for calendars, else the object type's name.
    unsigned char label[256] = {0};
    if (IsCalendarSubType(own.fEntry.subType))
        TQGetIndString(label, kListWindowNames, kCalendarName, 39);
    else
        TQGetIndString(label, kListObjectTypeNames, static_cast<int16_t>(own.fEntry.objType + 1), 39);
    strip->SetLabel(PtoCString(label));
    CQVConnObject* conn = fObject->GetCQVConnObj();
    int32_t serverNumber = 0;
    if (conn) std::memcpy(&serverNumber, conn->GetLoginReplyPtr()->bytes + kLoginReplyServerNumber, 4);
    // The site and the user, except on the desktop of an offline connection.
    if (conn && !(own.fEntry.objType == kTypeDesktop && serverNumber == kOfflineServerNumber)) {
        const uint8_t* reply = conn->GetLoginReplyPtr()->bytes;
        unsigned char site[256] = {0};
        pstrncpy(site, reply + kLoginReplySite, std::min(static_cast<int>(reply[kLoginReplySite]), kSiteMax));
        unsigned char user[256] = {0};
        auto* client = dynamic_cast<CQVClientConnObj*>(conn);
        if (client && !client->GetFullUserName().empty())
            CtoPstrncpy(user, client->GetFullUserName().c_str(), 255);
        else
            pstrncpy(user, conn->GetUserID(), 255);
        unsigned char text[256] = {0};
        TQGetIndString(text, kListWindowTitles, kSiteAndUser, 255);
        ParamString(text, 255, site, user, nullptr, nullptr);
        strip->SetUserText(PtoCString(text));
    }
    fSummary = strip;
}

int32_t CMessageList::GetOriginalFkSplit() const {
    auto v = fFieldData.GetLong(kFieldSplit);
    return v ? *v : -1;
}

bool CMessageList::UseLayout() const { return fObject && (fWinfo.flags & 0x2) != 0; }

void CMessageList::AllFieldDataIn() {
    if (fPanesBuilt || !HostOf(this)) return;
    fPanesBuilt = true;
    const int32_t stored = GetOriginalFkSplit();
    int type = GetLoShort(stored), position = GetHiShort(stored);
    const int sub = fObject ? fObject->GetOwnItem().fEntry.subType : 0;
    if (fOpenedIntoView) {
        type = sub == 21 ? kSplitVertical : kNoSplit;
    } else if (stored == -1) {
        const int percent = SplitPercentByte(fWinfo.sortWord);
        if (percent >= 1 && percent <= 100) {
            type = kSplitHorizontal;
            RECT r, a, b, bar;
            UsableRect(&r);
            CSplitBar::SplitBarRect(&r, percent - 1, &a, &b, &bar, 0, kSplitBarWidth);
            position = b.top - a.top;
        } else {
            type = sub == 21 ? kSplitVertical : kNoSplit;
        }
    }
    if (type < kNoSplit || type > kSplitVertical) type = kNoSplit;
    const int kind = IsCalendarSubType(sub) ? kCalendarKind : kTableKind;
    RebuildPanes(type, position, false, kind, kind);
}

int CMessageList::CurrentKind(CFLListen* list) const { return list ? list->GetViewKind() : kTableKind; }

void CMessageList::RebuildPanes(int type, int position, bool send, int upperKind, int lowerKind) {
    CView* wind = HostOf(this);
    if (!wind || !fObject) return;
    const int32_t stored = GetOriginalFkSplit();
    if (stored != -1 && GetLoShort(stored) == type) position = GetHiShort(stored);
    fSplitType = type;
    RECT rect;
    UsableRect(&rect);
    // The position may come from the server: both panes stay in sight.
    if (type != kNoSplit)
        position = FitSplitPosition(position, type == kSplitVertical ? rect.right - rect.left : Height(rect));
    if (send) SendLongToServer(kFieldSplit, MakeLongFrom2Shorts(static_cast<int16_t>(position), static_cast<int16_t>(type)));
    const int objType = fObject->GetOwnItem().fEntry.objType;
    const int sub = fObject->GetOwnItem().fEntry.subType;
    bool changed = false;
    if (type == kNoSplit) {
        const bool lower = IsCalendarSubType(sub) ||
                           (fOpenedIntoView && (GetLoShort(stored) > 0 || SplitPercentByte(fWinfo.sortWord) != 0));
        CFLListen*& keep = lower ? fLower : fUpper;
        CFLListen*& other = lower ? fUpper : fLower;
        tPaneSort s = lower ? LowerSort(fWinfo.sortWord) : UpperSort(fWinfo.sortWord);
        int fallback = lower ? kLowerView : kUpperView;
        if (objType == 10) s = {3, 0}, fallback = 3;
        CFLListen* before = keep;
        keep = MakePane(keep, lower ? lowerKind : upperKind, lower ? kLowerView : kUpperView, 48, rect, s.order,
                        s.descending, fallback);
        changed = keep != before;
        if (keep) {
            CPane* pane = keep->GetPane();
            pane->SetSizing(0, 0);
            keep->SetFLAttrs(static_cast<int16_t>((keep->GetFLAttrs() & 0xCF) | (fOpenedIntoView ? 0xA0 : 0x30)));
            if (other) {
                other->SavePropertiesIntoFieldData(&fFieldData);
                DeleteList(&other);
                changed = true;
            }
            delete fSplitBar;
            fSplitBar = nullptr;
            pane->SetExteriorRect(&rect);
            pane->Inval();
            MakePaneCurrent(wind, pane);
        }
    } else {
        RECT upper, lower, bar;
        const int vertical = type == kSplitVertical;
        if (position >= 0)
            CSplitBar::SplitRect(&rect, position, &upper, &lower, &bar, vertical, kSplitBarWidth);
        else
            CSplitBar::SplitBarRect(&rect, 50, &upper, &lower, &bar, vertical, kSplitBarWidth);
        if (upperKind == kKeepKind && !fUpper) upperKind = CurrentKind(fLower);
        if (lowerKind == kKeepKind && !fLower) lowerKind = CurrentKind(fUpper);
        const tPaneSort us = UpperSort(fWinfo.sortWord), ls = LowerSort(fWinfo.sortWord);
        CFLListen* beforeUpper = fUpper;
        CFLListen* beforeLower = fLower;
        fUpper = MakePane(fUpper, upperKind, kUpperView, 16, upper, us.order, us.descending, 1);
        fLower = MakePane(fLower, lowerKind, kLowerView, 32, lower, ls.order, ls.descending, 2);
        changed = fUpper != beforeUpper || fLower != beforeLower;
        if (!fUpper || !fLower) return;
        fLower->GetPane()->SetExteriorRect(&lower);
        if (fSplitBar) {
            fSplitBar->SetExteriorRect(&bar);
            fSplitBar->SetVertical(vertical);
            fSplitBar->SetSplitPanes(fUpper->GetPane(), fLower->GetPane());
        } else {
            auto* splitBar = new CQVSplitBar(this);
            if (splitBar->ISplitBar(kSplitBarID, &bar, wind, fUpper->GetPane(), fLower->GetPane(), vertical) != 0) {
                delete splitBar;
            } else {
                fSplitBar = splitBar;
                changed = true;
            }
        }
        if (vertical)
            fUpper->GetPane()->SetSizing(1, 0);
        else
            fUpper->GetPane()->SetSizing(0, 3);
        fUpper->SetFLAttrs(static_cast<int16_t>(fUpper->GetFLAttrs() & ~0x20));
        fLower->SetFLAttrs(static_cast<int16_t>(fLower->GetFLAttrs() & ~0x10));
        fUpper->GetPane()->SetExteriorRect(&upper);
        MakePaneCurrent(wind, fWinfo.others < 1 ? fUpper->GetPane() : fLower->GetPane());
        changed = true;
    }
    wind->Inval();
    if (changed) RebuildLists();
}

CFLListen* CMessageList::MakePane(CFLListen* existing, int kind, int whichView, int16_t attrs, const RECT& rect,
                                  int order, int descending, int fallback) {
    if (existing) {
        if (kind == kKeepKind || kind == existing->GetViewKind()) {
            RECT r = rect;
            existing->GetPane()->SetExteriorRect(&r);
            return existing;
        }
        existing->SavePropertiesIntoFieldData(&fFieldData);
        delete existing->GetPane();
    }
    if (kind == kKeepKind) kind = kTableKind;
    if (kind == kCalendarKind) {
        // The small pane of a split shows today's items, the main one a week.
        auto* calendar = new CCalendarPane(this, fObject);
        RECT r = rect;
        const bool small = whichView == kUpperView && fSplitType != kNoSplit;
        if (calendar->ICalendarPane(whichView, &r, HostOf(this), small ? kTodayCalendarPaneID : kMainCalendarPaneID,
                                    small ? kCmdTodayView : kCmdWeekView) != 0) {
            delete calendar;
            return nullptr;
        }
        calendar->ConstructViewFromFieldData(&fFieldData);
        return calendar;
    }
    if (kind != kTableKind) return nullptr;
    auto* table = new CMessageListTable(this, fObject);
    RECT r = rect;
    const int base = whichView == kUpperView ? kUpperFieldBase : kLowerFieldBase;
    if (table->IMessageListTable(attrs, whichView, &r, HostOf(this), base) != 0) {
        delete table;
        return nullptr;
    }
    const tModeAndColumn mc = OldSortOrderToModeColumn(order ? order : fallback);
    table->SetDisplayMode(static_cast<tDisplayMode>(mc.mode));
    table->CVexPane::SetSortDSCol(mc.column, descending);
    table->ConstructViewFromFieldData(&fFieldData);
    if (fOpenedIntoView) table->SetDisplayMode(kDisplayTable);
    return table;
}

void CMessageList::SetDefaultSortAndViewMode(CMessageListTable* table, int whichView) {
    if (!table || !fObject) return;
    const tMLItem& own = fObject->GetOwnItem();
    if (own.fEntry.objType == 2 && own.fEntry.subType == 20) {
        table->SetDisplayMode(kDisplayTable);
        table->CVexPane::SetSortDSCol(kColVoiceGreeting, 0);
        return;
    }
    tPaneSort s;
    int fallback = 2;
    if (whichView == kUpperView && !fOpenedIntoView) {
        if (own.fEntry.objType == 10) {
            s = {3, 0};
            fallback = 3;
        } else if (fSplitType != kNoSplit || fWinfo.containers != 0) {
            s = UpperSort(fWinfo.sortWord);
            fallback = 1;
        } else {
            s = LowerSort(fWinfo.sortWord);
        }
    } else {
        s = LowerSort(fWinfo.sortWord);
    }
    const tModeAndColumn mc = OldSortOrderToModeColumn(s.order ? s.order : fallback);
    table->SetDisplayMode(static_cast<tDisplayMode>(mc.mode));
    table->CVexPane::SetSortDSCol(mc.column, s.descending);
}

void CMessageList::RebuildLists() {
    for (CFLListen* l : {fUpper, fLower})
        if (l) l->ReBuildReSort(1, 1);
}

void CMessageList::HandleEOF() {
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillIndicator(0, 0);
    // Items the folder announced and did not send are hidden from this user.
    if (fSummary && fObject) fSummary->SetHidden(std::max<int32_t>(0, fExpectedItems - fObject->GetItemsReceived()));
    if (fSplitBar) fSplitBar->AutoPosition(kSplitKeep);
    if (fObject && fObject->GetObjType() == kTypeSearchResults) {
        fObject->PlaySound(kSoundSearchDone);
        if (fFillBarTimer) {
            fFillBarTimer.reset();
            if (CQVEnclosingWind* wind = GetDirectedWind()) {
                wind->EraseFillBar();
                wind->SetFillEnable(0);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Saving the layout.

void CMessageList::SendLongToServer(int fieldID, int32_t value) {
    if (!fObject || !(fObject->GetObjFlags() & kObjSaveLayoutOnServer)) return;
    fObject->SendFieldDataToServer(fieldID, 0, &value, 4, 14);
    fFieldData.SetLong(fieldID, value);
}

void CMessageList::SendSplitToServer() {
    if (!fObject || !(fObject->GetObjFlags() & kObjSaveLayoutOnServer) || fSplitType == kNoSplit || !fSplitBar) return;
    const int32_t value = MakeLongFrom2Shorts(static_cast<int16_t>(fSplitBar->GetSplit()), static_cast<int16_t>(fSplitType));
    if (value != GetOriginalFkSplit()) SendLongToServer(kFieldSplit, value);
}

void CMessageList::SendWinfoToServer() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!fObject || !(fObject->GetObjFlags() & kObjSaveLayoutOnServer) || !wind) return;
    // The window is made from this rectangle when the folder opens again, so
    // it is the window's placement, the rectangle a window is made around:
    // the inside of its frame, less its tool and status bars.
    RECT placement{};
    wind->GetPlacementRect(&placement);
    TQMapRectTo72(&placement);
    const bool split = fSplitType != kNoSplit;
    RECT r1{}, r2{};
    if (fUpper) fUpper->GetPane()->GetExteriorRect(&r1);
    if (fLower) fLower->GetPane()->GetExteriorRect(&r2);
    tPaneSort upper, lower;
    if (fUpper) fUpper->CalcOldSortOrder(&upper.order, &upper.descending);
    lower = {upper.order, 1};
    if (fLower) fLower->CalcOldSortOrder(&lower.order, &lower.descending);
    const uint16_t word =
        MakeSortWord(upper, fLower ? &lower : nullptr, split, fUpper ? Height(r1) : 0, fLower ? Height(r2) : 0);
    tReqData record{};
    BuildWinfoRecord(record.bytes, fObject->GetObjID(), placement, word);
    if (CQVConnObject* conn = fObject->GetCQVConnObj()) conn->SendZOV(kReqFieldData, &record, false);
    if (split) SendSplitToServer();
}

void CMessageList::SaveLayout(bool toServer) {
    if (!fObject || fOpenedIntoView) return;
    const bool onServer = (fObject->GetObjFlags() & kObjSaveLayoutOnServer) != 0;
    if (UseLayout() && !onServer) return;
    if (toServer && GetNeedsFlush())
        SendWinfoToServer();
    else
        SetNeedsFlush(true);
    if (!toServer && onServer) return;
    for (CFLListen* l : {fUpper, fLower})
        if (l) l->SaveLayout(onServer ? 1 : 0, &fFieldData);
}

void CMessageList::PlaceWindowOnServer(const RECT&) { SaveLayout(false); }

int CMessageList::CanClose() {
    const int ok = CViewDirector::CanClose();
    if (ok) SaveLayout(true);
    return ok;
}

void CMessageList::FlushToServerEar(int reason) {
    if (GetNeedsFlush() || reason == 1 || reason == 2) {
        SaveLayout(true);
        SetNeedsFlush(false);
    }
}

void CMessageList::SplitBarMoved() { SendSplitToServer(); }

// ---------------------------------------------------------------------------
// The folder's data.

void CMessageList::NewItems(const int32_t*, int32_t) {
    if (fObject && fObject->IsFilling())
        if (CQVEnclosingWind* wind = GetDirectedWind())
            wind->SetFillIndicator(static_cast<int16_t>(std::min<int32_t>(fObject->GetItemsReceived(), 32767)),
                                   static_cast<int16_t>(std::min<int32_t>(fExpectedItems, 32767)));
}

void CMessageList::FieldDataEar(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    if (value && index == 0) fFieldData.TakeFromObject(fieldID, value, length);
    if (!value && last) AllFieldDataIn();
}

void CMessageList::ObjDataEar(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int type = static_cast<uint16_t>(HostGet16(r + 2));
    if (type == kObjDataEnd) {
        HandleEOF();
    } else if (type == kObjDataFatList) {
        // The folder's own entry names the window: its name and subject.
        if (HostGet16(r + kObjDataIndex) >= 0) return;
        CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
        CQVEnclosingWind* wind = GetDirectedWind();
        if (!conn || !wind) return;
        uint16_t charset = 0;
        std::memcpy(&charset, conn->GetLoginReplyPtr()->bytes + kLoginReplyCharset, 2);
        tMLItem own;
        if (!own.InitFromFatListInfo(reply, charset, 1, 1)) return;
        const std::string text = FormatObjNameSubject(own);
        unsigned char title[256] = {0};
        CtoPstrncpy(title, text.c_str(), 255);
        wind->SetTitle(title);
    } else if (type == kObjDataFolderComment) {
        const int count = static_cast<uint16_t>(HostGet16(r + 8)) & 0x7FFF;
        const int n = std::min(count, static_cast<int>(sizeof reply->bytes) - 10);
        if (n > 0) {
            // The comment comes in the server's character set.
            std::string raw(reinterpret_cast<const char*>(r + 10), static_cast<size_t>(n));
            raw.erase(std::min(raw.find('\0'), raw.size()));
            std::string text(raw.size() * 4 + 4, '\0');
            uint16_t written = static_cast<uint16_t>(std::min<size_t>(text.size(), 65535));
            TQTranslate(raw.data(), static_cast<uint16_t>(raw.size()), fObject ? fObject->GetServerCharset() : 0,
                        text.data(), &written, GetSystemCharset(), kEOLUntouched);
            text.resize(written);
            if (written == 0 && !raw.empty()) text = raw;
            if (fComment.empty()) fComment = text.substr(0, kCommentMax);
            // The strip gets the whole text and keeps what it shows.
            if (fSummary) fSummary->SetComment(text);
        }
        if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillIndicator(0, 0);
    } else {
        CViewDirector::ObjDataEar(reply);
    }
}

// ---------------------------------------------------------------------------
// Commands.

namespace {
// The commands the window itself carries out, read by its dispatch and by the
// menu state of its lists.
constexpr long kWindowCommands[] = {kCmdCloseDrilledWindows, kCmdNextItem, kCmdPreviousItem, kCmdNextUnread,
                                    kCmdPreviousUnread, kCmdNoSplit, kCmdSplitHorizontal, kCmdSplitVertical,
                                    kCmdViewIcons, kCmdViewList, kCmdViewSmallIcons};
}  // namespace

bool CMessageList::Carries(long command) {
    return std::find(std::begin(kWindowCommands), std::end(kWindowCommands), command) != std::end(kWindowCommands);
}

CQVEnclosingPane* CMessageList::GetPreviewPane() const {
    CQVEnclosingPane* pane = GetDirectedPane();
    if (!pane || !CDirectedView::IsValidDirectedView(pane)) return nullptr;
    CQVEnclosingPane* preview = pane->CDirectedView::GetPreviewPane();
    return preview && CDirectedView::IsValidDirectedView(preview) ? preview : nullptr;
}

int CMessageList::GetActiveList() const {
    CQVEnclosingWind* wind = GetDirectedWind();
    CView* current = wind ? wind->GetCurrentSubView() : nullptr;
    if (fUpper && current == fUpper->GetPane()) return 0;
    if (fLower && current == fLower->GetPane()) return 1;
    return -1;
}

long CMessageList::DoCommand(long command) {
    switch (command) {
        case kCmdCloseDrilledWindows:
            CloseDrilledWindows(reinterpret_cast<CWind*>(gCmdArg));
            return 1;
        case kCmdNextItem:
        case kCmdPreviousItem: {
            const int downward = command == kCmdPreviousItem || (GetKeyState(VK_CONTROL) & 0x8000) ? 1 : 0;
            for (CFLListen* l : {fLower, fUpper})
                if (l && l->OpenNext(0, downward)) return 1;
            return 1;
        }
        case kCmdNextUnread:
        case kCmdPreviousUnread: {
            const int downward = command == kCmdPreviousUnread || (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0;
            if (CFLListen* l = fLower ? fLower : fUpper) l->OpenNext(1, downward);
            return 1;
        }
        case kCmdNoSplit:
        case kCmdSplitHorizontal:
        case kCmdSplitVertical:
            RebuildPanes(static_cast<int>(command - kCmdNoSplit), -1, true, kKeepKind, kKeepKind);
            return 1;
        case kCmdViewIcons:
        case kCmdViewList:
        case kCmdViewSmallIcons: {
            // The active list (the upper one when neither is) shows its rows
            // the new way.
            CFLListen* list = GetActiveList() == 1 ? fLower : fUpper ? fUpper : fLower;
            if (!list) return 1;
            const int which = list == fUpper ? 0 : 1;
            RebuildPanes(fSplitType, fSplitBar ? fSplitBar->GetSplit() : -1, true, which == 0 ? kTableKind : kKeepKind,
                         which == 1 ? kTableKind : kKeepKind);
            if (CFLListen* now = which == 0 ? fUpper : fLower) {
                now->GetPane()->DoCommand(command);
                if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetCurrentSubView(now->GetPane());
            }
            return 1;
        }
        default:
            break;
    }
    return CViewDirector::DoCommand(command);
}

void CMessageList::UpdateMenus() {
    if (gMenuBar) {
        for (long c : std::initializer_list<long>{kCmdNoSplit, kCmdSplitHorizontal, kCmdSplitVertical, kCmdViewIcons, kCmdViewList,
                       kCmdViewSmallIcons})
            if (Carries(c)) gMenuBar->EnableCmd(static_cast<int32_t>(c));
        const long current = fUpper && fLower ? (fSplitType == kSplitVertical ? kCmdSplitVertical : kCmdSplitHorizontal)
                                              : kCmdNoSplit;
        gMenuBar->CheckCmd(static_cast<int32_t>(current));
        // The active list's display mode (the upper list's when neither is
        // active): the menu may be opened before a list has the keys.
        CFLListen* list = GetActiveList() == 1 ? fLower : fUpper ? fUpper : fLower;
        if (auto* table = list ? dynamic_cast<CMessageListTable*>(list->GetPane()) : nullptr) {
            const tDisplayMode mode = table->GetDisplayMode();
            gMenuBar->CheckCmd(static_cast<int32_t>(mode == kDisplayTable        ? kCmdViewList
                                                    : mode == kDisplaySmallIcons ? kCmdViewSmallIcons
                                                                                 : kCmdViewIcons));
        }
    }
    CViewDirector::UpdateMenus();
}

int CMessageList::GetStdRect(RECT* r) {
    if (!fUpper && !fLower) return 0;
    RECT r1{}, r2{}, rb{};
    if (fUpper) fUpper->GetPane()->GetOptimalPaneRect(&r1);
    if (fLower) fLower->GetPane()->GetOptimalPaneRect(&r2);
    if (fSplitBar) fSplitBar->GetExteriorRect(&rb);
    // The summary strip lies below the lists.
    RECT rs{};
    if (fSummary) fSummary->GetOptimalPaneRect(&rs);
    const int hs = fSummary ? Height(rs) : 0;
    *r = r1;
    switch (fSplitType) {
        case kSplitHorizontal:
            r->bottom = r1.bottom + Height(rb) + 2 + Height(r2) + hs;
            r->right = std::max(r1.right, r2.right) + 2;
            break;
        case kSplitVertical:
            r->right = (rb.right - rb.left) + r1.right + 2 + (r2.right - r2.left);
            r->bottom = std::max(r1.bottom, r2.bottom) + 2 + hs;
            break;
        default:
            r->right = r1.right + 2 + (r2.right - r2.left);
            r->bottom = std::max(r1.bottom, r2.bottom) + 2 + hs;
            break;
    }
    return 1;
}

void CMessageList::ReleaseDirectedView() {
    ForgetDrilled(this);
    fFillBarTimer.reset();
    // The panes and the split bar belong to the window.
    fUpper = nullptr;
    fLower = nullptr;
    fSplitBar = nullptr;
    fSummary = nullptr;
    CViewDirector::ReleaseDirectedView();
}

// ---------------------------------------------------------------------------
// The client core's hooks.

int MakeFolderWindow(CQVObject* object, int, tReplyData* reply, CQVSendReply* openRequest) {
    auto* window = new CMessageList;
    if (int e = window->IMessageList(object, openRequest, reply)) {
        window->Destroy();
        return e;
    }
    return 0;
}

void OpenRowOfFolder(CQVObject* object, const tMLItem& item) {
    CQVConnObject* conn = object ? object->GetCQVConnObj() : nullptr;
    if (!conn) return;
    tMLItem copy;
    copy.CopyFrom(item);
    OpenTheItem(copy, conn, nullptr, object, nullptr, kOpenNoWait, nullptr, 0, 0, nullptr, nullptr, nullptr);
}

}  // namespace folders
