// Choice fields in the harness.
#include "tests/scripting/scripted_input.h"
#include "tests/harness/choice_harness.h"

#include "framework/forms/choice.h"
#include "framework/forms/form.h"
#include "framework/forms/popup.h"
#include "framework/windows/app.h"
#include "platform/input.h"
#include "tests/harness/recording_app.h"

namespace qvharness {

// Takes form client coordinates; the form's window must already exist, because the conversion goes
// through its handle.
POINT FormToScreen(CForm* form, int x, int y) {
    POINT p{x, y};
    ClientToScreen(form->GetWindHnd(), &p);
    return p;
}

std::vector<POINT> PopDownRowCentres(CForm* form, CFieldWithChoices* field, int rows) {
    std::vector<POINT> out;
    if (form == nullptr || field == nullptr) return out;
    const RECT button = field->GetDropDownRect();
    const TQPoint middle{(button.left + button.right) / 2, (button.top + button.bottom) / 2};
    form->ChuckEdit();
    form->ChangeFocus(field, kActionFocusByProgram);
    // The click has to be in place before CreateEdit, so that the editor opens as if the drop-down
    // button had been pressed. If the editor is not a CListEditor, the result stays empty.
    field->SetLastClick(middle);
    form->CreateEdit();
    auto* list = dynamic_cast<CListEditor*>(form->GetEditor());
    if (list != nullptr) {
        const int h = list->GetCellHeight();
        RECT client{};
        GetClientRect(list->GetWindHnd(), &client);
        for (int r = 0; r < rows && r < list->GetCount(); ++r) {
            // Rows are taken as equally high from the top of the list: with h = 16, row 2 has its
            // centre at y = 40. The conversion needs the list's window, so it happens before
            // ChuckEdit below.
            POINT p{client.right / 2, r * h + h / 2};
            ClientToScreen(list->GetWindHnd(), &p);
            out.push_back(p);
        }
    }
    form->ChuckEdit();
    DrainMessages();
    RunPostedCommands();
    DrainMessages();
    return out;
}

void PlayMouseSteps(const std::vector<tMouseStep>& steps) {
    QvInputScriptBegin(1);
    for (const auto& [at, p, buttons] : steps) QvInputScriptMouse(at, p.x, p.y, buttons);
    // The round limit ends the wait even if the script never becomes inactive.
    for (int i = 0; i < 100000 && QvInputScriptActive(); ++i) DrainMessages();
    DrainMessages();
    RunPostedCommands();
    DrainMessages();
}

}  // namespace qvharness
