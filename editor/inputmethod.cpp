// The pane's side of the input method: the composition the desktop's input
// method builds is shown in place as provisional typing, and the characters
// being converted are marked.
#include <memory>

#include "editor/doceditpane.h"
#include "framework/windows/texteditime.h"
#include "platform/imm.h"

LRESULT CDocEditPane::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_IME_COMPOSITION || !gpInputMethod || !gQVUsingIME) return CEditor::WindProc(msg, wParam, lParam);
    const auto flags = static_cast<DWORD>(lParam);
    // Chosen text (or the end of the composition) first, then what is being
    // composed now.
    if (flags == 0 || (flags & (GCS_RESULTSTR | GCS_RESULTREADSTR)))
        gpInputMethod->ClearCompositionString(this, flags != 0 ? 1 : 0, 1);
    if (flags & (GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS)) gpInputMethod->UpdateCompositionString(this);
    return 0;
}

void CDocEditPane::StyleConverted(long start, long end) {
    if (start < 0 || end <= start || end > textLength) return;
    int32_t oldStart = 0, oldEnd = 0;
    GetSelection(&oldStart, &oldEnd);
    SetSelection(start, end);
    CTextStyle common;
    tStyleModeSet same;
    styleManager.GetContinuousTextStyle(&common, &same, int32_t(start), int32_t(end));
    // The attribute word is the same throughout when the set says so.
    const bool marked = (same.attr & 0x010) && (common.attributes & kAttrConvertedComposition);
    if (!marked) {
        CTextStyle mark;
        mark.attributes = kAttrConvertedComposition;
        const tStyleModeSet add{0x40, 0, 0, 0};
        ApplyStyle(int32_t(start), int32_t(end), &mark, &add, 1);
        if (gpInputMethod) {
            tSelectInfo info;
            if (OffsetToInfo(int32_t(start), 0, &info)) {
                tLongPoint docPoint{info.pointV, info.pointH};
                TQPoint point{};
                DocPtToPanePt(&docPoint, &point);
                RECT line{};
                DocRectToPaneRect(&info.lineRect, &line);
                gpInputMethod->SetCandidatePos(&point, &line);
            }
        }
    }
    SetSelection(oldStart, oldEnd);
}
