/*
 * Uploads attachments while showing their progress at a site, and lets the source be a memory
 * handle instead of a file. UploadAttachmentFromMemory creates the transfer, and
 * UploadMemoryAsAFile takes over the handle and sends the request. DriveUpload checks the handle
 * before the base class does the work, with ReadStaging and SeekSource standing in for file
 * access. They share fRemaining, the count of bytes still to read, from which the read position is
 * derived.
 */
#include "transfer/memfilexfr.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/connobject.h"
#include "client/hostorder.h"
#include "foundation/lptranslate.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/exchange/soundchannel.h"
#include "foundation/tqstrings.h"
#include "link/zov.h"
#include "transfer/macfileinfo.h"

namespace {

// The memory option of the attachment request's options word.
constexpr int16_t kMemfilexfrOptionMemory = 0x2;
// String list 613, entry 5: "Uploading file: ".
constexpr int16_t kBodyStatusList = 613;
constexpr int16_t kUploadingFileItem = 5;
constexpr size_t kMaxStatus = 255;
constexpr int16_t kDoneSound = 134;

}  // namespace

// ---------------------------------------------------------------------------
// Attachment uploads

CQVAttachmentFileXfr::CQVAttachmentFileXfr(CQVConnObject* conn, int16_t uploadTarget, CAttachUploadSite* site)
    : CFileXfr(conn, uploadTarget), fSite(site) {
    // The site and the transfer point at each other. The destructor clears the site's pointer, so
    // the site is not left holding a transfer that is gone.
    if (fSite) fSite->SetLink(this);
}

CQVAttachmentFileXfr::~CQVAttachmentFileXfr() {
    if (fSite) fSite->SetLink(nullptr);
    fSite = nullptr;
}

// A site whose body no longer holds the image counts as no site, so callers skip the display and
// the transfer carries on.
CAttachUploadSite* CQVAttachmentFileXfr::UsableSite() const { return fSite && fSite->BodyHoldsImage() ? fSite : nullptr; }

int CQVAttachmentFileXfr::CreateProgressWindow() {
    fStartTime = static_cast<uint32_t>(TQTickCount());
    fProgressOpen = 1;
    CAttachUploadSite* site = UsableSite();
    if (!site) return 0;
    if (!site->SetFillEnable(true)) return -1;
    Str255 item = {0};
    std::string text;
    if (TQGetIndString(item, kBodyStatusList, kUploadingFileItem))
        text.assign(reinterpret_cast<const char*>(item + 1), item[0]);
    text += fName;
    // The limit covers prefix and name together: after the 16 characters of "Uploading file: ",
    // 239 are left for the name.
    text.resize(std::min(text.size(), kMaxStatus));
    site->SetStatusLine(text);
    return 0;
}

void CQVAttachmentFileXfr::UpdateProgressWindow(bool force) {
    if (fXfr.state == kXfrIdle) return;
    CFileXfr::UpdateProgressWindow(force);
    if (CAttachUploadSite* site = UsableSite()) site->SetFillPercent(ProgressPercent(fXfr.done, fXfr.total));
}

void CQVAttachmentFileXfr::CloseProgressWindow() {
    if (CAttachUploadSite* site = UsableSite()) {
        site->SetFillEnable(false);
        site->SetStatusLine(std::string());
    }
    fProgressOpen = 0;
    fObjID = -1;
    // After the request for disposal no member is touched; only the sound follows.
    SafeDisposeMe();
    TQPlaySound(kDoneSound);
}

void CQVAttachmentFileXfr::AbortXfr() {
    // The state is noted first because the base call may change it. The site is told only when a
    // transfer that was under way has really become idle.
    const bool underWay = fXfr.state == kXfrTransferring;
    CFileXfr::AbortXfr();
    if (!underWay || fXfr.state != kXfrIdle) return;
    // The site may go while it takes its picture back.
    if (CAttachUploadSite* site = UsableSite()) {
        // Both links are cut before UploadStopped, so neither this object's destructor nor the
        // site reaches for the other afterwards. The call itself uses the local pointer.
        fSite = nullptr;
        site->SetLink(nullptr);
        site->UploadStopped();
    }
}

// ---------------------------------------------------------------------------
// Uploads from memory

CQVMemFileXfr::~CQVMemFileXfr() {
    if (fData) TQDispose(&fData);
}

int CQVMemFileXfr::UploadMemoryAsAFile(int16_t containerID, const char* name, TQHandle* data, int memoryOption,
                                       TQOSType fileType, TQOSType creator) {
    if (!GetCQVConnObj() || !name || !*name || !data || !*data || TQGetHandleSize(*data) == 0)
        return kErrCannotOpenFile;
    if (fData) TQDispose(&fData);
    // From here the transfer owns the handle and the caller's is zeroed, even if the request then
    // fails. A refusal by the checks above leaves the handle with the caller.
    fData = *data;
    *data = 0;
    InitXfr(&fXfr);
    fXfr.fork = kDataFork;
    fXfr.memoryOption = memoryOption;
    const uint32_t size = TQGetHandleSize(fData);
    fXfr.info.dataLength = size;
    fXfr.info.resourceLength = 0;
    fRemaining = size;
    fName = name;

    tMacFileInfo mac;
    mac.type = fileType;
    mac.creator = creator;
    mac.flags = 0;
    CtoPstrncpy(mac.name, name, kMacFileNameMax);
    // Only the record's copy of the name is translated for the server; fName keeps the local text
    // for the status line.
    TQTranslate(mac.name, GetLocalCharset(), GetServerCharset());
    mac.dataLength = size;
    mac.resourceLength = 0;
    mac.created = 0;
    mac.modified = 0;

    // The newer record form, whatever the server's version.
    tReqData record =
        MakeUploadRequest(kUploadRecordVersion, memoryOption ? kMemfilexfrOptionMemory : 0, containerID, -1, mac);
    return SendRequest(kReqUploadAttachment, &record, kReplyUploadOther, 0);
}

int CQVMemFileXfr::ReadStaging(LONG* got, bool* last) {
    const uint32_t size = TQGetHandleSize(fData);
    const auto n = static_cast<int32_t>(std::min<uint32_t>(kStagingSize, fRemaining));
    uint8_t state = 0;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(fData, &state));
    // The read position is size - fRemaining: with 1000 bytes and 400 remaining, copying starts at
    // byte 600. The pointer is used only while the handle is locked.
    std::memcpy(fXfr.staging, bytes + (size - fRemaining), static_cast<size_t>(n));
    TQUnLock(fData, state);
    fRemaining -= static_cast<uint32_t>(n);
    *got = n;
    *last = fRemaining == 0;
    return 0;
}

int CQVMemFileXfr::SeekSource(uint32_t offset) {
    const uint32_t size = fData ? TQGetHandleSize(fData) : 0;
    // An offset equal to the size is accepted and leaves nothing to read. Without data the size
    // counts as 0, so only offset 0 succeeds.
    if (offset > size) return kFileSeekError;
    fRemaining = size - offset;
    return 0;
}

void CQVMemFileXfr::DriveUpload() {
    if (!fData) {
        CFileXfr::DriveUpload();
        return;
    }
    CQVConnObject* conn = GetCQVConnObj();
    const uint32_t size = TQGetHandleSize(fData);
    // A remainder larger than the handle would make the unsigned subtraction in ReadStaging wrap,
    // so it ends the transfer here, as does a lost connection or an empty handle.
    if (!conn || !conn->GetLCB() || size == 0 || size < fRemaining) {
        unsigned char empty[1] = {0};
        ReportAnError(0, kErrTransferFailed, empty);
        AbortXfr();
        return;
    }
    CFileXfr::DriveUpload();
}

int UploadAttachmentFromMemory(CQVConnObject* conn, int16_t objectID, const std::string& name, TQHandle* data,
                               CAttachUploadSite* site) {
    if (!conn || name.empty() || !data || !*data || TQGetHandleSize(*data) == 0) return kErrCannotOpenFile;
    auto* xfr = new (std::nothrow) CQVMemFileXfr(conn, objectID, site);
    if (!xfr) return kErrCannotOpenFile;
    // The handle is passed by address, so on an error the caller can tell from *data whether it
    // still owns it: zero means the transfer took it and its destructor releases it.
    const int e = xfr->UploadMemoryAsAFile(objectID, name.c_str(), data, 1, 0, 0);
    // A failed transfer may already wait for the idle pass: it goes there,
    // never twice.
    if (e) xfr->SafeDisposeMe();
    return e;
}
