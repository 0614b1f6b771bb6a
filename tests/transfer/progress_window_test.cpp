// The transfers' progress window, headless: the forms the program ships, the
// figures an update shows, and closing or cancelling, which stops the transfer
// the window belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/windows/commands.h"
#include "platform/resources.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/transfer/xfrprogress_fixtures.h"
#include "transfer/xfrprogresswind.h"

namespace {

// Compares the shipped download and upload forms with the templates the tests describe, then
// drives real progress windows built from those forms. The fixture hands each window two callbacks
// that only count their calls, so a test can tell a request to stop the transfer from the window's
// own end. Figures go in through ShowProgress and are read back from the form's fields and the
// window title.
TEST(ProgressForms, TheProgramShipsTheDownloadAndUploadFormsTheTestsDescribe) {
    EXPECT_EQ(ShippedFormTemplate(kDownloadProgressFormID), xfrprogressfixtures::ProgressTemplate(true)) << "resources/xfrprogress.rc";
    EXPECT_EQ(ShippedFormTemplate(kUploadProgressFormID), xfrprogressfixtures::ProgressTemplate(false)) << "resources/xfrprogress.rc";
}

class ProgressWindow : public fwtest::FrameworkTest {
protected:
    // The caller owns the returned window and must end it with Dispose, unless a detached window
    // has closed itself. The callbacks capture the fixture, so the window must not outlive the
    // test.
    CXfrProgressWind* Open(int16_t form, const std::string& name, bool opens) {
        auto* w = new CXfrProgressWind([this] { ++stops; }, [this] { ++gone; });
        EXPECT_EQ(w->IXfrProgressWind(form, name, opens), 0);
        return w;
    }
    ProgramResourceChain chain_;
    int stops = 0;
    int gone = 0;
};

TEST_F(ProgressWindow, AnUpdateShowsTheFiguresAndTheTitleCarriesThePercentage) {
    CXfrProgressWind* w = Open(kDownloadProgressFormID, "Report.bin", true);
    CForm* form = w->GetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(fwtest::TitleOf(w), "Report.bin");
    EXPECT_EQ(fwtest::BoxText(form, kProgressNameField), "Report.bin");
    EXPECT_EQ(fwtest::BoxText(form, 1010), "Downloading file:");
    EXPECT_EQ(form->GetLong(kProgressOpenWhenDoneField), 1);

    // 2000000 of 5000000 is 40 percent. The test passes that figure in ready made, and it must
    // reach both the percent field and the gauge.
    w->ShowProgress(5000000, 2000000, 40, 12, "40% Report.bin");
    EXPECT_EQ(fwtest::TitleOf(w), "40% Report.bin");
    EXPECT_EQ(form->GetLong(kProgressTotalField), 5000000);
    EXPECT_EQ(form->GetLong(kProgressDoneField), 2000000);
    EXPECT_EQ(form->GetLong(kProgressPercentField), 40);
    EXPECT_EQ(form->GetLong(kProgressGaugeField), 40);
    EXPECT_EQ(form->GetLong(kProgressSecondsLeftField), 12);
    // Without a known rate the seconds left stay as they were.
    w->ShowProgress(5000000, 2500000, 50, -1, "50% Report.bin");
    EXPECT_EQ(form->GetLong(kProgressSecondsLeftField), 12);
    EXPECT_EQ(form->GetLong(kProgressGaugeField), 50);
    w->Dispose();
    // Disposing of the window runs only the second callback; it does not count as a request to
    // stop.
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(stops, 0);
}

TEST_F(ProgressWindow, TheUploadFormHasItsOwnLabels) {
    // With an empty name the title is expected to be the plain word Upload.
    CXfrProgressWind* w = Open(kUploadProgressFormID, "", false);
    EXPECT_EQ(fwtest::TitleOf(w), "Upload");
    EXPECT_EQ(fwtest::BoxText(w->GetForm(), 1010), "Uploading file:");
    EXPECT_EQ(fwtest::BoxText(w->GetForm(), 1013), "% Complete");
    EXPECT_EQ(w->GetForm()->GetLong(kProgressOpenWhenDoneField), 0);
    w->Dispose();
}

TEST_F(ProgressWindow, CancelAndCloseStopTheTransferAndADetachedWindowJustCloses) {
    for (long command : {long(kCmdDialogCancel), long(kCmdClose)}) {
        SCOPED_TRACE(command);
        // Both commands share one fixture, so the counts start again at zero on each pass.
        stops = gone = 0;
        CXfrProgressWind* w = Open(kDownloadProgressFormID, "a.bin", false);
        EXPECT_EQ(w->DoCommand(command), 1);
        // The transfer closes the window when it stops: here it did not.
        EXPECT_EQ(stops, 1);
        EXPECT_EQ(gone, 0);
        w->Dispose();
        EXPECT_EQ(gone, 1);
    }
    stops = gone = 0;
    CXfrProgressWind* w = Open(kDownloadProgressFormID, "a.bin", false);
    // After Detach neither callback may run. The command also frees the window, so w must not be
    // touched or disposed of afterwards.
    w->Detach();
    EXPECT_EQ(w->DoCommand(kCmdDialogCancel), 1);  // closes and disposes itself
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(gone, 0);
}

TEST_F(ProgressWindow, AMissingTemplateIsRefused) {
    auto* w = new CXfrProgressWind(nullptr, nullptr);
    EXPECT_NE(w->IXfrProgressWind(3999, "a.bin", false), 0);
    // A refused window still belongs to its creator, who has to dispose of it.
    w->Dispose();
}

}  // namespace
