/*
 * Answers a receiver's requests for dragged or copied server rows, one format at a time. GetData
 * checks the index, lets Offers decide whether the row has that format, then builds the data into
 * the caller's handle. The two file formats are linked: for a row that is not file-like,
 * FileDescriptor leaves a shortcut handle and an icon number in the entry, and FileContents later
 * finds them and writes a shortcut instead of starting a download. So the descriptor has to be
 * asked for before the contents. Pipes and downloads are reached through TransferHooks.
 */
#include "client/objparcel.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/qvurl.h"
#include "client/transferhooks.h"
#include "client/urlrequests.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/exchange/urlfile.h"

namespace {

constexpr int kObjDocument = 22;
constexpr int kObjFile = 6;
constexpr int kObjText = 5;
constexpr uint16_t kStatusURLItem = 0x0200;
constexpr int kFileNameMax = 63;
// Four less than kFileNameMax, so that a shortcut's name still ends at 63 bytes once ".URL" is
// added.
constexpr int kShortcutNameMax = 59;
constexpr int16_t kUntitledList = 141;
constexpr int16_t kUntitledItem = 7;

bool IsFileLike(int type) { return type == kObjDocument || type == kObjFile || type == kObjText; }

bool SourceIsDir(const tQVPrclData& entry) {
    return entry.fSourceObj && CQVObject::IsDir(entry.fSourceObj->GetObjType());
}

// The data must not lie inside the handle itself, because the handle is resized before the copy.
// Zero length leaves an empty handle and counts as success without a lock.
int PutBytes(TQHandle handle, const void* data, uint32_t length) {
    if (TQSetHandleSize(handle, length) != 0) return kParcelNoMemory;
    if (length == 0) return 0;
    uint8_t state = 0;
    void* p = TQLock(handle, &state);
    if (!p) return kParcelNoMemory;
    std::memcpy(p, data, length);
    TQUnLock(handle, state);
    return 0;
}

// Copies by the handle's size, so a zero byte inside the text does not end it. A lock that fails
// gives an empty string.
std::string HandleText(TQHandle handle) {
    const uint32_t size = TQGetHandleSize(handle);
    uint8_t state = 0;
    const auto* p = static_cast<const char*>(TQLock(handle, &state));
    std::string text(p ? p : "", p ? size : 0);
    if (p) TQUnLock(handle, state);
    return text;
}

int32_t PipeCount() {
    auto count = TransferHooks().filePipeCount;
    return count ? count() : 0;
}

// The shortcut icon a row's type asks for.
int16_t ShortcutIcon(int type) {
    switch (type) {
        case 1: return 8;
        case 2:
        case 10: return 26093;
        case 3:
        case 4: return 23032;
        case 24: return 23009;
        default: return 17044;
    }
}

}  // namespace

// Works byte by byte, so a character of two UTF-8 bytes becomes two escapes: C3 A9 turns into
// %C3%A9. The percent sign passes unchanged, which keeps a URL that is already escaped from being
// escaped twice.
std::string ShortcutSafeURL(const std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte has to be unsigned: as a negative char, anything from 0x80 up would pass the test
    // below 0x20 and be dropped instead of escaped.
    for (unsigned char c : url) {
        if (c < 0x20 || c == 0x7F) continue;
        if (c >= 0x80 || c == ' ' || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
            c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

QVObjParcel::QVObjParcel(CQVConnObject* conn) : fConn(conn) {}

QVObjParcel::~QVObjParcel() {
    for (tQVPrclData& e : fEntries) TQDispose(&e.fShortcut);
}

// The pushed copy carries the caller's shortcut handle until it is zeroed below. Without that, the
// destructor would dispose a handle this parcel does not own.
int QVObjParcel::AddQVObject(const tQVPrclData& entry) {
    try {
        fEntries.push_back(entry);
    } catch (const std::bad_alloc&) {
        fFailed = true;
        return kParcelNoMemory;
    }
    // The copy makes its own shortcut text when asked.
    fEntries.back().fShortcut = 0;
    return 0;
}

// The pointer reaches into the vector, so a later AddQVObject may leave it dangling.
const tQVPrclData* QVObjParcel::Entry(int32_t item) const {
    if (item < 0 || static_cast<size_t>(item) >= fEntries.size()) return nullptr;
    return &fEntries[static_cast<size_t>(item)];
}

int QVObjParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (fFailed || item < 0 || item >= GetItemCount()) return kParcelNoSuchKind;
    std::memset(info, 0, sizeof *info);
    const tQVPrclData& e = fEntries[static_cast<size_t>(item)];
    info->frame = RECT{e.fRect[0], e.fRect[1], e.fRect[2], e.fRect[3]};
    return 0;
}

// Decides by where the row came from and its type. The row's name can be had from any entry. The
// descriptor needs a moment when no pipe runs, and either a folder source or a row of type 6 or 5.
bool QVObjParcel::Offers(const tQVPrclData& entry, int32_t type) const {
    const int objType = entry.fEntry.objType;
    switch (type) {
        case dtQVObject:
        case dtURL:
        case dtFileContents:
            if (!SourceIsDir(entry)) return type == dtQVObject;
            // Withholds the shortcut text from file-like rows. A row of type 6 from a folder
            // offers dtQVObject and dtURL but not dtFileContents, while a row of type 1 offers the
            // three of them.
            return !IsFileLike(objType) || type == dtQVObject || type == dtURL;
        case dtText:
        case dtURLName:
            return true;
        case dtGenericFileInfo:
            return PipeCount() == 0 && (SourceIsDir(entry) || objType == kObjFile || objType == kObjText);
        case dtCreateCFile:
            return true;
        default:
            return false;
    }
}

// A null handle only asks whether the format is available, and nothing is built. With a real
// handle, dtCreateCFile goes on even while a pipe runs, since the receiver may have supplied a
// file of its own; FileContents then makes the pipe check itself.
int QVObjParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (fFailed || item < 0 || item >= GetItemCount()) return kParcelNoSuchKind;
    tQVPrclData& e = fEntries[static_cast<size_t>(item)];
    if (!Offers(e, type)) return kParcelNoSuchKind;
    if (!handle) {
        // The contents through a pipe can be had only while no pipe runs.
        return type == dtCreateCFile && PipeCount() > 0 ? kParcelNoSuchKind : 0;
    }
    switch (type) {
        case dtQVObject:
            return PutBytes(handle, &e, sizeof e);
        case dtURL:
            return CreateURLFromParcelData(e, handle, false);
        case dtFileContents:
            return CreateURLFromParcelData(e, handle, true);
        case dtText:
        case dtURLName: {
            ConstStringPtr name = e.GetObjName();
            // The first byte of the name is its length, so the text starts one further on. The
            // handle gets neither the length byte nor a terminator.
            return PutBytes(handle, name + 1, name[0]);
        }
        case dtGenericFileInfo:
            return FileDescriptor(e, handle);
        case dtCreateCFile:
            return FileContents(e, handle);
        default:
            return kParcelNoSuchKind;
    }
}

// Record layout: file type at 0, creator at 4, name length at 10, name from 11; the rest stays
// zero. The longest name, 63 bytes, ends at 74 of the 90.
int QVObjParcel::FileDescriptor(tQVPrclData& e, TQHandle handle) {
    uint8_t record[kParcelFileDescriptorSize] = {};
    const int objType = e.fEntry.objType;
    const bool fileLike = IsFileLike(objType);
    ConstStringPtr objName = e.GetObjName();
    std::string name(reinterpret_cast<const char*>(objName + 1), objName[0]);
    if (name.empty()) {
        unsigned char untitled[256] = {};
        if (TQGetIndString(untitled, kUntitledList, kUntitledItem) && untitled[0])
            name.assign(reinterpret_cast<const char*>(untitled + 1), untitled[0]);
        else
            name = "Untitled";
    }
    if (fileLike) {
        name.resize(std::min<size_t>(name.size(), kFileNameMax));
    } else {
        // The empty handle is the mark by which FileContents knows that a shortcut was announced.
        // Asking for the descriptor again reuses it.
        if (!e.fShortcut) e.fShortcut = TQNewHandle(0);
        if (!e.fShortcut) return kParcelNoMemory;
        e.fIconID = ShortcutIcon(objType);
        // Cut before the suffix goes on, so a long name keeps its extension: 80 characters become
        // 59, then 63 with ".URL".
        name.resize(std::min<size_t>(name.size(), kShortcutNameMax));
        name += ".URL";
    }
    const uint32_t fileType = fileLike ? kParcelFileTypeFile : kParcelFileTypeURL;
    // Four-character codes are written as their characters read in order.
    for (int i = 0; i < 4; ++i) {
        record[i] = static_cast<uint8_t>(fileType >> (24 - 8 * i));
        record[4 + i] = static_cast<uint8_t>(kParcelFileCreator >> (24 - 8 * i));
    }
    record[10] = static_cast<uint8_t>(name.size());
    std::memcpy(record + 11, name.data(), name.size());
    return PutBytes(handle, record, sizeof record);
}

// Two routes: if the handle names a file of the receiver, the contents go into that file;
// otherwise a pipe is made and its reference is put into the handle. The file is taken over here,
// so an early error has to dispose it before returning.
int QVObjParcel::FileContents(tQVPrclData& e, TQHandle handle) {
    const uint32_t ref = ParcelFileRefOf(handle);
    CFile* file = ref ? TakeParcelFile(ref) : nullptr;
    if (file) {
        if (e.fShortcut) {
            // A shortcut: its text goes into the receiver's file one timer
            // pass later.
            TQHandle text = e.fShortcut;
            // Cleared before the text is built, so the handle has one owner: the error path below
            // can dispose it without the destructor doing so again.
            e.fShortcut = 0;
            const int err = CreateURLFromParcelData(e, text, true);
            if (err) {
                TQDispose(&text);
                file->Dispose();
                return err;
            }
            new (std::nothrow) CAutoURLFile(text, file, e.fIconID);
            return 0;
        }
        auto download = TransferHooks().downloadIntoFile;
        if (!download) {
            file->Dispose();
            return kParcelNoSuchKind;
        }
        // A download that does not start answers its error: the receiver
        // must not take an empty file for the row's contents.
        return download(fConn, e, file);
    }
    if (PipeCount() > 0) return kParcelNoSuchKind;
    auto pipeDownload = TransferHooks().downloadIntoPipe;
    if (!pipeDownload) return kParcelNoSuchKind;
    int err = 0;
    CFile* pipe = pipeDownload(fConn, e, e.GetObjName(), &err);
    // A hook that returns no pipe but leaves err at 0 must still be answered with an error, or the
    // receiver would take the empty handle for a success.
    if (!pipe) return err ? err : kParcelNoPipeMemory;
    // If the reference cannot be stored, nobody could reach the pipe, so it is disposed here.
    if (!PutParcelFileRef(handle, ParcelFileRef(pipe))) {
        pipe->Dispose();
        return kParcelNoMemory;
    }
    return 0;
}

int QVObjParcel::CreateURLFromParcelData(tQVPrclData& e, TQHandle handle, bool withHeader) {
    if (!e.fSourceObj) return kParcelNoSuchKind;
    if (e.Status() & kStatusURLItem) {
        // Emptied first because the request appends to what the handle already holds.
        TQSetHandleSize(handle, 0);
        auto* get = new (std::nothrow) CQVGetURL(fConn, e.fContainerID, e.fIndex);
        if (!get) return kParcelNoMemory;
        const int err = get->AppendToHandleAsCString(handle);
        if (err) return err;
        // The text came with its terminating zero.
        std::string text = HandleText(handle);
        if (!text.empty() && text.back() == '\0') text.pop_back();
        const int put = PutBytes(handle, text.data(), static_cast<uint32_t>(text.size()));
        if (put) return put;
    } else {
        // For other rows the URL is built locally from the source object's path and the row,
        // within kQVURLMax.
        const std::string path = e.fSourceObj->GetFullPath();
        const std::string url = PutUrlIntoBuffer(path.c_str(), e, fConn, kQVURLMax);
        const int put = PutBytes(handle, url.data(), static_cast<uint32_t>(url.size()));
        if (put) return put;
    }
    if (!withHeader) return 0;
    // Escaping comes before the header is added. The other way round, it would strip the header's
    // line breaks and escape its spaces.
    const std::string safe = ShortcutSafeURL(HandleText(handle));
    const int put = PutBytes(handle, safe.data(), static_cast<uint32_t>(safe.size()));
    if (put) return put;
    return PrependURLFileInfo(handle);
}
