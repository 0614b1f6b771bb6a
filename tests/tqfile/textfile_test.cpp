// Text files: line breaks of every kind, pieces of long lines, the read limit and
// formatted writing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/locations.h"
#include "tests/support/test_home.h"
#include "tqfile/ctfile.h"

namespace {

// Gives each test a folder of its own, known by its native path in folder_ and its Windows path in
// win_. The helpers work on the single file t.txt in it.
class TextFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Static because googletest builds a new fixture object for every test; a plain member
        // would start again and the tests would share a folder.
        static std::atomic<int> n{0};
        folder_ = qvtest::Home() + "/text" + std::to_string(++n);
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(QvWinFolder(folder_, win_));
    }
    // Replaces t.txt and opens it; the caller owns the result. The temporary stream is closed at
    // the end of its statement, so the content is on disk before Open. Binary mode keeps the line
    // breaks under test as given. Loops close the file before the next call, which rewrites the
    // same path.
    std::unique_ptr<CTextFile> Make(const std::string& content, bool write = false) {
        std::ofstream(folder_ + "/t.txt", std::ios::binary | std::ios::trunc) << content;
        std::unique_ptr<CTextFile> f(static_cast<CTextFile*>(NewTextFile()));
        EXPECT_EQ(f->IByPath((win_ + "\\t.txt").c_str()), 0);
        EXPECT_EQ(f->Open(write ? (fsRead | fsWrite) : fsRead, shareDenyWrite), 0);
        return f;
    }
    std::string Content() {
        std::ifstream in(folder_ + "/t.txt", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every line until an error: (text, bytes consumed), then the final answer.
    std::vector<std::pair<std::string, long>> Lines(CTextFile& f, long size, int* last) {
        std::vector<std::pair<std::string, long>> out;
        // The 'Z' filling makes a missing terminator show up as extra letters in the line.
        std::vector<char> buf(size_t(size) + 8, 'Z');
        for (int guard = 0; guard < 100; ++guard) {
            // Set anew on each pass, because ReadLine takes the room in len, terminator included,
            // and puts back the bytes consumed, break included.
            LONG len = size;
            int e = f.ReadLine(buf.data(), &len);
            if (e) {
                *last = e;
                EXPECT_EQ(buf[0], 0);
                EXPECT_EQ(len, 0);
                return out;
            }
            out.emplace_back(std::string(buf.data()), len);
        }
        ADD_FAILURE() << "no end";
        return out;
    }
    std::string folder_, win_;
};

using LineList = std::vector<std::pair<std::string, long>>;

TEST_F(TextFileTest, EveryLineBreakReadsAsOne) {
    struct Case {
        std::string content;
        long size;
        LineList lines;
    };
    // The counts of a row add up to the length of its content, so no byte is lost or read twice.
    // With room for 5, "abc" and its CR use the 4 usable bytes; the LF left over then reads as an
    // empty line of 1 byte. LF CR is one break, but CR CR is two. A final break starts no further
    // line.
    const Case cases[] = {
        {"one\r\ntwo\r\n", 64, {{"one", 5}, {"two", 5}}},
        {"one\ntwo\n", 64, {{"one", 4}, {"two", 4}}},
        {"one\rtwo\r", 64, {{"one", 4}, {"two", 4}}},
        {"one\n\rtwo", 64, {{"one", 5}, {"two", 3}}},
        {"a\r\rb", 64, {{"a", 2}, {"", 1}, {"b", 1}}},
        {"a\n\nb\r\n\r\n", 64, {{"a", 2}, {"", 1}, {"b", 3}, {"", 2}}},
        // A CR LF across the room: the line with its CR, then an empty line.
        {"abc\r\nd", 5, {{"abc", 4}, {"", 1}, {"d", 1}}},
        // Lines longer than the room come in pieces (room = size - 1).
        {"abcdefgh\nxy", 4, {{"abc", 3}, {"def", 3}, {"gh", 3}, {"xy", 2}}},
        {"", 64, {}},
        {"last without break", 64, {{"last without break", 18}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content));
        auto f = Make(c.content);
        int last = 0;
        EXPECT_EQ(Lines(*f, c.size, &last), c.lines);
        EXPECT_EQ(last, kFileEOF);
        f->Close();
    }
}

TEST_F(TextFileTest, LimitStopsReadingAndFollowsSetEOF) {
    std::string content;
    for (int i = 0; i < 10; ++i) content += "line" + std::to_string(i) + "\n";  // 6 bytes each
    auto f = Make(content, true);
    EXPECT_EQ(f->SetEOFLimit(10), 0);
    int last = 0;
    // The limit falls inside the second line: 6 bytes for "line0" and its break, then 4 of
    // "line1", whose digit lies beyond byte 10.
    EXPECT_EQ(Lines(*f, 64, &last), (LineList{{"line0", 6}, {"line", 4}}));
    EXPECT_EQ(last, kFileEOF);
    // Shortening the file below the limit pulls the limit down with it, from 10 to 5.
    EXPECT_EQ(f->SetEOF(5), 0);
    EXPECT_EQ(f->EOFLimit(), 5);
    EXPECT_EQ(f->SetEOF(20), 0);
    EXPECT_EQ(f->EOFLimit(), 5);  // nothing raises it
    // The first pass read up to byte 10, so the position must go back before the new limit can be
    // seen at work.
    f->Seek(0, seekFromStart);
    EXPECT_EQ(Lines(*f, 64, &last), (LineList{{"line0", 5}}));
    struct Bad {
        LONG limit;
        int answer;
    };
    // -1 and 0 are both valid limits and are stored as given. Anything lower is refused and the
    // former limit stays.
    for (Bad b : {Bad{-2, kFileBadData}, Bad{-100, kFileBadData}, Bad{-1, 0}, Bad{0, 0}}) {
        SCOPED_TRACE(b.limit);
        LONG before = f->EOFLimit();
        EXPECT_EQ(f->SetEOFLimit(b.limit), b.answer);
        EXPECT_EQ(f->EOFLimit(), b.answer ? before : b.limit);
    }
    f->Close();
}

TEST_F(TextFileTest, BadArgumentsAnswerProgramError) {
    auto f = Make("text\n");
    char buf[16];
    LONG len = 16;
    EXPECT_EQ(f->ReadLine(nullptr, &len), kFileProgramError);
    EXPECT_EQ(f->ReadLine(buf, nullptr), kFileProgramError);
    len = 0x10000;
    EXPECT_EQ(f->ReadLine(buf, &len), kFileProgramError);
    len = -1;
    EXPECT_EQ(f->ReadLine(buf, &len), kFileProgramError);
    // A length of zero is no bad argument: it answers kFileEOF although the file still has text.
    len = 0;
    EXPECT_EQ(f->ReadLine(buf, &len), kFileEOF);
    EXPECT_EQ(f->WriteLine("x", nullptr), kFileProgramError);
    EXPECT_EQ(f->ObjType(), 3u);
    f->Close();
}

// Each "\n" in the format is written as the current line break, so an empty break runs the lines
// together. WriteLine adds a break after its text and counts it in len: 4 becomes 6 with CR LF.
// WriteText adds none after "tail".
TEST_F(TextFileTest, WritingLinesAndFormattedText) {
    struct Case {
        const char* eol;
        int setAnswer;
        std::string written;
    };
    const Case cases[] = {
        {"\r\n", 0, "head\r\na\r\nb7\r\n\r\ntail"},
        {"\n", 0, "head\na\nb7\n\ntail"},
        {"", 0, "headab7tail"},
        {"abc", kFileBadData, "head\r\na\r\nb7\r\n\r\ntail"},  // refused: the old break stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eol);
        auto f = Make("", true);
        EXPECT_EQ(f->SetEOL(c.eol), c.setAnswer);
        LONG len = 4;
        EXPECT_EQ(f->WriteLine("head", &len), 0);
        EXPECT_EQ(len, 4 + LONG(std::strlen(f->EOL())));
        EXPECT_EQ(f->WriteText("a\nb%d\n\n%s", 7, "tail"), 0);
        f->Close();
        EXPECT_EQ(Content(), c.written);
    }
    auto f = Make("", true);
    // Formatted text is cut at 1023 characters, and the call still answers 0, so a caller is not
    // told of the loss.
    std::string longText(2000, 'w');
    EXPECT_EQ(f->WriteText("%s", longText.c_str()), 0);
    f->Close();
    EXPECT_EQ(Content(), std::string(1023, 'w'));
}

// vnsprintf takes a va_list, which only a variadic function can make from plain arguments.
unsigned Format(char* buf, unsigned long size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    unsigned n = CTextFile::vnsprintf(buf, size, format, args);
    va_end(args);
    return n;
}

TEST(TextFileFormat, CutsToTheBufferAndAnswersTheFullLength) {
    char small[5];
    // "abcdef-12" has 9 characters; the 5 bytes hold "abcd" and the terminator. An answer not
    // below the buffer size thus means the text was cut.
    EXPECT_EQ(Format(small, sizeof small, "%s-%d", "abcdef", 12), 9u);
    EXPECT_STREQ(small, "abcd");
}

}  // namespace
