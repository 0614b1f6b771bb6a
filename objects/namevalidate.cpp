/*
 * Checks names typed into a form, chat or message against the server and turns them into the names
 * the server knows. ValidateName translates the text to the server's character set, packs a
 * request and blocks until CNameValSendReply has decoded the reply into its own fields, which
 * ValidateName then reads. Deleting a name and picking a row from a result list send one request
 * and do not wait for an answer. A row chosen in a list window comes back to the object that asked
 * through TakeDirListName.
 */
#include "objects/namevalidate.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/mlitem.h"
#include "client/registries.h"
#include "client/objrequests.h"
#include "objects/chat.h"
#include "objects/extchat.h"
#include "objects/formdoc.h"
#include "platform/winuser.h"

namespace {

// Offsets into the reply. The class byte at 4 and the counted name at 9 (length first, text from
// 10) are read only when bit 0x80 of the flags at 6 is clear.
constexpr int kReplyNameWordAt = 4;
constexpr int kReplyFlagsAt = 6;
constexpr int kReplyClassAt = 8;
constexpr int kReplyNameAt = 9;
constexpr uint8_t kFullRecordFlag = 0x80;
constexpr int kNameBufferMax = 255;

// The buffer allows two output bytes per input byte plus two, so a 10-byte name gets 22. The limit
// max counts translated bytes, and a negative length from Translate gives an empty string.
std::string Translated(CQVObject* object, const std::string& text, uint16_t from, uint16_t to, int32_t max) {
    std::string out(static_cast<size_t>(2 * text.size() + 2), '\0');
    int32_t length = static_cast<int32_t>(out.size());
    length = object->Translate(text.data(), static_cast<int32_t>(text.size()), from, out.data(), &length, to);
    out.resize(static_cast<size_t>(std::clamp<int32_t>(length, 0, max)));
    return out;
}

void CloseResultList(CQVConnObject* conn, int16_t list) {
    tReqData record = MakeCloseRequest(list, 1);
    conn->SendZOV(kReqClose, &record, false);
}

}  // namespace

// Fields 45 to 54 map to kinds 57 to 66, so field 47 is kind 59; 0 means the field has no name
// kind. FieldOfNameKind is the inverse and must change with it.
int16_t NameKindOfField(int16_t field) {
    switch (field) {
        case 9: return 4;
        case 11: return 5;
        case 30: return 14;
        default: return field >= 45 && field <= 54 ? static_cast<int16_t>(field + 12) : 0;
    }
}

int16_t FieldOfNameKind(int16_t kind) {
    switch (kind) {
        case 4: return 9;
        case 5: return 11;
        case 14: return 30;
        default: return kind >= 57 && kind <= 66 ? static_cast<int16_t>(kind - 12) : -1;
    }
}

// The prefix matches in either case: "MAILTO:ann" gives "ann", and a bare "mailto:" gives an empty
// string.
std::string StripMailToFromName(const std::string& name) {
    static const char kPrefix[] = "mailto:";
    const size_t n = sizeof kPrefix - 1;
    if (name.size() < n) return name;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kPrefix[i]) return name;
    return name.substr(n);
}

// Classes 10 and 4 become 8 in object types 3, 4 and 12; any other combination passes through
// unchanged.
int MessageUserClass(int userClass, int objType) {
    const bool message = objType == 3 || objType == 4 || objType == 12;
    return message && (userClass == 10 || userClass == 4) ? 8 : userClass;
}

// Clearing the record first leaves bytes 8 and 9 zero. The name's length takes the single byte at
// 10, so kNameQueryMax must not exceed 255; longer names are cut.
void PackNameRequest(int16_t objID, int16_t kind, int16_t position, uint8_t operation, uint8_t mode,
                     const std::string& serverName, tReqData* out) {
    *out = tReqData{};
    uint8_t* r = out->bytes;
    HostPut16(r, objID);
    HostPut16(r + 2, kind);
    HostPut16(r + 4, position);
    r[6] = operation;
    r[7] = mode;
    const size_t n = std::min<size_t>(serverName.size(), kNameQueryMax);
    r[10] = static_cast<uint8_t>(n);
    std::memcpy(r + 11, serverName.data(), n);
}

void CNameValSendReply::HandleReply(int, tReplyData* reply) {
    fReplied = true;
    const uint8_t* r = reply->bytes;
    // Failure is set first, so each early return before the outcome is decoded reports a failed
    // query.
    fResult = kNameQueryFailed;
    if (HostGet16(r) != 0) return;
    CQVConnObject* conn = GetCQVConnObj();
    // The connection is polled during the wait, so the asking object may be gone by now; an ID of
    // -1 has nothing to check.
    if (fObjID != -1 && (!conn || !conn->ObjIDToCQVServObject(fObjID))) return;
    fResultList = HostGet16(r + 2);
    switch (r[kReplyClassAt] & 0x0F) {
        case 0: fResult = kNameNotFound; return;
        case 1: fResult = kNameResolved; break;
        case 2: fResult = kNameSeveral; break;
        default: return;
    }
    // A single match for an object with an ID needs no list, as the name goes straight back to the
    // caller. With ID -1 even a single match may open one.
    if (fMayShowList && fResultList != -1 && !(fResult == kNameResolved && fObjID != -1)) {
        if (tDirListOpener open = ClientRegistries().dirListOpen.Find(0))
            fListOpened = open(conn, reply, 0, fRequester, fNameKind, fTyped) != nullptr;
    }
    if (r[kReplyFlagsAt] & kFullRecordFlag) {
        // The first match came as a full name record: its name and class.
        tMLItem match;
        // A record that cannot be read leaves fMatch empty, and ValidateName then reports a
        // resolved result as not found.
        if (!match.InitFromODNameRec(reply, 0, 1, 0)) return;
        // The class is the second-lowest byte of the field: 0x0A03 gives 10.
        fUserClass = static_cast<int>((match.GetODNameFld() >> 8) & 0xFF);
        if (ConstStringPtr name = match.GetObjName()) fMatch.assign(reinterpret_cast<const char*>(name + 1), name[0]);
        return;
    }
    fUserClass = r[kReplyNameWordAt];
    fMatch.assign(reinterpret_cast<const char*>(r + kReplyNameAt + 1), r[kReplyNameAt]);
}

void CNameValSendReply::RequestFail(int, tReplyData*) {
    fReplied = true;
    fResult = kNameQueryFailed;
}

// The caller's name and userClass change only when the result is kNameResolved; otherwise the
// typed text stays. userClass may be null.
tValidateNameResult ValidateName(CQVObject* object, std::string* name, int16_t kind, int16_t position,
                                 bool mayShowList, int* userClass) {
    CQVConnObject* conn = object ? object->GetCQVConnObj() : nullptr;
    if (!LoggedInWithLink(conn) || !name) return kNameQueryFailed;
    const std::string server =
        Translated(object, *name, object->GetLocalCharset(), object->GetServerCharset(), kNameQueryMax);
    auto* query = new CNameValSendReply(conn);
    query->fObjID = object->GetObjID();
    query->fMayShowList = mayShowList;
    query->fRequester = object;
    query->fNameKind = kind;
    query->fTyped = *name;
    // The query's fields are read after the wait and it is deleted at the end here, so it must
    // outlive its reply.
    query->ClearDispose();
    query->SetWaitYield([conn](CQVSendReply*) { conn->PollZOV(); });
    tReqData record;
    PackNameRequest(object->GetObjID(), kind, position, kNameOpLookUp, mayShowList ? kNameModeList : kNameModeUnique,
                    server, &record);
    HCURSOR old = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    tValidateNameResult result = kNameQueryFailed;
    if (query->SendNameValidate(record.bytes) == 0) {
        query->WaitForReply(kNameWaitTicks);
        if (query->fReplied) result = query->fResult;
    }
    SetCursor(old);
    // A result list no window shows goes again.
    if (query->fReplied && query->fResultList != -1 && !query->fListOpened && result != kNameQueryFailed)
        CloseResultList(conn, query->fResultList);
    if (result == kNameResolved) {
        if (query->fMatch.empty()) {
            result = kNameNotFound;
        } else {
            *name = Translated(object, query->fMatch, object->GetServerCharset(), object->GetLocalCharset(),
                               kNameBufferMax);
            if (userClass) *userClass = query->fUserClass;
        }
    }
    delete query;
    return result;
}

int SendNameDelete(CQVObject* object, int16_t kind, int16_t position) {
    CQVConnObject* conn = object ? object->GetCQVConnObj() : nullptr;
    if (!LoggedInWithLink(conn)) return -1;
    tReqData record;
    PackNameRequest(object->GetObjID(), kind, position, kNameOpDelete, 0, std::string(), &record);
    return conn->SendZOV(kReqNameValidate, &record, false);
}

// Identifies the row by its list's ID and index instead of by name, so the layout differs from
// PackNameRequest: kind at 4, position at 6. A negative kind, such as the -1 of no kind, goes out
// as 0.
int SendNamePick(CQVObject* object, const tMLItem& picked, int16_t kind, int16_t position) {
    CQVConnObject* conn = object ? object->GetCQVConnObj() : nullptr;
    if (!LoggedInWithLink(conn)) return -1;
    tReqData record{};
    HostPut16(record.bytes, picked.fContainerID);
    HostPut16(record.bytes + 2, picked.fIndex);
    HostPut16(record.bytes + 4, kind < 0 ? 0 : kind);
    HostPut16(record.bytes + 6, position);
    return conn->SendZOV(kReqNamePick, &record, false);
}

// Returns false for a null requester or one of another type, and the item is then not delivered.
bool TakeDirListName(CQVObject* requester, int kind, const tMLItem& item) {
    if (auto* doc = dynamic_cast<CFormDoc*>(requester)) {
        doc->ReceiveNameFromDirList(kind, item);
        return true;
    }
    if (auto* chat = dynamic_cast<CChat*>(requester)) {
        chat->ReceiveNameFromDirList(kind, item);
        return true;
    }
    if (auto* chat = dynamic_cast<CCXChat*>(requester)) {
        chat->ReceiveNameFromDirList(kind, item);
        return true;
    }
    return false;
}
