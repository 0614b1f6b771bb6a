// Drops on a message's envelope over a connection to the scripted peer: text
// over an address field targets it, text on a field that takes no names and
// any drop on a read-only envelope change nothing, and dropped files answer an
// error the user sees while no upload robot takes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/objparcel.h"
#include "client/transferhooks.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"
#include "framework/windows/app.h"
#include "objects/envelope.h"
#include "objects/message.h"
#include "platform/display_driver.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"

namespace {

using cliente2e::ClientPeerTest;

// A parcel of one text, or of one file.
class TextParcel : public CParcel {
public:
    TextParcel(std::string text, int32_t type) : text_(std::move(text)), type_(type) {}
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        if (item != 0) return kParcelNoSuchItem;
        if (type != type_) return kParcelNoSuchKind;
        if (!handle) return 0;
        return TQPtrToXHandle(text_.data(), handle, static_cast<uint32_t>(text_.size()));
    }

private:
    std::string text_;
    int32_t type_;
};

class EnvelopeDropTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        old_ = QvInstallDisplayDriver(&QvNullDisplayDriver());
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        savedHooks_ = TransferHooks();
    }
    void TearDown() override {
        TransferHooks() = savedHooks_;
        if (conn) conn->Disconnect(false);
        delete message;
        message = nullptr;
        qvharness::CloseStage();
        QvInstallDisplayDriver(old_);
        ClientPeerTest::TearDown();
    }
    // Opens object 33 as a message with the flags (0x20: editable).
    void Open(uint32_t flags, const std::string& rest) {
        StartPeer("handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5910\n"
                  "open-reply id=33 type=4 flags=" +
                  std::to_string(flags) + " charset=1252\n" + rest);
        MakeConn("USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n");
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
        message = new CMessage(conn);
        ASSERT_EQ(message->SendObjOpen(33, 0, 0), 0);
        ASSERT_TRUE(Drive([&] { return message->GetObjID() == 33; })) << peer.TranscriptText();
        form = message->GetForm();
        ASSERT_NE(form, nullptr);
    }
    TQPoint Inside(int16_t field) {
        RECT r{};
        EXPECT_TRUE(form->GetFieldBounds(field, 0, &r)) << field;
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    long Drop(CParcel* parcel, TQPoint at) {
        form->DragAction(kDragEnter, kDragCopy | kDragMove, at, parcel);
        form->DragAction(kDragOver, kDragCopy | kDragMove, at, parcel);
        const long result = form->DragAction(kDragDrop, kDragCopy | kDragMove, at, parcel);
        RunPostedCommands();
        return result;
    }
    std::vector<std::string> Lines(int16_t field) {
        std::vector<std::string> out;
        for (int16_t l = 0; l < form->CountLines(field); ++l) out.push_back(form->LineText(field, l));
        return out;
    }

    CMessage* message = nullptr;
    CEnvelope* form = nullptr;

private:
    const QvDisplayDriver* old_ = nullptr;
    ProgramResourceChain resources_;
    tTransferHooks savedHooks_;
};

TEST_F(EnvelopeDropTest, TextOverAnAddressFieldTargetsItAndTextOverTheSubjectTargetsNothing) {
    ASSERT_NO_FATAL_FAILURE(Open(0x20, "logoff\n"));
    ASSERT_TRUE(form->IsEditable());
    TextParcel names("Ann\rBob", dtText);
    EXPECT_NE(form->DragAction(kDragEnter, kDragCopy | kDragMove, Inside(kEnvCc), &names), kDragResultNone);
    EXPECT_NE(form->DragAction(kDragOver, kDragCopy | kDragMove, Inside(kEnvCc), &names), kDragResultNone);
    EXPECT_EQ(form->GetDropField(), kEnvCc);
    EXPECT_EQ(form->DragAction(kDragOver, kDragCopy | kDragMove, Inside(kEnvSubject), &names), kDragResultNone);
    EXPECT_EQ(form->GetDropField(), -1);
    form->DragAction(kDragLeave, kDragCopy | kDragMove, Inside(kEnvSubject), &names);
    // Dropped on the subject, the text goes nowhere.
    EXPECT_EQ(Drop(&names, Inside(kEnvSubject)), kDragResultNone);
}

TEST_F(EnvelopeDropTest, AReadOnlyEnvelopeRefusesEveryDrop) {
    ASSERT_NO_FATAL_FAILURE(Open(0, "logoff\n"));
    ASSERT_FALSE(form->IsEditable());
    TextParcel names("Ann", dtText);
    const std::vector<std::string> before = Lines(kEnvCc);
    EXPECT_EQ(Drop(&names, Inside(kEnvCc)), kDragResultNone);
    EXPECT_EQ(Lines(kEnvCc), before);
}

TEST_F(EnvelopeDropTest, DroppedFilesAnswerAnErrorWhileNoUploadRobotTakesThem) {
    ASSERT_NO_FATAL_FAILURE(Open(0x20, "logoff\n"));
    TransferHooks().uploadFilesFromParcel = nullptr;
    TextParcel file("", dtCFile);
    conn->reported.clear();
    Drop(&file, Inside(kEnvSubject));
    EXPECT_EQ(conn->reported, std::vector<int32_t>{1210});
}

// A drag entering the envelope while a name is being typed puts the typed
// text into its line without looking it up, so that the names dropped
// afterwards do not land in an open editor.
TEST_F(EnvelopeDropTest, ADragEnteringPutsTheTypedNameIntoItsLineUnvalidated) {
    ASSERT_NO_FATAL_FAILURE(Open(0x20, "logoff\n"));
    form->SelectField(kEnvTo, 0);
    ASSERT_NE(form->GetEditor(), nullptr);
    // Keys go to the open editor.
    for (char c : std::string("ann")) form->GetEditor()->DoKeyDown(c, 0);
    TextParcel names("Bob", dtText);
    form->DragAction(kDragEnter, kDragCopy | kDragMove, Inside(kEnvCc), &names);
    EXPECT_EQ(form->GetEditor(), nullptr);
    // (An editor left open would ask about its name when the window closes.)
    if (form->GetEditor()) form->ChuckEdit();
    EXPECT_EQ(form->LineText(kEnvTo, 0), "ann");
    EXPECT_FALSE(CEnvelope::IsValidated(form->NameLine(kEnvTo, 0)));
    EXPECT_EQ(form->GetLastValidation(), 0) << "no look-up ran";
    form->DragAction(kDragLeave, kDragCopy | kDragMove, Inside(kEnvCc), &names);
}

}  // namespace
