// Blob data and the blob field: the 74-byte header as the server and the
// other clients read it, headers read by the length they give (and refused
// when it or the data fork length overruns the data), and the field keeping
// its value byte for byte whether the form's template or field data (kind
// 122) brings it, and dropping it on Clear.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/property.h"
#include "framework/forms/form.h"
#include "objects/blobfield.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"

namespace {

using formfixtures::Bytes;

Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The header of a 5-byte 'PICT' file "Image.pict" of creator 'ttxt', written
// out from the layout by hand.
const std::string kHeaderHex =
    "5156426c6f6220486472"        // "QVBlob Hdr"
    "004a"                         // header length 74
    "00000000"                     // reserved
    "50494354" "74747874" "0000"   // type, creator, flags
    "0a496d6167652e70696374"       // the name, length-prefixed
    "000000000000000000000000000000000000000000"  // the rest of its 32 bytes
    "00000005" "00000000"          // data and resource fork lengths
    "00000000" "00000000";         // dates

TEST(BlobData, TheHeaderHoldsTheFileInformationBigEndianAfterTheMagic) {
    tBlobFile file;
    file.type = FourCC('P', 'I', 'C', 'T');
    file.creator = FourCC('t', 't', 'x', 't');
    file.name = "Image.pict";
    file.dataLength = 5;
    const std::vector<uint8_t> header = MakeBlobHeader(file);
    EXPECT_EQ(header, FromHex(kHeaderHex));
    ASSERT_EQ(header.size(), 74u);
}

TEST(BlobData, AHeaderIsReadByTheLengthItGivesAndRefusedWhenItOverrunsTheData) {
    const Bytes header = FromHex(kHeaderHex);
    auto with = [&](int headerLength, uint32_t dataLength, size_t total) {
        Bytes b = header;
        b[10] = static_cast<uint8_t>(headerLength >> 8);
        b[11] = static_cast<uint8_t>(headerLength);
        b[58] = static_cast<uint8_t>(dataLength >> 24);
        b[59] = static_cast<uint8_t>(dataLength >> 16);
        b[60] = static_cast<uint8_t>(dataLength >> 8);
        b[61] = static_cast<uint8_t>(dataLength);
        b.resize(total, 0xAB);
        return b;
    };
    struct Case {
        const char* what;
        Bytes data;
        int result;
        int32_t dataAt;
    };
    const Case cases[] = {
        {"the usual header", with(74, 5, 79), 1, 74},
        {"a longer header", with(80, 5, 85), 1, 80},
        {"plain data", FromHex("89504e470d0a1a0a"), 0, 0},
        {"a header length past the data", with(400, 0, 79), -1, 0},
        {"a header length inside the file information", with(20, 0, 79), -1, 0},
        {"a data fork past the data", with(74, 6, 79), -1, 0},
        {"a header cut short", Bytes(header.begin(), header.begin() + 40), -1, 0},
    };
    for (const Case& c : cases) {
        tBlobFile file;
        int32_t at = -7;
        EXPECT_EQ(ReadBlobHeader(c.data.data(), static_cast<int32_t>(c.data.size()), &file, &at), c.result) << c.what;
        EXPECT_EQ(at, c.dataAt) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(file.name, "Image.pict") << c.what;
            EXPECT_EQ(file.type, FourCC('P', 'I', 'C', 'T')) << c.what;
            EXPECT_EQ(file.dataLength, 5u) << c.what;
        }
    }
}

class BlobFieldTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The program registers the class at start-up; here it may be the first.
        CPropertyRoot::RegisterClass(CBlobField::kClassID, ClassRegCBlobField);
    }
};

TEST_F(BlobFieldTest, TheFieldKeepsItsValueByteForByteFromTheTemplateAndFromFieldData) {
    Bytes blob = FromHex(kHeaderHex);
    for (uint8_t b : {0x00, 0xFF, 0x0D, 0x0A, 0x7F}) blob.push_back(b);
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 120, 200);
    s.Begin();
    s.Class(CBlobField::kClassID).Int16(1, 1200).Rect(2, 10, 10, 90, 150).Raw(CBlobField::kPropData, 9, blob);
    s.End();
    auto* win = Window("Blob", RECT{50, 50, 300, 250});
    auto* form = new CForm;
    RECT r{0, 0, 200, 120};
    TQHandle h = formfixtures::ToHandle(s.Finish());
    ASSERT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, 400), 0);
    TQDispose(&h);
    auto* field = dynamic_cast<CBlobField*>(form->GetBoxPtr(1200));
    ASSERT_NE(field, nullptr) << "class 36 makes a blob field";
    auto value = [&] {
        Bytes out(static_cast<size_t>(field->HowMuchBinary()));
        out.resize(static_cast<size_t>(field->GetBinary(out.data(), static_cast<int32_t>(out.size()))));
        return out;
    };
    EXPECT_EQ(value(), blob);
    int32_t id = 0, kind = 0;
    field->GetPrimaryProperty(&id, &kind);
    EXPECT_EQ(id, 28);
    EXPECT_EQ(kind, 9);

    // Field data of kind 122 replaces the value with the very bytes.
    Bytes next(3000);
    for (size_t i = 0; i < next.size(); ++i) next[i] = static_cast<uint8_t>(i * 7);
    field->SetExtraData(122, next.data(), static_cast<int32_t>(next.size()));
    EXPECT_EQ(value(), next);
    Bytes small(10);
    EXPECT_EQ(field->GetBinary(small.data(), 10), 10) << "a short buffer takes what fits";
    EXPECT_EQ(small, Bytes(next.begin(), next.begin() + 10));

    EXPECT_EQ(field->DoCommand(21), 1);
    EXPECT_EQ(field->HowMuchBinary(), 0);
    EXPECT_EQ(field->SetBinary(nullptr, 0), -1) << "no data is no value";
}

}  // namespace
