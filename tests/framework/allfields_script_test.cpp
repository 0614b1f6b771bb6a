// The all-fields form played through qvharness form-run with the committed
// script: Ctrl+Tab changes the tab, the duplication button adds group 1, the
// radio group answers 2 then 3 and the three-state check box cycles 1, 2, 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/allfields_fixtures.h"
#include "tests/framework/harness_run.h"
#include "tests/support/test_home.h"

using namespace allfieldsfixtures;

namespace {

// The dumps of the run, each the list of its lines: a dump opens with the
// line of the form's root group.
std::vector<std::vector<std::string>> Dumps(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> dumps;
    for (const std::string& l : lines) {
        if (l.rfind("13 id 0 ", 0) == 0) dumps.emplace_back();
        if (!dumps.empty()) dumps.back().push_back(l);
    }
    return dumps;
}

// The line of a dump holding `what`, or "".
std::string LineOf(const std::vector<std::string>& lines, const std::string& what) {
    for (const std::string& l : lines)
        if (l.find(what) != std::string::npos) return l;
    return "";
}

// The value the dump shows for the box with the id, "" when it shows none.
std::string ValueOf(const std::vector<std::string>& lines, int id) {
    const std::string l = LineOf(lines, " id " + std::to_string(id) + " ");
    const size_t at = l.find(" value ");
    return at == std::string::npos ? "" : l.substr(at + 7, l.find(' ', at + 7) - at - 7);
}

}  // namespace

TEST(AllFieldsScript, EveryKindAnswersTheScript) {
    const std::string fixture = qvtest::Home() + "/allfields.rsrc";
    ASSERT_TRUE(WriteAllFieldsFixtureFile(fixture));
    const std::string script = qvtest::SourceDir() + "/tests/harness/scripts/allfields.script";
    const std::vector<std::string> lines = fwtest::RunHarnessVerb(
        "form-run", "'" + fixture + "' QVft " + std::to_string(kAllFieldsFormID) + " --script '" + script + "' --dump",
        "allfields");
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    const std::vector<std::vector<std::string>> dumps = Dumps(lines);
    ASSERT_EQ(dumps.size(), 6u) << all;

    // Before any click the list held group 0 only; the duplication button's
    // command 111 added group 1 with the template's two fields.
    int groups = 0, fieldsA = 0;
    for (const std::string& l : dumps[0]) {
        groups += l.find("95 id 0 bounds") != std::string::npos;
        fieldsA += l.find("17 id " + std::to_string(kAllDupFieldA) + " ") != std::string::npos;
    }
    EXPECT_EQ(groups, 2) << all;
    EXPECT_EQ(fieldsA, 2) << all;
    EXPECT_NE(LineOf(dumps[0], "95 id 0 bounds 0,22,190,44"), "") << all;

    // The three-state check box cycles 1, 2, back to 0; the radio group
    // answers nothing until its second button, then 2, then 3.
    std::vector<std::string> checks, radios;
    for (int d = 0; d < 5; ++d) {
        checks.push_back(ValueOf(dumps[d], kAllThreeStateBox));
        radios.push_back(ValueOf(dumps[d], kAllRadioGroup));
    }
    EXPECT_EQ(checks, (std::vector<std::string>{"1", "2", "0", "0", "0"})) << all;
    EXPECT_EQ(radios, (std::vector<std::string>{"", "", "", "2", "3"})) << all;
    EXPECT_NE(LineOf(dumps[4], "68 id " + std::to_string(kAllRadioFirst + 2)).find(" focus"), std::string::npos) << all;

    // Before Ctrl+Tab the first tab shows; after it the tab group answers
    // tab 1, the first page is hidden, the second shows and its field has
    // the focus.
    EXPECT_EQ(ValueOf(dumps[4], kTabs), "0") << all;
    EXPECT_NE(LineOf(dumps[4], "text \"Second\"").find(" hidden"), std::string::npos) << all;
    const std::vector<std::string>& last = dumps[5];
    EXPECT_EQ(ValueOf(last, kTabs), "1") << all;
    EXPECT_NE(LineOf(last, "text \"First\"").find(" hidden"), std::string::npos) << all;
    EXPECT_EQ(LineOf(last, "text \"Second\"").find(" hidden"), std::string::npos) << all;
    EXPECT_NE(LineOf(last, "17 id " + std::to_string(kAllTabField1) + " ").find(" focus"), std::string::npos) << all;
    EXPECT_NE(LineOf(lines, "action 3 box " + std::to_string(kAllTabField1)), "") << all;

    // Every field kind of the template loaded and kept its place.
    const int kinds[][2] = {{17, kString}, {91, kChoice},      {61, kCombo},      {21, kNumeric},
                            {30, kPeriod}, {22, kGauge},       {58, kColour},     {59, kDate},
                            {35, kAllOKButton}, {96, kDupButton}, {94, kDupList},    {37, kFixedList},
                            {27, kAllThreeStateBox}, {67, kAllRadioGroup}, {38, kAllIconString}, {69, kAllMarquee},
                            {63, kTabs},   {82, kExpander},    {32, kIconField},  {34, kPictureField},
                            {23, kLine},   {24, kRectangle},   {25, kRoundRect},  {26, kOval}};
    for (const auto& k : kinds)
        EXPECT_NE(LineOf(last, std::to_string(k[0]) + " id " + std::to_string(k[1]) + " "), "")
            << "class " << k[0] << " id " << k[1] << "\n" << all;
}
