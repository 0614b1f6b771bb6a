// Changing the look of the document: styles over a range or waiting for the
// next typed text, the framework's style commands, the undo records those
// changes leave, and the document properties.
#include <algorithm>

#include "document/docimage.h"
#include "editor/doceditpane.h"

// Translates the framework's flags into mode bits, applies the style to the selection with an undo
// record, then repairs links and paragraph styles over the same selection. Flags 0x9, for example,
// become text bit 0x1 and paragraph bit 0x10, the text colour.
void CDocEditPane::DoStyle(long flags, const TQTextStyle* tq) {
    if (!tq || !MayFormat()) return;
    tStyleModeSet m;
    if (flags & 0x1) m.text |= 0x1;
    if (flags & 0x4) m.text |= 0x2;
    if ((flags & 0x10) && flags != 255) m.text |= 0x4;
    // Face bits 0x20 and 0x40 travel as attributes, the others as text modes. Flag 0x2 with face
    // 0x40 alone sets attribute bit 0x40 and no text bit, so the ordinary faces stay as they are.
    const bool extra = (tq->face & 0x60) != 0;
    const bool anyFace = (tq->face & 0x9F) != 0;
    if ((flags & 0x2) && !(flags & 0x20)) {
        m.text |= 0x8;
        if (extra) m.attr |= 0x40;
        if (!anyFace) m.text &= ~0x8u;
    }
    if ((flags & 0x20) && flags != 255) {
        m.text |= 0x10;
        if (extra) m.attr |= 0x20;
        if (!anyFace) m.text &= ~0x10u;
    }
    if (flags & 0x8) m.para |= 0x10;
    CTextStyle style(*tq);
    ApplyStyle(&style, &m, 1);
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    RepairOrphanedLinks(lo, hi);
    FixParagraphStyles(lo, hi, 0);
}

// The two casts select the overload above; without them this method would call itself.
void CDocEditPane::DoStyle(int kindMask, TQTextStyle* style) { DoStyle(long(kindMask), static_cast<const TQTextStyle*>(style)); }

void CDocEditPane::ApplyStyle(CStyle* style, const tStyleModeSet* modes, int record) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    ApplyStyle(lo, hi, style, modes, record);
}

// Applies a style and, when `record` is set, leaves undo records. A range leaves two linked ones,
// its runs before and after; a caret leaves one with the applied and the previous insertion style.
// A range outside the text changes nothing.
void CDocEditPane::ApplyStyle(int32_t start, int32_t end, CStyle* style, const tStyleModeSet* modes, int record) {
    if (!style || !modes || start < 0 || end < start || end > textLength) return;
    if (record && end > start) {
        // The copy has to be taken before SetStyle changes the runs.
        auto before = std::make_unique<CDocParcel>();
        if (CopyToParcel(start, end - start, before.get(), kContentRunsOnly))
            EditHook(kActionFormattingDel, start, nullptr, end - start, &before);
    }
    std::unique_ptr<CTextStyle> previous;
    // SetStyle overwrites the insertion style for an empty range, so the old one is fetched first.
    if (record && end == start) {
        previous = std::make_unique<CTextStyle>();
        GetNearestInsertionTextStyle(start, previous.get());
    }
    SetStyle(start, end, style, modes);
    if (!record) return;
    if (end == start) {
        auto point = std::make_unique<tPointStyleUndo>();
        point->applied.reset(CopyTextStyle(style));
        point->previous = std::move(previous);
        EditHook(kActionStyleChange, start, nullptr, 0, &point);
    } else {
        auto after = std::make_unique<CDocParcel>();
        if (CopyToParcel(start, end - start, after.get(), kContentRunsOnly)) {
            // Joins this record to the one made before the change, so that the two count as one
            // step.
            LinkNextAction();
            EditHook(kActionFormatting, start, nullptr, end - start, &after);
        }
    }
}

void CDocEditPane::SetStyle(CStyle* style, const tStyleModeSet* modes) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    SetStyle(lo, hi, style, modes);
}

// A range changes the runs and marks the document dirty. An empty range leaves the document alone:
// insertStyle takes the look for the next typed text, and pendingModes says which of its
// properties were chosen.
void CDocEditPane::SetStyle(int32_t start, int32_t end, CStyle* style, const tStyleModeSet* modes) {
    if (!style || !modes) return;
    if (end > start) {
        SetDirty();
        styleManager.ChangeStyle(start, end, style, modes, nullptr, 1);
        return;
    }
    // insertStyle is first filled completely from the nearest style, so that properties `modes`
    // does not name have values too.
    CTextStyle nearest;
    GetNearestInsertionTextStyle(start, &nearest);
    styleManager.ModifyStyle(&insertStyle, &kCompleteStyleModeSet, &nearest, 1);
    tStyleModeSet m = *modes;
    // The colours and the font are set by hand here, and their bits are cleared so that
    // ModifyStyle does not apply them a second time.
    if (m.para & 0x10) insertStyle.foreColour = style->foreColour;
    if (m.para & 0x20) insertStyle.backColour = style->backColour;
    m.para &= ~0x30u;
    if ((m.text & 0x1) && style->IsTextStyle()) {
        insertFont.CopyFromFont(static_cast<CTextStyle*>(style)->font);
        CFontDef* font = new CFontDef(&insertFont);
        insertStyle.SetFont(&font);
        m.text &= ~0x1u;
    }
    styleManager.ModifyStyle(&insertStyle, &m, style, 1);
    tStyleModeSet p = *modes;
    // Choices made earlier at the caret stay in force: a face followed by a colour leaves both
    // marked.
    if (pendingStyleSet) {
        p.attr |= pendingModes.attr;
        p.text |= pendingModes.text;
        p.para |= pendingModes.para;
        p.object |= pendingModes.object;
    }
    // insertStyle already holds the outcome, so the bits for relative changes turn into those for
    // plain values: 0x4 into 0x2, and 0x10, 0x20 or 0x40 into 0x8. A text set of 0x14 grows to
    // 0x1E and is masked to 0x0A.
    if (p.text & 0x4) p.text |= 0x2;
    if (p.text & 0x70) p.text |= 0x8;
    p.text = (p.text & ~0xFFu) | (p.text & 0x8B);
    pendingModes = p;
    pendingStyleSet = 1;
}

void CDocEditPane::GetStyleAtOffset(int32_t offset, TQTextStyle* out) {
    if (!out) return;
    CStyle* s = styleManager.StyleFromOffset(offset, 0);
    (s ? s : &defaultStyle)->GetTQTextStyle(out);
}

// Records a change of document properties as a linked pair, the old state first. With `link` the
// pair also joins the action before it. If either record is absent, nothing is recorded.
void CDocEditPane::HookDocPropsFormatChange(std::unique_ptr<tBodyObjectPropsUndo>* before,
                                            std::unique_ptr<tBodyObjectPropsUndo>* after, int link) {
    if (!before || !after || !*before || !*after) return;
    if (link) LinkNextAction();
    EditHook(kActionLayoutFormatDel, 0, nullptr, 0, before);
    LinkNextAction();
    EditHook(kActionLayoutFormat, 0, nullptr, 0, after);
}

void CDocEditPane::HookBodyObjFormatChange(std::unique_ptr<CDocParcel>* before, std::unique_ptr<CDocParcel>* after,
                                           int32_t start, int32_t length, const char* newText, int link) {
    if (!before || !after || !*before || !*after || start < 0 || length <= 0) return;
    if (link) LinkNextAction();
    tCmpHeader h;
    (*before)->GetHeader(&h);
    // The old length comes from the parcel, since the replaced content may have been longer or
    // shorter than `length`. `newText` decides whether the pair counts as an object change or as
    // formatting.
    EditHook(newText ? kActionObjectFormatDel : kActionFormattingDel, start, nullptr, h.textLength, before);
    LinkNextAction();
    EditHook(newText ? kActionObjectFormat : kActionFormatting, start, newText, length, after);
}

// ---- Document properties ----

void CDocEditPane::SetBackgroundModes(uint16_t modes) {
    // The bits 0xF0 hold the placement, and one of them at most is kept. The order of the list
    // decides: 0x60 becomes 0x20.
    uint16_t placement = 0;
    for (uint16_t bit : {0x10, 0x80, 0x20, 0x40})
        if (modes & bit) {
            placement = bit;
            break;
        }
    // Normal view does not take 0x20 or 0x40; it keeps a current 0x10 or 0x80 and otherwise falls
    // back to 0x10. With 0x80 current, modes 0x21 become 0x81. backgroundModes must still hold the
    // old value here.
    if (viewMode == kViewNormal && (placement == 0x20 || placement == 0x40)) {
        const uint16_t current = backgroundModes & 0xF0;
        placement = (current == 0x10 || current == 0x80) ? current : 0x10;
    }
    modes = uint16_t((modes & 0xFF0F) | placement);
    backgroundModes = modes;
    docProps.bgFlags = modes;
    if (GetWindHnd()) Inval();
}

void CDocEditPane::SetBackgroundColour(uint32_t colour) {
    docProps.bgColour = colour;
    if (GetWindHnd()) Inval();
}

void CDocEditPane::SetMargins(const RECT* margins) {
    docProps.SetMargins(margins);
    if (GetWindHnd()) Inval();
}

// A width or height of zero or less keeps the one already stored.
void CDocEditPane::SetInitialPageParams(int32_t mode, int16_t width, int16_t height) {
    authorViewMode = mode;
    if (width > 0) authorPageWidth = width;
    if (height > 0) authorPageHeight = height;
}

std::unique_ptr<tBodyObjectPropsUndo> CDocEditPane::DocPropsRecord() {
    auto r = std::make_unique<tBodyObjectPropsUndo>();
    r->SetObjectClassID(kClassBodyDocProps);
    r->doc->props.CopyFromDocProps(&docProps, 0x1F);
    // The pane's own view mode and background bits replace those copied from docProps, so the
    // record shows the state in use.
    r->doc->props.viewMode = viewMode;
    r->doc->props.bgFlags = backgroundModes;
    r->doc->authorPageWidth = authorPageWidth;
    r->doc->authorPageHeight = authorPageHeight;
    return r;
}

// Applies the properties chosen by `mask`. The view mode goes first, because SetBackgroundModes
// judges the placement by it.
void CDocEditPane::UpdateDocProps(const CBodyDocProps* props, int mask, int record) {
    if (!props) return;
    std::unique_ptr<tBodyObjectPropsUndo> before;
    if (record) before = DocPropsRecord();
    if (mask & 0x1) {
        docProps.viewMode = props->viewMode;
        SetViewMode(tDocViewMode(props->viewMode));
    }
    if (mask & 0x2) SetBackgroundModes(props->bgFlags);
    if (mask & 0x4) SetBackgroundColour(props->bgColour);
    if (mask & 0x8) docProps.SetBGImage(props->bgImage);
    if (mask & 0x10) {
        SetMargins(&props->margins);
        ReCalc();
    }
    if (record) {
        // Read back from the pane rather than taken from `props`, because a setter may have
        // changed a value, as SetBackgroundModes does with the placement.
        std::unique_ptr<tBodyObjectPropsUndo> after = DocPropsRecord();
        HookDocPropsFormatChange(&before, &after, 0);
    }
}
