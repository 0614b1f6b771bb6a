// Octree colour quantisation of 32-bit pictures to at most 256 colours, and the
// count of distinct colours. The tree is eight levels deep (one per colour bit);
// whenever it holds more than 256 leaves, the most recently made node of the
// deepest level that still has reducible nodes absorbs its children.
#include <cstring>
#include <new>

#include "framework/graphics/dibitmap.h"

namespace {

// One node of the colour tree. Interior nodes only lead to their children and sit on their level's
// list; a leaf gathers the count and channel sums of its pixels, from which its average colour
// comes. A reduced interior node becomes a leaf and takes over its children's sums.
struct _NODE {
    // 64-bit sums: a leaf may gather every pixel of the largest picture.
    uint64_t pixelCount;
    uint64_t redSum;
    uint64_t greenSum;
    uint64_t blueSum;
    _NODE* child[8];
    _NODE* next;  // the next node on its level's list of reducible nodes
    // Palette position, valid only in leaves and only once GetPaletteColors has run.
    uint32_t index;
    bool leaf;
};

constexpr int kColourBits = 8;
constexpr unsigned kMaxLeaves = 256;

struct Octree {
    _NODE* root = nullptr;
    // Heads of the per-level lists of interior nodes. Leaves at level 8 are never listed, so the
    // last slot stays null.
    _NODE* reducible[kColourBits + 1] = {};
    unsigned leaves = 0;
    bool failed = false;
};

// The braces zero all sums and child pointers. A new interior node goes to the head of its list,
// so ReduceTree meets the newest one first. When memory runs out, the failed flag tells the pixel
// loops to stop.
_NODE* CreateNode(Octree& tree, int level) {
    auto* node = new (std::nothrow) _NODE{};
    if (!node) {
        tree.failed = true;
        return nullptr;
    }
    node->leaf = level == kColourBits;
    if (node->leaf) {
        ++tree.leaves;
    } else {
        node->next = tree.reducible[level];
        tree.reducible[level] = node;
    }
    return node;
}

// Takes one bit of each channel, highest bit first, as a number from 0 to 7: red counts 4, green
// 2, blue 1. For 200, 100, 50 level 0 gives 4, level 1 gives 6 and level 2 gives 3. The level must
// be 0 to 7, which holds because nodes at level 8 are leaves.
inline int ChildIndex(uint8_t r, uint8_t g, uint8_t b, int level) {
    const int shift = 7 - level;
    return (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
}

// Walks down from the slot, making missing nodes on the way, until it meets a leaf. That may be a
// reduced node above level 8, so a merged branch never grows again. One call adds at most one
// leaf.
void AddColor(Octree& tree, _NODE** slot, uint8_t r, uint8_t g, uint8_t b, int level) {
    for (;;) {
        if (!*slot) {
            *slot = CreateNode(tree, level);
            if (!*slot) return;
        }
        _NODE* node = *slot;
        if (node->leaf) {
            ++node->pixelCount;
            node->redSum += r;
            node->greenSum += g;
            node->blueSum += b;
            return;
        }
        slot = &node->child[ChildIndex(r, g, b, level)];
        ++level;
    }
}

// Does not take nodes off the reducible lists, so it suits leaves, which are not listed, or the
// whole tree at the end.
void DeleteTree(_NODE* node) {
    if (!node) return;
    for (_NODE* c : node->child) DeleteTree(c);
    delete node;
}

// False when no node is left to reduce.
bool ReduceTree(Octree& tree) {
    int level = kColourBits - 1;
    while (level > 0 && !tree.reducible[level]) --level;
    _NODE* node = tree.reducible[level];
    if (!node) return false;
    tree.reducible[level] = node->next;
    unsigned children = 0;
    // The children are all leaves here: an interior child would be on the list of a deeper level,
    // and those lists are empty.
    for (_NODE*& c : node->child) {
        if (!c) continue;
        node->pixelCount += c->pixelCount;
        node->redSum += c->redSum;
        node->greenSum += c->greenSum;
        node->blueSum += c->blueSum;
        DeleteTree(c);
        c = nullptr;
        ++children;
    }
    node->leaf = true;
    // The children vanish and the node itself becomes a leaf: with three children 257 leaves
    // become 255. A single child leaves the count unchanged, so callers repeat the reduction until
    // the count fits.
    tree.leaves -= children - 1;
    return true;
}

// Numbers the leaves depth first and stores each one's average, rounded down: red values 10 and 11
// give 10. The table must have room for every leaf, which the limit of 256 ensures.
void GetPaletteColors(_NODE* node, _RGBColorTable* table, unsigned& count) {
    if (!node) return;
    if (node->leaf) {
        const uint64_t n = node->pixelCount ? node->pixelCount : 1;
        table[count] = {static_cast<uint8_t>(node->redSum / n), static_cast<uint8_t>(node->greenSum / n),
                        static_cast<uint8_t>(node->blueSum / n)};
        node->index = count++;
        return;
    }
    for (_NODE* c : node->child) GetPaletteColors(c, table, count);
}

uint8_t OctreeRGBtoIndex(const _NODE* node, uint8_t r, uint8_t g, uint8_t b) {
    for (int level = 0; node && !node->leaf; ++level) node = node->child[ChildIndex(r, g, b, level)];
    return node ? static_cast<uint8_t>(node->index) : 0;
}

}  // namespace

int CDIBitmap::QuantizeTo8BitPalettized() {
    if (mFormat != kTQPixel32Bit || !mPixels) return 0;
    Octree tree;
    for (int32_t y = 0; y < mHeight && !tree.failed; ++y) {
        const uint8_t* p = GetRowPtr(y);
        for (int32_t x = 0; x < mWidth; ++x, p += 4) {
            // Pixels lie in memory as blue, green, red and a fourth byte that is ignored.
            AddColor(tree, &tree.root, p[2], p[1], p[0], 0);
            if (tree.failed) break;
            while (tree.leaves > kMaxLeaves && ReduceTree(tree)) {
            }
        }
    }
    // The result is built in a separate bitmap, so a failure up to here leaves this picture as it
    // was.
    CDIBitmap out;
    if (tree.failed || !out.AllocatePixels(mWidth, mHeight, kTQPixel8Bit)) {
        DeleteTree(tree.root);
        return 0;
    }
    _RGBColorTable table[256];
    unsigned count = 0;
    GetPaletteColors(tree.root, table, count);
    for (int32_t y = 0; y < mHeight; ++y) {
        const uint8_t* s = GetRowPtr(y);
        uint8_t* d = out.GetRowPtr(y);
        // The same pixels built the tree, so each walk ends at a leaf, and the index fits a byte.
        for (int32_t x = 0; x < mWidth; ++x, s += 4) d[x] = OctreeRGBtoIndex(tree.root, s[2], s[1], s[0]);
        std::memset(d + mWidth, 0, static_cast<size_t>(out.GetRowBytes() - mWidth));
    }
    DeleteTree(tree.root);
    out.mBitsPerPixel = 8;
    ExchangeDataMemory(out);
    std::memcpy(mColourTable, table, sizeof(_RGBColorTable) * count);
    mColourCount = static_cast<int32_t>(count);
    // The new table is in no grey order. ScaleImage averages the bytes of grey pictures, which
    // would be meaningless for these indices.
    mGrey = 0;
    ResetNextPixel();
    return 1;
}

// Nothing is reduced here, so each leaf at level 8 is one distinct colour. Counting stops at the
// limit: a picture of 5000 colours with a limit of 257 gives 257. A picture that is not 32-bit, or
// has no pixels, gives 1.
unsigned CDIBitmap::GetRGBColorCount(unsigned limit) const {
    if (mFormat != kTQPixel32Bit || !mPixels) return 1;
    Octree tree;
    for (int32_t y = 0; y < mHeight && tree.leaves < limit && !tree.failed; ++y) {
        const uint8_t* p = GetRowPtr(y);
        for (int32_t x = 0; x < mWidth && tree.leaves < limit && !tree.failed; ++x, p += 4)
            AddColor(tree, &tree.root, p[2], p[1], p[0], 0);
    }
    DeleteTree(tree.root);
    // The counter lives in the Octree and not in its nodes, so it outlasts their deletion.
    return tree.leaves;
}
