/*
 * Refuses or allows opening a downloaded file by asking two independent questions, what its first
 * bytes are and what its name claims, and comparing the answers. MayOpenDownloadedFile takes the
 * file's type, mode bits and bytes from one descriptor, so all of them describe the same file even
 * if the path changes meanwhile. Both answers are a tDownloadKind, and kOther on either side
 * refuses.
 */
#include "transfer/openpolicy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The length is tested first, so a file shorter than the signature is never read past its end.
bool StartsWith(const unsigned char* b, size_t n, const char* magic, size_t m) {
    return n >= m && std::memcmp(b, magic, m) == 0;
}

// Text: no NUL and no control characters but tab, line ends and form feed,
// and no interpreter line or desktop launcher.
bool LooksLikeText(const unsigned char* b, size_t n) {
    if (StartsWith(b, n, "#!", 2) || StartsWith(b, n, "[Desktop Entry]", 15)) return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = b[i];
        // Bytes from 0x80 up pass, so UTF-8 and other 8-bit text still counts as text.
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        if (c == 0x7F) return false;
    }
    return true;
}

}  // namespace

// Signatures are tried before text because some, such as "%PDF-", are plain printable characters
// that the text test would accept. An empty file matches no signature and comes out as kText.
tDownloadKind SniffDownloadKind(const unsigned char* b, size_t n) {
    if (StartsWith(b, n, "\x89PNG\r\n\x1a\n", 8)) return tDownloadKind::kPNG;
    if (StartsWith(b, n, "\xFF\xD8\xFF", 3)) return tDownloadKind::kJPEG;
    if (StartsWith(b, n, "GIF87a", 6) || StartsWith(b, n, "GIF89a", 6)) return tDownloadKind::kGIF;
    if (StartsWith(b, n, "%PDF-", 5)) return tDownloadKind::kPDF;
    // Sound files: WAVE and AIFF, which the desktop's player shows.
    if (n >= 12 && ((StartsWith(b, n, "RIFF", 4) && std::memcmp(b + 8, "WAVE", 4) == 0) ||
                    (StartsWith(b, n, "FORM", 4) && (std::memcmp(b + 8, "AIFF", 4) == 0 ||
                                                     std::memcmp(b + 8, "AIFC", 4) == 0))))
        return tDownloadKind::kSound;
    if (LooksLikeText(b, n)) return tDownloadKind::kText;
    return tDownloadKind::kOther;
}

tDownloadKind SuffixDownloadKind(const std::string& name) {
    const size_t dot = name.rfind('.');
    // A sole leading dot starts a hidden name, not a suffix: ".txt" gives kOther, while "a.b.txt"
    // gives kText.
    if (dot == std::string::npos || dot == 0) return tDownloadKind::kOther;
    std::string s = name.substr(dot + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "txt" || s == "text" || s == "log") return tDownloadKind::kText;
    if (s == "png") return tDownloadKind::kPNG;
    if (s == "jpg" || s == "jpeg") return tDownloadKind::kJPEG;
    if (s == "gif") return tDownloadKind::kGIF;
    if (s == "pdf") return tDownloadKind::kPDF;
    if (s == "wav" || s == "aif" || s == "aiff" || s == "aifc") return tDownloadKind::kSound;
    return tDownloadKind::kOther;
}

bool MayOpenDownloadedFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    unsigned char head[4096];
    ssize_t n = -1;
    // n stays -1 unless all the tests pass, so a refused file and a failed read leave by the same
    // exit.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & 0111)) n = read(fd, head, sizeof head);
    close(fd);
    if (n < 0) return false;
    const tDownloadKind kind = SniffDownloadKind(head, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    // Without this test two unknown kinds would compare equal and be allowed.
    return kind != tDownloadKind::kOther &&
           kind == SuffixDownloadKind(slash == std::string::npos ? path : path.substr(slash + 1));
}
