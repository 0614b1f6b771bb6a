/*
 * Runs a drag over a pane and turns the drop into server requests. Enter and over events work out
 * the row under the pointer, compare source with target and check rights, keeping the verdict in
 * fDrag; a drop relies on that verdict. Dropped rows and URLs are packed into one tMoveArgs and
 * posted to the pane as a command, and MoveMLItems later unpacks and sends them. Files go straight
 * to the upload hook instead. The packing and unpacking code must agree on the byte layout of each
 * kind.
 */
#include "client/dragredirect.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/mldatasource.h"
#include "client/objparcel.h"
#include "client/qvurl.h"
#include "client/transferhooks.h"
#include "client/urlrequests.h"
#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/pane.h"
#include "platform/clock.h"

// Set when the first dragged row is a directory list. While it is set, HandleDragAction refuses
// each action but a leave, which clears it.
int gDirectoryDrag = 0;

namespace {

constexpr int kObjDirectoryList = 7;
constexpr uint16_t kStatusURLItem = 0x0200;
constexpr int kContextTransferFailed = 1210;
constexpr int kObjMessage = 4;

// One tick is 16 ms, so a hover of 480 ms counts as 30 ticks. The drill delays are compared in
// this unit.
uint32_t Ticks() { return GetTickCount() / 16; }

// Used twice: for the container flags of a drag, and in VerifyPermissions to decide whether a
// row's own object must be checked instead of the list holding it.
bool IsIconViewContainer(int type) {
    return (type >= 0 && type <= 2) || type == 14 || (type >= 24 && type <= 28) || (type >= 30 && type <= 32);
}

// No handle is passed, so only the return code counts: 0 means the item has data of that type.
bool Offers(CParcel* parcel, int32_t item, int32_t type) { return parcel->GetData(item, 0, type) == 0; }

// Fails unless the data is exactly the size of a tQVPrclData, so a short or longer block is never
// copied. On failure the entry is left unfilled, and callers skip the item.
bool ReadEntry(CParcel* parcel, int32_t item, tQVPrclData* entry) {
    TQHandle h = TQNewHandle(0);
    if (!h) return false;
    bool ok = parcel->GetData(item, h, dtQVObject) == 0 && TQGetHandleSize(h) == sizeof(tQVPrclData);
    if (ok) {
        uint8_t state = 0;
        const void* p = TQLock(h, &state);
        ok = p != nullptr;
        if (ok) std::memcpy(static_cast<void*>(entry), p, sizeof *entry);
        TQUnLock(h, state);
    }
    TQDispose(&h);
    return ok;
}

// Gives an empty text when there is no handle or no data. Cutting at the first zero matters to
// AppendCString: seven bytes "abc", zero, "xyz" become "abc", where an inner zero would shift
// every later string in the record buffer.
std::string ReadText(CParcel* parcel, int32_t item, int32_t type) {
    TQHandle h = TQNewHandle(0);
    if (!h) return {};
    std::string text;
    if (parcel->GetData(item, h, type) == 0) {
        uint8_t state = 0;
        const auto* p = static_cast<const char*>(TQLock(h, &state));
        if (p) text.assign(p, TQGetHandleSize(h));
        TQUnLock(h, state);
    }
    TQDispose(&h);
    // A text stops at its first zero.
    text.resize(std::strlen(text.c_str()));
    return text;
}

void AppendCString(std::vector<uint8_t>* out, const std::string& text) {
    out->insert(out->end(), text.begin(), text.end());
    out->push_back(0);
}

// Whole points, with the fraction dropped: 100 pixels at 96 per inch give 75, and 10 give 7.
// Without a usable resolution the pixel value passes through unchanged.
int16_t ToPoints(int32_t pixels, int perInch) {
    return static_cast<int16_t>(perInch > 0 ? pixels * 72 / perInch : pixels);
}

}  // namespace

// sameConn starts at 1 because UpdateFlags leaves the flags alone when no object is dragged.
// sourceID starts at -1, which TargetObject never resolves, so VerifyPermissions has no source to
// check for files and URLs.
void tDragCB::Init() {
    result = kDragResultFailure;
    selTarget = -1;
    selRow = -1;
    hoverStart = Ticks();
    lastH = lastV = 0;
    rows.clear();
    sourceID = -1;
    sameConn = 1;
    sameView = sameViewContainers = sameContainer = sameConnContainers = 0;
}

// The row's index goes in one of two slots, depending on the source. Index 5 from a directory
// gives record[1] = 5 and record[10] = -1; from another container it gives -1 and 5. The vertical
// position comes before the horizontal one.
void FillMoveRecord(int16_t record[12], const tQVPrclData& entry, bool sourceIsDir, int16_t target, int16_t subRow,
                    int16_t v, int16_t h) {
    record[0] = entry.fContainerID;
    record[1] = sourceIsDir ? entry.fIndex : -1;
    record[2] = target;
    record[3] = subRow;
    record[4] = subRow != -1 ? 1 : 0;
    record[5] = v;
    record[6] = h;
    record[7] = sourceIsDir ? 0 : 7;
    record[8] = 0;
    record[9] = 0;
    record[10] = sourceIsDir ? -1 : entry.fIndex;
    record[11] = sourceIsDir ? 0x7FFF : -1;
}

// "docs/readme/" gives "readme". Just one closing slash is dropped, so "docs//" gives an empty
// name, which MoveMLItems passes on as null.
std::string URLTextName(const std::string& url) {
    std::string text = url;
    if (!text.empty() && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

CDragRedirector::CDragRedirector() { fDrag.Init(); }
CDragRedirector::~CDragRedirector() = default;

// Both pointers are kept without being owned, so the connection and the pane must outlive their
// use here.
void CDragRedirector::InitDragRedirector(CQVConnObject* conn, CPane* pane, int16_t target) {
    fConn = conn;
    fPane = pane;
    fTarget = target;
}

// The plain pane has no rows. The target is left as the caller preset it, so the drop goes to
// fTarget itself.
void CDragRedirector::PointToSubObject(TQPoint, int16_t*, int16_t* subRow, int16_t* subType, int16_t* subFlag) {
    *subRow = -1;
    *subType = 0;
    *subFlag = 0;
}

CQVObject* CDragRedirector::TargetObject(int16_t id) const {
    // Ids below 1 name no open object (-1 is also the id of requests
    // still waiting for theirs).
    if (!fConn || id < 1) return nullptr;
    // The cast below is valid only once IsClientObject has accepted the object.
    CQVServObject* obj = fConn->ObjIDToCQVServObject(id);
    return CQVObject::IsClientObject(obj) ? static_cast<CQVObject*>(obj) : nullptr;
}

// The connection is found through fTarget, while the record carries its own destination. If that
// object has closed since the drop, the request is silently left out.
void CDragRedirector::SendRequestToServer(int request, tReqData* record) {
    CQVObject* target = TargetObject(fTarget);
    if (target && target->GetCQVConnObj()) target->GetCQVConnObj()->SendZOV(request, record, false);
}

void CDragRedirector::Highlight(int on) {
    if (fPane) fPane->HiliteDropArea(on);
}

long CDragRedirector::HandleDragAction(tDragDropActions action, long flags, TQPoint point, CParcel* parcel) {
    if (action == kDragLeave) {
        Highlight(0);
        gDirectoryDrag = 0;
        // Unmark the row before Init, which forgets which one was marked.
        if (fDrag.selRow != -1 || fDrag.selTarget != -1) SelectSubObject(fDrag.selTarget, fDrag.selRow, 0);
        fDrag.Init();
        return 4;
    }
    if (gDirectoryDrag) return kDragResultFailure;
    if (!parcel) return fDrag.result;

    bool files = false, objects = false, urls = false;
    int32_t firstObject = -1;
    const int32_t items = parcel->GetItemCount();
    // One pass notes which kinds the parcel offers and stops early once all three are found.
    // firstObject stays -1 without an object, which tells UpdateFlags to do nothing.
    for (int32_t i = 0; i < items && !(files && objects && urls); ++i) {
        if (!files && Offers(parcel, i, dtCFile)) files = true;
        if (!objects && Offers(parcel, i, dtQVObject)) {
            objects = true;
            firstObject = i;
        }
        if (!urls && Offers(parcel, i, dtURL)) urls = true;
    }
    if (!files && !objects && !urls) return fDrag.result;

    int16_t target = fTarget, subRow = -1, subType = 0, subFlag = 0;
    switch (action) {
        case kDragEnter: {
            fDrag.Init();
            fDrag.lastH = point.x;
            fDrag.lastV = point.y;
            long result = kDragResultCopy;
            PointToSubObject(point, &target, &subRow, &subType, &subFlag);
            // The order counts: PrepareQVObjParcelAtDragEnter reads sameView set here, and
            // VerifyPermissions then needs the sourceID which that call stores.
            UpdateFlags(target, parcel, firstObject);
            if (objects) result = PrepareQVObjParcelAtDragEnter(parcel, flags);
            if (gDirectoryDrag) result = kDragResultFailure;
            if (!VerifyPermissions(result, fDrag.sourceID, target, subRow)) {
                result = kDragResultNone;
                SelectSubObject(target, subRow, 0);
            }
            fDrag.result = result;
            if (result >= kDragResultCopy && result <= kDragResultLink) Highlight(1);
            return result;
        }
        case kDragOver: {
            PointToSubObject(point, &target, &subRow, &subType, &subFlag);
            UpdateFlags(target, parcel, firstObject);
            const uint32_t now = Ticks();
            // Movement is measured from the previous event, not from where the hover began. A
            // shift of one pixel still counts as resting; two pixels either way restart the wait.
            if (std::abs(point.x - fDrag.lastH) >= 2 || std::abs(point.y - fDrag.lastV) >= 2) {
                fDrag.hoverStart = now;
            } else if (now - fDrag.hoverStart > ((flags & kDragAltKey) ? kDrillTicksAlt : kDrillTicks)) {
                DrillIntSubObject(target, subRow);
                // Restarting the wait keeps a resting pointer from drilling again on the very next
                // event.
                fDrag.hoverStart = Ticks();
            }
            fDrag.lastH = point.x;
            fDrag.lastV = point.y;
            long result = DragOver(target, subRow, flags, (files || objects) ? 1 : 0);
            if (!VerifyPermissions(result, fDrag.sourceID, target, subRow)) {
                result = kDragResultNone;
                SelectSubObject(target, subRow, 0);
            }
            fDrag.result = result;
            Highlight(result >= kDragResultCopy && result <= kDragResultLink);
            return result;
        }
        case kDragDrop:
            break;
        default:
            return fDrag.result;
    }

    // The drop: collect, and leave the sending to command 340.
    Highlight(0);
    if (fDrag.selRow != -1 || fDrag.selTarget != -1) {
        SelectSubObject(fDrag.selTarget, fDrag.selRow, 0);
        fDrag.selTarget = fDrag.selRow = -1;
    }
    // The result still holds what the last enter or over event decided, rights included, so a drop
    // refused there ends here.
    if (fDrag.result < kDragResultCopy || fDrag.result > kDragResultLink) return fDrag.result;
    PointToSubObject(point, &target, &subRow, &subType, &subFlag);
    CQVObject* targetObj = TargetObject(target);
    if (!targetObj) return fDrag.result = kDragResultFailure;
    targetObj->SetSourceWindow(nullptr);
    // Dropping a container on itself, or on another of the dragged rows, counts as a drop on the
    // view's own space.
    if (fDrag.sameViewContainers && subRow != -1) {
        for (int16_t r : fDrag.rows)
            if (r == subRow) subRow = -1;
    }
    tMoveArgs* args = nullptr;
    // The arguments are made for the first object or URL that needs them, so a drop of files alone
    // allocates none.
    auto makeArgs = [&] {
        if (!args) {
            args = new (std::nothrow) tMoveArgs;
            if (args) {
                args->pane = fPane;
                args->target = target;
                args->subRow = subRow;
                args->drop = point;
            }
        }
        return args != nullptr;
    };
    for (int32_t i = 0; i < items && LoggedIn(fConn); ++i) {
        // An item may offer several types. An object wins over a URL, and a URL over a file, so
        // each item is handled once.
        if (Offers(parcel, i, dtQVObject)) {
            tQVPrclData entry;
            if (!ReadEntry(parcel, i, &entry)) continue;
            // Only a directory row can receive the item; over another row it goes to the
            // container.
            if (subRow != -1 && !CQVObject::IsDir(subType)) subRow = -1;
            if (!makeArgs()) break;
            args->subRow = subRow;
            fDrag.result = PackageMoveMLItem(entry, point, targetObj, subRow, args);
            fDrag.selTarget = fDrag.selRow = -1;
        } else if (Offers(parcel, i, dtURL)) {
            if (subRow != -1 && !CQVObject::IsDir(subType)) subRow = -1;
            if (!makeArgs()) break;
            args->subRow = subRow;
            const std::string url = ReadText(parcel, i, dtURL);
            std::string name = Offers(parcel, i, dtURLName) ? ReadText(parcel, i, dtURLName) : URLTextName(url);
            AppendCString(&args->records, url);
            AppendCString(&args->records, name);
            ++args->count;
            args->kind = kMoveKindURLText;
            fDrag.result = kDragResultCopy;
        } else if (Offers(parcel, i, dtCFile)) {
            unsigned char name[256] = {};
            int16_t row = subRow;
            if (row != -1) {
                CMessageListData* list = targetObj->GetListData();
                tMLItem item;
                if (list && list->GetMLItem(row, &item) == 0) {
                    // A row that is neither a directory nor flagged by PointToSubObject is no
                    // upload target. Otherwise its name is copied with its length byte, so a
                    // five-letter name takes six bytes.
                    if (!CQVObject::IsDir(item.fEntry.objType) && subFlag == 0) row = -1;
                    else std::memcpy(name, item.GetObjName(), item.GetObjName()[0] + 1u);
                } else {
                    row = -1;
                }
            }
            auto upload = TransferHooks().uploadFilesFromParcel;
            const int err = upload ? upload(fConn, parcel, target, name, row, subFlag) : kFileNotImplemented;
            if (err) {
                unsigned char text[64];
                CtoPstrncpy(text, ("(" + std::to_string(err) + ")").c_str(), 63);
                fConn->ReportAnError(0, kContextTransferFailed, text);
            }
            // The hook got the whole parcel, not just this item, so a second call would repeat the
            // upload. Rows and URLs collected earlier are still posted below.
            break;
        }
    }
    // A post returning 0 hands the arguments to MoveMLItems, which deletes them; clearing the
    // pointer prevents a second delete here. If nothing was collected or the post failed, they are
    // freed at once.
    if (args && args->count > 0 && fPane && gApp &&
        gApp->PostCommandToView(fPane, kCmdMoveMLItems, reinterpret_cast<long>(args)) == 0) {
        args = nullptr;
    }
    delete args;
    return fDrag.result;
}

// Compares the first dragged row with this pane and target. Without an object, an open target or a
// readable entry, the earlier flags stand.
void CDragRedirector::UpdateFlags(int16_t target, CParcel* parcel, int32_t firstObject) {
    if (firstObject < 0 || !TargetObject(target)) return;
    tQVPrclData entry;
    if (!ReadEntry(parcel, firstObject, &entry)) return;
    CQVConnObject* sourceConn = entry.fSourceObj ? entry.fSourceObj->GetCQVConnObj() : nullptr;
    fDrag.sameConn = sourceConn == fConn ? 1 : 0;
    fDrag.sameConnContainers = fDrag.sameConn && IsIconViewContainer(entry.fEntry.objType) ? 1 : 0;
    fDrag.sameContainer = entry.fContainerID == target ? 1 : 0;
    fDrag.sameView = fPane && entry.fSourceView == reinterpret_cast<CView*>(fPane) ? 1 : 0;
    fDrag.sameViewContainers = fDrag.sameView && fDrag.sameConnContainers ? 1 : 0;
}

// The first readable row decides the result for the whole drag: a directory list blocks it, a row
// of another connection can only be linked, and otherwise the keys decide. The index of each
// readable row is kept for the drop on itself test.
long CDragRedirector::PrepareQVObjParcelAtDragEnter(CParcel* parcel, long flags) {
    long result = kDragResultNone;
    bool first = true;
    fDrag.rows.clear();
    const int32_t items = parcel->GetItemCount();
    for (int32_t i = 0; i < items; ++i) {
        if (!Offers(parcel, i, dtQVObject)) continue;
        tQVPrclData entry;
        if (!ReadEntry(parcel, i, &entry)) continue;
        if (first) {
            first = false;
            fDrag.sourceID = entry.fContainerID;
            CQVConnObject* sourceConn = entry.fSourceObj ? entry.fSourceObj->GetCQVConnObj() : nullptr;
            if (entry.fEntry.objType == kObjDirectoryList) {
                gDirectoryDrag = 1;
            } else if (sourceConn != fConn) {
                result = kDragResultLink;
            } else if (fPane) {
                result = CView::CalcStdDragResult(flags);
                if (fDrag.sameView && AreIconsAreLocked()) result = kDragResultNone;
            }
        }
        fDrag.rows.push_back(entry.fIndex);
    }
    return result;
}

// Gives 1 when the drop may go on, also when the result transfers nothing or either object is not
// open here to be checked.
int CDragRedirector::VerifyPermissions(long result, int16_t source, int16_t target, int16_t subRow) {
    if (result == kDragResultNone || result == 4 || result == kDragResultFailure) return 1;
    CQVObject* src = TargetObject(source);
    CQVObject* dst = TargetObject(target);
    if (!src || !dst) return 1;
    const int version = fConn ? fConn->GetServerVersion() : 0;
    const int dirs = (CQVObject::IsDir(src->GetObjType()) ? 1 : 0) + (CQVObject::IsDir(dst->GetObjType()) ? 1 : 0);
    // With no directory involved the server must be at least 5500, with exactly one at least 6122;
    // between two directories there is no limit. Version 6000 thus allows list to list but not
    // directory to list.
    if ((dirs == 0 && version < 5500) || (dirs == 1 && version < 6122)) return 0;
    if (subRow != -1) {
        CMessageListData* list = dst->GetListData();
        tMLItem row;
        if (!list || list->GetMLItem(subRow, &row) != 0) return 0;
        if (IsIconViewContainer(row.fEntry.objType)) {
            if (row.fOpenID == 0 || row.fOpenID == -1) return 1;  // the server decides
            // From here the rights tested are those of the container under the pointer, not of the
            // view showing it.
            dst = TargetObject(row.fOpenID);
            if (!dst) return 0;
        }
    }
    // Moving icons about within their own view takes nothing out or in, so no rights are needed.
    if (result == kDragResultMove && subRow == -1 && fDrag.sameView && !AreIconsAreLocked()) return 1;
    const uint32_t in = dst->GetObjFlags() & 0xFF;
    if (!(in & kRightPutIn) && !(dst->GetObjType() == kObjMessage && (in & kRightPutInMsg))) return 0;
    if (result == kDragResultMove && !(src->GetObjFlags() & kRightTakeOut)) return 0;
    return 1;
}

// Appends one row to the buffer in one of three layouts: two zero-ended strings for a foreign row,
// a fixed-size record for a transfer, or a bare two-byte index for a move within the view.
// MoveMLItems steps by kind, so a change here needs the same change there.
long CDragRedirector::PackageMoveMLItem(const tQVPrclData& entry, TQPoint point, CQVObject* target, int16_t subRow,
                                        tMoveArgs* args) {
    if (!fConn || !target) return kDragResultFailure;
    CQVConnObject* sourceConn = entry.fSourceObj ? entry.fSourceObj->GetCQVConnObj() : nullptr;
    if (sourceConn != fConn) {
        // A row of another server becomes a URL item here.
        std::string url;
        // The row is itself a URL item, so its stored URL is fetched from the source server. If
        // that fails nothing is added and count stays as it was.
        if (entry.Status() & kStatusURLItem) {
            auto* get = sourceConn ? new (std::nothrow) CQVGetURL(sourceConn, entry.fContainerID, entry.fIndex)
                                   : nullptr;
            char text[kQVURLMax] = {};
            if (!get || get->AppendToBufferAsCString(text, sizeof text) != 0) return kDragResultMove;
            url = text;
        } else {
            const std::string path = entry.fSourceObj ? entry.fSourceObj->GetFullPath() : std::string();
            url = PutUrlIntoBuffer(path.c_str(), entry, sourceConn, kQVURLMax - 1);
        }
        ConstStringPtr name = entry.GetObjName();
        AppendCString(&args->records, url);
        AppendCString(&args->records, std::string(reinterpret_cast<const char*>(name + 1), name[0]));
        ++args->count;
        args->kind = kMoveKindForeign;
        return kDragResultLink;
    }
    // A row dropped on itself is not a transfer. With the same container and a move result it
    // falls through to the same-view case below.
    const bool otherRow = subRow != -1 && subRow != entry.fIndex;
    if (entry.fContainerID != target->GetObjID() || otherRow || fDrag.result == kDragResultCopy ||
        fDrag.result == kDragResultLink) {
        const bool sourceIsDir = entry.fSourceObj && CQVObject::IsDir(entry.fSourceObj->GetObjType());
        int16_t record[12];
        FillMoveRecord(record, entry, sourceIsDir, target->GetObjID(), subRow,
                       ToPoints(point.y - entry.fGrabV, gLogPixelsY), ToPoints(point.x - entry.fGrabH, gLogPixelsX));
        const auto* bytes = reinterpret_cast<const uint8_t*>(record);
        args->records.insert(args->records.end(), bytes, bytes + kMoveRecordSize);
        // The first record fixes the kind. It is taken from fDrag.result before the caller
        // overwrites that with this method's return value.
        if (args->count++ == 0)
            args->kind = fDrag.result == kDragResultCopy   ? kMoveKindCopy
                         : fDrag.result == kDragResultLink ? kMoveKindLink
                                                           : kMoveKindMove;
        return fDrag.result;
    }
    // The view may decline the row, and then nothing is recorded for it.
    if (DoPreSameViewDrop(entry, point)) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&entry.fIndex);
        args->records.insert(args->records.end(), bytes, bytes + 2);
        args->kind = kMoveKindSameView;
        ++args->count;
    }
    return kDragResultMove;
}

// Owns the arguments and frees them at the end, however the loop stops. Each record waits for
// buffer space and a live login, since either may have gone since the drop; a failure abandons the
// remaining records.
void CDragRedirector::MoveMLItems(long argument) {
    auto* args = reinterpret_cast<tMoveArgs*>(argument);
    if (!args) return;
    size_t at = 0;
    for (int32_t i = 0; i < args->count; ++i) {
        if (!fConn || fConn->WaitForZOVBuffer() != 0 || !LoggedIn(fConn)) break;
        if (args->kind == kMoveKindSameView) {
            if (at + 2 > args->records.size()) break;
            int16_t sub;
            std::memcpy(&sub, args->records.data() + at, 2);
            at += 2;
            DoPostSameViewDrop(args->target, sub);
        } else if (args->kind == kMoveKindURLText || args->kind == kMoveKindForeign) {
            const char* base = reinterpret_cast<const char*>(args->records.data());
            if (at >= args->records.size()) break;
            std::string url(base + at);
            at += url.size() + 1;
            if (at >= args->records.size()) break;
            std::string name(base + at);
            at += name.size() + 1;
            // The new item sits where the pointer let go, or in the middle
            // when that lies outside the pane.
            RECT r{};
            if (args->pane) args->pane->GetUseableRect(&r);
            int16_t where[2];
            // For a pane of 400 by 300 at the origin, a drop at (100, 50) places the item at (84,
            // 34), while one at (500, 50) places it at (200, 150).
            if (args->drop.x >= r.left && args->drop.x < r.right && args->drop.y >= r.top && args->drop.y < r.bottom) {
                where[0] = static_cast<int16_t>(args->drop.x - 16);
                where[1] = static_cast<int16_t>(args->drop.y - 16);
            } else {
                where[0] = static_cast<int16_t>((r.left + r.right) / 2);
                where[1] = static_cast<int16_t>((r.top + r.bottom) / 2);
            }
            const int16_t form = args->kind == kMoveKindForeign ? kURLFormServer : kURLFormOther;
            auto* item = new (std::nothrow)
                CQVCreateURL(fConn, url, name.empty() ? nullptr : name.c_str(), form, where, false, args->target,
                             args->subRow);
            // A URL item that could not be made or sent ends the run.
            if (!item || item->GetSendError()) break;
        } else {
            if (at + kMoveRecordSize > args->records.size()) break;
            tReqData record{};
            std::memcpy(record.bytes, args->records.data() + at, kMoveRecordSize);
            at += kMoveRecordSize;
            // Kinds other than move and link go out as a copy, which leaves the source row in
            // place.
            const int request = args->kind == kMoveKindMove   ? kReqMoveItem
                                : args->kind == kMoveKindLink ? kReqLinkItem
                                                              : kReqCopyItem;
            SendRequestToServer(request, &record);
        }
    }
    delete args;
}
