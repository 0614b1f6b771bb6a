// The robots from the folder window of the program (this process) against the
// world's server: Download copies a server folder tree to the download folder
// with the File Transfer window showing the counts, the status and a log of
// what could not be written; Import Files and Folders uploads a picked folder
// (text and RTF files as documents); Import Address Book asks for the file,
// shows the columns with the fields they fill, and creates the entries as the
// rows say once OK is pressed (Cancel creates nothing); a finished robot's
// window closes when the session logs off; a single file is saved where the
// user says; Upload on the row of
// a partly uploaded file goes on where the server left off. Where the desktop
// offers no open dialog, the path is typed in a box instead.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "client/xfersfinishdlg.h"
#include "folders/messagelisttable.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/folderpicker.h"
#include "framework/forms/form.h"
#include "framework/windows/wind.h"
#include "platform/paths.h"
#include "platform/filedialog.h"
#include "platform/folderbrowser.h"
#include "platform/msgbox.h"
#include "tests/endtoend/home_session.h"
#include "tests/support/scripted_display.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"
#include "tests/transfer/xfr_test_support.h"
#include "transfer/importdialog.h"
#include "transfer/robotwindow.h"
#include "transfer/xfrnames.h"

namespace {

namespace fs = std::filesystem;
using namespace appe2e;

const char kRobotsWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "tree path=Tree kind=folder date=100\n"
    "tree path=Tree/a.bin kind=file size=5000 seed=3 date=101\n"
    "tree path=Tree/notes.txt kind=doc text=one%0Atwo date=102\n"
    "tree path=Tree/Sub kind=folder date=103\n"
    "tree path=Tree/Sub/b.bin kind=file size=300 seed=0 date=104\n"
    "tree path=Tree/Other kind=folder date=105\n"
    "tree path=Tree/Other/c.bin kind=file size=10 seed=0 date=106\n"
    "row type=6 name=half.bin status=0x400\n"
    "file name=half.bin size=3000 seed=0 resume-at=1000\n"
    "file name=single.bin size=700 seed=1\n"
    "file name=stall.bin size=5000 seed=2 cut-at=1000\n";

// The first view of type T in any window.
template <class T>
T* FindView() {
    struct Search {
        static T* In(CView* v) {
            for (; v; v = v->GetNextSibling()) {
                if (auto* t = dynamic_cast<T*>(v)) return t;
                if (T* inner = In(v->GetFirstSubView())) return inner;
            }
            return nullptr;
        }
    };
    T* found = nullptr;
    CWind::ForEach(
        [](CWind* w, void* data) {
            auto** out = static_cast<T**>(data);
            if (!*out) *out = Search::In(w);
            return 0;
        },
        &found);
    return found;
}

std::string WinPath(const std::string& native) {
    std::string win;
    EXPECT_TRUE(QvPathFromNative(native, win)) << native;
    return win;
}

class RobotWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.Start(kRobotsWorld, &why)) << why;
        ASSERT_TRUE(session.PassUntil([&] {
            table = FindView<folders::CMessageListTable>();
            return LoggedInClient() && table && table->GetRows() > 0;
        })) << session.peer.Text();
        QvClearRecordedFileDialogs();
    }
    void TearDown() override {
        QvScriptFileDialogAnswers({});
        if (session.app) EXPECT_TRUE(session.End()) << session.peer.Text();
        EXPECT_EQ(session.peer.Stop(), 0);
    }
    bool Saw(const std::string& line) {
        return session.PassUntil([&] { return session.peer.Text().find(line) != std::string::npos; }, 30000);
    }
    // The robot window once its status line reads "Completed".
    CRobotWindow* Completed() {
        CRobotWindow* window = nullptr;
        session.PassUntil([&] {
            window = FindView<CRobotWindow>();
            return window && window->GetFieldText(kRobotStatusField) == "Completed";
        });
        return window;
    }
    // The answer to the folder browser asking where a folder is downloaded:
    // `path` typed into its folder field, then the button (OK or Cancel).
    static void AnswerFolderBox(const std::string& path, int button = IDOK) {
        TQScriptDialogAnswers({{button, {{kQvFolderFieldID, path}}}});
    }
    // Runs a folder-window command on the desktop with row `row` selected
    // (-1: none).
    void Command(long command, int32_t row) {
        table->DeSelectAll();
        if (row >= 0) table->ModifySelections(row, row, kSelSelect, nullptr);
        table->DoCommand(command);
    }

    HomeSession session;
    folders::CMessageListTable* table = nullptr;
};

TEST_F(RobotWindows, DownloadShowsTheFileTransferWindowWithItsCountsAndLog) {
    // A link planted where the server's folder "Other" goes: refused, logged.
    const std::string root = PrivateDownloadFolder();
    fs::create_directories(root + "/Tree");
    fs::create_directories(qvtest::Home() + "/elsewhere");
    fs::create_directory_symlink(qvtest::Home() + "/elsewhere", root + "/Tree/Other");

    AnswerFolderBox(root);
    Command(161, 0);
    CRobotWindow* window = Completed();
    ASSERT_NE(window, nullptr) << session.peer.Text();
    EXPECT_EQ(xfrtest::FileSize(root + "/Tree/a.bin"), 5000);
    EXPECT_EQ(xfrtest::FileSize(root + "/Tree/Sub/b.bin"), 300);
    EXPECT_EQ(ReadFile(root + "/Tree/notes.txt"), "one\r\ntwo");
    EXPECT_TRUE(fs::is_empty(qvtest::Home() + "/elsewhere"));

    // Counted first (four files), then three done; the window says so.
    struct Field {
        int16_t id;
        std::string text;
    } const fields[] = {
        {kRobotCountedField, "4"},
        {kRobotDoneField, "3"},
        {kRobotPercentField, "100"},
        {kRobotRemainingField, "0"},
        {kRobotItemField, ""},
        {kRobotCancelField, "Close"},
    };
    for (const Field& f : fields) EXPECT_EQ(window->GetFieldText(f.id), f.text) << f.id;
    EXPECT_EQ(window->GetForm()->GetLong(kRobotGaugeField), 100);
    unsigned char title[256];
    window->GetTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "File Transfer : Completed");
    // The refused folder is in the log pane, with its path.
    ASSERT_TRUE(window->HasLog());
    const std::string log = window->LogText();
    EXPECT_NE(log.find("Could not create directory"), std::string::npos) << log;
    EXPECT_NE(log.find("Other"), std::string::npos) << log;

    // "Close when finished", checked now: the robot's timer closes the
    // window; a finished robot sends nothing more.
    const std::string before = session.peer.Text();
    CForm* form = window->GetForm();
    form->SetLong(kRobotCloseWhenDoneField, 1);
    form->Validate(form->GetBoxPtr(kRobotCloseWhenDoneField));
    EXPECT_TRUE(session.PassUntil([] { return FindView<CRobotWindow>() == nullptr; }));
    // The choice is kept as the server preference 1130.
    EXPECT_TRUE(Saw("pref id=1130 index=0 value=")) << session.peer.Text();
    EXPECT_EQ(session.peer.Text().find("tree ", before.size()), std::string::npos) << session.peer.Text().substr(before.size());
}

TEST_F(RobotWindows, AFinishedDownloadsWindowClosesWhenTheSessionLogsOff) {
    AnswerFolderBox(PrivateDownloadFolder());
    Command(161, 0);
    CRobotWindow* window = Completed();
    ASSERT_NE(window, nullptr) << session.peer.Text();
    // "Close when finished" stays unchecked: only the logoff closes it.
    ASSERT_EQ(window->GetForm()->GetLong(kRobotCloseWhenDoneField), 0);
    for (int i = 0; i < 10; ++i) session.Pass();
    ASSERT_EQ(FindView<CRobotWindow>(), window);

    CQVClientConnObj* conn = LoggedInClient();
    ASSERT_NE(conn, nullptr);
    session.app->Disconnect(conn, 0, 0);
    EXPECT_TRUE(Saw("[1] logoff answered")) << session.peer.Text();
    EXPECT_TRUE(session.PassUntil([] { return FindView<CRobotWindow>() == nullptr; }, 10000));
    // What was downloaded stays.
    EXPECT_EQ(xfrtest::FileSize(PrivateDownloadFolder() + "/Tree/a.bin"), 5000);
}

TEST_F(RobotWindows, ADownloadUnderWayStopsAndClosesItsWindowWhenTheSessionLogsOff) {
    // The server stops sending after 1000 of 5000 bytes; the user logs off.
    const std::string target = qvtest::Home() + "/stall.bin";
    QvScriptFileDialogAnswers({WinPath(target)});
    Command(161, 4);
    ASSERT_TRUE(Saw("download sent 1000 bytes")) << session.peer.Text();
    CRobotWindow* window = nullptr;
    ASSERT_TRUE(session.PassUntil([&] { return (window = FindView<CRobotWindow>()) != nullptr; }));
    EXPECT_EQ(window->GetFieldText(kRobotStatusField), "Downloading");

    // With a transfer running the program asks first; the user disconnects now.
    CQVClientConnObj* conn = LoggedInClient();
    ASSERT_NE(conn, nullptr);
    EXPECT_EQ(session.app->Disconnect(conn, 0, 0), 0);
    CXfersFinishDlg* dialog = conn->GetXfersDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->DoCommand(kCmdDialogOK);
    EXPECT_TRUE(session.PassUntil([] { return FindView<CRobotWindow>() == nullptr; }, 10000));
    // What arrived stays in the partial file beside the chosen one, with the
    // record a later robot resumes from; nothing is under the chosen name.
    EXPECT_EQ(xfrtest::FileSize(target + ".qvpart"), 1000);
    EXPECT_EQ(xfrtest::FileSize(qvtest::Home() + "/.stall.bin.qvpart.rec") > 0, true);
    EXPECT_EQ(xfrtest::FileSize(target), -1);
}

TEST_F(RobotWindows, DownloadingASingleFileAsksWhereToSaveIt) {
    const std::string chosenDir = qvtest::Home() + "/chosen";
    fs::create_directories(chosenDir);
    struct Case {
        const char* what;
        std::string answer;  // empty: Cancel
        std::string expectAt;
    } const cases[] = {
        {"a new name elsewhere", WinPath(chosenDir) + "\\picked.bin", chosenDir + "/picked.bin"},
        {"an existing file, replaced", WinPath(chosenDir) + "\\old.bin", chosenDir + "/old.bin"},
        {"cancelled", "", ""},
    };
    std::ofstream(chosenDir + "/old.bin", std::ios::binary) << std::string(2000, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QvClearRecordedFileDialogs();
        QvScriptFileDialogAnswers({c.answer});
        const std::string before = session.peer.Text();
        Command(161, 3);
        // The save dialog offered the server's name.
        ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
        EXPECT_EQ(QvRecordedFileDialogs()[0].pick, pickSave);
        EXPECT_EQ(QvRecordedFileDialogs()[0].initialName, "single.bin");
        if (c.expectAt.empty()) {
            // Cancelled: nothing is fetched, the robot ends and its window
            // closes by itself.
            EXPECT_TRUE(session.PassUntil([] { return FindView<CRobotWindow>() == nullptr; }, 10000));
            EXPECT_EQ(session.peer.Text().find("download obj=", before.size()), std::string::npos);
        } else {
            CRobotWindow* window = Completed();
            ASSERT_NE(window, nullptr) << session.peer.Text();
            EXPECT_EQ(xfrtest::FileSize(c.expectAt), 700);
            EXPECT_EQ(window->GetFieldText(kRobotDoneField), "1");
            window->DoCommand(4);
            ASSERT_TRUE(session.PassUntil([] { return FindView<CRobotWindow>() == nullptr; }));
        }
        // Never into the download folder behind the user's back.
        EXPECT_FALSE(fs::exists(PrivateDownloadFolder() + "/single.bin"));
    }
}

TEST_F(RobotWindows, DownloadingAFolderAsksForTheDestinationFolder) {
    const std::string base = qvtest::Home() + "/dest";
    fs::remove_all(base);
    fs::create_directories(base + "/existing");
    std::ofstream(base + "/plain.txt") << "a file, not a folder";
    fs::remove_all(PrivateDownloadFolder() + "/Tree");
    struct Case {
        const char* what;
        std::string typed;
        int button;
        bool downloads;
        std::string error;  // the error box's text, empty for none
    } const cases[] = {
        {"a new folder", base + "/new", IDOK, true, ""},
        {"an existing folder", base + "/existing", IDOK, true, ""},
        {"a path that is a file", base + "/plain.txt", IDOK, false, "is a file, not a folder"},
        {"a folder inside a missing one", base + "/missing/inner", IDOK, false, "cannot be made"},
        {"cancelled", base + "/never", IDCANCEL, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TQClearRecordedDialogs();
        QvClearRecordedMessageBoxes();
        const std::string before = session.peer.Text();
        AnswerFolderBox(c.typed, c.button);
        Command(161, 0);
        const std::vector<TQRecordedDialog> asked = TQRecordedDialogs();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().templateId, kQvFolderBrowserID);
        EXPECT_EQ(asked.front().title, "Browse for Folder");
        ASSERT_NE(asked.front().Control(kQvFolderTitleID), nullptr);
        EXPECT_EQ(asked.front().Control(kQvFolderTitleID)->text, "Please choose a destination folder to download into.");
        if (c.downloads) {
            CRobotWindow* window = Completed();
            ASSERT_NE(window, nullptr) << session.peer.Text();
            EXPECT_EQ(xfrtest::FileSize(c.typed + "/Tree/a.bin"), 5000);
            EXPECT_EQ(xfrtest::FileSize(c.typed + "/Tree/Sub/b.bin"), 300);
            EXPECT_EQ(ReadFile(c.typed + "/Tree/notes.txt"), "one\r\ntwo");
            window->DoCommand(4);
            ASSERT_TRUE(session.PassUntil([] { return FindView<CRobotWindow>() == nullptr; }));
            // The next choice starts where this one ended.
            TQClearRecordedDialogs();
            TQScriptDialogAnswers({{IDCANCEL}});
            Command(161, 0);
            const std::vector<TQRecordedDialog> again = TQRecordedDialogs();
            ASSERT_FALSE(again.empty());
            const TQRecordedControl* field = again.front().Control(kQvFolderFieldID);
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->text, c.typed);
        } else {
            // Nothing is asked of the server and no robot window is left
            // saying "Downloading".
            for (int i = 0; i < 20; ++i) session.Pass();
            EXPECT_EQ(FindView<CRobotWindow>(), nullptr);
            EXPECT_EQ(session.peer.Text().find("tree open", before.size()), std::string::npos)
                << session.peer.Text().substr(before.size());
            EXPECT_FALSE(fs::exists(c.typed + "/Tree"));
            const std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
            if (c.error.empty()) {
                EXPECT_TRUE(boxes.empty());
            } else {
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_NE(boxes[0].text.find(c.error), std::string::npos) << boxes[0].text;
            }
        }
        // Never into the private download folder behind the user's back.
        EXPECT_FALSE(fs::exists(PrivateDownloadFolder() + "/Tree"));
    }
}

// A folder browser installed in place of the program's asks instead.
struct ScriptedBrowser {
    static ScriptedBrowser& Get() {
        static ScriptedBrowser browser;
        return browser;
    }
    static bool Browse(HWND, const char* title, const std::string& start, std::string* chosen) {
        ScriptedBrowser& b = Get();
        b.titles.push_back(title);
        b.starts.push_back(start);
        if (b.answer.empty()) return false;
        *chosen = b.answer;
        return true;
    }
    std::string answer;  // a program path; empty: Cancel
    std::vector<std::string> titles, starts;
};

TEST_F(RobotWindows, WithAFolderBrowserTheDownloadGoesIntoTheFolderPickedThere) {
    const std::string picked = qvtest::Home() + "/browsed";
    fs::remove_all(picked);
    fs::create_directories(picked);
    ScriptedBrowser& browser = ScriptedBrowser::Get();
    browser = ScriptedBrowser{};
    const tFolderBrowser old = SetFolderBrowser(ScriptedBrowser::Browse);
    struct Restore {
        tFolderBrowser b;
        ~Restore() { SetFolderBrowser(b); }
    } restore{old};
    TQClearRecordedDialogs();

    // Cancel in the browser: nothing is fetched.
    const std::string before = session.peer.Text();
    Command(161, 0);
    for (int i = 0; i < 20; ++i) session.Pass();
    EXPECT_EQ(FindView<CRobotWindow>(), nullptr);
    EXPECT_EQ(session.peer.Text().find("tree open", before.size()), std::string::npos);

    browser.answer = WinPath(picked);
    Command(161, 0);
    CRobotWindow* window = Completed();
    ASSERT_NE(window, nullptr) << session.peer.Text();
    EXPECT_EQ(xfrtest::FileSize(picked + "/Tree/a.bin"), 5000);
    ASSERT_EQ(browser.titles.size(), 2u);
    EXPECT_EQ(browser.titles[0], "Please choose a destination folder to download into.");
    // No path box was shown.
    EXPECT_TRUE(TQRecordedDialogs().empty());
}

TEST_F(RobotWindows, ImportFilesAndFoldersUploadsThePickedFolderWithDocuments) {
    const std::string docs = qvtest::Home() + "/pick/Docs";
    fs::remove_all(qvtest::Home() + "/pick");
    fs::create_directories(docs + "/Inner");
    std::ofstream(docs + "/a.bin", std::ios::binary) << std::string(700, 'x');
    std::ofstream(docs + "/note.txt", std::ios::binary) << "first\nsecond\n";
    std::ofstream(docs + "/memo.rtf", std::ios::binary) << "{\\rtf1\\ansi {\\b Bold} words\\par}";
    std::ofstream(docs + "/Inner/c.bin", std::ios::binary) << "cc";
    QvScriptFileDialogAnswers({WinPath(docs)});

    Command(392, -1);
    CRobotWindow* window = Completed();
    ASSERT_NE(window, nullptr) << session.peer.Text();
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].title, "Upload File");
    EXPECT_TRUE(Saw("tree stored path=Docs/Inner/c.bin bytes=2 ")) << session.peer.Text();
    const std::string t = session.peer.Text();
    EXPECT_NE(t.find("tree create kind=folder path=Docs "), std::string::npos) << t;
    EXPECT_NE(t.find("tree stored path=Docs/a.bin bytes=700 "), std::string::npos) << t;
    // Text with CR line ends; the RTF file as a document named without its
    // suffix, its text and its styles.
    EXPECT_NE(t.find("tree create kind=doc path=Docs/note.txt "), std::string::npos) << t;
    EXPECT_NE(t.find("tree stored path=Docs/note.txt bytes=13 "), std::string::npos) << t;
    EXPECT_NE(t.find("tree create kind=doc path=Docs/memo "), std::string::npos) << t;
    EXPECT_NE(t.find("tree stored path=Docs/memo bytes=11 sha256=" + xfrtest::Sha256OfBytes("Bold words\r")), std::string::npos)
        << t;
    EXPECT_NE(t.find("tree styles path=Docs/memo bytes="), std::string::npos) << t;
    EXPECT_EQ(t.find("path=Docs/memo.rtf"), std::string::npos) << t;
    EXPECT_EQ(window->GetFieldText(kRobotDoneField), "4");
    EXPECT_FALSE(window->HasLog()) << window->LogText();
}

TEST_F(RobotWindows, ImportAddressBookCreatesTheEntriesAsTheRowsSay) {
    const std::string csv = WinPath(qvtest::SourceDir() + "/tests/transfer/data/addressbook.csv");

    // Cancel in the mapping dialog: nothing is created.
    QvScriptFileDialogAnswers({csv});
    Command(393, -1);
    auto* dialog = FindView<CImportExportMapperDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->DoCommand(kCmdDialogCancel);
    ASSERT_TRUE(session.PassUntil([] { return FindView<CImportExportMapperDialog>() == nullptr; }));

    QvScriptFileDialogAnswers({csv});
    Command(393, -1);
    dialog = FindView<CImportExportMapperDialog>();
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    // One row per column, named from the first line, the known names mapped.
    ASSERT_EQ(dialog->RowCount(), 6);
    struct Row {
        int16_t row;
        std::string name;
        int32_t field;
    } const rows[] = {{0, "First Name", 1006}, {1, "Last Name", 1014}, {2, "Email Address", 9},
                      {3, "Business City", 1017}, {4, "Notes", 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        char text[256];
        int32_t length = 255;
        ASSERT_TRUE(form->GetText(form->GetBoxPtr(kImportColumnNameField, r.row), text, &length));
        EXPECT_EQ(std::string(text, static_cast<size_t>(length)), r.name);
        EXPECT_EQ(form->GetLong(kImportFieldChoice, r.row), r.field);
    }
    // The notes now fill the first name, which leaves the first column.
    CBox* notes = form->GetBoxPtr(kImportFieldChoice, 4);
    form->SetLong(notes, 1006);
    form->Validate(notes);
    EXPECT_EQ(form->GetLong(kImportFieldChoice, 0), 0);
    EXPECT_EQ(form->GetLong(kImportFieldChoice, 4), 1006);
    EXPECT_EQ(session.peer.Text().find("tree create"), std::string::npos);

    dialog->DoCommand(kCmdDialogOK);
    CRobotWindow* window = Completed();
    ASSERT_NE(window, nullptr) << session.peer.Text();
    ASSERT_TRUE(Saw("tree entry path=plain Lee field=1006 text=")) << session.peer.Text();
    const std::string t = session.peer.Text();
    EXPECT_NE(t.find("tree create kind=entry path=plain Lee "), std::string::npos) << t;
    EXPECT_EQ(t.find("path=Ann Lee"), std::string::npos) << t;
    EXPECT_NE(t.find("tree entry path=plain Lee field=1006 text=706c61696e\n"), std::string::npos) << t;
    EXPECT_EQ(window->GetFieldText(kRobotDoneField), "3");
}

// The program's own open dialog: Upload takes a folder named in quotes in its
// name field as a pick (a bare folder path opens it in the dialog instead),
// and Import Address Book a typed file path.
TEST_F(RobotWindows, TheUploadAndTheImportTakeTypedPathsInTheOpenDialog) {
    const std::string typed = qvtest::Home() + "/typed/Typed";
    fs::remove_all(qvtest::Home() + "/typed");
    fs::create_directories(typed);
    std::ofstream(typed + "/t.bin", std::ios::binary) << "tt";
    QvFileDialogPresenter presenter = QvSetFileDialogPresenter(nullptr);
    struct Restore {
        QvFileDialogPresenter p;
        ~Restore() { QvSetFileDialogPresenter(p); }
    } restore{presenter};

    // Cancel uploads nothing; the folder's bare path opens it and uploads
    // nothing either; the folder in quotes uploads it.
    for (const std::string& text : {typed, std::string("\"") + typed + "\""}) {
        SCOPED_TRACE(text);
        TQClearRecordedDialogs();
        TQScriptDialogAnswers({{IDCANCEL, {{kQvFileNameID, text}}}});
        Command(392, -1);
        ASSERT_FALSE(TQRecordedDialogs().empty());
        EXPECT_EQ(TQRecordedDialogs().back().templateId, kQvFileDialogID);
        EXPECT_EQ(TQRecordedDialogs().back().title, "Upload File");
    }
    TQScriptDialogAnswers({{IDOK, {{kQvFileNameID, typed}}}});
    Command(392, -1);
    for (int i = 0; i < 20; ++i) session.Pass();
    EXPECT_EQ(session.peer.Text().find("tree stored path="), std::string::npos) << session.peer.Text();
    TQScriptDialogAnswers({{IDOK, {{kQvFileNameID, "\"" + typed + "\""}}}});
    Command(392, -1);
    EXPECT_TRUE(Saw("tree stored path=Typed/t.bin bytes=2 ")) << session.peer.Text();
    EXPECT_EQ(Count(session.peer.Text(), "tree create kind=folder path=Typed "), 1u) << session.peer.Text();

    // The address book by its path: the mapping dialog opens.
    TQScriptDialogAnswers(
        {{IDOK, {{kQvFileNameID, qvtest::SourceDir() + "/tests/transfer/data/addressbook.csv"}}}});
    Command(393, -1);
    EXPECT_EQ(TQRecordedDialogs().back().title, "Import Address Book");
    auto* dialog = FindView<CImportExportMapperDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->RowCount(), 6);
    dialog->DoCommand(kCmdDialogCancel);
    EXPECT_TRUE(QvRecordedFileDialogs().empty());
}

TEST_F(RobotWindows, UploadOnAPartlyUploadedRowResumesIt) {
    const std::string path = qvtest::Home() + "/half.bin";
    std::string bytes(3000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    std::ofstream(path, std::ios::binary) << bytes;
    QvScriptFileDialogAnswers({WinPath(path)});

    Command(160, 1);
    ASSERT_TRUE(Saw("upload obj=")) << session.peer.Text();
    EXPECT_TRUE(Saw(" name=half.bin options=1 ")) << session.peer.Text();
    EXPECT_TRUE(Saw(" done bytes=3000 ")) << session.peer.Text();
    // No robot: one file, resumed.
    EXPECT_EQ(session.peer.Text().find("tree create"), std::string::npos);
}

}  // namespace
