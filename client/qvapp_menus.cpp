// The application's variable menus: the connection files found on disk, the
// logged-in connections, the anchors of the New menus, the toolbars hidden
// from users who do not administer a server, and the folders made at start-up.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <vector>

#include "client/clientconn.h"
#include "client/passwordchange.h"
#include "client/protocol_shapes.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "client/servobject.h"
#include "client/settingsfile.h"
#include "client/transferhooks.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "link/kwparams.h"
#include "tqfile/cfile.h"

namespace {

constexpr size_t kMaxMenuLabel = 39;

// The names of the connection files (extension "zov" in any case) of one
// folder, without their extension, sorted.
std::vector<std::string> ListConnectionFiles(CFile* folder) {
    std::vector<std::string> names;
    tFindResultsC r;
    for (tFileErrors e = folder->FindFirst(&r, 0); e == 0; e = folder->FindNext(&r)) {
        if (r.flags & kFindDirectory) continue;
        const char* dot = std::strrchr(r.name, '.');
        if (!dot || dot == r.name) continue;
        std::string ext(dot + 1);
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (ext != "ZOV") continue;
        std::string stem(static_cast<const char*>(r.name), dot);
        if (stem.size() > kMaxMenuLabel) continue;  // the edit command reads at most 39 characters
        names.push_back(stem);
    }
    folder->FindClose();
    std::sort(names.begin(), names.end());
    return names;
}

// Binds `file` to the folder of connection files below the program's folder
// (home = false) or the home folder; false when there is none.
bool ConnectionFilesFolder(CFile* file, bool home) {
    int e = home ? SpecifyFile(file, nullptr, nullptr) : file->IAppRelative();
    if (!e) e = file->IRelative(kConnectionFilesFolder);
    return e == 0 && file->Exists() && file->IsDirectory();
}

void SetLabel(long command, const std::string& text) {
    unsigned char label[256];
    CtoPstrncpy(label, text.c_str(), 255);
    gMenuBar->SetMenuLabel(static_cast<int32_t>(command), label);
}

std::string MenuLabel(long command) {
    unsigned char text[64];
    gMenuBar->GetMenuLabel(static_cast<int32_t>(command), text, 63);
    char c[64];
    PtoCstrncpy(c, text, 63);
    return c;
}

std::string ServerLabel(CQVClientConnObj* conn) {
    unsigned char server[128];
    ZOVGetKWParm("SERVER", conn->GetSettingsText().c_str(), server, 127);
    char text[128];
    PtoCstrncpy(text, server, 127);
    return text;
}

// The logged-in client connections, oldest first.
std::vector<CQVClientConnObj*> LoggedInConnections() {
    std::vector<CQVClientConnObj*> list;
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
        if (auto* client = dynamic_cast<CQVClientConnObj*>(c); client && c->GetSessionState() == kStateLoggedIn)
            list.push_back(client);
    std::reverse(list.begin(), list.end());
    return list;
}

}  // namespace

void CheckFolderExists(int kind, const char* name) {
    CFile* folder = NewDiskFile();
    if (!folder) return;
    int e = kind == kFolderInTemp ? folder->ITempFolder() : SpecifyFile(folder, nullptr, nullptr);
    // Named, not looked up: in an empty home the folder is not there yet.
    if (!e) e = folder->ILastComponent(name, 0);
    const bool existed = !e && folder->CreateDir() == kFileExists;
    // Bound as a folder again, to search it.
    if (!e) e = kind == kFolderInTemp ? folder->ITempFolder() : SpecifyFile(folder, nullptr, nullptr);
    if (!e) e = folder->IRelative(name);
    if (!e && existed && kind == kFolderInTemp) {
        // What an earlier run left in the scratch folder is gone at start-up,
        // but for the downloads that can still resume.
        std::vector<std::string> files;
        tFindResultsC r;
        const auto keep = TransferHooks().keepInScratchFolder;
        for (tFileErrors f = folder->FindFirst(&r, 0); f == 0; f = folder->FindNext(&r))
            if (!(r.flags & kFindDirectory) && !(keep && keep(folder, r.name))) files.push_back(r.name);
        folder->FindClose();
        for (const std::string& n : files) {
            CFile* file = NewDiskFile();
            if (!file) break;
            if (file->IByFile(folder) == 0 && file->ILastComponent(n.c_str(), 0) == 0) file->Delete();
            file->Dispose();
        }
    }
    folder->Dispose();
}

void CQVApp::AnchorMenus() {
    if (!gMenuBar) return;
    gMenuBar->ModifyMenuItem(kCmdNewItemsAnchor, kCmdFirstExtensionItem, nullptr);
    gMenuBar->ModifyMenuItem(kCmdConnectionsAnchor, kCmdFirstConnection, nullptr);
    gMenuBar->ModifyMenuItem(kCmdFormsAnchor, kCmdFirstServerForm, nullptr);
}

bool CQVApp::CreateZOVSubMenu() {
    // The program's own connection files come first; the user's own of the
    // same name are listed once.
    std::vector<std::string> names;
    std::set<std::string> seen;
    bool listed = false;
    for (bool home : {false, true}) {
        CFile* folder = NewDiskFile();
        if (!folder) break;
        if (ConnectionFilesFolder(folder, home)) {
            listed = true;
            for (std::string& n : ListConnectionFiles(folder))
                if (seen.insert(n).second) names.push_back(std::move(n));
        }
        folder->Dispose();
    }
    const size_t room = kCmdLastConnectionFile - kCmdFirstConnectionFile + 1;
    if (names.size() > room) names.resize(room);
    if (gMenuBar) {
        // The item's text from the menu description stands while no file is there.
        if (fNoConnectionFilesLabel.empty()) fNoConnectionFilesLabel = MenuLabel(kCmdFirstConnectionFile);
        gMenuBar->DeleteToEnd(kCmdFirstConnectionFile);
        SetLabel(kCmdFirstConnectionFile, names.empty() ? fNoConnectionFilesLabel : names[0]);
        for (size_t i = 1; i < names.size(); ++i) {
            const long cmd = kCmdFirstConnectionFile + static_cast<long>(i);
            unsigned char label[64];
            CtoPstrncpy(label, names[i].c_str(), 63);
            gMenuBar->AppendMenuItem(label, static_cast<int32_t>(cmd), static_cast<int32_t>(cmd - 1));
        }
    }
    fConnectionFiles = std::move(names);
    return listed;
}

void CQVApp::ModifyConnectMenu(bool append) {
    std::vector<CQVClientConnObj*> conns = LoggedInConnections();
    if (!gMenuBar) return;
    if (!append) {
        if (fNoConnectionsLabel.empty()) fNoConnectionsLabel = MenuLabel(kCmdFirstConnection);
        gMenuBar->DeleteToEnd(kCmdFirstConnection);
        SetLabel(kCmdFirstConnection, fNoConnectionsLabel);
    }
    long cmd = kCmdFirstConnection;
    for (CQVClientConnObj* conn : conns) {
        if (cmd > kCmdLastConnection) break;
        conn->SetMenuCommand(cmd);
        const std::string label = ServerLabel(conn);
        if (append) {
            gMenuBar->EnableCmd(static_cast<int32_t>(cmd));
            SetLabel(cmd, label);
        } else if (cmd == kCmdFirstConnection) {
            SetLabel(cmd, label);
        } else {
            unsigned char text[128];
            CtoPstrncpy(text, label.c_str(), 127);
            gMenuBar->AppendMenuItem(text, static_cast<int32_t>(cmd), static_cast<int32_t>(cmd - 1));
        }
        ++cmd;
    }
}

void CQVApp::ModifyNewMenu() {
    AnchorMenus();
    CreateZOVSubMenu();
    ModifyConnectMenu(false);
    if (CQVClientConnObj* conn = CQVClientConnObj::LastUpdatedConnection()) conn->UpdateVariableMenus();
}

bool CQVApp::DoConnectionCommand(long cmd) {
    CQVClientConnObj* conn = CQVClientConnObj::LastUpdatedConnection();
    if (!conn || conn->GetSessionState() != kStateLoggedIn) return false;
    return conn->DoCommand(cmd) != 0;
}

void CQVApp::BringConnectionForward(long command) {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        auto* conn = dynamic_cast<CQVClientConnObj*>(c);
        if (!conn || conn->GetMenuCommand() != command) continue;
        conn->SelectEveryObject();
        return;
    }
}

int32_t* CQVApp::GetTBExclusions() {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
        if (c->IsLoggedIn() && (c->GetPrivileges() & kPrivilegeAdministrator)) return nullptr;
    auto* list = static_cast<int32_t*>(TQNewPtr(2 * sizeof(int32_t)));
    if (!list) return nullptr;
    list[0] = 1;
    list[1] = kCmdAdminToolbar;
    return list;
}

void CQVApp::EnableConnectionCommands() {
    CQVClientConnObj* conn = CQVClientConnObj::LastUpdatedConnection();
    if (!gMenuBar || !conn || conn->GetSessionState() != kStateLoggedIn) return;
    conn->UpdateMenus();
}
