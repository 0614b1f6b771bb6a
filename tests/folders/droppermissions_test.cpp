// Whether rows dragged over a container may be dropped there, by the
// server's version and the rights of the source and the target: a drag
// entering the container answers the copy or move it would make, or none
// when it is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/dragredirect.h"
#include "client/objparcel.h"
#include "framework/windows/pane.h"
#include "tests/client/conn_test_support.h"

namespace {

// A connection logged in to a server of a given version.
class VersionConn : public clienttest::TestConn {
public:
    void SetVersion(int16_t version) {
        std::memcpy(MutableLoginReply()->bytes + kLoginReplyVersion, &version, sizeof version);
    }
};

// A pane that shows no drop highlight (it has no window).
class QuietPane : public CPane {
public:
    void HiliteDropArea(int) override {}
};

constexpr int16_t kTargetID = 40;
constexpr int16_t kSourceID = 52;
constexpr int kFolder = 2;
constexpr int kMessage = 4;

struct Case {
    const char* what;
    int version;
    int sourceType;
    uint32_t sourceRights;
    int targetType;
    uint32_t targetRights;
    long flags;
    long result;
};

// The drag of one row of the source (a file of a message, or a folder's row)
// entering the target.
long Enter(const Case& c) {
    VersionConn conn;
    conn.SetVersion(static_cast<int16_t>(c.version));
    CQVObject target(&conn);
    target.IQVObject(c.targetType, kTargetID, c.targetRights, 1252);
    CQVObject source(&conn);
    source.IQVObject(c.sourceType, kSourceID, c.sourceRights, 1252);
    QuietPane pane;
    CDragRedirector redirector;
    redirector.InitDragRedirector(&conn, &pane, kTargetID);
    QVObjParcel parcel(&conn);
    tQVPrclData entry;
    entry.fContainerID = kSourceID;
    entry.fIndex = 0;
    entry.fEntry.objType = 6;
    entry.fSourceObj = &source;
    if (parcel.AddQVObject(entry) != 0) return -1;
    const long result = redirector.HandleDragAction(kDragEnter, c.flags, {10, 10}, &parcel);
    redirector.HandleDragAction(kDragLeave, c.flags, {10, 10}, &parcel);
    return result;
}

TEST(DropPermissions, TheServersVersionAndBothRightsDecide) {
    const Case cases[] = {
        // One container (a message's file into a folder): servers from 6122.
        {"file into a folder, 6121", 6121, kMessage, 0, kFolder, 0x08, kDragCopy, kDragResultNone},
        {"file into a folder, 6122", 6122, kMessage, 0, kFolder, 0x08, kDragCopy, kDragResultCopy},
        {"file into a folder without the put-in right", 6200, kMessage, 0, kFolder, 0x04, kDragCopy,
         kDragResultNone},
        // No container (a message's file into another message): from 5500;
        // a message takes items with 0x20 as well.
        {"file into a message, 5499", 5499, kMessage, 0, kMessage, 0x20, kDragCopy, kDragResultNone},
        {"file into a message, 5500", 5500, kMessage, 0, kMessage, 0x20, kDragCopy, kDragResultCopy},
        {"file into a message with 0x08", 5500, kMessage, 0, kMessage, 0x08, kDragCopy, kDragResultCopy},
        {"file into a message without either", 6200, kMessage, 0, kMessage, 0x04, kDragCopy, kDragResultNone},
        // Two containers: any version; 0x20 does not stand for 0x08 on a folder.
        {"folder to folder, old server", 5000, kFolder, 0, kFolder, 0x08, kDragCopy, kDragResultCopy},
        {"folder to folder with 0x20 only", 5000, kFolder, 0, kFolder, 0x20, kDragCopy, kDragResultNone},
        // A move needs the take-out right on the source.
        {"move without take-out", 5000, kFolder, 0x00, kFolder, 0x08, kDragMove, kDragResultNone},
        {"move with take-out", 5000, kFolder, 0x04, kFolder, 0x08, kDragMove, kDragResultMove},
    };
    for (const Case& c : cases) EXPECT_EQ(Enter(c), c.result) << c.what;
}

}  // namespace
