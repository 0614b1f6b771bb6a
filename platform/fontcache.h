// The faces the program resolved through fontconfig, kept in a small file of
// the user's cache folder so that a later start opens them with FreeType
// straight away, without loading fontconfig's configuration (its many files
// and font caches) first.
//
// An entry answers a request (family, weight, italic) with the file, face index
// and family fontconfig gave for it. It is trusted only while nothing it
// depends on has changed:
//  - the font file and its folder (device, inode, size, modification and
//    change times), checked the first time the entry is used;
//  - the configuration the program uses (a string naming it) and the files and
//    folders where fonts and their configuration live (the same stamps): a
//    change there makes every entry stale.
// Anything not in the file, or stale, is resolved by the matcher (fontconfig)
// and recorded, and the file is written again as a whole through a temporary
// file renamed over it, so that a reader sees the old file or the new one,
// never a mixture. A file that cannot be read as a whole is ignored and
// replaced at the next recording.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qvfont {

struct FaceRequest {
    std::string family;
    int weight = 400;
    bool italic = false;
};

struct ResolvedFace {
    std::string file;
    int index = 0;
    std::string family;  // the family the face belongs to
};

class ResolvedFaces {
public:
    // Resolves a request the cache does not answer; false when there is no face.
    using Matcher = std::function<bool(const FaceRequest&, ResolvedFace*)>;

    // `path` is the cache file ("" keeps nothing); `config` tells the font
    // configurations apart; `watched` are the files and folders whose change
    // makes every entry stale.
    ResolvedFaces(std::string path, std::string config, std::vector<std::string> watched);

    // The face for `request`: from the cache when its entry is still good, else
    // from `match`, which is then recorded and the file written. False when
    // `match` finds none.
    bool Resolve(const FaceRequest& request, ResolvedFace* face, const Matcher& match);

    // True when the cache file holds entries for the present configuration
    // (the faces used last are likely answered without the matcher).
    bool Warm();

    // How many entries may be kept: requests beyond them are matched each time.
    static constexpr size_t kMaxEntries = 64;

private:
    struct Entry {
        FaceRequest request;
        ResolvedFace face;
        std::string fileStamp, folderStamp;
        bool checked = false;
    };
    void LoadLocked();
    std::string WatchedStampsLocked() const;
    void WriteLocked();

    std::mutex mMutex;
    const std::string mPath, mConfig;
    const std::vector<std::string> mWatched;
    bool mLoaded = false;
    std::vector<Entry> mEntries;
};

// The stamp of a file or folder: device, inode, size, modification and change
// times; "-" when there is none.
std::string FileStamp(const std::string& path);

}  // namespace qvfont
