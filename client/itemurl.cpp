// The server URL of a list item, as copies, drags and links carry it.
#include <algorithm>
#include <string>
#include <vector>

#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/mlitem.h"
#include "client/qvurl.h"
#include "foundation/charsets.h"
#include "foundation/tqstrings.h"
#include "foundation/urls.h"

namespace {

constexpr int kLoginReplyServerNumber = 42;
constexpr int16_t kFieldItemID = 40;
constexpr int32_t kItemURLWorkingMax = 2047;

// Items reached by name: containers, documents and chats.
bool OpensByName(int type) {
    // Other types are addressed by item number, see PutUrlIntoBuffer.
    return (type >= 0 && type <= 2) || type == 10 || (type >= 24 && type <= 28) || type == 22 || type == 14;
}

}  // namespace

// Builds the path from folder and item, adds user and server from the connection, and has
// TQComposeQVURL join them. Without a connection those parts keep their defaults and nothing is
// translated.
std::string PutUrlIntoBuffer(const char* folderPath, const tMLItem& item, const CQVConnObject* conn, int32_t capacity,
                             int options) {
    tQVURLComponents parts;
    parts.noUserPart = 0;
    uint16_t charset = 0;
    if (conn) {
        if (options & kItemURLUserID) parts.userID = PtoCString(conn->GetUserID());
        parts.server = conn->GetName();
        const uint8_t* reply = conn->GetLoginReplyPtr()->bytes;
        parts.serverNumber = HostGet32(reply + kLoginReplyServerNumber);
        charset = static_cast<uint16_t>(HostGet16(reply + kLoginReplyCharset));
    }
    std::string path;
    if (folderPath) {
        path = folderPath;
    } else {
        // With no folder path given, the item's own folder is used; when it has none the path
        // starts empty.
        unsigned char inFolder[256] = {0};
        if (item.GetInFolder(inFolder, 255)) path = PtoCString(inFolder);
    }
    if (!(options & kItemURLNoItem)) {
        if (OpensByName(item.fEntry.objType)) {
            std::string name = PtoCString(item.GetObjName());
            // Slashes in the name are encoded before joining, so that they are not taken for
            // folder separators.
            EncodeForwardSlashes(name, 255);
            path += "/" + name;
        } else {
            // Item 25 in folder "Inbox" gives "Inbox/#25".
            path += "/#" + std::to_string(item.GetMLLong(kFieldItemID));
        }
    }
    while (!path.empty() && path[0] == '/') path.erase(0, 1);
    // The item part stands last, so an overlong path loses that end first.
    if (static_cast<int32_t>(path.size()) > kItemURLWorkingMax) path.resize(kItemURLWorkingMax);
    parts.path = path;
    // The names travel in the server's character set.
    if (charset) {
        for (std::string* text : {&parts.userID, &parts.server, &parts.path}) {
            // The translation works in place on a null-terminated copy, and the text is then taken
            // back up to the first null.
            std::vector<char> bytes(text->begin(), text->end());
            bytes.push_back(0);
            TQTranslate(bytes.data(), GetSystemCharset(), charset);
            *text = bytes.data();
        }
    }
    // The smaller limit holds: a capacity of 256 stays 256, while 4000 becomes 2048.
    return TQComposeQVURL(parts, std::min(capacity, kItemURLWorkingMax + 1));
}
