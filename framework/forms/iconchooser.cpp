// The icon chooser.
#include "framework/forms/iconchooser.h"

#include <algorithm>
#include <new>

#include "foundation/reslookup.h"
#include "framework/forms/resfield.h"
#include "framework/windows/commandhandler.h"

namespace {

constexpr TQOSType kIconType = FourCC('c', 'i', 'c', 'n');
constexpr int16_t kNeverListed = 12345;
constexpr size_t kIDChunk = 500;

struct tCollect {
    std::vector<int16_t>* ids;
    bool control;
    bool full;
};

int CollectOne(TQOSType, ConstStringPtr, int16_t id, void* user) {
    auto* c = static_cast<tCollect*>(user);
    if (c->full || !IconIDInList(id, c->control)) return 0;
    std::vector<int16_t>& ids = *c->ids;
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return 0;
    if (ids.size() == ids.capacity()) {
        // The buffer grows by whole chunks; a failed growth keeps what was found.
        try {
            ids.reserve(ids.capacity() + kIDChunk);
        } catch (const std::bad_alloc&) {
            c->full = true;
            return 1;
        }
    }
    ids.push_back(id);
    return 0;
}

}  // namespace

bool IconIDInList(int16_t id, bool control) {
    if (id == kNeverListed) return false;
    if (control) return true;
    switch (id) {
        case 1: case 2: case 1054: case 1974: case 2024: case 3857: case 8786: case 9136:
        case 10515: case 12727: case 12889: case 17044: case 18479: case 20439:
            return true;
        default: break;
    }
    return (id >= 8 && id <= 240) || (id >= 2000 && id < 2012) || (id > 6999 && id < 8000) ||
           (id > 12999 && id < 14000) || id > 21999;
}

std::vector<int16_t> CollectChooserIconIDs() {
    std::vector<int16_t> ids;
    ids.reserve(kIDChunk);
    tCollect c{&ids, gEvent.control != 0, false};
    TQEnumResources(kIconType, CollectOne, &c);
    std::sort(ids.begin(), ids.end());
    return ids;
}

CEditor* OpenIconChooser(CIconField*) { return nullptr; }
