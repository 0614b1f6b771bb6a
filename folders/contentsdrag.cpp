/*
 * Lets rows of the contents table be dragged, shows where they may be dropped, and makes bookmarks
 * of rows. DragObjects fills a parcel through CDragFileListItem and hands it to DoDrag. For the
 * row under the pointer, DragOver works out the result and keeps the highlighted row in fDrag,
 * which SelectSubObject and DragAction rely on to undo it. A drop inside the same view has two
 * steps: DoPreSameViewDrop moves the entry in memory, then DoPostSameViewDrop sends that entry to
 * the server.
 */
#include "folders/contentsdrag.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/mldatasource.h"
#include "client/objparcel.h"
#include "client/qvurl.h"
#include "client/urlrequests.h"
#include "folders/drilledwindows.h"
#include "folders/messagelisttable.h"
#include "foundation/byteorder.h"
#include "framework/windows/app.h"
#include "framework/windows/wind.h"
#include "platform/clock.h"
#include "tqfile/paths.h"

namespace folders {

namespace {

constexpr int kObjMessage = 4;
constexpr uint16_t kStatusPartial = 0x0400;
constexpr uint16_t kStatusURLItem = 0x0200;
constexpr uint16_t kStatusOutgoing = 0x0008;
constexpr uint16_t kStatusSent = 0x0020;
constexpr int16_t kFieldRowEntry = 2;
constexpr int kNoMemory = 6001;
constexpr int kPaneShowsItems = 0x20;
// What the row callbacks return after a row is handled or skipped. CMakeQVLinkItem returns 0
// instead when a bookmark could not be made.
constexpr int kCallbackGoOn = 3;

// Row numbers mean something here only when the drag came from this same container; otherwise row
// 3 of another folder would be taken for row 3 of this one.
bool Dragged(const tDragCB& drag, int16_t row) {
    return drag.sameViewContainers && std::find(drag.rows.begin(), drag.rows.end(), row) != drag.rows.end();
}

}  // namespace

// A partial row is passed over without ending the walk, so a selection of nothing but partial rows
// leaves the parcel empty.
int CDragFileListItem::DoItemCB(tMLItem& item) {
    if (item.Status() & kStatusPartial) return kCallbackGoOn;
    tQVPrclData entry;
    entry.CopyFrom(item);
    // Starts as zeros because in table mode RowBounds leaves the rectangle untouched for a row
    // that is not displayed.
    RECT bounds{};
    fTable->RowBounds(item.fIndex, &bounds);
    entry.fRect[0] = bounds.left;
    entry.fRect[1] = bounds.top;
    entry.fRect[2] = bounds.right;
    entry.fRect[3] = bounds.bottom;
    if (fTable->InListMode()) {
        entry.fGrabV = fGrab.y - bounds.top;
        entry.fGrabH = 0;
    } else {
        // The distance from the row's stored position to the pointer, which DoPreSameViewDrop
        // subtracts again. With h 40 and a grab at x 52, fGrabH is 12; a drop at x 152 then gives
        // h 140.
        entry.fGrabV = fGrab.y - item.fEntry.v;
        entry.fGrabH = fGrab.x - item.fEntry.h;
    }
    // The name a desktop gives the row's file: a message's subject, else the
    // object's name, made safe for the local file system.
    ConstStringPtr text = item.fEntry.objType == kObjMessage ? item.GetSubject() : nullptr;
    if (!text || text[0] == 0) text = item.GetObjName();
    char name[256] = {};
    std::memcpy(name, text + 1, text[0]);
    // Conforming may change the length, so it is measured again below. The new name goes into the
    // parcel's copy and leaves the row's own name alone.
    TQConformNative(name, 0);
    const size_t length = std::strlen(name);
    entry.SetMLStr(kFieldObjName, name, static_cast<int32_t>(length));
    entry.fSourceObj = fTable->GetObject();
    entry.fSourceView = fTable;
    fParcel->AddQVObject(entry);
    ++fItemCount;
    return kCallbackGoOn;
}

// A result of 0 says that the request object could be allocated, not that the server has made the
// bookmark.
int MakeQVLink(const tMLItem* item, CQVConnObject* conn, const std::string& folderPath, TQPoint point,
               bool parentCut) {
    const int16_t where[2] = {static_cast<int16_t>(point.x), static_cast<int16_t>(point.y)};
    if (!item) {
        auto* made = new (std::nothrow) CQVCreateURL(conn, std::string(), nullptr, kURLFormServer, where, true, 1, 16);
        return made ? 0 : kNoMemory;
    }
    ConstStringPtr n = item->GetObjName();
    const std::string name(reinterpret_cast<const char*>(n + 1), n[0]);
    std::string url;
    if (item->Status() & kStatusURLItem) {
        auto* get = new (std::nothrow) CQVGetURL(conn, item->fContainerID, item->fIndex);
        if (!get) return kNoMemory;
        char text[kQVURLMax] = {};
        get->AppendToBufferAsCString(text, sizeof text);
        url = text;
    } else {
        url = PutUrlIntoBuffer(folderPath.c_str(), *item, conn, kQVURLMax - 1);
    }
    if (parentCut) {
        // "a/b/c" becomes "a/b"; a URL without a slash stays whole. DoDragCommand asks for this
        // when it bookmarks the open folder through its own item, handing over the folder's full
        // path as well.
        const size_t slash = url.rfind('/');
        if (slash != std::string::npos) url.resize(slash);
    }
    auto* made = new (std::nothrow)
        CQVCreateURL(conn, url, name.empty() ? nullptr : name.c_str(), kURLFormServer, where, true, 1, 16);
    return made ? 0 : kNoMemory;
}

int CMakeQVLinkItem::DoItemCB(tMLItem& item) {
    if (MakeQVLink(&item, fConn, fFolderURL, fPoint, false) != 0) return 0;
    ++fItemCount;
    return kCallbackGoOn;
}

// ---------------------------------------------------------------------------
// The contents table's drag and drop.

bool CMessageListTable::RowBounds(long dsRow, RECT* r) {
    // Data source rows and displayed rows are numbered separately. Table mode has to map the row
    // first, and a row that is not displayed gives false.
    if (!TableMode()) return GetDSCellBounds(dsRow, kColWholeRow, r) != 0;
    const long vexRow = DSRowToVexRow(dsRow);
    if (vexRow < 0) return false;
    GetCellBounds(vexRow, kColWholeRow, r);
    return true;
}

bool CMessageListTable::BundleParcel(QVObjParcel* parcel, TQPoint pt, int opcode) {
    CDragFileListItem bundle(fConn, parcel, this, pt);
    ForItems(&bundle, opcode, 2);
    return parcel->GetItemCount() > 0;
}

void CMessageListTable::DragObjects(TQPoint pt) {
    // A name still being edited is dealt with before the parcel is built, because the parcel takes
    // copies of the row names.
    if (fEditor || fRenameRow >= 0) EditorRename();
    fRenameRow = -1;
    auto* parcel = new QVObjParcel(fConn);
    if (!parcel) return;
    BundleParcel(parcel, pt, 0);
    if (parcel->GetItemCount() == 0) {
        delete parcel;
        return;
    }
    // DoDrag gets the address of this pointer and may change it. Whatever it holds afterwards is
    // deleted, and null is harmless; deleting `parcel` instead could free something no longer
    // owned here.
    CParcel* held = parcel;
    DoDrag(&held, kDragMove | kDragCopy | kDragLink);
    delete held;
    // The windows the pointer opened on its way close with the drag.
    CloseDrilledWindows(nullptr);
}

long CMessageListTable::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    const long result = HandleDragAction(action, flags, where, parcel);
    // Without this the folder row last highlighted would stay so after the pointer has left the
    // table.
    if (action == kDragLeave && fDrag.selRow != -1) SelectSubObject(fDrag.selTarget, fDrag.selRow, 0);
    return result;
}

long CMessageListTable::DragOver(int16_t target, int16_t subRow, long flags, int hasObjects) {
    long result = CalcStdDragResult(flags);
    // Objects of another connection cannot be copied or moved here, so both wishes turn into a
    // link.
    if (!fDrag.sameConn && (result == kDragResultCopy || result == kDragResultMove)) result = kDragResultLink;
    // Runs when the pointer is on another row than the highlighted one. Going from folder row 3 to
    // message row 5 clears row 3 and chooses nothing, so selRow becomes -1. Staying on row 3 skips
    // the block, which avoids flicker and lets the hover time run on.
    if (subRow != fDrag.selRow) {
        int16_t chosen = -1;
        if (subRow != -1) {
            tMLItem* item = Item(subRow);
            if (item && CQVObject::IsDir(item->fEntry.objType) && hasObjects && result >= kDragResultCopy &&
                result <= kDragResultLink)
                chosen = subRow;
        }
        if (fDrag.selRow != -1) SelectSubObject(fDrag.selTarget, fDrag.selRow, 0);
        if (chosen != -1) SelectSubObject(target, chosen, 1);
        fDrag.selTarget = chosen != -1 ? target : -1;
        fDrag.selRow = chosen;
        // Counted in steps of 16 milliseconds; code that compares with it has to divide the clock
        // the same way.
        fDrag.hoverStart = GetTickCount() / 16;
    }
    // With no folder row chosen the drop would land in the pane itself, which must show items
    // unless the rows already come from this container.
    if (fDrag.selRow == -1 && !fDrag.sameConnContainers && !(fPaneAttrs & kPaneShowsItems))
        result = kDragResultNone;
    if (result == kDragResultMove && fDrag.sameView && AreIconsAreLocked()) result = kDragResultNone;
    return result;
}

// The outputs are set before the first return, so a point outside the rows reliably reports row -1
// with the table's own object as target.
void CMessageListTable::PointToSubObject(TQPoint point, int16_t* target, int16_t* subRow, int16_t* subType,
                                         int16_t* subFlag) {
    *target = GetObject() ? GetObject()->GetObjID() : fTarget;
    *subRow = -1;
    *subType = 0;
    *subFlag = 0;
    long vexRow = -1, vexCol = -1, dsRow = -1, dsCol = -1;
    RECT cell{};
    const int part = FindCell(point, &vexRow, &vexCol, &cell, &dsRow, &dsCol);
    if (part == kPartNone || dsRow < 0) return;
    tMLItem* item = Item(dsRow);
    if (!item) return;
    *subType = item->fEntry.objType;
    *subFlag = (item->Status() & kStatusPartial) ? 1 : 0;
    *subRow = static_cast<int16_t>(dsRow);
}

void CMessageListTable::SelectSubObject(int16_t, int16_t subRow, int on) {
    // Dragged rows are already selected as the source; highlighting one and clearing it again
    // would take it out of the selection.
    if (subRow < 0 || Dragged(fDrag, subRow)) return;
    const long vexRow = DSRowToVexRow(subRow);
    if (vexRow < 0) return;
    GetSetSelection(vexRow, 0, on ? 1 : 0);
    RedrawRow(vexRow, 0, kUpdateNow);
}

void CMessageListTable::DrillIntSubObject(int16_t, int16_t subRow) {
    CWind* here = GetWind();
    const int16_t container = GetObject() ? GetObject()->GetObjID() : fTarget;
    // A row opened from here already stays open while the pointer rests on it;
    // windows opened from here before give way to the next one.
    const bool opened = subRow >= 0 && IsDrilledFrom(here, container, subRow);
    if (!opened) CloseDrilledWindows(here);
    if (here) here->Select();
    if (opened) return;
    if (subRow < 0 || Dragged(fDrag, subRow)) return;
    tMLItem* item = Item(subRow);
    if (!item) return;
    const uint16_t status = item->Status();
    // Besides folders, outgoing messages that are not yet sent open under a resting pointer.
    if (CQVObject::IsDir(item->fEntry.objType) || ((status & kStatusOutgoing) && !(status & kStatusSent))) {
        tMLItem copy;
        copy.CopyFrom(*item);
        // The reply object carries the same window, container and row that IsDrilledFrom asks
        // about above, which is how a later call can recognise the opened window.
        OpenTheItem(copy, fConn, nullptr, GetObject(), GetWind(), kOpenNoWait, nullptr, 0, 0, this, nullptr,
                    new CDrillOpenSendReply(fConn, here, container, subRow));
    }
}

int CMessageListTable::DoPreSameViewDrop(const tQVPrclData& entry, TQPoint point) {
    if (entry.fSourceView != this || !Data()) return 0;
    tMLItem* item = Item(entry.fIndex);
    if (!item) return 0;
    RECT old{};
    // The old place is invalidated before the position changes and the new one after it; otherwise
    // the row's former image would remain.
    if (RowBounds(entry.fIndex, &old)) InvalRect(&old);
    item->fEntry.h = static_cast<int16_t>(point.x - entry.fGrabH);
    item->fEntry.v = static_cast<int16_t>(point.y - entry.fGrabV);
    if (static_cast<size_t>(entry.fIndex) < fGeometry.size()) fGeometry[static_cast<size_t>(entry.fIndex)].titleWidth = 0;
    RECT now{};
    if (RowBounds(entry.fIndex, &now)) InvalRect(&now);
    AdjustBounds();
    return 1;
}

void CMessageListTable::DoPostSameViewDrop(int16_t, int16_t subID) {
    tMLItem* item = Item(subID);
    CQVObject* folder = GetObject();
    if (!item || !folder) return;
    // The row's new place goes to the server as its list entry.
    uint8_t value[16] = {};
    // The whole 16-byte entry is sent although only h and v moved: date at 2, status at 6, h at 8,
    // v at 10, icon at 12, size word at 14. Numbers go high byte first, so h of -5 becomes FF FB.
    value[0] = item->fEntry.objType;
    value[1] = item->fEntry.subType;
    PutBE32(value + 2, item->fEntry.date);
    value[6] = item->fEntry.status[0];
    value[7] = item->fEntry.status[1];
    PutBE16(value + 8, static_cast<uint16_t>(item->fEntry.h));
    PutBE16(value + 10, static_cast<uint16_t>(item->fEntry.v));
    PutBE16(value + 12, static_cast<uint16_t>(item->fEntry.icon));
    PutBE16(value + 14, static_cast<uint16_t>(item->fEntry.sizeWord));
    folder->SendFieldDataToServer(kFieldRowEntry, subID, value, sizeof value, kFieldListEntry);
}

bool CMessageListTable::DoDragCommand(long cmd) {
    switch (cmd) {
        case kCmdMoveMLItems:
            MoveMLItems(gCmdArg);
            // Cleared once used, so that a later command does not pick up the same argument.
            gCmdArg = 0;
            return true;
        case kCmdAddToBookmarks:
        case kCmdNewBookmark: {
            CQVObject* folder = GetObject();
            // The command still counts as handled when there is no folder or connection; false is
            // kept for commands that do not belong here.
            if (!folder || !fConn) return true;
            if (fConn->GetServerVersion() < kBookmarksFolderVersion) DoCommand(kCmdBookmarks);
            const std::string path = folder->GetFullPath();
            if (cmd == kCmdNewBookmark) {
                MakeQVLink(nullptr, fConn, path, TQPoint{0, 0}, false);
            } else if (CountRowMapSelections() > 0) {
                CMakeQVLinkItem link(fConn, path, TQPoint{0, 0});
                ForItems(&link, 0, 0);
            } else {
                MakeQVLink(&folder->GetOwnItem(), fConn, path, TQPoint{0, 0}, true);
            }
            return true;
        }
        default:
            return false;
    }
}

}  // namespace folders
