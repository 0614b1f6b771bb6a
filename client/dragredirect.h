// Drops onto server containers. A pane that shows a container (the contents
// table, the calendar, the explorer, an envelope) mixes in CDragRedirector and
// passes every drag phase to HandleDragAction: it decides what a drop would do
// (copy, move, link or nothing) by the user's rights on source and target,
// highlights the pane, opens a sub-container the pointer rests on, and at the
// drop only collects what has to be sent. The pane's posted command 340 then
// sends it after the drag loop has ended (MoveMLItems): move, copy or link
// requests (15, 16, 17) for rows of the same server, new URL items for URL
// text and for rows of another server. Dropped files go to the upload robot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/tqtypes.h"
#include "framework/exchange/dragdroptypes.h"
#include "framework/windows/fwtypes.h"
#include "link/records.h"

class CParcel;
class CPane;
class CQVConnObject;
class CQVObject;
class CView;
struct tQVPrclData;

// The command a container pane runs to send what a drop collected.
inline constexpr long kCmdMoveMLItems = 340;
// Requests made of a drop.
enum : int { kReqMoveItem = 15, kReqCopyItem = 16, kReqLinkItem = 17 };
inline constexpr int kMoveRecordSize = 24;

// Rights of a container (the low byte of its flags) that drops need.
enum : uint32_t {
    kRightTakeOut = 0x04,   // rows may be moved out
    kRightPutIn = 0x08,     // rows may be put in
    kRightPutInMsg = 0x20,  // taken for 0x08 when the target is a message
};

// How long the pointer rests on a sub-container before it opens (ticks).
inline constexpr uint32_t kDrillTicks = 75;
inline constexpr uint32_t kDrillTicksAlt = 8;

// The state of one drag over one redirector.
struct tDragCB {
    long result = kDragResultFailure;
    int16_t selTarget = -1;  // the selected sub-object: container and row
    int16_t selRow = -1;
    uint32_t hoverStart = 0;
    int32_t lastH = 0;
    int32_t lastV = 0;
    std::vector<int16_t> rows;  // sub ids of the dragged server objects
    int16_t sourceID = -1;
    int32_t sameConn = 1;
    int32_t sameView = 0;
    int32_t sameViewContainers = 0;
    int32_t sameContainer = 0;
    int32_t sameConnContainers = 0;

    void Init();
};

// What a drop hands to the pane's command 340. Kinds: 1 rows placed in their
// own view (records: 16-bit sub ids), 2 move, 5 link, 6 copy (records: 24-byte
// move records), 3 URL text and 4 rows of another server (records: URL and
// name, each a C string).
struct tMoveArgs {
    CView* pane = nullptr;
    int16_t target = -1;
    int16_t subRow = -1;
    int32_t count = 0;
    int32_t kind = 0;
    TQPoint drop{};  // where the drop happened, in the pane's coordinates
    std::vector<uint8_t> records;
};
enum : int32_t {
    kMoveKindSameView = 1,
    kMoveKindMove = 2,
    kMoveKindURLText = 3,
    kMoveKindForeign = 4,
    kMoveKindLink = 5,
    kMoveKindCopy = 6,
};

// The 24-byte record of requests 15, 16 and 17 for one dragged entry, in host
// order (the link layer turns it around): `sourceIsDir` tells whether the
// entry's own list is a container (else the entry is an attachment).
void FillMoveRecord(int16_t record[12], const tQVPrclData& entry, bool sourceIsDir, int16_t target, int16_t subRow,
                    int16_t v, int16_t h);
// The name of dropped URL text that comes without one: one trailing "/"
// dropped, then what follows the last "/" (the whole text without one).
std::string URLTextName(const std::string& url);

class CDragRedirector {
public:
    CDragRedirector();
    virtual ~CDragRedirector();
    CDragRedirector(const CDragRedirector&) = delete;
    CDragRedirector& operator=(const CDragRedirector&) = delete;

    void InitDragRedirector(CQVConnObject* conn, CPane* pane, int16_t target);

    // Every phase of a drag over the host pane.
    long HandleDragAction(tDragDropActions action, long flags, TQPoint point, CParcel* parcel);
    // Command 340: sends what the drop collected (the argument is the
    // tMoveArgs the drop posted, freed here).
    void MoveMLItems(long argument);

    // ---- Hooks of the host ----
    virtual long DragOver(int16_t target, int16_t subRow, long flags, int hasObjects) { return fDrag.result; }
    virtual int DoPreSameViewDrop(const tQVPrclData& entry, TQPoint point) { return 0; }
    virtual void DoPostSameViewDrop(int16_t target, int16_t subID) {}
    virtual void PointToSubObject(TQPoint point, int16_t* target, int16_t* subRow, int16_t* subType,
                                  int16_t* subFlag);
    virtual void SelectSubObject(int16_t target, int16_t subRow, int on) {}
    virtual void DrillIntSubObject(int16_t target, int16_t subRow) {}
    virtual int AreIconsAreLocked() { return 0; }
    virtual void SendRequestToServer(int request, tReqData* record);

    const tDragCB& DragState() const { return fDrag; }
    CQVConnObject* GetDragConn() const { return fConn; }
    int16_t GetDragTarget() const { return fTarget; }

protected:
    tDragCB fDrag;
    CPane* fPane = nullptr;
    CQVConnObject* fConn = nullptr;
    int16_t fTarget = -1;

private:
    void UpdateFlags(int16_t target, CParcel* parcel, int32_t firstObject);
    long PrepareQVObjParcelAtDragEnter(CParcel* parcel, long flags);
    int VerifyPermissions(long result, int16_t source, int16_t target, int16_t subRow);
    long PackageMoveMLItem(const tQVPrclData& entry, TQPoint point, CQVObject* target, int16_t subRow,
                           tMoveArgs* args);
    void Highlight(int on);
    CQVObject* TargetObject(int16_t id) const;
};

// Set while a directory-list name is dragged (the drop is refused until the
// drag leaves).
extern int gDirectoryDrag;
