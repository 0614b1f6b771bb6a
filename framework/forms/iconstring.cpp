// Icon strings and concatenations.
#include "framework/forms/iconstring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/reslookup.h"
#include "framework/forms/form.h"
#include "framework/graphics/icons.h"
#include "framework/windows/pane.h"

CPropertyRoot* ClassRegCStringWithIcon() { return new CStringWithIcon; }
CPropertyRoot* ClassRegCConcatenation() { return new CConcatenation; }

namespace {

constexpr TQOSType kColourIconType = FourCC('c', 'i', 'c', 'n');

// Copies the handle's bytes into a string; a zero handle gives an empty one. The string is sized
// first, then cut to the count that the copy reports in n.
std::string HandleText(TQHandle h) {
    if (h == 0) return std::string();
    std::string text(TQGetHandleSize(h), '\0');
    uint32_t n = static_cast<uint32_t>(text.size());
    TQHandleToPtr(h, text.data(), &n);
    text.resize(n);
    return text;
}

}  // namespace

// With max 10, separator ", " and the texts "abcd", "efgh" and "ij", the result grows to "abcd, "
// (6 bytes) and then "abcd, efgh" (10). The next separator would need 12 bytes and is left out,
// and "ij" is cut to nothing.
std::string JoinFieldTexts(const std::vector<std::string>& texts, const std::string& separator, size_t max) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        // The subtraction cannot wrap below zero: neither this append nor the separator test lets
        // the result grow past max.
        out.append(text, 0, max - out.size());
        const bool last = i + 1 == texts.size();
        if (!last && !text.empty() && out.size() + separator.size() <= max) out += separator;
    }
    return out;
}

// ---------------------------------------------------------------------------
// CStringWithIcon
// ---------------------------------------------------------------------------
const tPropListItem* CStringWithIcon::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CStringWithIcon", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CStringWithIcon)
        {"h", kPropText, QV_PROPERTY_OFFSET(CStringWithIcon, h), 0, kFieldPropData},
        {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(CStringWithIcon, MaxChars), 0, kFieldPropMaxChars},
        {"ResourceID", kPropInt16, QV_PROPERTY_OFFSET(CStringWithIcon, ResourceID), 0, kIconStringPropResourceID},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CStringWithIcon::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

int CStringWithIcon::GetLong(int32_t* value) {
    if (value != nullptr) *value = ResourceID;
    return 1;
}

int CStringWithIcon::SetLong(int32_t value) {
    // The full 32-bit value is compared before it is narrowed, so 65541 counts as a change from 5
    // although its low 16 bits are the same.
    if (value == ResourceID) return 0;
    ResourceID = static_cast<int16_t>(value);
    // A new id may be missing too, so Draw gets one fresh chance to report it.
    fMissingIconAsked = false;
    CPane* pane = GetPane();
    if (pane != nullptr && pane->IsVisible() && !MeOrAnyParentHidden()) {
        // The text does not depend on the icon id, so just the 17-pixel strip is invalidated, or
        // less when the box is narrower than that.
        RECT strip = fContents;
        strip.right = std::min<LONG>(strip.right, strip.left + kIconStringTextOffset);
        pane->InvalRect(&strip);
    }
    return 1;
}

int CStringWithIcon::GetOptimalSize(RECT* rect, int extraWidth, int extraHeight) {
    if (rect == nullptr) return 1;
    CStringField::GetOptimalSize(rect, extraWidth, extraHeight);
    rect->right += kIconStringTextOffset;
    return 1;
}

void CStringWithIcon::Draw(int flags) {
    if ((flags & kDrawFrame) != 0) DrawFrame();
    // The selected bit is cleared just for the fill and the icon. The attributes are put back
    // before the text and the focus are drawn, so drawing leaves the field's state as it was.
    const uint32_t saved = fAttributes;
    CForm* form = GetForm();
    // While this field has the focus and an editor is open on the form, its background and icon
    // are drawn unselected.
    if ((fAttributes & kBoxSelected) != 0 && form != nullptr && form->GetFocus() == this && form->GetEditor() != nullptr)
        fAttributes &= ~kBoxSelected;
    // A line with neither an icon nor text has nothing to show as selected:
    // a band of the selection's colour would read as something chosen.
    if ((fAttributes & kBoxSelected) != 0 && ResourceID == 0 && HowMuchText() <= 0) fAttributes &= ~kBoxSelected;
    FillContents();
    if (ResourceID != 0) {
        const RECT icon{fContents.left, fContents.top, fContents.left + kIconStringIconWidth, fContents.bottom};
        if (!fMissingIconAsked && form != nullptr && TQGetResourceSize(kColourIconType, ResourceID) < 0) {
            // Set before the form is told, so that a redraw started from that call would not
            // report the same icon again. Without a form the flag stays clear and the report waits
            // for a later draw.
            fMissingIconAsked = true;
            form->BoxIsMissingResource(this, kColourIconType, ResourceID);
        }
        TQDrawIcon(&icon, ResourceID, (fAttributes & kBoxSelected) != 0 ? kDrawSelected : 0);
    }
    fAttributes = saved;
    RECT text = fContents;
    text.left += kIconStringTextOffset;
    DrawStringHandle(&text);
    DrawFocus();
}

CEditor* CStringWithIcon::CreateEditor() {
    // The left edge is moved for the length of the base call, so that the editor is placed beside
    // the icon, and then moved back by the same 17 pixels. Drawing relies on fContents covering
    // the icon strip.
    fContents.left += kIconStringTextOffset;
    CEditor* editor = CStringField::CreateEditor();
    fContents.left -= kIconStringTextOffset;
    return editor;
}

// ---------------------------------------------------------------------------
// CConcatenation
// ---------------------------------------------------------------------------
CConcatenation::~CConcatenation() {
    // Both property handles belong to this object and are released here.
    if (hFieldIDs != 0) TQDispose(&hFieldIDs);
    if (hSeparator != 0) TQDispose(&hSeparator);
}

const tPropListItem* CConcatenation::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CConcatenation", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CConcatenation)
        {"h", kPropText, QV_PROPERTY_OFFSET(CConcatenation, h), 0, kFieldPropData},
        {"MaxChars", kPropInt32, QV_PROPERTY_OFFSET(CConcatenation, MaxChars), 0, kFieldPropMaxChars},
        {"hFieldIDs", kPropText, QV_PROPERTY_OFFSET(CConcatenation, hFieldIDs), 0, kConcatenationPropFieldIDs},
        {"hSeparator", kPropText, QV_PROPERTY_OFFSET(CConcatenation, hSeparator), 0, kConcatenationPropSeparator},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CConcatenation::IsA(int32_t classId) const { return classId == kClassID || CStringField::IsA(classId); }

int32_t CConcatenation::SetProperty(int32_t id, const void* data, int32_t length, int32_t kind) {
    // The base call has to come first: it stores the new id text in hFieldIDs, which CalculateIDs
    // then reads.
    const int32_t result = CStringField::SetProperty(id, data, length, kind);
    if (id == kConcatenationPropFieldIDs) CalculateIDs();
    return result;
}

int32_t CConcatenation::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t result = CStringField::PropertiesAllIn(parent, reason);
    // The ids are read again once the property records are all in, which covers a list that did
    // not arrive through SetProperty.
    if (reason == kAllInRecordsEnd) CalculateIDs();
    return result;
}

void CConcatenation::CalculateIDs() {
    const std::string text = HandleText(hFieldIDs);
    if (text.empty()) return;
    fIDs.clear();
    fHaveList = false;
    // The semicolons are counted, not the numbers: "12;40;7" gives 12 and 40, and the unended 7 is
    // dropped. A text without a semicolon leaves the list empty and fHaveList false.
    const size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), ';'));
    if (count == 0) return;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        fIDs.push_back(static_cast<int16_t>(std::atoi(text.c_str() + at)));
        // The loop runs once per semicolon, so find succeeds each time; atoi stops at the
        // semicolon by itself.
        at = text.find(';', at) + 1;
    }
    fHaveList = true;
}

void CConcatenation::RebuildText() {
    CForm* form = GetForm();
    if (!fHaveList || form == nullptr) return;
    std::vector<std::string> texts;
    // The texts are joined in the order of the id list, and an id listed twice contributes its
    // text twice.
    for (int16_t id : fIDs) {
        std::string text(kConcatenationMax, '\0');
        int32_t length = kConcatenationMax;
        form->GetText(form->GetBoxPtr(id, 0), text.data(), &length);
        // The length comes back from the form, so it is held to 0 to 512 before it sizes the
        // string.
        text.resize(static_cast<size_t>(std::clamp<int32_t>(length, 0, kConcatenationMax)));
        texts.push_back(std::move(text));
    }
    const std::string joined = JoinFieldTexts(texts, HandleText(hSeparator));
    // Drawing is under way: the text is replaced without asking for a redraw.
    SetBytes(joined.data(), static_cast<int32_t>(joined.size()));
}

void CConcatenation::Draw(int flags) {
    // Rebuilding at each draw picks up edits to the other fields without their having to notify
    // this one.
    RebuildText();
    CStringField::Draw(flags);
}
