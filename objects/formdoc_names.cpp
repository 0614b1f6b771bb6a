// The names the server sends with an object (its sender and the recipients of
// each address field) fill the envelope's name lines.
#include <string>

#include "client/mlitem.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"

namespace {

constexpr int kKindCc = 5;
constexpr int kKindBcc = 14;
constexpr int kKindSender = 34;
// Each name counts this much towards the fill indicator.
constexpr int32_t kNameFill = 20;

}  // namespace

void CFormDoc::HandleQVName(const tMLItem& item, bool) {
    if (!fForm) return;
    const int kind = item.fEntry.objType;
    if (kind == kKindCc) {
        fForm->ShowHideField(kEnvCcLabel, 1);
        fForm->ShowHideField(kEnvCc, 1);
    } else if (kind == kKindBcc) {
        fForm->ShowHideField(kEnvBccLabel, 1);
        fForm->ShowHideField(kEnvBcc, 1);
    }
    int16_t field = -1, line = 0;
    if (kind == kKindSender) {
        field = kEnvSender;
        // A second sender needs a list of sender lines.
        if (item.fIndex != 0 && !fForm->GetGroupPtr(kEnvSender)) return;
        line = item.fIndex != 0 ? 1 : 0;
    } else {
        field = fForm->ObjDataToFldId(static_cast<int16_t>(kind));
        if (field < 0) return;
        line = IsEditable() ? -2 : -1;
    }
    ConstStringPtr name = item.GetObjName();
    const std::string text = name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : std::string();
    fForm->AddToNameList(field, text, item.GetNameAttrs() & 0xFF, line);
    fFillCounter += kNameFill;
    ShowFill();
    AdjustFormBounds();
}
