// The client's proxy for one object open on the server: its place in the
// connection's registry, its server id, type and flags, the open-reply match,
// the object data it receives (field records split anywhere across packets,
// turned into host-order values), the field values and long buffers it sends
// back, the close request (sent at most once per open) and deletion deferred
// to the connection's idle pass. Each kind of server object builds on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/mlitem.h"
#include "client/sendreply.h"
#include "foundation/tqtypes.h"

// The value types of field data.
enum : int16_t {
    kFDText = 0,        // length-prefixed text
    kFDShort6 = 6,      // 16-bit integer
    kFDShort = 7,       // 16-bit integer
    kFDLong = 14,       // 32-bit integer
    kFDText80 = 80,     // text without a length byte
    kFDTextPlain = 100, // text without a length byte
    kFDRaw101 = 101,
    kFDNone = 110,      // a type word only
    kFDLong113 = 113,
    kFDLong114 = 114,
    kFDRect117 = 117,   // six 16-bit values and a 32-bit one
    kFDRaw118 = 118,
    kFDEntry121 = 121,  // the fixed list entry
    kFDRaw122 = 122,
    kFDPair124 = 124,   // two 32-bit values
};

class CMessageListData;

// Groups of the name list's rows, by the data types that bring them.
enum tNameGroup : int { kNamesA = 0, kNamesB, kNamesC, kNamesD, kNamesE, kNameGroups };

class CQVServObject : public CQVSendReply {
public:
    explicit CQVServObject(CQVConnObject* conn);
    ~CQVServObject() override;

    // ---- Replies, object data and requests ----
    void HandleReply(int code, tReplyData* reply) override;
    // Object data (reply 8) for this object: the field-record stream (data
    // types 20 and 44), single fields (1000 and above) and end of data (24).
    virtual void HandleObjData(tReplyData* reply);
    // One field value, converted to host order: its id, index, the value
    // (type word first) and its length with the type word, and whether it is
    // the last one of the data.
    virtual void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last);
    // The same for the rows of fat list info (data type 44).
    virtual void HandleListData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last);
    // Matches an open reply: takes id, type, flags and charset. 0 on success.
    virtual int RequestMatch(int code, tReplyData* reply, CQVSendReply* sendReply);
    // A request the server sent for this object.
    virtual void HandleRequest(int code, tReqData* record);
    // A name, directory-name or user row was stored in the name list;
    // `replaced` tells whether a row already stood at the item's own index.
    virtual void HandleQVName(const tMLItem& item, bool replaced);
    // Sends `length` bytes as request-10 packets from `offset` on; answers the
    // bytes sent.
    virtual int32_t SendBufferToServer(const uint8_t* data, int32_t length, int32_t offset, int fieldID, int32_t index,
                                       bool translate);
    // Sends one field value (request 9, and request 10 for long values). 0 or
    // an error.
    virtual int SendFieldDataToServer(int fieldID, int32_t index, const void* value, int32_t length, int type);
    virtual void Select();
    // Writes pending changes to the server (kind as the caller gives it).
    virtual void FlushToServer(int kind);
    virtual void OpenedBy(int16_t containerID, int16_t index);
    virtual void DriveUpload();
    virtual void AbortXfr();
    virtual bool IsUploader();
    virtual int32_t Translate(const void* src, int32_t srcLen, uint16_t fromCharset, void* dst, int32_t* dstLen,
                              uint16_t toCharset);

    // ---- Closing and deletion ----
    // Closes the object on the server (request 12) when it is open there:
    // once per open, only for ids 1..65435, only while logged in.
    virtual void CloseObjectOnServer();
    int SendObjCloseRequest();
    // Marks the object for deletion by the connection's idle pass.
    void SafeDisposeMe();
    // The same, no earlier than `seconds` from now.
    void TimedDisposeMe(int32_t seconds);
    void TurnOffTimedDisposeMe();
    virtual bool DeleteMeInIdle();
    // Clears the holder's slot when it names this object, closes and deletes.
    void DeleteMe(CQVServObject** holderSlot);
    void Reset();

    // ---- Requests ----
    int SendObjCreate(int objType, int16_t parentID, int16_t subID, ConstStringPtr name, int16_t form,
                      const int16_t* point, const uint8_t* windowInfo, int16_t windowFlag1, int16_t windowFlag2);
    int SendObjReply(int16_t containerID, int16_t index, int16_t flag);
    int SendObjFwd(int16_t containerID, int16_t index);
    int AbortFilling();
    int ResumeFilling(int16_t a, int32_t b, int16_t c, int32_t d);

    // ---- The field-record stream ----
    // Starts a packet of the stream.
    void NextPacket(int32_t index, const uint8_t* data, int32_t length, bool last);
    // Takes the next complete record of the stream: 1 with its id, index,
    // bytes (type word first) and length, and whether it ends the data; 0 when
    // the packet is used up (a split record waits for the next) or the stream
    // stopped.
    int CopyRec(int16_t* fieldID, int32_t* index, const uint8_t** data, int32_t* length, int* last);
    // Bytes of a split record still waiting for their packet.
    int32_t PendingRecordBytes() const;
    // Converts one received value and hands it on.
    void UnPackFieldData(const uint8_t* buffer, int fieldID, int32_t index, int32_t length, int last, bool isList);

    // A 1-, 2- or 4-byte signed value as a 32-bit one; 0 for another size.
    static int32_t FormLong(const void* data, int32_t size);

    // ---- The name list: names, attachments, history and users ----
    CMessageListData* GetNameList() const { return fNameList.get(); }
    int32_t GetNameCount(tNameGroup group) const { return fNameCounts[group]; }
    void ClearNames();
    // Stores a name row: kinds 33 and 56 replace the row with the same unique
    // id, kind 55 of an object of type 9 and kind 11 the row of the item's own
    // index; otherwise the item goes to `row`.
    void InsertName(const tMLItem& item, int32_t row, int kind);
    const uint8_t* GetHeaderInfo() const { return fHeaderInfo; }

    // ---- Values ----
    int16_t GetObjID() const { return fObjID; }
    void SetObjID(int16_t id) { fObjID = id; }
    int16_t GetObjType() const { return fObjType; }
    uint32_t GetObjFlags() const { return fObjFlags; }
    uint16_t GetServerCharset() const { return fServerCharset; }
    void SetServerCharset(uint16_t c) { fServerCharset = c; }
    uint16_t GetLocalCharset() const { return fLocalCharset; }
    uint32_t GetUserData() const { return fUserData; }
    void SetUserData(uint32_t v) { fUserData = v; }
    void SetCloseOptions(uint32_t v) { fCloseOptions = v; }
    uint32_t GetCloseOptions() const { return fCloseOptions; }
    int32_t GetOpenCount() const { return fOpenCount; }
    // Deleted by the connection once the server confirms its close.
    void SetDeleteWhenClosed(bool on) { fDeleteWhenClosed = on ? 1 : 0; }
    bool GetIdleDelete() const { return fIdleDelete != 0; }
    uint32_t GetDeleteTime() const { return fDeleteTime; }
    CQVServObject* GetChild() const { return fChild; }
    // Makes `child` this object's dependent: deleted when this one closes.
    void SetChild(CQVServObject* child);

protected:
    // The most bytes one request 10 carries over the connection's link; 0
    // without a link.
    int32_t DataPacketSize() const;
    // Sends one request 10 with `chunk` bytes of data at `offset` (translated
    // to the server charset when asked); *sent is the bytes that went. The
    // connection's send result.
    int SendDataPacket(const uint8_t* data, int32_t chunk, int32_t offset, int fieldID, int32_t index,
                       bool translate, int32_t* sent);
    // Lets the program run between packets (the endpoint's wait procedure).
    void YieldBetweenPackets();

    tMLItem fOwnItem;
    int16_t fObjID = -1;
    int16_t fObjType = -1;
    uint32_t fObjFlags = 0;
    uint32_t fUserData = 0;
    uint16_t fServerCharset = 0;
    uint16_t fLocalCharset = 0;

private:
    friend class CQVConnObject;

    // Ends the stream after a failure; the rest of the data is dropped.
    void StopStream();
    // Name rows of object data (header info, fat names, single names,
    // directory names, users).
    void TakeNames(tReplyData* reply, int16_t type, int16_t index, int32_t length);
    void TakeValidatedName(tReplyData* reply);
    bool MakeNameList(int32_t room);
    uint16_t NameCharset() const;

    CQVServObject* fNextObj = nullptr;  // older
    CQVServObject* fPrevObj = nullptr;  // newer
    CQVServObject* fChild = nullptr;
    CQVServObject* fHolder = nullptr;
    uint32_t fCloseOptions = 0;
    int32_t fOpenCount = 0;
    int32_t fDeleteWhenClosed = 0;
    int32_t fIdleDelete = 0;
    uint32_t fDeleteTime = 0;
    int16_t fClosingID = -1;
    uint8_t fHeaderInfo[40] = {};
    std::unique_ptr<CMessageListData> fNameList;
    int32_t fNameCounts[kNameGroups] = {};
    int32_t fNameTranslate = 1;

    // Copy-record state.
    const uint8_t* fPkt = nullptr;
    int32_t fPktLeft = 0;
    bool fLastPacket = false;
    bool fStreamOpen = false;   // a stream is under way (its last packet not yet seen)
    bool fStreamStopped = false;
    uint8_t fHeader[12] = {};
    int32_t fHeaderGot = 0;
    int32_t fFieldIndex = 0;
    int16_t fRecID = 0;
    int32_t fRecIndex = 0;
    int32_t fRecLength = 0;
    int32_t fRecGot = 0;
    std::vector<uint8_t> fRecord;
    int16_t fResizeError = 0;
};
