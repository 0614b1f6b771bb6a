// The client's side of the mail library's road: a mail text the library
// requested may attach the copy it put in the spool folder, and delete it once
// sent; the same text from anywhere else attaches nothing.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "client/mailshim.h"
#include "foundation/mailspool.h"
#include "tests/client/mail_fakes.h"
#include "tests/support/test_home.h"

namespace {

using mailtest::FakeBody;
using mailtest::FakeEnvelope;

std::vector<std::string> Fill(const std::string& text, bool fromMailShim) {
    FakeEnvelope envelope;
    FakeBody body(&envelope.log);
    HandleMailTo(text.c_str(), &envelope, &body, MailToOriginFor(fromMailShim));
    return envelope.log;
}

TEST(MailShimOrigin, OnlyTheLibrarysTextAttachesItsCopy) {
    const std::string spool = QvMailSpoolFolder();
    ASSERT_EQ(spool, qvtest::Home() + "/tmp/mapi");
    const std::string copy = spool + "/caf\xC3\xA9.txt";
    std::ofstream(copy) << "copy";
    // The text as the library sends it for that copy.
    const std::string text = "?deletefile=1&attach=" + spool + "/caf%C3%A9.txt";
    EXPECT_EQ(Fill(text, true), (std::vector<std::string>{"remove 9", "delete on", "attach " + copy}));
    EXPECT_EQ(Fill(text, false), (std::vector<std::string>{"remove 9"}));
    std::remove(copy.c_str());
}

}  // namespace
