// The parcel of dragged server objects: which kinds of data each entry offers
// by where it came from and what it is, the bytes of those kinds (the row
// itself, names, URLs, shortcut files, the 90-byte file descriptor), and file
// contents that never report an empty file as delivered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/objparcel.h"
#include "client/transferhooks.h"
#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "tests/client/conn_test_support.h"

namespace {

// Gives each test two source objects on one connection: `folder`, type 2 with id 40, and
// `message`, type 4 with id 41. Entries built from one or the other let a test vary where a row
// came from while its own type stays the same.
class ObjParcelTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = new CQVObject(&conn);
        folder->IQVObject(2, 40, 0x0C, 1252);
        folder->SetFullPath("Projects", 0);
        message = new CQVObject(&conn);
        message->IQVObject(4, 41, 0, 1252);
        // TransferHooks() hands out shared state by reference, and some tests overwrite it. The
        // copy taken here lets TearDown put it back, so a lambda set by one test does not reach
        // the next.
        savedHooks_ = TransferHooks();
    }
    void TearDown() override {
        // Both objects were made on `conn`, a fixture member that outlives TearDown, so they are
        // deleted while their connection still exists.
        TransferHooks() = savedHooks_;
        delete message;
        delete folder;
    }

    // Builds a row by hand, as if it had been dragged out of `source`. Without a source the
    // container id is -1. The default index of 3 is a marker that later tests look for in the
    // copied row and in the download hook.
    static tQVPrclData Entry(int type, const std::string& name, CQVObject* source, int16_t index = 3) {
        tQVPrclData e;
        e.fContainerID = source ? source->GetObjID() : -1;
        e.fIndex = index;
        e.fEntry.objType = static_cast<uint8_t>(type);
        e.fFlags |= kMLFat;
        e.SetMaxFormsData(kMLMaxFormsData);
        e.SetMLStr(kFieldObjName, name.data(), static_cast<int32_t>(name.size()));
        // Four different values, so a mix-up of the edges would show: GetItemInfo must report the
        // first as frame.left (1) and the last as frame.bottom (40).
        e.fRect[0] = 1;
        e.fRect[1] = 2;
        e.fRect[2] = 30;
        e.fRect[3] = 40;
        e.fSourceObj = source;
        return e;
    }
    // The data of one kind, or the error as text.
    static std::string Data(QVObjParcel& parcel, int32_t item, int32_t type) {
        // The handle starts empty and GetData fills it. A failure comes back as text such as
        // "error 5", so a failed comparison prints the code instead of an empty string.
        TQHandle h = TQNewHandle(0);
        const int e = parcel.GetData(item, h, type);
        std::string out;
        if (e == 0) {
            uint8_t state = 0;
            const auto* p = static_cast<const char*>(TQLock(h, &state));
            // The length comes from the handle, not from a terminator, so zero bytes inside the
            // row or the file descriptor are kept and a stray trailing one would be noticed.
            out.assign(p ? p : "", TQGetHandleSize(h));
            TQUnLock(h, state);
        } else {
            out = "error " + std::to_string(e);
        }
        TQDispose(&h);
        return out;
    }

    clienttest::TestConn conn;
    CQVObject* folder = nullptr;
    CQVObject* message = nullptr;

private:
    tTransferHooks savedHooks_;
};

TEST_F(ObjParcelTest, EachEntryOffersTheKindsItsSourceAndTypeAllow) {
    struct Case {
        const char* what;
        int type;
        bool fromFolder;
        std::vector<int32_t> offered, refused;
    };
    // A handle of 0 asks only whether a kind is offered. The source matters as much as the type: a
    // type 6 row offers kind 15 when it comes from the folder and refuses it when it comes from
    // the message. Kinds in neither list are not checked.
    const std::vector<Case> cases = {
        {"a folder in a folder", 2, true, {4, 15, 20, 5, 19, 2, 3}, {7, 1, 21}},
        {"a document in a folder", 22, true, {4, 15, 5, 19, 2}, {20}},
        {"a file in a folder", 6, true, {4, 15, 2}, {20}},
        {"an attachment of a message", 6, false, {4, 5, 19, 2}, {15, 20}},
        {"a message row of a message", 4, false, {4, 5}, {15, 20, 2}},
    };
    for (const Case& c : cases) {
        QVObjParcel parcel(&conn);
        ASSERT_EQ(parcel.AddQVObject(Entry(c.type, "Plans", c.fromFolder ? folder : message)), 0);
        for (int32_t t : c.offered) EXPECT_EQ(parcel.GetData(0, 0, t), 0) << c.what << " type " << t;
        for (int32_t t : c.refused) EXPECT_EQ(parcel.GetData(0, 0, t), kParcelNoSuchKind) << c.what << " type " << t;
    }
    QVObjParcel parcel(&conn);
    ASSERT_EQ(parcel.AddQVObject(Entry(2, "Plans", folder)), 0);
    // With one entry only item 0 exists; a number past the end or below zero gets the same answer
    // as a kind that is not offered.
    EXPECT_EQ(parcel.GetData(1, 0, dtQVObject), kParcelNoSuchKind);
    EXPECT_EQ(parcel.GetData(-1, 0, dtQVObject), kParcelNoSuchKind);
    tParcelItemInfo info{};
    ASSERT_EQ(parcel.GetItemInfo(0, &info), 0);
    EXPECT_EQ(info.frame.left, 1);
    EXPECT_EQ(info.frame.bottom, 40);
    EXPECT_EQ(parcel.GetItemInfo(1, &info), kParcelNoSuchKind);
}

TEST_F(ObjParcelTest, TheRowItsNameAndItsURLComeOutAsTheirKinds) {
    QVObjParcel parcel(&conn);
    const tQVPrclData entry = Entry(2, "Plans", folder);
    ASSERT_EQ(parcel.AddQVObject(entry), 0);
    ASSERT_EQ(parcel.AddQVObject(Entry(1, "Board", folder, 4)), 0);
    ASSERT_EQ(parcel.GetItemCount(), 2);

    const std::string row = Data(parcel, 0, dtQVObject);
    ASSERT_EQ(row.size(), sizeof(tQVPrclData));
    tQVPrclData back;
    // The row travels as the raw bytes of the struct, including the fSourceObj pointer, so they
    // mean something only in this process and while the source object lives.
    std::memcpy(static_cast<void*>(&back), row.data(), row.size());
    EXPECT_EQ(back.fIndex, 3);
    EXPECT_EQ(back.fSourceObj, folder);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetObjName() + 1), back.GetObjName()[0]), "Plans");

    // Items are numbered by their place in the parcel: "Board" is item 1 although its fIndex is 4.
    EXPECT_EQ(Data(parcel, 1, dtText), "Board");
    EXPECT_EQ(Data(parcel, 1, dtURLName), "Board");
    const std::string url = Data(parcel, 0, dtURL);
    EXPECT_EQ(url.rfind("zov://", 0), 0u) << url;
    EXPECT_NE(url.find("Projects"), std::string::npos) << url;
    EXPECT_EQ(url.find('\0'), std::string::npos);
    EXPECT_EQ(Data(parcel, 0, dtFileContents), std::string("[InternetShortcut]\r\nURL=") + url);
}

TEST_F(ObjParcelTest, TheFileDescriptorNamesFilesAndShortcuts) {
    struct Case {
        int type;
        std::string name;
        std::string fileType;
        std::string fileName;
    };
    // Names are limited to 63 characters, extension included. The 70-character name of a shortcut
    // is cut to 59 so that ".URL" still fits (59 + 4 = 63), while a type 6 row keeps its name
    // without an added extension, and 80 characters become 63.
    const std::string longName(70, 'c');
    const std::vector<Case> cases = {
        {6, "report.txt", "QVpf", "report.txt"},
        {6, std::string(80, 'f'), "QVpf", std::string(63, 'f')},
        {1, longName, "URL ", std::string(59, 'c') + ".URL"},
        {2, "", "URL ", "Untitled.URL"},
    };
    for (const Case& c : cases) {
        QVObjParcel parcel(&conn);
        ASSERT_EQ(parcel.AddQVObject(Entry(c.type, c.name, folder)), 0);
        const std::string record = Data(parcel, 0, dtGenericFileInfo);
        ASSERT_EQ(record.size(), 90u) << record;
        EXPECT_EQ(record.substr(0, 4), c.fileType);
        EXPECT_EQ(record.substr(4, 4), "QVic");
        // Layout of the record: file type at 0, "QVic" at 4, two zero bytes at 8, the name's
        // length at 10 and the name from 11, padded with zeros to 90. For "report.txt" the name
        // fills bytes 11 to 20 and 69 zeros follow.
        EXPECT_EQ(record.substr(8, 2), std::string(2, '\0'));
        EXPECT_EQ(static_cast<uint8_t>(record[10]), c.fileName.size());
        EXPECT_EQ(record.substr(11, c.fileName.size()), c.fileName);
        EXPECT_EQ(record.substr(11 + c.fileName.size()), std::string(79 - c.fileName.size(), '\0'));
    }
}

TEST_F(ObjParcelTest, ShortcutURLsCarryNoControlCharactersAndArePercentEncoded) {
    // Control characters, 0x7f among them, are dropped rather than encoded. The shortcut text is
    // made of lines, so a line break kept in the URL would start a second entry; here "Exec="
    // stays part of the one URL. Spaces, quotes, angle brackets and bytes above 0x7f are encoded
    // byte by byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"zov://host/Projects/Plans", "zov://host/Projects/Plans"},
        {"zov://host/a b", "zov://host/a%20b"},
        {"zov://host/x\r\nExec=rm -rf ~", "zov://host/xExec=rm%20-rf%20~"},
        {"zov://host/\"q\"<\x7f>", "zov://host/%22q%22%3C%3E"},
        {"zov://host/caf\xe9", "zov://host/caf%E9"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ShortcutSafeURL(in), out) << in;
}

// A receiver that made a file for the contents must never be told that an
// empty file is the row's contents.
TEST_F(ObjParcelTest, FileContentsIntoTheReceiversFileAnswerTheTransfersError) {
    // Static, so that the lambda can use them without capturing anything. Both are set again for
    // each round of the loop.
    static int started = 0;
    static int answer = 0;
    TransferHooks().downloadIntoFile = [](CQVConnObject*, const tMLItem& item, CFile* file) {
        ++started;
        EXPECT_EQ(item.fIndex, 3);
        file->Dispose();
        return answer;
    };
    for (int want : {0, 1209}) {
        started = 0;
        answer = want;
        QVObjParcel parcel(&conn);
        ASSERT_EQ(parcel.AddQVObject(Entry(6, "report.txt", folder)), 0);
        TQHandle h = TQNewHandle(0);
        // The receiver passes its file in through the handle: GetData finds the reference there
        // and gives that file to the hook, which disposes of it.
        ASSERT_TRUE(PutParcelFileRef(h, ParcelFileRef(CFile::NewDiskFile())));
        // The hook's result must come back unchanged, success and error alike, after exactly one
        // call.
        EXPECT_EQ(parcel.GetData(0, h, dtCreateCFile), want);
        EXPECT_EQ(started, 1);
        TQDispose(&h);
    }
    // Without file transfers there is nothing to deliver.
    TransferHooks().downloadIntoFile = nullptr;
    QVObjParcel parcel(&conn);
    ASSERT_EQ(parcel.AddQVObject(Entry(6, "report.txt", folder)), 0);
    TQHandle h = TQNewHandle(0);
    ASSERT_TRUE(PutParcelFileRef(h, ParcelFileRef(CFile::NewDiskFile())));
    EXPECT_EQ(parcel.GetData(0, h, dtCreateCFile), kParcelNoSuchKind);
    TQDispose(&h);
}

TEST_F(ObjParcelTest, OnlyOneFilePipeRunsAtATime) {
    static int32_t pipes = 0;
    // The count is asked for at each request, not when the entry is added: the same parcel offers
    // the file kinds while it is 0 and refuses them once it is 1.
    TransferHooks().filePipeCount = [] { return pipes; };
    QVObjParcel parcel(&conn);
    ASSERT_EQ(parcel.AddQVObject(Entry(6, "report.txt", folder)), 0);
    pipes = 0;
    EXPECT_EQ(parcel.GetData(0, 0, dtGenericFileInfo), 0);
    EXPECT_EQ(parcel.GetData(0, 0, dtCreateCFile), 0);
    pipes = 1;
    EXPECT_EQ(parcel.GetData(0, 0, dtGenericFileInfo), kParcelNoSuchKind);
    EXPECT_EQ(parcel.GetData(0, 0, dtCreateCFile), kParcelNoSuchKind);
    // A real handle makes this a request for delivery instead of a query; it is refused just the
    // same while a pipe runs.
    TQHandle h = TQNewHandle(0);
    EXPECT_EQ(parcel.GetData(0, h, dtCreateCFile), kParcelNoSuchKind);
    TQDispose(&h);
}

}  // namespace
