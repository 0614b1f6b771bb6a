// Reading small files for parsing (LoadFileInto*) and property streams written to
// and read from files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/handles.h"
#include "foundation/keywords.h"
#include "foundation/property.h"
#include "platform/locations.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"
#include "tqfile/loadfile.h"

namespace {

// All tests share one folder, and files stay there between tests. Write therefore truncates, and
// names expected to be missing, such as none.bin, must not be written by another test. folder_ and
// win_ name the same place, once for the standard library and once in the Windows form that CFile
// takes.
class LoadFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = qvtest::Home() + "/load";
        std::filesystem::create_directories(folder_ + "/Scripts");
        ASSERT_TRUE(QvWinFolder(folder_, win_));
        base_ = NewDiskFile();
        ASSERT_EQ(base_->IByPath(win_.c_str()), 0);
    }
    void TearDown() override { base_->Dispose(); }
    void Write(const std::string& rel, const std::string& content) {
        std::ofstream(folder_ + "/" + rel, std::ios::binary | std::ios::trunc) << content;
    }
    // Succeeds for a file that does not exist, since the path is only set here, which is how the
    // tests get their missing file. The caller has to Dispose the result.
    CFile* FileAt(const std::string& rel) {
        CFile* f = NewDiskFile();
        EXPECT_EQ(f->IByPath((win_ + "\\" + rel).c_str()), 0);
        return f;
    }
    std::string folder_, win_;
    CFile* base_ = nullptr;
};

// Builds a length byte followed by the characters, without a terminator. The text must stay within
// 255 characters, or the length would wrap. The temporary vectors live until the end of the call
// they are passed to, so using data() there is valid.
std::vector<uint8_t> P(const char* s) {
    std::vector<uint8_t> v(1, uint8_t(std::strlen(s)));
    v.insert(v.end(), s, s + std::strlen(s));
    return v;
}

TEST_F(LoadFileTest, StringIsCutTo9999BytesAndTerminated) {
    std::string big(12000, 'a');
    // The running alphabet shows a shifted or repeated piece, which a block of equal letters would
    // hide.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
    Write("Scripts/login.scr", big);
    char* text = nullptr;
    ASSERT_EQ(LoadFileIntoString(&text, P("login.scr").data(), P("Scripts").data(), base_, true), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), big.substr(0, 9999));
    // The loaded text belongs to the caller.
    TQDisposPtr(text);
}

TEST_F(LoadFileTest, OutsideNamesStayInTheirFolder) {
    Write("secret.txt", "do not read");
    Write("Scripts/ok.scr", "fine");
    struct Case {
        const char* name;
        const char* rel;
        int answer;
    };
    // "Scripts\.." leads back to the base folder, where secret.txt does exist, so that row shows
    // the path being refused rather than the file being missed.
    const Case cases[] = {
        {"ok.scr", "Scripts", 0},
        {"..", "Scripts", kFileBadPath},
        {".", "Scripts", kFileBadPath},
        {"secret.txt", "..", kFileBadPath},
        {"secret.txt", "Scripts\\..", kFileBadPath},
        {"secret.txt", "\\", kFileBadPath},
        {"secret.txt", "C:\\", kFileBadPath},
        {"..\\secret.txt", "Scripts", kFileNotFound},  // conformed to one name, which is not there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + c.rel);
        char* text = nullptr;
        EXPECT_EQ(LoadFileIntoString(&text, P(c.name).data(), P(c.rel).data(), base_, true), c.answer);
        if (c.answer == 0) {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, "fine");
            TQDisposPtr(text);
        } else {
            // A failed load leaves the pointer null, so there is nothing to free.
            EXPECT_EQ(text, nullptr);
        }
    }
}

TEST_F(LoadFileTest, PtrAndHandleReaders) {
    Write("data.bin", std::string("abc\0", 4));
    Write("empty.bin", "");
    CFile* f = FileAt("data.bin");
    // The reader replaces the block it is handed, so the pointer must be null or come from
    // TQNewPtr.
    char* block = static_cast<char*>(TQNewPtr(8));  // freed by the reader
    ASSERT_EQ(LoadFileIntoPtr(f, &block, 3, false), 0);
    EXPECT_EQ(std::string(block, 2), "ab");  // max - 1 bytes of a larger file
    // The file's own zero is followed by a second one here. The handle reader below differs: it
    // adds a zero only if the last byte is not one already.
    ASSERT_EQ(LoadFileIntoPtr(f, &block, 100, true), 0);
    EXPECT_EQ(std::string(block, 5), std::string("abc\0\0", 5));
    TQDisposPtr(block);
    // The freed pointer is cleared because the failing read further down uses the same variable
    // and must leave it null.
    block = nullptr;

    struct Case {
        const char* file;
        bool terminate;
        std::string bytes;
    };
    const Case cases[] = {
        {"data.bin", true, std::string("abc\0", 4)},  // already ends with a zero: no second one
        {"data.bin", false, std::string("abc\0", 4)},
        {"empty.bin", true, std::string("\0", 1)},
        {"empty.bin", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.terminate ? " terminated" : ""));
        CFile* g = FileAt(c.file);
        // The 50 bytes are more than any row yields, so the size check also proves that the handle
        // shrinks to the content, down to 0 for an empty file without terminator.
        TQHandle h = TQNewHandle(50);
        ASSERT_EQ(LoadFileIntoHandle(g, h, 1000, c.terminate), 0);
        uint8_t st;
        const char* p = static_cast<const char*>(TQLock(h, &st));
        EXPECT_EQ(std::string(p, TQGetHandleSize(h)), c.bytes);
        TQUnLock(h, st);
        TQDispose(&h);
        // The reader closes the file but does not dispose of the object.
        EXPECT_FALSE(g->IsOpen());
        g->Dispose();
    }
    CFile* missing = FileAt("none.bin");
    EXPECT_NE(LoadFileIntoPtr(missing, &block, 10, true), 0);
    EXPECT_EQ(block, nullptr);
    missing->Dispose();
    f->Dispose();
}

TEST_F(LoadFileTest, PropertyStreamFileRoundTrip) {
    Write("stream.bin", std::string(100, 'z'));  // longer than the stream: cut to it
    CPropertyStream out;
    out.WriteClear();
    int32_t v = 0x01020304;
    ASSERT_EQ(out.WriteProperty(7, &v, 4, kPropInt32), 0);
    ASSERT_EQ(out.WriteProperty(9, "hello", 5, kPropCString), 0);
    CFile* f = FileAt("stream.bin");
    ASSERT_EQ(out.WriteToFile(f), 0);
    EXPECT_FALSE(f->IsOpen());
    EXPECT_EQ(std::filesystem::file_size(folder_ + "/stream.bin"), out.Length());

    CPropertyStream in;
    // The same file object can be used again, because WriteToFile left it closed.
    ASSERT_EQ(in.LoadFromFile(f), 0);
    EXPECT_EQ(in.Length(), out.Length());
    EXPECT_TRUE(in.Equal(&out));
    f->Dispose();
    CFile* missing = FileAt("none.bin");
    EXPECT_NE(in.LoadFromFile(missing), 0);
    missing->Dispose();
}

}  // namespace
