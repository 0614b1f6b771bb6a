/*
 * Drives the registry functions through key handles and checks them in two ways: by the answers
 * they give and by the text of the file that keeps the tree on disk. The fixture removes that file
 * and reloads around each test, so tests share no keys. Inside a test, QvRegistryReload drops the
 * tree in memory, which makes later answers come from the file. The last two tests group changes
 * into a set, which goes to disk when its outermost level ends; one of them compares the file's
 * inode to tell whether a write took place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/registry.h"
#include "platform/textconv.h"
#include "tests/support/test_home.h"

namespace {

std::string ReadRegistryFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every test starts from an empty registry file.
struct Registry : ::testing::Test {
    // The file has to go before the reload, or the reload would bring the old keys back. The code
    // page is fixed because one test stores and looks up an accented name as 1252 bytes.
    void SetUp() override {
        QvSetSystemCodePage(1252);
        unlink(QvRegistryPath().c_str());
        QvRegistryReload();
    }
    void TearDown() override {
        unlink(QvRegistryPath().c_str());
        QvRegistryReload();
    }
    // Returns the bytes as stored, without cutting at the terminator: a value set with sizeof
    // comes back with its final zero. An error becomes text such as <error 2>, so a failed
    // comparison shows the code and missing values can be tested the same way. The type is not
    // looked at, so a DWORD comes back as its four raw bytes.
    static std::string QueryString(HKEY key, const char* name) {
        char buf[512];
        DWORD size = sizeof buf;
        DWORD type = 0;
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
        if (rc != ERROR_SUCCESS) return "<error " + std::to_string(rc) + ">";
        return std::string(buf, size);
    }
};

const BYTE kEditFlags[] = {0x02, 0x00, 0x01, 0x00};

}  // namespace

TEST_F(Registry, ValuesSurviveAFreshLoadFromDisk) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // One call makes all four levels of the path. That is why creating zov further down reports an
    // existing key although no earlier call named it alone.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "zov\\shell\\open\\command", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const char command[] = "\"C:\\usr\\bin\\qvclient\" \"%1\"";
    // A null name addresses the key's default value; after the reload it is read back with an
    // empty name, which means the same. sizeof counts the terminator, so the zero is stored too.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), sizeof command),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "zov", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    ASSERT_EQ(RegSetValueExA(key, "EditFlags", 0, REG_BINARY, kEditFlags, sizeof kEditFlags), ERROR_SUCCESS);
    DWORD count = 0x2A;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), 4), ERROR_SUCCESS);
    // Awkward bytes in names and data: the escape character, quotes, brackets, line breaks, 1252 letters.
    const char odd[] = "100% \"sure\" [x]\r\nnext \xE9t\xE9";
    ASSERT_EQ(RegSetValueExA(key, "odd \"name\" %] \xC9", 0, REG_SZ, reinterpret_cast<const BYTE*>(odd), sizeof odd),
              ERROR_SUCCESS);
    // Strings are kept with the size given: these two bytes come back as two, with no zero added.
    const BYTE noTerminator[] = {'a', 'b'};
    ASSERT_EQ(RegSetValueExA(key, "raw", 0, REG_SZ, noTerminator, 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // Every change rewrote the file through a temporary file renamed over it: none is left.
    if (DIR* d = opendir(qvtest::Home().c_str())) {
        while (dirent* e = readdir(d)) EXPECT_EQ(std::string(e->d_name).find(".QVREG.TXT."), std::string::npos);
        closedir(d);
    }
    std::string file = ReadRegistryFile(QvRegistryPath());
    EXPECT_NE(file.find("[HKEY_CLASSES_ROOT\\zov]"), std::string::npos) << file;
    // The number in hex(3) is the value type, REG_BINARY, and a DWORD is written as eight hex
    // digits, so 0x2A becomes 0000002a.
    EXPECT_NE(file.find("\"EditFlags\"=hex(3):02,00,01,00"), std::string::npos) << file;
    EXPECT_NE(file.find("\"Count\"=dword:0000002a"), std::string::npos) << file;

    // From here on the answers come from the file just checked, so names, types and escaped bytes
    // have to survive the round trip. Lookups use other letter cases than the writes did.
    QvRegistryReload();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "ZOV\\Shell\\OPEN\\command", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(key, ""), std::string(command, sizeof command));
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Zov", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0;
    BYTE data[16];
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "editflags", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(data, kEditFlags, 4), 0);
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "COUNT", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    DWORD read = 0;
    std::memcpy(&read, data, 4);
    EXPECT_EQ(read, 0x2Au);
    // The name was stored with \xC9 and is asked for with \xE9, the capital and small form of one
    // 1252 letter, so ignoring case has to reach beyond ASCII.
    EXPECT_EQ(QueryString(key, "ODD \"NAME\" %] \xE9"), std::string(odd, sizeof odd));
    EXPECT_EQ(QueryString(key, "raw"), "ab");
    size = sizeof data;
    ASSERT_EQ(RegQueryValueExA(key, "empty", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    RegCloseKey(key);
}

// A null buffer asks for the size only: hello and its zero make 6. A buffer that is too small
// gives ERROR_MORE_DATA and the same 6, so a caller can allocate and ask again. A buffer without a
// size pointer is refused.
TEST_F(Registry, QuerySizesFollowWindows) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Test", &key), ERROR_SUCCESS);
    const char text[] = "hello";
    ASSERT_EQ(RegSetValueExA(key, "Greeting", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_SUCCESS);
    DWORD size = 0;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_SZ);
    char small[3] = {'#', '#', '#'};
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(key, "Greeting", nullptr, nullptr, reinterpret_cast<BYTE*>(small), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValueA(key, "GREETING"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Greeting"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

// Without a file on disk, Software still exists under the machine and user roots. The mail client,
// processor and file type keys asked for here are absent, and opening them reports
// ERROR_FILE_NOT_FOUND instead of making an empty key.
TEST_F(Registry, FreshRegistryHasTheStandardKeysOnly) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    HKEY sub = nullptr;
    EXPECT_EQ(RegOpenKeyExA(key, "Clients\\Mail", 0, KEY_ALL_ACCESS, &sub), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ,
                            &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DeletingKeys) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "proto\\shell\\open\\command", &key), ERROR_SUCCESS);
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "proto", &parent), ERROR_SUCCESS);
    // A key with sub-keys cannot be deleted; the deepest first can.
    EXPECT_EQ(RegDeleteKeyA(parent, "shell"), ERROR_ACCESS_DENIED);
    // A path with several parts deletes only its last key. shell and open remain, so they are
    // deleted one by one further down, from the inside out.
    EXPECT_EQ(RegDeleteKeyA(parent, "SHELL\\open\\COMMAND"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "shell\\open\\command"), ERROR_FILE_NOT_FOUND);
    // The handle of the deleted key answers so.
    const char v[] = "x";
    EXPECT_EQ(RegSetValueExA(key, "a", 0, REG_SZ, reinterpret_cast<const BYTE*>(v), 2), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "shell\\open"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "shell"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, ""), ERROR_SUCCESS);  // the key itself
    RegCloseKey(parent);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);  // a root key stays
    // The reload shows that the deletions reached the file and not just the tree in memory.
    QvRegistryReload();
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "proto", &key), ERROR_FILE_NOT_FOUND);
}

// Rights belong to the handle, not to the key: the same key refuses changes through a KEY_READ
// handle and queries through a KEY_WRITE one. KEY_WRITE does not include the right to query, so
// being able to set a value does not allow reading it back.
TEST_F(Registry, AccessRightsAreChecked) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Rights", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(key, "HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "HideFileExt", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "HideFileExt", nullptr, nullptr, reinterpret_cast<BYTE*>(&one), &size),
              ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

TEST_F(Registry, BadHandlesAndPaths) {
    HKEY key = nullptr;
    // The address of a local variable serves as a non-null handle value that no open call
    // returned.
    int notAKey = 0;
    EXPECT_EQ(RegCloseKey(reinterpret_cast<HKEY>(&notAKey)), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(&notAKey), "x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "\\leading", &key), ERROR_BAD_PATHNAME);
    EXPECT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, std::string(256, 'k').c_str(), &key), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "x", nullptr), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "a\\b", &key), ERROR_SUCCESS);
    HKEY same = nullptr;
    ASSERT_EQ(RegOpenKeyA(key, nullptr, &same), ERROR_SUCCESS);  // a new handle to the same key
    EXPECT_NE(same, key);
    EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(same), ERROR_INVALID_HANDLE);  // closed twice
    // Closing the second handle twice has not touched the first one, which is still open.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, EnumerationOrder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "enum", &key), ERROR_SUCCESS);
    // The names are made out of alphabetical order, so the two listings can be told apart:
    // sub-keys come back sorted, values as created. Each value holds its own name as data, which
    // lets the loop below match the two.
    for (const char* name : {"zeta", "Alpha", "beta"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyA(key, name, &sub), ERROR_SUCCESS);
        RegCloseKey(sub);
        ASSERT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(name),
                                 static_cast<DWORD>(std::strlen(name) + 1)),
                  ERROR_SUCCESS);
    }
    // The handle stays open across the reload and still works, and the value order has to come
    // from the file.
    QvRegistryReload();
    std::vector<std::string> keys;
    char name[64];
    for (DWORD i = 0;; ++i) {
        // size is both input and output: on return it holds the name's length without the zero, so
        // it has to be set back to the full buffer each round.
        DWORD size = sizeof name;
        LONG rc = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(size, std::strlen(name));
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "zeta"}));  // name order, case ignored
    std::vector<std::string> values;
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        char data[64];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        LONG rc = RegEnumValueA(key, i, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(type, REG_SZ);
        EXPECT_STREQ(data, name);
        values.push_back(name);
    }
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha", "beta"}));  // the order made
    // Alpha needs 6 bytes with its zero, so 3 cannot hold it.
    DWORD tiny = 3;
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &tiny, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    RegCloseKey(key);
}

TEST_F(Registry, OldStyleDefaultValues) {
    // The call creates the missing key and sets its default value. The length passed is 0, yet the
    // whole text is stored: 10 characters and a zero give the size 11 checked below.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".qvd", REG_SZ, "QvDocument", 0), ERROR_SUCCESS);
    char buf[80];
    LONG size = sizeof buf;
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, ".QVD", buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "QvDocument");
    EXPECT_EQ(size, 11);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "NoDefault", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    size = sizeof buf;
    // The marker shows that the buffer is written even though the key has no default value. The
    // size 1 is the terminator alone.
    buf[0] = 'x';
    ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "NoDefault", buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "");  // no default value reads as an empty string
    EXPECT_EQ(size, 1);
    EXPECT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "Absent", buf, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "x", REG_DWORD, "1", 0), ERROR_INVALID_PARAMETER);
}

// A bad line costs only itself. b has two digits where a DWORD is written with eight, and c has
// 0g, which is not hex, so both are missing afterwards. Reading goes on, and the second header for
// Good adds e to the same key, with CRLF line ends accepted.
TEST_F(Registry, DamagedLinesAreSkipped) {
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before the reload.
    std::ofstream(QvRegistryPath(), std::ios::binary)
        << "QVREG 1\n"
           "[HKEY_CURRENT_USER\\Software\\Good]\n"
           "\"a\"=sz:\"kept\"\n"
           "\"b\"=dword:12\n"
           "\"c\"=hex(3):0g\n"
           "garbage line\n"
           "[HKEY_NOWHERE\\x]\n"
           "\"d\"=sz:\"lost\"\n"
           "[HKEY_CURRENT_USER\\Software\\Good]\r\n"
           "\"e\"=dword:00000007\r\n";
    QvRegistryReload();
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Good", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(QueryString(key, "a"), std::string("kept\0", 5));
    // 2 is ERROR_FILE_NOT_FOUND: the value is absent, not read as 12.
    EXPECT_EQ(QueryString(key, "b"), "<error 2>");
    EXPECT_EQ(QueryString(key, "c"), "<error 2>");
    EXPECT_EQ(QueryString(key, "e"), std::string("\7\0\0\0", 4));
    RegCloseKey(key);
}

namespace {

// The registry file's identity: every write renames a new file over it.
ino_t FileId() {
    struct stat st {};
    // 0 stands for a missing file, which is why the test below first checks that its starting
    // number is not 0.
    return stat(QvRegistryPath().c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// A change set writes the file once, at its outermost end; a value set to what
// it holds writes nothing.
TEST_F(Registry, AChangeSetIsWrittenOnceAtItsEnd) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "zov", &key), ERROR_SUCCESS);
    const ino_t before = FileId();
    ASSERT_NE(before, 0u);
    {
        QvRegistryChangeSet outer;
        ASSERT_EQ(RegSetValueExA(key, "EditFlags", 0, REG_BINARY, kEditFlags, 4), ERROR_SUCCESS);
        QvRegistryBeginChanges();
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyA(key, "shell\\open", &sub), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueA(sub, "command", REG_SZ, "qvclient", 8), ERROR_SUCCESS);
        RegCloseKey(sub);
        EXPECT_EQ(QvRegistryEndChanges(), ERROR_SUCCESS);  // the inner end writes nothing
        ASSERT_EQ(RegDeleteValueA(key, "EditFlags"), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "EditFlags", 0, REG_BINARY, kEditFlags, 4), ERROR_SUCCESS);
        EXPECT_EQ(FileId(), before);
        // The text is checked as well, because a file system may reuse a freed inode number after
        // more than one rewrite.
        EXPECT_EQ(ReadRegistryFile(QvRegistryPath()).find("shell"), std::string::npos);
        // Inside the set the tree answers with its changes.
        EXPECT_EQ(QueryString(key, "EditFlags"), std::string("\x02\x00\x01\x00", 4));
        // End is called by hand to get the result; the set named same further down leaves its end
        // to the closing brace.
        EXPECT_EQ(outer.End(), ERROR_SUCCESS);
    }
    const ino_t written = FileId();
    EXPECT_NE(written, before);
    std::string file = ReadRegistryFile(QvRegistryPath());
    EXPECT_NE(file.find("[HKEY_CLASSES_ROOT\\zov\\shell\\open\\command]\n@=sz:\"qvclient\"\n"), std::string::npos)
        << file;
    EXPECT_NE(file.find("\"EditFlags\"=hex(3):02,00,01,00"), std::string::npos) << file;

    // The same value again, in a set or not, and a set without changes: no write.
    ASSERT_EQ(RegSetValueExA(key, "EditFlags", 0, REG_BINARY, kEditFlags, 4), ERROR_SUCCESS);
    {
        QvRegistryChangeSet same;
        ASSERT_EQ(RegSetValueA(key, "shell\\open\\command", REG_SZ, "qvclient", 8), ERROR_SUCCESS);
    }
    EXPECT_EQ(FileId(), written);
    // Outside a set every change is written at once.
    DWORD one = 1;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), ERROR_SUCCESS);
    // A changed inode also shows that the earlier sets were all closed, as an open one would hold
    // this write back.
    EXPECT_NE(FileId(), written);
    EXPECT_EQ(QvRegistryEndChanges(), ERROR_INVALID_PARAMETER);  // no set is open
    RegCloseKey(key);
}

// A set whose write fails says so at its end, and the tree goes back to the file.
TEST_F(Registry, AChangeSetThatCannotBeWrittenIsUndone) {
    HKEY key = nullptr;
    // Kept is on disk before the set opens, so it has to survive the undo; Lost is made only
    // within the set.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Kept", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    QvRegistryChangeSet changes;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Lost", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // A folder in the file's place: the rename at the end fails.
    ASSERT_EQ(rename(QvRegistryPath().c_str(), (QvRegistryPath() + ".saved").c_str()), 0);
    ASSERT_EQ(mkdir(QvRegistryPath().c_str(), 0700), 0);
    EXPECT_EQ(changes.End(), static_cast<LONG>(ERROR_CANTWRITE));
    // The real file is put back before the next registry call, so the two lookups below and the
    // fixture's clean-up meet a file and not a folder.
    rmdir(QvRegistryPath().c_str());
    ASSERT_EQ(rename((QvRegistryPath() + ".saved").c_str(), QvRegistryPath().c_str()), 0);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Lost", &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Kept", &key), ERROR_SUCCESS);
    RegCloseKey(key);
}
