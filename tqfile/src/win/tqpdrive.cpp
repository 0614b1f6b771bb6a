// Physical drives: the letters of the drive map (see tqfile/tqdrive.h).
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/paths.h"
#include "tqfile/src/win/tqdrive_internal.h"
#include "tqfile/tqdrive.h"

// Answers questions about drives numbered 0 to 25, standing for A to Z, on a system that has
// mounts instead of letters. A number becomes a letter, the drive map turns the letter into a
// native folder, and the mount table entry holding that folder supplies the type, label and
// network source, while statvfs supplies the sizes. Letters on the INI skip list are reported as
// absent by the type and space queries. The skip list, the application's drive and the scan flag
// are kept between calls until TQResetPDrives clears them; the scan passes what it finds to
// TQPDriveUpdate.
int gNeedsPScan = 1;

namespace {

char gSkipVol[80] = "";
bool gSkipRead = false;
short gAppPDrive = kNoDrive;

// Loads the list on first use only; TQResetPDrives makes the next call read the INI again.
void ReadSkipList() {
    if (gSkipRead) return;
    gSkipRead = true;
    char value[80] = "";
    TQGetPrivateProfileString("QVSetup", "SkipVol", "", value, sizeof value);
    value[79] = 0;
    bool anyLetter = false;
    // Upper-cased because lookups compare against the upper-case letters of TQPDrive2Letter with a
    // case-sensitive strchr.
    for (char* p = value; *p; ++p) {
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        if (*p >= 'A' && *p <= 'Z') anyLetter = true;
    }
    std::strcpy(gSkipVol, value);
    if (anyLetter) {
        TQprintf("INI directive to ignore (mark as offline) volumes");
        for (const char* p = gSkipVol; *p; ++p)
            if (*p >= 'A' && *p <= 'Z') TQprintf(" %c:", *p);
        TQprintf("\n");
    }
}

// The native root of a mapped letter, or "" when it is not mapped.
std::string MappedRoot(char letter) {
    for (const QvDrive& d : QvDriveMap())
        if (d.letter == letter) return d.root;
    return "";
}

struct MountInfo {
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string device;  // major:minor
};

// Decodes the octal escapes the mount table uses for blanks and similar characters: "\040" is 32,
// a space. Without this, fields split on white space could not be compared with real paths.
std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8)));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

TQMountTableReader gMountTableReader = nullptr;

// The mount table in the form of /proc/self/mountinfo.
std::string ReadMountTable() {
    if (gMountTableReader) return gMountTableReader();
    std::ifstream file("/proc/self/mountinfo");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The mount that holds a native folder (the longest mount point above it).
bool FindMount(const std::string& folder, MountInfo& info) {
    char real[PATH_MAX];
    // Mount points are listed as resolved paths, so symbolic links must be followed before
    // comparing. A folder that does not exist fails here.
    if (!::realpath(folder.c_str(), real)) return false;
    std::string path = real;
    std::istringstream in(ReadMountTable());
    std::string line;
    size_t best = 0;
    bool found = false;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string id, parent, dev, root, mp;
        ls >> id >> parent >> dev >> root >> mp;
        mp = Unescape(mp);
        // The slash test keeps whole path components together: "/mnt/data" holds "/mnt/data/x" but
        // not "/mnt/database".
        bool above = mp == "/" || path == mp || (path.compare(0, mp.size(), mp) == 0 && path.size() > mp.size() &&
                                                 path[mp.size()] == '/');
        // Only a strictly shorter mount point is passed over, so of two mounts on the same point
        // the later line wins, which is the one covering the other.
        if (!above || (found && mp.size() < best)) continue;
        // A varying number of optional fields precedes the separator, so the file system type is
        // found from " - " and not by counting columns.
        size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream rest(line.substr(dash + 3));
        MountInfo m;
        rest >> m.fsType >> m.source;
        m.source = Unescape(m.source);
        m.mountPoint = mp;
        m.device = dev;
        info = m;
        best = mp.size();
        found = true;
    }
    return found;
}

bool IsRemovableDevice(const std::string& device) {
    // A partition has no "removable" file of its own; the second suffix then reads the one of the
    // parent disk. Devices with neither file count as not removable.
    for (const char* suffix : {"/removable", "/../removable"}) {
        std::ifstream in("/sys/dev/block/" + device + suffix);
        int v = 0;
        if (in >> v) return v == 1;
    }
    return false;
}

// The file system type decides first, and the device is consulted only when it says nothing
// special. Removable media on A or B (0 or 1) count as floppies, which TQScanPDrives leaves out.
TQ_DRIVE_TYPE TypeOfMount(const MountInfo& m, short pdrive) {
    static const char* const kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "9p", "fuse.sshfs", "ceph"};
    for (const char* t : kNetwork)
        if (m.fsType == t) return kDriveNetwork;
    if (m.fsType == "iso9660" || m.fsType == "udf") return kDriveCDROM;
    if (m.fsType == "tmpfs" || m.fsType == "ramfs") return kDriveRAM;
    if (IsRemovableDevice(m.device)) return pdrive <= 1 ? kDriveFloppy : kDriveRemovable;
    return kDriveFixed;
}

// Saturates instead of wrapping, so a huge volume shows as 4294967295 KB and not as a small one.
uint32_t Clamp32(unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

}  // namespace

// Passing null goes back to reading /proc/self/mountinfo.
void TQSetMountTableReader(TQMountTableReader reader) { gMountTableReader = reader; }

const char* TQDriveSkipList() {
    ReadSkipList();
    return gSkipVol;
}

bool TQDriveSkipped(char letter) {
    ReadSkipList();
    // The test for zero is needed because strchr would find the string's terminator. The letter
    // must be upper case.
    return letter && std::strchr(gSkipVol, letter) != nullptr;
}

void TQResetPDrives() {
    gNeedsPScan = 1;
    gSkipRead = false;
    gSkipVol[0] = 0;
    gAppPDrive = kNoDrive;
}

short TQLetter2PDrive(char letter) {
    int c = std::toupper(static_cast<unsigned char>(letter));
    if (c < 'A' || c > 'Z') return kNoDrive;
    return static_cast<short>(c - 'A');
}

// Does no range check; callers make sure of 0 to 25 where a real letter is needed.
char TQPDrive2Letter(short pdrive) { return static_cast<char>('A' + (pdrive & 0xFF)); }

tFileErrors TQGetPDriveFromPath(const char* path, short* pdrive) {
    if (!path || !pdrive) return kFileProgramError;
    // Only the first character is examined, with no check for a colon. On failure *pdrive is left
    // untouched.
    short d = TQLetter2PDrive(path[0]);
    if (d == kNoDrive) return kFileNoVolume;
    *pdrive = d;
    return kFileNoErr;
}

// Enumerates C to Z: n = 0 gives 2 (C), n = 23 gives 25 (Z), and a larger n ends the walk with
// kFileEOF. Whether the drive exists is not checked.
tFileErrors TQGetPDriveN(int n, short* pdrive) {
    if (!pdrive) {
        TQFileAssertFailed("pDrive != 0", __FILE__, __LINE__);
        return kFileProgramError;
    }
    if (n < 0) return kFileProgramError;
    if (n > 23) return kFileEOF;
    *pdrive = static_cast<short>(n + 2);
    return kFileNoErr;
}

// A non-null root needs room for 4 characters. It is filled for any number in range, even if the
// result is kDriveNone, but left untouched for one out of range.
TQ_DRIVE_TYPE TQGetPDriveTypeAndPath(short pdrive, char* root) {
    if (pdrive < 0 || pdrive > 25) return kDriveNone;
    char letter = TQPDrive2Letter(pdrive);
    if (root) {
        root[0] = letter;
        root[1] = ':';
        root[2] = '\\';
        root[3] = 0;
    }
    if (TQDriveSkipped(letter)) return kDriveNone;
    std::string native = MappedRoot(letter);
    struct stat st {};
    if (native.empty() || ::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDriveNone;
    MountInfo m;
    // The folder exists but no mount was matched, so the drive still counts as present.
    if (!FindMount(native, m)) return kDriveOther;
    return TypeOfMount(m, pdrive);
}

TQ_DRIVE_TYPE TQGetPDriveType(short pdrive) { return TQGetPDriveTypeAndPath(pdrive, nullptr); }

int TQPDriveExists(short pdrive) { return TQGetPDriveType(pdrive) != kDriveNone; }

tFileErrors TQGetPDriveLabel(short pdrive, char* out) {
    if (pdrive < 0 || pdrive > 25) return kFileBadData;
    if (out) {
        out[0] = TQPDrive2Letter(pdrive);
        out[1] = ':';
        out[2] = 0;
    }
    return kFileNoErr;
}

tFileErrors TQGetPDrivePath(short pdrive, char* out) { return TQGetPDriveLabel(pdrive, out); }

tFileErrors TQGetPDriveSpace(short pdrive, unsigned long* freeKB, unsigned long* totalKB) {
    if (pdrive < 0 || pdrive > 25 || TQDriveSkipped(TQPDrive2Letter(pdrive))) return kFileNotFound;
    std::string native = MappedRoot(TQPDrive2Letter(pdrive));
    struct statvfs vs {};
    if (native.empty() || ::statvfs(native.c_str(), &vs) != 0) return kFileNotFound;
    // Clusters are fragments here; the unit is a cluster's size in 512-byte sectors.
    unsigned long long unit = static_cast<unsigned long long>(vs.f_frsize ? vs.f_frsize : vs.f_bsize) / 512;
    if (freeKB) *freeKB = Clamp32(static_cast<unsigned long long>(vs.f_bavail) * unit / 2);
    // An odd sector count is rounded up here but down for free space: 3 sectors give 2 KB total, 1
    // KB free.
    if (totalKB) *totalKB = Clamp32((static_cast<unsigned long long>(vs.f_blocks) * unit + 1) / 2);
    return kFileNoErr;
}

// The buffer needs 172 characters and is emptied first, so it holds "" after a failure.
tFileErrors TQGetNetDesc(short pdrive, char* out) {
    if (out) out[0] = 0;
    if (pdrive < 0 || pdrive > 25) return kFileBadData;
    std::string native = MappedRoot(TQPDrive2Letter(pdrive));
    MountInfo m;
    if (native.empty() || !FindMount(native, m)) return kFileNoVolume;
    if (TypeOfMount(m, pdrive) != kDriveNetwork) return kFileNoVolume;  // not connected
    if (out) {
        std::strncpy(out, m.source.c_str(), 171);
        // strncpy adds no terminator when the source fills all 171 characters.
        out[171] = 0;
    }
    return kFileNoErr;
}

tFileErrors TQGetPDriveInfo(short pdrive, int, unsigned flags, tEnumVolInfo* info) {
    if (!info) return kFileProgramError;
    char root[4];
    TQ_DRIVE_TYPE type = TQGetPDriveTypeAndPath(pdrive, root);
    // Cleared after the type query and before the early returns, so a failing call still leaves
    // defined contents, with driveID set.
    std::memset(info, 0, sizeof *info);
    info->driveID = pdrive;
    if (flags & kVolInfoType) info->driveType = static_cast<uint32_t>(type);
    if (type == kDriveCDROM) info->attributes |= (1u << 4) | (1u << 8);
    // Must come before root is used, since an out-of-range number leaves that array unfilled.
    if (type == kDriveNone) return kFileNoVolume;
    // A request for space alone skips the mount lookup and goes straight to the sizes.
    if (flags != kVolInfoSpace) {
        char letterColon[3] = {root[0], ':', 0};
        if (flags & kVolInfoName) CtoPstrncpy(info->driveName, letterColon, 255);
        std::string native = MappedRoot(root[0]);
        MountInfo m;
        struct statvfs vs {};
        if (native.empty() || !FindMount(native, m) || ::statvfs(native.c_str(), &vs) != 0) return kFileNoVolume;
        // The label: the name of the mount point (empty for the root file system).
        std::string label = m.mountPoint == "/" ? "" : m.mountPoint.substr(m.mountPoint.find_last_of('/') + 1);
        std::string paths;
        if (!QvPathFromNative(m.mountPoint, paths)) paths.clear();
        if (label.size() > 255) label.resize(255);
        // Removes the first dot only: a mount on "/media/usb.disk" gets the label "usbdisk". An
        // empty label becomes the letter and colon.
        size_t dot = label.find('.');
        if (dot != std::string::npos) label.erase(dot, 1);
        if (label.empty()) label = letterColon;
        char desc[172] = "";
        if (type == kDriveNetwork) {
            tFileErrors e = TQGetNetDesc(pdrive, desc);
            if (e) return e;
        }
        if (!desc[0]) std::snprintf(desc, sizeof desc, "[%s]", root);
        if (flags & kVolInfoLabel) CtoPstrncpy(info->volumeLabel, label.c_str(), 255);
        if (flags & kVolInfoNetDesc) CtoPstrncpy(info->netDesc, desc, 171);
        if (flags & kVolInfoSerial) {
            unsigned long long fsid = vs.f_fsid;
            // Folds the upper half into the lower so both affect the serial: 0x0000000100000002
            // gives 1 ^ 2 = 3.
            info->serialNumber = static_cast<uint32_t>(fsid ^ (fsid >> 32));
        }
        if (flags & kVolInfoExtra1) info->extra1 = 0;
        if (flags & kVolInfoExtra2) info->extra2 = 0;
        if (!(flags & kVolInfoSpace)) return kFileNoErr;
    }
    unsigned long fr = 0, tot = 0;
    tFileErrors e = TQGetPDriveSpace(pdrive, &fr, &tot);
    if (e) {
        info->freeKB = info->totalKB = 0;
        return e;
    }
    info->freeKB = static_cast<uint32_t>(fr);
    info->totalKB = static_cast<uint32_t>(tot);
    return kFileNoErr;
}

// Compares without regard to case and ignores one trailing backslash on either side. A folder
// counts as its own parent.
int TQDriveIsParentOf(const char* parent, const char* path) {
    if (!parent || !path) return 0;
    size_t p = std::strlen(parent), s = std::strlen(path);
    if (p && parent[p - 1] == '\\') --p;
    if (s && path[s - 1] == '\\') --s;
    if (s < p) return 0;
    if (strncasecmp(parent, path, p) != 0) return 0;
    // The match must end at a component boundary: "C:\Data" is above "C:\data\x" but not
    // "C:\Database".
    return path[p] == 0 || path[p] == '\\';
}

short TQGetAppPDrive() {
    // Only a successful lookup is kept; after a failure the next call tries again.
    if (gAppPDrive != kNoDrive) return gAppPDrive;
    char path[256];
    if (TQGetSpecialFolder(sfAppFolder, path, sizeof path) == 0) {
        short d;
        if (TQGetPDriveFromPath(path, &d) == 0) gAppPDrive = d;
    }
    return gAppPDrive;
}

void TQScanPDrives(int force) {
    if (!gNeedsPScan && !force) return;
    // Cleared before the loop, so an unforced call made while the scan runs returns at once.
    gNeedsPScan = 0;
    ReadSkipList();
    for (short id = 0; id <= 25; ++id) {
        char letter = TQPDrive2Letter(id);
        if (std::strchr(gSkipVol, letter)) continue;
        char root[4];
        TQ_DRIVE_TYPE type = TQGetPDriveTypeAndPath(id, root);
        if (type == kDriveNone || type == kDriveFloppy) continue;
        TQPDriveUpdate(id, type, root);
    }
}
