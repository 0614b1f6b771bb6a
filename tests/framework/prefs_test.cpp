// Preferences: the form the program ships, defaults from a preferences form,
// listeners and their ranges, values that do not change, stores that fail,
// text and binary preferences, loading a stream, the round trip through the
// preferences file and the broadcast after an edit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "framework/forms/checkbox.h"
#include "framework/forms/propeditor.h"
#include "framework/forms/tabgroup.h"
#include "framework/windows/prefs.h"
#include "platform/locations.h"
#include "platform/resources.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/prefs_fixtures.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

using prefsfixtures::TemplateModule;

namespace {

// Tests a settings object on its own, through its file and stream, and through the dialog that
// edits it. A logging listener keeps a copy of each change and each finished broadcast, and the
// tests compare that log with the values read back. Where a form is needed, a template module is
// made first, because the settings object and the dialog look the form up by its resource number.
// The fixture registers the test field class before a test body runs, so the templates can be
// built into forms.
struct tHeard {
    int16_t id, index;
    int32_t kind;
    std::string data;
};

class CLogListener : public CRegisteredPref {
public:
    using CRegisteredPref::CRegisteredPref;
    void PreferenceChanged(int16_t fieldId, int16_t index, int32_t kind, const void* data, int32_t length) override {
        // The bytes are copied with their length, so a record can be compared after the call has
        // returned, and text needs no terminator.
        heard.push_back(tHeard{fieldId, index, kind, std::string(static_cast<const char*>(data), length)});
    }
    void FinishedBroadcast(CPropertyRoot* edited) override { finished.push_back(edited); }
    std::vector<tHeard> heard;
    std::vector<CPropertyRoot*> finished;
};

// Gives the four bytes of a number in the machine's own byte order, which is how a 32-bit change
// reaches a listener; this lets numbers and text share one log field.
std::string Long(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A settings object whose id 1 is a declared rectangle: a number cannot be
// stored under it in any kind.
class CNoRoomPrefs : public CGlobalPrefs {
public:
    const tPropListItem* GetPropertyTablePtr() const override {
        // The table is static because the caller gets a pointer to it. Its second row binds id 1
        // to the rect member, and the row with the null name ends it.
        static const tPropListItem table[] = {
            {"CNoRoomPrefs", kPropCString, 0, 0, 241},
            {"Rect", kPropRect, QV_PROPERTY_OFFSET(CNoRoomPrefs, rect), 0, 1},
            {nullptr, 0, 0, 0, 0},
        };
        return table;
    }
    RECT rect{};
};

// Ties the builder to the real resource byte for byte. Tests that serve PrefsFormTemplate
// therefore speak for the form in the program, and a change to either one has to be made in both.
TEST(PrefsForm, TheProgramShipsThePreferencesFormItsTestsDescribe) {
    HMODULE program = QvProgramInstance();
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(127), "QVft");
    ASSERT_NE(found, nullptr) << "resources/prefs.rc";
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(program, found)));
    // The length comes from the resource itself, so a shipped form with bytes missing or added at
    // its end fails the comparison too.
    const std::vector<uint8_t> shipped(bytes, bytes + SizeofResource(program, found));
    EXPECT_EQ(shipped, prefsfixtures::PrefsFormTemplate());
}

class PrefsTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        prefsfixtures::RegisterTestFields();
    }
};

TEST_F(PrefsTest, DefaultsComeFromTheEditableFieldsOfThePreferencesForm) {
    // The template is served as 127 here, not as 501, because IGlobalPrefs takes its defaults from
    // the form with that number.
    TemplateModule module({{127, prefsfixtures::DefaultsTemplate()}});
    CGlobalPrefs prefs;
    ASSERT_EQ(prefs.IGlobalPrefs(), 0);
    int32_t v = 0;
    EXPECT_TRUE(prefs.GetLong(1150, 0, &v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(prefs.GetLong(1152, 0, &v));
    EXPECT_EQ(v, 32400);
    EXPECT_TRUE(prefs.GetLong(10000, 0, &v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(prefs.GetLong(50, 0, &v)) << "a field that is not editable gives no preference";
    char text[32] = {0};
    // n goes in as the size of the buffer and comes back as the number of bytes copied, so the
    // string is built from n and not from a terminator.
    int32_t n = sizeof text;
    EXPECT_TRUE(prefs.GetString(1109, 0, text, &n));
    EXPECT_EQ(std::string(text, n), "Regards");
    // Filling in defaults does not count as an edit.
    EXPECT_FALSE(prefs.IsDirty());
}

TEST_F(PrefsTest, TheShippedFormGivesEveryPreferenceItsDefault) {
    TemplateModule module({{127, prefsfixtures::PrefsFormTemplate()}});
    CGlobalPrefs prefs;
    ASSERT_EQ(prefs.IGlobalPrefs(), 0);
    EXPECT_FALSE(prefs.IsDirty());

    // Every preference id of every group, and the defaults that the program's
    // behaviour depends on.
    const int ids[] = {10101, 10000, 10004, 10002, 10102, 10001,
                       1150,  1151,  1152,  1153,  1154,  1155,
                       2000,  2001,  2002,  2400,  2401,  2402, 2403, 2404, 2405, 2406, 2407, 2180, 2181, 2182, 2102,
                       2090,  2089,  2060,  2088,  2061,  2064, 2087, 2062, 2065, 2063, 2066, 2032, 2034, 2035, 2036,
                       2098,  2057,
                       1100,  1101,  8030,  1276,
                       1107,  1106,
                       1108,  1109,
                       1102,  1103,
                       1116,  1118,  1120,  1121,
                       3300,  3301,  3308,  3306,  3307,  3510, 3500, 3511, 3501, 3400, 3401, 3403, 3408, 3409, 1277,
                       5510,  5512};
    // These values are written out by hand and checked apart from PrefsFormDefaults, so a wrong
    // default in that list does not pass just because the form agrees with it.
    const std::pair<int, int32_t> telling[] = {{10101, 0}, {10000, 1},     {10001, 1},     {10004, 0},    {1151, 1},
                                               {1152, 32400}, {1153, 28800}, {1154, 3600}, {1155, 3600},
                                               {2001, 10},   {2181, 18},    {2090, 100},   {1116, 80},    {5510, 20}};
    const std::vector<prefsfixtures::PrefDefault> defaults = prefsfixtures::PrefsFormDefaults();
    std::set<int> defined;
    for (const prefsfixtures::PrefDefault& d : defaults) defined.insert(d.id);
    // The ids above are all different, so an equal count together with each id being found makes
    // the two sets the same: a preference added to the form must be added here as well.
    EXPECT_EQ(defined.size(), std::size(ids)) << "the form defines each preference once and no other";
    for (int id : ids) EXPECT_EQ(defined.count(id), 1u) << id;

    for (const prefsfixtures::PrefDefault& d : defaults) {
        int32_t v = -12345;
        if (d.text) {
            char text[64] = {0};
            int32_t n = sizeof text;
            // For an empty text this length of 0 is the whole check. A preference held as a number
            // would answer -1 and fail.
            EXPECT_EQ(prefs.GetStringLen(d.id, 0), static_cast<int32_t>(d.initial.size())) << d.id;
            if (!d.initial.empty()) {
                EXPECT_TRUE(prefs.GetString(d.id, 0, text, &n)) << d.id;
                EXPECT_EQ(std::string(text, n), d.initial) << d.id;
            }
        } else {
            EXPECT_TRUE(prefs.GetLong(d.id, 0, &v)) << d.id;
            EXPECT_EQ(v, d.value) << d.id;
        }
    }
    for (const auto& [id, value] : telling) {
        int32_t v = -12345;
        EXPECT_TRUE(prefs.GetLong(id, 0, &v)) << id;
        EXPECT_EQ(v, value) << id;
    }
}

TEST_F(PrefsTest, WithoutThePreferencesFormThereAreNoLocalPreferences) {
    std::vector<std::string> lines;
    // The sink is a lambda without captures, which can reach a static pointer but not the local
    // vector. The old sink is put back before the vector goes out of scope.
    static std::vector<std::string>* sink = nullptr;
    sink = &lines;
    TQDebugSink old = TQSetDebugSink([](const char* t) { sink->push_back(t); });
    // Three bytes do not make a form, so the resource is found but gives no fields.
    TemplateModule module({{127, formfixtures::Bytes{0x01, 0x02, 0x03}}});
    // Any earlier local preferences go first, so that the null expected below comes from this
    // attempt and not from an object that was there before.
    TQDestroyLocalPrefs();
    EXPECT_EQ(TQCreateLocalPrefs(), 0);
    TQSetDebugSink(old);
    EXPECT_EQ(TQGetLocalPrefs(), nullptr);
    // With no settings object there is nothing to edit, so no dialog is opened.
    EXPECT_EQ(TQUserEditPrefs(127, nullptr), nullptr);
    bool said = false;
    // Other debug lines may come as well, so all are searched. The comparison is exact and
    // includes the line end.
    for (const std::string& l : lines) said |= l == "IGlobalPrefs: Could not find Prefs Form\n";
    EXPECT_TRUE(said);
}

TEST_F(PrefsTest, ListenersHearChangesInTheirRangeNewestFirstAndNothingThatDidNotChange) {
    // IGlobalPrefs is not called, so the object starts without values and the first store of 1150
    // is a change even though 1 is also its usual default.
    CGlobalPrefs prefs;
    CLogListener calendar(1100, 1199, &prefs);
    CLogListener single(&prefs);
    std::vector<std::string> order;
    // Both listeners of this type write to one shared vector; separate logs could not show which
    // of them was called first.
    struct COrder : CRegisteredPref {
        COrder(std::vector<std::string>* o, const char* n, CGlobalPrefs* p) : CRegisteredPref(0, 32767, p), out(o), name(n) {}
        void PreferenceChanged(int16_t, int16_t, int32_t, const void*, int32_t) override { out->push_back(name); }
        std::vector<std::string>* out;
        const char* name;
    };
    COrder older(&order, "older", &prefs);
    COrder newer(&order, "newer", &prefs);

    EXPECT_EQ(prefs.SetLong(1150, 0, 1), 1);
    EXPECT_EQ(prefs.SetLong(2001, 0, 12), 1);
    ASSERT_EQ(calendar.heard.size(), 1u);
    EXPECT_EQ(calendar.heard[0].id, 1150);
    EXPECT_EQ(calendar.heard[0].kind, kPropInt32);
    EXPECT_EQ(calendar.heard[0].data, Long(1));
    EXPECT_TRUE(single.heard.empty()) << "the one-argument listener hears field 0 only";
    // Two stores reach two listeners each, which makes four entries, and the listener created last
    // comes first in each pair. The calendar listener has only one entry because 2001 lies outside
    // 1100 to 1199.
    EXPECT_EQ(order, std::vector<std::string>({"newer", "older", "newer", "older"}));

    EXPECT_EQ(prefs.SetLong(0, 0, 5), 1);
    EXPECT_EQ(single.heard.size(), 1u);
    single.SetStartID(2000);
    single.SetEndID(2001);
    // 2001 is the last id of the new range and is still heard, so the end is inclusive. The value
    // goes from 12 to 13 because storing 12 again would be no change.
    EXPECT_EQ(prefs.SetLong(2001, 0, 13), 1);
    EXPECT_EQ(single.heard.size(), 2u);

    // The same value again: nobody is told and the object stays clean.
    prefs.SetDirty(0);
    order.clear();
    EXPECT_EQ(prefs.SetLong(1150, 0, 1), 1);
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(prefs.IsDirty());
    EXPECT_EQ(calendar.heard.size(), 1u);
}

TEST_F(PrefsTest, AValueThatCannotBeStoredAnswersZeroAndTellsNobody) {
    CNoRoomPrefs prefs;
    CLogListener all(0, 32767, &prefs);
    EXPECT_EQ(prefs.SetLong(1, 0, 100000), 0) << "too large for the smaller kinds";
    EXPECT_EQ(prefs.SetLong(1, 0, 5), 0) << "no kind takes it";
    EXPECT_TRUE(all.heard.empty());
    EXPECT_FALSE(prefs.IsDirty());
    // Id 2 is not in the property table, and there the same 100000 is stored and heard. The
    // refusals above therefore come from the rectangle declared under id 1 and not from the
    // number.
    EXPECT_EQ(prefs.SetLong(2, 0, 100000), 1);
    EXPECT_EQ(all.heard.size(), 1u);
}

TEST_F(PrefsTest, TextAndBinaryPreferencesKeepTheirKind) {
    CGlobalPrefs prefs;
    CLogListener all(0, 32767, &prefs);
    // An absent preference answers length 0, the same as an empty text; -1 is kept for a value of
    // another kind.
    EXPECT_EQ(prefs.GetStringLen(1109, 0), 0);
    EXPECT_EQ(prefs.SetLargeData(kPropText, 1109, 0, nullptr, 0), 1);
    EXPECT_TRUE(all.heard.empty()) << "an empty text on an absent preference changes nothing";
    // SetLargeData refuses a number kind; numbers go in through SetLong.
    EXPECT_EQ(prefs.SetLargeData(kPropInt32, 1109, 0, "x", 1), 0);

    // Index 2 is a value of its own beside index 0 of the same id, which is why 1109 can hold a
    // number at index 0 further down while this text stays.
    EXPECT_EQ(prefs.SetString(1109, 2, "Best", 4), 1);
    EXPECT_EQ(prefs.GetStringLen(1109, 2), 4);
    // Asking for the length of a text as binary gives -1, so a caller can tell a wrong kind from
    // an empty value.
    EXPECT_EQ(prefs.GetBinaryLen(1109, 2), -1);
    EXPECT_EQ(prefs.SetString(1109, 2, "Best", 4), 1);
    ASSERT_EQ(all.heard.size(), 1u) << "the same text again is no change";
    EXPECT_EQ(all.heard[0].index, 2);
    EXPECT_EQ(all.heard[0].kind, kPropText);
    EXPECT_EQ(all.heard[0].data, "Best");
    char buffer[2];
    int32_t n = sizeof buffer;
    // A short buffer is no failure: the call still answers 1, and n comes back as 2 for the two
    // bytes that fitted.
    EXPECT_EQ(prefs.GetString(1109, 2, buffer, &n), 1);
    EXPECT_EQ(std::string(buffer, n), "Be") << "at most the buffer";

    // 300 bytes are more than a single length byte could count. The second, equal store is no
    // change, so the log grows from one entry to two and not to three.
    const std::string big(300, 'b');
    EXPECT_EQ(prefs.SetBinary(3000, 0, big.data(), 300), 1);
    EXPECT_EQ(prefs.SetBinary(3000, 0, big.data(), 300), 1);
    EXPECT_EQ(all.heard.size(), 2u);

    EXPECT_EQ(prefs.SetLong(1109, 0, 3), 1);
    // Index 0 now holds a number, so the text length turns from 0 into -1.
    EXPECT_EQ(prefs.GetStringLen(1109, 0), -1);
}

TEST_F(PrefsTest, LoadingAStreamTellsListenersOfWhatChangedOnly) {
    CGlobalPrefs prefs;
    ASSERT_EQ(prefs.SetLong(1152, 0, 32400), 1);
    // The listener is made after the store above, so its log starts empty and holds only what the
    // load causes.
    CLogListener listener(1152, 1152, &prefs);
    CPropertyStream stream;
    const int16_t classId = 80;
    // The stream is built by hand in the order a load expects: the class record first, then the
    // values, then the end mark.
    stream.WriteProperty(kPropIdClass, &classId, 2, kPropInt16);
    const int32_t hours = 28800;
    stream.WriteProperty(1152, &hours, 4, kPropInt32);
    // The text is new to the object as well, but 1109 is outside the listener's range of 1152 to
    // 1152, so one entry is expected and not two.
    stream.WriteProperty(1109, "Hi", 2, kPropText);
    stream.WriteEnd();

    ASSERT_EQ(prefs.RefreshFromPropertyStream(&stream), 0);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].data, Long(28800));
    // Loaded values count as already saved, so a load alone leaves nothing to write back.
    EXPECT_FALSE(prefs.IsDirty());
    int32_t v = 0;
    EXPECT_FALSE(prefs.GetLong(250, 0, &v)) << "the class record is no preference";
    EXPECT_FALSE(prefs.GetLong(253, 0, &v)) << "nor is the version record";

    // The same stream can be loaded again as it is. Each value now equals the stored one, so the
    // log stays at one entry.
    ASSERT_EQ(prefs.RefreshFromPropertyStream(&stream), 0);
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(PrefsTest, PreferencesRoundTripThroughTheFileAsQVpfZero) {
    const std::string path = qvtest::Home() + "/prefs_roundtrip.qvd";
    // A file left by an earlier run is removed so that CreateFile starts from nothing.
    std::remove(path.c_str());
    std::string winPath;
    // IByPath takes a Windows path, so the native folder is translated first and the file name
    // added with a backslash.
    ASSERT_TRUE(QvWinFolder(qvtest::Home(), winPath));
    winPath += "\\prefs_roundtrip.qvd";
    CFile* file = NewDiskFile();
    ASSERT_EQ(file->IByPath(winPath.c_str()), 0);
    auto* rez = new CRezFmt;
    ASSERT_EQ(rez->CreateFile(&file, FourCC('Q', 'V', 'd', 'e'), FourCC('Q', 'V', 'd', 'f')), 0);
    {
        CGlobalPrefs prefs;
        prefs.SetLong(10000, 0, 0);
        // A negative number at an index other than 0 shows that both the sign and the index come
        // through the file.
        prefs.SetLong(1151, 3, -7);
        prefs.SetString(1109, 0, "Regards", 7);
        // This file is also where the destructor writes its last changes, so rez has to outlive
        // prefs; the inner scope ends prefs first.
        prefs.SetResFile(rez);
        ASSERT_EQ(prefs.SaveToResFile(rez), 0);
        EXPECT_FALSE(prefs.IsDirty());
        prefs.SetLong(1100, 0, 1);  // saved by the destructor
    }
    // The handle is detached from the file and belongs to the test, which has to unlock and
    // dispose of it. The bytes are copied while it is locked because the pointer holds only until
    // the unlock.
    TQHandle stored = rez->GetDetachedResource(kPrefsResType, kPrefsResID);
    ASSERT_NE(stored, 0);
    const auto* p = static_cast<const uint8_t*>(TQLock(stored, nullptr));
    const std::vector<uint8_t> head(p, p + 9);
    TQUnLock(stored, 0);
    TQDispose(&stored);
    // The version record, then the class record of class 80.
    EXPECT_EQ(head, std::vector<uint8_t>({4, 253, 2, 0, 2, 4, 250, 2, 0}));

    CGlobalPrefs loaded;
    // The listener is attached before the load so that it hears every value that arrives.
    CLogListener listener(0, 32767, &loaded);
    ASSERT_EQ(loaded.RefreshFromResFile(rez), 0);
    // v starts at 99 so that the 0 expected for 10000 has to come from the file.
    int32_t v = 99;
    EXPECT_TRUE(loaded.GetLong(10000, 0, &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(loaded.GetLong(1151, 3, &v));
    EXPECT_EQ(v, -7);
    EXPECT_TRUE(loaded.GetLong(1100, 0, &v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(loaded.GetStringLen(1109, 0), 7);
    // The four changes are 10000, 1151 at index 3, 1109 and 1100; the last is there only because
    // the destructor saved it.
    EXPECT_EQ(listener.heard.size(), 4u);
    EXPECT_FALSE(loaded.IsDirty());
    rez->Dispose();
}

TEST_F(PrefsTest, AnAppliedEditSavesAndEndsWithFinishedBroadcast) {
    TemplateModule module({{501, prefsfixtures::DefaultsTemplate()}});
    CGlobalPrefs prefs;
    CPropertyStream saved;
    // The object gets a stream and no resource file, so an applied edit is saved there and the
    // test can look at its length.
    prefs.SetPropertyStream(&saved);
    CLogListener listener(0, 32767, &prefs);
    CPropEditDlg* dialog = TQUserEditThesePrefs(&prefs, 501, nullptr);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(gpPrefDlg, dialog);
    EXPECT_EQ(dialog->GetObjectToEdit(), &prefs);
    // This changes only the field in the form. The settings object gets the value when the OK
    // command below is carried out, and that command also closes the dialog, so the pointer is not
    // used after it.
    dialog->GetForm()->SetLong(static_cast<int16_t>(1152), 36000);
    dialog->DoCommand(kCmdDialogOK);
    EXPECT_EQ(gpPrefDlg, nullptr) << "cleared when the window closed";
    int32_t v = 0;
    EXPECT_TRUE(prefs.GetLong(1152, 0, &v));
    EXPECT_EQ(v, 36000);
    // However many values changed, the end of the edit is told once.
    ASSERT_EQ(listener.finished.size(), 1u);
    EXPECT_GT(saved.Length(), 6u) << "saved into the stream";
    bool heard1152 = false;
    // The settings object started empty, so other fields of the form may be stored as well; the
    // log is searched and not counted.
    for (const tHeard& h : listener.heard) heard1152 |= h.id == 1152 && h.data == Long(36000);
    EXPECT_TRUE(heard1152);
}

// A preferences dialog still open when the program ends goes with the
// program (its window and all it holds); one closed before is not disposed
// again.
TEST_F(PrefsTest, AnOpenPreferencesDialogGoesWithTheProgram) {
    TemplateModule module({{501, prefsfixtures::DefaultsTemplate()}});
    CGlobalPrefs prefs;
    CPropEditDlg* closed = TQUserEditThesePrefs(&prefs, 501, nullptr);
    ASSERT_NE(closed, nullptr);
    // Cancel clears gpPrefDlg, which leaves the second dialog as the only one that the end of the
    // program has to dispose of.
    closed->DoCommand(kCmdDialogCancel);
    ASSERT_EQ(gpPrefDlg, nullptr);
    CPropEditDlg* dialog = TQUserEditThesePrefs(&prefs, 501, nullptr);
    ASSERT_NE(dialog, nullptr);
    // The window handle is taken while the dialog still exists, because the dialog cannot be asked
    // for it after gApp is gone.
    const HWND window = dialog->GetWindHnd();
    ASSERT_TRUE(IsWindow(window));
    gApp->Dispose();
    // The pointer is cleared so that nothing later reaches the disposed application object.
    gApp = nullptr;
    EXPECT_EQ(gpPrefDlg, nullptr);
    EXPECT_FALSE(IsValidView(dialog));
    EXPECT_FALSE(IsWindow(window));
}

// The preferences dialog as the program ships it: every tab of its strip
// shows its whole label (no tab is shrunk to fit), and the fields of each page
// lie inside the dialog.
TEST_F(PrefsTest, ThePreferencesTabsShowTheirWholeLabelsAndThePagesFitTheDialog) {
    TemplateModule module({{127, prefsfixtures::PrefsFormTemplate()}});
    CGlobalPrefs prefs;
    CPropEditDlg* dialog = TQUserEditThesePrefs(&prefs, 127, nullptr);
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    ASSERT_NE(form, nullptr);
    // 0x8000 does not fit a positive 16-bit number, so the cast turns it into -32768, the index
    // under which the tab group is found. The cast to the class gives null for any other box,
    // which the next check catches.
    auto* tabs = dynamic_cast<CMainTabGroup*>(form->GetBoxPtr(9000, static_cast<int16_t>(0x8000)));
    ASSERT_NE(tabs, nullptr);
    // Every group of preferences but Voice and Web, which the dialog does not
    // offer (see the next test).
    ASSERT_EQ(tabs->GetNumChildren(), 9);
    const RECT& abs = tabs->GetFullBounds();
    // Text widths depend on the font in use. Prepare and SetFont select the one the tabs are drawn
    // with before anything is measured, and UnPrepare has to follow.
    form->Prepare();
    tabs->SetFont();
    std::vector<int> natural;
    for (int32_t i = 0; i < tabs->GetNumChildren(); ++i) {
        char title[256];
        // A negative length is treated as 0 below. A label 50 wide gives an expected tab width of
        // 50 + 12 - 3 = 59.
        const int32_t length = tabs->GetTab(i)->GetText(title, sizeof title);
        // The label, the padding, less the room of a missing icon.
        natural.push_back(TQTextWidth(title, std::max<int32_t>(length, 0)) + 12 - 3);
    }
    form->UnPrepare();
    for (int32_t i = 0; i < tabs->GetNumChildren(); ++i) {
        SCOPED_TRACE(i);
        const RECT r = tabs->GetTabRect(i);
        // Equality is asked for, so a tab that is too wide fails as well as one that is shrunk.
        EXPECT_EQ(r.right - r.left, natural[static_cast<size_t>(i)]) << "the tab is shrunk";
        EXPECT_LE(r.right, abs.right);
    }
    RECT bounds{};
    form->GetDocBounds(&bounds);
    // The form is prepared a second time because the labels on the pages are measured too.
    form->Prepare();
    for (int32_t i = 0; i < tabs->GetNumChildren(); ++i) {
        CGroup* page = tabs->GetTab(i);
        const RECT& inside = page->GetFullBounds();
        for (int32_t j = 0; j < page->GetNumChildren(); ++j) {
            CBox* box = page->GetNthChild(j);
            SCOPED_TRACE(testing::Message() << "page " << i << ", box " << box->GetID());
            // These bounds are held against the width of the tab group, so they count from its
            // left edge. The full bounds used next share their coordinates with the page.
            const RECT& b = box->GetBounds();
            EXPECT_LE(b.right, abs.right - abs.left);
            // A box below the page is drawn over the dialog's buttons and is
            // left on the screen when another page is chosen.
            const RECT& at = box->GetFullBounds();
            EXPECT_GE(at.top, inside.top);
            EXPECT_LE(at.bottom, inside.bottom);
            // Labels and check boxes show their whole text.
            char text[256];
            // Check boxes are tested first and need 20 more than their text: one 80 wide must have
            // 100. Other boxes count only if they are not editable, since what stands in an
            // editable field is a value and not a label.
            const int32_t length = box->GetText(text, sizeof text);
            if (length > 0 && box->IsA(CCheckBox::kClassID))
                EXPECT_LE(TQTextWidth(text, length) + 20, at.right - at.left) << text;
            else if (length > 0 && !box->IsEditable())
                EXPECT_LE(TQTextWidth(text, length), at.right - at.left) << text;
        }
    }
    form->UnPrepare();
    // prefs is a local object, so the dialog editing it is closed before prefs goes out of scope.
    dialog->DoCommand(kCmdDialogCancel);
}

// Nothing in the program gives the Voice and Web preferences a meaning, so
// the dialog offers no tab for them, only for the groups a user can set. Their
// fields stay in the form, hidden: the preferences keep their defaults, and
// values stored earlier come through an edit of the other pages unchanged.
TEST_F(PrefsTest, TheDialogOffersNoVoiceOrWebTabAndKeepsThosePreferences) {
    TemplateModule module({{127, prefsfixtures::PrefsFormTemplate()}});
    CGlobalPrefs prefs;
    ASSERT_EQ(prefs.IGlobalPrefs(), 0);
    for (const auto& [id, value] : {std::pair<int16_t, int32_t>{3300, 0}, {5510, 20}, {5512, 0}, {1277, 0}}) {
        int32_t v = -1;
        EXPECT_TRUE(prefs.GetLong(id, 0, &v)) << id;
        EXPECT_EQ(v, value) << id;
    }
    // 35 and 1 differ from the defaults 20 and 0 checked above, so an edit that put the defaults
    // back would be noticed.
    ASSERT_TRUE(prefs.SetLong(5510, 0, 35));
    ASSERT_TRUE(prefs.SetLong(3300, 0, 1));

    CPropEditDlg* dialog = TQUserEditThesePrefs(&prefs, 127, nullptr);
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    ASSERT_NE(form, nullptr);
    auto* tabs = dynamic_cast<CMainTabGroup*>(form->GetBoxPtr(9000, static_cast<int16_t>(0x8000)));
    ASSERT_NE(tabs, nullptr);
    std::vector<std::string> offered;
    for (int32_t i = 0; i < tabs->GetNumChildren(); ++i) {
        char title[256];
        const int32_t length = tabs->GetTab(i)->GetText(title, sizeof title);
        // Only tabs shown in the strip are collected, in their order, so a hidden tab among the
        // children would be left out and a moved one would fail the comparison.
        if (tabs->GetTab(i)->IsShownInStrip()) offered.emplace_back(title, std::max<int32_t>(length, 0));
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"General", "Calendaring", "Edit", "View", "Viewing", "Mail Rules",
                                                 "Signature", "Chat", "Paging"}));
    // The fields are there, out of sight, and show the stored values.
    for (int16_t id : {3300, 3510, 1277, 5510, 5512}) {
        CBox* box = form->GetBoxPtr(id, 0);
        ASSERT_NE(box, nullptr) << id;
        // A field counts as out of sight if any group around it is hidden, so the question takes
        // in its parents and not the field alone.
        EXPECT_TRUE(box->MeOrAnyParentHidden()) << id;
    }
    // The form shows 35 and not the template's 20, so stored values have replaced the initial ones
    // even in hidden fields.
    EXPECT_EQ(form->GetLong(5510), 35);
    EXPECT_EQ(form->GetLong(3300), 1);

    // Only 1152 is edited. OK then stores the form, and the hidden fields must give back what they
    // were loaded with: 5510 stays 35, 3300 stays 1 and 5512 stays 0.
    form->SetLong(static_cast<int16_t>(1152), 36000);
    dialog->DoCommand(kCmdDialogOK);
    for (const auto& [id, value] : {std::pair<int16_t, int32_t>{1152, 36000}, {5510, 35}, {3300, 1}, {5512, 0}}) {
        int32_t v = -1;
        EXPECT_TRUE(prefs.GetLong(id, 0, &v)) << id;
        EXPECT_EQ(v, value) << id;
    }
}

TEST_F(PrefsTest, ListenersOutliveTheirSettingsObject) {
    auto* prefs = new CGlobalPrefs;
    CLogListener listener(0, 10, prefs);
    EXPECT_EQ(listener.GetPrefObj(), prefs);
    // The object goes while the listener is still attached. It has to clear the listener's
    // pointer, or the listener would be left with the address of a disposed object.
    prefs->Dispose();
    EXPECT_EQ(listener.GetPrefObj(), nullptr);
    // This object is declared after the listener and so is destroyed before it, which repeats the
    // same situation when the test ends.
    CGlobalPrefs other;
    listener.UseThisPrefObj(&other);
    // Id 3 lies within 0 to 10, the range the listener was given at the start; it stays in force
    // with the new object.
    other.SetLong(3, 0, 1);
    EXPECT_EQ(listener.heard.size(), 1u);
}

}  // namespace
