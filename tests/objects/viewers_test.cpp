// The viewers on the framework's headless stage, fed object data as the
// connection hands it over: text in each line-end convention, delimited text
// against Python's csv module, PICT, a three-page DCX and PNG pictures made by
// ImageMagick, a sound in a resource fork; the image pane's zoom, fit,
// rotation and keys; Save writing the received bytes; and the base's refusal
// of more data than the file announced.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/enclosingwind.h"
#include "editor/doceditpane.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/resources.h"
#include "framework/graphics/pictpane.h"
#include "framework/windows/commandhandler.h"
#include "objects/imageviewer.h"
#include "objects/imageviewpane.h"
#include "objects/pictureviewer.h"
#include "objects/tableviewer.h"
#include "objects/textviewer.h"
#include "objects/viewerregistry.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "framework/graphics/print.h"
#include "framework/windows/prefs.h"
#include "platform/clock.h"
#include "platform/filedialog.h"
#include "tqfile/cdiskfile.h"
#include "platform/msgbox.h"
#include "platform/input.h"
#include "platform/printdlg.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"
#include "platform/paths.h"
#include "tests/client/conn_test_support.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/objects/viewer_fixtures.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/scripted_display.h"
#include "tests/support/view_closer.h"
#include "tests/harness/form_harness.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"

namespace {

using namespace viewtest;

// The object ID the viewers are opened with and the packets carry; the two have to agree for a
// packet to belong to its viewer.
constexpr int16_t kViewedID = 40;
constexpr TQOSType kTEXT = FourCC('T', 'E', 'X', 'T');
constexpr TQOSType kPICT = FourCC('P', 'I', 'C', 'T');
constexpr TQOSType kSfil = FourCC('s', 'f', 'i', 'l');

// Builds the announcement a viewer is chosen and opened by. The name is stored behind a length
// byte, so it may have 255 characters at most, and the two sizes are the limits that later packets
// are counted against.
tGenericFileInfo Info(const std::string& name, TQOSType type, size_t data, size_t resource = 0) {
    tGenericFileInfo info{};
    info.type = type;
    info.name[0] = static_cast<unsigned char>(name.size());
    std::memcpy(info.name + 1, name.data(), name.size());
    info.dataLength = static_cast<uint32_t>(data);
    info.resourceLength = static_cast<uint32_t>(resource);
    return info;
}

// Opens viewers without a server and plays the connection's part by calling HandleObjData. Viewers
// put in the list belong to the fixture and are deleted in TearDown, while conn, which they were
// given, still exists. A test that makes a viewer itself must add it to the list.
class Viewers : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        QvClockUseFake(true);
        // The clock stands still until a test moves it, so the number of flushes to the editor
        // doesn't depend on how fast the machine is.
        QvClockSetFake(1000000);
    }
    void TearDown() override {
        // The viewers close with their windows.
        for (CViewer* v : viewers) delete v;
        // Emptied after the deletes because a derived fixture runs the same loop first; the second
        // pass must find nothing to delete again.
        viewers.clear();
        QvClockUseFake(false);
        FrameworkTest::TearDown();
    }
    // Opens the viewer chosen for the file and feeds it the bytes as data-fork
    // packets of `chunk` bytes, then the empty last packet of the resource
    // fork.
    CViewer* Open(const std::string& name, TQOSType type, const std::string& bytes, int shift = 0) {
        const tGenericFileInfo info = Info(name, type, bytes.size());
        // The choice rests on the name, the type code and the shift value. The same kind of text
        // that opens in the text viewer with 0 opens as a table when a test passes 1.
        CViewer* viewer = ChooseViewer(&conn, info, shift);
        EXPECT_NE(viewer, nullptr) << name;
        // The EXPECT above records the failure but doesn't stop, so the null viewer must not be
        // listed or fed. Callers get null back and have to check it where they go on to use it.
        if (!viewer) return nullptr;
        viewers.push_back(viewer);
        EXPECT_EQ(viewer->IViewer(6, kViewedID, &info, nullptr), 0) << name;
        Feed(viewer, bytes);
        return viewer;
    }
    // Type 12 packets carry the data fork and type 13 the resource fork. With empty bytes the loop
    // sends nothing, so no data packet comes at all and the closing resource packet stands alone.
    void Feed(CViewer* viewer, const std::string& bytes, size_t chunk = 700) {
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            const std::string piece = bytes.substr(at, chunk);
            // The last-packet mark is set when this piece reaches the end. With 1500 bytes the
            // pieces start at 0, 700 and 1400, and 1400 + 700 >= 1500 marks the third.
            tReplyData r = Packet(kViewedID, 12, piece, at + chunk >= bytes.size());
            viewer->HandleObjData(&r);
        }
        // Viewers complete on the last packet of the resource fork, not of the data fork, so even
        // a file without one needs this empty packet.
        tReplyData end = Packet(kViewedID, 13, "", true);
        viewer->HandleObjData(&end);
    }
    clienttest::TestConn conn;
    std::vector<CViewer*> viewers;
};

// Asks the editor for its length first and then copies that many bytes from the start, so the text
// is compared whole, zero bytes included. A viewer whose window has gone has no editor and gives a
// marker text instead of a crash.
std::string EditorText(CTextViewer* viewer) {
    CDocEditPane* editor = viewer->GetEditor();
    if (!editor) return "<no editor>";
    std::string text(static_cast<size_t>(editor->HowMuchData()), '\0');
    editor->GetTextAtOffset(0, text.data(), static_cast<int32_t>(text.size()));
    return text;
}

TEST_F(Viewers, TextInEachLineEndConventionShowsItsLinesAndArrivesInOneFlushWithinASecond) {
    // The charset tables come from the program's own resources.
    CResFile* saved = gpAppResFile;
    auto* resources = new CWinResFile;
    ASSERT_EQ(resources->IByInstance(QvProgramInstance()), 0);
    gpAppResFile = resources;
    ASSERT_EQ(TQInitTranslators(), 0);
    const uint16_t charset = SetSystemCharset(kCharsetWinLatin1);
    // Undoes the changes to the globals when the test ends, also when an ASSERT leaves it early.
    // The order matters: charset and translators go first, then gpAppResFile gets its old value
    // back, and only then is the resource file disposed of, so the global doesn't point at a dead
    // object.
    struct Restore {
        CResFile* saved;
        CWinResFile* resources;
        uint16_t charset;
        ~Restore() {
            SetSystemCharset(charset);
            TQDestroyTranslators();
            gpAppResFile = saved;
            resources->Dispose();
        }
    } restore{saved, resources, charset};
    struct Case {
        const char* file;
        std::string bytes;
        tCharacterSet convention;
        std::string shown;
    };
    // 0x8E is e acute in Macintosh text, which the system charset holds as 0xE9.
    const Case cases[] = {
        {"mac.txt", "one\rcaf\x8E\rthree", kTextCR, "one\rcaf\xE9\rthree"},
        {"win.txt", "one\r\ncaf\xE9\r\nthree\r\n", kTextCRLF, "one\rcaf\xE9\rthree\r"},
        {"unix.txt", "one\ncaf\xE9\nthree\n", kTextLF, "one\rcaf\xE9\rthree\r"},
    };
    for (const Case& c : cases) {
        const tGenericFileInfo info = Info(c.file, kTEXT, c.bytes.size());
        auto* viewer = static_cast<CTextViewer*>(ChooseViewer(&conn, info, 0));
        viewers.push_back(viewer);
        ASSERT_EQ(viewer->IViewer(6, kViewedID, &info, nullptr), 0);
        // Packets of five bytes, the clock standing still: a CR LF falls
        // between two of them.
        for (size_t at = 0; at < c.bytes.size(); at += 5) {
            // Slices of five put "one\r\n" in the first packet of the CR LF text and "caf\xE9\r"
            // in the second, whose LF opens the third. The converter therefore has to remember the
            // CR from one packet to the next.
            tReplyData r = Packet(kViewedID, 12, c.bytes.substr(at, 5), at + 5 >= c.bytes.size());
            viewer->HandleObjData(&r);
        }
        // Resource-fork data never reaches the editor.
        tReplyData res = Packet(kViewedID, 13, "RESOURCE", true);
        viewer->HandleObjData(&res);
        EXPECT_EQ(viewer->GetConvention(), c.convention) << c.file;
        EXPECT_EQ(EditorText(viewer), c.shown) << c.file;
        // The fake clock never moved, so no flush was due in between, and the end of the data made
        // the single one.
        EXPECT_EQ(viewer->GetFlushCount(), 1) << c.file;
    }
}

TEST_F(Viewers, TextWithoutALineEndYetPassesUnconvertedAndASecondLaterReachesTheEditor) {
    const std::string first = "no line end here ";
    const tGenericFileInfo info = Info("late.txt", kTEXT, first.size() + 8);
    auto* viewer = static_cast<CTextViewer*>(ChooseViewer(&conn, info, 0));
    viewers.push_back(viewer);
    ASSERT_EQ(viewer->IViewer(6, kViewedID, &info, nullptr), 0);
    // Moves the clock on by 61 * 16 + 8 = 984 from the moment the viewer was opened. That is
    // enough for the next packet to be flushed as it arrives, though it isn't the last.
    QvClockSetFake(1000000 + 61 * 16 + 8);
    tReplyData a = Packet(kViewedID, 12, first, false);
    viewer->HandleObjData(&a);
    // No line end has been seen, so the convention stays open and the bytes go to the editor as
    // they came. The next packet can still decide it.
    EXPECT_EQ(viewer->GetConvention(), kTextNoLineEnd);
    EXPECT_EQ(EditorText(viewer), first);
    tReplyData b = Packet(kViewedID, 12, "a\r\nb\r\nc", true);
    // This packet brings the first line end and settles on CR LF; only the text from here on is
    // converted. It is also the last one, so it is flushed without the clock moving, which makes
    // the second flush.
    viewer->HandleObjData(&b);
    EXPECT_EQ(viewer->GetConvention(), kTextCRLF);
    EXPECT_EQ(EditorText(viewer), first + "a\rb\rc");
    EXPECT_EQ(viewer->GetFlushCount(), 2);
}

// Python's csv reading of the file: rows of fields.
std::vector<std::vector<std::string>> PythonRows(const std::string& path, char delimiter) {
    // Opening with newline='' leaves the line ends for the csv module to interpret, and latin-1
    // accepts any byte value. Fields are joined with 0x1F and rows ended with 0x1E, since commas,
    // tabs and line ends can be part of a field; the test texts contain neither mark.
    const std::string script =
        "import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
        "    for row in csv.reader(f, delimiter=sys.argv[2]):\n"
        "        sys.stdout.write('\\x1f'.join(row) + '\\x1e')\n";
    WriteAll(Home() + "/rows.py", script);
    int status = 0;
    const std::string out = CommandOutput("python3 '" + Home() + "/rows.py' '" + path + "' '" +
                                              std::string(1, delimiter) + "'",
                                          &status);
    EXPECT_EQ(status, 0);
    std::vector<std::vector<std::string>> rows;
    std::stringstream all(out);
    std::string row;
    while (std::getline(all, row, '\x1e')) {
        std::vector<std::string> fields;
        std::stringstream r(row);
        std::string field;
        while (std::getline(r, field, '\x1f')) fields.push_back(field);
        // getline doesn't report an empty piece after the last separator. The row x, empty, empty
        // arrives as "x", 0x1F, 0x1F and would come out as two fields; this adds the third.
        if (!row.empty() && row.back() == '\x1f') fields.emplace_back();
        // An empty row gives no field in the loop, yet it still counts as one row with one empty
        // cell.
        if (row.empty()) fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// The caller lends the buffer: length goes in as the room and comes back as the text's length,
// without a closing zero to rely on. A refused cell gives "<error>", which the tests use to see
// that a row past the end is turned away.
std::string Cell(CMemDataSource* source, int32_t row, int32_t column) {
    char buffer[256];
    tDSData data;
    data.kind = tDSData::kText;
    data.text = buffer;
    data.length = sizeof buffer;
    if (source->GetCellData(row, column, &data) != 0) return "<error>";
    EXPECT_EQ(data.kind, tDSData::kText);
    return std::string(buffer, static_cast<size_t>(data.length));
}

// The title comes back with its length in the first byte, so the characters start at title + 1.
std::string Title(CMemDataSource* source, int32_t column) {
    unsigned char title[256];
    source->GetColTitle(column, title, 255);
    return std::string(reinterpret_cast<char*>(title + 1), title[0]);
}

TEST_F(Viewers, DelimitedTextBecomesTheTableThatPythonsCsvReads) {
    struct Case {
        const char* file;
        std::string text;
        char delimiter;
    };
    // The files cover quoted commas, a quoted tab, empty cells, a last line without a line end,
    // rows of unequal length, and commas inside a tab-separated file. In sheet.tsv 4 tabs stand
    // against 2 commas, counting the quoted tab, so tab wins.
    const Case cases[] = {
        {"people.csv", "name,town,age\r\n\"Smith, Jo\",Leeds,41\r\nAnn,\"New\tYork\",7\r\n\"x\",,\"\"\r\n", ','},
        {"plain.csv", "a,b,c\nd,e,f\ng,h,i", ','},
        {"ragged.csv", "one\ntwo,2\nthree,3,3\n", ','},
        {"sheet.tsv", "col1\tcol2\n\"quoted\ttab\"\tb\n1,2,3\t4\n", '\t'},
        {"header.csv", "$Name,Mail\nAnn,ann@example.org\nBob,\"bob, jr\"\n", ','},
    };
    for (const Case& c : cases) {
        auto* viewer = static_cast<CTableViewer*>(Open(c.file, kTEXT, c.text, 1));
        ASSERT_NE(viewer, nullptr);
        CMemDataSource* source = viewer->GetSource();
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->GetDelimiter(), c.delimiter) << c.file;
        const std::string path = Home() + "/" + c.file;
        // A leading "$" makes the table take its first line as column titles. Python knows nothing
        // of that mark, so it is removed from the copy Python reads.
        const bool header = c.text[0] == '$';
        WriteAll(path, header ? c.text.substr(1) : c.text);
        auto rows = PythonRows(path, c.delimiter);
        size_t widest = 0;
        for (const auto& r : rows) widest = std::max(widest, r.size());
        // A delimiter inside quotes still counts towards the columns (the
        // table then has empty columns at the right).
        ASSERT_GE(source->GetCols(), static_cast<int32_t>(widest)) << c.file;
        // Widens the comparison to the table's own column count, so the extra columns on the right
        // are checked to be empty. In people.csv the comma in "Smith, Jo" makes four columns where
        // Python finds three fields.
        widest = static_cast<size_t>(source->GetCols());
        if (header) {
            for (size_t col = 0; col < rows[0].size(); ++col)
                EXPECT_EQ(Title(source, static_cast<int32_t>(col)), rows[0][col]) << c.file;
            // The header row is held in the titles and not in the cells, so it must leave Python's
            // rows before the counts are compared.
            rows.erase(rows.begin());
        } else {
            // Without a header the columns are titled A, B, C and so on. The expected text is a
            // single letter, so it would no longer fit a case with more than 26 columns.
            for (int32_t col = 0; col < source->GetCols(); ++col)
                EXPECT_EQ(Title(source, col), std::string(1, static_cast<char>('A' + col))) << c.file;
        }
        ASSERT_EQ(source->GetRows(), static_cast<int32_t>(rows.size())) << c.file;
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t col = 0; col < widest; ++col)
                EXPECT_EQ(Cell(source, static_cast<int32_t>(r), static_cast<int32_t>(col)),
                          col < rows[r].size() ? rows[r][col] : "")
                    << c.file << " row " << r << " column " << col;
        // Rows count from 0, so the row count itself is the first index past the end.
        EXPECT_EQ(Cell(source, source->GetRows(), 0), "<error>");
        // The table is read-only.
        tDSData data;
        EXPECT_EQ(source->SetCellData(0, 0, &data), -1);
        EXPECT_EQ(source->InsertRows(0, 1), -1);
        EXPECT_EQ(source->DeleteRow(0, 1), -1);
    }
}

TEST_F(Viewers, DelimitedTextWhereTheTableKnowinglyDiffersFromPythonsCsv) {
    struct Case {
        const char* what;
        std::string text;
        char delimiter;
        int32_t rows, cols;
        std::vector<std::string> firstRow;
    };
    const Case cases[] = {
        // Python: a"b. The table keeps a doubled quote doubled.
        {"doubled quote", "\"a\"\"b\",c\n", ',', 1, 2, {"a\"\"b", "c"}},
        // One comma and one tab: the tie goes to tab.
        {"tie", "a,b\tc\n", '\t', 1, 2, {"a,b", "c"}},
        // More commas than tabs over the whole text, though the first line has tabs.
        {"commas win overall", "a\tb\tc\nd,e,f,g\nh,i\n", ',', 3, 4, {"a\tb\tc", "", "", ""}},
        // The quoted comma counts when the columns are counted.
        {"quoted delimiter", "\"a,b\",c\n", ',', 1, 3, {"a,b", "c", ""}},
        // Three lines, the last without a line end, and an empty line.
        {"empty line", "x\n\ny", '\t', 3, 1, {"x"}},
    };
    // In the third case 4 commas beat 2 tabs, so the first line stays one cell with its tabs
    // inside, and "d,e,f,g" sets the four columns. The last case has neither delimiter, 0 against
    // 0, which is a tie again and gives tab.
    for (const Case& c : cases) {
        auto* viewer = static_cast<CTableViewer*>(Open("known.txt", kTEXT, c.text, 1));
        ASSERT_NE(viewer, nullptr);
        CMemDataSource* source = viewer->GetSource();
        EXPECT_EQ(source->GetDelimiter(), c.delimiter) << c.what;
        EXPECT_EQ(source->GetRows(), c.rows) << c.what;
        EXPECT_EQ(source->GetCols(), c.cols) << c.what;
        for (size_t col = 0; col < c.firstRow.size(); ++col)
            EXPECT_EQ(Cell(source, 0, static_cast<int32_t>(col)), c.firstRow[col]) << c.what << " column " << col;
    }
}

TEST_F(Viewers, APictFileShowsWithoutItsHeaderAndAShortOneShowsNothing) {
    const std::string pict = MadeBy("red.pict", "convert -size 12x9 xc:red \"pict:$OUT\"");
    ASSERT_GT(pict.size(), 512u);
    // The name ends in ".data", so the suffix points to no picture format and the type code has to
    // bring in the picture viewer.
    auto* viewer = static_cast<CPictViewer*>(Open("red.pict.data", kPICT, pict));
    ASSERT_NE(viewer->GetPane(), nullptr);
    ASSERT_NE(viewer->GetPane()->GetPicHdl(), 0u);
    // The first 512 bytes of a PICT file are a header that isn't part of the picture; the pane
    // must hold the rest and nothing more.
    EXPECT_EQ(TQGetHandleSize(viewer->GetPane()->GetPicHdl()), pict.size() - 512);
    RECT frame{};
    viewer->GetPane()->GetDocBounds(&frame);
    EXPECT_EQ(frame.right - frame.left, 12);
    EXPECT_EQ(frame.bottom - frame.top, 9);
    // 300 bytes don't even fill the header, so there is no picture to cut out. The pane exists all
    // the same, with a null handle.
    auto* shorter = static_cast<CPictViewer*>(Open("short.data", kPICT, std::string(300, 'p')));
    EXPECT_EQ(shorter->GetPane()->GetPicHdl(), 0u);
}

TEST_F(Viewers, AThreePageDCXShowsEachPageAtItsSizeAndADamagedOneStaysWithTheViewer) {
    const std::string dcx =
        MadeBy("pages.dcx", "convert -size 40x30 xc:red -size 20x10 xc:blue -size 7x5 xc:green \"dcx:$OUT\"");
    ASSERT_FALSE(dcx.empty());
    auto* viewer = static_cast<CImageViewer*>(Open("pages.dcx", 0, dcx));
    CDIBViewPane* pane = viewer->GetPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->GetSourceBitmap(), nullptr);
    EXPECT_EQ(pane->GetNumberOfPages(), 3);
    const int sizes[3][2] = {{40, 30}, {20, 10}, {7, 5}};
    // The pane's pages count from 1 while the sizes are indexed from 0. The third "next page" is
    // given on the last page and must leave it there, as the check after the loop shows.
    for (int page = 0; page < 3; ++page) {
        EXPECT_EQ(pane->GetCurrentPage(), page + 1);
        EXPECT_EQ(pane->GetSourceBitmap()->GetWidth(), sizes[page][0]) << page;
        EXPECT_EQ(pane->GetSourceBitmap()->GetHeight(), sizes[page][1]) << page;
        pane->DoCommand(kCmdImageNextPage);
    }
    EXPECT_EQ(pane->GetCurrentPage(), 3);
    pane->DoCommand(kCmdImagePreviousPage);
    EXPECT_EQ(pane->GetCurrentPage(), 2);

    std::string damaged = dcx;
    // These are the three low bytes of the first page offset, which becomes at least 0x7F7F7F,
    // over 8 million. The signature before them stays whole, so the damage is met in the page
    // table.
    damaged[4] = damaged[5] = damaged[6] = '\x7F';  // first page far past the end
    auto* broken = static_cast<CImageViewer*>(Open("broken.dcx", 0, damaged));
    EXPECT_EQ(broken->GetPane()->GetSourceBitmap(), nullptr);
    // Nothing could be decoded, but the bytes received stay in the viewer's data fork.
    EXPECT_NE(broken->GetDataFork(), 0u);
}

TEST_F(Viewers, PNGAndJPEGPicturesDecodeAndSaveWritesTheReceivedBytesWhateverTheView) {
    const std::string png = MadeBy("pic.png", "convert -size 64x48 gradient:red-blue \"png:$OUT\"");
    const std::string jpeg = MadeBy("pic.jpg", "convert -size 30x20 xc:green \"jpeg:$OUT\"");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(jpeg.empty());
    auto* jpegViewer = static_cast<CImageViewer*>(Open("pic.jpg", 0, jpeg));
    ASSERT_NE(jpegViewer->GetPane()->GetSourceBitmap(), nullptr);
    EXPECT_EQ(jpegViewer->GetPane()->GetSourceBitmap()->GetWidth(), 30);

    auto* viewer = static_cast<CImageViewer*>(Open("pic.png", 0, png));
    CDIBViewPane* pane = viewer->GetPane();
    ASSERT_NE(pane->GetSourceBitmap(), nullptr);
    EXPECT_EQ(pane->GetSourceBitmap()->GetWidth(), 64);
    EXPECT_EQ(pane->GetSourceBitmap()->GetHeight(), 48);
    // All data in: the picture is fitted to the window.
    EXPECT_EQ(pane->GetFitMethod(), kFitPane);
    // Turning and zooming alter the view alone. Done before saving, they would show up in the file
    // if Save wrote the displayed picture instead of the received bytes.
    pane->DoCommand(kCmdImageRotateRight);
    pane->DoCommand(kCmdImageZoomIn);
    const std::string folder = Home() + "/saved";
    std::filesystem::create_directories(folder);
    std::string win;
    // The dialog answers with Windows paths, so the folder has to be translated before the file
    // name is joined on with a backslash.
    ASSERT_TRUE(QvPathFromNative(folder, win));
    QvScriptFileDialogAnswers({win + "\\copy.png"});
    pane->DoCommand(kCmdSaveAs);
    EXPECT_EQ(ReadAll(folder + "/copy.png"), png);
    // Cancelled: nothing written.
    QvScriptFileDialogAnswers({""});
    EXPECT_EQ(pane->DoSave(), kFileCanceled);
    QvClearRecordedFileDialogs();
}

// The viewers' windows in a toolbar application, as the program's are.
class ViewerWindows : public Viewers {
protected:
    // Replaces the application object the base fixture made, keeping the old one to put back. It
    // has to happen before a viewer is opened, as the windows get their toolbar and status bar
    // from the application in charge at that time.
    void SetUp() override {
        Viewers::SetUp();
        recording = gApp;
        gApp = new ToolBarApp;
    }
    void TearDown() override {
        // The viewers and their windows go while the toolbar application is still there. The
        // base's TearDown would delete them too late, after gApp was swapped; clearing the list
        // keeps it from deleting them twice.
        for (CViewer* v : viewers) delete v;
        viewers.clear();
        gApp->Dispose();
        gApp = recording;
        Viewers::TearDown();
    }
    CApp* recording = nullptr;
};

// The image window carries "View Image", the buttons in the order the viewer
// lists them, each with its picture, and a status bar whose gauge follows the
// download in 256-byte steps and goes when all is in.
TEST_F(ViewerWindows, TheImageWindowHasItsToolbarAndAStatusBarWhoseGaugeFollowsTheDownload) {
    qvharness::ScopedProgramResources program;
    const std::string png = MadeBy("noise.png", "convert -size 200x150 xc:gray +noise Random \"png:$OUT\"");
    // Random noise hardly compresses, which keeps the file large. It has to be longer than the
    // 2800 bytes sent in the first half, or nothing would be left to finish the download with.
    ASSERT_GT(png.size(), 4000u);
    const tGenericFileInfo info = Info("noise.png", 0, png.size());
    CViewer* viewer = ChooseViewer(&conn, info, 0);
    ASSERT_NE(viewer, nullptr);
    viewers.push_back(viewer);
    ASSERT_EQ(viewer->IViewer(6, kViewedID, &info, nullptr), 0);
    CQVEnclosingWind* wind = viewer->GetWind();
    ASSERT_NE(wind, nullptr);
    ASSERT_NE(wind->GetToolbar(), nullptr);
    EXPECT_EQ(wind->GetToolbar()->GetTemplateID(), 679);
    ToolBarForm* bar = wind->GetToolbar()->GetView();
    std::vector<long> commands;
    // The loop's condition also covers a toolbar without a root box: the list then stays empty and
    // the comparison below fails instead of the test crashing.
    for (int i = 0; bar->GetRoot() && i < bar->GetRoot()->GetNumChildren(); ++i)
        commands.push_back(bar->GetRoot()->GetNthChild(i)->GetCommand());
    EXPECT_EQ(commands, (std::vector<long>{9, 6, 23, 19, 999, 817, 816, 815, 808, 999, 812, 813, 999, 820, 821}));
    HMODULE module = QvProgramInstance();
    // Each command other than 999 has its picture as a "cicn" resource numbered 11000 plus the
    // command, so command 9 needs 11009. A new button needs a resource by the same rule.
    for (long c : commands)
        if (c != 999) EXPECT_NE(FindResourceA(module, MAKEINTRESOURCEA(11000 + c), "cicn"), nullptr) << c;

    ASSERT_NE(wind->GetStatusBar(), nullptr);
    StatusBarForm* status = wind->GetStatusBar()->GetForm();
    // Four packets of 700 bytes, none marked as last. The gauge then stands at 2800 / 256 = 10,
    // and it must still be visible because the download is open.
    const size_t half = 2800;
    for (size_t at = 0; at < half; at += 700) {
        tReplyData r = Packet(kViewedID, 12, png.substr(at, 700), false);
        viewer->HandleObjData(&r);
    }
    EXPECT_FALSE(status->FillBarHidden());
    EXPECT_EQ(status->GetGaugeValue(), int32_t(half / 256));
    EXPECT_EQ(status->GetGaugeMax(), int32_t(png.size() / 256));
    // Sends the rest with the last-packet mark and then the empty resource packet. Only this
    // completes the file, after which the gauge is hidden and the picture decoded.
    Feed(viewer, png.substr(half));
    EXPECT_TRUE(status->FillBarHidden()) << "the gauge goes when all is in";
    EXPECT_NE(static_cast<CImageViewer*>(viewer)->GetPane()->GetSourceBitmap(), nullptr);
}

// Save shows the program's own save dialog, titled "Save File": its name field
// takes a typed path of this system or a Windows one, and replacing a file is
// asked first.
TEST_F(Viewers, SaveAsksInTheSaveDialogAndBeforeReplacingAFile) {
    qvharness::ScopedProgramResources program;
    const std::string png = MadeBy("source.png", "convert -size 64x48 gradient:red-blue \"png:$OUT\"");
    ASSERT_FALSE(png.empty());
    auto* viewer = static_cast<CImageViewer*>(Open("pic.png", 0, png));
    CDIBViewPane* pane = viewer->GetPane();
    // Without a presenter the program's own dialog comes up, and its answers are scripted as
    // dialog answers. The guard below puts the presenter back even when an ASSERT leaves the test
    // early, so later tests find their scripted dialogs again.
    QvFileDialogPresenter presenter = QvSetFileDialogPresenter(nullptr);
    struct Restore {
        QvFileDialogPresenter p;
        ~Restore() { QvSetFileDialogPresenter(p); }
    } restore{presenter};
    const std::string folder = Home() + "/typed";
    std::filesystem::create_directories(folder);
    std::string winFolder;
    ASSERT_TRUE(QvPathFromNative(folder, winFolder));
    struct Case {
        const char* name;
        std::vector<TQDialogAnswer> answers;
        std::vector<int> boxAnswers;  // the replace question's
        std::string path;             // where the file goes
        const char* existing;         // what is there before, when anything
        int result;
        bool written;
    };
    // An empty name counts as cancelling and not as an error. Where a file exists already, the
    // message box's answer decides: IDYES writes, IDNO gives the same result as cancelling.
    const Case cases[] = {
        {"a path of this system", {{IDOK, {{kQvFileNameID, folder + "/a.png"}}}}, {}, folder + "/a.png", nullptr, 0,
         true},
        {"a Windows path", {{IDOK, {{kQvFileNameID, winFolder + "\\b.png"}}}}, {}, folder + "/b.png", nullptr, 0, true},
        {"cancelled", {{IDCANCEL, {{kQvFileNameID, folder + "/c.png"}}}}, {}, folder + "/c.png", nullptr,
         kFileCanceled, false},
        {"nothing typed", {{IDOK, {{kQvFileNameID, ""}}}}, {}, folder + "/d.png", nullptr, kFileCanceled, false},
        {"a file replaced", {{IDOK, {{kQvFileNameID, folder + "/e.png"}}}}, {IDYES}, folder + "/e.png", "older", 0,
         true},
        {"a file kept", {{IDOK, {{kQvFileNameID, folder + "/f.png"}}}}, {IDNO}, folder + "/f.png", "older",
         kFileCanceled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) WriteAll(c.path, c.existing);
        // The recorders gather across calls, so they are emptied before each case; otherwise the
        // counts of one dialog and one box would include earlier cases.
        TQClearRecordedDialogs();
        QvClearRecordedMessageBoxes();
        TQScriptDialogAnswers(c.answers);
        QvScriptMessageBoxAnswers(c.boxAnswers);
        EXPECT_EQ(pane->DoSave(), c.result);
        const std::vector<TQRecordedDialog> shown = TQRecordedDialogs();
        // Every case shows exactly one dialog: neither an empty name nor a refused replacement
        // brings it up again.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].templateId, kQvFileDialogID);
        EXPECT_EQ(shown[0].title, "Save File");
        const std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
        if (c.existing) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].text.find("already exists.\nDo you want to replace it?"), std::string::npos)
                << boxes[0].text;
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        // Three outcomes are told apart: the file holds the received bytes, the older file is
        // unchanged, or nothing was created. The result code alone wouldn't show a file written in
        // spite of a cancel.
        if (c.written) EXPECT_EQ(ReadAll(c.path), png);
        else if (c.existing) EXPECT_EQ(ReadAll(c.path), c.existing);
        else EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // The dialog offers the file's own name in the program's home folder;
    // taken as offered, the file goes there.
    std::string homeFolder;
    {
        CDiskFile home;
        char path[300] = {};
        ASSERT_EQ(home.IHomeRelative(), 0);
        ASSERT_EQ(home.GetPath(path, short(sizeof path)), 0);
        ASSERT_TRUE(QvPathToNative(path, homeFolder));
    }
    const std::string offered = homeFolder + "/pic.png";
    // A file left there by an earlier run would bring up the replace question, for which no answer
    // is scripted here.
    std::filesystem::remove(offered);
    TQClearRecordedDialogs();
    // The first round cancels, to read what the dialog offers without writing. The second answers
    // IDOK and sets no field, so the offered name and folder are used as they stand.
    TQScriptDialogAnswers({{IDCANCEL}});
    EXPECT_EQ(pane->DoSave(), kFileCanceled);
    ASSERT_EQ(TQRecordedDialogs().size(), 1u);
    ASSERT_NE(TQRecordedDialogs()[0].Control(kQvFileNameID), nullptr);
    EXPECT_EQ(TQRecordedDialogs()[0].Control(kQvFileNameID)->text, "pic.png");
    TQClearRecordedDialogs();
    TQScriptDialogAnswers({{IDOK}});
    EXPECT_EQ(pane->DoSave(), 0);
    EXPECT_EQ(TQRecordedDialogs().size(), 1u);
    EXPECT_EQ(ReadAll(offered), png);
    std::filesystem::remove(offered);
}

TEST_F(Viewers, ZoomFitAndRotationFollowTheirCommandsAndKeys) {
    const std::string wide = MadeBy("wide.png", "convert -size 3000x20 xc:white \"png:$OUT\"");
    auto* viewer = static_cast<CImageViewer*>(Open("wide.png", 0, wide));
    CDIBViewPane* pane = viewer->GetPane();
    ASSERT_NE(pane->GetSourceBitmap(), nullptr);
    pane->DoCommand(kCmdImageActualSize);
    EXPECT_EQ(pane->GetZoom(), 1.0f);
    EXPECT_EQ(pane->GetFitMethod(), kFitNone);
    // Each step multiplies the zoom by 1.25, so five steps give about 3.05.
    for (int i = 0; i < 5; ++i) pane->DoCommand(kCmdImageZoomIn);
    EXPECT_NEAR(pane->GetZoom(), std::pow(1.25, 5), 1e-4);
    // Over 20 is refused; so is anything that makes 3000 pixels more than 32767.
    pane->SetZoomTo(25.0f);
    EXPECT_NEAR(pane->GetZoom(), std::pow(1.25, 5), 1e-4);
    // The picture is 3000 wide: 10.9 makes 32700 pixels and is taken, 11.0 would make 33000 and is
    // refused. A refused zoom leaves the last value in place; it isn't cut down to the limit.
    pane->SetZoomTo(10.9f);
    EXPECT_NEAR(pane->GetZoom(), 10.9f, 1e-4);
    pane->SetZoomTo(11.0f);
    EXPECT_NEAR(pane->GetZoom(), 10.9f, 1e-4);
    // Fit to window twice returns to the actual size.
    pane->DoCommand(kCmdImageFitWindow);
    EXPECT_EQ(pane->GetFitMethod(), kFitPane);
    // The picture is far wider than the window, so fitting must shrink it. The second command
    // drops the fit and goes to 1.0, not to the 10.9 that was set before.
    EXPECT_LT(pane->GetZoom(), 1.0f);
    pane->DoCommand(kCmdImageFitWindow);
    EXPECT_EQ(pane->GetFitMethod(), kFitNone);
    EXPECT_EQ(pane->GetZoom(), 1.0f);

    // Rotation in quarter turns: left from 0 is 270, three rights 270, four 0.
    pane->DoCommand(kCmdImageRotateLeft);
    EXPECT_EQ(pane->GetRotate(), 270);
    // Takes 270 on to 360, which is kept as 0. The three turns after it give 270 again and the
    // next one 0, so the angle stays below 360.
    pane->DoCommand(kCmdImageRotateRight);
    for (int i = 0; i < 3; ++i) pane->DoCommand(kCmdImageRotateRight);
    EXPECT_EQ(pane->GetRotate(), 270);
    pane->DoCommand(kCmdImageRotateRight);
    EXPECT_EQ(pane->GetRotate(), 0);
    // An angle that isn't a quarter turn is ignored, and the current 0 stays.
    pane->SetRotate(45);
    EXPECT_EQ(pane->GetRotate(), 0);
    pane->DoCommand(kCmdImageRotate180);
    EXPECT_EQ(pane->GetRotate(), 180);
    // A second half turn brings the angle back to 0. The document's bounds must then be 3000 x 20
    // again, with width and height in their first order.
    pane->DoCommand(kCmdImageRotate180);
    RECT doc{};
    pane->GetDocBounds(&doc);
    EXPECT_EQ(doc.right, 3000);
    EXPECT_EQ(doc.bottom, 20);

    // Keys: the character's command, else the key's (Shift as the event says).
    struct Key {
        char ch, key;
        int shift;
        float zoom;
        int rotation;
    };
    // The rows build on each other and must stay in this order. Zoom runs 1.25, 1.5625, 1.25, 1.0,
    // 1.25, 1.0, then rotation 90, 0, 270. The last row is the right arrow without Shift, which
    // turns nothing, so 270 remains.
    const Key keys[] = {
        {0, char(VK_UP), 1, 1.25f, 0},   {'=', 0, 0, 1.5625f, 0},      {'-', 0, 0, 1.25f, 0},
        {' ', 0, 0, 1.0f, 0},            {'+', 0, 0, 1.25f, 0},        {0, char(VK_DOWN), 1, 1.0f, 0},
        {0, char(VK_RIGHT), 1, 1.0f, 90}, {0, char(VK_LEFT), 1, 1.0f, 0}, {0, char(VK_LEFT), 1, 1.0f, 270},
        {0, char(VK_RIGHT), 0, 1.0f, 270},
    };
    for (const Key& k : keys) {
        // The pane reads Shift from the global event and not from an argument. It is reset
        // straight after the call, so that it doesn't leak into the next row.
        gEvent.shift = k.shift;
        pane->DoKeyDown(k.ch, k.key);
        gEvent.shift = 0;
        EXPECT_NEAR(pane->GetZoom(), k.zoom, 1e-4) << int(k.ch) << " " << int(k.key);
        EXPECT_EQ(pane->GetRotate(), k.rotation) << int(k.ch) << " " << int(k.key);
    }
}

// ---- Printing ----

bool HaveTools() {
    // The shell's "command -v" gives 0 when the tool is found. One missing tool is enough to skip
    // the printing tests, which can't measure a page without all three.
    for (const char* tool : {"pdfinfo", "pdftoppm", "convert"})
        if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) return false;
    return true;
}

// Prints a view to a PDF file and returns its path. An old file of that name is removed first, so
// a job that writes nothing can't pass with an earlier result. The answer has to be set before
// PrintAView, which asks for it, and is cleared afterwards so that it can't serve a later job.
std::string PrintToPdf(CView* view, const std::string& name) {
    const std::string pdf = Home() + "/" + name;
    std::remove(pdf.c_str());
    CPrint::InitPrint();
    QvPrintAnswer answer;
    answer.outputFile = pdf;
    QvSetPrintAnswer(answer);
    (new CPrint)->PrintAView(view, 0, 1);
    QvClearPrintAnswer();
    return pdf;
}

int PdfPages(const std::string& pdf) {
    const std::string info = CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    // Skips the six characters of "Pages:"; atoi passes over the blanks that follow. A missing or
    // unreadable PDF gives -1, which is different from a job of 0 pages.
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// What is drawn on a page, read at the print units' 79 dots per inch by
// poppler and trimmed by ImageMagick: its size, its left edge and the page's
// width (all 0 for a blank page).
struct PrintedBox {
    int w = 0, h = 0, x = 0, pageW = 0;
};
// Turns one PDF page into a picture and lets ImageMagick trim the blank border. The trimmed size
// comes first in its report, then the page's size and the offset of what was left, so the sample
// line gives w 40, h 30, pageW 671 and x 315. Pages count from 1.
PrintedBox BoxOnPage(const std::string& pdf, int page) {
    const std::string root = pdf + "-" + std::to_string(page);
    const std::string n = std::to_string(page);
    CommandOutput("pdftoppm -r 79 -singlefile -png -f " + n + " -l " + n + " '" + pdf + "' '" + root + "'");
    // "name PNG 40x30 671x869+315+420 8-bit ..."
    const std::string info = CommandOutput("convert '" + root + ".png' -fuzz 10% -trim info:- 2>/dev/null");
    PrintedBox box;
    int pageH = 0, y = 0;
    // Without " PNG " in the report, as when the page couldn't be drawn, the box keeps its zeros.
    // The search starts at that mark because the file name in front of it may hold digits too.
    const auto at = info.find(" PNG ");
    if (at != std::string::npos)
        std::sscanf(info.c_str() + at + 5, "%dx%d %dx%d+%d+%d", &box.w, &box.h, &box.pageW, &pageH, &box.x, &y);
    return box;
}

TEST_F(Viewers, PrintingPutsEachDCXPageOnAPageOfItsOwnAtItsSizeCentredAndKeepsThePageShown) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils or ImageMagick are not installed";
    const std::string dcx =
        MadeBy("print.dcx", "convert -size 40x30 xc:red -size 20x10 xc:blue -size 7x5 xc:green \"dcx:$OUT\"");
    ASSERT_FALSE(dcx.empty());
    auto* viewer = static_cast<CImageViewer*>(Open("print.dcx", 0, dcx));
    CDIBViewPane* pane = viewer->GetPane();
    ASSERT_NE(pane->GetSourceBitmap(), nullptr);
    // Shows the middle page before printing. The job has to go through all three, so the page
    // found afterwards tells whether the pane went back to it.
    pane->SetPageTo(2);
    const std::string pdf = PrintToPdf(viewer->GetWind(), "dcx.pdf");
    ASSERT_EQ(PdfPages(pdf), 3);
    const int sizes[3][2] = {{40, 30}, {20, 10}, {7, 5}};
    // One printed pixel equals one picture pixel at 79 dots per inch, so the sizes compare
    // directly, with 1 allowed for rounding. A 40-wide picture starting at 315 on a page 671 wide
    // has its middle at 335, against 335.5 for the page.
    for (int page = 1; page <= 3; ++page) {
        const PrintedBox box = BoxOnPage(pdf, page);
        // Smaller than the page: printed at its own size, never enlarged.
        EXPECT_NEAR(box.w, sizes[page - 1][0], 1) << page;
        EXPECT_NEAR(box.h, sizes[page - 1][1], 1) << page;
        // Centred across the page (the side margins are equal).
        EXPECT_NEAR(box.x + box.w / 2.0, box.pageW / 2.0, 2) << page;
    }
    // The window shows the page it showed before.
    EXPECT_EQ(pane->GetCurrentPage(), 2);
    EXPECT_EQ(pane->GetSourceBitmap()->GetWidth(), 20);
}

// A picture pane that, as its printing pass starts, asks for its window to be
// closed; the close comes at the first page turn.
class ClosingDIBPane : public CDIBViewPane {
public:
    using CDIBViewPane::CDIBViewPane;
    // Runs in the counting pass as well as the printing pass, and posts the close only in the
    // latter, as the job must have started. The close is only posted, so the window still stands
    // when the base is called. Nothing may follow that call: the window, and this pane with it,
    // can be gone when it returns.
    void PrintPane(CPrint* job) override {
        if (job->PrintingNotCounting()) closer->PostClose(window);
        CDIBViewPane::PrintPane(job);
    }
    // Both are set by the test before it prints; the override uses them without a check.
    const qvtest::ViewCloser* closer = nullptr;
    CView* window = nullptr;
};

// The window of a three-page DCX is closed at the first page turn: the job
// ends after the first page, and the pane that went is not touched (no page
// put back; the address sanitizer watches).
TEST_F(Viewers, AWindowClosedAtAPageTurnOfADCXEndsTheJobWithoutTouchingThePane) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils or ImageMagick are not installed";
    const std::string dcx =
        MadeBy("closing.dcx", "convert -size 40x30 xc:red -size 20x10 xc:blue -size 7x5 xc:green \"dcx:$OUT\"");
    ASSERT_FALSE(dcx.empty());
    qvtest::ViewCloser closer;
    ASSERT_TRUE(closer.Window());
    CGlobalPrefs prefs;
    fwtest::CRecordingWin* win = Window("closing");
    auto* pane = new ClosingDIBPane(&prefs);
    RECT r{0, 0, 300, 200};
    ASSERT_EQ(pane->IPane(CDIBViewPane::kPaneID, &r, win, win), 0);
    // Fills a handle with the file's bytes, which are reachable only between TQLock and TQUnLock.
    // It goes to the pane directly, with no viewer between, so that the test can use its own pane
    // class.
    TQHandle data = TQNewHandle(static_cast<uint32_t>(dcx.size()));
    std::memcpy(TQLock(data, nullptr), dcx.data(), dcx.size());
    TQUnLock(data, 0);
    ASSERT_EQ(pane->SetSourceHandle(&data, kTQGraphicsDCX), 1);
    ASSERT_EQ(pane->GetNumberOfPages(), 3);
    pane->SetPageTo(2);
    pane->closer = &closer;
    pane->window = win;
    const std::string pdf = PrintToPdf(win, "closing.pdf");
    // From here on win and pane may point to freed memory. IsValidView gets the address to look it
    // up; neither pointer may be followed any more.
    EXPECT_FALSE(IsValidView(win)) << "the window was not closed during the job";
    // The abort flag and the missing status dialog show that the job was wound up properly, not
    // just cut off after its first page.
    EXPECT_EQ(CPrint::bUserAbort, 1);
    EXPECT_EQ(gPrintStatusDialog, nullptr);
    EXPECT_LT(PdfPages(pdf), 3) << "the job went on after the window went";
    // The window has been destroyed by its own closing, so its entry has to leave the fixture's
    // list before anything goes through that list again.
    roots.pop_back();
}

TEST_F(Viewers, APictureLargerThanThePageShrinksInProportionAndAutoRotateTurnsItToThePage) {
    if (!HaveTools()) GTEST_SKIP() << "poppler-utils or ImageMagick are not installed";
    const std::string wide = MadeBy("wide.png", "convert -size 1600x400 xc:red \"png:$OUT\"");
    ASSERT_FALSE(wide.empty());
    struct Case {
        int32_t autoRotate;
        bool turned;
    };
    // The same 1600 x 400 picture is printed twice, with the setting off and on. Each round has
    // its own preferences, window and PDF name, so no state is carried over.
    for (const Case c : {Case{0, false}, Case{1, true}}) {
        SCOPED_TRACE(c.autoRotate);
        CGlobalPrefs prefs;
        prefs.SetLong(kPrefAutoRotate, 0, c.autoRotate);
        fwtest::CRecordingWin* win = Window("print");
        auto* pane = new CDIBViewPane(&prefs);
        RECT r{0, 0, 300, 200};
        ASSERT_EQ(pane->IPane(CDIBViewPane::kPaneID, &r, win, win), 0);
        TQHandle data = TQNewHandle(static_cast<uint32_t>(wide.size()));
        std::memcpy(TQLock(data, nullptr), wide.data(), wide.size());
        TQUnLock(data, 0);
        ASSERT_EQ(pane->SetSourceHandle(&data, kTQGraphicsPNG), 1);
        const std::string pdf = PrintToPdf(win, "wide" + std::to_string(c.autoRotate) + ".pdf");
        ASSERT_EQ(PdfPages(pdf), 1);
        const PrintedBox box = BoxOnPage(pdf, 1);
        ASSERT_GT(box.w, 0);
        ASSERT_GT(box.h, 0);
        // A blank page was ruled out above, so the divisions below have no zero. The picture must
        // be narrower than the page although its 1600 pixels are more than the page's width at
        // this resolution.
        EXPECT_LT(box.w, box.pageW);
        // 4 : 1 kept, on its side when turned to the portrait page.
        const double ratio = c.turned ? double(box.h) / box.w : double(box.w) / box.h;
        EXPECT_NEAR(ratio, 4.0, 0.1) << box.w << "x" << box.h;
        // The pane's own view is not turned by printing.
        EXPECT_EQ(pane->GetRotate(), 0);
        // Takes down this round's window, and the pane in it, before prefs goes out of scope,
        // because the pane was given its address. The list entry goes with it, so the window isn't
        // disposed of twice.
        win->Dispose();
        roots.pop_back();
    }
}

TEST_F(Viewers, APrintCommandWithAnArgumentPrintsWithoutTheDialogAndReadsNoAutoRotate) {
    const std::string png = MadeBy("small.png", "convert -size 8x8 xc:red \"png:$OUT\"");
    auto* viewer = static_cast<CImageViewer*>(Open("small.png", 0, png));
    CDIBViewPane* pane = viewer->GetPane();
    EXPECT_EQ(pane->GetPrintSettingsSource(), kPrintSettingsPane);
    struct Case {
        long argument;
        tPrintSettingsSource source;
    };
    // Only the command the user gives shows the print dialog, whose answer
    // names the file.
    for (const Case c : {Case{1, kPrintSettingsNone}, Case{0, kPrintSettingsPane}}) {
        // Argument 1 comes first on purpose: the pane starts with its own settings as the source,
        // so the first round shows the change away from them and the second the change back.
        const std::string pdf = Home() + "/command" + std::to_string(c.argument) + ".pdf";
        std::remove(pdf.c_str());
        CPrint::InitPrint();
        QvPrintAnswer answer;
        answer.outputFile = pdf;
        QvSetPrintAnswer(answer);
        // The command reads its argument from this global. It is put back to 0 at once, as later
        // commands would otherwise look as if they had one.
        gCmdArg = c.argument;
        pane->DoCommand(kCmdPrint);
        gCmdArg = 0;
        QvClearPrintAnswer();
        EXPECT_EQ(pane->GetPrintSettingsSource(), c.source) << c.argument;
        // The file name is known only through the dialog's answer. With argument 1 no dialog asks
        // for it, so no file may appear under that name.
        EXPECT_EQ(std::filesystem::exists(pdf), c.argument == 0) << c.argument;
    }
}

// ---- Tools ----

TEST_F(Viewers, TheGraveAccentCyclesTheScribbleToolsAndFreehandStrokesStayUntilTheNextRepaint) {
    const std::string white = MadeBy("white.png", "convert -size 200x150 xc:white \"png:$OUT\"");
    auto* viewer = static_cast<CImageViewer*>(Open("white.png", 0, white));
    CDIBViewPane* pane = viewer->GetPane();
    // At actual size one picture pixel is one window pixel, so the stroke from 20 to 120 lies well
    // within the 200 x 150 white picture.
    pane->DoCommand(kCmdImageActualSize);
    EXPECT_EQ(pane->GetTool(), kCmdImageSelectTool);
    // From any other tool to freehand, then on by one to 10006 and round.
    const int32_t cycle[] = {10000, 10001, 10002, 10003, 10004, 10005, 10006, 10000};
    // The first key press comes from the select tool and has to land on 10000, not on the select
    // tool's number plus one. The eighth follows 10006 and goes round to 10000, which also leaves
    // freehand chosen for the drag below.
    for (int32_t tool : cycle) {
        pane->DoKeyDown('`', 0);
        EXPECT_EQ(pane->GetTool(), tool);
    }
    // A freehand drag across the picture leaves a red stroke on the window.
    Drain();
    POINT pa{20, 40}, pb{120, 40};
    // The script takes screen positions, while the points are meant within the pane, so both are
    // converted first.
    ClientToScreen(pane->GetWindHnd(), &pa);
    ClientToScreen(pane->GetWindHnd(), &pb);
    const TQPoint a{pa.x, pa.y}, b{pb.x, pb.y};
    // A timed drag: pressed at 1000, moved in four steps of 32 up to 1128, released at 1200. The
    // steps land at a quarter, a half, three quarters and the whole of the way, and the last event
    // lets the release be followed by one more reading.
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, a.x, a.y, 0);
    QvInputScriptMouse(1000, a.x, a.y, QV_MOUSE_LEFT);
    for (int i = 1; i <= 4; ++i)
        QvInputScriptMouse(1000 + DWORD(32 * i), a.x + (b.x - a.x) * i / 4, a.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(1200, b.x, b.y, 0);
    QvInputScriptMouse(1216, b.x, b.y, 0);
    // The drag takes place inside this loop, as the messages are handed out. It runs until the
    // script is used up, so the pixels below are read after the release.
    while (QvInputScriptActive()) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    // Reads one pixel of the window as 0xRRGGBB from a screen position. The position is made
    // relative to the outermost window, the stride is divided by 4 because it counts bytes and a
    // pixel has four, and the mask drops the top byte.
    auto pixel = [&](TQPoint p) {
        // The viewer's window is a child of the frame, which holds the pixels.
        HWND top = pane->GetWindHnd();
        while (GetParent(top)) top = GetParent(top);
        RECT w;
        GetWindowRect(top, &w);
        QvSurface* surface = QvWindowSurface(top);
        return QvSurfacePixels(surface)[(p.y - w.top) * (QvSurfaceStride(surface) / 4) + (p.x - w.left)] & 0xFFFFFF;
    };
    // Halfway along the stroke, away from its ends. The point 20 below it must still be white,
    // which shows that a thin line was drawn and not an area filled.
    const TQPoint mid{(a.x + b.x) / 2, a.y};
    EXPECT_EQ(pixel(mid), 0xFF0000u);
    EXPECT_EQ(pixel(TQPoint{mid.x, mid.y + 20}), 0xFFFFFFu);
    // Not kept: a repaint shows the picture alone.
    pane->Inval();
    pane->Update();
    EXPECT_EQ(pixel(mid), 0xFFFFFFu);
}

TEST_F(Viewers, TheZoomToolsCursorFollowsShiftAndControlAndTheHandHasItsOwn) {
    const std::string png = MadeBy("cursor.png", "convert -size 50x50 xc:white \"png:$OUT\"");
    auto* viewer = static_cast<CImageViewer*>(Open("cursor.png", 0, png));
    CDIBViewPane* pane = viewer->GetPane();
    struct Case {
        long tool;
        int key;  // held down, or 0
        unsigned cursor;
    };
    const Case cases[] = {
        {kCmdImageZoomTool, 0, kImageZoomInCursor},
        {kCmdImageZoomTool, VK_SHIFT, kImageZoomOutCursor},
        {kCmdImageZoomTool, VK_CONTROL, kImageZoomOutCursor},
        {kCmdImageHandTool, 0, kImageHandCursor},
        {kCmdImageHandTool, VK_CONTROL, kImageHandCursor},
    };
    // The key goes down after the tool is chosen and before the cursor is set, and comes up again
    // within the round. A key left down would change the cursor of the next case.
    for (const Case& c : cases) {
        pane->DoCommand(c.tool);
        if (c.key) QvInjectKey(c.key, true);
        pane->UpdateCursor(TQPoint{5, 5});
        EXPECT_EQ(QvCursorId(GetCursor()), c.cursor) << c.tool << " " << c.key;
        if (c.key) QvInjectKey(c.key, false);
    }
    // The select tool leaves the framework's arrow.
    pane->DoCommand(kCmdImageSelectTool);
    pane->UpdateCursor(TQPoint{5, 5});
    EXPECT_EQ(QvCursorId(GetCursor()), 32512u);
    // With the mouse resting over the picture, Control going down changes the
    // zoom tool's cursor on the next idle pass.
    pane->DoCommand(kCmdImageZoomTool);
    TQPoint over{10, 10};
    pane->LocalToGlobal(&over);
    // Puts the mouse over the picture, since the idle pass looks at where the pointer is. From
    // here on the cursor has to change through Idle alone, without a mouse move.
    QvInjectMouse(over.x, over.y, 0);
    Drain();
    pane->Idle();
    pane->UpdateCursor(TQPoint{10, 10});
    ASSERT_EQ(QvCursorId(GetCursor()), unsigned(kImageZoomInCursor));
    QvInjectKey(VK_CONTROL, true);
    pane->Idle();
    EXPECT_EQ(QvCursorId(GetCursor()), unsigned(kImageZoomOutCursor));
    QvInjectKey(VK_CONTROL, false);
    pane->Idle();
    EXPECT_EQ(QvCursorId(GetCursor()), unsigned(kImageZoomInCursor));
    // Forgets the injected mouse position and keys, so the next test doesn't start with them.
    QvResetInput();
}

TEST_F(Viewers, ATallPictureAsksForAThirdOfItsSizeAndAOneBitPictureBecomesGrey) {
    const std::string tall = MadeBy("tall.png", "convert -size 200x1500 xc:black \"png:$OUT\"");
    auto* viewer = static_cast<CImageViewer*>(Open("tall.png", 0, tall));
    RECT r{};
    viewer->GetPane()->GetOptimalPaneRect(&r);
    // 60 x 450 is three tenths of 200 x 1500 in both directions, so the proportions are kept.
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(r.bottom, 450);
    // Writes a checkerboard of pure black and white with one bit per pixel. The pane must hold it
    // with 8 bits per pixel after decoding.
    const std::string mono = MadeBy("mono.bmp", "convert -size 16x8 pattern:checkerboard -monochrome \"bmp3:$OUT\"");
    auto* bits = static_cast<CImageViewer*>(Open("mono.bmp", 0, mono));
    const CDIBitmap* bitmap = bits->GetPane()->GetSourceBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetPixelFormat(), kTQPixel8Bit);
}

TEST_F(Viewers, ClosingTheWindowLetsTheViewerForgetItsPaneAndGoOnTheNextIdlePass) {
    auto* viewer = static_cast<CTextViewer*>(Open("closing.txt", kTEXT, "a\nb\n"));
    ASSERT_NE(viewer->GetWind(), nullptr);
    ASSERT_NE(viewer->GetEditor(), nullptr);
    EXPECT_FALSE(viewer->GetIdleDelete());
    // The window is closed from its side, as a user would do it. Drain then handles what the
    // closing left in the queue, before the pointers are checked.
    viewer->GetWind()->Close();
    Drain();
    // The viewer outlives its window, so it must have dropped its pointers to the window, the
    // director and the editor. It is only marked for deletion at this point: the test still calls
    // it below, and TearDown deletes it.
    EXPECT_EQ(viewer->GetWind(), nullptr);
    EXPECT_EQ(viewer->GetDirector(), nullptr);
    EXPECT_EQ(viewer->GetEditor(), nullptr);
    EXPECT_TRUE(viewer->GetIdleDelete());
    // Data arriving after the window went is taken without a pane.
    tReplyData late = Packet(kViewedID, 12, "c\n", true);
    viewer->HandleObjData(&late);
}

// A resource fork holding one 'snd ' resource after a 'STR ' one.
std::string SoundFork(const std::string& sound) {
    auto be = [](uint32_t v, int n) {
        std::string s;
        for (int i = n - 1; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
        return s;
    };
    // The string's resource takes 4 + 1 bytes, so the sound's length word is at offset 5 of the
    // data part. The second reference entry below stores that 5.
    const std::string data = be(1, 4) + "x" + be(uint32_t(sound.size()), 4) + sound;
    // 24 zero bytes and two offset words put the type list at 28. Its count is stored less one, so
    // 1 stands for two types.
    std::string map = std::string(24, '\0') + be(28, 2) + be(0, 2) + be(1, 2);
    // Reference lists are counted from the type list: 2 + 2 * 8 = 18 for the first, and 12 bytes
    // further on, 30, for the second.
    map += "STR " + be(0, 2) + be(18, 2) + "snd " + be(0, 2) + be(30, 2);
    map += be(128, 2) + be(0xFFFF, 2) + std::string(1, '\0') + be(0, 3) + be(0, 4);
    map += be(129, 2) + be(0xFFFF, 2) + std::string(1, '\0') + be(5, 3) + be(0, 4);
    // The data follow the 16-byte header directly, so the data offset is 16 and the map comes
    // right after the data. The reader has to take both places from the header.
    std::string fork = be(16, 4) + be(16 + uint32_t(data.size()), 4) + be(uint32_t(data.size()), 4) +
                       be(uint32_t(map.size()), 4);
    return fork + data + map;
}

TEST_F(Viewers, ASoundFileKeepsItsFirstSoundResourceAndOneWithoutPlaysNothing) {
    ProgramResourceChain program;  // the sound window's form
    // The length 4 is given because the first byte is zero; without it the string would be empty.
    const std::string sound = std::string("\x00\x01\x00\x01", 4) + std::string(60, 's');
    const std::string fork = SoundFork(sound);
    for (bool withSound : {true, false}) {
        std::string bytes = fork;
        // Renames the type in the map to another of four characters, so that all offsets stay
        // right and only the sound is missing. The first "snd " found is the one in the type list,
        // as the sound's own bytes don't contain it.
        if (!withSound) bytes.replace(bytes.find("snd "), 4, "STR#");
        const tGenericFileInfo info = Info("beep", kSfil, 0, bytes.size());
        auto* viewer = static_cast<CSndViewer*>(ChooseViewer(&conn, info, 0));
        ASSERT_NE(viewer, nullptr);
        viewers.push_back(viewer);
        ASSERT_EQ(viewer->IViewer(6, kViewedID, &info, nullptr), 0);
        // The data fork is empty, but its last packet is sent all the same. The sound comes in the
        // resource packets after it, in pieces of 100 bytes, so it can be looked up only once all
        // have been joined.
        tReplyData data = Packet(kViewedID, 12, "", true);
        viewer->HandleObjData(&data);
        for (size_t at = 0; at < bytes.size(); at += 100) {
            tReplyData r = Packet(kViewedID, 13, bytes.substr(at, 100), at + 100 >= bytes.size());
            viewer->HandleObjData(&r);
        }
        EXPECT_EQ(viewer->IsSoundReady(), withSound);
        // The window's form shows the file's size and has the two buttons.
        CForm* form = viewer->GetForm();
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->GetLong(CSndViewer::kSizeField), int32_t(bytes.size()));
        // Walks through the form's boxes and notes each command that isn't 0, in the form's order.
        // The callback is a plain function without captures, so the list is handed through as the
        // user pointer.
        std::vector<int32_t> commands;
        form->GetFormBox()->ForEachChild(-1, kForEachAll, [](CBox* box, void* user) -> int32_t {
            if (box->GetCommand()) static_cast<std::vector<int32_t>*>(user)->push_back(box->GetCommand());
            return kForEachGoOn;
        }, &commands);
        EXPECT_EQ(commands, (std::vector<int32_t>{CSndViewer::kCmdPlay, CSndViewer::kCmdStop}));
        TQHandle held = viewer->GetResourceFork();
        ASSERT_NE(held, 0u);
        // Copies the bytes out while the handle is locked. With a sound, the fork's handle has
        // been reduced to the sound's bytes; without one it still holds the whole fork as
        // received.
        const std::string kept(static_cast<const char*>(TQLock(held, nullptr)), TQGetHandleSize(held));
        TQUnLock(held, 0);
        EXPECT_EQ(kept, withSound ? sound : bytes);
    }
}

// A viewer that counts its completions.
class CountingViewer : public CViewer {
public:
    // Sets the buffering flag, and the tests below then look for the bytes in the fork's handle.
    explicit CountingViewer(CQVConnObject* conn) : CViewer(conn) { fBufferFlag = 1; }
    // Counts and does nothing else, so a completion that comes too early or twice shows in the
    // number.
    void AllDataIn() override { ++completions; }
    int completions = 0;
};

TEST_F(Viewers, TheBaseCompletesOnTheLastResourcePacketAndRefusesMoreDataThanAnnounced) {
    auto* viewer = new CountingViewer(&conn);
    viewers.push_back(viewer);
    const tGenericFileInfo info = Info("data.bin", 0, 10);
    // With this flag at 0 the viewer belongs to a transfer and not to an opened window, so it
    // gives up the server object on completion. That is why the object ID is -1 further down.
    viewer->SetOpenedByOpen(0);
    ASSERT_EQ(viewer->IViewer(6, kViewedID, &info, nullptr), 0);
    tReplyData a = Packet(kViewedID, 12, "0123456789", true);
    viewer->HandleObjData(&a);
    // The data fork is whole at this point, ten bytes of ten, but the resource fork's last packet
    // is still to come.
    EXPECT_EQ(viewer->completions, 0);
    // A file without a resource fork completes on its empty last packet; the
    // transfer's viewer then lets the server object go.
    tReplyData end = Packet(kViewedID, 13, "", true);
    viewer->HandleObjData(&end);
    EXPECT_EQ(viewer->completions, 1);
    EXPECT_EQ(viewer->GetObjID(), -1);
    EXPECT_EQ(viewer->GetReceived(), 10u);

    auto* over = new CountingViewer(&conn);
    viewers.push_back(over);
    // Uses an ID of its own, 41, and its packets carry the same, which keeps the two viewers in
    // this test apart. The announced size is again 10 bytes.
    ASSERT_EQ(over->IViewer(6, kViewedID + 1, &info, nullptr), 0);
    tReplyData first = Packet(kViewedID + 1, 12, "0123456", false);
    over->HandleObjData(&first);
    // Seven and five make more than ten: the packet is refused whole, the
    // user is told once, and the rest of the file is dropped.
    conn.reported.clear();
    tReplyData second = Packet(kViewedID + 1, 12, "78901", false);
    over->HandleObjData(&second);
    // One byte would fit, 7 + 1 being less than 10, and is dropped all the same: once a packet has
    // been refused, the viewer takes no more. The position therefore stays at 7 and the error is
    // reported once.
    tReplyData third = Packet(kViewedID + 1, 12, "7", false);
    over->HandleObjData(&third);
    EXPECT_EQ(over->GetDataPosition(), 7);
    EXPECT_TRUE(over->IsRefusingData());
    EXPECT_EQ(std::count(conn.reported.begin(), conn.reported.end(), kErrViewLowMemory), 1);
    // A direct append is turned away too, with a code that differs from the one reported to the
    // user.
    EXPECT_EQ(over->AppendToFork(0, reinterpret_cast<const uint8_t*>("abcd"), 4, 0), kErrViewIncomplete);
}

// The largest block any handle holds now.
uint32_t LargestHandleBlock() {
    // Goes through the handle table and skips free entries, whose sizes mean nothing. The result
    // covers the whole program and not just the viewer, so the limits it is held against have to
    // leave room for other blocks.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < gNumTableEntries; ++i)
        if (!(gpTagTable[i].flags & kTQTagFree)) largest = std::max(largest, gpTagTable[i].allocSize);
    return largest;
}

// A file announced at almost 4 GiB of which a few bytes come: the viewer
// holds what came, and takes the rest as it comes.
TEST_F(Viewers, AnAnnouncedSizeCostsNothingUntilItsDataComes) {
    auto* viewer = new CountingViewer(&conn);
    viewers.push_back(viewer);
    // The two sizes add up to exactly 0xFFFFFFFF, the most a 32-bit sum can hold without wrapping
    // round.
    const tGenericFileInfo info = Info("huge.bin", 0, 0xFFFFFFF0u, 0xF);
    ASSERT_EQ(viewer->IViewer(6, kViewedID, &info, nullptr), 0);
    // Opening alone must not reserve the announced size: no block may reach 1 MiB, though almost 4
    // GiB were promised.
    EXPECT_LT(LargestHandleBlock(), 1u << 20);
    std::string sent;
    // 40 packets of 700 bytes make 28000. Each has another letter than the one before, so a piece
    // lost, doubled or put in the wrong place shows in the comparison.
    for (int i = 0; i < 40; ++i) {
        const std::string piece(700, static_cast<char>('a' + i % 26));
        tReplyData r = Packet(kViewedID, 12, piece, false);
        viewer->HandleObjData(&r);
        sent += piece;
    }
    EXPECT_FALSE(viewer->IsRefusingData());
    ASSERT_EQ(viewer->GetDataPosition(), static_cast<int32_t>(sent.size()));
    EXPECT_LT(LargestHandleBlock(), 1u << 20);
    CLockedBytes held(viewer->GetDataFork());
    // The handle may be larger than what has come, because it can grow ahead of the data. Only the
    // first part, as long as the text sent, is compared.
    ASSERT_GE(held.Size(), sent.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(held.Bytes()), sent.size()), sent);
}

// The 16-bit gauge: small files count in 256-byte steps as before, large ones
// in steps large enough that neither value passes 32767 or turns negative.
TEST(ViewerGauge, LargeSizesScaleDownWithoutWrapping) {
    struct Case {
        uint64_t received, expected;
        int16_t done, total;
    };
    // Both values are divided by one step. 2800 and 5000 give 10 and 19 with 256. For 10 MiB that
    // step would give 40960, over 32767, so 512 is used, giving 8192 and 20480. The largest size
    // needs 131072, which makes it 32767 and turns 1 GiB into 8192.
    const Case cases[] = {
        {2800, 5000, 10, 19},
        {0, 8388352, 0, 32767},                        // the last size 256-byte steps hold
        {4u << 20, 10u << 20, 8192, 20480},            // 10 MB wrapped before
        {0xFFFFFFFFull, 0xFFFFFFFFull, 32767, 32767},  // the largest a file announces
        {1u << 30, 0xFFFFFFFFull, 8192, 32767},
    };
    for (const Case& c : cases) {
        // No expected value is negative, so a result that was never written is noticed.
        int16_t done = -1, total = -1;
        ScaleProgress(c.received, c.expected, &done, &total);
        EXPECT_EQ(done, c.done) << c.expected;
        EXPECT_EQ(total, c.total) << c.expected;
    }
}

// Save writes the new file beside the old and renames it over: a write that
// fails (here the file-size limit, as a full disk would) leaves the file that
// was there as it was, and no temporary file behind.
TEST_F(Viewers, AFailedSaveLeavesTheFileThatWasThere) {
    const std::string png = MadeBy("pic.png", "convert -size 64x48 gradient:red-blue \"png:$OUT\"");
    // The picture has to be well over the limit of 100 bytes set below, or the save would succeed.
    ASSERT_GT(png.size(), 200u);
    auto* viewer = static_cast<CImageViewer*>(Open("pic.png", 0, png));
    CDIBViewPane* pane = viewer->GetPane();
    const std::string folder = Home() + "/kept";
    std::filesystem::create_directories(folder);
    WriteAll(folder + "/old.png", "the user's own file");
    std::string win;
    ASSERT_TRUE(QvPathFromNative(folder, win));
    int result = 0;
    {
        struct rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the file-size limit raises SIGXFSZ, which would end the whole test program.
        // Ignored, it lets the write come back with an error that Save can handle.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Lowers just the soft limit. The hard one stays as it was, which is what allows the old
        // value to be set again without special rights.
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        QvScriptFileDialogAnswers({win + "\\old.png"});
        result = pane->DoSave();
        // The limit holds for the whole process, so it is lifted before the checks, which may have
        // to write reports of their own. The signal's handler comes back after the limit, so that
        // it can't be hit in between.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
        QvClearRecordedFileDialogs();
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(ReadAll(folder + "/old.png"), "the user's own file");
    std::vector<std::string> left;
    // Lists the whole folder instead of looking for a certain name, so a temporary file is found
    // whatever it is called.
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"old.png"});
    // Without the limit the same save replaces it.
    QvScriptFileDialogAnswers({win + "\\old.png"});
    // The same save without the limit shows that the failure above came from the limit and not
    // from the path or the scripted answer.
    EXPECT_EQ(pane->DoSave(), 0);
    QvClearRecordedFileDialogs();
    EXPECT_EQ(ReadAll(folder + "/old.png"), png);
}

}  // namespace
