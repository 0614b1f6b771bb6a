/*
 * Applies edits to a range of the pane at once and can either record them for undo or take them
 * back. InitTransaction must succeed first: it stores the initial state and working copies, which
 * the update methods build on while they set a changed flag. CommitTransaction hands the states
 * before and after to the pane and clears the flags; ResetTransaction restores the initial state.
 * The destructor resets whatever is still flagged, so edits that were not committed do not outlive
 * the object.
 */
#include "editor/docupdatecontrol.h"

#include <algorithm>

#include "editor/doceditpane.h"

CDocUpdateControl::~CDocUpdateControl() {
    if (styleChanged || objectChanged || propsChanged) ResetTransaction();
}

int CDocUpdateControl::InitTransaction(int32_t* from, int32_t* to) {
    // A stored style or content means that a transaction has already begun; starting again would
    // overwrite the state a reset needs.
    if (!pane || !pane->GetWindHnd() || initialStyle || initialContent) return 0;
    int32_t lo = 0, hi = 0;
    pane->GetSelection(&lo, &hi);
    explicitRange = from && to;
    // Either end may be given alone and replaces that end of the selection; explicitRange is set
    // just when both are given.
    if (from) lo = *from;
    if (to) hi = *to;
    if (hi < lo || lo < 0 || hi > pane->HowMuchData()) return 0;
    // An empty range has no content to copy, so the style that typing would take there is the
    // whole initial state.
    if (lo == hi) {
        auto style = std::make_unique<CTextStyle>();
        if (pane->GetNearestInsertionTextStyle(lo, style.get()) != 0) return 0;
        initialStyle = std::move(style);
    } else {
        auto content = std::make_unique<CDocParcel>();
        if (!pane->CopyToParcel(lo, hi - lo, content.get(), kContentRunsOnly)) return 0;
        initialContent = std::move(content);
        CStyle* at = pane->GetStyleManager().StyleFromOffset(lo, 1);
        initialStyle.reset(CStyleManager::NewStyleByClass(at ? at->ClassID() : kClassTextStyle));
        if (!initialStyle) return 0;
        // Where no style is found at the start, a text style filled from the pane's default takes
        // its place.
        initialStyle->CopyFromStyle(at ? at : &pane->GetDefaultStyle());
    }
    initialFrom = currentFrom = lo;
    initialTo = currentTo = hi;
    // The working style gets the same class as the initial one, so that fields of that class are
    // carried along as well.
    workingStyle.reset(CStyleManager::NewStyleByClass(initialStyle->ClassID()));
    workingStyle->CopyFromStyle(initialStyle.get());
    int32_t os = 0, oe = 0;
    // An object is taken up just when the range covers it exactly. A range of 10 to 15 matches an
    // object at 10 to 15, but not one at 10 to 14.
    if (CBodyObject* object = pane->ObjectFromOffset(lo, &os, &oe); object && os == lo && oe == hi && hi > lo) {
        objectClass = object->ClassID();
        objectSnapshot = std::make_unique<tBodyObjectPropsUndo>();
        if (objectSnapshot->SetObjectClassID(objectClass)) {
            if (objectSnapshot->picture) {
                CStyle* s = pane->GetStyleManager().StyleFromOffset(lo, 1);
                const bool pictureStyle = s && s->ClassID() == kClassPictureStyle;
                objectSnapshot->picture->alignment = pictureStyle ? static_cast<CPictureStyle*>(s)->pictAlign : 5;
                objectSnapshot->picture->margin = pictureStyle ? static_cast<CPictureStyle*>(s)->space : 5;
                objectSnapshot->picture->height = object->height;
                objectSnapshot->picture->width = object->width;
            } else if (objectSnapshot->link) {
                auto* l = static_cast<CBodyLink*>(object);
                objectSnapshot->link->destination = l->targetURL;
                objectSnapshot->link->target = l->targetWind;
                objectSnapshot->link->title = l->title;
                objectSnapshot->link->linkWord = l->linkFlags;
            } else if (objectSnapshot->marker) {
                objectSnapshot->marker->name = static_cast<CBodyLabel*>(object)->labelName;
            }
        }
    }
    // Two copies are needed: the initial one stays untouched for reset and undo, while the working
    // one follows the edits.
    initialProps = std::make_unique<CBodyDocProps>();
    initialProps->CopyFromDocProps(&pane->GetDocProps(), 31);
    workingProps = std::make_unique<CBodyDocProps>();
    workingProps->CopyFromDocProps(&pane->GetDocProps(), 31);
    return 1;
}

int CDocUpdateControl::UpdateStyle(CStyle* style, const tStyleModeSet* modes, int redisplay) {
    if (!pane || !style || !modes || !workingStyle) return 0;
    // The working style is changed along with the text, so the dialog reads back what it has set
    // so far.
    pane->GetStyleManager().ModifyStyle(workingStyle.get(), modes, style, 1);
    pane->SetStyle(currentFrom, currentTo, style, modes);
    if (redisplay && pane->GetWindHnd()) {
        pane->AdjustBounds();
        pane->SetSelect(currentFrom, currentTo, 0, 0, 1);
    }
    styleChanged = 1;
    return 1;
}

int CDocUpdateControl::UpdateDocProps(const CBodyDocProps* props, int mask) {
    if (!pane || !props || !workingProps) return 0;
    pane->UpdateDocProps(props, mask, 0);
    if (pane->GetWindHnd()) pane->AdjustBounds();
    // The working copy is read back from the pane rather than from `props`, so it also holds the
    // properties outside the mask.
    workingProps->CopyFromDocProps(&pane->GetDocProps(), 31);
    propsChanged = 1;
    return 1;
}

int CDocUpdateControl::UpdateObject(std::unique_ptr<tBodyObjectPropsUndo>* record, int redisplay) {
    if (!pane || objectClass < 0 || !record || !*record || (*record)->objectClass != objectClass) return 0;
    // Takes ownership of the record: from here the caller's pointer is empty, even if the object
    // lookup below returns 0.
    objectSnapshot = std::move(*record);
    int32_t os = 0, oe = 0;
    CBodyObject* object = pane->ObjectFromOffset(currentFrom, &os, &oe);
    if (!object || object->ClassID() != objectClass) return 0;
    std::unique_ptr<CPictureStyle> pictureStyle;
    if (objectSnapshot->picture) {
        object->SetHeight(objectSnapshot->picture->height);
        object->SetWidth(objectSnapshot->picture->width);
        // Alignment and margin belong to the style and not to the object, so they are put into a
        // picture style and applied through UpdateStyle at the end.
        pictureStyle = std::make_unique<CPictureStyle>(workingStyle.get());
        pictureStyle->pictAlign = objectSnapshot->picture->alignment;
        // A negative margin means no change; the space from the working style stays.
        if (objectSnapshot->picture->margin >= 0) pictureStyle->space = objectSnapshot->picture->margin;
        // The range is set to the object's own bounds, so that the style covers the picture and
        // nothing beside it.
        currentFrom = os;
        currentTo = oe;
    } else if (objectSnapshot->link) {
        auto* l = static_cast<CBodyLink*>(object);
        l->targetURL = objectSnapshot->link->destination;
        l->targetWind = objectSnapshot->link->target;
        l->title = objectSnapshot->link->title;
        // The low three bits come from the record and the others stay: flags 0x19 with linkWord 6
        // give 0x1E.
        l->linkFlags = uint16_t((l->linkFlags & ~7u) | (objectSnapshot->link->linkWord & 7u));
    } else if (objectSnapshot->marker) {
        static_cast<CBodyLabel*>(object)->labelName = objectSnapshot->marker->name;
    }
    // The range is marked before any redisplay below, because the object's fields were changed
    // directly.
    pane->SetRecalc(currentFrom, currentTo);
    pane->SetUpdate(currentFrom, currentTo);
    if (pictureStyle) {
        const tStyleModeSet modes{0, 0, 0, 3};
        // UpdateStyle does the redisplay for pictures; the branch below does it for the other
        // objects.
        UpdateStyle(pictureStyle.get(), &modes, redisplay);
    } else if (redisplay && pane->GetWindHnd()) {
        pane->AdjustBounds();
        pane->SetSelect(currentFrom, currentTo, 0, 0, 1);
    }
    objectChanged = 1;
    return 1;
}

int CDocUpdateControl::UpdateObjectText(const char* text, int32_t length) {
    if (!pane || !text || objectClass < 0) return 0;
    int32_t os = 0, oe = 0;
    CBodyObject* object = pane->ObjectFromOffset(currentFrom, &os, &oe);
    if (!object || !pane->ReplaceObjectText(object, text, length)) return 0;
    // The range follows the new text: a start of 10 and a length of 7 end at 17. initialTo keeps
    // the old end for the undo and reset states.
    currentTo = currentFrom + length;
    // The text is copied by length for CommitTransaction, so the caller's buffer may go away after
    // this call.
    replacedText.assign(text, size_t(length));
    replacedLength = length;
    objectChanged = 1;
    return 1;
}

int CDocUpdateControl::CommitTransaction(int keep) {
    if (!pane || !(styleChanged || objectChanged || propsChanged)) return 0;
    (void)keep;
    if (propsChanged) {
        // The flag for a background image makes no sense without one, so it is dropped before the
        // state is recorded.
        if (!workingProps->bgImage) workingProps->bgFlags &= ~0x2u;
        auto record = [&](const CBodyDocProps& props) {
            auto r = std::make_unique<tBodyObjectPropsUndo>();
            r->SetObjectClassID(kClassBodyDocProps);
            r->doc->props.CopyFromDocProps(&props, 31);
            return r;
        };
        // Each record gets its own copy of the properties, so the transaction's copies stay usable
        // after the commit.
        auto before = record(*initialProps), after = record(*workingProps);
        pane->HookDocPropsFormatChange(&before, &after, joinPrevious);
    } else if (initialContent) {
        auto after = std::make_unique<CDocParcel>();
        // The state after the edits is read from the pane, over the current range. If the copy
        // fails the flags stay set, so a reset is still possible. An empty range has no initial
        // content and skips this branch.
        if (!pane->CopyToParcel(currentFrom, currentTo - currentFrom, after.get(), kContentRunsOnly)) return 0;
        auto before = std::make_unique<CDocParcel>();
        if (!before->CreateContent()) return 0;
        before->SetContentType(kContentRunsOnly);
        before->SetStyleMode(kCompleteStyleModeSet);
        // The initial copy stays for a later reset; the undo record takes its own.
        before->AppendParcel(initialContent.get());
        pane->HookBodyObjFormatChange(&before, &after, currentFrom, currentTo - currentFrom,
                                      replacedLength >= 0 ? replacedText.c_str() : nullptr, joinPrevious);
    }
    if (pane->GetWindHnd()) pane->AdjustBounds();
    // With the flags cleared, the destructor leaves the committed edits in place.
    styleChanged = objectChanged = propsChanged = 0;
    return 1;
}

void CDocUpdateControl::ResetTransaction() {
    if (!pane) return;
    int32_t selFrom = 0, selTo = 0;
    // The user's selection is put back at the end, unless the initial content returns; then the
    // initial range is selected.
    pane->GetSelection(&selFrom, &selTo);
    const bool any = styleChanged || objectChanged || propsChanged;
    if (styleChanged || objectChanged) {
        // At an empty range there is no text to put back, so the initial style is set again.
        if (currentFrom == currentTo && initialStyle) {
            const tStyleModeSet modes{0xFFFFFF1F, 0xFFFFFF8B, 0xFFFF9FFF, 0};
            pane->SetStyle(currentFrom, currentTo, initialStyle.get(), &modes);
            workingStyle->CopyFromStyle(initialStyle.get());
        } else if (initialContent) {
            // The whole initial content goes back, however long.
            pane->DeleteText(currentFrom, currentTo, kActionNone, 0);
            pane->InsertFromParcel(initialFrom, initialContent.get(), 0, 0, 20000);
            pane->SetRecalc(initialFrom, initialTo);
            pane->SetUpdate(initialFrom, initialTo);
            selFrom = initialFrom;
            selTo = initialTo;
            // The bounds must match the restored text, or the next update would act on the wrong
            // range.
            currentFrom = initialFrom;
            currentTo = initialTo;
        }
    }
    if (propsChanged && initialProps) {
        pane->UpdateDocProps(initialProps.get(), 31, 0);
        // Document properties such as the margins affect every line, so the whole text is marked
        // and not just the range.
        pane->SetRecalc(0, int32_t(pane->HowMuchData()));
        workingProps->CopyFromDocProps(initialProps.get(), 31);
    }
    // The lines are calculated once, after both kinds of restoring and before the selection is
    // placed on them.
    if (any) pane->CalcLines(1);
    pane->SetSelect(selFrom, selTo, 0, 0, 1);
    styleChanged = objectChanged = propsChanged = 0;
}

void CDocUpdateControl::GetInitialBounds(int32_t* from, int32_t* to) const {
    if (from) *from = initialFrom;
    if (to) *to = initialTo;
}

void CDocUpdateControl::GetCurrentBounds(int32_t* from, int32_t* to) const {
    if (from) *from = currentFrom;
    if (to) *to = currentTo;
}
