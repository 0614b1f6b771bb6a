// Going on with an attachment whose upload stopped part way, against the test
// peer: only a file that carries the attachment's name is sent, with the
// resume option, the attachment's index and its name; a file of another name
// is refused with 1211 before anything goes to the server, so that two files
// are never spliced into one attachment.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/transfer/xfr_test_support.h"
#include "transfer/attachupload.h"

namespace {

using namespace xfrtest;

class AttachmentResume : public PeerTransferTest {};

TEST_F(AttachmentResume, OnlyAFileOfTheAttachmentsNameGoesOnWithIt) {
    ASSERT_NO_FATAL_FAILURE(LogIn(kWorldHead));
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "qvresume";
    std::filesystem::create_directories(folder);
    for (const char* name : {"Half.BIN", "other.bin"}) std::ofstream(folder / name) << "bytes of " << name;

    EXPECT_EQ(ResumeAttachmentUpload(conn, 51, 2, "half.bin", 0, (folder / "other.bin").string()), 1211);
    EXPECT_EQ(conn->reported, std::vector<int32_t>{1211});
    // The name is compared without regard to case, as the file system of the
    // server's other clients does.
    EXPECT_EQ(ResumeAttachmentUpload(conn, 51, 2, "half.bin", 0, (folder / "Half.BIN").string()), 0);
    ASSERT_TRUE(Drive([&] { return Peer().find("attach-upload") != std::string::npos; })) << Peer();
    const std::string t = Peer();
    EXPECT_NE(t.find("into=51 name=half.bin size=17 options=1 index=2"), std::string::npos) << t;
    EXPECT_EQ(t.find("other.bin"), std::string::npos) << t;
    DriveTransfers(10000);
    std::filesystem::remove_all(folder);
}

}  // namespace
