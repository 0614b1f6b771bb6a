// Replacing a file as a whole, so that a crash, a kill or a full disk leaves
// either the old file or the new one, never a mixture.
//
// The new contents go to a temporary file in the same folder, named
// "._~<name>.XXXXXX" with a unique suffix (two saves of one file never share
// one); the writer holds an advisory lock on it while it works. Commit flushes
// the file to the disk, renames it over the old one and flushes the folder. The
// old file's permission bits are kept. A symbolic link is never followed: the
// link itself is replaced by the new file, and the file it named is left as it is.
//
// A temporary file left by a writer that was killed is no longer locked; it is
// removed the next time that file is saved (QvAtomicFile::Begin) or opened by a
// reader that calls QvRemoveStaleTemporaries.
#pragma once
#include <string>

class QvAtomicFile {
public:
    QvAtomicFile() = default;
    QvAtomicFile(const QvAtomicFile&) = delete;
    QvAtomicFile& operator=(const QvAtomicFile&) = delete;
    ~QvAtomicFile();  // abandons a replacement that was not committed

    // Starts replacing `nativePath`. A new file gets `newMode`. 0, or an errno value.
    int Begin(const std::string& nativePath, unsigned newMode = 0600);
    int Fd() const { return mFd; }
    // The file that Commit replaces.
    const std::string& Target() const { return mTarget; }
    const std::string& TempPath() const { return mTemp; }
    // Flushes, renames over the target and flushes the folder. 0, or an errno
    // value; on failure the temporary file is gone and the target untouched.
    int Commit();
    // Drops the temporary file.
    void Abandon();

private:
    int mFd = -1;
    std::string mTarget;
    std::string mFolder;
    std::string mTemp;
};

// Writes `contents` as the new `nativePath` through QvAtomicFile. errno is set on failure.
bool QvWriteFileAtomic(const std::string& nativePath, const std::string& contents, unsigned newMode = 0600);

// Removes the temporary files of killed saves of `nativePath` (its own pattern only,
// and only those no writer holds). Returns how many were removed.
int QvRemoveStaleTemporaries(const std::string& nativePath);

// True for a leaf name of the temporary-file pattern (listings leave them out).
bool QvIsAtomicTempName(const char* leaf);

// The permissions of a new file of the user: 0666 less the process's umask.
unsigned QvNewFileMode();
