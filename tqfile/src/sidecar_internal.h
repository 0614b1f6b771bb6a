// Internal sidecar helpers shared by the disk-file modules.
#pragma once

#include <cstdint>

#include "tqfile/dirsearch.h"

tFileErrors QvParseSidecarFd(int fd, QvSidecarInfo& info);
bool QvWriteFreshSidecar(int fd, TQOSType type, TQOSType creator, const uint8_t* fork, uint32_t forkLen);
bool QvSetSidecarForkLength(int fd, uint32_t length);
// Rewrites a sidecar so that the resource fork is the last entry (it can then grow
// in place); fills info with the result.
tFileErrors QvCanonicalizeSidecarFd(int fd, QvSidecarInfo& info);
