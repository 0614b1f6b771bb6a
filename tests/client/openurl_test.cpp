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
#include "tests/support/scripted_display.h"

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

// A hand-over the desktop does not carry out is told in a box that says what
// failed and names the address (without its user information); one that works
// shows nothing.
TEST(OpenURLItem, AHandOverThatFailsIsToldWithItsReason) {
    const fs::path dir = fs::temp_directory_path() / ("qv_openurl_fail_" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto script = [&](const char* name, int status) {
        const fs::path path = dir / name;
        std::ofstream(path) << "#!/bin/sh\nexit " << status << "\n";
        fs::permissions(path, fs::perms::owner_all);
        return path.string();
    };
    const struct Case {
        const char* name;
        std::string opener;
        const char* reason;  // null: no box
    } cases[] = {
        {"the desktop has no browser", script("none.sh", 3), "no program for this kind of address"},
        {"the browser failed", script("failed.sh", 4), "program for this address failed"},
        {"the opener is missing", (dir / "missing").string(), "could not be started"},
        {"the browser took it", script("fine.sh", 0), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvClearRecordedMessageBoxes();
        QvSetUrlOpener(c.opener);
        OpenItemURL("http://ann:pw@quenvar.example/site", nullptr);
        QvSetUrlOpener("");
        const std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
        if (!c.reason) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find("[4127]"), std::string::npos) << boxes[0].text;  // "Cannot launch application"
        EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("http://quenvar.example/site"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(boxes[0].text.find("pw"), std::string::npos) << boxes[0].text;
    }
    QvClearRecordedMessageBoxes();
    fs::remove_all(dir);
}

}  // namespace
