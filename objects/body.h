// The body of a message window: the rich text below the envelope. The body
// is the editor host of the window (view 2, a child view the window owns)
// and holds the editing pane, with the edit bar and the ruler above it while
// a new message is written: it fills the pane from the body text and style
// streams the server sends, reports every insertion and deletion to the
// server as it happens, and sends the style streams once the user has been
// quiet for a while or when the message flushes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "editor/doceditor.h"
#include "editor/doceditpane.h"
#include "editor/edithost.h"
#include "framework/windows/timer.h"

class CBody;
class CBodyAttach;
class CPrint;
class CGlobalPrefs;
class CQVConnObject;
class CMessage;
union tReplyData;
struct tMLItem;

// Ticks of quiet after an edit before the style streams go.
inline constexpr unsigned long kStyleFlushTicks = 480;
// Ticks between placements of pending text while the body loads.
inline constexpr uint32_t kFillTicks = 60;
// Ticks of quiet after which a key first tells the server the object is busy.
inline constexpr uint32_t kPriorityHintTicks = 1200;
// The largest deletion one request carries on servers up to version 5400.
inline constexpr int32_t kMaxDeleteChunk = 32767;
// Servers above this version take a deletion's whole length at once.
inline constexpr int kWholeDeleteVersion = 5400;
// Servers from this version keep the new-format style stream too.
inline constexpr int kNewStylesVersion = 5565;
// Received body text is converted through a buffer of this size.
inline constexpr int32_t kTranslateRoom = 2088;

// Runs the body's timed flush once per reset, kStyleFlushTicks after it.
class CFlushTimer : public CTimer {
public:
    explicit CFlushTimer(CBody* body) : fBody(body) {}
    void Reset();
    bool Fired() const { return fFired; }

protected:
    unsigned long Slice() override;

private:
    CBody* fBody;
    bool fFired = true;
};

// The editing pane of a body: keys pass by the body first.
class CBodyPane : public CDocEditPane {
public:
    // The pane prints through its body, which decides whether the text
    // prints at all; printed on its own as well the text would show twice.
    explicit CBodyPane(CBody* body) : fBody(body) { SetPrintable(0); }
    void DoKeyDown(char ch, char key) override;
    // Every change of the text or its styles restarts the body's flush timer.
    void SetDirty() override;

private:
    CBody* fBody;
};

// Whether the user's preferences on the server say pictures are not to be
// shown ("Always show images" off).
bool PicturesOffByPreference(CQVConnObject* conn);

// The user's signature as the body pastes it (preference 1109, line feeds
// dropped): on its own lines after two line breaks when `automatic`, where
// preference 1108 at 0 means none; empty when there is nothing to paste.
std::string SignatureText(CGlobalPrefs* prefs, bool automatic);

// Whether a message's body prints with its envelope: the print layout's
// choice for messages (4509, print type 6) or for documents (4529, print
// type 7) at 0 leaves it out; without a choice, or for another print type,
// it prints.
bool BodyPrintsWith(CGlobalPrefs* prefs, int printType);

// The record of request 16 that copies attachment `attachIndex` of the open
// object `sourceID` into the message `targetID` (24 bytes, 16-bit values).
void PackAttachmentCopy(uint8_t* record, int16_t sourceID, int16_t targetID, int16_t attachIndex);

class CBody : public CDocEditor {
public:
    CBody();
    ~CBody() override;

    // Makes the body (view 2 of the window) in the rectangle with its
    // editing pane, and for a message being written its edit bar and ruler.
    // 0 or an error.
    int IBody(RECT* bounds, CView* parent, CCommandHandler* boss, CMessage* message, bool editable);
    // The body's own kind of editing pane.
    CDocEditPane* NewEditPane() override;
    // The message is going: the body forgets it and the pictures it waited
    // for (the window deletes the body with its other views).
    void MessageGone() {
        fIndicatorOn = false;
        DeleteBodyAttachQueue();
        fMessage = nullptr;
    }
    // Object data 6 (text), 32 and 42 (styles) and 24 (end of data).
    void HandleObjData(tReplyData* reply);
    void FlushToServerEar(int reason);
    void TimedFlush() override { FlushToServerEar(3); }
    // A key reached the pane.
    void KeyDown();
    // The pane changed: the flush timer restarts, except for the changes the
    // flush itself makes.
    void PaneChanged() {
        if (!fFlushing) SetFlushTimer();
    }
    CBodyPane* GetPane() const { return static_cast<CBodyPane*>(GetEditPane()); }
    CMessage* GetMessage() const { return fMessage; }
    bool StylesRestored() const { return fStylesRestored != 0; }
    const std::string& PendingText() const { return fPending; }
    CFlushTimer* GetFlushTimer() const { return fTimer.get(); }

    // The editor host.
    void InsertHook(long offset, const char* text, long length) override;
    void DeleteHook(long offset, long length) override;
    void SetFlushTimer() override;
    long MyObjID() override;
    long MyIndex() override { return 0; }
    // Pictures of the body are attachments of the message.
    CDocImage* CreateDocImage() override;
    // Fetches a picture's data: queued for the body's download queue (0),
    // or, with `external`, downloaded as a file; -1 when the message has no
    // such attachment.
    int RequestAttachmentByName(CDocImage* image, int external) override;

    // ---- Picture downloads, one at a time ----
    // Takes the download over (the caller's pointer is cleared) and appends
    // it; the first one starts at once.
    void QueueBodyAttachDownload(CBodyAttach** attach);
    // Unlinks the download wherever it is; the new head.
    CBodyAttach* DeQueueBodyAttachDownload(CBodyAttach* attach);
    // The head starts; with an empty queue the window's progress goes off.
    void TriggerBodyAttachDownload();
    // Every queued download forgets the body and disposes of itself.
    void DeleteBodyAttachQueue();
    // The download in progress; null while the queue is torn down.
    CBodyAttach* GetCurrentDownload() const { return fQueueDeleting ? nullptr : fQueueHead; }
    // An attachment of the message arrived: a picture waiting for it is
    // fetched.
    void EmbeddedAttachmentArrived(const tMLItem& item);
    // Whether the image is one of the pane's.
    bool IsValidImage(const CDocImage* image) const;
    // Redraws the picture's places in the pane.
    void UpdateImageViews(CDocImage* image);
    void SetStatusString(const unsigned char* text, int kind);
    // The status line says where the picture of that name is being saved.
    void SaidWhereSaved(const std::string& name);
    void ClearStatusMsg();
    // The progress of the picture downloads.
    void ResetDownload() { fBytesReceived = fBytesExpected = 0; }
    void AddExpected(int64_t bytes) { fBytesExpected += bytes; }
    void AddReceived(int32_t bytes) { fBytesReceived += bytes; }
    int64_t BytesExpected() const { return fBytesExpected; }
    int64_t BytesReceived() const { return fBytesReceived; }
    // The message window's progress indicator, switched on or off once.
    void ShowDownloadIndicator(bool on);
    // Shows the progress of the downloads (received of expected) unless the
    // message itself is still loading.
    void ShowDownloadProgress();

    // ---- Pictures off, the signature and the body's attachments ----
    // The message opened with its pictures off: none is fetched or shown.
    bool ImagesOff() const;
    // A picture's attachment arrived: fetched unless the pictures are off.
    int NewEmbeddedAttachment(int index, const unsigned char* name) override;
    // Pastes the user's signature (the connection's preference 1109, line
    // feeds dropped) at the insertion point: on its own lines after two line
    // breaks when `automatic` (and only when preference 1108 does not say
    // 0), as the user's own insertion otherwise.
    void InsertSignature(bool automatic);
    // Pictures the text no longer holds lose their embedded attachments, on
    // the server and in the message's list.
    void AuditEmbeddedAttachments();
    // The embedded attachment of that name (any attachment of that name too
    // unless `embeddedOnly`); -1 for none.
    int IndexOfNamedAttachment(const unsigned char* name, int embeddedOnly) override;
    // The editor's saved defaults go to the user's preferences on the server.
    CPrefsGroup* CreatePrefObj() override;
    // Links of the text are the message's: a "#name" is a place in it,
    // relative addresses are read against the message's own, and the
    // message opens them (in the named window when the link names one).
    int OpenURL(const char* url, const char* target, unsigned short word) override;
    std::string GetDocumentURL() override;
    char* MakeURLAbsolute(const char* url) override;
    char* MakeURLRelative(const char* url) override;
    // Save Attachment (161) of the picture at the selection's start, Add to
    // Address Book and Add to Bookmarks (275, 276) of the selected links,
    // Insert Signature (355) and the page scroll (395).
    long DoCommand(long command) override;
    void UpdateMenus() override;
    // A message read (received, or sent) is the server's as it came: its
    // reader copies from it but does not format it.
    int FormatsReadOnlyText() override { return 0; }

    // ---- Links to the address book and the bookmarks ----
    // The pane passes Add to Address Book and Add to Bookmarks on.
    long HostCommand(long command) override;
    // A selected link becomes a bookmark (a mail address under Add to
    // Address Book becomes an address book entry instead).
    void AddURLToMenu(const char* url) override;
    // A selected mail address becomes a new address book entry.
    void AddMailtoToMenu(const char* address) override;

    // ---- The message's connection, printing and the zoom control ----
    // The message's connection, by its link id (0 without one).
    uint32_t MyConnectPtr() override;
    // A picture copied from another open object of the same connection has
    // the server copy its attachment (request 16) instead of uploading it: the
    // send's result, or -1 when the server, the connection or the source do
    // not allow it.
    int CopyAttachmentFromSource(long srcObjId, long srcIndex, uint32_t connection, long attachIndex) override;
    // Prints unless the print layout leaves the body out (BodyPrintsWith).
    void PrintPane(CPrint* job) override;
    // The zoom control (715) of the message window's toolbar, else of its
    // status bar.
    void UpdateZoomControl(int percent) override;
    void EnableScaleControl(int on) override;

private:
    bool LoggedIn() const;
    bool Editable() const;
    void TakeText(const uint8_t* bytes, int32_t length);
    void TakeStyles(int16_t type, const uint8_t* bytes, int32_t length, bool last);
    void RestoreEditorStyles();
    void FlushToEditor(bool force);
    void EndOfData();
    void SendStyles(int16_t kind, TQHandle styles);
    void ClearServerStyleStream(int16_t kind);
    void SendPriorityHint();

    CMessage* fMessage = nullptr;
    std::string fPending;
    uint8_t fPendingLead = 0;
    uint32_t fLastFill = 0;
    uint32_t fLastActivity = 0;
    std::unique_ptr<CFlushTimer> fTimer;
    uint16_t fServerCharset = 10000;
    uint16_t fClientCharset = 10000;
    std::string fOldStyles, fNewStyles;
    int32_t fStylesPending = 0;
    int32_t fNewStylesPresent = 0;
    int32_t fStylesRestored = 0;
    int fServerVersion = 0;
    bool fEditable = false;
    bool fFlushing = false;
    CBodyAttach* fQueueHead = nullptr;
    bool fQueueDeleting = false;
    bool fIndicatorOn = false;
    int64_t fBytesReceived = 0;
    int64_t fBytesExpected = 0;
};
