// A client object that is its own view director: the object and the window
// that shows it are one. Its window's commands, menus and activation go to the
// object's shared handling, and closing the window asks first about unsaved
// changes and about breaking the connection when it is the last window.
#pragma once

#include <cstdint>

#include "client/clientobject.h"
#include "client/viewdirector.h"

// Object flag: the object asks before its changes are dropped.
inline constexpr uint32_t kObjFlagAsksToSave = 0x20000;

class CQVDirectedObject : public CQVObject, public CViewDirector {
public:
    explicit CQVDirectedObject(CQVConnObject* conn);
    // The director part goes first (its window with it), then the object.
    ~CQVDirectedObject() override;

    // The directed window comes forward.
    void Select() override;

    // ---- The director part ----
    long DoCommand(long command) override { return DoDoCommand(command); }
    void UpdateMenus() override { DoUpdateMenus(); }
    void Activate() override { DoActivate(); }
    // With unsaved changes the user is asked to save (close option 0), drop
    // them (1) or keep the window; the last window of a connection closes
    // only when the connection may be broken, and on a line that asks for
    // confirmation the connection is disconnected (command 370) instead.
    int CanClose() override;
    // The whole object goes at the connection's next idle pass.
    void DoSafeDelete() override;};

// Asks whether to save the changes of `object`, whose window is `wind` (its
// title names it in the box): Save sets close option 0, Don't Save option 1;
// false when the user keeps the window (Cancel, or the box closed unanswered).
bool AskToSaveChanges(CQVServObject* object, CQVEnclosingWind* wind);
