// Resource fields in a form: ids and their keys, picture data from templates,
// optimal sizes, drawing with missing resources asked for once, picture copy
// and paste through the parcel clipboard, the picture window, and the icon
// chooser's list of ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "platform/resources.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/parcelclip.h"
#include "framework/forms/iconchooser.h"
#include "framework/forms/resfield.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pictpane.h"
#include "framework/graphics/purgeableimage.h"
#include "framework/windows/wind.h"
#include "platform/clipboard.h"
#include "platform/locations.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/exchange_fixture.h"
#include "tests/framework/pane_fixture.h"
#include "tests/framework/resfields_fixtures.h"
#include "tests/harness/form_harness.h"
#include "tests/support/handle_text.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

using namespace resfieldtest;
using qvtest::HandleBytes;
using qvtest::HandleOf;

namespace {

// The two resource types a field can name when it reports a missing resource; the drawing test
// compares them with what the form recorded.
constexpr TQOSType kResFieldPICT = FourCC('P', 'I', 'C', 'T');
constexpr TQOSType kCicn = FourCC('c', 'i', 'c', 'n');

// A form that records what it is asked.
class CRecordingForm : public qvharness::CHarnessForm {
public:
    // Only records the request and does not call the base class, so the number of entries is the
    // number of times fields have asked.
    void BoxIsMissingResource(CBox* box, TQOSType type, int16_t id) override {
        missing.push_back({box->GetID(), type, id});
    }
    // A null box is recorded as 0. The call then goes on to the base class, so recording does not
    // change how the form validates.
    int Validate(CBox* box) override {
        validated.push_back(box ? box->GetID() : 0);
        return CHarnessForm::Validate(box);
    }
    // The command is recorded before the base class runs it, so a command sent while another is
    // being handled comes after that one in the list.
    long DoCommand(long cmd) override {
        commands.push_back(cmd);
        return CHarnessForm::DoCommand(cmd);
    }
    // One request: the id of the asking box, then the type and id of the resource it could not
    // find.
    struct Missing {
        int16_t box;
        TQOSType type;
        int16_t id;
    };
    std::vector<Missing> missing;
    std::vector<int16_t> validated;
    std::vector<long> commands;
};

// The picture the program makes of bitmap data when it is pasted.
std::string PictOfBMP(const std::string& bmp) {
    // Both handles are disposed here, pict only after its bytes have been copied into the string,
    // so callers get plain bytes and own no handle.
    TQHandle h = HandleOf(bmp);
    TQHandle pict = NativeClipboardToMacPict(&h);
    TQDispose(&h);
    std::string s = HandleBytes(pict);
    TQDispose(&pict);
    return s;
}

// The bytes of a field's own picture, or an empty string when it has none. A negative size counts
// as 0, GetBinary is not called for an empty field, and the string is cut to the count GetBinary
// returns.
std::string FieldPicture(CBox* box) {
    std::string s(static_cast<size_t>(std::max(0, box->HowMuchBinary())), '\0');
    if (!s.empty()) s.resize(static_cast<size_t>(box->GetBinary(s.data(), static_cast<int32_t>(s.size()))));
    return s;
}

// Each test gets a form built from a template in a resource file written for it, with the
// program's own resources and a fresh parcel clipboard behind it. Tests drive the fields by direct
// calls, form commands or injected input, then check the fields, the drawn pixels and what
// CRecordingForm noted.
class ResFieldTest : public fwtest::PaneTest {
protected:
    // The order matters: the picture must exist before the resource file that embeds it is
    // written, and that file must be current before the form asks for its template. The form gets
    // the focus at the end so that injected keys reach it.
    void SetUp() override {
        PaneTest::SetUp();
        // The program's own strings (the picture window's title).
        savedAppRes = gpAppResFile;
        appRes = new CWinResFile;
        ASSERT_EQ(appRes->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = appRes;
        QvResetClipboard();
        ASSERT_EQ(DoOleInit(), 0);
        clip = new CParcelClipboard;
        gpClipboard = clip;
        // Made by the same conversion a paste uses, so a picture that goes to the clipboard as a
        // bitmap and comes back can be compared byte for byte.
        ownPicture = PictOfBMP(TwoColourBMP(12, 8));
        // A failed conversion would leave next to nothing here, and comparisons of two empty
        // pictures would then pass without testing anything.
        ASSERT_GT(ownPicture.size(), 10u);
        OpenResources(ResFieldsResources(Bytes(ownPicture.begin(), ownPicture.end())));
        win = Window("Pictures", RECT{40, 40, 440, 340});
        form = new CRecordingForm;
        RECT r{0, 0, 400, 300};
        ASSERT_EQ(form->IGetForm(1001, kWFChildPane, &r, win, win, FourCC('Q', 'V', 'f', 't'), kTemplateID, nullptr, 0),
                  0);
        win->Show();
        form->BecomeFocus();
        Drain();
        MakeMenu({kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear});
    }
    void TearDown() override {
        // The current resource file is unset before it is disposed, so no lookup can reach a freed
        // object. The program's resources go last, after the base class has taken down its
        // windows. rez can be null when OpenResources stopped early, because a failed ASSERT there
        // leaves only that helper.
        TQSetCurrentResMem(nullptr);
        if (rez) rez->Dispose();
        rez = nullptr;
        delete clip;
        gpClipboard = nullptr;
        QvResetClipboard();
        // The sink and its lines outlast a single test, so they are reset here even though only
        // some tests capture debug output.
        fwtest::DebugLines().clear();
        TQSetDebugSink(nullptr);
        PaneTest::TearDown();
        gpAppResFile = savedAppRes;
        if (appRes) appRes->Dispose();
    }
    // Writes the resources to a file in the test home, then opens it again through the Windows
    // form of that folder's path, since CFile is given a path with backslashes. The file becomes
    // the current one, where the form and its fields look things up.
    void OpenResources(const std::vector<formfixtures::tFixtureResource>& resources) {
        const std::string native = qvtest::Home() + "/resfields.rsrc";
        ASSERT_TRUE(formfixtures::WriteFixtureResourceFile(native, resources));
        std::string folder;
        ASSERT_TRUE(QvWinFolder(qvtest::Home(), folder));
        CFile* file = NewDiskFile();
        ASSERT_EQ(file->IByPath((folder + "\\resfields.rsrc").c_str()), 0);
        rez = new CRezFmt;
        ASSERT_EQ(rez->IByFile(&file, 1), 0);
        TQSetCurrentResMem(rez);
    }
    // A box that does not exist and a box of another class both give null. That is recorded as a
    // failure with the id, but the test goes on, so a caller that must not continue has to check
    // the result itself.
    template <class T>
    T* Field(int16_t id) {
        auto* box = dynamic_cast<T*>(form->GetBoxPtr(id, 0));
        EXPECT_NE(box, nullptr) << id;
        return box;
    }
    // Keys as the form gets them from the window.
    void Key(int vk) {
        // The character passed is 0, so the form sees only the virtual key. A key that matters for
        // its character, such as the space that opens the chooser, has to be injected directly.
        QvInjectKey(vk, true, 0);
        QvInjectKey(vk, false, 0);
        Drain();
    }

    // Made in SetUp and deleted in TearDown; gpClipboard points to the same object in between.
    CParcelClipboard* clip = nullptr;
    CRezFmt* rez = nullptr;
    CResFile* savedAppRes = nullptr;
    CWinResFile* appRes = nullptr;
    CWin* win = nullptr;
    CRecordingForm* form = nullptr;
    // The picture the source field's template carries; tests also put it into other fields and
    // compare results with it.
    std::string ownPicture;
};

}  // namespace

TEST_F(ResFieldTest, TemplatesMakeTheFieldsWithTheirIdsAndPictures) {
    auto* icon = Field<CIconField>(kIconFieldID);
    auto* small = Field<CSmallIconField>(kSmallIconFieldID);
    auto* source = Field<CPictField>(kSourcePictID);
    auto* target = Field<CPictField>(kTargetPictID);
    ASSERT_TRUE(icon && small && source && target);
    int32_t v = 0;
    // GetLong returns 1 when it has an id to give and 0 when the field holds its own picture. The
    // target shows that an id of 0 still counts as given.
    EXPECT_EQ(icon->GetLong(&v), 1);
    EXPECT_EQ(v, kIconID);
    EXPECT_EQ(FieldPicture(source), ownPicture);
    EXPECT_EQ(source->GetLong(&v), 0) << "a field with its own picture has no id to give";
    EXPECT_EQ(target->GetLong(&v), 1);
    EXPECT_EQ(v, 0);
    int32_t id = 0, kind = 0;
    source->GetPrimaryProperty(&id, &kind);
    // The primary property depends on what the field holds: (13, 9) for a picture of its own, (12,
    // 2) for a resource id, whether the field is a picture or an icon.
    EXPECT_EQ(std::make_pair(id, kind), std::make_pair(13, 9));
    target->GetPrimaryProperty(&id, &kind);
    EXPECT_EQ(std::make_pair(id, kind), std::make_pair(12, 2));
    icon->GetPrimaryProperty(&id, &kind);
    EXPECT_EQ(std::make_pair(id, kind), std::make_pair(12, 2));
    // IsA accepts the class's ancestors but not its siblings: an icon field is a resource field
    // and a field, but no picture field.
    EXPECT_TRUE(icon->IsA(CResField::kClassID) && icon->IsA(CField::kClassID));
    EXPECT_FALSE(icon->IsA(CPictField::kClassID));
}

TEST_F(ResFieldTest, SetLongChangesOnlyANewIdAndFreesTheOwnPicture) {
    auto* icon = Field<CIconField>(kIconFieldID);
    // Setting the id the field already has returns 0 and does not mark it as set; a different id
    // returns 1 and does.
    EXPECT_EQ(icon->SetLong(kIconID), 0);
    EXPECT_FALSE(icon->IsSet());
    // The id is held in 16 bits. Widened without its sign, -5 (0xFFFB) would come back as 65531.
    EXPECT_EQ(icon->SetLong(-5), 1);
    int32_t v = 0;
    icon->GetLong(&v);
    EXPECT_EQ(v, -5) << "the id is sign-extended";
    EXPECT_TRUE(icon->IsSet());

    auto* source = Field<CPictField>(kSourcePictID);
    // A new id replaces the field's own picture, so afterwards there is no binary data and
    // GetLong, which refused before, gives 7.
    EXPECT_EQ(source->SetLong(7), 1);
    EXPECT_EQ(source->HowMuchBinary(), 0);
    EXPECT_EQ(source->GetLong(&v), 1);
    EXPECT_EQ(v, 7);
}

TEST_F(ResFieldTest, DeleteClearsTheIdAndBackspaceClearsOnlyThePicture) {
    auto* source = Field<CPictField>(kSourcePictID);
    // The id must be set before the picture: a new id frees the picture, so the other order would
    // leave nothing for Backspace to clear.
    source->SetLong(9);
    source->SetBinary(ownPicture.data(), static_cast<int32_t>(ownPicture.size()));
    form->SelectField(source);
    Key(VK_BACK);
    EXPECT_EQ(source->HowMuchBinary(), 0) << "Backspace runs Clear";
    EXPECT_EQ(source->GetResourceID(), 9) << "Clear keeps the id";

    source->SetBinary(ownPicture.data(), static_cast<int32_t>(ownPicture.size()));
    Key(VK_DELETE);
    EXPECT_EQ(source->HowMuchBinary(), 0) << "Delete sets the id 0, which frees the picture";
    EXPECT_EQ(source->GetResourceID(), 0);

    auto* icon = Field<CIconField>(kIconFieldID);
    form->SelectField(icon);
    Key(VK_DELETE);
    EXPECT_EQ(icon->GetResourceID(), 0);

    // Not editable: the keys change nothing.
    auto* resource = Field<CPictField>(kResourcePictID);
    form->SelectField(resource);
    Key(VK_DELETE);
    EXPECT_EQ(resource->GetResourceID(), kPictID);
}

TEST_F(ResFieldTest, PictureDataFromTemplatesMustEndThePictureAndCarryItsLength) {
    TQSetDebugSink(fwtest::CaptureDebug);
    auto* target = Field<CPictField>(kTargetPictID);
    // Valid data starts with its own length, high byte first, and ends with 0xFF: 00 0A is 10, the
    // size of the first row. The second row has the wrong last byte, and the third claims 11 bytes
    // but has 10. The single 0xFF ends correctly but is too short, and is refused with the message
    // for a bad ending.
    struct Case {
        Bytes data;
        bool accepted;
        const char* message;
    } const cases[] = {
        {{0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7, 0xFF}, true, nullptr},
        {{0x00, 0x0A, 1, 2, 3, 4, 5, 6, 7, 0x00}, false, "MacPicture not 255\n"},
        {{0x00, 0x0B, 1, 2, 3, 4, 5, 6, 7, 0xFF}, false, "MacPicture length does not match\n"},
        {{0xFF}, false, "MacPicture not 255\n"},
    };
    for (const Case& c : cases) {
        // SetLong does nothing when the id is unchanged, so a plain SetLong(0) would keep the
        // picture of an earlier row. Going through 1 makes 0 a new id.
        target->SetLong(1);
        target->SetLong(0);  // frees the picture
        // Cleared after the ids are set, so that any line found later comes from SetExtraData.
        fwtest::DebugLines().clear();
        target->SetExtraData(kExtraMacPicture, c.data.data(), static_cast<int32_t>(c.data.size()));
        const std::string got = FieldPicture(target);
        if (c.accepted) {
            EXPECT_EQ(got, std::string(c.data.begin(), c.data.end()));
            EXPECT_TRUE(fwtest::DebugLines().empty());
        } else {
            EXPECT_TRUE(got.empty());
            EXPECT_TRUE(fwtest::DebugHas(c.message)) << c.message;
        }
    }
    // Other kinds are kept as extra data.
    const uint8_t other[] = {1, 2, 3};
    target->SetExtraData(85, other, 3);
    EXPECT_NE(target->GetExtraData(85), nullptr);
}

TEST_F(ResFieldTest, OptimalSizesComeFromTheIconOrPictureAndTheFrame) {
    // What a frame adds to the whole width and to the whole height, both sides together. With the
    // 3D look a framed 20 x 10 picture needs 24 x 14.
    const int frame = g3DLook ? 4 : 2;
    RECT r{5, 7, 0, 0};
    auto* icon = Field<CIconField>(kIconFieldID);
    // The last two arguments are added to the width and the height. They differ, 3 and 1, so that
    // a mix-up of the two would show.
    ASSERT_EQ(icon->GetOptimalSize(&r, 3, 1), 1);
    EXPECT_EQ(r.right - r.left, kIconSize + frame + 3);
    EXPECT_EQ(r.bottom - r.top, kIconSize + frame + 1);

    // An id of 0 has no size until SetLong has set one, even 0.
    icon->SetLong(5);
    icon->SetLong(0);
    EXPECT_EQ(icon->GetOptimalSize(&r, 0, 0), 1) << "the set flag makes id 0 count";
    EXPECT_EQ(r.right - r.left, 32 + frame) << "a missing icon has the standard size";
    // A field straight from its registration function has id 0 and was never set, so it reports no
    // size. It belongs to no form and has to be disposed here.
    auto* fresh = static_cast<CIconField*>(ClassRegCIconField());
    EXPECT_EQ(fresh->GetOptimalSize(&r, 0, 0), 0);
    fresh->Dispose();

    auto* resource = Field<CPictField>(kResourcePictID);  // framed
    ASSERT_EQ(resource->GetOptimalSize(&r, 0, 0), 1);
    EXPECT_EQ(r.right - r.left, kPictWidth + frame);
    EXPECT_EQ(r.bottom - r.top, kPictHeight + frame);
    auto* source = Field<CPictField>(kSourcePictID);  // unframed, own picture 12 x 8
    ASSERT_EQ(source->GetOptimalSize(&r, 0, 0), 1);
    EXPECT_EQ(std::make_pair(r.right - r.left, r.bottom - r.top), std::make_pair(LONG(12), LONG(8)));
    // A missing picture gives no size at all, unlike a missing icon, which falls back to 32 x 32.
    EXPECT_EQ(Field<CPictField>(kMissingPictFieldID)->GetOptimalSize(&r, 0, 0), 0);
}

TEST_F(ResFieldTest, FieldsDrawTheirResourcesAndAskOnceForMissingOnes) {
    form->Update();
    // The resource picture: red on the left, blue on the right, inside the
    // frame that lies around the content.
    auto* resource = Field<CPictField>(kResourcePictID);
    const RECT c = resource->GetContentsRect();
    EXPECT_EQ(resource->GetFullBounds().left, c.left - 2) << "the frame lies outside the content";
    EXPECT_EQ(Pixel(form, c.left + 2 + 1, c.top + 2 + 1), 0xCC0000u);
    // With a width of 20 this is column 18 of the picture, one short of its right edge, so it also
    // shows that the picture is not scaled.
    EXPECT_EQ(Pixel(form, c.left + 2 + kPictWidth - 2, c.top + 2 + 1), 0x0000CCu);
    // The own picture of the source field keeps its size (12 x 8).
    auto* source = Field<CPictField>(kSourcePictID);
    const RECT s = source->GetContentsRect();
    EXPECT_EQ(Pixel(form, s.left + 1, s.top + 1), 0xFF0000u);
    EXPECT_EQ(Pixel(form, s.left + 10, s.top + 7), 0x0000FFu);
    EXPECT_NE(Pixel(form, s.left + 13, s.top + 1), 0x0000FFu) << "nothing is drawn past the picture";
    // The icon: green where opaque, the corner left as the field's background.
    auto* icon = Field<CIconField>(kIconFieldID);
    const RECT i = icon->GetContentsRect();
    // The icon is centred in the content, so its corner is found from the space left over, half on
    // each side.
    const int x0 = i.left + ((i.right - i.left) - kIconSize) / 2, y0 = i.top + ((i.bottom - i.top) - kIconSize) / 2;
    EXPECT_EQ(Pixel(form, x0 + 5, y0 + 5), 0x00A000u);
    EXPECT_NE(Pixel(form, x0, y0), 0x00A000u);
    // The small icon on teal.
    auto* small = Field<CSmallIconField>(kSmallIconFieldID);
    const RECT b = small->GetFullBounds();
    EXPECT_EQ(Pixel(form, b.left, b.top), 0x00A0A0u);
    EXPECT_EQ(Pixel(form, b.left + 5, b.top + 5), 0x00A000u);

    // Only the missing picture was asked for, once, however often it is drawn.
    ASSERT_EQ(form->missing.size(), 1u);
    EXPECT_EQ(form->missing[0].box, kMissingPictFieldID);
    EXPECT_EQ(form->missing[0].type, kResFieldPICT);
    EXPECT_EQ(form->missing[0].id, kMissingPictureID);
    // Invalidating forces a real redraw; without it the second Update might draw nothing and the
    // count would prove nothing.
    form->Inval();
    form->Update();
    EXPECT_EQ(form->missing.size(), 1u);
    // A new id is asked for again.
    auto* missing = Field<CPictField>(kMissingPictFieldID);
    // The field remembers that it has asked, but only for its current id: setting 132 makes it ask
    // once more.
    missing->SetLong(132);
    form->Update();
    ASSERT_EQ(form->missing.size(), 2u);
    EXPECT_EQ(form->missing[1].id, 132);
    auto* iconMissing = Field<CIconField>(kIconFieldID);
    iconMissing->SetLong(999);
    form->Update();
    ASSERT_EQ(form->missing.size(), 3u);
    EXPECT_EQ(form->missing[2].type, kCicn);
}

TEST_F(ResFieldTest, CopyingAPictureFieldAndPastingIntoAnotherGivesTheSamePicture) {
    auto* source = Field<CPictField>(kSourcePictID);
    auto* target = Field<CPictField>(kTargetPictID);
    form->SelectField(source);
    // Sent to the form, which passes it to the selected field, as a menu command would be.
    EXPECT_EQ(form->DoCommand(kFieldCmdCopy), 1);
    EXPECT_EQ(FieldPicture(source), ownPicture) << "Copy leaves the field as it was";
    EXPECT_TRUE(clip->FormatAvailable(dtMSWDIB)) << "the picture is offered as a bitmap";

    form->SelectField(target);
    // Drops what selecting and copying recorded, so that the completion command found below can
    // only come from the paste.
    form->commands.clear();
    EXPECT_EQ(form->DoCommand(kFieldCmdPaste), 1);
    EXPECT_EQ(FieldPicture(target), ownPicture);
    // The list is searched because the form records the paste command itself first.
    EXPECT_NE(std::find(form->commands.begin(), form->commands.end(), 251), form->commands.end())
        << "the pane completes the field";

    // Cut copies and clears; the id stays.
    target->SetLong(0);
    target->SetBinary(ownPicture.data(), static_cast<int32_t>(ownPicture.size()));
    // The earlier copy left a bitmap on the clipboard; without the reset, the last check would
    // pass even if Cut copied nothing.
    QvResetClipboard();
    EXPECT_EQ(form->DoCommand(kFieldCmdCut), 1);
    EXPECT_EQ(target->HowMuchBinary(), 0);
    EXPECT_TRUE(clip->FormatAvailable(dtMSWDIB));
}

TEST_F(ResFieldTest, CopyOfAResourcePictureLeavesTheFieldWithoutData) {
    auto* resource = Field<CPictField>(kResourcePictID);
    form->SelectField(resource);
    EXPECT_EQ(form->DoCommand(kFieldCmdCopy), 1);
    // Copy takes the picture from the resource for the clipboard only; the field does not end up
    // with a picture of its own.
    EXPECT_EQ(resource->HowMuchBinary(), 0);
    CParcel* parcel = clip->GetParcel(dtMSWDIB);
    ASSERT_NE(parcel, nullptr);
    // GetData fills a handle the caller supplies, so it starts at size 0. The parcel and the
    // handle are both released by the test.
    TQHandle bmp = TQNewHandle(0);
    ASSERT_EQ(parcel->GetData(0, bmp, dtMSWDIB), 0);
    parcel->Dispose();
    // The bitmap is the resource picture: 20 x 10, red then blue.
    GenerateOrStripPlatformNativeImageHeader(bmp, dtMSWDIB, 1);
    CDIBitmap read;
    ASSERT_EQ(TQGraphicsConvert(bmp, kTQGraphicsBMP, &read), 0);
    TQDispose(&bmp);
    ASSERT_EQ(std::make_pair(read.GetWidth(), read.GetHeight()), std::make_pair(kPictWidth, kPictHeight));
    EXPECT_EQ(PixelRGB(read, 1, 1), 0xCC0000u);
    EXPECT_EQ(PixelRGB(read, kPictWidth - 1, kPictHeight - 1), 0x0000CCu);

    // Paste and Clear are for editable fields only.
    EXPECT_EQ(resource->DoCommand(kFieldCmdPaste), 0);
    EXPECT_EQ(resource->DoCommand(kFieldCmdClear), 0);
}

TEST_F(ResFieldTest, APasteOfNothingLeavesNoPictureAndClearWithoutOneDoesNothing) {
    auto* source = Field<CPictField>(kSourcePictID);
    form->SelectField(source);
    QvResetClipboard();
    // The field still has its template picture here, so this shows that a paste from an empty
    // clipboard removes it and still counts as handled.
    EXPECT_EQ(source->DoCommand(kFieldCmdPaste), 1);
    EXPECT_EQ(source->HowMuchBinary(), 0);
    form->commands.clear();
    // The command goes straight to the field, so the form's list would hold only what the field
    // itself sends on.
    EXPECT_EQ(source->DoCommand(kFieldCmdClear), 1);
    EXPECT_TRUE(form->commands.empty()) << "nothing to clear: the field is not completed";
}

TEST_F(ResFieldTest, IconFieldsSwallowPasteAndClearTheirIdThroughTheForm) {
    auto* icon = Field<CIconField>(kIconFieldID);
    form->SelectField(icon);
    // All four start disabled, so a command enabled afterwards was enabled by UpdateMenus.
    for (long c : {kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear}) gMenuBar->DisableCmd(c);
    icon->UpdateMenus();
    EXPECT_TRUE(gMenuBar->IsEnabled(kFieldCmdClear));
    EXPECT_FALSE(gMenuBar->IsEnabled(kFieldCmdCopy) || gMenuBar->IsEnabled(kFieldCmdPaste));
    // Paste is reported as handled yet changes nothing, while Copy returns 0 and is left to
    // others.
    EXPECT_EQ(icon->DoCommand(kFieldCmdPaste), 1);
    EXPECT_EQ(icon->GetResourceID(), kIconID);
    EXPECT_EQ(icon->DoCommand(kFieldCmdCopy), 0);
    form->validated.clear();
    EXPECT_EQ(icon->DoCommand(kFieldCmdClear), 1);
    EXPECT_EQ(icon->GetResourceID(), 0);
    // Clear is completed through the form: exactly one validation, for this field, and the form
    // becomes dirty.
    EXPECT_EQ(form->validated, std::vector<int16_t>{kIconFieldID});
    EXPECT_TRUE(form->IsDirty());
    // The id is now 0, so UpdateMenus must leave Clear disabled; it was still enabled from the
    // first call.
    gMenuBar->DisableCmd(kFieldCmdClear);
    icon->UpdateMenus();
    EXPECT_FALSE(gMenuBar->IsEnabled(kFieldCmdClear));
}

TEST_F(ResFieldTest, DoubleClicksOpenOnePictureWindowUntilThePictureChanges) {
    auto* source = Field<CPictField>(kSourcePictID);
    EXPECT_EQ(source->DblClick(TQPoint{0, 0}), 1);
    CWind* first = source->GetPictureWindow();
    ASSERT_NE(first, nullptr);
    Drain();
    unsigned char title[256] = {0};
    first->GetTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Picture");
    CPictPane* pane = nullptr;
    // Walks the window's direct children and stops at the first one with this id that really is a
    // CPictPane.
    for (CView* v = first->GetFirstSubView(); v && !pane; v = v->GetNextSibling())
        if (v->GetID() == 32002) pane = dynamic_cast<CPictPane*>(v);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(HandleBytes(pane->GetPicHdl()), ownPicture) << "the window shows a copy";
    // Equal bytes in different handles: the window keeps its picture when the field's own is
    // replaced or freed.
    EXPECT_NE(pane->GetPicHdl(), source->GetPicture());

    EXPECT_EQ(source->DblClick(TQPoint{0, 0}), 1);
    EXPECT_EQ(source->GetPictureWindow(), first) << "the second double click raises the same window";

    // A paste forgets the window: the next double click opens a new one.
    form->SelectField(source);
    source->DoCommand(kFieldCmdCopy);
    source->DoCommand(kFieldCmdPaste);
    // Even a paste of the identical picture makes the field forget the window, though the window
    // itself stays open.
    EXPECT_EQ(source->GetPictureWindow(), nullptr);
    source->DblClick(TQPoint{0, 0});
    ASSERT_NE(source->GetPictureWindow(), nullptr);
    EXPECT_NE(source->GetPictureWindow(), first);
    roots.push_back(first);
    roots.push_back(source->GetPictureWindow());

    // Without its own picture the field opens nothing.
    auto* target = Field<CPictField>(kTargetPictID);
    EXPECT_EQ(target->DblClick(TQPoint{0, 0}), 1);
    EXPECT_EQ(target->GetPictureWindow(), nullptr);
}

TEST(IconChooser, TheFilterListsTheProgramsIconRanges) {
    struct Case {
        int16_t id;
        // listed is the answer without Control, withControl the answer with it. Neighbouring rows
        // test the edges of ranges, such as 240 and 241, 2011 and 2012, or 7999 and 8000. With
        // Control every row is accepted except 12345, even 0 and -5.
        bool listed, withControl;
    } const cases[] = {
        {1, true, true},       {2, true, true},          {3, false, true},     {7, false, true},
        {8, true, true},       {240, true, true},        {241, false, true},   {1054, true, true},
        {1974, true, true},    {2000, true, true},       {2011, true, true},   {2012, false, true},
        {2024, true, true},    {3857, true, true},       {6999, false, true},  {7000, true, true},
        {7500, true, true},    {7999, true, true},       {8000, false, true},  {8786, true, true},
        {9136, true, true},    {10515, true, true},      {12727, true, true},  {12889, true, true},
        {12999, false, true},  {13000, true, true},      {13999, true, true},  {14000, false, true},
        {17044, true, true},   {18479, true, true},      {20439, true, true},  {21999, false, true},
        {22000, true, true},   {32767, true, true},      {12345, false, false}, {0, false, true},
        {-5, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IconIDInList(c.id, false), c.listed) << c.id;
        EXPECT_EQ(IconIDInList(c.id, true), c.withControl) << c.id << " with Control";
    }
}

namespace {

// The icons of a chooser's list that the test's resources hold rather than
// the program's own.
std::vector<int16_t> FixtureIcons(const std::vector<int16_t>& ids) {
    std::vector<int16_t> fixture;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(fixture), [](int16_t id) {
        return !FindResourceA(QvProgramInstance(), MAKEINTRESOURCEA(id), "cicn");
    });
    return fixture;
}

}  // namespace

TEST_F(ResFieldTest, TheChooserListsEachIconOnceInOrder) {
    // The key state is global and decides what the chooser collects, so it is saved here and put
    // back at the end for later tests.
    const int control = gEvent.control;
    gEvent.control = 0;
    // The fixture's icons, among those the program ships in the same ranges.
    EXPECT_EQ(FixtureIcons(CollectChooserIconIDs()), (std::vector<int16_t>{1, kIconID, 7500, 8786}));
    gEvent.control = 1;
    // With Control the program's own icons (its marks, the edit toolbar's
    // buttons) are listed too.
    const std::vector<int16_t> all = CollectChooserIconIDs();
    // Looks for a neighbouring pair whose first id is greater than or equal to the second. Finding
    // none proves strict order, so a repeated 7500, 7500 would fail as well as a step down.
    EXPECT_TRUE(std::adjacent_find(all.begin(), all.end(), std::greater_equal<int16_t>()) == all.end())
        << "ascending, each once";
    // 6999 appears only now, because it lies just below the range that starts at 7000.
    EXPECT_EQ(FixtureIcons(all), (std::vector<int16_t>{1, kIconID, 6999, 7500, 8786}));
    gEvent.control = control;
}

TEST_F(ResFieldTest, ASpaceOpensTheChooserAndTheChosenIconBecomesTheFieldsId) {
    auto* icon = Field<CIconField>(kIconFieldID);
    form->SelectField(icon);
    Drain();
    EXPECT_EQ(form->GetEditor(), nullptr) << "focus by program opens no chooser";
    Key('A');
    EXPECT_EQ(form->GetEditor(), nullptr) << "only a space opens the chooser";
    // The press carries the character ' ', which Key would not send.
    QvInjectKey(VK_SPACE, true, ' ');
    QvInjectKey(VK_SPACE, false, ' ');
    Drain();
    auto* list = dynamic_cast<CIconList*>(form->GetEditor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetID(), 32001);
    const std::vector<int16_t> listed = CollectChooserIconIDs();
    ASSERT_EQ(list->GetCount(), static_cast<int>(listed.size()));
    std::vector<int16_t> rows;
    for (int i = 0; i < list->GetCount(); ++i)
        rows.push_back(static_cast<int16_t>(reinterpret_cast<uintptr_t>(list->GetItemData(i))));
    EXPECT_EQ(rows, listed);
    ASSERT_EQ(FixtureIcons(rows), (std::vector<int16_t>{1, kIconID, 7500, 8786}));
    int32_t selected = 0;
    ASSERT_EQ(list->GetData(reinterpret_cast<unsigned char*>(&selected), 4), 4);
    EXPECT_EQ(selected, kIconID) << "the field's icon is selected";
    // Cells of 40 x 40: each icon centred from (4, 4) of its cell; the
    // selected one darkened in a double frame.
    // The program's own icons may come between the fixture's: the cells are
    // found by where the list put each icon.
    list->Update();
    // The top of an icon's cell in the list: row index times 40, so row 2 starts at 80.
    const auto cellOf = [&](int16_t id) {
        return static_cast<int>(std::find(rows.begin(), rows.end(), id) - rows.begin()) * 40;
    };
    const int first = cellOf(1), chosen = cellOf(kIconID);
    // 22 is 4 for the margin plus 18, a point well inside the 32-pixel icon.
    EXPECT_EQ(Pixel(list, 22, first + 22), 0x00A000u) << "icon 1";
    // Darkening takes the green from 0xA0 (160) to 0x78 (120), three quarters of it.
    EXPECT_EQ(Pixel(list, 22, chosen + 22), 0x007800u) << "icon 128, selected";
    // The next three points go diagonally inwards from the cell's corner: two black, then white.
    EXPECT_EQ(Pixel(list, 0, chosen), 0x000000u);
    EXPECT_EQ(Pixel(list, 1, chosen + 1), 0x000000u);
    EXPECT_EQ(Pixel(list, 2, chosen + 2), 0xFFFFFFu);
    // Negative ids select their icon too; an unknown length selects icon 0.
    int16_t negative = -7500;
    // The length tells SetData how to read the value, here 2 bytes for a 16-bit id. The sign is
    // dropped, so -7500 selects the row of 7500.
    list->SetData(reinterpret_cast<unsigned char*>(&negative), 2);
    ASSERT_EQ(list->GetData(reinterpret_cast<unsigned char*>(&selected), 4), 4);
    EXPECT_EQ(selected, 7500);

    list->SelectIndex(static_cast<int>(std::find(rows.begin(), rows.end(), 8786) - rows.begin()), 1);
    // Validating hands the selected id to the field and closes the chooser; the queue is drained
    // before either is checked.
    list->DoValidate();
    Drain();
    EXPECT_EQ(icon->GetResourceID(), 8786);
    EXPECT_EQ(form->GetEditor(), nullptr);
}

TEST_F(ResFieldTest, AClickOnTheEditableIconFieldOpensTheChooser) {
    auto* icon = Field<CIconField>(kIconFieldID);
    const RECT c = icon->GetContentsRect();
    POINT p{(c.left + c.right) / 2, (c.top + c.bottom) / 2};
    // Injected mouse positions are screen coordinates, while the field's rectangle is in the
    // form's client coordinates.
    ClientToScreen(form->GetWindHnd(), &p);
    QvInjectMouse(p.x, p.y, 0);
    QvInjectMouse(p.x, p.y, QV_MOUSE_LEFT);
    // The chooser follows the held button until it is released.
    QvInputScriptBegin(1);
    QvInputScriptMouse(100, p.x, p.y, 0);
    Drain();
    QvInputScriptEnd();
    // The click does two things: it gives the field the focus and opens the chooser as the form's
    // editor.
    EXPECT_EQ(form->GetFocus(), icon);
    auto* list = dynamic_cast<CIconList*>(form->GetEditor());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), static_cast<int>(CollectChooserIconIDs().size()));
}
