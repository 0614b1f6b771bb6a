// The envelope: the form at the top of a form document's window (the header
// of a message, the whole of a plain form document). It loads its template
// with fall-backs, prepares the header fields for a new or a received item,
// takes numbers from the server, and sends each completed field back: the
// subject as the object's subject attribute, fields from 1000 up as field
// data typed by the box's property.
#pragma once

#include <cstdint>

#include "client/mlitem.h"
#include "framework/forms/form.h"

class CFormDoc;
class CQVObject;

// Field ids of the header.
enum : int16_t {
    kEnvStatusLine = 2,
    kEnvDate = 3,
    kEnvSender = 5,
    kEnvSubject = 7,
    kEnvTo = 9,
    kEnvCcLabel = 10,
    kEnvCc = 11,
    kEnvAttachLabel = 12,
    kEnvAttachments = 13,
    kEnvBccLabel = 29,
    kEnvBcc = 30,
    kEnvIconBox = 8018,
};

// The longest subject the server keeps.
inline constexpr int kSubjectMax = 81;
// The form shown when no template of the document's form is found.
inline constexpr int16_t kFallbackFormID = 95;
inline constexpr uint32_t kProgramFormKind = FourCC('Q', 'V', 'f', 't');
inline constexpr uint32_t kSettingsFormKind = FourCC('Q', 'V', 'f', 's');
// The form-not-found error.
inline constexpr int32_t kErrFormNotFound = 4026;
// A field value too long for an old server.
inline constexpr int32_t kErrFieldTooLong = 1213;

// Field-data types the envelope sends.
enum : int {
    kFldTypeText = 0,
    kFldTypeCheck = 6,
    kFldTypeShort = 7,
    kFldTypeLong = 14,
    kFldTypeRaw = 101,
    kFldTypeButton = 110,
    kFldTypeBinary = 122,
};

// The field-data type of a box's value from its primary property and data
// kind; -1 when the kind has no type.
int PropToFldType(int32_t property, int32_t dataKind);

class CEnvelope : public CForm {
public:
    CEnvelope() = default;
    ~CEnvelope() override = default;

    // Loads the template (kind and id, else 'QVfs' and id, else 'QVft' 95)
    // and prepares the header. 0, or 4026 (reported) when none loads.
    int IEnvelope(int viewId, RECT* bounds, CView* parent, CQVObject* object, CFormDoc* doc, uint32_t resType,
                  int16_t formId, bool editable, const tMLItem* item, int printType);
    void PreFill(bool editable, const tMLItem* item);
    // A number from the server; false when the field has no box to take it.
    virtual bool SetLongFromServer(int16_t field, int16_t line, int32_t value);
    virtual void AllFieldDataIn() {}
    void SetFormOptions(uint32_t options);
    uint32_t GetFormOptions() const { return fOptions; }
    void SetApproveButtons(bool flag);
    void SendBoxDataToServer(CBox* box, int16_t field, int16_t line);
    void SendPrefilledFieldsToServer() {}

    int Validate(CBox* box) override;

    int16_t GetLoadedFormID() const { return fLoadedID; }
    uint32_t GetLoadedKind() const { return fLoadedKind; }
    int GetPrintType() const { return fPrintType; }

private:
    // Sends the subject as the object's subject attribute.
    void SendSubject();

    CQVObject* fObject = nullptr;
    CFormDoc* fDoc = nullptr;
    uint32_t fOptions = 0;
    int fPrintType = 0;
    int16_t fLoadedID = 0;
    uint32_t fLoadedKind = 0;
};

// The box's field id and line; both -1 for a null box or one outside a group.
void GetFldIdAndSubFld(CBox* box, int16_t* field, int16_t* line);
