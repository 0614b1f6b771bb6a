// The font picker and its toolbar edit pane.
#include "framework/forms/fontpicker.h"

#include <cstring>
#include <vector>

#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/forms/form.h"
#include "framework/forms/numeric.h"
#include "framework/forms/numeric_rows.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/pane.h"
#include "framework/windows/toolbarform.h"

// Keeps the system font map's face names as one text in a handle the picker owns, and turns a name
// typed on a toolbar into a font command. Both ways of setting up a picker only mark the list
// pending; the first GetEnumHandle or AddExtraFonts then runs SetFonts, which gathers the names
// through AppendFont. On a toolbar form, CreateEditPane makes a FontEditPane that remembers the
// view in gGrunt as its target. A break key hands the focus to that target, and the pane posts the
// command there when it loses the focus.
CPropertyRoot* ClassRegCFontPicker() { return new CFontPicker; }

namespace {

constexpr int16_t kToolTipList = 1710;
constexpr int16_t kFontToolTipItem = 1;
constexpr uint32_t kListChunk = 10000;

struct FontListBuilder {
    TQHandle handle;
    uint32_t used;
    uint32_t capacity;
    bool full;
};

int AppendFont(ConstStringPtr face, int32_t, int32_t, uint8_t, void* user) {
    auto* b = static_cast<FontListBuilder*>(user);
    // The face is a Pascal string, so "Arial" needs 5 + 1 = 6 bytes with its semicolon. An entry
    // takes at most 256 bytes, so growing by one chunk is enough.
    const uint32_t need = static_cast<uint32_t>(face[0]) + 1;
    if (b->used + need > b->capacity) {
        if (TQSetHandleSize(b->handle, b->capacity + kListChunk) != 0) {
            b->full = true;
            return 1;  // the list stops at the names gathered so far
        }
        b->capacity += kListChunk;
    }
    uint8_t state = 0;
    auto* p = static_cast<char*>(TQLock(b->handle, &state));
    if (p) {
        std::memcpy(p + b->used, face + 1, face[0]);
        p[b->used + face[0]] = ';';
        b->used += need;
    }
    TQUnLock(b->handle, state);
    return 0;
}

}  // namespace

CFontPicker::~CFontPicker() { TQDispose(&fFonts); }

const tPropListItem* CFontPicker::GetPropertyTablePtr() const {
    // The combo box's properties under the picker's class.
    static tPropListItem table[64];
    static bool made = false;
    if (!made) {
        const tPropListItem* combo = CComboBoxField::GetPropertyTablePtr();
        int n = 0;
        // Stops at 63 entries to leave a slot for the terminator. Entry 0 is copied without
        // looking at its id, because it is the class header that is replaced below.
        while (n < 63 && (n == 0 || combo[n].id != 0)) {
            table[n] = combo[n];
            ++n;
        }
        table[0] = tPropListItem{"CFontPicker", kPropCString, 0, 0, kClassID};
        table[n] = tPropListItem{nullptr, 0, 0, 0, 0};
        made = true;
    }
    return table;
}

bool CFontPicker::IsA(int32_t classId) const { return classId == kClassID || CComboBoxField::IsA(classId); }

int32_t CFontPicker::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    if (reason == kAllInRecordsEnd) {
        fCommand = kCmdFirstFont;
        FontsWhenNeeded();
    }
    return CComboBoxField::PropertiesAllIn(parent, reason);
}

int32_t CFontPicker::IBox(uint32_t attributes, int16_t fieldId, const RECT* bounds) {
    const int32_t err = CComboBoxField::IBox(attributes, fieldId, bounds);
    fCommand = kCmdFirstFont;
    FontsWhenNeeded();
    return err;
}

int32_t CFontPicker::GetToolTip(char* buffer, int32_t size) {
    return CopyListString(kToolTipList, kFontToolTipItem, buffer, size);
}

int CFontPicker::ValueToStr(unsigned char* text) {
    if (FindSubstitute(text)) return 1;
    text[0] = 0;
    return 0;
}

void CFontPicker::GetListSize(RECT* out) {
    CComboBoxField::GetListSize(out);
    if (out->right - out->left < kFontPickerMinWidth) out->right = out->left + kFontPickerMinWidth;
}

void CFontPicker::FontsWhenNeeded() {
    // The handle is there at once, as SetFonts leaves it: the field has choices.
    if (!fFonts) fFonts = TQNewHandle(0);
    // If the handle could not be made, nothing is pending and HasChoices falls back to the combo
    // box's own answer.
    fFontsPending = fFonts != 0;
}

int CFontPicker::HasChoices() { return fFontsPending ? 1 : CComboBoxField::HasChoices(); }

TQHandle CFontPicker::GetEnumHandle() {
    if (fFontsPending) SetFonts();
    return fFonts;
}

void CFontPicker::SetFonts() {
    // Cleared before any work, so a failed allocation is not tried again at each request for the
    // list.
    fFontsPending = false;
    if (!fFonts) fFonts = TQNewHandle(kListChunk);
    else if (TQSetHandleSize(fFonts, kListChunk) != 0) return;
    if (!fFonts) return;
    FontListBuilder builder{fFonts, 0, kListChunk, false};
    if (gpSystemFontMap) gpSystemFontMap->EnumerateFonts(AppendFont, &builder);
    // Cuts the handle back to the bytes written, since its size is the only mark of where the list
    // ends. Without a font map that is 0 bytes.
    TQSetHandleSize(fFonts, builder.used);
}

int CFontPicker::AddExtraFonts(const char* text, int32_t length) {
    if (length <= 0) return 1;
    // A pending list has to be built first: SetFonts writes from the start of the handle and would
    // overwrite text put there earlier. No separator is added, so the text must bring its own
    // closing semicolon.
    if (fFontsPending) SetFonts();
    if (!fFonts) fFonts = TQNewHandle(0);
    if (!fFonts) return 0;
    const uint32_t old = TQGetHandleSize(fFonts);
    if (TQSetHandleSize(fFonts, old + static_cast<uint32_t>(length)) != 0) return 0;
    uint8_t state = 0;
    auto* p = static_cast<char*>(TQLock(fFonts, &state));
    if (p) {
        std::memmove(p + length, p, old);
        std::memcpy(p, text, static_cast<size_t>(length));
    }
    TQUnLock(fFonts, state);
    return 1;
}

CEditor* CFontPicker::CreateEditPane() {
    CForm* form = GetForm();
    if (form == nullptr || !form->IsA(ToolBarForm::kClassID)) return CComboBoxField::CreateEditPane();
    CPane* pane = GetPane();
    if (pane == nullptr) return nullptr;
    CView* target = nullptr;
    // Read before the edit pane exists, while gGrunt can still be the document view. If it is not
    // a view, the target stays null.
    if (gGrunt != nullptr && gGrunt->IsA(CView::kClassID)) target = static_cast<CView*>(gGrunt);
    SetFont();
    auto* edit = new FontEditPane;
    if (edit == nullptr) return nullptr;
    RECT r;
    GetEditorBounds(&r);
    const int fit = fContents.top == r.top + 1;
    if (edit->IFontEditPane(kEditorViewID, target, static_cast<long>(fAttributes), &r, pane, pane, fit) != 0) {
        edit->Dispose();
        return nullptr;
    }
    edit->SetBreakKeys(FormBreakKeysSingleLine);
    const int32_t n = HowMuchText();
    // The extra byte keeps the vector from being empty, so data() can be used even when the field
    // has no text.
    std::vector<unsigned char> text(static_cast<size_t>(n > 0 ? n : 0) + 1);
    const int32_t got = GetText(text.data(), n);
    edit->SetData(text.data(), got > 0 ? got : 0);
    return edit;
}

// ---------------------------------------------------------------------------
// FontEditPane
// ---------------------------------------------------------------------------
int FontEditPane::IFontEditPane(int id, CView* target, long attributes, RECT* rect, CView* parent,
                                CCommandHandler* boss, int fit) {
    mTarget = target;
    SetMultiLine(0);
    return IEditPane(id, attributes, rect, parent, boss, fit);
}

void FontEditPane::UpdateMenus() {
    if (mTarget != nullptr && IsValidView(mTarget)) mTarget->UpdateMenus();
    else CEditPane::UpdateMenus();
}

void FontEditPane::DoKeyDown(char ch, char key) {
    const char c = ch ? ch : key;
    // The test for 0 matters because strchr would find the string's own terminator. A break key is
    // not passed on to CEditPane, even when the target view is gone.
    if (c != 0 && mBreakKeys != nullptr && std::strchr(mBreakKeys, c) != nullptr) {
        if (mTarget != nullptr && IsValidView(mTarget)) mTarget->BecomeFocus();
        return;
    }
    CEditPane::DoKeyDown(ch, key);
}

void FontEditPane::LostFocus() {
    if (gApp != nullptr) {
        unsigned char text[256];
        const long n = CEditPane::GetData(text + 1, 255);
        // The target may have closed while the user typed, so it is checked again here. An empty
        // pane posts no font command.
        if (mTarget != nullptr && IsValidView(mTarget) && n > 0) {
            text[0] = static_cast<unsigned char>(n);
            const int32_t id = gpSystemFontMap ? gpSystemFontMap->GetFontIDByFace(kFontLocalID, text) : -1;
            gApp->PostCommandToView(mTarget, kCmdFirstFont + id, 0);
        }
        // A form answers 255 with ChuckEdit, which drops the open editor. Posting the command lets
        // LostFocus finish first.
        if (mParent != nullptr) gApp->PostCommandToView(mParent, 255, 0);
    }
    CEditPane::LostFocus();
}
