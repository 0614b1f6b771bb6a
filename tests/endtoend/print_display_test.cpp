// The real program on the X display printing a calendar through its print
// layout dialog: the week range's dates are typed into the dialog's date fields
// (one is dragged, one picked in the calendar pop-up), a range that ends
// before it starts brings the "Printing Calendar" message and prints nothing,
// and a good range prints a page for each week into a PDF of the print folder;
// with Day or Month chosen instead, a page for each day or month of the range
// (the months picked by a click or from the keyboard).
// And an address book's selected entries printed as labels, ten to a sheet.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <climits>
#include <ctime>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/pdf_files.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// Today plus some days, local time, in the form `format` (strftime).
std::string Day(int plus, const char* format) {
    std::time_t t = std::time(nullptr) + plus * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char out[32];
    std::strftime(out, sizeof out, format, &tm);
    return out;
}

// A calendar on the desktop with a meeting today and one two weeks on.
std::string PrintWorld() {
    return "server version=6200\nuser name=demo password=Secret\n"
           "row type=2 sub=21 name=\"Team Calendar\"\n"
           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000\n"
           "folder name=\"Team Calendar\" rows=0 flags=0x68 rect=60,40,560,900\n"
           "event calendar=\"Team Calendar\" title=Planning start=" +
           Day(0, "%Y%m%d") + "1000 minutes=60 own=1\n"
                              "event calendar=\"Team Calendar\" title=Retrospective start=" +
           Day(14, "%Y%m%d") + "1000 minutes=60 own=1\n";
}

// Points of the print layout dialog, from its top left corner: the week
// range's From and To date fields (on their date part) and the Print button.
constexpr int kFromX = 80, kFromY = 110;
constexpr int kPrintToX = 80, kPrintToY = 130;
constexpr int kToButtonX = 181;
// In the calendar pop-up below the To field: its next month and OK buttons.
constexpr int kNextMonthX = 191, kNextMonthY = 148;
constexpr int kCalendarOKX = 145, kCalendarOKY = 295;
constexpr int kPrintX = 359, kPrintY = 237;

class DisplayPrint : public ::testing::Test {
protected:
    // On the display opened: starts the program, opens the calendar and its
    // print layout dialog (Ctrl+P in the week, or in the month the pane's
    // pop-up menu turns it to). Empty, else what went wrong.
    std::string OpenDialog(bool fromMonth = false) {
        std::string why = shown.Start(PrintWorld());
        if (!why.empty()) return why;
        Geometry calendar;
        why = shown.OpenFirstRow("[1] folder obj=51 \"Team Calendar\" opened with 2 row(s)", "Team Calendar",
                                 &calendar);
        if (!why.empty()) return why;
        // The week takes the focus; Month is the pop-up menu's thirteenth item
        // from its end (New Message follows it).
        const Geometry view = FolderViewArea(calendar);
        const std::string inPane = "mousemove " + Pt(view.x + view.w - 120, view.y + view.h - 45);
        if (fromMonth && std::system(("xdotool " + inPane + " click 1 sleep 0.5 click 3 sleep 0.8 key Up Up Up Up Up "
                                      "Up Up Up Up Up Up Up Up Return sleep 1.5")
                                         .c_str()) != 0)
            return "xdotool failed";
        if (std::system(("xdotool " + inPane + " click 1 sleep 0.5 key ctrl+p").c_str()) != 0)
            return "xdotool failed";
        const std::string window = FindWindow("Print Layout");
        if (window.empty()) return "no print layout dialog";
        Settle(window);
        dialog = GeometryOf(window);
        folder = shown.home.Path() + "/print";
        return {};
    }
    // Clicks the text of a date field of the dialog (which selects it), types
    // a date over it and leaves the field by Tab (Return would press the
    // default button, Print).
    void TypeDate(int x, int y, const std::string& text) {
        Xdo("mousemove " + Pt(dialog.x + x, dialog.y + y) + " click 1");
        SettleUnderPointer();
        Xdo("type --delay 40 '" + text + "'");
        Xdo("key Tab");
        SettleUnderPointer();
    }
    // The layout dialog's Print, then the print dialog's Return.
    void Print() {
        Xdo("mousemove " + Pt(dialog.x + kPrintX, dialog.y + kPrintY) + " click 1");
        AnswerPrintDialog();
    }
    // The print dialog, when it comes within `ms`: Return prints to what it
    // offers first, "PDF file" (the print server names no default printer).
    // False when it did not come.
    bool AnswerPrintDialog(int ms = 10000) {
        std::string d;
        if (!WaitUntil([&] {
                std::istringstream list(
                    qvtest::CommandOutput("xdotool search --onlyvisible --name '^Print$' 2>/dev/null"));
                return static_cast<bool>(std::getline(list, d));
            }, ms))
            return false;
        Xdo("windowfocus --sync " + d);
        Settle(d);
        // Not waited for: the job's progress window that follows is titled
        // alike.
        Xdo("key Return");
        return true;
    }
    // The PDFs of the print folder once the first is complete (the job has
    // ended: quitting in the middle of one is not what these tests are about).
    // A job of several pages takes well over 20 s on a loaded machine with the
    // sanitizers; the wait ends as soon as the file is whole.
    std::vector<std::string> PrintedPdfs() {
        if (!WaitUntil([&] { return !Pdfs(folder).empty() && PdfPages(Pdfs(folder)[0]) > 0; }, 120000)) return {};
        Pause(1000);
        return Pdfs(folder);
    }
    // On the display opened: starts the program on `world` and opens the
    // address book of its first desktop row, which has `rows` rows. Empty,
    // else what went wrong.
    std::string OpenBook(const std::string& world, int rows) {
        std::string why = shown.Start(world);
        if (!why.empty()) return why;
        why = shown.OpenFirstRow("[1] folder obj=51 \"Contacts\" opened with " + std::to_string(rows) + " row(s)",
                                 "Contacts", &book);
        folder = shown.home.Path() + "/print";
        return why;
    }
    // Print Layout from the open book's File menu (its sixteenth item): the
    // dialog's window, empty when it did not show.
    std::string OpenPrintLayout() {
        const Geometry view = FolderViewArea(book);
        Xdo("mousemove " + Pt(view.x + view.w / 2, view.y + view.h - 18 - 14) + " click 1");
        SettleUnderPointer();
        Xdo("key alt+f");
        if (!WaitMenus(1)) return {};
        SettleUnderPointer();
        Xdo("mousemove " + Pt(book.x + 51, book.y + 332) + " click 1");
        return FindWindow("Print Layout");
    }
    // Selects the book's rows `first` to `last` (a click, then a click with
    // Shift on another row: two clicks on one row would open it).
    void SelectRows(int first, int last) {
        constexpr int kFirstRowY = 61, kRowStep = 13;
        Xdo("mousemove " + Pt(book.x + 120, book.y + kFirstRowY + first * kRowStep) + " click 1");
        Pause(600);
        if (last == first) return;
        Xdo("keydown shift mousemove " + Pt(book.x + 120, book.y + kFirstRowY + last * kRowStep) +
            " click 1 keyup shift");
        Pause(300);
    }
    // File > Print (Ctrl+P), then "Selections" in the question that follows, then
    // the print dialog.
    // Empty, else what went wrong.
    std::string PrintSelections() {
        Xdo("key ctrl+p");
        const std::string question = FindWindow("Print");
        if (question.empty()) return "no question\n" + shown.client->ErrText() + shown.peer.Text();
        Settle(question);
        // Its buttons stand at its right: Cancel, Selections, Window.
        const Geometry q = GeometryOf(question);
        Xdo("mousemove " + Pt(q.x + q.w - 143, q.y + 61) + " click 1");
        // The question goes; the print dialog follows.
        WaitUntil([] { return !WindowShown("Print"); }, 5000);
        AnswerPrintDialog();
        return {};
    }
    void TearDown() override {
        const std::string why = shown.Stop();
        EXPECT_TRUE(why.empty()) << why;
    }

    qvtest::DisplaySession display;
    ShownDesktop shown;
    Geometry dialog;
    Geometry book;
    std::string folder;
};

TEST_F(DisplayPrint, ATypedWeekRangeThatEndsBeforeItStartsIsRefusedAndAGoodOnePrintsAPagePerWeek) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenDialog();
    ASSERT_TRUE(why.empty()) << why;
    // Typed as year-month-day, which reads the same in every locale.
    TypeDate(kFromX, kFromY, Day(0, "%Y-%m-%d"));
    TypeDate(kPrintToX, kPrintToY, Day(-7, "%Y-%m-%d"));
    const std::string dialogBefore = TopDialog();
    Print();
    ASSERT_TRUE(WaitUntil([&] {
        return shown.client->ErrText().find("[message box] Printing Calendar: The selected range of dates is not "
                                            "valid. Please ensure that the start date occurs on or before the end "
                                            "date.") != std::string::npos;
    }, 10000)) << shown.client->ErrText();
    // Its OK button. (The box is a dialog in front of the others; the layout
    // dialog may be one too.)
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return (box = TopDialog()) != dialogBefore && !box.empty(); }, 20000))
        << "no message box";
    Settle(box);
    Xdo("mousemove " + MessageBoxButton(box, 0, 1) + " click 1");
    ASSERT_TRUE(WaitUntil([&] { return TopDialog() != box; })) << "the message box stayed";
    SettleUnderPointer();
    EXPECT_FALSE(FindWindow("Print Layout").empty()) << "the dialog went";
    EXPECT_TRUE(Pdfs(folder).empty()) << "a backward range printed";

    // Two weeks on: three weeks, three pages, the meetings of the first and
    // the last in order.
    TypeDate(kPrintToX, kPrintToY, Day(14, "%Y-%m-%d"));
    Print();
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(PdfPages(pdfs[0]), 3);
    const std::string text = PdfText(pdfs[0]);
    const size_t planning = text.find("Planning"), retro = text.find("Retrospective");
    EXPECT_NE(planning, std::string::npos) << text;
    EXPECT_NE(retro, std::string::npos) << text;
    EXPECT_LT(planning, retro) << text;
}

// Dragging down over the From field's date moves it a day per 3 pixels: a
// week later, the range of three weeks becomes two.
TEST_F(DisplayPrint, DraggingTheStartDateAWeekOnPrintsOneWeekLess) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenDialog();
    ASSERT_TRUE(why.empty()) << why;
    TypeDate(kFromX, kFromY, Day(0, "%Y-%m-%d"));
    TypeDate(kPrintToX, kPrintToY, Day(14, "%Y-%m-%d"));
    const int x = dialog.x + kFromX, y = dialog.y + kFromY;
    // Each step waits until the dialog has handled the last one and drawn its
    // date: on a busy machine the press, the moves and the release could
    // otherwise be read together, the drag measured from where the pointer
    // already was.
    Xdo("mousemove " + Pt(x, y) + " mousedown 1");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(x, y + 10));
    SettleUnderPointer();
    Xdo("mousemove " + Pt(x, y + 21));
    SettleUnderPointer();
    Xdo("mouseup 1");
    SettleUnderPointer();
    Print();
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(PdfPages(pdfs[0]), 2);
    const std::string text = PdfText(pdfs[0]);
    EXPECT_EQ(text.find("Planning"), std::string::npos) << "the first week is still printed";
    EXPECT_NE(text.find("Retrospective"), std::string::npos) << text;
}

// The To field's button opens the calendar pop-up below the field on the
// field's month; its next month button and OK take the same day a month on
// (or the month's last day), and the weeks up to it print a page each.
TEST_F(DisplayPrint, TheCalendarPopUpOfTheEndDatePicksTheSameDayAMonthOn) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenDialog();
    ASSERT_TRUE(why.empty()) << why;
    Xdo("mousemove " + Pt(dialog.x + kToButtonX, dialog.y + kPrintToY) + " click 1");
    Pause(1000);
    Xdo("mousemove " + Pt(dialog.x + kNextMonthX, dialog.y + kNextMonthY) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(dialog.x + kCalendarOKX, dialog.y + kCalendarOKY) + " click 1");
    Pause(500);
    Print();
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u);
    // Today and the same day next month, local time; weeks begin on Monday.
    std::time_t now = std::time(nullptr);
    std::tm from{};
    localtime_r(&now, &from);
    std::tm to = from;
    to.tm_mon += 1;
    std::tm first = to;
    first.tm_mday = 1;
    first.tm_mon += 1;
    first.tm_hour = 12;
    first.tm_isdst = -1;
    std::mktime(&first);  // the 1st of the month after: a day back is the month's last
    std::tm last = first;
    last.tm_mday -= 1;
    std::mktime(&last);
    to.tm_mday = std::min(from.tm_mday, last.tm_mday);
    to.tm_hour = from.tm_hour = 12;
    to.tm_isdst = from.tm_isdst = -1;
    const long days = std::lround(std::difftime(std::mktime(&to), std::mktime(&from)) / 86400.0);
    const int mondayOffset = (from.tm_wday + 6) % 7;
    const long weeks = (mondayOffset + days) / 7 + 1;
    EXPECT_EQ(PdfPages(pdfs[0]), weeks) << days << " days on";
}

// The Print pop-down of the calendar tab, and the place of its n-th choice
// (from 1) in the list that drops below it.
constexpr int kKindX = 200, kKindY = 78;
constexpr int kChoiceX = 141, kFirstChoiceY = 91, kChoiceStep = 12;
// The month range's From and To month pop-downs and their Year fields.
constexpr int kFromMonthX = 150, kFromMonthY = 110, kToMonthX = 150, kToMonthY = 130;
constexpr int kFromYearX = 335, kFromYearY = 110, kToYearX = 335, kToYearY = 130;

// Picks the `n`-th choice of the pop-down at (x, y) of the dialog.
// Each click waits for what it brings: the list up and drawn, then gone.
void ChooseInPopDown(const Geometry& dialog, int x, int y, int n) {
    const std::vector<std::string> before = VisibleWindows();
    Xdo("mousemove " + Pt(dialog.x + x, dialog.y + y) + " click 1");
    const std::string list = SettleNewWindow(before);
    ASSERT_FALSE(list.empty()) << "the pop-down did not drop";
    Xdo("mousemove " + Pt(dialog.x + kChoiceX, dialog.y + y + kFirstChoiceY - kKindY + (n - 1) * kChoiceStep) +
        " click 1");
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> now = VisibleWindows();
        return std::find(now.begin(), now.end(), list) == now.end();
    })) << "the pop-down stayed";
    SettleUnderPointer();
}

// Types the years of the month range over the From and To Year fields.
void TypeYears(const Geometry& dialog, const char* from, const char* to) {
    for (const auto& [x, y, year] : {std::tuple{kFromYearX, kFromYearY, from}, std::tuple{kToYearX, kToYearY, to}}) {
        Xdo("mousemove " + Pt(dialog.x + x, dialog.y + y) + " click 1");
        SettleUnderPointer();
        Xdo("key ctrl+a BackSpace");
        Xdo(std::string("type --delay 40 '") + year + "'");
        Xdo("key Tab");
        SettleUnderPointer();
    }
}

// Day chosen in the Print pop-down: its From and To days, typed, give a page
// a day.
TEST_F(DisplayPrint, ADayRangeOfThreeDaysPrintsThreePages) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenDialog();
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_NO_FATAL_FAILURE(ChooseInPopDown(dialog, kKindX, kKindY, 2));
    TypeDate(kFromX, kFromY, Day(0, "%Y-%m-%d"));
    TypeDate(kPrintToX, kPrintToY, Day(2, "%Y-%m-%d"));
    Print();
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u) << shown.client->ErrText();
    EXPECT_EQ(PdfPages(pdfs[0]), 3);
    // Today's meeting is on the first day's page.
    EXPECT_NE(PdfText(pdfs[0]).find("Planning"), std::string::npos) << PdfText(pdfs[0]);
}

// Month chosen in the Print pop-down: November of one year to February of
// the next (months chosen, years typed) is four month pages.
TEST_F(DisplayPrint, AMonthRangeFromNovemberToFebruaryPrintsFourPages) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenDialog();
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_NO_FATAL_FAILURE(ChooseInPopDown(dialog, kKindX, kKindY, 4));
    ASSERT_NO_FATAL_FAILURE(ChooseInPopDown(dialog, kFromMonthX, kFromMonthY, 11));
    ASSERT_NO_FATAL_FAILURE(ChooseInPopDown(dialog, kToMonthX, kToMonthY, 2));
    TypeYears(dialog, "2026", "2027");
    Print();
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u) << shown.client->ErrText();
    EXPECT_EQ(PdfPages(pdfs[0]), 4);
    // Printed months carry no buttons; each title stands in the header band
    // with the small months before and after it.
    const std::string text = PdfText(pdfs[0]);
    EXPECT_EQ(text.find("This Month"), std::string::npos) << text;
    EXPECT_EQ(text.find_first_of("<>"), std::string::npos) << text;
    for (const char* heading : {"November 2026", "February 2027", "Oct 2026", "Mar 2027"})
        EXPECT_NE(text.find(heading), std::string::npos) << heading << " in " << text;
}

// Printing from the month view, the dialog opens on the month range: a click
// on the From month's text drops the months (November is taken), and from
// the keyboard Tab leads on to the To month, whose months Space drops
// (February is taken); November to February prints four month pages.
TEST_F(DisplayPrint, FromTheMonthViewTheMonthsDropOnAClickAndOnSpace) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenDialog(true);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_NO_FATAL_FAILURE(ChooseInPopDown(dialog, kFromMonthX, kFromMonthY, 11));
    // From the From month past its year to the To month.
    Xdo("key Tab");
    SettleUnderPointer();
    Xdo("key Tab");
    SettleUnderPointer();
    const std::vector<std::string> before = VisibleWindows();
    Xdo("key space");
    const std::string list = SettleNewWindow(before);
    ASSERT_FALSE(list.empty()) << "Space did not drop the months";
    Xdo("mousemove " + Pt(dialog.x + kChoiceX, dialog.y + kToMonthY + kFirstChoiceY - kKindY + kChoiceStep) +
        " click 1");
    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> now = VisibleWindows();
        return std::find(now.begin(), now.end(), list) == now.end();
    })) << "the months stayed";
    SettleUnderPointer();
    TypeYears(dialog, "2026", "2027");
    Print();
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u) << shown.client->ErrText();
    EXPECT_EQ(PdfPages(pdfs[0]), 4);
}

// The address book's printing: a suite of its own, so that it runs beside
// the calendar's on another display.
class DisplayPrintBook : public DisplayPrint {};

// An address book of twelve entries, in the order of their last names.
const char* const kEntries[][2] = {{"Ada", "Abbott"}, {"Ben", "Baker"},   {"Cy", "Carter"},  {"Di", "Dalton"},
                                   {"Ed", "Evans"},   {"Flo", "Fisher"},  {"Gus", "Garcia"}, {"Hal", "Hughes"},
                                   {"Ivy", "Ingram"}, {"Jo", "Jensen"},   {"Kim", "Keller"}, {"Lu", "Lambert"}};

// A desktop with the address book "Contacts": `generated` rows that are no
// entries (messages), then the first `entries` entries.
std::string BookWorld(int generated, int entries) {
    std::string w = "server version=6200\nuser name=demo password=Secret\n"
                    "row type=2 sub=7 name=Contacts\n"
                    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000\n"
                    "folder name=Contacts rows=" + std::to_string(generated) + " rect=60,120,460,700\n";
    for (int i = 0; i < entries; ++i)
        w += std::string("entry book=Contacts first=") + kEntries[i][0] + " last=" + kEntries[i][1] +
             " title=\"Title of " + kEntries[i][1] + "\"\n";
    return w;
}

// The last names of the first `count` entries appear in the printed text, in
// the order of the rows.
void ExpectFirstLastNamesInOrder(const std::string& text, int count) {
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const size_t found = text.find(kEntries[i][1], at);
        ASSERT_NE(found, std::string::npos) << kEntries[i][1] << " missing or out of order in\n" << text;
        at = found;
    }
}

// The first 11 of 12 entries selected and printed as selections: the labels
// of layout 2 (2 x 5 to a sheet) fill one sheet and start a second, and the
// names come in the order of the rows.
TEST_F(DisplayPrintBook, ElevenSelectedAddressEntriesPrintAsLabelsOnTwoSheets) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenBook(BookWorld(0, 12), 12);
    ASSERT_TRUE(why.empty()) << why;
    SelectRows(0, 10);
    why = PrintSelections();
    ASSERT_TRUE(why.empty()) << why;
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u) << shown.client->ErrText() << shown.peer.Text();
    EXPECT_EQ(PdfPages(pdfs[0]), 2);
    const std::string text = PdfText(pdfs[0]);
    ASSERT_NO_FATAL_FAILURE(ExpectFirstLastNamesInOrder(text, 11));
    EXPECT_EQ(text.find(kEntries[11][1]), std::string::npos) << "an entry that was not selected printed";
}

// Rows of a book that are no address entries are passed over: with only such
// a row selected the job prints nothing at all; beside entries, only the
// entries print.
TEST_F(DisplayPrintBook, RowsThatAreNoAddressEntriesPrintNothing) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenBook(BookWorld(1, 2), 3);
    ASSERT_TRUE(why.empty()) << why;
    SelectRows(0, 0);
    why = PrintSelections();
    ASSERT_TRUE(why.empty()) << why;
    Pause(3000);
    EXPECT_TRUE(Pdfs(folder).empty()) << "a job without entries printed";
    EXPECT_EQ(shown.peer.Text().find("entry obj="), std::string::npos) << shown.peer.Text();

    // The book's window does not get the keyboard back when the question
    // closes: it is given it, so that Shift and Ctrl+P reach it.
    Xdo("windowfocus --sync " + FindWindow("Contacts"));
    SelectRows(0, 2);
    why = PrintSelections();
    ASSERT_TRUE(why.empty()) << why;
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u) << shown.client->ErrText() << shown.peer.Text();
    EXPECT_EQ(PdfPages(pdfs[0]), 1);
    const std::string text = PdfText(pdfs[0]);
    EXPECT_NE(text.find("Abbott"), std::string::npos) << text;
    EXPECT_NE(text.find("Baker"), std::string::npos) << text;
    EXPECT_EQ(text.find("Ann Lee"), std::string::npos) << "the message printed\n" << text;
}

// Whole forms chosen on the label tab of Print Layout (File menu): eleven
// entries stack down the pages, nine to a page, each with its captions.
TEST_F(DisplayPrintBook, WholeFormsChosenInPrintLayoutStackDownThePages) {
    std::string why = display.Open({"xdotool", "pdfinfo", "pdftotext"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenBook(BookWorld(0, 11), 11);
    ASSERT_TRUE(why.empty()) << why;
    const std::string layout = OpenPrintLayout();
    ASSERT_FALSE(layout.empty()) << shown.client->ErrText();
    Pause(1000);
    const Geometry d = GeometryOf(layout);
    // The label layout's pop-down, on the Labels tab it opened on.
    Xdo("mousemove " + Pt(d.x + 328, d.y + 77) + " click 1");
    Pause(800);
    // Its second choice, Whole forms, then OK.
    Xdo("mousemove " + Pt(d.x + 141, d.y + 103) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(d.x + 44, d.y + 237) + " click 1");
    Pause(800);
    ASSERT_TRUE(WaitUntil([] { return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Print Layout$'").empty(); }))
        << "the dialog stayed";
    // The book's window does not get the keyboard back when the dialog
    // closes: it is given it.
    Xdo("windowfocus --sync " + FindWindow("Contacts"));
    SelectRows(0, 10);
    why = PrintSelections();
    ASSERT_TRUE(why.empty()) << why;
    const std::vector<std::string> pdfs = PrintedPdfs();
    ASSERT_EQ(pdfs.size(), 1u) << shown.client->ErrText() << shown.peer.Text();
    EXPECT_EQ(PdfPages(pdfs[0]), 2);
    const std::string text = PdfText(pdfs[0]);
    ASSERT_NO_FATAL_FAILURE(ExpectFirstLastNamesInOrder(text, 11));
    // Whole forms carry their captions; labels do not.
    EXPECT_NE(text.find("Last name:"), std::string::npos) << text;
}

// Told to stop while Print Layout (File menu) is open, the program ends
// cleanly: the dialog goes with the program's windows, and nothing of it is
// left behind (LeakSanitizer would fail the program's exit otherwise).
TEST_F(DisplayPrintBook, StoppedWithPrintLayoutOpenTheProgramEndsCleanly) {
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenBook(BookWorld(0, 2), 2);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_FALSE(OpenPrintLayout().empty()) << shown.client->ErrText();
    Pause(1000);
    // TearDown stops the program and expects it to end with status 0.
}

// Told to stop while it prints the selected entries of a book as labels (a
// hidden form for each entry, opened from the server while the print dialog
// is up, printed once it is answered), the program stops the job and ends
// cleanly once the job has unwound.
TEST_F(DisplayPrintBook, StoppedWhileLabelsPrintTheJobStopsAndTheProgramEndsCleanly) {
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenBook(BookWorld(0, 12), 12);
    ASSERT_TRUE(why.empty()) << why;
    SelectRows(0, 11);
    why = PrintSelections();
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(shown.peer.WaitFor("row=0 opened \"Ada Abbott\"")) << shown.peer.Text();
    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
    const std::string text = shown.peer.Text();
    EXPECT_NE(text.find("[1] logoff answered"), std::string::npos) << text;
}

}  // namespace

namespace {

// The pixels of the dialog in the blue the print layout's pictures draw
// their lines with, as a set of points; empty when the screen cannot be read.
std::set<std::pair<int, int>> PictureBlue(const Geometry& dialog) {
    std::vector<uint32_t> screen;
    int w = 0, h = 0;
    std::set<std::pair<int, int>> out;
    if (!qvtest::GrabScreen(screen, w, h)) return out;
    for (int y = std::max(dialog.y, 0); y < std::min(dialog.y + dialog.h, h); ++y)
        for (int x = std::max(dialog.x, 0); x < std::min(dialog.x + dialog.w, w); ++x)
            if (screen[static_cast<size_t>(y) * w + x] == 0x2040A0) out.insert({x, y});
    return out;
}

}  // namespace

// The calendar tab's picture box shows the picture of the kind chosen: the
// week's (printing from the week) within a 64-pixel box, and another one once
// Month is chosen.
TEST_F(DisplayPrint, TheCalendarTabShowsThePictureOfTheKindChosen) {
    std::string why = display.Open({"xdotool", "import"});
    if (!why.empty()) GTEST_SKIP() << why;
    why = OpenDialog();
    ASSERT_TRUE(why.empty()) << why;
    const std::set<std::pair<int, int>> week = PictureBlue(dialog);
    ASSERT_FALSE(week.empty()) << "no picture in the dialog at " << dialog.text;
    int left = INT32_MAX, top = INT32_MAX, right = 0, bottom = 0;
    for (const auto& [x, y] : week) {
        left = std::min(left, x), top = std::min(top, y);
        right = std::max(right, x), bottom = std::max(bottom, y);
    }
    EXPECT_LT(right - left, 64);
    EXPECT_LT(bottom - top, 64);
    ASSERT_NO_FATAL_FAILURE(ChooseInPopDown(dialog, kKindX, kKindY, 4));
    Pause(500);
    const std::set<std::pair<int, int>> month = PictureBlue(dialog);
    EXPECT_FALSE(month.empty());
    EXPECT_NE(month, week);
    Xdo("key Escape");
}
