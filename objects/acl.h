// The access-control list (permissions) of a conference, mailbox or calendar,
// shown as a form: each line names a user or group (validated against the
// directory) and carries a row of rights icons and a pop-up of preset masks.
// Every change of a line's rights goes to the server at once (attribute 29);
// the list-wide settings go when the window closes (attribute 18).
#pragma once

#include <cstdint>

#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "objects/rightsicons.h"

// Fields of the list form.
enum : int16_t {
    kAclEntries = 9,
    kAclNamesB = 11,
    kAclNamesC = 32,
    kAclPresets = 2202,
    kAclRights = 2203,
    kAclUserForms = 2008,
    kAclSettingA = 1000,
    kAclSettingC = 1001,
    kAclSettingB = 1002,
    kAclValue = 1004,
};

// The list record of the open reply (bytes 8 to 29), sent back whole with
// attribute 18.
inline constexpr int32_t kAclRecordSize = 22;
inline constexpr int16_t kDefaultAclForm = 103;

class CAclForm : public CEnvelope {
public:
    explicit CAclForm(CFormDoc* doc) : fAclDoc(doc) {}
    using CEnvelope::InsertSubField;
    // Lines inserted into the entries get their icons and preset lines.
    CBox* InsertSubField(int16_t groupId, int32_t index, const unsigned char* text) override;
    int DelSubField(int16_t id, int16_t subIndex) override;
    int Validate(CBox* box) override;
    void SetBoxValidated(CBox* box, int userClass, bool validated) override;
    int16_t FldIdToObjData(int16_t field) const override;
    int16_t ObjDataToFldId(int16_t kind) const override;

    // Shows the line's preset pop-up on the mask (or on nothing when no preset
    // has it), or hides it.
    void SetRightsPopup(int16_t line, uint32_t mask, bool shown);
    CRightsIcons* RightsBox(int16_t line) const;
    void SetFormID(int16_t formId) { fListFormID = formId; }
    void SetClosing(bool closing) { fClosing = closing; }

private:
    // Adds the icons and the preset line that go with entry `line`.
    void InsertParallel(int16_t line);
    // Sends the line's rights mask (request 9, attribute 29).
    void SendRights(int16_t line, uint32_t mask);
    int ValidateName(CBox* box, int16_t field, int16_t line);

    CFormDoc* fAclDoc;
    int16_t fListFormID = kDefaultAclForm;
    bool fClosing = false;
};

class CAcl : public CFormDoc {
public:
    explicit CAcl(CQVConnObject* conn) : CFormDoc(conn) {}

    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    void HandleQVName(const tMLItem& item, bool replaced) override;
    CEnvelope* NewEnvelope() override;
    int CanClose() override;

    // The choices of the user-form pop-up: "title=id;" for each readable
    // server form, then " - =0".
    void BuildFormPopup();
    const uint8_t* ListRecord() const { return fListRecord; }
    CAclForm* GetAclForm() const { return static_cast<CAclForm*>(fForm); }
    // The list may be edited (flag 0x1 of the open reply).
    bool ListEditable() const { return IsEditable(); }

private:
    void ShowListRecord();
    uint8_t fListRecord[kAclRecordSize] = {};
};

bool RegisterAclObjects();
