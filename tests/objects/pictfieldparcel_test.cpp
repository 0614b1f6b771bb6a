// A picture field's picture as a parcel, and pictures dropped on the picture
// and blob fields of an envelope: the picture field takes the picture as it
// is, the blob field a 'PICT' file made of an empty picture-file header and
// the picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/sidecar.h"
#include "foundation/property.h"
#include "framework/exchange/dragdroptypes.h"
#include "framework/forms/resfield.h"
#include "framework/windows/app.h"
#include "objects/blobfield.h"
#include "objects/envelope.h"
#include "objects/pictfieldparcel.h"
#include "platform/paths.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/test_home.h"

namespace {

using Bytes = std::vector<uint8_t>;

// These ids tie the fields laid out in SetUp to the GetBoxPtr lookups in the tests. The field
// kEmptyID is never given a picture, so it can stand for a field with nothing to hand out.
constexpr int16_t kSourceID = 1100;
constexpr int16_t kPictID = 1101;
constexpr int16_t kBlobID = 1102;
constexpr int16_t kEmptyID = 1103;

// Asks the box for its size first, then trims the string to the count GetBinary reports. A size of
// zero or less gives an empty string, and GetBinary is then not called.
std::string Value(CBox* box) {
    std::string s(static_cast<size_t>(std::max(0, box->HowMuchBinary())), '\0');
    if (!s.empty()) s.resize(static_cast<size_t>(box->GetBinary(s.data(), static_cast<int32_t>(s.size()))));
    return s;
}

// On a result of 1, at holds the offset in blob where the file's own data begins. The tests slice
// the blob from there.
int ReadHeader(const std::string& blob, tBlobFile* file, int32_t* at) {
    return ReadBlobHeader(reinterpret_cast<const uint8_t*>(blob.data()), static_cast<int32_t>(blob.size()), file, at);
}

// A parcel of files on disk, each item a file reference.
class FileParcel : public CParcel {
public:
    explicit FileParcel(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    int32_t GetItemCount() override { return static_cast<int32_t>(paths_.size()); }
    // The item is checked before the type, so a wrong item answers kParcelNoSuchItem whatever type
    // is asked for.
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        if (item < 0 || item >= GetItemCount()) return kParcelNoSuchItem;
        if (type != dtCFile) return kParcelNoSuchKind;
        // A null handle only asks whether the data could be had, so the answer comes before any
        // CFile is made.
        if (!handle) return 0;
        CFile* file = CFile::NewDiskFile();
        const uint32_t ref = ParcelFileRef(file);
        // If the path cannot be set or the reference cannot be stored, the reference is taken back
        // before the file is disposed, so that none is left naming a dead object. On success the
        // file is not disposed here, because the handle now carries a reference to it.
        if (file->IByPath(paths_[static_cast<size_t>(item)].c_str()) != 0 || !PutParcelFileRef(handle, ref)) {
            TakeParcelFile(ref);
            file->Dispose();
            return kParcelNoSuchKind;
        }
        return 0;
    }

private:
    std::vector<std::string> paths_;
};

// Writes a file in the test's home and gives its path in the program's form;
// a file type other than 0 is stored beside it.
std::string WriteFile(const std::string& name, const std::string& bytes, TQOSType type) {
    // The file is written and typed under its native path. Only the returned path is converted,
    // since IByPath is given the program's form.
    const std::string native = qvtest::Home() + "/" + name;
    FILE* f = std::fopen(native.c_str(), "wb");
    if (!f) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (type && QvSetTypeCreator(native, type, 0) != 0) return {};
    std::string path;
    if (!QvPathFromNative(native, path)) return {};
    return path;
}

class PictFieldParcelTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The stream below names the blob field by its class id, so the class is registered before
        // IByHandle builds the form from it.
        CPropertyRoot::RegisterClass(CBlobField::kClassID, ClassRegCBlobField);
        formfixtures::PropStream s;
        s.Class(13).Rect(2, 0, 0, 300, 400);
        s.Begin();
        // Rectangles in the stream run top, left, bottom, right, unlike the RECT passed to
        // IByHandle. The four fields do not overlap, so the centre of one lies in no other.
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
        // The cast gives null if the box is missing or is not a picture field, and the assertion
        // stops the setup before source is used.
        source = dynamic_cast<CPictField*>(form->GetBoxPtr(kSourceID));
        ASSERT_NE(source, nullptr);
        // Any bytes do as a picture here: they travel unread.
        for (int i = 0; i < 700; ++i) picture.push_back(static_cast<char>(i * 13 + 1));
        // SetBinary answers the number of bytes it took, so this checks that all 700 are in the
        // field before a test drags them.
        ASSERT_EQ(source->SetBinary(picture.data(), static_cast<int32_t>(picture.size())),
                  static_cast<int32_t>(picture.size()));
    }
    // The midpoint uses integer division: edges 150 and 250 give 200. The id must belong to a box
    // on the form, as the pointer is used unchecked.
    TQPoint Centre(int16_t id) {
        const RECT& b = form->GetBoxPtr(id)->GetBounds();
        return {(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }
    // Plays a whole drag in its order of enter, over and drop, and keeps only the drop's answer.
    // Posted commands run before returning, so whatever the drop left to them is done when a test
    // reads the field.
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
    // A null handle turns a row into a question about availability: it gives 0 for the picture,
    // but still kParcelNoSuchKind for a type the parcel does not offer.
    const Case cases[] = {
        {"the picture", 0, dtMacPICT, h, 0},
        {"only a test", 0, dtMacPICT, 0, 0},
        {"another item", 1, dtMacPICT, h, kParcelNoSuchItem},
        {"text", 0, dtText, h, kParcelNoSuchKind},
        {"blob data", 0, dtQVBlobData, 0, kParcelNoSuchKind},
    };
    for (const Case& c : cases) EXPECT_EQ(parcel.GetData(c.item, c.handle, c.type), c.result) << c.what;
    // The picture is fetched again so that the comparison does not depend on what the refused
    // requests in the table did to the handle.
    ASSERT_EQ(parcel.GetData(0, h, dtMacPICT), 0);
    uint8_t state = 0;
    // The pointer is used only while the handle is locked. The string copies the bytes before
    // TQUnLock puts the saved state back.
    const auto* bytes = static_cast<const char*>(TQLock(h, &state));
    EXPECT_EQ(std::string(bytes, TQGetHandleSize(h)), picture);
    TQUnLock(h, state);
    TQDispose(&h);

    tParcelItemInfo info{};
    ASSERT_EQ(parcel.GetItemInfo(0, &info), 0);
    const RECT& full = source->GetFullBounds();
    EXPECT_EQ(info.type, dtMacPICT);
    // RECT has no equality operator, so the edges are compared one by one, against the field's
    // full bounds and not GetBounds.
    EXPECT_TRUE(info.frame.left == full.left && info.frame.top == full.top && info.frame.right == full.right &&
                info.frame.bottom == full.bottom);
    EXPECT_EQ(parcel.GetItemInfo(1, &info), kParcelNoSuchItem);

    // A field without a picture has nothing to give.
    CPictFieldParcel empty(dynamic_cast<CPictField*>(form->GetBoxPtr(kEmptyID)));
    // The item number is valid here, so the refusal concerns the kind of data and not the item.
    EXPECT_EQ(empty.GetData(0, 0, dtMacPICT), kParcelNoSuchKind);
}

TEST_F(PictFieldParcelTest, APictureDroppedOnAPictureFieldIsItsPictureAndOnABlobFieldAPictFile) {
    CPictFieldParcel parcel(source);
    EXPECT_EQ(Drop(&parcel, Centre(kPictID)), kDragResultCopy);
    EXPECT_EQ(Value(form->GetBoxPtr(kPictID)), picture);

    // The same parcel serves a second drop, so the first must leave the source field's picture in
    // place.
    EXPECT_EQ(Drop(&parcel, Centre(kBlobID)), kDragResultCopy);
    const std::string blob = Value(form->GetBoxPtr(kBlobID));
    tBlobFile file;
    int32_t at = 0;
    ASSERT_EQ(ReadHeader(blob, &file, &at), 1);
    EXPECT_EQ(file.type, FourCC('P', 'I', 'C', 'T'));
    // The length counts the 512-byte picture-file header as well: 700 + 512 = 1212 bytes. The blob
    // header in front of it, at bytes long, is not included.
    EXPECT_EQ(file.dataLength, picture.size() + 512);
    ASSERT_EQ(blob.size(), static_cast<size_t>(at) + 512 + picture.size());
    EXPECT_EQ(blob.substr(static_cast<size_t>(at), 512), std::string(512, '\0'));
    EXPECT_EQ(blob.substr(static_cast<size_t>(at) + 512), picture);
}

// Files dropped on the fields: a picture file gives a picture field the
// picture after its 512-byte header, a file of another type leaves the field
// as it was and the drop answers none; a blob field takes any file whole, as
// blob data with the file's name and type.
TEST_F(PictFieldParcelTest, DroppedFilesSetPictureFieldsOnlyFromPictureFilesAndBlobFieldsFromAny) {
    // The header is filled with 'h' bytes, so any part of it that reached the picture field would
    // show in the comparison.
    const std::string pictFile = WriteFile("photo.pct", std::string(512, 'h') + picture, FourCC('P', 'I', 'C', 'T'));
    const std::string textFile = WriteFile("notes.txt", "plain words", FourCC('T', 'E', 'X', 'T'));
    ASSERT_FALSE(pictFile.empty());
    ASSERT_FALSE(textFile.empty());
    CBox* target = form->GetBoxPtr(kPictID);

    // The text file goes first, while the field is still empty. After the picture drop, an empty
    // value could no longer show that the refused file changed nothing.
    FileParcel text({textFile});
    EXPECT_EQ(Drop(&text, Centre(kPictID)), kDragResultNone);
    EXPECT_EQ(Value(target), "");

    FileParcel pict({pictFile});
    EXPECT_EQ(Drop(&pict, Centre(kPictID)), kDragResultCopy);
    EXPECT_EQ(Value(target), picture);

    // The parcel refused by the picture field is reused here. FileParcel opens a new CFile for
    // each request, so the earlier drop does not use it up.
    EXPECT_EQ(Drop(&text, Centre(kBlobID)), kDragResultCopy);
    const std::string blob = Value(form->GetBoxPtr(kBlobID));
    tBlobFile file;
    int32_t at = 0;
    ASSERT_EQ(ReadHeader(blob, &file, &at), 1);
    // Only the last part of the path is kept as the name, without the folder.
    EXPECT_EQ(file.name, "notes.txt");
    EXPECT_EQ(file.type, FourCC('T', 'E', 'X', 'T'));
    // The file's bytes follow the blob header directly. The 512 empty bytes belong only to a
    // dropped picture, not to a dropped file.
    EXPECT_EQ(blob.substr(static_cast<size_t>(at)), "plain words");
}

}  // namespace
