// fuzz-links: qvframework
// Fuzz target for the template of a duplication list's group: any block, taken
// as the list's template, builds groups or none, never reads outside the data;
// groups built from it can be addressed, found by field id and removed.
#include <cstddef>
#include <cstdint>

#include "foundation/handles.h"
#include "framework/forms/duplist.h"
#include "tests/fuzz/support/classes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    RegisterFuzzClasses();
    auto* list = new CDuplicationList;
    const RECT bounds{0, 0, 200, 70};
    list->IBox(0xA00, 7, &bounds);
    const int16_t pitch = 20;
    list->SetProperty(CFixedList::kPropVOffset, &pitch, 2, kPropInt16);
    list->SetProperty(CDuplicationList::kPropTemplate, data, static_cast<int32_t>(size), kPropBlock);
    if (list->Duplicate(-1)) {
        list->Duplicate(3);
        list->Duplicate(0);
        list->FieldIDExists(1001);
        list->GetBoxPtr(1001, -1, 1);
        list->ScrollThisChildIntoView(2);
        list->DeleteGroup(1, nullptr, nullptr);
        list->DeleteGroup(-1, nullptr, nullptr);
    }
    list->Dispose();
    return 0;
}
