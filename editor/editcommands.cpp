// The editing pane's commands and the menu state it sets for them, keeping the
// host's ruler and control bar in step with the selection, and opening URLs
// found in the text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "document/docimage.h"
#include "editor/controlbar.h"
#include "editor/doceditpane.h"
#include "editor/propertydialogs.h"
#include "editor/edithost.h"
#include "editor/ruler.h"
#include "foundation/sysservices.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/fwtypes.h"
#include "framework/windows/toolbarwind.h"

namespace {

// Undo labels without a menu text: entries 1 and 2 of list 625.
constexpr int16_t kUndoNameList = 625;
// The class of `selObject` selects the label variant of 530.
int FormatVariant(int32_t classId) {
    // The result is passed to Label as the text variant for command 530. Variant 0 covers a class
    // without an entry here, so a new body object class needs its own case to get its own label.
    switch (classId) {
        case kClassBodyText: return 1;
        case kClassBodyPicture: return 2;
        case kClassBodyRule: return 3;
        case kClassBodyLabel: return 4;
        case kClassBodyLink: return 5;
        case kClassBodyQuote: return 6;
        case kClassBodyTable: return 7;
        case kClassBodyCell: return 8;
        case kClassBodyParaRenum: return 9;
        default: return 0;
    }
}

// Puts the resource text for this variant on the menu command. When the lookup fails the menu is
// not touched and keeps the label it already had.
void Label(int32_t command, int16_t variant) {
    unsigned char text[256] = {};
    if (TQGetMenuString(text, 255, command, variant, 0, 0)) gMenuBar->SetMenuLabel(command, text);
}

// A menu text followed by an undo descriptor.
void UndoLabel(int32_t command, int16_t fallback, CAction* action) {
    unsigned char text[256] = {};
    // The numbered string serves both when the command has no menu text and when that text is
    // empty. `text` is a length-prefixed string, so text[0] is its character count.
    if (!TQGetMenuString(text, 255, command, 0, 0, 0) || text[0] == 0) TQGetIndString(text, kUndoNameList, fallback);
    if (action) {
        unsigned char name[256] = {};
        action->GetDescriptor(name);
        // The length byte can count to 255 at most, so the descriptor is cut to the room left.
        // With 5 characters in `text` and a descriptor of 253, n is 250 and the result is exactly
        // 255 long.
        const int n = std::min<int>(name[0], 255 - text[0]);
        std::memcpy(text + 1 + text[0], name + 1, size_t(n));
        text[0] = uint8_t(text[0] + n);
    }
    gMenuBar->SetMenuLabel(command, text);
}

// Tells a menu opened by a right click from the menu bar, judged by the event being handled. The
// update methods below offer fewer commands in the first case.
bool RightButton() { return gEvent.rightButton != 0; }

// The name of the font the style's text is drawn in: the face the document's
// font map gives its font, else the name the style carries, else Arial, in
// which the text measurer draws a style without a font of its own.
std::string FontInUse(const CTextStyle* style) {
    // An empty face from the font map counts as no answer, so the search moves on to the style's
    // own name. The result is never empty, which lets UpdateControlBar compare it directly with
    // the text of the font box.
    std::string face;
    if (gpDocFontMap && gpDocFontMap->GetFontFace(style->GetFontIndex(), &face) && !face.empty()) return face;
    if (style->font && style->font->name && !style->font->name->empty()) return *style->font->name;
    return "Arial";
}

}  // namespace

// ---------------------------------------------------------------------------
// Commands

bool CDocEditPane::MayFormat() { return CanEdit() || !host || host->FormatsReadOnlyText(); }

// Runs a command on the current selection. A case that returns has done its whole job; a case that
// breaks has only filled in `style`, `modes` and perhaps `paragraphs`, and the shared ending
// applies them. A new style command must therefore break, or it skips the MayFormat check and the
// update of the controls.
long CDocEditPane::DoCommand(long command) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    // Style commands build a style and a mode set; they end alike below.
    CTextStyle style(&defaultStyle);
    tStyleModeSet modes;
    bool paragraphs = false;
    switch (command) {
        case 16:
        case 17:
            if (command == 16 ? undoer.CanUndo() : undoer.CanRedo()) {
                // The caret and the selection outline belong to the text as it stands, so they are
                // taken off before the undoer changes it.
                ModifyCaret(kCaretHide);
                OutlineSelection(0);
                command == 16 ? undoer.StartUndo() : undoer.StartRedo();
            }
            return 1;
        case 18: Cut(); return 1;
        case 19: Copy(); return 1;
        case 20: Paste(0, 0, 0); return 1;
        case 21: Clear(); return 1;
        case 23: SelectAll(); return 1;
        case 30:
            // Plain text passes a zero face with mode 0x08, unlike the single face commands, which
            // pass one bit with 0x10. The attributes are included only in editable text, so a
            // reader's Plain command does not touch quote or link marks.
            style.face = 0;
            modes.text = 0x08;
            if (IsEditable()) {
                style.attributes = 0;
                modes.attr = 0x10;
            }
            break;
        case 31: case 32: case 33:
            // Commands 31, 32 and 33 give the bits 1, 2 and 4. UpdateMenusFromStyle has the same
            // pairs in its table of faces, and the two must agree or the check marks go to the
            // wrong items.
            style.face = uint16_t(1u << (command - 31));
            modes.text = 0x10;
            break;
        case 34:
            style.attributes = kAttrLiteralHTML;
            modes.attr = 0x20;
            break;
        case 36:
            // Quoting needs a range of text; with only a caret the command counts as handled and
            // changes nothing. UpdateMenusFromStyle switches 36 off in the same situation.
            if (lo == hi) return 1;
            style.attributes = kAttrQuoted;
            modes.attr = 0x20;
            break;
        case 38: case 39:
            style.face = command == 38 ? 0x20 : 0x40;
            modes.text = 0x10;
            break;
        case 40:
            style.face = 0x10;
            modes.text = 0x10;
            break;
        case 54: case 55:
            // With mode 0x04 the size field carries a step of one down or up, not a size to set.
            style.size = command == 54 ? -1 : 1;
            modes.text = 0x04;
            break;
        case 80: MoveCursor(kMoveLineStart, gEvent.shift); return 1;
        case 81: MoveCursor(kMoveLineEnd, gEvent.shift); return 1;
        case 82: MoveCursor(kMoveDocStart, gEvent.shift); return 1;
        case 83: MoveCursor(kMoveDocEnd, gEvent.shift); return 1;
        case 84: case 85:
            ScrollWhileTracking(command);
            return 1;
        case 105:
            style.CopyFromStyle(&defaultStyle);
            // Back to the default style. The second mask leaves out 0x04 and 0x10, used above for
            // size steps and face bits, and the third leaves out 0x2000 and 0x4000, used by 563
            // and 562, so the values are set outright and not taken as relative changes.
            modes = tStyleModeSet{IsEditable() ? 0x10u : 0u, 0xFFFFFF8B, 0xFFFF9FFF, 0xFFFFFFFF};
            break;
        case 161:
        case 504: {
            // The picture is looked up from the style run at the start of the selection, not from
            // `selObject`. Without a picture or image there the command still counts as handled.
            CStyleRun* run = styleManager.RunFromOffset(lo, 1, nullptr);
            CBodyObject* object = run ? run->object : nullptr;
            if (!object || object->ClassID() != kClassBodyPicture) return 1;
            CDocImage* image = static_cast<CBodyPicture*>(object)->GetImage();
            if (!image) return 1;
            SaveOrOpenDocImage(image, command == 161, host);
            return 1;
        }
        case 247:
            // Commands 247 and 248 form a pair around a popup: the first sets the flag, the second
            // clears it. The flag is set only while the pane has a window.
            if (GetWindHnd()) popupActive = 1;
            return 1;
        case 248:
            popupActive = 0;
            // Once the popup is gone, a pane without the focus must not look active: a bare caret
            // is hidden, and a selection is shown as an outline unless it already is one.
            if (!(GetWindHnd() && IAmFocus())) {
                if (lo == hi) ModifyCaret(kCaretHide);
                if (!selOutlined) OutlineSelection(1);
            }
            return 1;
        case 275: case 276: return host ? host->HostCommand(command) : 0;
        case 501: case 555:
            if (!CanEdit()) return 1;
            if (lo != hi) Clear();
            // Clear has removed the selected text, so the old offsets no longer hold and are read
            // again before the insertion.
            GetSelection(&lo, &hi);
            InsertBodyObject(command == 501 ? kClassBodyRule : kClassBodyPageBreak, lo, 1);
            ShiftIntoView(nullptr, 1);
            return 1;
        case 505: return 1;
        case 512: case 513: case 542: case 543: case 544: case 545: case 552: case 704:
            if (trace) TQDebugStr("Command %ld not yet implemented!\n", command);
            return 1;
        case 540: case 709:
            if (CanInsertImages() && CanEdit()) InsertImage(static_cast<CFile*>(nullptr), command == 709, 1);
            return 1;
        case 541:
            if (host) host->TimedFlush();
            return 1;
        case 548: case 549:
            if (host && host->IsEditorHost()) {
                if (command == 548) host->ShowHideRuler(!host->RulerShown());
                else host->ShowHideToolbar(!host->EditBarShown());
                // Only an editable pane saves the new state of the bars as the default; toggling
                // them over read-only text lasts no longer than the host keeps it.
                if (IsEditable()) SaveToolbarDefaults();
            }
            return 1;
        case 558: case 559: case 560:
            style.alignment = command == 558 ? 0 : command == 559 ? -1 : 1;
            modes.para = 0x1;
            paragraphs = true;
            break;
        case 562: case 563: {
            modes.para = command == 562 ? 0x4000 : 0x2000;
            paragraphs = true;
            if (command == 563) {
                // Works on copies, because `lo` and `hi` are widened to whole paragraphs only in
                // the shared ending.
                int32_t ps = lo, pe = hi;
                GetParagraphBounds(&ps, &pe);
                const CStyle* first = NearestTextStyle(ps, 1);
                // The width of one indent step is the second tab stop if the paragraph has one,
                // else its tab interval, else 36.
                const int32_t stop = first && first->tabCount > 1 && first->tabs.size() > 1 ? first->tabs[1]
                                     : first && first->GetTabInterval() > 0                 ? first->GetTabInterval()
                                                                                            : 36;
                // Refuses an indent that would leave lines narrower than `minLineWidth`. With a
                // step of 36, a minimum of 50 and a layout 80 wide, 86 is over the limit, so the
                // mode becomes 0 and the shared ending applies nothing.
                if (stop + minLineWidth >= layoutRect.right - layoutRect.left) modes.para = 0;
            }
            break;
        }
        case 600: {
            int32_t s = 0, e = 0;
            // A selected link object comes first, then the link around the start of the selection
            // if the style there is link text. Only when neither gives a link, or there is no
            // host, is the text itself searched for an address.
            CBodyLink* link = selObject && selObject->ClassID() == kClassBodyLink ? static_cast<CBodyLink*>(selObject)
                              : selStyle && (selStyle->attributes & kAttrHyperlinkText) ? EnclosingLink(lo, &s, &e)
                                                                                     : nullptr;
            if (link && host) {
                const std::string url = link->targetURL.value_or("");
                const std::string target = link->targetWind.value_or("");
                OpenLinkTarget(url.c_str(), target.c_str(), link->linkFlags);
                return 1;
            }
            // OpenURL writes to index 2047 and may lengthen the text in place, so this buffer must
            // be writable and at least 2048 bytes.
            char buffer[2048] = {};
            const int32_t kind = GetURLFromOffset(lo, buffer, sizeof buffer, nullptr, nullptr, nullptr, 0);
            if (kind) OpenURL(buffer, kind);
            return 1;
        }
        case 703: {
            // Links do not nest: a selection that already holds a link object is refused, as is an
            // empty one.
            if (lo == hi || !CanEdit() || ContainsBodyObject(kClassBodyLink, lo, hi)) return 1;
            const int32_t before = textLength;
            if (!InsertBodyObject(kClassBodyLink, lo, 1)) return 1;
            LinkNextAction();
            // The growth of the text is the space the link object takes, and it pushes the
            // selected words along by that much. With a selection of 10 to 15 and a growth of 1,
            // the link style goes on 11 to 16 and the object itself is selected at 10 to 11.
            const int32_t n = textLength - before;
            CTextStyle linked(&defaultStyle);
            linked.attributes = kAttrHyperlinkText;
            const tStyleModeSet attrs{0x10, 0, 0, 0};
            ApplyStyle(lo + n, hi + n, &linked, &attrs, 1);
            SetSelect(lo, lo + n, 0, 0, 1);
            SetSelObject(ObjectFromOffset(lo, nullptr, nullptr));
            // The dialog of the new link joins its insertion: Cancel removes it.
            FormatSelectedObject(1);
            ShiftIntoView(nullptr, 1);
            return 1;
        }
        case 710: case 711: case 712: {
            CBodyDocProps props;
            // Starts from the present properties so that the other fields hold valid values; the
            // mask 0x1 then limits the update to the view mode. Commands 710, 711 and 712 give
            // modes 0, 1 and 2.
            props.CopyFromDocProps(&docProps, 0x1F);
            props.viewMode = int32_t(command - 710);
            UpdateDocProps(&props, 0x1, 1);
            return 1;
        }
        case 807:
            StylizeURLs(0, textLength);
            return 1;
        default:
            // The dialog commands get the first chance, and a zero answer passes the command on to
            // the base class.
            if (const long handled = DoDialogCommand(command)) return handled;
            return CEditor::DoCommand(command);
    }
    // The style commands change how the text looks: not in read-only text
    // that is not the reader's to format.
    if (!MayFormat()) return 1;
    // Alignment and indents belong to whole paragraphs, so the range is widened to their bounds. A
    // zero paragraph mode is the mark left by a refused indent: the controls are refreshed but the
    // text stays as it is.
    if (paragraphs) {
        GetParagraphBounds(&lo, &hi);
        if (modes.para == 0) {
            UpdateEditorControls();
            return 1;
        }
    }
    ApplyStyle(lo, hi, &style, &modes, 1);
    UpdateEditorControls();
    // Comes after the style is in place, because a command such as 30 can change attributes, and
    // link text is marked by one of them.
    RepairOrphanedLinks(lo, hi);
    return 1;
}

void CDocEditPane::OpenLinkTarget(const char* url, const char* target, uint16_t word) {
    // A leading # names a place in this document, so it is handled here and does not reach the
    // host. The name is passed on without the #.
    if (url && url[0] == '#') {
        JumpToNamedLocation(url + 1);
        return;
    }
    // Without a host the system opens the URL, and the target window and link word are dropped.
    if (host) host->OpenURL(url, target, word);
    else TQOpenURL(url);
}

void CDocEditPane::OpenLinkFromDialog(const CBodyLink* link) {
    // Follows a link while its dialog is in use. It differs from OpenLinkTarget in three ways: a
    // jump inside the document gives the selection back, the URL is made absolute first, and
    // without a host nothing is opened.
    if (!link || !link->targetURL || link->targetURL->empty()) return;
    const std::string url = *link->targetURL;
    if (url[0] == '#') {
        int32_t a = 0, b = 0;
        // The selection is saved before the jump, which may move it, and restored afterwards so
        // that it is again what the user had selected.
        GetSelection(&a, &b);
        JumpToNamedLocation(url.c_str() + 1);
        SetSelect(a, b, 0, 0, 1);
        return;
    }
    if (!host) return;
    const std::string absolute = MakeURLAbsolute(url);
    host->OpenURL(absolute.c_str(), link->targetWind ? link->targetWind->c_str() : nullptr, link->linkFlags);
}

void CDocEditPane::OpenURL(char* buffer, int kind) {
    // Completes an address found in the text, in place, before opening it. Kind 2 is a mail
    // address and kind 1 a URL that may lack its scheme; another kind is opened as it stands.
    if (!buffer) return;
    buffer[2047] = 0;
    // Puts `add` before the text when it begins with `start` and the result still fits in 2047
    // characters. The move takes the terminator along: for 9 characters and an addition of 7, 10
    // bytes move and the result is 16 long.
    auto prefix = [&](const char* start, const char* add) {
        const size_t n = std::strlen(start), a = std::strlen(add), len = std::strlen(buffer);
        if (std::strncmp(buffer, start, n) != 0 || len + a > 2047) return false;
        std::memmove(buffer + a, buffer, len + 1);
        std::memcpy(buffer, add, a);
        return true;
    };
    if (kind == 2) {
        if (std::strncmp(buffer, "mailto:", 7) != 0) {
            // A mail address too long for the prefix is cut to 2040 characters, which leaves the
            // terminator no further than index 2047.
            const size_t len = std::min<size_t>(std::strlen(buffer), 2047 - 7);
            std::memmove(buffer + 7, buffer, len);
            std::memcpy(buffer, "mailto:", 7);
            buffer[7 + len] = 0;
        }
    } else if (kind == 1) {
        // The chain stops at the first prefix that was added, so at most one scheme is put in
        // front.
        prefix("www", "http://") || prefix("ftp.", "ftp://") || prefix("nntp.", "nntp://");
    }
    buffer[2047] = 0;
    OpenLinkTarget(buffer, "", 0);
}

void CDocEditPane::ScrollWhileTracking(long command) {
    // Scrolls faster the further the pointer is from the edge, by bringing a one-pixel target
    // beyond that edge into view. Command 84 works from the top, the other from the bottom.
    // Squaring loses the sign of the distance, so callers should use it only with the pointer near
    // or past the edge.
    RECT pane = mPaneRect;
    TQPoint mouse{};
    GetMousePos(&mouse);
    RECT target{mouse.x, 0, mouse.x + 1, 0};
    if (command == 84) {
        // In tracking mode 2 the distance starts 10 pixels inside the pane and its square is not
        // divided. A pointer 16 above the top gives 16 * 16 / 32 = 8 in the other modes and 26 *
        // 26 = 676 in mode 2. Outside mode 2, a distance of 5 or less gives 0.
        const int32_t d = mouseTracking == 2 ? pane.top - mouse.y + 10 : pane.top - mouse.y;
        target.top = pane.top - (mouseTracking == 2 ? d * d : d * d / 32);
    } else {
        const int32_t d = mouseTracking == 2 ? mouse.y - pane.bottom + 10 : mouse.y - pane.bottom;
        target.top = pane.bottom + (mouseTracking == 2 ? d * d : d * d / 32);
    }
    target.bottom = target.top + 1;
    // The highlight is taken off before scrolling and put back after, so that it is not carried
    // along with the moved contents.
    const int highlighted = IsDropAreaHilited();
    if (highlighted) HiliteDropArea(0);
    CWin::ShiftIntoView(&target);
    if (highlighted) HiliteDropArea(1);
}

// ---------------------------------------------------------------------------
// Menu state

void CDocEditPane::UpdateMenus() {
    // The method itself only enables, checks and labels commands, so one that it passes over keeps
    // the state it had on entry. Conditions here should match those in DoCommand, or the menu
    // offers a command that then does nothing.
    if (!gMenuBar) return;
    const bool right = RightButton();
    const bool edits = CanEdit() != 0;
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    const bool empty = lo == hi;
    CMenuBar* bar = gMenuBar;
    // No selected object means that plain text is being edited, so it counts as body text.
    const int32_t selClass = selObject ? selObject->ClassID() : kClassBodyText;
    const bool inLinkStyle = selStyle && (selStyle->attributes & kAttrHyperlinkText);

    // 1. Links and URLs. An address goes to the address book or the
    // bookmarks on the server the host is connected to: without one nothing
    // could keep it, and the two commands stay off.
    const bool hostKeepsAddresses = host && host->MyConnectPtr() != 0;
    auto enableAdd = [&](int32_t command) {
        if (hostKeepsAddresses) bar->EnableCmd(command);
    };
    if (selClass == kClassBodyText) {
        char url[2048] = {};
        const int32_t kind = GetURLFromOffset(lo, url, sizeof url, nullptr, nullptr, nullptr, 0);
        if (kind) {
            bar->EnableCmd(600);
            enableAdd(kind == 2 ? 275 : 276);
        }
        if (!empty) {
            // An answer of 1 offers 276 and other nonzero answers offer 275. The address at the
            // start of the selection may already have switched on the other one.
            const int32_t found = EnumerateSelectedURLs(0);
            if (found) enableAdd(found == 1 ? 276 : 275);
        }
    }
    if (selClass == kClassBodyLink || inLinkStyle) {
        // The link's destination is not examined here, so both ways of keeping it are offered.
        bar->EnableCmd(600);
        enableAdd(276);
        enableAdd(275);
    }
    // 2. Editing.
    if (!empty) {
        bar->EnableCmd(19);
        if (edits) {
            bar->EnableCmd(18);
            bar->EnableCmd(21);
        }
    }
    if (gpClipboard && edits) {
        // One usable format is enough to paste, while 506 needs at least two to choose from.
        const int formats = CountEditorFormats(nullptr);
        if (formats >= 1) bar->EnableCmd(20);
        if (formats >= 2) bar->EnableCmd(506);
    }
    bar->EnableCmd(23);
    // 3. Undo and Redo.
    if (undoer.CanUndo() && edits) {
        bar->EnableCmd(16);
        UndoLabel(16, 1, undoer.GetCurrentAction());
    }
    if (undoer.CanRedo() && edits) {
        bar->EnableCmd(17);
        // Redo takes up the action after the current one. Linked actions are redone as a group, so
        // the loop walks on to the end of the link and the label names that last action. With no
        // current action the label stays without a descriptor.
        CAction* next = undoer.GetCurrentAction() ? undoer.GetCurrentAction()->GetNextAction() : nullptr;
        while (next && next->GetNextAction() && !next->GetEndOfLink()) next = next->GetNextAction();
        UndoLabel(17, 2, next);
    }
    // 4. Format.
    const bool formats = MayFormat();
    if (formats) bar->EnableCmd(530);
    // The label follows the selected object even when the command stays off.
    Label(530, int16_t(FormatVariant(selClass)));
    if (selClass == kClassBodyPicture && CanViewImages()) {
        bar->EnableCmd(161);
        Label(161, 2);
        bar->EnableCmd(504);
    }
    {
        // The style whose values the menus show. For text it starts as the default and is
        // overwritten by what a range has in common, by a style chosen for the next typing, or by
        // the nearest style at the caret, in that order. For an object it is a new style of the
        // fitting class, owned here until the block ends.
        std::unique_ptr<CStyle> shown;
        if (selClass == kClassBodyText) {
            auto text = std::make_unique<CTextStyle>(&defaultStyle);
            if (!empty) {
                tStyleModeSet common;
                styleManager.GetContinuousTextStyle(text.get(), &common, lo, hi);
            } else if (pendingStyleSet) {
                text->CopyFromStyle(&insertStyle);
            } else if (CTextStyle* at = NearestTextStyle(lo, insertAfterBoundary)) {
                text->CopyFromStyle(at);
            }
            shown = std::move(text);
        } else if (selObject) {
            CStyleRun* run = styleManager.RunFromOffset(lo, 1, nullptr);
            shown.reset(CStyleManager::NewStyleByClass(selObject->GetCompatibleStyleClassID()));
            if (shown && run && run->style) shown->CopyFromStyle(run->style);
        }
        if (shown) UpdateMenusFromStyle(shown.get());
    }
    // 5. Images, links, paragraphs.
    if (CanViewImages())
        for (CDocImage* image = images; image; image = image->next)
            if (image->GetViewState() != kViewReadyToView && image->GetViewState() != kViewUnviewable) {
                // One image that is neither ready nor unviewable is enough to offer the command,
                // so the search ends there.
                bar->EnableCmd(505);
                break;
            }
    if (right && edits && (selClass == kClassBodyLink || inLinkStyle)) bar->EnableCmd(514);
    if (formats) bar->EnableCmd(511);
    if (!right && formats) {
        bar->EnableCmd(510);
        bar->EnableCmd(708);
    }
    // 6. With a selection.
    if (!empty) {
        if (formats) bar->EnableCmd(105);
        // The same conditions as in case 703 of DoCommand, which refuses a range with a link in
        // it.
        if (edits && selClass != kClassBodyLink && !ContainsBodyObject(kClassBodyLink, lo, hi)) bar->EnableCmd(703);
    }
    // 7. Insertions.
    const bool barShown = host && host->EditBarShown();
    // A right-click menu leaves out the insertions while the edit bar is showing.
    if (IsEditable() && !(right && barShown)) {
        if (CanInsertImages()) {
            bar->EnableCmd(540);
            bar->EnableCmd(709);
        }
        bar->EnableCmd(501);
        bar->EnableCmd(555);
        bar->EnableCmd(700);
    }
    // 8. Lists, and the find and spelling commands of the other tools.
    if (!right) {
        if (ContainsBodyObject(kClassBodyLink, 0, textLength)) bar->EnableCmd(706);
        if (ContainsBodyObject(kClassBodyLabel, 0, textLength)) bar->EnableCmd(705);
    }
    if (!right || selClass == kClassBodyText) UpdateDialogMenus(right);
    // 9. The bars.
    if (host && host->IsEditorHost() && !right) {
        Label(548, host->RulerShown() ? 1 : 0);
        Label(549, host->EditBarShown() ? 1 : 0);
        // The labels above tell the state of the bars in read-only text too; only the commands
        // depend on editing.
        if (edits) {
            bar->EnableCmd(548);
            bar->EnableCmd(549);
        }
    }
    // 10. The view modes.
    bar->EnablePeers(710, 2);
    // The reverse of DoCommand's mapping: mode 1 checks 711. A mode above 2 has no item and leaves
    // the three unchecked.
    if (viewMode <= 2) bar->CheckCmd(710 + int32_t(viewMode));
    bar->EnableCmd(713);
    if (!right) CEditor::UpdateMenus();
}

void CDocEditPane::UpdateMenusFromStyle(CStyle* style) {
    if (!gMenuBar || !style) return;
    CMenuBar* bar = gMenuBar;
    const bool right = RightButton();
    const int32_t selClass = selObject ? selObject->ClassID() : kClassBodyText;
    const bool barShown = host && host->EditBarShown();
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    // Governs only what can be chosen. The check marks, the colour and the style record below are
    // set regardless, so read-only text still shows its style.
    const bool enable = !(right && barShown) && MayFormat();
    if (enable) {
        if (!right || selClass == kClassBodyText || selClass == kClassBodyRule) bar->EnablePeers(kFirstColourCmd, 2);
        if (!right || selClass == kClassBodyText) {
            bar->EnablePeers(30, 2);
            bar->EnablePeers(54, 2);
            bar->EnablePeers(4000, 2);
            bar->EnablePeers(558, 2);
            // Must follow the enabling of the peers of 30, which would otherwise leave quoting on
            // with nothing selected.
            if (lo == hi) bar->DisableCmd(36);
        }
    }
    if (style->ClassID() == kClassTextStyle) {
        const auto* text = static_cast<const CTextStyle*>(style);
        const struct {
            uint16_t bit;
            int32_t command;
        } faces[] = {{0x10, 40}, {0x20, 38}, {0x40, 39}, {0x1, 31}, {0x2, 32}, {0x4, 33}};
        for (const auto& f : faces)
            if (text->face & f.bit) bar->CheckCmd(f.command);
        if (text->attributes & kAttrLiteralHTML) bar->CheckCmd(34);
        if (text->attributes & kAttrQuoted) bar->CheckCmd(36);
        // Plain is checked only when there is no face bit and none of the quote, literal or link
        // attributes.
        if (!text->face && !(text->attributes & (kAttrQuoted | kAttrLiteralHTML | kAttrHyperlinkText))) bar->CheckCmd(30);
        bool sized = false;
        // Finds the size by comparing menu labels with the number, so the items can be relabelled
        // without a change here. Size 12 matches a label of exactly "12", length byte 2; a label
        // with anything more does not match. Without a match 56 is checked instead.
        for (int32_t c = 460; c <= 470 && !sized; ++c) {
            unsigned char label[64] = {};
            bar->GetMenuLabel(c, label, 63);
            char number[16];
            std::snprintf(number, sizeof number, "%d", int(text->size));
            if (label[0] && label[0] == std::strlen(number) && std::memcmp(label + 1, number, label[0]) == 0) {
                bar->CheckCmd(c);
                sized = true;
            }
        }
        if (!sized) bar->CheckCmd(56);
        if (text->GetFontIndex() >= 0) bar->CheckCmd(4000 + text->GetFontIndex());
    }
    // Compares colours without their lowest byte. If two entries of the map are equal the later
    // one wins, and 0 means that none matched, which checks 57.
    int32_t colourCmd = 0;
    for (int i = 0; i < 9; ++i)
        if ((gRGBColourCmdMap[i] & 0xFFFFFF00u) == (style->foreColour & 0xFFFFFF00u)) colourCmd = kFirstColourCmd + i;
    bar->CheckCmd(colourCmd ? colourCmd : 57);
    bar->SetSelectedColour(style->foreColour);
    if (enable) {
        bar->EnableCmd(562);
        bar->EnableCmd(563);
    }
    TQTextStyle tq{};
    style->GetTQTextStyle(&tq);
    // The record is shared by the command handlers, so it holds the style of whichever pane last
    // updated its menus.
    CCommandHandler::gStyleRecord = tq;
}

// ---------------------------------------------------------------------------
// Keeping the host's controls in step

void CDocEditPane::UpdateEditorControls() {
    // Finds the style at the selection and hands it to the ruler and control bar. `style` may
    // point to the local `nearest`, so neither of them may keep the pointer after this call.
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    CStyle* style = nullptr;
    CTextStyle nearest(&defaultStyle);
    if (selObject == &text || !selObject) {
        int32_t at = lo;
        if (lo != hi && AtParagraphStart(lo)) at = lo;
        if (GetNearestInsertionTextStyle(at, &nearest) == 0) style = &nearest;
    } else if (CStyleRun* run = styleManager.RunFromOffset(lo, 1, nullptr)) {
        style = run->style;
    }
    // Covers a failed search and a run without a style, so the calls below get a valid style.
    if (!style) style = &defaultStyle;
    UpdateRulerStyle(style);
    if (controlBar) UpdateControlBar(style);
    if (!closingSoon) UpdateZoomControl(scale);
}

void CDocEditPane::UpdateRulerStyle(CStyle* style) {
    if (!ruler) return;
    ruler->SetEditor(this);
    RECT margins = docProps.margins;
    // A null style stands for the style of the selection. The margins are passed as a copy, so the
    // ruler cannot change the document's properties through the pointer.
    ruler->UpdateAttrs(style ? style : selStyle, &margins);
}

void CDocEditPane::UpdateControlBar(CStyle* style) {
    if (!controlBar || !style) return;
    controlBar->SetLong(CEditControlBar::kColourBox, int32_t(style->foreColour));
    controlBar->SetLong(CEditControlBar::kAlignBox, style->alignment);
    controlBar->SetStyleClass(style->ClassID());
    controlBar->SetLong(CEditControlBar::kScaleBox, scale);
    controlBar->SetLong(CEditControlBar::kViewBox, int32_t(viewMode));
    if (style->ClassID() == kClassTextStyle) {
        const auto* t = static_cast<const CTextStyle*>(style);
        // The font box names the font (its value is a place in the
        // system's font list, not the document's font index).
        const std::string face = FontInUse(t);
        char shown[256] = {};
        int32_t length = sizeof shown - 1;
        CBox* fontBox = controlBar->GetBoxPtr(CEditControlBar::kFontBox);
        // The box is written only when it shows another name, so one that is already right is left
        // alone. A negative length is taken as empty.
        if (fontBox && (!controlBar->GetText(fontBox, shown, &length) || std::string(shown, size_t(std::max(length, 0))) != face))
            controlBar->SetText(fontBox, face.data(), int32_t(face.size()));
        controlBar->SetLong(CEditControlBar::kSizeBox, t->size);
    } else if (style->ClassID() == kClassPictureStyle && selObject && selObject->ClassID() == kClassBodyPicture) {
        int32_t zoom = 1000;
        TQPoint natural{1, 1};
        if (CDocImage* image = static_cast<CBodyPicture*>(selObject)->GetImage()) image->GetSize(&natural);
        // At least 1 in each direction, so a picture without an image or a size is still compared
        // with something valid.
        const int32_t nh = std::max<int32_t>(natural.y, 1), nw = std::max<int32_t>(natural.x, 1);
        if (selObject->height == nh && selObject->width == nw) zoom = 100;
        else
            for (int32_t p : {25, 50, 75, 100, 150, 200, 400})
                if (selObject->height == p * nh / 100 && selObject->width == p * nw / 100) {
                    zoom = p;
                    break;
                }
        controlBar->SetLong(CEditControlBar::kZoomBox, zoom);
        controlBar->SetLong(CEditControlBar::kPictureAlignBox, static_cast<CPictureStyle*>(style)->pictAlign);
    } else if (style->ClassID() == kClassRuleStyle) {
        const auto* rule = static_cast<const CRuleStyle*>(style);
        controlBar->SetLong(CEditControlBar::kThicknessBox, rule->ruleHeight);
        controlBar->SetLong(CEditControlBar::kWidthBox, rule->ruleWidth);
        controlBar->SetLong(CEditControlBar::kRuleColourBox, int32_t(rule->foreColour));
    }
}

void CDocEditPane::SetDirty() {
    // The control bar shows the unsaved state, and the host's timer is set so that the change is
    // flushed to its owner later.
    if (controlBar) controlBar->SetDirtyStatus(1);
    if (host) host->SetFlushTimer();
    CEditor::SetDirty();
}

void CDocEditPane::ResetDirty() {
    if (controlBar) controlBar->SetDirtyStatus(0);
    CEditor::ResetDirty();
}

void CDocEditPane::UpdateZoomControl(int percent) {
    if (host) host->UpdateZoomControl(percent);
}

void CDocEditPane::SetStatusString(const unsigned char* text, int kind) {
    // Only a toolbar window has a status line; for another window, or none, the text is dropped
    // but the kind is still recorded.
    if (auto* window = dynamic_cast<CTBWind*>(GetWind())) window->SetStatusContext(text);
    statusKind = kind;
}
