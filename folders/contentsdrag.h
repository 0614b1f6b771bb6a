// Rows of the contents table as a drag source and bookmarks made of them. The
// table's own drag hooks live in contentsdrag.cpp beside these callbacks.
#pragma once

#include <cstdint>
#include <string>

#include "folders/itemcallback.h"
#include "foundation/tqtypes.h"
#include "framework/windows/fwtypes.h"

class QVObjParcel;

namespace folders {

class CMessageListTable;

// Commands of bookmarks.
enum : long {
    kCmdAddToBookmarks = 276,  // "Add to &Bookmarks..."
    kCmdNewBookmark = 397,     // "New &Bookmark"
    kCmdBookmarks = 363,       // "&Bookmarks"
};
// Servers from this version on keep the bookmarks folder themselves.
inline constexpr int kBookmarksFolderVersion = 5350;

// Puts one dragged row into the parcel: the row, its bounds, where the pointer
// held it and a name the local file system takes.
class CDragFileListItem : public CMLItemCallBack {
public:
    CDragFileListItem(CQVConnObject* conn, QVObjParcel* parcel, CMessageListTable* table, TQPoint grab)
        : CMLItemCallBack(conn), fParcel(parcel), fTable(table), fGrab(grab) {}
    int DoItemCB(tMLItem& item) override;

private:
    QVObjParcel* fParcel;
    CMessageListTable* fTable;
    TQPoint fGrab;
};

// Makes a bookmark of each selected row.
class CMakeQVLinkItem : public CMLItemCallBack {
public:
    CMakeQVLinkItem(CQVConnObject* conn, std::string folderURL, TQPoint point)
        : CMLItemCallBack(conn), fFolderURL(std::move(folderURL)), fPoint(point) {}
    int DoItemCB(tMLItem& item) override;

private:
    std::string fFolderURL;
    TQPoint fPoint;
};

// A bookmark (a URL item) of the row, or an empty one without a row: named
// after the row, holding the row's URL (a URL item's own text), cut before its
// last "/" with `parentCut`. 0, or 6001 when memory ran out.
int MakeQVLink(const tMLItem* item, CQVConnObject* conn, const std::string& folderURL, TQPoint point,
               bool parentCut);

}  // namespace folders
