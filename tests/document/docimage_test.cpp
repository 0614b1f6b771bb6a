// Document images: the data and view-state rules, decoding through the installed
// decoder, the live-image registry, and saving as the only way out for data the
// client cannot show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/bodyobjects.h"
#include "document/docimage.h"
#include "foundation/digests.h"
#include "foundation/handles.h"
#include "tqfile/cdiskfile.h"
#include "tests/support/scripted_file_dialogs.h"

namespace {

// Decodes data whose first bytes are "GIF" (by type 23 or by a .gif name) or
// "BM" (as a DIB); anything else fails.
class FakeDecoded : public CDocDecodedImage {
public:
    // Takes ownership of h, since the destructor disposes it. Whoever builds one must give up its
    // own handle, as FakeDecoder does by zeroing *data.
    FakeDecoded(TQHandle h, int32_t type) : data(h), type(type) {}
    ~FakeDecoded() override { TQDispose(&data); }
    TQPoint GetSize() const override { return TQPoint{40, 30}; }
    // Hands out a copy, so a caller may dispose the result while the destructor still disposes the
    // original exactly once.
    TQHandle CopyData() const override { return TQCopyHandle(data); }
    int32_t GetDataType() const override { return type; }
    // A fixed value, the same for both kinds of data; the first test looks for it in the third
    // result of GetData.
    uint32_t GetMacFileType() const override { return 0x47494666; }
    void SetFileName(const char* n) override { fileName = n; }
    int View() override { return 0; }
    void Stretch(const RECT*, const RECT*, int) override {}
    TQHandle data;
    int32_t type;
    std::string fileName;
};

// Takes the length from the handle rather than stopping at a NUL, so binary data compares whole.
// The handle stays the caller's and is unlocked again before returning.
std::string ImageHandleBytes(TQHandle h) {
    const char* p = static_cast<const char*>(TQLock(h, nullptr));
    std::string s(p, TQGetHandleSize(h));
    TQUnLock(h, 0);
    return s;
}

// Follows the decoder's ownership rule: on success *data is zeroed because the picture now owns
// it; on failure the result is null and *data is left as it was, so the image can still keep the
// raw bytes or try another type.
std::unique_ptr<CDocDecodedImage> FakeDecoder(TQHandle* data, int32_t type, const char* name) {
    std::string bytes = ImageHandleBytes(*data);
    // rfind at position 0 is a prefix test. With type 0 the name decides: GIF bytes named
    // "cat.gif" decode, the same bytes named "picture" do not.
    bool gif = bytes.rfind("GIF", 0) == 0 &&
               (type == dtQVGif || (type == 0 && name && std::string(name).ends_with(".gif")));
    // Type 0 is not enough here, so "BM" data decodes only when the caller asks for dtMSWDIB
    // outright.
    bool dib = bytes.rfind("BM", 0) == 0 && type == dtMSWDIB;
    if (!gif && !dib) return nullptr;
    auto made = std::make_unique<FakeDecoded>(*data, gif ? dtQVGif : dtMSWDIB);
    *data = 0;
    return made;
}

TQHandle Data(const std::string& s) {
    TQHandle h = 0;
    TQPtrToHandle(s.data(), &h, uint32_t(s.size()));
    return h;
}

// Save dialogs shown so far (every one is answered Cancel unless a test
// scripts another answer).
size_t Offers() { return QvRecordedFileDialogs().size(); }

class DocImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The decoder is a global setting; the previous one comes back from the call and is kept
        // so that TearDown can restore it for other tests.
        savedDecoder = SetDocImageDecoder(FakeDecoder);
        // Emptied first, so that Offers() counts from zero in each test.
        QvClearRecordedFileDialogs();
        QvScriptFileDialogAnswers({"", "", "", ""});
    }
    void TearDown() override {
        SetDocImageDecoder(savedDecoder);
        QvScriptFileDialogAnswers({});
        QvClearRecordedFileDialogs();
    }
    tDocImageDecoder savedDecoder;
};

TEST_F(DocImageTest, DecodableDataBecomesReadyToViewAndKeepsItsBytes) {
    CDocImage im;
    im.SetAttachName("cat.gif", 7, 0);
    TQHandle h = Data("GIF89a...");
    // Type 0 leaves the format to the attachment name, which is why SetAttachName has to come
    // before SetData.
    ASSERT_EQ(im.SetData(&h, 0, nullptr), 0);
    EXPECT_EQ(h, 0u) << "the handle is taken over";
    EXPECT_EQ(im.GetViewState(), kViewReadyToView);
    // The stored type stays as it was passed in, while GetData below reports the type the decoder
    // found.
    EXPECT_EQ(im.GetStoredDataType(), 0);
    // Only the low 16 bits of the CRC are kept; 9 is the length of "GIF89a...".
    EXPECT_EQ(im.GetCRC(), CalcCRC("GIF89a...", 9, 0) & 0xFFFFu);

    TQHandle out = 0;
    int32_t type = -1;
    uint32_t fileType = 0;
    ASSERT_EQ(im.GetData(&out, &type, &fileType), 0);
    EXPECT_EQ(ImageHandleBytes(out), "GIF89a...");
    EXPECT_EQ(type, dtQVGif);
    EXPECT_EQ(fileType, 0x47494666u);
    // A handle that is not empty is refused and disposed.
    EXPECT_EQ(im.GetData(&out, nullptr, nullptr), -1);
    EXPECT_EQ(out, 0u);

    TQPoint size;
    im.GetSize(&size);
    EXPECT_EQ(size.x, 40);
    EXPECT_EQ(size.y, 30);
}

TEST_F(DocImageTest, DataOfNoNamedFormatIsTriedAsADib) {
    CDocImage im;
    // A name without an extension makes the fake decoder refuse type 0, so the ready state below
    // can only come from a call with dtMSWDIB.
    im.SetAttachName("picture", 7, 0);
    TQHandle h = Data("BM....");
    im.SetData(&h, 0, nullptr);
    EXPECT_EQ(im.GetViewState(), kViewReadyToView);
    TQHandle out = 0;
    int32_t type = 0;
    im.GetData(&out, &type, nullptr);
    EXPECT_EQ(type, dtMSWDIB);
    TQDispose(&out);
}

TEST_F(DocImageTest, UndecodableDataIsOfferedForSavingOnly) {
    CDocImage im;
    im.SetAttachName("run.sh", 6, 0);
    // Must precede SetData: the wish to view is remembered and acted on when the data arrives,
    // which gives the first dialog without any call to View.
    im.ViewOnCreate();
    TQHandle h = Data("#!/bin/sh\n");
    im.SetData(&h, 0, nullptr);
    EXPECT_EQ(im.GetViewState(), kViewUnviewable);
    ASSERT_EQ(Offers(), 1u) << "viewing on arrival offers the save";
    EXPECT_EQ(QvRecordedFileDialogs()[0].pick, pickSave);
    EXPECT_EQ(QvRecordedFileDialogs()[0].initialName, "run.sh");
    EXPECT_EQ(im.View(), kFileCanceled) << "the user cancelled";
    EXPECT_EQ(Offers(), 2u);
    TQHandle out = 0;
    EXPECT_EQ(im.GetData(&out, nullptr, nullptr), 0) << "the raw bytes stay available to save";
    TQDispose(&out);

    CDocImage empty;
    // With no data there is nothing to save, so View fails with -1 and the dialog count stays at
    // 2.
    EXPECT_EQ(empty.View(), -1);
    EXPECT_EQ(Offers(), 2u);
}

TEST_F(DocImageTest, TheSaveNameIsOnePathComponent) {
    CDocImage im;
    char name[64];
    EXPECT_EQ(im.SaveFileName(name, sizeof name), -1);
    // A slash in the name could lead the file into another folder and a leading dot would hide it,
    // so neither may survive into the suggested name.
    im.SetAttachName("../../.bashrc", 13, 0);
    TQHandle h = Data("echo");
    im.SetData(&h, 0, nullptr);
    ASSERT_EQ(im.SaveFileName(name, sizeof name), 0);
    EXPECT_EQ(std::string(name).find('/'), std::string::npos) << name;
    EXPECT_NE(name[0], '.') << name;
}

TEST_F(DocImageTest, ViewStateRules) {
    CDocImage im;
    EXPECT_EQ(im.GetIconID(), 7023);
    // SetViewState returns the state in force afterwards, not the one asked for, so a refused
    // change shows up as the old state.
    EXPECT_EQ(im.SetViewState(kViewDownloading), kViewDownloading);
    EXPECT_EQ(im.GetIconID(), 7025);
    EXPECT_EQ(im.SetViewState(kViewReadyToView), kViewDownloading) << "3 changes nothing";
    EXPECT_EQ(im.SetViewState(-1), kViewDownloading);

    TQHandle h = Data("GIF89a");
    im.SetAttachName("a.gif", 5, 0);
    im.SetData(&h, dtQVGif, nullptr);
    ASSERT_EQ(im.GetViewState(), kViewReadyToView);
    // A ready image does not go back to downloading, but it accepts kViewUnInitialized, which
    // drops the decoded picture.
    EXPECT_EQ(im.SetViewState(kViewDownloading), kViewReadyToView);
    EXPECT_EQ(im.SetViewState(kViewUnInitialized), kViewUnInitialized);
    EXPECT_FALSE(im.HasDecodedImage());
    TQHandle out = 0;
    ASSERT_EQ(im.GetData(&out, nullptr, nullptr), 0) << "dropping the decoded picture keeps the data";
    EXPECT_EQ(ImageHandleBytes(out), "GIF89a");
    TQDispose(&out);
}

TEST_F(DocImageTest, NamesAndMissingArguments) {
    CDocImage im;
    // Room for three characters and the terminator: "photo.gif" is cut to "pho" and the result is
    // 3, the length copied.
    char buffer[4];
    EXPECT_EQ(im.GetAttachName(buffer, sizeof buffer), -1);
    EXPECT_EQ(im.SetAttachName("photo.gif", 9, 0), 1);
    EXPECT_EQ(im.GetAttachName(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "pho");
    // A null name clears the stored one whatever length is given, so the next read fails as it did
    // at the start.
    EXPECT_EQ(im.SetAttachName(nullptr, 3, 0), 0);
    EXPECT_EQ(im.GetAttachName(buffer, sizeof buffer), -1);
    TQHandle none = 0;
    EXPECT_EQ(im.SetData(&none, 0, nullptr), -1);
    EXPECT_EQ(im.SetData(nullptr, 0, nullptr), -1);
    EXPECT_EQ(im.GetSize(nullptr), 0);
    // Returns the previous value: 0 before anything was set, then the 9 stored here.
    EXPECT_EQ(im.SetImageCRC(9), 0u);
    EXPECT_EQ(im.SetImageCRC(3), 9u);
}

TEST_F(DocImageTest, TheRegistryFindsOnlyLiveImages) {
    uint32_t id;
    {
        CDocImage im;
        id = im.GetRegistryID();
        EXPECT_NE(id, 0u);
        EXPECT_EQ(LookupDocImage(id), &im);
        CDocImage other;
        EXPECT_NE(other.GetRegistryID(), id);
    }
    // The image was destroyed at the end of the block, so a kept id finds nothing instead of a
    // dangling pointer.
    EXPECT_EQ(LookupDocImage(id), nullptr);
    EXPECT_EQ(LookupDocImage(0), nullptr);
    CDocImage later;
    EXPECT_NE(later.GetRegistryID(), id) << "ids are not reused";
}

TEST_F(DocImageTest, PicturesAskTheirImage) {
    CDocImage im;
    TQHandle h = Data("GIF89a");
    im.SetAttachName("a.gif", 5, 0);
    im.SetData(&h, dtQVGif, nullptr);
    CBodyPicture pic;
    EXPECT_EQ(pic.GetViewState(), kViewUnviewable);
    pic.SetImage(&im);
    EXPECT_EQ(pic.GetViewState(), kViewReadyToView);
    EXPECT_EQ(pic.GetCRC(), im.GetCRC());
    TQPoint box;
    // Width 40 and height 30 travel from FakeDecoded::GetSize through the image to the picture.
    pic.GetBoxSize(&box);
    EXPECT_EQ(box.x, 40);
    EXPECT_EQ(pic.GetDrawHeight(), 30);
    TQHandle out = 0;
    int32_t type = 0;
    uint32_t size = 0;
    EXPECT_EQ(pic.GetPicture(&out, &type, &size), 0);
    // The third result is the byte count here, 6 for "GIF89a", whereas CDocImage::GetData gives a
    // file type in that place.
    EXPECT_EQ(size, 6u);
    TQDispose(&out);
    pic.SetImage(nullptr);
}

}  // namespace
