// A picture put into a new message's body in the program (this process)
// against the world's server: it goes to the server as an attachment of the
// message straight from memory and arrives whole; an upload stopped part-way
// tells the server, sends nothing more, leaves no attachment and takes the
// picture out of the body.
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "foundation/handles.h"
#include "objects/attachedimage.h"
#include "objects/body.h"
#include "objects/message.h"
#include "tests/endtoend/home_session.h"
#include "tests/endtoend/noise_picture.h"
#include "tests/transfer/xfr_test_support.h"

namespace {

using namespace appe2e;

// Runs the program inside the test process and checks picture uploads from both ends: in the
// editor pane and in the server's transcript. The fixture logs in, opens a new message and reads
// the number it has in the transcript, so that a test can look for lines about that draft. The
// tests put a noise PNG into the body and run passes of the session until an expected line turns
// up. Inserting the picture is enough to start its upload; no save or send command is given.
const char kPictureUploadWorld[] =
    "server version=5910 packet=256 window=2\n"
    "user name=demo password=Secret privileges=0x40\n"
    "row type=24 name=Mailbox\n";

class PictureUploads : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.Start(kPictureUploadWorld, &why)) << why;
        ASSERT_TRUE(session.PassUntil([] { return LoggedInClient() != nullptr; })) << session.peer.Text();
        session.app->DoCommand(kCmdNewMessage);
        // The condition also stores the message it finds. It holds out for the body's pane because
        // the tests insert through it without checking again.
        ASSERT_TRUE(session.PassUntil([&] { return (message = OpenMessage()) && message->GetBody() && message->GetBody()->GetPane(); }))
            << session.peer.Text();
        std::smatch m;
        // A named copy, since the match keeps iterators into the searched string and m[1] is read
        // afterwards.
        const std::string t = session.peer.Text();
        ASSERT_TRUE(std::regex_search(t, m, std::regex("compose obj=([0-9]+) opened"))) << t;
        draft = std::stoi(m[1]);
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so there may be no program to end.
        // The client ends before the peer is stopped.
        if (session.app) EXPECT_TRUE(session.End()) << session.peer.Text();
        EXPECT_EQ(session.peer.Stop(), 0);
    }
    static CMessage* OpenMessage() {
        CQVConnObject* conn = LoggedInClient();
        CMessage* found = nullptr;
        if (conn)
            conn->EnumCQVServObjects([&](CQVServObject* obj) {
                // Overwritten for each object visited, so the result relies on the answer 1 ending
                // the walk at the first message.
                found = dynamic_cast<CMessage*>(obj);
                return found ? 1 : 0;
            });
        return found;
    }
    // Puts the picture into the body; its name there.
    std::string Insert(const std::string& png) {
        CDocEditPane* pane = message->GetBody()->GetPane();
        TQHandle data = 0;
        EXPECT_EQ(TQPtrToHandle(png.data(), &data, static_cast<uint32_t>(png.size())), 0);
        EXPECT_EQ(pane->InsertImage(&data, dtPNG, 0, 0), 1);
        // InsertImage gets the handle's address; a handle still set afterwards is disposed of
        // here.
        if (data) TQDispose(&data);
        return pane->FirstImage() ? pane->FirstImage()->AttachName().value_or("") : "";
    }
    // Searches the whole transcript for a piece of text, so a line that came before the call
    // counts too and a line's beginning is enough to match.
    bool Saw(const std::string& line, int ms = 30000) {
        return session.PassUntil([&] { return session.peer.Text().find(line) != std::string::npos; }, ms);
    }

    HomeSession session;
    CMessage* message = nullptr;
    int draft = -1;
};

TEST_F(PictureUploads, APictureInTheBodyArrivesWholeAsAnAttachmentOfTheMessage) {
    const std::string png = NoisePng(40);
    ASSERT_FALSE(png.empty());
    const std::string name = Insert(png);
    ASSERT_FALSE(name.empty());
    // The byte count and the digest are computed from the PNG made here, so a lost, repeated or
    // altered packet would keep this line from matching.
    ASSERT_TRUE(Saw("attachment obj=" + std::to_string(draft) + " index=0 name=" + name + " bytes=" +
                    std::to_string(png.size()) + " sha256=" + xfrtest::Sha256OfBytes(png)))
        << session.peer.Text();
    const std::string t = session.peer.Text();
    EXPECT_NE(t.find("options=2 index=-1"), std::string::npos) << t;
    // The picture stays in the body.
    EXPECT_NE(message->GetBody()->GetPane()->FirstImage(), nullptr);
}

// A picture copied out of one new message and pasted into a second arrives
// there whole, as an attachment of the second message.
TEST_F(PictureUploads, APictureCopiedIntoAnotherMessageArrivesAsItsAttachment) {
    const std::string png = NoisePng(40);
    ASSERT_FALSE(png.empty());
    const std::string name = Insert(png);
    ASSERT_FALSE(name.empty());
    // The first upload has to be complete before the copy, so what follows concerns the second
    // message alone.
    ASSERT_TRUE(Saw("attachment obj=" + std::to_string(draft) + " index=0")) << session.peer.Text();
    CDocEditPane* first = message->GetBody()->GetPane();
    first->SelectAll();
    first->Copy();

    CMessage* const firstMessage = message;
    session.app->DoCommand(kCmdNewMessage);
    CMessage* second = nullptr;
    // Both messages are open now, so the walk passes over the first one and stops at another whose
    // pane exists.
    ASSERT_TRUE(session.PassUntil([&] {
        CQVConnObject* conn = LoggedInClient();
        if (conn)
            conn->EnumCQVServObjects([&](CQVServObject* obj) {
                auto* m = dynamic_cast<CMessage*>(obj);
                if (m && m != firstMessage && m->GetBody() && m->GetBody()->GetPane()) second = m;
                return second ? 1 : 0;
            });
        return second != nullptr;
    })) << session.peer.Text();
    std::smatch m;
    const std::string before = session.peer.Text();
    // Starts one character past the start of the first draft's line, so that line cannot match
    // again and the next opened message is found. SetUp has already matched the first line, so the
    // find succeeds.
    ASSERT_TRUE(std::regex_search(before.cbegin() + long(before.find("compose obj=" + std::to_string(draft))) + 1,
                                  before.cend(), m, std::regex("compose obj=([0-9]+) opened")))
        << before;
    const int secondDraft = std::stoi(m[1]);
    CDocEditPane* pane = second->GetBody()->GetPane();
    pane->Paste();
    ASSERT_NE(pane->FirstImage(), nullptr) << "the picture is in the second message";
    TQHandle data = 0;
    int32_t type = 0;
    uint32_t fileType = 0;
    ASSERT_EQ(pane->FirstImage()->GetData(&data, &type, &fileType), 0);
    // Built with an explicit length because PNG data contains zero bytes.
    EXPECT_EQ(std::string(static_cast<const char*>(TQLock(data, nullptr)), TQGetHandleSize(data)), png);
    TQUnLock(data, 0);
    TQDispose(&data);
    const std::string pasted = pane->FirstImage()->AttachName().value_or("");
    ASSERT_FALSE(pasted.empty());
    EXPECT_TRUE(Saw("attachment obj=" + std::to_string(secondDraft) + " index=0 name=" + pasted + " bytes=" +
                    std::to_string(png.size()) + " sha256=" + xfrtest::Sha256OfBytes(png)))
        << session.peer.Text();
}

TEST_F(PictureUploads, AnUploadStoppedPartWayTellsTheServerAndTakesThePictureOutOfTheBody) {
    // 400 x 400 one-byte pixels are 160000 bytes, and noise hardly shrinks, so the upload is still
    // running when its first packet shows up in the transcript.
    const std::string png = NoisePng(400);
    ASSERT_GT(png.size(), 100000u);
    const std::string name = Insert(png);
    ASSERT_FALSE(name.empty());
    CDocEditPane* pane = message->GetBody()->GetPane();
    auto* image = dynamic_cast<CDocAttachedImage*>(pane->FirstImage());
    ASSERT_NE(image, nullptr);
    std::smatch m;
    ASSERT_TRUE(Saw("attach-packet obj=")) << session.peer.Text();
    std::string t = session.peer.Text();
    ASSERT_TRUE(std::regex_search(t, m, std::regex("attach-upload obj=([0-9]+)"))) << t;
    // Copied out of the match, because t is replaced further down. The upload has an object number
    // of its own, apart from the draft's.
    const std::string up = m[1];
    ASSERT_TRUE(image->IsUploading());
    // What the picture does when it is let go while its upload runs.
    image->AbortAttachImage();
    ASSERT_TRUE(Saw("attach-stop obj=" + up + " flag=1")) << session.peer.Text();
    // Passes after the stop give a packet sent too late the chance to appear; without them the
    // next check could succeed just by looking too early.
    for (int i = 0; i < 30; ++i) session.Pass();
    t = session.peer.Text();
    const size_t stop = t.find("attach-stop obj=" + up);
    // Only the text from the stop onwards counts, as packets before it are expected.
    EXPECT_EQ(t.find("attach-packet obj=" + up, stop), std::string::npos) << t.substr(stop);
    EXPECT_EQ(t.find("attachment obj=" + std::to_string(draft)), std::string::npos) << t;
    EXPECT_EQ(LoggedInClient()->GetTransferCount(), 0);
    // The picture is out of the body.
    EXPECT_EQ(pane->FirstImage(), nullptr);
}

}  // namespace
