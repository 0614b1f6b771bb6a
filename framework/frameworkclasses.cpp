// The framework's property classes, made known to the class registry by one
// explicit call at start-up (the program's and the tests' start-up alike), so
// that every class a template or a stored stream can name is linked in and
// restorable, whatever the linker would otherwise leave out of the archive.
#include "framework/frameworkclasses.h"

#include "foundation/property.h"
#include "framework/forms/box.h"
#include "framework/forms/button.h"
#include "framework/forms/checkbox.h"
#include "framework/forms/choice.h"
#include "framework/forms/colourfield.h"
#include "framework/forms/combo.h"
#include "framework/forms/datefield.h"
#include "framework/forms/duplist.h"
#include "framework/forms/expander.h"
#include "framework/forms/field.h"
#include "framework/forms/fieldtext.h"
#include "framework/forms/fixedlist.h"
#include "framework/forms/fontpicker.h"
#include "framework/forms/form.h"
#include "framework/forms/gauge.h"
#include "framework/forms/group.h"
#include "framework/forms/iconstring.h"
#include "framework/forms/marquee.h"
#include "framework/forms/numeric.h"
#include "framework/forms/period.h"
#include "framework/forms/radio.h"
#include "framework/forms/resfield.h"
#include "framework/forms/shapefields.h"
#include "framework/forms/tabgroup.h"
#include "framework/tables/displaylist.h"
#include "framework/tables/vexcolumn.h"
#include "framework/tables/vexpane.h"
#include "framework/windows/pane.h"
#include "framework/windows/prefs.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbarform.h"
#include "framework/windows/view.h"

// Walks a fixed table of class ids and factories and hands each pair to
// CPropertyRoot::RegisterClass, folding the outcomes into one answer. A refused entry does not
// stop the walk, so the classes after it are still registered when the result is false. A class
// added to the framework needs its own line in the table and its header included above; nothing
// here would find it otherwise.
bool RegisterFrameworkClasses() {
    struct Entry {
        int32_t classId;
        // The factories share this one type, so the compiler cannot notice an id paired with
        // another class's factory. Check both halves of a line when adding one.
        tClassRegProc factory;
    };
    // Naming a factory here is a reference the linker must resolve, which draws in the object file
    // that defines it. The ids come from the classes' own constants, so CMainTabGroup is entered
    // as 63 and CSingleTabGroup as 66, and a changed constant is followed without an edit here.
    // Entries are registered in the order written: if two shared an id, the earlier would hold and
    // the later would be refused.
    static const Entry kClasses[] = {
        {CBox::kClassID, ClassRegCBox},
        {CGroup::kClassID, ClassRegCGroup},
        {CBoxArray::kClassID, ClassRegCBoxArray},
        {CPaneBox::kClassID, ClassRegCPaneBox},
        {CField::kClassID, ClassRegCField},
        {CVariableDataField::kClassID, ClassRegCVariableDataField},
        {COwnerDraw::kClassID, ClassRegCOwnerDraw},
        {CStringField::kClassID, ClassRegCStringField},
        {CFloatRightString::kClassID, ClassRegCFloatRightString},
        {CTitledBox::kClassID, ClassRegCTitledBox},
        {CLongField::kClassID, ClassRegCLongField},
        {CNumeric::kClassID, ClassRegCNumeric},
        {CGauge::kClassID, ClassRegCGauge},
        {CLineField::kClassID, ClassRegCLineField},
        {CRectField::kClassID, ClassRegCRectField},
        {CRoundRectField::kClassID, ClassRegCRoundRectField},
        {COvalField::kClassID, ClassRegCOvalField},
        {CCheckBox::kClassID, ClassRegCCheckBox},
        {CEnum::kClassID, ClassRegCEnum},
        {CDate::kClassID, ClassRegCDate},
        {CPeriod::kClassID, ClassRegCPeriod},
        {CResField::kClassID, ClassRegCResField},
        {CIconField::kClassID, ClassRegCIconField},
        {CSmallIconField::kClassID, ClassRegCSmallIconField},
        {CPictField::kClassID, ClassRegCPictField},
        {CButton::kClassID, ClassRegCButton},
        {CFixedList::kClassID, ClassRegCFixedList},
        {CStringWithIcon::kClassID, ClassRegCStringWithIcon},
        {URLButton::kClassID, ClassRegURLButton},
        {ToolBarForm::kClassID, ClassRegToolBarForm},
        {OpenFormButton::kClassID, ClassRegOpenFormButton},
        {CVexColumn::kClassID, ClassRegCVexColumn},
        {CVexPane::kClassID, ClassRegCVexPane},
        {StatusBarForm::kClassID, ClassRegStatusBarForm},
        {CColourField::kClassID, ClassRegCColourField},
        {CDateField::kClassID, ClassRegCDateField},
        {CFormsField::kClassID, ClassRegCFormsField},
        {CComboBoxField::kClassID, ClassRegCComboBoxField},
        {CPathPicker::kClassID, ClassRegCPathPicker},
        {CMainTabGroup::kClassID, ClassRegCMainTabGroup},
        {CDisplayList::kClassID, ClassRegCDisplayList},
        {CSingleTabGroup::kClassID, ClassRegCSingleTabGroup},
        {CRadioGroup::kClassID, ClassRegCRadioGroup},
        {CRadioButton::kClassID, ClassRegCRadioButton},
        {CMarqueeField::kClassID, ClassRegCMarqueeField},
        {CView::kClassID, ClassRegCView},
        {CPane::kClassID, ClassRegCPane},
        {CGlobalPrefs::kClassID, ClassRegCGlobalPrefs},
        {CFontPicker::kClassID, ClassRegCFontPicker},
        {CGroupExpander::kClassID, ClassRegCGroupExpander},
        {CForm::kClassID, ClassRegCForm},
        {CListBoxField::kClassID, ClassRegCListBoxField},
        {CSizeSelector::kClassID, ClassRegCSizeSelector},
        {CToolbarSpacer::kClassID, ClassRegCToolbarSpacer},
        {CFieldWithChoices::kClassID, ClassRegCFieldWithChoices},
        {CAlwaysOpenCombo::kClassID, ClassRegCAlwaysOpenCombo},
        {CDuplicationList::kClassID, ClassRegCDuplicationList},
        {CDuplicationGroup::kClassID, ClassRegCDuplicationGroup},
        {CDuplicationButton::kClassID, ClassRegCDuplicationButton},
        {CDynamicTBButton::kClassID, ClassRegCDynamicTBButton},
        {CConcatenation::kClassID, ClassRegCConcatenation},
    };
    // Starts true and can only fall, since each outcome is combined with the ones before it.
    bool ok = true;
    // The call stands to the left of && so that it runs for each entry, whatever ok holds. With ok
    // first, one failure would short-circuit the calls after it and leave those classes
    // unregistered. If the third entry is refused, ok turns false there, and a success at the
    // fourth leaves it false.
    for (const Entry& e : kClasses) ok = CPropertyRoot::RegisterClass(e.classId, e.factory) == 0 && ok;
    // False tells that at least one entry was refused but not which one, and nothing here undoes
    // the entries that succeeded. A second call would find the ids already taken and return false.
    return ok;
}
