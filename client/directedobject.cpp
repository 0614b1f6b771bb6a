#include "client/directedobject.h"

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "client/qvapp.h"
#include "foundation/dialogs.h"
#include "framework/windows/app.h"

namespace {

// Message box: "Save Changes to the Quenvar document "^0"?". Its buttons are
// Save, Don't Save and Cancel, in that order, so that a box closed without an
// answer (the last button) keeps the window and its changes.
constexpr int16_t kSaveChangesBox = 1109;
enum : int { kButtonSave = 1, kButtonDontSave = 2 };
enum : uint32_t { kCloseSaving = 0, kCloseDropping = 1 };

}  // namespace

CQVDirectedObject::CQVDirectedObject(CQVConnObject* conn) : CQVObject(conn) { fObject = this; }

CQVDirectedObject::~CQVDirectedObject() = default;

void CQVDirectedObject::Select() {
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->Select();
}

bool AskToSaveChanges(CQVServObject* object, CQVEnclosingWind* wind) {
    unsigned char title[256] = {0};
    if (wind) wind->GetTitle(title);
    switch (TQMessageBoxWithParameters(kSaveChangesBox, title)) {
        case kButtonSave:
            object->SetCloseOptions(kCloseSaving);
            return true;
        case kButtonDontSave:
            object->SetCloseOptions(kCloseDropping);
            return true;
        default:
            return false;
    }
}

int CQVDirectedObject::CanClose() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (wind && (GetObjFlags() & kObjFlagAsksToSave) && IsChanged() && !AskToSaveChanges(this, wind)) return 0;
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    if (!conn) return 1;
    int32_t open = 0;
    conn->EnumCQVServObjects([&open](CQVServObject* obj) {
        if (CQVObject::IsClientObject(obj) && !obj->GetIdleDelete()) ++open;
        return 0;
    });
    if (open > conn->GetMinimumOpenObjects()) return 1;
    if (!conn->OKtoBreakConnection()) return 0;
    // Without a link the confirm word is 0: the window simply closes.
    if (conn->LinkConfirmWord() != 0) {
        // The line is hung up through the application; the window goes with
        // the connection.
        if (gApp) gApp->PostCommand(kCmdDisconnectConn, reinterpret_cast<long>(conn));
        return 0;
    }
    return 1;
}

void CQVDirectedObject::DoSafeDelete() { SafeDisposeMe(); }
