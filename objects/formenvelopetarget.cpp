/*
 * Passes names, attachments and field values on to the envelope of a form document. Each call asks
 * the document for its form afresh, so a missing document or form is met at the time of the call:
 * name calls do nothing, attaching returns -1 and field setters return false. The setters find
 * their box, store the value, then validate and redraw it.
 */
#include "objects/formenvelopetarget.h"

#include "objects/envelope.h"
#include "objects/formdoc.h"

namespace {

// The box of a field of the document's envelope, with the envelope.
CBox* FieldBox(CFormDoc* doc, int fieldID, int32_t index, CEnvelope** form) {
    *form = doc ? doc->GetForm() : nullptr;
    // The envelope is written to the caller's pointer in either case. A box that is not null
    // therefore proves that document and form exist, and the setters test nothing else.
    return *form ? (*form)->GetBoxPtr(static_cast<int16_t>(fieldID), static_cast<int16_t>(index)) : nullptr;
}

// The box takes its new value as a completed edit would, and shows it.
void Completed(CEnvelope* form, CBox* box) {
    form->ForceValidate(box);
    box->Inval(0);
}

}  // namespace

void CFormEnvelopeTarget::RemoveNames(int fieldID) {
    if (CEnvelope* form = fDoc ? fDoc->GetForm() : nullptr) form->DeleteNames(static_cast<int16_t>(fieldID), false);
}

void CFormEnvelopeTarget::Validate1Name(int fieldID, const std::string& name) {
    if (CEnvelope* form = fDoc ? fDoc->GetForm() : nullptr) form->Validate1Name(static_cast<int16_t>(fieldID), -1, name);
}

void CFormEnvelopeTarget::ShowBcc() {
    CEnvelope* form = fDoc ? fDoc->GetForm() : nullptr;
    if (!form) return;
    form->ShowHideField(kEnvBccLabel, 1);
    form->ShowHideField(kEnvBcc, 1);
}

int CFormEnvelopeTarget::AttachByPath(const std::string& path) {
    CEnvelope* form = fDoc ? fDoc->GetForm() : nullptr;
    return form ? form->AttachByPath(path) : -1;
}

void CFormEnvelopeTarget::SetDeleteAfterAttaching(bool on) {
    if (CEnvelope* form = fDoc ? fDoc->GetForm() : nullptr) form->DeleteFileAfterAttach(on);
}

// Text goes over with its length, so a zero byte inside does not end it. The document is marked
// changed only after a box was found and filled.
bool CFormEnvelopeTarget::SetFieldText(int fieldID, int32_t index, const std::string& text) {
    CEnvelope* form = nullptr;
    CBox* box = FieldBox(fDoc, fieldID, index, &form);
    if (!box) return false;
    form->SetText(box, text.data(), static_cast<int32_t>(text.size()));
    Completed(form, box);
    fDoc->MarkChanged();
    return true;
}

// Works like SetFieldText but leaves the document's changed mark alone.
bool CFormEnvelopeTarget::SetFieldLong(int fieldID, int32_t index, int32_t value) {
    CEnvelope* form = nullptr;
    CBox* box = FieldBox(fDoc, fieldID, index, &form);
    if (!box) return false;
    form->SetLong(box, value);
    Completed(form, box);
    return true;
}

// Data and length are handed on as they come, so the caller must make them agree; the changed mark
// is not touched.
bool CFormEnvelopeTarget::SetFieldBinary(int fieldID, int32_t index, const uint8_t* data, int32_t length) {
    CEnvelope* form = nullptr;
    CBox* box = FieldBox(fDoc, fieldID, index, &form);
    if (!box) return false;
    form->SetBinary(box, data, length);
    Completed(form, box);
    return true;
}
