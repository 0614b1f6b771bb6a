// Merging a resource file from the server into the settings document: only
// forms, pictures, colour icons and sounds are taken (never string lists),
// each replacing the document's resource of the same type and id, counted by
// kind; a document that cannot be written stays byte for byte as it was. The
// merge dialog shows the counts, merges on Update and rebuilds the
// connection's form map. An independent reader checks the written document.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/resourcemerge.h"
#include "client/settingsfile.h"
#include "foundation/charsets.h"
#include "foundation/rezfmt.h"
#include "framework/windows/app.h"
#include "tests/client/server_forms_fixture.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/command_output.h"
#include "tests/support/unprivileged.h"

namespace {

using serverforms::Bytes;
using serverforms::FormTemplate;
using serverforms::Resource;

constexpr TQOSType T(const char (&c)[5]) { return FourCC(c[0], c[1], c[2], c[3]); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

std::string Hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// "TYPE ID SIZE DATAHEX" per resource of the file, as the independent reader
// lists them.
std::vector<std::string> Listed(const std::string& path) {
    int status = -1;
    std::string out = qvtest::CommandOutput(
        "python3 '" + qvtest::SourceDir() + "/tests/tools/rezdump.py' list '" + path + "'", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
        if (f.size() == 5) lines.push_back(f[0] + " " + f[1] + " " + f[3] + " " + f[4]);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Line(const char* type, int id, const Bytes& data) {
    return std::string(type) + " " + std::to_string(id) + " " + std::to_string(data.size()) + " " + Hex(data);
}

// A resource file in the data fork of settings/<name>, opened read-only.
CRezFmt* Downloaded(const std::string& name, const std::vector<Resource>& resources) {
    CFile* f = serverforms::SettingsFileNamed(name);
    auto* rez = new CRezFmt;
    EXPECT_EQ(rez->CreateFile(&f, 0, 0), 0);
    serverforms::AddResources(rez, resources);
    EXPECT_EQ(rez->IByFile(nullptr, 1), 0);
    return rez;
}

const std::string kText = "SERVER = \"a\"\rUSERID = \"ann\"\r";
Bytes TextBytes() {
    Bytes b(kText.begin(), kText.end());
    b.push_back(0);
    return b;
}

TEST(ResourceMerge, OnlyFormsPicturesIconsAndSoundsAreTakenReplacingTheirNamesakes) {
    const Bytes mine{'m', 'i', 'n', 'e'}, theirs{'t', 'h', 'e', 'i', 'r', 's'}, old{'o', 'l', 'd'};
    const Bytes form1 = FormTemplate("Expense"), form2 = FormTemplate("Program"), sound(6000, 0x5A);
    const Bytes pict{1, 2, 3}, png{4, 5}, jpeg{6}, gif{7}, bmp{8}, icon{9, 9};
    struct Case {
        const char* name;
        std::vector<Resource> download;
        tMergeCounts counts;
        std::vector<std::string> after;  // besides the settings text and the document's own 'STR#'
    } cases[] = {
        {"forms-and-sound",
         {{T("QVuf"), 2001, form1, "Expense"}, {T("QVft"), 2002, form2, ""}, {T("snd "), 5301, sound, ""},
          {T("STR#"), 128, theirs, ""}, {T("STR#"), 300, theirs, ""}, {T("TEXT"), 5, theirs, ""}},
         {2, 0, 0, 1},
         {Line("QVft", 2002, form2), Line("QVuf", 2001, form1), Line("snd ", 5301, sound)}},
        {"pictures-and-icons",
         {{T("PICT"), 3000, pict, ""}, {T("PNGf"), 3001, png, ""}, {T("JPEG"), 3002, jpeg, ""},
          {T("GIFf"), 3003, gif, ""}, {T("BMP "), 3004, bmp, ""}, {T("cicn"), -3005, icon, ""}},
         {0, 5, 1, 0},
         {Line("BMP ", 3004, bmp), Line("GIFf", 3003, gif), Line("JPEG", 3002, jpeg), Line("PICT", 3000, pict),
          Line("PNGf", 3001, png), Line("QVuf", 2001, old), Line("cicn", -3005, icon)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string docName = std::string(c.name) + ".qv";
        CSettingsFile* doc =
            serverforms::MakeSettingsDoc(docName, kText, {{T("STR#"), 128, mine, ""}, {T("QVuf"), 2001, old, ""}});
        CRezFmt* download = Downloaded(std::string(c.name) + ".rsr", c.download);
        const tMergeCounts offered = CountMergeableResources(download);
        tMergeCounts merged;
        ASSERT_EQ(MergeResourcesIntoSettings(doc, download, &merged), 0);
        for (const tMergeCounts& n : {offered, merged}) {
            EXPECT_EQ(n.forms, c.counts.forms);
            EXPECT_EQ(n.pictures, c.counts.pictures);
            EXPECT_EQ(n.icons, c.counts.icons);
            EXPECT_EQ(n.sounds, c.counts.sounds);
        }
        std::vector<std::string> expected = c.after;
        expected.push_back(Line("QVSD", 128, TextBytes()));
        expected.push_back(Line("STR#", 128, mine));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Listed(serverforms::SettingsPath(docName)), expected);
        // The document is readable again with what it got.
        std::string text;
        EXPECT_TRUE(doc->GetSettingsText(&text));
        EXPECT_EQ(text, kText);
        download->Dispose();
        doc->Dispose();
    }
}

TEST(ResourceMerge, ADocumentThatCannotBeWrittenStaysAsItWas) {
    const std::vector<Resource> download{{T("QVuf"), 2001, FormTemplate("Expense"), ""},
                                         {T("snd "), 5301, Bytes(300, 1), ""}};
    struct Case {
        const char* name;
        mode_t folderMode, fileMode;
        int error;  // 0: any error
    } cases[] = {
        // The document cannot be opened for writing.
        {"locked.qv", 0700, 0400, kErrSettingsNotUpdated},
        // It opens, but the new file cannot be made beside it.
        {"nofolder.qv", 0500, 0600, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsFile* doc = serverforms::MakeSettingsDoc(c.name, kText, {{T("STR#"), 128, Bytes{1}, ""}});
        CRezFmt* rez = Downloaded(std::string(c.name) + ".rsr", download);
        const std::string path = serverforms::SettingsPath(c.name);
        const std::string folder = qvtest::Home() + "/" + kSettingsFolder;
        const std::string before = ReadAll(path);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const int e = qvtest::RunUnprivileged([&] {
            tMergeCounts counts;
            const int r = MergeResourcesIntoSettings(doc, rez, &counts);
            // Nothing of the failed merge stays in the document.
            if (doc->GetResourceSize(T("snd "), 5301) >= 0) return -1;
            return r;
        });
        chmod(folder.c_str(), 0700);
        chmod(path.c_str(), 0600);
        if (c.error)
            EXPECT_EQ(e, c.error);
        else
            EXPECT_GT(e, 0);
        EXPECT_EQ(ReadAll(path), before);
        rez->Dispose();
        doc->Dispose();
    }
}

class RezUpdtTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(TQInitTranslators(), 0);
        savedFile_ = gpResFile;
    }
    void TearDown() override {
        gpResFile = savedFile_;
        ClearPostedCommands();
        TQDestroyTranslators();
        FrameworkTest::TearDown();
    }
    // A downloaded file whose resource part holds the resources.
    CFile* Download(const std::string& name, const std::vector<Resource>& resources) {
        CFile* f = serverforms::SettingsFileNamed(name);
        CFile* fork = NewDiskFile();
        EXPECT_EQ(fork->IByFile(f), 0);
        fork->SetFork(forkResource);
        CRezFmt rez;
        EXPECT_EQ(rez.CreateFile(&fork, 0, 0), 0);
        serverforms::AddResources(&rez, resources);
        return f;
    }
    ProgramResourceChain chain_;
    CResFile* savedFile_ = nullptr;
};

TEST_F(RezUpdtTest, TheDialogShowsTheCountsAndUpdateMergesAndRebuildsTheFormMap) {
    CSettingsFile* doc = serverforms::MakeSettingsDoc("dialog.qv", kText, {});
    CQVClientConnObj conn;
    conn.UseSettingsDoc(doc);
    CFile* file = Download("server.rsr",
                           {{T("QVuf"), 2001, FormTemplate("Expense"), ""}, {T("QVfs"), 2100, FormTemplate("Memo Stationery"), ""},
                            {T("snd "), 5301, Bytes(10, 3), ""}, {T("STR#"), 128, Bytes{1}, ""}});
    const std::string downloadPath = serverforms::SettingsPath("server.rsr");
    auto* dialog = new CRezUpdt;
    ASSERT_EQ(dialog->IRezUpdt(file, &conn), 0);
    CForm* form = dialog->GetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(fwtest::TitleOf(dialog), "Update Settings");
    const int32_t offered[4] = {2, 0, 0, 1};
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(form->GetLong(static_cast<int16_t>(1000 + i)), offered[i]) << i;
    EXPECT_FALSE(conn.GetFormMap().EntryExists(T("QVuf"), 2001));

    ClearPostedCommands();
    dialog->DoCommand(kCmdDialogOK);
    Drain();
    EXPECT_TRUE(conn.GetFormMap().EntryExists(T("QVuf"), 2001));
    EXPECT_TRUE(conn.GetFormMap().EntryExists(T("QVfs"), 2100));
    EXPECT_EQ(conn.GetSettingsDoc()->GetResourceSize(T("STR#"), 128), -1);
    EXPECT_EQ(conn.GetSettingsDoc()->GetResourceSize(T("snd "), 5301), 10);
    EXPECT_EQ(PostedCommandCount(), 1);  // the background images are rebuilt
    // The dialog closed and took the downloaded file with it.
    EXPECT_NE(access(downloadPath.c_str(), F_OK), 0);
}

// A file the transfer downloaded has only its data part: the resources are
// read from there, and the file goes when the dialog closes (Cancel merges
// nothing).
TEST_F(RezUpdtTest, ADownloadWithOnlyItsDataPartIsOfferedAndCancelMergesNothing) {
    CSettingsFile* doc = serverforms::MakeSettingsDoc("datapart.qv", kText, {});
    const std::string before = ReadAll(serverforms::SettingsPath("datapart.qv"));
    CQVClientConnObj conn;
    conn.UseSettingsDoc(doc);
    CFile* file = serverforms::SettingsFileNamed("Update.rez");
    {
        CRezFmt rez;
        CFile* data = NewDiskFile();
        ASSERT_EQ(data->IByFile(file), 0);
        ASSERT_EQ(rez.CreateFile(&data, 0, 0), 0);
        serverforms::AddResources(&rez, {{T("QVuf"), 2001, FormTemplate("Expense"), ""},
                                         {T("cicn"), 300, Bytes(20, 1), ""},
                                         {T("PNGf"), 400, Bytes(30, 2), ""}});
    }
    const std::string path = serverforms::SettingsPath("Update.rez");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 0);
    auto* dialog = new CRezUpdt;
    ASSERT_EQ(dialog->IRezUpdt(file, &conn), 0);
    CForm* form = dialog->GetForm();
    ASSERT_NE(form, nullptr);
    const int32_t offered[4] = {1, 1, 1, 0};
    for (int16_t i = 0; i < 4; ++i) EXPECT_EQ(form->GetLong(static_cast<int16_t>(1000 + i)), offered[i]) << i;
    ClearPostedCommands();
    dialog->DoCommand(kCmdDialogCancel);
    Drain();
    EXPECT_EQ(PostedCommandCount(), 0);
    EXPECT_FALSE(conn.GetFormMap().EntryExists(T("QVuf"), 2001));
    EXPECT_EQ(ReadAll(serverforms::SettingsPath("datapart.qv")), before);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(RezUpdtTest, NoSettingsDocumentOrADamagedFileIsRefused) {
    {
        CQVClientConnObj conn;
        auto* dialog = new CRezUpdt;
        EXPECT_EQ(dialog->IRezUpdt(Download("nodoc.rsr", {{T("snd "), 1, Bytes{1}, ""}}), &conn), kErrNoSettingsOpen);
        dialog->Dispose();
    }
    CSettingsFile* doc = serverforms::MakeSettingsDoc("damaged.qv", kText, {});
    const std::string before = ReadAll(serverforms::SettingsPath("damaged.qv"));
    CQVClientConnObj conn;
    conn.UseSettingsDoc(doc);
    CFile* file = Download("damaged.rsr", {{T("QVuf"), 2001, FormTemplate("Expense"), ""}});
    // The resource part's map points past its end.
    // The resource part's header puts the map far past its end.
    CFile* fork = NewDiskFile();
    ASSERT_EQ(fork->IByFile(file), 0);
    fork->SetFork(forkResource);
    ASSERT_EQ(fork->Open(fsWrite, shareDenyAll), 0);
    const uint8_t header[16] = {0, 0, 1, 0, 0x7F, 0xFF, 0xFF, 0x00, 0, 0, 0, 0, 0, 0, 0, 30};
    EXPECT_EQ(fork->WriteAt(header, sizeof header, 0, seekAbsolute), 0);
    fork->Close();
    fork->Dispose();
    auto* dialog = new CRezUpdt;
    EXPECT_EQ(dialog->IRezUpdt(file, &conn), kRezErrDamaged);
    dialog->Dispose();
    EXPECT_EQ(ReadAll(serverforms::SettingsPath("damaged.qv")), before);
}

}  // namespace
