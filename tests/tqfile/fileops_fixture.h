// A private folder tree under QV_HOME for file-library tests, with native helpers
// that work beside the library (so a test does not check the library with itself).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/locations.h"
#include "tests/support/test_home.h"
#include "tqfile/cdiskfile.h"

namespace qvfiletest {

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}
inline uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}

// An AppleDouble file as another system writes it: Finder info first at 0x32 with
// the extended 3760-byte area, resource fork at 4096 (the layout of "._" files on
// foreign volumes).
inline std::vector<uint8_t> ForeignAppleDouble(uint32_t type, uint32_t creator, const std::string& fork) {
    std::vector<uint8_t> v(4096 + fork.size(), 0);
    Put32(v, 0, 0x00051607);
    Put32(v, 4, 0x00020000);
    v[24] = 0;
    v[25] = 2;
    Put32(v, 26, 9);
    Put32(v, 30, 0x32);
    Put32(v, 34, 3760);
    Put32(v, 38, 2);
    Put32(v, 42, 4096);
    Put32(v, 46, static_cast<uint32_t>(fork.size()));
    Put32(v, 0x32, type);
    Put32(v, 0x36, creator);
    std::copy(fork.begin(), fork.end(), v.begin() + 4096);
    return v;
}

class FileTree : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> n{0};
        native_ = qvtest::Home() + "/files" + std::to_string(++n);
        std::filesystem::remove_all(native_);
        std::filesystem::create_directories(native_);
        ASSERT_TRUE(QvWinFolder(native_, win_)) << native_;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(native_, ec);
    }
    // Windows form of a path below the tree ("a\b.txt"); "" gives the tree itself.
    std::string Win(const std::string& rel = "") const { return rel.empty() ? win_ : win_ + "\\" + rel; }
    std::string Native(const std::string& rel = "") const {
        std::string r = rel;
        for (char& c : r)
            if (c == '\\') c = '/';
        return r.empty() ? native_ : native_ + "/" + r;
    }
    void WriteNative(const std::string& rel, const std::vector<uint8_t>& data) {
        std::filesystem::create_directories(std::filesystem::path(Native(rel)).parent_path());
        std::ofstream f(Native(rel), std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    }
    void WriteNative(const std::string& rel, const std::string& data) { WriteNative(rel, Bytes(data)); }
    std::vector<uint8_t> ReadNative(const std::string& rel) const {
        std::ifstream f(Native(rel), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
    }
    std::string ReadText(const std::string& rel) const {
        auto v = ReadNative(rel);
        return std::string(v.begin(), v.end());
    }
    bool ExistsNative(const std::string& rel) const {
        struct stat st {};
        return lstat(Native(rel).c_str(), &st) == 0;
    }
    void MakeDir(const std::string& rel) { std::filesystem::create_directories(Native(rel)); }

    std::string native_;
    std::string win_;
};

// A disk file designating a path of the tree.
inline tFileErrors Designate(CDiskFile& f, const std::string& winPath) { return f.IByPath(winPath.c_str()); }

}  // namespace qvfiletest
