// Document windows: Save As of their panes' text, the print command, and the
// window icon made from a colour icon.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/dialogs.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/graphics/print.h"
#include "framework/windows/textoutstream.h"
#include "framework/windows/wind.h"
#include "platform/icons.h"
#include "platform/locations.h"
#include "platform/printdlg.h"
#include "platform/resources.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/pict_fixtures.h"
#include "tests/harness/print_pane.h"
#include "tests/support/test_home.h"
#include "tqfile/cdiskfile.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Pascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// A pane that writes a fixed text when saved as text.
class TextView : public CRecordingWin {
public:
    TextView(std::string name, std::string text) : CRecordingWin(std::move(name)), text_(std::move(text)) {}
    int SaveToStream(CTextOutStream* stream) override {
        return stream->Write(reinterpret_cast<const unsigned char*>(text_.data()), static_cast<long>(text_.size()));
    }

private:
    std::string text_;
};

// A document window that counts its print jobs' calls.
class Doc : public CWind {
public:
    void PrePrintActions(CPrint*) override { ++printed; }
    int printed = 0;
};

class DocWindow : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        folder = qvtest::Home() + "/saveas";
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_TRUE(QvWinFolder(folder, winFolder));
        QvClearRecordedFileDialogs();
        GlobErrReported = 0;
        GlobErrCode = 0;
        // The save dialog starts in the Download folder of the program's home.
        download = QvProgramFolder() + "/Download";
        madeDownload = !fs::exists(download) && fs::create_directory(download);
    }
    void TearDown() override {
        QvClearRecordedFileDialogs();
        if (madeDownload) fs::remove(download);
        FrameworkTest::TearDown();
    }
    Doc* OpenDoc(const std::string& title) {
        auto* w = new Doc;
        RECT r{40, 40, 400, 300};
        EXPECT_EQ(w->IWind(kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel, &r, nullptr, 300, 0), 0);
        unsigned char t[256];
        t[0] = static_cast<unsigned char>(title.size());
        std::memcpy(t + 1, title.data(), title.size());
        w->SetTitle(t);
        roots.push_back(w);
        return w;
    }
    std::string folder, winFolder, download;
    bool madeDownload = false;
};

TEST_F(DocWindow, SaveAsProposesTheTitleAsAFileName) {
    struct Case {
        std::string title, name;
    } cases[] = {
        {"notes.text12", "notes.text12.txt"},  // six characters after the first dot
        {"notes.text1", "notes.text1"},        // five
        {"notes.tx5", "notes.tx5"},          // a dot and three letters: as it is
        {"a.b.c", "a.b.c"},                  // three characters after the first dot
        {"Inbox", "Inbox.txt"},
        {std::string(70, 'x'), std::string(59, 'x') + ".txt"},
        {"", ".txt"},
    };
    for (const Case& c : cases) {
        unsigned char title[256], name[256];
        title[0] = static_cast<unsigned char>(c.title.size());
        std::memcpy(title + 1, c.title.data(), c.title.size());
        SaveAsFileName(title, name);
        EXPECT_EQ(Pascal(name), c.name) << c.title;
    }
}

TEST_F(DocWindow, SaveAsWritesEachSavedPaneFollowedByANewLine) {
    Doc* w = OpenDoc("Minutes of the meeting");
    auto* a = new TextView("a", "Alpha");
    auto* b = new TextView("b", "Beta");
    auto* c = new TextView("c", "Gamma");
    RECT r{0, 0, 50, 50};
    ASSERT_EQ(a->IWin("a", &r, 2, kWFChildPane, w, w), 0);
    ASSERT_EQ(b->IWin("b", &r, 3, kWFChildPane, w, w), 0);
    ASSERT_EQ(c->IWin("c", &r, 4, kWFChildPane, w, w), 0);
    b->SetSavedAsText(0);
    QvScriptFileDialogAnswers({winFolder + "\\minutes.txt"});
    EXPECT_EQ(w->DoCommand(5), 1);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].initialName, "Minutes of the meeting.txt");
    EXPECT_EQ(Slurp(folder + "/minutes.txt"), "Alpha\r\nGamma\r\n");
    EXPECT_EQ(GlobErrReported, 0);

    // Command 14 does the same; a file that was there is replaced.
    QvScriptFileDialogAnswers({winFolder + "\\minutes.txt"});
    c->SetSavedAsText(0);
    EXPECT_EQ(w->DoCommand(14), 1);
    EXPECT_EQ(Slurp(folder + "/minutes.txt"), "Alpha\r\n");
}

TEST_F(DocWindow, SaveAsReportsFileErrorsButNotACancel) {
    Doc* w = OpenDoc("Report");
    QvScriptFileDialogAnswers({""});
    w->DoCommand(5);
    EXPECT_EQ(GlobErrReported, 0);
    EXPECT_TRUE(fs::is_empty(folder));

    // A folder that is not there: the user hears of it.
    QvScriptFileDialogAnswers({winFolder + "\\missing\\report.txt"});
    w->DoCommand(5);
    EXPECT_EQ(GlobErrReported, 1);
    EXPECT_NE(GlobErrCode, 0);
    EXPECT_NE(GlobErrCode, 4109);
}

TEST_F(DocWindow, ThePrintCommandPrintsTheWindowWithTheDialogUnlessPostedWithAnArgument) {
    Doc* w = OpenDoc("Printed");
    auto* pane = new qvharness::CPrintedTextPane("text");
    RECT r{10, 10, 200, 100};
    ASSERT_EQ(pane->IWin("text", &r, 2, kWFChildPane, w, w), 0);
    pane->lines = {"Printed line"};
    CPrint::InitPrint();
    QvPrintAnswer answer;
    answer.outputFile = folder + "/printed.pdf";
    answer.accept = false;  // the dialog is cancelled
    QvSetPrintAnswer(answer);
    const int dialogs = QvPrintDialogCount();
    gCmdArg = 0;
    EXPECT_EQ(w->DoCommand(9), 1);
    EXPECT_EQ(w->printed, 1);
    EXPECT_EQ(QvPrintDialogCount(), dialogs + 1);
    EXPECT_EQ(pane->printingPasses, 0);

    // Posted with an argument: no dialog, printed at once.
    gCmdArg = 1;
    EXPECT_EQ(w->DoCommand(9), 1);
    gCmdArg = 0;
    EXPECT_EQ(w->printed, 2);
    EXPECT_EQ(QvPrintDialogCount(), dialogs + 1);
    EXPECT_EQ(pane->printingPasses, 1);
    QvClearPrintAnswer();
    CPrint::InitPrint();
}

// A resource module holding one colour icon.
struct IconModule {
    std::vector<uint8_t> bytes;
    QvResourceEntry entry{};
    QvResourceTable table{};
    HINSTANCE instance = nullptr;
    CWinResFile* file = nullptr;
    explicit IconModule(const picttest::Icon& icon) : bytes(picttest::MakeIcon(icon)) {
        entry = QvResourceEntry{"CICN", 0, nullptr, 140, bytes.data(), static_cast<uint32_t>(bytes.size())};
        table = QvResourceTable{&entry, 1};
        instance = QvRegisterResourceModule(&table);
        file = new CWinResFile;
        EXPECT_EQ(file->IByInstance(instance), 0);
        TQSetCurrentResMem(file);
    }
    ~IconModule() {
        TQSetCurrentResMem(nullptr);
        file->Dispose();
        QvUnregisterResourceModule(instance);
    }
};

TEST_F(DocWindow, TheWindowIconIsTheColourIconWithItsMask) {
    // A 16-pixel icon of 8-bit pixels: diagonal stripes of three colours, a
    // ring of clear pixels around a solid middle.
    picttest::Icon icon;
    icon.width = icon.height = 16;
    icon.bits = 8;
    icon.table = {{250, 240, 230}, {10, 120, 200}, {90, 0, 60}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            icon.pixels.push_back(uint8_t((x + 2 * y) % 3));
            const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
            icon.mask.push_back(uint8_t(!edge && (x + y) % 7 != 0));
        }
    IconModule module(icon);
    const int before = QvLiveIconCount();
    Doc* w = OpenDoc("With icon");
    HWND h = w->GetWindHnd();

    w->SetWindowIcon(141);  // no such icon: nothing changes
    EXPECT_EQ(w->GetWindowIcon(), nullptr);
    EXPECT_EQ(SendMessageA(h, WM_GETICON, ICON_BIG, 0), 0);

    w->SetWindowIcon(140);
    HICON first = w->GetWindowIcon();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_SMALL, 0)), first);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(h, WM_GETICON, ICON_BIG, 0)), first);

    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(first, &info));
    std::vector<uint8_t> colour(16 * 16 * 4), mask(2 * 16);
    EXPECT_EQ(GetBitmapBits(info.hbmColor, static_cast<LONG>(colour.size()), colour.data()), 16 * 16 * 4);
    EXPECT_EQ(GetBitmapBits(info.hbmMask, static_cast<LONG>(mask.size()), mask.data()), 2 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const size_t i = size_t(y * 16 + x);
            const bool opaque = icon.mask[i] != 0;
            const bool maskSet = (mask[size_t(y * 2 + x / 8)] & (0x80 >> (x & 7))) != 0;
            ASSERT_EQ(maskSet, !opaque) << x << "," << y;
            const picttest::Colour want = opaque ? icon.table[icon.pixels[i]] : picttest::Colour{0, 0, 0};
            const uint8_t* px = &colour[i * 4];
            ASSERT_EQ(px[2], want.red) << x << "," << y;
            ASSERT_EQ(px[1], want.green) << x << "," << y;
            ASSERT_EQ(px[0], want.blue) << x << "," << y;
        }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // A new icon replaces the old one, which is destroyed; so is the last with
    // the window.
    w->SetWindowIcon(140);
    EXPECT_NE(w->GetWindowIcon(), first);
    EXPECT_EQ(QvLiveIconCount(), before + 1);
    w->Dispose();
    roots.clear();
    EXPECT_EQ(QvLiveIconCount(), before);
}

TEST_F(DocWindow, TheLineBelowTheMenuBarStaysWhenTheFrameIsDrawnAgain) {
    // A window with a menu bar of its own, as each window has when the
    // program runs without a frame window.
    CMenuBar* const before = gMenuBar;
    auto* w = new Doc;
    ASSERT_EQ(w->InitializeMenu(), 1);
    RECT r{40, 40, 400, 300};
    ASSERT_EQ(w->IWind(kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel, &r, nullptr, 300, 0), 0);
    roots.push_back(w);
    gMenuBar = before;
    const HWND h = w->GetWindHnd();
    ASSERT_NE(GetMenu(h), nullptr);
    ShowWindow(h, SW_SHOW);
    UpdateWindow(h);
    // The pixel just above the client area, in the middle of the window.
    auto lineColour = [&] {
        QvSurface* surface = QvWindowSurface(h);
        if (!surface) return 0xFFFFFFFFu;
        RECT wr{}, client{};
        GetWindowRect(h, &wr);
        GetClientRect(h, &client);
        POINT p{client.right / 2, -1};
        ClientToScreen(h, &p);
        return QvSurfacePixels(surface)[(p.y - wr.top) * (QvSurfaceStride(surface) / 4) + (p.x - wr.left)] & 0xFFFFFFu;
    };
    const COLORREF c = GetSysColor(COLOR_BTNSHADOW);
    const uint32_t shadow = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    SendMessageA(h, WM_NCPAINT, 1, 0);
    EXPECT_EQ(lineColour(), shadow);
    // Losing and gaining the activation and a new title each draw the caption
    // and the menu bar again.
    SendMessageA(h, WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(lineColour(), shadow) << "after the window lost the activation";
    SendMessageA(h, WM_NCACTIVATE, TRUE, 0);
    EXPECT_EQ(lineColour(), shadow) << "after the window gained the activation";
    SetWindowTextA(h, "Lined again");
    EXPECT_EQ(lineColour(), shadow) << "after a new title";
}

}  // namespace
}  // namespace fwtest
