// Movable global memory blocks in the shape of the Windows Global* calls, as the
// clipboard and the program's copy code use them. A handle names a block whose
// bytes stay put while it is locked; GlobalReAlloc may move an unlocked block.
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

using HGLOBAL = HANDLE;

enum : UINT {
    GMEM_FIXED = 0x0000,
    GMEM_MOVEABLE = 0x0002,
    GMEM_ZEROINIT = 0x0040,
    GHND = GMEM_MOVEABLE | GMEM_ZEROINIT,
    GPTR = GMEM_FIXED | GMEM_ZEROINIT,
};

// A block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null when out of memory.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// Resizes the block, keeping the bytes that fit; null (the block unchanged) when
// the block is unknown or locked, or memory runs out.
HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags);
// The block's bytes; counts the locks. Null for an unknown block.
LPVOID GlobalLock(HGLOBAL block);
// Drops one lock; true while locks remain.
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
// Frees the block; returns null on success, the handle when it is unknown.
HGLOBAL GlobalFree(HGLOBAL block);

// Tests: the number of live blocks.
int QvGlobalBlockCount();
