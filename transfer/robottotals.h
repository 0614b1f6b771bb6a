// The rules a tree download decides items by, and its running totals: the
// size a folder row announces, which documents are kept as text and which are
// converted to RTF (and under which local name), and the progress figures the
// robot's window shows.
#pragma once

#include <cstdint>
#include <string>

// Options of a tree download.
inline constexpr int32_t kRobotCountFirst = 0x1 | 0x2;
inline constexpr int32_t kRobotReceivedBytes = 0x4;
inline constexpr int32_t kRobotMergeFolders = 0x8;
inline constexpr int32_t kRobotDocumentsToRTF = 0x40;
inline constexpr int32_t kRobotTextDocumentsAsText = 0x80;
inline constexpr int32_t kRobotByDownload = 0x100;
inline constexpr int32_t kRobotAskEachFile = 0x200;

// The bytes a row's size word announces: a positive word counts units of
// 1024 bytes, zero or a negative word units of 1,048,576 (its magnitude).
double RowSizeBytes(int16_t sizeWord);

// 1 when the name ends with one of the text suffixes (".txt", ".html",
// ".htm", ".shtml", ".shtm", ".wml", ".swml", ".wmls", ".swmls", ".sws",
// ".js", ".sjs", ".inc", ".css", ".scss"), without regard to case.
int IsTextSuffix(const std::string& name);

// How a server item is written locally.
enum tConversionMode : int32_t { kConvertNone = 0, kConvertToRTF = 1, kConvertKeepText = 2 };

struct tItemLocalName {
    std::string name;
    tConversionMode mode = kConvertNone;
};
// The local name of an item: its object name, or its subject when that is
// empty. Items that are not text or files (object types other than 5, 6 and
// 35) named with a text suffix or ".rtf" keep their name as text with option
// 0x80; else with option 0x40 they become RTF files named after the first 27
// characters of the subject (or object name) and ".rtf"; an empty name
// becomes "_".
tItemLocalName ItemLocalName(int objType, const std::string& objName, const std::string& subject, int32_t options);

// The totals of a tree download and the figures shown from them.
struct CRobotTotals {
    uint32_t filesDone = 0;
    int32_t filesCounted = 0;
    uint32_t filesFailed = 0;
    double totalBytes = 0;
    double completedBytes = 0;
    double currentBytes = 0;
    double failedBytes = 0;

    void Reset();

    struct Status {
        int32_t percent;      // 0..100
        double moved;         // at most the total
        double rate;          // bytes a second
        uint32_t remaining;   // seconds
    };
    // The figures `elapsed` seconds after the transfer phase began; a
    // finished robot shows 100 %, one without a total 50 %.
    Status Calculate(uint32_t elapsed, bool finished) const;
};
