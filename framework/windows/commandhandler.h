// The chain of command handlers. Menus, accelerators, keys, toolbar buttons and
// posted commands produce command numbers; DoTheCommand asks the menu bar whether
// the command is enabled and hands it to the focus handler gGrunt. Every handler
// answers what it knows and passes the rest to its boss; the application object
// ends the chain.
//
// A command number carries two flag bits: bit 31 inverts the Control flag the
// handlers see in gEvent, bit 30 the Shift flag; the low 24 bits name the command.
#pragma once

#include <cstdint>

#include "foundation/property.h"
#include "framework/windows/commands.h"
#include "framework/windows/fwtypes.h"

class CCommandHandler : public CPropertyRoot {
public:
    CCommandHandler() = default;
    // A handler that is the focus handler hands the focus to its boss (or to the
    // application object) so gGrunt never dangles.
    ~CCommandHandler() override;

    virtual void UpdateMenus();
    virtual long DoCommand(long cmd);
    virtual int DoCommandPreflight(long cmd);
    virtual void DoKeyDown(char ch, char key);
    virtual void LostFocus() {}
    virtual void GotFocus() {}
    virtual long Idle() { return 0; }
    virtual void DoStyle(int kindMask, TQTextStyle* style);
    virtual long Find(unsigned char* text, long length) { return -1; }
    virtual void Flush() {}
    virtual void UpdateStyleMenus(TQTextStyle style);
    virtual int BecomeFocus() { return 1; }

    void ICommandHandler(CCommandHandler* boss) { mBoss = boss; }
    CCommandHandler* GetBoss() const { return mBoss; }
    bool IAmFocus() const;
    long BossDoCommand(long cmd) { return mBoss ? mBoss->DoCommand(cmd) : 0; }
    // The handler's own DoCommand with the boss detached for the call.
    long DoCommandNoRecurse(long cmd);
    static int16_t GetFontSize();

    static TQTextStyle gStyleRecord;

protected:
    CCommandHandler* mBoss = nullptr;
};

// A handler watched across a modal loop (a tracked pop-up menu), in which its
// window may be closed: Get() turns null once the handler is destroyed.
class CHandlerWatch {
public:
    explicit CHandlerWatch(CCommandHandler* handler);
    ~CHandlerWatch();
    CHandlerWatch(const CHandlerWatch&) = delete;
    CHandlerWatch& operator=(const CHandlerWatch&) = delete;

    CCommandHandler* Get() const { return mHandler; }

private:
    friend class CCommandHandler;
    CCommandHandler* mHandler;
    CHandlerWatch* mNext;
    static CHandlerWatch* sFirst;
};

// Bits of a command number.
inline constexpr uint32_t kCmdControlBit = 0x80000000u;
inline constexpr uint32_t kCmdShiftBit = 0x40000000u;
inline constexpr long kCmdMask = 0x00FFFFFF;

// The focus handler: receives commands, keys, menu updates and the periodic idle.
extern CCommandHandler* gGrunt;
// The command being dispatched (low 24 bits).
extern long gCmd;
// 1 while the menu bar's enabled state is current.
extern int gMenusUpToDate;
extern tTQEvent gEvent;
// 1 while an MDI tile, cascade or icon arrangement runs.
extern int gMultiWindowOperation;

// Routes a command to the focus handler after the menu bar's veto.
long DoTheCommand(long cmd);
