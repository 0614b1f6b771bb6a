// What a client object does for the window that shows it: URLs met inside the
// object, the columns of its list, and the commands every object window shares.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/objprio.h"
#include "client/clientobject.h"
#include "client/collayout.h"
#include "client/connsetup.h"
#include "client/meetinginfo.h"
#include "client/objectcommandhooks.h"
#include "client/protocol_shapes.h"
#include "client/settingsfile.h"
#include "client/hostorder.h"
#include "client/qvapp.h"
#include "client/qvurl.h"
#include "client/schema.h"
#include "client/viewdirector.h"
#include "foundation/arrays.h"
#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/urls.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/tables/vexcolumn.h"
#include "framework/tables/vexpane.h"

namespace {

// Byte offset into the login reply at which GetURL reads the 32-bit server number.
constexpr int kLoginReplyServerNumber = 42;
constexpr int kFlushForURL = 1;
// MakeRelativeURL builds "../" paths only when the object's own item has this type or the one
// below; for other types the most it does is shorten a URL to its "#" part.
constexpr int kDocumentType = 22;
constexpr int kURLItemType = 17;

// Bits of OpenURL's `flags`, which can be combined. With neither of the first two set, the URL
// opens in place: the target name is then dropped.
enum : int {
    kOpenInOtherWindow = 1,
    kOpenInTargetWindow = 2,
    kCloseViewAfter = 4,
};

enum : long {
    kCmdOpenParent = 348,
    kCmdSourceWindow = 356,
    kCmdStopFilling = 362,
    kCmdNewAddressEntry = 364,
    kCmdNewAddressGroup = 365,
    kCmdPrintLayout = 134,
    kCmdGetInfo = 143,
    kCmdHelpTopics = 252,
    kCmdAboutWindow = 278,
    kCmdNewTask = 358,
    kCmdNewGreeting = 375,
    kCmdNewEvent = 376,
};

// Privileges of the login reply's privilege word.
constexpr uint32_t kPrivExtensions = 0x20;
constexpr uint32_t kPrivVoiceGreetings = 1u << 27;
constexpr uint32_t kPrivCalendars = 1u << 28;
constexpr int kFirstServerWithCalendars = 5550;
constexpr int32_t kFirstServerFormItem = 1000;

// Calendar entries made outside a calendar folder go in object 1.
constexpr int16_t kDefaultCalendarContainer = 1;

// New address-book entries and groups: their forms, kind, values and the
// address book they go in.
constexpr int kFirstServerWithAddressForms = 5329;
// The menu items are enabled from this version on, while DoDoCommand carries the commands out on
// any version above 5329.
constexpr int kFirstServerWithAddressMenus = 5350;
constexpr int16_t kAddressEntryForm = 105;
constexpr int16_t kAddressGroupForm = 106;
constexpr int kFormObjectType = 17;
constexpr int16_t kAddressEntryValue = 23023;
constexpr int16_t kAddressGroupValue = 23013;
constexpr int16_t kAddressBookID = 7;

// A URL that names something of this server: no scheme and no host name.
bool IsRelative(const std::string& url) {
    return url.find(':') == std::string::npos && strncasecmp(url.c_str(), "www.", 4) != 0;
}

// The bits are tested in order, so the lowest one set wins: flags 6 (2 and 4) give -1. Bit 1 plays
// no part here; CreateColumnFromSchema reads it as the sort order.
TQJust JustFromFlags(uint32_t flags) {
    if (flags & 2) return static_cast<TQJust>(-1);
    if (flags & 4) return static_cast<TQJust>(1);
    if (flags & 8) return static_cast<TQJust>(2);
    return static_cast<TQJust>(0);
}

}  // namespace

// The table is built on the first call, so a register function can fill it at any point of startup
// without depending on the order in which static objects are constructed. Everyone shares this one
// instance and writes through the reference.
tObjectCommandHooks& ObjectCommandHooks() {
    static tObjectCommandHooks hooks;
    return hooks;
}

// The printing kind decides first, and the sub type counts only for kinds not listed: kind 7 with
// sub type 21 gives 2, while kind 0 with sub type 21 gives 3.
int PrintLayoutSection(int printingKind, int subType) {
    switch (printingKind) {
        case 2: return 4;
        case 3:
        case 4: return 3;
        case 7: return 2;
        case 8: return 5;
        case 6: return 1;
        default: break;
    }
    if (IsCalendarFolder(subType)) return 3;
    return subType == 7 ? 4 : 1;
}

// Form id 0 stands for no form, so command 278 with id 0 falls through to the general page, just
// as the other commands do.
std::string OnlineHelpPath(long command, int32_t formID, bool administrator) {
    if (command == kCmdAboutWindow && formID != 0) return "/OnlineHelp/form/" + std::to_string(formID);
    return administrator ? "/OnlineHelp/A0" : "/OnlineHelp/W0";
}

// Without a connection the server name and number keep their defaults and only the path is filled
// in. MakeAbsoluteURL (when given no base) and MakeRelativeURL both work from this result, so a
// change in its form changes how they resolve and compare.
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

// Resolves a relative URL against `base`, or against this object's own URL when `base` is null.
// With base path "A/B/Doc" and url "../C/Item", the first dropLast leaves "A/B", the "../" leaves
// "A", and the result ends in "A/C/Item". A base that can't be decomposed gives the url back
// unchanged.
std::string CQVObject::MakeAbsoluteURL(const std::string& url, const std::string* base) const {
    if (!IsRelative(url)) return url;
    if (!url.empty() && url[0] == '#') return url;
    tQVURLComponents parts;
    parts.serverMax = 64;
    parts.pathMax = kQVURLMax;
    if (!TQDecomposeQVURL((base ? *base : GetURL()).c_str(), &parts)) return url;
    std::string rest = url;
    // A leading slash means the path starts at the server's root, so nothing of the base path is
    // kept.
    if (!rest.empty() && rest[0] == '/') {
        parts.path.clear();
    } else {
        auto dropLast = [&parts] {
            // Once no slash is left the path becomes empty and stays so; surplus "../" parts
            // therefore stop at the root.
            const size_t slash = parts.path.rfind('/');
            parts.path.resize(slash == std::string::npos ? 0 : slash);
        };
        // This first call removes the object's own name, leaving its folder; each "../" below then
        // climbs one folder more.
        dropLast();
        while (rest.compare(0, 3, "../") == 0) {
            dropLast();
            rest.erase(0, 3);
        }
    }
    while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    // The joining slash is added here, which is why leading slashes were stripped from `rest` just
    // above.
    return TQComposeQVURL(parts) + "/" + rest;
}

// The counterpart of MakeAbsoluteURL: shortens a URL on the same server to one relative to this
// object's folder, and returns it unchanged whenever that can't be done. With own parts A, B, Doc
// and target parts A, C, Item, one folder is shared, so the result is "../C/Item" plus any "#"
// location.
std::string CQVObject::MakeRelativeURL(const std::string& url) const {
    if (!IsQVURL(url.c_str()) && !IsRelative(url)) return url;
    tQVURLComponents target, own;
    target.serverMax = own.serverMax = 64;
    target.pathMax = own.pathMax = kQVURLMax;
    const std::string ownURL = GetURL();
    // A named location stays as written: it is not part of the object's path.
    std::string location, withoutLocation = url;
    const bool hasLocation = GetNamedLocationFromURL(url, location, kQVURLMax);
    if (hasLocation) RemoveNamedLocationFromURL(withoutLocation);
    if (!TQDecomposeQVURL(withoutLocation.c_str(), &target) || !TQDecomposeQVURL(ownURL.c_str(), &own)) return url;
    // A relative path can't express a change of server, so name, number, address and port must all
    // agree.
    if (target.server != own.server || target.serverNumber != own.serverNumber || target.address != own.address ||
        target.port != own.port)
        return url;
    const int type = fOwnItem.fEntry.objType;
    if (type != kDocumentType && type != kURLItemType) {
        // A location inside this object: the "#" part alone.
        const size_t hash = url.rfind('#');
        // The text before the "#" must be exactly this object's URL. When the URL has no slash,
        // rfind gives npos, the largest value, so the comparison fails and the URL is returned
        // whole.
        if (hash != std::string::npos && hash > url.rfind('/') && url.compare(0, hash, ownURL) == 0)
            return url.substr(hash);
        return url;
    }
    // Relative to the folder that holds this object: one "../" for each of its
    // folders the target is not in, then the target's own components.
    const std::vector<std::string> ownParts = SplitObjectPath(own.path);
    const std::vector<std::string> targetParts = SplitObjectPath(target.path);
    // The last component is the object itself, not a folder. The test for empty keeps the unsigned
    // subtraction from wrapping round to a huge count.
    const size_t ownFolders = ownParts.empty() ? 0 : ownParts.size() - 1;
    const size_t targetFolders = targetParts.empty() ? 0 : targetParts.size() - 1;
    // Only folders are compared, so the target's last name is always left for `rest`. A target
    // equal to this object, A, B, Doc, gives "Doc", and the target A, B gives "../B" rather than
    // an empty string.
    size_t common = 0;
    while (common < ownFolders && common < targetFolders && ownParts[common] == targetParts[common]) ++common;
    std::string rest;
    for (size_t i = common; i < targetParts.size(); ++i) rest += (rest.empty() ? "" : "/") + targetParts[i];
    std::string relative;
    for (size_t i = common; i < ownFolders; ++i) relative += "../";
    std::vector<char> escaped(kQVURLMax);
    CURLDetector::EncodeURI(rest.c_str(), escaped.data(), kQVURLMax);
    // Only the target's components go through the encoder; the "../" steps and the location are
    // joined on outside it, so the location keeps its original spelling.
    return relative + escaped.data() + (hasLocation ? "#" + location : "");
}

// Does nothing with the location and reports 0, which OpenURL passes on as its own result for a
// "#" URL.
int CQVObject::JumpToLocation(const std::string&) { return 0; }

int CQVObject::OpenURL(const std::string& url, int32_t serverNumber, const char* targetName, int flags) {
    if (url.empty()) return -1;
    if (serverNumber == -1) serverNumber = IsRelative(url) ? fPathServer : 0;
    const bool named = url[0] == '#';
    const bool inPlace = (flags & (kOpenInOtherWindow | kOpenInTargetWindow)) == 0;
    // The flush is skipped only when the URL opens in another window and this view stays open
    // (flags 1 or 3). It comes before the "#" case, so a jump inside the object flushes under the
    // same rule.
    if (!(flags & kOpenInOtherWindow) || (flags & kCloseViewAfter) || inPlace) FlushToServer(kFlushForURL);
    if (named) {
        // A location inside this object: the path records it, nothing is
        // asked of the server.
        std::string path = fPath;
        // The old location goes first so that locations don't pile up: "A/Doc#x" followed by "#y"
        // becomes "A/Doc#y".
        RemoveNamedLocationFromURL(path);
        SetFullPath(path + url, fPathServer);
        return JumpToLocation(url.substr(1));
    }
    const std::string absolute = MakeAbsoluteURL(url);
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    // Starting at -1 sends a URL that is not a QV URL, or any URL when there is no application
    // object, on to TQOpenURL. A QV URL that ExecuteURL fails to open takes the same way, and the
    // result is then that of TQOpenURL.
    int e = -1;
    if (gQVApp && IsQVURL(absolute.c_str()))
        e = gQVApp->ExecuteURL(absolute.c_str(), 0, true, nullptr, 0, inPlace ? nullptr : targetName, conn);
    if (e != 0) e = TQOpenURL(absolute.c_str());
    return e;
}

// Brings the pane's columns into the layout's order and widths. For each layout entry, a column
// already in the pane is taken out and put back at the entry's position; a missing one is created.
// With pane columns 9, 2 and layout 2, 9, column 2 moves to the front and 9 is put back second.
// Columns the layout doesn't name are not removed. A null pane or an unreadable layout returns -1
// before anything changes.
int32_t CQVObject::LoadColumnData(const uint8_t* layout, int32_t length, CVexPane* pane) {
    std::vector<tColumnSpec> columns;
    if (!pane || ReadColLayout(layout, length, &columns) != tBlobRead::kRead) return -1;
    for (int32_t i = 0; i < static_cast<int32_t>(columns.size()); ++i) {
        const int16_t id = columns[static_cast<size_t>(i)].column;
        const int16_t width = columns[static_cast<size_t>(i)].width;
        CVexColumn* column = nullptr;
        for (long c = 0; c < pane->GetCols(); ++c) {
            if (CVexColumn* there = pane->GetColumnPtr(c); there && there->GetDSCol() == id) {
                // The column is taken out but kept, and `column` holds it until InsertColumn puts
                // it back. The loop has to stop here because the removal shifts the positions
                // after c.
                column = pane->DeleteColumn(c);
                break;
            }
        }
        if (!column) column = CreateColumnFromSchema(id);
        // An id that no schema can describe is passed over; the rest of the layout still loads and
        // the result is still 0.
        if (!column) continue;
        column->SetWidth(width);
        // A column that could not be inserted belongs to no pane, so it is freed here, whether it
        // was newly created or taken out of the pane above.
        if (pane->InsertColumn(&column, i) != 0) delete column;
    }
    return 0;
}

int32_t CQVObject::LoadDefaultColumnData(CVexPane* pane) {
    int32_t length = 0;
    TQHandle layout = MakeDefaultColLayout(&length, {fOwnItem.fEntry.objType, fOwnItem.fEntry.subType});
    if (!layout) return kTQErrOutOfMemory;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(layout, nullptr));
    const int32_t result = LoadColumnData(bytes, length, pane);
    // `bytes` points into the handle's memory, so the handle is released only after LoadColumnData
    // has finished reading.
    TQDispose(&layout);
    return result;
}

int32_t CQVObject::CreateSchemaFillColumnsIntoVexPane(CVexPane* pane) {
    const tShortInfo type{fOwnItem.fEntry.objType, fOwnItem.fEntry.subType};
    // A schema that already exists is kept. For a type with no schema of its own fSchema stays
    // null, and the columns then come from the fallbacks in FindSchemaColumn.
    if (!fSchema && CanCreateSchemaObject(type)) fSchema.reset(CreateSchemaObject(type));
    // Defaults go only into a schema with no columns, so columns already loaded are not replaced.
    // This has to come before the layout is loaded, since creating a column looks in fSchema
    // first.
    if (fSchema && fSchema->GetNCols() == 0) fSchema->CreateDefaultSchema(type.objType, type.subType);
    return LoadDefaultColumnData(pane);
}

// Looks in three places, the most specific first: the object's own schema, a fresh default schema
// of its kind, then the general defaults. The entry is cleared at the start, and the result is
// false only when all three lack the column.
bool CQVObject::FindSchemaColumn(int16_t columnID, tStdColSchema* entry) {
    *entry = tStdColSchema{};
    if (fSchema && fSchema->GetColumn(columnID, entry) == 0) return true;
    const tShortInfo type{fOwnItem.fEntry.objType, fOwnItem.fEntry.subType};
    if (CanCreateSchemaObject(type)) {
        // The folder's own schema is filled once its field data has all
        // come; a stored layout read before that makes its columns as the
        // schema of the folder's kind would (an address book's phone column
        // gets its title, not its number).
        const std::unique_ptr<CSchema> kind(CreateSchemaObject(type));
        if (kind && kind->CreateDefaultSchema(type.objType, type.subType) == 0 && kind->GetColumn(columnID, entry) == 0)
            return true;
    }
    CSchema defaults;
    return defaults.CreateDefaultColumn(columnID, type.objType, type.subType, entry) == 0;
}

// Returns null when FindSchemaColumn knows no such column. Otherwise the new column belongs to the
// caller; LoadColumnData hands it to the pane or deletes it.
CVexColumn* CQVObject::CreateColumnFromSchema(int16_t columnID) {
    tStdColSchema entry{};
    const bool found = FindSchemaColumn(columnID, &entry);
    if (!found) return nullptr;
    // Bit 1 sets the sort order and the bits above it the justification: flags 5 mean descending
    // with justification 1.
    const tColSortDefault sort = (entry.flags & 1) ? kColSortDescending : kColSortAscending;
    // The column draws its cells as the schema's data kind says: the kinds are
    // the table's cell formats (text, icon, value-list text, number, date).
    return new CVexColumn(columnID, entry.width, entry.title[0] ? entry.title : nullptr,
                          static_cast<int16_t>(entry.dataKind), JustFromFlags(entry.flags), sort, entry.icon,
                          entry.titleList, entry.titleEntry);
}

// Returns 1 for a command this object recognises, even when a missing connection, hook or path
// means nothing is done, and 0 for one it doesn't know. The source window command is the
// exception: it can return the result of the broadcast.
long CQVObject::DoDoCommand(long command) {
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    switch (command) {
        case kCmdOpenParent: {
            if (!conn || fPath.empty()) return 1;
            const size_t slash = fPath.rfind('/');
            // With no slash, or only a leading one, no folder name is left above the object, so
            // the list of type 0 is opened instead. "A/B" opens "A", while "A" and "/A" both take
            // this branch.
            if (slash == std::string::npos || slash == 0) {
                conn->OpenByObjType(0);
            } else {
                // The parent's path is handed over first, because OpenQVUrl is then called without
                // a URL of its own.
                conn->UseURL(fPath.substr(0, slash), 0);
                conn->OpenQVUrl(nullptr);
            }
            return 1;
        }
        case kCmdServiceSetup:
            if (conn) CCommSetup::GlobCmd(conn->GetSettingsDoc());
            return 1;
        case kCmdSourceWindow:
            if (fSourceWindow) return BroadcastDoCommand(static_cast<int>(command), 0);
            return 1;
        case kCmdStopFilling:
            if (IsFilling()) AbortFilling();
            return 1;
        case kCmdPrintLayout: {
            const int section = PrintLayoutSection(GetTypeForPrinting(), fOwnItem.fEntry.subType);
            // `conn` is passed on as it is and can be null here, as it can for the calendar hook
            // below.
            if (auto edit = ObjectCommandHooks().editPrefs) edit(conn, command, section);
            return 1;
        }
        case kCmdGetInfo:
            if (auto getInfo = ObjectCommandHooks().getInfo) getInfo(this);
            return 1;
        case kCmdHelpTopics:
        case kCmdAboutWindow:
            if (conn) conn->DoOnlineHelp(command, 0);
            return 1;
        case kCmdNewTask:
        case kCmdNewGreeting:
        case kCmdNewEvent: {
            // Inside a calendar the new entry goes into that calendar; from any other window it
            // goes into object 1.
            const int16_t container = IsCalendarFolder(fOwnItem.fEntry.subType) ? fObjID : kDefaultCalendarContainer;
            if (auto make = ObjectCommandHooks().newCalendarEntry) make(conn, command, container);
            return 1;
        }
        case kCmdNewAddressEntry:
        case kCmdNewAddressGroup:
            if (conn && conn->GetServerVersion() > kFirstServerWithAddressForms) {
                const bool entry = command == kCmdNewAddressEntry;
                conn->NewFormByID(entry ? kAddressEntryForm : kAddressGroupForm, kFormObjectType,
                                  entry ? kAddressEntryValue : kAddressGroupValue, kAddressBookID, nullptr, nullptr);
            }
            return 1;
        default:
            return 0;
    }
}

// Only switches items on: where a test fails no call is made, and the item keeps the state it had
// on entry. The tests are separate from those in DoDoCommand, so a change to one may need the same
// change in the other.
void CQVObject::DoUpdateMenus() {
    if (!gMenuBar) return;
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    for (long c : {260L, 11L, 191L, long{kCmdHelpTopics}, 253L, 254L, 10L}) gMenuBar->EnableCmd(c);
    gMenuBar->CheckCmd(kCmdConnect);
    gMenuBar->EnableCmd(kCmdServiceSetup);
    const uint32_t privileges = LoginPrivileges(conn);
    // Without a client connection the version counts as 0, which fails both version tests below.
    const int version = conn ? conn->GetServerVersion() : 0;
    // Events and tasks need both the server version and the privilege bit, whereas voice greetings
    // need only their bit.
    if (version >= kFirstServerWithCalendars && (privileges & kPrivCalendars)) {
        gMenuBar->EnableCmd(kCmdNewEvent);
        gMenuBar->EnableCmd(kCmdNewTask);
    }
    if (privileges & kPrivVoiceGreetings) gMenuBar->EnableCmd(kCmdNewGreeting);
    gMenuBar->EnablePeers(kFirstServerFormItem, 0);
    if (version >= kFirstServerWithAddressMenus) {
        gMenuBar->EnableCmd(kCmdNewAddressEntry);
        gMenuBar->EnableCmd(kCmdNewAddressGroup);
    }
    gMenuBar->EnableCmd(kCmdPrintLayout);
    // An object of type 0 or one without a path has no parent to open; DoDoCommand also does
    // nothing for an empty path.
    if (fOwnItem.fEntry.objType != 0 && !fPath.empty()) gMenuBar->EnableCmd(kCmdOpenParent);
    if (privileges & kPrivExtensions) gMenuBar->EnablePeers(kCmdFirstExtensionItem, 0);
}

void CQVObject::DoActivate() {
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    // Done before the child is looked at, so this connection's settings are current even when
    // activation passes to the child.
    if (conn && conn->GetSettingsDoc()) conn->GetSettingsDoc()->MakeCurrent();
    if (CQVServObject* child = GetChild()) {
        // The connection is asked whether it still knows the child before the pointer is used. A
        // known child is selected and the rest is skipped, leaving the menus below untouched;
        // otherwise the stored pointer is cleared and this object carries on as the active one.
        if (conn && conn->IsValidCQVServObject(child)) {
            child->Select();
            return;
        }
        SetChild(nullptr);
    }
    // The administration menu follows the login of the active window's
    // connection.
    if (conn) conn->UpdateAdminMenu();
    // Objects without a positive id skip the priority check and the variable menus, but the
    // administration menu has been updated for them by then.
    if (conn && fObjID > 0) {
        CheckForObjPrio(this);
        conn->UpdateVariableMenus();
    }
}
