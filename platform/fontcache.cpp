// The cache of resolved faces (see fontcache.h).
#include "platform/fontcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qvfont {

namespace {

// LoadLocked compares this line byte for byte. Change it whenever the layout of the lines changes,
// and files in the old layout are ignored.
constexpr const char kFaceCacheHeader[] = "qvclient resolved faces 1";

// Empty fields are kept: two tabs in a row give an empty field between them. LoadLocked counts on
// this, because the face's family may be empty.
std::vector<std::string> SplitFaceCacheLine(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// A field the file's lines can hold (no tab or line end, and not empty).
bool FaceCacheFieldFits(const std::string& s) {
    return !s.empty() && s.find_first_of("\t\n\r") == std::string::npos;
}

std::string FolderOfFace(const std::string& file) {
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

bool ReadWholeFaceCache(const std::string& path, std::string* text) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text->append(buffer, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

bool ParseNumber(const std::string& s, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it first. The whole string must be
    // a number, so "12x" fails, but "-5" passes, and a caller that needs a range checks it.
    errno = 0;
    const long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != 0) return false;
    *out = v;
    return true;
}

}  // namespace

std::string FileStamp(const std::string& path) {
    struct stat st{};
    // A missing file still has a stamp, so a watched path that appears later changes the text and
    // makes the saved entries stale.
    if (stat(path.c_str(), &st) != 0) return "-";
    char text[160];
    std::snprintf(text, sizeof text, "%llx:%llx:%llx:%lld.%09ld:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec),
                  static_cast<long long>(st.st_ctim.tv_sec), static_cast<long>(st.st_ctim.tv_nsec));
    return text;
}

ResolvedFaces::ResolvedFaces(std::string path, std::string config, std::vector<std::string> watched)
    : mPath(std::move(path)), mConfig(std::move(config)), mWatched(std::move(watched)) {}

std::string ResolvedFaces::WatchedStampsLocked() const {
    // The stamps are taken anew at each call. LoadLocked compares the text with the start of the
    // file and WriteLocked writes it there, so both use the same order and format.
    std::string text = "config\t" + mConfig + "\n";
    for (const std::string& w : mWatched) text += "watch\t" + w + "\t" + FileStamp(w) + "\n";
    return text;
}

// Reads the file: its entries when it is whole and made for the present
// configuration, none otherwise.
void ResolvedFaces::LoadLocked() {
    if (mLoaded) return;
    // Set before reading, so a missing or damaged file is tried once per object and not at each
    // request.
    mLoaded = true;
    std::string text;
    if (mPath.empty() || !ReadWholeFaceCache(mPath, &text)) return;
    const std::string head = std::string(kFaceCacheHeader) + "\n" + WatchedStampsLocked();
    if (text.compare(0, head.size(), head) != 0) return;
    // Entries are gathered apart and handed over at the end, so a damaged line leaves mEntries
    // empty.
    std::vector<Entry> entries;
    bool ended = false;
    size_t at = head.size();
    while (at < text.size()) {
        const size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return;  // cut short
        const std::string_view line(text.data() + at, nl - at);
        at = nl + 1;
        if (ended) return;  // nothing may follow the end
        if (line == "end") {
            ended = true;
            continue;
        }
        const std::vector<std::string> f = SplitFaceCacheLine(line);
        long weight = 0, italic = 0, index = 0;
        // A line has nine fields: the word "face", three for the request, three for the face and
        // two stamps. f[6], the face's family, is not tested because it may be empty.
        if (f.size() != 9 || f[0] != "face" || !FaceCacheFieldFits(f[1]) || !ParseNumber(f[2], &weight) ||
            !ParseNumber(f[3], &italic) || (italic != 0 && italic != 1) || !FaceCacheFieldFits(f[4]) ||
            f[4][0] != '/' || !ParseNumber(f[5], &index) || index < 0 || f[7].empty() || f[8].empty())
            return;
        Entry e;
        e.request = FaceRequest{f[1], static_cast<int>(weight), italic != 0};
        e.face = ResolvedFace{f[4], static_cast<int>(index), f[6]};
        e.fileStamp = f[7];
        e.folderStamp = f[8];
        entries.push_back(std::move(e));
    }
    // A file cut at a line end looks whole except that "end" is missing.
    if (!ended || entries.size() > kMaxEntries) return;
    mEntries = std::move(entries);
}

// The whole file again: written to a temporary file beside it and renamed over
// it. Not flushed to the disk: a file lost or cut short by a crash is only
// a cache, found damaged and made again.
void ResolvedFaces::WriteLocked() {
    if (mPath.empty()) return;
    std::string text = std::string(kFaceCacheHeader) + "\n" + WatchedStampsLocked();
    for (const Entry& e : mEntries)
        text += "face\t" + e.request.family + "\t" + std::to_string(e.request.weight) + "\t" +
                (e.request.italic ? "1" : "0") + "\t" + e.face.file + "\t" + std::to_string(e.face.index) + "\t" +
                e.face.family + "\t" + e.fileStamp + "\t" + e.folderStamp + "\n";
    text += "end\n";
    // The temporary file is in the same folder because rename cannot cross file systems. For
    // /c/resolved-faces the pattern is /c/.~resolved-faces.XXXXXX, whose X's mkostemp replaces.
    const size_t slash = mPath.find_last_of('/');
    std::string temp = (slash == std::string::npos ? std::string() : mPath.substr(0, slash + 1)) + ".~" +
                       mPath.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // close stands first so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), mPath.c_str()) != 0) unlink(temp.c_str());
}

// Loads the file but does not check the stamps of the fonts themselves; Resolve does that at first
// use.
bool ResolvedFaces::Warm() {
    std::lock_guard<std::mutex> lock(mMutex);
    LoadLocked();
    return !mEntries.empty();
}

// The mutex stays held while `match` runs, so `match` must not call back into this object, and
// other threads wait for it.
bool ResolvedFaces::Resolve(const FaceRequest& request, ResolvedFace* face, const Matcher& match) {
    std::lock_guard<std::mutex> lock(mMutex);
    LoadLocked();
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        if (it->request.family != request.family || it->request.weight != request.weight ||
            it->request.italic != request.italic)
            continue;
        // The font's stamps are compared once per run; later requests skip the two stat calls.
        if (!it->checked) {
            it->checked = FileStamp(it->face.file) == it->fileStamp &&
                          FileStamp(FolderOfFace(it->face.file)) == it->folderStamp;
            if (!it->checked) {
                mEntries.erase(it);  // matched again below, and recorded anew
                // erase makes `it` invalid, so the loop must end here.
                break;
            }
        }
        *face = it->face;
        return true;
    }
    if (!match(request, face)) return false;
    Entry e;
    e.request = request;
    e.face = *face;
    e.fileStamp = FileStamp(face->file);
    e.folderStamp = FileStamp(FolderOfFace(face->file));
    e.checked = true;
    // These faces are answered but not recorded: the cache is full, a field would break the line
    // format, the path is not absolute, or the file has no stamp. The next such request goes to
    // `match` again.
    if (mEntries.size() >= kMaxEntries || !FaceCacheFieldFits(request.family) || !FaceCacheFieldFits(face->file) ||
        face->file[0] != '/' || face->family.find_first_of("\t\n\r") != std::string::npos || e.fileStamp == "-")
        return true;
    mEntries.push_back(std::move(e));
    WriteLocked();
    return true;
}

}  // namespace qvfont
