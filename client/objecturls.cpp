// What a client object does for the window that shows it: URLs met inside the
// object, the columns of its list, and the commands every object window shares.
#include <strings.h>

#include <cstring>
#include <string>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/hostorder.h"
#include "client/qvapp.h"
#include "client/qvurl.h"
#include "client/schema.h"
#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/tables/vexcolumn.h"
#include "framework/tables/vexpane.h"

namespace {

constexpr int kLoginReplyServerNumber = 42;
constexpr int32_t kNoDefaultLayout = 6001;
constexpr int kFlushForURL = 1;

enum : int {
    kOpenInOtherWindow = 1,
    kOpenInTargetWindow = 2,
    kCloseViewAfter = 4,
};

enum : long {
    kCmdOpenParent = 348,
};

// A URL that names something of this server: no scheme and no host name.
bool IsRelative(const std::string& url) {
    return url.find(':') == std::string::npos && strncasecmp(url.c_str(), "www.", 4) != 0;
}

TQJust JustFromFlags(uint32_t flags) {
    if (flags & 2) return static_cast<TQJust>(-1);
    if (flags & 4) return static_cast<TQJust>(1);
    if (flags & 8) return static_cast<TQJust>(2);
    return static_cast<TQJust>(0);
}

}  // namespace

std::string CQVObject::GetURL() const {
    tQVURLComponents parts;
    parts.noUserPart = 0;
    if (CQVConnObject* conn = GetCQVConnObj()) {
        parts.server = conn->GetName();
        parts.serverNumber = HostGet32(conn->GetLoginReplyPtr()->bytes + kLoginReplyServerNumber);
    }
    parts.path = fPath;
    return TQComposeQVURL(parts);
}

std::string CQVObject::MakeAbsoluteURL(const std::string& url, const std::string* base) const {
    if (!IsRelative(url)) return url;
    if (!url.empty() && url[0] == '#') return url;
    tQVURLComponents parts;
    parts.serverMax = 64;
    parts.pathMax = kQVURLMax;
    if (!TQDecomposeQVURL((base ? *base : GetURL()).c_str(), &parts)) return url;
    std::string rest = url;
    if (!rest.empty() && rest[0] == '/') {
        parts.path.clear();
    } else {
        auto dropLast = [&parts] {
            const size_t slash = parts.path.rfind('/');
            parts.path.resize(slash == std::string::npos ? 0 : slash);
        };
        dropLast();
        while (rest.compare(0, 3, "../") == 0) {
            dropLast();
            rest.erase(0, 3);
        }
    }
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    return TQComposeQVURL(parts) + "/" + rest;
}

int CQVObject::JumpToLocation(const std::string&) { return 0; }

int CQVObject::OpenURL(const std::string& url, int32_t serverNumber, const char* targetName, int flags) {
    if (url.empty()) return -1;
    if (serverNumber == -1) serverNumber = IsRelative(url) ? fPathServer : 0;
    const bool named = url[0] == '#';
    const bool inPlace = (flags & (kOpenInOtherWindow | kOpenInTargetWindow)) == 0;
    if (!(flags & kOpenInOtherWindow) || (flags & kCloseViewAfter) || inPlace) FlushToServer(kFlushForURL);
    if (named) {
        // A location inside this object: the path records it, nothing is
        // asked of the server.
        std::string path = fPath;
        RemoveNamedLocationFromURL(path);
        SetFullPath(path + url, fPathServer);
        return JumpToLocation(url.substr(1));
    }
    const std::string absolute = MakeAbsoluteURL(url);
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    int e = -1;
    if (gQVApp && IsQVURL(absolute.c_str()))
        e = gQVApp->ExecuteURL(absolute.c_str(), 0, true, nullptr, 0, inPlace ? nullptr : targetName, conn);
    if (e != 0) e = TQOpenURL(absolute.c_str());
    return e;
}

int32_t CQVObject::LoadColumnData(const uint8_t* layout, int32_t length, CVexPane* pane) {
    if (!layout || !pane || length < 2) return -1;
    const int32_t count = static_cast<int16_t>(GetBE16(layout));
    if (count < 0 || length < count * 4 + 2) {
        TQprintf("LoadColumnData Discarding Corrupt Column Data\n");
        return -1;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int16_t id = static_cast<int16_t>(GetBE16(layout + 2 + i * 4));
        const int16_t width = static_cast<int16_t>(GetBE16(layout + 4 + i * 4));
        CVexColumn* column = nullptr;
        for (long c = 0; c < pane->GetCols(); ++c) {
            if (CVexColumn* there = pane->GetColumnPtr(c); there && there->GetDSCol() == id) {
                column = pane->DeleteColumn(c);
                break;
            }
        }
        if (!column) column = CreateColumnFromSchema(id);
        if (!column) continue;
        column->SetWidth(width);
        if (pane->InsertColumn(&column, i) != 0) delete column;
    }
    return 0;
}

int32_t CQVObject::LoadDefaultColumnData(CVexPane* pane) {
    int32_t length = 0;
    TQHandle layout = MakeDefaultColLayout(&length, {fOwnItem.fEntry.objType, fOwnItem.fEntry.subType});
    if (!layout) return kNoDefaultLayout;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(layout, nullptr));
    const int32_t result = LoadColumnData(bytes, length, pane);
    TQDispose(&layout);
    return result;
}

CVexColumn* CQVObject::CreateColumnFromSchema(int16_t columnID) {
    tStdColSchema entry{};
    bool found = fSchema && fSchema->GetColumn(columnID, &entry) == 0;
    if (!found) {
        CSchema defaults;
        found = defaults.CreateDefaultColumn(columnID, fOwnItem.fEntry.objType, fOwnItem.fEntry.subType, &entry) == 0;
    }
    if (!found) return nullptr;
    const tColSortDefault sort = (entry.flags & 1) ? kColSortDescending : kColSortAscending;
    return new CVexColumn(columnID, entry.width, entry.title[0] ? entry.title : nullptr, kColFormatText,
                          JustFromFlags(entry.flags), sort, entry.icon, entry.titleList, entry.titleEntry);
}

long CQVObject::DoDoCommand(long command) {
    switch (command) {
        case kCmdOpenParent: {
            auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
            if (!conn || fPath.empty()) return 1;
            const size_t slash = fPath.rfind('/');
            if (slash == std::string::npos || slash == 0) {
                conn->OpenByObjType(0);
            } else {
                conn->UseURL(fPath.substr(0, slash), 0);
                conn->OpenQVUrl(nullptr);
            }
            return 1;
        }
        default:
            return 0;
    }
}
