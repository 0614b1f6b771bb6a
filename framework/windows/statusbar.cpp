/*
 * Shows a line of text and a progress gauge in a form built from a template. CStatusBar loads the
 * form and passes updates on to it through UpdateWidget, which changes the stored text and numbers
 * and invalidates the form; Draw later paints from that state. InitializeButtons must have found
 * the text and gauge boxes first, since SetSizes lays them out again for each new width and Draw
 * skips whichever is absent. Hiding the gauge gives its room to the text.
 */
#include "framework/windows/statusbar.h"

#include <algorithm>
#include <cstdint>

#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/wind.h"
#include "platform/wingdi.h"

namespace {

constexpr int kStatusCursor = 137;
constexpr uint32_t kBoxHiddenBit = 0x100;
constexpr int16_t kHideStatusLabelItem = 8;

// a * b / c rounded to the nearest integer.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    // The product is 64-bit, and half the divisor is added before dividing: 7 * 1 / 2 becomes (7 +
    // 1) / 2 = 4.
    int64_t n = static_cast<int64_t>(a) * b;
    int64_t q = (n + (n >= 0 ? c / 2 : -c / 2)) / c;
    return static_cast<int>(q);
}

// The first byte holds the length, so the text needs no terminating zero and may have up to 255
// characters. Null gives an empty string.
std::string FromPascal(const unsigned char* p) {
    return p ? std::string(reinterpret_cast<const char*>(p + 1), p[0]) : std::string();
}

void SetRight(CBox* box, int right) {
    RECT b = box->GetBounds();
    b.right = right;
    box->SetBounds(&b);
}

void SetLeftRight(CBox* box, int left, int right) {
    RECT b = box->GetBounds();
    b.left = left;
    b.right = right;
    box->SetBounds(&b);
}

}  // namespace

CPropertyRoot* ClassRegStatusBarForm() { return new StatusBarForm; }

const tPropListItem* StatusBarForm::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"StatusBarForm", kPropCString, 0, 0, kClassID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

void StatusBarForm::InitializeButtons(RECT* rect) {
    mTextBox = mGauge = nullptr;
    if (TBFormBox* root = GetRoot()) {
        for (int i = 0; i < root->GetNumChildren(); ++i) {
            CBox* box = root->GetNthChild(i);
            box->SetOnToolbar(1);
            // The first box with each command wins; a later duplicate is left to draw itself like
            // any other box.
            if (box->GetCommand() == kCmdTextBox && !mTextBox) mTextBox = box;
            if (box->GetCommand() == kCmdGauge && !mGauge) {
                mGauge = box;
                // The template's gauge width is kept because SetSizes overwrites the box's bounds
                // and still needs the original as an upper limit.
                mGaugeWidth = box->GetBounds().right - box->GetBounds().left;
            }
        }
    }
    if (mGauge && mFillHidden) mGauge->SetAttrs(mGauge->GetAttrs() | kBoxHiddenBit);
    ReAlign();
    SetSizes(rect ? rect->right - rect->left : 0);
    SetBoundaries(rect, 0);
}

void StatusBarForm::ReAlign() {
    TBFormBox* root = GetRoot();
    if (!root) return;
    for (int i = 0; i < root->GetNumChildren(); ++i) {
        const RECT& b = root->GetNthChild(i)->GetBounds();
        mContentWidth = std::max<int>(mContentWidth, b.right);
        mContentHeight = std::max<int>(mContentHeight, b.bottom);
    }
}

void StatusBarForm::SetSizes(int W) {
    if (mTextBox) {
        const int left = mTextBox->GetBounds().left;
        if (!mGauge || mFillHidden) {
            SetRight(mTextBox, W);
        } else {
            // The text gets 65 percent, but the gauge never grows past its template width. With
            // left 0 and a gauge of 150, a width of 600 gives 390, which would leave 210, so c
            // becomes 450; a width of 400 gives 260 and the gauge shrinks to what is left.
            int c = left + MulDiv(W - left, 65, 100);
            if (W - c > mGaugeWidth) c = W - mGaugeWidth;
            SetRight(mTextBox, c);
            SetLeftRight(mGauge, c + 1, W);
        }
    }
    if (TBFormBox* root = GetRoot()) {
        RECT rb = root->GetBounds();
        // The root box is only ever widened here, so after the bar narrows the content width keeps
        // the larger value.
        if (rb.right < W) {
            rb.right = W;
            root->SetBounds(&rb);
        }
        mContentWidth = root->GetBounds().right;
        mContentHeight = root->GetBounds().bottom;
    }
    Inval();
}

// Help text replaces what is shown but not mStatus, so a status update with null data brings the
// last status text back. Null fill data sets the value to 0 and keeps the maximum.
void StatusBarForm::UpdateWidget(int code, void* data) {
    // What the bar shows before the update: the idle passes set the same
    // status text again and again, and a bar that repainted for each would
    // keep the program from ever resting.
    const std::string shownBefore = mShown;
    const int32_t valueBefore = mValue, maxBefore = mMax;
    switch (code) {
        case kSBStatusText:
            if (data) mStatus = FromPascal(static_cast<const unsigned char*>(data));
            mShown = mStatus;
            break;
        case kSBHelpText:
            mShown = FromPascal(static_cast<const unsigned char*>(data));
            break;
        case kSBFillBar: {
            auto* rec = static_cast<const tSBFillRecord*>(data);
            if (!rec) {
                mValue = 0;
            } else if (rec->kind == 1) {
                mFillHidden = 1;
                if (mGauge) mGauge->SetAttrs(mGauge->GetAttrs() | kBoxHiddenBit);
                RECT r;
                GetInteriorRect(&r);
                SetSizes(r.right - r.left);
            } else if (rec->kind == 2) {
                mFillHidden = 0;
                if (mGauge) mGauge->SetAttrs(mGauge->GetAttrs() & ~kBoxHiddenBit);
                RECT r;
                GetInteriorRect(&r);
                SetSizes(r.right - r.left);
            } else {
                int32_t value = rec->value;
                // A negative maximum means that the one already set stays in force.
                if (rec->maximum >= 0) mMax = rec->maximum;
                // A moving block: value and maximum 0 step the value on.
                if (rec->maximum == 0 && rec->value == 0) value = mValue + 1;
                mValue = value;
            }
            break;
        }
        default: return;
    }
    // Hiding or showing the gauge changes none of these three, but SetSizes has already
    // invalidated the form by then.
    if (mShown == shownBefore && mValue == valueBefore && mMax == maxBefore) return;
    Inval();
}

void StatusBarForm::AdjustSize(int dx, int dy) {
    CWin::AdjustSize(dx, dy);
    RECT r;
    GetInteriorRect(&r);
    SetSizes(r.right - r.left);
}

void StatusBarForm::UpdateCursor(TQPoint) { TQSetCursor(kStatusCursor); }

void StatusBarForm::Click(TQPoint where) {
    CWind* w = GetWind();
    if (w && !w->IsActive()) w->Select();
    ToolBarForm::Click(where);
}

void StatusBarForm::UpdateMenus() {
    if (gMenuBar) {
        gMenuBar->ModifyMenuItem(kCmdShowStatusBar, kCmdHideStatusBar, kBarLabelList, kHideStatusLabelItem);
        gMenuBar->EnableCmd(kCmdHideStatusBar);
    }
    CForm::UpdateMenus();
}

void StatusBarForm::Draw(RECT* r) {
    if (!gDC || !mHwnd) return;
    RECT pane = mPaneRect;
    FillRect(gDC, &pane, GetSysColorBrush(COLOR_BTNFACE));
    if (mTextBox) {
        RECT t = mTextBox->GetBounds();
        DrawFramedBox(&t, kFrameThinRaised, 0, 1, 1);
        t.left += 3;
        t.right -= 3;
        SetBkMode(gDC, TRANSPARENT);
        SetTextColor(gDC, GetSysColor(COLOR_BTNTEXT));
        TQTextFont(1);
        TQTextSize(8);
        TQSelectFont();
        DrawTextA(gDC, mShown.c_str(), static_cast<int>(mShown.size()), &t,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    if (mGauge && !mFillHidden) {
        RECT g = mGauge->GetBounds();
        DrawFramedBox(&g, kFrameThinRaised, 0, 1, 1);
        g.left += 2;
        g.top += 2;
        g.right -= 2;
        g.bottom -= 2;
        RECT fill = g;
        if (mMax > 0 && g.right > g.left) {
            // The value is limited to 0..mMax so that the fill stays inside the frame: 30 of 120
            // in a gauge 100 wide fills 25 pixels.
            fill.right = g.left + MulDiv(g.right - g.left, std::clamp(mValue, 0, mMax), mMax);
        } else if (mMax == 0 && mValue > 0 && g.right > g.left) {
            // No total known: a block 15 pixels wide that steps 16 pixels
            // along with the value, as the frame's indicator moves.
            const int room = static_cast<int>(g.right - g.left) - 16;
            // In a gauge 116 wide room is 100, so value 7 gives 112 % 100 = 12 and the block
            // covers 12..27. Below 17 pixels room is less than 1; the block then stays at the left
            // edge, which also avoids a remainder by zero.
            fill.left = g.left + (room < 1 ? 0 : static_cast<int>((static_cast<int64_t>(mValue) * 16) % room));
            fill.right = std::min<decltype(g.right)>(fill.left + 15, g.right);
        } else {
            fill.right = fill.left;
        }
        if (fill.right > fill.left) {
            HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
            FillRect(gDC, &fill, b);
            DeleteObject(b);
        }
    }
    // Any other box of the bar (a message's view-scale box) draws itself.
    if (TBFormBox* root = GetRoot()) {
        // The text box above may have changed the font and size, so they are set again for the
        // boxes that draw themselves.
        TQTextFont(1);
        TQTextSize(gDefaultFontSize);
        TQTextFace(0);
        for (int i = 0; i < root->GetNumChildren(); ++i) {
            CBox* box = root->GetNthChild(i);
            if (box == mTextBox || box == mGauge || (box->GetAttrs() & kBoxHiddenBit)) continue;
            box->Draw(kDrawAll);
        }
    }
    COLORREF c = GetSysColor(COLOR_BTNHIGHLIGHT);
    TQRGBForeColour(TQRGBColour{GetRValue(c), GetGValue(c), GetBValue(c), 0});
    PaintLine(pane.left, pane.top + 1, pane.right - pane.left, 1);
    (void)r;
}

// ---------------------------------------------------------------------------

int CStatusBar::LoadStatusBar(long runningID, long templateID, CView* window, int edgeColour) {
    mRunningID = runningID;
    mTemplateID = templateID;
    mPos = kTBStatusBar;
    ToolBarPrefs s = DefaultToolBarPrefs(static_cast<int32_t>(templateID));
    s.textShown = 0;
    s.position = kTBStatusBar;
    auto* form = new StatusBarForm(this, edgeColour);
    mForm = form;
    RECT r{0, 0, 0, 0};
    if (window) window->GetUseableRect(&r);
    if (form->GetTBForm(runningID, &s, &r, window) == 0) {
        form->SetEditable(1);
        return 1;
    }
    TQprintf("StatBar ID = %d not found\n", static_cast<int>(templateID));
    // Cleared before the form is disposed, so that later calls to UpdateWidget find null and do
    // nothing.
    mForm = nullptr;
    form->UnLink();
    form->Dispose();
    return 0;
}

void CStatusBar::UpdateWidget(int code, void* data) {
    if (mForm) mForm->UpdateWidget(code, data);
}

void CStatusBar::SetFillBar(int32_t value, int32_t maximum) {
    // Kind 0 is neither hide nor show, so the record is read as numbers. It lives on the stack,
    // which is enough because the form copies the values during the call.
    tSBFillRecord rec{0, value, maximum};
    UpdateWidget(kSBFillBar, &rec);
}

void CStatusBar::DrawStatusHelp(const unsigned char* text) {
    // The cast only fits the shared void pointer; the help branch reads the text and does not
    // write to it. Null clears the line.
    UpdateWidget(kSBHelpText, const_cast<unsigned char*>(text));
}
