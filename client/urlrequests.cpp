/*
 * Carries out two conversations with the server about URL items, both driven by replies.
 * CQVCreateURL sends its request from the constructor and finishes in HandleObjData when the
 * end-of-data reply arrives. CQVGetURL instead makes its caller wait: Fetch polls the connection,
 * the handlers store the text and set fDone during that polling, and the Append methods copy the
 * result out, close the object and dispose of the request. A CQVGetURL therefore serves one Append
 * call and must not be used afterwards.
 */
#include "client/urlrequests.h"

#include <cstring>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"

namespace {

// Also fixes the size of the Pascal string built in the constructor: one length byte plus 23
// characters.
constexpr size_t kItemNameMax = 23;
constexpr int kFieldURLText = 8012;
constexpr int16_t kDataEnd = 24;
constexpr int kBusyCursor = 4;
constexpr int kArrowCursor = 137;

int16_t ObjDataType(const tReplyData* reply) { return HostGet16(reply->bytes + kObjDataType); }

}  // namespace

// The value need not end in a zero, so the search for one stops at its length: 7 bytes are the
// type word and at most 5 characters. A length of exactly 2 with the right type gives an empty
// text and still answers true.
bool URLItemText(const uint8_t* value, int32_t length, std::string* text) {
    if (!value || length < 2) return false;
    int16_t type;
    std::memcpy(&type, value, 2);
    if (type != kFDRaw122) return false;
    const char* bytes = reinterpret_cast<const char*>(value + 2);
    *text = std::string(bytes, strnlen(bytes, static_cast<size_t>(length - 2)));
    return true;
}

tURLInfoFormOpener& URLInfoFormOpener() {
    static tURLInfoFormOpener opener = nullptr;
    return opener;
}

std::string URLItemName(const std::string& url, const std::string& title) {
    std::string name = title;
    if (name.empty()) {
        const size_t slash = url.rfind('/');
        name = slash == std::string::npos ? url : url.substr(slash + 1);
    }
    if (name.size() > kItemNameMax) name.resize(kItemNameMax);
    return name;
}

// ---------------------------------------------------------------------------
// Creating a URL item.

CQVCreateURL::CQVCreateURL(CQVConnObject* conn, std::string url, const char* title, int16_t form,
                           const int16_t* point, bool showInfo, int16_t windowFlag1, int16_t windowFlag2)
    : CQVURL(conn, std::move(url), title ? title : ""), fShowInfo(showInfo) {
    std::string name = URLItemName(fURL, fTitle);
    if (!fTitle.empty() && conn) {
        // A title is the user's text: it goes in the server's character set.
        const auto serverCharset = static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyCharset));
        if (serverCharset) TQTranslate(name.data(), GetSystemCharset(), serverCharset);
        // The translation works in place on the buffer, so the length is taken again up to the
        // first zero before it becomes the Pascal length byte.
        name.resize(std::strlen(name.c_str()));
    }
    unsigned char pname[kItemNameMax + 1];
    pname[0] = static_cast<unsigned char>(name.size());
    std::memcpy(pname + 1, name.data(), name.size());
    fSendError = SendObjCreate(kURLItemType, 0, kURLItemSubID, pname, form, point, nullptr, windowFlag1, windowFlag2);
    if (fSendError) SafeDisposeMe();
}

// Records where the new item lives. Until this is called fNewContainer stays -1, which keeps
// HandleObjData from opening an information form.
void CQVCreateURL::OpenedBy(int16_t containerID, int16_t index) {
    fNewContainer = containerID;
    fNewRow = index;
}

void CQVCreateURL::HandleObjData(tReplyData* reply) {
    if (ObjDataType(reply) != kDataEnd || fDone) {
        CQVObject::HandleObjData(reply);
        return;
    }
    // Set before anything is sent, so a second end-of-data reply goes to the base class and cannot
    // write the field twice. The text must go out before the object is closed on the server.
    fDone = true;
    SendFieldDataToServer(kFieldURLText, 0, fURL.c_str(), static_cast<int32_t>(fURL.size() + 1), kFDRaw122);
    CloseObjectOnServer();
    SafeDisposeMe();
    if (fShowInfo && fNewContainer >= 0) {
        const tURLInfoFormOpener open = URLInfoFormOpener();
        if (!open || open(GetCQVConnObj(), fNewContainer, fNewRow) != 0)
            TQprintf("URL item %d/%d made; its information form could not be opened\n", fNewContainer, fNewRow);
    }
}

// ---------------------------------------------------------------------------
// Fetching the text of a URL item.

CQVGetURL::CQVGetURL(CQVConnObject* conn, int16_t containerID, int16_t row)
    : CQVURL(conn, std::string(), std::string()), fContainer(containerID), fRow(row) {}

// Replies reach HandleReply while PollZOV runs, so fDone changes inside this loop. The wait ends
// at the end-of-data mark, at an open error or after 600 ticks. Text that arrived counts as
// success even if the end mark never came; a failed send answers 6001.
int CQVGetURL::Fetch() {
    fResult = kNoText;
    fHaveText = false;
    fDone = false;
    TQSetCursor(kBusyCursor);
    CQVConnObject* conn = GetCQVConnObj();
    if (conn && SendObjOpen(fContainer, fRow, 0) == 0) {
        const unsigned long start = static_cast<unsigned long>(TQTickCount());
        while (!fDone && TQTickDiff(static_cast<unsigned long>(TQTickCount()), start) < kWaitTicks) {
            conn->PollZOV();
            YieldCPU();
        }
    }
    TQSetCursor(kArrowCursor);
    return fHaveText ? 0 : fResult;
}

// Appends the terminating zero along with the text. The result is kept in a local because the
// request is disposed of before returning, on failure as well.
int CQVGetURL::AppendToHandleAsCString(TQHandle handle) {
    int e = Fetch();
    if (e == 0) e = handle ? TQPtrAndHandle(fURL.c_str(), handle, static_cast<uint32_t>(fURL.size() + 1)) : kNoText;
    CloseObjectOnServer();
    SafeDisposeMe();
    return e;
}

int CQVGetURL::AppendToBufferAsCString(char* buffer, int32_t capacity) {
    int e = Fetch();
    if (e == 0) {
        // The comparison is strict to leave room for the zero: a buffer of 2048 takes 2047
        // characters. A longer text is not cut; the buffer stays untouched and the answer is 6001.
        if (buffer && capacity > 0 && static_cast<int32_t>(fURL.size()) < capacity)
            std::memcpy(buffer, fURL.c_str(), fURL.size() + 1);
        else
            e = kNoText;
    }
    CloseObjectOnServer();
    SafeDisposeMe();
    return e;
}

void CQVGetURL::HandleReply(int code, tReplyData* reply) {
    const int16_t error = HostGet16(reply->bytes);
    switch (code) {
        case kReqObjOpen:
            if (error) {
                // Ends the wait at once, and Fetch then returns this error in place of 6001.
                fResult = error;
                fDone = true;
                return;
            }
            CQVObject::HandleReply(code, reply);
            if (CQVConnObject* conn = GetCQVConnObj()) conn->MatchNextReply(this, kReplyObjData, 0, 0);
            return;
        case kReplyObjData:
            HandleObjData(reply);
            // The data may come in several replies, so the next one is asked for after each until
            // the end mark sets fDone.
            if (!fDone)
                if (CQVConnObject* conn = GetCQVConnObj()) conn->MatchNextReply(this, kReplyObjData, 0, 0);
            return;
        default:
            TQprintf("CQVGetURL: ZOV Reply %d out of sequence\n", code);
            return;
    }
}

void CQVGetURL::HandleObjData(tReplyData* reply) {
    if (ObjDataType(reply) == kDataEnd) {
        // Only releases the waiting Fetch; closing and disposal are left to the Append method that
        // called it.
        fDone = true;
        return;
    }
    CQVObject::HandleObjData(reply);
}

void CQVGetURL::HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    std::string text;
    // A value of another type in the same field is not taken as text and goes to the base class
    // like other fields. A later matching value replaces an earlier one.
    if (fieldID == kFieldURLText && URLItemText(value, length, &text)) {
        fURL = text;
        fHaveText = true;
        return;
    }
    CQVObject::HandleFieldData(fieldID, index, value, length, last);
}
