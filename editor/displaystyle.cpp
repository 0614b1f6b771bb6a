// Quoted text, link text and literal HTML shown in the pane's own styles.
#include "editor/displaystyle.h"

#include "document/styledraw.h"
#include "document/stylemeasure.h"
#include "editor/doceditpane.h"

namespace {

// Either attribute alone makes a run count as a link.
constexpr uint32_t kLinkAttrs = kAttrURLText | kAttrHyperlinkText;
// The HTML style replaces the font and the size; its colour is the text's.
constexpr tStyleModeSet kHTMLModes{0, 0x01 | 0x02, 0, 0};
constexpr char kHTMLFont[] = "Fixedsys";
constexpr int16_t kHTMLSize = 10;

tStyleModeSet Union(const tStyleModeSet& a, const tStyleModeSet& b) {
    return tStyleModeSet{a.attr | b.attr, a.text | b.text, a.para | b.para, a.object | b.object};
}

}  // namespace

// The record is emptied first, so one reused from an earlier run carries nothing over. A missing
// pane or run style, or a style without the text flag, then leaves style null.
void OverrideStyle(CDocEditPane* pane, const CStyle* runStyle, tDisplayOverride* out) {
    out->style = nullptr;
    out->modes = tStyleModeSet{};
    out->made.reset();
    if (!pane || !runStyle || !(runStyle->classFlags & kStyleFlagText)) return;
    const uint32_t attrs = runStyle->attributes;
    const bool link = (attrs & kLinkAttrs) != 0;
    const bool quoted = (attrs & kAttrQuoted) != 0;
    if (attrs & kAttrLiteralHTML) {
        auto html = std::make_unique<CTextStyle>(&pane->GetDefaultStyle());
        CFontDef* font = new CFontDef();
        // The length leaves out the terminating zero: sizeof gives 9 for this name, so 8 is
        // passed.
        font->SetName(kHTMLFont, int32_t(sizeof kHTMLFont - 1));
        font->SetAttrsFromName();
        html->SetFont(&font);
        html->SetSize(kHTMLSize);
        out->modes = kHTMLModes;
        if (link || quoted) {
            // Literal HTML takes one further look at most. When the run is both link and quoted,
            // the link's style and modes are used and the quoted ones are left out.
            const CTextStyle& over = link ? pane->LinkStyle() : pane->QuoteStyle();
            const tStyleModeSet& modes = link ? pane->LinkModes() : pane->QuoteModes();
            pane->GetStyleManager().ModifyStyle(html.get(), &modes, &over, 1);
            // The modes must name what came from either source. With a mode set whose text is
            // 0x04, the HTML text value 0x03 becomes 0x07.
            out->modes = Union(out->modes, modes);
        }
        // Ownership moves into the record before the plain pointer is taken, so style stays valid
        // as long as the record keeps made.
        out->made = std::move(html);
        out->style = out->made.get();
        return;
    }
    if (link && quoted) {
        // Quoted link text: the quoted look with the link's look laid over it.
        out->made = std::make_unique<CTextStyle>(&pane->QuoteStyle());
        pane->GetStyleManager().ModifyStyle(out->made.get(), &pane->LinkModes(), &pane->LinkStyle(), 1);
        out->modes = Union(pane->QuoteModes(), pane->LinkModes());
        out->style = out->made.get();
    } else if (link) {
        // Here style points at the pane's own object and made stays empty, so nothing is allocated
        // for a plain link or plain quoted run.
        out->style = &pane->LinkStyle();
        out->modes = pane->LinkModes();
    } else if (quoted) {
        out->style = &pane->QuoteStyle();
        out->modes = pane->QuoteModes();
    }
}

void OverrideStyle(CDocEditPane* pane, const CStyle* runStyle, tMeasureParams* mp, tDisplayOverride* keep) {
    OverrideStyle(pane, runStyle, keep);
    mp->overrideStyle = keep->style;
    mp->styleMode = keep->modes;
}

void OverrideStyle(CDocEditPane* pane, const CStyle* runStyle, tDrawParams* dp, tDisplayOverride* keep) {
    OverrideStyle(pane, runStyle, keep);
    dp->overrideStyle = keep->style;
    dp->styleMode = keep->modes;
}
