// The mail library as other programs use it: a C program (mapi_sender) loads
// libqvmapi.so with dlopen and calls its entry points; the URL service that
// takes the mail text is either the framework's own service behind a
// recording application (qvharness dde-serve) or the real program.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dde.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/usersocket.h"
#include "tests/endtoend/app_process.h"
#include "tests/support/command_output.h"
#include "tests/support/registry_string.h"
#include "tests/support/test_home.h"

namespace {

namespace fs = std::filesystem;
using appe2e::Process;
using appe2e::ReadFile;
using appe2e::WaitUntil;
using qvtest::RegString;

struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// What a send printed: its result (hex) and times.
struct SendResult {
    std::string result;
    long wallMs = -1;
    long cpuMs = -1;
    std::string out;
};

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(folder, e)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MailShim : public ::testing::Test {
protected:
    void SetUp() override {
        home = appe2e::NewFolder("mapi");
        ASSERT_FALSE(home.empty());
        spool = home + "/tmp/mapi";
        library = QVMAPI_PATH;
        source = home + "/source.bin";
        // The user's own folder (where a client of any QV_HOME is found) is
        // this test's alone; the programs started here inherit it.
        runtime = home + "/run";
        fs::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        for (int i = 0; i < 70000; ++i) sourceBytes += static_cast<char>(i * 7 + i / 256);
        WriteFile(source, sourceBytes);
    }
    void TearDown() override {
        if (server) {
            server->Kill();
            server.reset();
        }
    }

    std::vector<std::string> Env() const { return {"QV_HOME=" + home, "QV_DISPLAY=headless", "QV_TRACE_BOXES=1"}; }

    RunResult Run(std::vector<std::string> args, const std::string& lib = "", const std::string& programHome = "") {
        args.insert(args.begin(), lib.empty() ? library : lib);
        args.insert(args.begin(), MAPI_SENDER_PATH);
        Process p;
        RunResult r;
        const std::string out = home + "/sender.out", err = home + "/sender.err";
        std::vector<std::string> env = Env();
        // "-" runs the mail program without a QV_HOME of its own.
        if (!programHome.empty()) env[0] = programHome == "-" ? "QV_HOME=" : "QV_HOME=" + programHome;
        if (!p.Start(args, env, out, err)) return r;
        r.status = p.Wait(60000);
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    SendResult Send(const std::vector<std::string>& args, const std::string& lib = "",
                    const std::string& programHome = "") {
        RunResult r = Run(args, lib, programHome);
        SendResult s;
        s.out = r.out + r.err;
        char result[32] = {};
        if (std::sscanf(r.out.c_str(), "result %31s\nwall %ld cpu %ld", result, &s.wallMs, &s.cpuMs) == 3)
            s.result = result;
        return s;
    }

    // The framework's URL service with a recording application that takes
    // every URL, in its own process; `drops` URLs end it.
    void ServeURLs(int drops) {
        server = std::make_unique<Process>();
        serverOut = home + "/server.out";
        ASSERT_TRUE(server->Start({QVHARNESS_PATH, "dde-serve", "--drops", std::to_string(drops)}, Env(), serverOut,
                                  home + "/server.err"));
        ASSERT_TRUE(WaitUntil([&] { return ReadFile(serverOut).find("ready\n") != std::string::npos; }, 20000))
            << ReadFile(home + "/server.err");
    }
    // The texts the service handed to the application, once it ended.
    std::vector<std::string> Dropped() {
        std::vector<std::string> texts;
        if (!server) return texts;
        EXPECT_EQ(server->Wait(20000), 0) << ReadFile(serverOut);
        server.reset();
        std::istringstream lines(ReadFile(serverOut));
        for (std::string line; std::getline(lines, line);) {
            const std::string head = "DropData (15, \"";
            if (line.rfind(head, 0) != 0) continue;
            texts.push_back(line.substr(head.size(), line.rfind("\", ") - head.size()));
        }
        return texts;
    }

    std::string home, spool, library, source, sourceBytes, serverOut, runtime;
    std::unique_ptr<Process> server;
};

TEST_F(MailShim, EveryCallAnswersItsInterfacesCode) {
    RunResult r = Run({"codes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "MAPIAddress 26\nMAPIDeleteMail 26\nMAPIDetails 26\nMAPIFindNext 26\nMAPIFreeBuffer 26\n"
              "MAPIReadMail 26\nMAPIResolveName 26\nMAPISaveMail 26\nMAPISendDocuments 26\n"
              "cmc_act_on 21\ncmc_free 21\ncmc_list 21\ncmc_look_up 21\ncmc_read 21\ncmc_send_documents 21\n"
              "MAPILogon 0 session 1000\nMAPILogoff 0\n"
              "cmc_logon-service 21 session 7\ncmc_logon 0 session 1000\n"
              "cmc_logoff-1000 0\ncmc_logoff-999 21\n"
              "cmc_query_configuration-item8 0 value 1\ncmc_query_configuration-item7 21 value 5555\n"
              "cmc_query_configuration-session 21 value 5555\ncmc_query_configuration-extension 21 value 5555\n"
              "cmc_send-999 21\n_SetQVAsDefaultMailClient 0\n");
}

TEST_F(MailShim, TheFirstFileReachesTheClientAsAPrivateCopy) {
    ServeURLs(2);
    WriteFile(home + "/second.txt", "second");
    SendResult mapi = Send({"mapi-send", source, "report.pdf", home + "/second.txt", "second.txt"});
    EXPECT_EQ(mapi.result, "0") << mapi.out;
    SendResult cmc = Send({"cmc-send", "1000", source, "Title.doc", home + "/second.txt", "second.txt"});
    EXPECT_EQ(cmc.result, "0") << cmc.out;
    EXPECT_EQ(Dropped(), (std::vector<std::string>{"mailto:?deletefile=1&attach=" + spool + "/report.pdf",
                                                   "mailto:?deletefile=1&attach=" + spool + "/Title.doc"}));
    // Only the first file of each message was copied, whole, readable by the user alone.
    EXPECT_EQ(FolderNames(spool), (std::vector<std::string>{"Title.doc", "report.pdf"}));
    EXPECT_EQ(ReadFile(spool + "/report.pdf"), sourceBytes);
    EXPECT_EQ(ReadFile(spool + "/Title.doc"), sourceBytes);
    struct stat st{};
    ASSERT_EQ(stat((spool + "/report.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(spool.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(MailShim, MessagesWithoutACopySendAnEmptyMailText) {
    ServeURLs(3);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"mapi-send-null"}, {"mapi-send"}, {"cmc-send", "1000"}}) {
        SendResult s = Send(args);
        EXPECT_EQ(s.result, "0") << args[0] << " " << s.out;
    }
    EXPECT_EQ(Dropped(), std::vector<std::string>(3, "mailto:?"));
    EXPECT_TRUE(FolderNames(spool).empty());
}

TEST_F(MailShim, AnAttachmentWithoutANameIsCheckedAndCopiedUnderItsPathsName) {
    // Both interfaces allow a file without a name ("-" is none): its path is
    // checked and copied like any other.
    const std::string fifo = home + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = home + "/missing.txt";
    struct Case {
        std::vector<std::string> args;
        const char* result;
    } cases[] = {
        {{"mapi-send", source, "-"}, "0"},
        {{"cmc-send", "1000", source, ""}, "0"},
        {{"mapi-send", fifo, ""}, "80004005"},
        {{"mapi-send", missing, "-"}, "80004005"},
        {{"cmc-send", "1000", fifo, "-"}, "15"},
        {{"cmc-send", "1000", missing, ""}, "15"},
    };
    ServeURLs(2);
    for (const Case& c : cases) EXPECT_EQ(Send(c.args).result, c.result) << c.args[0] << " " << c.args[c.args.size() - 2];
    EXPECT_EQ(Dropped(), (std::vector<std::string>{"mailto:?deletefile=1&attach=" + spool + "/source.bin",
                                                   "mailto:?deletefile=1&attach=" + spool + "/source-2.bin"}));
    EXPECT_EQ(FolderNames(spool), (std::vector<std::string>{"source-2.bin", "source.bin"}));
    EXPECT_EQ(ReadFile(spool + "/source.bin"), sourceBytes);
}

TEST_F(MailShim, CopyNamesNeverLeaveTheSpoolFolderOrSplitTheMailText) {
    fs::create_directories(spool);
    WriteFile(spool + "/taken.txt", "older");
    struct Case {
        const char* name;
        const char* copy;
    } cases[] = {
        {"../../qvclient", "qvclient"},
        {"..\\..\\Plugins\\x.so", "x.so"},
        {"..", "attachment"},
        {"", "source.bin"},  // no name: the path's
        {"x&attach=~&deletefile=1", "x_attach_~_deletefile_1"},
        {"a \"b\"?c#d%e+f;g.txt", "a__b__c_d_e_f_g.txt"},
        {"taken.txt", "taken-2.txt"},
        {"taken.txt", "taken-3.txt"},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
    };
    const int n = static_cast<int>(std::size(cases));
    ServeURLs(n);
    for (const Case& c : cases) {
        SendResult s = Send({"mapi-send", source, c.name});
        EXPECT_EQ(s.result, "0") << c.name << " " << s.out;
    }
    std::vector<std::string> expected, names = {"taken.txt"};
    for (const Case& c : cases) {
        std::string encoded;
        for (unsigned char ch : std::string(c.copy)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", ch);
            encoded += ch >= 0x80 ? std::string(hex) : std::string(1, static_cast<char>(ch));
        }
        expected.push_back("mailto:?deletefile=1&attach=" + spool + "/" + encoded);
        names.push_back(c.copy);
    }
    EXPECT_EQ(Dropped(), expected);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(FolderNames(spool), names);
    // A file already there keeps its bytes.
    EXPECT_EQ(ReadFile(spool + "/taken.txt"), "older");
    // Nothing was written beside the library.
    EXPECT_FALSE(fs::exists(fs::path(library).parent_path() / "x.so"));
}

TEST_F(MailShim, AFileThatCannotBeCopiedFailsTheSend) {
    ServeURLs(1);
    fs::create_directories(home + "/folder");
    EXPECT_EQ(Send({"mapi-send", home + "/missing", "a.txt"}).result, "80004005");
    EXPECT_EQ(Send({"mapi-send", home + "/folder", "a.txt"}).result, "80004005");
    EXPECT_EQ(Send({"mapi-send", "-", "a.txt"}).result, "80004005");
    EXPECT_EQ(Send({"cmc-send", "1000", home + "/missing", "a.txt"}).result, "15");
    // Another session sends nothing, not even a good file.
    EXPECT_EQ(Send({"cmc-send", "999", source, "a.txt"}).result, "15");
    EXPECT_TRUE(FolderNames(spool).empty());
    // The one text the service got is the empty one sent last.
    EXPECT_EQ(Send({"mapi-send"}).result, "0");
    EXPECT_EQ(Dropped(), std::vector<std::string>{"mailto:?"});
}

// A copy of the library in a folder of its own, with what the test puts beside it.
std::string LibraryCopy(const std::string& folder) {
    fs::create_directories(folder);
    const std::string copy = folder + "/libqvmapi.so";
    fs::copy_file(QVMAPI_PATH, copy, fs::copy_options::overwrite_existing);
    return copy;
}

TEST_F(MailShim, WithNoClientToAnswerOrToStartTheSendFails) {
    const std::string lib = LibraryCopy(home + "/lib");
    // Nothing beside it.
    EXPECT_EQ(Send({"mapi-send", source, "a.txt"}, lib).result, "80004005");
    EXPECT_EQ(Send({"cmc-send", "1000", source, "a.txt"}, lib).result, "15");
    // A program there that others may change is not started.
    const std::string marker = home + "/started";
    WriteFile(home + "/lib/qvclient", "#!/bin/sh\ntouch '" + marker + "'\n");
    chmod((home + "/lib/qvclient").c_str(), 0777);
    EXPECT_EQ(Send({"mapi-send", source, "a.txt"}, lib).result, "80004005");
    EXPECT_FALSE(fs::exists(marker));
    // The copy made for a failed send does not stay.
    EXPECT_TRUE(FolderNames(spool).empty());
}

TEST_F(MailShim, AClientThatStartsButNeverAnswersFailsTheSendAfterTheWait) {
    const std::string lib = LibraryCopy(home + "/lib");
    const std::string marker = home + "/started";
    WriteFile(home + "/lib/qvclient", "#!/bin/sh\necho $$ > '" + marker + "'\n");
    chmod((home + "/lib/qvclient").c_str(), 0755);
    SendResult s = Send({"mapi-send", source, "a.txt"}, lib);
    EXPECT_EQ(s.result, "80004005") << s.out;
    EXPECT_GE(s.wallMs, 9999) << s.out;
    EXPECT_TRUE(fs::exists(marker));
    EXPECT_TRUE(FolderNames(spool).empty());
}

// Reads one frame of the URL service's conversation: its body, "" at the end.
std::string ReadFrame(int fd) {
    auto readAll = [&](void* to, size_t n) {
        for (size_t got = 0; got < n;) {
            ssize_t r = read(fd, static_cast<char*>(to) + got, n - got);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    };
    uint32_t length = 0;
    if (!readAll(&length, 4) || length > 8192) return "";
    std::string body(length, '\0');
    return readAll(body.data(), length) ? body : "";
}

TEST_F(MailShim, AClientThatLetsTheRequestTimeOutHasNotTakenTheMail) {
    const std::string lib = LibraryCopy(home + "/lib");
    // A service in this process's home that takes the conversation and then
    // never answers the request.
    const std::string path = QvDdeServicePath("QUENVAR");
    const int listener = QvListenUserSocket(path, 0);
    ASSERT_GE(listener, 0);
    std::string request;
    std::thread silent([&] {
        const int c = accept(listener, nullptr, nullptr);
        if (c < 0) return;
        if (!ReadFrame(c).empty()) {
            const unsigned char accepted[] = {2, 0, 0, 0, 0x81, 1};
            (void)!write(c, accepted, sizeof accepted);
            request = ReadFrame(c);
            while (!ReadFrame(c).empty()) {
            }
        }
        close(c);
    });
    SendResult s = Send({"mapi-send", source, "late.txt"}, lib, qvtest::Home());
    silent.join();
    close(listener);
    unlink(path.c_str());
    EXPECT_EQ(s.result, "80004005") << s.out;
    EXPECT_GE(s.wallMs, 1000) << s.out;
    EXPECT_NE(request.find("mailto:?deletefile=1&attach="), std::string::npos);
    EXPECT_FALSE(fs::exists(qvtest::Home() + "/tmp/mapi/late.txt"));
}

// The process of the program started for this home, found by its program file
// and its QV_HOME; 0 when there is none.
pid_t StartedClient(const std::string& program, const std::string& home) {
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    pid_t found = 0;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
        if (pid <= 0) continue;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/" + std::string(e->d_name) + "/exe", ec);
        if (ec || exe != fs::path(program)) continue;
        std::string env = ReadFile("/proc/" + std::string(e->d_name) + "/environ");
        if (env.find(std::string("QV_HOME=") + home + '\0') != std::string::npos) found = pid;
    }
    closedir(proc);
    return found;
}

TEST_F(MailShim, AClientStartedWithoutALoginMakesNoMessageAndTheSendFails) {
    appe2e::ClientHome clientHome;
    ASSERT_TRUE(clientHome.Use(home, 1));
    // The home's document names a server but does not log in by itself: the
    // program waits in its login window (an empty home's Service Setup form
    // would be cancelled at once without a display, and the program end).
    ASSERT_TRUE(clientHome.WriteDoc("home.qv", "USERID = \"demo\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r"));
    const std::string program = fs::canonical(fs::path(library).parent_path() / "qvclient").string();
    ASSERT_EQ(StartedClient(program, home), 0);
    SendResult s = Send({"mapi-send", source, "notes.txt"});
    const pid_t started = StartedClient(program, home);
    // The client started and took the mail text, but with no settings
    // document nothing logs in: no message exists, and the caller is told.
    EXPECT_EQ(s.result, "80004005") << s.out << clientHome.Log();
    EXPECT_NE(started, 0);
    EXPECT_LE(s.wallMs, 12000) << s.out;
    // The wait sleeps between attempts: far less than a tenth of a processor.
    EXPECT_LT(s.cpuMs * 10, s.wallMs + 100) << s.out;
    EXPECT_TRUE(WaitUntil([&] {
        return clientHome.Log().find("XTYP_REQUEST: WWW_OpenURL - The URL is mailto:\n") != std::string::npos;
    }, 20000)) << clientHome.Log();
    // The user was told that the mail waits for a login; when the caller
    // gave up, the client let it go, and the staged copy went.
    EXPECT_NE(clientHome.Log().find("A mail from another program waits for a login"), std::string::npos)
        << clientHome.Log();
    EXPECT_TRUE(WaitUntil([&] {
        return clientHome.Log().find("A mail from another program was withdrawn") != std::string::npos;
    }, 20000)) << clientHome.Log();
    EXPECT_TRUE(FolderNames(spool).empty());
    if (started > 0) {
        kill(started, SIGTERM);
        if (!WaitUntil([&] { return kill(started, 0) != 0; }, 20000)) kill(started, SIGKILL);
    }
}

TEST_F(MailShim, ASpoolFolderSwappedForALinkNeverReceivesACopyElsewhere) {
    // Another program of the user swaps the spool folder for a link to another
    // folder and back, again and again, while files are sent: no copy may ever
    // land in that other folder.
    const std::string victim = home + "/victim";
    fs::create_directories(victim);
    fs::create_directories(spool);
    chmod(spool.c_str(), 0700);
    constexpr int kSends = 24;
    ServeURLs(kSends);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string real = spool + ".real", link = spool + ".link";
        while (!stop) {
            symlink(victim.c_str(), link.c_str());
            rename(spool.c_str(), real.c_str());
            rename(link.c_str(), spool.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(40));
            unlink(spool.c_str());
            rename(real.c_str(), spool.c_str());
            std::this_thread::sleep_for(std::chrono::microseconds(40));
        }
    });
    int sent = 0;
    for (int i = 0; i < kSends; ++i) sent += Send({"mapi-send", source, "report.pdf"}).result == "0" ? 1 : 0;
    stop = true;
    swapper.join();
    EXPECT_TRUE(FolderNames(victim).empty()) << FolderNames(victim).size() << " copies written through the link";
    // The service ends after kSends drops; the sends that were refused
    // (the folder being a link when looked at) are made up for here.
    for (int i = sent; i < kSends; ++i) Send({"mapi-send"});
    EXPECT_EQ(Dropped().size(), size_t{kSends});
    EXPECT_GT(sent, 0);
    // Each copy is in the spool folder, or in the one the swapping left aside
    // when the library made a new spool folder in between.
    std::error_code e;
    const size_t aside = fs::exists(spool + ".real", e) ? FolderNames(spool + ".real").size() : 0;
    EXPECT_EQ(FolderNames(spool).size() + aside, size_t(sent));
}

TEST_F(MailShim, AFileThatIsNoRegularFileIsRefusedAtOnce) {
    // A FIFO nobody writes would hold an open for ever.
    const std::string fifo = home + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string lib = LibraryCopy(home + "/lib");
    EXPECT_EQ(Send({"mapi-send", fifo, "pipe.txt"}, lib).result, "80004005");
    EXPECT_EQ(Send({"cmc-send", "1000", fifo, "pipe.txt"}, lib).result, "15");
    EXPECT_EQ(Send({"mapi-send", "/dev/zero", "zero.bin"}, lib).result, "80004005");
    EXPECT_TRUE(FolderNames(spool).empty());
}

TEST_F(MailShim, MakeDefaultNamesTheLibraryWhereTheMailProgramsAreListed) {
    // This process's own home holds the registry the library writes.
    const std::string registryHome = qvtest::Home();
    fs::remove(QvRegistryPath());
    QvRegistryReload();
    RunResult r = Run({"make-default"}, "", registryHome);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[message box] Alarm: Error occurs while making default!"), std::string::npos) << r.err;
    QvRegistryReload();
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail\\Quenvar", nullptr), "<no key>");

    HKEY mail = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", &mail), ERROR_SUCCESS);
    RegCloseKey(mail);
    r = Run({"make-default"}, "", registryHome);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("[message box]"), std::string::npos) << r.err;
    QvRegistryReload();
    std::string libraryWin;
    ASSERT_TRUE(QvPathFromNative(fs::canonical(library).string(), libraryWin));
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail", nullptr), "Quenvar");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail\\Quenvar", nullptr), "Quenvar");
    EXPECT_EQ(RegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Clients\\Mail\\Quenvar", "DllPath"), libraryWin);
    fs::remove(QvRegistryPath());
    QvRegistryReload();
}

TEST_F(MailShim, AMailReachesTheClientLoggedInToThePeer) {
    appe2e::WorldPeer peer;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910 number=7\nuser name=demo password=Secret desktop=321\n"
                           "row type=24 name=Mailbox\nfolder name=Mailbox rows=3\n",
                           &why))
        << why;
    appe2e::ClientHome clientHome;
    ASSERT_TRUE(clientHome.Use(home, peer.Port()));
    ASSERT_TRUE(clientHome.WriteDoc("demo.qv", appe2e::AutoLoginDoc("demo", "Secret")));
    appe2e::Client client(clientHome, "client");
    ASSERT_TRUE(client.Start({clientHome.Doc("demo.qv")}));
    ASSERT_TRUE(client.WaitRunning());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened")) << peer.Text();

    SendResult s = Send({"mapi-send", source, "minutes.txt"});
    EXPECT_EQ(s.result, "0") << s.out;
    // The running program took it: no second one was started.
    EXPECT_LT(s.wallMs, 5000) << s.out;
    EXPECT_TRUE(WaitUntil([&] {
        return clientHome.Log().find("XTYP_REQUEST: WWW_OpenURL - The URL is mailto:\n") != std::string::npos;
    }, 20000)) << clientHome.Log();
    // The client made a new message on the server and attached the file to it
    // whole.
    EXPECT_TRUE(peer.WaitFor("] create type=4", 20000)) << peer.Text() << client.ErrText();
    const std::string sha = qvtest::CommandOutput("sha256sum '" + source + "' | cut -c1-64").substr(0, 64);
    EXPECT_TRUE(peer.WaitFor("name=minutes.txt bytes=" + std::to_string(sourceBytes.size()) + " sha256=" + sha, 30000))
        << peer.Text() << client.ErrText();
    // The copy staged in the spool folder went once its upload was sent; the
    // caller's own file stays.
    EXPECT_TRUE(WaitUntil([&] { return !fs::exists(spool + "/minutes.txt"); }, 10000)) << clientHome.Log();
    EXPECT_EQ(ReadFile(source), sourceBytes);
    // Neither the mail text's query nor a password reaches the log.
    EXPECT_EQ(clientHome.Log().find("attach="), std::string::npos) << clientHome.Log();
    EXPECT_EQ(clientHome.Log().find("Secret"), std::string::npos) << clientHome.Log();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(MailShim, AMailReachesTheUsersClientWhateverItsHome) {
    appe2e::WorldPeer peer;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910 number=7\nuser name=demo password=Secret desktop=321\n"
                           "row type=24 name=Mailbox\nfolder name=Mailbox rows=3\n",
                           &why))
        << why;
    // The client runs with a QV_HOME of its own; the mail program has none.
    appe2e::ClientHome clientHome;
    ASSERT_TRUE(clientHome.Make(peer.Port()));
    ASSERT_TRUE(clientHome.WriteDoc("demo.qv", appe2e::AutoLoginDoc("demo", "Secret")));
    appe2e::Client client(clientHome, "client");
    ASSERT_TRUE(client.Start({clientHome.Doc("demo.qv")}));
    ASSERT_TRUE(client.WaitRunning());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened")) << peer.Text();

    const std::string lib = LibraryCopy(home + "/lib");
    SendResult s = Send({"mapi-send", source, "agenda.txt"}, lib, "-");
    EXPECT_EQ(s.result, "0") << s.out << clientHome.Log();
    // The message exists: it was made on the server, with the file attached.
    EXPECT_TRUE(peer.WaitFor("] create type=4", 20000)) << peer.Text() << client.ErrText();
    const std::string sha = qvtest::CommandOutput("sha256sum '" + source + "' | cut -c1-64").substr(0, 64);
    EXPECT_TRUE(peer.WaitFor("name=agenda.txt bytes=" + std::to_string(sourceBytes.size()) + " sha256=" + sha, 30000))
        << peer.Text() << client.ErrText() << clientHome.Log();
    // No client was started beside the library, and the staged copy went.
    EXPECT_FALSE(fs::exists(home + "/lib/qvclient"));
    const std::string userSpool = runtime + "/qvclient/mapi";
    EXPECT_TRUE(WaitUntil([&] { return FolderNames(userSpool).empty(); }, 10000)) << clientHome.Log();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
