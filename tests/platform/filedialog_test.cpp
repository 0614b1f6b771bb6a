// The program's open, save and folder dialogs worked by keys: names typed
// into the name field, several names in quotes, a folder typed opens it,
// Backspace in the list goes to the parent, Escape cancels; the save dialog
// adds the default extension and asks before replacing; the file types filter
// the list; a choice that does not fit the caller's buffer is refused. The
// folder browser starts where its callback says, shows the callback's status
// text, goes up with Left, and makes a typed folder inside one that exists.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/display_driver.h"
#include "platform/filedialog.h"
#include "platform/folderbrowser.h"
#include "platform/listbox.h"
#include "platform/msgbox.h"
#include "platform/paths.h"
#include "platform/printdlg.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

namespace {

namespace fs = std::filesystem;

// What the user does while a dialog runs; the dialog is pumped after it.
std::function<void(HWND)> gSteps;

void RunSteps(QvModalRun& run, void*) {
    if (gSteps) gSteps(run.window);
    QvPumpDialogMessages(run);
}

// A key pressed and released on `target` (the dialog manager turns it into
// characters and commands as the pump passes it on).
void Key(HWND target, WPARAM vk) {
    PostMessageA(target, WM_KEYDOWN, vk, 0);
    PostMessageA(target, WM_KEYUP, vk, 0);
}

// Text typed into the control with the keyboard focus.
void Type(const std::string& text) {
    for (char c : text) PostMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 0);
}

std::string Win(const std::string& native) {
    std::string win;
    EXPECT_TRUE(QvPathFromNative(native, win)) << native;
    return win;
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        root = qvtest::Home() + "/picks";
        fs::remove_all(root);
        fs::create_directories(root + "/sub");
        for (const char* name : {"a.txt", "b.txt", "c.png", "sub/inner.txt"}) std::ofstream(root + "/" + name) << name;
        TQSetDialogHandler(RunSteps, nullptr);
        QvClearRecordedMessageBoxes();
        buffer.assign(4096, 0);
        ofn = OPENFILENAMEA{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = buffer.data();
        ofn.nMaxFile = static_cast<DWORD>(buffer.size());
        initialDir = Win(root);
        ofn.lpstrInitialDir = initialDir.c_str();
    }
    void TearDown() override {
        TQSetDialogHandler(nullptr, nullptr);
        gSteps = nullptr;
        QvClearRecordedMessageBoxes();
    }
    // The names the dialog answered: one path, or the folder then the names.
    std::vector<std::string> Answer() const {
        std::vector<std::string> out;
        for (const char* at = buffer.data(); *at; at += std::strlen(at) + 1) out.push_back(at);
        return out;
    }

    std::string root, initialDir;
    std::vector<char> buffer;
    OPENFILENAMEA ofn{};
};

TEST_F(FileDialogs, OpenTakesWhatIsTypedAndChosenByKeys) {
    struct Case {
        const char* what;
        DWORD flags;
        std::function<void(HWND)> steps;
        std::vector<std::string> answer;  // empty: cancelled
    };
    const std::string w = Win(root);
    const Case cases[] = {
        {"a name typed", 0, [](HWND d) { Type("b.txt"); Key(GetFocus(), VK_RETURN); (void)d; }, {w + "\\b.txt"}},
        {"a folder typed opens it, then a name in it", 0,
         [](HWND) {
             Type("sub");
             Key(GetFocus(), VK_RETURN);
             Type("inner.txt");
             Key(GetFocus(), VK_RETURN);
         },
         {w + "\\sub\\inner.txt"}},
        {"Backspace in the list goes back up", 0,
         [](HWND d) {
             Type("sub");
             Key(GetFocus(), VK_RETURN);
             SetFocus(GetDlgItem(d, kQvFileListID));
             Key(GetFocus(), VK_BACK);
             SetFocus(GetDlgItem(d, kQvFileNameID));
             Type("a.txt");
             Key(GetFocus(), VK_RETURN);
         },
         {w + "\\a.txt"}},
        {"several names in quotes", OFN_ALLOWMULTISELECT,
         [](HWND) {
             Type("\"a.txt\" \"c.png\"");
             Key(GetFocus(), VK_RETURN);
         },
         {w, "a.txt", "c.png"}},
        {"a file that is not there keeps the dialog", OFN_FILEMUSTEXIST,
         [](HWND) {
             Type("gone.txt");
             Key(GetFocus(), VK_RETURN);
         },
         {}},
        {"Escape", 0,
         [](HWND) {
             Type("a.txt");
             Key(GetFocus(), VK_ESCAPE);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(buffer.begin(), buffer.end(), 0);
        ofn.Flags = c.flags;
        gSteps = c.steps;
        EXPECT_EQ(GetOpenFileNameA(&ofn), c.answer.empty() ? FALSE : TRUE);
        EXPECT_EQ(CommDlgExtendedError(), 0u);
        if (!c.answer.empty()) EXPECT_EQ(Answer(), c.answer);
        if (c.answer.size() > 1) EXPECT_EQ(ofn.nFileOffset, w.size() + 1);
    }
    // The name not found was said in a box.
    bool said = false;
    for (const QvRecordedBox& b : QvRecordedMessageBoxes()) said |= b.text.find("File not found") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(FileDialogs, TheFileTypesFilterTheListAndFoldersStay) {
    ofn.lpstrFilter = "Pictures\0*.png;*.gif\0All files\0*.*\0";
    std::vector<std::string> shown;
    gSteps = [&](HWND d) {
        HWND list = GetDlgItem(d, kQvFileListID);
        auto names = [&] {
            std::vector<std::string> out;
            char text[256];
            for (LRESULT i = 0; i < SendMessageA(list, LB_GETCOUNT, 0, 0); ++i) {
                SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                out.push_back(text);
            }
            return out;
        };
        EXPECT_EQ(names(), (std::vector<std::string>{"sub", "c.png"}));
        // The second type, chosen with Down in the types list.
        SetFocus(GetDlgItem(d, kQvFileTypesID));
        Key(GetFocus(), VK_DOWN);
        QvModalRun run;
        run.window = d;
        QvPumpDialogMessages(run);
        shown = names();
        Key(GetFocus(), VK_ESCAPE);
    };
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(shown, (std::vector<std::string>{"sub", "a.txt", "b.txt", "c.png"}));
}

TEST_F(FileDialogs, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    const std::string w = Win(root);
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_OVERWRITEPROMPT;
    gSteps = [](HWND) {
        Type("notes");
        Key(GetFocus(), VK_RETURN);
    };
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(Answer(), std::vector<std::string>{w + "\\notes.txt"});
    EXPECT_TRUE(QvRecordedMessageBoxes().empty());

    // An existing file: No keeps the dialog, Yes takes the name.
    QvScriptMessageBoxAnswers({IDNO, IDYES});
    std::fill(buffer.begin(), buffer.end(), 0);
    gSteps = [](HWND) {
        Type("a.txt");
        Key(GetFocus(), VK_RETURN);
        Key(GetFocus(), VK_RETURN);
    };
    ASSERT_TRUE(GetSaveFileNameA(&ofn));
    EXPECT_EQ(Answer(), std::vector<std::string>{w + "\\a.txt"});
    const std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "a.txt already exists.\nDo you want to replace it?");
}

TEST_F(FileDialogs, AChoiceLongerThanTheBufferIsRefused) {
    ofn.nMaxFile = 8;
    gSteps = [](HWND) {
        Type("b.txt");
        Key(GetFocus(), VK_RETURN);
    };
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(FileDialogs, NobodyToAnswerCancelsAndSaysSo) {
    TQSetDialogHandler(nullptr, nullptr);
    const QvDisplayDriver* before = QvInstallDisplayDriver(nullptr);
    testing::internal::CaptureStderr();
    const BOOL chosen = GetOpenFileNameA(&ofn);
    const std::string said = testing::internal::GetCapturedStderr();
    QvInstallDisplayDriver(before);
    EXPECT_FALSE(chosen);
    EXPECT_NE(said.find("nobody to answer the dialog \"Open\""), std::string::npos) << said;
}

// The browser's callback: selects the start folder and shows each selection's
// path as the status text, as the folder picker's does.
struct BrowserSeen {
    std::string start;
    std::vector<std::string> selections;
};
int Callback(HWND browser, UINT message, LPARAM lParam, LPARAM data) {
    auto* seen = reinterpret_cast<BrowserSeen*>(data);
    if (message == BFFM_INITIALIZED)
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(seen->start.c_str()));
    if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) {
            seen->selections.push_back(path);
            SendMessageA(browser, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>(path));
        }
    }
    return 0;
}

TEST_F(FileDialogs, TheFolderBrowserStartsWhereAskedGoesUpWithLeftAndMakesATypedFolder) {
    BrowserSeen seen;
    seen.start = Win(root + "/sub");
    BROWSEINFOA info{};
    char name[MAX_PATH] = {};
    info.pszDisplayName = name;
    info.lpszTitle = "Where to?";
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
    info.lpfn = Callback;
    info.lParam = reinterpret_cast<LPARAM>(&seen);
    std::string status, title, field;
    gSteps = [&](HWND d) {
        char text[MAX_PATH];
        GetDlgItemTextA(d, kQvFolderStatusID, text, sizeof text);
        status = text;
        GetDlgItemTextA(d, kQvFolderTitleID, text, sizeof text);
        title = text;
        // Left in the tree: the parent is selected.
        SetFocus(GetDlgItem(d, kQvFolderTreeID));
        Key(GetFocus(), VK_LEFT);
        QvModalRun run;
        run.window = d;
        QvPumpDialogMessages(run);
        GetDlgItemTextA(d, kQvFolderFieldID, text, sizeof text);
        field = text;
        Key(GetFocus(), VK_RETURN);
    };
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    char path[MAX_PATH] = {};
    ASSERT_TRUE(SHGetPathFromIDListA(item, path));
    CoTaskMemFree(item);
    EXPECT_EQ(path, Win(root));
    EXPECT_EQ(std::string(name), "picks");
    EXPECT_EQ(title, "Where to?");
    EXPECT_EQ(status, Win(root + "/sub"));
    EXPECT_EQ(field, root);
    ASSERT_FALSE(seen.selections.empty());
    EXPECT_EQ(seen.selections.back(), Win(root));

    // A folder typed into the field inside one that exists is made; Escape
    // chooses nothing.
    gSteps = [&](HWND d) {
        SetFocus(GetDlgItem(d, kQvFolderFieldID));
        SetDlgItemTextA(d, kQvFolderFieldID, "");
        Type(root + "/made");
        Key(GetFocus(), VK_RETURN);
    };
    item = SHBrowseForFolderA(&info);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(SHGetPathFromIDListA(item, path));
    CoTaskMemFree(item);
    EXPECT_EQ(path, Win(root + "/made"));
    EXPECT_TRUE(fs::is_directory(root + "/made"));
    gSteps = [](HWND) { Key(GetFocus(), VK_ESCAPE); };
    EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
}

}  // namespace
