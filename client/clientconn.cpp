/*
 * Carries a client connection from login to its end and passes what happens on the link to the
 * application object, which decides what the user sees. The preference object fetched at login or
 * for editing reports back to the connection, and the flags set before the request decide what its
 * arrival means. Sounds and resource sizes are looked up with the connection's settings document
 * and memory resources made current for the moment. Icon fetches wait in a queue whose front entry
 * is the one running.
 */
#include "client/clientconn.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "client/clientobject.h"
#include "client/connprefs.h"
#include "client/memrez.h"
#include "client/protocol_shapes.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "client/rezretriever.h"
#include "client/xfersfinishdlg.h"
#include "client/sessiondata.h"
#include "client/sessionstatus.h"
#include "client/settingsfile.h"
#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/resource_chain.h"
#include "framework/exchange/soundchannel.h"
#include "framework/exchange/dragdrop.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/prefs.h"
#include "tqfile/cfile.h"

// The connection owns this preferences object from the start, so there is one to read values into
// before the server has answered; the destructor disposes of it.
CQVClientConnObj::CQVClientConnObj() : fServerPrefs(new CGlobalPrefs) { SetDeleteOnDestroy(true); }

CQVClientConnObj::~CQVClientConnObj() {
    if (CXfersFinishDlg* dialog = fXfersDialog) {
        fXfersDialog = nullptr;
        dialog->ForgetConnection();
    }
    // The hooks run while this object is still whole.
    Close();
    if (gQVApp) gQVApp->ConnectionGone(this);
    CSessionStatus::ConnectionLoggedOff(this);
    if (fSettingsDoc) fSettingsDoc->DecrementReference();
    fSettingsDoc = nullptr;
    // A preferences dialog over this connection's preferences outlives them:
    // it lets go of them and closes at the next pass, applying nothing.
    if (gpPrefDlg && fServerPrefs && gpPrefDlg->GetObjectToEdit() == fServerPrefs) {
        gpPrefDlg->SetObjectToEdit(nullptr);
        if (gApp) gApp->PostCommandToView(gpPrefDlg, kCmdDialogCancel, 0);
    }
    if (fServerPrefs) fServerPrefs->Dispose();
    fServerPrefs = nullptr;
    // The memory resources are freed with the members, after this body, so the global pointer must
    // let go of them here.
    if (fMemRez && GetCurrentResMem() == fMemRez.get()) TQSetCurrentResMem(nullptr);
}

CMemRez* CQVClientConnObj::GetMemRez() {
    if (!fMemRez) fMemRez.reset(new CMemRez);
    return fMemRez.get();
}

void CQVClientConnObj::MakeSettingsFileCurrent() {
    if (fSettingsDoc) fSettingsDoc->MakeCurrent();
    // Without memory resources this passes null, so those of another connection do not stay
    // current.
    TQSetCurrentResMem(fMemRez.get());
}

namespace {

// Puts back the resource files that were current when it was made.
class CurrentResources {
public:
    CurrentResources() : fFile(GetCurrentResFile()), fFork(GetCurrentResRFFile()), fMemory(GetCurrentResMem()) {}
    ~CurrentResources() {
        TQSetCurrentResFile(fFile);
        TQSetCurrentResRFFile(fFork);
        TQSetCurrentResMem(fMemory);
    }

private:
    CResFile* fFile;
    CResFile* fFork;
    CResFile* fMemory;
};

}  // namespace

void CQVClientConnObj::PlaySound(int16_t id) {
    CurrentResources previous;
    MakeSettingsFileCurrent();
    TQPlaySound(id);
}

int32_t CQVClientConnObj::ResourceSize(TQOSType type, int16_t id) {
    CurrentResources previous;
    MakeSettingsFileCurrent();
    // The size is computed before `previous` is destroyed, so the lookup still sees this
    // connection's resources.
    return TQGetResourceSize(type, id);
}

void CQVClientConnObj::UseSettingsDoc(CSettingsFile* doc) {
    // The new reference is taken before the old one is dropped: passing the document already held
    // cannot release its last reference.
    if (doc) doc->AddReference();
    if (fSettingsDoc) fSettingsDoc->DecrementReference();
    fSettingsDoc = doc;
}

// Answers false even when it brings the login window back, so the caller must give up its action;
// nothing is retried after the new login.
bool CQVClientConnObj::CheckLogin() {
    if (CQVConnObject::CheckLogin()) return true;
    CFile* docFile = fSettingsDoc ? fSettingsDoc->GetFile() : nullptr;
    if (!gQVApp || !docFile || gQVApp->GetLogin() || gQVApp->ConnectPending()) return false;
    // The user first learns why; the login window follows (a later report of
    // the new login's own would otherwise take the recorded one's place).
    gQVApp->ShowRecordedError();
    if (CFile* file = NewDiskFile()) {
        // A copy: opening the document closes the settings the file belongs to.
        if (file->IByFile(docFile) == 0) gQVApp->OpenSettingsFile(file, true);
        file->Dispose();
    }
    return false;
}

void CQVClientConnObj::ReportAnError(int kind, int32_t code, const unsigned char* text) {
    // Shown later by the application's slow idle, never from inside the link.
    if (!gDoingADrag) SuperReportError(kind, code, text);
}

void CQVClientConnObj::HandleConnectError(int32_t error) {
    if (gQVApp) gQVApp->HandleConnectError(this, error);
}

void CQVClientConnObj::TellObjectsConnectionLost() {
    // The objects are collected first and each is checked again before its turn, because a
    // broadcast may delete objects that come later in the list.
    std::vector<CQVObject*> objects;
    EnumCQVServObjects([&](CQVServObject* o) {
        if (auto* obj = dynamic_cast<CQVObject*>(o)) objects.push_back(obj);
        return 0;
    });
    for (CQVObject* obj : objects)
        if (IsValidCQVServObject(obj)) obj->BroadcastConnectionLost();
}

void CQVClientConnObj::HandleLogoff(tReplyData* reply) {
    CQVConnObject::HandleLogoff(reply);
    if (gQVApp) gQVApp->DoHandleLogoff(this, reply);
    CSessionStatus::ConnectionLoggedOff(this);
}

void CQVClientConnObj::HandleWarnLogoff(tReplyData* reply) {
    // Stored before the application is told, so that it can read the warning through
    // GetWarnLogoff.
    std::memcpy(fWarnLogoff, reply->bytes, sizeof fWarnLogoff);
    if (gQVApp) gQVApp->DoWarnLogoff(this);
}

void CQVClientConnObj::DeletingServerObject(CQVServObject* obj) {
    // A re-ordering or a new link moves objects without their leaving, and a
    // closing connection is ending anyway.
    if (gQVApp && !InRegistryShuffle() && !IsClosed() && IsValidCQVServObject(obj)) gQVApp->CheckLastObject(this);
    CQVConnObject::DeletingServerObject(obj);
}

void CQVClientConnObj::ConnectingState(int state, int status, int retriesLeft, int seconds, const char* text) {
    if (gQVApp) gQVApp->ConnectingState(this, state, status, retriesLeft, seconds, text);
    CSessionStatus::gSanity();
}

// ---------------------------------------------------------------------------
// Server preferences.

int CQVClientConnObj::GetPrefsFromServer() {
    // Once sent, the object answers through PrefsActionCompleted or PrefsActionFailed. On an error
    // it is deleted here and neither is called, so the caller must take back the flag it set.
    auto* obj = new CConnPrefsServObj(this, fServerPrefs);
    const int e = obj->Open();
    if (e) {
        // Never sent: nothing will complete it.
        obj->SetPendingDone();
        delete obj;
    }
    return e;
}

// A waiting login comes first, then a waiting edit; with neither, the object is disposed of. Only
// the edit keeps it open.
void CQVClientConnObj::PrefsActionCompleted(CConnPrefsServObj* obj) {
    if (fWaitPrefs) {
        fWaitPrefs = 0;
        FinishLogin(0);
        // The count drops from 1 to 0 and fMinDecremented is set; the next object opened by
        // OpenObjectReply puts it back to 1.
        DecrementMinimumOpenObjects();
        obj->SafeDisposeMe();
        return;
    }
    if (!fEditPrefs) {
        obj->SafeDisposeMe();
        return;
    }
    // The object stays open while the user edits; their changes go back
    // through it.
    fEditPrefs = 0;
    // Recorded before the dialog opens, so that a further EditPrefs selects that dialog; taken
    // back below when the editing does not start.
    fPrefsEditor = obj;
    obj->StartEditing();
    tPrefsFormMaker make = ClientRegistries().prefsForms.Find(0);
    CForm* form = make ? make(obj, false) : nullptr;
    if (!TQUserEditThesePrefs(fServerPrefs, static_cast<int16_t>(fPrefsPage), form)) {
        fPrefsEditor = nullptr;
        obj->SafeDisposeMe();
    }
}

void CQVClientConnObj::EditPrefs(long command) {
    constexpr long kCmdPreferences = 149;
    fPrefsPage = command == kCmdPreferences ? kPrefsFormID : kPrintPrefsFormID;
    // One dialog edits the preferences at a time.
    if (fPrefsEditor && IsValidCQVServObject(fPrefsEditor) && gpPrefDlg) {
        gpPrefDlg->Select();
        return;
    }
    fPrefsEditor = nullptr;
    // Set before the request, since PrefsActionCompleted reads it to tell an edit from a plain
    // fetch.
    fEditPrefs = 1;
    if (GetPrefsFromServer() != 0) fEditPrefs = 0;
}

void CQVClientConnObj::SetLoginFlag(uint16_t bit, bool on) {
    // The word is stored low byte first: bytes 34 12 (hex) are 0x1234, and setting bit 0x0002
    // gives 0x1236, written back as 36 12.
    uint8_t* flags = MutableLoginReply()->bytes + kLoginReplyFlags;
    uint16_t word = static_cast<uint16_t>(flags[0] | flags[1] << 8);
    word = on ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
    flags[0] = static_cast<uint8_t>(word);
    flags[1] = static_cast<uint8_t>(word >> 8);
}

bool CQVClientConnObj::SetTimeZoneDispPref(int32_t zone) {
    if (zone == fTimeZoneDisp) return false;
    fTimeZoneDisp = zone;
    return true;
}

// Unread preferences do not fail the login: it finishes with result 0 as after a successful read.
// A pending edit is just dropped.
void CQVClientConnObj::PrefsActionFailed(CConnPrefsServObj*) {
    fEditPrefs = 0;
    if (!fWaitPrefs) return;
    fWaitPrefs = 0;
    FinishLogin(0);
    DecrementMinimumOpenObjects();
}

CQVSessionData* CQVClientConnObj::GetConnSessData() const {
    return dynamic_cast<CQVSessionData*>(ObjIDToCQVServObject(kSessionObjectID));
}

uint32_t CQVClientConnObj::GetCurrentServerTime() const {
    unsigned long now = 0;
    TQGetDateTime(&now);
    uint32_t server = 0;
    std::memcpy(&server, GetLoginReplyPtr()->bytes + kLoginReplyServerTime, 4);
    if (server == 0) return static_cast<uint32_t>(now);
    // Unsigned arithmetic lets the difference go either way. With server time 900 and local time
    // 1000 at login, a local clock of 1050 gives 950, the subtraction wrapping and the addition
    // wrapping back.
    return static_cast<uint32_t>(now) + (server - GetLocalTimeOfLogin());
}

void CQVClientConnObj::GetTimeZonePrefs(TQTimeZone* stored, TQTimeZone* display) const {
    *stored = *display = kTQNoTimeZone;
    CQVSessionData* session = GetConnSessData();
    if (!session) return;
    int32_t server = 0, shown = fTimeZoneDisp;
    session->GetLong(kSessionServerZone, &server);
    // A zone chosen for display takes precedence; the session's value is read only when none is
    // chosen.
    if (shown == 0) session->GetLong(kSessionDisplayZone, &shown);
    const auto s = static_cast<TQTimeZone>(server), d = static_cast<TQTimeZone>(shown);
    // Both zones are given or neither, so a caller never gets one valid zone paired with a missing
    // one.
    if (s == kTQNoTimeZone || d == kTQNoTimeZone || !TQIsValidTimeZone(s) || !TQIsValidTimeZone(d)) return;
    *stored = s;
    *display = d;
}

// ---------------------------------------------------------------------------
// Icons from the server.

bool CQVClientConnObj::OKtoGetServerIcon(int16_t id) {
    // An id is noted when it is asked for, whatever comes of the fetch, so a failed icon is not
    // requested again on this connection.
    if (std::find(fIconIDs.begin(), fIconIDs.end(), id) != fIconIDs.end()) return false;
    fIconIDs.push_back(id);
    return true;
}

void CQVClientConnObj::StartNextIcon() {
    // One whose request cannot be sent ends with that error, and the one
    // after it is tried.
    while (!fIconQueue.empty() && GetSessionState() == kStateLoggedIn) {
        CQVPictAndIconRetriever* next = fIconQueue.front();
        const int e = next->GetIcon(next->IconID());
        // The started retriever stays at the front until DequeueIconRetriever removes it, which is
        // what marks it as running.
        if (e == 0) return;
        // Taken off the queue before Completed runs, so the failed retriever is no longer found
        // there when it reports its error.
        fIconQueue.pop_front();
        next->SetQueued(false);
        next->Completed(e);
        delete next;
    }
}

void CQVClientConnObj::QueueIconRetriever(CQVPictAndIconRetriever* retriever) {
    if (!retriever) return;
    retriever->SetQueued(true);
    fIconQueue.push_back(retriever);
    // A size of 1 means nothing was running. If the request cannot be sent, StartNextIcon deletes
    // the retriever, so the caller must not count on it after this call.
    if (fIconQueue.size() == 1) StartNextIcon();
}

void CQVClientConnObj::DequeueIconRetriever(CQVPictAndIconRetriever* retriever) {
    const auto at = std::find(fIconQueue.begin(), fIconQueue.end(), retriever);
    if (at == fIconQueue.end()) return;
    // Worked out before the erase, which invalidates the iterator. With A, B and C queued,
    // removing A starts B, while removing C leaves A running. The retriever itself is not deleted
    // here.
    const bool running = at == fIconQueue.begin();
    retriever->SetQueued(false);
    fIconQueue.erase(at);
    if (running) StartNextIcon();
}
