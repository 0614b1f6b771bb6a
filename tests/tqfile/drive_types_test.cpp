// Drive types, labels and network descriptions, from a mount table given to the
// drive code instead of the machine's own.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/sysservices.h"
#include "tests/support/test_home.h"
#include "tqfile/tqdrive.h"

namespace {

char gIniName[] = "QVIC.INI";
std::string gMountTable;
std::string FakeMountTable() { return gMountTable; }

std::string PStr(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

std::string RealPath(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? real : path;
}

// D: is a folder of the test home; the mount table says what is mounted there.
class DriveTypes : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = qvtest::Home() + "/my.volume";
        std::filesystem::create_directories(folder_);
        std::ofstream(qvtest::Home() + "/QVIC.INI", std::ios::trunc) << "[Drives]\nD=" << folder_ << "\n";
        savedIni_ = gpInifile;
        gpInifile = gIniName;
        TQSetMountTableReader(FakeMountTable);
        TQResetDrives();
    }
    void TearDown() override {
        TQSetMountTableReader(nullptr);
        std::filesystem::remove(qvtest::Home() + "/QVIC.INI");
        gpInifile = savedIni_;
        TQResetDrives();
    }
    // A table with the root file system and `type` from `source` mounted at D:'s folder.
    void Mount(const std::string& type, const std::string& source) {
        gMountTable = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                      "40 22 0:99 / " + RealPath(folder_) + " rw,relatime shared:9 - " + type + " " + source +
                      " rw\n";
    }
    static constexpr short kD = 3;
    std::string folder_;
    char* savedIni_ = nullptr;
};

}  // namespace

TEST_F(DriveTypes, FileSystemTypesGiveDriveTypes) {
    struct Case {
        const char* fsType;
        TQ_DRIVE_TYPE type;
    } cases[] = {
        {"nfs", kDriveNetwork},    {"nfs4", kDriveNetwork},      {"cifs", kDriveNetwork},
        {"smb3", kDriveNetwork},   {"fuse.sshfs", kDriveNetwork}, {"9p", kDriveNetwork},
        {"iso9660", kDriveCDROM},  {"udf", kDriveCDROM},          {"tmpfs", kDriveRAM},
        {"ramfs", kDriveRAM},      {"ext4", kDriveFixed},         {"xfs", kDriveFixed},
    };
    for (const Case& c : cases) {
        Mount(c.fsType, "src");
        EXPECT_EQ(TQGetPDriveType(kD), c.type) << c.fsType;
    }
    // The longest mount point above the folder decides, not the root's.
    gMountTable = "40 22 0:99 / " + RealPath(folder_) + " rw - nfs4 server:/x rw\n"
                  "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    EXPECT_EQ(TQGetPDriveType(kD), kDriveNetwork);
    // No mount above it at all.
    gMountTable = "";
    EXPECT_EQ(TQGetPDriveType(kD), kDriveOther);
}

TEST_F(DriveTypes, LabelsAndNetworkDescriptions) {
    tEnumVolInfo info;
    // A network share: the description is its source; the label the mount point's
    // name with its first dot taken out.
    Mount("cifs", "//server/share\\040name");
    ASSERT_EQ(TQGetPDriveInfo(kD, 0, kVolInfoLabel | kVolInfoNetDesc | kVolInfoType, &info), 0);
    EXPECT_EQ(info.driveType, static_cast<uint32_t>(kDriveNetwork));
    EXPECT_EQ(PStr(info.volumeLabel), "myvolume");
    EXPECT_EQ(PStr(info.netDesc), "//server/share name");
    char desc[172];
    EXPECT_EQ(TQGetNetDesc(kD, desc), 0);
    EXPECT_STREQ(desc, "//server/share name");

    // A local disk: no network description, the root in brackets instead.
    Mount("ext4", "/dev/sdb1");
    ASSERT_EQ(TQGetPDriveInfo(kD, 0, kVolInfoLabel | kVolInfoNetDesc, &info), 0);
    EXPECT_EQ(PStr(info.volumeLabel), "myvolume");
    EXPECT_EQ(PStr(info.netDesc), "[D:\\]");
    EXPECT_EQ(TQGetNetDesc(kD, desc), kFileNoVolume);
    EXPECT_STREQ(desc, "");

    // Held by the root file system: the label is the letter.
    gMountTable = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    ASSERT_EQ(TQGetPDriveInfo(kD, 0, kVolInfoLabel | kVolInfoName, &info), 0);
    EXPECT_EQ(PStr(info.volumeLabel), "D:");
    EXPECT_EQ(PStr(info.driveName), "D:");

    // A CD-ROM is marked in the attributes.
    Mount("iso9660", "/dev/sr0");
    ASSERT_EQ(TQGetPDriveInfo(kD, 0, kVolInfoType, &info), 0);
    EXPECT_EQ(info.attributes, (1u << 4) | (1u << 8));
}
