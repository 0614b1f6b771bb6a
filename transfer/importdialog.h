// The address-book importer's mapping dialog (form 170, "Import"): one row
// per column of the file, each showing the column's name from the first line
// and a pop-up of the address fields it may fill. A field is filled from one
// column at most: choosing it on a row clears it from any other row. OK
// starts the import; Cancel (or closing the window) ends it without a
// request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/formdialog.h"

class CImporter;

inline constexpr int16_t kImportFormID = 170;
// The rows' list and their fields.
enum : int16_t {
    kImportRowsList = 1000,
    kImportColumnNameField = 1002,
    kImportFieldChoice = 1003,
};

class CImportExportMapperDialog : public CFormDialog {
public:
    CImportExportMapperDialog(CImporter* importer, std::vector<std::string> header);
    ~CImportExportMapperDialog() override;

    // Opens form 170 with one row per column. 0, or the error.
    int IMapperDialog();
    // 1: the rows from the header and the importer's mapping; 0 (OK): the
    // mapping from the rows, and the import starts.
    int GetSetItems(int intoForm) override;
    // The rows shown.
    int32_t RowCount() const;

private:
    CImporter* fImporter;
    std::vector<std::string> fHeader;
    bool fStarted = false;
};
