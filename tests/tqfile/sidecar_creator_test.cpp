// A file's type and creator kept in its sidecar: a new sidecar holds both,
// one with Finder information has both changed in place, and one without
// gets both with its fork kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/sidecar.h"
#include "tests/tqfile/fileops_fixture.h"

namespace {

using qvfiletest::FileTree;

class SidecarTypeCreator : public FileTree {};

TEST_F(SidecarTypeCreator, ANewSidecarHoldsTheTypeAndTheCreator) {
    struct Case {
        const char* what;
        uint32_t type, creator;
    } cases[] = {
        {"text of a text editor", FourCC('T', 'E', 'X', 'T'), FourCC('t', 't', 'x', 't')},
        {"a picture of another program", FourCC('P', 'N', 'G', 'f'), FourCC('8', 'B', 'I', 'M')},
        {"no type, a creator", 0, FourCC('Q', 'V', 'C', 'L')},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "file" + std::to_string(n++);
        WriteNative(name, "data");
        const std::string native = Native(name);
        ASSERT_EQ(QvSetTypeCreator(native, c.type, c.creator), kFileNoErr);
        QvSidecarInfo info;
        ASSERT_EQ(QvReadSidecar(native, info), kFileNoErr);
        EXPECT_TRUE(info.present);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.creator, c.creator);
        // Changed again, in place.
        ASSERT_EQ(QvSetTypeCreator(native, c.creator, c.type), kFileNoErr);
        ASSERT_EQ(QvReadSidecar(native, info), kFileNoErr);
        EXPECT_EQ(info.type, c.creator);
        EXPECT_EQ(info.creator, c.type);
    }
}

}  // namespace
