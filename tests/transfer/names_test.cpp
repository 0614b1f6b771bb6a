// File names of transfers: suffix tests, names shortened to 31 characters
// with their suffix kept, free names, and names from the server cleaned to one
// harmless component inside the private download folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

#include "foundation/sidecar.h"
#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"
#include "transfer/macfileinfo.h"
#include "transfer/xfrnames.h"

namespace {

namespace fs = std::filesystem;

// Length-prefixed string: byte 0 holds the count and the text follows without a terminator. Input
// past 255 bytes is cut, since the count is a single byte. The conversion hands out a pointer into
// the object itself, so a temporary PName works as a call argument but its pointer must not be
// kept after that statement.
struct PName {
    explicit PName(const std::string& s) {
        bytes[0] = static_cast<unsigned char>(std::min<size_t>(s.size(), 255));
        std::memcpy(bytes + 1, s.data(), bytes[0]);
    }
    unsigned char bytes[256];
    operator ConstStringPtr() const { return bytes; }
};

std::string Truncated(const std::string& name, int limit) {
    // 256 bytes hold the longest possible result, the length byte plus 255 characters.
    unsigned char out[256];
    TruncateFileNameWithSuffixPreserve(out, PName(name), limit);
    return PtoCString(out);
}

std::string LeafOf(CFile* file) {
    char name[300] = {};
    file->GetFileName(name);
    return name;
}

// Tests that share the one real download folder on disk. Each starts with it emptied, so the
// numbered names expected below do not depend on what an earlier test left.
class DownloadFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = PrivateDownloadFolder();
        // Has to stop here on an empty path: the loop below would otherwise iterate over no valid
        // folder.
        ASSERT_FALSE(folder.empty());
        // remove_all deletes a symbolic link itself and not what it points to, so a link left by a
        // test does not reach outside the folder.
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }
    // A free name in the private download folder for `name`, where a
    // finished download then lands (made here); its leaf.
    std::string Download(const std::string& name) {
        CFile* file = nullptr;
        EXPECT_EQ(CreateRefToTempFolder(PName(name), 0, 0, &file), 0) << name;
        // The EXPECT above does not end the function, so a refused name must leave before the null
        // pointer is used.
        if (!file) return "";
        std::string leaf = LeafOf(file);
        // Only a name is chosen: nothing is there yet.
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder + "/" + leaf))) << leaf;
        // Creating the file is what makes the name taken; a second Download of the same name then
        // has to yield the next variant.
        EXPECT_EQ(file->Create(), 0) << leaf;
        // Releases the object only; the file stays on disk, which the later existence checks rely
        // on.
        file->Dispose();
        return leaf;
    }
    void Touch(const std::string& leaf) { std::ofstream(folder + "/" + leaf) << "x"; }
    std::string folder;
};

TEST(TransferNames, SuffixTestsFollowTheirRules) {
    struct Case {
        const char* name;
        const char* suffix;
        int hasSuffix;
    } cases[] = {
        {".htm", ".htm", 0},   // a name equal to the suffix does not have it
        {"page.HTM", ".htm", 1},
        {"a.txt", ".TXT", 1},
        {"txt", ".txt", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HasSuffix(PName(c.name), c.suffix), c.hasSuffix) << c.name;
    EXPECT_EQ(IsHtmlFile(PName("index.shtml")), 1);
    EXPECT_EQ(IsHtmlFile(PName("index.xhtml")), 0);
    EXPECT_EQ(IsHtmlFile(PName("x.shm")), 1);
    // Here a leading dot is enough, unlike HasSuffix, where a name that is nothing but the suffix
    // fails.
    EXPECT_EQ(HasExtension(PName(".profile")), 1);
    EXPECT_EQ(HasExtension(PName("README")), 0);
    EXPECT_EQ(IsObjTypeAFile(6), 1);
    EXPECT_EQ(IsObjTypeAFile(35), 1);
    EXPECT_EQ(IsObjTypeAFile(22), 0);
}

TEST(TransferNames, LongNamesKeepTheirSuffixWithin31Characters) {
    // 27 characters of stem plus the 4 of ".txt" make exactly 31.
    EXPECT_EQ(Truncated("Quarterly report for the northern region.txt", 31), "Quarterly report for the no.txt");
    EXPECT_EQ(Truncated("short.txt", 31), "short.txt");
    EXPECT_EQ(Truncated("Status report for the second quarter.qvml", 31), "Status report for the seco.qvml");
    // A suffix longer than the limit leaves no stem; the whole stays within 31.
    EXPECT_EQ(Truncated("a.0123456789", 5), ".0123456789");
    // The suffix alone is 41 characters, so it is cut itself: the dot and 30 letters remain and
    // the stem is dropped.
    EXPECT_EQ(Truncated("x." + std::string(40, 's'), 31), "." + std::string(30, 's'));
}

TEST_F(DownloadFolder, IsPrivateToTheUser) {
    struct stat st {};
    // lstat, so that a symbolic link standing in for the folder would fail the directory check.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    // rfind with position 0 matches only at the start, so this rules out a path beginning with
    // that prefix.
    EXPECT_NE(folder.rfind("/tmp/qvctemp", 0), 0u) << folder;
}

TEST_F(DownloadFolder, TakenNamesGiveNumberedVariantsUpTo100) {
    EXPECT_EQ(Download("a.txt"), "a.txt");
    EXPECT_EQ(Download("a.txt"), "a 2.txt");
    EXPECT_EQ(Download("Quarterly report for the northern region.txt"), "Quarterly report for the no.txt");
    // The number takes room from the stem: 25 characters, then " 2", then ".txt" give 31. The
    // double space is the stem's own trailing space followed by the one before the number.
    EXPECT_EQ(Download("Quarterly report for the northern region.txt"), "Quarterly report for the  2.txt");
    // "a.txt" and "a 2.txt" exist from the downloads above, so these files use up the remaining
    // numbers.
    for (int n = 3; n <= 100; ++n) Touch("a " + std::to_string(n) + ".txt");
    CFile* file = nullptr;
    EXPECT_EQ(CreateRefToTempFolder(PName("a.txt"), 0, 0, &file), kFileExists);
    EXPECT_EQ(file, nullptr);
}

TEST_F(DownloadFolder, HostileNamesLandCleanedInsideTheFolder) {
    struct Case {
        std::string server;
        std::string local;
    } cases[] = {
        {"..", "_."},
        {".", "_"},
        {"", "download"},
        {"a/b", "a_b"},
        {"..\\..\\x.txt", "_._.._x.txt"},
        {"-rf", "_rf"},
        {".bashrc", "_bashrc"},
        {std::string("bell\x07tab\tnl\n.txt"), "bell_tab_nl_.txt"},
        {std::string("nul\0x.txt", 9), "nul_x.txt"},
        {std::string(300, 'n') + ".txt", std::string(27, 'n') + ".txt"},
    };
    for (const Case& c : cases) {
        const std::string& expected = c.local;
        // Only a leading dot is replaced; later ones stay, as in "_._.._x.txt", where the
        // separators have become underscores and the dots no longer name a parent folder.
        EXPECT_EQ(CleanServerName(c.server), expected);
        // A length byte can carry only 255 characters. The 304-character name loses its ".txt"
        // here, which is why its leaf is not compared below.
        const std::string leaf = Download(c.server.substr(0, 255));
        // A name without a suffix may get its type's.
        if (c.server.size() <= 255) {
            EXPECT_EQ(leaf.rfind(expected, 0), 0u) << leaf;
        }
        EXPECT_TRUE(fs::is_regular_file(folder + "/" + leaf)) << leaf;
    }
    // Nothing was written outside the folder.
    for (const auto& entry : fs::directory_iterator(fs::path(folder).parent_path()))
        EXPECT_TRUE(entry.path() == folder || entry.path().filename() != "x.txt") << entry.path();
}

TEST_F(DownloadFolder, APlantedLinkIsNeverFollowed) {
    const std::string target = fs::path(folder).parent_path().string() + "/victim.txt";
    std::ofstream(target) << "keep me";
    // The link sits in the folder under the very name the download will ask for and points to a
    // file outside it.
    ASSERT_EQ(symlink(target.c_str(), (folder + "/report.txt").c_str()), 0);
    const std::string leaf = Download("report.txt");
    EXPECT_EQ(leaf, "report 2.txt");
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep me");
    struct stat st {};
    // lstat again, to show that the new name is a regular file and not another link.
    ASSERT_EQ(lstat((folder + "/" + leaf).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(DownloadFolder, APartialFileUnderTheNameIsTakenOnlyWhenAskedFor) {
    Touch("big.bin");
    ASSERT_EQ(QvSetTypeCreator(folder + "/big.bin", kPartialFileType, kPartialFileCreator), 0);
    // A robot mirroring one server folder takes it again, to resume it.
    CFile* file = CFile::NewDiskFile();
    std::string win;
    // The file object first refers to the folder; CreateFileWithRename then gives it the leaf
    // name.
    ASSERT_TRUE(QvWinFolder(folder, win));
    ASSERT_EQ(file->IByPath(win.c_str()), 0);
    // The marked file keeps its name instead of moving on to "big 2.bin", as the plain download
    // below does.
    EXPECT_EQ(CreateFileWithRename(file, PName("big.bin"), 1, true), 0);
    EXPECT_EQ(LeafOf(file), "big.bin");
    file->Dispose();
    // Anything else never writes into a file it did not make.
    EXPECT_EQ(Download("big.bin"), "big 2.bin");
    // A finished file of that name is left alone.
    Touch("done.bin");
    EXPECT_EQ(Download("done.bin"), "done 2.bin");
}

TEST(TransferNames, CutsNeverSplitAUtf8Character) {
    // "é" is two bytes: a cut after 31 bytes would fall inside one.
    std::string stem;
    // 20 characters of two bytes each, 40 bytes in all.
    for (int i = 0; i < 20; ++i) stem += "\xC3\xA9";
    const std::string cleaned = CleanServerName(stem);
    // Byte 31 would be the first half of the 16th character, so the cut falls back to 15 whole
    // ones.
    EXPECT_EQ(cleaned.size(), 30u);
    EXPECT_EQ(cleaned, stem.substr(0, 30));
    const std::string withSuffix = CleanServerName(stem + ".txt");
    // ".txt" leaves 27 bytes for the stem, rounded down to 26, or 13 characters.
    EXPECT_EQ(withSuffix, stem.substr(0, 26) + ".txt");
    // " 2" and ".txt" leave 25 bytes, rounded down to 24.
    EXPECT_EQ(FreeNameCandidate(stem + ".txt", 2), stem.substr(0, 24) + " 2.txt");
    // Bytes of another charset are cut where asked.
    EXPECT_EQ(CleanServerName(std::string(40, '\xE9')).size(), 31u);
}

TEST_F(DownloadFolder, AFinishedDownloadIsReadOnlyAndNeverExecutable) {
    CFile* file = nullptr;
    ASSERT_EQ(CreateRefToTempFolder(PName("tool.sh"), 0, 0, &file), 0);
    ASSERT_EQ(file->Create(), 0);
    ASSERT_EQ(MakeFileReadOnly(file, 1), 0);
    struct stat st {};
    ASSERT_EQ(stat((folder + "/tool.sh").c_str(), &st), 0);
    // The mask covers write and execute for owner, group and others.
    EXPECT_EQ(st.st_mode & 0333, 0u);
    ASSERT_EQ(MakeFileReadOnly(file, 0), 0);
    ASSERT_EQ(stat((folder + "/tool.sh").c_str(), &st), 0);
    // Lifting read-only gives the owner write permission back without bringing in any execute bit.
    EXPECT_EQ(st.st_mode & 0200, 0200u);
    EXPECT_EQ(st.st_mode & 0111, 0u);
    file->Dispose();
}

TEST_F(DownloadFolder, ThePartialMarkerIsWrittenAndReadBack) {
    CFile* file = nullptr;
    ASSERT_EQ(CreateRefToTempFolder(PName("part.dat"), 0, 0, &file), 0);
    ASSERT_EQ(file->Create(), 0);
    // The marker goes on a file that already exists, hence Create first.
    ASSERT_EQ(MarkFileAsPartial(file), 0);
    // Its companion is as private as the file.
    struct stat st {};
    ASSERT_EQ(stat(QvSidecarPath(folder + "/part.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    tGenericFileInfo info{};
    ASSERT_EQ(ReadFullFileInfo(file, &info), 0);
    EXPECT_EQ(info.type, kPartialFileType);
    EXPECT_EQ(info.creator, kPartialFileCreator);
    // The date is part of the marker along with type and creator, so all three must survive the
    // round trip.
    EXPECT_EQ(info.modified, kPartialFileDate);
    EXPECT_TRUE(IsPartialFileInfo(info));
    file->Dispose();
}

}  // namespace
