#include "folders/registerfolders.h"

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/objectcommandhooks.h"
#include "folders/calendaritem.h"
#include "folders/itemcallback.h"
#include "folders/itemcommands.h"
#include "folders/diradmin.h"
#include "folders/explorer.h"
#include "folders/history.h"
#include "folders/messagelist.h"
#include "folders/replyquote.h"
#include "folders/sysmonitor.h"
#include "foundation/property.h"

namespace folders {

namespace {

// Get Info on an object itself, as on its own row.
void GetInfoOnObject(CQVObject* object) {
    CGetInfoItem info(object->GetCQVConnObj(), nullptr);
    ForMe(object, &info);
}

// A message window's reply opens in a window of its own.
int16_t ReplyIntoNewWindow(CQVConnObject* conn, int16_t objectID, int16_t subID, int16_t mode, CDocParcel** quotation,
                           ConstStringPtr author) {
    return ReplyToMessageWithQuote(nullptr, conn, objectID, subID, mode, quotation, author);
}

// An object window's command on the row it was opened from.
bool ItemCommandOfWindow(CQVObject* object, long command, const tMLItem& row, void* view) {
    CQVConnObject* conn = object ? object->GetCQVConnObj() : nullptr;
    if (!conn || conn->WaitForZOVBuffer() != 0) return false;
    tMLItem item;
    item.CopyFrom(row);
    switch (command) {
        case 154: {
            CForwardItem forward(conn, nullptr);
            forward.DoItemCB(item);
            return true;
        }
        case 175: {
            CApproveItem approve(conn);
            approve.DoItemCB(item);
            return true;
        }
        case 142:
        case 642: {
            COpenThreadItem thread(conn, nullptr, command == 642 ? 1 : 0, view);
            thread.DoItemCB(item);
            return true;
        }
        case 3: {
            // Into the window whose directed view is given (Revert), else a
            // window of its own.
            auto* container = dynamic_cast<CQVObject*>(conn->ObjIDToCQVServObject(item.fContainerID));
            return (OpenTheItem(item, conn, view, container, nullptr, kOpenNoWait, nullptr, 0, 0, nullptr, nullptr,
                                nullptr) &
                    kCBDone) != 0;
        }
        default:
            return false;
    }
}

}  // namespace

bool RegisterFolders() {
    ClientObjectViews().makeMessageList = MakeFolderWindow;
    ClientObjectViews().openItem = OpenRowOfFolder;
    ObjectCommandHooks().getInfo = GetInfoOnObject;
    ObjectCommandHooks().replyToMessage = ReplyIntoNewWindow;
    ObjectCommandHooks().itemCommand = ItemCommandOfWindow;
    bool ok = RegisterSysMonitor();
    ok = RegisterHistoryView() && ok;
    ok = RegisterDirectoryAdmin() && ok;
    ok = RegisterExplorer() && ok;
    // The calendar's event boxes can be made by class id.
    return CPropertyRoot::RegisterClass(CCalendarItem::kClassID, ClassRegCCalendarItem) == 0 && ok;
}

}  // namespace folders
