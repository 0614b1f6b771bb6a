// The command handler that every list of server items mixes in: the same item
// commands and the same menu state for the folder contents table and the
// other list panes. From the summary of the selection it decides whether a
// command applies, asks before acting on many items, builds the item callback
// for the command and lets the pane walk the selected rows with it; with no
// row selected some commands act on the folder itself. It also writes the
// selection into the window's status bar.
#pragma once

#include <cstdint>
#include <string>

#include "client/mlitem.h"
#include "framework/windows/commands.h"
#include "framework/windows/fwtypes.h"

class CQVConnObject;
class CQVObject;
class CView;
class QVObjParcel;

namespace folders {

class CMLItemCallBack;

// The counters of the selection summary (tMLSummary).
enum tSummaryCounter : int {
    kSumSelected = 0,         // selected items not deleted
    kSumConferences = 1,      // selected conferences and mailboxes
    kSumFolders = 2,          // selected folders
    kSumMessages = 3,         // selected messages (types 3, 4 and 12 that are no tasks)
    kSumDocuments = 4,        // selected documents (type 22)
    kSumTexts = 5,            // selected texts (type 5)
    kSumFiles = 6,            // selected files that are not partly uploaded
    kSumUnread = 8,           // all unread items
    kSumUnreadSelected = 9,   // selected unread items
    kSumDeletable = 10,       // selected items neither locked nor deleted
    kSumSendable = 11,        // selected outgoing items not yet sent
    kSumUnsendable = 12,      // selected outgoing items sent
    kSumOriginals = 13,       // selected original conferences and folders
    kSumDeleted = 14,         // all deleted items
    kSumDeletedSelected = 15, // selected deleted items
    kSumTasks = 17,           // selected tasks of a calendar folder
    kSumOwn = 18,             // selected items that are not outgoing
    kSumRows = 19,            // all items
};

// The commands the handler knows.
enum : long {
    kCmdPrint = 9,
    kCmdCut = 18,
    kCmdCopy = 19,
    kCmdFind = 145,
    kCmdOpenSelected = 3,
    kCmdNextInThread = 142,
    kCmdGetInfo = 143,
    kCmdDeleteItems = 144,
    kCmdSend = 152,
    kCmdReply = 153,
    kCmdForward = 154,
    kCmdUnsend = 155,
    kCmdReplyAll = 156,
    kCmdReplySender = 157,
    kCmdReplyConference = 158,
    kCmdUpload = 160,
    kCmdImportFiles = 392,
    kCmdImportAddressBook = 393,
    kCmdDownload = 161,
    kCmdHistory = 163,
    kCmdMarkRead = 167,
    kCmdAddToDesktop = 170,
    kCmdPermissions = 172,
    kCmdApprove = 175,
    kCmdAboutConference = 176,
    kCmdExplore = 198,
    kCmdSummarize = 199,
    kCmdGiveAlias = 205,
    kCmdPreview = 241,
    kCmdReplyFirstAuthor = 351,
    kCmdShowDeleted = 357,
    kCmdUndelete = 366,
    kCmdExport = 391,
    kCmdDeleteNoAsk = 396,
    kCmdPreviousInThread = 642,
    // Creation.
    kCmdNewMessage = 2,
    kCmdNewMessageAlso = 168,
    kCmdNewDocument = 128,
    kCmdNewPresentation = 714,
    kCmdNewFolder = 140,
    kCmdNewConference = 171,
    kCmdNewGroupCalendar = 383,
    kCmdNewResourceCalendar = 384,
    kCmdNewLocationCalendar = 385,
    kCmdChatFile = 233,
    kCmdGatewaySettings = 234,
    kCmdUserGroup = 235,
    kCmdConferenceGroup = 236,
    kCmdMailList = 237,
    kCmdCalendarGroup = 238,
    kCmdNewAddress = 364,
    kCmdNewMailList = 365,
    kCmdNewCalendarTask = 358,
    kCmdNewVoiceGreeting = 375,
    kCmdNewCalendarEvent = 376,
    // The first items of the menus of server forms and of stationery.
    kCmdServerFormsFirst = 11100,
    kCmdServerFormsLast = 11199,
    kCmdStationeryFirst = 8000,
    kCmdStationeryLast = 8999,
};

// Verbs of the question before acting on many items (string list 1154).
enum tOKLots : int16_t {
    kLotsOpen = 2,
    kLotsGetInfo = 3,
    kLotsSend = 4,
    kLotsUnsend = 5,
    kLotsReply = 6,
    kLotsReplyAll = 7,
    kLotsReplySender = 8,
    kLotsReplyConference = 9,
    kLotsForward = 10,
    kLotsHistory = 11,
};

inline constexpr uint32_t kLotsThreshold = 10;

// Message boxes and string lists of the handler.
inline constexpr int16_t kBoxOpenMany = 1102;
inline constexpr int16_t kBoxDeleteSelected = 1104;
inline constexpr int16_t kBoxDeleteOriginal = 1111;
inline constexpr int16_t kBoxGiveAlias = 1153;
inline constexpr int16_t kListLotsVerbs = 1154;
// Print the window or the selected items: its buttons.
inline constexpr int16_t kBoxPrint = 1118;
enum : int { kPrintWindow = 1, kPrintSelections = 2, kPrintCancel = 3 };

// Privilege bits of the login reply that the menus read.
enum : uint32_t {
    kPrivGiveAlias = 0x80,
    kPrivUnsend = 0x100,
    kPrivReadState = 0x200,
    kPrivForward = 0x200000,
    kPrivVoiceGreetings = 0x8000000,
    kPrivCalendars = 0x10000000,
};

// Folder object flags that the menus read.
enum : uint32_t {
    kFolderPutIn = 0x0008,
    kFolderMayApprove = 0x0080,
    kFolderShowsDeleted = 0x0100,
    kFolderFindable = 0x0400,
    kFolderNewConference = 0x2000,
};

bool IsCalendarFolder(int subType);

class CFLCommandHandler {
public:
    CFLCommandHandler() = default;
    virtual ~CFLCommandHandler() = default;
    CFLCommandHandler(const CFLCommandHandler&) = delete;
    CFLCommandHandler& operator=(const CFLCommandHandler&) = delete;

    // ---- Supplied by the pane ----
    // Runs the callback over the selected rows (opcode 0) or all (1): the
    // callback's count.
    virtual int32_t ForItems(CMLItemCallBack* callback, int opcode, int flags) = 0;
    // The summary of the pane's rows, "selected" counting selected rows.
    virtual void Summary(tMLSummary* summary) = 0;
    virtual void* GetPreviewPane() { return nullptr; }
    // The folder object; the data row of the only selected row, else -1.
    virtual CQVObject* GetFLCmdHdlrQVObject(int32_t* dataRow) = 0;
    // Puts the selected rows (opcode 0) or all (1) into the parcel, the point
    // being where the pointer is in the pane: true when rows were put in.
    virtual bool BundleParcel(QVObjParcel* parcel, TQPoint pt, int opcode) { return false; }
    // Whether the pane (or its window) carries out the command itself, from
    // its own command table: the menu state offers a command only when this
    // handler or the pane carries it out.
    virtual bool PaneCarriesOut(long command) { return false; }

    // Whether the handler itself carries out the command (its command table,
    // which both the dispatch and the menu state read).
    static bool Carries(long command);
    // Shows the row in the preview pane: a text, or a file for the explicit
    // preview command, through the file viewer; anything else opened into it.
    void DoPreview(CQVObject* folder, tMLItem* item, void* previewPane, long command);

    void InitFLCommandHandler(CView* view) { fView = view; }
    CView* GetHandlerView() const { return fView; }

    // True when the handler took the command; the result is the pane's answer.
    bool HandleDoCommand(long command, long* result);
    // Enables the commands for the menu bar, or a pop-up menu; count (when
    // asked) is selected + deleted selected.
    void DoUpdateMyMenus(bool popup, int32_t* count);
    // "1 Item selected." and the like, with the unread count.
    std::string StatusText();
    void UpdateStatusText();
    // Asks message box 1102 when 10 or more items are selected: true to go on.
    bool OKtoOpenLots(tOKLots verb);
    bool ShowsDeleted() const { return fShowDeleted != 0; }

    // The context one command runs in (the folder, its connection, the
    // summary, the answer).
    struct tRun;

private:
    int32_t Selection(CMLItemCallBack* callback, int flags) { return ForItems(callback, 0, flags); }
    // Enables the command when this handler or the pane carries it out.
    void Offer(long command);

    CView* fView = nullptr;
    int32_t fShowDeleted = 0;
};

}  // namespace folders
