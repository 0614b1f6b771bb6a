// Panes: child windows inside a window or another pane (forms, tables, text and
// picture panes, the split bar). A pane shows a document that may be larger
// than itself, with scroll bars it manages; it renders page by page for
// printing, writes its text to a text stream by drawing it, shows a drop-target
// highlight, and can be made from a property stream.
#pragma once

#include <cstdint>

#include "framework/windows/win.h"

class CTextOutStream;

// The pane flags: a child pane with both scroll bars managed by AdjustBounds.
inline constexpr uint16_t kPaneDefaultFlags = kWFChildPane | kWFHScroll | kWFVScroll;

class CPane : public CWin {
public:
    static constexpr int32_t kClassID = 75;

    CPane() = default;

    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t PropertiesAllIn(CPropertyRoot* owner, int32_t reason) override;
    int SaveToStream(CTextOutStream* stream) override;
    // Prints the pane page by page (RenderPage) from where the job's free area
    // begins; the next pane prints 4 units below what this one printed.
    void PrintPane(CPrint* job) override;
    int IsAPane() override { return 1; }
    // Sets the scroll ranges from the document and the pane's size: the bars
    // appear and disappear as either changes, and an origin past the end of a
    // shrunken document is pulled back.
    void AdjustBounds() override;
    void Draw(RECT* r) override;
    void GetScrollRect(RECT* r) override { *r = mPaneRect; }
    // Panes are sized by their parents: through SetExteriorRect and
    // AdjustSize, which pass the change of size on to the panes this one
    // holds, by their sizing options, as a window's resize does.
    void ResizeWindow(int16_t, int16_t) override {}
    void SetExteriorRect(RECT* r) override;
    void AdjustSize(int dx, int dy) override;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void HiliteDropArea(int on) override;
    int IsDropAreaHilited() const override { return mDropHighlight; }

    virtual int IPane(int id, RECT* bounds, CView* parent, CCommandHandler* boss);
    // The document's extent in pane coordinates (the pane rect by default).
    virtual void GetDocBounds(RECT* r) { *r = mPaneRect; }
    virtual void GetOptimalPaneRect(RECT* r) { GetDocBounds(r); }
    // Draws the part of the document inside `page` (when `draw` is set) and
    // answers where the next page starts; at the document's end *end = -1 and
    // the answer is the document's bottom.
    virtual int RenderPage(RECT* page, int draw, long* end);

    int IPane(int id, uint16_t flags, RECT* bounds, CView* parent, CCommandHandler* boss);
    // The pane origin from the two scroll-bar positions.
    void AdjustPaneOrigin();
    int16_t GetResizable() const { return mResizable; }

protected:
    int16_t mResizable = 0;
    int mDropHighlight = 0;
};

CPropertyRoot* ClassRegCPane();

// Pane text export: the stream being written and the pen position after the
// last text written (x = -32000 at the start of a save).
extern CTextOutStream* gpTextOutStream;
extern TQPoint LastPt;
// Receives every text a pane draws while it saves as text: turns the drawing
// order into text, a new line for each new baseline and a tab between separate
// pieces on one line.
void TextHook(const char* text, long length);
