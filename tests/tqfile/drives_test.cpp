// Drives and volumes: the drive map's letters with their sizes, SkipVol, folder
// volumes from "vollist", stable IDs across rescans, and the worker's command 13.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/statvfs.h>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "tests/support/test_home.h"
#include "tqfile/tqdrive.h"

namespace {

// Collects debug output. The sink is a plain function with no argument for a target, so the text
// has to go to a global.
std::string gOut;
void Capture(const char* t) { gOut += t; }
// A writable array, because gpInifile is a pointer to non-const char and can't take a string
// literal directly.
char gDrivesIniName[] = "QVIC.INI";

// Turns a length-prefixed string into a std::string; the first byte is the count, and no
// terminator is relied on.
std::string DrivesPStr(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

class DrivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = qvtest::Home();
        dvol_ = home_ + "/dvol";
        evol_ = home_ + "/evol";
        std::filesystem::create_directories(dvol_);
        std::filesystem::create_directories(evol_);
        std::ofstream(home_ + "/QVIC.INI", std::ios::trunc)
            << "[Drives]\nD=" << dvol_ << "\nE=" << evol_ << "\n[QVSetup]\nSkipVol=e,x\n";
        savedIni_ = gpInifile;
        gpInifile = gDrivesIniName;
        // Resetting comes last, so that the next scan reads the new INI file and not drives
        // remembered from an earlier test.
        TQResetDrives();
    }
    void TearDown() override {
        std::filesystem::remove(home_ + "/QVIC.INI");
        // Folder volumes made by a test are removed here, or they would turn up as extra drives in
        // the next one.
        std::filesystem::remove_all(QvStateFolder() + "/vollist");
        gpInifile = savedIni_;
        TQResetDrives();
    }
    // Walks the logical drives from 0 until an error and returns each ID with its label. The end
    // must be kFileEOF with the ID set to kNoDrive, so a failure halfway is not taken for a
    // shorter list.
    std::vector<std::pair<short, std::string>> Enumerate() {
        std::vector<std::pair<short, std::string>> all;
        for (int n = 0;; ++n) {
            short id = 0;
            int e = TQGetDriveN(n, &id);
            if (e) {
                EXPECT_EQ(e, kFileEOF);
                EXPECT_EQ(id, kNoDrive);
                break;
            }
            char label[256];
            EXPECT_EQ(TQGetDriveLabel(id, label), 0);
            all.emplace_back(id, label);
        }
        return all;
    }
    std::string home_, dvol_, evol_;
    char* savedIni_ = nullptr;
};

TEST_F(DrivesTest, MapLettersBecomeDrivesAndSkipVolHidesOne) {
    gOut.clear();
    // The SkipVol message appears during the first scan after the reset, so the sink has to be in
    // place before Enumerate. The old sink is put back before the checks.
    TQDebugSink old = TQSetDebugSink(Capture);
    auto drives = Enumerate();
    TQSetDebugSink(old);
    EXPECT_EQ(gOut, "INI directive to ignore (mark as offline) volumes E: X:\n");
    std::vector<std::string> labels;
    for (auto& d : drives) labels.push_back(d.second);
    EXPECT_EQ(labels, (std::vector<std::string>{"C:\\", "D:\\"}));
    // Logical IDs count the drives found, from 1, while physical indexes count letters, from A as
    // 0. C: is therefore logical 1 and physical 2, and D: is logical 2 and physical 3.
    EXPECT_EQ(drives[0].first, 1);
    EXPECT_EQ(drives[1].first, 2);
    EXPECT_EQ(TQGetPDriveType(4), kDriveNone);  // E: is skipped everywhere
    EXPECT_FALSE(TQPDriveExists(4));
    EXPECT_EQ(TQGetPDriveType(5), kDriveNone);  // F: is not mapped
    EXPECT_NE(TQGetPDriveType(3), kDriveNone);
    char path[256];
    EXPECT_EQ(TQGetDrivePath(2, path), 0);
    EXPECT_STREQ(path, "D:\\");
    EXPECT_EQ(TQLDriveToPDrive(2), 3);
    EXPECT_EQ(TQPDriveToLDrive(3), 2);
    EXPECT_EQ(TQPDriveToLDrive(4), kNoDrive);
    short id = 0;
    EXPECT_EQ(TQGetDriveFromPath("d:\\some\\file.txt", &id), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(TQGetDriveFromPath("E:\\x", &id), kFileNoVolume);
    EXPECT_EQ(TQGetDriveFromPath("\\relative", &id), kFileNoVolume);
    EXPECT_EQ(TQGetDriveType(99), kDriveNone);
    EXPECT_EQ(TQGetDrivePath(99, path), kFileNoVolume);

    // Sizes of the mount under D:, computed here from statvfs in 64 bits.
    struct statvfs vs {};
    ASSERT_EQ(statvfs(dvol_.c_str(), &vs), 0);
    // The size is counted in 512-byte sectors and halved to KB, rounding up. With 4096-byte blocks
    // the unit is 8, so 1000 blocks make 8000 sectors and (8000 + 1) / 2 = 4000 KB.
    unsigned long long unit = vs.f_frsize / 512;
    // Pins sizes that don't fit 32 bits at the largest value, where a plain cast would wrap to a
    // small one.
    auto clamp = [](unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<unsigned long>(v); };
    unsigned long freeKB = 0, totalKB = 0;
    ASSERT_EQ(TQGetDriveSpace(2, &freeKB, &totalKB), 0);
    EXPECT_EQ(totalKB, clamp((vs.f_blocks * unit + 1) / 2));
    // Free space can change between the two calls, so it is only compared with the total.
    EXPECT_LE(freeKB, totalKB);
    EXPECT_GT(totalKB, 0ul);
    EXPECT_EQ(TQGetPDriveSpace(4, &freeKB, &totalKB), kFileNotFound);
    EXPECT_EQ(TQGetPDriveSpace(26, &freeKB, &totalKB), kFileNotFound);

    tEnumVolInfo info;
    // Filling the record with 0x5A shows that the call clears it: serialNumber isn't requested and
    // must still read 0.
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(_TQGetDriveInfo(2, kVolInfoName | kVolInfoType | kVolInfoSpace | kVolInfoNetDesc, &info), 0);
    EXPECT_EQ(info.driveID, 2);
    EXPECT_EQ(DrivesPStr(info.driveName), "D:");
    EXPECT_NE(info.driveType, 0u);
    EXPECT_EQ(info.totalKB, totalKB);
    EXPECT_EQ(info.serialNumber, 0u);  // not asked for: the record was cleared
    // What is mounted under the test folder depends on the machine, and a network mount has
    // another description.
    if (info.driveType != kDriveNetwork) {
        EXPECT_EQ(DrivesPStr(info.netDesc), "[D:\\]");
    }

    // The same through the file-system worker's command 13.
    tEnumVolInfo viaWorker;
    ASSERT_EQ(TQGetDriveInfo(2, 0, kVolInfoName | kVolInfoType | kVolInfoSpace | kVolInfoNetDesc, &viaWorker), 0);
    EXPECT_EQ(DrivesPStr(viaWorker.driveName), "D:");
    EXPECT_EQ(viaWorker.totalKB, info.totalKB);
    EXPECT_EQ(TQGetDriveInfo(99, 0, kVolInfoName, &viaWorker), kFileNoVolume);
}

TEST_F(DrivesTest, FolderVolumesAndStableRescans) {
    const std::string vollist = QvStateFolder() + "/vollist";
    // Only the first level under vollist counts: Archive becomes a volume, inner does not, which
    // makes three drives with C: and D:.
    std::filesystem::create_directories(vollist + "/Archive/inner");
    auto first = Enumerate();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[2].second, "Archive");
    short id = 0;
    ASSERT_EQ(TQGetLogicalDrive("ARCHIVE", &id), 0);
    EXPECT_EQ(id, first[2].first);
    EXPECT_EQ(TQGetLogicalDrive("nothing", &id), kFileNoVolume);
    EXPECT_EQ(id, kNoDrive);
    // The failed lookup above set the ID to kNoDrive, so it is fetched again for the checks that
    // follow.
    ASSERT_EQ(TQGetLogicalDrive("archive", &id), 0);

    std::string winArchive;
    ASSERT_TRUE(QvWinFolder(vollist + "/Archive", winArchive));
    char path[256];
    ASSERT_EQ(TQGetDrivePath(id, path), 0);
    EXPECT_STREQ(path, winArchive.c_str());
    EXPECT_TRUE(TQDriveExists(id));
    // A folder volume has a logical ID but no drive letter, so there is no physical index to map
    // to.
    EXPECT_EQ(TQLDriveToPDrive(id), kNoDrive);

    // The longest parent wins: a path inside the folder volume maps to it.
    short found = 0;
    ASSERT_EQ(TQGetDriveFromPath((winArchive + "\\inner\\f.txt").c_str(), &found), 0);
    EXPECT_EQ(found, id);
    ASSERT_EQ(TQGetDriveFromPath("C:\\", &found), 0);
    EXPECT_EQ(found, 1);

    tEnumVolInfo info;
    // Only the space is asked for, yet a folder volume also comes back with its label, its path as
    // the name and a description built from the ID.
    ASSERT_EQ(_TQGetDriveInfo(id, kVolInfoSpace, &info), 0);
    EXPECT_EQ(info.driveID, id);
    EXPECT_EQ(DrivesPStr(info.netDesc), "[Logical " + std::to_string(id) + "]");
    EXPECT_EQ(DrivesPStr(info.volumeLabel), "Archive");
    EXPECT_EQ(DrivesPStr(info.driveName), winArchive);
    unsigned long freeKB, totalKB;
    ASSERT_EQ(TQGetDriveSpace(id, &freeKB, &totalKB), 0);
    EXPECT_EQ(info.totalKB, totalKB);

    // Rescans refresh in place and add only what is new.
    std::filesystem::create_directories(vollist + "/Second");
    // There is no reset in between, so drives already known must keep their IDs and places, and
    // the new volume gets the next number, 4.
    auto second = Enumerate();
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(std::vector(second.begin(), second.begin() + 3), first);
    EXPECT_EQ(second[3].second, "Second");
    EXPECT_EQ(second[3].first, 4);
    auto third = Enumerate();
    EXPECT_EQ(third, second);
    EXPECT_EQ(_TQLDriveGetNumDrives(), 4);
    // A vanished folder volume keeps its record.
    std::filesystem::remove_all(vollist + "/Second");
    // The vanished volume is still listed, so IDs already handed out never shift; only
    // TQDriveExists tells that it is gone.
    EXPECT_EQ(Enumerate(), second);
    EXPECT_FALSE(TQDriveExists(4));
}

TEST(DriveRules, ParentsLettersAndPhysicalIndexes) {
    struct Parent {
        const char* parent;
        const char* path;
        int want;
    };
    // A parent must end at a path separator: C:\Data is a prefix of C:\Database but not its
    // parent. Case and a trailing backslash don't matter, and a path counts as its own parent.
    for (Parent p : {Parent{"C:\\", "C:\\Data", 1}, Parent{"C:\\DATA\\", "c:\\data", 1}, Parent{"C:\\Data", "C:\\Database", 0},
                     Parent{"C:\\Data", "C:\\Data\\x\\y", 1}, Parent{"C:\\Data\\x", "C:\\Data", 0},
                     Parent{"D:\\", "C:\\", 0}, Parent{"C:\\Data", "C:\\Data\\", 1}}) {
        SCOPED_TRACE(std::string(p.parent) + " / " + p.path);
        EXPECT_EQ(TQDriveIsParentOf(p.parent, p.path) != 0, p.want != 0);
    }
    struct Index {
        int n;
        int answer;
        short pdrive;
    };
    // Counting starts at C:, so index n gives physical drive n + 2, and 23 gives 25, which is Z:.
    // The -7 shows that the result is left untouched on an error, unlike TQGetDriveN, which stores
    // kNoDrive at the end of its list.
    for (Index i : {Index{0, 0, 2}, Index{23, 0, 25}, Index{24, kFileEOF, -7}, Index{-1, kFileProgramError, -7}}) {
        SCOPED_TRACE(i.n);
        short d = -7;
        EXPECT_EQ(TQGetPDriveN(i.n, &d), i.answer);
        EXPECT_EQ(d, i.pdrive);
    }
    EXPECT_EQ(TQGetPDriveN(0, nullptr), kFileProgramError);
    EXPECT_EQ(TQLetter2PDrive('c'), 2);
    EXPECT_EQ(TQLetter2PDrive('Z'), 25);
    EXPECT_EQ(TQLetter2PDrive('1'), kNoDrive);
    EXPECT_EQ(TQPDrive2Letter(3), 'D');
    char label[4];
    EXPECT_EQ(TQGetPDriveLabel(26, label), kFileBadData);
    // Index 0 has the label A: even though the enumeration above starts with C:.
    EXPECT_EQ(TQGetPDriveLabel(0, label), 0);
    EXPECT_STREQ(label, "A:");
    short id = 0;
    EXPECT_EQ(TQGetDriveN(0, nullptr), kFileProgramError);
    // The index comes from the letter alone, q being 16 places after a.
    EXPECT_EQ(TQGetPDriveFromPath("q:\\x", &id), 0);
    EXPECT_EQ(id, 16);
}

}  // namespace
