// Where an unfinished download keeps its bytes. A download never writes under
// the name it is meant to have: it writes "NAME.qvpart" in the same folder,
// beside a small record (".NAME.qvpart.rec") naming the server object the
// bytes came from, and only a complete file is renamed to its final name. A
// later download resumes a partial file only when its record names the same
// object: the same connection, container and index before the request, and
// the same size, dates and name once the server has answered. Any other
// partial file is left alone and the download takes a partial name of its own.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/cfile.h"
#include "transfer/macfileinfo.h"

inline constexpr char kPartialSuffix[] = ".qvpart";

struct tPartialRecord {
    std::string server;      // the connection's name
    int32_t container = -1;  // the object id the download was asked of
    int32_t index = -1;      // the sub-item index in it
    // For a container whose id lasts only a session (a robot's folder): the
    // item's name in its server folder, which names it across sessions.
    std::string item;
    bool known = false;      // the server's answer below has been recorded
    uint32_t dataLength = 0;
    uint32_t resourceLength = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
    std::string name;  // the file's name as the server gave it
};

// True when both records were made for the same request (connection,
// container, index and item name).
bool SameRequest(const tPartialRecord& a, const tPartialRecord& b);
// True when the recorded answer is the one the server gives now: fork
// lengths, both dates and name.
bool SameServerFile(const tPartialRecord& rec, const tMacFileInfo& info);

// The record's leaf for a partial file's leaf.
std::string PartialRecordLeaf(const std::string& partialLeaf);
tFileErrors ReadPartialRecord(int dirFd, const std::string& partialLeaf, tPartialRecord* rec);
// Written whole to a new file that then replaces the old record (mode 0600).
tFileErrors WritePartialRecord(int dirFd, const std::string& partialLeaf, const tPartialRecord& rec);

// For a download wanting `finalLeaf` (native) in the folder `dirFd`: the
// partial file of the folder whose record is for the same request
// (*resume true, *found its record; only with `mayResume`), else a new empty
// partial file (mode
// 0600, made exclusively, never through a link) with a record of `want`.
// *partialLeaf is its native leaf.
//
// A download holds its partial file locked while it runs: a partial file
// another download holds is never resumed (the new download takes a partial
// name of its own). With `lockFd`, *lockFd is a descriptor holding the lock
// on the file chosen; the caller closes it once the download has ended
// (finished, discarded or kept for a later resume). Without it the lock is
// let go at once.
tFileErrors OpenPartialDownload(int dirFd, const std::string& finalLeaf, const tPartialRecord& want, bool mayResume,
                                std::string* partialLeaf, tPartialRecord* found, bool* resume, int* lockFd = nullptr);
// Empties a partial file (both forks) for a download that starts again.
tFileErrors ResetPartialFile(int dirFd, const std::string& partialLeaf);
// Renames a complete partial file to the first free name of `finalLeaf` and
// its numbered variants (never over an existing file; with `replace`, over
// the file of that name, which the user chose to replace); its companion
// follows and its record goes. *chosen is the leaf it now has. The file
// takes the permissions of a new file of the user (the umask's), or those of
// the file it replaces.
tFileErrors FinishPartialDownload(int dirFd, const std::string& partialLeaf, const std::string& finalLeaf,
                                  bool replace, std::string* chosen);
// True for a leaf of the folder that belongs to a download that can resume:
// a partial file with its record, that record, or the partial file's
// companion. Emptying the scratch folder keeps these.
bool IsResumablePartialDownloadFile(int dirFd, const std::string& leaf);
