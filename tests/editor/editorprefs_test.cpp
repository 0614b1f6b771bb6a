// The editing pane's preferences: the styles and document defaults it reads
// when made, the changes it follows while open, what it writes back, and the
// preferences form's defaults for the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "framework/windows/prefs.h"
#include "tests/editor/host_fixture.h"
#include "tests/foundation/program_chain.h"

namespace edtest {
namespace {

// An absent font and a font without a name both come back as an empty string, so a missing font
// fails a comparison instead of being dereferenced. The length comes from the name itself, with no
// need for a terminator.
std::string FontName(const CFontDef* font) {
    return font && font->name ? std::string(font->name->data(), font->name->size()) : std::string();
}

// Only the first tabCount entries of the array belong to the style. Whatever lies behind them is
// left out of the comparison.
std::vector<int16_t> Tabs(const CStyle& style) {
    return std::vector<int16_t>(style.tabs.begin(), style.tabs.begin() + style.tabCount);
}

// A failed ASSERT here leaves only this helper: the calling test records the failure and runs on
// with the preference unset.
void SetPrefText(CGlobalPrefs* prefs, int16_t id, const std::string& text) {
    ASSERT_EQ(prefs->SetString(id, 0, text.data(), int32_t(text.size())), 1) << id;
}

// A preference group that keeps what it was given when the pane is done with it.
struct SavedGroups {
    // One inner list is added for each SaveAndDispose call, so the outer size also tells how often
    // a group was saved.
    std::vector<std::vector<std::pair<int16_t, int32_t>>> numbers;
};

// The values are read back just before the group disposes of itself, and go into a record owned by
// the host, which a test can still read once the group is gone.
class KeepingGroup : public CPrefsGroup {
public:
    KeepingGroup(SavedGroups* out, std::vector<int16_t> ids) : out(out), ids(std::move(ids)) {}
    void SaveAndDispose() override {
        std::vector<std::pair<int16_t, int32_t>> got;
        for (int16_t id : ids) {
            int32_t v = 0;
            // An id that GetLong does not find is left out, so the list holds just the values the
            // group has, in the order of the ids.
            if (GetLong(id, 0, &v)) got.emplace_back(id, v);
        }
        out->numbers.push_back(got);
        Dispose();
    }
    SavedGroups* out;
    std::vector<int16_t> ids;
};

class GroupHost : public HookHost {
public:
    // The group takes its own copy of `watched` when it is made, so a test has to fill the list
    // before the pane asks for a group.
    CPrefsGroup* CreatePrefObj() override { return new KeepingGroup(&saved, watched); }
    SavedGroups saved;
    std::vector<int16_t> watched;
};

class EditorPrefsTest : public EditorTest {
protected:
    void TearDown() override {
        if (pane) pane->SetPrefs(nullptr);
        EditorTest::TearDown();
    }
    // A shown pane reading `given`.
    CDocEditPane* MakePrefsPane(CGlobalPrefs* given) {
        // The pane is made first and handed its preferences afterwards, so tests using this helper
        // go through SetPrefs, while the others pass the preferences to the constructor.
        MakePane();
        pane->SetPrefs(given);
        return pane;
    }
};

TEST_F(EditorPrefsTest, WithoutPreferencesThePaneUsesItsFallbacks) {
    // The null pointer is passed on purpose: with no argument at all the constructor takes the
    // local preferences, as a later test shows.
    CDocEditPane bare(nullptr);
    const CTextStyle& text = bare.GetDefaultStyle();
    EXPECT_EQ(FontName(text.font), "Arial");
    EXPECT_EQ(FontName(&bare.DefaultFont()), "Arial");
    EXPECT_EQ(text.size, 10);
    EXPECT_EQ(text.foreColour, 0u);
    EXPECT_EQ(text.face, 0);
    EXPECT_EQ(text.backColour, kWhiteColourLong);
    // The first entry of a tab list is the interval of the default tabs and the stops follow it,
    // so a single 36 means an interval and no stops.
    EXPECT_EQ(Tabs(text), std::vector<int16_t>{36});
    EXPECT_EQ(text.lineSpacing, 100);
    EXPECT_EQ(bare.GetScale(), 100);
    // Quoted text is on a gray background, which overrides the text's own.
    EXPECT_EQ(bare.QuoteStyle().backColour, 0xD0D0CD00u);
    EXPECT_EQ(bare.QuoteModes().para, 0x20u);
    EXPECT_EQ(bare.QuoteModes().text, 0u);
    // Links keep the text's look: nothing of theirs overrides it.
    EXPECT_EQ(bare.LinkStyle().foreColour, 0u);
    EXPECT_EQ(bare.LinkStyle().backColour, kWhiteColourLong);
    EXPECT_EQ(bare.LinkModes().text, 0u);
    EXPECT_EQ(bare.LinkModes().para, 0u);
    RECT margins{};
    bare.GetDocProps().GetMargins(&margins);
    EXPECT_EQ(margins.left, 10);
    EXPECT_EQ(margins.top, 0);
    EXPECT_EQ(margins.right, 10);
    EXPECT_EQ(margins.bottom, 0);
}

TEST_F(EditorPrefsTest, TheDefaultStyleAndDocumentDefaultsComeFromThePreferences) {
    CGlobalPrefs prefs;
    SetPrefText(&prefs, 2000, "Courier New");
    prefs.SetLong(2001, 0, 14);
    prefs.SetLong(2002, 0, int32_t(0x112233FF));  // the low byte means nothing
    prefs.SetLong(2005, 0, 1);
    prefs.SetLong(2120, 0, 1);
    prefs.SetLong(2123, 0, 20);
    prefs.SetLong(2124, 0, 30);
    prefs.SetLong(2125, 0, -10);
    // Two bytes for each number, high byte first: 0x0030 is 48, 0x0048 is 72 and 0x0100 is 256.
    // Read in the other order the last pair would give 1, so a mistake in byte order shows.
    const uint8_t tabs[] = {0x00, 0x30, 0x00, 0x48, 0x01, 0x00};
    prefs.SetBinary(2126, 0, tabs, sizeof tabs);
    prefs.SetLong(2127, 0, 150);
    prefs.SetLong(2128, 0, 6);
    prefs.SetLong(2090, 0, 150);
    prefs.SetLong(2098, 0, 1);
    prefs.SetLong(2103, 0, 5);
    prefs.SetLong(2104, 0, 40);
    prefs.SetLong(2105, 0, 7);
    prefs.SetLong(2106, 0, 50);
    prefs.SetLong(2102, 0, 1);

    CDocEditPane made(&prefs);
    const CTextStyle& text = made.GetDefaultStyle();
    EXPECT_EQ(FontName(&made.DefaultFont()), "Courier New");
    EXPECT_EQ(FontName(text.font), "Courier New");
    EXPECT_EQ(text.size, 14);
    // 0x112233FF went in; the low byte is cleared and the three colour bytes stay where they were.
    EXPECT_EQ(text.foreColour, 0x11223300u);
    EXPECT_EQ(text.face, 2) << "italic only";
    EXPECT_EQ(text.alignment, 1);
    EXPECT_EQ(text.leftIndent, 20);
    EXPECT_EQ(text.rightIndent, 30);
    EXPECT_EQ(text.firstIndent, -10);
    EXPECT_EQ(Tabs(text), (std::vector<int16_t>{48, 72, 256}));
    EXPECT_EQ(text.lineSpacing, 150);
    EXPECT_EQ(text.paraSpacing, 6);
    EXPECT_EQ(made.GetScale(), 150);
    EXPECT_EQ(made.ImagesEnabled(), 1);
    EXPECT_EQ(made.GetViewMode(), kViewNormal) << "the view mode comes only with a host";
    RECT margins{};
    made.GetDocProps().GetMargins(&margins);
    // The preferences run top, left, bottom, right from 2103 to 2106, which is not the order of a
    // RECT. Four different values make a swapped pair visible.
    EXPECT_EQ(margins.left, 40);
    EXPECT_EQ(margins.top, 5);
    EXPECT_EQ(margins.right, 50);
    EXPECT_EQ(margins.bottom, 7);
    made.SetPrefs(nullptr);
}

// Which attributes of the quoted-text and link styles override the text, by
// the preferences that are on.
TEST_F(EditorPrefsTest, TheOverridingAttributesFollowTheApplyFlags) {
    // In `text` 0x01 stands for the font, 0x02 for the size and 0x20 for the faces; in `para` 0x10
    // is the colour and 0x20 the background. The row with everything on therefore expects 0x01 +
    // 0x02 + 0x20 = 0x23 and 0x10 + 0x20 = 0x30.
    struct Case {
        const char* what;
        std::vector<std::pair<int16_t, int32_t>> set;
        bool quote;
        uint32_t text, para;
    };
    // The quote rows that expect no background turn 2063 off explicitly, because quoted text is on
    // gray when nothing says otherwise. The link rows start from nothing set and need no such
    // entry.
    const Case cases[] = {
        {"quote: nothing", {{2063, 0}}, true, 0, 0},
        {"quote: gray background", {{2063, 1}}, true, 0, 0x20},
        {"quote: font", {{2063, 0}, {2089, 1}}, true, 0x01, 0},
        {"quote: size", {{2063, 0}, {2088, 1}}, true, 0x02, 0},
        {"quote: colour", {{2063, 0}, {2087, 1}}, true, 0, 0x10},
        {"quote: underline", {{2063, 0}, {2066, 1}}, true, 0x20, 0},
        {"quote: all", {{2063, 1}, {2089, 1}, {2088, 1}, {2087, 1}, {2064, 1}}, true, 0x23, 0x30},
        {"link: nothing", {}, false, 0, 0},
        {"link: background", {{2056, 1}}, false, 0, 0x20},
        {"link: colour", {{2057, 1}}, false, 0, 0x10},
        {"link: size", {{2058, 1}}, false, 0x02, 0},
        {"link: font", {{2059, 1}}, false, 0x01, 0},
        {"link: bold", {{2034, 1}}, false, 0x20, 0},
    };
    for (const Case& c : cases) {
        // Each row gets new preferences and a new pane, so no flag of an earlier row can add to
        // the modes of a later one.
        CGlobalPrefs prefs;
        for (const auto& [id, v] : c.set) prefs.SetLong(id, 0, v);
        CDocEditPane made(&prefs);
        const tStyleModeSet& modes = c.quote ? made.QuoteModes() : made.LinkModes();
        EXPECT_EQ(modes.text, c.text) << c.what;
        EXPECT_EQ(modes.para, c.para) << c.what;
        EXPECT_EQ(modes.attr, 0u) << c.what;
        made.SetPrefs(nullptr);
    }
}

// The sizes, colours and faces below reach the styles although their apply flags (2088, 2087, 2058
// and the like) are unset; those flags show in the mode sets instead. The font is different: its
// name is taken only with 2089 on for quotes or 2059 on for links.
TEST_F(EditorPrefsTest, TheQuotedAndLinkStylesTakeTheirFontsOnlyWhenAsked) {
    CGlobalPrefs prefs;
    SetPrefText(&prefs, 2060, "Courier New");
    prefs.SetLong(2061, 0, 12);
    prefs.SetLong(2062, 0, int32_t(0x80000000));
    // With the top bit set the stored number is negative. The colour must still come back as the
    // same 32 bits.
    prefs.SetLong(2065, 0, 1);
    SetPrefText(&prefs, 2030, "Times New Roman");
    prefs.SetLong(2031, 0, 9);
    prefs.SetLong(2032, 0, int32_t(0x0000FF00));
    prefs.SetLong(2033, 0, int32_t(0xFFFF0000));
    prefs.SetLong(2036, 0, 1);
    prefs.SetLong(2059, 0, 1);
    CDocEditPane made(&prefs);
    EXPECT_EQ(FontName(made.QuoteStyle().font), "Arial") << "without 2089 the quote keeps the default font";
    EXPECT_EQ(made.QuoteStyle().size, 12);
    EXPECT_EQ(made.QuoteStyle().foreColour, 0x80000000u);
    EXPECT_EQ(made.QuoteStyle().face, 2);
    EXPECT_EQ(FontName(made.LinkStyle().font), "Times New Roman");
    EXPECT_EQ(made.LinkStyle().size, 9);
    EXPECT_EQ(made.LinkStyle().foreColour, 0x0000FF00u);
    EXPECT_EQ(made.LinkStyle().backColour, 0xFFFF0000u);
    EXPECT_EQ(made.LinkStyle().face, 4);
    made.SetPrefs(nullptr);
}

TEST_F(EditorPrefsTest, AnOpenPaneFollowsChangesOfItsPreferences) {
    CGlobalPrefs prefs;
    MakePrefsPane(&prefs);
    Build({{"some text"}});

    // Nothing is called between a change and its check, here and below: setting the preference
    // must itself bring the open pane up to date.
    SetPrefText(&prefs, 2000, "Courier New");
    EXPECT_EQ(FontName(pane->GetDefaultStyle().font), "Courier New");
    EXPECT_EQ(FontName(&pane->DefaultFont()), "Courier New");
    prefs.SetLong(2001, 0, 18);
    EXPECT_EQ(pane->GetDefaultStyle().size, 18);
    prefs.SetLong(2006, 0, 1);
    EXPECT_EQ(pane->GetDefaultStyle().face, 4);
    prefs.SetLong(2006, 0, 0);
    EXPECT_EQ(pane->GetDefaultStyle().face, 0);
    const uint8_t tabs[] = {0x00, 0x18, 0x00, 0x64};
    prefs.SetBinary(2126, 0, tabs, sizeof tabs);
    // 0x0018 is 24 and 0x0064 is 100. The new list replaces the old one as a whole.
    EXPECT_EQ(Tabs(pane->GetDefaultStyle()), (std::vector<int16_t>{24, 100}));

    // Quoted text: the live gray, and the font that comes and goes with 2089.
    prefs.SetLong(2063, 0, 0);
    EXPECT_EQ(pane->QuoteStyle().backColour, pane->GetDefaultStyle().backColour);
    EXPECT_EQ(pane->QuoteModes().para & 0x20, 0u);
    prefs.SetLong(2063, 0, 1);
    // This gray differs from the 0xD0D0CD00 a pane without preferences starts with, so the two
    // expected values must not be made one.
    EXPECT_EQ(pane->QuoteStyle().backColour, 0xC0C0C000u);
    EXPECT_EQ(pane->QuoteModes().para & 0x20, 0x20u);
    // The name is stored while 2089 is still off. Turning the flag on must then pick up the name
    // that is already there.
    SetPrefText(&prefs, 2060, "Times New Roman");
    prefs.SetLong(2089, 0, 1);
    EXPECT_EQ(FontName(pane->QuoteStyle().font), "Times New Roman");
    EXPECT_EQ(pane->QuoteModes().text & 0x01, 0x01u);
    prefs.SetLong(2089, 0, 0);
    // The default font is Courier New by now, set at the start of this test, so the quote must
    // fall back to the current default and not to Arial.
    EXPECT_EQ(FontName(pane->QuoteStyle().font), "Courier New") << "back to the default font";
    EXPECT_EQ(pane->QuoteModes().text & 0x01, 0u);
    prefs.SetLong(2064, 0, 1);
    EXPECT_EQ(pane->QuoteModes().text & 0x20, 0x20u);
    prefs.SetLong(2064, 0, 0);
    EXPECT_EQ(pane->QuoteModes().text & 0x20, 0u) << "no face left, no faces mode";

    // Links.
    prefs.SetLong(2032, 0, int32_t(0x0000FF00));
    EXPECT_EQ(pane->LinkStyle().foreColour, 0x0000FF00u);
    prefs.SetLong(2057, 0, 1);
    EXPECT_EQ(pane->LinkModes().para & 0x10, 0x10u);
    prefs.SetLong(2057, 0, 0);
    EXPECT_EQ(pane->LinkModes().para & 0x10, 0u);

    // The zoom lays the text out at the new scale.
    prefs.SetLong(2090, 0, 200);
    EXPECT_EQ(pane->GetScale(), 200);

    // Spelling options.
    prefs.SetLong(2401, 0, 0);
    EXPECT_EQ(pane->SpellOptions().ignoreNumbers, 0);
    prefs.SetLong(2401, 0, 1);
    EXPECT_EQ(pane->SpellOptions().ignoreNumbers, 1);

    // Not followed while open: the presentation group, and other sub-fields.
    prefs.SetLong(2181, 0, 30);
    prefs.SetLong(2001, 1, 40);
    EXPECT_EQ(pane->GetDefaultStyle().size, 18);
}

TEST_F(EditorPrefsTest, APaneWithoutPreferencesIgnoresTheLocalOnes) {
    CGlobalPrefs local;
    // pLocalPrefs is shared by the whole process, so the old pointer is kept and put back for the
    // tests that run later.
    CGlobalPrefs* saved = pLocalPrefs;
    pLocalPrefs = &local;
    {
        // Both panes live in this inner block, so they are gone before pLocalPrefs is put back and
        // `local` ends.
        CDocEditPane bare(nullptr);
        local.SetLong(2001, 0, 30);
        EXPECT_EQ(bare.GetDefaultStyle().size, 10);
        CDocEditPane following;  // the local preferences by default
        EXPECT_EQ(following.GetDefaultStyle().size, 30);
        local.SetLong(2001, 0, 12);
        EXPECT_EQ(following.GetDefaultStyle().size, 12);
        EXPECT_EQ(bare.GetDefaultStyle().size, 10);
    }
    pLocalPrefs = saved;
}

TEST_F(EditorPrefsTest, ShowingImagesLoadsTheDocumentsImagesAndHidingThemOnlyStopsLoading) {
    CGlobalPrefs prefs;
    prefs.SetLong(2098, 0, 0);
    MakePrefsPane(&prefs);
    HookHost host;
    pane->SetHost(&host);
    ASSERT_EQ(pane->ImagesEnabled(), 0);
    const std::pair<const char*, int32_t> images[] = {
        {"a.dat", kViewUnInitialized}, {"b.dat", kViewUnviewable}, {"c.dat", kViewUnInitialized}};
    std::string lastName;
    for (const auto& [file, state] : images) {
        CDocImage* image = pane->AddNewDocImage(nullptr, 0, file, int32_t(std::strlen(file)), 0, 0, 0, 0, 0, 0);
        ASSERT_NE(image, nullptr);
        image->SetViewState(state);
        // After the loop this is the attachment name of the last image, which is not unviewable,
        // so naming it later can lead to a request.
        lastName = image->AttachName().value_or("");
    }
    // Drops whatever was requested while the images were added, so that the count below comes from
    // the preference alone.
    host.requested.clear();
    prefs.SetLong(2098, 0, 1);
    EXPECT_EQ(pane->ImagesEnabled(), 1);
    EXPECT_EQ(host.requested.size(), 2u) << "the images that are not unviewable";
    prefs.SetLong(2098, 0, 0);
    EXPECT_EQ(pane->ImagesEnabled(), 0);
    EXPECT_EQ(host.requested.size(), 2u);
    // The name is passed with its length in the first byte and the characters after it, so it can
    // hold at most 255 of them.
    unsigned char name[256] = {uint8_t(lastName.size())};
    std::memcpy(name + 1, lastName.data(), lastName.size());
    pane->NewEmbeddedAttachment(0, name);
    EXPECT_EQ(host.requested.size(), 2u) << "no further loading while images are off";
    prefs.SetLong(2098, 0, 1);
    // Turning images on again makes requests of its own. Clearing the list after the change, not
    // before it, leaves only the request for the attachment to be counted.
    host.requested.clear();
    pane->NewEmbeddedAttachment(0, name);
    EXPECT_EQ(host.requested.size(), 1u);
    // The host is a local of this test and the pane outlives it, so the pane has to let go of it
    // here.
    pane->SetHost(nullptr);
}

TEST_F(EditorPrefsTest, SavingTheTextStyleInPageViewKeepsTheNormalTextPreferences) {
    CGlobalPrefs prefs;
    prefs.SetLong(2001, 0, 11);
    prefs.SetLong(2181, 0, 24);
    MakePrefsPane(&prefs);
    pane->SetViewMode(kViewPage);
    EXPECT_EQ(pane->GetDefaultStyle().size, 24) << "page view shows the presentation text";
    // Bold and underline without italic: the three face preferences should then read 1, 0 and 1.
    pane->GetDefaultStyle().SetFace(1 | 4, 0xFFFF);
    pane->GetDefaultStyle().SetSize(28);
    pane->SaveDefaultTextStyle();
    int32_t v = -1;
    EXPECT_TRUE(prefs.GetLong(2184, 0, &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(prefs.GetLong(2185, 0, &v));
    // A face that is off is written as 0, not left out, so an older 1 could not survive a save.
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(prefs.GetLong(2186, 0, &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(prefs.GetLong(2181, 0, &v));
    EXPECT_EQ(v, 28);
    // No font name was ever set here, so the five bytes are the name of the pane's fallback font,
    // written out with the rest of the style.
    EXPECT_EQ(prefs.GetStringLen(2180, 0), 5) << "Arial";
    EXPECT_FALSE(prefs.GetLong(2004, 0, &v)) << "the normal faces are not written";
    EXPECT_TRUE(prefs.GetLong(2001, 0, &v));
    EXPECT_EQ(v, 11);

    pane->SetViewMode(kViewNormal);
    EXPECT_EQ(pane->GetDefaultStyle().face, 0) << "no face of the other group stays behind";
    EXPECT_EQ(pane->GetDefaultStyle().size, 11);
    // Coming back to page view has to read the saved group again: size 28 and face 5 (1 + 4),
    // after normal view showed 11 and 0.
    pane->SetViewMode(kViewPage);
    EXPECT_EQ(pane->GetDefaultStyle().face, 1 | 4);
    EXPECT_EQ(pane->GetDefaultStyle().size, 28);
}

TEST_F(EditorPrefsTest, TheParagraphStyleIsSavedWithItsTabListBigEndian) {
    CGlobalPrefs prefs;
    MakePrefsPane(&prefs);
    GroupHost host;
    // Filled before the host is given to the pane, since a group copies the list when it is made.
    host.watched = {2120, 2123, 2127};
    pane->SetHost(&host);
    CTextStyle& text = pane->GetDefaultStyle();
    // A negative alignment checks that the sign survives the way into a 32-bit preference and
    // back.
    text.alignment = -1;
    text.SetLeftIndent(12);
    text.SetLineSpacingPercent(200);
    const int16_t tabs[] = {36, 72, 300};  // the interval and two stops
    text.CopyTabList(tabs, 3);
    pane->SaveDefaultParagraphStyle();

    // Two stops and the interval make three numbers of two bytes each.
    ASSERT_EQ(prefs.GetBinaryLen(2126, 0), 6) << "2 (n + 1) bytes for n stops";
    uint8_t bytes[6] = {};
    int32_t n = sizeof bytes;
    ASSERT_TRUE(prefs.GetBinary(2126, 0, bytes, &n));
    // 36 is 0x0024, 72 is 0x0048 and 300 is 0x012C. The last needs both of its bytes, so it also
    // proves the order within a pair.
    const uint8_t expected[] = {0x00, 0x24, 0x00, 0x48, 0x01, 0x2C};
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof expected));
    int32_t v = 0;
    EXPECT_TRUE(prefs.GetLong(2120, 0, &v));
    EXPECT_EQ(v, -1);
    ASSERT_EQ(host.saved.numbers.size(), 1u) << "the host's group is written and saved once";
    EXPECT_EQ(host.saved.numbers[0], (std::vector<std::pair<int16_t, int32_t>>{{2120, -1}, {2123, 12}, {2127, 200}}));

    // A new pane reads back what was saved.
    pane->SetHost(nullptr);
    CDocEditPane again(&prefs);
    EXPECT_EQ(Tabs(again.GetDefaultStyle()), (std::vector<int16_t>{36, 72, 300}));
    EXPECT_EQ(again.GetDefaultStyle().alignment, -1);
    again.SetPrefs(nullptr);
}

// The preferences form gives the editor's preferences the defaults the pane
// expects of them.
TEST_F(EditorPrefsTest, ThePreferencesFormHoldsTheEditorsDefaults) {
    // The chain is set up before IGlobalPrefs runs, so that the program's resources can be found
    // when the form is read.
    ProgramResourceChain program;
    CGlobalPrefs prefs;
    ASSERT_EQ(prefs.IGlobalPrefs(), 0);
    const std::pair<int16_t, int32_t> numbers[] = {
        {2001, 10}, {2002, 0}, {2181, 18}, {2182, 0}, {2032, 0x0000FF00}, {2034, 0}, {2035, 0}, {2036, 1},
        {2057, 1},  {2061, 10}, {2062, 0}, {2063, 1}, {2064, 0},          {2065, 0}, {2066, 0}, {2087, 0},
        {2088, 0},  {2089, 0}, {2090, 100}, {2098, 1}, {2102, 0},        {2400, 1}, {2401, 1}, {2402, 1},
        {2403, 0},  {2404, 1}, {2405, 1}, {2406, 0}, {2407, 0},
    };
    for (const auto& [id, value] : numbers) {
        // The start value is none of the expected ones, so a call that reports success without
        // storing anything fails the comparison.
        int32_t v = -12345;
        EXPECT_TRUE(prefs.GetLong(id, 0, &v)) << id;
        EXPECT_EQ(v, value) << id;
    }
    // The fonts hold no name: the pane's fallback applies.
    for (int16_t id : {2000, 2060, 2180}) EXPECT_EQ(prefs.GetStringLen(id, 0), 0) << id;
    // Preferences the form does not hold.
    for (int16_t id : {2004, 2030, 2033, 2056, 2100, 2101, 2103, 2120, 2126}) {
        int32_t v = 0;
        // False means that the form has no such preference, which is not the same as holding 0:
        // 2034 above is held with the value 0, while 2004 is not held at all.
        EXPECT_FALSE(prefs.GetLong(id, 0, &v)) << id;
    }

    CDocEditPane made(&prefs);
    EXPECT_EQ(FontName(made.GetDefaultStyle().font), "Arial");
    EXPECT_EQ(made.LinkStyle().foreColour, 0x0000FF00u);
    // This follows from 2036 being 1 in the form, as the colour mode below follows from 2057 and
    // the gray of quoted text from 2063.
    EXPECT_EQ(made.LinkModes().text, 0x20u) << "links underlined";
    EXPECT_EQ(made.LinkModes().para, 0x10u) << "in their own colour";
    EXPECT_EQ(made.QuoteModes().para, 0x20u) << "quoted text on gray";
    EXPECT_EQ(made.ImagesEnabled(), 1);
    EXPECT_EQ(made.SpellOptions().ignoreUpperCase, 1);
    EXPECT_EQ(made.SpellOptions().checkOnSend, 0);
    made.SetPrefs(nullptr);
}

}  // namespace
}  // namespace edtest
