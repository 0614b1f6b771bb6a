/*
 * Keeps the client's side of an object open on a server: its id, type, charset, name rows, child
 * object and its closing. Replies enter at HandleReply; those that open something go to
 * RequestMatch, which stores the id that later requests carry. Object data enters at HandleObjData
 * and either runs through NextPacket, CopyRec and UnPackFieldData to the field hooks, or through
 * TakeNames into the name list. Outgoing field values leave as one request 9, followed by
 * request-10 packets when they are too long for it. A record can span several replies, so the
 * stream members hold its state between calls and must be reset together.
 */
#include "client/servobject.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/connobject.h"
#include "client/mldatasource.h"
#include "client/hostorder.h"
#include "client/protocol_shapes.h"
#include "client/objrequests.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

namespace {

// Ticks run at 60 a second and wrap at 32 bits, so two times are compared by their signed
// difference, as DeleteMeInIdle does.
uint32_t Now() { return static_cast<uint32_t>(TQTickCount()); }

// Requests and replies of a server object.
enum : int {
    kReqDataPacket = 10,
    kReqCreate = 13,
    kReqForward = 24,
    kReqReplyTo = 25,
    kReqFilling = 66,
    kReplyValidate = 30,
    kReplyUsersOnline = 59,
    kReplyOpenOther = 60,
    kReplyOpenSpecial = 63,
    kReplyOpenPath = 68,
    kReplyOpenURLInfo = 41,
};
// HandleReply lets the two read-only codes through as if the open had succeeded; the third is
// raised here, before a value is sent.
enum : int32_t {
    kErrReadOnlyEditing = 1084,
    kErrReadOnlyQuota = 1094,
    kErrFieldTooBig = 1213,
};
enum : int16_t {
    kDataHeader = 3,
    kDataEnd = 24,
};

// Ids that stand for an open object on the server; 0, negative ids and
// 65436 and above (as unsigned) are never closed.
bool ClosableID(int16_t id) { return id > 0 && static_cast<uint16_t>(id) < 65436; }

// Room reserved at construction; CopyRec resizes beyond it when a longer record comes.
constexpr int kRecordBufferSize = 1044;
// The largest field record the stream takes: a longer one stops the stream
// as a failed buffer resize does.
constexpr int32_t kMaxRecordLength = 64 * 1024 * 1024;
constexpr int16_t kResizeFailed = -108;
constexpr int kTextRoom = 1040;
constexpr int kReq9Room = 232;          // value bytes request 9 carries itself
// Compared with the text length plus 3 lead bytes (type word and length byte): a text of 228 bytes
// gives 231 and stays inline, one of 229 goes as packets.
constexpr int kReq9InlineLimit = 231;   // longer texts follow as request-10 packets
constexpr int32_t kRawLimitOldServer = 65000;
constexpr int kRawLimitVersion = 5533;
constexpr int kCharsetVersion = 5311;
constexpr int kReplyToVersion = 5800;
constexpr int kCreateRecordSize = 50;
constexpr int kCreateNameMax = 23;
constexpr int kFillingRecordSize = 20;
constexpr int kReq10Header = 12;

// Swaps the big-endian members of a fixed-shape value into host order, or
// host order into big-endian (the same walk), by a layout of member widths.
void SwapMembers(uint8_t* p, const int* widths, int count) {
    // Goes through memcpy because the members need not be aligned. One-byte members match neither
    // width and are just stepped over.
    for (int i = 0; i < count; ++i) {
        if (widths[i] == 2) {
            uint16_t v = GetBE16(p);
            std::memcpy(p, &v, 2);
        } else if (widths[i] == 4) {
            uint32_t v = GetBE32(p);
            std::memcpy(p, &v, 4);
        }
        p += widths[i];
    }
}
// The way out: members are read in host order and stored big-endian, in place, for a value already
// copied into a request.
void HostToBE(uint8_t* p, const int* widths, int count) {
    for (int i = 0; i < count; ++i) {
        if (widths[i] == 2) {
            uint16_t v;
            std::memcpy(&v, p, 2);
            PutBE16(p, v);
        } else if (widths[i] == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            PutBE32(p, v);
        }
        p += widths[i];
    }
}
// The widths must add up to the sizes the callers check and copy: 6 x 2 + 4 = 16 for the first, 1
// + 1 + 4 + 1 + 1 + 4 x 2 = 16 for the second, 8 for the third. The member counts 7, 9 and 2 are
// passed by hand and have to change with the arrays.
constexpr int kRect117[] = {2, 2, 2, 2, 2, 2, 4};
constexpr int kEntry121[] = {1, 1, 4, 1, 1, 2, 2, 2, 2};
constexpr int kPair124[] = {4, 4};

}  // namespace

// Makes itself known to the connection, which the destructor undoes with DeletingServerObject. A
// null connection is allowed, and the methods that send check for it.
CQVServObject::CQVServObject(CQVConnObject* conn) : CQVSendReply(conn) {
    fLocalCharset = GetSystemCharset();
    fRecord.reserve(kRecordBufferSize);
    if (fConn) fConn->AllocatingServerObject(this);
}

CQVServObject::~CQVServObject() {
    if (fConn) {
        fConn->DeletingServerObject(this);
        CQVServObject::CloseObjectOnServer();
    }
    // CloseObjectOnServer returns early when the session is not logged in and then leaves these
    // links as they are, so they are undone here as well.
    if (fHolder && fHolder->fChild == this) fHolder->fChild = nullptr;
    if (fChild) {
        CQVServObject* child = fChild;
        fChild = nullptr;
        // Cleared before the delete, so that the child's own destructor does not reach back into
        // this half-destroyed object.
        child->fHolder = nullptr;
        delete child;
    }
}

// Hands ownership over: the child is deleted with this object, or earlier when this object is
// closed on the server. The back link lets a child that goes first clear fChild in its holder.
void CQVServObject::SetChild(CQVServObject* child) {
    fChild = child;
    if (child) child->fHolder = this;
}

// ---------------------------------------------------------------------------
// Replies.

void CQVServObject::HandleReply(int code, tReplyData* reply) {
    // Object data has no result word; its first word is the container id. Reading it as a result
    // would turn a normal row into an error.
    uint8_t* r = reply->bytes;
    int32_t result = code == kReplyObjData ? 0 : HostGet16(r);
    // With the two read-only codes the object is open all the same, so its id must be taken.
    // RequestMatch returns the code unchanged, and RequestFail below then still gets to report it.
    if (result != 0 && result != kErrReadOnlyEditing && result != kErrReadOnlyQuota) {
        // Leaving the logged-in state also keeps CloseObjectOnServer from sending on the lost
        // link.
        if (result == kErrNotConnected && fConn) fConn->SetSessionState(kStateNone);
    } else {
        switch (code) {
            case kReplyObjData: {
                // Object data of other kinds is dropped here, since just a list row can name
                // something to open.
                int16_t type = HostGet16(r + kObjDataType);
                if (type != kObjDataListRow && type != kObjDataFatList) break;
                // The row is opened here: the server's auto-open mark is taken off
                // so that whoever shows it does not open it again.
                if (type == kObjDataListRow) {
                    r[kListRowStatus + 1] &= 0x7F;  // the status word's high byte
                } else {
                    // A fat list entry starts with a record header in one of the two forms CopyRec
                    // reads: field and length words, or a zero word, field, 4-byte index and
                    // 4-byte length. The status byte is touched only when both field and length
                    // match, because in another record that place would hold other data.
                    const uint8_t* d = r + kObjDataBytes;
                    if (GetBE16(d) == kListEntryField && GetBE16(d + 2) == kListEntryLength)
                        r[kFatShortFormStatus + 1] &= 0x7F;
                    else if (GetBE16(d) == 0 && GetBE16(d + 2) == kListEntryField &&
                             GetBE32(d + 8) == kListEntryLength)
                        r[kFatLongFormStatus + 1] &= 0x7F;
                }
                int16_t container = HostGet16(r);
                int16_t index = HostGet16(r + kObjDataIndex);
                // The container, if it is open here, gets the row before the open request goes
                // out, so its list already has the row when the object opens.
                if (fConn)
                    if (CQVServObject* obj = fConn->ObjIDToCQVServObject(container)) obj->HandleObjData(reply);
                OpenedBy(container, index);
                SendObjOpen(container, index, 0);
                break;
            }
            case kReqCreate:
            case kReqForward:
                // The reply to a create or forward does not say which row to open. The row comes
                // as object data, so that reply is claimed for this object and the case above
                // opens it.
                if (fConn) fConn->MatchNextReply(this, kReplyObjData, 0, 0);
                break;
            case kReqReplyTo: {
                // Servers above 5800 name the container in the reply; for 5800 and below, or
                // without a connection, it is taken to be 2.
                int16_t container = fConn && fConn->GetServerVersion() > kReplyToVersion ? HostGet16(r + 2) : 2;
                int16_t index = HostGet16(r + 4);
                OpenedBy(container, index);
                SendObjOpen(container, index, 0);
                break;
            }
            // The id at 4 names an object to show instead: if it is open here it is selected, and
            // this one is marked for disposal.
            case kReplyObjOpenRefused:
                if (fConn)
                    if (CQVServObject* obj = fConn->ObjIDToCQVServObject(HostGet16(r + 4))) obj->Select();
                SetDispose();
                break;
            default:
                result = RequestMatch(code, reply, nullptr);
                break;
        }
    }
    if (result != 0) {
        // RequestMatch may have turned a zero into an error of its own, so the code is written
        // back for RequestFail, which gets the record and not the result.
        HostPut16(r, static_cast<int16_t>(result));
        RequestFail(code, reply);
    }
}

// Takes over what a reply says about the opened object and returns the result word. A code it does
// not know becomes kErrRequestNotHandled, unless the reply already carries an error.
int CQVServObject::RequestMatch(int code, tReplyData* reply, CQVSendReply*) {
    const uint8_t* r = reply->bytes;
    int32_t result = HostGet16(r);
    const int version = fConn ? fConn->GetServerVersion() : 0;
    // The offsets are parameters because the same block sits at two places: the special and path
    // replies hold it 8 bytes later (id 4 and 12, type 2 and 10, flags 30 and 38, charset 34 and
    // 42).
    auto takeOpen = [&](const uint8_t* rec, int idAt, int typeAt, int flagsAt, int charsetAt) {
        ++fOpenCount;
        fObjID = HostGet16(rec + idAt);
        fObjType = rec[typeAt];
        std::memcpy(&fObjFlags, rec + flagsAt, 4);
        // Servers up to 5311 send no charset word here. The 0 stored instead is replaced by the
        // default below the switch.
        fServerCharset = version > kCharsetVersion ? static_cast<uint16_t>(HostGet16(rec + charsetAt)) : 0;
    };
    switch (code) {
        case kReqObjOpen:
        case kReplyOpenOther:
            takeOpen(r, 4, 2, 30, 34);
            break;
        case kReplyOpenSpecial:
        case kReplyOpenPath:
            takeOpen(r, 12, 10, 38, 42);
            break;
        case kReplyOpenURLInfo:
            ++fOpenCount;
            fObjID = HostGet16(r + 2);
            fObjType = 9;
            fServerCharset = 0;
            break;
        case kReplyValidate:
        case kReplyUsersOnline:
            ++fOpenCount;
            fObjType = 7;
            TakeValidatedName(reply);
            break;
        // Accepted with nothing to take: the id stays what it was.
        case kReplyObjPacket:
        case 11:
            break;
        default:
            if (result == 0) result = kErrRequestNotHandled;
            break;
    }
    // Translate needs a real charset on both sides, so 0 must not survive an open.
    if (fServerCharset == 0) fServerCharset = static_cast<uint16_t>(kDefaultServerCharset);
    if (fConn) fConn->CheckOpenObjID(fObjID);
    return result;
}

// A name validation answers with the outcome in the low 4 bits of byte 8 (0
// no match, 1 or 2 a match) and the name found: a directory name (its word at
// 6, the name at 9) or, when byte 6 has bit 0x80, a full name record at 10
// whose address and forms length the link has put in host order. The name
// reaches the name list as object data of its kind would.
void CQVServObject::TakeValidatedName(tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    const int outcome = r[8] & 0xF;
    // Outcome 1 with fValidateID of 1 or more keeps the id this object already has; in the other
    // cases, such as outcome 2, the id comes from the reply.
    if (outcome != 1 || fValidateID < 1) fObjID = HostGet16(r + 2);
    fOwnItem.fOpenID = fObjID;
    tReplyData record{};
    uint8_t* d = record.bytes;
    HostPut16(d, fObjID);
    uint8_t* data = d + kObjDataBytes;
    const uint8_t* end = r + sizeof reply->bytes;
    if (outcome == 1 || outcome == 2) {
        ClearNames();
        if (r[6] & 0x80) {
            // One packed full name: flags, id, address and forms length big-endian,
            // type, the name and the forms data.
            constexpr int kAt = 10, kNameAt = 24;
            const int nameBytes = 1 + r[kNameAt];
            // Read as unsigned, so that a forms length above 32767 does not turn negative and slip
            // past the check on the next line.
            const int extra = static_cast<uint16_t>(HostGet16(r + 20));
            // Name and forms data must end inside the reply. When they do not, the method leaves
            // with the name list already emptied.
            if (kNameAt + nameBytes + extra > end - r) return;
            std::memcpy(data, r + kAt, static_cast<size_t>(kNameAt - kAt + nameBytes + extra));
            uint16_t flags;
            std::memcpy(&flags, data, 2);
            flags |= kQVNameFull;
            std::memcpy(data, &flags, 2);
            // The link put these two in host order, but UnpackFatName is about to read a packed
            // name, so they go back to big-endian. Offsets shift by the 10 bytes skipped: 16
            // becomes 6 and 20 becomes 10.
            PutBE32(data + 6, static_cast<uint32_t>(HostGet32(r + 16)));
            PutBE16(data + 10, static_cast<uint16_t>(extra));
            HostPut16(d + kObjDataType, 55);
            // For name data this word is a count of names, here 1, along with the mark of a last
            // part.
            HostPut16(d + kObjDataLength, static_cast<int16_t>(1 | kObjDataLastPart));
        } else {
            // Two bytes are copied, but the second is then overwritten by the name length, so the
            // first is what remains of the word at 6.
            std::memcpy(data, r + 6, 2);
            const int n = std::min<int>(r[9], kQVNameMax);
            data[1] = static_cast<uint8_t>(n);
            std::memcpy(data + 2, r + 10, static_cast<size_t>(n));
            HostPut16(d + kObjDataType, 10);
        }
    } else if (outcome == 0) {
        // No match: a name of length 0 is passed on and the list is not cleared, unlike after a
        // match.
        std::memcpy(data, r + 6, 2);
        data[1] = 0;
        HostPut16(d + kObjDataType, 10);
    } else {
        return;
    }
    HandleObjData(&record);
}

// Hooks that do nothing at this level. Field and list values that reach the versions here are
// dropped, and opening an object does not depend on any of them doing work.
void CQVServObject::HandleRequest(int, tReqData*) {}
void CQVServObject::HandleFieldData(int, int32_t, const uint8_t*, int32_t, int) {}
void CQVServObject::HandleListData(int, int32_t, const uint8_t*, int32_t, int) {}
void CQVServObject::Select() {}
void CQVServObject::FlushToServer(int) {}
void CQVServObject::OpenedBy(int16_t, int16_t) {}
void CQVServObject::AbortXfr() {}
bool CQVServObject::IsUploader() { return false; }
void CQVServObject::DriveUpload() {}

// ---------------------------------------------------------------------------
// Object data.

void CQVServObject::HandleObjData(tReplyData* reply) {
    // Sorts object data by type: packets of a record stream, the end of a stream, a single field
    // whose id is the type itself, and last the name types.
    const uint8_t* r = reply->bytes;
    int16_t type = HostGet16(r + kObjDataType);
    int16_t index = HostGet16(r + kObjDataIndex);
    uint16_t word = static_cast<uint16_t>(HostGet16(r + kObjDataLength));
    constexpr int32_t kRoom = static_cast<int32_t>(sizeof reply->bytes) - kObjDataBytes;
    // The length shares its word with the last-part bit. It is capped at what a reply can hold, so
    // a larger number does not lead to reading past the record.
    int32_t length = std::min<int32_t>(word & ~kObjDataLastPart, kRoom);
    if (type == kObjDataFieldStream || type == kObjDataFatList) {
        NextPacket(index, r + kObjDataBytes, length, (word & kObjDataLastPart) != 0);
        int16_t id;
        int32_t at;
        const uint8_t* data;
        int32_t n;
        int last;
        // One packet may hold several records or just a piece of one. The loop hands on those that
        // are complete and leaves an unfinished tail for the next packet.
        while (CopyRec(&id, &at, &data, &n, &last))
            UnPackFieldData(data, id, at, n, last, type == kObjDataFatList);
    } else if (type == kDataEnd) {
        if (int32_t left = PendingRecordBytes()) {
            TQprintf("CopyRec At EOF still has %ld bytes left\n", static_cast<long>(left));
            TQprintf("  RecID %ld RecLen %ld\n", static_cast<long>(fRecID), static_cast<long>(fRecLength));
        }
        // A record cut short by the end of data is dropped: the next stream
        // starts clean.
        fHeaderGot = fRecGot = fRecLength = 0;
        // Also lifts a stop caused by an oversized record, so that one bad stream does not silence
        // the ones after it.
        fStreamOpen = fStreamStopped = false;
    } else if (type >= kObjDataFirstField) {
        // The whole reply is one value, so it skips the stream and is marked as last.
        UnPackFieldData(r + kObjDataBytes, type, index, length, 1, false);
    } else {
        // The word is passed without the cap because here it counts names, not bytes.
        TakeNames(reply, type, index, word & ~kObjDataLastPart);
    }
}

// ---------------------------------------------------------------------------
// The name list.

namespace {

// The group of the name list each data type's rows count in; -1 none.
int NameGroupOf(int16_t type) {
    // Several types share a group since they fill the same part of the list. TakeNames gets all
    // the types HandleObjData has no other branch for, and -1 is how it tells that one carries no
    // names.
    switch (type) {
        case 3: case 34: return kNamesA;
        case 4: case 29: return kNamesB;
        case 5: case 30: return kNamesC;
        case 14: case 19: return kNamesD;
        case 10: case 11: case 33: case 55: case 56: return kNamesE;
        default: return -1;
    }
}

constexpr int32_t kNameRoom = 209;
constexpr int32_t kDirNameRoom = 201;
constexpr int32_t kUserRoom = 200;
constexpr int kNameField8029 = 8029;
constexpr int kHeaderInfoAt = 8;
// Lies 8 bytes into the block copied to fHeaderInfo from offset 8, so that copy also picks up
// bytes of the name.
constexpr int kHeaderNameAt = 16;
constexpr int kNoHeaderNameType = 5;

}  // namespace

// Names use the charset from the login reply, not fServerCharset, which belongs to the opened
// object. A zero word or no connection gives the default.
uint16_t CQVServObject::NameCharset() const {
    uint16_t charset = 0;
    if (CQVConnObject* conn = GetCQVConnObj())
        charset = static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyCharset));
    return charset ? charset : static_cast<uint16_t>(kDefaultServerCharset);
}

// The room counts on the first call alone: a list that exists keeps the one it was made with,
// whatever type of name comes later.
bool CQVServObject::MakeNameList(int32_t room) {
    if (!fNameList) fNameList.reset(new CMessageListData(room, nullptr));
    return fNameList != nullptr;
}

// Counts and list are emptied together because TakeNames works out rows from the counts.
void CQVServObject::ClearNames() {
    for (int32_t& n : fNameCounts) n = 0;
    if (fNameList) fNameList->DeleteAll();
}

void CQVServObject::HandleQVName(const tMLItem&, bool) {}

// Stores an item at the given row and tells HandleQVName whether it took the place of another.
// Without a list, or with a negative row, nothing happens.
void CQVServObject::InsertName(const tMLItem& item, int32_t row, int kind) {
    if (!fNameList) return;
    // These two kinds update a name already listed, found by its unique id. When none matches, the
    // item goes on to be stored like the rest.
    if (kind == 33 || kind == 56) {
        for (int32_t r = 0; r < fNameList->GetRows(); ++r) {
            const tMLItem* stored = fNameList->GetMLItemPtr(r);
            if (stored && stored->fUniqueID == item.fUniqueID) {
                if (fNameList->SetMLItem(r, item) == 0) HandleQVName(item, false);
                return;
            }
        }
    }
    // These items bring their own position, which overrides the row the caller worked out.
    if ((kind == 55 && fObjType == 9) || kind == 11) row = item.fIndex;
    if (row < 0) return;
    // Has to be looked up before SetMLItem, after which the row would be filled in either case.
    const bool replaced = item.fIndex >= 0 && fNameList->GetMLItemPtr(item.fIndex) != nullptr;
    if (fNameList->SetMLItem(row, item) == 0) HandleQVName(item, replaced);
}

// Turns name data into list items. The group counts give both the index of the next name and, for
// some types, its row, so they must go up exactly where they do: after the insert in append,
// before it in the header and fixed-shape cases.
void CQVServObject::TakeNames(tReplyData* reply, int16_t type, int16_t index, int32_t count) {
    const int group = NameGroupOf(type);
    if (group < 0) return;
    const int32_t room = type == 10 ? kDirNameRoom : (type == 11 || type == 33) ? kUserRoom : kNameRoom;
    if (!MakeNameList(room)) return;
    const uint8_t* r = reply->bytes;
    const uint8_t* end = r + sizeof reply->bytes;
    const uint16_t charset = NameCharset();
    const int16_t container = fObjID;
    tMLItem item;
    auto append = [&](int kind) {
        InsertName(item, fNameList->GetRows(), kind);
        ++fNameCounts[group];
    };
    switch (type) {
        case 3: {
            std::memcpy(fHeaderInfo, r + kHeaderInfoAt, sizeof fHeaderInfo);
            ++fNameCounts[kNamesA];
            tQVName name{};
            uint8_t extra[kZOVMaxRecord];
            const uint8_t* at = r + kHeaderNameAt;
            const bool named = fObjType != kNoHeaderNameType;
            // An object of type 5 sends no name in its header, so the values to be read next start
            // right at offset 16.
            if (named) at = UnpackFatName(&name, at, end, extra, sizeof extra);
            if (!at || end - at < 8) return;
            // The values after the name, in the server's order, replace the
            // last 8 bytes of the header info in host order.
            uint32_t value = GetBE32(at);
            // Name length varies, so these are found from where the name ended. At their fixed
            // place in fHeaderInfo the plain copy may hold anything, even part of the name.
            uint16_t first = GetBE16(at + 4), charsetWord = GetBE16(at + 6);
            std::memcpy(fHeaderInfo + 32, &value, 4);
            std::memcpy(fHeaderInfo + 36, &first, 2);
            std::memcpy(fHeaderInfo + 38, &charsetWord, 2);
            fOwnItem.fCharset = charsetWord;
            if (!named) return;
            if (!item.InitFromQVName(&name, container, 0, 34, extra, charset, fNameTranslate)) return;
            // The header has already been counted, hence the -1: alone it gets row 0, and after
            // two rows of group D it gets 1 + 0 + 0 + 2 - 1 = 2. Group E is left out of this sum.
            int32_t row = fNameCounts[kNamesA] + fNameCounts[kNamesB] + fNameCounts[kNamesC] + fNameCounts[kNamesD] - 1;
            InsertName(item, row, 34);
            return;
        }
        case 4: case 5: case 14: case 34: case 55: case 56: {
            const uint8_t* at = r + kObjDataBytes;
            uint8_t extra[kZOVMaxRecord];
            // The count comes from the server, so the loop also ends when UnpackFatName finds no
            // further name before the end of the reply.
            for (int32_t i = 0; i < count && at; ++i) {
                tQVName name{};
                at = UnpackFatName(&name, at, end, extra, sizeof extra);
                if (!at) break;
                // Such entries take up neither a row nor an index: if the middle one of three is
                // empty in this sense, the other two get 0 and 1.
                if ((type == 55 || type == 56) && (name.info.flags & 0xF) == 0) continue;
                if (!item.InitFromQVName(&name, container, static_cast<int16_t>(fNameCounts[group]),
                                         static_cast<uint8_t>(type), extra, charset, fNameTranslate))
                    continue;
                append(type);
            }
            return;
        }
        case 19: case 29: case 30: {
            ++fNameCounts[group];
            tQVName name{};
            name.info.flags = static_cast<uint16_t>(HostGet16(r + 8));
            // The length byte is capped at what the name field holds before it is used for the
            // copy.
            const int n = std::min<int>(r[10], kQVNameMax);
            name.name[0] = static_cast<unsigned char>(n);
            std::memcpy(name.name + 1, r + 11, static_cast<size_t>(n));
            if (!item.InitFromQVName(&name, container, index, static_cast<uint8_t>(type), nullptr, charset,
                                     fNameTranslate))
                return;
            item.SetMLLong(kNameField8029, HostGet32(r + 34));
            int32_t total = 0;
            for (int32_t c : fNameCounts) total += c;
            // Unlike the header row, this one counts all groups, the current name included: with 4
            // names counted before it the total is 5 and the row 4.
            InsertName(item, total - 1, type);
            return;
        }
        case 10:
            if ((HostGet16(r + 10) & 0xF) == 0) return;
            if (!item.InitFromODNameRec(reply, charset, 1, fNameTranslate)) return;
            append(type);
            return;
        case 11: case 33:
            if (!item.InitFromUserRec(r + 8, container, index, 55, charset, fNameTranslate)) return;
            // User records are stored as kind 55, so in an object of type 9 InsertName puts them
            // at their own index and not at the end.
            append(55);
            return;
        default:
            return;
    }
}

// Sets up one packet for CopyRec. The pointer goes into the caller's reply, so the packet must be
// used up before that reply goes away, as the loop in HandleObjData does.
void CQVServObject::NextPacket(int32_t index, const uint8_t* data, int32_t length, bool last) {
    // Taken from the first packet of a stream only. In later packets an index record may already
    // have changed fFieldIndex, and overwriting it would give the following records a wrong index.
    if (!fStreamOpen) {
        fFieldIndex = index;
        fStreamStopped = false;
    }
    fStreamOpen = !last;
    fPkt = data;
    fPktLeft = std::max<int32_t>(length, 0);
    fLastPacket = last;
}

// Gives up the record and the rest of the packet. fStreamOpen is left alone, so further packets of
// the same stream are ignored until its last one has passed or the end of data arrives.
void CQVServObject::StopStream() {
    fStreamStopped = true;
    fHeaderGot = fRecGot = fRecLength = 0;
    fPktLeft = 0;
}

// Bytes of an unfinished record, its header included: with a 4-byte header and 10 of 30 value
// bytes the answer is 14. CopyRec clears fHeaderGot at the end of a record, so between records it
// is 0.
int32_t CQVServObject::PendingRecordBytes() const {
    if (fHeaderGot == 0) return 0;
    return fHeaderGot + fRecGot;
}

// Returns 1 with a complete record, or 0 when the packet is used up or the stream stopped. A break
// may fall anywhere, even in the header: for a 10-byte record, a first packet of 6 bytes leaves
// fHeaderGot at 4 and fRecGot at 2, and the next packet's first 8 bytes complete it.
int CQVServObject::CopyRec(int16_t* fieldID, int32_t* index, const uint8_t** data, int32_t* length, int* last) {
    while (!fStreamStopped) {
        // The header: 4 bytes, and 8 more for the long form (first word 0).
        auto take = [&](int32_t want) {
            int32_t n = std::min(want - fHeaderGot, fPktLeft);
            std::memcpy(fHeader + fHeaderGot, fPkt, static_cast<size_t>(n));
            fHeaderGot += n;
            fPkt += n;
            fPktLeft -= n;
            return fHeaderGot == want;
        };
        if (fHeaderGot < 4) {
            if (fPktLeft == 0) return 0;
            if (!take(4)) return 0;
            uint16_t first = GetBE16(fHeader);
            if (first != 0) {
                fRecID = static_cast<int16_t>(first);
                // The short form carries no index, so it takes the running one; the long form
                // brings its own.
                fRecIndex = fFieldIndex;
                fRecLength = GetBE16(fHeader + 2);
                fRecGot = 0;
            }
        }
        // Worked out again from the stored header, because the call may be resuming a record whose
        // first 4 bytes came in an earlier packet.
        const bool longForm = GetBE16(fHeader) == 0;
        if (longForm && fHeaderGot < 12) {
            if (!take(12)) return 0;
            fRecID = static_cast<int16_t>(GetBE16(fHeader + 2));
            fRecIndex = static_cast<int32_t>(GetBE32(fHeader + 4));
            uint32_t len = GetBE32(fHeader + 8);
            fRecGot = 0;
            // Compared as unsigned, before the cast: a length with its top bit set would otherwise
            // become negative and pass.
            if (len > static_cast<uint32_t>(kMaxRecordLength)) {
                fResizeError = kResizeFailed;
                TQprintf("CopyRec TQSetHandleSize rc = %d\n", fResizeError);
                StopStream();
                return 0;
            }
            fRecLength = static_cast<int32_t>(len);
        }
        if (fRecGot == 0) {
            try {
                // The size is set before the first value byte arrives. Resuming a record that
                // still has none just repeats the same size.
                fRecord.resize(static_cast<size_t>(fRecLength));
            } catch (const std::bad_alloc&) {
                fResizeError = kResizeFailed;
                TQprintf("CopyRec TQSetHandleSize rc = %d\n", fResizeError);
                StopStream();
                return 0;
            }
        }
        int32_t n = std::min(fRecLength - fRecGot, fPktLeft);
        if (n > 0) std::memcpy(fRecord.data() + fRecGot, fPkt, static_cast<size_t>(n));
        fRecGot += n;
        fPkt += n;
        fPktLeft -= n;
        // A record of length 0 is complete at once and goes out empty; UnPackFieldData turns it
        // away for having no type.
        if (fRecGot < fRecLength) return 0;
        // Complete.
        fHeaderGot = 0;
        fRecGot = 0;
        // Changes the running index for the short records after it and is not handed to the
        // caller. Record length 4 leaves a 2-byte index, length 6 a 4-byte one; other lengths keep
        // the old index.
        if (fRecID == kFieldIndexRecord) {
            // The new index is the value after the type word, 2 or 4 bytes.
            int32_t v = fRecLength - 2;
            if (v == 2)
                fFieldIndex = static_cast<int16_t>(GetBE16(fRecord.data() + 2));
            else if (v == 4)
                fFieldIndex = static_cast<int32_t>(GetBE32(fRecord.data() + 2));
            else
                TQprintf("FormLong invalid datalength %ld\n", static_cast<long>(v));
            continue;
        }
        *fieldID = fRecID;
        *index = fRecIndex;
        *data = fRecord.data();
        *length = fRecLength;
        *last = fLastPacket && fPktLeft == 0 ? 1 : 0;
        // The data handed out lies in fRecord and holds until the next call. It is marked last
        // only when the final packet has been used to its end.
        return 1;
    }
    return 0;
}

// Converts a wire value to host form and passes it on, starting with its type word in host order.
// The buffer is local, so a hook that wants to keep the value has to copy it.
void CQVServObject::UnPackFieldData(const uint8_t* buffer, int fieldID, int32_t index, int32_t length, int last,
                                    bool isList) {
    auto handOn = [&](const uint8_t* value, int32_t n) {
        if (isList)
            HandleListData(fieldID, index, value, n, last);
        else
            HandleFieldData(fieldID, index, value, n, last);
    };
    if (length < 2) {
        TQprintf("Form data without a value type (field %d)\n", fieldID);
        return;
    }
    int16_t type = static_cast<int16_t>(GetBE16(buffer));
    const uint8_t* v = buffer + 2;
    int32_t n = length - 2;
    // Checks the bytes after the type word; a value that is too short is logged and dropped, not
    // padded.
    auto needs = [&](int32_t want) {
        if (n >= want) return true;
        TQprintf("Form data type %d too short (%ld bytes)\n", type, static_cast<long>(n));
        return false;
    };
    std::vector<uint8_t> out;
    switch (type) {
        case kFDText:
        case kFDText80:
        case kFDTextPlain: {
            const uint8_t* text = v;
            int32_t textLen = n;
            if (type == kFDText) {
                if (!needs(1)) return;
                // The length byte is not taken at its word: it is limited to the bytes that follow
                // it.
                textLen = std::min<int32_t>(v[0], n - 1);
                text = v + 1;
            }
            // Allows for text that doubles in translation: 500 bytes fit the standing 1040, while
            // 600 get 1202. The 2 bytes added on the next line are for the type word.
            int32_t room = 2 * textLen > kTextRoom ? 2 * textLen + 2 : kTextRoom;
            out.resize(static_cast<size_t>(room) + 2);
            int32_t outLen = room;
            outLen = Translate(text, textLen, fServerCharset, out.data() + 2, &outLen, fLocalCharset);
            // All three text types come out as plain text without a length byte, so a hook has one
            // shape to deal with.
            int16_t t = kFDTextPlain;
            std::memcpy(out.data(), &t, 2);
            handOn(out.data(), outLen + 2);
            return;
        }
        case kFDShort6:
        case kFDShort: {
            if (!needs(2)) return;
            out.resize(4);
            int16_t s = static_cast<int16_t>(GetBE16(v));
            std::memcpy(out.data() + 2, &s, 2);
            break;
        }
        case kFDLong:
        case kFDLong113:
        case kFDLong114: {
            if (!needs(4)) return;
            out.resize(6);
            uint32_t l = GetBE32(v);
            std::memcpy(out.data() + 2, &l, 4);
            break;
        }
        case kFDRect117:
        case kFDEntry121:
            if (!needs(16)) return;
            // Starts at the type word and takes exactly 16 value bytes; anything longer is cut.
            // The type word is still big-endian and gets replaced after the switch.
            out.assign(v - 2, v + 16);
            SwapMembers(out.data() + 2, type == kFDRect117 ? kRect117 : kEntry121, type == kFDRect117 ? 7 : 9);
            break;
        case kFDPair124:
            if (!needs(8)) return;
            out.assign(v - 2, v + 8);
            SwapMembers(out.data() + 2, kPair124, 2);
            break;
        case kFDRaw101:
        case kFDRaw118:
        case kFDRaw122:
            out.assign(v - 2, v + n);
            break;
        default:
            TQprintf("Form data type %d not handled\n", type);
            // An unknown type is passed on like raw data, with just its type word converted.
            out.assign(v - 2, v + n);
            break;
    }
    std::memcpy(out.data(), &type, 2);
    handOn(out.data(), static_cast<int32_t>(out.size()));
}

// Widens a host-order value of 1, 2 or 4 bytes and keeps its sign, so the byte 0xFF gives -1. Any
// other size gives 0 and a log line.
int32_t CQVServObject::FormLong(const void* data, int32_t size) {
    switch (size) {
        case 1:
            return *static_cast<const int8_t*>(data);
        case 2: {
            int16_t v;
            std::memcpy(&v, data, 2);
            return v;
        }
        case 4: {
            int32_t v;
            std::memcpy(&v, data, 4);
            return v;
        }
        default:
            TQprintf("FormLong invalid datalength %ld\n", static_cast<long>(size));
            return 0;
    }
}

// On entry dstLen is the room, on return the bytes written. The loop stops when either runs out,
// so text that does not fit is cut. A source of 40000 bytes goes as 32768 and 7232.
int32_t CQVServObject::Translate(const void* src, int32_t srcLen, uint16_t fromCharset, void* dst, int32_t* dstLen,
                                 uint16_t toCharset) {
    // Translated in pieces the translator's 16-bit lengths can take.
    constexpr int32_t kPiece = 32768;
    const auto* s = static_cast<const uint8_t*>(src);
    auto* d = static_cast<uint8_t*>(dst);
    int32_t room = *dstLen, written = 0;
    while (srcLen > 0 && room > 0) {
        int32_t piece = std::min(srcLen, kPiece);
        uint16_t outLen = static_cast<uint16_t>(std::min<int32_t>(room, 65535));
        TQTranslate(s, static_cast<uint16_t>(piece), fromCharset, d, &outLen, toCharset, kEOLUntouched);
        // No output means the translator could not convert the piece; its bytes are then passed on
        // as they are, so the text is not lost.
        if (outLen == 0) {
            outLen = static_cast<uint16_t>(std::min(piece, room));
            std::memcpy(d, s, outLen);
        }
        s += piece;
        srcLen -= piece;
        d += outLen;
        room -= outLen;
        written += outLen;
    }
    *dstLen = written;
    return written;
}

// ---------------------------------------------------------------------------
// Sending.

int CQVServObject::SendFieldDataToServer(int fieldID, int32_t index, const void* value, int32_t length, int type) {
    if (!fConn) return kErrBadSetup;
    const tReq9Layout layout = Req9LayoutOf(fieldID);
    if (layout.shape == tReq9Shape::kOwn) {
        TQprintf("Field %d has a record of its own\n", fieldID);
        return kErrRequestNotHandled;
    }
    tReqData record{};
    uint8_t* r = record.bytes;
    uint8_t* val = r + layout.valueOffset;
    HostPut16(r, fObjID);
    HostPut16(r + 2, static_cast<int16_t>(fieldID));
    HostPut16(r + 4, static_cast<int16_t>(index));
    const auto* src = static_cast<const uint8_t*>(value);
    int32_t recLength = 0;
    const uint8_t* follow = nullptr;  // bytes that go as request-10 packets
    int32_t followLength = 0, followOffset = 0;
    bool followTranslated = false;
    // Kept apart from type because a long that fits 16 bits travels as a short.
    uint16_t wireType = static_cast<uint16_t>(type);
    switch (type) {
        case kFDText:
            if (length + 3 > kReq9InlineLimit) {
                val[2] = static_cast<uint8_t>(std::min<int32_t>(length, 255));
                recLength = 3;
                follow = src;
                followLength = length;
                // Offsets count from the type word, so the text begins after 2 type bytes and 1
                // length byte; raw data below has no length byte and begins at 2.
                followOffset = 3;
                followTranslated = true;
            } else {
                int32_t out = kReq9Room - 3;
                out = Translate(src, length, fLocalCharset, val + 3, &out, fServerCharset);
                val[2] = static_cast<uint8_t>(std::min<int32_t>(out, 255));
                recLength = std::min(out + 3, kReq9Room);
            }
            break;
        case kFDShort6:
        case kFDShort:
            PutBE16(val + 2, static_cast<uint16_t>(FormLong(value, length)));
            recLength = 4;
            break;
        case kFDLong: {
            int32_t v = FormLong(value, length);
            // 40000 takes 6 bytes as a long, while 1000 is sent as a short in 4. The receiver goes
            // by the type word written after the switch.
            if (v < -32768 || v > 32767) {
                PutBE32(val + 2, static_cast<uint32_t>(v));
                recLength = 6;
            } else {
                wireType = kFDShort;
                PutBE16(val + 2, static_cast<uint16_t>(v));
                recLength = 4;
            }
            break;
        }
        case kFDRaw101:
        case kFDRaw118:
        case kFDRaw122:
            // Refused and reported before anything is sent, so the old server does not receive a
            // part of the value.
            if (length > kRawLimitOldServer && fConn->GetServerVersion() < kRawLimitVersion) {
                unsigned char empty[1] = {0};
                ReportAnError(0, kErrFieldTooBig, empty);
                return kErrFieldTooBig;
            }
            recLength = 2;
            follow = src;
            followLength = length;
            followOffset = 2;
            break;
        case kFDNone:
            recLength = 2;
            break;
        case kFDRect117:
        case kFDEntry121:
            if (length < 16) return kErrRequestNotHandled;
            std::memcpy(val + 2, src, 16);
            HostToBE(val + 2, type == kFDRect117 ? kRect117 : kEntry121, type == kFDRect117 ? 7 : 9);
            recLength = 18;
            break;
        default:
            TQprintf("unimplemented field type\n");
            return kErrRequestNotHandled;
    }
    PutBE16(val, wireType);
    HostPut16(r + layout.lengthOffset, static_cast<int16_t>(recLength));
    int rc = fConn->SendZOV(kReqFieldData, &record, false);
    // The packets go out only after request 9 has been accepted for sending, since it announces
    // the field they belong to.
    if (rc == 0 && follow) SendBufferToServer(follow, followLength, followOffset, fieldID, index, followTranslated);
    return rc;
}

// Keeps the 12-byte header and the data within one record. Without a link it gives 0, which
// SendBufferToServer takes as a reason not to start.
int32_t CQVServObject::DataPacketSize() const {
    if (!fConn || !fConn->GetLCB()) return 0;
    return std::min<int32_t>(ZOVPacketSize(fConn->GetLCB()), kZOVMaxRecord - kReq10Header);
}

// Sends one piece under the object, field and index it belongs to. The length in the packet, and
// the one given back in sent, is that after translation.
int CQVServObject::SendDataPacket(const uint8_t* data, int32_t chunk, int32_t offset, int fieldID, int32_t index,
                                  bool translate, int32_t* sent) {
    tReqData record{};
    uint8_t* r = record.bytes;
    HostPut16(r, fObjID);
    HostPut16(r + 2, static_cast<int16_t>(fieldID));
    HostPut16(r + 4, static_cast<int16_t>(index));
    HostPut32(r + 6, offset);
    int32_t out = chunk;
    if (translate)
        Translate(data, chunk, fLocalCharset, r + kReq10Header, &out, fServerCharset);
    else
        std::memcpy(r + kReq10Header, data, static_cast<size_t>(chunk));
    HostPut16(r + 10, static_cast<int16_t>(out));
    *sent = out;
    return fConn->SendZOV(kReqDataPacket, &record, false);
}

void CQVServObject::YieldBetweenPackets() {
    if (fWaitYield) fWaitYield(this);
}

// Returns the bytes sent, counted after translation. The source moves on by the chunk and the
// offset by what went out, as the two can differ. With 500-byte packets, 1200 untranslated bytes
// from offset 2 go as 500 at 2, 500 at 502 and 200 at 1002.
int32_t CQVServObject::SendBufferToServer(const uint8_t* data, int32_t length, int32_t offset, int fieldID,
                                          int32_t index, bool translate) {
    const int32_t packet = DataPacketSize();
    int32_t sent = 0;
    int polled = 0;
    while (packet > 0 && length > 0 && polled == 0) {
        int32_t chunk = std::min<int32_t>(length, packet);
        int32_t out = 0;
        if (SendDataPacket(data, chunk, offset, fieldID, index, translate, &out) != 0) break;
        // Polling between packets lets the link work during a long value; a nonzero answer ends
        // the sending after this packet.
        polled = fConn->PollZOV();
        YieldBetweenPackets();
        data += chunk;
        length -= chunk;
        offset += out;
        sent += out;
    }
    return sent;
}

// Name, point and window info may be null; their bytes then stay zero. The reply comes back to
// HandleReply, which waits for the new row and opens it.
int CQVServObject::SendObjCreate(int objType, int16_t parentID, int16_t subID, ConstStringPtr name, int16_t form,
                                 const int16_t* point, const uint8_t* windowInfo, int16_t windowFlag1,
                                 int16_t windowFlag2) {
    tReqData record{};
    uint8_t* r = record.bytes;
    r[0] = static_cast<uint8_t>(objType);
    if (name) {
        // 23 characters are the most that fit: the length byte is at 2, the text fills 3 to 25,
        // and the parent id starts at 26.
        int n = std::min<int>(name[0], kCreateNameMax);
        r[2] = static_cast<uint8_t>(n);
        std::memcpy(r + 3, name + 1, static_cast<size_t>(n));
    }
    HostPut16(r + 26, parentID);
    HostPut16(r + 28, subID);
    HostPut16(r + 30, form);
    if (windowInfo) std::memcpy(r + 32, windowInfo, 10);
    if (point) {
        // The two halves of the point change places in the record.
        HostPut16(r + 42, point[1]);
        HostPut16(r + 44, point[0]);
    }
    HostPut16(r + 46, windowFlag1);
    HostPut16(r + 48, windowFlag2);
    static_assert(kCreateRecordSize == 50);
    return SendRequest(kReqCreate, &record, 0, 0);
}

// The reply names the row of the new object, which HandleReply then opens.
int CQVServObject::SendObjReply(int16_t containerID, int16_t index, int16_t flag) {
    tReqData record{};
    HostPut16(record.bytes, containerID);
    HostPut16(record.bytes + 2, index);
    HostPut16(record.bytes + 4, flag);
    return SendRequest(kReqReplyTo, &record, 0, 0);
}

// As with a create, the row to open arrives after the reply, as object data.
int CQVServObject::SendObjFwd(int16_t containerID, int16_t index) {
    tReqData record{};
    HostPut16(record.bytes, containerID);
    HostPut16(record.bytes + 2, index);
    return SendRequest(kReqForward, &record, 0, 0);
}

// The same request as ResumeFilling; the word at 2, left at 0 here and set to 1 there, tells the
// two apart.
int CQVServObject::AbortFilling() {
    if (!fConn) return kErrBadSetup;
    tReqData record{};
    HostPut16(record.bytes, fObjID);
    return fConn->SendZOV(kReqFilling, &record, false);
}

// The arguments are not stored in the order they are passed: b goes at 4, a at 8, d at 10 and c at
// 14.
int CQVServObject::ResumeFilling(int16_t a, int32_t b, int16_t c, int32_t d) {
    if (!fConn) return kErrBadSetup;
    tReqData record{};
    uint8_t* r = record.bytes;
    HostPut16(r, fObjID);
    HostPut16(r + 2, 1);
    HostPut32(r + 4, b);
    HostPut16(r + 8, a);
    HostPut32(r + 10, d);
    HostPut16(r + 14, c);
    static_assert(kFillingRecordSize == 20);
    return fConn->SendZOV(kReqFilling, &record, false);
}

// ---------------------------------------------------------------------------
// Closing and deletion.

void CQVServObject::CloseObjectOnServer() {
    // Outside a logged-in session nothing is changed, not even the links and ids. Otherwise the
    // child goes first, then this object's id is closed.
    if (!fConn || fConn->GetSessionState() != kStateLoggedIn) return;
    if (fHolder && fHolder->fChild == this) fHolder->fChild = nullptr;
    fHolder = nullptr;
    if (fChild) {
        CQVServObject* child = fChild;
        fChild = nullptr;
        child->fHolder = nullptr;
        delete child;
    }
    if (ClosableID(fObjID)) {
        // Moving the id out of fObjID means a second call, such as the one from the destructor
        // after DeleteMe, finds nothing left to close.
        fClosingID = fObjID;
        fObjID = -1;
    }
    if (!ClosableID(fClosingID)) return;
    tReqData record = MakeCloseRequest(fClosingID, static_cast<uint8_t>(fCloseOptions & 0xFF));
    fClosingID = -1;
    // Requests still waiting must not be answered to an object that is on its way out.
    if (GetPending() > 0) fConn->RemoveFromQueue(this);
    if (fConn->WaitForZOVBuffer() == 0) fConn->SendZOV(kReqClose, &record, false);
}

int CQVServObject::SendObjCloseRequest() { return fConn ? fConn->SendObjCloseRequest(this) : kErrBadSetup; }

// Marks the object for deletion at idle time, for callers that cannot delete it on the spot. The
// early return keeps the connection's count at one per object.
void CQVServObject::SafeDisposeMe() {
    if (fIdleDelete) return;
    fIdleDelete = 1;
    // Remembered apart from fObjID, so the object can still be closed on the server if Reset
    // clears the id in the meantime.
    if (ClosableID(fObjID)) fClosingID = fObjID;
    if (fConn) fConn->IncrementDisposeQVObjectsInIdle();
}

void CQVServObject::TimedDisposeMe(int32_t seconds) {
    // 5 seconds make 300 ticks. The time is set before SafeDisposeMe, so a call on an object
    // already marked just moves its time.
    fDeleteTime = Now() + static_cast<uint32_t>(60 * seconds);
    // 0 stands for no waiting, so a sum that wraps to exactly 0 is moved by one tick.
    if (fDeleteTime == 0) fDeleteTime = 1;
    SafeDisposeMe();
}

// The connection's count goes down only if the mark was set, to match the single increment in
// SafeDisposeMe.
void CQVServObject::TurnOffTimedDisposeMe() {
    if (fIdleDelete && fConn) fConn->DecrementDisposeQVObjectsInIdle();
    fIdleDelete = 0;
    fDeleteTime = 0;
}

bool CQVServObject::DeleteMeInIdle() {
    if (!fIdleDelete) return false;
    if (fDeleteTime == 0) return true;
    // The signed difference holds across the wrap: with now at 0xFFFFFFF0 and the time at 0x10 it
    // is -32, so the object waits on.
    return static_cast<int32_t>(Now() - fDeleteTime) >= 0;
}

// Clears the caller's slot, if it points here, before the object goes. The object must come from
// new, and nothing may touch it after this call.
void CQVServObject::DeleteMe(CQVServObject** holderSlot) {
    if (holderSlot && *holderSlot == this) *holderSlot = nullptr;
    CloseObjectOnServer();
    // Takes the object out of the connection's idle count, which would otherwise keep counting an
    // object that no longer exists.
    TurnOffTimedDisposeMe();
    delete this;
}

// Forgets the id and flags without closing anything on the server, and drops waiting requests.
// Type, charset and names stay.
void CQVServObject::Reset() {
    fObjID = -1;
    fObjFlags = 0;
    if (fConn && GetPending() > 0) fConn->RemoveFromQueue(this);
}
