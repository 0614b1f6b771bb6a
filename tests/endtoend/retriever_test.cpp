// Resources fetched from the test server in this process: each kind of
// retriever asks for its resource, follows the refusals through the types
// that can hold it, collects the chunks and stores the resource in the
// settings document the login used; the independent reader then finds
// exactly those resources in the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "client/clientconn.h"
#include "client/rezretriever.h"
#include "foundation/tqstrings.h"
#include "platform/waveout.h"
#include "tests/endtoend/home_session.h"
#include "tests/framework/sound_fixtures.h"
#include "tests/support/command_output.h"

namespace {

using namespace appe2e;

// Bytes that differ at every offset of a few kilobytes, so a chunk dropped,
// repeated or cut shows.
std::string Pattern(size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 31 + seed + (i >> 8)) & 0xFF);
    return s;
}

std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

struct Outcome {
    bool done = false;
    int error = -1;
    TQOSType type = 0;
};

// Writes the bytes to a file of the folder for the world to serve; its path.
std::string WriteFixture(const std::string& dir, const std::string& name, const std::string& bytes) {
    const std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// The session's connection once it logged in; null when it did not.
CQVClientConnObj* LoggedInConnection(HomeSession& session) {
    if (!session.PassUntil([&] { return session.app->NumLoggedIn() == 1; })) return nullptr;
    return static_cast<CQVClientConnObj*>(CQVConnObject::First());
}

// A fetch's end handler that records it under the key.
tRetrieverDone Recorder(std::map<std::string, Outcome>* outcomes, const std::string& key) {
    return [outcomes, key](int error, TQOSType type) { (*outcomes)[key] = Outcome{true, error, type}; };
}

TEST(Retrievers, ResourcesFollowTheirFallbacksIntoTheSettingsDocument) {
    const std::string dir = NewFolder("fixtures");
    auto fixture = [&](const std::string& name, const std::string& bytes) { return WriteFixture(dir, name, bytes); };
    const std::string stationery = Pattern(700, 1);
    const std::string pictFile = Pattern(2000, 2);  // 512 header bytes, then the picture
    const std::string png = Pattern(900, 3);
    const std::string bmp = Pattern(64, 4);
    const std::string icon = Pattern(300, 5);
    const std::string sound = fwtest::MakeSnd(fwtest::Ramp(600));
    const std::string world =
        "server version=5910\nuser name=demo password=Secret desktop=321\n"
        "resource type=QVfs id=2001 chunk=250 data=" + fixture("form", stationery) + "\n" +
        // A picture file whose information names no type: the name's extension does.
        "resource file=logo.pct name=logo.pct info-type=0 chunk=300 data=" + fixture("pict", pictFile) + "\n" +
        "resource type=PNGf name=back.png data=" + fixture("png", png) + "\n" +
        "resource type=BMP%20 name=tile.gif data=" + fixture("bmp", bmp) + "\n" +
        "resource type=cicn id=300 sub=-300 data=" + fixture("icon", icon) + "\n" +
        "resource type=snd%20 id=5301 data=" + fixture("snd", sound) + "\n";
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start(world, &why)) << why;
    WorldPeer& peer = session.peer;
    const std::string sink = dir + "/sink.wav";
    QvSetWaveSink(sink);
    CQVClientConnObj* conn = LoggedInConnection(session);
    ASSERT_NE(conn, nullptr) << peer.Text();
    ASSERT_NE(conn->GetSettingsDoc(), nullptr);

    std::map<std::string, Outcome> outcomes;
    auto notify = [&](const std::string& key) { return Recorder(&outcomes, key); };
    auto pname = [](const char* text) {
        static unsigned char buffer[64];
        CtoPstrncpy(buffer, text, 63);
        return buffer;
    };
    auto form = new CQVFormRetriever(conn, notify("stationery"));
    ASSERT_EQ(form->GetResourceByID(2001, FourCC('Q', 'V', 'f', 't'), 0), 0);
    auto missing = new CQVFormRetriever(conn, notify("missing form"));
    ASSERT_EQ(missing->GetResourceByID(2002, FourCC('Q', 'V', 'f', 't'), 0), 0);
    auto pict = new CQVImageRetriever(conn, notify("pict file"));
    ASSERT_EQ(pict->GetImageByName(pname("logo.pct")), 0);
    auto pngImage = new CQVImageRetriever(conn, notify("png resource"));
    ASSERT_EQ(pngImage->GetImageByName(pname("back.png")), 0);
    auto bmpImage = new CQVImageRetriever(conn, notify("bmp resource"));
    ASSERT_EQ(bmpImage->GetImageByName(pname("tile.gif")), 0);
    auto iconFetch = new CQVPictAndIconRetriever(conn, notify("icon"));
    ASSERT_EQ(iconFetch->GetIcon(300), 0);
    // A sound a server object names and the program lacks.
    PlayOrFetchSound(conn, 5301);

    ASSERT_TRUE(session.PassUntil(
        [&] {
            return outcomes.size() == 6 && peer.Text().find("bytes=" + std::to_string(sound.size())) != std::string::npos;
        },
        30000))
        << peer.Text();
    for (int i = 0; i < 20; ++i) session.Pass();

    // Each one's end, and the type it ended with.
    const std::map<std::string, std::pair<int, TQOSType>> ends = {
        {"stationery", {0, FourCC('Q', 'V', 'f', 's')}},
        {"missing form", {1081, FourCC('Q', 'V', 'f', 's')}},
        {"pict file", {0, FourCC('P', 'I', 'C', 'T')}},
        {"png resource", {0, FourCC('P', 'N', 'G', 'f')}},
        {"bmp resource", {0, FourCC('B', 'M', 'P', ' ')}},
        {"icon", {0, FourCC('c', 'i', 'c', 'n')}},
    };
    for (const auto& [key, end] : ends) {
        EXPECT_TRUE(outcomes[key].done) << key;
        EXPECT_EQ(outcomes[key].error, end.first) << key;
        EXPECT_EQ(outcomes[key].type, end.second) << key;
    }

    // What was asked, in order, for the ones that fell back.
    const std::string text = peer.Text();
    const std::vector<std::string> asked = {
        "fetch kind=1 format=14 file=English Resources type=QVft id=2001 sub=0",
        "fetch kind=1 format=14 file=English Resources type=QVuf id=2001 sub=0",
        "fetch kind=1 format=14 file=English Resources type=QVfs id=2001 sub=0",
        "fetch kind=1 format=14 file=English Resources type=QVfs id=2002 sub=0",
        "fetch kind=1 format=14 file=logo.pct type=- name=logo.pct",
        "fetch kind=1 format=14 file=back.png type=- name=back.png",
        "fetch kind=1 format=14 file=English Resources type=PICT name=back.png",
        "fetch kind=1 format=14 file=English Resources type=PNGf name=back.png",
        "fetch kind=1 format=14 file=English Resources type=GIFf name=tile.gif",
        "fetch kind=1 format=14 file=English Resources type=BMP  name=tile.gif",
        "fetch kind=1 format=14 file=English Resources type=cicn id=300 sub=-300",
        "fetch kind=1 format=14 file=English Resources type=snd  id=5301 sub=0",
    };
    for (const std::string& line : asked) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_LT(text.find("type=QVft id=2001"), text.find("type=QVuf id=2001"));
    EXPECT_LT(text.find("type=QVuf id=2001"), text.find("type=QVfs id=2001"));
    EXPECT_LT(text.find("type=PICT name=back.png"), text.find("type=PNGf name=back.png"));

    // The sound played into the sink once it arrived; named again, it plays
    // from the document without another fetch.
    EXPECT_TRUE(std::filesystem::exists(sink));
    std::filesystem::remove(sink);
    PlayOrFetchSound(conn, 5301);
    EXPECT_TRUE(std::filesystem::exists(sink));
    for (int i = 0; i < 20; ++i) session.Pass();
    EXPECT_EQ(Count(peer.Text(), "type=snd  id=5301"), 1u) << peer.Text();
    QvSetWaveSink("");

    EXPECT_TRUE(session.End()) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);

    // The document holds its settings text and exactly the fetched resources:
    // the picture file without its 512-byte header.
    int status = -1;
    const std::string listing = qvtest::CommandOutput(
        "python3 '" + qvtest::SourceDir() + "/tests/tools/rezdump.py' list '" + session.home.Doc("home.qv") + "'", &status);
    ASSERT_EQ(status, 0) << listing;
    std::map<std::string, std::string> found;  // "TYPE ID NAME" -> data
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        std::string line = listing.substr(at, end - at);
        at = end == std::string::npos ? listing.size() : end + 1;
        std::vector<std::string> cols;
        for (size_t from = 0;;) {
            size_t tab = line.find('\t', from);
            cols.push_back(line.substr(from, tab - from));
            if (tab == std::string::npos) break;
            from = tab + 1;
        }
        if (cols.size() == 5 && cols[0] != "QVSD") found[cols[0] + " " + cols[1] + " " + cols[2]] = cols[4];
    }
    const std::map<std::string, std::string> expected = {
        {"QVfs 2001 ", Hex(stationery)},
        {"PICT 1000 " + Hex("logo.pct"), Hex(pictFile.substr(512))},
        {"PNGf 1000 " + Hex("back.png"), Hex(png)},
        {"BMP  1000 " + Hex("tile.gif"), Hex(bmp)},
        {"cicn 300 ", Hex(icon)},
        {"snd  5301 ", Hex(sound)},
    };
    EXPECT_EQ(found, expected);
}

// Icons for list rows are fetched one at a time, each icon once per
// connection; a box's missing picture or icon is fetched at once.
TEST(Retrievers, IconFetchesQueueOneAtATimeAndEachIconIsAskedOnce) {
    const std::string dir = NewFolder("fixtures");
    auto fixture = [&](const std::string& name, const std::string& bytes) { return WriteFixture(dir, name, bytes); };
    const std::string first = Pattern(900, 7), second = Pattern(400, 8), picture = Pattern(700, 9);
    const std::string world = "server version=5910\nuser name=demo password=Secret desktop=321\n"
                              "resource type=cicn id=300 sub=-300 chunk=200 data=" + fixture("i300", first) + "\n" +
                              "resource type=cicn id=301 sub=-301 data=" + fixture("i301", second) + "\n" +
                              "resource type=PICT id=401 data=" + fixture("p401", picture) + "\n";
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start(world, &why)) << why;
    WorldPeer& peer = session.peer;
    CQVClientConnObj* conn = LoggedInConnection(session);
    ASSERT_NE(conn, nullptr) << peer.Text();

    std::map<std::string, Outcome> outcomes;
    auto notify = [&](const std::string& key) { return Recorder(&outcomes, key); };
    EXPECT_TRUE(FetchServerIcon(conn, 300, notify("300")));
    EXPECT_FALSE(FetchServerIcon(conn, 300, notify("300 again")));
    EXPECT_TRUE(FetchServerIcon(conn, 301, notify("301")));
    EXPECT_TRUE(FetchServerIcon(conn, 302, notify("302")));  // the server has none
    EXPECT_EQ(conn->QueuedIconRetrievers(), 3u);
    // A box's icon already asked for is not asked again; a box's picture is.
    EXPECT_FALSE(FetchBoxResource(conn, FourCC('c', 'i', 'c', 'n'), 301, notify("box icon")));
    EXPECT_FALSE(FetchBoxResource(conn, FourCC('s', 'n', 'd', ' '), 5, notify("box sound")));
    EXPECT_TRUE(FetchBoxResource(conn, FourCC('P', 'I', 'C', 'T'), 401, notify("box picture")));

    ASSERT_TRUE(session.PassUntil([&] { return outcomes.size() == 4; }, 30000)) << peer.Text();
    EXPECT_EQ(conn->QueuedIconRetrievers(), 0u);
    EXPECT_EQ(outcomes["300"].error, 0);
    EXPECT_EQ(outcomes["301"].error, 0);
    EXPECT_NE(outcomes["302"].error, 0);
    EXPECT_EQ(outcomes["box picture"].error, 0);
    EXPECT_EQ(outcomes.count("300 again") + outcomes.count("box icon") + outcomes.count("box sound"), 0u);

    // The icons were asked for in the order queued, each once.
    const std::string text = peer.Text();
    const size_t ask300 = text.find("type=cicn id=300 sub=-300"), ask301 = text.find("type=cicn id=301 sub=-301"),
                 ask302 = text.find("type=cicn id=302 sub=-302");
    ASSERT_NE(ask302, std::string::npos) << text;
    const size_t served300 = text.find("fetch served", ask300);
    EXPECT_LT(ask300, served300);
    EXPECT_LT(served300, ask301) << text;
    EXPECT_LT(text.find("fetch served", ask301), ask302) << text;
    EXPECT_EQ(Count(text, "type=cicn id=300"), 1u) << text;
    EXPECT_EQ(Count(text, "type=cicn id=301"), 1u) << text;

    EXPECT_TRUE(session.End()) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);
    int status = -1;
    const std::string listing = qvtest::CommandOutput("python3 '" + qvtest::SourceDir() +
                                                          "/tests/tools/rezdump.py' list '" +
                                                          session.home.Doc("home.qv") + "' | cut -f1,2 | LC_ALL=C sort",
                                                      &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing, "PICT\t401\nQVSD\t128\ncicn\t300\ncicn\t301\n");
}

}  // namespace
