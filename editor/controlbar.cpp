// The editor's control bar: field groups by style class, applying an edited
// field to the pane, the dirty indicator.
#include "editor/controlbar.h"

#include <cstdlib>
#include <new>

#include "document/styles.h"
#include "editor/doceditpane.h"
#include "foundation/reslookup.h"
#include "framework/forms/box.h"
#include "framework/windows/app.h"
#include "framework/windows/tooltip.h"

namespace {

// The attribute bit that SetEditable and EnableScaleControl switch on and off in a box.
constexpr uint32_t kAttrEditable = 0x800;
constexpr int16_t kEditorStatusList = 613;
// The tooltips of the fields.
constexpr int16_t kTooltipList = 614;
// The top that SetStyleClass gives each box in kRowBoxes, so that the groups take turns on one
// row.
constexpr int kRowTop = 3;

// The field groups of the three style classes.
constexpr int16_t kPictureGroup[] = {1061, 1062, 3001, 3003, 3004};
constexpr int16_t kRuleGroup[] = {1063, 1064, 1065, 3002, 3005, 3006};
constexpr int16_t kTextGroup[] = {1012, 1020, 1021, 1022, 1060, 3000};
// Boxes brought to the one visible row on the first class.
constexpr int16_t kRowBoxes[] = {1063, 1064, 1065, 3002, 1012, 1020, 1021, 1022, 1060, 3000, 1061, 1062, 3001};

}  // namespace

// The pane is only pointed to and is not deleted here. It may be null: Validate, Click and
// BecomeFocus each test for that.
CEditControlBar::CEditControlBar(CDocEditPane* pane) : pane(pane) { SetEraseBackground(0); }

// The style class is set before the error is looked at, which works because the box helpers skip a
// box that isn't there. kClassBodyText is neither the picture nor the rule class, so the text
// group shows first. The dirty indicator stays hidden until the first change.
int CEditControlBar::IControlBar(int id, RECT* rect, CView* view, CCommandHandler* handler) {
    const int error = IGetForm(id, kWFChildPane, rect, view, handler, FourCC('Q', 'V', 'f', 't'), kTemplateID,
                               nullptr, 0);
    SetStyleClass(kClassBodyText);
    if (error == 0) SetLong(kFontBox, -1);
    ShowBox(kDirtyBox, 0);
    return error;
}

void CEditControlBar::ShowBox(int16_t id, int show) {
    if (GetBoxPtr(id)) ShowHideField(id, show);
}

// Sets or clears one bit and leaves the others as they are, then has the box redrawn.
void CEditControlBar::SetBoxAttr(int16_t id, uint32_t bit, int on) {
    CBox* box = GetBoxPtr(id);
    if (!box) return;
    box->SetAttrs(on ? (box->GetAttrs() | bit) : (box->GetAttrs() & ~bit));
    box->Inval(0);
}

// Returns -1 when the bar has no such field.
int CEditControlBar::GetVPos(int16_t fieldId) {
    CBox* box = GetBoxPtr(fieldId);
    return box ? box->GetBounds().top : -1;
}

void CEditControlBar::SetVPos(int16_t fieldId, int top) {
    CBox* box = GetBoxPtr(fieldId);
    if (!box) return;
    RECT r = box->GetBounds();
    // The bottom is moved while r.top still holds the old value, which keeps the height: a box
    // from 10 to 30 moved to 3 ends at 30 + (3 - 10) = 23.
    r.bottom += top - r.top;
    r.top = top;
    box->SetBounds(&r);
}

void CEditControlBar::SetHPos(int16_t fieldId, int left) {
    CBox* box = GetBoxPtr(fieldId);
    if (!box) return;
    RECT r = box->GetBounds();
    // As in SetVPos, the far edge goes first so that the width is kept.
    r.right += left - r.left;
    r.left = left;
    box->SetBounds(&r);
}

// Shows the field group of one style class and hides the other two; a class that is neither
// picture nor rule gets the text group. Passing the current class again changes nothing once a
// positive class is set.
void CEditControlBar::SetStyleClass(long newClass) {
    // True on the first call, since styleClass starts at -1. The boxes are hidden as they are
    // moved, and the group loops below then show the right ones.
    if (styleClass <= 0)
        for (int16_t id : kRowBoxes) {
            SetVPos(id, kRowTop);
            ShowBox(id, 0);
        }
    if (newClass != styleClass) {
        // The scale box follows the group, so its left edge depends on which one is shown.
        SetHPos(kScaleBox, newClass == kClassPictureStyle ? 180 : newClass == kClassRuleStyle ? 226 : 416);
        const bool picture = newClass == kClassPictureStyle, rule = newClass == kClassRuleStyle;
        for (int16_t id : kPictureGroup) ShowBox(id, picture);
        for (int16_t id : kRuleGroup) ShowBox(id, rule);
        for (int16_t id : kTextGroup) ShowBox(id, !picture && !rule);
        Inval();
    }
    styleClass = newClass;
}

void CEditControlBar::SetDirtyStatus(int dirty) {
    // Stays set once the document has been dirty. Until then PositionDirtyIndicator returns at
    // once, so a document that was never changed shows no icon at all.
    if (dirty) beenDirty = 1;
    PositionDirtyIndicator();
    SetLong(kDirtyBox, dirty ? kUnsavedIcon : kSavedIcon);
}

// Keeps the indicator at the right edge of the bar and hides it when it would run into the last
// field of the current group. With a width of 16 and a last field ending at 400, a bar of 500 puts
// it at 500 - 16 - 1 = 483; a bar of 418 hides it, because 400 + 16 + 2 is not below 418.
void CEditControlBar::PositionDirtyIndicator() {
    if (!beenDirty) return;
    CBox* indicator = GetBoxPtr(kDirtyBox);
    const int16_t lastId =
        styleClass == kClassPictureStyle ? 1062 : styleClass == kClassRuleStyle ? 1064 : kInsertBox;
    CBox* last = GetBoxPtr(lastId);
    if (!indicator || !last) return;
    const RECT ir = indicator->GetBounds();
    const int width = ir.right - ir.left;
    const int barRight = mPaneRect.right;
    if (width + last->GetBounds().right + 2 < barRight) {
        const int left = barRight - width - 1;
        if (ir.left != left) {
            // Invalidates the old place before the move; the call further down covers the new one.
            indicator->Inval(0);
            SetHPos(kDirtyBox, left);
        }
        ShowBox(kDirtyBox, 1);
        indicator->Inval(0);
    } else {
        ShowBox(kDirtyBox, 0);
    }
}

void CEditControlBar::EnableScaleControl(int on) { SetBoxAttr(kScaleBox, kAttrEditable, on); }

void CEditControlBar::RestoreInsertText() {
    unsigned char insert[256] = {};
    // The string is in Pascal form, with its length in byte 0 and the text from byte 1.
    if (GetBoxPtr(kInsertBox) && TQGetIndString(insert, kEditorStatusList, 10)) SetText(kInsertBox, insert + 1, insert[0]);
}

// A bar that can't be edited shows the saved icon, if the indicator is in use, and locks the scale
// field too.
void CEditControlBar::SetEditable(int editable) {
    CForm::SetEditable(editable);
    for (int16_t id : {kAlignBox, kFontBox, kSizeBox, kColourBox, kInsertBox, kViewBox})
        SetBoxAttr(id, kAttrEditable, editable);
    RestoreInsertText();
    if (!editable) {
        SetDirtyStatus(0);
        EnableScaleControl(0);
    } else {
        PositionDirtyIndicator();
        EnableScaleControl(1);
    }
}

// Turns an edited field into a command, a pane call or a style. Cases that build a style leave it
// in style with a bit in modes naming the attribute, and the common code at the end applies it;
// the others act at once. Returns 1 for a field handled here, else 0.
int CEditControlBar::Validate(CBox* box) {
    if (!box || !pane) return 0;
    int32_t value = 0;
    GetLong(box, &value);
    std::unique_ptr<CStyle> style;
    tStyleModeSet modes;
    const int16_t id = box->GetID();
    // Queues the command through the application, where DoCommand runs it straight away.
    auto post = [&](long command) {
        if (gApp) gApp->PostCommandToView(pane, command, 0);
    };
    switch (id) {
        case kAlignBox:
            if (value == 0) pane->DoCommand(558);
            else if (value == 1) pane->DoCommand(560);
            else if (value == -1) pane->DoCommand(559);
            break;
        case kFontBox: {
            unsigned char face[256] = {};
            GetString(box, face, 255);
            auto text = std::make_unique<CTextStyle>(&pane->GetDefaultStyle());
            auto* font = new (std::nothrow) CFontDef;
            if (font) {
                font->SetName(reinterpret_cast<const char*>(face + 1), face[0]);
                font->SetIndexFromName();
                // SetFont gets the address of font and can clear it; the delete then does nothing.
                text->SetFont(&font);
                delete font;
            }
            modes.text = 0x1;
            style = std::move(text);
            break;
        }
        case kSizeBox: {
            char digits[32] = {};
            int32_t n = sizeof digits - 1;
            GetText(box, digits, &n);
            // n comes back from GetText, so it is held to 0 to 31 to keep the terminator inside
            // the buffer.
            digits[std::max<int32_t>(0, std::min<int32_t>(n, 31))] = 0;
            auto text = std::make_unique<CTextStyle>(&pane->GetDefaultStyle());
            text->size = int16_t(std::atoi(digits));
            modes.text = 0x2;
            // atoi gives 0 for text that isn't a number, and then no style is applied.
            if (text->size > 0) style = std::move(text);
            break;
        }
        case kColourBox:
        case kRuleColourBox: {
            auto text = std::make_unique<CTextStyle>(&pane->GetDefaultStyle());
            text->foreColour = uint32_t(value);
            modes.para = 0x10;
            style = std::move(text);
            break;
        }
        case kScaleBox: pane->SetViewScaling(int16_t(value)); break;
        case kViewBox: {
            CBodyDocProps props;
            // Starts from the document's current properties, so that only the view mode differs
            // when they are written back.
            props.CopyFromDocProps(&pane->GetDocProps(), 0x1F);
            props.viewMode = value;
            pane->UpdateDocProps(&props, 1, 1);
            break;
        }
        case kInsertBox:
            switch (value) {
                case 1: post(540); break;
                case 2: pane->DoCommand(555); break;
                case 3: pane->DoCommand(501); break;
                case 4: post(701); break;
                case 5: post(700); break;
                case 6: pane->DoCommand(500); break;
                case 7: pane->DoCommand(355); break;
                case 8: post(709); break;
                default: break;
            }
            // The field works as a menu: after each choice its standing text replaces the chosen
            // item.
            RestoreInsertText();
            break;
        case kZoomBox: pane->ZoomSelectedImage(value); break;
        case kPictureAlignBox: {
            auto picture = std::make_unique<CPictureStyle>();
            picture->pictAlign = value;
            modes.object = 0x1;
            style = std::move(picture);
            break;
        }
        case kThicknessBox:
        case kWidthBox: {
            auto rule = std::make_unique<CRuleStyle>();
            if (id == kThicknessBox) rule->ruleHeight = int16_t(value);
            else rule->ruleWidth = int16_t(value);
            modes.object = id == kThicknessBox ? 0x4 : 0x8;
            style = std::move(rule);
            break;
        }
        default: pane->BecomeFocus(); return 0;
    }
    if (style) {
        pane->ApplyStyle(style.get(), &modes, 1);
        // A new style can change the layout, so bounds, visible position and scrolling are brought
        // up to date in turn.
        pane->AdjustBounds();
        pane->ShiftIntoView(nullptr, 1);
        pane->AdjustScroll();
    }
    // Returns the focus to the text, so typing goes on there after a field was used.
    pane->BecomeFocus();
    return 1;
}

// Makes the dirty indicator act as a button while it is shown. The right and bottom edges lie
// outside it.
void CEditControlBar::Click(TQPoint where) {
    CBox* indicator = GetBoxPtr(kDirtyBox);
    if (indicator && pane && !indicator->MeOrAnyParentHidden()) {
        const RECT r = indicator->GetBounds();
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom) {
            pane->DoCommand(541);
            return;
        }
    }
    CForm::Click(where);
}

void CEditControlBar::AdjustSize(int dx, int dy) {
    // The base class goes first, as the indicator is placed from the bar's new right edge.
    CForm::AdjustSize(dx, dy);
    PositionDirtyIndicator();
}

int CEditControlBar::BecomeFocus() { return pane ? pane->BecomeFocus() : 1; }

LRESULT CEditControlBar::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Goes straight to the Windows default handling, bypassing CForm.
    if (msg == WM_MOUSEACTIVATE) return DefWindowProcA(GetWindHnd(), msg, wParam, lParam);
    return CForm::WindProc(msg, wParam, lParam);
}

// ---- Tooltips ----

int16_t CEditControlBar::TooltipItem(int16_t fieldId) {
    static constexpr struct {
        int16_t field, item;
    } kTips[] = {{kFontBox, 18},  {kSizeBox, 19},         {kColourBox, 20},    {kAlignBox, 21},
                 {kInsertBox, 22}, {kScaleBox, 28},       {kViewBox, 29},      {kZoomBox, 30},
                 {kPictureAlignBox, 31}, {kThicknessBox, 32}, {kRuleColourBox, 33}, {kWidthBox, 34}};
    // The indicator has two tips, chosen by the icon SetDirtyStatus last put in it.
    if (fieldId == kDirtyBox) return GetLong(kDirtyBox) == kUnsavedIcon ? 35 : 36;
    for (const auto& tip : kTips)
        if (tip.field == fieldId) return tip.item;
    return 0;
}

void CEditControlBar::UpdateCursor(TQPoint where) {
    // Hidden boxes are filtered out because the groups share one row, and a hidden field could
    // otherwise be hit in place of the shown one.
    CBox* box = HitChild(where, [](CBox* b, void*) { return !b->MeOrAnyParentHidden(); }, nullptr);
    // A part of a field (a combo's text, say) shows the field's tip.
    int16_t item = 0;
    // Climbs through the owners until one has a tip; box ends null when none does, and no tip is
    // shown.
    for (; box; box = box->GetOwner())
        if ((item = TooltipItem(box->GetID())) != 0) break;
    Str255 text{};
    if (box && item && TQGetIndString(text, kTooltipList, item) && text[0] > 0) {
        RECT r = box->GetFullBounds();
        TQEasyToolTip(this, &r, reinterpret_cast<const char*>(text + 1), text[0], where.x, where.y, 1);
    }
    CForm::UpdateCursor(where);
}
