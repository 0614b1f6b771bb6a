// The local tree walk: which entries each option set returns and in which
// order, the depth limit, symbolic-link loops, the picked top level and the
// open dialog that fills it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/tqstrings.h"
#include "platform/paths.h"
#include "tests/foundation/program_chain.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"
#include "transfer/filepicker.h"
#include "transfer/filetreewalker.h"

namespace {

namespace fs = std::filesystem;

// Turns a native path into the form CFile and the picker take. A failed conversion is recorded as
// a test failure, but the string is still returned.
std::string Win(const std::string& native) {
    std::string w;
    EXPECT_TRUE(QvPathFromNative(native, w)) << native;
    return w;
}

struct Entry {
    std::string path;  // native, relative to the tree's base
    bool folder;
    int depth;
};

// Each test builds its own tree under base, walks it through WalkRoot or a picker, and compares
// the entries as native paths relative to base.
class TreeWalk : public ::testing::Test {
protected:
    // The folder carries the test's name, so tests do not see each other's files, and it is
    // emptied first because leftovers of an earlier run would show up as extra entries.
    void SetUp() override {
        base = qvtest::Home() + "/walk-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base);
        fs::create_directories(base);
    }
    // Missing parent folders are made on the way, so a test names just the files it needs. The
    // content is the relative path itself.
    void File(const std::string& rel) {
        fs::create_directories(fs::path(base + "/" + rel).parent_path());
        std::ofstream(base + "/" + rel) << rel;
    }
    void Folder(const std::string& rel) { fs::create_directories(base + "/" + rel); }
    // The example tree: files and folders mixed at every level.
    void MakeTree() {
        File("root/a.txt");
        File("root/b.txt");
        File("root/d1/x.txt");
        File("root/d1/d11/y.txt");
        File("root/d1/d11/d111/w.txt");
        Folder("root/d1/empty");
        File("root/d2/z.txt");
        File("root/d2/d21/v.txt");
    }
    // Undoes Win: the file's path is converted back to native form, then base and the slash after
    // it are cut off. The file must therefore lie below base.
    std::string Rel(CFile* file) {
        char path[600] = {};
        EXPECT_EQ(file->GetPath(path, sizeof path), 0);
        std::string native;
        EXPECT_TRUE(QvPathToNative(path, native));
        return native.substr(base.size() + 1);
    }
    // Every entry of the walk until its end; the walk must end with 4107.
    std::vector<Entry> Walk(CFileTreeWalker& walker) {
        std::vector<Entry> out;
        tFindResults find{};
        tFileErrors e = 0;
        // FindNext fills find, and GetFilePtr then hands over a file object for the same entry,
        // which this loop has to dispose of. Leaving early, on a null file or past 1000 entries,
        // leaves e at 0, so the end check below fails and a walk that never ends is reported
        // instead of hanging the test.
        while ((e = walker.FindNext(&find)) == 0) {
            CFile* file = walker.GetFilePtr();
            EXPECT_NE(file, nullptr);
            if (!file) break;
            Entry entry{Rel(file), (find.flags & kFindDirectory) != 0, walker.GetDepth()};
            // The name in find is a Pascal string and has to be converted before it can be
            // compared with the last part of the file's path.
            EXPECT_EQ(fs::path(entry.path).filename().string(), PtoCString(find.name));
            out.push_back(entry);
            file->Dispose();
            if (out.size() > 1000) break;
        }
        EXPECT_EQ(e, kFileEOF);
        return out;
    }
    // err starts at -1 so that a constructor that never sets it is noticed. The root is disposed
    // of before the walk begins, so the walker may not depend on the caller's object.
    std::vector<Entry> WalkRoot(const std::string& rel, int32_t options, int32_t maxDepth = kWalkMaxDepth) {
        tFileErrors err = -1;
        CFileTreeWalker walker(&err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(walker.SetWalkerOptions(options), 1);
        EXPECT_EQ(walker.SetMaxDepth(maxDepth), 1);
        CFile* root = CFile::NewDiskFile();
        EXPECT_EQ(root->IByPath(Win(base + "/" + rel).c_str()), 0);
        EXPECT_EQ(walker.SetWalkerRoot(root), 1);
        root->Dispose();
        return Walk(walker);
    }
    // Everything below `rel` on disk: path -> is a folder.
    std::map<std::string, bool> OnDisk(const std::string& rel) {
        std::map<std::string, bool> all;
        // The iterator does not descend into symbolic links to folders, so this serves as the
        // expected result just for trees without such links.
        for (const auto& e : fs::recursive_directory_iterator(base + "/" + rel))
            all[e.path().string().substr(base.size() + 1)] = e.is_directory();
        return all;
    }
    std::string base;
};

std::string ParentOf(const std::string& p) { return fs::path(p).parent_path().string(); }

// Checks the walk's shape: every entry's parent folder came earlier (folders
// before their contents), a folder's contents follow it without a gap, depth
// is the number of folders between the root and the entry, and within each
// folder the two-pass orders keep their kinds apart.
void CheckShape(const std::vector<Entry>& walk, const std::string& root, int32_t options) {
    std::map<std::string, size_t> seenAt;
    for (size_t i = 0; i < walk.size(); ++i) {
        const Entry& e = walk[i];
        std::string parent = ParentOf(e.path);
        // Depth is counted from the slashes: for "root/d1/x.txt" under "root" it is 2 - 0 - 1 = 1,
        // and an entry directly in the root has depth 0.
        EXPECT_EQ(e.depth, static_cast<int>(std::count(e.path.begin(), e.path.end(), '/')) -
                               static_cast<int>(std::count(root.begin(), root.end(), '/')) - 1)
            << e.path;
        // The root itself is not returned, and without kWalkFolders no folder is, so in those
        // cases there is no earlier entry to look for. Otherwise whatever lies between the folder
        // and this entry must also be inside that folder.
        if (parent != root && (options & kWalkFolders)) {
            ASSERT_TRUE(seenAt.count(parent)) << e.path << " before its folder";
            // Nothing outside the parent came between the parent and here.
            for (size_t j = seenAt[parent] + 1; j < i; ++j)
                EXPECT_EQ(walk[j].path.rfind(parent + "/", 0), 0u) << walk[j].path << " inside " << parent;
        }
        seenAt[e.path] = i;
    }
    // Without a two-pass order, files and folders may come mixed, and there is nothing more to
    // check.
    if (!(options & (kWalkFilesFirst | kWalkFoldersFirst))) return;
    // Per folder, the kinds of its direct entries in walk order.
    std::map<std::string, std::string> kinds;
    // Each folder collects one letter per direct entry. Files first gives "FFDD" for the root of
    // the example tree: a.txt, b.txt, d1, d2.
    for (const Entry& e : walk) kinds[ParentOf(e.path)] += e.folder ? 'D' : 'F';
    for (const auto& [folder, k] : kinds) {
        std::string sorted = k;
        // Sorting puts the kind that should lead in front. A string already in order is unchanged,
        // while "FDF" becomes "FFD" and the comparison fails.
        std::sort(sorted.begin(), sorted.end(), [&](char a, char b) {
            return (options & kWalkFilesFirst) ? (a == 'F' && b == 'D') : (a == 'D' && b == 'F');
        });
        EXPECT_EQ(k, sorted) << "in " << folder;
    }
}

TEST_F(TreeWalk, EachOptionSetReturnsItsEntriesInItsOrder) {
    MakeTree();
    std::map<std::string, bool> all = OnDisk("root");
    // Options 1 returns files at every level, but 5 asks for files first without folders and so
    // yields just a.txt and b.txt from the root.
    struct Case {
        int32_t options;
        bool files, folders;
        bool rootOnly;  // two passes that return no folders never go below the root
    } cases[] = {
        {3, true, true, false},  {1, true, false, false}, {2, false, true, false},
        {7, true, true, false},  {11, true, true, false}, {5, true, false, true},
        {kWalkFiles | kWalkFolders | kWalkMacInfo, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("options " + std::to_string(c.options));
        std::vector<Entry> walk = WalkRoot("root", c.options);
        std::map<std::string, bool> got;
        // A map would silently drop a repeated path, so the result of emplace is checked to catch
        // an entry returned twice.
        for (const Entry& e : walk) EXPECT_TRUE(got.emplace(e.path, e.folder).second) << "twice: " << e.path;
        std::map<std::string, bool> want;
        for (const auto& [p, isFolder] : all) {
            // When the walk stays in the root, entries from deeper folders are left out of the
            // expected set.
            if (c.rootOnly && ParentOf(p) != "root") continue;
            if (isFolder ? c.folders : c.files) want[p] = isFolder;
        }
        EXPECT_EQ(got, want);
        CheckShape(walk, "root", c.options);
    }
}

TEST_F(TreeWalk, FilesFirstListsTheFilesThenEachSubfolderWithItsContents) {
    File("root/f1");
    File("root/s/g1");
    File("root/s/t/h1");
    File("root/u/k1");
    std::vector<Entry> walk = WalkRoot("root", 7);
    std::vector<std::string> order;
    for (const Entry& e : walk) order.push_back(e.path);
    // The lines below read order[0] and begin() + 1, so a walk of the wrong length has to stop the
    // test here.
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[0], "root/f1");
    // "s" and "u" come in directory order; each is followed by its contents.
    std::vector<std::string> s = {"root/s", "root/s/g1", "root/s/t", "root/s/t/h1"};
    std::vector<std::string> u = {"root/u", "root/u/k1"};
    std::vector<std::string> rest(order.begin() + 1, order.end());
    // The order of "s" and "u" depends on the file system, so both arrangements are accepted,
    // provided that neither folder's contents are split.
    std::vector<std::string> su = s, us = u;
    su.insert(su.end(), u.begin(), u.end());
    us.insert(us.end(), s.begin(), s.end());
    EXPECT_TRUE(rest == su || rest == us) << ::testing::PrintToString(rest);
}

TEST_F(TreeWalk, DepthIsLimitedBelowTheRoot) {
    std::string chain = "root";
    for (int i = 0; i < 45; ++i) chain += "/d" + std::to_string(i);
    Folder(chain);
    int deepest = -1;
    size_t count = 0;
    for (const Entry& e : WalkRoot("root", 3)) {
        deepest = std::max(deepest, e.depth);
        ++count;
    }
    // Of the chain of 45 folders, d0 to d39 are returned, at depths 0 to 39. That makes 40
    // entries, and the last five folders are never reached.
    EXPECT_EQ(deepest, 39);
    EXPECT_EQ(count, 40u);
    // A limit of 3 counts levels, not the highest depth: d0, d1 and d2 come back at depths 0, 1
    // and 2.
    std::vector<Entry> shallow = WalkRoot("root", 3, 3);
    ASSERT_EQ(shallow.size(), 3u);
    EXPECT_EQ(shallow.back().path, "root/d0/d1/d2");
}

TEST_F(TreeWalk, RefusedSettingsChangeNothing) {
    tFileErrors err = -1;
    CFileTreeWalker walker(&err);
    ASSERT_EQ(err, 0);
    // A new walker starts with files and folders in a single pass.
    EXPECT_EQ(walker.GetWalkerOptions(), 3);
    EXPECT_EQ(walker.SetWalkerOptions(7), 1);
    // A refused set returns 0 and must leave the 7 accepted just before in force.
    EXPECT_EQ(walker.SetWalkerOptions(12), 0);
    EXPECT_EQ(walker.GetWalkerOptions(), 7);
    // 41 is one more than the 40 levels a walk can reach.
    EXPECT_EQ(walker.SetMaxDepth(41), 0);
    // A walk without a root cannot search.
    CFileTreeWalker bare(&err);
    bare.Reset();
    tFindResults find{};
    // Any error will do here; what matters is that the search does not report an entry.
    EXPECT_NE(bare.FindNext(&find), 0);
}

TEST_F(TreeWalk, LinksBackToAnAncestorAreNotEntered) {
    File("root/a/f");
    File("other/o");
    // The three links cover the ways back: ".." leads to root, "." to the folder the link is in,
    // and the last one to root by its full path.
    ASSERT_EQ(::symlink("..", (base + "/root/a/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", (base + "/root/a/self").c_str()), 0);
    ASSERT_EQ(::symlink((base + "/root").c_str(), (base + "/root/a/top").c_str()), 0);
    // A link to a folder off the walk's path is walked.
    ASSERT_EQ(::symlink((base + "/other").c_str(), (base + "/root/side").c_str()), 0);
    std::vector<Entry> walk = WalkRoot("root", 3);
    std::set<std::string> got;
    // Entering a link back would list the same files again under longer paths such as
    // "root/a/up/a/f". The links themselves are still returned as entries, and "side" is followed
    // because "other" is not on the path being walked.
    for (const Entry& e : walk) EXPECT_TRUE(got.insert(e.path).second) << "twice: " << e.path;
    std::set<std::string> want = {"root/a", "root/a/f", "root/a/up", "root/a/self", "root/a/top",
                                  "root/side", "root/side/o"};
    EXPECT_EQ(got, want);
}

TEST_F(TreeWalk, PickedPathsAreTheTopLevel) {
    MakeTree();
    File("elsewhere/single.txt");
    tFileErrors err = -1;
    CFilePicker picker(&err);
    ASSERT_EQ(err, 0);
    ASSERT_TRUE(picker.SetWalkerOptions(7));
    ASSERT_EQ(picker.AddPath(Win(base + "/elsewhere/single.txt").c_str()), 0);
    ASSERT_EQ(picker.AddPath(Win(base + "/root/d2").c_str()), 0);
    // An empty path ends the list of picks; the walk stops there even if more were added.
    ASSERT_EQ(picker.AddPath(""), 0);
    ASSERT_EQ(picker.AddPath(Win(base + "/root/a.txt").c_str()), 0);  // after the end: never read
    std::vector<Entry> walk = Walk(picker);
    std::vector<std::string> order;
    // Path and depth are joined so that one comparison checks both. Unlike a walker's root, a
    // picked folder is itself returned, at depth 0, so its contents start at 1.
    for (const Entry& e : walk) order.push_back(e.path + "@" + std::to_string(e.depth));
    std::vector<std::string> want = {"elsewhere/single.txt@0", "root/d2@0", "root/d2/z.txt@1", "root/d2/d21@1",
                                     "root/d2/d21/v.txt@2"};
    EXPECT_EQ(order, want);
    // Reset walks the same picks again.
    picker.Reset();
    // The first walk ran to its end, so without Reset there would be nothing left to return.
    EXPECT_EQ(Walk(picker).size(), want.size());
}

TEST_F(TreeWalk, APickThatWentAwayIsLeftOutAndTheOthersAreWalked) {
    File("root/a.txt");
    File("root/b.txt");
    tFileErrors err = -1;
    CFilePicker picker(&err);
    ASSERT_EQ(picker.AddPath(Win(base + "/root/a.txt").c_str()), 0);
    // This file was never made. AddPath accepts it all the same, and the walk passes over it
    // without ending or reporting an error.
    ASSERT_EQ(picker.AddPath(Win(base + "/root/gone.txt").c_str()), 0);
    ASSERT_EQ(picker.AddPath(Win(base + "/root/b.txt").c_str()), 0);
    ASSERT_EQ(picker.AddPath(""), 0);
    std::vector<std::string> got;
    for (const Entry& e : Walk(picker)) got.push_back(e.path);
    EXPECT_EQ(got, (std::vector<std::string>{"root/a.txt", "root/b.txt"}));
}

TEST_F(TreeWalk, TheDialogPicksAFileOrTheFolderItEndsIn) {
    ProgramResourceChain chain;
    MakeTree();
    tFileErrors err = -1;
    struct Case {
        std::string answer;
        std::vector<std::string> want;
        tFileErrors result;
    } cases[] = {
        {Win(base + "/root/d1/d11") + "\\*.*", {"root/d1/d11", "root/d1/d11/y.txt", "root/d1/d11/d111",
                                               "root/d1/d11/d111/w.txt"}, 0},
        {Win(base + "/root/b.txt"), {"root/b.txt"}, 0},
        {"", {}, kFileCanceled},
    };
    // An answer ending in "\*.*" picks the folder it names, here d11 with its contents; a plain
    // path picks that file; an empty answer counts as a cancelled dialog.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        CFilePicker picker(&err);
        ASSERT_TRUE(picker.SetWalkerOptions(7));
        // The folder goes in as the place where the dialog opens and comes back as the one that
        // holds the pick: root/d1 for d11, root for b.txt.
        CFile* folder = CFile::NewDiskFile();
        ASSERT_EQ(folder->IByPath(Win(base + "/root").c_str()), 0);
        // The record is cleared for each case, so that the check for exactly one dialog does not
        // count those of earlier cases.
        QvClearRecordedFileDialogs();
        QvScriptFileDialogAnswers({c.answer});
        EXPECT_EQ(picker.DoDialog(folder, pickOpen, 0, 242), c.result);
        ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
        const QvFileDialogRequest& asked = QvRecordedFileDialogs()[0];
        EXPECT_EQ(asked.title, "Upload File");
        EXPECT_EQ(asked.initialFolder, Win(base + "/root"));
        ASSERT_EQ(asked.filters.size(), 1u);
        EXPECT_EQ(asked.filters[0].first, "All files and folders (*.*)");
        EXPECT_EQ(asked.filters[0].second, "*.*");
        // A cancelled dialog leaves nothing to walk, and front() on its empty list would be
        // undefined.
        if (c.result == 0) {
            std::vector<std::string> got;
            for (const Entry& e : Walk(picker)) got.push_back(e.path);
            EXPECT_EQ(got.size(), c.want.size());
            // Sets ignore order and repeats, so the size is compared as well, and the first entry
            // separately: it must be the pick itself.
            EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
                      std::set<std::string>(c.want.begin(), c.want.end()));
            EXPECT_EQ(got.front(), c.want.front());
            // The caller's folder is where the dialog ended.
            EXPECT_EQ(Rel(folder), ParentOf(c.want.front()));
        }
        folder->Dispose();
    }
}

}  // namespace
