// Calendar printing: the pages a range gives (worked out independently of the
// pane, from the calendar's own arithmetic) and the real thing printed to PDF
// from a calendar folder window, counted by pdfinfo and read back by
// pdftotext, one page per day, week or month in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "client/enclosingwind.h"
#include "folders/calendarpane.h"
#include "folders/calendarprint.h"
#include "folders/messagelist.h"
#include "folders/printlayoutform.h"
#include "framework/forms/propeditor.h"
#include "foundation/calendar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "framework/windows/wind.h"
#include "platform/printdlg.h"
#include "platform/wingdi.h"
#include "tests/folders/calendar_times.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/harness/recording_app.h"
#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

using namespace folders;
using calendartest::At;
using windowtest::gMade;

namespace {

// A range of days (kind 1) or of weeks (kind 2).
tCalendarPrintRange Dated(int kind, uint32_t first, uint32_t last) {
    tCalendarPrintRange r;
    r.kind = kind;
    (kind == 1 ? r.firstDay : r.firstWeek) = first;
    (kind == 1 ? r.lastDay : r.lastWeek) = last;
    return r;
}
tCalendarPrintRange Days(uint32_t first, uint32_t last) { return Dated(1, first, last); }
tCalendarPrintRange Weeks(uint32_t first, uint32_t last) { return Dated(2, first, last); }
tCalendarPrintRange Months(int firstMonth, int firstYear, int lastMonth, int lastYear) {
    tCalendarPrintRange r;
    r.kind = 3;
    r.firstMonth = firstMonth;
    r.firstYear = firstYear;
    r.lastMonth = lastMonth;
    r.lastYear = lastYear;
    return r;
}

TEST(CalendarPrintPlan, EachKindGivesItsPagesFromTheLayoutRange) {
    const uint32_t now = At(2026, 12, 16, 10);
    const uint32_t shown = At(2026, 7, 4, 12);
    struct Case {
        const char* what;
        int source;
        tCalendarPrintRange range;
        long view;
        uint32_t from, to;
        int32_t pages;
    } cases[] = {
        {"three days", 2, Days(At(2027, 3, 1, 9), At(2027, 3, 3, 9)), kCmdDayView, At(2027, 3, 1, 9), At(2027, 3, 3, 9), 3},
        {"one day", 2, Days(At(2027, 3, 1), At(2027, 3, 1)), kCmdDayView, At(2027, 3, 1), At(2027, 3, 1), 1},
        {"days backwards", 2, Days(At(2027, 3, 5), At(2027, 3, 3)), kCmdDayView, At(2027, 3, 5), At(2027, 3, 3), 0},
        // Monday 14 and Sunday 20 December lie in one week that starts on Monday.
        {"same week", 2, Weeks(At(2026, 12, 14), At(2026, 12, 20)), kCmdWeekView, At(2026, 12, 14), At(2026, 12, 20), 1},
        {"next week", 2, Weeks(At(2026, 12, 20), At(2026, 12, 21)), kCmdWeekView, At(2026, 12, 20), At(2026, 12, 21), 2},
        {"November to February", 2, Months(11, 2026, 2, 2027), kCmdMonthView, At(2026, 11, 1), At(2027, 2, 1), 4},
        {"December to January", 2, Months(12, 2026, 1, 2027), kCmdMonthView, At(2026, 12, 1), At(2027, 1, 1), 2},
        {"a year back", 2, Months(3, 2027, 3, 2026), kCmdMonthView, At(2027, 3, 1), At(2026, 3, 1), 0},
        {"today list", 2, tCalendarPrintRange{}, kCmdTodayView, now, now, 1},
        // Around now the day, week and month kinds print one page of now.
        {"day around now", 1, Days(At(2027, 3, 1), At(2027, 3, 9)), kCmdDayView, now, now, 1},
        {"month around now", 1, Months(1, 2026, 12, 2026), kCmdMonthView, now, now, 1},
        // What is shown, and an unknown kind, print the shown view and date.
        {"shown", 0, Months(1, 2026, 12, 2026), kCmdMonthView, shown, shown, 1},
        {"unknown kind", 2, tCalendarPrintRange{7}, kCmdMonthView, shown, shown, 1},
    };
    for (const Case& c : cases) {
        const tCalendarPrintPlan plan = PlanCalendarPrint(c.source, c.range, kMonthForm, shown, now, 2);
        EXPECT_EQ(plan.view, c.view) << c.what;
        EXPECT_EQ(plan.from, c.from) << c.what;
        EXPECT_EQ(plan.to, c.to) << c.what;
        EXPECT_EQ(plan.pages, c.pages) << c.what;
    }
}

TEST(CalendarPrintPlan, PagesStepOnByMonthWeekAndDayAndStopAtTheCalendarsEnd) {
    struct Case {
        long view;
        uint32_t from;
        bool stepped;
        uint32_t to;
    } cases[] = {
        {kCmdMonthView, At(2026, 11, 1), true, At(2026, 12, 1)},
        {kCmdMonthView, At(2026, 12, 1), true, At(2027, 1, 1)},
        {kCmdMonthView, At(2039, 12, 1), false, At(2039, 12, 1)},
        {kCmdWeekView, At(2026, 12, 14), true, At(2026, 12, 21)},
        {kCmdDayView, At(2027, 2, 28), true, At(2027, 3, 1)},
        {kCmdDayView, 0xFFFFFFFFu - 3600, false, 0xFFFFFFFFu - 3600},
        {kCmdWeekView, 0xFFFFFFFFu - 5 * 86400, false, 0xFFFFFFFFu - 5 * 86400},
        {kCmdTodayView, At(2026, 12, 16), true, At(2026, 12, 16)},
    };
    for (const Case& c : cases) {
        uint32_t t = c.from;
        EXPECT_EQ(NextPrintPageDate(c.view, &t), c.stepped) << c.view << " " << c.from;
        if (c.stepped) EXPECT_EQ(t, c.to) << c.view << " " << c.from;
    }
}

// ---- Printed to PDF ----

bool HavePoppler() {
    return std::system("command -v pdfinfo >/dev/null 2>&1 && command -v pdftotext >/dev/null 2>&1") == 0;
}

class CalendarPrint : public windowtest::FolderWindowTest {
protected:
    void SetUp() override {
        FolderWindowTest::SetUp();
        Open(2, 21, 0, 0, 0, 0x68);
        object->GotAllFieldData();
        End();
        ASSERT_NE(Main(), nullptr);
        gMade->GetDirectedWind()->SetCurrentSubView(Main());
    }
    void TearDown() override {
        if (gMade) gMade->GetDirectedWind()->SetPrintingPrefs(nullptr);
        FolderWindowTest::TearDown();
    }
    CCalendarPane* Main() const { return dynamic_cast<CCalendarPane*>(gMade->GetLowerList()); }
    void Layout(const tCalendarPrintRange& r) {
        layout.SetLong(kPrefCalendarKind, 0, r.kind);
        layout.SetLong(kPrefFirstDay, 0, static_cast<int32_t>(r.firstDay));
        layout.SetLong(kPrefLastDay, 0, static_cast<int32_t>(r.lastDay));
        layout.SetLong(kPrefFirstWeek, 0, static_cast<int32_t>(r.firstWeek));
        layout.SetLong(kPrefLastWeek, 0, static_cast<int32_t>(r.lastWeek));
        layout.SetLong(kPrefFirstMonth, 0, r.firstMonth);
        layout.SetLong(kPrefLastMonth, 0, r.lastMonth);
        layout.SetLong(kPrefFirstYear, 0, r.firstYear);
        layout.SetLong(kPrefLastYear, 0, r.lastYear);
    }
    // Prints the calendar's window as its print command does and answers the
    // PDF written.
    // The print dialog's next answer: the PDF printer writing to the file.
    static std::string AnswerWithPdf(const std::string& name) {
        const std::string pdf = qvtest::Home() + "/" + name;
        std::remove(pdf.c_str());
        CPrint::InitPrint();
        QvPrintAnswer answer;
        answer.outputFile = pdf;
        QvSetPrintAnswer(answer);
        return pdf;
    }
    std::string Print(const std::string& name, int source) {
        const std::string pdf = AnswerWithPdf(name);
        Main()->Printing().SetSource(source);
        // The window forgets its printing preferences after each job.
        gMade->GetDirectedWind()->SetPrintingPrefs(&layout);
        gMade->GetDirectedWind()->Print(1);
        QvClearPrintAnswer();
        return pdf;
    }
    static int Pages(const std::string& pdf) {
        const std::string info = qvtest::CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
        const auto at = info.find("Pages:");
        return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
    }
    static std::string PageText(const std::string& pdf, int page) {
        const std::string n = std::to_string(page);
        return qvtest::CommandOutput("pdftotext -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null");
    }
    static std::string DateText(uint32_t t, int form) {
        char d[256];
        TQDateString(t, form, d);
        return d;
    }
    // The words of a page with their boxes (points, from the page's top left).
    struct Word {
        std::string text;
        double left, top, right, bottom;
    };
    static std::vector<Word> Words(const std::string& pdf, int page) {
        const std::string n = std::to_string(page);
        const std::string out = qvtest::CommandOutput("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null");
        std::vector<Word> words;
        for (size_t at = out.find("<word "); at != std::string::npos; at = out.find("<word ", at + 1)) {
            Word w{};
            const size_t open = out.find('>', at), close = out.find("</word>", at);
            if (open == std::string::npos || close == std::string::npos) break;
            if (std::sscanf(out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &w.left, &w.top,
                            &w.right, &w.bottom) != 4)
                continue;
            w.text = out.substr(open + 1, close - open - 1);
            words.push_back(w);
        }
        return words;
    }
    // The first place where the words of `phrase` follow one another; null
    // when they do not.
    static const Word* Find(const std::vector<Word>& words, const std::string& phrase) {
        std::istringstream in(phrase);
        std::vector<std::string> parts;
        for (std::string p; in >> p;) parts.push_back(p);
        for (size_t i = 0; i + parts.size() <= words.size(); ++i) {
            size_t k = 0;
            while (k < parts.size() && words[i + k].text == parts[k]) ++k;
            if (k == parts.size()) return &words[i];
        }
        return nullptr;
    }

    CGlobalPrefs layout;
};

TEST_F(CalendarPrint, ARangeOfTheLayoutPrintsAPageForEachDayWeekAndMonthInOrder) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    struct Case {
        const char* name;
        tCalendarPrintRange range;
        std::vector<std::string> titles;  // one text found on each page, in order
    } cases[] = {
        {"days.pdf", Days(At(2027, 3, 1, 9), At(2027, 3, 3, 9)),
         {DateText(At(2027, 3, 1), 1), DateText(At(2027, 3, 2), 1), DateText(At(2027, 3, 3), 1)}},
        {"months.pdf", Months(11, 2026, 2, 2027), {"November 2026", "December 2026", "January 2027", "February 2027"}},
        {"weeks.pdf", Weeks(At(2026, 12, 14), At(2026, 12, 27)),
         {DateText(At(2026, 12, 14), 0), DateText(At(2026, 12, 21), 0)}},
        {"sameweek.pdf", Weeks(At(2026, 12, 15), At(2026, 12, 18)), {DateText(At(2026, 12, 14), 0)}},
    };
    for (const Case& c : cases) {
        Layout(c.range);
        const std::string pdf = Print(c.name, kPrintLayoutRange);
        ASSERT_EQ(Pages(pdf), static_cast<int>(c.titles.size())) << c.name;
        for (size_t p = 0; p < c.titles.size(); ++p)
            EXPECT_NE(PageText(pdf, static_cast<int>(p) + 1).find(c.titles[p]), std::string::npos)
                << c.name << " page " << p + 1 << " lacks " << c.titles[p];
    }
    // The pages were drawn by a pane of their own: the window's panes are as before.
    EXPECT_EQ(Main()->GetViewForm(), kWeekForm);
    EXPECT_EQ(Main()->IsVisible(), 1);
}

TEST_F(CalendarPrint, PrintingWhatIsShownPrintsTheShownViewOnOnePage) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    Layout(Days(At(2027, 3, 1), At(2027, 3, 9)));  // not used
    Main()->DoCommand(kCmdMonthView);
    Main()->TurnTo(At(2027, 5, 10));
    const std::string pdf = Print("shown.pdf", kPrintWhatIsShown);
    ASSERT_EQ(Pages(pdf), 1);
    EXPECT_NE(PageText(pdf, 1).find("May 2027"), std::string::npos);
    EXPECT_EQ(Main()->GetShownTime(), At(2027, 5, 10));
}

TEST_F(CalendarPrint, ThePrintCommandWithAnArgumentPrintsWhatIsShownAtOnce) {
    // Without the print dialog the job goes to the default printer, which
    // writes into the print folder.
    const std::string folder = qvtest::Home() + "/printed-at-once";
    std::filesystem::remove_all(folder);
    QvSetPrintFolder(folder.c_str());
    CPrint::InitPrint();
    Main()->Printing().SetSource(kPrintLayoutRange);
    gCmdArg = 1;
    Main()->DoCommand(folders::kCmdPrint);
    gCmdArg = 0;
    QvSetPrintFolder(nullptr);
    EXPECT_EQ(Main()->Printing().Source(), kPrintWhatIsShown);
    EXPECT_EQ(Main()->Printing().Plan().pages, 1);
    EXPECT_EQ(Main()->Printing().Plan().view, kCmdWeekView);
    std::vector<std::string> printed;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) printed.push_back(entry.path());
    ASSERT_EQ(printed.size(), 1u);
    if (HavePoppler()) EXPECT_EQ(Pages(printed[0]), 1);
}

TEST_F(CalendarPrint, ThePrintCommandOpensTheLayoutDialogWhosePrintButtonPrintsTheChosenDays) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    Main()->DoCommand(kCmdDayView);
    Main()->TurnTo(At(2027, 4, 1, 9));
    gCmdArg = 0;
    Main()->DoCommand(folders::kCmdPrint);
    ASSERT_NE(gpPrefDlg, nullptr);
    auto* form = dynamic_cast<PrintLayoutForm*>(gpPrefDlg->GetForm());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ViewToPrint(), gMade->GetDirectedWind());
    EXPECT_EQ(form->GetLong(kPrefCalendarKind), 1);
    form->SetLong(kPrefLastDay, static_cast<int32_t>(At(2027, 4, 4, 9)));

    const std::string pdf = AnswerWithPdf("dialog.pdf");
    form->DoCommand(folders::kCmdPrint);
    RunPostedCommands();
    qvharness::DrainMessages();
    QvClearPrintAnswer();
    EXPECT_EQ(gpPrefDlg, nullptr) << "the dialog closed";
    ASSERT_EQ(Pages(pdf), 4);
    for (int day = 1; day <= 4; ++day)
        EXPECT_NE(PageText(pdf, day).find(DateText(At(2027, 4, day), 1)), std::string::npos) << day;
}

}  // namespace

// The printed month shows each day's number once, in its number box: the day
// lists, which show it large behind their events on the screen, carry none.
TEST_F(CalendarPrint, APrintedMonthShowsEachDaysNumberOnce) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    Layout(Months(12, 2026, 12, 2026));
    const std::string pdf = Print("month.pdf", kPrintLayoutRange);
    ASSERT_EQ(Pages(pdf), 1);
    // The grid lies below the weekday headings (the small calendars in the
    // header above it have their own 17ths).
    const std::vector<Word> words = Words(pdf, 1);
    const Word* sunday = Find(words, "Sunday");
    ASSERT_NE(sunday, nullptr) << PageText(pdf, 1);
    int seventeens = 0;
    for (const Word& w : words) seventeens += w.text == "17" && w.top > sunday->top;
    EXPECT_EQ(seventeens, 1) << PageText(pdf, 1);
    // The window's own month keeps its numbers.
    Main()->DoCommand(kCmdMonthView);
    Main()->TurnTo(At(2026, 12, 16));
    char text[8] = {};
    ASSERT_NE(Main()->GetGroupPtr(2018), nullptr);
    Main()->GetGroupPtr(2018)->GetText(text, 7);
    EXPECT_STREQ(text, "17");
}

// A printed page is the view's printed form: no buttons, and a header band
// holding the title between two small month calendars (in the month the one
// before and the one after; elsewhere the shown month and the next).
TEST_F(CalendarPrint, APrintedPageHasItsTitleBetweenTwoSmallMonthsAndNoButtons) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils is not installed";
    // Today's list shows today's date between this month and the next.
    unsigned long now = 0;
    TQGetDateTime(&now);
    TQDateTimeRec today, next;
    TQSecondsToDate(static_cast<uint32_t>(now), &today);
    next = today;
    ASSERT_TRUE(NextMonth(&next));
    const auto month = [](const TQDateTimeRec& d) {
        char name[32] = {};
        TQGetIndString(name, 603, d.month);
        return std::string(name) + " " + std::to_string(d.year);
    };
    struct Case {
        const char* name;
        tCalendarPrintRange range;
        std::string left, title, right;
    } cases[] = {
        {"today.pdf", tCalendarPrintRange{}, month(today), DateText(static_cast<uint32_t>(now), 1), month(next)},
        {"month.pdf", Months(12, 2026, 12, 2026), "Nov 2026", "December 2026", "Jan 2027"},
        {"week.pdf", Weeks(At(2026, 12, 16), At(2026, 12, 16)), "Dec 2026", DateText(At(2026, 12, 20), 0), "Jan 2027"},
        {"day.pdf", Days(At(2027, 3, 1), At(2027, 3, 1)), "Mar 2027", DateText(At(2027, 3, 1), 1), "Apr 2027"},
    };
    for (const Case& c : cases) {
        Layout(c.range);
        const std::string pdf = Print(c.name, kPrintLayoutRange);
        ASSERT_EQ(Pages(pdf), 1) << c.name;
        const std::vector<Word> words = Words(pdf, 1);
        for (const Word& w : words)
            for (const char* button : {"<", ">", "This", "Today"}) EXPECT_NE(w.text, button) << c.name;
        const Word* left = Find(words, c.left);
        const Word* title = Find(words, c.title);
        const Word* right = Find(words, c.right);
        ASSERT_TRUE(left && title && right) << c.name << ": " << PageText(pdf, 1);
        // One band across the top of the page: the left month, the title and
        // the right month side by side, the title beside the calendars' days.
        EXPECT_LT(left->right, title->left) << c.name;
        EXPECT_LT(title->right, right->left) << c.name;
        const double middle = (title->top + title->bottom) / 2;
        for (const Word* month : {left, right}) {
            double top = month->top, bottom = month->bottom;
            for (const Word& w : words)
                if (w.top >= month->top && w.top < title->bottom + 2 * (title->bottom - title->top) &&
                    (w.right < title->left || w.left > title->right) && w.left >= month->left - 40 &&
                    w.right <= month->right + 40)
                    bottom = std::max(bottom, w.bottom);
            EXPECT_GT(middle, top) << c.name;
            EXPECT_LT(middle, bottom) << c.name;
        }
    }
}
