// Printing address entries, with the program in this process against the test
// server: an entry that goes while its open is waited for (its window and
// director with it, as when the server closes it) is passed over, and nothing
// of what went is touched.
#include <gtest/gtest.h>

#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/registries.h"
#include "folders/foldercommands.h"
#include "folders/itemcallback.h"
#include "folders/printtemplate.h"
#include "tests/endtoend/folder_windows.h"
#include "tests/endtoend/home_session.h"

namespace {

using namespace appe2e;

const char kPrintlabelsWorld[] =
    "server version=6200\nuser name=demo password=Secret\n"
    "row type=2 sub=7 name=Contacts\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000\n"
    "folder name=Contacts rows=0 rect=60,120,460,700\n"
    "entry book=Contacts first=Ada last=Abbott title=\"Title of Abbott\"\n";

// The entry made by the last open, and the message that deletes it once the
// open's reply has been handled (the program's messages run in the same wait).
CQVServObject* gEntry = nullptr;
tObjectMaker gMakeEntry = nullptr;
HWND gVanisher = nullptr;
constexpr UINT kVanishMsg = WM_USER + 74;

CQVServObject* MakeVanishingEntry(CQVConnObject* conn, const tReplyData* reply) {
    gEntry = gMakeEntry(conn, reply);
    if (gEntry) PostMessageA(gVanisher, kVanishMsg, 0, reinterpret_cast<LPARAM>(conn));
    return gEntry;
}

LRESULT CALLBACK VanisherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != kVanishMsg) return DefWindowProcA(hwnd, msg, wParam, lParam);
    if (gEntry && folders::LiveObject(reinterpret_cast<CQVConnObject*>(lParam), gEntry)) delete gEntry;
    gEntry = nullptr;
    return 0;
}

// The entry is opened for printing and goes, with its hidden form, right
// after the server's answer: the label is not printed, no window of it is
// left, and the program goes on and logs off.
TEST(PrintLabels, AnEntryThatGoesWhileItOpensIsPassedOver) {
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start(kPrintlabelsWorld, &why)) << why;
    CQVClientConnObj* conn = nullptr;
    ASSERT_TRUE(session.PassUntil([&] { return (conn = LoggedInClient()) != nullptr; })) << session.peer.Text();
    folders::CMessageListTable* desktop = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        desktop = TableOf(FolderWindow(0));
        return desktop && desktop->GetRows() == 1;
    })) << session.peer.Text();
    desktop->ModifySelections(desktop->DSRowToVexRow(0), desktop->DSRowToVexRow(0), kSelSelect, nullptr);
    ASSERT_EQ(desktop->DoCommand(folders::kCmdOpenSelected), 1);
    folders::CMessageListTable* book = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        book = TableOf(FolderWindow(2));
        return book && book->GetRows() == 1;
    })) << session.peer.Text();
    CQVObject* bookObject = FolderWindow(2)->GetObject();
    ASSERT_NE(bookObject->GetListData(), nullptr);
    tMLItem entry{};
    ASSERT_EQ(bookObject->GetListData()->GetMLItem(0, &entry), 0);
    const size_t windows = Windows<CQVEnclosingWind>().size();

    WNDCLASSA wc{};
    wc.lpfnWndProc = VanisherProc;
    wc.lpszClassName = "PrintLabelsVanisher";
    RegisterClassA(&wc);
    gVanisher = CreateWindowExA(0, "PrintLabelsVanisher", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_TRUE(gVanisher);
    // An address entry opens as a form document.
    auto& makers = ClientRegistries().documentClasses;
    gMakeEntry = makers.Find(tDocumentClass::kFormDoc);
    ASSERT_NE(gMakeEntry, nullptr);
    makers.Remove(tDocumentClass::kFormDoc);
    makers.Register(tDocumentClass::kFormDoc, MakeVanishingEntry);

    auto* job = new folders::CPrintTemplate;
    folders::CPrintTemplateItem item(conn, job);
    item.DoItemCB(entry);

    makers.Remove(tDocumentClass::kFormDoc);
    makers.Register(tDocumentClass::kFormDoc, gMakeEntry);
    EXPECT_NE(session.peer.Text().find("entry obj="), std::string::npos) << "the entry was not opened\n"
                                                                         << session.peer.Text();
    EXPECT_EQ(gEntry, nullptr) << "the entry did not go while it opened";
    EXPECT_FALSE(item.AnythingPrinted());
    for (int i = 0; i < 10; ++i) session.Pass();
    EXPECT_EQ(Windows<CQVEnclosingWind>().size(), windows) << "a window of the entry was left";
    job->Dispose();
    DestroyWindow(gVanisher);
    gVanisher = nullptr;
    EXPECT_TRUE(session.End()) << session.peer.Text();
    EXPECT_EQ(session.peer.Stop(), 0);
}

}  // namespace
