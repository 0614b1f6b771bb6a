// A picture field's picture as a parcel, and pictures dropped on the picture
// and blob fields of an envelope: the picture field takes the picture as it
// is, the blob field a 'PICT' file made of an empty picture-file header and
// the picture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/property.h"
#include "framework/exchange/dragdroptypes.h"
#include "framework/forms/resfield.h"
#include "framework/windows/app.h"
#include "objects/blobfield.h"
#include "objects/envelope.h"
#include "objects/pictfieldparcel.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int16_t kSourceID = 1100;
constexpr int16_t kPictID = 1101;
constexpr int16_t kBlobID = 1102;
constexpr int16_t kEmptyID = 1103;

std::string Value(CBox* box) {
    std::string s(static_cast<size_t>(std::max(0, box->HowMuchBinary())), '\0');
    if (!s.empty()) s.resize(static_cast<size_t>(box->GetBinary(s.data(), static_cast<int32_t>(s.size()))));
    return s;
}

class PictFieldParcelTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        CPropertyRoot::RegisterClass(CBlobField::kClassID, ClassRegCBlobField);
        formfixtures::PropStream s;
        s.Class(13).Rect(2, 0, 0, 300, 400);
        s.Begin();
        s.Class(CPictField::kClassID).Int16(1, kSourceID).Rect(2, 10, 10, 60, 110);
        s.Class(CPictField::kClassID).Int16(1, kPictID).Rect(2, 10, 150, 60, 250);
        s.Class(CBlobField::kClassID).Int16(1, kBlobID).Rect(2, 100, 10, 180, 200);
        s.Class(CPictField::kClassID).Int16(1, kEmptyID).Rect(2, 100, 250, 150, 350);
        s.End();
        auto* win = Window("Envelope", RECT{50, 50, 500, 400});
        form = new CEnvelope;
        RECT r{0, 0, 400, 300};
        TQHandle h = formfixtures::ToHandle(s.Finish());
        ASSERT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, 400), 0);
        TQDispose(&h);
        form->SetEditable(1);
        source = dynamic_cast<CPictField*>(form->GetBoxPtr(kSourceID));
        ASSERT_NE(source, nullptr);
        // Any bytes do as a picture here: they travel unread.
        for (int i = 0; i < 700; ++i) picture.push_back(static_cast<char>(i * 13 + 1));
        ASSERT_EQ(source->SetBinary(picture.data(), static_cast<int32_t>(picture.size())),
                  static_cast<int32_t>(picture.size()));
    }
    TQPoint Centre(int16_t id) {
        const RECT& b = form->GetBoxPtr(id)->GetBounds();
        return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }
    long Drop(CParcel* parcel, TQPoint at) {
        form->DragAction(kDragEnter, kDragCopy, at, parcel);
        form->DragAction(kDragOver, kDragCopy, at, parcel);
        const long result = form->DragAction(kDragDrop, kDragCopy, at, parcel);
        RunPostedCommands();
        return result;
    }

    CEnvelope* form = nullptr;
    CPictField* source = nullptr;
    std::string picture;
};

TEST_F(PictFieldParcelTest, TheParcelHandsOutThePictureOnlyAsItemZeroOfTypePict) {
    CPictFieldParcel parcel(source);
    TQHandle h = TQNewHandle(0);
    struct Case {
        const char* what;
        int32_t item;
        int32_t type;
        TQHandle handle;
        int result;
    };
    const Case cases[] = {
        {"the picture", 0, dtMacPICT, h, 0},
        {"only a test", 0, dtMacPICT, 0, 0},
        {"another item", 1, dtMacPICT, h, kParcelNoSuchItem},
        {"text", 0, dtText, h, kParcelNoSuchKind},
        {"blob data", 0, dtQVBlobData, 0, kParcelNoSuchKind},
    };
    for (const Case& c : cases) EXPECT_EQ(parcel.GetData(c.item, c.handle, c.type), c.result) << c.what;
    ASSERT_EQ(parcel.GetData(0, h, dtMacPICT), 0);
    uint8_t state = 0;
    const auto* bytes = static_cast<const char*>(TQLock(h, &state));
    EXPECT_EQ(std::string(bytes, TQGetHandleSize(h)), picture);
    TQUnLock(h, state);
    TQDispose(&h);

    tParcelItemInfo info{};
    ASSERT_EQ(parcel.GetItemInfo(0, &info), 0);
    const RECT& full = source->GetFullBounds();
    EXPECT_EQ(info.type, dtMacPICT);
    EXPECT_TRUE(info.frame.left == full.left && info.frame.top == full.top && info.frame.right == full.right &&
                info.frame.bottom == full.bottom);
    EXPECT_EQ(parcel.GetItemInfo(1, &info), kParcelNoSuchItem);

    // A field without a picture has nothing to give.
    CPictFieldParcel empty(dynamic_cast<CPictField*>(form->GetBoxPtr(kEmptyID)));
    EXPECT_EQ(empty.GetData(0, 0, dtMacPICT), kParcelNoSuchKind);
}

TEST_F(PictFieldParcelTest, APictureDroppedOnAPictureFieldIsItsPictureAndOnABlobFieldAPictFile) {
    CPictFieldParcel parcel(source);
    EXPECT_EQ(Drop(&parcel, Centre(kPictID)), kDragResultCopy);
    EXPECT_EQ(Value(form->GetBoxPtr(kPictID)), picture);

    EXPECT_EQ(Drop(&parcel, Centre(kBlobID)), kDragResultCopy);
    const std::string blob = Value(form->GetBoxPtr(kBlobID));
    tBlobFile file;
    int32_t at = 0;
    ASSERT_EQ(ReadBlobHeader(reinterpret_cast<const uint8_t*>(blob.data()), static_cast<int32_t>(blob.size()), &file,
                             &at),
              1);
    EXPECT_EQ(file.type, FourCC('P', 'I', 'C', 'T'));
    EXPECT_EQ(file.dataLength, picture.size() + 512);
    ASSERT_EQ(blob.size(), static_cast<size_t>(at) + 512 + picture.size());
    EXPECT_EQ(blob.substr(static_cast<size_t>(at), 512), std::string(512, '\0'));
    EXPECT_EQ(blob.substr(static_cast<size_t>(at) + 512), picture);
}

}  // namespace
