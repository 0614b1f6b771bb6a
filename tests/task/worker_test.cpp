// Worker requests and the file-system commands, run in line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "platform/errors.h"
#include "platform/paths.h"
#include "task/timers.h"
#include "task/worker.h"
#include "task/worker_fs.h"
#include "tests/support/test_home.h"

namespace {

// Turns a native path into the backslash form that the file commands are given. A failed
// conversion is recorded against the test but does not stop it, so the caller then goes on with
// whatever win holds.
std::string WinPath(const std::string& native) {
    std::string win;
    EXPECT_TRUE(QvPathFromNative(native, win)) << native;
    return win;
}

// Runs one prepared request through the dispatcher with fsWorker and hands back its error code, 0
// for success. Other results come back in the request itself, so read them before the next
// oswInitReq.
uint32_t RunFs(tTQWorkerReq& r) { return oswDispatchIO(&r, fsWorker, 0); }

// Gives each test a folder named after the test, so the same file names can be used in several
// tests without meeting.
class WorkerFs : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qvtest::Home() + "/wk_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(dir.c_str(), 0700);
        // The statistics are global, and the tests compare exact counts, so they have to start
        // from zero whichever test ran before.
        TQFileResetWorkerStats();
    }
    std::string dir;
};

}  // namespace

TEST(Worker, DispatchAndCompletion) {
    tTQWorkerReq r;
    // Filled with a nonzero pattern first, so that the zeros checked below can only come from
    // oswInitReq.
    std::memset(&r, 0xAB, sizeof r);
    oswInitReq(&r);
    EXPECT_EQ(r.cmd, 0u);
    EXPECT_EQ(r.pParam4, nullptr);
    EXPECT_EQ(r.head.flags, 0u);
    // No worker function: program error, and the request is done.
    EXPECT_EQ(oswDispatchIO(&r, nullptr, 0), 4125u);
    EXPECT_EQ(r.head.flags & (kIODone | kIOBusy), kIODone);
    r.cmd = 5;
    // The worker's return value, 5 * 2 = 10, is both what the dispatch returns and what is kept as
    // the request's result.
    EXPECT_EQ(oswDispatchIO(&r, [](tTQWorkerReq* q) -> uint32_t { return q->cmd * 2; }, 1), 10u);
    EXPECT_TRUE(TQTaskIOCompleted(&r.head));
    EXPECT_EQ(TQTaskIOResult(&r.head), 10u);

    // Pending overlapped I/O: not complete while the status is pending; then done.
    r.head.flags = kIODone | kIOAsync;
    // With kIOAsync set, kIODone alone does not make the request complete; the status in
    // overlapped decides.
    r.head.overlapped.Internal = kStatusPending;
    EXPECT_FALSE(TQTaskIOCompleted(&r.head));
    EXPECT_EQ(TQTaskWaitIO(&r.head), ERROR_IO_INCOMPLETE) << "nothing can finish it on this thread";
    r.head.overlapped.Internal = ERROR_IO_INCOMPLETE;
    EXPECT_FALSE(TQTaskIOCompleted(&r.head));
    r.head.overlapped.Internal = 0;
    // The completion check itself moves these values: InternalHigh becomes count, Internal becomes
    // result, and kIOAsync is cleared. The fields are therefore valid only after TQTaskIOCompleted
    // has returned true.
    r.head.overlapped.InternalHigh = 321;
    EXPECT_TRUE(TQTaskIOCompleted(&r.head));
    EXPECT_EQ(r.head.count, 321u);
    EXPECT_EQ(r.head.result, 0u);
    EXPECT_EQ(r.head.flags & kIOAsync, 0u);
    EXPECT_FALSE(AsyncRCCompleted(996));
    EXPECT_FALSE(AsyncRCCompleted(997));
    // Only 996 (incomplete) and 997 (pending) mean still running; an error such as 5 is a final
    // outcome too.
    EXPECT_TRUE(AsyncRCCompleted(5));
}

TEST(Worker, LayerCallsAndStats) {
    unsigned short cur = 0, max = 0;
    oswGetWorkers(&cur, &max);
    EXPECT_EQ(cur, 1);
    EXPECT_EQ(max, 1);
    oswGetWorkers(nullptr, nullptr);
    EXPECT_EQ(oswInit(1), 1);
    EXPECT_EQ(TQTaskDedicateWorker(1), 0);
    tTQTaskWorkerStats s;
    oswGetWorkerStats(nullptr, 1);
    // s is not initialised, so the six words compared below have to be filled in by these calls.
    oswGetWorkerStats(&s, 1);
    oswGetWorkerStats(&s, 0);
    const uint32_t expect[6] = {0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s.words[i], expect[i]) << i;
    EXPECT_STREQ(TQFileGetWorkerStatName(9), "FindFirst");
    EXPECT_STREQ(TQFileGetWorkerStatName(0), "<Other>");
    EXPECT_STREQ(TQFileGetWorkerStatName(18), "<Other>");
}

TEST_F(WorkerFs, FileCommandsRoundTrip) {
    std::string file = WinPath(dir) + "\\data.bin";
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSCreate;
    r.pParam1 = file.data();
    EXPECT_EQ(RunFs(r), 0u);
    // Creating leaves no open handle in the request; the open command below is what supplies one.
    EXPECT_EQ(r.head.handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunFs(r), ERROR_FILE_EXISTS) << "create-new on an existing path";

    oswInitReq(&r);
    r.cmd = kFSOpen;
    r.pParam1 = file.data();
    r.param1 = GENERIC_READ | GENERIC_WRITE;
    ASSERT_EQ(RunFs(r), 0u);
    // Kept outside the request, which is initialised again for later commands and must be given
    // the handle each time.
    HANDLE h = r.head.handle;

    char text[] = "hello, worker";
    oswInitReq(&r);
    r.cmd = kFSWrite;
    r.head.handle = h;
    r.pParam1 = text;
    // The length of the text without its terminating zero.
    r.head.count = 13;
    EXPECT_EQ(RunFs(r), 0u);
    EXPECT_EQ(r.head.count, 13u);

    oswInitReq(&r);
    r.cmd = kFSSeek;
    r.head.handle = h;
    // param1 is the distance going in and the resulting position coming out.
    r.param1 = 7;
    r.param2 = FILE_BEGIN;
    EXPECT_EQ(RunFs(r), 0u);
    EXPECT_EQ(r.param1, 7u);
    r.cmd = kFSSeek;
    // 100 bytes before the start of the file, passed as the bits of a negative number in an
    // unsigned field.
    r.param1 = static_cast<uint32_t>(-100);
    r.param2 = FILE_BEGIN;
    EXPECT_NE(RunFs(r), 0u);
    EXPECT_EQ(r.param1, 0u) << "a failed seek zeroes the position";

    char buf[32] = {};
    oswInitReq(&r);
    r.cmd = kFSRead;
    r.head.handle = h;
    r.pParam1 = buf;
    r.head.count = 32;
    tTQOverlapped ov{};
    // The read starts at offset 7 of the 13 bytes, so 6 of the 32 asked for arrive; a short read
    // at the end is still a success.
    ov.Offset = 7;
    r.pParam2 = &ov;
    EXPECT_EQ(RunFs(r), 0u);
    EXPECT_EQ(r.head.count, 6u);
    EXPECT_EQ(std::string(buf, 6), "worker");
    r.head.count = 0;  // a read of 0 bytes succeeds with 0
    EXPECT_EQ(RunFs(r), 0u);
    EXPECT_EQ(r.head.count, 0u);

    oswInitReq(&r);
    r.cmd = kFSSetEOF;
    r.head.handle = h;
    r.param1 = 5;
    EXPECT_EQ(RunFs(r), 0u);
    r.cmd = kFSFlush;
    EXPECT_EQ(RunFs(r), 0u);
    r.cmd = kFSClose;
    EXPECT_EQ(RunFs(r), 0u);
    EXPECT_EQ(r.head.handle, h) << "close keeps the field";
    struct stat st {};
    ASSERT_EQ(stat((dir + "/data.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 5);

    // A read on a closed handle fails and zeroes the count.
    r.cmd = kFSRead;
    r.pParam1 = buf;
    r.pParam2 = nullptr;
    r.head.count = 4;
    EXPECT_EQ(RunFs(r), ERROR_INVALID_HANDLE);
    EXPECT_EQ(r.head.count, 0u);

    oswInitReq(&r);
    r.cmd = kFSDelete;
    r.pParam1 = file.data();
    EXPECT_EQ(RunFs(r), 0u);
    EXPECT_EQ(RunFs(r), ERROR_FILE_NOT_FOUND);
    // Failed commands count too: one create succeeded and one hit the existing file, and the third
    // read was the one on the closed handle.
    EXPECT_EQ(WorkerStat[kFSCreate].count, 2u);
    EXPECT_EQ(WorkerStat[kFSRead].count, 3u);
}

TEST_F(WorkerFs, FoldersAndSearch) {
    std::string base = WinPath(dir);
    std::string sub = base + "\\Sub";
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = kFSMkDir;
    r.pParam1 = sub.data();
    EXPECT_EQ(RunFs(r), 0u);
    EXPECT_EQ(RunFs(r), ERROR_ALREADY_EXISTS);
    for (const char* n : {"a.txt", "B.TXT", "c.dat"}) std::ofstream(dir + "/" + n) << "x";

    // The lower-case pattern must also find B.TXT, as matching ignores case.
    std::string pattern = base + "\\*.txt";
    WIN32_FIND_DATAA fd;
    oswInitReq(&r);
    r.cmd = kFSFindFirst;
    r.pParam1 = pattern.data();
    r.pParam2 = &fd;
    ASSERT_EQ(RunFs(r), 0u);
    // The search comes out in pParam3 but goes into the later commands as pParam1, so it is saved
    // before the request is initialised again.
    void* search = r.pParam3;
    // The first match arrives with FindFirst itself; a set is used so the order of the matches
    // does not matter.
    std::set<std::string> names{fd.cFileName};
    for (;;) {
        oswInitReq(&r);
        r.cmd = kFSFindNext;
        r.pParam1 = search;
        r.pParam2 = &fd;
        uint32_t rc = RunFs(r);
        if (rc) {
            EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
            break;
        }
        names.insert(fd.cFileName);
    }
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "B.TXT"}));
    oswInitReq(&r);
    r.cmd = kFSFindClose;
    r.pParam1 = search;
    EXPECT_EQ(RunFs(r), 0u);

    std::string none = base + "\\*.zip";
    oswInitReq(&r);
    r.cmd = kFSFindFirst;
    r.pParam1 = none.data();
    r.pParam2 = &fd;
    EXPECT_EQ(RunFs(r), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.pParam3, INVALID_HANDLE_VALUE);

    // A folder is neither deleted as a file nor removed while not empty.
    std::ofstream(dir + "/Sub/f") << "x";
    oswInitReq(&r);
    r.cmd = kFSDelete;
    r.pParam1 = sub.data();
    EXPECT_EQ(RunFs(r), ERROR_ACCESS_DENIED);
    r.cmd = kFSRmDir;
    EXPECT_EQ(RunFs(r), ERROR_DIR_NOT_EMPTY);
    std::remove((dir + "/Sub/f").c_str());
    // The request still holds kFSRmDir, so this repeats the removal now that the folder is empty.
    EXPECT_EQ(RunFs(r), 0u);
}

TEST_F(WorkerFs, UnknownCommandsAndStatistics) {
    tTQWorkerReq r;
    oswInitReq(&r);
    r.cmd = 0;
    EXPECT_EQ(RunFs(r), 4110u);
    EXPECT_EQ(WorkerStat[0].count, 1u) << "command 0 is counted";
    oswInitReq(&r);
    r.cmd = 99;
    // Marker values, to show that an unknown command leaves the request's fields alone.
    r.param1 = 17;
    r.head.count = 5;
    EXPECT_EQ(RunFs(r), 4110u);
    EXPECT_EQ(r.param1, 17u);
    EXPECT_EQ(r.head.count, 5u);
    r.cmd = kFSGetAFPInfo;  // no AFP code installed
    // The hook is global, so it is put back after the check for the sake of other tests.
    TQGetAFPInfoProc afp = gFswGetAFPInfo;
    gFswGetAFPInfo = nullptr;
    EXPECT_EQ(RunFs(r), 4110u);
    gFswGetAFPInfo = afp;

    // Static because the reporter is a plain function pointer: its lambda can capture nothing, yet
    // may use a static. Being static, it also needs clearing on a repeated run.
    static std::string out;
    out.clear();
    TQTaskSetReporter([](int, int, const char* f, va_list a) {
        char b[200];
        std::vsnprintf(b, sizeof b, f, a);
        out += b;
        out += "\n";
    });
    // The fields are count, latest, total and longest, so the average printed is 10 / 4 = 2.50.
    WorkerStat[kFSRead] = {4, 3, 10, 5};
    TQFileDumpWorkerStats(1);
    TQTaskSetReporter(nullptr);
    EXPECT_EQ(out.find("WORKER STATISTICS:\n   Operation:     Count   Latest  Longest  Average (ms)\n"), 0u);
    EXPECT_NE(out.find("        Read:        4        3        5     2.50\n"), std::string::npos);
    // An operation that never ran prints an average of 0.00, although its count is zero.
    EXPECT_NE(out.find("      Create:        0        0        0     0.00\n"), std::string::npos);
    EXPECT_EQ(out.find("None"), std::string::npos);
    EXPECT_EQ(WorkerStat[kFSRead].count, 0u) << "reset";
}
