// Characters and body objects entering and leaving the pane's document: where
// new text takes its style, how runs, lines and the selection follow, how each
// edit is recorded for undo and reported once to the host, and the repairs
// that run after an edit.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "document/docimage.h"
#include "editor/doceditpane.h"
#include "framework/windows/texteditime.h"
#include "editor/edithost.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"

namespace {
// The id is written even with no current action, so callers can test it alone. The cast is
// unchecked: it relies on each action's data in this undoer being a tStyleTextUndo.
tStyleTextUndo* CurrentRecord(CUndoer& undoer, tActionID* id) {
    CAction* a = undoer.GetCurrentAction();
    *id = a ? a->GetActionID() : kActionNone;
    return a ? static_cast<tStyleTextUndo*>(a->GetData()) : nullptr;
}

// The parcel is dereferenced unchecked, so callers test it for null first.
int32_t ParcelTextLength(CDocParcel* parcel) {
    tCmpHeader h;
    parcel->GetHeader(&h);
    return h.textLength;
}

// Copies the text out and disposes the handle, so the result doesn't depend on the parcel. A null
// parcel or one without text gives an empty string.
std::string ParcelText(CDocParcel* parcel) {
    TQHandle h = 0;
    if (!parcel || !parcel->GetText(&h) || !h) return {};
    const uint32_t n = TQGetHandleSize(h);
    std::string out(static_cast<const char*>(TQLock(h, nullptr)), n);
    TQUnLock(h, 0);
    TQDispose(&h);
    return out;
}

// The attribute-only mode sets of the repairs.
constexpr tStyleModeSet kRemoveAttrModes{0x80, 0, 0, 0};
}  // namespace

// The caller owns the result. A null source means the pane's default style, and a style without a
// font gets a copy of the default font, so the result has one either way.
CTextStyle* CDocEditPane::CopyTextStyle(const CStyle* source) {
    auto* style = new CTextStyle(source ? source : &defaultStyle);
    if (!style->font) {
        CFontDef* font = new CFontDef(&defaultFont);
        style->SetFont(&font);
    }
    return style;
}

// In "ab\rcd" offset 3 is a start, because byte 2 is a return. Offset 0 and below count as starts;
// a failed read counts as none.
int CDocEditPane::AtParagraphStart(int32_t offset) {
    if (offset <= 0) return 1;
    char before = 0;
    if (text.CopyTextBlock(&before, offset - 1, 1) != 1) return 0;
    return before == '\r' || before == '\f';
}

// Walks back to just after the nearest space, return, tab or form feed: in "one two", offset 6
// gives 4. If the text can't be locked, the offset comes back unchanged.
int32_t CDocEditPane::WordStartBefore(int32_t offset) {
    uint8_t state = 0;
    const char* t = LockText(&state);
    if (!t) return offset;
    int32_t o = std::clamp(offset, 0, textLength);
    while (o > 0 && t[o - 1] != ' ' && t[o - 1] != '\r' && t[o - 1] != '\t' && t[o - 1] != '\f') --o;
    UnlockText(state);
    return o;
}

// The unsigned parameter matters: std::isalnum is undefined for negative values. Bytes from 0x80
// up count as letters, and the apostrophe keeps "don't" in one piece.
int CDocEditPane::IsWordChar(uint8_t c) const { return std::isalnum(c) || c >= 0x80 || c == '\''; }

// Ties the action recorded next to the current one, so it must be called before that next action
// is made. An empty chain and the base action are left alone.
void CDocEditPane::LinkNextAction() {
    if (CAction* a = undoer.GetCurrentAction(); a && a->GetActionID() != kActionBase) a->SetEndOfLink(0);
}

// ---- Insertion ----

int CDocEditPane::InsertPlain(int32_t offset, const char* bytes, int32_t length) {
    // Text, runs, line offsets and selection are brought into step here, with nothing recorded for
    // undo; that is up to the caller.
    if (length <= 0 || !bytes || offset < 0 || offset > textLength) return 0;
    if (!text.Insert(bytes, offset, length)) return 0;
    textLength = text.GetLength();
    insertAfterBoundary = 0;
    // An empty document may have no run. A run of length zero is added first, so that
    // ContentChanged below has one to grow.
    if (!styleManager.FirstRun()) {
        auto* run = new CStyleRun;
        run->length = 0;
        run->style = CopyTextStyle(pendingStyleSet ? &insertStyle : &defaultStyle);
        if (!styleManager.AppendRun(run)) {
            delete run->style;
            delete run;
            // Without a run the new text would have no style, so the insertion is taken back and
            // the length read again.
            text.Delete(offset, length);
            textLength = text.GetLength();
            return 0;
        }
    }
    styleManager.ContentChanged(offset, length);
    FixLineOffsets(offset, length);
    // The test includes equality, so a caret at the insertion point ends up behind the new text: a
    // caret at 5 with 3 bytes inserted at 5 moves to 8.
    for (tSelectInfo* s : {&selAnchor, &selActive})
        if (s->offset >= offset) s->offset += length;
    keepGoalColumn = 1;
    // Recalculation starts at the beginning of the word, not at the offset, since a word that
    // grows may have to wrap as a whole.
    SetRecalc(WordStartBefore(offset), offset + length);
    SetUpdate(offset, offset + length);
    LayoutChanged();
    ClearPrintLayout();
    UpdateStats();
    return 1;
}

int CDocEditPane::InsertStyledText(int32_t offset, const char* bytes, int32_t length, CStyle* style,
                                   const tStyleModeSet* modes, CBodyObject** object, int relayout) {
    if (!InsertPlain(offset, bytes, length)) return 0;
    if (style) styleManager.ChangeStyle(offset, offset + length, style, modes, object, 0);
    // The run that takes the object clears the caller's pointer. A pointer still set means it
    // wasn't taken: the result is 0 although the text is in, and the object remains the caller's
    // to delete.
    if (object && *object) return 0;
    if (relayout) CalcLines(1);
    return 1;
}

int CDocEditPane::InsertStyledText(int32_t offset, const char* bytes, int32_t length, const TQTextStyle* tq,
                                   int relayout) {
    // Refused before any text goes in, since the other overload would accept a null style and
    // insert unstyled.
    if (!tq) return 0;
    CTextStyle style(*tq);
    const tStyleModeSet modes{0xFFFFFF1F, 0xB, 0x10, 0xFFFFFFFF};
    return InsertStyledText(offset, bytes, length, &style, &modes, nullptr, relayout);
}

// No style is applied: the characters join the run that ContentChanged extends. Nothing is
// recorded either; InsertUndoableTyping does that for its fast path.
int CDocEditPane::InsertTyping(const char* bytes, int32_t length, int relayout) {
    ModifyCaret(kCaretHide);
    if (!InsertPlain(selActive.offset, bytes, length)) return 0;
    SetDirty();
    if (relayout) CalcLines(1);
    return 1;
}

// Replaces the selection, picks a style for the new text, inserts it, records it under the id and
// runs the repairs. A zero id skips both the record and the repairs. A nonzero keyboard allows the
// fast path and merging with earlier typing.
int CDocEditPane::InsertUndoableTyping(unsigned char* ubytes, long llength, int keyboard, tActionID id) {
    const char* bytes = reinterpret_cast<const char*>(ubytes);
    const int32_t length = int32_t(llength);
    if (!bytes || length <= 0) return 0;
    spellPending = 1;
    ModifyCaret(kCaretHide);
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    // The selection goes first, as its own kActionClear action, linked to the typing that follows.
    // Layout is skipped here because the insertion brings its own.
    if (CanEdit() && lo != hi) {
        DeleteText(lo, hi, kActionClear, 0);
        selAnchor.offset = selActive.offset = lo;
        LayoutChanged();
        LinkNextAction();
    }
    if (!CanEdit()) return 0;
    const int32_t caret = selActive.offset;
    tActionID current = kActionNone;
    tStyleTextUndo* record = CurrentRecord(undoer, &current);
    // Typing continues a record only at its end: one at offset 10 with length 4 continues at 14,
    // while a caret at 20 closes it. FlushTyping marks it as reported, which stops EditHook from
    // merging into it.
    if ((record && record->offset + record->length != caret) || insertAfterBoundary || !keyboard) FlushTyping();
    // At a paragraph start the style must come from the text after the caret, not from the return
    // that ends the previous paragraph. InsertPlain clears the flag, so it is worked out again for
    // each insertion.
    if (AtParagraphStart(caret)) insertAfterBoundary = 1;

    CStyle* at = styleManager.StyleFromOffset(caret, insertAfterBoundary);
    // The fast path extends the existing run, so it is allowed only where that run's style suits
    // the new text unchanged: plain text, no URL, quoted or extended attribute, and no pending
    // style.
    bool fast = keyboard && !insertAfterBoundary;
    if (fast && at)
        fast = at->IsTextStyle() && (at->classFlags & kStyleFlagText) &&
               !(at->attributes & (kAttrURLText | kAttrQuoted | kAttrExtended)) && !pendingStyleSet;
    if (fast) {
        if (!InsertTyping(bytes, length, 1)) return 0;
        if (id) {
            // Bytes alone are enough for undo here, as the text took the style of its
            // surroundings; this selects the std::string overload of EditHook.
            std::string typed(bytes, size_t(length));
            EditHook(id, caret, bytes, length, &typed);
        }
    } else {
        // The style is a private copy, since it is changed below and must not alter the run it
        // came from.
        std::unique_ptr<CTextStyle> style(CopyTextStyle(NearestTextStyle(caret, insertAfterBoundary)));
        // Typing next to quoted or extended text starts over from the default style; other
        // insertions keep the neighbour's style except for the bits cleared below.
        if ((style->attributes & (kAttrQuoted | kAttrExtended)) && keyboard) style.reset(CopyTextStyle(&defaultStyle));
        style->attributes &= ~(kAttrURLText | kAttrQuoted);
        // Text directly behind a link object belongs to that link, so it gets the hyperlink
        // attribute. RepairOrphanedLinks below takes it off again where no link encloses it.
        if (!insertAfterBoundary && caret > 0) {
            int32_t s = 0;
            CStyleRun* before = styleManager.RunFromOffset(caret, 0, &s);
            if (before && before->object && before->object->ClassID() == kClassBodyLink)
                style->attributes |= kAttrHyperlinkText;
        }
        // Applied last, so the style chosen at the caret wins over what the neighbour supplied.
        if (pendingStyleSet) styleManager.ModifyStyle(style.get(), &pendingModes, &insertStyle, 1);
        if (!InsertStyledText(caret, bytes, length, style.get(), &kCompleteStyleModeSet, nullptr, keyboard)) return 0;
        SetDirty();
        if (id) {
            // The parcel is copied from the document after the insertion, so it holds the runs as
            // they were actually styled.
            auto parcel = std::make_unique<CDocParcel>();
            parcel->SetContentType(kContentRunsOnly);
            CopyToParcel(caret, length, parcel.get(), kContentRunsOnly);
            EditHook(id, caret, bytes, length, &parcel);
        }
        // The pending style is used up by one insertion. The fast path needs no such reset, as it
        // isn't taken while one is set.
        pendingStyleSet = 0;
    }
    // The repairs come after the record, because they link their own actions to the current one,
    // which has to be this edit.
    if (id) {
        RepairOrphanedLinks(caret, caret + length);
        FixParagraphStyles(caret, caret + length, 0);
    }
    return 1;
}

// Inserts input method text that may be withdrawn: the range and the earlier style are remembered
// for FlushTempTyping and DeleteText.
int CDocEditPane::InsertTempTyping(unsigned char* bytes, long length) {
    ModifyCaret(kCaretHide);
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    if (lo != hi) {
        DeleteText(lo, hi, kActionClear, 0);
        selAnchor.offset = selActive.offset = lo;
        LayoutChanged();
        LinkNextAction();
    }
    const int32_t anchor = selAnchor.offset;
    auto nearest = std::make_unique<CTextStyle>();
    if (GetNearestInsertionTextStyle(anchor, nearest.get()) == 0) {
        // The range is half open: three bytes at 12 give 12 to 15.
        tempTypingStart = anchor;
        tempTypingEnd = anchor + int32_t(length);
        // The nearest style was read before the mark is set, so the style kept for later doesn't
        // carry a composition mark added here.
        if (!(nearest->attributes & kAttrComposition)) {
            CTextStyle mark;
            mark.attributes = kAttrComposition;
            const tStyleModeSet add{0x40, 0, 0, 0};
            SetStyle(anchor, anchor, &mark, &add);
        }
        tempTypingStyle = std::move(nearest);
    }
    // kActionNone keeps the composition itself out of the undo chain; a selection deleted above
    // was still recorded as kActionClear.
    const int result = InsertUndoableTyping(bytes, length, 1, kActionNone);
    if (result && GetWindHnd()) AdjustBounds();
    return result;
}

void CDocEditPane::FlushTempTyping() {
    if (tempTypingStart < 0 || tempTypingEnd < 0) return;
    const int32_t s = tempTypingStart, e = tempTypingEnd;
    // Must run while the range is still set: DeleteText compares against it to put back the style
    // from before the composition. That is why the two offsets are reset last.
    DeleteText(s, e, kActionNone, 1);
    if (gpInputMethod && gQVUsingIME) {
        // The composition is out of the text already: the input method forgets
        // it before it is cancelled, so that nothing is taken out twice.
        gpInputMethod->ClearCompositionString(nullptr, 0, 0);
        gpInputMethod->ForceEndComposition(0);
    }
    tempTypingStart = tempTypingEnd = -1;
}

// An object is represented in the text by its name, and the run over those characters holds the
// object. Until ChangeStyle hands it over, every exit has to delete it.
int CDocEditPane::InsertBodyObject(int32_t classId, int32_t offset, int relayout) {
    CBodyObject* object = CStyleManager::NewObjectByClass(classId);
    if (!object || offset < 0 || offset > textLength) {
        delete object;
        return 0;
    }
    int32_t ps = offset, pe = offset;
    GetParagraphBounds(&ps, &pe);
    // The style is taken from inside the paragraph: at its start from the run after, at its end
    // from the run before, and in between from the side the caret is on.
    const int side = offset == ps ? 1 : offset == pe ? 0 : insertAfterBoundary;
    CStyle* near = styleManager.StyleFromOffset(offset, side);
    CStyle* style = CStyleManager::NewStyleByClass(object->GetCompatibleStyleClassID());
    if (!style) {
        delete object;
        return 0;
    }
    // The style object has the class the body object asks for, but takes its values from its
    // neighbour, so the object blends in with the text.
    style->CopyFromStyle(near ? near : &defaultStyle);
    ModifyCaret(kCaretHide);
    SetSelect(offset, offset, 0, 0, 0);
    char name[2048] = {};
    object->FormatNameText(name, sizeof name, this);
    const int32_t n = int32_t(std::strlen(name));
    // An object whose name is empty ends here too, since InsertPlain refuses a length of zero.
    if (!InsertPlain(offset, name, n)) {
        delete style;
        delete object;
        return 0;
    }
    style->attributes &= ~kAttrQuoted;
    styleManager.ChangeStyle(offset, offset + n, style, &kCompleteStyleModeSet, &object, relayout);
    delete style;
    delete object;  // null when the run took it
    if (CanEdit()) {
        auto parcel = std::make_unique<CDocParcel>();
        CopyToParcel(offset, n, parcel.get(), kContentRunsOnly);
        EditHook(kActionInsert, offset, name, n, &parcel);
    }
    // A new link or label stays selected; after other objects the caret goes behind the text.
    if (classId == kClassBodyLink || classId == kClassBodyLabel) SetSelect(offset, offset + n, 0, 0, 1);
    else SetSelect(offset + n, offset + n, 0, 0, 1);
    return 1;
}

// Swaps the text that stands for an object already in the document, without an undo record. An
// object that no run holds gives 0 and changes nothing.
int CDocEditPane::ReplaceObjectText(CBodyObject* object, const char* bytes, int32_t length) {
    if (!object || !bytes || length <= 0) return 0;
    int32_t start = 0;
    CStyleRun* r = styleManager.FirstRun();
    // The run is found by object pointer, and the lengths of the runs before it add up to its text
    // offset.
    for (; r && r->object != object; r = r->next) start += r->length;
    if (!r) return 0;
    const int32_t old = r->length;
    if (!text.Delete(start, old)) return 0;
    text.Insert(bytes, start, length);
    // The length is set directly instead of through ContentChanged, so the run and its object
    // survive the moment when the old text is gone.
    r->length = length;
    const int32_t delta = length - old;
    if (delta) {
        // With a run at 10 going from 4 to 7 bytes, a line starting at 14 moves to 17, while one
        // starting at 10 stays. A selection end inside a shrinking run stops at the run's start.
        for (tLineRec& l : lineArray)
            if (l.start > start) l.start += delta;
        for (tSelectInfo* s : {&selAnchor, &selActive})
            if (s->offset > start) s->offset = std::max(start, s->offset + delta);
        laidOutLength += delta;
    }
    UpdateStats();
    LayoutChanged();
    SetRecalc(start, start + length);
    SetUpdate(start, start + length);
    return 1;
}

// ---- Deletion ----

void CDocEditPane::DeleteText(long lstart, long lend, tActionID id, int relayout) {
    const int32_t start = int32_t(lstart), end = int32_t(lend);
    // A reversed range or one outside the text is ignored; an empty range passes.
    if (end < start || start < 0 || end > textLength) return;
    const int32_t length = end - start;
    // The parcel and the bytes must be taken before the text is deleted, as undo needs both
    // content and style. A zero id deletes without a record.
    if (length > 0 && id) {
        auto parcel = std::make_unique<CDocParcel>();
        parcel->SetContentType(kContentRunsOnly);
        CopyToParcel(start, length, parcel.get(), kContentRunsOnly);
        std::string removed(size_t(length), '\0');
        text.CopyTextBlock(removed.data(), start, length);
        EditHook(id, start, removed.data(), length, &parcel);
    }
    if (length > 0) SetDirty();
    if (!text.Delete(start, length)) return;
    textLength = text.GetLength();
    styleManager.ContentChanged(start, -length);
    FixLineOffsets(start, -length);
    // The ends are only kept within the text here. Callers that need the caret at the deletion set
    // it themselves, as SmartClear and InsertUndoableTyping do.
    for (tSelectInfo* s : {&selAnchor, &selActive}) s->offset = std::min(s->offset, textLength);
    if (!textLength) insertAfterBoundary = 0;
    SetRecalc(start, start);
    SetUpdate(start, start);
    if (relayout) CalcLines(1);
    LayoutChanged();
    ClearPrintLayout();
    spellPending = 1;
    // When the deletion lies within the composition, the caret goes to its start and gets back the
    // style from before the composition, so later typing doesn't inherit the mark.
    if (tempTypingStyle && tempTypingStart >= 0 && start >= tempTypingStart && end <= tempTypingEnd) {
        selAnchor.offset = selActive.offset = start;
        LayoutChanged();
        SetStyle(start, start, tempTypingStyle.get(), &kCompleteStyleModeSet);
    }
    UpdateStats();
}

void CDocEditPane::Clear() { SmartClear(kActionClear); }

void CDocEditPane::SmartClear(tActionID id) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    if (!CanEdit() || lo == hi) return;
    // A plain clear removes exactly the selection; other ids, such as a cut, also tidy the spaces
    // around it.
    if (id != kActionClear) AdjustDeletion(&lo, &hi);
    // The selection is collapsed first, so neither end points into the text about to go.
    SetSelect(lo, lo, 0, 0, 0);
    DeleteText(lo, hi, id, 1);
    // A deletion can join two paragraphs or cut a link off from its text, so both repairs look at
    // the point where the pieces meet.
    RepairOrphanedLinks(lo, lo);
    FixParagraphStyles(lo, lo, 0);
    SetSelect(lo, lo, 0, 0, 1);
}

// Leaves layout, smart spaces and repairs to the caller.
void CDocEditPane::QuickClear() {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    if (lo == hi) return;
    DeleteText(lo, hi, kActionReplace, 0);
    FlushBackSpaces();
}

// The text goes without a record, and the undo chain is dropped after it, because its offsets
// refer to text that no longer exists.
void CDocEditPane::ResetText() {
    SetSelect(0, 0, 0, 0, 0);
    DeleteText(0, textLength, kActionNone, 1);
    DisposeUndoChain();
}

// ---- Recording and reporting ----

void CDocEditPane::CallInsertHook(int32_t offset, const char* bytes, int32_t length) {
    // A report made while hooks are held is dropped, not queued.
    if (hooksHeld) return;
    if (trace) {
        TQDebugStr("Inserting %ld bytes at offset %ld", long(length), long(offset));
        // The precision limits the trace to ten bytes, so the text needn't end in a zero.
        if (bytes) TQDebugStr(" containing \"%.*s\".\n", int(std::min(length, 10)), bytes);
        else TQDebugStr("with a null text pointer!\n");
    }
    if (host) host->InsertHook(offset, bytes, length);
    else InsertHook(offset, bytes, length);
}

void CDocEditPane::CallDeleteHook(int32_t offset, int32_t length) {
    if (hooksHeld) return;
    if (trace) TQDebugStr("Deleting %ld bytes at offset %ld.\n", long(length), long(offset));
    if (host) host->DeleteHook(offset, length);
    else DeleteHook(offset, length);
}

namespace {
// The new action is given the one current at this moment as its predecessor, so any LinkNextAction
// call has to come earlier.
void NewTextAction(CEditorUndoer& undoer, tActionID id, std::unique_ptr<tStyleTextUndo> record) {
    undoer.NewAction(new CTextAction(id, undoer.GetCurrentAction(), &undoer, &record));
}
}  // namespace

void CDocEditPane::EditHook(tActionID id, int32_t offset, const char* bytes, int32_t length,
                            std::unique_ptr<CDocParcel>* parcel) {
    // This relies on the numeric order of the action ids; kActionNone and others outside the range
    // leave no record.
    if (id < kActionClear || id > kActionObjectFormatDel) return;
    tActionID current = kActionNone;
    tStyleTextUndo* record = CurrentRecord(undoer, &current);
    CDocParcel* given = parcel ? parcel->get() : nullptr;
    switch (id) {
    case kActionClear:
        FlushTyping();
        // Successive deletions share one record until it is reported to the host. A parcel that is
        // merged is emptied or moved, so the caller keeps nothing.
        if (current == kActionClear && record && !(record->flags & kUndoDeleteReported) && given &&
            record->parcel) {
            // Forward delete stays at one offset: in "abcdef", two strokes at 2 remove "c" and
            // then "d", and appending gives "cd".
            if (lastKeyCode == kDeleteKeyCode && offset == record->offset) {
                record->parcel->AppendParcel(given);
                record->length += ParcelTextLength(given);
                parcel->reset();
                return;
            }
            // Backspace moves left: after "e" at 4, "d" at 3 satisfies 3 + 1 == 4. The new piece
            // goes in front, giving "de" at 3.
            if (offset + length == record->offset) {
                given->AppendParcel(record->parcel.get());
                record->parcel = std::move(*parcel);
                record->offset = offset;
                record->length = ParcelTextLength(record->parcel.get());
                return;
            }
        }
        FlushBackSpaces();
        break;
    case kActionPaste: case kActionDragDrop: case kActionInsert: case kActionObjectFormat:
        // Delayed typing and deletions are reported first, so the host hears of edits in the order
        // they were made.
        FlushTyping();
        FlushBackSpaces();
        CallInsertHook(offset, bytes, length);
        break;
    case kActionTyping:
        FlushBackSpaces();
        // Adjacency isn't tested here: InsertUndoableTyping has already flushed the record if the
        // caret had moved away, and the reported flag then prevents the merge.
        if (current == kActionTyping && record && record->kind == kUndoContent &&
            !(record->flags & kUndoInsertReported) && given && record->parcel) {
            record->parcel->AppendParcel(given);
            record->length += ParcelTextLength(given);
            parcel->reset();
            return;
        }
        FlushTyping();
        // Typing right after a style change is linked to it.
        if (current == kActionStyleChange) LinkNextAction();
        break;
    case kActionFormatting: case kActionFormattingDel:
        FlushTyping();
        FlushBackSpaces();
        break;
    case kActionStyleChange: case kActionStyleChangeDel: break;
    default:  // 4, 11, 13, 14, 17
        FlushTyping();
        FlushBackSpaces();
        CallDeleteHook(offset, length);
        break;
    }
    auto r = std::make_unique<tStyleTextUndo>();
    r->kind = kUndoContent;
    r->offset = offset;
    r->length = length;
    // A clear starts unreported, so it can still grow and FlushBackSpaces reports it once. Typing
    // doesn't get the insert flag here, which leaves its report to FlushTyping.
    r->flags = id == kActionClear ? 0 : kUndoDeleteReported;
    if (parcel) r->parcel = std::move(*parcel);
    SetDirty();
    NewTextAction(undoer, id, std::move(r));
}

// The typing recorder of the fast path. Text it has taken over is cleared from the caller's
// string.
void CDocEditPane::EditHook(tActionID id, int32_t offset, const char* bytes, int32_t length, std::string* typed) {
    if (id != kActionTyping || !typed) return;
    FlushBackSpaces();
    tActionID current = kActionNone;
    tStyleTextUndo* record = CurrentRecord(undoer, &current);
    if (current == kActionTyping && record && !(record->flags & kUndoInsertReported) &&
        (record->kind == kUndoPlainText || record->kind == kUndoContent)) {
        // The record may have been started by either typing path. Plain bytes are appended
        // directly; a parcel gets them as a run carrying text but no style.
        if (record->kind == kUndoPlainText) {
            record->bytes += *typed;
        } else if (record->parcel && record->parcel->CreateContent()) {
            CRunContainer run;
            run.length = int32_t(typed->size());
            run.SetTextRef(typed->data(), int32_t(typed->size()));
            record->parcel->Content()->AppendStyleRun(&run);
        }
        record->length += int32_t(typed->size());
        typed->clear();
        return;
    }
    FlushTyping();
    if (current == kActionStyleChange) LinkNextAction();
    auto r = std::make_unique<tStyleTextUndo>();
    r->kind = kUndoPlainText;
    r->offset = offset;
    r->length = length;
    r->bytes = std::move(*typed);
    typed->clear();
    SetDirty();
    NewTextAction(undoer, id, std::move(r));
}

// Records a style set at a point in the text. The record takes over the style data, and SetDirty
// isn't called here.
void CDocEditPane::EditHook(tActionID id, int32_t offset, const char*, int32_t length,
                            std::unique_ptr<tPointStyleUndo>* point) {
    if (id != kActionStyleChange || !point) return;
    Flush();
    auto r = std::make_unique<tStyleTextUndo>();
    r->kind = kUndoPointStyle;
    r->offset = offset;
    r->length = length;
    r->point = std::move(*point);
    NewTextAction(undoer, id, std::move(r));
}

// Records a change of object properties for the two layout format ids; other ids are ignored and
// leave the caller's data untouched.
void CDocEditPane::EditHook(tActionID id, int32_t offset, const char*, int32_t length,
                            std::unique_ptr<tBodyObjectPropsUndo>* props) {
    if ((id != kActionLayoutFormat && id != kActionLayoutFormatDel) || !props) return;
    Flush();
    auto r = std::make_unique<tStyleTextUndo>();
    r->kind = kUndoProperties;
    r->offset = offset;
    r->length = length;
    r->props = std::move(*props);
    SetDirty();
    NewTextAction(undoer, id, std::move(r));
}

// Reports a whole stretch of typing at once: "c", "a", "t" typed in a row reach the host as one
// insertion of 3 bytes. Repeated calls do nothing.
void CDocEditPane::FlushTyping() {
    tActionID current = kActionNone;
    tStyleTextUndo* record = CurrentRecord(undoer, &current);
    if (current != kActionTyping || !record || (record->flags & kUndoInsertReported)) return;
    const std::string typed = record->kind == kUndoPlainText ? record->bytes : ParcelText(record->parcel.get());
    // Marked before the hook runs, so a flush started from within the hook doesn't report it
    // again. The text was copied beforehand.
    record->flags |= kUndoInsertReported;
    CallInsertHook(record->offset, typed.data(), int32_t(typed.size()));
}

// The counterpart for deletions: a row of backspaces or deletes becomes one report, and the record
// takes no more afterwards.
void CDocEditPane::FlushBackSpaces() {
    tActionID current = kActionNone;
    tStyleTextUndo* record = CurrentRecord(undoer, &current);
    if (current != kActionClear || !record || (record->flags & kUndoDeleteReported)) return;
    record->flags |= kUndoDeleteReported;
    CallDeleteHook(record->offset, record->length);
}

// ---- Smart spaces ----

void CDocEditPane::AdjustDeletion(int32_t* start, int32_t* end) {
    if (!start || !end || *end >= textLength - 1) return;
    // The preset space makes the start of the document act like a preceding space, so deleting the
    // first word also takes the space behind it.
    char b = ' ', a = 0;
    if (*start > 0) text.CopyTextBlock(&b, *start - 1, 1);
    text.CopyTextBlock(&a, *end, 1);
    // Deleting "two" (4 to 7) from "one two three" extends the end to 8 and leaves "one three". In
    // "say two, then" the comma follows, so the start moves to 3 and leaves "say, then".
    if (b == ' ' && a == ' ') ++*end;
    else if (*start > 0 && b == ' ' && !IsWordChar(uint8_t(a))) --*start;
}

void CDocEditPane::AdjustInsertion(int32_t* start, int32_t* end, int relayout) {
    if (!start || !end) return;
    if (trace) TQDebugStr("AdjustInsertion from %ld to %ld\n", long(*start), long(*end));
    // Offsets outside the text read as 0, which is neither a space nor a word character.
    auto byteAt = [&](int32_t o) {
        char c = 0;
        if (o >= 0 && o < textLength) text.CopyTextBlock(&c, o, 1);
        return uint8_t(c);
    };
    bool changed = false;
    uint8_t c1 = *start > 0 ? byteAt(*start - 1) : 0;
    uint8_t c2 = *start < textLength - 1 ? byteAt(*start) : 0;
    // A doubled space at the left edge loses one, and the end moves back with the text.
    if (c1 == ' ' && c2 == ' ') {
        LinkNextAction();
        DeleteText(*start, *start + 1, kActionPasteObject, 0);
        --*end;
        changed = true;
    }
    uint8_t c3 = *end > 0 ? byteAt(*end - 1) : 0;
    // The end of the document stands in as a space, so inserted text with a trailing space loses
    // it there.
    uint8_t c4 = *end < textLength - 1 ? byteAt(*end) : ' ';
    if (c3 == ' ' && c4 == ' ' && *end > *start) {
        LinkNextAction();
        DeleteText(*end - 1, *end, kActionPasteObject, 0);
        --*end;
        changed = true;
    }
    // Read again, since the deletions above may have shifted both edges.
    c1 = *start > 0 ? byteAt(*start - 1) : 0;
    c2 = *start < textLength - 1 ? byteAt(*start) : 0;
    c3 = *end > 0 ? byteAt(*end - 1) : 0;
    c4 = *end < textLength - 1 ? byteAt(*end) : ' ';
    const bool left = IsWordChar(c1) && IsWordChar(c2);
    const bool right = IsWordChar(c3) && IsWordChar(c4);
    // A space is added only if exactly one edge runs into a word. "two" put at 4 in "one three"
    // gives "one twothree"; the right edge touches, so a space goes in at 7 and the end becomes 8.
    // With both edges touching, the insertion is inside a word and stays as it is.
    if (left != right) {
        const int32_t at = left ? *start : *end;
        LinkNextAction();
        // InsertUndoableTyping inserts at the caret, so the caret is moved to the edge first.
        selAnchor.offset = selActive.offset = at;
        LayoutChanged();
        unsigned char space[] = " ";
        if (InsertUndoableTyping(space, 1, 0, kActionPaste)) {
            ++*end;
            changed = true;
        }
    }
    if (relayout && changed) CalcLines(1);
}

// ---- Repairs ----

void CDocEditPane::RestoreSelectionAfterRepair(const tSelectInfo& anchor, const tSelectInfo& active, int pending) {
    // Applying styles can disturb the selection and the pending style, so the repairs save them
    // beforehand and put them back here.
    selAnchor = anchor;
    selActive = active;
    selAnchor.offset = std::min(selAnchor.offset, textLength);
    selActive.offset = std::min(selActive.offset, textLength);
    LayoutChanged();
    pendingStyleSet = pending;
}

// Takes the hyperlink attribute off runs that no link encloses any more. Returns 1 if a run was
// changed.
int CDocEditPane::RepairOrphanedLinks(int32_t start, int32_t end) {
    int32_t s = 0;
    CStyleRun* r = styleManager.RunFromOffset(start, 0, &s);
    if (!r) return 0;
    // An edit in the middle of link text can orphan the part before it as well, so the scan starts
    // at the first of the adjoining hyperlink runs.
    while (r->style && (r->style->attributes & kAttrHyperlinkText) && r->prev) {
        r = r->prev;
        s -= r->length;
    }
    const tSelectInfo anchor = selAnchor, active = selActive;
    const int pending = pendingStyleSet;
    int changed = 0;
    int32_t pos = s;
    // The run at pos: the one after the run just looked at while the run list
    // is unchanged and that run has text (the run a look-up from the list's
    // head finds there); looked up again otherwise.
    CStyleRun* next = nullptr;
    while (pos < textLength) {
        int32_t rs = pos;
        CStyleRun* run = next && next->length > 0 ? next : styleManager.RunFromOffset(pos, 1, &rs);
        // A run without length would leave pos where it is and the loop would not end.
        if (!run || run->length <= 0) break;
        const bool link = run->style && (run->style->attributes & kAttrHyperlinkText);
        // Beyond the end the scan goes on while the runs are still hyperlink text, so the tail of
        // a cut link is reached too.
        if (rs > end && !link) break;
        const int32_t re = rs + run->length;
        next = run->next;
        if (link && !EnclosingLink(rs, nullptr, nullptr)) {
            LinkNextAction();
            CTextStyle remove;
            remove.attributes = kAttrHyperlinkText;
            ApplyStyle(rs, re, &remove, &kRemoveAttrModes, 1);
            changed = 1;
            // ApplyStyle may split or join runs, so the remembered pointer can't be used any more.
            next = nullptr;
        }
        pos = re;
    }
    if (changed) RestoreSelectionAfterRepair(anchor, active, pending);
    return changed;
}

// Makes paragraph attributes uniform within a paragraph, with the style at its start deciding.
// This is needed when an edit joins text from differently set paragraphs.
int CDocEditPane::FixParagraphStyles(int32_t start, int32_t end, int wholeParagraphs) {
    if (!styleManager.FirstRun() || start < 0 || start > textLength) return 0;
    const tSelectInfo anchor = selAnchor, active = selActive;
    const int pending = pendingStyleSet;
    int changed = 0;
    // The paragraph around an offset: from after the return or form feed
    // before it to after the one that ends it, read with the text locked once.
    auto paragraphAt = [&](int32_t o, int32_t* ps, int32_t* pe) {
        uint8_t lockState = 0;
        const char* t = LockText(&lockState);
        if (!t) {
            *ps = 0;
            *pe = o;
            return;
        }
        const int32_t length = std::min(textLength, text.GetLength());
        int32_t s = o;
        while (s > 0 && t[s - 1] != '\r' && t[s - 1] != '\f') --s;
        int32_t e = o;
        while (e < length) {
            const char c = t[e++];
            if (c == '\r' || c == '\f') break;
        }
        UnlockText(lockState);
        *ps = s;
        *pe = e;
    };
    int32_t ps = 0, pe = 0;
    paragraphAt(start, &ps, &pe);
    bool first = true;
    while (true) {
        if (pe > ps) {
            CTextStyle common;
            tStyleModeSet set;
            styleManager.GetContinuousTextStyle(&common, &set, ps, pe);
            // GetContinuousTextStyle marks what is the same throughout; the bits missing from its
            // set are those that vary. With set.para at 0x3EE, paraBits becomes 0x001, and just
            // that attribute is evened out.
            const uint32_t paraBits = 0x3EF & ~set.para;
            const uint32_t textBits = 0x80 & ~set.text;
            CStyle* head = styleManager.StyleFromOffset(ps, 1);
            if ((paraBits || textBits) && head) {
                // A copy is applied because ApplyStyle may change the very run the head style
                // belongs to.
                std::unique_ptr<CStyle> copy(CStyleManager::NewStyleByClass(head->ClassID()));
                if (copy) {
                    copy->CopyFromStyle(head);
                    const tStyleModeSet modes{0, textBits, paraBits, 0};
                    LinkNextAction();
                    ApplyStyle(ps, pe, copy.get(), &modes, 1);
                    changed = 1;
                }
            }
        }
        if (pe >= end || pe >= textLength) break;
        // Either each paragraph up to the end is checked, or just the two at the edges. In
        // "ab\rcd\ref" with start 1 and end 7, the second way checks 0 to 3 and 6 to 8 and skips 3
        // to 6.
        if (wholeParagraphs) {
            paragraphAt(pe, &ps, &pe);
        } else {
            if (!first) break;
            first = false;
            int32_t ns = 0, ne = 0;
            paragraphAt(end, &ns, &ne);
            // Both ends lie in the same paragraph, which has been handled already.
            if (ns <= ps) break;
            ps = ns;
            pe = ne;
        }
    }
    if (changed) RestoreSelectionAfterRepair(anchor, active, pending);
    return changed;
}
