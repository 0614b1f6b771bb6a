// URL and mail-address detection in running text; URI escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/urls.h"

namespace {

// One reported address. The start is a zero-based byte offset into the text passed to Feed, and
// the length is in bytes too.
struct Match {
    std::string kind;
    std::string text;
    int32_t start;
    int32_t length;
    bool operator==(const Match& o) const {
        return kind == o.kind && text == o.text && start == o.start && length == o.length;
    }
};
// Lets a failed comparison print readable matches instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Match& m) {
    return os << m.kind << "(" << m.text << " @" << m.start << "+" << m.length << ")";
}

class Recorder : public CURLDetector {
public:
    explicit Recorder(tURLDetectorMode mode = kReportOnly) : CURLDetector(mode, 1) {}
    // The position arrives in a call of its own and waits in pending until the text call that
    // follows. In the other order a match would be stored with the previous position.
    void DetectedURLAt(int32_t start, int32_t length) override { pending = {start, length}; }
    void DetectedURL(const char* url) override {
        matches.push_back({"url", url, pending.first, pending.second});
        flow += "[" + std::string(url) + "]";
    }
    void DetectedMailtoAt(int32_t start, int32_t length) override { pending = {start, length}; }
    void DetectedMailto(const char* address) override {
        matches.push_back({"mail", address, pending.first, pending.second});
        flow += "<" + std::string(address) + ">";
    }
    // Receives characters that are not part of a reported address, so flow rebuilds the text with
    // the addresses marked.
    void HandleChar(uint8_t c) override { flow += static_cast<char>(c); }

    // Feeds a whole text and then a null pointer to mark its end; without that an address reaching
    // the last character would still be undecided. Matches start afresh with each call, while flow
    // keeps growing.
    std::vector<Match> Feed(const std::string& text) {
        matches.clear();
        Input(text.data(), static_cast<int32_t>(text.size()));
        Input(nullptr);
        return matches;
    }

    std::vector<Match> matches;
    std::pair<int32_t, int32_t> pending;
    std::string flow;
};

}  // namespace

TEST(URLDetector, FindsAddressesInRunningText) {
    // 290 letters and the 12 characters of "@example.com" make 302, but the match is expected to
    // hold just the first 256.
    const std::string mail300 = std::string(290, 'a') + "@example.com";
    struct Case {
        std::string text;
        std::vector<Match> expect;
    } cases[] = {
        {"See http://www.example.com/page. Thanks", {{"url", "http://www.example.com/page", 4, 27}}},
        {"try http://localhost/ now", {}},
        {"(ftp.example.com)", {{"url", "ftp.example.com", 1, 15}}},
        {"write joe@example.com, now", {{"mail", "joe@example.com", 6, 15}}},
        {"write joe@localhost now", {}},
        {"to x@[10.0.0.1] today", {{"mail", "x@[10.0.0.1]", 3, 12}}},
        {"to x@[10.0.1] today", {}},
        {"news:comp.lang.c", {{"url", "news:comp.lang.c", 0, 16}}},
        {"mailto:joe@example.com", {{"url", "mailto:joe@example.com", 0, 22}}},
        {"at http://a.b.com/x, more", {{"url", "http://a.b.com/x", 3, 16}}},
        {"at http://a.b.com/x,. then a@b.cd", {{"url", "http://a.b.com/x", 3, 16}, {"mail", "a@b.cd", 27, 6}}},
        {"www.example.com and WWW.Test.org.", {{"url", "www.example.com", 0, 15}, {"url", "WWW.Test.org", 20, 12}}},
        {"http://a.b..c", {{"url", "http://a.b", 0, 10}}},
        {"see http://a. now", {}},
        {mail300, {{"mail", mail300.substr(0, 256), 0, 256}}},
        {"\"John Doe\"@example.com", {{"mail", "\"John Doe\"@example.com", 0, 22}}},
    };
    for (const Case& c : cases) {
        Recorder r;
        EXPECT_EQ(r.Feed(c.text), c.expect) << c.text;
    }
}

TEST(URLDetector, FullCandidateTakesNothingMore) {
    // The address runs for 11 + 2000 characters. It is reported cut to kMaxCandidate, and the one
    // after it is not reported at all.
    const std::string text = "http://a.b/" + std::string(2000, 'x') + " www.later.com";
    Recorder r;
    std::vector<Match> m = r.Feed(text);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].length, CURLDetector::kMaxCandidate);
    EXPECT_EQ(m[0].start, 0);
}

TEST(URLDetector, NextTextIsReadAsByANewDetector) {
    // Each text ends in the middle of something: an open quote with a trailing backslash, an open
    // parenthesis, an address without a host. None of that may carry over, nor may the offsets
    // continue from the first text.
    const std::string texts[] = {"an \"unclosed quote a\\", "(x", "abc@"};
    const std::string follow = "mail a@b.cd (www.x.org)";
    for (const std::string& first : texts) {
        Recorder used, fresh;
        used.Feed(first);
        EXPECT_EQ(used.Feed(follow), fresh.Feed(follow)) << first;
    }
}

TEST(URLDetector, DoubleByteTrailNeverStartsACandidate) {
    // With charset 932 the byte 0x81 leads a two-byte character and takes the first "w" as its
    // second half. What remains starts with "ww.", which is no address.
    const std::string text = "\x81www.example.com";
    Recorder plain;
    EXPECT_EQ(plain.Feed(text), (std::vector<Match>{{"url", "www.example.com", 1, 15}}));
    Recorder japanese;
    japanese.SetCharset(932);
    EXPECT_TRUE(japanese.Feed(text).empty());
    Recorder chinese;
    chinese.SetCharset(936);
    EXPECT_TRUE(chinese.Feed("\xB0www.example.com").empty());
    EXPECT_EQ(chinese.Feed("\x80www.example.com").size(), 1u);  // 0x80 is no lead byte there
}

TEST(URLDetector, PassThroughKeepsTextOrder) {
    const std::string cases[][2] = {
        {"go to http://a.b.com/x, now", "go to [http://a.b.com/x], now"},
        {"ask joe@x.org. Or http://y", "ask <joe@x.org>. Or http://y"},
        {"a:b c", "a:b c"},
    };
    for (const auto& c : cases) {
        Recorder r(CURLDetector::kPassThrough);
        r.Feed(c[0]);
        EXPECT_EQ(r.flow, c[1]);
    }
}

TEST(URICoding, EncodeKeepsSafeCharactersAndEscapesTheRest) {
    // A percent sign followed by two hex digits is taken as an existing escape and kept, so
    // "x%2Fy" is not escaped twice, while a lone one becomes "%25". Escapes are written with two
    // upper-case digits.
    const std::string cases[][2] = {
        {"/path/~me", "/path/~me"},
        {"a b", "a%20b"},
        {"x%2Fy", "x%2Fy"},
        {"100%", "100%25"},
        {"<tag>+#", "%3Ctag%3E%2B%23"},
        {"\x1f\x01\x7f\xe9", "%1F%01%7F%E9"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        CURLDetector::EncodeURI(c[0].c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), c[1]) << c[0];
    }
    // The size includes the terminator, so four characters fit. After "ab" the three of "%20" do
    // not, and the escape is left out whole; "c" and "d" still fit.
    char small[5];
    CURLDetector::EncodeURI("ab cd", small, sizeof small);  // the escape does not fit: dropped
    EXPECT_EQ(std::string(small), "abcd");
}

TEST(URICoding, DecodeUnescapesAndKeepsEscapedSlashes) {
    // "%2F" stays escaped so that a slash inside a name can't be mistaken for a path separator. A
    // broken escape loses the percent sign and any valid digit after it: "%4zq" gives "zq".
    const std::string cases[][2] = {
        {"a+b", "a b"},   {"%41%62", "Ab"},       {"x%2Fy", "x%2Fy"}, {"%zz", "zz"},
        {"%4zq", "zq"},   {"end%", "end"},         {"end%4", "end"},   {"%e9", "\xe9"},
    };
    for (const auto& c : cases) {
        char out[64];
        const int32_t n = CURLDetector::DecodeURI(c[0].c_str(), out, 63);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c[1]) << c[0];
        EXPECT_EQ(out[n], '\0');
    }
    // Here the limit leaves out the terminator, unlike in EncodeURI: a limit of 3 needs an array
    // of 4.
    char out[4];
    EXPECT_EQ(CURLDetector::DecodeURI("abcdef", out, 3), 3);
    EXPECT_STREQ(out, "abc");
}

TEST(URICoding, NamesRefuseNulAndControlCharacters) {
    char out[64];
    // A name that decodes to a zero byte or a control character is refused as a whole: the result
    // is -1 and the output is emptied, so no shortened name such as "report" is left behind.
    EXPECT_EQ(CURLDetector::DecodeURIName("report%00.txt", out, 63), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(CURLDetector::DecodeURIName("a%0Ab", out, 63), -1);
    EXPECT_EQ(CURLDetector::DecodeURIName("My+File%2Etxt", out, 63), 11);
    EXPECT_STREQ(out, "My File.txt");
}
