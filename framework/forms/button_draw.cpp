// The look of buttons: where the icon and the caption go, the standard and
// coloured faces, the toolbar faces, and the toolbar spacer's line.
#include <algorithm>

#include "foundation/reslookup.h"
#include "framework/forms/button.h"
#include "framework/forms/form.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/windows/pane.h"
#include "platform/winuser.h"

namespace {

// Measures a button's icon and caption, places them inside its contents, and paints the face,
// icon, caption and focus ring. Draw and DrawButton both end in DrawButtonHere, which picks one of
// three faces and then asks GetPlacement for the two rectangles. GetPlacement measures through
// GetTextAndIconRect and leaves the arithmetic to GetTextAndIconPlacement, a free function that
// needs no button object. An empty rectangle from that function means the part is not drawn, so
// painting depends on placement having run first. The toolbar spacer at the end shares only the
// drawing primitives.
constexpr TQOSType kColourIconType = FourCC('c', 'i', 'c', 'n');
constexpr int kCornerSize = 2;
constexpr int kDisabledIconLook = 4;

uint32_t StdLong(int index) {
    TQRGBColour c{};
    TQGetStdColourBack(index, &c);
    return TQColourToLong(c);
}

void Line(int x1, int y1, int x2, int y2, int index) { TQDrawLine(x1, y1, x2, y2, StdLong(index), 1); }

// Placement marks a dropped icon or caption with an all-zero rectangle, and this is how the
// drawing code recognises one.
bool HasWidth(const RECT& r) { return r.right > r.left; }


}  // namespace

void GetTextAndIconPlacement(const RECT& content, int iw, int ih, int tw, int th, int textPosition, RECT* icon,
                             RECT* caption) {
    *icon = RECT{0, 0, 0, 0};
    *caption = RECT{0, 0, 0, 0};
    const int l = content.left, t = content.top, r = content.right, b = content.bottom;
    const int W = r - l, H = b - t;
    // Both rectangles are already empty here, so contents under 4 pixels wide show neither icon
    // nor caption.
    if (W < 4) return;
    if (iw == 0 && tw == 0) return;
    // Centred, or one pixel inside the edges when the centred start is not
    // right of the edge (strict) or is left of it (lenient).
    auto across = [&](RECT* rc, int n, bool strict) {
        const int x = l + (W - n) / 2;
        // With W = 20, a strict 18-pixel item starts at l + 1 and keeps its size, while a 19- or
        // 20-pixel one starts at l, fails the test and is cut to the 18 pixels from l + 1 to r -
        // 1. The lenient form lets a 20-pixel item fill the full width.
        if (strict ? x > l : x >= l) {
            rc->left = x;
            rc->right = x + n;
        } else {
            rc->left = l + 1;
            rc->right = r - 1;
        }
    };
    auto down = [&](RECT* rc, int n, bool strict) {
        const int y = t + (H - n) / 2;
        if (strict ? y > t : y >= t) {
            rc->top = y;
            rc->bottom = y + n;
        } else {
            rc->top = t + 1;
            rc->bottom = b - 1;
        }
    };
    if (tw == 0) {
        across(icon, iw, true);
        down(icon, ih, true);
        return;
    }
    if (iw == 0) {
        across(caption, tw, false);
        down(caption, th, false);
        return;
    }
    // Stacking needs room for both heights and the gap. When the contents are too low, a button
    // with a non-zero text position falls through to the side-by-side layout below.
    if (textPosition != 0 && ih + th + kButtonIconGap <= H) {
        across(icon, iw, true);
        across(caption, tw, true);
        // The icon, gap and caption are centred vertically as one block, so the top is set once
        // and the other edges follow from it.
        icon->top = t + (H - (ih + th + kButtonIconGap)) / 2;
        icon->bottom = icon->top + ih;
        caption->top = icon->bottom + kButtonIconGap;
        caption->bottom = caption->top + th;
        return;
    }
    down(icon, ih, true);
    down(caption, th, true);
    // Both fit, so the pair is centred as one block. With W = 100, iw = 16 and tw = 40, the space
    // left over is 44 minus the gap, and half of it goes to the left of the icon.
    if (iw + tw + kButtonIconGap <= W) {
        icon->left = l + (W - (iw + tw + kButtonIconGap)) / 2;
        icon->right = icon->left + iw;
        caption->left = icon->right + kButtonIconGap;
        caption->right = caption->left + tw;
    } else if (iw < W - 2) {
        // The icon keeps its full width at the left edge and the caption gets what remains, which
        // is less than its measured width.
        icon->left = l + 1;
        icon->right = l + 1 + iw;
        // At least one pixel must remain for the caption after the gap; otherwise it is dropped
        // rather than given an inverted rectangle.
        if (r - 1 > icon->right + kButtonIconGap) {
            caption->left = icon->right + kButtonIconGap;
            caption->right = r - 1;
        } else {
            *caption = RECT{0, 0, 0, 0};
        }
    } else {
        // The icon is as wide as the space inside the one-pixel margins, or wider, so it is cut to
        // that space and the caption is dropped.
        icon->left = l + 1;
        icon->right = r - 1;
        *caption = RECT{0, 0, 0, 0};
    }
}

// Intersects rect with inside in place. Rectangles that do not overlap come out inverted, with
// right below left or bottom below top.
void EnsureInsideRect(RECT* rect, const RECT* inside) {
    rect->left = std::max(rect->left, inside->left);
    rect->top = std::max(rect->top, inside->top);
    rect->right = std::min(rect->right, inside->right);
    rect->bottom = std::min(rect->bottom, inside->bottom);
}

void DrawButtonBackground(int down, const RECT* rect, uint32_t attributes) {
    RECT r = *rect;
    const bool isDefault = (attributes & kBoxDefaultButton) != 0;
    if (g3DLook) {
        if (isDefault) {
            // The default ring takes the outermost pixel, and the framed box is then drawn one
            // pixel further in so it does not cover the ring.
            TQSetStdColourBack(kStdColourWindowText, 0);
            TQFrameRect(&r);
            GrowRect(&r, -1);
        }
        DrawFramedBox(&r, down ? kFramePressedButton : kFrameButton, 0, g3DLook, 0);
        TQSetStdColourBack(kStdColourWindowText, 0);
        return;
    }
    const bool deep = TQRectDepth(rect) > 2;
    // A default button gives up one more pixel on each side, which the second outline at the end
    // fills.
    if (isDefault) GrowRect(&r, -1);
    if (deep) {
        TQSetStdColourBack(COLOR_BTNFACE, 0);
        TQPaintRoundRect(&r, kCornerSize, kCornerSize);
    } else {
        TQEraseRoundRect(&r, kCornerSize, kCornerSize);
    }
    // Steps inside the outline drawn last, so the bevel lines are not overpainted by it.
    GrowRect(&r, -1);
    const int l = r.left, t = r.top, rr = r.right, b = r.bottom;
    if (down) {
        if (deep) {
            // A pressed face has shadow only along the left and top edges. On a shallow display
            // nothing is drawn here, and the pressed state shows through the shifted icon and
            // caption instead.
            Line(l, b - 1, l, t, COLOR_BTNSHADOW);
            Line(l, t, rr - 1, t, COLOR_BTNSHADOW);
        }
    } else {
        if (deep) {
            Line(l, b - 2, l, t, COLOR_BTNHIGHLIGHT);
            Line(l, t, rr - 2, t, COLOR_BTNHIGHLIGHT);
            Line(l + 1, b - 3, l + 1, t + 1, COLOR_BTNHIGHLIGHT);
            Line(l + 1, t + 1, rr - 3, t + 1, COLOR_BTNHIGHLIGHT);
        }
        // Shallow displays have no grey shadow to use, so the single bottom and right line takes
        // the window text colour.
        const int shadow = deep ? static_cast<int>(COLOR_BTNSHADOW) : static_cast<int>(kStdColourWindowText);
        Line(l, b - 1, rr - 1, b - 1, shadow);
        Line(rr - 1, b - 1, rr - 1, t, shadow);
        if (deep) {
            Line(l + 1, b - 2, rr - 2, b - 2, COLOR_BTNSHADOW);
            Line(rr - 2, b - 2, rr - 2, t + 1, COLOR_BTNSHADOW);
        }
    }
    TQSetStdColourBack(kStdColourWindowText, 0);
    // The outline starts from the caller's rectangle, because r has been shrunk by now.
    RECT frame = *rect;
    TQFrameRoundRect(&frame, kCornerSize, kCornerSize);
    if (isDefault) {
        GrowRect(&frame, -1);
        TQFrameRoundRect(&frame, kCornerSize, kCornerSize);
    }
}

// ---------------------------------------------------------------------------
// CButton
// ---------------------------------------------------------------------------
void CButton::GetTextAndIconRect(int* iw, int* ih, int* tw, int* th) {
    *iw = *ih = *tw = *th = 0;
    RECT r{0, 0, 0, 0};
    if (ResourceID != 0 && TQGetResourceIconRect(&r, ResourceID)) {
        *iw = r.right - r.left;
        *ih = r.bottom - r.top;
    }
    // Leaves the text size at zero, which makes the placement centre the icon alone.
    if ((fAttributes & kButtonIconOnly) != 0) return;
    RECT size{0, 0, 0, 0};
    // The call must name the base class: CButton's own GetOptimalSize calls this method, so an
    // unqualified call would recurse without end.
    CStringField::GetOptimalSize(&size, 0, 0);
    *tw = size.right - size.left;
    *th = size.bottom - size.top;
}

// Only right and bottom are written, measured from the caller's left and top. A 16x16 icon beside
// 40x12 text with extras of 10 and 6 gives a width of 66 plus the gap and a height of 22. Stacked,
// it gives a width of 50 and a height of 34 plus the gap.
int CButton::GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) {
    if (rect == nullptr) return 1;
    int iw, ih, tw, th;
    GetTextAndIconRect(&iw, &ih, &tw, &th);
    // The gap counts only when both parts exist, so a button with just an icon or just text gets
    // no stray space.
    const int gap = iw > 0 && tw > 0 ? kButtonIconGap : 0;
    const int vgap = ih > 0 && th > 0 ? kButtonIconGap : 0;
    if (BtnTextPosition == 0) {
        rect->right = rect->left + iw + tw + extraWidth + gap;
        rect->bottom = rect->top + std::max(ih, th) + extraHeight;
    } else {
        rect->bottom = rect->top + ih + th + extraHeight + vgap;
        rect->right = rect->left + std::max(iw, tw) + extraWidth;
    }
    return 1;
}

void CButton::GetPlacement(RECT* icon, RECT* caption) {
    int iw, ih, tw, th;
    GetTextAndIconRect(&iw, &ih, &tw, &th);
    GetTextAndIconPlacement(fContents, iw, ih, tw, th, BtnTextPosition, icon, caption);
}

void CButton::Draw(int) { DrawButtonHere(0); }

// Paints outside a normal Draw pass, so it must bracket the drawing with the pane's Prepare and
// UnPrepare itself. A button without a pane is skipped.
void CButton::DrawButton(int pressed) {
    CPane* pane = GetPane();
    if (pane == nullptr) return;
    pane->Prepare();
    DrawButtonHere(pressed);
    pane->UnPrepare();
}

void CButton::DrawButtonHere(int pressed) {
    const RECT R = fAbsBounds;
    const bool down = pressed != 0 || (fAttributes & kButtonDown) != 0;
    // The toolbar test comes first, so a toolbar button with its own colours still gets the
    // toolbar face; its own colour is then used only for the caption.
    if ((fState & kBoxStateOnToolbar) != 0) {
        DrawFramedBox(&R, kFrameFillOnly, 0, 1, 0);
        if ((fAttributes & kBoxDefaultButton) != 0) {
            DrawFramedBox(&R, down ? kFrameThinSunken : kFrameThinRaised, 0, 1, 1);
        } else if (down) {
            TQSetStdColourBack(COLOR_3DLIGHT, 0);
            TQPaintRect(&R);
            DrawFramedBox(&R, kFrameThinSunken, 0, 1, 1);
        }
    } else if ((fAttributes & kBoxOwnColours) != 0) {
        DrawColouredButton(&R, down ? kFrameSunken : kFrameRaised, LongToTQColour(fBackColour),
                           (fAttributes & kBoxDefaultButton) != 0 ? 1 : 0);
    } else {
        DrawButtonBackground(down, &R, fAttributes);
    }

    char text[256];
    int32_t n = 0;
    // The clamp turns a negative result into 0 and keeps the terminator below inside the 256-byte
    // buffer.
    if ((fAttributes & kButtonIconOnly) == 0) n = std::clamp<int32_t>(GetText(text, 255), 0, 255);
    text[n] = 0;

    RECT icon, caption;
    GetPlacement(&icon, &caption);

    if (ResourceID != 0) {
        if (!HasWidth(icon)) {
            // The icon is not there: the form may fetch it; nothing more is drawn
            // until it arrives.
            CForm* form = GetForm();
            // An icon also lacks width when the contents are too narrow, so the resource size
            // decides whether it is really missing. The flag limits the request to one per button,
            // however often it is redrawn.
            if (!fMissingIconAsked && form != nullptr && TQGetResourceSize(kColourIconType, ResourceID) < 0) {
                fMissingIconAsked = true;
                form->BoxIsMissingResource(this, kColourIconType, ResourceID);
            }
            return;
        }
        RECT at = icon;
        if (down) MoveRect(&at, 1, 1);
        TQDrawIcon(&at, ResourceID, (fAttributes & kBoxProtected) != 0 ? kDisabledIconLook : 0);
    }

    if (HasWidth(caption) && n > 0) {
        SetFont();
        if ((fAttributes & kBoxProtected) != 0) {
            // The light copy, one pixel down and right, must be drawn before the shadow-coloured
            // text, which then covers it except at the lower right edges.
            RECT engraved = caption;
            MoveRect(&engraved, 1, 1);
            TQSetStdColourBack(kStdColourWindowBack, 0);
            TQTextBox(text, n, &engraved, kJustCentre);
            TQSetStdColourBack(COLOR_BTNSHADOW, 0);
            TQTextBox(text, n, &caption, kJustCentre);
        } else {
            RECT at = caption;
            if (down) MoveRect(&at, 1, 1);
            if ((fAttributes & kBoxOwnColours) != 0) {
                // The button's own text colour is set directly, so the previous colour is kept and
                // put back.
                const TQRGBColour old = TQRGBForeColour(LongToTQColour(fForeColour));
                TQTextBox(text, n, &at, kJustCentre);
                TQRGBForeColour(old);
            } else {
                TQSetStdColourBack(COLOR_BTNTEXT, 0);
                TQTextBox(text, n, &at, kJustCentre);
            }
        }
        TQSetStdColourBack(kStdColourWindowText, 0);
    }

    if (IsFocusShown()) {
        RECT focus = R;
        // The ring goes around the caption if there is text, else around the icon, else just
        // inside the button's edge.
        if (n > 0) {
            focus = caption;
            GrowRect(&focus, 2);
        } else if (ResourceID != 0) {
            focus = icon;
            GrowRect(&focus, 2);
        } else {
            GrowRect(&focus, -2);
        }
        // Growing by 2 can pass the button's edge when the caption fills the contents, so the ring
        // is clipped to the bounds.
        EnsureInsideRect(&focus, &R);
        TQPaintFocusRect(&focus);
    }
}

// ---------------------------------------------------------------------------
// CToolbarSpacer
// ---------------------------------------------------------------------------
void CToolbarSpacer::Draw(int) {
    FillContents();
    const RECT& b = fAbsBounds;
    if (SpacerStyle == kSpacerVertical) {
        // Two touching one-pixel lines make a groove. With left 10 and right 17, mid is 13, so the
        // shadow falls on column 12 and the highlight on 13.
        const int mid = (b.left + b.right) / 2;
        TQSetStdColourBack(COLOR_BTNSHADOW, 0);
        PaintLine(mid - 1, b.top, 1, b.bottom - b.top);
        TQSetStdColourBack(COLOR_BTNHIGHLIGHT, 0);
        PaintLine(mid, b.top, 1, b.bottom - b.top);
    } else {
        const int mid = (b.top + b.bottom) / 2;
        TQSetStdColourBack(COLOR_BTNSHADOW, 0);
        PaintLine(b.left, mid - 1, b.right - b.left, 1);
        TQSetStdColourBack(COLOR_BTNHIGHLIGHT, 0);
        PaintLine(b.left, mid, b.right - b.left, 1);
    }
    TQSetStdColourBack(kStdColourWindowText, 0);
}
