/*
 * Keeps a process-wide count of nested modal runs that never drops below zero.
 */
#include "platform/modaldepth.h"

namespace {
int gDepth = 0;
}  // namespace

void QvEnterModal() { ++gDepth; }

void QvLeaveModal() {
    if (gDepth > 0) --gDepth;
}

int QvModalDepth() { return gDepth; }
