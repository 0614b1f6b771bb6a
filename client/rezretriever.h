// Fetching one resource the program lacks from the server's resource file:
// a form template, a picture, a colour icon or a sound. The retriever asks
// for it (request 68), collects the data the server sends in chunks, stores
// the resource in the connection's settings document so that it is found
// locally from then on, and tells whoever waits for it. A form or picture the
// server does not have under the type asked for is asked for again under the
// next type that can hold it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/servobject.h"
#include "foundation/tqtypes.h"

class CQVClientConnObj;
class CView;

inline constexpr int kReqGetResource = 68;
// The server's resource file of the program's own language.
inline constexpr char kServerResourceFile[] = "English Resources";
inline constexpr int16_t kServerResourceFileList = 128;
inline constexpr int kServerResourceFileMax = 31;

// Object data of a fetch: the file information with the total size, the
// data in chunks, the end.
enum : int16_t { kRezDataInfo = 43, kRezDataSkip = 44, kRezDataChunk = 12, kRezDataEnd = 24 };
// In the file-information record (from the reply's start): the resource type
// and the lengths of the two forks.
inline constexpr int kRezInfoType = 94;
inline constexpr int kRezInfoDataLength = 136;
inline constexpr int kRezInfoResourceLength = 140;
// A 'PICT' file starts with a header that the resource does not keep.
inline constexpr int32_t kPictFileHeader = 512;

class CQVRezRetriever : public CQVServObject {
public:
    explicit CQVRezRetriever(CQVClientConnObj* conn);
    ~CQVRezRetriever() override;

    // Send the fetch request; 0 or the error of sending (the retriever is
    // then left to the caller).
    virtual int GetResourceByID(int16_t id, TQOSType type, int16_t subID);
    virtual int GetResourceByName(ConstStringPtr name, TQOSType type);
    // The end of the fetch: 0 when the resource was stored, else the error.
    virtual void Completed(int error);

    void HandleObjData(tReplyData* reply) override;
    // A refused fetch tries the next type that can hold the resource; at the
    // end of those, the waiting party hears the error.
    void RequestFail(int code, tReplyData* reply) override;

    // The window whose fill indicator shows the progress (may be none).
    void SetInterestedWind(CView* window);
    // Whether the resource goes into the settings document (else into the
    // connection's memory).
    void SetStoreInSettings(bool on) { fStoreInSettings = on; }

    TQOSType GetRezType() const { return fType; }
    int16_t GetRezID() const { return fID; }
    int32_t Received() const { return fReceived; }
    int32_t Total() const { return fTotal; }

protected:
    // The type to ask for when `failed` was refused; 0 for none.
    virtual TQOSType FallbackType(TQOSType failed) const;
    // Bytes of a chunk to drop before keeping the rest (a file header).
    virtual int32_t BytesToSkip(const uint8_t* data, int32_t length);
    // Record type 43: the total size, and the type when not yet known.
    virtual void TakeInfo(const uint8_t* reply);
    // Sends the request for the current type, id, name and file name; the
    // kind word (1000) and whether the type item goes with it.
    int SendFetch(int16_t kind, bool withFormat, bool withType);
    // Stores the collected bytes: into the settings document when it can be
    // written, else the connection's memory, else the local preferences'
    // file. 0 or an error.
    int MergeIntoSettingsFile();
    void Finish(int error);

    CQVClientConnObj* fClientConn;
    TQOSType fType = 0;
    int16_t fID = 0;
    int16_t fSubID = 0;
    bool fByName = false;
    unsigned char fName[256] = {};
    unsigned char fFileName[32] = {};
    std::vector<uint8_t> fData;
    bool fStoreInSettings = true;
    CView* fWindow = nullptr;
    int32_t fReceived = 0;
    int32_t fTotal = 0;
    bool fDone = false;
};

// Called with the error (0 on success) and the type of the fetch's end.
using tRetrieverDone = std::function<void(int error, TQOSType type)>;

// A form template a form document waits for; the document hears the end
// (when it is still open).
class CQVFormRetriever : public CQVRezRetriever {
public:
    CQVFormRetriever(CQVClientConnObj* conn, tRetrieverDone done);
    void Completed(int error) override;

private:
    tRetrieverDone fNotify;
};

// A sound named by a server object: played once it arrived.
class CQVSoundRetriever : public CQVRezRetriever {
public:
    using CQVRezRetriever::CQVRezRetriever;
    void Completed(int error) override;
};

// A picture or colour icon for a form box or a list row; the waiting party
// redraws on success.
class CQVPictAndIconRetriever : public CQVRezRetriever {
public:
    CQVPictAndIconRetriever(CQVClientConnObj* conn, tRetrieverDone done);
    // A retriever for the connection's icon queue: it asks for icon `id`
    // when its turn comes.
    CQVPictAndIconRetriever(CQVClientConnObj* conn, int16_t iconID, tRetrieverDone done);
    ~CQVPictAndIconRetriever() override;
    // Asks for colour icon `id` (sub id -id).
    int GetIcon(int16_t id);
    void Completed(int error) override;
    int16_t IconID() const { return fIconID; }
    bool Queued() const { return fQueued; }
    void SetQueued(bool on) { fQueued = on; }

private:
    tRetrieverDone fNotify;
    int16_t fIconID = 0;
    bool fQueued = false;
};

// A background picture asked for by its file name: the type comes from the
// server's file information or the name's extension; a 'PICT' file's header
// is not kept. A picture the server has no file of is asked for as a
// resource of the same name, type after type.
class CQVImageRetriever : public CQVRezRetriever {
public:
    CQVImageRetriever(CQVClientConnObj* conn, tRetrieverDone done);
    int GetImageByName(ConstStringPtr name);
    // The form whose kind word is `kind` (no format item).
    int GetImageByName(ConstStringPtr name, int16_t kind);
    void Completed(int error) override;
    void RequestFail(int code, tReplyData* reply) override;

protected:
    TQOSType FallbackType(TQOSType failed) const override;
    int32_t BytesToSkip(const uint8_t* data, int32_t length) override;
    void TakeInfo(const uint8_t* reply) override;

private:
    // The picture file of that name (the fetch's kind word, and whether the
    // format item goes with it).
    int AskForFile(ConstStringPtr name, int16_t kind, bool withFormat);

    tRetrieverDone fNotify;
    bool fAskingFile = false;
    int32_t fHeaderSeen = 0;
};

// A sound a server object names: played when the resource chain of the
// object's connection has it, else fetched from servers that keep sounds
// (and played once it arrived).
void PlayOrFetchSound(CQVConnObject* conn, int16_t id);

// A colour icon a list row lacks: queued on the connection unless the server
// keeps no resources or the icon was asked for already (false then). `done`
// hears the end (error 0 when the icon is now in the settings document).
bool FetchServerIcon(CQVConnObject* conn, int16_t id, tRetrieverDone done);
// A picture ('PICT') or colour icon a form box lacks, fetched at once; false
// when nothing was asked (an old server, another type, an icon asked for
// already, or the request could not be sent).
bool FetchBoxResource(CQVConnObject* conn, TQOSType type, int16_t id, tRetrieverDone done);

// The picture type a file name's extension names; 0 when none.
TQOSType ImageTypeOfName(ConstStringPtr name);
