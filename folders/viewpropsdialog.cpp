/*
 * Builds the list of picture names for the background field and runs the life of a table's view
 * properties dialog. OpenViewPropertiesDialog creates the dialog and its form, then registers the
 * dialog with the table; the form's destructor clears that registration. BuildImageList reads the
 * global resource files, which is why the connection's settings document is made current before
 * the form exists. The reset command merely sets a flag, and the next Apply or OK acts on it.
 */
#include "folders/viewpropsdialog.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "client/clientconn.h"
#include "client/settingsfile.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/forms/box.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/commands.h"
#include "platform/locations.h"

namespace folders {

namespace {

// The field that names the background picture: its id is the property's.
constexpr int16_t kImageField = 83;
constexpr size_t kMaxImageFileName = 64;

const TQOSType kPictureTypes[] = {FourCC('P', 'I', 'C', 'T'), FourCC('J', 'P', 'E', 'G'), FourCC('P', 'N', 'G', 'f'),
                                  FourCC('G', 'I', 'F', 'f'), FourCC('B', 'M', 'P', ' ')};

// Collects names in the order they first arrive: the vector keeps that order, the set turns away
// repeats.
struct tNames {
    std::vector<std::string> names;
    std::set<std::string> seen;
    void Add(const std::string& name) {
        if (!name.empty() && seen.insert(name).second) names.push_back(name);
    }
};

// The user pointer is the tNames that BuildImageList passes. The name is length-prefixed, so
// name[0] is its length and the text starts at name + 1. A nameless resource is passed over and
// the enumeration goes on.
tEnumRezReturnCode AddResourceName(TQOSType, int16_t, ConstStringPtr name, void* user) {
    if (name != nullptr && name[0] != 0)
        static_cast<tNames*>(user)->Add(std::string(reinterpret_cast<const char*>(name + 1), name[0]));
    return kEnumRezContinue;
}

}  // namespace

std::string ImagesFolder() { return QvProgramFolder() + "/Images"; }

// With resources named Sky and Sea and files named Sea and Ant.png the result is
// "Sky;Sea;Ant.png": resources come first and the second Sea is dropped.
std::string BuildImageList(const std::string& imagesFolder) {
    tNames names;
    std::vector<CResFile*> chain;
    // These globals may be null or share a file; each file is taken once, at its first place in
    // this order.
    for (CResFile* f : {gpResMem, gpResFile, gpResRFFile, gpPrefsFile, gpLangFile, gpAppResFile})
        if (f != nullptr && std::find(chain.begin(), chain.end(), f) == chain.end()) chain.push_back(f);
    for (CResFile* f : chain)
        for (TQOSType type : kPictureTypes) f->EnumResources(type, AddResourceName, &names);

    std::vector<std::string> files;
    std::error_code ec;
    // Because ec is passed, a folder that cannot be opened gives an empty range, and the list then
    // holds resource names alone.
    for (const auto& entry : std::filesystem::directory_iterator(imagesFolder, ec)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError)) continue;
        const std::string name = entry.path().filename().string();
        // A name with the list's separator could not be told apart from two.
        if (name.size() <= kMaxImageFileName && name.find(';') == std::string::npos) files.push_back(name);
    }
    // Directory iteration has no specified order; sorting makes the list independent of it.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) names.Add(f);

    std::string list;
    for (const std::string& n : names.names) {
        if (!list.empty()) list += ';';
        list += n;
    }
    return list;
}

CFLPanePropEditForm::~CFLPanePropEditForm() {
    if (fTable != nullptr) fTable->SetPropDialog(nullptr);
}

void CFLPanePropEditForm::FormCreated() {
    CForm::FormCreated();
    CBox* image = GetBoxPtr(kImageField, 0, 1);
    if (image == nullptr) return;
    const std::string names = BuildImageList(ImagesFolder());
    image->SetExtraData(kExtraChoiceText, names.data(), static_cast<int32_t>(names.size()));
}

long CFLPanePropEditForm::DoCommand(long cmd) {
    // Kept in a local because fTable goes away with the form when OK closes the dialog.
    CMessageListTable* table = fTable;
    switch (cmd) {
        case kCmdDialogReset:
            fResetPending = 1;
            return CForm::DoCommand(cmd);
        case kCmdDialogApply:
        case kCmdDialogOK: {
            if (table == nullptr) return CForm::DoCommand(cmd);
            if (fResetPending) {
                // Forget the stored layout, take the form's values, then build
                // the view as a new table builds it and keep what it shows.
                table->ClearLayoutData();
                table->RemoveAllColumns();
                CForm::DoCommand(kCmdDialogApply);
                table->ConstructViewFromFieldData(nullptr);
                if (CFieldStore* stored = table->StoredFieldData()) table->SavePropertiesIntoFieldData(stored);
                table->ReBuildReSort(0, 1);
                // Cleared before the Cancel below, which may destroy this form. Cancel is enough
                // to finish an OK here, since the values were already applied above.
                fResetPending = 0;
                if (cmd == kCmdDialogOK) CForm::DoCommand(kCmdDialogCancel);
                return 1;
            }
            // OK closes the dialog and takes this form with it: only the
            // table is used afterwards.
            const long answer = CForm::DoCommand(cmd);
            table->Redisplay();
            return answer;
        }
        default:
            return CForm::DoCommand(cmd);
    }
}

CPropEditDlg* OpenViewPropertiesDialog(CMessageListTable* table) {
    if (table == nullptr) return nullptr;
    if (CPropEditDlg* open = table->GetPropDialog()) {
        open->Select();
        return open;
    }
    // The picture names come from the connection's settings document.
    if (auto* conn = dynamic_cast<CQVClientConnObj*>(table->GetConnection()))
        if (CSettingsFile* settings = conn->GetSettingsDoc()) settings->MakeCurrent();
    auto* dialog = new CPropEditDlg;
    if (dialog == nullptr) return nullptr;
    auto* form = new CFLPanePropEditForm(table);
    if (form == nullptr) {
        dialog->Dispose();
        return nullptr;
    }
    dialog->SetForm(form);
    if (dialog->IPropEditDlg(table, kViewPropsFormID, form) != 0) {
        // The dialog disposes of its form; the form must not clear a pointer
        // the table never held.
        form->ForgetTable();
        dialog->Dispose();
        return nullptr;
    }
    // Registered once setup has succeeded, so that the next request finds this dialog and brings
    // it forward.
    table->SetPropDialog(dialog);
    return dialog;
}

}  // namespace folders
