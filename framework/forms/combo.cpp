// Combo box, list box and size selector fields, and the size editor.
#include "framework/forms/combo.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/formatting.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/forms/form.h"
#include "framework/forms/popup.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"

// Keeps a text as the field's value and offers choices for it, in a pop-down or in a list pane
// that stays open inside the field. The open list is made once the pane has a window, either when
// loading ends or at the first draw, and fList points to it from then until DeleteList. When the
// choices change, the rows are thrown away and filled again; a chosen row comes back through
// SetDataFromList. The size selector adds a number editor that, on losing the focus, posts the
// typed size as a command to the view that was in use before.
CPropertyRoot* ClassRegCComboBoxField() { return new CComboBoxField; }
CPropertyRoot* ClassRegCListBoxField() { return new CListBoxField; }
CPropertyRoot* ClassRegCSizeSelector() { return new CSizeSelector; }

namespace {

constexpr int16_t kKeyDown = 0x28;
constexpr int16_t kKeyTab = 9;

// The rows of a combo box's table: those of a choice field and the combo type.
#define QV_COMBO_ROWS(Class)                                                                   \
    {"Value", kPropInt32, QV_PROPERTY_OFFSET(Class, Value), 0, kChoicePropValue},              \
    {"Multiplier", kPropInt32, QV_PROPERTY_OFFSET(Class, Multiplier), 0, kBoxPropMultiplier},  \
    {"Min", kPropInt32, QV_PROPERTY_OFFSET(Class, Min), 0, kBoxPropMin},                       \
    {"Max", kPropInt32, QV_PROPERTY_OFFSET(Class, Max), 0, kBoxPropMax},                       \
    {"Increment", kPropInt32, QV_PROPERTY_OFFSET(Class, Increment), 0, kBoxPropIncrement},     \
    {"hSprintfFmt", kPropText, QV_PROPERTY_OFFSET(Class, hSprintfFmt), 0, kChoicePropFormat},  \
    {"hText", kPropText, QV_PROPERTY_OFFSET(Class, hText), 0, kChoicePropText},                \
    {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(Class, MaxChars), 0, kFieldPropMaxChars},      \
    {"ChoiceAttrs", kPropInt32, QV_PROPERTY_OFFSET(Class, ChoiceAttrs), 0, kChoicePropChoiceAttrs}, \
    {"hEnums", kPropText, QV_PROPERTY_OFFSET(Class, hEnums), 0, kChoicePropEnums},             \
    {"ChoiceIconID", kPropInt16, QV_PROPERTY_OFFSET(Class, ChoiceIconID), 0, kChoicePropChoiceIcon}, \
    {"ComboType", kPropInt16, QV_PROPERTY_OFFSET(Class, ComboType), 0, kComboPropType},

}  // namespace

// ---------------------------------------------------------------------------
// CComboBoxField
// ---------------------------------------------------------------------------
CComboBoxField::CComboBoxField() { ChoiceAttrs = 0; }

// The list is a pane made by this field and holds a pointer back to it, so it must go when the
// field does.
CComboBoxField::~CComboBoxField() { DeleteList(); }

const tPropListItem* CComboBoxField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CComboBoxField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CComboBoxField)
        QV_COMBO_ROWS(CComboBoxField)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CComboBoxField::IsA(int32_t classId) const { return classId == kClassID || CEnum::IsA(classId); }

// Forgets the list before disposing of it, so code that runs during Dispose finds no list in the
// field. The form must also stop treating it as the current subview first, or it would keep a
// pointer to a disposed pane. Does nothing when there is no list.
void CComboBoxField::DeleteList() {
    if (fList == nullptr) return;
    CComboListEditor* list = fList;
    fList = nullptr;
    if (CForm* form = GetForm())
        if (form->GetCurrentSubView() == list) form->SetCurrentSubView(nullptr);
    list->Dispose();
}

// The base class stores the property first; the open list is then brought into line with the new
// state. Changing to the pop-down type removes the list, and new choices refill it.
int32_t CComboBoxField::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    const int32_t result = CEnum::SetProperty(id, data, length, kind);
    if (id == kComboPropType && ComboType == kComboPopDown) DeleteList();
    if (id == kChoicePropEnums && fList != nullptr) {
        fList->DeleteAll();
        SetDropDownData(fList);
    }
    return result;
}

int32_t CComboBoxField::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    // The list is placed from the absolute bounds, which the box's handling
    // computes: the list is made after it.
    const int32_t result = CEnum::PropertiesAllIn(parent, reason);
    // A form still loading has no window yet: its list is made when it is first drawn.
    CPane* pane = GetPane();
    if (reason == kAllInRecordsEnd && ComboType == kComboAlwaysOpen && fList == nullptr && pane != nullptr &&
        pane->GetWindHnd() != nullptr)
        MakeTheEditor(1);
    return result;
}

// Places the list from fAbsBounds as it stands after the base call. For absolute bounds of left
// 100, top 50, right 200, bottom 150 the list gets 110, 68, 198, 150.
void CComboBoxField::SetBounds(const RECT* bounds) {
    CEnum::SetBounds(bounds);
    if (fList == nullptr) return;
    RECT r = fAbsBounds;
    r.left += kComboListLeftInset;
    r.top += kComboListTopWhenMoved;
    r.right -= kComboListRightInset;
    fList->SetExteriorRect(&r);
}

// The choices can also arrive as extra data; an open list is then emptied and refilled, as for a
// change of the choices property.
void CComboBoxField::SetExtraData(int16_t kind, const void* bytes, int32_t length) {
    CEnum::SetExtraData(kind, bytes, length);
    if (kind == kExtraChoiceText && fList != nullptr) {
        fList->DeleteAll();
        SetDropDownData(fList);
    }
}

// The text is the main property here, since a typed text need not match a choice and Value cannot
// stand for it.
void CComboBoxField::GetPrimaryProperty(int32_t* id, int32_t* kind) {
    if (id != nullptr) *id = kChoicePropText;
    if (kind != nullptr) *kind = kPropText;
}

void CComboBoxField::Draw(int flags) {
    // Makes the list for a field that was loaded before its window existed. A list box is left out
    // because its own Draw makes the list without room for a text line; if that failed, a list of
    // the wrong shape must not be made here.
    if (ComboType == kComboAlwaysOpen && fList == nullptr && !IsA(CListBoxField::kClassID)) MakeTheEditor(1);
    // The look is remembered so that the list is redrawn once after g3DLook changes, not on every
    // draw of the field.
    if (fList != nullptr && fListLook != g3DLook) {
        fListLook = g3DLook;
        fList->Inval();
    }
    CEnum::Draw(flags);
}

// The Down key moves the focus from the text line into the open list. 1 means the key was used; 0
// leaves it to the caller.
int CComboBoxField::DoKeyDownExtra(int16_t, int16_t key) {
    if (key != kKeyDown || ComboType != kComboAlwaysOpen || fList == nullptr) return 0;
    fList->BecomeFocus();
    return 1;
}

// An editor is opened for the pop-down type alone; with another ComboType the result is null.
CEditor* CComboBoxField::CreateEditor() {
    if (ComboType != kComboPopDown) return nullptr;
    return CEnum::CreateEditor();
}

// Builds the list pane inside the field's rectangle, then fills it. The result is also kept in
// fList, so callers check that fList is null first; a second call would replace the pointer
// without disposing of the earlier list.
CComboListEditor* CComboBoxField::MakeTheEditor(int withTextLine) {
    CPane* pane = GetPane();
    if (pane == nullptr) return nullptr;
    auto* list = new CComboListEditor(this);
    if (list == nullptr) return nullptr;
    RECT r;
    GetListSize(&r);
    r.left += kComboListLeftInset;
    r.right -= kComboListRightInset;
    if (withTextLine) r.top += kComboListTopWhenMade;
    // The list pane takes the focus when it is made; an always-open list is made
    // with its form, which keeps the focus it had.
    const HWND focused = GetFocus();
    CCommandHandler* grunt = gGrunt;
    // Raised around IListPane alone, so that code called from it can ask IsMakingList and leave
    // the focus where it is.
    fMakingList = 1;
    const int error = list->IListPane(kPopUpEditorViewID, kComboListAttributes, &r, pane, pane);
    if (error == 0) {
        // The focus goes back only if it moved and the earlier window still exists. gGrunt is
        // restored separately, because it is the framework's own record of who receives commands.
        if (GetFocus() != focused && focused != nullptr && IsWindow(focused)) SetFocus(focused);
        gGrunt = grunt;
        if (pane->GetCurrentSubView() == list) pane->SetCurrentSubView(nullptr);
    }
    fMakingList = 0;
    // fList has not been set yet, so a failed list is disposed of without the field ever pointing
    // to it.
    if (error != 0) {
        list->Dispose();
        return nullptr;
    }
    fList = list;
    fListLook = g3DLook;
    SetDropDownData(list);
    list->Inval();
    return list;
}

// Appends the labels to what the list already holds, so callers refilling a list empty it first.
// Separators get no row, which means a row number need not equal the choice's number; the current
// row is therefore found by its text.
void CComboBoxField::SetDropDownData(CComboListEditor* list) {
    if (list == nullptr) return;
    const char* text = nullptr;
    const int32_t length = GetDropDownData(&text);
    if (length > 0) {
        ForEachChoice(std::string(text, static_cast<size_t>(length)), [list](ConstStringPtr label, int32_t) {
            if (!IsChoiceSeparator(label)) list->AppendItem(label);
            return false;
        });
    }
    char current[256];
    // The length is held within 0 to 255 so that the closing zero stays inside the 256-byte
    // buffer.
    const int32_t n = std::clamp<int32_t>(GetText(current, 255), 0, 255);
    current[n] = 0;
    list->SelectString(current);
}

// Takes over the text of a chosen row. Value becomes -1 because the text alone now carries the
// choice, and the form's open edit is dropped before hText is replaced. Null bytes or a negative
// length count as an empty text.
void CComboBoxField::SetDataFromList(const void* bytes, int32_t length) {
    Value = -1;
    if (CForm* form = GetForm()) form->ChuckEdit();
    if (length < 0 || bytes == nullptr) length = 0;
    if (hText == 0) hText = TQNewHandle(0);
    if (hText != 0) TQPtrToXHandle(bytes, hText, static_cast<uint32_t>(length));
    Inval(kDrawContents);
}

// Gives the focus to the form first and then passes it a Tab, so the form's own key handling picks
// the next field.
void CComboBoxField::NextPrevFocus() {
    CForm* form = GetForm();
    if (form == nullptr) return;
    form->BecomeFocus();
    form->DoKeyDown(static_cast<char>(kKeyTab), static_cast<char>(kKeyTab));
}

// ---------------------------------------------------------------------------
// CListBoxField
// ---------------------------------------------------------------------------
CListBoxField::CListBoxField() { ComboType = kComboAlwaysOpen; }

const tPropListItem* CListBoxField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CListBoxField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CListBoxField)
        QV_COMBO_ROWS(CListBoxField)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CListBoxField::IsA(int32_t classId) const { return classId == kClassID || CComboBoxField::IsA(classId); }

// Goes straight to CEnum, past the combo box version, which would move the list and leave room for
// a text line.
void CListBoxField::SetBounds(const RECT* bounds) { CEnum::SetBounds(bounds); }

// Makes the list with 0, so that it starts at the top of the field. This must come before the
// combo box drawing, which makes no list for this class.
void CListBoxField::Draw(int flags) {
    if (fList == nullptr) MakeTheEditor(0);
    CComboBoxField::Draw(flags);
}

void CListBoxField::Click(TQPoint where) { CFieldWithChoices::Click(where); }

// ---------------------------------------------------------------------------
// CSizeSelector
// ---------------------------------------------------------------------------
const tPropListItem* CSizeSelector::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CSizeSelector", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CSizeSelector)
        QV_COMBO_ROWS(CSizeSelector)
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CSizeSelector::IsA(int32_t classId) const { return classId == kClassID || CComboBoxField::IsA(classId); }

int32_t CSizeSelector::GetToolTip(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return 0;
    Str255 text;
    if (!TQGetIndString(text, kToolTipStringList, 2, 255, 0)) return 0;
    // The string starts with its length byte, and one byte of the buffer is kept for the closing
    // zero. With size 5, "Font Size" is cut to "Font" and 4 is returned.
    const int32_t n = std::min<int32_t>(text[0], size - 1);
    std::memcpy(buffer, text + 1, static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

// Two kinds of editor end up here, told apart by view id: the pop-up list goes to the base class,
// and what remains is taken to be the size editor. The cast depends on that, so a further kind of
// editor would need its own test.
int32_t CSizeSelector::GetDataFromEditor(CEditor* editor) {
    if (editor == nullptr) return -1;
    if (editor->GetID() == kPopUpEditorViewID) return CComboBoxField::GetDataFromEditor(editor);
    auto* size = static_cast<CSizeEditor*>(editor);
    // An empty pane is reported as an error and leaves the old size in place.
    if (size->HowMuchData() <= 0) return kChoiceErrNoText;
    Value = static_cast<int32_t>(size->GetNum());
    Str255 text;
    // The text is made again from the number, not copied from the pane, so that both agree: a
    // typed "012" is stored as Value 12.
    ValueToStr(text);
    if (hText == 0) hText = TQNewHandle(0);
    if (hText != 0) TQPtrToXHandle(text + 1, hText, text[0]);
    Inval(kDrawContents);
    return 0;
}

CEditor* CSizeSelector::CreateEditPane() {
    auto* pane = new CSizeEditor;
    if (pane == nullptr) return nullptr;
    // The command handler in charge now will receive the size later. It is not always a view,
    // hence the class check before the cast; otherwise the editor has nobody to notify.
    CView* notify = gGrunt != nullptr && gGrunt->IsA(CView::kClassID) ? static_cast<CView*>(gGrunt) : nullptr;
    RECT r;
    GetEditorBounds(&r);
    const int fit = r.top == fContents.top - 1;
    CPane* owner = GetPane();
    if (pane->ISizeEditor(kSizeEditorViewID, notify, static_cast<long>(fAttributes), &r, owner, owner, fit) != 0) {
        pane->Dispose();
        return nullptr;
    }
    int32_t value = 0;
    GetLong(&value);
    Str255 number;
    TQNumToString(value, number);
    // The number string has its length in byte 0 and its digits from byte 1.
    pane->SetData(number + 1, number[0]);
    pane->SetBreakKeys(FormBreakKeysSingleLine);
    return pane;
}

// ---------------------------------------------------------------------------
// CSizeEditor
// ---------------------------------------------------------------------------
int CSizeEditor::ISizeEditor(int id, CView* notify, long attributes, RECT* rect, CView* parent,
                             CCommandHandler* boss, int fit) {
    // Stored before the pane is made, so that calls coming out of IEditPane already find the view
    // to notify and the single-line setting.
    mNotify = notify;
    SetMultiLine(0);
    return IEditPane(id, attributes, rect, parent, boss, fit);
}

// Skips leading spaces, takes one minus sign and reads digits up to the first other character. "
// -12pt" gives -12; "pt" and an empty pane give 0.
long CSizeEditor::GetNum() {
    const long length = GetTextLength();
    if (length <= 0) return 0;
    std::vector<unsigned char> text(static_cast<size_t>(length) + 1);
    const long got = GetData(text.data(), length);
    std::string s(reinterpret_cast<const char*>(text.data()), static_cast<size_t>(std::max(got, 0L)));
    long value = 0;
    bool negative = false;
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        value = value * 10 + (s[i] - '0');
        if (value > 0x7FFFFFFFL) value = 0x7FFFFFFFL;
    }
    return negative ? -value : value;
}

// Posts the size to the notified view, then a cancel to the parent, and only then lets the pane
// finish. A typed 12 is sent as kCmdFirstPointSize + 12; zero and negative numbers send no size.
void CSizeEditor::LostFocus() {
    const long n = GetNum();
    if (gApp != nullptr) {
        if (n > 0 && mNotify != nullptr && IsValidView(mNotify))
            gApp->PostCommandToView(mNotify, kCmdFirstPointSize + n, 0);
        if (mParent != nullptr) gApp->PostCommandToView(mParent, kCmdListCancel, 0);
    }
    CEditPane::LostFocus();
}

void CSizeEditor::DoKeyDown(char ch, char key) {
    // Key 0 is tested first because strchr would find the string's closing zero and count it as a
    // break key. A break key moves the focus to the notified view, and the size is sent by
    // LostFocus, not here.
    if (key != 0 && mBreakKeys != nullptr && std::strchr(mBreakKeys, key) != nullptr) {
        if (mNotify != nullptr && IsValidView(mNotify)) mNotify->BecomeFocus();
        return;
    }
    // A size is a number: digits and a sign; editing keys move and delete.
    const auto c = static_cast<unsigned char>(ch);
    if (c >= ' ' && !std::isdigit(c) && c != '-') return;
    CEditPane::DoKeyDown(ch, key);
}

// While the editor has the focus, the menus still reflect the view that the size will apply to;
// the check covers a view that has gone meanwhile.
void CSizeEditor::UpdateMenus() {
    if (mNotify != nullptr && IsValidView(mNotify))
        mNotify->UpdateMenus();
    else
        CEditPane::UpdateMenus();
}
