// The cache of resolved faces: what a later run answers from it, what makes it
// stale or unreadable (then fontconfig answers and the file is made again), how
// it is written, and that the program's own font use fills it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fontcache.h"
#include "platform/locations.h"
#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/support/test_home.h"

namespace {

namespace fs = std::filesystem;
using qvfont::FaceRequest;
using qvfont::ResolvedFace;
using qvfont::ResolvedFaces;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Gives a file other modification times (as a reinstalled font would have).
void Retime(const std::string& path) {
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

const std::vector<FaceRequest> kRequests = {
    {"Liberation Sans", 400, false}, {"Liberation Sans", 700, false}, {"Liberation Serif", 400, true}};

// A folder of fake font files (those of kRequests installed), a configuration file and a watched folder (as
// the folders fonts are installed in), and a matcher that plays fontconfig: it
// counts its calls and answers the request's own file, or the fallback font
// when that file is not there.
class FaceCacheWorld {
public:
    explicit FaceCacheWorld(const std::string& name) {
        root = qvtest::Home() + "/facecache-" + name;
        fs::remove_all(root);
        fs::create_directories(root + "/fonts");
        fs::create_directories(root + "/watched");
        fs::create_directories(root + "/cache");
        cacheFile = root + "/cache/resolved-faces";
        configFile = root + "/fonts.conf";
        WriteText(configFile, "<fontconfig/>");
        WriteText(Fallback(), "fallback font");
        for (const FaceRequest& r : kRequests) Install(r);
        Install({"Liberation Mono", 700, true});
    }
    std::string FontFile(const FaceRequest& r) const {
        return root + "/fonts/" + r.family + "-" + std::to_string(r.weight) + (r.italic ? "i" : "") + ".ttf";
    }
    std::string Fallback() const { return root + "/fonts/fallback.ttf"; }
    void Install(const FaceRequest& r) const { WriteText(FontFile(r), "font " + r.family); }
    // What fontconfig would answer now.
    std::string Expected(const FaceRequest& r) const {
        return access(FontFile(r).c_str(), F_OK) == 0 ? FontFile(r) : Fallback();
    }
    ResolvedFaces::Matcher Matcher() {
        return [this](const FaceRequest& r, ResolvedFace* out) {
            ++matched;
            *out = ResolvedFace{Expected(r), r.italic ? 1 : 0, r.family + " Family"};
            return true;
        };
    }
    // A run of the program: a fresh cache on the same file.
    ResolvedFaces Run(const std::string& config = "config A") const {
        return ResolvedFaces(cacheFile, config, {configFile, root + "/watched"});
    }
    std::string root, cacheFile, configFile;
    int matched = 0;
};

// Resolves every request; the faces answered.
std::vector<ResolvedFace> ResolveAll(ResolvedFaces& faces, FaceCacheWorld& world) {
    std::vector<ResolvedFace> out;
    for (const FaceRequest& r : kRequests) {
        ResolvedFace f;
        EXPECT_TRUE(faces.Resolve(r, &f, world.Matcher())) << r.family;
        out.push_back(f);
    }
    return out;
}

TEST(FontCache, ALaterRunAnswersFromTheFileWithTheSameFaces) {
    FaceCacheWorld world("later");
    ResolvedFaces first = world.Run();
    EXPECT_FALSE(first.Warm());
    const std::vector<ResolvedFace> matched = ResolveAll(first, world);
    EXPECT_EQ(world.matched, 3);
    // Asked again in the same run: from memory.
    ResolveAll(first, world);
    EXPECT_EQ(world.matched, 3);

    world.matched = 0;
    ResolvedFaces second = world.Run();
    EXPECT_TRUE(second.Warm());
    const std::vector<ResolvedFace> cached = ResolveAll(second, world);
    EXPECT_EQ(world.matched, 0);
    ASSERT_EQ(cached.size(), matched.size());
    for (size_t i = 0; i < cached.size(); ++i) {
        EXPECT_EQ(cached[i].file, matched[i].file);
        EXPECT_EQ(cached[i].index, matched[i].index);
        EXPECT_EQ(cached[i].family, matched[i].family);
    }
    // A request it does not hold goes to the matcher, and is kept with the others.
    ResolvedFace bold;
    ASSERT_TRUE(second.Resolve({"Liberation Mono", 700, true}, &bold, world.Matcher()));
    EXPECT_EQ(world.matched, 1);
    world.matched = 0;
    ResolvedFaces third = world.Run();
    ResolveAll(third, world);
    ASSERT_TRUE(third.Resolve({"Liberation Mono", 700, true}, &bold, world.Matcher()));
    EXPECT_EQ(world.matched, 0);
    EXPECT_EQ(bold.file, world.FontFile({"Liberation Mono", 700, true}));
}

// What happens between two runs, and how many of the three requests the
// matcher then answers. Every case ends with the file made again: a third run
// answers all from it.
TEST(FontCache, ChangedFontsConfigurationOrADamagedFileGoBackToTheMatcherAndTheFileIsMadeAgain) {
    struct Case {
        const char* name;
        std::function<void(FaceCacheWorld&)> between;
        const char* config;  // of the second and third runs
        int matchedAgain;
    } cases[] = {
        {"nothing", [](FaceCacheWorld&) {}, "config A", 0},
        {"a font file reinstalled",
         [](FaceCacheWorld& w) { Retime(w.FontFile(kRequests[1])); }, "config A", 1},
        // The folder changed too: its faces are matched again, the removed one
        // with the fallback font.
        {"a font file removed", [](FaceCacheWorld& w) { fs::remove(w.FontFile(kRequests[2])); }, "config A", 3},
        {"a font file rewritten with other contents",
         [](FaceCacheWorld& w) { WriteText(w.FontFile(kRequests[0]), "another font, longer"); }, "config A", 1},
        {"a font added beside the others", [](FaceCacheWorld& w) { WriteText(w.root + "/fonts/new.ttf", "x"); },
         "config A", 3},
        {"the configuration file edited", [](FaceCacheWorld& w) { WriteText(w.configFile, "<fontconfig><dir/>"); },
         "config A", 3},
        {"a font added to a watched folder", [](FaceCacheWorld& w) { WriteText(w.root + "/watched/new.ttf", "x"); },
         "config A", 3},
        {"another configuration", [](FaceCacheWorld&) {}, "config B", 3},
        {"the file cut short",
         [](FaceCacheWorld& w) {
             const std::string t = ReadText(w.cacheFile);
             WriteText(w.cacheFile, t.substr(0, t.size() - 10));
         },
         "config A", 3},
        {"the file without its end line",
         [](FaceCacheWorld& w) {
             const std::string t = ReadText(w.cacheFile);
             WriteText(w.cacheFile, t.substr(0, t.rfind("end\n")));
         },
         "config A", 3},
        {"a line of the file garbled",
         [](FaceCacheWorld& w) {
             std::string t = ReadText(w.cacheFile);
             t.replace(t.find("\t700\t"), 5, "\tbold\t");
             WriteText(w.cacheFile, t);
         },
         "config A", 3},
        {"the file of another version",
         [](FaceCacheWorld& w) {
             std::string t = ReadText(w.cacheFile);
             t[t.find('\n') - 1] = '9';
             WriteText(w.cacheFile, t);
         },
         "config A", 3},
        {"binary rubbish", [](FaceCacheWorld& w) { WriteText(w.cacheFile, std::string("\0\xff\n\tface\t\n", 10)); },
         "config A", 3},
        {"an empty file", [](FaceCacheWorld& w) { WriteText(w.cacheFile, ""); }, "config A", 3},
        {"no file", [](FaceCacheWorld& w) { fs::remove(w.cacheFile); }, "config A", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FaceCacheWorld world(std::to_string(&c - cases));
        ResolvedFaces first = world.Run();
        ResolveAll(first, world);
        ASSERT_EQ(world.matched, 3);
        c.between(world);

        world.matched = 0;
        ResolvedFaces second = world.Run(c.config);
        const std::vector<ResolvedFace> answered = ResolveAll(second, world);
        EXPECT_EQ(world.matched, c.matchedAgain);
        for (size_t i = 0; i < answered.size(); ++i) {
            EXPECT_EQ(answered[i].file, world.Expected(kRequests[i]));
        }

        world.matched = 0;
        ResolvedFaces third = world.Run(c.config);
        EXPECT_TRUE(third.Warm());
        ResolveAll(third, world);
        EXPECT_EQ(world.matched, 0) << "the file was not made again";
    }
}

TEST(FontCache, TheFileIsReplacedWholeNeverRewrittenInPlace) {
    FaceCacheWorld world("atomic");
    ResolvedFaces faces = world.Run();
    ResolvedFace f;
    ASSERT_TRUE(faces.Resolve(kRequests[0], &f, world.Matcher()));
    const std::string before = ReadText(world.cacheFile);
    ASSERT_NE(before.find("Liberation Sans"), std::string::npos);
    // A reader that opened the old file keeps reading it whole (here: a second
    // name of it) while the next entry is recorded.
    const std::string held = world.root + "/held";
    ASSERT_EQ(link(world.cacheFile.c_str(), held.c_str()), 0);
    ASSERT_TRUE(faces.Resolve(kRequests[2], &f, world.Matcher()));
    EXPECT_EQ(ReadText(held), before);
    const std::string after = ReadText(world.cacheFile);
    EXPECT_NE(after, before);
    EXPECT_NE(after.find("Liberation Serif"), std::string::npos);
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(world.root + "/cache")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"resolved-faces"});
}

TEST(FontCache, WhatCannotBeKeptIsAnsweredButNotRecorded) {
    FaceCacheWorld world("unkept");
    ResolvedFaces faces = world.Run();
    ResolvedFace f;
    // A face name with a tab, and a face whose file is not there.
    ASSERT_TRUE(faces.Resolve({"Odd\tName", 400, false}, &f, world.Matcher()));
    EXPECT_TRUE(faces.Resolve({"Gone", 400, false}, &f, [](const FaceRequest&, ResolvedFace* out) {
        *out = ResolvedFace{"/no/such/folder/gone.ttf", 0, "Gone"};
        return true;
    }));
    EXPECT_EQ(f.file, "/no/such/folder/gone.ttf");
    // None found: nothing answered, nothing recorded.
    EXPECT_FALSE(faces.Resolve({"None", 400, false}, &f, [](const FaceRequest&, ResolvedFace*) { return false; }));
    EXPECT_FALSE(world.Run().Warm());
    // No more than the limit of entries.
    for (size_t i = 0; i < ResolvedFaces::kMaxEntries + 5; ++i)
        world.Install({"Family " + std::to_string(i), 400, false});
    for (size_t i = 0; i < ResolvedFaces::kMaxEntries + 5; ++i)
        ASSERT_TRUE(faces.Resolve({"Family " + std::to_string(i), 400, false}, &f, world.Matcher()));
    world.matched = 0;
    ResolvedFaces later = world.Run();
    for (size_t i = 0; i < ResolvedFaces::kMaxEntries + 5; ++i)
        ASSERT_TRUE(later.Resolve({"Family " + std::to_string(i), 400, false}, &f, world.Matcher()));
    EXPECT_EQ(world.matched, 5);
}

// The program's own text records the faces it resolved in its cache folder,
// for the pinned configuration, in the form a later run reads.
TEST(FontCache, TheProgramsFontsAreRecordedForTheNextRun) {
    gditest::PinFonts();
    gditest::MemDC m(10, 10);
    for (int weight : {FW_NORMAL, FW_BOLD}) {
        HFONT font = CreateFontA(-13, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        HGDIOBJ old = SelectObject(m.dc, font);
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
        SelectObject(m.dc, old);
        DeleteObject(font);
    }
    const std::string pinned = qvtest::SourceDir() + "/resources/fonts/fonts.conf";
    ResolvedFaces next(QvCacheFolder() + "/resolved-faces", "pinned " + pinned, {pinned});
    ASSERT_TRUE(next.Warm());
    for (int weight : {FW_NORMAL, FW_BOLD}) {
        ResolvedFace f;
        ASSERT_TRUE(next.Resolve({"Liberation Sans", weight, false}, &f, [](const FaceRequest&, ResolvedFace*) {
            ADD_FAILURE() << "not recorded";
            return false;
        }));
        EXPECT_EQ(f.file, weight == FW_BOLD ? "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"
                                            : "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
        EXPECT_EQ(f.family, "Liberation Sans");
    }
}

}  // namespace
