// The parcel of server objects: list rows dragged out of a folder, copied to
// the clipboard, or dragged out of an address field or the directory list.
// Inside the program a row travels whole (drop type 4) so that a drop on a
// container can move, copy or link it on the server; other programs and the
// desktop read it as its URL, its name, an Internet-shortcut file, a file
// descriptor, or the file's contents, which a download writes on demand.
//
//   auto* parcel = new QVObjParcel(conn);
//   tQVPrclData entry;          // cleared by its constructor
//   entry.CopyFrom(row);        // plus rectangle, grab offset, source
//   entry.fSourceObj = folder;
//   parcel->AddQVObject(entry);
//   view->DoDrag(reinterpret_cast<CParcel**>(&parcel), kDragMove | kDragCopy | kDragLink);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/mlitem.h"
#include "framework/exchange/parcel.h"

class CQVConnObject;
class CQVObject;
class CView;

// One entry: the row, where it sat in its view and where the pointer held it,
// and where it came from. The row, the rectangle and the grab offset keep their
// byte places (1084, 1100); the shortcut text and the two source pointers
// follow at their natural 64-bit width. The whole entry is the data of drop
// type 4, which never leaves the process.
struct tQVPrclData : tMLItem {
    int32_t fRect[4] = {};  // left, top, right, bottom in the source view
    int32_t fGrabH = 0;     // where the pointer held the row, relative to it
    int32_t fGrabV = 0;
    TQHandle fShortcut = 0;         // Internet-shortcut text, made on demand
    CQVObject* fSourceObj = nullptr;  // the object whose list holds the row
    CView* fSourceView = nullptr;     // the pane it was dragged out of
};
static_assert(offsetof(tQVPrclData, fRect) == 1084, "the rectangle follows the row");
static_assert(offsetof(tQVPrclData, fGrabH) == 1100, "the grab offset follows the rectangle");

// The 90-byte file descriptor of drop type 2.
inline constexpr int32_t kParcelFileDescriptorSize = 90;
inline constexpr uint32_t kParcelFileTypeFile = FourCC('Q', 'V', 'p', 'f');
inline constexpr uint32_t kParcelFileTypeURL = FourCC('U', 'R', 'L', ' ');
inline constexpr uint32_t kParcelFileCreator = FourCC('Q', 'V', 'i', 'c');
// "Not enough memory to operate on file".
inline constexpr int kParcelNoPipeMemory = 4108;

// The URL as a shortcut file may hold it: control characters are dropped and
// spaces, quotes and bytes outside ASCII are percent-encoded, so a server's URL
// can neither add keys of its own to the file nor break out of its line.
std::string ShortcutSafeURL(const std::string& url);

class QVObjParcel : public CParcel {
public:
    explicit QVObjParcel(CQVConnObject* conn);
    ~QVObjParcel() override;

    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int32_t GetItemCount() override { return static_cast<int32_t>(fEntries.size()); }
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;

    // Appends a copy of the entry; on failure the parcel is poisoned (every
    // later request answers 6004) and the error is answered.
    virtual int AddQVObject(const tQVPrclData& entry);

    // The entry's URL text (a URL item's own text from the server, any other
    // row's zov:// URL) into the handle, without a terminating zero; with the
    // header it is an Internet-shortcut file. 6004 without a source object.
    int CreateURLFromParcelData(tQVPrclData& entry, TQHandle handle, bool withHeader);

    CQVConnObject* GetConn() const { return fConn; }
    // The entry itself (null for an index out of range).
    const tQVPrclData* Entry(int32_t item) const;

private:
    bool Offers(const tQVPrclData& entry, int32_t type) const;
    int FileDescriptor(tQVPrclData& entry, TQHandle handle);
    int FileContents(tQVPrclData& entry, TQHandle handle);

    CQVConnObject* fConn;
    std::vector<tQVPrclData> fEntries;
    bool fFailed = false;
};
