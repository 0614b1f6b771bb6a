// The preferences form: the form of the preferences dialog over a
// connection's preferences object on the server (or over the local
// preferences alone). It shows the tabs the user's privileges allow, puts the
// "Download" folder into an empty download field, tells the server of a Reset
// to Default when the form closes with its changes, and tells the preferences
// object whether it closed as cancelled.
#pragma once

#include <cstdint>

#include "objects/envelope.h"

class CConnPrefsServObj;
class CQVServObject;

class CQVCPropEditForm : public CEnvelope {
public:
    // `object` null: the local preferences only.
    explicit CQVCPropEditForm(CConnPrefsServObj* object);
    // The preferences object hears how the form closed.
    ~CQVCPropEditForm() override;

    // Administrator mode: only the administrator's tabs, nothing of the
    // user's own.
    void SetAdminMode(bool on) { fAdminMode = on; }
    bool IsAdminMode() const { return fAdminMode; }
    bool ResetRequested() const { return fResetRequested; }
    bool ClosesAsCancelled() const { return fCloseAsCancelled; }

    void FormCreated() override;
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    int Validate(CBox* box) override;

private:
    CConnPrefsServObj* LiveObject() const;

    CConnPrefsServObj* fObject;
    // The same object as its connection registers it, taken while it lived:
    // the check for it never converts a pointer to an object that went.
    const CQVServObject* fServObject;
    bool fResetRequested = false;
    bool fAdminMode = false;
    bool fCloseAsCancelled = true;
};

// The preferences form registered for the client's preference dialogs.
bool RegisterPrefsForm();
