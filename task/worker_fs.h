// The file-system worker: every disk call of the file library goes out as a
// worker request whose command is a tTQFileCmd. The commands run on POSIX calls
// and answer Win32 error codes (or file-library codes for 12 and 13). Paths are
// Windows-form and are converted at the platform edge.
#pragma once

#include <cstdint>

#include "foundation/dates.h"  // FILETIME
#include "platform/errors.h"  // the Win32 codes the commands answer
#include "platform/wintypes.h"
#include "task/worker.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

enum tTQFileCmd : uint32_t {
    kFSNone = 0,
    kFSCreate = 1,
    kFSOpen = 2,
    kFSSeek = 3,
    kFSRead = 4,
    kFSWrite = 5,
    kFSFlush = 6,
    kFSClose = 7,
    kFSSetEOF = 8,
    kFSFindFirst = 9,
    kFSFindNext = 10,
    kFSFindClose = 11,
    kFSGetAFPInfo = 12,
    kFSVolInfo = 13,
    kFSMkDir = 14,
    kFSRmDir = 15,
    kFSSetInfo = 16,
    kFSDelete = 17,
};
inline constexpr uint32_t kFSLastCmd = 17;

// Win32 values the commands take.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

// Find data of the search commands (the Win32 record; names in the system charset).
struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    char cFileName[MAX_PATH];
    char cAlternateFileName[14];
};

// File handles of the commands are native descriptors.
inline HANDLE TQHandleFromFd(int fd) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd)); }
inline int TQFdFromHandle(HANDLE h) { return static_cast<int>(reinterpret_cast<intptr_t>(h)); }

// Per-command statistics, indexed by command number 0-17 (milliseconds).
struct tWorkerStat {
    uint32_t count;
    uint32_t latestMs;
    uint32_t totalMs;
    uint32_t longestMs;
};
extern tWorkerStat WorkerStat[kFSLastCmd + 1];
extern const char* const gStatName[kFSLastCmd + 1];

// Module state.
extern void* pFindFirstFileExA;  // stays null on this system (no extended search)
extern void* hKernelDLL;
extern int fswUseThreads;

// Commands 12 and 13 are served by the file library's AFP and drive code, which
// installs them here; an unset hook answers 4110 ("File feature not implemented").
// GetAFPInfo: (path, resource-fork size out, type out, creator out) -> file-library code.
using TQGetAFPInfoProc = uint32_t (*)(const char* path, void* p2, void* p3, void* p4);
// VolInfo: (drive ID, info flags, tEnumVolInfo*) -> file-library code.
using TQGetDriveInfoProc = uint32_t (*)(uint16_t driveID, uint32_t flags, void* info);
extern TQGetAFPInfoProc gFswGetAFPInfo;
extern TQGetDriveInfoProc gFswGetDriveInfo;
// Called once per completed native read (isWrite 0) or write (isWrite 1), so that
// the file library can count them in its statistics record.
using TQFileIOCounter = void (*)(int isWrite);
extern TQFileIOCounter gFswCountNativeIO;

// The worker function of every file request; times and counts commands 0-17.
uint32_t fsWorker(tTQWorkerReq* request);
// Executes one command.
uint32_t fswCommand(tTQWorkerReq* request);

void fswInit();
void fswExit();
void TQFileInit(int a, int b);
void TQFileExit();

void TQFileResetWorkerStats();
const char* TQFileGetWorkerStatName(uint32_t cmd);
void TQFileDumpWorkerStats(int reset);
