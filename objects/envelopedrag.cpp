// The envelope as a drop target and a drag source (declared in envelope.h).
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/objparcel.h"
#include "client/registries.h"
#include "client/transferhooks.h"
#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/dragdrop.h"
#include "framework/forms/group.h"
#include "framework/forms/resfield.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/win.h"
#include "framework/windows/wind.h"
#include "objects/blobfield.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "objects/message.h"
#include "objects/pictfieldparcel.h"
#include "platform/clock.h"

namespace {

// Posted at the end of a drop with a heap-allocated tEnvDropFinish as its argument; FinishDrop
// takes that argument, does the work and frees it. Completing boxes and looking up names thus
// happens after the drag call has returned.
constexpr long kCmdFinishDrop = 251;
constexpr int kObjDirectoryList = 7;
constexpr int kContextTransferFailed = 1210;
constexpr int kHoverMove = 2;
constexpr int kObjAttachedFile = 6;
constexpr uint16_t kAttachIncompleteFlag = 0x0400;
// The header a picture file starts with, ahead of the picture itself.
constexpr size_t kPictFileHeader = 512;

// What a drop leaves for command 251: boxes to complete (mode 0) or names to
// validate (mode 1).
struct tEnvDropFinish {
    // Turns to 1 with the first name taken from the parcel. While it is 1, a file dropped on a
    // picture or blob field is not accepted into the same record.
    int32_t mode = 0;
    std::vector<CBox*> boxes;
    // One text item of the parcel, which may hold several names, one per line. A line of -1 means
    // the pointer was over the list but not over one of its lines, and the names then go to the
    // list's end.
    struct Name {
        std::string text;
        int16_t field;
        int16_t line;
    };
    std::vector<Name> names;
    bool Empty() const { return boxes.empty() && names.empty(); }
};

// Counts in steps of 16 ms, about a sixtieth of a second: 1000 ms on the system counter gives 62.
uint32_t Ticks() { return GetTickCount() / 16; }

// Passes a null handle, so the parcel only answers whether it has the type and no data is copied.
// Zero is success.
bool Offers(CParcel* parcel, int32_t item, int32_t type) { return parcel->GetData(item, 0, type) == 0; }

// Copies the data out so that the handle can be freed before returning. A refusal by the parcel
// and an item without data both come back as an empty string, so a caller that must tell them
// apart has to ask Offers first.
std::string ReadData(CParcel* parcel, int32_t item, int32_t type) {
    TQHandle h = TQNewHandle(0);
    if (!h) return {};
    std::string out;
    if (parcel->GetData(item, h, type) == 0) {
        uint8_t state = 0;
        const auto* p = static_cast<const char*>(TQLock(h, &state));
        if (p) out.assign(p, TQGetHandleSize(h));
        TQUnLock(h, state);
    }
    TQDispose(&h);
    return out;
}

// The distance the pointer moves, with the button held, before a press
// becomes a drag (as the form's own drags).
constexpr int kNameDragSlop = 8;

// Waits while the button is held: true once the pointer went farther than
// the drag threshold from where the button went down, false when it is
// released first.
bool PressBecomesDrag() {
    // The start is the recorded press, not the pointer's present place, so movement made before
    // this call counts too. The comparison relies on gEvent.where being in screen coordinates, as
    // GetCursorPos reports them.
    const POINT press{gEvent.where.x, gEvent.where.y};
    while (TQButton()) {
        POINT now{};
        GetCursorPos(&now);
        // Either axis alone is enough, and the distance must be passed: from a press at x = 100,
        // 108 is still a click and 109 is a drag.
        if (std::abs(now.x - press.x) > kNameDragSlop || std::abs(now.y - press.y) > kNameDragSlop) return true;
        // A look at the queue lets the display deliver the next input.
        MSG m;
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
    }
    return false;
}

// Where a parcel entry comes from: the line's bounds, the object and the
// envelope.
void SetEntrySource(tQVPrclData* entry, CBox* line, CQVObject* object, CView* view) {
    const RECT& b = line->GetBounds();
    entry->fRect[0] = b.left;
    entry->fRect[1] = b.top;
    entry->fRect[2] = b.right;
    entry->fRect[3] = b.bottom;
    entry->fSourceObj = object;
    entry->fSourceView = view;
}

// Keeps protected and hidden boxes from being hit, both as drop targets and as the start of a
// click on a name.
bool DropTargetFilter(CBox* box, void*) {
    return !box->IsProtected() && !(box->GetAttrs() & kBoxHidden);
}

}  // namespace

// Moves the drop mark to a line, or clears it when on is false. It only invalidates the affected
// areas and records the line in fDropField and fDropLine, where -1 means no mark. An unchanged
// target returns at once, so a pointer resting on one line causes no repainting.
void CEnvelope::HiLiteDrop(int16_t field, int16_t line, bool on) {
    if (on && field == fDropField && line == fDropLine) return;
    auto invert = [this](int16_t f, int16_t l) {
        if (f < 0) return;
        RECT r{};
        if (!GetFieldBounds(f, l < 0 ? 0 : l, &r) && l > 0 && GetFieldBounds(f, static_cast<int16_t>(l - 1), &r))
            r.bottom = r.top;
        InvalRect(&r);
    };
    // The old place must be invalidated before the fields are reset, since they are the only
    // record of where the mark was.
    invert(fDropField, fDropLine);
    fDropField = fDropLine = -1;
    if (on) {
        fDropField = field;
        fDropLine = line;
        invert(field, line);
    }
}

// Answers for parcels of objects: they are accepted as copies, when they come from the same
// connection and from an object other than this one, and while the session is logged in.
long CEnvelope::DragOver(int16_t, int16_t, long, int hasObjects) {
    if (!hasObjects || !fObject || !fDrag.sameConn) return kDragResultNone;
    if (fDrag.sourceID == fObject->GetObjID()) return kDragResultNone;
    CQVConnObject* conn = fObject->GetCQVConnObj();
    return conn && conn->GetSessionState() == kStateLoggedIn ? kDragResultCopy : kDragResultNone;
}

// Handles enter, over, leave and drop in one pass: it notes what the parcel offers, finds the box
// under the pointer, derives the result and, on a drop, takes the data. Objects that nothing here
// accepts go on to HandleDragAction.
long CEnvelope::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    if (!IsEditable() || !parcel) return kDragResultNone;
    if (fObject) InitDragRedirector(fObject->GetCQVConnObj(), this, fObject->GetObjID());
    if (action == kDragLeave) {
        HiLiteDrop(-1, -1, false);
        HiliteDropArea(0);
        HandleDragAction(action, flags, where, parcel);
        return kDragResultNone;
    }
    if (action == kDragEnter) {
        fDragHasName = false;
        fHoverTick = Ticks();
        // Text being typed into an address line goes into its line, not yet
        // looked up, so that dropped names do not land in an open editor.
        int16_t focusField = -1, focusLine = -1;
        GetFldIdAndSubFld(fFocus, &focusField, &focusLine);
        if (fEditor && IsNameField(focusField)) {
            // The mode is saved because it is shared with sending and closing. While it is
            // suppressed, NameListComplete returns before asking the directory; a confirmed line
            // whose text was changed has by then already lost its mark and its place on the
            // server.
            const int32_t mode = fValidationMode;
            fValidationMode = kValidationSuppressed;
            ValidateEditorIntoFocus();
            fValidationMode = mode;
        }
        if (Offers(parcel, 0, dtQVObject)) {
            const std::string entry = ReadData(parcel, 0, dtQVObject);
            // The bytes are copied over a tQVPrclData, so an entry of a different size is ignored
            // and the parcel counts as holding no name.
            if (entry.size() == sizeof(tQVPrclData)) {
                tQVPrclData e;
                std::memcpy(static_cast<void*>(&e), entry.data(), entry.size());
                fDragHasName = e.fEntry.objType == kObjDirectoryList;
            }
        }
    }
    // These describe the parcel as a whole: one item offering a type is enough. The drop therefore
    // asks each item again before reading it.
    bool objects = false, files = false, picture = false, text = false, blob = false;
    const int32_t items = parcel->GetItemCount();
    for (int32_t i = 0; i < items && !(objects && files && picture && text && blob); ++i) {
        objects = objects || Offers(parcel, i, dtQVObject);
        files = files || Offers(parcel, i, dtCFile);
        picture = picture || Offers(parcel, i, dtMacPICT);
        text = text || Offers(parcel, i, dtText);
        blob = blob || Offers(parcel, i, dtQVBlobData);
    }

    // The box under the pointer and what it takes.
    CBox* box = nullptr;
    int16_t field = -1, line = -1;
    bool takesNames = false, takesPicture = false, takesBlob = false;
    // A parcel with nothing but objects skips the hit test, so box stays null and the code below
    // treats it as aimed at the envelope, not at a field.
    if (text || files || picture || blob) {
        box = HitChild(where, DropTargetFilter, nullptr);
        if (box && box->IsAGroup()) {
            // Over a list but not over one of its lines, only names are accepted. Field is set and
            // line stays -1, which appends the names.
            if (text && IsNameField(box->GetID())) {
                field = box->GetID();
                takesNames = true;
            } else {
                box = nullptr;
            }
        } else if (box) {
            GetFldIdAndSubFld(box, &field, &line);
            if (field < 0) field = box->GetID();
            takesNames = text && IsNameField(field);
            // A blob field takes both pictures and blobs, a picture field only pictures.
            const bool pictureBox = box->IsA(CPictField::kClassID) || box->IsA(CBlobField::kClassID);
            takesPicture = picture && pictureBox;
            takesBlob = blob && box->IsA(CBlobField::kClassID);
        }
        // Called also when nothing fits, so that the mark left on the previous line disappears.
        HiLiteDrop(field, line, takesNames || takesPicture || takesBlob);
    }
    long result = kDragResultNone;
    // Files need no fitting box, since they can become attachments wherever they fall. Names,
    // pictures and blobs count only over a field that takes them.
    if (files || takesNames || takesPicture || takesBlob) {
        result = CalcStdDragResult(flags);
        if (result == kDragResultCopy || result == kDragResultMove) HiliteDropArea(1);
    }
    if (action == kDragOver) {
        const uint32_t now = Ticks();
        const bool still = std::abs(where.x - fHoverAt.x) < kHoverMove || std::abs(where.y - fHoverAt.y) < kHoverMove;
        if (still && now - fHoverTick > ((flags & kDragAltKey) ? kDrillTicksAlt : kDrillTicks)) {
            // Holding a parcel over the envelope brings its window forward after a delay, except
            // when the parcel's first item is a directory name.
            if (!fDragHasName)
                if (CWind* wind = GetWind()) wind->Select();
            // Restarting the count keeps the window from being selected again on each following
            // move.
            fHoverTick = now;
        }
    }
    fHoverAt = where;

    if (action == kDragDrop) {
        HiLiteDrop(-1, -1, false);
        HiliteDropArea(0);
        auto* finish = new (std::nothrow) tEnvDropFinish;
        for (int32_t i = 0; finish && i < items; ++i) {
            // Each item goes to the first branch that fits, so the order matters: an item offering
            // both text and a file goes in as a name over an address line, and as a file
            // elsewhere.
            if (takesNames && Offers(parcel, i, dtText)) {
                finish->names.push_back({ReadData(parcel, i, dtText), field, line});
                finish->mode = 1;
                // DragBox reads this when the drag began in this same envelope. A drop on another
                // envelope sets that one's flag, so the source then keeps its names.
                fNamesMoved = true;
            } else if (takesBlob && Offers(parcel, i, dtQVBlobData)) {
                const std::string data = ReadData(parcel, i, dtQVBlobData);
                SetBinary(box, data.data(), static_cast<int32_t>(data.size()));
                finish->boxes.push_back(box);
            } else if (takesPicture && Offers(parcel, i, dtMacPICT)) {
                const std::string data = ReadData(parcel, i, dtMacPICT);
                if (box->IsA(CPictField::kClassID)) {
                    SetBinary(box, data.data(), static_cast<int32_t>(data.size()));
                } else {
                    // A blob field gets the picture through PictureFileBlob, while a picture field
                    // above takes the bare picture data.
                    const std::vector<uint8_t> blob = PictureFileBlob(reinterpret_cast<const uint8_t*>(data.data()), data.size());
                    SetBinary(box, blob.data(), static_cast<int32_t>(blob.size()));
                }
                finish->boxes.push_back(box);
            } else if (Offers(parcel, i, dtCFile)) {
                if (box && (box->IsA(CPictField::kClassID) || box->IsA(CBlobField::kClassID))) {
                    // A picture or blob field takes the file's data itself.
                    TQHandle h = TQNewHandle(4);
                    CFile* file = h && parcel->GetData(i, h, dtCFile) == 0 ? TakeParcelFile(ParcelFileRefOf(h)) : nullptr;
                    TQDispose(&h);
                    // A file that cannot be stored turns the result of the whole drop to none,
                    // even if earlier items were taken. With objects in the parcel, that result
                    // also sends it on to HandleDragAction below.
                    if (finish->mode == 0 && DropFileOnBox(file, box)) finish->boxes.push_back(box);
                    else result = kDragResultNone;
                    // The file taken out of the parcel belongs to this code and is released
                    // whether or not the box accepted it.
                    if (file) file->Dispose();
                    continue;
                }
                // Onto the line of a partial attachment, its upload goes on.
                if (ResumeOntoAttachLine(where, parcel)) break;
                // Files become attachments of the envelope's object; onto
                // the line of a file whose upload broke off they finish it.
                CQVConnObject* conn = fObject ? fObject->GetCQVConnObj() : nullptr;
                std::string resumeName;
                // Stays -1 unless the pointer is on an incomplete attachment; the upload then gets
                // a null name and starts new attachments.
                int16_t resumeIndex = -1;
                if (field == kEnvAttachments && box) IncompleteAttachment(box, &resumeName, &resumeIndex);
                unsigned char name[256] = {};
                CtoPstrncpy(name, resumeName.c_str(), 255);
                auto upload = TransferHooks().uploadFilesFromParcel;
                const int err = upload && conn ? upload(conn, parcel, fObject->GetObjID(), resumeIndex >= 0 ? name : nullptr, resumeIndex,
                                                        resumeIndex >= 0 ? 1 : 0)
                                               : kFileNotImplemented;
                // The error is shown as its number in brackets, such as (5). Without a connection
                // there is nothing to report it through.
                if (err && conn) {
                    unsigned char message[64];
                    CtoPstrncpy(message, ("(" + std::to_string(err) + ")").c_str(), 63);
                    conn->ReportAnError(0, kContextTransferFailed, message);
                }
                // The upload was given the whole parcel, so one call covers all its files; going
                // on would hand the same parcel over again for the next file.
                break;
            }
        }
        // A return of 0 means the command was queued and now owns the record. In the other cases,
        // including a record with nothing in it, the pointer is kept and freed just below.
        if (finish && !finish->Empty() && gApp &&
            gApp->PostCommandToView(this, kCmdFinishDrop, reinterpret_cast<long>(finish)) == 0)
            finish = nullptr;
        delete finish;
    }
    // Objects get their turn only after files, names, pictures and blobs have found no taker, so a
    // parcel offering both is not handled twice.
    if (objects && (result == kDragResultNone || result == kDragResultFailure))
        return HandleDragAction(action, flags, where, parcel);
    return result;
}

long CEnvelope::DoCommand(long cmd) {
    if (cmd == kCmdBuildWindowMenu) {
        // The right-click menu of a message being written also offers its
        // options.
        fBuildingPopup = true;
        // The form builds its part of the menu first, with fBuildingPopup set for just that call;
        // the document's and the message's commands are added afterwards.
        const long handled = CForm::DoCommand(cmd);
        fBuildingPopup = false;
        // The document's own commands (Delete, History, Next and Previous).
        if (fDoc) fDoc->EnableDocumentCommands();
        // The message's own commands: replies, forward, unsend and the rest.
        if (auto* message = dynamic_cast<CMessage*>(fDoc)) message->OfferMessageCommands();
        if (auto* message = dynamic_cast<CMessage*>(fDoc); message && message->IsEditable() && gMenuBar) {
            gMenuBar->EnableCmd(0);
            message->OfferOptions();
        }
        return handled;
    }
    // The envelope's own commands come before the form's, so one handled here does not reach
    // CForm.
    if (RunEnvelopeCommand(cmd)) return 1;
    return CForm::DoCommand(cmd);
}

bool CEnvelope::FinishDrop(long) {
    if (!gCmdArg) return false;
    auto* finish = reinterpret_cast<tEnvDropFinish*>(gCmdArg);
    // Cleared before the work starts, so that a second run finds no argument and cannot free the
    // record twice.
    gCmdArg = 0;
    for (CBox* box : finish->boxes) {
        // The record holds plain pointers, and a box may have been deleted between the drop and
        // this command. The check is repeated after ForceValidate, which can itself remove the
        // line.
        if (!IsValidBox(box)) continue;
        ForceValidate(box);
        // An emptied name line goes when it is completed.
        if (IsValidBox(box)) box->Inval(0);
    }
    for (const tEnvDropFinish::Name& n : finish->names)
        ValidateNamesFromText(n.field, n.line, n.text.data(), static_cast<int32_t>(n.text.size()));
    delete finish;
    return true;
}

void CEnvelope::Click(TQPoint where) {
    // The names of the open directory list go to the line that asked for
    // them: until the user picked or closed the list, clicks change nothing.
    if (OpenChooser()) return;
    // A right click leaves box null, so it passes the double-click and drag tests and goes to the
    // form.
    CBox* box = gEvent.rightButton ? nullptr : HitChild(where, DropTargetFilter, nullptr);
    int16_t field = -1, line = -1;
    if (box && !box->IsAGroup()) GetFldIdAndSubFld(box, &field, &line);
    // An empty line counts as no name: it can be neither opened nor dragged, and a click on it
    // goes to the form.
    const bool nameLine = line >= 0 && (IsNameField(field) || field == kEnvSender) && !LineText(field, line).empty();
    // The second click on a name the directory confirmed (or on the
    // sender) shows the person's résumé; a line being typed keeps the
    // editor's own double click.
    const bool twice = box && !fInDoubleClick && box == gLastBoxHit && gEvent.when - gMouseUpTime < TQGetDblTime();
    if (twice && nameLine && (IsValidated(box) || field == kEnvSender) && !(fEditor && fEditor->IsDirty())) {
        fInDoubleClick = 1;
        // Forgetting the box keeps a quick third click from counting as another double click.
        gLastBoxHit = nullptr;
        // The editor can be dropped without storing its text, because the test above let through
        // only an unchanged one.
        if (fEditor) ChuckEdit();
        if (box != fFocus) ChangeFocus(box, kActionFocusByClick);
        CallActionHook(kActionDoubleClick, box);
        // The hook may have removed the box, so it is checked before it is used again.
        if (IsValidBox(box)) DblClick(where, box);
        return;
    }
    // A line whose typed text is being edited keeps the editor's own
    // selection by dragging.
    const bool typing = box == fFocus && fEditor && !IsValidated(box);
    // PressBecomesDrag stands last because it waits for the button: the other tests keep ordinary
    // clicks from being held up. A press released in place still reaches the form as a click.
    if (!nameLine || typing || !PressBecomesDrag()) {
        CForm::Click(where);
        return;
    }
    fLastClick = where;
    // The editor's text goes into its line first, so what is dragged is
    // what the lines show.
    if (fEditor) ValidateEditorIntoFocus();
    // Completing the editor can delete an emptied line, and the pressed box with it.
    if (!IsValidBox(box)) return;
    // A line already selected keeps the whole selection, so several names can be dragged at once.
    // An unselected one replaces the selection unless Shift or Control is held.
    if (!box->GetSelect()) {
        if (!gEvent.shift && !gEvent.control) DeSelectAll();
        box->SetSelect(1);
    }
    // Paints the new selection before DragBox, which does not return until the drag has ended.
    Update();
    DragBox(box);
}

// Returns 1 when the box is one whose drag is handled here, even if there was nothing to drag or
// the drop was refused. A picture field is the exception: it returns 1 only after a completed copy
// or move.
int CEnvelope::DragBox(CBox* box) {
    if (box && box->IsA(CPictField::kClassID)) {
        // The field's picture leaves as a copy.
        CParcel* held = new CPictFieldParcel(static_cast<CPictField*>(box));
        const long result = DoDrag(&held, kDragCopy);
        delete held;
        return result == kDragResultCopy || result == kDragResultMove;
    }
    int16_t field = -1, line = -1;
    GetFldIdAndSubFld(box, &field, &line);
    if (field == kEnvAttachments && fObject) {
        // The selected attachments leave as copies.
        QVObjParcel* parcel = MakeAttachmentParcel();
        // With no finished attachment selected there is no drag, but the press still counts as
        // handled.
        if (!parcel) return 1;
        CParcel* held = parcel;
        DoDrag(&held, kDragCopy);
        delete held;
        return 1;
    }
    if (!fObject || !(IsNameField(field) || field == kEnvSender)) return 0;
    CQVConnObject* conn = fObject->GetCQVConnObj();
    auto* parcel = new QVObjParcel(conn);
    // The selection may span several fields, so all four are searched. The pressed line goes along
    // even if it is not selected.
    for (int16_t f : {kEnvTo, kEnvCc, kEnvBcc, kEnvSender}) {
        for (int16_t l = 0; l < CountLines(f); ++l) {
            CBox* lineBox = NameLine(f, l);
            if (!lineBox || !(lineBox->GetAttrs() & kBoxSelected || lineBox == box)) continue;
            tQVPrclData entry;
            entry.fContainerID = fObject->GetObjID();
            // Names have no index in the container; attachments carry theirs here.
            entry.fIndex = -1;
            entry.fEntry.objType = static_cast<uint8_t>(kObjDirectoryList);
            entry.fFlags |= kMLFat;
            entry.SetMaxFormsData(kMLMaxFormsData);
            std::string name = LineText(f, l).substr(0, 256);
            entry.SetMLStr(kFieldObjName, name.data(), static_cast<int32_t>(name.size()));
            SetEntrySource(&entry, lineBox, fObject, this);
            parcel->AddQVObject(entry);
        }
    }
    // Reset before the drag so that a value left by an earlier drop cannot cause names to be
    // deleted.
    fNamesMoved = false;
    // The pressed line decides: a drag begun on the sender can only copy, even if recipients are
    // selected with it.
    const bool mayMove = IsEditable() && IsNameField(field);
    CParcel* held = parcel;
    const long result = DoDrag(&held, mayMove ? (kDragMove | kDragCopy) : kDragCopy);
    delete held;
    // Names are deleted only when the result was a move and the drop landed in this same envelope.
    if (result == kDragResultMove && fNamesMoved) {
        // The drop's own command inserts the names first.
        RunPostedCommands();
        for (int16_t f : {kEnvTo, kEnvCc, kEnvBcc}) DeleteNames(f, true);
    }
    fNamesMoved = false;
    return 1;
}

// Gathers the selected, fully uploaded attachments into a parcel that the caller must delete, or
// returns null when there are none.
QVObjParcel* CEnvelope::MakeAttachmentParcel() {
    auto* document = dynamic_cast<CFormDoc*>(fObject);
    CGroup* group = GetGroupPtr(kEnvAttachments);
    if (!document || !group) return nullptr;
    auto* parcel = new QVObjParcel(fObject->GetCQVConnObj());
    for (int32_t i = 0; i < group->GetNumChildren(); ++i) {
        CBox* lineBox = group->GetNthChild(i);
        // The line's long value is its position in the document's attachment list. It is checked
        // against the list's size before it is used, as line order alone does not give the
        // position.
        int32_t index = -1;
        if (!lineBox || !lineBox->GetSelect() || !lineBox->GetLong(&index) || index < 0 ||
            static_cast<size_t>(index) >= document->GetAttachments().size())
            continue;
        const tMLItem& item = document->GetAttachments()[static_cast<size_t>(index)];
        // A file still on its way up cannot be fetched.
        if (item.Status() & kAttachIncompleteFlag) continue;
        tQVPrclData entry;
        // Copies the whole attachment record into the base part of the entry, so the type must be
        // set after it or it would be overwritten.
        static_cast<tMLItem&>(entry) = item;
        entry.fEntry.objType = static_cast<uint8_t>(kObjAttachedFile);
        entry.fContainerID = fObject->GetObjID();
        entry.fIndex = static_cast<int16_t>(index);
        SetEntrySource(&entry, lineBox, fObject, this);
        parcel->AddQVObject(entry);
    }
    if (parcel->GetItemCount() == 0) {
        delete parcel;
        return nullptr;
    }
    return parcel;
}

// Stores the file's contents in a picture or blob field and returns 1 on success. The caller keeps
// ownership of the file and completes the box later.
int CEnvelope::DropFileOnBox(CFile* file, CBox* box) {
    if (!file || !box) return 0;
    const bool picture = box->IsA(CPictField::kClassID);
    if (!picture && !box->IsA(CBlobField::kClassID)) return 0;
    std::vector<uint8_t> data;
    if (picture) {
        // A picture file: its picture follows the picture-file header.
        tGenericFileInfo info{};
        // The file must be longer than the header: one of 512 bytes is refused, one of 513 leaves
        // a single byte of picture.
        if (file->GetFileInfo(&info, kFindWithAFPInfo) != 0 || info.type != FourCC('P', 'I', 'C', 'T') ||
            info.dataLength <= kPictFileHeader)
            return 0;
        data.resize(info.dataLength);
        file->SetFork(forkData);
        if (file->Open(fsRead, shareDenyWrite) != 0) return 0;
        // Goes in as the number of bytes wanted and comes back as the number read.
        LONG got = static_cast<LONG>(data.size());
        const int e = file->Read(data.data(), &got);
        file->Close();
        // Reaching the end of the file is no failure as long as something was read beyond the
        // header.
        if ((e && e != kFileEOF) || got <= static_cast<LONG>(kPictFileHeader)) return 0;
        data.erase(data.begin(), data.begin() + kPictFileHeader);
        // Cuts the buffer to what was really read: of 2000 bytes expected and 1800 read, erasing
        // the header leaves 1488, of which 1288 are picture data.
        data.resize(static_cast<size_t>(got) - kPictFileHeader);
    } else if (GetBlobDataFromFile(file, &data) != 0 || data.empty()) {
        return 0;
    }
    return SetBinary(box, data.data(), static_cast<int32_t>(data.size())) ? 1 : 0;
}

// Tells whether an attachment line stands for an upload that broke off. Name and index are written
// only when it returns true, so the caller's -1 survives otherwise.
bool CEnvelope::IncompleteAttachment(CBox* line, std::string* name, int16_t* index) {
    auto* document = dynamic_cast<CFormDoc*>(fObject);
    int32_t at = -1;
    if (!document || !line->GetLong(&at) || at < 0 || static_cast<size_t>(at) >= document->GetAttachments().size())
        return false;
    const tMLItem& item = document->GetAttachments()[static_cast<size_t>(at)];
    if (!(item.Status() & kAttachIncompleteFlag)) return false;
    const ConstStringPtr text = item.GetObjName();
    // The name is a Pascal string: its first byte is the length and the text follows. An
    // attachment without a name gives an empty string and still counts as incomplete.
    name->assign(text ? std::string(reinterpret_cast<const char*>(text + 1), text[0]) : std::string());
    *index = static_cast<int16_t>(at);
    return true;
}
