// The place a benchmark starts the program in: the test peer (qvpeer --world)
// serving a world on loopback, and a home folder with the connection file
// (ZOV/TCP-IP.ZOV pointing at the peer) and a settings document
// (settings/bench.qv) that logs in as demo (password "demo") by itself.
// QV_HOME points at the home while the object stands, so that the
// application in this process finds it as well as a program started with it.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/connobject.h"
#include "client/settingsfile.h"
#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "tests/endtoend/app_process.h"
#include "tqfile/cfile.h"

namespace qvbench {

// The settings of an automatic login as demo (password "demo").
inline std::string DemoLoginSettingsText() {
    unsigned char user[16], password[16], digest[34] = {};
    CtoPstrncpy(user, "demo", 15);
    CtoPstrncpy(password, "demo", 12);
    MD5User(user, password, digest);
    char hex[33];
    PtoCstrncpy(hex, digest, 32);
    return std::string("AUTOLOGIN = 1\rUSERID = \"demo\"\rMD5DIGEST = \"") + hex +
           "\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
}

class LoginHome {
public:
    // False when the folder, the peer or the settings document could not be
    // made. `world` is the peer's world text.
    bool Start(const std::string& world) {
        namespace fs = std::filesystem;
        std::string base = (fs::temp_directory_path() / "qvbenchhome-XXXXXX").string();
        if (!mkdtemp(base.data())) return false;
        dir = base;
        if (appe2e::BinaryDir().empty()) setenv("QV_BINARY_DIR", (QvProgramFolder() + "/..").c_str(), 0);
        std::string why;
        if (!peer.Start(world, &why)) return false;
        home = dir + "/home";
        fs::create_directories(home + "/ZOV");
        fs::create_directories(home + "/settings");
        fs::permissions(home, fs::perms::owner_all);
        std::ofstream(home + "/ZOV/TCP-IP.ZOV") << "CONNTYPE 8\rTCPREMPORT " << peer.Port() << "\r";
        const char* old = std::getenv("QV_HOME");
        if (old) oldHome_ = old;
        hadHome_ = old != nullptr;
        homeSet_ = true;
        setenv("QV_HOME", home.c_str(), 1);
        // The document is written where the client's home keeps it.
        CFile* doc = NewDiskFile();
        const bool made = SpecifyFile(doc, kSettingsFolder, "bench.qv") == 0 &&
                          CreateDefualtSettingsFile(doc, DemoLoginSettingsText().c_str(), kSettingsFileType,
                                                    kSettingsCreator) == 0;
        doc->Dispose();
        document = home + "/settings/bench.qv";
        return made;
    }
    ~LoginHome() {
        peer.Stop();
        if (homeSet_) {
            if (hadHome_)
                setenv("QV_HOME", oldHome_.c_str(), 1);
            else
                unsetenv("QV_HOME");
        }
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }

    appe2e::WorldPeer peer;
    // The benchmark's own folder, the home inside it, and the settings document.
    std::string dir, home, document;

private:
    std::string oldHome_;
    bool hadHome_ = false;
    bool homeSet_ = false;
};

}  // namespace qvbench
