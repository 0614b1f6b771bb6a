/*
 * Exercises CDiskFile naming and file actions, the unique-name counter and program launching on a
 * real folder tree. A test usually places files with the native helpers, designates one by its
 * Windows path, acts on it through CDiskFile, then looks at the disk natively and at the object's
 * mPath and mName. Those two fields carry the state from call to call: a folder fills mPath alone,
 * a file splits into folder and name, and several failed calls clear them, so the tests designate
 * again before going on. Launches and dialogs run against scripted answers, which must be set
 * before the call that uses them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/scripted_display.h"
#include "tests/tqfile/fileops_fixture.h"
#include "tqfile/dirsearch.h"
#include "tqfile/paths.h"

namespace {

using qvfiletest::FileTree;
using qvfiletest::ForeignAppleDouble;

std::string Name(const CDiskFile& f) { return f.mName; }
// Turns a Pascal string into a std::string: byte 0 is the length and the text starts at byte 1, so
// no terminating NUL is needed. The bytes 3, 'z', 'z', 'z' give "zzz".
std::string FileOpsPStr(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Adds nothing to FileTree but a suite name of its own; each test still gets a fresh numbered
// folder from SetUp.
class Naming : public FileTree {};

TEST_F(Naming, IByPathForms) {
    MakeDir("A");
    WriteNative("A/B.TXT", "x");
    CDiskFile f;
    // What exists on disk decides the split: A is a folder, so the whole path goes to mPath and
    // mName stays empty, while A\B.TXT below is cut at its last backslash.
    ASSERT_EQ(f.IByPath(Win("A").c_str()), 0);
    EXPECT_EQ(std::string(f.mPath), Win("A"));
    EXPECT_EQ(Name(f), "");
    ASSERT_EQ(f.IByPath((Win("A") + "\\").c_str()), 0);  // a trailing backslash goes
    EXPECT_EQ(std::string(f.mPath), Win("A"));
    ASSERT_EQ(f.IByPath(Win("A\\B.TXT").c_str()), 0);
    EXPECT_EQ(std::string(f.mPath), Win("A"));
    EXPECT_EQ(Name(f), "B.TXT");
    EXPECT_TRUE(f.Exists());
    EXPECT_FALSE(f.IsDirectory());
    // A file that does not exist yet in an existing folder is fine.
    ASSERT_EQ(f.IByPath(Win("A\\new.txt").c_str()), 0);
    EXPECT_FALSE(f.Exists());
    // A file in a missing folder keeps the split values but answers 4105.
    EXPECT_EQ(f.IByPath(Win("Missing\\C.TXT").c_str()), kFileNotFound);
    EXPECT_EQ(std::string(f.mPath), Win("Missing"));
    EXPECT_EQ(f.IByPath(""), kFileProgramError);
    // The string is 256 letters with no separator at all, and its length gives kFileBadPath rather
    // than the kFileNotFound of a missing folder.
    EXPECT_EQ(f.IByPath(std::string(256, 'a').c_str()), kFileBadPath);
    // Refused while open.
    CDiskFile o;
    ASSERT_EQ(o.IByPath(Win("A\\B.TXT").c_str()), 0);
    ASSERT_EQ(o.Open(fsRead, shareReadWrite), 0);
    EXPECT_EQ(o.IByPath(Win("A").c_str()), kFileAlreadyOpen);
    EXPECT_EQ(o.ILastComponent("x", 0), kFileAlreadyOpen);
    // Neither the two refused calls nor ResetFile may disturb the designation, so the name is
    // still B.TXT afterwards.
    EXPECT_EQ(o.ResetFile(), 0);
    EXPECT_EQ(Name(o), "B.TXT");
}

TEST_F(Naming, LastComponentRelativeAndParent) {
    MakeDir("A/B");
    CDiskFile f;
    EXPECT_EQ(f.ILastComponent("x", 0), kFileNotFound);  // designates nothing
    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    // With 1 as second argument the name is made to conform instead of being refused: the colon
    // and question mark are dropped here, and the 70 letters below are cut to 63.
    ASSERT_EQ(f.ILastComponent("we:ird?name", 1), 0);
    EXPECT_EQ(Name(f), "weirdname");
    std::string longName(70, 'z');
    ASSERT_EQ(f.ILastComponent(longName.c_str(), 1), 0);
    EXPECT_EQ(Name(f), std::string(63, 'z'));
    // A null name removes the last component and leaves the folder designated.
    ASSERT_EQ(f.ILastComponent(static_cast<const char*>(nullptr), 0), 0);
    EXPECT_EQ(Name(f), "");
    // The same 70 letters with 0 as second argument are not shortened but refused, and the failure
    // clears the folder as well. That is why the path is designated anew before the IRelative
    // checks.
    EXPECT_EQ(f.ILastComponent(longName.c_str(), 0), kFileNotFound);
    EXPECT_EQ(std::string(f.mPath), "");  // reset

    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    ASSERT_EQ(f.IRelative("A\\B"), 0);
    EXPECT_EQ(std::string(f.mPath), Win("A\\B"));
    EXPECT_TRUE(f.IsDirectory());
    ASSERT_EQ(f.IByParent(), 0);
    EXPECT_EQ(std::string(f.mPath), Win("A"));
    EXPECT_EQ(f.IRelative("nope"), kFileNotFound);
    EXPECT_EQ(std::string(f.mPath), "");
    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    EXPECT_EQ(f.IRelative(""), kFileNotDirectory);

    // The using declaration makes the IRelative overloads public in this struct, so the test can
    // call the two-argument form. Passing 1 there accepts a folder that does not exist, where the
    // plain form answered kFileNotFound for "nope".
    struct NoCheck : CDiskFile {
        using CDiskFile::IRelative;
    } n;
    ASSERT_EQ(n.IByPath(Win().c_str()), 0);
    ASSERT_EQ(n.IRelative("future", 1), 0);
    EXPECT_EQ(std::string(n.mPath), Win("future"));

    CDiskFile root;
    ASSERT_EQ(root.IByPath("C:\\"), 0);
    // A drive root has no parent, so the call succeeds and stays at the root. The root also has no
    // component number 1, which GetComponent reports as kFileEOF.
    ASSERT_EQ(root.IByParent(), 0);
    EXPECT_STREQ(root.mPath, "C:\\");
    char c[64];
    EXPECT_EQ(root.GetComponent(1, c), kFileEOF);
}

TEST_F(Naming, PathsSpecifiersAndDrives) {
    WriteNative("f.txt", "x");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("f.txt").c_str()), 0);
    char path[300];
    ASSERT_EQ(f.GetPath(path, 256), 0);
    EXPECT_EQ(std::string(path), Win("f.txt"));
    EXPECT_EQ(f.GetPath(path, 3), kFileBadPath);
    // The limit equals the length of the folder part, six characters short of the full path with
    // its backslash and f.txt. A buffer that could hold just the folder is refused too, not filled
    // with a shortened path.
    EXPECT_EQ(f.GetPath(path, static_cast<short>(Win().size())), kFileBadPath);
    // The cast selects the char buffer form, since a bare nullptr would fit the Pascal string form
    // as well.
    EXPECT_EQ(f.GetPath(static_cast<char*>(nullptr), 100), kFileBadPath);
    Str255 p;
    // Unlike the char form, the Pascal form cuts the path to the limit and still answers 0.
    ASSERT_EQ(f.GetPath(p, 5), 0);
    EXPECT_EQ(FileOpsPStr(p), Win("f.txt").substr(0, 5));
    f.SetFork(forkResource);
    ASSERT_EQ(f.GetPath(path, 256), 0);
    EXPECT_EQ(std::string(path), Win("f.txt"));  // the fork does not change the path

    tSpecifier spec;
    f.mSpecFlag = 1;
    f.SetOptions(0x30, 1);
    // The specifier's flags join the options with the bit that stands for mSpecFlag, so 0x30 comes
    // out as 0x30 with kSpecFlagBit added.
    ASSERT_EQ(f.GetSpecifier(spec), 0);
    EXPECT_EQ(spec.flags, 0x30u | kSpecFlagBit);
    CDiskFile g;
    // Taking over another file's designation brings its fork, mSpecFlag and options along, not
    // just the path and name.
    ASSERT_EQ(g.IByFile(&f), 0);
    EXPECT_EQ(std::string(g.mPath), std::string(f.mPath));
    EXPECT_EQ(Name(g), "f.txt");
    EXPECT_EQ(g.GetFork(), forkResource);
    EXPECT_EQ(g.mSpecFlag, 1);
    EXPECT_EQ(g.GetOptions(), 0x30u);
    CDiskFile none;
    EXPECT_EQ(none.GetSpecifier(spec), kFileNotFound);
    // Drive numbers are the drive layer's: with the default map C: is the only
    // drive, number 1.
    short drive = -1;
    ASSERT_EQ(f.GetDrive(&drive), 0);
    EXPECT_EQ(drive, 1);
    // The successful call before left 1 in drive, so the 0 checked next shows that a failing call
    // also writes its output.
    EXPECT_EQ(none.GetDrive(&drive), kFileProgramError);
    EXPECT_EQ(drive, 0);
    CDiskFile d;
    ASSERT_EQ(d.IByDrive(1), 0);
    EXPECT_STREQ(d.mPath, "C:\\");
    EXPECT_EQ(d.IByDrive(17), kFileNotFound);  // no such drive
    EXPECT_STREQ(d.mPath, "");
}

class Actions : public FileTree {};

TEST_F(Actions, CreateAndDelete) {
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    EXPECT_EQ(f.Create(), kFileProgramError);  // no name
    ASSERT_EQ(f.ILastComponent("new.txt", 0), 0);
    ASSERT_EQ(f.Create(), 0);
    EXPECT_TRUE(ExistsNative("new.txt"));
    EXPECT_EQ(f.Create(), kFileExists);
    CDiskFile g;
    // On an object that designates nothing IRelative answers kFileProgramError, whereas
    // ILastComponent answers kFileNotFound in the same state.
    EXPECT_EQ(g.IRelative("x"), kFileProgramError);  // designates nothing
    ASSERT_EQ(g.IByPath(Win().c_str()), 0);
    ASSERT_EQ(g.IRelative("gone"), kFileNotFound);
    struct NoCheck : CDiskFile {
        using CDiskFile::IRelative;
    } h;
    // The unchecked IRelative is what lets h designate a name inside a missing folder; g was
    // cleared by its failed call. Create is then the step that finds the folder missing.
    ASSERT_EQ(h.IByPath(Win().c_str()), 0);
    ASSERT_EQ(h.IRelative("gone", 1), 0);
    ASSERT_EQ(h.ILastComponent("f", 0), 0);
    EXPECT_EQ(h.Create(), kFileNotDirectory);

    WriteNative("._new.txt", ForeignAppleDouble(1, 2, "fork"));
    ASSERT_EQ(f.Delete(), 0);
    EXPECT_FALSE(ExistsNative("new.txt"));
    EXPECT_FALSE(ExistsNative("._new.txt"));  // the forks go with the file
    EXPECT_EQ(f.Delete(), kFileNotFound);

    CDiskFile dir;
    ASSERT_EQ(dir.IByPath(Win().c_str()), 0);
    // A folder to be created is designated as its parent plus a name. Once it exists, IByPath on
    // the same path puts everything into mPath, and CreateDir has to recognise both forms.
    ASSERT_EQ(dir.ILastComponent("D", 0), 0);
    EXPECT_EQ(dir.Delete(), kFileNotFound);
    ASSERT_EQ(dir.CreateDir(), 0);
    EXPECT_EQ(dir.CreateDir(), kFileExists) << "an existing folder seen as a name";
    CDiskFile d2;
    ASSERT_EQ(d2.IByPath(Win("D").c_str()), 0);
    EXPECT_EQ(d2.CreateDir(), kFileExists);
    EXPECT_EQ(d2.Delete(), kFileProgramError);
    // A folder holding only a sidecar whose file is gone can be removed.
    WriteNative("D/._orphan", ForeignAppleDouble(0, 0, ""));
    ASSERT_EQ(d2.DeleteDir(), 0);
    EXPECT_FALSE(ExistsNative("D"));
    EXPECT_EQ(d2.DeleteDir(), kFileNotFound);
    WriteNative("plain", "x");
    CDiskFile p;
    ASSERT_EQ(p.IByPath(Win("plain").c_str()), 0);
    EXPECT_EQ(p.DeleteDir(), kFileNotDirectory);
    // An open file is not deleted.
    ASSERT_EQ(p.Open(fsRead, shareReadWrite), 0);
    EXPECT_EQ(p.Delete(), kFileAccessDenied);
    p.Close();
    EXPECT_EQ(p.Delete(), 0);
}

// Needs no tree, because C:\F is only text here. The first call appends a backslash and a
// one-letter name to path, and each later call replaces that name with the next one.
TEST(UniqueNames, OdometerSequence) {
    char path[300] = "C:\\F";
    tUniqContext ctx{};
    char name[16];
    ASSERT_EQ(TQFirstUniq(ctx, path, name), 0);
    ASSERT_EQ(std::strlen(name), 1u);
    char first = name[0];
    EXPECT_TRUE(first >= 'A' && first <= 'Z');
    EXPECT_EQ(std::string(path), std::string("C:\\F\\") + first);
    std::vector<std::string> seq;
    // Makes 704 names: indexes 0 to 25 add one letter, 26 to 701 add two, and 702 and 703 add AAA
    // and AAB. The run thus crosses both points where the counter grows by a letter.
    for (int i = 0; i < 27 + 26 * 26 + 1; ++i) {
        ASSERT_EQ(TQNextUniq(ctx, path, name), 0);
        seq.push_back(name);
    }
    std::string f(1, first);
    EXPECT_EQ(seq[0], f + "A");
    EXPECT_EQ(seq[1], f + "B");
    EXPECT_EQ(seq[25], f + "Z");
    EXPECT_EQ(seq[26], f + "AA");
    EXPECT_EQ(seq[27], f + "AB");
    EXPECT_EQ(seq[26 + 26], f + "BA");
    EXPECT_EQ(seq[26 + 26 * 26 - 1], f + "ZZ");
    EXPECT_EQ(seq[26 + 26 * 26], f + "AAA");
    EXPECT_EQ(std::string(path), "C:\\F\\" + seq.back());
    char other[300] = "C:\\F\\X";
    // The last name generated was the first letter plus AAB, while this path ends in X. A path
    // that does not match the context is refused.
    EXPECT_EQ(TQNextUniq(ctx, other, name), kFileProgramError);
    // The counter stops before names of nine characters.
    std::strcpy(ctx.counter, "ZZZZZZZ");
    // Seven letters after the first make eight characters; the next step would carry to eight
    // letters, a name of nine.
    EXPECT_EQ(TQNextUniq(ctx, path, name), kFileCantCreate);
}

TEST_F(Actions, CreateUniqSkipsTakenNames) {
    // Every one-letter name is taken, so the second candidate is the letter plus A.
    for (char c = 'A'; c <= 'Z'; ++c) WriteNative(std::string(1, c), "");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    Str255 name;
    // The first argument chooses what is made, 0 for a file and 1 for a folder. All 26 single
    // letters exist, so whichever letter starts the sequence, the result has two characters and
    // ends in A.
    ASSERT_EQ(f.CreateUniq(0, name), 0);
    std::string n = FileOpsPStr(name);
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[1], 'A');
    EXPECT_TRUE(ExistsNative(n));
    EXPECT_EQ(Name(f), "");  // still the folder
    ASSERT_EQ(f.CreateUniq(1, name), 0);
    struct stat st {};
    ASSERT_EQ(stat(Native(FileOpsPStr(name)).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    ASSERT_EQ(f.ILastComponent("x", 0), 0);
    // CreateUniq wants a bare folder, so a designated name is an error, and the length byte is set
    // to 0 to leave an empty string.
    EXPECT_EQ(f.CreateUniq(0, name), kFileProgramError);
    EXPECT_EQ(name[0], 0);
}

TEST_F(Actions, MoveToForms) {
    MakeDir("dest");
    WriteNative("a.txt", "A");
    WriteNative("._a.txt", ForeignAppleDouble(FourCC('T', 'E', 'X', 'T'), 0, "forkA"));
    CDiskFile f, dest;
    ASSERT_EQ(f.IByPath(Win("a.txt").c_str()), 0);
    ASSERT_EQ(dest.IByPath(Win("dest").c_str()), 0);
    // A null second argument keeps the file's own name. After the move f designates the new place,
    // which lets the following steps move the same file on without another IByPath.
    ASSERT_EQ(f.MoveTo(&dest, nullptr), 0);
    EXPECT_TRUE(ExistsNative("dest/a.txt"));
    EXPECT_TRUE(ExistsNative("dest/._a.txt"));
    EXPECT_FALSE(ExistsNative("a.txt"));
    EXPECT_FALSE(ExistsNative("._a.txt"));
    EXPECT_EQ(std::string(f.mPath), Win("dest"));
    EXPECT_EQ(Name(f), "a.txt");

    // With a name buffer: into the folder under a generated name.
    Str255 uniq;
    ASSERT_EQ(f.MoveTo(&dest, uniq), 0);
    std::string u = FileOpsPStr(uniq);
    ASSERT_FALSE(u.empty());
    EXPECT_TRUE(ExistsNative("dest/" + u));
    EXPECT_TRUE(ExistsNative("dest/._" + u));
    EXPECT_FALSE(ExistsNative("dest/a.txt"));
    EXPECT_EQ(Name(f), u);

    // To a path that does not exist: the file takes that name.
    CDiskFile target;
    ASSERT_EQ(target.IByPath(Win("renamed.bin").c_str()), 0);
    ASSERT_EQ(f.MoveTo(&target, nullptr), 0);
    EXPECT_EQ(ReadText("renamed.bin"), "A");
    EXPECT_EQ(std::string(f.mPath), Win());
    unsigned long rs = 0;
    long type = 0, creator = 0;
    ASSERT_EQ(TQGetAFPInfo(Win("renamed.bin").c_str(), &rs, &type, &creator, 0), 0);
    // Five bytes is the length of "forkA": fork and type have come through all three moves.
    EXPECT_EQ(rs, 5u);
    EXPECT_EQ(static_cast<uint32_t>(type), FourCC('T', 'E', 'X', 'T'));

    // Never over an existing file (a destination file that exists is taken as a
    // folder to move into, which fails).
    WriteNative("other", "O");
    CDiskFile o;
    ASSERT_EQ(o.IByPath(Win("other").c_str()), 0);
    ASSERT_EQ(f.IByPath(Win("renamed.bin").c_str()), 0);
    EXPECT_NE(f.MoveTo(&o, nullptr), 0);
    EXPECT_EQ(ReadText("other"), "O");
    EXPECT_EQ(ReadText("renamed.bin"), "A");
    EXPECT_EQ(f.MoveTo(nullptr, nullptr), kFileNotFound);
}

TEST_F(Actions, RenameRules) {
    MakeDir("A/B");
    WriteNative("A/B/in.txt", "in");
    CDiskFile folder;
    ASSERT_EQ(folder.IByPath(Win("A\\B").c_str()), 0);
    // The name is a Pascal literal whose length byte is a hex escape. Where the text starts with a
    // hex digit, as f.txt and F.TXT do below, the literal is split in two, or the escape would
    // swallow that letter.
    ASSERT_EQ(folder.Rename((ConstStringPtr) "\x01X"), 0);
    EXPECT_EQ(std::string(folder.mPath), Win("A\\X"));
    EXPECT_EQ(Name(folder), "");
    EXPECT_EQ(ReadText("A/X/in.txt"), "in");

    WriteNative("A/f.txt", "F");
    WriteNative("A/._f.txt", ForeignAppleDouble(0, 0, "FORK"));
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("A\\f.txt").c_str()), 0);
    // The same name: nothing to do.
    ASSERT_EQ(f.Rename((ConstStringPtr) "\x05" "f.txt"), 0);
    // Only the case differs: a real rename here.
    ASSERT_EQ(f.Rename((ConstStringPtr) "\x05" "F.TXT"), 0);
    EXPECT_TRUE(ExistsNative("A/F.TXT"));
    EXPECT_TRUE(ExistsNative("A/._F.TXT"));
    EXPECT_FALSE(ExistsNative("A/f.txt"));
    EXPECT_FALSE(ExistsNative("A/._f.txt"));
    EXPECT_EQ(Name(f), "F.TXT");
    // Never replaces an existing target, whatever its case.
    WriteNative("A/keep.txt", "KEEP");
    // Here the name that matches apart from case belongs to another file, so it counts as taken.
    // For F.TXT above the match was the file being renamed, which must not block it.
    EXPECT_EQ(f.Rename((ConstStringPtr) "\x08KEEP.TXT"), kFileExists);
    EXPECT_EQ(ReadText("A/keep.txt"), "KEEP");
    EXPECT_EQ(f.Rename((ConstStringPtr) "\x00"), kFileIOError);
    EXPECT_EQ(f.Rename(nullptr), kFileIOError);
    // A full path moves the file.
    std::string full = Win("moved.txt");
    Str255 p;
    // The length must fit in one byte, so the full path may have at most 255 characters.
    p[0] = static_cast<unsigned char>(full.size());
    std::memcpy(p + 1, full.data(), full.size());
    ASSERT_EQ(f.Rename(p), 0);
    EXPECT_EQ(ReadText("moved.txt"), "F");
    EXPECT_TRUE(ExistsNative("._moved.txt"));
    // An open file is not renamed.
    ASSERT_EQ(f.Open(fsRead, shareReadWrite), 0);
    EXPECT_EQ(f.Rename((ConstStringPtr) "\x03zzz"), kFileAccessDenied);
    f.Close();
}

TEST_F(Actions, CopyCarriesForksAndDates) {
    WriteNative("src", "source bytes");
    WriteNative("._src", ForeignAppleDouble(FourCC('T', 'E', 'X', 'T'), FourCC('t', 't', 'x', 't'), "RF"));
    CDiskFile s, d;
    ASSERT_EQ(s.IByPath(Win("src").c_str()), 0);
    ASSERT_EQ(d.IByPath(Win("dst").c_str()), 0);
    tGenericFileInfo info{};
    ASSERT_EQ(s.GetFileInfo(&info, 0), 0);
    // Moves the date back by 259200, so that an equal date on the copy cannot come from its having
    // just been written.
    info.modified -= 86400 * 3;
    ASSERT_EQ(s.SetFileInfo(&info), 0);
    ASSERT_EQ(s.CopyTo(&d), 0);
    EXPECT_EQ(ReadText("dst"), "source bytes");
    tGenericFileInfo di{};
    // kFindWithAFPInfo is passed because type and resourceLength are checked here; they come from
    // the sidecar, whose fork "RF" is two bytes long.
    ASSERT_EQ(d.GetFileInfo(&di, kFindWithAFPInfo), 0);
    EXPECT_EQ(di.modified, info.modified);
    EXPECT_EQ(di.type, FourCC('T', 'E', 'X', 'T'));
    EXPECT_EQ(di.resourceLength, 2u);
    EXPECT_EQ(FileOpsPStr(di.name), "dst");
    // The source's fork survives; deleting the source leaves the copy whole.
    ASSERT_EQ(s.Delete(), 0);
    EXPECT_TRUE(ExistsNative("._dst"));
    EXPECT_EQ(d.GetFileTime(), info.modified);
}

TEST_F(Actions, LaunchGoesThroughTheDesktopHandler) {
    // The hook lambda captures nothing, so the argument list it records and the answer it gives
    // have to be static.
    static std::vector<std::string> got;
    static int answer = 42;
    TQSetLaunchHook([](const std::vector<std::string>& argv) {
        got = argv;
        return answer;
    });
    WriteNative("doc.pdf", "%PDF");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("doc.pdf").c_str()), 0);
    // The argument text looks like a shell command on purpose. The recorded list has just two
    // entries, the opener and the native path, so the text has not been passed on.
    ASSERT_EQ(f.Launch("; rm -rf ~", 0), 0);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "xdg-open");
    EXPECT_EQ(got[1], Native("doc.pdf"));
    struct Case {
        int shell;
        tFileErrors rc;
    };
    // Answers follow the ShellExecute convention that values above 32 mean success: 33 and the
    // earlier 42 give 0, while 0, 2 and 31 turn into file errors.
    for (Case c : {Case{31, kFileReadError}, Case{0, kFileCantLaunch}, Case{2, kFileNotFound}, Case{33, 0}}) {
        answer = c.shell;
        EXPECT_EQ(f.Launch("", 0), c.rc) << c.shell;
    }
    answer = 42;
    // Executable content asks first; "No" launches nothing.
    WriteNative("run.sh", "#!/bin/sh\n");
    CDiskFile x;
    ASSERT_EQ(x.IByPath(Win("run.sh").c_str()), 0);
    // Emptied first, or the arguments of the previous launch would still be there and hide that
    // "No" started nothing.
    got.clear();
    QvClearRecordedMessageBoxes();
    QvScriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(x.Launch("", 0), kFileCanceled);
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(QvRecordedMessageBoxes().size(), 1u);
    QvScriptMessageBoxAnswers({IDYES});
    EXPECT_EQ(x.Launch("", 0), 0);
    EXPECT_EQ(got.size(), 2u);
    QvClearRecordedMessageBoxes();
    // The hook outlives the test unless it is removed, and the next test depends on Launch running
    // a real program found through PATH.
    TQSetLaunchHook(nullptr);
}

// The desktop's own opener decides: a file it has no program for (xdg-open
// ends with 3) is a failed launch the caller can report, one it opens (ends
// with 0) is a success, and so is one whose program still runs.
TEST_F(Actions, LaunchAnswersWhatTheDesktopsOpenerSaid) {
    const std::string bin = Native("bin");
    ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
    // Copied into a string before setenv, which may invalidate the pointer getenv returned.
    const std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    WriteNative("song.wav", "RIFF");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("song.wav").c_str()), 0);
    struct Case {
        const char* opener;
        bool ok;
    };
    for (Case c : {Case{"exit 3", false}, Case{"exit 4", false}, Case{"exit 0", true}, Case{"sleep 5", true}}) {
        WriteNative("bin/xdg-open", std::string("#!/bin/sh\n") + c.opener + "\n");
        // A file written through ofstream gets no execute permission, so the script could not be
        // run without this.
        ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
        EXPECT_EQ(f.Launch("", 0) == 0, c.ok) << c.opener;
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(Actions, DialogsAreScripted) {
    WriteNative("pick.txt", "x");
    QvClearRecordedFileDialogs();
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("start.txt").c_str()), 0);
    // An empty scripted answer stands for the user cancelling.
    QvScriptFileDialogAnswers({""});
    EXPECT_EQ(f.IByDialog(0, pickOpen, 9, (ConstStringPtr) "\x06" "Choose"), kFileCanceled);
    EXPECT_EQ(Name(f), "start.txt");  // unchanged
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    // r refers into the recorded list, which the next dialog extends, so its fields are read
    // before IByDialog is called again.
    const QvFileDialogRequest& r = QvRecordedFileDialogs()[0];
    EXPECT_EQ(r.title, "Choose");
    EXPECT_EQ(r.initialName, "start.txt");
    EXPECT_EQ(r.initialFolder, Win());
    EXPECT_TRUE(r.flags & OFN_FILEMUSTEXIST);
    EXPECT_TRUE(r.flags & OFN_OVERWRITEPROMPT);
    QvScriptFileDialogAnswers({Win("pick.txt")});
    f.SetFork(forkResource);
    ASSERT_EQ(f.IByDialog(pickSave, 0, 1), 0);
    EXPECT_EQ(Name(f), "pick.txt");
    EXPECT_EQ(f.GetFork(), forkResource);  // the dialog keeps the fork
    EXPECT_EQ(QvRecordedFileDialogs().back().pick, pickSave);
    // A save dialog has to accept a name that does not exist yet, so the must-exist flag is
    // absent, unlike in the first request.
    EXPECT_EQ(QvRecordedFileDialogs().back().flags & OFN_FILEMUSTEXIST, 0u);
    // No answer and no presenter: cancelled.
    EXPECT_EQ(f.IByDialog(pickOpen, 0, 1), kFileCanceled);
    char text[] = "Text!*.txt!!";
    ConvertExclamtionToZero(text);
    // Compared with memcmp because the result holds NUL bytes, where a string comparison would
    // stop after "Text". The 12 bytes are 4 for Text, 1 separator, 5 for the pattern and the 2
    // closing NULs that end a Windows filter list.
    EXPECT_EQ(std::memcmp(text, "Text\0*.txt\0\0", 12), 0);
    QvClearRecordedFileDialogs();
}

}  // namespace
