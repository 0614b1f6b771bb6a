// Where the editing pane's commands meet the tools that open their own
// windows: the find and replace session, the property dialogs, paste special
// and the slideshow.
#include "editor/doceditpane.h"
#include "editor/propertydialogs.h"
#include "editor/slideshow.h"
#include "foundation/menubar.h"

long CDocEditPane::DoDialogCommand(long command) {
    // Sending without finishing the check leaves nothing pending.
    if (command == kCmdSpellSendNow) spellPending = 0;
    if (HandleSpellCommand(command)) return 1;
    if (DoFindCommand(command)) return 1;
    switch (command) {
        case 506:
            if (CanEdit()) DoPasteSpecial();
            return 1;
        case 510:
            if (MayFormat()) FormatDocProps(0);
            return 1;
        case 708:
            if (MayFormat()) FormatDocProps(1);
            return 1;
        case 511:
            if (MayFormat()) FormatParagraphs();
            return 1;
        case 514: {
            // A link, or text inside one: the link's own dialog.
            if (!GetSelectedObject() || GetSelectedObject()->ClassID() != kClassBodyLink) {
                int32_t s = 0, e = 0;
                CBodyLink* link = EnclosingLink(selActive.offset, &s, &e);
                if (!link) return 1;
                SetSelect(s, e, 0, 0, 1);
                SetSelObject(link);
            }
            FormatSelectedObject(0);
            return 1;
        }
        case 530:
            if (MayFormat()) FormatSelectedObject(0);
            return 1;
        case 700: {
            if (!CanEdit()) return 1;
            int32_t lo = 0, hi = 0;
            GetSelection(&lo, &hi);
            if (lo != hi) {
                SmartClear(kActionClear);
                GetSelection(&lo, &hi);
            }
            const int32_t before = textLength;
            if (!InsertBodyObject(kClassBodyLabel, lo, 1)) return 1;
            SetSelect(lo, lo + (textLength - before), 0, 0, 1);
            SetSelObject(ObjectFromOffset(lo, nullptr, nullptr));
            FormatSelectedObject(1);
            return 1;
        }
        case 705:
            ListMarkers(0);
            return 1;
        case 706:
            ListMarkers(1);
            return 1;
        case 713:
            OpenSlideshow();
            return 1;
        case kCmdNextSlide:
        case kCmdPreviousSlide:
        case kCmdFirstSlide:
        case kCmdLastSlide:
        case kCmdClosePresentation:
            HandleSlideCommand(command);
            return 1;
        default:
            return 0;
    }
}

void CDocEditPane::UpdateDialogMenus(int rightButton) {
    if (!gMenuBar) return;
    gMenuBar->EnableCmd(kCmdFind);
    // The spelling check needs a tools folder and text that can change.
    if (LexiconsAvailable && CanEdit()) gMenuBar->EnableCmd(kCmdSpellCheck);
    if (pFindList) {
        gMenuBar->EnableCmd(kCmdFindNext);
        gMenuBar->EnableCmd(kCmdFindPrevious);
    }
    if (CanEdit()) {
        gMenuBar->EnableCmd(kCmdReplaceDialog);
        if (searchMatch) {
            gMenuBar->EnableCmd(kCmdReplaceOnce);
            gMenuBar->EnableCmd(kCmdReplaceAll);
        }
    }
    // The slide commands are offered on the slideshow's context menu.
    if (rightButton && slideshow)
        for (long c = kCmdNextSlide; c <= kCmdClosePresentation; ++c) gMenuBar->EnableCmd(c);
}
