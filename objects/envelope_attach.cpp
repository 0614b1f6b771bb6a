// The envelope's attachment lines as the user acts on them: Save Attachment
// downloads the selected files, View File fetches the first selected file
// that can be viewed and opens it (the transfers' allow-list decides whether
// its content may be shown), and the menu offers both only for a selection.
#include <string>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/mlitem.h"
#include "client/transferhooks.h"
#include "foundation/errors.h"
#include "foundation/menubar.h"
#include "framework/forms/group.h"
#include "objects/attachbox.h"
#include "objects/attachedobject.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"

namespace {

constexpr long kCmdSaveAttachment = 161;
constexpr long kCmdViewFile = 339;
constexpr uint16_t kAttachIncomplete = 0x0400;
constexpr int32_t kErrSelectAttachment = 4028;
constexpr int32_t kErrIncompleteView = 4057;
constexpr int kMaxSelected = 99;

bool IsFile(const tMLItem& item) { return item.fEntry.objType == 6 || item.fEntry.objType == 35; }

}  // namespace

std::vector<int32_t> CEnvelope::SelectedAttachments() {
    std::vector<int32_t> out;
    CGroup* group = GetGroupPtr(kEnvAttachments);
    if (!group) return out;
    for (int32_t i = 0; i < group->GetNumChildren() && static_cast<int>(out.size()) < kMaxSelected; ++i) {
        CBox* line = group->GetNthChild(i);
        int32_t index = -1;
        if (line && line->GetSelect() && line->GetLong(&index) && index >= 0) out.push_back(index);
    }
    return out;
}

void CEnvelope::SaveFormAttachment(bool view) {
    auto* document = dynamic_cast<CFormDoc*>(fObject);
    CGroup* group = GetGroupPtr(kEnvAttachments);
    if (!document || document->GetAttachments().empty() || !group) return;
    std::vector<int32_t> selected = SelectedAttachments();
    if (selected.empty() && group->GetNumChildren() > 0) {
        group->GetNthChild(0)->SetSelect(1);
        selected = SelectedAttachments();
    }
    if (selected.empty()) {
        TQReport(kErrSelectAttachment, 0, 0, "%s", "");
        return;
    }
    auto download = TransferHooks().downloadOrView;
    CQVConnObject* conn = document->GetCQVConnObj();
    if (!download || !conn) return;
    int prompt = view ? 0 : 1, ask = 0;
    for (int32_t index : selected) {
        if (static_cast<size_t>(index) >= document->GetAttachments().size()) continue;
        const tMLItem& item = document->GetAttachments()[static_cast<size_t>(index)];
        if (!IsFile(item)) {
            // An attached server object opens in its own window.
            if (view) OpenAttachedObject(conn, document->GetObjID(), item, index);
            continue;
        }
        if (view && (item.Status() & kAttachIncomplete)) {
            const ConstStringPtr name = item.GetObjName();
            const std::string text = name ? std::string(reinterpret_cast<const char*>(name + 1), name[0]) : "";
            TQReport(kErrIncompleteView, 0, 0, "%s", text.c_str());
            continue;
        }
        int result = -1;
        download(item, conn, view ? 1 : 0, &prompt, &ask, &result, nullptr, item.fEntry.objType);
        // Only the first file that could be fetched is viewed.
        if (view && result == 0) return;
    }
}

void CEnvelope::EnableSaveAttachemtInMenu() {
    auto* document = dynamic_cast<CFormDoc*>(fObject);
    if (!gMenuBar || !document || document->GetAttachments().empty()) return;
    const std::vector<int32_t> selected = SelectedAttachments();
    if (selected.empty()) return;
    gMenuBar->EnableCmd(kCmdViewFile);
    for (int32_t index : selected)
        if (static_cast<size_t>(index) < document->GetAttachments().size() &&
            IsFile(document->GetAttachments()[static_cast<size_t>(index)])) {
            gMenuBar->EnableCmd(kCmdSaveAttachment);
            return;
        }
}
