/*
 * Passes commands, keys, menu updates and styles along a chain of handlers, from the focus in
 * gGrunt through each handler's mBoss. DoTheCommand is the entry: it records time and modifier
 * keys in gEvent, checks that the command is enabled, and gives it to the focus. DoCommand turns
 * style commands into a style and a mask for DoStyle, and sends what it does not know to the boss.
 * UpdateStyleMenus keeps the current style in gStyleRecord, from which the next style command
 * starts. Watches let a caller learn that a handler has been destroyed.
 */
#include "framework/windows/commandhandler.h"

#include <cstdio>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/globals.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/print.h"
#include "framework/windows/app.h"
#include "framework/windows/contextmenu.h"
#include "platform/winuser.h"

CCommandHandler* gGrunt = nullptr;
long gCmd = 0;
// Nonzero while the menus match the focus chain. DoTheCommand clears it after a command has run,
// as the command may have changed what is enabled.
int gMenusUpToDate = 0;
tTQEvent gEvent = {};
int gMultiWindowOperation = 0;
TQTextStyle CCommandHandler::gStyleRecord = {0, 0, 12, {0, 0, 0, 0}};

int GetOtherSize(int current);


CCommandHandler::~CCommandHandler() {
    // A dying focus passes the focus to its boss, or to the application when it has none. If the
    // application itself is dying, this can give the same object again, which the next line turns
    // into null.
    if (gGrunt == this) gGrunt = mBoss ? mBoss : static_cast<CCommandHandler*>(gApp);
    if (gGrunt == this) gGrunt = nullptr;
    // Watches on this handler are set to null, so their holders can see that it is gone.
    for (CHandlerWatch* w = CHandlerWatch::sFirst; w; w = w->mNext)
        if (w->mHandler == this) w->mHandler = nullptr;
}

CHandlerWatch* CHandlerWatch::sFirst = nullptr;

// Watches form a linked list through themselves, with the newest first; no memory is allocated.
CHandlerWatch::CHandlerWatch(CCommandHandler* handler) : mHandler(handler), mNext(sFirst) { sFirst = this; }

CHandlerWatch::~CHandlerWatch() {
    // Walks the links rather than the watches, so removing the first one needs no special case and
    // watches may end in a different order than they began.
    for (CHandlerWatch** at = &sFirst; *at; at = &(*at)->mNext)
        if (*at == this) {
            *at = mNext;
            break;
        }
}

bool CCommandHandler::IAmFocus() const { return this == gGrunt; }

void CCommandHandler::UpdateMenus() {
    if (mBoss) mBoss->UpdateMenus();
}

// A nonzero answer means the command has been dealt with: DoTheCommand then returns 1 without
// calling DoCommand.
int CCommandHandler::DoCommandPreflight(long cmd) { return mBoss ? mBoss->DoCommandPreflight(cmd) : 0; }

void CCommandHandler::DoStyle(int kindMask, TQTextStyle* style) {
    if (mBoss) mBoss->DoStyle(kindMask, style);
}

// Cuts the handler off from its boss while the command runs, so what it does not handle itself
// goes no further. The handler must still exist when DoCommand returns, because the boss is put
// back then.
long CCommandHandler::DoCommandNoRecurse(long cmd) {
    CCommandHandler* boss = mBoss;
    mBoss = nullptr;
    long result = DoCommand(cmd);
    mBoss = boss;
    return result;
}

int16_t CCommandHandler::GetFontSize() { return gStyleRecord.size; }

long CCommandHandler::DoCommand(long cmd) {
    // Works on a copy of the current style. The mask tells DoStyle which part of it is meant; the
    // other fields merely carry the present values.
    TQTextStyle style = gStyleRecord;
    int mask = 0;
    switch (cmd) {
        case kCmdPlain:
            style.face = 0;
            mask = kStyleFace;
            break;
        case kCmdBold:
        case kCmdItalic:
        case kCmdUnderline:
        case kCmdLiteralHTML:
        case kCmdQuoted: {
            static const uint8_t faces[] = {kFaceBold, kFaceItalic, kFaceUnderline, kFaceLiteralHTML, 0, kFaceQuoted};
            // The table is indexed by the distance from kCmdBold, so its order must follow the
            // command numbers.
            style.face = faces[cmd - kCmdBold];
            mask = kStyleFace | kStyleToggleFace;
            break;
        }
        case kCmdSmaller:
        case kCmdLarger:
            // With kStyleSizeStep the size field holds a step of -1 or 1, not a size.
            style.size = cmd == kCmdSmaller ? -1 : 1;
            mask = kStyleSizeStep;
            break;
        case kCmdOtherSize: {
            // A size typed by the user is carried out as the size command.
            const int size = GetOtherSize(gStyleRecord.size);
            if (size >= 1 && size <= 999) DoCommand(kCmdFirstPointSize + size);
            return 1;
        }
        case kCmdOtherColour:
            // Cancelling the picker still counts as handled, so the command does not travel on to
            // the boss.
            if (!TQColourPicker(&style.colour)) return 1;
            mask = kStyleColour;
            break;
        case kCmdColourByArg:
            style.colour = LongToTQColour(static_cast<uint32_t>(gCmdArg));
            mask = kStyleColour;
            break;
        case kCmdBuildWindowMenu:
            UpdateMenus();
            return 1;
        default:
            if (cmd >= kFirstColourCmd && cmd <= kLastColourCmd) {
                style.colour = CmdToColour(cmd);
                mask = kStyleColour;
            } else if (cmd >= kCmdFirstSize && cmd <= kCmdLastSize) {
                // The size is read from the menu item's own label, so changing the label changes
                // the size it sets. Without a menu bar the label stays empty.
                unsigned char label[40] = {0};
                if (gMenuBar) gMenuBar->GetMenuLabel(static_cast<int32_t>(cmd), label, 39);
                long size = 0;
                TQStringToNum(label, &size);
                style.size = static_cast<int16_t>(size);
                mask = kStyleSize;
            } else if (cmd > kCmdFirstPointSize && cmd < kCmdFirstPointSize + 999) {
                style.size = static_cast<int16_t>(cmd - kCmdFirstPointSize);
                mask = kStyleSize;
            } else {
                return BossDoCommand(cmd);
            }
            break;
    }
    DoStyle(mask, &style);
    return 1;
}

void CCommandHandler::DoKeyDown(char ch, char key) {
    long cmd = 0;
    switch (static_cast<unsigned char>(key)) {
        case VK_PRIOR: cmd = kCmdPageUp; break;
        case VK_NEXT: cmd = kCmdPageDown; break;
        case VK_HOME: cmd = kCmdTop; break;
        case VK_END: cmd = kCmdBottom; break;
        default: break;
    }
    if (cmd) {
        // With Control the horizontal forms, 8 numbers on.
        if (gEvent.control) cmd += 8;
        // Runs the command on this handler directly, without the enabled check of DoTheCommand;
        // DoCommand sends it up the chain if it is not handled here.
        DoCommand(cmd);
        return;
    }
    if (mBoss) mBoss->DoKeyDown(ch, key);
}

// Enables and checks the style items that fit the style and records it as the current one. Without
// a menu bar it is just recorded, so style commands still start from the right values.
void CCommandHandler::UpdateStyleMenus(TQTextStyle style) {
    if (!gMenuBar) {
        gStyleRecord = style;
        return;
    }
    gMenuBar->EnablePeers(kCmdSmaller, 2);
    gMenuBar->EnablePeers(kCmdFirstFont, 2);
    if (style.face == 0) {
        gMenuBar->CheckCmd(kCmdPlain);
    } else {
        if (style.face & kFaceBold) gMenuBar->CheckCmd(kCmdBold);
        if (style.face & kFaceItalic) gMenuBar->CheckCmd(kCmdItalic);
        if (style.face & kFaceUnderline) gMenuBar->CheckCmd(kCmdUnderline);
        if (style.face & kFaceQuoted) gMenuBar->CheckCmd(kCmdQuoted);
        if (style.face & kFaceLiteralHTML) gMenuBar->CheckCmd(kCmdLiteralHTML);
    }
    gStyleRecord = style;

    unsigned char size[32];
    TQNumToString(style.size, size);
    // The size is matched as text against the labels: 12 checks the item labelled "12". If no
    // label agrees, the item for other sizes is checked instead.
    long sizeCmd = kCmdOtherSize;
    for (long cmd = kCmdFirstSize; cmd <= kCmdLastSize; ++cmd) {
        unsigned char label[40] = {0};
        gMenuBar->GetMenuLabel(static_cast<int32_t>(cmd), label, 39);
        if (label[0] == size[0] && std::memcmp(label + 1, size + 1, size[0]) == 0) {
            sizeCmd = cmd;
            break;
        }
    }
    gMenuBar->CheckCmd(static_cast<int32_t>(sizeCmd));
    gMenuBar->CheckCmd(kCmdFirstFont + style.fontID);
    long colourCmd = RGBToColourCmd(style.colour);
    // A zero from RGBToColourCmd means that no colour item fits, so the item for other colours is
    // checked.
    gMenuBar->CheckCmd(static_cast<int32_t>(colourCmd ? colourCmd : kCmdOtherColour));
    gMenuBar->SetSelectedColour(TQColourToLong(style.colour));
}

namespace {

// The dialog that asks for a size (item 3; 1 OK, 2 Cancel).
constexpr int16_t kOtherSizeDialog = 133;
constexpr int kOtherSizeItem = 3;

struct tOtherSize {
    long size;
};

// One function serves both directions of the dialog, with set choosing which; the result goes back
// into the structure that GetOtherSize reads.
void GetSetOtherSize(HWND dialog, void* data, int set) {
    auto* size = static_cast<tOtherSize*>(data);
    size->size = GetSetDItemNum(dialog, kOtherSizeItem, size->size, set);
}

}  // namespace

// Asks for a font size, showing `current`: the size typed, or 0 when the
// user cancels.
int GetOtherSize(int current) {
    tOtherSize size{current};
    // Cancel gives 0, which DoCommand ignores because it is below the smallest size it accepts.
    if (DoGenericDialog(kOtherSizeDialog, GetSetOtherSize, &size, 2) == 2) return 0;
    return static_cast<int16_t>(size.size);
}

// Window arrangement commands go to the MDI client and need no focus. Other commands run on the
// focus if the menu bar has them enabled; without a menu bar that check is skipped. Returns 0 when
// the command was not run.
long DoTheCommand(long cmd) {
    if (cmd == kCmdTile || cmd == kCmdCascade || cmd == kCmdArrangeIcons) {
        static const UINT messages[] = {WM_MDITILE, WM_MDICASCADE, 0, WM_MDIICONARRANGE};
        // SendMessage returns after the windows have been arranged, so the flag covers exactly
        // that time.
        gMultiWindowOperation = 1;
        if (hWndMDIClient) SendMessageA(hWndMDIClient, messages[cmd - kCmdTile], 0, 0);
        gMultiWindowOperation = 0;
        return 0;
    }
    if (cmd == kCmdWindowMenuNothing) return 0;
    TQprintf("Cmd Msg %ld\n", cmd);

    gEvent.when = static_cast<long>(static_cast<int32_t>(GetMessageTime()) >> 4);
    gEvent.shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    gEvent.control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    uint32_t bits = static_cast<uint32_t>(cmd);
    // The bits in the command reverse the real key state rather than set it: with Shift held, a
    // command carrying the Shift bit sees Shift as up.
    if (bits & kCmdControlBit) gEvent.control = !gEvent.control;
    if (bits & kCmdShiftBit) gEvent.shift = !gEvent.shift;
    gCmd = cmd & kCmdMask;

    if (!gGrunt) return 0;
    if (gMenuBar) {
        // The menus must be current before the enabled check below, or a command could be refused
        // or let through on the state of an earlier focus.
        if (!gMenusUpToDate) {
            gMenuBar->TurnOffAll();
            gGrunt->UpdateMenus();
        }
        if (!gMenuBar->IsEnabled(static_cast<int32_t>(cmd))) return 0;
    }
    // Quitting closes the windows: while a print job runs, its panes must
    // stay until it has unwound, so the job stops and the quit waits for it.
    if (gCmd == kCmdQuit && CPrint::DeferQuit()) return 0;
    long result;
    if (gGrunt->DoCommandPreflight(gCmd)) {
        result = 1;
    } else {
        result = gGrunt->DoCommand(gCmd);
    }
    gMenusUpToDate = 0;
    // The command may have changed what lies under a resting mouse, so the cursor is worked out
    // again without waiting for it to move.
    if (gApp) gApp->RunUpdateCursor();
    return result;
}
