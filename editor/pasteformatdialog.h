// The paste-as dialog: the user picks in which of the clipboard's forms the
// clipboard is pasted into the editing pane, optionally as quoted text or as the
// document's background picture.
#pragma once

#include <cstdint>

#include "editor/propertydialogs.h"

class CPasteSpecialFormDlg;

// Fields of the dialog and the row standing for styled text pasted as quoted.
enum : int16_t { kPasteListField = 1000, kPasteAsLabel = 1001, kPasteBackgroundField = 1002 };
inline constexpr int32_t kPasteQuotedType = 1000;
inline constexpr int kMaxPasteRows = 29;
inline constexpr long kCmdPasteChosen = 257;

class CPasteSpecialForm : public CForm {
public:
    CPasteSpecialForm(CPasteSpecialFormDlg* dialog, CDocEditPane* pane) : dialog(dialog), pane(pane) {}

    long DoCommand(long cmd) override;
    int Validate(CBox* box) override;
    void DoKeyDown(char ch, char key) override;
    int DblClick(TQPoint where, CBox* box) override;

    void ClearTypes();
    // Rows 0-28 only.
    void AddTypeToList(int row, int32_t type);
    // The selected row, or -1; stores its type (0 when none is valid).
    int SetSelectedType();
    // Enables the background check box for an image type, else disables it.
    void UpdateBackgroundField();
    int32_t Type(int row) const { return row >= 0 && row < kMaxPasteRows ? types[row] : 0; }
    int32_t SelectedType() const { return selected; }
    int RowCount() const { return rows; }

private:
    CPasteSpecialFormDlg* dialog;
    CDocEditPane* pane;
    int32_t types[kMaxPasteRows] = {};
    std::string names[kMaxPasteRows];
    int rows = 0;
    int32_t selected = 0;
    friend class CPasteSpecialFormDlg;
};

class CPasteSpecialFormDlg : public CEditFormDlg {
public:
    // `error` receives 0, or -1 when the form could not be made.
    CPasteSpecialFormDlg(CDocEditPane* pane, int* error);

    // Fills the list from the clipboard; 0 without a form or a pane.
    int SetFormats();
    int GetSetItems(int load) override { return 1; }
    long DoCommand(long cmd) override;
    CPasteSpecialForm* GetPasteForm() const { return pasteForm; }

private:
    CPasteSpecialForm* pasteForm = nullptr;
};
