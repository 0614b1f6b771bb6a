/*
 * Builds the category list and the two button palettes of the toolbar customise form. InitTBForm
 * first turns the toolbar templates into the text of the category box, then loads the spacer
 * palette and the button palette into their boxes. A later change of the box arrives through
 * Validate, which stores the new id in the static Category and has DisplayButtons swap the
 * palette. Because Category outlives the form, the next form starts on the category shown last.
 */
#include "framework/windows/tbcustom.h"

#include <cstdio>
#include <set>
#include <vector>

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/windows/app.h"
#include "framework/windows/toolbarform.h"

int TBCustomizeDlg::gToolBarEdit = 0;
TBCustomizeDlg* TBCustomizeDlg::gTBDlg = nullptr;
long TBCustomizeForm::Category = -1;

namespace {

constexpr TQOSType kToolbarTemplateType = FourCC('Q', 'V', 't', 'b');
constexpr int kEdgeColour = 16;

struct Categories {
    std::vector<long> ids;
};

int CollectTemplate(TQOSType, ConstStringPtr, int16_t id, void* user) {
    static_cast<Categories*>(user)->ids.push_back(id);
    return 0;
}

}  // namespace

TBCustomizeForm::~TBCustomizeForm() {
    // The palettes are sub-views of the form and go with it; only the
    // reference to them is dropped here.
    mButtons = nullptr;
    mSpacer = nullptr;
}

std::string TBCustomizeForm::EnumQVtb(const int32_t* exclusions) {
    Categories found;
    TQEnumResources(kToolbarTemplateType, CollectTemplate, &found);
    std::set<long> excluded;
    if (exclusions)
        for (int32_t i = 0; i < exclusions[0]; ++i) excluded.insert(exclusions[i + 1]);
    std::set<long> seen;
    std::string text;
    int count = 0;
    for (long id : found.ids) {
        if (id < kFirstCategory || id > kLastCategory || id == kSpacerTemplate) continue;
        // An id that occurs twice among the found resources is listed once. It enters the seen set
        // only after its form info was read, so a failed read uses up none of the places.
        if (excluded.count(id) || seen.count(id) || count >= kMaxCategories) continue;
        tFormInfo info{};
        if (CForm::GetFormInfoRec(kToolbarTemplateType, static_cast<int16_t>(id), &info) != 0) continue;
        seen.insert(id);
        ++count;
        char entry[300];
        std::snprintf(entry, sizeof entry, "%.*s=%ld;", info.title[0], reinterpret_cast<const char*>(info.title + 1),
                      id);
        text += entry;
        // The first listed category becomes the choice when none was made yet; an earlier choice
        // stays.
        if (Category == -1) Category = id;
    }
    return text;
}

ToolBarForm* TBCustomizeForm::LoadPalette(int viewID, long templateID, RECT* rect, int textShown) {
    auto* palette = new ToolBarForm(nullptr, kEdgeColour);
    ToolBarPrefs s = DefaultToolBarPrefs(static_cast<int32_t>(templateID));
    s.textShown = static_cast<uint8_t>(textShown);
    s.position = kTBPalette;
    if (palette->GetTBForm(viewID, &s, rect, this) != 0) {
        palette->Dispose();
        return nullptr;
    }
    palette->SetEditable(0);
    return palette;
}

void TBCustomizeForm::InitTBForm(int32_t* exclusions) {
    const std::string list = EnumQVtb(exclusions);
    // The block can go only now, after EnumQVtb has read the ids in it.
    if (exclusions) TQDisposPtr(exclusions);
    SetEnums(kCategoryBox, list.data(), static_cast<int32_t>(list.size()));
    // Must follow EnumQVtb, which may just have replaced the -1 in Category.
    SetLong(kCategoryBox, static_cast<int32_t>(Category));
    RECT r{0, 0, 0, 0};
    if (GetFieldBounds(kSpacerBox, 0, &r)) mSpacer = LoadPalette(kSpacerPaletteID, kSpacerTemplate, &r, 0);
    if (GetFieldBounds(kButtonsBox, 0, &r)) {
        r.left += 2;
        r.top += 2 + 12;
        r.right -= 2;
        r.bottom -= 2;
        DisplayButtons(&r);
    }
}

void TBCustomizeForm::DisplayButtons(RECT* rect) {
    RECT where{0, 0, 0, 0};
    if (rect) where = *rect;
    if (mButtons) {
        // Without a rect the new palette takes the place of the old one, so its bounds are read
        // before it is disposed of.
        if (!rect) mButtons->GetExteriorRect(&where);
        ToolBarForm* old = mButtons;
        mButtons = nullptr;
        old->Dispose();
    }
    if (Category < 0) return;
    mButtons = LoadPalette(kButtonPaletteID, Category, &where, 1);
    // The palette's buttons show enabled.
    if (mButtons) mButtons->SetActiveLook(1);
}

int TBCustomizeForm::Validate(CBox* box) {
    if (box && box->GetID() == kCategoryBox) {
        int32_t value = 0;
        // Choosing the category already shown leaves the palette alone instead of rebuilding it.
        if (box->GetLong(&value) && value != Category) {
            Category = value;
            DisplayButtons(nullptr);
        }
    }
    return 1;
}

void TBCustomizeForm::UpdateMenus() {
    if (gEvent.rightButton) return;
    CForm::UpdateMenus();
}
