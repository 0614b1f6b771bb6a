// The connection's own commands: new messages, the password and preference
// dialogs, the desktop, mailbox and typed folders, the administrator's server
// controls, new objects from the server's forms and new chats; and the menu
// items a logged-in connection enables.
#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/mailshim.h"
#include "client/objectcommandhooks.h"
#include "client/passwordchange.h"
#include "client/protocol_shapes.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/forms/formtemplate.h"
#include "link/records.h"

namespace {

constexpr int16_t kObjectNames = 134;
constexpr int16_t kNameNewChat = 3;
constexpr int16_t kAdminConfirmBox = 1114;
constexpr int16_t kAdminConfirmTexts = 153;
constexpr int kButtonContinue = 1;
constexpr int kReqServerControl = 53;
constexpr int kServerControlSize = 395;
constexpr int kReqServerConfig = 46;
constexpr int16_t kBroadcastBox = 1152;
constexpr int kBroadcastMax = 100;
constexpr int kButtonBroadcast = 1;
constexpr int kReqBroadcast = 39;
// Online help: the language part of its paths (list 141, item 12), the URL
// kind and the window it opens in.
constexpr int16_t kHelpStrings = 141;
constexpr int16_t kHelpLanguage = 12;
constexpr int kHelpLanguageMax = 20;
constexpr int32_t kHelpURLKind = 14;
constexpr const char* kHelpWindowName = "Help Main";
constexpr int16_t kControlReplicate = 10;
constexpr int kFirstServerWithTypedFolders = 5350;
constexpr int kTypeFolder = 2;
constexpr int kTypeChat = 14;
constexpr int16_t kChatObjectID = 7;
constexpr int16_t kDefaultChatForm = 129;
constexpr int kErrChatTooOld = 4063;
constexpr int kFirstServerWithChatPlugins = 3340;
constexpr int16_t kChatCodesKind = 20;
constexpr int kChatCodesRoom = 232;
constexpr int kMaxChatCodes = 10;
constexpr int kFirstChatCodeField = 10000;
constexpr int kChatCodeType = 7;
constexpr int32_t kOfflineServerNumber = 3;
constexpr int kLoginReplyServerNumber = 42;

// The typed folders the commands open (servers of 5350 on): object 1 with
// the sub id, named by an item of list 134.
struct tTypedFolder {
    long command;
    int16_t subID;
    int16_t nameItem;
};
constexpr tTypedFolder kTypedFolders[] = {
    {332, 2, 11},   // Offline Conferences
    {338, 7, 12},   // Address Book
    {344, 20, 24},  // Voice Greetings
    {346, 15, 13},  // Home Page
    {354, 21, 23},  // Calendar
    {363, 16, 20},  // Bookmarks
};

// The administrator's server controls: command and control code.
struct tAdminControl {
    long command;
    int16_t code;
};
constexpr tAdminControl kAdminControls[] = {
    {213, 0}, {214, 1}, {215, 2}, {216, 4}, {217, 5}, {220, 9}, {223, 11}, {224, 12},
};
constexpr long kFirstAdminControl = 213, kLastAdminControl = 226;
constexpr long kAdminMenuTitle = 418, kAdminMenuAfter = 417;
constexpr int16_t kAdminMenuList = 914;

enum : long {
    kCmdQuitProgram = 1,
    kCmdNewMessageCmd = 2,
    kCmdNewMessageAlso = 168,
    kCmdNewMessageTo = 352,
    kCmdEditPrefsCmd = 149,
    kCmdResume = 150,
    kCmdDirectory = 162,
    kCmdUsersOnline = 174,
    kCmdDesktopCmd = 196,
    kCmdListUsers = 200,
    kCmdAddUser = 201,
    kCmdAddUser2 = 202,
    kCmdServerConfig = 207,
    kCmdBroadcast = 208,
    kCmdMonitor = 212,
    kCmdAddRoute = 221,
    kCmdAddRemoteName = 222,
    kCmdNewFormByID = 277,
    kCmdOfflineConfig = 328,
    kCmdReplicate = 329,
    kCmdDisconnect = 331,
    kCmdMailbox = 347,
    kCmdIsCurrent = 353,
    kCmdPrintLayout = 180,
};

// Commands whose windows belong to the folder views and object windows; they
// run through the handlers those subsystems register.
// File > Import QVML (a new object from a file), served by the object windows.
constexpr long kCmdImportQVML = 399;
constexpr long kRegisteredCommands[] = {kCmdDirectory, kCmdUsersOnline, kCmdListUsers,    kCmdAddUser,
                                        kCmdAddUser2,  kCmdMonitor,     kCmdAddRoute,     kCmdAddRemoteName,
                                        kCmdImportQVML};

bool RunRegistered(CQVConnObject* conn, long command) {
    tCommandHandler handler = ClientRegistries().commands.Find(command);
    return handler && handler(conn, command);
}

}  // namespace

bool CQVClientConnObj::IsAdministrator() const { return (GetPrivileges() & kPrivilegeAdministrator) != 0; }

void CQVClientConnObj::UpdateAdminMenu() {
    if (!gMenuBar) return;
    if (IsAdministrator())
        gMenuBar->AddMenuByCmd(kAdminMenuTitle, kAdminMenuAfter, kAdminMenuList);
    else
        gMenuBar->RemoveMenuByCmd(kAdminMenuTitle);
}

long CQVClientConnObj::DoCommand(long command, const char* argument) {
    switch (command) {
        case kCmdQuitProgram:
            return OKtoBreakConnection() ? 0 : 1;
        case kCmdNewMessageCmd:
        case kCmdNewMessageAlso:
            NewMessageTo("", MailToOriginFor(false));
            return 1;
        case kCmdNewMessageTo:
            NewMessageTo(argument ? argument : "", MailToOriginFor(false));
            return 1;
        case kCmdChangePassword:
            CChgPassword::GlobCmd(this);
            return 1;
        case kCmdEditPrefsCmd:
            EditPrefs(command);
            return 1;
        case kCmdDesktopCmd:
            OpenByObjType(0);
            return 1;
        case kCmdResume:
            ShowResume(0, -1, nullptr, false, 0);
            return 1;
        case kCmdServerConfig:
        case kCmdOfflineConfig: {
            tReqData record{};
            SendZOV(kReqServerConfig, &record, false);
            return 1;
        }
        case kCmdNewFormByID:
            if (argument) NewFormByID(static_cast<int16_t>(std::atoi(argument)), 12, 0, -1, nullptr, nullptr);
            return 1;
        case kCmdReplicate:
            SendServerControl(kControlReplicate);
            return 1;
        case kCmdDisconnect:
            if (OKtoBreakConnection() && gQVApp) gQVApp->Disconnect(this, 0, 0);
            return 1;
        case kCmdMailbox:
            OpenByObjType(24);
            return 1;
        case kCmdIsCurrent:
            return 1;
        case kCmdBroadcast:
            Broadcast();
            return 1;
        default:
            break;
    }
    for (const tTypedFolder& f : kTypedFolders)
        if (f.command == command) {
            OpenTypedItembyCmd(command);
            return 1;
        }
    // New routes and remote names (221, 222) lie inside the range of the
    // server controls but are windows of their own.
    for (long c : kRegisteredCommands)
        if (c == command) return RunRegistered(this, command) ? 1 : 0;
    if (command >= kFirstAdminControl && command <= kLastAdminControl) {
        DoAdminControl(command);
        return 1;
    }
    if ((command >= 1000 && command <= 1999) || (command >= 11100 && command <= 11199)) {
        NewFormByCmd(command, false, -1, nullptr, nullptr);
        return 1;
    }
    if (command >= 8000 && command <= 8999) {
        NewFormByCmd(command, true, -1, nullptr, nullptr);
        return 1;
    }
    if (command >= 10000 && command <= 10999) {
        NewChatByCmd(command);
        return 1;
    }
    return 0;
}

void CQVClientConnObj::UpdateMenus() {
    if (!gMenuBar) return;
    const int version = GetServerVersion();
    const uint32_t privileges = GetPrivileges();
    const bool voice = (privileges & (1u << 27)) != 0;
    const bool calendar = (privileges & (1u << 28)) != 0;
    const bool homePage = (privileges & (1u << 30)) != 0;
    auto enable = [](long c) { gMenuBar->EnableCmd(static_cast<int32_t>(c)); };
    for (long c : {162L, 196L, 347L, 331L, 174L, 148L, 150L, 149L}) enable(c);
    const int32_t server = static_cast<int32_t>(HostGet32(GetLoginReplyPtr()->bytes + kLoginReplyServerNumber));
    if (server == kOfflineServerNumber && gQVApp && gQVApp->HaveOfflineServer()) {
        enable(328);
        enable(329);
    } else if (version > 3432) {
        enable(332);
    }
    enable(168);
    enable(2);
    if (calendar && version > 5549) {
        enable(376);
        enable(358);
    }
    if (voice) enable(375);
    for (const tFormMapEntry& e : fFormMap.Entries()) {
        if (e.command) enable(e.command);
        if (e.secondCommand) enable(e.secondCommand);
    }
    enable(277);
    if (version > 5349) {
        enable(364);
        enable(365);
    }
    if (version > 3432) enable(338);
    if (ClientRegistries().commands.Find(kCmdImportQVML)) enable(kCmdImportQVML);
    if (version > 5329) enable(363);
    if (voice && version > 5539) enable(344);
    if (calendar && version > 5549) enable(354);
    if (homePage) enable(346);
    if (privileges & kPrivilegeAdministrator) {
        for (long c : {207L, 200L, 202L, 222L, 221L, 208L, 212L}) enable(c);
        for (long c = kFirstAdminControl; c <= kLastAdminControl; ++c) enable(c);
    }
}

void CQVClientConnObj::NewMessageTo(const std::string& mailto, const tMailToOrigin& origin) {
    if (tMailToMaker make = ClientRegistries().mailTo.Find(0)) make(this, mailto.c_str(), origin);
}

int CQVClientConnObj::OpenTypedItembyCmd(long command) {
    // Older servers keep these folders on the desktop only.
    if (GetServerVersion() < kFirstServerWithTypedFolders) return 0;
    for (const tTypedFolder& f : kTypedFolders) {
        if (f.command != command) continue;
        unsigned char name[256] = {0};
        TQGetIndString(name, kObjectNames, f.nameItem, 255);
        return OpenObjectRequest(1, f.subID, kTypeFolder, name, 0);
    }
    return 0;
}

int CQVClientConnObj::SendServerControl(int16_t code) {
    tReqData record{};
    static_assert(kServerControlSize <= sizeof record.bytes);
    HostPut16(record.bytes, code);
    return SendZOV(kReqServerControl, &record, false);
}

bool CQVClientConnObj::DoOnlineHelp(long command, int32_t formID) {
    if (!CheckLogin()) return false;
    unsigned char language[256] = {};
    TQGetIndString(language, kHelpStrings, kHelpLanguage);
    // The help URL ("zov:///" with the language and the page) names no user,
    // and a URL without a user part would only be taken by a guest's
    // connection: the page's path is opened on this connection directly.
    const std::string path =
        std::string(reinterpret_cast<const char*>(language + 1), std::min<int>(language[0], kHelpLanguageMax)) +
        OnlineHelpPath(command, formID, IsAdministrator());
    UseURL(path, kHelpURLKind);
    return OpenQVUrl(kHelpWindowName) == 0;
}

int CQVClientConnObj::Broadcast() {
    unsigned char typed[256] = {0};
    if (TQGetStringBox(kBroadcastBox, typed, kBroadcastMax) != kButtonBroadcast || !typed[0]) return 0;
    char text[256];
    PtoCstrncpy(text, typed, kBroadcastMax);
    const auto serverCharset = static_cast<uint16_t>(HostGet16(GetLoginReplyPtr()->bytes + kLoginReplyCharset));
    TQTranslate(text, GetSystemCharset(), serverCharset);
    // The text goes length-prefixed at the record's start, as the server's own
    // messages to the users come.
    tReqData record{};
    CtoPstrncpy(record.bytes, text, kBroadcastMax);
    return SendZOV(kReqBroadcast, &record, false);
}

int CQVClientConnObj::DoAdminControl(long command) {
    unsigned char text[256] = {0};
    TQGetIndString(text, kAdminConfirmTexts, static_cast<int16_t>(command - 212), 255);
    if (TQMessageBoxWithParameters(kAdminConfirmBox, text) != kButtonContinue) return 0;
    for (const tAdminControl& a : kAdminControls)
        if (a.command == command) return SendServerControl(a.code);
    return 0;
}

int CQVClientConnObj::NewChatByCmd(long command) {
    const tChatExtension* extension = ClientRegistries().chatExtensions.Find(command);
    // The chats of extensions need a server that knows them.
    if (!extension || (extension->code != 0 && GetServerVersion() < kFirstServerWithChatPlugins)) {
        const unsigned char empty[1] = {0};
        ReportError(kErrChatTooOld, empty);
        return kErrChatTooOld;
    }
    unsigned char name[256] = {0};
    TQGetIndString(name, kObjectNames, kNameNewChat, 255);
    if (extension->code != 0) {
        CtoPstrncpy(name, extension->name, 255);
    } else {
        tFormInfo info{};
        TQHandle form = TQGetResource(kFormKindProgram, kDefaultChatForm);
        if (form && GetFormInfoFromHandle(form, &info) == 0 && info.title[0])
            std::memcpy(name, info.title, static_cast<size_t>(info.title[0]) + 1);
        if (form) TQReleaseResource(&form);
    }
    return OpenObjectRequest(kChatObjectID, 0, kTypeChat, name, extension->code);
}

int CQVClientConnObj::SendChatPluginCodesToServer() {
    // The session object hears the codes of the installed chat extensions as
    // fields 10000 on, each a 16-bit value.
    std::vector<int16_t> codes = ClientRegistries().chatExtensions.Codes();
    if (codes.size() > kMaxChatCodes) codes.resize(kMaxChatCodes);
    if (codes.empty()) return 0;
    tReqData record{};
    uint8_t* r = record.bytes;
    HostPut16(r, kSessionObjID);
    HostPut16(r + 2, kChatCodesKind);
    constexpr int kFieldsAt = 12;
    int used = 0;
    for (size_t i = 0; i < codes.size() && used + 8 <= kChatCodesRoom; ++i) {
        uint8_t* f = r + kFieldsAt + used;
        // A packed field: id, length of type and value, type, value
        // (big-endian, as every packed field).
        const uint16_t id = static_cast<uint16_t>(kFirstChatCodeField + static_cast<int>(i));
        const uint16_t code = static_cast<uint16_t>(codes[i]);
        const uint8_t bytes[8] = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 4, 0, kChatCodeType,
                                  static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
        std::memcpy(f, bytes, sizeof bytes);
        used += 8;
    }
    HostPut16(r + 10, static_cast<int16_t>(used));
    return SendZOV(kReqFieldData, &record, false);
}
