/*
 * Steps into validation when a name field of a changed form is validated. The joined name is read
 * from the three fields, the edited box then goes through the base class, and afterwards the
 * joined text is put into the display field and validated in its turn. Other fields, a clean form
 * or a form without a document go straight to the base class, whose result for the edited box is
 * what the caller gets.
 */
#include "objects/addrbookform.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int16_t kFieldFirstName = 1006;
constexpr int16_t kFieldMiddleName = 1008;
constexpr int16_t kFieldLastName = 1014;
constexpr int16_t kFieldDisplayName = 8010;

}  // namespace

std::string CAddrBookForm::DisplayName(const std::string& first, const std::string& middle, const std::string& last) {
    std::string name;
    for (const std::string* part : {&first, &middle, &last}) {
        if (part->empty()) continue;
        if (!name.empty()) name += ' ';
        name += *part;
    }
    return name;
}

std::string CAddrBookForm::FieldText(int16_t field) {
    CBox* box = GetBoxPtr(field);
    if (!box) return "";
    // One char more than the reported length, so the buffer has room even when the box reports
    // zero or a negative number.
    std::vector<char> text(static_cast<size_t>(std::max<int32_t>(box->HowMuchText(), 0)) + 1);
    int32_t length = static_cast<int32_t>(text.size());
    if (!GetText(box, text.data(), &length)) return "";
    return std::string(text.data(), static_cast<size_t>(std::clamp<int32_t>(length, 0, static_cast<int32_t>(text.size()))));
}

int CAddrBookForm::Validate(CBox* box) {
    const int16_t field = box ? box->GetID() : 0;
    const bool nameChanged = fDocument && IsDirty() &&
                             (field == kFieldFirstName || field == kFieldMiddleName || field == kFieldLastName);
    if (!nameChanged) return CEnvelope::Validate(box);
    const std::string name =
        DisplayName(FieldText(kFieldFirstName), FieldText(kFieldMiddleName), FieldText(kFieldLastName));
    const int result = CEnvelope::Validate(box);
    // The display name goes to the server too, without leaving a clean form
    // dirty.
    if (CBox* display = GetBoxPtr(kFieldDisplayName)) {
        // Read after the edited box was validated, so it tells whether that call left the form
        // dirty. The flag is then forced on for the display field's validation and cleared again
        // only if the form was clean here.
        const int wasDirty = IsDirty();
        SetText(display, name.data(), static_cast<int32_t>(name.size()));
        SetDirtyFlag(1);
        CEnvelope::Validate(display);
        if (!wasDirty) SetDirtyFlag(0);
    }
    return result;
}
