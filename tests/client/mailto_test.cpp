// Mail texts filling a new message: addresses, subject, body and the keys
// that select fields; attachments only from the mail program's spool folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/mailto.h"
#include "tests/client/mail_fakes.h"

namespace {

using mailtest::FakeBody;
using mailtest::FakeEnvelope;
using Log = std::vector<std::string>;

// Puts both doubles on one log, so the order between envelope and body calls can be checked too.
// The default origin doesn't come from the mail shim, and with it attachments are dropped.
Log Fill(const char* text, const tMailToOrigin& origin = {}) {
    FakeEnvelope envelope;
    FakeBody body(&envelope.log);
    HandleMailTo(text, &envelope, &body, origin);
    return envelope.log;
}

TEST(MailTo, FillsAddressesSubjectAndBodyAndDropsOutsideAttachments) {
    const std::string passwd = "/etc/passwd";
    const auto before = std::filesystem::last_write_time(passwd);
    const Log log = Fill("a@x,b@y?subject=Hi&body=Text&attach=/etc/passwd&deletefile=1");
    // The recipients are cleared once before the comma-separated names go in one by one. Neither
    // the attach key nor deletefile leaves an entry.
    const Log expected = {"remove 9",    "name 9 [a@x]", "name 9 [b@y]", "text 7/0 [Hi]",
                          "focus body",  "body [Text]"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(std::filesystem::exists(passwd));
    EXPECT_EQ(std::filesystem::last_write_time(passwd), before);
}

// Several names share a beginning, so their order decides: "b" finds bcc before body, and the
// empty key, with which every name begins, finds the subject. A list of blind copies shows the bcc
// box again for each name.
TEST(MailTo, KeysSelectTheFirstFieldThatBeginsWithThem) {
    struct {
        const char* text;
        Log expected;
    } cases[] = {
        {"&sub=Hi", {"remove 9", "text 7/0 [Hi]", "focus body"}},
        {"?=Hi", {"remove 9", "text 7/0 [Hi]", "focus body"}},
        {"?cc=", {"remove 9", "name 11 []"}},
        {"?b=x,y", {"remove 9", "show bcc", "name 30 [x]", "show bcc", "name 30 [y]"}},
        {"?to=c@d&news=e&newsgroup=f", {"remove 9", "name 9 [c@d]", "name 9 [e]", "name 9 [f]"}},
        // Unknown keys drop their value; a part without "=" ends the text.
        {"?foo=bar&subject=S&junk&body=B", {"remove 9", "text 7/0 [S]", "focus body"}},
        // The scheme stays on the first address: the address field drops it.
        {"mailto:a@x", {"remove 9", "name 9 [mailto:a@x]"}},
        {"a%40x?subject=Hello%20World%3F", {"remove 9", "name 9 [a@x]", "text 7/0 [Hello World?]", "focus body"}},
        // A value may hold "?" and "=".
        {"?subject=a?b=c", {"remove 9", "text 7/0 [a?b=c]", "focus body"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fill(c.text), c.expected);
    }
}

// The text is split at its delimiters first and decoded afterwards: in "Q%26A" the split sees no
// "&", and the value then becomes "Q&A". Keys are decoded before they are matched, so "subj%65ct"
// is still the subject.
TEST(MailTo, EscapedDelimitersStayInsideTheirValue) {
    struct {
        const char* text;
        Log expected;
    } cases[] = {
        {"?subject=Q%26A&body=x", {"remove 9", "text 7/0 [Q&A]", "focus body", "body [x]"}},
        {"?to=x%26cc%3Dy", {"remove 9", "name 9 [x&cc=y]"}},
        {"a%3Fb@x?subject=S", {"remove 9", "name 9 [a?b@x]", "text 7/0 [S]", "focus body"}},
        {"?subj%65ct=S%3D1", {"remove 9", "text 7/0 [S=1]", "focus body"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Fill(c.text), c.expected);
    }
}

TEST(MailTo, ValuesAreCutTo255AndTextsTo1023) {
    const std::string body(400, 'b');
    // Two entries are expected, the clearing of the recipients and the body, whose 400 characters
    // are cut to 255.
    Log log = Fill(("?body=" + body).c_str());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "body [" + std::string(255, 'b') + "]");
    // The text is read up to 1023 characters: a key past that is never seen.
    const std::string longTo(1100, 't');
    // The 1100 letters alone use up the 1023 characters that are read, so "?subject=late" is lost;
    // the address left over is then cut to 255 like any value.
    log = Fill((longTo + "?subject=late").c_str());
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "name 9 [" + std::string(255, 't') + "]");
}

TEST(MailTo, NothingWithoutEnvelopeOrText) {
    EXPECT_TRUE(Fill("").empty());
    // With a null log, any call on this body would write through a null pointer, so reaching the
    // end is the check.
    FakeBody body(nullptr);
    HandleMailTo("a@b", nullptr, &body);  // must not touch the body
    SUCCEED();
}

// Gives each test a real spool folder with one file, a private file beside it and an origin that
// claims the mail shim. The process id in the folder's name keeps test runs in separate processes
// apart.
class MailShimSpool : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() / ("qv_mailto_" + std::to_string(getpid()));
        std::filesystem::create_directories(root / "spool");
        std::ofstream(root / "spool" / "letter.txt") << "spooled";
        std::ofstream(root / "outside.txt") << "private";
        // By its path the link lies in the spool folder, but its target doesn't, so only a check
        // that follows links can refuse it.
        std::filesystem::create_symlink(root / "outside.txt", root / "spool" / "link.txt");
        origin.fromMailShim = true;
        origin.spoolFolder = root / "spool";
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::filesystem::path root;
    tMailToOrigin origin;
};

TEST_F(MailShimSpool, AttachesSpoolFilesOnly) {
    const std::string spooled = (root / "spool" / "letter.txt").string();
    Log log = Fill(("a@x?attach=" + spooled + "&deletefile=1").c_str(), origin);
    const Log expected = {"remove 9", "name 9 [a@x]", "attach " + spooled, "delete on"};
    EXPECT_EQ(log, expected);

    // Refused in turn: a step up out of the folder, a file outside, a link leading outside, the
    // folder itself, a file that doesn't exist and a name without a folder.
    for (const std::string& path : {(root / "spool" / ".." / "outside.txt").string(), (root / "outside.txt").string(),
                                    (root / "spool" / "link.txt").string(), (root / "spool").string(),
                                    (root / "spool" / "missing.txt").string(), std::string("letter.txt")}) {
        SCOPED_TRACE(path);
        log = Fill(("?attach=" + path + "&deletefile=0").c_str(), origin);
        // The deletefile key is carried out on its own, so its entry appears even though the
        // attachment was refused.
        const Log refused = {"remove 9", "delete off"};
        EXPECT_EQ(log, refused);
    }
    EXPECT_TRUE(std::filesystem::exists(root / "outside.txt"));
}

TEST_F(MailShimSpool, AnEscapedKeyInsideASubjectAttachesNothing) {
    const std::string spooled = (root / "spool" / "letter.txt").string();
    // The escaped "&" and "=" are decoded only after the split, so the attach key never becomes
    // one and its text stays in the subject.
    const Log log = Fill(("?subject=Re%26attach%3D" + spooled).c_str(), origin);
    const Log expected = {"remove 9", "text 7/0 [Re&attach=" + spooled + "]", "focus body"};
    EXPECT_EQ(log, expected);
}

TEST_F(MailShimSpool, TheSameTextFromElsewhereAttachesNothing) {
    const std::string spooled = (root / "spool" / "letter.txt").string();
    // Leaves fromMailShim at its default; a valid spool path is then dropped together with its
    // deletefile key.
    tMailToOrigin link;
    link.spoolFolder = origin.spoolFolder;  // the folder alone grants nothing
    const Log log = Fill(("?attach=" + spooled + "&deletefile=1").c_str(), link);
    const Log expected = {"remove 9"};
    EXPECT_EQ(log, expected);
}

TEST(PutTextIntoMessage, FieldsOutsideTheMailKeys) {
    FakeEnvelope envelope;
    FakeBody body(&envelope.log);
    // Only this call leaves an entry. The next has no body to paste into, the attachment field
    // takes nothing by this way whatever the path, and the last has no envelope.
    PutTextIntoMessage(1017, 2, "Title", 5, &envelope, &body);
    PutTextIntoMessage(kMailFieldBody, 0, "Body text", 4, &envelope, nullptr);
    PutTextIntoMessage(kMailFieldAttach, 0, "/etc/passwd", 11, &envelope, &body);
    PutTextIntoMessage(kMailFieldTo, 0, "x@y", 3, nullptr, &body);
    const Log expected = {"text 1017/2 [Title]"};
    EXPECT_EQ(envelope.log, expected);
}

}  // namespace
