// The views of a client object watch it through listeners. The object's
// listener list keeps them in the order they were added and tells each, in
// that order, of new, changed and deleted rows, incoming object and field
// data, commands, flush requests, the show/hide-deleted switch and the closing
// of the object. Every broadcast walks with a cursor that a leaving listener
// moves on, so a listener may leave (or make another leave) during any
// broadcast and is never called after it left. The last listener leaving
// tells the list's owner.
#pragma once

#include <cstdint>

#include "link/records.h"

class CQVObject;
class CListenerList;
struct tMLItem;

// Bits of the changed-flags word of ItemHasChanged.
inline constexpr uint32_t kItemChanged = 0x1;        // always set
inline constexpr uint32_t kItemChangedByUser = 0x2;  // the user's own action

class CQVPObjListener {
public:
    CQVPObjListener() = default;
    CQVPObjListener(const CQVPObjListener&) = delete;
    CQVPObjListener& operator=(const CQVPObjListener&) = delete;

    virtual void NewItems(const int32_t* rows, int32_t count);
    virtual void ItemHasChanged(int32_t row, uint32_t changedFlags, const tMLItem* previous);
    virtual void ItemHasBeenDeleted(int32_t row);
    virtual void AllItemsIn();
    virtual void ObjDataEar(tReplyData* reply);
    virtual void FieldDataEar(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last);
    // Non-zero when the listener took the command.
    virtual int DoCommandEar(int command, intptr_t parameter);
    virtual void FlushToServerEar(int reason);
    virtual void ShowHideDeleted(bool show);
    // The object's connection has lost its server: nothing more reaches it.
    virtual void ConnectionLostEar();
    // The object closes: by default the listener forgets it.
    virtual void QVObjectCloseEar();
    virtual ~CQVPObjListener();

    // Leaves its list when it is in one.
    void RemoveMeFromList();
    CQVObject* GetObject() const { return fObject; }
    CListenerList* GetList() const { return fList; }

protected:
    CQVObject* fObject = nullptr;

private:
    friend class CListenerList;
    CListenerList* fList = nullptr;
    CQVPObjListener* fNext = nullptr;
    CQVPObjListener* fPrev = nullptr;
};

class CListenerList {
public:
    CListenerList() = default;
    CListenerList(const CListenerList&) = delete;
    CListenerList& operator=(const CListenerList&) = delete;
    // Listeners still linked forget the list; they are told nothing else.
    virtual ~CListenerList();

    // Called once the last listener has left.
    virtual void LastListenerRemoved();

    // Appends the listener, which learns its list and object: 1, or 0 when it
    // is already in a list.
    int AddListener(CQVPObjListener* listener, CQVObject* object);
    // 1 removed, 0 not a member of this list.
    int RemoveListener(CQVPObjListener* listener);
    bool HasListeners() const { return fFirst != nullptr; }
    int32_t CountListeners() const;

    void BroadcastNewItems(const int32_t* rows, int32_t count);
    void BroadcastItemHasChanged(int32_t row, uint32_t flags, const tMLItem* previous);
    void BroadcastItemHasBeenDeleted(int32_t row);
    void BroadcastAllItemsIn();
    void BroadcastObjData(tReplyData* reply);
    void BroadcastFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last);
    void BroadcastFlushToServer(int reason);
    void BroadcastShowHideDeleted(bool show);
    void BroadcastConnectionLost();
    // Stops at the first listener that takes the command: 1, else 0.
    int BroadcastDoCommand(int command, intptr_t parameter);
    void BroadcastQVObjectClose();

private:
    // Calls `call` on every listener, first to last, with a cursor that
    // RemoveListener moves past a listener that leaves. Broadcasts may nest:
    // each walk keeps its own cursor.
    template <typename F>
    bool Walk(F call);

    struct Cursor {
        CQVPObjListener* next;
        Cursor* outer;
    };
    CQVPObjListener* fFirst = nullptr;
    CQVPObjListener* fLast = nullptr;
    Cursor* fCursors = nullptr;  // the innermost walk under way
};
