/*
 * Receives what a server sends about one open object, keeps its own description, rows and columns
 * up to date, and passes the changes on to the views listening to it. An open reply in
 * RequestMatch() sets up schema and list data, then asks a hook for a window. Rows then come in
 * through HandleObjData() and TakeRow(), are stored by AddMLItem() and reach the views in batches
 * until the end record clears kStateFilling. Deletions, unread marks and open ids travel through
 * SetItemStatus() and SetParentFlag(), which also update matching rows in other open objects on
 * the connection.
 */
#include "client/clientobject.h"

#include <algorithm>
#include <cstring>

#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "client/openurl.h"
#include "client/serverurlconsent.h"
#include "client/qvurl.h"
#include "client/rezretriever.h"
#include "client/schema.h"
#include "foundation/arrays.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/soundchannel.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/windows/view.h"
#include "foundation/reslookup.h"
#include "platform/msgbox.h"

namespace {

// Cut to 32 bits, so the value wraps. Compare two times by their signed difference, as
// AddNewItem() does, not with a plain less-than.
uint32_t Now() { return static_cast<uint32_t>(TQTickCount()); }

enum : int {
    kReplyItemWritten = 10,
    kObjectReplyItemDeleted = 11,
    kReplyCreated = 13,
    kReplyItemRemoved = 14,
    kReplyItemRemoved2 = 15,
    kReplyAlreadyOpen = 62,
    kReplyOpenOther = 60,
    kReplyOpenSpecial = 63,
    kReplyOpenSpecial2 = 64,
    kReplyOpenPath = 68,
};
enum : int16_t { kDataEnd = 24 };

// Field ids the client object acts on.
enum : int {
    kFieldServerURL = 8016,
    kFieldMessageBox = 8012,
    kFieldOriginal = 1101,
    kFieldOriginalFirst = 13000,
    kFieldOriginalLast = 13199,
    kFieldSound = 8004,
    kFieldColumnFirst = 13200,
    kFieldColumnLast = 13299,
};

constexpr uint32_t kObjFlagListBit = 0x40;
constexpr int kWindowInfoFlags = 14;
constexpr int32_t kListRoom = 160;
constexpr int32_t kWideListRoom = 1024;
constexpr int kSearchResults = 19;
constexpr int kDirectoryList = 10;
constexpr int32_t kBusyUploadBytes = 100;
constexpr int kCursorBusy = 4;
constexpr int kObjectCursorArrow = 137;
constexpr TQOSType kSoundResType = 0x736E6420;  // 'snd '

// Chooses kWideListRoom over kListRoom when the list data is created: search results get it
// whatever their subtype, other lists by subtype.
bool WideRows(int type, int subType) {
    return type == kSearchResults || subType == 7 || subType == 20 || subType == 21 || subType == 22 ||
           subType == 23 || subType == 28;
}

}  // namespace

std::string URLWithoutUserInfo(const std::string& url) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    size_t start = scheme + 3;
    size_t end = url.find_first_of("/?#", start);
    size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < start) return url;
    return url.substr(0, start) + url.substr(at + 1);
}

namespace {

// Yields an empty string when there is no colon, which fails the scheme test in ServerURL(). The
// cast to unsigned char is needed because std::tolower is undefined for negative values.
std::string LowerScheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos) return "";
    std::string s = url.substr(0, colon);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text of a converted value (type 100 without a length byte, or a
// length-prefixed type 0).
std::string ValueText(const uint8_t* value, int32_t length) {
    if (!value || length < 2) return "";
    int16_t type = HostGet16(value);
    // The length byte comes from the server, so it is held to the bytes that really follow it: a
    // length byte of 10 in an 8-byte value yields 5 characters.
    if (type == kFDText && length >= 3) return std::string(reinterpret_cast<const char*>(value + 3),
                                                           std::min<int32_t>(value[2], length - 3));
    return std::string(reinterpret_cast<const char*>(value + 2), static_cast<size_t>(length - 2));
}

// Reads the type word first, then two or four bytes after it. A missing, short or non-numeric
// value gives 0, so callers cannot tell it from a real 0.
int32_t ValueNumber(const uint8_t* value, int32_t length) {
    if (!value || length < 4) return 0;
    int16_t type = HostGet16(value);
    if (type == kFDShort || type == kFDShort6) return HostGet16(value + 2);
    if (type == kFDLong && length >= 6) return HostGet32(value + 2);
    return 0;
}

}  // namespace

// One table of hooks shared by all client objects, built on first use. Callers test a hook before
// calling it, so an empty one just means that no window is made or no row is opened.
tClientObjectViews& ClientObjectViews() {
    static tClientObjectViews views;
    return views;
}

CQVObject::CQVObject(CQVConnObject* conn) : CQVServObject(conn) {
    fUserData = kClientObjectTag;
    // Sets the flush clock 40 ticks back, so the first batch of a filling list comes due that much
    // sooner than a full interval after construction.
    fLastFlush = Now() - 40;
}

CQVObject::~CQVObject() {
    // Views that leave now do not ask for a deletion that is under way.
    fDestroying = true;
    BroadcastQVObjectClose();
    CloseObjectOnServer();
    // The parent is looked up by id because it may have been closed since LinkToParent() stored
    // the id. Open id 0 takes the mark of this object off its row there, and action 0 leaves the
    // unread bit alone.
    if (fParentID != 0 && GetCQVConnObj()) {
        CQVServObject* parent = GetCQVConnObj()->ObjIDToCQVServObject(fParentID);
        if (IsClientObject(parent) && parent != this)
            static_cast<CQVObject*>(parent)->SetItemStatus(fParentRow, nullptr, 0, 0, 0);
    }
}

void CQVObject::IQVObject(int objectType, int16_t objectID, uint32_t flags, uint16_t serverCharset) {
    fOwnItem.fOpenID = objectID;
    fObjID = objectID;
    fOwnItem.fEntry.objType = static_cast<uint8_t>(objectType);
    fObjType = static_cast<int16_t>(objectType);
    fObjFlags = flags;
    // The character set given is used only for server versions above 5311. For older servers, with
    // no connection, or when it is 0, the default server character set takes its place.
    fServerCharset = GetCQVConnObj() && GetCQVConnObj()->GetServerVersion() > 5311 ? serverCharset : 0;
    if (fServerCharset == 0) fServerCharset = static_cast<uint16_t>(kDefaultServerCharset);
    fLocalCharset = GetSystemCharset();
}

void CQVObject::LastListenerRemoved() {
    if (fDestroying) return;
    CloseObjectOnServer();
    SafeDisposeMe();
}

// Decides which objects carry window info in the open reply and get list data. RequestMatch()
// relies on it both for building these parts and for its final check that they exist.
bool CQVObject::IsMessageList(int type) {
    return (type >= 0 && type <= 2) || type == 10 || type == kSearchResults || (type >= 24 && type <= 28);
}

// ---------------------------------------------------------------------------
// Opening.

int CQVObject::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    // The object is open already, so nothing is read from the reply. Without an open request, or
    // in mode kOpenNewWindow, a view that accepts the select command settles it; failing that, a
    // message list gets a window from CreateMessageList() and other types are merely selected.
    if (code == kReplyAlreadyOpen) {
        auto* request = dynamic_cast<CQVOpenSendReply*>(openRequest);
        if ((!request || request->GetMode() == kOpenNewWindow) && BroadcastDoCommand(kCmdSelectObject, 0)) return 0;
        if (IsMessageList(fOwnItem.fEntry.objType)) return CreateMessageList(code, reply, openRequest);
        Select();
        return 0;
    }
    const bool open = code == kReqObjOpen || code == kReplyOpenOther || code == kReplyOpenSpecial ||
                      code == kReplyOpenSpecial2 || code == kReplyOpenPath;
    if (!open) return CQVServObject::RequestMatch(code, reply, openRequest);
    // These two codes put eight bytes ahead of the object record. The row and container ids are
    // taken from those bytes below, and all offsets from rec on are the same for every open code.
    const bool offset8 = code == kReplyOpenSpecial || code == kReplyOpenPath;
    // The row that was opened describes the object.
    if (auto* request = dynamic_cast<CQVOpenSendReply*>(openRequest)) fOwnItem.CopyFrom(request->GetItem());
    CQVServObject::RequestMatch(code, reply, openRequest);
    const uint8_t* rec = reply->bytes + (offset8 ? 8 : 0);
    // The copied row replaced fOwnItem, so the object's own id and type are written into it again.
    // This has to follow the base class call, which handles the same reply. A subtype of 0 in the
    // record keeps the one from the row.
    fOwnItem.fOpenID = fObjID;
    fOwnItem.fEntry.objType = rec[2];
    if (rec[3]) fOwnItem.fEntry.subType = rec[3];
    if (offset8) {
        fOwnItem.fContainerID = HostGet16(reply->bytes + 4);
        fOwnItem.fIndex = HostGet16(reply->bytes + 2);
    }
    const int type = rec[2];
    const tShortInfo info{static_cast<uint8_t>(type), fOwnItem.fEntry.subType};
    if (!fSchema && CanCreateSchemaObject(info)) fSchema.reset(CreateSchemaObject(info));
    int result = 0;
    if (IsMessageList(type)) {
        // The record is copied with memcpy because its fields need not be aligned in the reply
        // buffer. A set list bit in the record's flags is carried over into the window info as bit
        // 0x2 of the word at byte 14.
        std::memcpy(fWindowInfo, rec + 8, sizeof fWindowInfo);
        uint32_t flags;
        std::memcpy(&flags, rec + 30, 4);
        if (flags & kObjFlagListBit) {
            uint16_t w;
            std::memcpy(&w, fWindowInfo + kWindowInfoFlags, 2);
            w |= 0x2;
            std::memcpy(fWindowInfo + kWindowInfoFlags, &w, 2);
        }
        // The counts are unsigned: a folder of 32,768 rows or more sets their
        // top bit, and is filling all the same.
        const int32_t announced = static_cast<uint16_t>(HostGet16(fWindowInfo)) +
                                  static_cast<uint16_t>(HostGet16(fWindowInfo + 2));
        // Search results count as filling even if both counts are 0. The state lasts until the end
        // record arrives or memory runs low, and while it lasts new rows are batched.
        if (announced > 0 || type == kSearchResults) fState |= kStateFilling;
        const int32_t room = WideRows(type, fOwnItem.fEntry.subType) ? kWideListRoom : kListRoom;
        if (fSchema && !fListData)
            fListData.reset(CreateMLDS({static_cast<uint8_t>(type), fOwnItem.fEntry.subType}, room, fSchema.get(), 0));
        if (type != kDirectoryList && !fOriginal) fOriginal.reset(new CFieldData);
        // Called after schema, list data and field store are in place, so the hook can build its
        // views on them.
        result = CreateMessageList(code, reply, openRequest);
    }
    // Search results settle their columns at once instead of waiting for field data or a first
    // row.
    if (type == kSearchResults) GotAllFieldData();
    // A part that could not be created overrides whatever the window hook returned. A directory
    // list is the one kind that does without fOriginal.
    if (IsMessageList(type) && (!fSchema || !fListData || (type != kDirectoryList && !fOriginal))) return kErrNoMemory;
    return result;
}

// Returns 0, which is no error, when the request wants no window or when no hook is set. The
// object and its data then live on without a view from here.
int CQVObject::CreateMessageList(int code, tReplyData* reply, CQVSendReply* openRequest) {
    auto* request = dynamic_cast<CQVOpenSendReply*>(openRequest);
    if (request && request->GetMode() == kOpenNoWindow) return 0;
    if (auto make = ClientObjectViews().makeMessageList) return make(this, code, reply, openRequest);
    return 0;
}

// ---------------------------------------------------------------------------
// Replies.

void CQVObject::HandleReply(int code, tReplyData* reply) {
    const uint8_t* r = reply->bytes;
    // These replies begin with a 16-bit error code, where 0 means success. A written or created
    // item needs nothing more on success.
    const int16_t error = HostGet16(r);
    unsigned char empty[1] = {0};
    switch (code) {
        case kReplyItemWritten:
        case kReplyCreated:
            if (error) CQVObject::ReportAnError(0, error, empty);
            return;
        case kObjectReplyItemDeleted:
        case kReplyItemRemoved:
        case kReplyItemRemoved2: {
            if (error) {
                CQVObject::ReportAnError(0, error, empty);
                return;
            }
            if (!fListData) return;
            int32_t row = HostGet16(r + 4);
            tMLItem* stored = fListData->GetMLItemPtr(row);
            if (!stored) return;
            // Views are handed the row as it was before the change, so the copy must be taken
            // before the status is altered.
            tMLItem previous;
            previous.CopyFrom(*stored);
            stored->SetStatus(stored->Status() | (code == kObjectReplyItemDeleted ? kStatusDeleted : kStatusRemoved));
            if (code == kObjectReplyItemDeleted) {
                BroadcastItemHasChanged(row, kItemChanged, &previous);
            } else {
                // Views are told first and the record goes afterwards, so they can still read the
                // row while they handle the notice. A reply of kObjectReplyItemDeleted keeps the
                // row and just marks it.
                BroadcastItemHasBeenDeleted(row);
                fListData->DeleteRecord(row);
            }
            // With no unread rows left, rows in other lists that bear this object's name lose
            // their unread mark too. Rows that were already read do not change and cause no
            // broadcast.
            if (fListData->UnReadMsgCount() == 0) SetParentFlag(2);
            return;
        }
        default:
            CQVServObject::HandleReply(code, reply);
    }
}

void CQVObject::RequestFail(int code, tReplyData* reply) {
    switch (code) {
        case 10:
        case 13:
        case 15:
        case 16:
        case 17: {
            unsigned char empty[1] = {0};
            CQVObject::ReportAnError(0, HostGet16(reply->bytes), empty);
            // Code 10 answers an item write. The upload loop in SendBufferToServerWithFillBar()
            // looks at this flag after each packet and stops.
            if (code == 10) fUploadFailed = 1;
            return;
        }
        default:
            CQVSendReply::RequestFail(code, reply);
    }
}

// Goes through the connection while there is one. HandleReply() and RequestFail() call it with the
// class name, which picks this version even where a derived class overrides it.
void CQVObject::ReportAnError(int kind, int32_t code, const unsigned char* text) {
    if (GetCQVConnObj())
        GetCQVConnObj()->ReportAnError(kind, code, text);
    else
        CQVSendReply::ReportAnError(kind, code, text);
}

// ---------------------------------------------------------------------------
// Object data.

int gLowMemState = 0;

// Once this returns true, HandleObjData() drops the record. The error is reported once per object,
// and filling is ended here because the end record will be dropped as well.
bool CQVObject::ObjectIsInLowMemState() {
    constexpr int kErrIgnoringData = 4084;
    if (!gLowMemState) return false;
    if (!fLowMemory) {
        fLowMemory = 1;
        fState &= ~kStateFilling;
        const unsigned char empty[1] = {0};
        SuperReportError(kErrIgnoringData, kTQErrOutOfMemory, empty);
    }
    return true;
}

void CQVObject::HandleObjData(tReplyData* reply) {
    if (ObjectIsInLowMemState()) return;
    // Views see the raw record before the object acts on it, so at this point the list data does
    // not yet hold the row.
    BroadcastObjData(reply);
    const uint8_t* r = reply->bytes;
    const int16_t type = HostGet16(r + kObjDataType);
    const int16_t index = HostGet16(r + kObjDataIndex);
    switch (type) {
        case kObjDataListRow:
            TakeRow(index, false, reply, r + 8);
            return;
        case kObjDataFatList:
            TakeRow(index, true, reply, nullptr);
            return;
        case kDataEnd:
            // The last batch goes out before the views hear that all items are in, so none of them
            // misses a row at that moment. GotAllFieldData() covers a list that ended without any
            // row or final field.
            FlushNewItemBufferToPanes();
            fState &= ~kStateFilling;
            BroadcastAllItemsIn();
            GotAllFieldData();
            CQVServObject::HandleObjData(reply);
            return;
        default:
            CQVServObject::HandleObjData(reply);
    }
}

void CQVObject::TakeRow(int16_t index, bool fat, tReplyData* reply, const uint8_t* listInfo) {
    tMLItem item;
    bool isNew = true;
    if (fat) {
        // A negative index in a fat record describes the object itself rather than a row, so it
        // fills fOwnItem and leaves the list alone.
        if (index < 0) {
            fOwnItem.Init();
            if (fOwnItem.InitFromFatListInfo(reply, fServerCharset, 1, 1)) fOwnItem.TranslateFormsDataToNativeCharacterSet();
            return;
        }
        // A known row starts from its stored item, and the record is then read over it.
        if (fListData && fListData->GetMLItemPtr(index)) {
            fListData->GetMLItem(index, &item);
            isNew = false;
        }
        // A new row's item is fresh from its constructor: cleared already.
        if (!item.InitFromFatListInfo(reply, fServerCharset, 0, 1)) {
            TQprintf("Fat list row %d not taken\n", index);
            return;
        }
    } else {
        if (!item.InitFromListInfo(listInfo, index, fServerCharset, 1)) {
            TQprintf("List row %d not taken\n", index);
            return;
        }
        // A plain row belongs to this object, so its container is set here. Whether it is new must
        // be settled before AddMLItem() stores it, since afterwards the row would be found.
        item.fContainerID = fObjID;
        isNew = !(fListData && fListData->GetMLItemPtr(index));
    }
    AddMLItem(item);
    // Limited to new rows, so a row the server sends again does not open a second time.
    if (isNew && (item.Status() & kAutoOpenBit)) OpenAutoRow(item);
}

namespace {
constexpr uint16_t kStatusAwaitingApproval = 0x0002;
constexpr uint16_t kStatusURLItem = 0x0200;  // a URL item: opening it opens its URL
}  // namespace

void CQVObject::OpenAutoRow(const tMLItem& item) {
    // A URL row the server marks to open itself is opened here, so that its
    // URL is only shown until the user allows it; other rows open as a click
    // on them would.
    if (item.Status() & kStatusURLItem) {
        // A row still awaiting approval is not opened. No pointer to the new request is kept here.
        if (CQVConnObject* conn = GetCQVConnObj(); conn && !(item.Status() & kStatusAwaitingApproval))
            new CQVOpenURL(conn, item.fContainerID, item.fIndex, CQVOpenURL::kServerAsked);
        return;
    }
    if (auto open = ClientObjectViews().openItem) open(this, item);
}

void CQVObject::AddMLItem(const tMLItem& item) {
    // The first row ends the wait for columns: if none were sent, the default schema must exist
    // before a row is stored.
    if (!fAllFieldData) GotAllFieldData();
    if (!fListData) return;
    const int32_t row = item.fIndex;
    if (row < 0) return;
    if (tMLItem* stored = fListData->GetMLItemPtr(row)) {
        // An identical row is dropped, which spares the views a needless update. A changed one is
        // broadcast at once, outside the batches, and is not counted in fItemsReceived.
        if (fListData->IsEqualMLItem(row, item)) return;
        tMLItem previous;
        previous.CopyFrom(*stored);
        if (fListData->SetMLItem(row, item) != 0) return;
        BroadcastItemHasChanged(row, kItemChanged, &previous);
        return;
    }
    if (fListData->SetMLItem(row, item) != 0) return;
    ++fItemsReceived;
    AddNewItem(row);
}

void CQVObject::AddNewItem(int32_t row) {
    // Emptying a full buffer before the write keeps the index below kBatchRows.
    if (fNewCount >= kBatchRows) FlushNewItemBufferToPanes();
    fNewItems[fNewCount++] = row;
    // While filling, rows wait until the interval has passed or the buffer is full; otherwise each
    // row goes out at once. The signed difference survives the wrap of the clock: due at
    // 0xFFFFFFF0 and now 0x10 gives 32, so the batch is flushed.
    if (!IsFilling() || static_cast<int32_t>(Now() - (fLastFlush + kBatchTicks)) > 0) FlushNewItemBufferToPanes();
    // An unread row that arrives after filling marks this object unread in the lists that show it.
    // Rows of the initial fill are skipped.
    if (!IsFilling() && fListData) {
        const tMLItem* item = fListData->GetMLItemPtr(row);
        if (item && (item->Status() & kStatusUnread) && fListData->UnReadMsgCount() > 0) SetParentFlag(1);
    }
}

void CQVObject::FlushNewItemBufferToPanes() {
    if (fNewCount > 0) {
        // The views may add rows while they are told: they go into the next batch.
        int32_t rows[kBatchRows];
        int32_t count = fNewCount;
        std::memcpy(rows, fNewItems, sizeof(int32_t) * static_cast<size_t>(count));
        fNewCount = 0;
        BroadcastNewItems(rows, count);
    }
    fNewCount = 0;
    fLastFlush = Now();
}

// Reached from several places, whichever comes first: the last field, the first row, the end
// record or a search reply. The flag makes later calls do nothing, so the default schema is made
// at most once, and only if the server defined no columns. Views get an empty field with the last
// mark set.
void CQVObject::GotAllFieldData() {
    if (fAllFieldData) return;
    fAllFieldData = 1;
    if (fSchema && fSchema->GetNCols() == 0) fSchema->CreateDefaultSchema(fOwnItem.fEntry.objType, fOwnItem.fEntry.subType);
    BroadcastFieldData(0, 0, nullptr, 0, 1);
}

// ---------------------------------------------------------------------------
// Field data.

void CQVObject::HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    // Views get every field, including those the object acts on itself below.
    BroadcastFieldData(fieldID, index, value, length, last);
    if (fieldID == kFieldServerURL) {
        ServerURL(value, length);
    } else if (fieldID == kFieldMessageBox) {
        ServerMessageBox(index, value, length);
    } else if (fieldID == kFieldOriginal || (fieldID >= kFieldOriginalFirst && fieldID <= kFieldOriginalLast)) {
        StoreOriginal(fieldID, value, length);
    } else if (fieldID == kFieldSound) {
        ServerSound(value, length);
    } else if (fieldID >= kFieldColumnFirst && fieldID <= kFieldColumnLast) {
        // The column is the distance from the first column field, so field 13205 sets column 5.
        // The schema is created on demand because columns may come before anything else has made
        // one.
        if (!fSchema) fSchema.reset(CreateSchemaObject({fOwnItem.fEntry.objType, fOwnItem.fEntry.subType}));
        if (fSchema) fSchema->SetColumnData(fieldID - kFieldColumnFirst, index, value, length);
    }
    if (last) GotAllFieldData();
}

int32_t CQVObject::SendBufferToServer(const uint8_t* data, int32_t length, int32_t offset, int fieldID,
                                      int32_t index, bool translate) {
    return SendBufferToServerWithFillBar(data, length, offset, fieldID, index, translate, nullptr);
}

// Sends the data in chunks of at most one packet and returns the total that SendDataPacket()
// reported, which need not equal the length passed in. It stops early when a packet cannot be sent
// or the server refuses the write.
int32_t CQVObject::SendBufferToServerWithFillBar(const uint8_t* data, int32_t length, int32_t offset, int fieldID,
                                                 int32_t index, bool translate, CView* view) {
    const int32_t packet = DataPacketSize();
    if (packet <= 0) return 0;
    const bool busy = length > kBusyUploadBytes;
    if (busy) TQSetCursor(kCursorBusy);
    // Capped because the fill bar is driven with 16-bit counts.
    const auto packets = static_cast<int16_t>(std::min<int32_t>(length / packet, INT16_MAX));
    if (view) view->SetFillEnable(1);
    // Cleared first so that a failure left from an earlier upload does not stop this one.
    fUploadFailed = 0;
    int32_t sent = 0;
    int16_t done = 0;
    while (length > 0) {
        int32_t chunk = std::min<int32_t>(length, packet);
        int32_t out = 0;
        if (SendDataPacket(data, chunk, offset, fieldID, index, translate, &out) != 0) break;
        data += chunk;
        length -= chunk;
        // The data pointer moves by the bytes read and the server offset by the bytes reported as
        // sent. If 100 bytes go out as 103, the next packet starts 103 further on.
        offset += out;
        sent += out;
        if (view) view->SetFillIndicator(++done, packets);
        // Polling between packets gives a refusal the chance to reach RequestFail() and set
        // fUploadFailed before the next packet goes out.
        GetCQVConnObj()->PollZOV();
        YieldBetweenPackets();
        if (fUploadFailed) {
            fUploadFailed = 0;
            break;
        }
    }
    if (view) view->SetFillEnable(0);
    if (busy) TQSetCursor(kObjectCursorArrow);
    return sent;
}

void CQVObject::StoreOriginal(int fieldID, const uint8_t* value, int32_t length) {
    if (!fOriginal) fOriginal.reset(new CFieldData);
    if (fOriginal) fOriginal->StoreFieldData(fieldID, value, length);
}

// A sound the server asks for is played from the resource chain. One the
// chain lacks would be fetched from the server; without a retriever it is
// left unplayed with a debug line.
void CQVObject::ServerSound(const uint8_t* value, int32_t length) {
    const auto n = static_cast<int16_t>(ValueNumber(value, length));
    // A negative size means the sound is not in the chain; an empty resource still counts as
    // found.
    if (TQGetResourceSize(kSoundResType, n) >= 0) {
        PlaySound(n);
        return;
    }
    TQprintf("Sound %d not in the resource chain\n", n);
    // Servers that keep the program's resources send it on request.
    PlayOrFetchSound(GetCQVConnObj(), n);
}

void CQVObject::PlaySound(int16_t n) { TQPlaySound(n); }

// Goes by the subtype alone and ignores the object type. Any subtype not listed gives 9.
int CQVObject::GetTypeForPrinting() const {
    const auto sub = static_cast<int8_t>(fOwnItem.fEntry.subType);
    switch (sub) {
        case 21: case 22: case 23: case 28: return 4;
        case 0: case 1: return 6;
        case 7: return 2;
        default: return 9;
    }
}

// A URL the server asks to open: only a web address, and only when the user
// allows it (client/serverurlconsent.h). Anything else is not opened.
void CQVObject::ServerURL(const uint8_t* value, int32_t length) {
    std::string url = ValueText(value, length);
    // Cut at the first zero byte, where TQOpenURL() would stop reading too, so the scheme test,
    // the question to the user and the opening all work on the same text. The debug line shows the
    // form without user name and password.
    url.erase(std::find(url.begin(), url.end(), '\0'), url.end());
    const std::string shown = URLWithoutUserInfo(url);
    const std::string scheme = LowerScheme(url);
    if (scheme != "http" && scheme != "https") {
        TQprintf("Server URL not opened: %s\n", shown.c_str());
        return;
    }
    if (ServerMayOpenURL(GetCQVConnObj(), url)) TQOpenURL(url.c_str());
}

// A server message box comes in three values: the text, the caption and the
// kind of box; the answer goes back as the same field.
void CQVObject::ServerMessageBox(int32_t index, const uint8_t* value, int32_t length) {
    // fMsgBoxPart remembers between calls which value is due, so the values are told apart by
    // their order alone. The third one shows the box and sets the sequence back to the text.
    switch (fMsgBoxPart) {
        case kMsgBoxText:
            fMsgText = ValueText(value, length);
            fMsgBoxPart = kMsgBoxCaption;
            return;
        case kMsgBoxCaption:
            fMsgCaption = ValueText(value, length);
            fMsgBoxPart = kMsgBoxKind;
            return;
        case kMsgBoxKind: {
            fMsgBoxPart = kMsgBoxText;
            static constexpr UINT kBoxes[] = {MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL};
            int32_t kind = ValueNumber(value, length);
            // A kind outside 0 to 3 falls back to a plain OK box, which also keeps the table index
            // in range. Kind 2, for example, shows Yes and No.
            UINT box = kind >= 0 && kind <= 3 ? kBoxes[kind] : MB_OK;
            fMsgText.erase(std::find(fMsgText.begin(), fMsgText.end(), '\0'), fMsgText.end());
            fMsgCaption.erase(std::find(fMsgCaption.begin(), fMsgCaption.end(), '\0'), fMsgCaption.end());
            int answer = MessageBoxA(nullptr, fMsgText.c_str(), fMsgCaption.c_str(), box);
            // The server gets 1 for Cancel, 2 for Yes, 3 for No and 0 for anything else, OK
            // included. The same index goes back with it as a 16-bit value.
            int16_t code = answer == IDCANCEL ? 1 : answer == IDYES ? 2 : answer == IDNO ? 3 : 0;
            fMsgText.clear();
            fMsgCaption.clear();
            SendFieldDataToServer(kFieldMessageBox, index, &code, 2, kFDShort);
            return;
        }
        default:
            TQprintf("Missing Case in dbMessageBox\n");
            fMsgBoxPart = kMsgBoxText;
    }
}

// ---------------------------------------------------------------------------
// Row status.

void CQVObject::SetItemStatus(int32_t row, ConstStringPtr name, int32_t openId, int action, int flag) {
    if (!fListData) return;
    // A name takes precedence over the row passed in. If it is not found, row becomes -1 and the
    // call ends without effect.
    if (name) row = FindByObjName(name);
    tMLItem* stored = row >= 0 ? fListData->GetMLItemPtr(row) : nullptr;
    if (!stored) return;
    tMLItem previous;
    previous.CopyFrom(*stored);
    bool changed = false;
    // An open id below -2 means leave it as it is; SetParentFlag() passes -3 for that reason.
    if (openId >= -2 && stored->fOpenID != openId) {
        stored->fOpenID = static_cast<int16_t>(openId);
        changed = true;
    }
    uint16_t status = stored->Status();
    uint16_t next = status;
    // Action 1 sets the unread bit, 2 clears it and 3 flips it. Any other action, such as 0,
    // leaves the status alone.
    if (action == 1) next = status | kStatusUnread;
    if (action == 2) next = status & ~kStatusUnread;
    if (action == 3) next = status ^ kStatusUnread;
    if (next != status) {
        stored->SetStatus(next);
        changed = true;
    }
    if (!changed) return;
    BroadcastItemHasChanged(row, kItemChanged | (flag ? kItemChangedByUser : 0), &previous);
    // A call by name comes from SetParentFlag(), and stopping here keeps the mark from being
    // passed on from list to list without end.
    if (name) return;
    int32_t unread = fListData->UnReadMsgCount();
    // Other lists are told when the count crosses between none and some: marking a second row
    // unread gives 2 and sends nothing. A flip can go either way, so it sends the present state.
    if (action == 1 && unread == 1) SetParentFlag(1);
    if (action == 2 && unread == 0) SetParentFlag(2);
    if (action == 3) SetParentFlag(unread == 0 ? 2 : 1);
}

// Reaches all other client objects on the connection, not just the one in fParentID, and lets each
// look for a row with this object's name. An object without a name tells nobody.
void CQVObject::SetParentFlag(int action) {
    if (!GetCQVConnObj()) return;
    ConstStringPtr name = fOwnItem.GetObjName();
    if (!name || name[0] == 0) return;
    // Room for a length byte and 255 characters, the longest such string. The copy keeps the name
    // steady while SetItemStatus() broadcasts to views.
    unsigned char copy[256];
    std::memcpy(copy, name, static_cast<size_t>(name[0]) + 1);
    GetCQVConnObj()->EnumCQVServObjects([&](CQVServObject* obj) {
        if (obj != this && IsClientObject(obj)) static_cast<CQVObject*>(obj)->SetItemStatus(0, copy, -3, action, 0);
        return 0;
    });
}

// Returns the index of the first match, or -1. Names are compared byte by byte, so case matters.
// The name "Mailbox" is special: it matches the first row of object type 24, whatever that row is
// called.
int32_t CQVObject::FindByObjName(ConstStringPtr name) {
    if (!fListData || !name) return -1;
    static const unsigned char kMailbox[] = "\x07Mailbox";
    const bool mailbox = name[0] == kMailbox[0] && std::memcmp(name + 1, kMailbox + 1, 7) == 0;
    for (int32_t r = 0; r < fListData->GetRows(); ++r) {
        const tMLItem* item = fListData->GetMLItemPtr(r);
        if (!item) continue;
        if (mailbox) {
            if (item->fEntry.objType == 24) return item->fIndex;
            continue;
        }
        ConstStringPtr n = item->GetObjName();
        if (n && n[0] == name[0] && std::memcmp(n + 1, name + 1, name[0]) == 0) return item->fIndex;
    }
    return -1;
}

void CQVObject::LinkToParent(const tOpenData& openData, int flag) {
    CQVConnObject* conn = GetCQVConnObj();
    CQVServObject* found = conn ? conn->ObjIDToCQVServObject(openData.containerID) : nullptr;
    CQVObject* parent = IsClientObject(found) && found != this ? static_cast<CQVObject*>(found) : nullptr;
    const int type = fOwnItem.fEntry.objType;
    static constexpr int kDocuments[] = {3, 4, 5, 6, 12, 14, 17, 20, 22, 35};
    const bool document = std::find(std::begin(kDocuments), std::end(kDocuments), type) != std::end(kDocuments);
    // Opening a document records its id in the parent's row and clears the unread mark there; a
    // directory records just the id. The destructor undoes the id through the fParentID and
    // fParentRow stored next.
    if (parent && (document || IsDir(type))) parent->SetItemStatus(openData.row, nullptr, fObjID, document ? 2 : 0, flag);
    fParentID = openData.containerID;
    fParentRow = openData.row;
    fSourceWindow = openData.sourceWindow;
    // Slashes and number signs inside a name are escaped so that the path
    // keeps its components and the name is not read as an item id.
    std::string name;
    if (ConstStringPtr own = fOwnItem.GetObjName()) {
        name.assign(reinterpret_cast<const char*>(own + 1), own[0]);
        EncodeForwardSlashes(name, 3 * 255);
    }
    if (parent) {
        // The parent's name is cut to 29 bytes.
        if (ConstStringPtr pn = parent->fOwnItem.GetObjName())
            fParentName.assign(reinterpret_cast<const char*>(pn + 1), std::min<int>(pn[0], 29));
    }
    // A path that is already set stays. Otherwise the name is appended to the parent's path:
    // parent "A/B", no folder and name "C" give "A/B/C". Without a parent, container 2 puts it
    // under "Mailbox/"; in the remaining cases the name alone is the path, unless the type is 0.
    if (!fPath.empty()) return;
    if (parent && !parent->fPath.empty()) {
        unsigned char inFolder[256] = {0};
        std::string folder;
        if (fOwnItem.GetInFolder(inFolder, 255) && inFolder[0])
            folder.assign(reinterpret_cast<const char*>(inFolder + 1), inFolder[0]);
        fPath = parent->fPath + folder + "/" + name;
        fPathServer = parent->fPathServer;
    } else if (!parent && openData.containerID == 2) {
        fPath = "Mailbox/" + name;
    } else if (type != 0) {
        fPath = name;
    }
}

// The answer of the views is dropped here, whereas RequestMatch() tests it to learn whether one of
// them took the command.
void CQVObject::Select() { BroadcastDoCommand(kCmdSelectObject, 0); }

void CQVObject::FlushToServer(int reason) { BroadcastFlushToServer(reason); }
