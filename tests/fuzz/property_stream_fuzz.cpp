// Fuzz target for the property-stream reader: random and mutated streams are
// read record by record and rebuilt into object trees. The reader must never
// read outside the stream, must answer an error exactly for the damaged streams
// (checked against an independent walk of the record layout below), and must
// leave no object behind when it fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/property.h"

// The fuzz binary is built from the property sources alone. The few services
// they take from the rest of the foundation library are stood in for here: no
// debugger or debug output, the object root's allocation, and text passed through
// unchanged (what the translator does before its registry exists).
void TQDebugStr(const char*, ...) {}
int TQprintf(const char*, ...) { return 0; }
CRoot::~CRoot() = default;
void CRoot::Dispose() { delete this; }
void* CRoot::operator new(size_t size) noexcept { return std::calloc(1, size); }
void CRoot::operator delete(void* block) noexcept { std::free(block); }
uint16_t GetSystemCharset() { return 1252; }
bool TQLoadResource(TQHandle) { return false; }  // no resource files here
uint16_t TQTranslate(const void* src, uint16_t srcLen, uint16_t, void* dst, uint16_t* dstLen, uint16_t, tEOLType) {
    const uint16_t n = srcLen < *dstLen ? srcLen : *dstLen;
    std::memmove(dst, src, n);
    *dstLen = n;
    return n;
}

namespace {

// A class that takes children, so that trees of any depth are built.
class CFuzzNode : public CPropertyRoot {
public:
    static constexpr int32_t kClassID = 200;
    ~CFuzzNode() override {
        for (CPropertyRoot* c : children) c->Dispose();
        if (block != 0) TQDispose(&block);
    }
    const tPropListItem* GetPropertyTablePtr() const override {
        static const tPropListItem table[] = {
            {"CFuzzNode", kPropCString, 0, 0, kClassID},
            {"small", kPropInt16, QV_PROPERTY_OFFSET(CFuzzNode, small), 0, 3},
            {"big", kPropInt32, QV_PROPERTY_OFFSET(CFuzzNode, big), 0, 4},
            {"block", kPropBlock, QV_PROPERTY_OFFSET(CFuzzNode, block), 0, 5},
            {"frame", kPropRect, QV_PROPERTY_OFFSET(CFuzzNode, frame), 0, 6},
            {"flag", kPropInt8, QV_PROPERTY_OFFSET(CFuzzNode, flag), 0, 7},
            {nullptr, 0, 0, 0, 0},
        };
        return table;
    }
    int32_t AppendSubObject(CPropertyRoot** child) override {
        if (children.size() >= 64) return kPropErrNoSubObjects;
        children.push_back(*child);
        return 0;
    }
    int16_t small = 0;
    int32_t big = 0;
    TQHandle block = 0;
    tagRECT frame{};
    int8_t flag = 0;
    std::vector<CPropertyRoot*> children;
};

CPropertyRoot* MakeNode() { return new CFuzzNode; }
const int gRegistered = CPropertyRoot::RegisterClass(CFuzzNode::kClassID, MakeNode);

uint32_t BE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Walks the records as the format describes them; false at the first damaged one.
bool WellFormed(const uint8_t* b, size_t n) {
    const bool older = n >= 2 && b[0] == 0x03 && b[1] == 0xFA;
    size_t pos = 0;
    while (pos < n) {
        size_t at = pos;
        uint64_t L = b[at++];
        if (L == 0) {
            if (n - at < 4) return false;
            L = BE32(b + at);
            at += 4;
        }
        if (L == 0 || L > n - at) return false;
        const size_t end = at + L;
        uint64_t id = b[at];
        size_t idSize = 1;
        if (id == 0) {
            if (end - at < 5) return false;
            id = BE32(b + at + 1);
            idSize = 5;
        }
        const size_t header = idSize + (older ? 0 : 1);
        if (L < header || id == 0 || id > 0x7FFFFFFF) return false;
        if (!older) {
            const uint8_t kind = b[at + idSize];
            const uint64_t size = L - header;
            const uint8_t* data = b + at + header;
            switch (kind) {
                case 1: if (size != 1) return false; break;
                case 2: case 5: if (size != 2) return false; break;
                case 3: case 6: case 11: if (size != 4) return false; break;
                case 12: if (size != 8) return false; break;
                case 7: if (size == 0 || data[0] > size - 1) return false; break;
                default: break;
            }
        }
        if (id == 255) return true;
        pos = end;
    }
    return true;
}

int32_t Touch(int32_t, const void* data, int32_t length, int32_t, void* user) {
    // Read every byte handed over, so that a bad pointer or length shows.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t* sum = static_cast<uint32_t*>(user);
    for (int32_t i = 0; i < length; ++i) *sum += p[i];
    return kPropsGoOn;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    TQHandle h = 0;
    if (TQPtrToHandle(data, &h, static_cast<uint32_t>(size)) != 0) return 0;

    CPropertyStream s;
    if (s.LoadFromHandle(h) != 0) {
        TQDispose(&h);
        return 0;
    }
    TQDispose(&h);

    uint32_t sum = 0;
    const int32_t result = s.EnumProperties(Touch, &sum);
    const bool wellFormed = WellFormed(data, size);
    if ((result == 0) != wellFormed) std::abort();  // a damaged stream read as good, or the reverse
    if (s.ReadPosition() > s.Length()) std::abort();

    CPropertyRoot* root = nullptr;
    const int32_t restored = s.RestoreObjectTree(&root);
    if (restored != 0 && root != nullptr) std::abort();  // a failed read hands nothing back
    if (root != nullptr) {
        // Save what was read and read it back: it must be a good stream.
        CPropertyStream again;
        root->SaveProperties(&again);
        uint32_t ignored = 0;
        if (again.EnumProperties(Touch, &ignored) != 0) std::abort();
        root->Dispose();
    }

    CFuzzNode given;
    CPropertyRoot* givenRoot = &given;
    s.RestoreObjectTree(&givenRoot);
    if (givenRoot != &given) std::abort();

    (void)s.CalculateCRC();
    return 0;
}
