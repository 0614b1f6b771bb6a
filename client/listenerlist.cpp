/*
 * Links listeners into a doubly linked list and passes each event along it. The Broadcast methods
 * all go through Walk, which keeps its position in a cursor on the stack and chains it to
 * fCursors. RemoveListener corrects the chained cursors, so the list can change while a walk is
 * under way. A listener belongs to one list at a time, and the list does not own it.
 */
#include "client/listenerlist.h"

void CQVPObjListener::NewItems(const int32_t*, int32_t) {}
void CQVPObjListener::ItemHasChanged(int32_t, uint32_t, const tMLItem*) {}
void CQVPObjListener::ItemHasBeenDeleted(int32_t) {}
void CQVPObjListener::AllItemsIn() {}
void CQVPObjListener::ObjDataEar(tReplyData*) {}
void CQVPObjListener::FieldDataEar(int, int32_t, const uint8_t*, int32_t, int) {}
int CQVPObjListener::DoCommandEar(int, intptr_t) { return 0; }
void CQVPObjListener::FlushToServerEar(int) {}
void CQVPObjListener::ShowHideDeleted(bool) {}
void CQVPObjListener::ConnectionLostEar() {}
// Only the object pointer is dropped; the listener stays linked in its list.
void CQVPObjListener::QVObjectCloseEar() { fObject = nullptr; }

// Unlinks first, so the list keeps no pointer to a destroyed listener.
CQVPObjListener::~CQVPObjListener() { RemoveMeFromList(); }

void CQVPObjListener::RemoveMeFromList() {
    if (fList) fList->RemoveListener(this);
    fList = nullptr;
}

CListenerList::~CListenerList() {
    for (CQVPObjListener* l = fFirst; l;) {
        // The next pointer is read before the links are cleared, or the loop would lose the rest
        // of the list.
        CQVPObjListener* next = l->fNext;
        l->fList = nullptr;
        l->fNext = l->fPrev = nullptr;
        l = next;
    }
    fFirst = fLast = nullptr;
    for (Cursor* c = fCursors; c; c = c->outer) c->next = nullptr;
}

void CListenerList::LastListenerRemoved() {}

int CListenerList::AddListener(CQVPObjListener* listener, CQVObject* object) {
    // The fList test is needed besides the links, because the only listener of a list has neither
    // neighbour.
    if (!listener || listener->fNext || listener->fPrev || listener->fList) return 0;
    listener->fPrev = fLast;
    if (fLast)
        fLast->fNext = listener;
    else
        fFirst = listener;
    fLast = listener;
    listener->fList = this;
    listener->fObject = object;
    return 1;
}

int CListenerList::RemoveListener(CQVPObjListener* listener) {
    if (!listener || listener->fList != this) return 0;
    // Must run before the links are cleared. With A, B and C in the list and A being called, the
    // cursor points to B; if B leaves now, it moves to C. Nested walks are corrected through
    // outer.
    for (Cursor* c = fCursors; c; c = c->outer)
        if (c->next == listener) c->next = listener->fNext;
    if (listener->fPrev)
        listener->fPrev->fNext = listener->fNext;
    else
        fFirst = listener->fNext;
    if (listener->fNext)
        listener->fNext->fPrev = listener->fPrev;
    else
        fLast = listener->fPrev;
    listener->fNext = listener->fPrev = nullptr;
    listener->fList = nullptr;
    // Called after the unlinking, so an override finds the list already empty. fObject of the
    // listener is left as it was.
    if (!fFirst) LastListenerRemoved();
    return 1;
}

int32_t CListenerList::CountListeners() const {
    int32_t n = 0;
    for (CQVPObjListener* l = fFirst; l; l = l->fNext) ++n;
    return n;
}

template <typename F>
bool CListenerList::Walk(F call) {
    Cursor cursor{fFirst, fCursors};
    fCursors = &cursor;
    bool stopped = false;
    while (CQVPObjListener* l = cursor.next) {
        // Advanced before the call, so the listener may unlink itself. A listener added during the
        // call is still reached in this walk when another one was waiting, but not when the last
        // one is being called, as next is then already null.
        cursor.next = l->fNext;
        if (call(l)) {
            stopped = true;
            break;
        }
    }
    // An early stop comes through here too, so the outer walk's cursor is the innermost again.
    fCursors = cursor.outer;
    return stopped;
}

void CListenerList::BroadcastNewItems(const int32_t* rows, int32_t count) {
    // The comma expression drops the void result and yields false, so the walk goes on to the end;
    // the other event broadcasts do the same.
    Walk([&](CQVPObjListener* l) { return l->NewItems(rows, count), false; });
}
void CListenerList::BroadcastItemHasChanged(int32_t row, uint32_t flags, const tMLItem* previous) {
    Walk([&](CQVPObjListener* l) { return l->ItemHasChanged(row, flags, previous), false; });
}
void CListenerList::BroadcastItemHasBeenDeleted(int32_t row) {
    Walk([&](CQVPObjListener* l) { return l->ItemHasBeenDeleted(row), false; });
}
void CListenerList::BroadcastAllItemsIn() {
    Walk([&](CQVPObjListener* l) { return l->AllItemsIn(), false; });
}
void CListenerList::BroadcastObjData(tReplyData* reply) {
    // The listeners get the same reply pointer in turn, so a change one makes to the record is
    // seen by those after it.
    Walk([&](CQVPObjListener* l) { return l->ObjDataEar(reply), false; });
}
void CListenerList::BroadcastFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) {
    Walk([&](CQVPObjListener* l) { return l->FieldDataEar(fieldID, index, value, length, last), false; });
}
void CListenerList::BroadcastFlushToServer(int reason) {
    Walk([&](CQVPObjListener* l) { return l->FlushToServerEar(reason), false; });
}
void CListenerList::BroadcastShowHideDeleted(bool show) {
    Walk([&](CQVPObjListener* l) { return l->ShowHideDeleted(show), false; });
}
void CListenerList::BroadcastConnectionLost() {
    Walk([&](CQVPObjListener* l) { return l->ConnectionLostEar(), false; });
}
int CListenerList::BroadcastDoCommand(int command, intptr_t parameter) {
    // Here the listener's answer decides: the first non-zero one ends the walk, and listeners
    // added later do not see the command.
    return Walk([&](CQVPObjListener* l) { return l->DoCommandEar(command, parameter) != 0; }) ? 1 : 0;
}
void CListenerList::BroadcastQVObjectClose() {
    Walk([&](CQVPObjListener* l) { return l->QVObjectCloseEar(), false; });
}
