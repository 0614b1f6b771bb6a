// The envelope's attachment lines as the user acts on them: Save Attachment
// downloads the selected files, View File fetches the first selected file
// that can be viewed and opens it (the transfers' allow-list decides whether
// its content may be shown), and the menu offers both only for a selection.
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/conn_codes.h"
#include "client/connobject.h"
#include "client/mlitem.h"
#include "client/transferhooks.h"
#include "foundation/dialogs.h"
#include "foundation/errors.h"
#include "foundation/handles.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parceltypes.h"
#include "framework/windows/commands.h"
#include "platform/paths.h"
#include "foundation/menubar.h"
#include "framework/forms/group.h"
#include "framework/windows/app.h"
#include "objects/attachbox.h"
#include "objects/attachedobject.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"

namespace {

constexpr long kCmdSaveAttachment = 161;
constexpr uint16_t kAttachIncomplete = 0x0400;
constexpr int32_t kErrSelectAttachment = 4028;
constexpr int32_t kErrIncompleteView = 4057;
constexpr int kMaxSelected = 99;
// The download robot's options for saving several attachments: each file
// saved as it is, into the folder the user chooses.
constexpr int32_t kSaveAttachmentsRobotOptions = 299;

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
    if (!view) {
        // Several files go through the download robot, which asks once for
        // the folder they all go into.
        std::vector<tMLItem> files;
        for (int32_t index : selected)
            if (static_cast<size_t>(index) < document->GetAttachments().size() &&
                IsFile(document->GetAttachments()[static_cast<size_t>(index)]))
                files.push_back(document->GetAttachments()[static_cast<size_t>(index)]);
        if (files.size() > 1 && TransferHooks().downloadTree) {
            TransferHooks().downloadTree(conn, files, kSaveAttachmentsRobotOptions);
            return;
        }
    }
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
        if (!view) {
            // Saving asks where each file goes; a file the user does not
            // place is skipped, and no more are asked for.
            const int e = SaveAttachmentAsUserChooses(conn, item);
            if (e == kFileCanceled) return;
            if (e != 0) ErrorDialog(e, nullptr);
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

namespace {

constexpr long kCmdDelete = 144;
constexpr long kCmdUpload = 160;
constexpr long kCmdDeleteAttachment = 386;
// Message box list 1107: the question before attachments are deleted.
constexpr int16_t kDeleteAttachmentBox = 1107;
constexpr int kButtonDelete = 1;
// The form that keeps its attachments field when it has no line.
constexpr int16_t kFormKeepsAttachField = 105;
// The longest path of a dropped file that is taken.
constexpr short kPathMax = 299;

bool NewAndLoggedIn(const CFormDoc* document) {
    const CQVConnObject* conn = document ? document->GetCQVConnObj() : nullptr;
    return document && document->IsEditable() && conn && conn->GetSessionState() == kStateLoggedIn;
}

}  // namespace

bool CEnvelope::DeleteSelectedAttachments() {
    auto* document = dynamic_cast<CFormDoc*>(fObject);
    CGroup* group = GetGroupPtr(kEnvAttachments);
    if (!group || !NewAndLoggedIn(document) || SelectedAttachments().empty()) return false;
    if (TQMessageBoxWithParameters(kDeleteAttachmentBox) != kButtonDelete) return true;
    // One line at a time: the document renumbers the lines after each.
    for (int32_t i = 0; i < group->GetNumChildren();) {
        CBox* line = group->GetNthChild(i);
        int32_t index = -1;
        if (!line || !line->GetSelect() || !line->GetLong(&index)) {
            ++i;
            continue;
        }
        const int32_t before = group->GetNumChildren();
        gCmdArg = index;
        document->DoCommand(kCmdDeleteAttachment);
        gCmdArg = 0;
        // A line whose record the list no longer had goes all the same.
        if (group->GetNumChildren() == before) DelSubField(kEnvAttachments, static_cast<int16_t>(i));
    }
    if (group->GetNumChildren() > 0) {
        group->GetNthChild(0)->SetSelect(1);
    } else if (fLoadedID != kFormKeepsAttachField) {
        ShowHideField(kEnvAttachLabel, 0);
        ShowHideField(kEnvAttachments, 0);
    }
    AdjustBounds();
    Inval();
    return true;
}

void CEnvelope::OfferAttachmentCommands() {
    auto* document = dynamic_cast<CFormDoc*>(fObject);
    if (!gMenuBar || !document) return;
    EnableSaveAttachemtInMenu();
    if (SelectedAttachments().empty() || !NewAndLoggedIn(document)) return;
    gMenuBar->EnableCmd(kCmdDelete);
    if (document->SelectedPartialAttachment() >= 0) gMenuBar->EnableCmd(kCmdUpload);
}

bool CEnvelope::ResumeOntoAttachLine(TQPoint where, CParcel* parcel) {
    // The lines take no drops of their own: the line is found by its bounds.
    CGroup* group = GetGroupPtr(kEnvAttachments);
    CAttachBox* line = nullptr;
    for (int32_t i = 0; group && !(group->GetAttrs() & kBoxHidden) && i < group->GetNumChildren() && !line; ++i) {
        auto* box = dynamic_cast<CAttachBox*>(group->GetNthChild(i));
        const RECT* b = box ? &box->GetBounds() : nullptr;
        if (b && where.x >= b->left && where.x < b->right && where.y >= b->top && where.y < b->bottom) line = box;
    }
    auto* document = dynamic_cast<CFormDoc*>(fObject);
    const tMLItem* item = line ? line->Record() : nullptr;
    if (!item || !parcel || !(item->Status() & kAttachIncomplete) || !NewAndLoggedIn(document)) return false;
    int32_t index = -1;
    line->GetLong(&index);
    for (int32_t i = 0; i < parcel->GetItemCount(); ++i) {
        TQHandle h = TQNewHandle(4);
        if (!h) break;
        CFile* file = parcel->GetData(i, h, dtCFile) == 0 ? PeekParcelFile(ParcelFileRefOf(h)) : nullptr;
        TQDispose(&h);
        char path[kPathMax + 1] = {};
        std::string native;
        if (!file || file->GetPath(path, kPathMax) != 0 || !QvPathToNative(path, native)) continue;
        document->ResumeAttachment(index, native);
        break;
    }
    return true;
}
