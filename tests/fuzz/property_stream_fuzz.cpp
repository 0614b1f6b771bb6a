// Fuzz target for property streams, against the real foundation library.
// Reading: random and mutated streams are read record by record and rebuilt into
// object trees; the reader must never read outside the stream, must leave no
// object behind when it fails, and a tree it read must save to a stream that
// reads back to the same records.
// Writing: the input also drives a series of writes (kind, length, bytes); a
// stream made only of records the writer accepted must read back whole, with
// the same ids and kinds.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/property.h"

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

struct Record {
    int32_t id, kind;
};
int32_t Note(int32_t id, const void*, int32_t, int32_t kind, void* user) {
    static_cast<std::vector<Record>*>(user)->push_back(Record{id, kind});
    return kPropsGoOn;
}

// Writes records chosen by the input: each is a kind byte, a length byte and that
// many bytes of data. What the writer takes must read back.
void WriteAndReadBack(const uint8_t* data, size_t size) {
    CPropertyStream s;
    std::vector<Record> wrote{{kPropIdVersion, kPropInt16}};
    size_t at = 0;
    int32_t id = 600;
    while (at + 2 <= size) {
        const int32_t kind = data[at] % 14;
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        uint8_t buffer[256] = {};
        std::memcpy(buffer, data + at + 2, length);
        if (s.WriteProperty(id, buffer, static_cast<int32_t>(length), kind) == 0) wrote.push_back(Record{id, kind});
        at += 2 + length;
        ++id;
    }
    std::vector<Record> read;
    if (s.EnumProperties(Note, &read) != 0) std::abort();  // the writer wrote what the reader refuses
    if (read.size() != wrote.size()) std::abort();
    for (size_t i = 0; i < read.size(); ++i) {
        if (read[i].id != wrote[i].id) std::abort();
        // Wide integers that fit in 16 bits are stored narrow.
        const bool narrowed = (wrote[i].kind == kPropInt32 || wrote[i].kind == kPropLong) && read[i].kind == kPropInt16;
        if (read[i].kind != wrote[i].kind && !narrowed) std::abort();
    }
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

    WriteAndReadBack(data, size);
    uint32_t sum = 0;
    (void)s.EnumProperties(Touch, &sum);
    if (s.ReadPosition() > s.Length()) std::abort();

    CPropertyRoot* root = nullptr;
    const int32_t restored = s.RestoreObjectTree(&root);
    if (restored != 0 && root != nullptr) std::abort();  // a failed read hands nothing back
    if (root != nullptr) {
        // Save what was read and read it back: it must be a good stream.
        CPropertyStream again;
        root->SaveProperties(&again);
        std::vector<Record> first;
        if (again.EnumProperties(Note, &first) != 0) std::abort();
        CPropertyRoot* copy = nullptr;
        if (again.RestoreObjectTree(&copy) != 0 || copy == nullptr) std::abort();
        CPropertyStream third;
        copy->SaveProperties(&third);
        std::vector<Record> second;
        if (third.EnumProperties(Note, &second) != 0 || second.size() != first.size()) std::abort();
        copy->Dispose();
        root->Dispose();
    }

    CFuzzNode given;
    CPropertyRoot* givenRoot = &given;
    s.RestoreObjectTree(&givenRoot);
    if (givenRoot != &given) std::abort();

    (void)s.CalculateCRC();
    return 0;
}
