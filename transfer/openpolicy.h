// Whether a downloaded file may be handed to the desktop's viewer. Downloaded
// content is never run: only a few kinds that viewers show without running
// anything qualify, recognised by their content, and the name's suffix must
// name the same kind (the desktop picks its handler by both).
#pragma once

#include <string>

enum class tDownloadKind { kOther, kText, kPNG, kJPEG, kGIF, kPDF, kSound };

// The kind of the first bytes of a file (at most the first 4096 are looked at).
tDownloadKind SniffDownloadKind(const unsigned char* bytes, size_t length);
// The kind its name's suffix claims.
tDownloadKind SuffixDownloadKind(const std::string& name);
// True when the file at the native path is a regular file (not a link)
// without execute bits whose content and suffix name the same allowed kind.
bool MayOpenDownloadedFile(const std::string& nativePath);
