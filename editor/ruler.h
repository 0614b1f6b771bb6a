// The ruler: the 15-pixel strip above the editing pane with an inch scale
// between the document margins and icons for the margins, the paragraph's
// indents, its tab stops and the default tab marks. Dragging an icon changes
// the document margins or the style of the selected paragraphs through one
// editor transaction (one undo step for the whole drag); a click in the lower
// band adds a tab stop.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/windows/pane.h"

class CDocEditPane;
class CDocUpdateControl;
class CStyle;
class CTextStyle;

// Icon places in ruler pixels.
struct tRulerIconPositions {
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t firstIndent = 0;
    int32_t leftIndent = 0;
    int32_t rightIndent = 0;
    // 0-199 the default marks drawn; 200 + i the explicit stop i (from 1).
    int32_t tabs[400] = {};
    int16_t tabCount = 0;
    int16_t markCount = 0;
};

enum tRulerTrackItem : int {
    kRulerNone = 0,
    kRulerTabStop = 1,
    kRulerNewTabStop = 2,
    kRulerDefaultMark = 3,
    kRulerLeftMargin = 4,
    kRulerRightMargin = 5,
    kRulerLeftIndent = 6,
    kRulerRightIndent = 7,
    kRulerFirstIndent = 8,
};

class CRuler : public CPane {
public:
    static constexpr int kHeight = 15;
    static constexpr int kMaxTabs = 200;
    // Icons.
    enum : int16_t {
        kIconLeftMargin = 15500,
        kIconRightMargin = 15501,
        kIconFirstIndent = 15502,
        kIconLeftIndent = 15503,
        kIconRightIndent = 15504,
        kIconTabStop = 15505,
        kIconDefaultMark = 15506,
    };

    CRuler();
    ~CRuler() override;

    int IRuler(int id, RECT* rect, CView* view, CCommandHandler* handler);
    void SetEditor(CDocEditPane* pane);
    CDocEditPane* GetEditor() const { return pane; }
    void SetCoordinateSystem(int origin, int documentLeft, int documentRight, int16_t newScale);
    // Shows the paragraph style and the document margins (points); null for
    // either is ignored.
    void UpdateAttrs(CStyle* style, RECT* margins);
    void UpdateIconPositions(int redraw);
    void GetIconPositions(tRulerIconPositions* out) const { *out = positions; }
    void SetIconPositions(const tRulerIconPositions* in) { positions = *in; }
    void RedrawItem(int item, int16_t index, long oldX);
    void GetItemUpdateRect(RECT* r, int item, int16_t index, long oldX);
    void DrawShiftedIcons(const tRulerIconPositions* old);
    int PointInItemRect(TQPoint where, int16_t* index, int* offset);
    int TrackItem(int item, int16_t index, int offset);
    int SyncItemToEditor(int item, int16_t index, int x, int commit);

    void Draw(RECT* r) override;
    void Click(TQPoint where) override;
    void UpdateCursor(TQPoint where) override;
    void HandlePreMouseDown() override;
    void AdjustSize(int dx, int dy) override;

    const CTextStyle* Style() const { return style.get(); }
    const RECT& Margins() const { return margins; }
    int16_t HiddenMarks() const { return hiddenMarks; }
    int16_t Scale() const { return scale; }

private:
    // The ruler's own rectangle in its pane coordinates.
    RECT Bounds() const;
    int32_t ToPixels(int32_t points) const;
    int32_t ToPoints(int32_t pixels) const;
    // The guide line in the pane under a dragged item: drawn or erased.
    void Hairline(int x, int on);
    int ItemX(int item, int16_t index) const;

    CDocEditPane* pane = nullptr;
    std::unique_ptr<CTextStyle> style;
    RECT margins{0, 0, 0, 0};
    CDocUpdateControl* transaction = nullptr;
    tRulerIconPositions positions;
    int32_t origin = 0;
    int32_t docLeft = 0;
    int32_t docRight = 0;
    int16_t scale = 100;
    int16_t hiddenMarks = 0;
};
