// Drives and volumes. A physical drive is a drive letter of the path edge's drive
// map (platform/paths.h): 0-25 for A-Z. A logical drive is an entry of a list
// built on first use: one per usable drive letter, plus one folder volume per
// entry of the folder "vollist" in the state folder (platform/locations.h),
// named after the entry. Logical IDs are 1, 2, 3 ... in order of discovery and
// stay stable for the life of the process: a rescan refreshes known records in
// place and appends only new ones. 0x8000 means "no drive".
//
// Type of a letter, from the file system mounted at its root (/proc/self/mountinfo):
// network for nfs/cifs/smb/sshfs and similar, CD-ROM for iso9660/udf, RAM disk for
// tmpfs/ramfs, removable for a removable block device (floppy on A: or B:), fixed
// otherwise; no drive for a letter outside the map, one whose root is missing, or
// one listed in [QVSetup] "SkipVol" of the INI file. Sizes come from statvfs in
// 64-bit arithmetic, clamped to 32-bit results.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/tqtypes.h"
#include "tqfile/cfile.h"

inline constexpr short kNoDrive = static_cast<short>(0x8000);

enum TQ_DRIVE_TYPE : int {
    kDriveNone = 0,
    kDriveOther = 1,
    kDriveFloppy = 2,
    kDriveRemovable = 3,
    kDriveFixed = 4,
    kDriveNetwork = 5,
    kDriveCDROM = 6,
    kDriveRAM = 7,
};

// Volume information (the caller's record; cleared before it is filled).
struct tEnumVolInfo {
    uint32_t attributes;  // bits 4 and 8 for a CD-ROM
    int16_t driveID;
    uint32_t driveType;     // info flag 0x8
    uint32_t totalKB;       // info flag 0x20
    uint32_t freeKB;        // info flag 0x20
    uint32_t serialNumber;  // info flag 0x100
    uint32_t extra1;        // info flag 0x200: 0
    uint32_t extra2;        // info flag 0x400: 0
    unsigned char driveName[256];    // info flag 0x1: letter and colon
    unsigned char volumeLabel[256];  // info flag 0x2
    unsigned char netDesc[172];      // info flag 0x4
};
inline constexpr unsigned kVolInfoName = 0x1;
inline constexpr unsigned kVolInfoLabel = 0x2;
inline constexpr unsigned kVolInfoNetDesc = 0x4;
inline constexpr unsigned kVolInfoType = 0x8;
inline constexpr unsigned kVolInfoSpace = 0x20;
inline constexpr unsigned kVolInfoSerial = 0x100;
inline constexpr unsigned kVolInfoExtra1 = 0x200;
inline constexpr unsigned kVolInfoExtra2 = 0x400;

struct DRIVE_REC {
    DRIVE_REC* next;
    int16_t id;
    int16_t pdrive;  // physical drive, 0x8000 for a folder volume
    char label[256];
    char path[256];
};

// The mount table the drive types, labels and network descriptions are read
// from: the text of /proc/self/mountinfo by default; another reader (tests) gives
// a table in the same form. Null restores the default.
using TQMountTableReader = std::string (*)();
void TQSetMountTableReader(TQMountTableReader reader);

// ---- Front end (logical drives) ----
short TQGetAppDrive();
tFileErrors TQGetDriveN(int n, short* id);  // n = 0 rescans; 4107 past the end
int TQDriveExists(short id);
TQ_DRIVE_TYPE TQGetDriveType(short id);
tFileErrors TQGetDriveLabel(short id, char* out);  // out: 256 bytes
tFileErrors TQGetDrivePath(short id, char* out);   // out: 256 bytes
tFileErrors TQGetDriveFromPath(const char* path, short* id);
tFileErrors TQGetDriveSpace(short id, unsigned long* freeKB, unsigned long* totalKB);
tFileErrors _TQGetDriveInfo(short id, unsigned flags, tEnumVolInfo* info);
// Through the file-system worker (command 13).
tFileErrors TQGetDriveInfo(short id, int async, unsigned flags, tEnumVolInfo* info);

// ---- Logical drives ----
void TQScanLDrives(int force);
int _TQLDriveGetNumDrives();
tFileErrors TQGetLDriveN(int n, short* id);
DRIVE_REC* FindLDriveByID(short id);
DRIVE_REC* FindLDriveByPDriveID(short pdrive);
DRIVE_REC* FindLDriveByLabel(const char* label);
DRIVE_REC* FindLDriveByPath(const char* path);
tFileErrors TQGetLDriveFromPath(const char* path, short* id);
tFileErrors TQGetLogicalDrive(const char* label, short* id);
int TQLDriveExists(short id);
TQ_DRIVE_TYPE TQGetLDriveType(short id);
tFileErrors TQGetLDriveLabel(short id, char* out);
tFileErrors TQGetLDrivePath(short id, char* out);
tFileErrors TQGetLDriveSpace(short id, unsigned long* freeKB, unsigned long* totalKB);
tFileErrors _TQGetLDriveInfo(short id, unsigned flags, tEnumVolInfo* info);
short TQLDriveToPDrive(short id);
short TQPDriveToLDrive(short pdrive);
short TQGetAppLDrive();
tFileErrors TQPDriveUpdate(short pdrive, TQ_DRIVE_TYPE type, const char* root);
tFileErrors TQLDriveUpdate(const char* label, CFile* entry);
tFileErrors UpdateVolListFromFolder();

// ---- Physical drives ----
short TQLetter2PDrive(char letter);
char TQPDrive2Letter(short pdrive);
tFileErrors TQGetPDriveFromPath(const char* path, short* pdrive);
tFileErrors TQGetPDriveN(int n, short* pdrive);
TQ_DRIVE_TYPE TQGetPDriveType(short pdrive);
TQ_DRIVE_TYPE TQGetPDriveTypeAndPath(short pdrive, char* root);  // root: 4 bytes
int TQPDriveExists(short pdrive);
tFileErrors TQGetPDriveLabel(short pdrive, char* out);
tFileErrors TQGetPDrivePath(short pdrive, char* out);
tFileErrors TQGetPDriveSpace(short pdrive, unsigned long* freeKB, unsigned long* totalKB);
tFileErrors TQGetPDriveInfo(short pdrive, int unused, unsigned flags, tEnumVolInfo* info);
tFileErrors TQGetNetDesc(short pdrive, char* out);  // out: 172 bytes
int TQDriveIsParentOf(const char* parent, const char* path);
short TQGetAppPDrive();
void TQScanPDrives(int force);

// Forgets every record, cache and the SkipVol value, so that the next query
// scans afresh (tests: a changed drive map or INI file). IDs start again at 1.
void TQResetDrives();
