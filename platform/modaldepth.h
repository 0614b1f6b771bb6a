// How many modal runs (message boxes, modal dialogs) are under way. Work handed
// to the program from outside (the DDE service's URLs and documents) is queued
// while one is, and carried out once none is left, so that it never starts in
// the middle of a question the user has not answered yet.
#pragma once

void QvEnterModal();
void QvLeaveModal();
int QvModalDepth();

// Enters a modal run for its lifetime.
class QvModalScope {
public:
    QvModalScope() { QvEnterModal(); }
    ~QvModalScope() { QvLeaveModal(); }
    QvModalScope(const QvModalScope&) = delete;
    QvModalScope& operator=(const QvModalScope&) = delete;
};
