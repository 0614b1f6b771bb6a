/*
 * Asks the server for a single resource, gathers its chunks in memory and stores the result where
 * later lookups find it. A Get call sets what to look for and goes through SendFetch; the replies
 * then reach HandleObjData, whose end record leads to MergeIntoSettingsFile and Finish. A refusal
 * reaches RequestFail, which may send the request again under another type before it gives up.
 * Subclasses bend these steps through FallbackType, BytesToSkip, TakeInfo and Completed. After a
 * successful send the retriever disposes of itself at the end; after a failed one the caller still
 * owns it.
 */
#include "client/rezretriever.h"

#include <cctype>
#include <cstdint>
#include <new>
#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/memrez.h"
#include "client/oopack.h"
#include "client/settingsfile.h"
#include "foundation/arrays.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "framework/windows/view.h"

namespace {

// Items of the fetch request.
constexpr int kItemKind = 1000;
constexpr int kItemFormat = 1001;
constexpr int kItemFile = 1003;
constexpr int kItemType = 1004;
constexpr int kItemID = 1005;
constexpr int kItemName = 1006;
constexpr int kItemSubID = 1007;
constexpr int kItemFlags = 1010;
constexpr int16_t kKindResource = 1;
constexpr int16_t kFormatResource = 14;
constexpr uint8_t kFetchFlags[2] = {4, 0};

// Progress goes to the window in units of 128 bytes because the fill indicator takes 16-bit
// values: 32767 units cover almost 4 MB, where plain byte counts would stop at 32 KB.
constexpr int kProgressUnit = 128;
// Servers after this version keep forms, pictures and sounds for the clients.
constexpr int kServerKeepsResources = 5300;
constexpr uint16_t kChunkLengthMask = 0x7FFF;

constexpr TQOSType kForm = FourCC('Q', 'V', 'f', 't');
constexpr TQOSType kUserForm = FourCC('Q', 'V', 'u', 'f');
constexpr TQOSType kStationery = FourCC('Q', 'V', 'f', 's');
constexpr TQOSType kPict = FourCC('P', 'I', 'C', 'T');
constexpr TQOSType kPng = FourCC('P', 'N', 'G', 'f');
constexpr TQOSType kJpeg = FourCC('J', 'P', 'E', 'G');
constexpr TQOSType kGif = FourCC('G', 'I', 'F', 'f');
constexpr TQOSType kBmp = FourCC('B', 'M', 'P', ' ');
constexpr TQOSType kColourIcon = FourCC('c', 'i', 'c', 'n');
constexpr TQOSType kSound = FourCC('s', 'n', 'd', ' ');

// Copies a Pascal string cut to `max` characters; a null source gives an empty string. `dst` needs
// max + 1 bytes, as with the 32-byte fFileName and a limit of 31.
void CopyP(unsigned char* dst, ConstStringPtr src, size_t max) {
    const size_t n = src ? std::min<size_t>(src[0], max) : 0;
    dst[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(dst + 1, src + 1, n);
}

// A resource fetched by name keeps the id of one of that name already in the
// file (it is replaced), else takes the first free id from 1000 on.
int16_t IDForName(CResFile* file, TQOSType type, ConstStringPtr name) {
    int16_t id = 0;
    if (name[0] && file->GetRezID(type, name, &id) == 0) return id;
    constexpr int16_t kFirstNamedID = 1000;
    // A negative size means that the id is free. Stopping at INT16_MAX keeps the 16-bit counter
    // from overflowing.
    for (id = kFirstNamedID; id < INT16_MAX && file->GetResourceSize(type, id) >= 0; ++id) {
    }
    return id;
}

}  // namespace

// Only what follows the last dot counts, in any letter case: "a.b.GIF" gives 'GIFf'. Without a
// dot, or with an extension not listed here, the answer is 0.
TQOSType ImageTypeOfName(ConstStringPtr name) {
    if (!name) return 0;
    const std::string text(reinterpret_cast<const char*>(name + 1), name[0]);
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) return 0;
    std::string ext = text.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "jpg") return kJpeg;
    if (ext == "gif") return kGif;
    if (ext == "bmp") return kBmp;
    if (ext == "pic" || ext == "pct") return kPict;
    if (ext == "png") return kPng;
    return 0;
}

// ---------------------------------------------------------------------------
// The retriever.

CQVRezRetriever::CQVRezRetriever(CQVClientConnObj* conn) : CQVServObject(conn), fClientConn(conn) {
    const uint16_t charset = conn ? static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes +
                                                                     kLoginReplyCharset))
                                  : 0;
    // The file name is looked up in the character set of the login reply, or the default set when
    // that is 0. If the list has no such entry or an empty one, the built-in name is used, so
    // fFileName is filled in either way.
    if (!TQGetIndString(fFileName, kServerResourceFileList, 1, kServerResourceFileMax,
                        charset ? charset : static_cast<uint16_t>(kDefaultServerCharset)) ||
        fFileName[0] == 0)
        CtoPstrncpy(fFileName, kServerResourceFile, kServerResourceFileMax);
}

CQVRezRetriever::~CQVRezRetriever() {
    SetInterestedWind(nullptr);
}

// The old window's indicator is cleared and disabled before the new one is set up, and a window
// that joins halfway shows the progress so far at once. The pointer is used again on the next
// change and in the destructor, so a window that closes earlier must first be detached by passing
// null.
void CQVRezRetriever::SetInterestedWind(CView* window) {
    if (fWindow) {
        fWindow->SetFillIndicator(0, 0);
        fWindow->SetFillEnable(0);
    }
    fWindow = window;
    if (fWindow) {
        fWindow->SetFillEnable(1);
        fWindow->SetFillIndicator(static_cast<int16_t>(fReceived / kProgressUnit),
                                  static_cast<int16_t>(fTotal / kProgressUnit));
    }
}

int CQVRezRetriever::GetResourceByID(int16_t id, TQOSType type, int16_t subID) {
    fByName = false;
    fID = id;
    fType = type;
    fSubID = subID;
    return SendFetch(kKindResource, true, true);
}

// No id is known yet; MergeIntoSettingsFile picks one when the data are complete and leaves it in
// fID.
int CQVRezRetriever::GetResourceByName(ConstStringPtr name, TQOSType type) {
    fByName = true;
    fType = type;
    CopyP(fName, name, 255);
    return SendFetch(kKindResource, true, true);
}

// The request carries either the name or the id, never both, and a sub id only when it is not 0.
// The packing steps are chained on `e`, so the first failure skips the rest.
int CQVRezRetriever::SendFetch(int16_t kind, bool withFormat, bool withType) {
    tReqData record{};
    // The items start after a four-byte head, which is filled in last, when their packed length is
    // known.
    uint8_t* items = record.bytes + 4;
    int used = 0;
    int e = PackOOQShort(items, &used, kItemKind, kind);
    if (!e && withFormat) e = PackOOQShort(items, &used, kItemFormat, kFormatResource);
    if (!e) e = PackOOQPString(items, &used, kItemFile, fFileName);
    if (!e && withType) e = PackOOQLong(items, &used, kItemType, static_cast<int32_t>(fType));
    if (!e && fByName) e = PackOOQPString(items, &used, kItemName, fName);
    if (!e && !fByName) e = PackOOQShort(items, &used, kItemID, fID);
    if (!e && !fByName && fSubID != 0) e = PackOOQShort(items, &used, kItemSubID, fSubID);
    if (!e) e = PackOOQBinary(items, &used, kItemFlags, kFetchFlags, sizeof kFetchFlags);
    // A request that cannot be packed is not sent.
    if (e) return kTQErrOutOfMemory;
    HostPut16(record.bytes, static_cast<int16_t>(used));
    HostPut16(record.bytes + 2, 1);
    // RequestFail and the image retriever send again with the same object, so nothing collected
    // for an earlier attempt may remain.
    fData.clear();
    fReceived = 0;
    fTotal = 0;
    return SendRequest(kReqGetResource, &record, kReqObjOpen, kReplyObjOpenRefused);
}

// The total is the sum of both fork lengths, as the chunks are counted without regard to the fork
// they belong to.
void CQVRezRetriever::TakeInfo(const uint8_t* reply) {
    fTotal = static_cast<int32_t>(HostGet32(reply + kRezInfoDataLength) + HostGet32(reply + kRezInfoResourceLength));
}

int32_t CQVRezRetriever::BytesToSkip(const uint8_t*, int32_t) { return 0; }

void CQVRezRetriever::HandleObjData(tReplyData* reply) {
    if (fDone) return;
    const uint8_t* r = reply->bytes;
    const int16_t type = HostGet16(r + kObjDataType);
    switch (type) {
        case kRezDataInfo:
            TakeInfo(r);
            break;
        case kRezDataSkip:
            break;
        case kRezDataChunk: {
            constexpr int32_t kRoom = static_cast<int32_t>(sizeof reply->bytes) - kObjDataBytes;
            const auto word = static_cast<uint16_t>(HostGet16(r + kObjDataLength));
            // The top bit of the length word is not part of the length: 0x8064 stands for 100
            // bytes. The limit kRoom keeps a larger length from reading past the end of the reply
            // buffer.
            int32_t length = std::min<int32_t>(word & kChunkLengthMask, kRoom);
            const uint8_t* data = r + kObjDataBytes;
            const int32_t skip = BytesToSkip(data, length);
            // Skipped bytes count as received too, since the total from the file information
            // includes them; otherwise the indicator would stop short of full.
            fReceived += length;
            data += skip;
            length -= skip;
            try {
                fData.insert(fData.end(), data, data + length);
            } catch (const std::bad_alloc&) {
                Finish(kTQErrOutOfMemory);
                return;
            }
            if (fWindow)
                fWindow->SetFillIndicator(static_cast<int16_t>(fReceived / kProgressUnit),
                                          static_cast<int16_t>(fTotal / kProgressUnit));
            break;
        }
        case kRezDataEnd:
            // The resource is stored before Finish runs, so whoever Completed tells can already
            // load it.
            Finish(MergeIntoSettingsFile());
            break;
        default:
            TQprintf("CQVRezRetriever::HandleObjData ObjDataType %ld\n", static_cast<long>(type));
            break;
    }
}

void CQVRezRetriever::Finish(int error) {
    if (fDone) return;
    // Set before Completed runs, so that a callback leading back here cannot end the fetch twice.
    fDone = true;
    Completed(error);
    SafeDisposeMe();
}

// Forms are tried as 'QVft', then 'QVuf', then 'QVfs'. Other types have no successor here and fail
// at the first refusal.
TQOSType CQVRezRetriever::FallbackType(TQOSType failed) const {
    if (failed == kForm) return kUserForm;
    if (failed == kUserForm) return kStationery;
    return 0;
}

void CQVRezRetriever::RequestFail(int code, tReplyData* reply) {
    if (!fDone) {
        if (const TQOSType next = FallbackType(fType)) {
            // The new type stays in fType, so that the resource is stored, and Completed reports
            // it, under the type that was last asked for.
            fType = next;
            // Once sent again, the new request's reply decides.
            if (SendFetch(kKindResource, true, true) == 0) return;
        }
        // The error for the waiting party is the first two bytes of the refusal's reply, also when
        // sending the next request failed.
        int16_t error;
        std::memcpy(&error, reply->bytes, 2);
        fDone = true;
        Completed(error);
    }
    CQVServObject::RequestFail(code, reply);
}

// Ownership of the handle `h` goes over with a successful AddResource; where a settings or
// preferences file refuses it, it is disposed of here. With type 0 there is nothing to store the
// data under, so that is answered as not found.
int CQVRezRetriever::MergeIntoSettingsFile() {
    if (fType == 0) return kResErrNotFound;
    TQHandle h = 0;
    if (TQPtrToHandle(fData.data(), &h, static_cast<uint32_t>(fData.size())) != 0 || !h) return kTQErrOutOfMemory;
    unsigned char name[256] = {};
    if (fByName) CopyP(name, fName, 255);
    CSettingsFile* doc = fClientConn ? fClientConn->GetSettingsDoc() : nullptr;
    int e = 0;
    if (doc) {
        // A document that cannot be written stays as it was; this and later
        // resources of the retriever go to the connection's memory.
        if (fStoreInSettings && doc->IByFile(nullptr, 0) != 0) {
            // After the failed attempt to open it for writing, the document is opened read-only
            // again, so that lookups keep working.
            doc->IByFile(nullptr, 1);
            fStoreInSettings = false;
        }
        if (fStoreInSettings) {
            if (fByName) fID = IDForName(doc, fType, name);
            // An existing resource of this type and id is removed first, which makes the new one
            // replace it.
            if (doc->GetResourceSize(fType, fID) >= 0) doc->RemoveResource(fType, fID);
            e = doc->AddResource(h, fType, fID, name);
            if (e) TQDispose(&h);
            if (!e) e = doc->Commit();
            // The document goes back to read-only whether or not the storing worked; an error from
            // adding or committing takes precedence over one from reopening.
            const int reopen = doc->IByFile(nullptr, 1);
            if (!e) e = reopen;
        } else {
            CMemRez* memory = fClientConn->GetMemRez();
            if (fByName) fID = IDForName(memory, fType, name);
            e = memory->AddResource(h, fType, fID, name);
        }
    } else if (CResFile* prefsFile = GetPrefsResFile()) {
        if (fByName) fID = IDForName(prefsFile, fType, name);
        if (prefsFile->GetResourceSize(fType, fID) >= 0) prefsFile->RemoveResource(fType, fID);
        e = prefsFile->AddResource(h, fType, fID, name);
        if (e) TQDispose(&h);
        if (!e) e = prefsFile->Commit();
    } else {
        TQDispose(&h);
        e = kResErrNotFound;
    }
    return e;
}

void CQVRezRetriever::Completed(int) {}

// ---------------------------------------------------------------------------
// The kinds of retriever.

CQVFormRetriever::CQVFormRetriever(CQVClientConnObj* conn, tRetrieverDone done)
    : CQVRezRetriever(conn), fNotify(std::move(done)) {}

// The type passed on may differ from the one asked for, for example 'QVuf' after 'QVft' was
// refused.
void CQVFormRetriever::Completed(int error) {
    if (fNotify) fNotify(error, fType);
}

void PlayOrFetchSound(CQVConnObject* conn, int16_t id) {
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    if (!client) return;
    if (client->ResourceSize(kSound, id) >= 0) {
        client->PlaySound(id);
        return;
    }
    if (client->GetServerVersion() <= kServerKeepsResources) return;
    auto* fetch = new CQVSoundRetriever(client);
    // If the request did not go out, no reply will ever end this retriever, so it is deleted here.
    if (fetch->GetResourceByID(id, kSound, 0) != 0) delete fetch;
}

void CQVSoundRetriever::Completed(int error) {
    if (error) return;
    if (fClientConn) fClientConn->PlaySound(fID);
}

CQVPictAndIconRetriever::CQVPictAndIconRetriever(CQVClientConnObj* conn, tRetrieverDone done)
    : CQVRezRetriever(conn), fNotify(std::move(done)) {}

CQVPictAndIconRetriever::CQVPictAndIconRetriever(CQVClientConnObj* conn, int16_t iconID, tRetrieverDone done)
    : CQVRezRetriever(conn), fNotify(std::move(done)), fIconID(iconID) {}

// The connection may be gone before the retriever, so its pointer is checked for validity before
// it is used.
CQVPictAndIconRetriever::~CQVPictAndIconRetriever() {
    // One that goes before its end must not hold up the icons behind it.
    if (fQueued && fClientConn && CQVConnObject::IsValidConObj(fClientConn)) fClientConn->DequeueIconRetriever(this);
}

// Icon 128 is asked for with sub id -128. For icon 0 the sub id is 0 as well, and SendFetch leaves
// it out.
int CQVPictAndIconRetriever::GetIcon(int16_t id) {
    return GetResourceByID(id, kColourIcon, static_cast<int16_t>(-id));
}

void CQVPictAndIconRetriever::Completed(int error) {
    // The queue lets go of this retriever before the waiting party is told, so the callback finds
    // it already dequeued.
    if (fQueued && fClientConn) fClientConn->DequeueIconRetriever(this);
    if (fNotify) fNotify(error, fType);
}

bool FetchServerIcon(CQVConnObject* conn, int16_t id, tRetrieverDone done) {
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    // The icon check comes last, so it is made only for a connection whose server can deliver.
    // True means queued, not arrived; the result comes through `done`.
    if (!client || client->GetServerVersion() <= kServerKeepsResources || !client->OKtoGetServerIcon(id)) return false;
    client->QueueIconRetriever(new CQVPictAndIconRetriever(client, id, std::move(done)));
    return true;
}

bool FetchBoxResource(CQVConnObject* conn, TQOSType type, int16_t id, tRetrieverDone done) {
    auto* client = dynamic_cast<CQVClientConnObj*>(conn);
    if (!client || client->GetServerVersion() <= kServerKeepsResources) return false;
    // Only icons pass through OKtoGetServerIcon; a picture is asked for on each call.
    if (type != kPict && !(type == kColourIcon && client->OKtoGetServerIcon(id))) return false;
    auto* fetch = new CQVPictAndIconRetriever(client, std::move(done));
    const int e = type == kColourIcon ? fetch->GetIcon(id) : fetch->GetResourceByID(id, kPict, 0);
    if (e) {
        delete fetch;
        return false;
    }
    return true;
}

CQVImageRetriever::CQVImageRetriever(CQVClientConnObj* conn, tRetrieverDone done)
    : CQVRezRetriever(conn), fNotify(std::move(done)) {}

int CQVImageRetriever::GetImageByName(ConstStringPtr name) { return AskForFile(name, kKindResource, true); }

int CQVImageRetriever::GetImageByName(ConstStringPtr name, int16_t kind) { return AskForFile(name, kind, false); }

// The name serves twice, as the resource name and as the file to open, there cut to 31 characters.
// The type is left at 0 and not sent, because it is learned from the reply.
int CQVImageRetriever::AskForFile(ConstStringPtr name, int16_t kind, bool withFormat) {
    fAskingFile = true;
    fByName = true;
    fType = 0;
    fHeaderSeen = 0;
    CopyP(fName, name, 255);
    CopyP(fFileName, name, kServerResourceFileMax);
    return SendFetch(kind, withFormat, false);
}

void CQVImageRetriever::TakeInfo(const uint8_t* reply) {
    CQVRezRetriever::TakeInfo(reply);
    // A type already set is kept, so a repeated request for a certain type is not relabelled by
    // the file information.
    if (fType == 0) fType = static_cast<TQOSType>(HostGet32(reply + kRezInfoType));
    if (fType == 0) fType = ImageTypeOfName(fName);
}

int32_t CQVImageRetriever::BytesToSkip(const uint8_t*, int32_t length) {
    if (!fAskingFile) return 0;
    // The type is known once the first data come: from the file information
    // or else from the name.
    if (fType == 0) fType = ImageTypeOfName(fName);
    if (fType != kPict || fHeaderSeen >= kPictFileHeader) return 0;
    // The header may be spread over several chunks. With chunks of 200 bytes the first two are
    // dropped whole, and the third loses 112 and keeps 88.
    const int32_t skip = std::min(length, kPictFileHeader - fHeaderSeen);
    fHeaderSeen += skip;
    return skip;
}

// A refused 'PICT' is followed by 'PNGf', 'GIFf' and 'BMP '; a refused 'JPEG' joins that row at
// 'GIFf'.
TQOSType CQVImageRetriever::FallbackType(TQOSType failed) const {
    if (failed == kPict) return kPng;
    if (failed == kPng || failed == kJpeg) return kGif;
    if (failed == kGif) return kBmp;
    return 0;
}

void CQVImageRetriever::RequestFail(int code, tReplyData* reply) {
    if (fAskingFile && !fDone) {
        // No such file: the same name as a picture resource of the program's
        // own resource file on the server.
        fAskingFile = false;
        CtoPstrncpy(fFileName, kServerResourceFile, kServerResourceFileMax);
        fType = kPict;
        if (SendFetch(kKindResource, true, true) == 0) return;
    }
    CQVRezRetriever::RequestFail(code, reply);
}

void CQVImageRetriever::Completed(int error) {
    if (fNotify) fNotify(error, fType);
}
