/*
 * Shows one row for each column of the import file and turns the pop-up choices into the
 * importer's column-to-field map. GetSetItems works in both directions: it builds the rows from
 * the header and the map, and on OK it rebuilds the map from the rows and starts the import. In
 * between, the form's Validate writes a changed choice straight into the same map, so the importer
 * has to outlive the dialog.
 */
#include "transfer/importdialog.h"

#include <algorithm>
#include <utility>

#include "foundation/tqstrings.h"
#include "framework/forms/box.h"
#include "framework/forms/form.h"
#include "framework/forms/group.h"
#include "transfer/importer.h"

namespace {

constexpr int kErrNoTemplate = 4026;
// The most rows the dialog shows (the first line's values).
constexpr size_t kMaxRows = 1000;
constexpr size_t kMaxColumnName = 254;

// The form of the dialog: a field chosen on one row leaves any other row.
class CImporterForm : public CForm {
public:
    explicit CImporterForm(CImporter* importer) : fImporter(importer) {}
    int Validate(CBox* box) override {
        const int answer = CForm::Validate(box);
        if (!box || box->GetID() != kImportFieldChoice || !box->GetOwner()) return answer;
        int16_t id = 0, row = 0;
        box->GetOwner()->GetFldIdAndSubFld(box, &id, &row);
        int32_t field = 0;
        GetLong(box, &field);
        CImportFieldMap& map = fImporter->GetFieldMap();
        // The field's present column is looked up before the map changes, because afterwards the
        // field may already belong to this row. Picking on row 2 a field held by row 0 gives other
        // = 0, so row 0's pop-up is set to 0 below. Field 0 means no field and may stand on
        // several rows.
        const int other = field != 0 ? map.ColumnOfField(field) : -1;
        if (!map.SetColumnField(row, field)) {
            // A column the importer cannot map (from 100 on) keeps nothing.
            SetLong(box, map.FieldOfColumn(row));
            return answer;
        }
        if (other >= 0 && other != row)
            if (CBox* was = GetBoxPtr(kImportFieldChoice, static_cast<int16_t>(other))) SetLong(was, 0);
        return answer;
    }

private:
    CImporter* fImporter;
};

}  // namespace

CImportExportMapperDialog::CImportExportMapperDialog(CImporter* importer, std::vector<std::string> header)
    : fImporter(importer), fHeader(std::move(header)) {
    // Row numbers are passed as int16_t, and this limit keeps them inside its range.
    if (fHeader.size() > kMaxRows) fHeader.resize(kMaxRows);
}

CImportExportMapperDialog::~CImportExportMapperDialog() {
    // Closed without OK: the import ends without a request.
    if (!fStarted && fImporter) fImporter->Cancel();
}

int CImportExportMapperDialog::IMapperDialog() {
    SetForm(new CImporterForm(fImporter));
    if (int e = IFormDialog(kImportFormID, 0, 0)) return e;
    if (!mForm || !mForm->GetGroupPtr(kImportRowsList)) return kErrNoTemplate;
    return 0;
}

int32_t CImportExportMapperDialog::RowCount() const {
    CGroup* rows = mForm ? mForm->GetGroupPtr(kImportRowsList) : nullptr;
    return rows ? rows->GetNumChildren() : 0;
}

int CImportExportMapperDialog::GetSetItems(int intoForm) {
    if (!mForm || !fImporter) return 1;
    CImportFieldMap& map = fImporter->GetFieldMap();
    if (intoForm) {
        std::string choices;
        for (const auto& [name, id] : map.Choices()) choices += name + "=" + std::to_string(id) + ";";
        for (size_t column = 0; column < fHeader.size(); ++column) {
            const auto row = static_cast<int16_t>(column);
            // The form is taken to hold its first row already, so only later columns add one. When
            // a row cannot be added the loop stops, and on OK a column without a row reads as
            // field 0.
            if (column > 0 && mForm->AddExpandingGroup(kImportRowsList, -1) < 0) break;
            if (CBox* name = mForm->GetBoxPtr(kImportColumnNameField, row)) {
                unsigned char p[256];
                CtoPstrncpy(p, fHeader[column].substr(0, kMaxColumnName).c_str(), 255);
                mForm->SetString(name, p);
            }
            if (CBox* choice = mForm->GetBoxPtr(kImportFieldChoice, row)) {
                if (!choices.empty())
                    choice->SetExtraData(kExtraChoiceText, choices.data(), static_cast<int32_t>(choices.size()));
                mForm->SetLong(choice, map.FieldOfColumn(static_cast<int>(column)));
            }
        }
        return 1;
    }
    // OK: each row's choice maps its column; rows added by hand past the
    // file's columns map nothing.
    std::vector<int32_t> chosen;
    for (size_t column = 0; column < fHeader.size(); ++column) {
        CBox* choice = mForm->GetBoxPtr(kImportFieldChoice, static_cast<int16_t>(column));
        int32_t field = 0;
        if (choice) mForm->GetLong(choice, &field);
        chosen.push_back(field);
    }
    // The map is emptied before it is refilled, so the lowest column wins a field chosen twice. If
    // rows 0 and 3 both hold field 5, column 0 takes it and column 3 stays at 0.
    for (size_t column = 0; column < chosen.size(); ++column) map.SetColumnField(static_cast<int>(column), 0);
    for (size_t column = 0; column < chosen.size(); ++column)
        if (chosen[column] != 0 && map.ColumnOfField(chosen[column]) < 0)
            map.SetColumnField(static_cast<int>(column), chosen[column]);
    // Set before the start, so the destructor does not cancel a running import; a start that fails
    // is cancelled here instead.
    fStarted = true;
    if (fImporter->BeginImport() != 0) fImporter->Cancel();
    return 1;
}
