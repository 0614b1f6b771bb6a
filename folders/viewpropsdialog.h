// The view properties dialog of a contents table: a property editor dialog
// over form 52 whose fields are tied to the table's display properties. Its
// form adds the list of picture names for the background field, the "Default"
// button (the next Apply or OK puts the table back to the columns, sort and
// picture a new table gets, forgetting the stored layout), and a redisplay of
// the table after each Apply or OK.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/form.h"

class CPropEditDlg;

namespace folders {

class CMessageListTable;

inline constexpr int16_t kViewPropsFormID = 52;
inline constexpr long kCmdViewProperties = 197;

class CFLPanePropEditForm : public CForm {
public:
    explicit CFLPanePropEditForm(CMessageListTable* table) : fTable(table) {}
    // Tells the table that its dialog is gone.
    ~CFLPanePropEditForm() override;

    long DoCommand(long cmd) override;
    // Gives the background field the picture names to offer.
    void FormCreated() override;

    // The table went first: the form edits nothing more.
    void ForgetTable() { fTable = nullptr; }
    bool ResetPending() const { return fResetPending != 0; }

private:
    CMessageListTable* fTable;
    int32_t fResetPending = 0;
};

// Brings the table's dialog forward, or opens one; null when it cannot open.
CPropEditDlg* OpenViewPropertiesDialog(CMessageListTable* table);

// The picture names a background may name, separated by ";": the names of
// the picture resources of the resource chain, then the names (at most 64
// characters) of the files in `imagesFolder`, sorted. Empty names and
// duplicates are left out.
std::string BuildImageList(const std::string& imagesFolder);
// The folder of pictures beside the program.
std::string ImagesFolder();

}  // namespace folders
