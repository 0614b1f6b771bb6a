// The icon chooser.
#include "framework/forms/iconchooser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "framework/forms/field.h"
#include "framework/forms/form.h"
#include "framework/forms/resfield.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/icons.h"
#include "framework/windows/commandhandler.h"

namespace {

constexpr TQOSType kIconType = FourCC('c', 'i', 'c', 'n');
constexpr int16_t kNeverListed = 12345;
constexpr size_t kIDChunk = 500;
// The pop-up: view id, list style (pop-up, owner-drawn, bordered, in columns),
// size and cells.
constexpr int kChooserViewID = 32001;
constexpr long kChooserStyle = 232;
constexpr int kChooserWidth = 240;
constexpr int kChooserHeight = 245;
constexpr int16_t kChooserCell = 40;
constexpr int kSelectedLook = 0x80;

// Handed to the enumeration as its user pointer, so that CollectOne can add to the caller's
// vector. Control is sampled once, before the walk, so one set of rules holds for every resource
// met.
struct tCollect {
    std::vector<int16_t>* ids;
    bool control;
    bool full;
};

int CollectOne(TQOSType, ConstStringPtr, int16_t id, void* user) {
    auto* c = static_cast<tCollect*>(user);
    if (c->full || !IconIDInList(id, c->control)) return 0;
    std::vector<int16_t>& ids = *c->ids;
    // The same id can turn up in more than one resource file of the chain. The ids are not sorted
    // until the walk is over, hence the linear search.
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return 0;
    // Growing before push_back keeps the allocation inside the try block: a full 500 becomes room
    // for at least 1000, and push_back then needs no memory of its own.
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
    // The bounds mix inclusive and exclusive tests. They come to 8 to 240, 2000 to 2011, 7000 to
    // 7999, 13000 to 13999, and 22000 upwards, so 2011 is listed and 2012 is not. A negative id
    // fails them all.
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

long CIconList::SetData(unsigned char* data, long length) {
    int32_t id = 0;
    if (data && length == 2) {
        int16_t v;
        std::memcpy(&v, data, 2);
        id = v;
    } else if (data && length == 4) {
        std::memcpy(&id, data, 4);
    }
    if (id < 0) id = -id;
    // The base list gets a 2-byte id whatever length came in: four bytes holding -128 arrive there
    // as a 16-bit 128.
    int16_t id16 = static_cast<int16_t>(id);
    return CListEditor::SetData(reinterpret_cast<unsigned char*>(&id16), 2);
}

void CIconList::DrawItem(int selected, RECT* cell, TQPoint, void* data, short length) {
    if (!cell) return;
    // Erasing comes before the checks on the data, so a cell without an id, or with id 0, still
    // loses what was drawn there before.
    TQEraseRect(cell);
    int32_t id = 0;
    if (data && length >= 2) std::memcpy(&id, data, length >= 4 ? 4 : 2);
    if (!data || length < 2 || static_cast<int16_t>(id) == 0) return;
    RECT icon{cell->left + 4, cell->top + 4, cell->right, cell->bottom};
    TQDrawIcon(&icon, static_cast<int16_t>(id), selected ? kSelectedLook : 0);
    if (selected) {
        // The second frame lies one pixel inside the first: for a cell from 0 to 40 they run from
        // 0 to 40 and from 1 to 39. Working on a copy leaves the caller's rectangle unchanged.
        RECT frame = *cell;
        TQFrameRect(&frame);
        frame.left += 1, frame.top += 1, frame.right -= 1, frame.bottom -= 1;
        TQFrameRect(&frame);
    }
}

void CIconList::InvertItem(int selected, RECT* cell, TQPoint rowCol, void* data, short length) {
    DrawItem(selected, cell, rowCol, data, length);
}

void CIconList::Populate() {
    // The pop-up's own resource file, when it has one, is the current file
    // while the icons are gathered.
    CResFile* previous = nullptr;
    if (mListResFile) {
        previous = GetCurrentResFile();
        TQSetCurrentResFile(mListResFile);
    }
    const std::vector<int16_t> ids = CollectChooserIconIDs();
    // Put back as soon as the ids are gathered, so that later resource lookups do not start in the
    // pop-up's file.
    if (mListResFile) TQSetCurrentResFile(previous);
    for (int16_t id : ids) AppendItem(static_cast<long>(id));
}

CEditor* OpenIconChooser(CIconField* field) {
    if (!field) return nullptr;
    CPane* pane = field->GetPane();
    auto* list = new CIconList(gGrunt);
    field->SelectFieldFont();
    const RECT& bounds = field->GetFullBounds();
    const int error = list->IListEditor(kChooserViewID, kChooserStyle, TQPoint{bounds.left, bounds.bottom},
                                        kChooserWidth, kChooserHeight + TQScrollBarHeight(), pane, pane, field,
                                        kChooserCell, kChooserCell);
    if (error != 0) {
        list->Dispose();
        return nullptr;
    }
    list->StartTracking();
    return list;
}
