/*
 * Keeps reference counts and run lengths from going negative, and finds a run's start by walking
 * back through the list, so positions follow from lengths and order alone.
 */
#include "document/editprop.h"

int32_t CEditProp::ModifyRefCount(int32_t delta) {
    // Summing in 64 bits lets the clamp work: INT32_MAX plus 1 stays INT32_MAX.
    int64_t n = int64_t(refCount) + delta;
    if (n < 0) n = 0;
    if (n > INT32_MAX) n = INT32_MAX;
    refCount = int32_t(n);
    return refCount;
}

CStyleRun::CStyleRun(const CStyleRun* model) {
    if (model) {
        length = model->length;
        style = model->style;
        object = model->object;
    }
}

int32_t CStyleRun::GetOffset() const {
    int64_t offset = 0;
    for (const CStyleRun* r = prev; r; r = r->prev) offset += r->length;
    return int32_t(offset);
}

void CStyleRun::SetLength(int32_t newLength) { length = newLength > 0 ? newLength : 0; }

void CStyleRun::ModifyLength(int32_t delta) {
    int64_t n = int64_t(length) + delta;
    length = n > 0 ? int32_t(n) : 0;
}
