// The reference-counted base of every piece of a styled document other than its
// characters, the style run that ties a style and an optional body object to a
// stretch of text, and the doubly linked table that holds each kind of property.
#pragma once

#include <cstdint>

#include "document/doctypes.h"

class CStyle;
class CBodyObject;

class CEditProp {
public:
    CEditProp() = default;
    CEditProp(const CEditProp&) = delete;
    CEditProp& operator=(const CEditProp&) = delete;
    virtual ~CEditProp() = default;

    virtual int32_t ClassID() const { return kClassEditProp; }
    int32_t GetRefCount() const { return refCount; }
    // Adds the delta; the count never falls below 0. Returns the new count.
    int32_t ModifyRefCount(int32_t delta);

    int32_t index = -1;  // kept for the holders; the model neither reads nor changes it

    // The table the property is linked into, or null (set only by CPropTable).
    const void* ownerTable = nullptr;

private:
    int32_t refCount = 0;
};

// A table of properties of one kind, linked through their own next and previous
// fields; new members go to the head.
template <class T>
class CPropTable {
public:
    T* head = nullptr;
    int32_t count = 0;

    bool Contains(const T* p) const { return p && p->ownerTable == this; }
    void LinkHead(T* p) {
        p->prev = nullptr;
        p->next = head;
        if (head) head->prev = p;
        head = p;
        p->ownerTable = this;
        ++count;
    }
    void Unlink(T* p) {
        if (!Contains(p)) return;
        if (p->prev) p->prev->next = p->next; else head = p->next;
        if (p->next) p->next->prev = p->prev;
        p->next = p->prev = nullptr;
        p->ownerTable = nullptr;
        --count;
    }
    // Unlinks and deletes every member.
    void DeleteAll() {
        while (head) {
            T* p = head;
            Unlink(p);
            delete p;
        }
    }
};

class CStyleRun : public CEditProp {
public:
    CStyleRun* next = nullptr;
    CStyleRun* prev = nullptr;
    int32_t length = -1;
    CStyle* style = nullptr;
    CBodyObject* object = nullptr;

    CStyleRun() = default;
    // Copies length, style and object of the model, when one is given; no counts change.
    explicit CStyleRun(const CStyleRun* model);

    // The run's start: the sum of the lengths of all runs before it.
    int32_t GetOffset() const;
    // A zero or negative length stores 0.
    void SetLength(int32_t newLength);
    // Adds the delta; a result below 0 stores 0.
    void ModifyLength(int32_t delta);
};
