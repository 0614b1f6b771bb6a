/*
 * Loads a toolbar template into a form, lays its boxes out along an edge, in rows or as a palette,
 * and keeps their look in step with the memory menu bar and the mouse. GetTBForm and Reload read
 * the template, set the position and call InitializeButtons. That leads to SetButtonStates, which
 * gives each box its cell, and on to SetBoundaries, which fits the form round the content. Clicks
 * go to the form or, while customising, to the drag code, and choosers post their commands from
 * Validate. Captions and tooltips are keyed by box address, so entries must go when boxes do.
 */
#include "framework/windows/toolbarform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/forms/formtemplate.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/commands.h"
#include "framework/windows/menubarmemory.h"
#include "framework/graphics/fontmapper.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/tbcustom.h"
#include "framework/windows/toolbarwind.h"
#include "framework/windows/tooltip.h"
#include "framework/windows/wind.h"
#include "platform/wingdi.h"

namespace {

constexpr TQOSType kToolbarFormTemplateType = FourCC('Q', 'V', 't', 'b');
constexpr int kNoTemplate = -1;
constexpr long kCmdFontBox = 74;
constexpr long kCmdSizeBox = 75;
constexpr long kCmdColourBox = 76;
constexpr long kCmdFontChooser = 4000;
constexpr long kCmdLabelledAs472 = 10000;
constexpr long kCmdHideToolbarItem = 651;
constexpr int16_t kLabelTextItem = 9;
constexpr int16_t kLabelIconsItem = 10;
constexpr int16_t kHideToolbarLabelItem = 2;
constexpr int kOtherBoxWidth = 40;
constexpr int kFontBoxWidth = 100;
constexpr int kPaletteCellWidth = 78;
constexpr int kPaletteCellHeight = 50;
constexpr int kFloatingSpacerHeight = 22;
constexpr int32_t kTBWindClass = 88;
constexpr long kCmdPostArgument1 = 279;
constexpr long kCmdPostArgument2 = 280;
constexpr long kSizeCmdBase = 5000;
constexpr long kFontCmdBase = 4000;
constexpr int kIconBase1 = 11000;
constexpr int kIconBase2 = 12000;
constexpr int kButtonExtra = 4;
// Button properties the bar reads and sets.
constexpr int32_t kButtonPropResourceID = 12;
constexpr int32_t kButtonPropTextPosition = 106;
constexpr int32_t kButtonPropCanDisplayText = 107;

// Caption returns a reference, so a box without an entry needs a string that outlives the call.
const std::string kNoText;

bool IsVerticalPos(TBPos p) { return p == kTBLeft || p == kTBRight; }

void SetFore(int sysColour) {
    COLORREF c = GetSysColor(sysColour);
    TQRGBForeColour(TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0});
}

// Changes one bit and leaves the others; with on false, several bits may be passed to clear them
// together.
void SetAttr(CBox* box, uint32_t bit, bool on) {
    uint32_t a = box->GetAttrs();
    box->SetAttrs(on ? (a | bit) : (a & ~bit));
}

// Whether a toolbar may show the button's caption.
bool CanDisplayText(CBox* box) {
    int16_t v = 0;
    int32_t n = sizeof v;
    // A box without the property, or with any value but 1, never shows its caption on a bar.
    return box->GetProperty(kButtonPropCanDisplayText, &v, &n, kPropInt16) == 0 && v == 1;
}

}  // namespace

TBFormBox::~TBFormBox() {
    if (mForm) mForm->DragBoxGone();
}

int32_t TBFormBox::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    // The position belongs to the bar and not to the box. It is kept here until GetTBForm asks for
    // it; data of an unusable length is ignored and still answered with 0.
    if (id == kTBPropPosition) {
        if (data && length >= 1 && length <= 4) {
            mPos = static_cast<int16_t>(FormLong(data, length));
            mHasPos = true;
        }
        return 0;
    }
    if (id == kTBPropFormat) return 0;  // always 4; the form writes its own
    return CPaneBox::SetProperty(id, data, length, kind);
}

CPropertyRoot* ClassRegToolBarForm() { return new ToolBarForm; }

const tPropListItem* ToolBarForm::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"ToolBarForm", kPropCString, 0, 0, kClassID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

ToolBarForm::ToolBarForm() { mMovable = 1; }

ToolBarForm::ToolBarForm(ToolBar* bar, int edgeColour) : mToolBar(bar), mEdgeColour(edgeColour) {}

ToolBarForm::~ToolBarForm() {
    if (spLastView == this) spLastView = nullptr;
    // The root box calls back into its form when it is destroyed, so it has to forget the form
    // before the tree is disposed of.
    if (TBFormBox* root = GetRoot()) root->Forget();
    DisposeTree();
    // Destroying the form removes its toolbar from the application.
    if (ToolBar* bar = mToolBar) {
        // Both links are cut before Remove runs, so that the bar cannot call back into a form that
        // is half destroyed.
        mToolBar = nullptr;
        bar->FormGone();
        bar->Remove();
    }
}

// GetRoot and GetTBForm rely on the root being a TBFormBox, the box that remembers the template's
// position.
CPaneBox* ToolBarForm::CreateFormBox() { return new TBFormBox(this); }

void ToolBarForm::SetEditable(int on) {
    // Kept apart from the form's own state because Click, Save and the drag code test it to tell a
    // working bar from one that is only shown.
    mLive = on;
    CForm::SetEditable(on);
}

bool ToolBarForm::IsButton(const CBox* box) {
    return box && (box->IsA(kButtonClass) || box->IsA(kURLButtonClass) || box->IsA(kOpenFormButtonClass) ||
                   box->IsA(kDynamicButtonClass));
}

const std::string& ToolBarForm::Caption(const CBox* box) const {
    auto it = mCaptions.find(box);
    return it == mCaptions.end() ? kNoText : it->second;
}

// SetButtonText stores a tooltip only when there is a shortcut to add; otherwise the caption
// serves.
const std::string& ToolBarForm::Tooltip(const CBox* box) const {
    auto it = mTooltips.find(box);
    return it == mTooltips.end() ? Caption(box) : it->second;
}

int ToolBarForm::LoadTemplate(long viewID, RECT* rect, CView* holder) {
    // Loading replaces the boxes, so whatever refers to the old ones by address is dropped first.
    mCaptions.clear();
    mTooltips.clear();
    mHover = nullptr;
    mDragBox = nullptr;
    RECT none{0, 0, 0, 0};
    return IGetForm(static_cast<int>(viewID), kWFChildPane, rect ? rect : &none, holder, holder, kToolbarFormTemplateType,
                    static_cast<int16_t>(mTemplateID), nullptr, 0);
}

// Returns 0 or the error of the load. The settings are changed too: the position actually used is
// written back, so the caller knows where the bar ended up.
int ToolBarForm::GetTBForm(long viewID, ToolBarPrefs* settings, RECT* rect, CView* holder) {
    // Must be set before the load, which uses it as the resource id.
    mTemplateID = settings->templateID;
    if (int e = LoadTemplate(viewID, rect, holder)) return e;
    mHover = nullptr;
    // The template's own position replaces the stored one only if the settings allow it and it
    // lies in the range of TBPos, 0 to 6.
    if (settings->useTemplatePos && GetRoot()->HasTemplatePos()) {
        const int16_t p = GetRoot()->TemplatePos();
        if (p >= kTBTop && p <= kTBStatusBar) settings->position = p;
    }
    SetTBPosition(static_cast<TBPos>(settings->position));
    mIconSet = settings->iconSet;
    mReserved = settings->reserved12;
    mTextShown = settings->textShown;
    settings->reserved24 = 0;
    // Docked bars stay in one line however narrow the window gets.
    mWrapRows = mPos == kTBFloating || mPos == kTBPalette;
    mMovable = mPos != kTBPalette && mPos != kTBStatusBar;
    if (mPos != kTBPalette) mCanTakeFocus = 0;
    InitializeButtons(rect);
    return 0;
}

// Reads the template again into the same form, with the same view id and holder. Gives -1 without
// a holder, else 0 or the error of the load.
int ToolBarForm::Reload(long templateID, ToolBarPrefs* settings) {
    CView* holder = mParent;
    if (!holder) return kNoTemplate;
    RECT r;
    holder->GetInteriorRect(&r);
    // The form is a child of the holder, so only the size counts: 200, 100 to 800, 500 becomes 0,
    // 0 to 600, 400.
    MoveRect(&r, -r.left, -r.top);
    mTemplateID = templateID;
    if (int e = LoadTemplate(mID, &r, holder)) return e;
    SetTBPosition(static_cast<TBPos>(settings->position));
    mIconSet = settings->iconSet;
    mTextShown = settings->textShown;
    InitializeButtons(&r);
    return 0;
}

// Sets the smallest cell for the position; the caller has to lay the buttons out afterwards. The
// size also depends on mTextShown for bars at the side, where captions need the larger palette
// cell.
void ToolBarForm::SetTBPosition(TBPos position) {
    mPos = position;
    if (position == kTBPalette || (IsVerticalPos(position) && mTextShown)) {
        mMinWidth = kPaletteCellWidth;
        mMinHeight = kPaletteCellHeight;
    } else if (position == kTBStatusBar) {
        mMinWidth = mMinHeight = 0;
    } else {
        mMinWidth = mMinHeight = 23;
    }
}

void ToolBarForm::MinButtonSize(int* w, int* h) const {
    *w = mMinWidth;
    *h = mMinHeight;
}

// The 10 pixels along a docked bar leave room for the grip, whose last line Draw paints 8 pixels
// in.
void ToolBarForm::GetInitialOffset(TQPoint* pt) const {
    switch (mPos) {
        case kTBTop:
        case kTBBottom: *pt = TQPoint{10, 2}; break;
        case kTBLeft: *pt = TQPoint{2, 10}; break;
        case kTBRight: *pt = TQPoint{3, 10}; break;
        default: *pt = TQPoint{2, 2}; break;
    }
}

// The caption is the text of the command's menu item. When there is none, the button keeps the
// text it has.
void ToolBarForm::SetButtonText(CBox* button, long command) {
    if (command == kCmdLabelledAs472) command = 472;
    unsigned char label[256] = {0};
    if (!TQGetMenuString(label, 255, static_cast<int32_t>(command), 0, 1, 0) || !label[0]) return;
    char text[256];
    PtoCstrcpy(text, label);
    // Trailing dots are cut, so a menu item "Print..." gives the caption "Print".
    size_t n = std::strlen(text);
    while (n && text[n - 1] == '.') text[--n] = 0;
    mCaptions[button] = text;
    button->SetText(text, static_cast<int32_t>(n));
    unsigned char shortcut[32] = {0};
    if (TQGetModifierString(shortcut, static_cast<int32_t>(command), 24) > 0) {
        char s[32];
        PtoCstrcpy(s, shortcut);
        mTooltips[button] = std::string(text) + s;
    } else {
        // An old entry has to go, or Tooltip would prefer it to the new caption.
        mTooltips.erase(button);
    }
}

void ToolBarForm::SetFieldProps(CBox* box, RECT* rect, int setTextAndIcon) {
    // Applies to each box on the bar; everything past the IsButton test is for buttons only.
    box->SetOnToolbar(1);
    if (rect) box->SetBounds(rect);
    if (!IsButton(box)) return;
    // The box may come from another place with the mark of the mouse still on it. UpdateCursor
    // sets it again when needed.
    SetAttr(box, kTBHot, false);
    if (setTextAndIcon) {
        SetButtonText(box, box->GetCommand());
        // Open-form and URL buttons share one command among many buttons, so their icons cannot be
        // derived from it and stay as they were.
        if (!box->IsA(kOpenFormButtonClass) && !box->IsA(kURLButtonClass)) {
            // The icon id is the base of the icon set plus the command: command 652 gives 11652 in
            // set 1 and 12652 in any other.
            const int16_t icon = static_cast<int16_t>((mIconSet == 1 ? kIconBase1 : kIconBase2) + box->GetCommand());
            box->SetProperty(kButtonPropResourceID, &icon, 2, kPropInt16);
        }
    }
    // -1 means no change: floating bars and the status bar keep the text position of the template.
    int16_t textPos = -1;
    if (mPos == kTBTop || mPos == kTBBottom) {
        SetAttr(box, kTBMultiLine, false);
        textPos = 0;
    } else if (IsVerticalPos(mPos)) {
        SetAttr(box, kTBMultiLine, true);
        textPos = 2;
    } else if (mPos == kTBPalette) {
        SetAttr(box, kTBMultiLine, true);
        textPos = 1;
    }
    if (textPos >= 0) box->SetProperty(kButtonPropTextPosition, &textPos, 2, kPropInt16);
}

void ToolBarForm::InitializeButtons(RECT* rect) {
    TBFormBox* root = GetRoot();
    if (!root) return;
    // A form of a derived class is only laid out; its captions and icons stay as loaded.
    if (ClassID() != kClassID) {
        SetButtonStates(rect, 0);
        return;
    }
    for (int i = 0; i < root->GetNumChildren(); ++i) SetFieldProps(root->GetNthChild(i), nullptr, 1);
    SetButtonStates(rect, 0);
}

void ToolBarForm::SetSpacerSize(TBPos position, RECT* r, CBox*) {
    // A spacer has a fixed length along the bar and the depth of the smallest button across it, so
    // it never makes the bar thicker.
    int w, h;
    MinButtonSize(&w, &h);
    if (position == kTBTop || position == kTBBottom) {
        r->right = r->left + kSpacerSize;
        r->bottom = r->top + h;
    } else if (IsVerticalPos(position)) {
        r->right = r->left + w;
        r->bottom = r->top + kSpacerSize;
    } else {
        r->right = r->left + kSpacerSize;
        r->bottom = r->top + kFloatingSpacerHeight;
    }
}

// Moves the cell from the previous box to this one. In a horizontal bar with the last cell ending
// at x 40, a box 23 wide gets 41 to 64. The depth of the cell only grows, so a box is at least as
// deep as those placed before it.
void ToolBarForm::GetButtonPosition(CBox* box, RECT* cell) {
    int minW, minH;
    MinButtonSize(&minW, &minH);
    int w, h;
    const long cmd = box->GetCommand();
    if (IsButton(box)) {
        if (mPos == kTBPalette) {
            w = kPaletteCellWidth;
            h = kPaletteCellHeight;
        } else {
            // The button's optimal size; a box that has none keeps its own.
            RECT b = box->GetBounds();
            RECT optimal{b.left, b.top, b.left, b.top};
            if (box->GetOptimalSize(&optimal, kButtonExtra, kButtonExtra) &&
                (optimal.right > optimal.left || optimal.bottom > optimal.top))
                b = optimal;
            // The minimum applies to each side by itself: an optimal size of 60 by 18 becomes 60
            // by 23 in a top bar.
            w = std::max<int>(b.right - b.left, minW);
            h = std::max<int>(b.bottom - b.top, minH);
        }
    } else if (cmd == kCmdToolbarSpacer) {
        RECT s{0, 0, 0, 0};
        SetSpacerSize(mPos, &s, box);
        w = s.right;
        h = s.bottom;
    } else if (IsVerticalPos(mPos)) {
        w = minW;
        h = minH;
    } else {
        w = (cmd == kCmdFontBox || cmd == kCmdFontChooser) ? kFontBoxWidth : kOtherBoxWidth;
        h = minH;
    }
    if (IsVerticalPos(mPos)) {
        cell->top = cell->bottom + 1;
        cell->bottom = cell->top + h;
        if (cell->right - cell->left < w) cell->right = cell->left + w;
    } else {
        cell->left = cell->right + 1;
        cell->right = cell->left + w;
        if (cell->bottom - cell->top < h) cell->bottom = cell->top + h;
    }
}

// Lays out all boxes in child order and then sizes the form. rect is the space to fit into and may
// be null; flag goes to SetBoundaries.
void ToolBarForm::SetButtonStates(RECT* rect, int flag) {
    TBFormBox* root = GetRoot();
    if (!root) return;
    TQPoint start;
    GetInitialOffset(&start);
    // Starts as an empty cell, so the first box lands one pixel past the initial offset.
    RECT cell{start.x, start.y, start.x, start.y};
    // Measured anew each time, or the bar could not shrink after a button was removed.
    mContentWidth = mContentHeight = 0;
    for (int i = 0; i < root->GetNumChildren(); ++i) {
        CBox* box = root->GetNthChild(i);
        if (IsButton(box)) {
            // When captions are on, the hidden bit is cleared only for buttons that can display
            // text; the others keep it as it is.
            if (!mTextShown) SetAttr(box, kTBTextHidden, true);
            else if (CanDisplayText(box)) SetAttr(box, kTBTextHidden, false);
        }
        GetButtonPosition(box, &cell);
        // Nothing wraps without a rectangle. With a right limit of 200, a cell from 180 to 220 and
        // content down to 24, the box goes to x 2 to 42 in a row starting at y 25.
        if (mWrapRows && rect && cell.right > rect->right) {
            // A new row, one pixel below what is laid out so far.
            int w = cell.right - cell.left, h = cell.bottom - cell.top;
            cell.left = start.x;
            cell.right = start.x + w;
            cell.top = mContentHeight + 1;
            cell.bottom = cell.top + h;
        }
        const long cmd = box->GetCommand();
        // A chooser is given its own height in a copy of the cell, so that height does not count
        // towards the content or the boxes after it.
        RECT placed = cell;
        if (cmd == kCmdSizeBox || cmd == kCmdColourBox || cmd == kCmdFontChooser)
            placed.bottom = placed.top + kChooserHeight;
        box->SetBounds(&placed);
        mContentWidth = std::max<int>(mContentWidth, cell.right);
        mContentHeight = std::max<int>(mContentHeight, cell.bottom);
    }
    SetBoundaries(rect, flag);
    Inval();
}

// Sizes the form from the measured content and the space in rect, or in the parent when rect is
// null. Bars at the bottom and right are placed just outside that space: with its bottom at 400
// and content 24 high the bar takes 400 to 427. With flag set they keep their present top or left
// instead.
void ToolBarForm::SetBoundaries(RECT* rect, int flag) {
    RECT R{0, 0, 0, 0};
    if (rect)
        R = *rect;
    else if (mParent)
        mParent->GetExteriorRect(&R);
    RECT own;
    GetExteriorRect(&own);
    const int W = mContentWidth, H = mContentHeight;
    RECT e{0, 0, 0, 0};
    int16_t hs = 0, vs = 0;
    switch (mPos) {
        case kTBTop: e = RECT{0, 0, R.right, H + 3}; vs = 3; break;
        case kTBBottom:
            e = flag ? RECT{own.left, own.top, R.right, own.top + H + 3} : RECT{0, R.bottom, R.right, R.bottom + H + 3};
            vs = 4;
            break;
        case kTBLeft: e = RECT{0, 0, W + 3, R.bottom}; hs = 1; break;
        case kTBRight:
            e = flag ? RECT{own.left, own.top, own.left + W + 3, R.bottom} : RECT{R.right, 0, R.right + W + 3, R.bottom};
            hs = 2;
            break;
        case kTBFloating: e = RECT{0, 0, W + 3, H + 3}; hs = 1; vs = 3; break;
        case kTBPalette: e = R; hs = 1; vs = 3; break;
        case kTBStatusBar: e = RECT{0, R.bottom, R.right, R.bottom + H - 1}; vs = 4; break;
    }
    SetExteriorRect(&e);
    if (TBFormBox* root = GetRoot()) {
        // The root box covers only the content, which is why InsertBandAt can use its ends as the
        // ends of the button row.
        RECT rb{0, 0, W, H};
        root->SetBounds(&rb);
    }
    SetSizing(hs, vs);
}

int ToolBarForm::RecalcAlignment(RECT* rect) {
    int w = mContentWidth, h = mContentHeight;
    SetBoundaries(rect, 0);
    return (w != mContentWidth ? 1 : 0) | (h != mContentHeight ? 2 : 0);
}

// Changes the rectangle, the sizing and mPos, but does not lay the buttons out again. The result
// is how far the other panes have to move; for positions other than the four edges it is edge
// itself.
int ToolBarForm::Swap(TBPos position, int edge) {
    RECT e;
    GetExteriorRect(&e);
    int result;
    int16_t hs = 0, vs = 0;
    switch (position) {
        case kTBTop:
            MoveRect(&e, 0, -e.top);
            result = e.bottom - e.top;
            vs = 3;
            break;
        case kTBBottom: {
            // The old bottom is taken as the height, so the bar must start at 0. A bar from 0 to
            // 27 with edge 427 goes to 400 to 427, and the others move by -27. The right edge
            // works in the same way with the widths.
            int oldBottom = e.bottom;
            e.bottom = edge;
            e.top = edge - oldBottom;
            result = -oldBottom;
            vs = 4;
            break;
        }
        case kTBLeft:
            MoveRect(&e, -e.left, 0);
            result = e.right - e.left;
            hs = 1;
            break;
        case kTBRight: {
            int oldRight = e.right;
            e.right = edge;
            e.left = edge - oldRight;
            result = -oldRight;
            hs = 2;
            break;
        }
        default: result = edge; break;
    }
    SetExteriorRect(&e);
    SetSizing(hs, vs);
    mPos = position;
    Inval();
    return result;
}

// Fields the form does not keep, such as toolbarShown, come from the defaults and not from the
// stored record.
void ToolBarForm::GetTBSettings(ToolBarPrefs* s) {
    *s = DefaultToolBarPrefs(static_cast<int32_t>(mTemplateID));
    s->iconSet = mIconSet;
    s->reserved12 = mReserved;
    s->textShown = mTextShown;
    s->position = mPos;
}

void ToolBarForm::RedrawBox(CBox* box) {
    ++mRedraws;
    RECT r = box->GetBounds();
    InvalRect(&r);
}

// Carries the enabled and checked states of the menu commands over to the buttons. Without a bar
// to read from, all boxes are shown enabled and up.
void ToolBarForm::UpdateButtons(MemoryMenuBar* bar) {
    TBFormBox* root = GetRoot();
    if (!root || CWind::DontActivate || mPos == kTBStatusBar || !IsVisible()) return;
    if (!bar) {
        for (int i = 0; i < root->GetNumChildren(); ++i) {
            CBox* box = root->GetNthChild(i);
            SetAttr(box, kTBProtected | kTBDown, false);
        }
        Inval();
        return;
    }
    CWind* wind = GetWind();
    // A floating bar counts as live even when its own window is not the active one. In a bar that
    // is not live, every box is greyed.
    const bool live = IsActive() || (wind && wind->IsActive()) || mPos == kTBFloating;
    for (int i = 0; i < root->GetNumChildren(); ++i) {
        CBox* box = root->GetNthChild(i);
        const uint32_t before = box->GetAttrs();
        if (live) {
            long c = box->GetCommand();
            // The size and colour boxes take their enabled state from a related command instead of
            // their own.
            if (c == kCmdSizeBox) c = kCmdSmaller;
            if (c == kCmdColourBox) c = kCmdOtherColour;
            const bool enabled = bar->IsEnabled(static_cast<int32_t>(c));
            const bool prot = (before & kTBProtected) != 0;
            // Equal values mean the box is wrong: protected though the command is enabled, or open
            // though it is disabled.
            if (prot == enabled) SetAttr(box, kTBProtected, !enabled);
            if (IsButton(box) && ((before & kTBDown) != 0) != bar->IsChecked(static_cast<int32_t>(c)))
                SetAttr(box, kTBDown, !(before & kTBDown));
        } else if (!(before & kTBProtected)) {
            SetAttr(box, kTBProtected, true);
        }
        // Only boxes whose bits changed are redrawn, which keeps repeated updates from flickering.
        if (box->GetAttrs() != before) RedrawBox(box);
    }
    if (live) UpdateChoosers(bar);
}

// Shows the current size, colour and font in the choosers. Each value is read first and written
// only when it differs, so an unchanged chooser is not redrawn.
void ToolBarForm::UpdateChoosers(MemoryMenuBar* bar) {
    TBFormBox* root = GetRoot();
    for (int i = 0; root && i < root->GetNumChildren(); ++i) {
        CBox* box = root->GetNthChild(i);
        int32_t shown = 0;
        const bool hasValue = box->GetLong(&shown) != 0;
        switch (box->GetCommand()) {
            case kCmdSizeBox: {
                const int32_t size = CCommandHandler::GetFontSize();
                if (!hasValue || shown != size) {
                    box->SetLong(size);
                    RedrawBox(box);
                }
                break;
            }
            case kCmdColourBox: {
                const int32_t colour = static_cast<int32_t>(bar->GetSelectedColour());
                // With no selected colour the box goes on showing the last one.
                if (bar->GetSelectedColour() != kNoSelectedColour && (!hasValue || shown != colour)) {
                    box->SetLong(colour);
                    RedrawBox(box);
                }
                break;
            }
            case kCmdFontChooser: {
                char face[256] = {0};
                const int32_t n = box->GetText(face, 255);
                const std::string current(face, static_cast<size_t>(std::max<int32_t>(n, 0)));
                const int32_t marked = bar->GetMarkedFontCmd();
                // Starting from the current text means that a command outside the font range, or a
                // font the map does not know, changes nothing. Several fonts empty the box;
                // command 4012 looks up font 12.
                std::string want = current;
                if (marked == MemoryMenuBar::kSeveralFonts) {
                    want.clear();
                } else if (marked >= kFontCmdBase && marked <= MemoryMenuBar::kLastFontCommand && gpSystemFontMap) {
                    unsigned char name[256] = {0};
                    if (gpSystemFontMap->GetFontFace(kFontLocalID, marked - kFontCmdBase, name, nullptr, nullptr))
                        want.assign(reinterpret_cast<const char*>(name + 1), name[0]);
                }
                if (want != current) {
                    box->SetText(want.data(), static_cast<int32_t>(want.size()));
                    RedrawBox(box);
                }
                break;
            }
            default: break;
        }
    }
}

// Adds a button at the end of the bar without laying out the others. Gives 0 without a root box or
// when the button cannot be made.
int ToolBarForm::AddDynamicButton(const char* name, int16_t iconID, long command, int16_t boxID,
                                  const char* tooltip) {
    TBFormBox* root = GetRoot();
    if (!root) return 0;
    CBox* button = NewBoxByClass(kDynamicButtonClass);
    if (!button) return 0;
    const int32_t cmd = static_cast<int32_t>(command);
    const int16_t one = 1;
    button->SetProperty(kButtonPropResourceID, &iconID, 2, kPropInt16);
    button->SetProperty(kBoxPropCmd, &cmd, 4, kPropInt32);
    // Without this property SetButtonStates would not bring the caption back after captions were
    // hidden.
    button->SetProperty(kButtonPropCanDisplayText, &one, 2, kPropInt16);
    // The cell starts one pixel right of the last box, as high as it.
    RECT cell;
    if (root->GetNumChildren() > 0) {
        const RECT& last = root->GetNthChild(root->GetNumChildren() - 1)->GetBounds();
        cell = RECT{last.right + 1, last.top, last.right + 1, last.bottom};
    } else {
        TQPoint start;
        GetInitialOffset(&start);
        cell = RECT{start.x + 1, start.y, start.x + 1, start.y + mMinHeight};
    }
    if (tooltip && *tooltip) mTooltips[button] = tooltip;
    int textWidth = 0;
    if (name && *name) {
        mCaptions[button] = name;
        button->SetText(name, static_cast<int32_t>(std::strlen(name)));
        // A hidden caption takes no room, so its width stays 0.
        if (mTextShown) {
            Prepare();
            TQTextFont(1);
            TQTextSize(gDefaultFontSize);
            textWidth = TQTextWidth(name, static_cast<long>(std::strlen(name)));
            UnPrepare();
        }
    }
    int iconWidth = 0;
    RECT icon;
    if (iconID != 0 && TQGetResourceIconRect(&icon, iconID)) iconWidth = icon.right - icon.left;
    // An icon 16 wide with text 40 wide gives 66, since 10 pixels cover the margins and the gap;
    // either one alone gets 8, so the icon by itself gives 24.
    cell.right = cell.left + iconWidth + textWidth + ((iconWidth > 0 && textWidth > 0) ? 10 : 8);
    button->IBox(kBoxEditable, boxID, &cell);
    // 0 keeps the name and icon passed in, which would otherwise be looked up from the command.
    SetFieldProps(button, nullptr, 0);
    if (!mTextShown) SetAttr(button, kTBTextHidden, true);
    root->InsertChild(button, root->GetNumChildren(), 0);
    button->SetBounds(&cell);
    mContentWidth = std::max<int>(mContentWidth, cell.right);
    RedrawBox(button);
    return 1;
}

void ToolBarForm::RemoveDynamicButtons(int relayout) {
    TBFormBox* root = GetRoot();
    if (!root) return;
    bool removed = false;
    // Runs backwards because deleting a child moves the later ones down by one.
    for (int i = root->GetNumChildren() - 1; i >= 0; --i) {
        CBox* box = root->GetNthChild(i);
        if (!box->IsA(kDynamicButtonClass)) continue;
        if (fFocus == box) fFocus = nullptr;
        if (mDragBox == box) mDragBox = nullptr;
        mCaptions.erase(box);
        mTooltips.erase(box);
        root->DeleteChild(box);
        removed = true;
    }
    if (!removed) return;
    // The hovered box may be among those deleted; the next mouse move finds it again.
    mHover = nullptr;
    // A caller about to add new buttons can pass 0 and spare this layout.
    if (relayout) SetButtonStates(nullptr, 1);
    Inval();
}

CBox* ToolBarForm::BoxAt(TQPoint where) const {
    TBFormBox* root = GetRoot();
    if (!root) return nullptr;
    for (int i = 0; i < root->GetNumChildren(); ++i) {
        CBox* box = root->GetNthChild(i);
        const RECT& b = box->GetBounds();
        // The right and bottom edges do not belong to a box, so the one-pixel gap between two
        // cells belongs to none.
        if (where.x >= b.left && where.x < b.right && where.y >= b.top && where.y < b.bottom) return box;
    }
    return nullptr;
}

void ToolBarForm::GetDocBounds(RECT* r) { *r = mPaneRect; }

void ToolBarForm::SelectWindow() {
    CWind* w = GetWind();
    if (w && !w->IsActive()) w->Select();
}

void ToolBarForm::UpdateCursor(TQPoint where) {
    spLastView = this;
    // Taken before mHover is replaced, so that the button the mouse has left can be cooled down
    // below.
    CBox* previous = mHover;
    CForm::UpdateCursor(where);
    CBox* box = BoxAt(where);
    mHover = box;
    if (box && IsButton(box) && !(box->GetAttrs() & kTBHot)) {
        SetAttr(box, kTBHot, true);
        RedrawBox(box);
    }
    if (box) {
        std::string tip = Tooltip(box).substr(0, kTooltipMax);
        RECT b = box->GetBounds();
        TQEasyToolTip(this, &b, tip.c_str(), static_cast<long>(tip.size()), where.x, where.y, 1);
    }
    // The box may have been deleted since the last mouse move, so it is checked before its
    // attributes are read.
    if (previous && previous != box && IsValidBox(previous) && (previous->GetAttrs() & kTBHot)) {
        SetAttr(previous, kTBHot, false);
        RedrawBox(previous);
    }
}

void ToolBarForm::CursorLeave() {
    if (mHover && IsValidBox(mHover) && (mHover->GetAttrs() & kTBHot)) {
        SetAttr(mHover, kTBHot, false);
        RedrawBox(mHover);
    }
    mHover = nullptr;
    CForm::CursorLeave();
}

void ToolBarForm::Click(TQPoint where) {
    // The colour box hands its colour to the view that had the focus.
    mSavedView = (gGrunt && dynamic_cast<CView*>(gGrunt)) ? static_cast<CView*>(gGrunt) : nullptr;
    CBox* box = BoxAt(where);
    // A pending tooltip must not appear over the button while it is being pressed, so the timer is
    // stopped as well.
    if (gpToolTipWind) {
        gpToolTipWind->ChuckTimer();
        gpToolTipWind->Hide();
    }
    if (!box) {
        SelectWindow();
        // An empty spot serves as the handle of the bar: the holder is asked to drag it once the
        // mouse has really moved.
        if (mMovable && TQMouseMoved() && mParent) mParent->DoCommand(kCmdDragToolbar);
        return;
    }
    if (box->IsA(CPaneBox::kClassID)) {
        SelectWindow();
        return;
    }
    // Comes before the test of mLive, so buttons can also be dragged from a form that is not live.
    if (TBCustomizing()) {
        DragButtonOut(box, where);
        return;
    }
    if (!mLive) return;
    SelectWindow();
    // The bar draws in the 3-D look whatever the user chose for forms.
    const int saved = g3DLook;
    g3DLook = 1;
    CForm::Click(where);
    g3DLook = saved;
}

long ToolBarForm::DoCommand(long cmd) {
    if (cmd == kCmdIconsOnly || cmd == kCmdIconsAndText) {
        if (mPos == kTBPalette) return 0;
        mTextShown = cmd == kCmdIconsAndText;
        // Same position, but the smallest cell of a side bar depends on whether captions are
        // shown, so it has to be worked out again before the layout.
        SetTBPosition(mPos);
        SetButtonStates(nullptr, 1);
        return 1;
    }
    return CForm::DoCommand(cmd);
}

int ToolBarForm::Validate(CBox* box) {
    if (!box) return 1;
    CWind* wind = GetWind();
    // A toolbar window may deal with the control itself; only if it declines are the commands
    // below posted. The class test is what permits the cast.
    if (wind && wind->IsA(kTBWindClass) && static_cast<CTBWind*>(wind)->ValidateTBControl(box)) return 1;
    switch (box->GetCommand()) {
        case kCmdSizeBox: {
            int32_t size = 0;
            // The size travels in the command argument: 12 is posted as 5012.
            if (gApp && box->GetLong(&size)) gApp->PostCommandToView(this, kCmdPostArgument2, kSizeCmdBase + size);
            break;
        }
        case kCmdColourBox: {
            int32_t colour = 0;
            CView* saved = mSavedView;
            // Cleared at once, so one click hands a colour over once at most and no stale view is
            // kept.
            mSavedView = nullptr;
            if (gApp && saved && IsValidView(saved) && box->GetLong(&colour)) {
                gApp->PostCommandToView(saved, kCmdColourBox, colour);
                saved->BecomeFocus();
            }
            break;
        }
        case kCmdFontChooser: {
            unsigned char face[256] = {0};
            const int32_t n = box->GetText(face + 1, 255);
            if (gApp && n > 0) {
                // The name becomes a length-prefixed string; at most 255 bytes were read, so the
                // length fits its byte.
                face[0] = static_cast<unsigned char>(n);
                const int32_t id = gpSystemFontMap ? gpSystemFontMap->GetFontIDByFace(kFontLocalID, face) : 0;
                // Font 7 is posted as 4007; without a font map the id is 0 and 4000 is posted.
                gApp->PostCommandToView(this, kCmdPostArgument1, kFontCmdBase + id);
            }
            break;
        }
        default: break;
    }
    return 1;
}

void ToolBarForm::UpdateMenus() {
    // Handled before the base class, which is left out for the palette, so there only the close
    // command is enabled here.
    UpdateBarMenus();
    if (mPos != kTBPalette) CForm::UpdateMenus();
}

void ToolBarForm::UpdateBarMenus() {
    if (gMenuBar) {
        if (mPos == kTBPalette) {
            gMenuBar->EnableCmd(kCmdClose);
        } else {
            // Turns the item that shows the toolbar into one that hides it. If that item cannot be
            // changed, the hide item is addressed instead, with no new label.
            if (!gMenuBar->ModifyMenuItem(kCmdShowToolbar, kCmdHideToolbarItem, kBarLabelList, kHideToolbarLabelItem))
                gMenuBar->ModifyMenuItem(kCmdHideToolbarItem, kCmdHideToolbarItem, nullptr);
            gMenuBar->EnableCmd(kCmdHideToolbarItem);
            // The menu offers the state the bar is not in: while captions are shown, the item
            // switches to icons only.
            const long want = mTextShown ? kCmdIconsOnly : kCmdIconsAndText;
            const long other = mTextShown ? kCmdIconsAndText : kCmdIconsOnly;
            gMenuBar->ModifyMenuItem(other, want, kBarLabelList, mTextShown ? kLabelTextItem : kLabelIconsItem);
            gMenuBar->EnableCmd(static_cast<int32_t>(want));
            gMenuBar->EnableCmd(kCmdCustomizeToolbars);
        }
    }
}

// Paints the whole pane whatever part was asked for: background, then the boxes, then edge lines
// and grip on top.
void ToolBarForm::Draw(RECT*) {
    if (!gDC || !mHwnd) return;
    RECT pane = mPaneRect;
    FillRect(gDC, &pane, GetSysColorBrush(COLOR_BTNFACE));
    {
        const int saved = g3DLook;
        // Put back after the drawing, because the setting is global and other forms draw by it.
        g3DLook = 1;
        CForm::Draw(&pane);
        g3DLook = saved;
    }
    const int L = pane.left, T = pane.top, R = pane.right, B = pane.bottom;
    const int w = R - L, h = B - T;
    auto edge = [&]() { TQSetStdColourBack(mEdgeColour, 0); };
    switch (mPos) {
        case kTBTop:
            edge();
            PaintLine(L, B - 1, w, 1);
            SetFore(COLOR_BTNHIGHLIGHT);
            PaintLine(L, T, w, 1);
            // The grip consists of light lines at 2 and 6 and dark ones at 4 and 8, within the 10
            // pixels GetInitialOffset keeps free. A top bar that cannot be moved has none.
            if (mMovable) {
                PaintLine(L + 2, T + 3, 1, h - 6);
                PaintLine(L + 2, T + 2, 2, 1);
                PaintLine(L + 6, T + 3, 1, h - 6);
                PaintLine(L + 6, T + 2, 2, 1);
                SetFore(COLOR_BTNSHADOW);
                PaintLine(L + 4, T + 2, 1, h - 4);
                PaintLine(L + 2, B - 3, 2, 1);
                PaintLine(L + 8, T + 2, 1, h - 4);
                PaintLine(L + 6, B - 3, 2, 1);
            }
            break;
        case kTBBottom:
            SetFore(COLOR_BTNSHADOW);
            PaintLine(L + 4, T + 3, 1, h - 4);
            PaintLine(L + 2, B - 2, 2, 1);
            PaintLine(L + 8, T + 3, 1, h - 4);
            PaintLine(L + 6, B - 2, 2, 1);
            SetFore(COLOR_BTNHIGHLIGHT);
            PaintLine(L, T, w, 1);
            PaintLine(L + 2, T + 4, 1, h - 6);
            PaintLine(L + 2, T + 3, 2, 1);
            PaintLine(L + 6, T + 4, 1, h - 6);
            PaintLine(L + 6, T + 3, 2, 1);
            break;
        case kTBLeft:
        case kTBRight: {
            // Both sides share the drawing, mirrored: the edge line lies on the side facing the
            // window's content, at the right of a left bar and at the left of a right bar, with
            // the light line just inside it.
            const bool left = mPos == kTBLeft;
            const int edgeX = left ? R - 1 : L, hiX = left ? R - 2 : L + 1;
            const int x0 = left ? L + 1 : L + 3, endX = left ? R - 5 : R - 3;
            SetFore(COLOR_BTNHIGHLIGHT);
            PaintLine(hiX, T, 1, h);
            edge();
            PaintLine(edgeX, T, 1, h);
            SetFore(COLOR_BTNSHADOW);
            PaintLine(x0, T + 4, w - 5, 1);
            PaintLine(x0, T + 8, w - 5, 1);
            PaintLine(endX, T + 2, 1, 2);
            PaintLine(endX, T + 6, 1, 2);
            SetFore(COLOR_BTNHIGHLIGHT);
            PaintLine(x0 + 1, T + 2, w - 7, 1);
            PaintLine(x0 + 1, T + 6, w - 7, 1);
            PaintLine(x0, T + 2, 1, 2);
            PaintLine(x0, T + 6, 1, 2);
            break;
        }
        default: break;
    }
}
