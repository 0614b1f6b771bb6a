// Opening a URL item: its text goes to the desktop's opener only through the
// list of kinds the desktop may open; other schemes are refused.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/openurl.h"
#include "client/servobject.h"
#include "platform/shellopen.h"
#include "tests/client/conn_test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> RawText(const std::string& text) {
    std::vector<uint8_t> v(2);
    int16_t type = kFDRaw122;
    std::memcpy(v.data(), &type, 2);
    v.insert(v.end(), text.begin(), text.end());
    v.push_back(0);
    return v;
}

TEST(OpenURLItem, TheItemsTextReachesTheDesktopOnlyForAllowedSchemes) {
    const fs::path dir = fs::temp_directory_path() / ("qv_openurl_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path opener = dir / "opener.sh", record = dir / "opened.txt";
    {
        std::ofstream o(opener);
        o << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record.string() << "'\n";
    }
    fs::permissions(opener, fs::perms::owner_all);
    QvSetUrlOpener(opener.string());
    clienttest::TestConn conn;
    for (const char* url : {"file:///etc/passwd", "http://quenvar.example/", "javascript:alert(1)"}) {
        SCOPED_TRACE(url);
        auto* item = new CQVOpenURL(&conn, 3, 11);
        const std::vector<uint8_t> value = RawText(url);
        item->HandleFieldData(kFieldURLText, 0, value.data(), static_cast<int32_t>(value.size()), 1);
        EXPECT_TRUE(item->GetIdleDelete());
        delete item;
    }
    QvSetUrlOpener("");
    std::ifstream in(record);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "http://quenvar.example/\n");
    fs::remove_all(dir);
}

}  // namespace
