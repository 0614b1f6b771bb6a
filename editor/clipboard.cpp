// Cut, copy and paste through the application's clipboard, the paste-special
// format list, the pane as a drop target and as the source of a drag of its
// selection, and styled text put in by other windows.
#include <algorithm>
#include <cstring>
#include <memory>

#include "document/picturetranslator.h"
#include "editor/doceditpane.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "framework/exchange/clipboard.h"

// Moves styled text, pictures and links between the pane and parcels, which come from the
// clipboard or a drag. Paste and drop both end in PasteDocParcel for document content and
// InsertImage for pictures; DragSelectionTo runs the same drop code, then deletes the source. This
// array sets the preference order on both routes, and its positions carry meaning: 2 to 5 are the
// pictures, 10 is the file, and dtPCText must directly follow dtText for the fallback in
// EnumClipFormats.
const int32_t CDocEditPane::AcceptableTypes[11] = {dtTQStyledText, dtRTF, dtPNG, dtQVGif, dtMSWDIB, dtMacPICT,
                                                    dtURL, dtMacStylText, dtText, dtPCText, dtCFile};

namespace {
constexpr int kLowMemoryError = 6125;
// Takes a position in AcceptableTypes, not a type number, so reordering that array means changing
// these bounds.
bool IsPictureIndex(int i) { return i >= 2 && i <= 5; }

// The picture type a dropped item is taken as: the first type it offers, in
// the order the pane prefers them, when that is a picture; else 0.
int32_t DroppedPictureType(CParcel* parcel, int32_t item) {
    // GetData with a null handle only asks whether the type is there, and 0 means yes. An item
    // with both RTF and PNG gives 0 here, because RTF comes first; one with PNG and dtText gives
    // dtPNG.
    for (int i = 0; i < 11; ++i)
        if (parcel->GetData(item, 0, CDocEditPane::AcceptableTypes[i]) == 0)
            return IsPictureIndex(i) ? CDocEditPane::AcceptableTypes[i] : 0;
    return 0;
}
}  // namespace

int IsPictureFormat(int32_t type) {
    return type == 7 || type == 10 || type == 23 || type == 24 || type == 25 || type == 28 || type > 28;
}

// Replaces the selection with the parcel's content and leaves the caret behind it. A parcel that
// adds no text still counts as success. With relayout 0 the caller has to repair links,
// recalculate lines and fix paragraph styles itself.
int CDocEditPane::PasteDocParcel(CDocParcel* parcel, tActionID id, int32_t* insertedAt, int relayout, int quoted) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    auto failed = [&]() {
        TQBeep();
        ReportError(kLowMemoryError, nullptr);
        return 0;
    };
    if (!parcel) return failed();
    if (lo != hi) {
        QuickClear();
        selAnchor.offset = selActive.offset = lo;
        LayoutChanged();
        // Ties the clear to the insertion that follows, so that replacing a selection counts as
        // one action.
        LinkNextAction();
    }
    const int32_t caret = lo;
    if (insertedAt) *insertedAt = caret;
    // Measured after the clear, so the difference is only what the parcel added: from 95 bytes to
    // 103, inserted is 8 and a caret at 10 ends at 18.
    const int32_t before = textLength;
    if (!InsertFromParcel(caret, parcel, 0, quoted, 20000)) return failed();
    const int32_t inserted = textLength - before;
    if (inserted <= 0) return 1;
    std::string bytes(size_t(inserted), '\0');
    text.CopyTextBlock(bytes.data(), caret, inserted);
    if (id) {
        // EditHook gets the address of the unique_ptr and so can take the parcel over; whatever it
        // leaves is freed at the end of this block.
        auto copy = std::make_unique<CDocParcel>();
        CopyToParcel(caret, inserted, copy.get(), kContentRunsOnly);
        EditHook(id, caret, bytes.data(), inserted, &copy);
    } else {
        CallInsertHook(caret, bytes.data(), inserted);
        SetDirty();
    }
    selAnchor.offset = selActive.offset = caret + inserted;
    LayoutChanged();
    if (relayout) {
        RepairOrphanedLinks(caret, caret + inserted);
        CalcLines(1);
        FixParagraphStyles(caret, caret + inserted, 0);
    }
    return 1;
}

void CDocEditPane::Copy() {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    if (!gpClipboard || lo == hi) return;
    auto* parcel = new CDocParcel;
    CopyToParcel(lo, hi - lo, parcel, kContentWithSource);
    CParcel* p = parcel;
    // SetParcel gets the address of p and can change it. The delete frees whatever p still points
    // to, and does nothing if p is null.
    gpClipboard->SetParcel(&p);
    delete p;
}

void CDocEditPane::Cut() {
    // Must come first, because SmartClear removes the text that Copy reads.
    Copy();
    SmartClear(kActionCut);
}

void CDocEditPane::Paste() {
    // Type 0 takes the first format EnumClipFormats answers, and also rules out a background
    // picture.
    DoPasteOperation(0, 0, 0);
    selAnchor.offset = selActive.offset;
    LayoutChanged();
    spellPending = 1;
}

int CDocEditPane::FillPasteParcel(CDocParcel* parcel, int32_t type) {
    if (type == dtMacStylText) {
        // Old styled text: the clipboard's plain text dressed by its style data;
        // without style data, the plain text alone.
        std::unique_ptr<CParcel> styles(gpClipboard->GetParcel(dtMacStylText));
        std::unique_ptr<CParcel> plain(gpClipboard->GetParcel(dtText));
        if (!plain) return 0;
        if (!styles) return parcel->SetData(plain.get(), 0, dtText);
        TQHandle text = TQNewHandle(0);
        // GetData reports success as 0, SetText as nonzero. The handle is disposed below only if
        // SetText has left it set.
        const int took = text && plain->GetData(0, text, dtText) == 0 && parcel->SetText(&text);
        if (text) TQDispose(&text);
        return took && parcel->SetData(styles.get(), 0, dtMacStylText);
    }
    // The clipboard renders a PNG or GIF from its bitmap when it has none.
    std::unique_ptr<CParcel> clip(gpClipboard->GetParcel(type));
    return clip && parcel->SetData(clip.get(), 0, type);
}

// Pastes the given format, or the most preferred available one for type 0. Pictures go through
// InsertImage and return early; the rest goes through PasteDocParcel and the layout steps after
// it.
void CDocEditPane::DoPasteOperation(int quoted, int32_t type, int asBackground) {
    if (!CanEdit() || !gpClipboard) return;
    ModifyCaret(kCaretHide);
    int32_t start = 0, hi = 0;
    GetSelection(&start, &hi);
    const bool asked = type != 0;
    if (!type) {
        int cursor = 0;
        type = EnumClipFormats(&cursor, nullptr);
        if (!type) return;
    }
    CDocParcel parcel;
    if (!FillPasteParcel(&parcel, type)) return;
    // Needs a type the caller named, so a plain paste never touches the background.
    const bool background = asked && asBackground && IsPictureFormat(type);
    if (background || (IsPictureDropType(type) && (editPrivs & 0x4))) {
        // A picture goes in as a picture file does: as the document's background
        // (the text untouched), or at the caret in place of the selection. The
        // document's own parcel import gives a picture no text to stand on.
        TQHandle picture = TQNewHandle(0);
        // This GetData is tested for nonzero, whereas the form that takes an item number returns 0
        // for success.
        if (picture && parcel.GetData(picture, type, uint16_t(20000))) InsertImage(&picture, type, background ? 1 : 0, 1);
        if (picture) TQDispose(&picture);
        return;
    }
    // The parcel goes in at the start of the selection, so the start read above still marks the
    // first pasted byte.
    if (!PasteDocParcel(&parcel, kActionPaste, nullptr, 0, quoted)) return;
    int32_t end = selActive.offset;
    if (textLength > 0) AdjustInsertion(&start, &end, 0);
    RepairOrphanedLinks(start, end);
    CalcLines(1);
    // A second line calculation is needed only when paragraph styles changed, since the first was
    // made with the old ones.
    if (FixParagraphStyles(start, end, 1)) CalcLines(1);
    end = std::min(end, textLength);
    SetSelect(end, end, 0, 0, 1);
    if (GetWindHnd()) {
        AdjustBounds();
        AdjustScroll();
    }
}

// A null parcel means the clipboard; otherwise one item with the type is enough.
int CDocEditPane::ClipFormatAvailable(int32_t type, CParcel* parcel) {
    if (type == 0) return 0;
    if (!parcel) return gpClipboard ? gpClipboard->FormatAvailable(type) : 0;
    for (int32_t item = 0; item < parcel->GetItemCount(); ++item)
        if (parcel->GetData(item, 0, type) == 0) return 1;
    return 0;
}

// Answers one format per call. The cursor's magnitude is the next position to try, and a negative
// sign records that PNG was answered; callers start at 0 and stop at answer 0. PNG is answered no
// earlier than position 2, so the sign is never lost on a zero. With only PNG and dtText available
// the calls give dtPNG with cursor -3, dtText with -9, then 0 with -11.
int32_t CDocEditPane::EnumClipFormats(int* cursor, CParcel* parcel) {
    if (!cursor) return 0;
    const bool images = (editPrivs & 0x4) != 0;
    bool pngOffered = *cursor < 0;
    int index = std::abs(*cursor);
    int32_t answer = 0;
    for (; index < 11 && !answer; ++index) {
        if (!images && (IsPictureIndex(index) || index == 10)) continue;
        int32_t type = AcceptableTypes[index];
        // After a bitmap was answered as PNG the search resumes at position 2, so PNG and GIF are
        // passed over here to avoid a repeat.
        if (pngOffered && type == dtQVGif) continue;
        if (pngOffered && index == 2) continue;
        if (type == dtText && !ClipFormatAvailable(type, parcel)) {
            // dtPCText stands in when dtText is missing. The extra step past its own position
            // keeps it from being answered twice.
            type = dtPCText;
            ++index;
            if (ClipFormatAvailable(type, parcel)) answer = type;
            continue;
        }
        if (!pngOffered && (type == dtMSWDIB || type == dtMacPICT) && ClipFormatAvailable(type, parcel)) {
            // A bitmap is offered as PNG first, then under its own type. If only dtMSWDIB tests as
            // available, the calls give dtPNG with cursor -2, then dtMSWDIB with -5.
            answer = dtPNG;
            pngOffered = true;
            index = 1;  // the next call goes on after PNG and answers this type
            continue;
        }
        if (ClipFormatAvailable(type, parcel)) {
            answer = type;
            if (index == 2) pngOffered = true;
        }
    }
    *cursor = pngOffered ? -index : index;
    return answer;
}

// A bitmap counts twice, as PNG and as itself. The limit of 32 bounds the loop whatever the cursor
// does.
int CDocEditPane::CountEditorFormats(CParcel* parcel) {
    int cursor = 0, count = 0;
    while (EnumClipFormats(&cursor, parcel) && count < 32) ++count;
    return count;
}

// Applies the same privilege test as EnumClipFormats, but to a single item and without the PNG
// substitution.
int CDocEditPane::AcceptableDrag(CParcel* parcel, int32_t item) {
    if (!parcel) return 0;
    const bool images = (editPrivs & 0x4) != 0;
    for (int i = 0; i < 11; ++i) {
        if (!images && (IsPictureIndex(i) || i == 10)) continue;
        if (parcel->GetData(item, 0, AcceptableTypes[i]) == 0) return 1;
    }
    return 0;
}

// Returns 1 for a copy, 2 for a move, 4 after the drag leaves, 5 for a failed drop and 0 when no
// item is acceptable. A drop that inserts content records its range in droppedStart and
// droppedEnd, which DragSelectionTo relies on.
int CDocEditPane::DragAction(int action, long keyState, TQPoint point, CParcel* parcel) {
    if (!CanEdit() || !parcel) return 0;
    int result = 0;
    mouseTracking = 2;
    for (int32_t item = 0; item < parcel->GetItemCount(); ++item) {
        if (!AcceptableDrag(parcel, item)) continue;
        // Control forces a copy; without it only the pane's own selection is moved.
        result = (keyState & MK_CONTROL) ? 1 : (draggingSelf ? 2 : 1);
        tSelectInfo at;
        int32_t linkStart = -1, linkEnd = -1;
        // Only the first item sets the drop position and looks for a link under the pointer.
        if (item == 0) {
            if (PointToInfo(point, &at)) dropOffset = at.offset;
            tLongPoint doc;
            PanePtToDocPt(&point, &doc);
            int32_t s = 0, e = 0;
            CBodyObject* o = ObjectFromPoint(&doc, &s, &e);
            if (o && o->ClassID() == kClassBodyLink && parcel->GetData(item, 0, dtURL) == 0) {
                linkStart = s;
                linkEnd = e;
            }
        }
        switch (action) {
        case 0: break;
        case 1:
            // The indicator: the link that a URL would update, else the caret
            // at the drop position.
            if (item == 0) {
                CBodyObject* onLink = linkStart >= 0 ? ObjectFromOffset(linkStart, nullptr, nullptr) : nullptr;
                HiliteDropPt(dropOffset >= 0 ? &at : nullptr, onLink);
            }
            break;
        case 2:
            HiliteDropPt(nullptr, nullptr);
            dropOffset = -1;
            mouseTracking = 0;
            return 4;
        case 3: {
            HiliteDropPt(nullptr, nullptr);
            mouseTracking = 0;
            if (linkStart >= 0) return UpdateLinkFromParcel(parcel, linkStart, linkEnd) ? 1 : 5;
            // A drag from the pane itself never takes the picture route, nor does a drop without
            // the image privilege; both go on to the document parcel below.
            if (const int32_t pictureType = draggingSelf || !(editPrivs & 0x4) ? 0 : DroppedPictureType(parcel, item)) {
                // A picture offered before any text goes in as a picture file does.
                const int32_t dropAt = dropOffset >= 0 ? dropOffset : selActive.offset;
                const int32_t before = textLength;
                SetSelect(dropAt, dropAt, 0, 0, 0);
                TQHandle picture = TQNewHandle(0);
                const bool inserted = picture && parcel->GetData(item, picture, pictureType) == 0 &&
                                      InsertImage(&picture, pictureType, 0, 1);
                if (picture) TQDispose(&picture);
                if (!inserted) return 5;
                if (item == 0) droppedStart = dropAt;
                droppedEnd = dropAt + (textLength - before);
                break;
            }
            CDocParcel doc;
            if (result == 3 ? !doc.SetData(parcel, item, dtURL) : !doc.SetData(parcel, item)) return 5;
            const int32_t dropAt = dropOffset >= 0 ? dropOffset : selActive.offset;
            // Collapsing the selection keeps PasteDocParcel from clearing it. In a drag within the
            // pane it is the source text, which DragSelectionTo still has to handle.
            selAnchor.offset = selActive.offset = dropAt;
            LayoutChanged();
            int32_t insertedAt = dropAt;
            const int32_t before = textLength;
            if (!PasteDocParcel(&doc, kActionDragDrop, &insertedAt, 0, 0)) return 5;
            int32_t start = insertedAt, end = insertedAt + (textLength - before);
            AdjustInsertion(&start, &end, !draggingSelf);
            end = std::min(end, textLength);
            if (item == 0) droppedStart = start;
            droppedEnd = end;
            SetSelect(start, end, 0, 0, 0);
            // For the pane's own drag these steps wait until DragSelectionTo has dealt with the
            // source.
            if (!draggingSelf) {
                RepairOrphanedLinks(start, end);
                CalcLines(1);
                FixParagraphStyles(start, end, 0);
            }
            break;
        }
        default:
            if (trace) TQDebugStr("Invalid DragDropAction\n");
            break;
        }
    }
    return result;
}

// Translates between the framework's codes and the method above; its 0 and 4 both become
// kDragResultNone.
long CDocEditPane::DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) {
    switch (DragAction(static_cast<int>(action), (flags & kDragCtrlKey) ? MK_CONTROL : 0, where, parcel)) {
        case 1: return kDragResultCopy;
        case 2: return kDragResultMove;
        case 5: return kDragResultFailure;
        default: return kDragResultNone;
    }
}

// Stages a drop on the pane itself: the copy is inserted first, then a move deletes the source at
// its shifted offsets. Returns 0 for an empty selection or a target outside the text, else the
// drop's code.
int CDocEditPane::DragSelectionTo(int32_t dropAt, int move) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    if (lo == hi || dropAt < 0 || dropAt > textLength) return 0;
    auto* parcel = new CDocParcel;
    CopyToParcel(lo, hi - lo, parcel, kContentWithSource);
    std::unique_ptr<CParcel> owned(parcel);
    draggingSelf = 1;
    mouseTracking = 2;
    dropOffset = -1;
    TQPoint where{};
    OffsetToPoint(dropAt, &where);
    const int drop = DragAction(3, move ? 0 : MK_CONTROL, where, parcel);
    int result = drop;
    if (drop == 2 && move && CanEdit()) {
        LinkNextAction();
        const int32_t d = droppedEnd - droppedStart;
        auto removePiece = [&](int32_t s, int32_t e, int relayout) {
            // AdjustDeletion can change both ends, so the length returned is what was deleted, not
            // what was asked for.
            AdjustDeletion(&s, &e);
            SetSelect(s, s, 0, 0, 0);
            DeleteText(s, e, kActionMove, relayout);
            return e - s;
        };
        int32_t selStart = 0, selEnd = 0;
        // Dropped ahead of the source. With a selection of 10 to 15 and d of 5, a drop at 3 pushes
        // the source to 15 to 20; once that is deleted the copy stands at 3 to 8.
        if (droppedStart <= lo) {
            removePiece(lo + d, hi + d, 1);
            selStart = droppedStart;
            selEnd = droppedStart + d;
        } else if (droppedStart < hi) {
            // Dropped inside the source. At 12 the copy fills 12 to 17 and splits the source into
            // 10 to 12 and 17 to 20. The tail goes first so that the head's offsets stay valid,
            // and the copy ends at 10 to 15.
            removePiece(droppedEnd, hi + d, 0);
            LinkNextAction();
            removePiece(lo, droppedStart, 1);
            selStart = lo;
            selEnd = lo + d;
        } else {
            // Dropped behind the source. At 20 the copy fills 20 to 25, and deleting 5 bytes ahead
            // of it brings it to 15 to 20.
            const int32_t removed = removePiece(lo, hi, 1);
            selStart = droppedStart - removed;
            selEnd = droppedEnd - removed;
        }
        selStart = std::clamp(selStart, 0, textLength);
        selEnd = std::clamp(selEnd, 0, textLength);
        RepairOrphanedLinks(selStart, selEnd);
        CalcLines(1);
        FixParagraphStyles(selStart, selEnd, 0);
        SetSelect(selStart, selEnd, 0, 0, 1);
    } else if (drop == 1) {
        CalcLines(1);
    }
    dropOffset = -1;
    mouseTracking = 0;
    draggingSelf = 0;
    return result;
}

// Gives an existing link the URL of the parcel's first item. Without a link at start, or with an
// empty URL, it returns 0 and leaves the document unchanged.
int CDocEditPane::UpdateLinkFromParcel(CParcel* parcel, int32_t start, int32_t end) {
    if (!parcel || start < 0 || start >= end || end >= textLength) return 0;
    int32_t s = 0, e = 0;
    CBodyObject* object = ObjectFromOffset(start, &s, &e);
    if (!object || object->ClassID() != kClassBodyLink) return 0;
    TQHandle h = TQNewHandle(0);
    if (!h) return 0;
    std::string url;
    if (parcel->GetData(0, h, dtURL) == 0) {
        // Takes at most 2048 bytes, then cuts at the first zero byte; without one, find returns
        // npos and substr keeps the whole string.
        url.assign(static_cast<const char*>(TQLock(h, nullptr)), std::min<uint32_t>(TQGetHandleSize(h), 2048));
        TQUnLock(h, 0);
        url = url.substr(0, url.find('\0'));
    }
    std::string title;
    if (parcel->GetData(0, h, dtURLName) == 0) {
        title.assign(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
        TQUnLock(h, 0);
        title = title.substr(0, title.find('\0'));
    }
    TQDispose(&h);
    if (url.empty()) return 0;
    // The two snapshots must enclose the change, because the hook is handed the state before and
    // after it.
    auto before = std::make_unique<CDocParcel>();
    CopyToParcel(start, end - start, before.get(), kContentRunsOnly);
    auto* link = static_cast<CBodyLink*>(object);
    link->SetTargetURL(url.data(), int32_t(url.size()));
    if (!title.empty()) link->SetLinkTitle(title.data(), int32_t(title.size()));
    // Clears the low three bits, among them 0x1 and 0x2, which DumpAnObject prints as a "new" and
    // a "named" window.
    link->linkFlags = uint16_t(link->linkFlags & ~7u);
    auto after = std::make_unique<CDocParcel>();
    CopyToParcel(start, end - start, after.get(), kContentRunsOnly);
    HookBodyObjFormatChange(&before, &after, start, end - start, nullptr, 0);
    SetUpdate(start, end);
    return 1;
}

// Inserts at the start of the selection, or at the end of the text for append. A nonzero id takes
// the undoable route; 0 inserts directly and calls the insert hook here.
int CDocEditPane::InsertContent(const char* bytes, int32_t length, const TQTextStyle* style, int relayout,
                                tActionID id, int append) {
    if (!bytes) return 0;
    // Must precede reading the selection and text length, which pending typing could still change.
    FlushTyping();
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    const tSelectInfo oldAnchor = selAnchor, oldActive = selActive;
    const int32_t offset = append ? textLength : lo;
    if (id) {
        if (append) SetSelect(textLength, textLength, 0, 0, 0);
        std::string copy(bytes, size_t(std::max(length, 0)));
        if (!InsertUndoableTyping(reinterpret_cast<unsigned char*>(copy.data()), length, 0, id)) return 0;
        if (style) {
            // DoStyle works on the selection, so the new range is selected first; the link joins
            // the styling to the insertion.
            SetSelect(offset, offset + length, 0, 0, 0);
            LinkNextAction();
            DoStyle(255, style);
        }
    } else {
        const int ok = style ? InsertStyledText(offset, bytes, length, style, 0) : InsertPlain(offset, bytes, length);
        if (!ok) return 0;
        CallInsertHook(offset, bytes, length);
    }
    RepairOrphanedLinks(offset, offset + length);
    FixParagraphStyles(offset, offset + length, 0);
    if (relayout) {
        CalcLines(1);
        if (GetWindHnd()) {
            AdjustBounds();
            AdjustScroll();
        }
    }
    // Appended text lies behind the old selection, so the saved offsets still hold.
    if (append) {
        selAnchor = oldAnchor;
        selActive = oldActive;
        LayoutChanged();
    } else {
        SetSelect(offset + length, offset + length, 0, 0, 0);
    }
    SetDirty();
    return 1;
}
