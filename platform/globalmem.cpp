// Global memory blocks: each handle points at a small header that owns the bytes.
#include "platform/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <set>

namespace {

struct Block {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    int locks = 0;
};

// Never destroyed: blocks still held at exit (the clipboard's, say) stay
// reachable, and a static destructor that frees a block finds the set intact.
std::set<Block*>& Live() {
    static auto* live = new std::set<Block*>;
    return *live;
}

Block* Find(HGLOBAL h) {
    auto* b = static_cast<Block*>(h);
    return (b && Live().count(b)) ? b : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    auto* b = new (std::nothrow) Block;
    if (!b) return nullptr;
    // One byte at least, so that a zero-sized block still has an address.
    b->bytes = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
    if (!b->bytes) {
        delete b;
        return nullptr;
    }
    if (flags & GMEM_ZEROINIT) std::memset(b->bytes, 0, bytes ? bytes : 1);
    b->size = bytes;
    Live().insert(b);
    return b;
}

HGLOBAL GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags) {
    Block* b = Find(block);
    if (!b || b->locks > 0) return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(b->bytes, bytes ? bytes : 1));
    if (!grown) return nullptr;
    if ((flags & GMEM_ZEROINIT) && bytes > b->size) std::memset(grown + b->size, 0, bytes - b->size);
    b->bytes = grown;
    b->size = bytes;
    return b;
}

LPVOID GlobalLock(HGLOBAL block) {
    Block* b = Find(block);
    if (!b) return nullptr;
    ++b->locks;
    return b->bytes;
}

BOOL GlobalUnlock(HGLOBAL block) {
    Block* b = Find(block);
    if (!b || b->locks == 0) return FALSE;
    --b->locks;
    return b->locks > 0;
}

size_t GlobalSize(HGLOBAL block) {
    Block* b = Find(block);
    return b ? b->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL block) {
    Block* b = Find(block);
    if (!b) return block;
    Live().erase(b);
    std::free(b->bytes);
    delete b;
    return nullptr;
}

int QvGlobalBlockCount() { return static_cast<int>(Live().size()); }
