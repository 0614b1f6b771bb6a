/*
 * Works out an item's announced size, its local name and its conversion mode, and turns byte
 * counters into progress figures. The naming functions depend on their arguments alone, while
 * Calculate only reads the totals and changes none of them.
 */
#include "transfer/robottotals.h"

#include <strings.h>

#include <algorithm>

namespace {

bool EndsWithNoCase(const std::string& name, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    // The strict comparison means a name that is nothing but the suffix, such as ".txt", does not
    // match.
    return name.size() > n && ::strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

constexpr size_t kRTFStemMax = 27;

}  // namespace

double RowSizeBytes(int16_t sizeWord) {
    if (sizeWord > 0) return static_cast<double>(sizeWord) * 1024.0;
    // A word of -2 gives 2,097,152 bytes.
    return -static_cast<double>(sizeWord) * 1048576.0;
}

int IsTextSuffix(const std::string& name) {
    static const char* const kSuffixes[] = {".txt", ".html", ".htm", ".shtml", ".shtm", ".wml", ".swml", ".wmls",
                                            ".swmls", ".sws", ".js", ".sjs", ".inc", ".css", ".scss"};
    return std::any_of(std::begin(kSuffixes), std::end(kSuffixes),
                       [&](const char* s) { return EndsWithNoCase(name, s); })
               ? 1
               : 0;
}

tItemLocalName ItemLocalName(int objType, const std::string& objName, const std::string& subject, int32_t options) {
    tItemLocalName out;
    out.name = objName.empty() ? subject : objName;
    const bool plain = objType == 5 || objType == 6 || objType == 35;
    if (!plain) {
        // Tested first, so keeping text wins when both options are set.
        if ((options & kRobotTextDocumentsAsText) && (IsTextSuffix(out.name) || EndsWithNoCase(out.name, ".rtf"))) {
            out.mode = kConvertKeepText;
        } else if (options & kRobotDocumentsToRTF) {
            // The subject comes first here, the reverse of the choice above; the result is at most
            // 27 + 4 = 31 bytes.
            const std::string& stem = subject.empty() ? objName : subject;
            out.name = stem.substr(0, kRTFStemMax) + ".rtf";
            out.mode = kConvertToRTF;
        }
    }
    if (out.name.empty()) out.name = "_";
    return out;
}

// Leaves filesFailed and currentBytes as they are.
void CRobotTotals::Reset() {
    filesDone = 0;
    filesCounted = 0;
    totalBytes = 0;
    completedBytes = 0;
    failedBytes = 0;
}

CRobotTotals::Status CRobotTotals::Calculate(uint32_t elapsed, bool finished) const {
    Status s{};
    const double moved = completedBytes + currentBytes;
    if (finished)
        s.percent = 100;
    else if (totalBytes > 0)
        s.percent = static_cast<int32_t>(std::min(100.0, moved * 100.0 / totalBytes));
    else
        s.percent = 50;
    s.moved = std::min(moved, totalBytes);
    s.rate = elapsed ? moved / elapsed : 0;
    // With 1000 of 3000 bytes moved in 10 seconds, the rate is 100 and 20 seconds remain. Clamping
    // at zero keeps a negative value out of the unsigned cast when more than the total has moved.
    s.remaining = s.rate > 0 && !finished ? static_cast<uint32_t>(std::max(0.0, totalBytes - moved) / s.rate) : 0;
    return s;
}
