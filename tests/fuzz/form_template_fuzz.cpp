// fuzz-links: qvframework
// Fuzz target for form templates: any block, taken as a property stream, a
// record-file template or anything else, loads into a pane box or gives an
// error, never reads outside the data; the window header reader likewise. A
// tree that loaded saves to a template that loads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundation/handles.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/group.h"
#include "tests/fuzz/support/classes.h"

namespace {
TQHandle Handle(const void* data, size_t size) {
    TQHandle h = TQNewHandle(0);
    if (h != 0 && TQPtrToXHandle(data, h, static_cast<uint32_t>(size)) != 0) TQDispose(&h);
    return h;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    RegisterFuzzClasses();
    TQHandle h = Handle(data, size);
    if (h == 0) return 0;

    tFormInfo info;
    GetFormInfoFromHandle(h, &info);

    CPaneBox* pane = new CPaneBox;
    pane->IPaneBox(nullptr, 1);
    tFormTemplateLoad load;
    const int32_t result = LoadFormTemplate(h, pane, &load);
    TQDispose(&h);
    if (result == 0 && GetFormType(data, static_cast<uint32_t>(size)) == kFormTypePropStream) {
        // What loaded saves and loads again.
        CPropertyStream stream;
        pane->SaveProperties(&stream);
        stream.WriteEnd();
        TQHandle saved = TQNewHandle(0);
        stream.WriteToHandle(saved);
        CPaneBox* again = new CPaneBox;
        again->IPaneBox(nullptr, 1);
        if (LoadFormTemplate(saved, again, nullptr) != 0) std::abort();
        again->Dispose();
        TQDispose(&saved);
    }
    pane->Dispose();
    return 0;
}
