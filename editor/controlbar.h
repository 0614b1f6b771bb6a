// The editor's control bar: the lower strip of the edit bar, a form that shows
// the character, paragraph, picture or rule attributes of the selection and
// turns an edited field into a style change, a command or a pane call.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"

class CDocEditPane;

class CEditControlBar : public CForm {
public:
    // Fields of the bar's template.
    enum : int16_t {
        kAlignBox = 1012,
        kFontBox = 1020,
        kSizeBox = 1021,
        kColourBox = 1022,
        kScaleBox = 1024,
        kDirtyBox = 1025,
        kViewBox = 1026,
        kInsertBox = 1060,
        kZoomBox = 1061,
        kPictureAlignBox = 1062,
        kThicknessBox = 1063,
        kRuleColourBox = 1064,
        kWidthBox = 1065,
    };
    static constexpr int16_t kTemplateID = 350;
    static constexpr int16_t kUnsavedIcon = 15511;
    static constexpr int16_t kSavedIcon = 15512;

    explicit CEditControlBar(CDocEditPane* pane);

    // Loads the bar's template as a form pane: the form's load error.
    virtual int IControlBar(int id, RECT* rect, CView* view, CCommandHandler* handler);
    void SetEditor(CDocEditPane* newPane) { pane = newPane; }
    void SetStyleClass(long styleClass);
    long StyleClass() const { return styleClass; }
    void SetDirtyStatus(int dirty);
    void EnableScaleControl(int on);
    int GetVPos(int16_t fieldId);
    void SetVPos(int16_t fieldId, int top);
    void SetHPos(int16_t fieldId, int left);
    void PositionDirtyIndicator();
    int BeenDirty() const { return beenDirty; }

    int Validate(CBox* box) override;
    void Click(TQPoint where) override;
    void AdjustSize(int dx, int dy) override;
    int BecomeFocus() override;
    int SaveToStream(CTextOutStream*) override { return 0; }
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SetEditable(int editable) override;
    // Over a shown field: its tooltip (from string list 614).
    void UpdateCursor(TQPoint where) override;
    // The tooltip item of a field of the bar, 0 for none.
    int16_t TooltipItem(int16_t fieldId);

private:
    void ShowBox(int16_t id, int show);
    void SetBoxAttr(int16_t id, uint32_t bit, int on);
    void RestoreInsertText();

    CDocEditPane* pane;
    int32_t beenDirty = 0;
    long styleClass = -1;
};
