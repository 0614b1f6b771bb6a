/*
 * Keeps a message body in step with the server, in both directions. Replies enter through
 * HandleObjData: text is translated and gathered in fPending, style streams are gathered whole and
 * restored into the pane, and FlushToEditor then places the text under them until EndOfData
 * settles what is left. Outward, the insert and delete hooks send text edits as they happen, while
 * styles go later, in a flush that the timer, restarted by each edit, can bring on. Pictures named
 * in the text are fetched through a linked queue that starts one download at a time and shares one
 * progress indicator in the message's window.
 */
#include "objects/body.h"

#include <algorithm>
#include <cstring>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/objrequests.h"
#include "document/nativeformat.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "framework/windows/undo.h"
#include "client/enclosingwind.h"
#include "client/transferhooks.h"
#include "link/byteorder.h"
#include "objects/attachedimage.h"
#include "objects/bodyattach.h"
#include "objects/formdoc.h"
#include "objects/message.h"

namespace {

// Data bytes follow a record of this size, in which HandleObjData reads the type at offset 2 and
// the length word at offset 8.
constexpr int kRecordBytes = 10;
constexpr int kReqPriorityHint = 18;
constexpr int kBodyTextKind = 6;
constexpr int kBodyViewID = 2;
constexpr int kErrNoBodyPane = 6001;

// Copies the handle's bytes, so the result stays valid after the handle is unlocked or disposed
// of. A null handle gives an empty string, and the caller still owns the handle.
std::string HandleBytes(TQHandle h) {
    if (!h) return {};
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(h, &state));
    std::string s(p, TQGetHandleSize(h));
    TQUnLock(h, state);
    return s;
}

// The text the pane's style runs dress together.
long RunsLength(CDocEditPane* pane) {
    long total = 0;
    for (const CStyleRun* run = pane->GetStyleManager().FirstRun(); run; run = run->next) total += run->length;
    return total;
}

// Whether the byte starts a two-byte character of the charset.
bool IsLeadByte(uint8_t byte, uint16_t charset) {
    const uint8_t pair[2] = {byte, 0x40};
    return IsDoubleByteChar(pair, charset) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The flush timer and the pane.

void CFlushTimer::Reset() {
    // Each call moves the due time a full interval ahead of now, so a run of edits keeps putting
    // the flush off until the typing pauses.
    SetDueTime(static_cast<unsigned long>(TQTickCount()) + kStyleFlushTicks);
    fFired = false;
}

// Flushes once for each Reset; later slices do nothing until an edit arms the timer again. The
// flag is set before the flush, so a Reset made during TimedFlush stays in force instead of being
// overwritten afterwards.
unsigned long CFlushTimer::Slice() {
    if (!fFired) {
        fFired = true;
        fBody->TimedFlush();
    }
    return kStyleFlushTicks;
}

void CBodyPane::SetDirty() {
    CDocEditPane::SetDirty();
    fBody->PaneChanged();
}

// KeyDown has to come before the edit: InsertHook and DeleteHook stamp the same fLastActivity, and
// once they had run, KeyDown would no longer see the pause that preceded this key.
void CBodyPane::DoKeyDown(char ch, char key) {
    // The body notes the user's activity; the editing pane does the editing.
    fBody->KeyDown();
    CDocEditPane::DoKeyDown(ch, key);
}

// ---------------------------------------------------------------------------
// Setting up.

CBody::CBody() : CDocEditor(TQGetLocalPrefs()) {}

// Queued downloads hold a pointer to this body, so each is told that it is going while the body's
// members still exist.
CBody::~CBody() {
    DeleteBodyAttachQueue();
    ShowDownloadIndicator(false);
}

CDocEditPane* CBody::NewEditPane() { return new CBodyPane(this); }

// Returns 0, the error of IDocEditor, or 6001 when no pane came of it. The message may be null:
// the charsets and the server version then keep their initial values, and the methods that need a
// message check for it.
int CBody::IBody(RECT* bounds, CView* parent, CCommandHandler* boss, CMessage* message, bool editable) {
    fMessage = message;
    fEditable = editable;
    fLastFill = static_cast<uint32_t>(TQTickCount());
    if (message) {
        fServerCharset = message->GetServerCharset();
        fClientCharset = BestCharsetTranslation(fServerCharset);
        if (CQVConnObject* conn = message->GetCQVConnObj()) fServerVersion = conn->GetServerVersion();
    }
    // A message being written shows the edit bar and the ruler.
    const uint16_t flags = editable ? (kShowEditBar | kShowRuler) : 0;
    if (int e = IDocEditor(kBodyViewID, bounds, parent, boss, flags)) return e;
    InstallEditPane();
    CBodyPane* pane = GetPane();
    if (!pane) return kErrNoBodyPane;
    pane->SetEditable(editable ? 1 : 0);
    if (ImagesOff()) pane->EnableImages(0);
    return 0;
}

// True only with a message, a connection in the logged-in state and its LCB. Callers rely on this
// and use fMessage and its connection afterwards without testing them again.
bool CBody::LoggedIn() const {
    CQVConnObject* conn = fMessage ? fMessage->GetCQVConnObj() : nullptr;
    return conn && conn->GetSessionState() == kStateLoggedIn && conn->GetLCB();
}

bool CBody::Editable() const { return fEditable && GetPane(); }

long CBody::MyObjID() { return fMessage ? fMessage->GetObjID() : -1; }

// ---------------------------------------------------------------------------
// Receiving.

void CBody::HandleObjData(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int16_t type = HostGet16(r + 2);
    // The word holds two things: the low 15 bits are the length and the top bit marks the last
    // part of a style stream. For example, 0x8014 means 20 bytes and the end of the stream. It is
    // kept unsigned so that the top bit does not make it negative, and the length is then limited
    // to the room the reply has after its record.
    const auto word = static_cast<uint16_t>(HostGet16(r + 8));
    const int32_t length =
        std::min<int32_t>(word & 0x7FFF, static_cast<int32_t>(sizeof reply->bytes) - kRecordBytes);
    switch (type) {
        case kODBodyText:
            TakeText(r + kRecordBytes, length);
            break;
        case kODOldStyles:
        case kODNewStyles:
            TakeStyles(type, r + kRecordBytes, length, (word & 0x8000) != 0);
            break;
        case kODEndOfData:
            EndOfData();
            break;
        default:
            break;
    }
}

// Adds one chunk of server text to fPending in the client's charset. Nothing reaches the pane from
// here until the styles are restored; a body without styles therefore gets its text in EndOfData.
void CBody::TakeText(const uint8_t* bytes, int32_t length) {
    std::string chunk;
    if (fPendingLead) chunk.push_back(static_cast<char>(fPendingLead));
    chunk.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(length, 0)));
    fPendingLead = 0;
    // A chunk that ends in the first byte of a two-byte character keeps that
    // byte for the next chunk, so that the character is translated whole.
    if (IsMultiByte(fServerCharset) && !chunk.empty()) {
        // Walks the chunk by characters from its start, as a byte's role depends on those before
        // it. Stepping past the end shows a cut character: in 5 bytes whose last is a lead byte,
        // the position goes from 4 to 6, and that byte is held back.
        size_t at = 0;
        while (at < chunk.size())
            at += IsLeadByte(static_cast<uint8_t>(chunk[at]), fServerCharset) ? 2 : 1;
        if (at > chunk.size()) {
            fPendingLead = static_cast<uint8_t>(chunk.back());
            chunk.pop_back();
        }
    }
    // Translated a piece at a time through a buffer of fixed size, until the
    // whole chunk is used: no byte is cut and the buffer never overruns.
    constexpr int32_t kPiece = kTranslateRoom / 4;
    char out[kTranslateRoom];
    for (size_t at = 0; at < chunk.size();) {
        auto piece = static_cast<int32_t>(std::min<size_t>(kPiece, chunk.size() - at));
        // A piece never ends between the two bytes of a character.
        if (IsMultiByte(fServerCharset) && at + static_cast<size_t>(piece) < chunk.size()) {
            // Counts whole characters up to the limit, so the piece may grow by one byte. With a
            // limit of 100 and a lead byte at position 99, k goes from 99 to 101 and the piece
            // takes 101 bytes. The extra byte exists because the condition above requires text
            // beyond the piece.
            int32_t k = 0;
            while (k < piece) k += IsLeadByte(static_cast<uint8_t>(chunk[at + static_cast<size_t>(k)]), fServerCharset) ? 2 : 1;
            piece = k;
        }
        int32_t outLen = kTranslateRoom;
        if (fMessage)
            outLen = fMessage->Translate(chunk.data() + at, piece, fServerCharset, out, &outLen, fClientCharset);
        // Without a message, or when the translation yields nothing, the original bytes are kept,
        // so a failed translation does not lose text.
        if (outLen <= 0 || !fMessage)
            fPending.append(chunk, at, static_cast<size_t>(piece));
        else
            fPending.append(out, static_cast<size_t>(outLen));
        at += static_cast<size_t>(piece);
    }
    const auto now = static_cast<uint32_t>(TQTickCount());
    // Refilling the pane lays out its lines again, so it is done at intervals and not for each
    // chunk. The unsigned difference stays right when the tick count wraps round to zero.
    if (fStylesRestored && now - fLastFill > kFillTicks) FlushToEditor(false);
}

void CBody::TakeStyles(int16_t type, const uint8_t* bytes, int32_t length, bool last) {
    std::string& stream = type == kODNewStyles ? fNewStyles : fOldStyles;
    stream.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(std::max(length, 0)));
    fStylesPending = 1;
    if (type == kODNewStyles) fNewStylesPresent = 1;
    // The end of the old stream restores the styles only while no new-format part has arrived.
    // Once one has, the new stream takes precedence and its own end triggers the restoring.
    if (last && (type == kODNewStyles || !fNewStylesPresent)) RestoreEditorStyles();
}

// Tries the new format first, then the old stream, which has two layouts: a nonzero byte at offset
// 2 or 3 marks one with a header to skip, and otherwise it is read as plain old styles. Both
// streams are emptied afterwards, whatever the outcome.
void CBody::RestoreEditorStyles() {
    if (!fStylesPending || !GetPane()) return;
    bool ok = true;
    if (fNewStylesPresent) {
        ok = GetPane()->RestoreStyles(fNewStyles.data(), static_cast<long>(fNewStyles.size()), fServerCharset,
                                  fClientCharset) != 0;
        if (!ok) TQprintf("Corrupt dDocEditData stream deleted.\n");
    } else if (fOldStyles.size() >= 4 && (static_cast<uint8_t>(fOldStyles[2]) | static_cast<uint8_t>(fOldStyles[3]))) {
        const size_t header =
            CmpStyleDataLen(reinterpret_cast<const uint8_t*>(fOldStyles.data()), fOldStyles.size());
        ok = header > 0 && header < fOldStyles.size() &&
             GetPane()->RestoreStyles(fOldStyles.data() + header, static_cast<long>(fOldStyles.size() - header),
                                  fServerCharset, fClientCharset) != 0;
        if (!ok) TQprintf("Corrupt compund style stream deleted.\n");
    } else {
        const long textLength = fMessage && fMessage->GetOpenRecord().dataLength > 0
                                    ? static_cast<long>(fMessage->GetOpenRecord().dataLength)
                                    : -1;
        ok = GetPane()->RestoreStylesOld(fOldStyles.data(), static_cast<long>(fOldStyles.size()), textLength) != 0;
        if (!ok) TQprintf("Corrupt dStyleData stream deleted.\n");
    }
    if (!ok) {
        // The stored field that could not be read is deleted on the server; a
        // draft is marked dirty so that its next flush writes its styles again.
        ClearServerStyleStream(fNewStylesPresent ? kODNewStyles : kODOldStyles);
        // With this cleared, FlushToEditor takes its plain branch and appends the text without
        // relying on runs that could not be restored.
        fStylesPending = 0;
        fNewStylesPresent = 0;
        if (fEditable) GetPane()->SetDirty();
    }
    fStylesRestored = 1;
    fOldStyles.clear();
    fNewStyles.clear();
    // Images wait until now because it is the restored styles that give them their places in the
    // text.
    if (GetPane()->ImagesEnabled()) GetPane()->LoadImages();
}

// Moves fPending into the pane. Without force, text the runs refuse stays in fPending for a later
// call; with force, all of it is offered, first to the runs and then as plain text. Does nothing
// but restart the fill interval when there is no pane or no text.
void CBody::FlushToEditor(bool force) {
    fLastFill = static_cast<uint32_t>(TQTickCount());
    if (!GetPane() || fPending.empty()) return;
    const int32_t before = static_cast<int32_t>(GetPane()->HowMuchData());
    long placed = 0;
    if (fStylesPending && fStylesRestored) {
        // While the text still comes, the runs the styles prepared keep their
        // lengths and only the last one grows to take text past them; a run
        // an object fills waits for its whole text. At the end of the data
        // the text is complete: the runs are cut where it ends, and whatever
        // they still refuse (a hostile object run) goes in plainly, so that
        // the styles give way and the text is kept.
        const long wanted = before + static_cast<long>(fPending.size());
        if (force || RunsLength(GetPane()) < wanted) GetPane()->SetFinalRunLength(wanted);
        placed = GetPane()->AppendTextRaw(fPending.data(), static_cast<int32_t>(fPending.size()));
        if (force && placed < static_cast<long>(fPending.size())) {
            // The refused part is the tail of fPending. With 500 bytes pending and 420 placed, the
            // last 80 are appended from offset 420. The count is then taken again from the pane's
            // growth, so that it covers both steps.
            const auto rest = static_cast<int32_t>(fPending.size() - static_cast<size_t>(std::max(placed, 0L)));
            GetPane()->Append(fPending.data() + fPending.size() - static_cast<size_t>(rest), rest);
            placed = GetPane()->HowMuchData() - before;
        }
        // The compact styles carry no page breaks: the text's form feeds
        // become them.
        if (!fNewStylesPresent && placed > 0)
            GetPane()->ConvertFormFeeds(before, static_cast<int32_t>(GetPane()->HowMuchData()));
    } else {
        GetPane()->Append(fPending.data(), static_cast<int32_t>(fPending.size()));
        placed = GetPane()->HowMuchData() - before;
    }
    // What the pane did not take waits for more text (a run an object fills
    // takes its text whole); the end of the data places everything.
    if (placed > 0)
        fPending.erase(0, static_cast<size_t>(std::min<long>(placed, static_cast<long>(fPending.size()))));
    const int32_t after = static_cast<int32_t>(GetPane()->HowMuchData());
    GetPane()->SetRecalc(before, after);
    GetPane()->SetUpdate(before, after);
    GetPane()->CalcLines(1);
    GetPane()->Inval();
    GetPane()->AdjustBounds();
    GetPane()->AdjustScroll();
}

// The order matters: a held lead byte joins the text first, since no second byte can follow;
// styles whose last part was never marked are restored next; only then is the text forced in, so
// that it meets its runs.
void CBody::EndOfData() {
    if (fPendingLead) {
        fPending.push_back(static_cast<char>(fPendingLead));
        fPendingLead = 0;
    }
    if (fStylesPending && !fStylesRestored) RestoreEditorStyles();
    FlushToEditor(true);
    if (GetPane() && GetPane()->HowMuchData() == 0) GetPane()->ResetText();
    fPending.clear();
    fPending.shrink_to_fit();
    // A document written as a slideshow is shown as one, unless the body is
    // being edited.
    if (GetPane() && GetPane()->GetViewMode() == kViewSlideshow && !(CreationFlags() & kShowEditBar))
        GetPane()->OpenSlideshow();
    // Filling the pane with received text is not an edit by the user, so the pane is left
    // unmarked.
    if (GetPane()) GetPane()->ResetDirty();
}

// ---------------------------------------------------------------------------
// Sending.

void CBody::SendPriorityHint() {
    if (!LoggedIn()) return;
    tReqData record{};
    ZOVPut16(record.bytes, static_cast<uint16_t>(fMessage->GetObjID()));
    fMessage->GetCQVConnObj()->SendZOV(kReqPriorityHint, &record, false);
}

void CBody::KeyDown() {
    const auto now = static_cast<uint32_t>(TQTickCount());
    // Ordinary typing moves fLastActivity on through the hooks, so a hint goes out only for the
    // first key after a pause longer than the interval. Keys that change no text leave the time
    // alone, and for them the hint repeats once per interval.
    if (now - fLastActivity > kPriorityHintTicks) {
        fLastActivity = now;
        SendPriorityHint();
    }
}

void CBody::InsertHook(long offset, const char* text, long length) {
    fLastActivity = static_cast<uint32_t>(TQTickCount());
    // Armed before the login test, so an edit made while not logged in still brings on a timed
    // flush.
    SetFlushTimer();
    if (!LoggedIn() || !text || length <= 0) return;
    fMessage->SendBufferToServer(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(length),
                                 static_cast<int32_t>(offset), kBodyTextKind, 0, true);
}

void CBody::DeleteHook(long offset, long length) {
    fLastActivity = static_cast<uint32_t>(TQTickCount());
    SetFlushTimer();
    if (!LoggedIn() || length <= 0) return;
    CQVConnObject* conn = fMessage->GetCQVConnObj();
    auto send = [&](int32_t shortLength, int32_t longLength) {
        tReqData record = MakeDeleteRequest(static_cast<int16_t>(fMessage->GetObjID()), kBodyTextKind,
                                            static_cast<uint32_t>(offset), static_cast<int16_t>(shortLength),
                                            longLength);
        return conn->SendZOV(kReqDeletePart, &record, false);
    };
    if (fServerVersion > kWholeDeleteVersion) {
        send(0, static_cast<int32_t>(length));
        return;
    }
    // Older servers take a limited count per request. Every piece names the same offset, because
    // the text behind it closes up after each deletion: if the limit were 100, deleting 250 at
    // offset 40 would send 100, 100 and 50, all at 40. The first failed send ends the loop.
    for (long left = length; left > 0;) {
        const auto n = static_cast<int32_t>(std::min<long>(left, kMaxDeleteChunk));
        if (send(n, 0) != 0) break;
        left -= n;
    }
}

void CBody::SetFlushTimer() {
    if (!fTimer) fTimer = std::make_unique<CFlushTimer>(this);
    fTimer->Reset();
}

// Sends a delete for one of the two style streams; any other kind is ignored. A body that is not
// editable sends nothing, so reading a message does not alter its stored styles.
void CBody::ClearServerStyleStream(int16_t kind) {
    if ((kind != kODOldStyles && kind != kODNewStyles) || !fEditable || !fMessage || !LoggedIn()) return;
    tReqData record = MakeDeleteRequest(static_cast<int16_t>(fMessage->GetObjID()), kind, 0, 0, -1);
    fMessage->GetCQVConnObj()->SendZOV(kReqDeletePart, &record, false);
}

void CBody::SendStyles(int16_t kind, TQHandle styles) {
    const std::string bytes = HandleBytes(styles);
    // The handle belongs to this method. It is disposed of before the tests below, so an early
    // return does not leak it.
    if (styles) TQDispose(&styles);
    if (bytes.empty() || !LoggedIn()) return;
    fMessage->SendBufferToServer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()),
                                 0, kind, 0, false);
}

// Sends the styles, and sends them even when the pane is not dirty; the text itself has already
// gone through the hooks. Servers that know the new format get both streams. Reasons 0 and 1 also
// drop the undo chain.
void CBody::FlushToServerEar(int reason) {
    fFlushing = true;
    if (Editable()) {
        // The user's edits leave the pane now: the message remembers that it
        // was changed, as the pane forgets it below.
        if (GetPane()->IsDirty()) {
            if (fMessage) fMessage->MarkChanged();
            GetPane()->Flush();
        }
        if (GetPane()->HowMuchData() == 0) {
            ClearServerStyleStream(kODOldStyles);
        } else {
            SendStyles(kODOldStyles, GetPane()->BuildStylesOld(0));
            if (fServerVersion >= kNewStylesVersion)
                SendStyles(kODNewStyles, GetPane()->BuildStyles(fClientCharset, fServerCharset));
        }
        if (reason == 0 || reason == 1) GetPane()->DisposeUndoChain();
        AuditEmbeddedAttachments();
    }
    if (GetPane()) GetPane()->ResetDirty();
    fFlushing = false;
}

// ---------------------------------------------------------------------------
// Pictures.

CDocImage* CBody::CreateDocImage() { return new CDocAttachedImage(this); }

// Handles only named items with the embedded flag, and only once the styles are restored.
void CBody::EmbeddedAttachmentArrived(const tMLItem& item) {
    constexpr uint16_t kEmbedded = 0x0004;
    ConstStringPtr name = item.GetObjName();
    if (!GetPane() || !fStylesRestored || !(item.Status() & kEmbedded) || !name) return;
    NewEmbeddedAttachment(item.fIndex, name);
}

bool CBody::IsValidImage(const CDocImage* image) const { return GetPane() && image && GetPane()->IsValidImage(image); }

void CBody::UpdateImageViews(CDocImage* image) {
    // The image may have left the text since the caller got its pointer, so the pane is asked
    // first. The whole text is then measured again, as an image that changes size can move the
    // lines after it.
    if (!GetPane() || !IsValidImage(image)) return;
    const auto length = static_cast<int32_t>(GetPane()->HowMuchData());
    GetPane()->SetRecalc(0, length);
    GetPane()->SetUpdate(0, length);
    GetPane()->CalcLines(1);
    GetPane()->Inval();
    GetPane()->AdjustBounds();
    GetPane()->AdjustScroll();
}

void CBody::SetStatusString(const unsigned char* text, int kind) {
    if (GetPane()) GetPane()->SetStatusString(text, kind);
}

void CBody::ClearStatusMsg() {
    if (GetPane()) GetPane()->ClearStatusMsg();
}

// Returns 0 when a download into the body was requested and -1 when there is nothing to fetch.
// With external set, the transfer hook does the work and its result is returned, which stays -1
// unless the hook changes it.
int CBody::RequestAttachmentByName(CDocImage* image, int external) {
    if (!image || !GetPane() || !fMessage) return -1;
    const std::string name = image->AttachName().value_or(std::string());
    if (name.empty()) return -1;
    bool incomplete = false;
    int32_t size = 0;
    const int32_t index = fMessage->GetEmbeddedAttachmentIndexByName(name, true, &incomplete, &size);
    if (index < 0) return -1;
    if (incomplete) {
        // Its upload never finished: there is nothing to fetch.
        fMessage->DeleteAttachment(index);
        return -1;
    }
    if (external) {
        if (!LoggedIn() || !TransferHooks().downloadOrView) return -1;
        int prompt = 1, ask = 1, result = -1;
        TransferHooks().downloadOrView(fMessage->GetAttachments()[static_cast<size_t>(index)],
                                       fMessage->GetCQVConnObj(), 0, &prompt, &ask, &result, nullptr, 6);
        return result;
    }
    fBytesExpected += size;
    auto* attach = new CBodyAttach(fMessage->GetCQVConnObj(), this, image, size, fMessage->GetObjID(), index);
    // The image shows as downloading before the entry is queued, because queueing may start the
    // download at once.
    image->SetViewState(kViewDownloading);
    UpdateImageViews(image);
    QueueBodyAttachDownload(&attach);
    return 0;
}

// Takes over the entry and nulls the caller's pointer. Only an entry that finds the queue empty
// starts downloading here; others wait at the tail until TriggerBodyAttachDownload reaches them.
// If that first download cannot start, the whole queue is dropped.
void CBody::QueueBodyAttachDownload(CBodyAttach** attach) {
    if (fQueueDeleting || !attach || !*attach) return;
    CBodyAttach* added = *attach;
    *attach = nullptr;
    added->next = nullptr;
    CBodyAttach** tail = &fQueueHead;
    while (*tail) tail = &(*tail)->next;
    *tail = added;
    if (fQueueHead != added) return;
    ShowDownloadIndicator(true);
    const bool loading = fMessage && (fMessage->GetOpenState() & CFormDoc::kOpenDataExpected);
    if (!loading)
        if (CQVEnclosingWind* wind = fMessage ? fMessage->GetDirectedWind() : nullptr) wind->SetFillIndicator(1, 1);
    if (added->Download() != 0) DeleteBodyAttachQueue();
}

// Unlinks the entry without deleting it and returns the head that remains; an entry not in the
// queue changes nothing. While the queue is being torn down the links are left alone, as
// DeleteBodyAttachQueue is walking them.
CBodyAttach* CBody::DeQueueBodyAttachDownload(CBodyAttach* attach) {
    if (fQueueDeleting) return fQueueHead;
    for (CBodyAttach** at = &fQueueHead; *at; at = &(*at)->next)
        if (*at == attach) {
            *at = attach->next;
            attach->next = nullptr;
            break;
        }
    return fQueueHead;
}

void CBody::TriggerBodyAttachDownload() {
    if (fQueueDeleting) return;
    if (!fQueueHead) {
        ShowDownloadIndicator(false);
        return;
    }
    // The head may already be under way, and the Requested test keeps it from being asked for
    // twice.
    if (!fQueueHead->Requested() && fQueueHead->Download() != 0) DeleteBodyAttachQueue();
}

void CBody::DeleteBodyAttachQueue() {
    if (fQueueDeleting) return;
    // Guards against calls that come back from BodyDying: queueing, unlinking, triggering and a
    // second teardown all do nothing while it is set.
    fQueueDeleting = true;
    for (CBodyAttach* attach = fQueueHead; attach;) {
        // Read before BodyDying, so the walk does not depend on the entry outliving that call.
        CBodyAttach* following = attach->next;
        attach->BodyDying();
        attach = following;
    }
    fQueueHead = nullptr;
    fQueueDeleting = false;
    ShowDownloadIndicator(false);
}

void CBody::ShowDownloadIndicator(bool on) {
    // The window is touched only when the state changes, so callers can repeat a request freely.
    if (fIndicatorOn == on) return;
    fIndicatorOn = on;
    CQVEnclosingWind* wind = fMessage ? fMessage->GetDirectedWind() : nullptr;
    if (!wind) return;
    if (!on) wind->SetFillIndicator(0, 0);
    wind->SetFillEnable(on ? 1 : 0);
}

void CBody::ShowDownloadProgress() {
    CQVEnclosingWind* wind = fMessage ? fMessage->GetDirectedWind() : nullptr;
    // While the message itself is still loading, the indicator is left to that and downloads do
    // not write to it.
    if (!wind || (fMessage->GetOpenState() & CFormDoc::kOpenDataExpected)) return;
    if (fBytesExpected < kMaxProgress) {
        wind->SetFillIndicator(static_cast<int16_t>(fBytesReceived), static_cast<int16_t>(fBytesExpected));
        return;
    }
    // The window takes 16-bit values, so large totals are scaled. Adding 1 makes the unit larger
    // than the exact ratio, which keeps the scaled count below kMaxProgress as long as no more
    // than the expected bytes have come.
    const int64_t unit = fBytesExpected / kMaxProgress + 1;
    wind->SetFillIndicator(static_cast<int16_t>(fBytesReceived / unit), kMaxProgress);
}
