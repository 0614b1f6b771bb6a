#include "framework/windows/toolbarform.h"

#include <algorithm>
#include <cstring>

#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/forms/formtemplate.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/windows/menubarmemory.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/tooltip.h"
#include "framework/windows/wind.h"
#include "platform/wingdi.h"

namespace {

constexpr TQOSType kToolbarTemplateType = FourCC('Q', 'V', 't', 'b');
constexpr int kNoTemplate = -1;
constexpr long kCmdFontBox = 74;
constexpr long kCmdSizeBox = 75;
constexpr long kCmdColourBox = 76;
constexpr long kCmdFontChooser = 4000;
constexpr long kCmdLabelledAs472 = 10000;
constexpr long kCmdHideToolbarItem = 651;
constexpr long kCmdCloseWindow = 4;
constexpr int16_t kLabelTextItem = 9;
constexpr int16_t kLabelIconsItem = 10;
constexpr int16_t kHideToolbarLabelItem = 2;
constexpr int kOtherBoxWidth = 40;
constexpr int kFontBoxWidth = 100;
constexpr int kPaletteCellWidth = 78;
constexpr int kPaletteCellHeight = 50;
constexpr int kFloatingSpacerHeight = 22;
constexpr int kButtonTextPoints = 8;
constexpr int32_t kWindClass = 77;

const std::string kNoText;

bool Vertical(TBPos p) { return p == kTBLeft || p == kTBRight; }

void SetFore(int sysColour) {
    COLORREF c = GetSysColor(sysColour);
    TQRGBForeColour(TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0});
}

// A one-pixel frame: the top and left edges in one system colour, the bottom
// and right in another (raised or sunken).
void DrawEdges(const RECT& r, int topLeft, int bottomRight) {
    SetFore(topLeft);
    PaintLine(r.left, r.top, r.right - r.left, 1);
    PaintLine(r.left, r.top, 1, r.bottom - r.top);
    SetFore(bottomRight);
    PaintLine(r.left, r.bottom - 1, r.right - r.left, 1);
    PaintLine(r.right - 1, r.top, 1, r.bottom - r.top);
}

void SetAttr(CBox* box, uint32_t bit, bool on) {
    uint32_t a = box->GetAttrs();
    box->SetAttrs(on ? (a | bit) : (a & ~bit));
}

}  // namespace

TBFormBox::~TBFormBox() {
    if (mForm) mForm->RootGone();
}

CPropertyRoot* ClassRegToolBarForm() { return new ToolBarForm; }
int gNewToolBarForm = CPropertyRoot::RegisterClass(ToolBarForm::kClassID, ClassRegToolBarForm);

ToolBarForm::ToolBarForm() { mMovable = 1; }

ToolBarForm::ToolBarForm(ToolBar* bar, int edgeColour) : mToolBar(bar), mEdgeColour(edgeColour) {}

ToolBarForm::~ToolBarForm() {
    if (spLastView == this) spLastView = nullptr;
    if (mRoot) {
        TBFormBox* root = mRoot;
        mRoot = nullptr;
        root->Forget();
        root->Dispose();
    }
    // Destroying the form removes its toolbar from the application.
    if (ToolBar* bar = mToolBar) {
        mToolBar = nullptr;
        bar->FormGone();
        bar->Remove();
    }
}

bool ToolBarForm::IsButton(const CBox* box) {
    return box && (box->IsA(kButtonClass) || box->IsA(kURLButtonClass) || box->IsA(kOpenFormButtonClass) ||
                   box->IsA(kDynamicButtonClass));
}

const std::string& ToolBarForm::Caption(const CBox* box) const {
    auto it = mCaptions.find(box);
    return it == mCaptions.end() ? kNoText : it->second;
}

const std::string& ToolBarForm::Tooltip(const CBox* box) const {
    auto it = mTooltips.find(box);
    return it == mTooltips.end() ? Caption(box) : it->second;
}

int ToolBarForm::GetTBForm(long viewID, ToolBarPrefs* settings, RECT* rect, CView* holder) {
    mTemplateID = settings->templateID;
    RECT none{0, 0, 0, 0};
    int e = IPane(static_cast<int>(viewID), kWFChildPane, rect ? rect : &none, holder, holder);
    if (e) return e;
    TQHandle h = TQGetResource(kToolbarTemplateType, static_cast<int16_t>(mTemplateID));
    if (!h) return kNoTemplate;
    mRoot = new TBFormBox(this);
    mRoot->IPaneBox(this, 1);
    tFormTemplateLoad load;
    e = LoadFormTemplate(h, mRoot, &load);
    TQReleaseResource(&h);
    if (e) return e;
    mHover = nullptr;
    SetTBPosition(static_cast<TBPos>(settings->position));
    mIconSet = settings->iconSet;
    mReserved = settings->reserved12;
    mTextShown = settings->textShown;
    settings->reserved24 = 0;
    mWrapRows = mPos == kTBFloating || mPos == kTBPalette;
    mMovable = mPos != kTBPalette && mPos != kTBStatusBar;
    if (mPos != kTBPalette) mCanTakeFocus = 0;
    InitializeButtons(rect);
    return 0;
}

int ToolBarForm::Reload(long templateID, ToolBarPrefs* settings) {
    CView* holder = mParent;
    if (!holder) return kNoTemplate;
    RECT r;
    holder->GetInteriorRect(&r);
    MoveRect(&r, -r.left, -r.top);
    if (mRoot) {
        TBFormBox* root = mRoot;
        mRoot = nullptr;
        root->Forget();
        root->Dispose();
    }
    mCaptions.clear();
    mTooltips.clear();
    mHover = nullptr;
    TQHandle h = TQGetResource(kToolbarTemplateType, static_cast<int16_t>(templateID));
    if (!h) return kNoTemplate;
    mTemplateID = templateID;
    mRoot = new TBFormBox(this);
    mRoot->IPaneBox(this, 1);
    tFormTemplateLoad load;
    int e = LoadFormTemplate(h, mRoot, &load);
    TQReleaseResource(&h);
    if (e) return e;
    SetTBPosition(static_cast<TBPos>(settings->position));
    mIconSet = settings->iconSet;
    mTextShown = settings->textShown;
    InitializeButtons(&r);
    return 0;
}

void ToolBarForm::SetTBPosition(TBPos position) {
    mPos = position;
    if (position == kTBPalette || (Vertical(position) && mTextShown)) {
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

void ToolBarForm::GetInitialOffset(TQPoint* pt) const {
    switch (mPos) {
        case kTBTop:
        case kTBBottom: *pt = TQPoint{10, 2}; break;
        case kTBLeft: *pt = TQPoint{2, 10}; break;
        case kTBRight: *pt = TQPoint{3, 10}; break;
        default: *pt = TQPoint{2, 2}; break;
    }
}

void ToolBarForm::SetButtonText(CBox* button, long command) {
    if (command == kCmdLabelledAs472) command = 472;
    unsigned char label[256] = {0};
    if (!TQGetMenuString(label, 255, static_cast<int32_t>(command), 0, 1, 0) || !label[0]) return;
    char text[256];
    PtoCstrcpy(text, label);
    size_t n = std::strlen(text);
    while (n && text[n - 1] == '.') text[--n] = 0;
    mCaptions[button] = text;
    unsigned char shortcut[32] = {0};
    if (TQGetModifierString(shortcut, static_cast<int32_t>(command), 24) > 0) {
        char s[32];
        PtoCstrcpy(s, shortcut);
        mTooltips[button] = std::string(text) + s;
    } else {
        mTooltips.erase(button);
    }
}

void ToolBarForm::InitializeButtons(RECT* rect) {
    if (!mRoot) return;
    for (int i = 0; i < mRoot->GetNumChildren(); ++i) {
        CBox* box = mRoot->GetNthChild(i);
        if (!IsButton(box)) continue;
        SetAttr(box, kTBHot, false);
        SetButtonText(box, box->GetCommand());
        SetAttr(box, kTBMultiLine, Vertical(mPos) || mPos == kTBPalette);
    }
    SetButtonStates(rect, 0);
}

void ToolBarForm::SetSpacerSize(TBPos position, RECT* r, CBox*) {
    int w, h;
    MinButtonSize(&w, &h);
    if (position == kTBTop || position == kTBBottom) {
        r->right = r->left + kSpacerSize;
        r->bottom = r->top + h;
    } else if (Vertical(position)) {
        r->right = r->left + w;
        r->bottom = r->top + kSpacerSize;
    } else {
        r->right = r->left + kSpacerSize;
        r->bottom = r->top + kFloatingSpacerHeight;
    }
}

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
            // A button's own size is the one its template gives it.
            const RECT& b = box->GetBounds();
            w = std::max<int>(b.right - b.left, minW);
            h = std::max<int>(b.bottom - b.top, minH);
        }
    } else if (cmd == kCmdToolbarSpacer) {
        RECT s{0, 0, 0, 0};
        SetSpacerSize(mPos, &s, box);
        w = s.right;
        h = s.bottom;
    } else if (Vertical(mPos)) {
        w = minW;
        h = minH;
    } else {
        w = (cmd == kCmdFontBox || cmd == kCmdFontChooser) ? kFontBoxWidth : kOtherBoxWidth;
        h = minH;
    }
    if (Vertical(mPos)) {
        cell->top = cell->bottom + 1;
        cell->bottom = cell->top + h;
        if (cell->right - cell->left < w) cell->right = cell->left + w;
    } else {
        cell->left = cell->right + 1;
        cell->right = cell->left + w;
        if (cell->bottom - cell->top < h) cell->bottom = cell->top + h;
    }
}

void ToolBarForm::SetButtonStates(RECT* rect, int flag) {
    if (!mRoot) return;
    TQPoint start;
    GetInitialOffset(&start);
    RECT cell{start.x, start.y, start.x, start.y};
    mContentWidth = mContentHeight = 0;
    for (int i = 0; i < mRoot->GetNumChildren(); ++i) {
        CBox* box = mRoot->GetNthChild(i);
        if (IsButton(box)) {
            if (!mTextShown) SetAttr(box, kTBTextHidden, true);
            else if (!Caption(box).empty()) SetAttr(box, kTBTextHidden, false);
        }
        GetButtonPosition(box, &cell);
        if (mWrapRows && rect && cell.right > rect->right) {
            // A new row, one pixel below what is laid out so far.
            int w = cell.right - cell.left, h = cell.bottom - cell.top;
            cell.left = start.x;
            cell.right = start.x + w;
            cell.top = mContentHeight + 1;
            cell.bottom = cell.top + h;
        }
        const long cmd = box->GetCommand();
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
    if (mRoot) {
        RECT rb{0, 0, W, H};
        mRoot->SetBounds(&rb);
    }
    SetSizing(hs, vs);
}

int ToolBarForm::RecalcAlignment(RECT* rect) {
    int w = mContentWidth, h = mContentHeight;
    SetBoundaries(rect, 0);
    return (w != mContentWidth ? 1 : 0) | (h != mContentHeight ? 2 : 0);
}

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

void ToolBarForm::UpdateButtons(MemoryMenuBar* bar) {
    if (!mRoot || CWind::DontActivate || mPos == kTBStatusBar || !IsVisible()) return;
    if (!bar) {
        for (int i = 0; i < mRoot->GetNumChildren(); ++i) {
            CBox* box = mRoot->GetNthChild(i);
            SetAttr(box, kTBProtected | kTBDown, false);
        }
        Inval();
        return;
    }
    CWind* wind = GetWind();
    const bool live = IsActive() || (wind && wind->IsActive()) || mPos == kTBFloating;
    for (int i = 0; i < mRoot->GetNumChildren(); ++i) {
        CBox* box = mRoot->GetNthChild(i);
        const uint32_t before = box->GetAttrs();
        if (live) {
            long c = box->GetCommand();
            if (c == kCmdSizeBox) c = kCmdSmaller;
            if (c == kCmdColourBox) c = kCmdOtherColour;
            const bool enabled = bar->IsEnabled(static_cast<int32_t>(c));
            const bool prot = (before & kTBProtected) != 0;
            if (prot == enabled) SetAttr(box, kTBProtected, !enabled);
            if (IsButton(box) && ((before & kTBDown) != 0) != bar->IsChecked(static_cast<int32_t>(c)))
                SetAttr(box, kTBDown, !(before & kTBDown));
        } else if (!(before & kTBProtected)) {
            SetAttr(box, kTBProtected, true);
        }
        if (box->GetAttrs() != before) RedrawBox(box);
    }
}

CBox* ToolBarForm::BoxAt(TQPoint where) const {
    if (!mRoot) return nullptr;
    for (int i = 0; i < mRoot->GetNumChildren(); ++i) {
        CBox* box = mRoot->GetNthChild(i);
        const RECT& b = box->GetBounds();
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
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    spLastView = this;
    CBox* box = BoxAt(where);
    CBox* previous = mHover;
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
    if (previous && previous != box && (previous->GetAttrs() & kTBHot)) {
        SetAttr(previous, kTBHot, false);
        RedrawBox(previous);
    }
}

void ToolBarForm::CursorLeave() {
    if (mHover && (mHover->GetAttrs() & kTBHot)) {
        SetAttr(mHover, kTBHot, false);
        RedrawBox(mHover);
    }
    mHover = nullptr;
    CPane::CursorLeave();
}

void ToolBarForm::Click(TQPoint where) {
    CBox* box = BoxAt(where);
    if (gpToolTipWind) {
        gpToolTipWind->ChuckTimer();
        gpToolTipWind->Hide();
    }
    if (!box) {
        SelectWindow();
        if (mMovable && TQMouseMoved() && mParent) mParent->DoCommand(kCmdDragToolbar);
        return;
    }
    if (!mEditable) return;
    SelectWindow();
    if (!IsButton(box) || (box->GetAttrs() & kTBProtected)) return;
    // The button shows pressed while the mouse is held over it; releasing over
    // it runs its command.
    const long cmd = box->GetCommand();
    SetAttr(box, kTBDown, true);
    RedrawBox(box);
    while (TQStillDown()) {
        // A look at the queue lets the display deliver the next input.
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    if (!IsValidView(this)) return;
    TQPoint up;
    TQGetMouse(&up);
    GlobalToLocal(&up);
    SetAttr(box, kTBDown, false);
    RedrawBox(box);
    const RECT& b = box->GetBounds();
    if (up.x >= b.left && up.x < b.right && up.y >= b.top && up.y < b.bottom) DoTheCommand(cmd);
}

long ToolBarForm::DoCommand(long cmd) {
    if ((cmd == kCmdIconsOnly || cmd == kCmdIconsAndText) && mPos != kTBPalette) {
        mTextShown = cmd == kCmdIconsAndText;
        SetTBPosition(mPos);
        SetButtonStates(nullptr, 1);
        return 1;
    }
    return CPane::DoCommand(cmd);
}

void ToolBarForm::UpdateMenus() {
    UpdateBarMenus();
    CPane::UpdateMenus();
}

void ToolBarForm::UpdateBarMenus() {
    if (gMenuBar) {
        if (mPos == kTBPalette) {
            gMenuBar->EnableCmd(kCmdCloseWindow);
        } else {
            if (!gMenuBar->ModifyMenuItem(kCmdShowToolbar, kCmdHideToolbarItem, kBarLabelList, kHideToolbarLabelItem))
                gMenuBar->ModifyMenuItem(kCmdHideToolbarItem, kCmdHideToolbarItem, nullptr);
            gMenuBar->EnableCmd(kCmdHideToolbarItem);
            const long want = mTextShown ? kCmdIconsOnly : kCmdIconsAndText;
            const long other = mTextShown ? kCmdIconsAndText : kCmdIconsOnly;
            gMenuBar->ModifyMenuItem(other, want, kBarLabelList, mTextShown ? kLabelTextItem : kLabelIconsItem);
            gMenuBar->EnableCmd(static_cast<int32_t>(want));
            gMenuBar->EnableCmd(kCmdCustomizeToolbars);
        }
    }
}

void ToolBarForm::DrawBox(CBox* box) {
    const RECT& b = box->GetBounds();
    const uint32_t a = box->GetAttrs();
    const long cmd = box->GetCommand();
    if (cmd == kCmdToolbarSpacer) return;
    if (!IsButton(box)) {
        RECT r = b;
        DrawFramedBox(&r, kFrameThinRaised, 1, 1, 0);
        return;
    }
    // Hot buttons are raised, pressed and marked ones sunken, the rest flat.
    RECT r = b;
    if (a & kTBDown)
        DrawEdges(r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    else if (a & kTBHot)
        DrawEdges(r, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    std::string text = Caption(box);
    if (text.empty()) text = std::to_string(cmd);
    if ((a & kTBTextHidden) && text.size() > 2) text = text.substr(0, 2);
    SetFore((a & kTBProtected) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    SetBkMode(gDC, TRANSPARENT);
    TQTextFont(1);
    TQTextSize(kButtonTextPoints);
    RECT t = r;
    t.left += 2;
    t.top += 2;
    t.right -= 2;
    t.bottom -= 2;
    TQSelectFont();
    DrawTextA(gDC, text.c_str(), static_cast<int>(text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void ToolBarForm::Draw(RECT*) {
    if (!gDC || !mHwnd) return;
    RECT pane = mPaneRect;
    FillRect(gDC, &pane, GetSysColorBrush(COLOR_BTNFACE));
    if (mRoot)
        for (int i = 0; i < mRoot->GetNumChildren(); ++i) DrawBox(mRoot->GetNthChild(i));
    const int L = pane.left, T = pane.top, R = pane.right, B = pane.bottom;
    const int w = R - L, h = B - T;
    auto edge = [&]() { TQSetStdColourBack(mEdgeColour, 0); };
    switch (mPos) {
        case kTBTop:
            edge();
            PaintLine(L, B - 1, w, 1);
            SetFore(COLOR_BTNHIGHLIGHT);
            PaintLine(L, T, w, 1);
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
