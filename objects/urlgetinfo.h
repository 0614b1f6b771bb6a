// The information form of a URL item: its title and the URL it holds, shown
// both as text and, for a server URL ("zov://"), as its parts (server, server
// number, path, user ID). The item itself is opened for its text (request 63
// with the information option); the form comes from the server as an object of
// its own (request 19, answered by 60). Edits of the text, of a part or of the
// URL's kind go back to the item as its field 8012; "Apply" (command 5) sends
// the text and the title. Without the item's modify right the form only shows.
//
//   CURLGetInfoFormDoc::Open(conn, containerID, row);
//
// No password ever goes into the URL the form writes: a server URL keeps at
// most its user ID.
#pragma once

#include <cstdint>
#include <string>

#include "client/urlrequests.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"

class CURLGetInfoFormDoc;
class CURLGetInfoEnvelope;

// Field ids of the URL information form.
enum : int16_t {
    kURLInfoTabs = 1008,
    kURLInfoTitle = 1017,
    kURLInfoText = 1500,
    kURLInfoKind = 1501,
    kURLKindOther = 1502,
    kURLKindServer = 1503,
    kURLKindServerUser = 1504,
    kURLInfoServerLabel = 1505,
    kURLInfoNumberLabel = 1506,
    kURLInfoPathLabel = 1507,
    kURLInfoUserLabel = 1508,
    kURLInfoPasswordLabel = 1509,
    kURLInfoServer = 1510,
    kURLInfoNumber = 1511,
    kURLInfoPath = 1512,
    kURLInfoUserID = 1513,
    kURLInfoPassword = 1514,
    kURLInfoItemText = 8012,
};
// The object type the form's open reply is shown as (its form: 'QVft' 69).
inline constexpr uint8_t kURLInfoObjectType = 69;

// The URL item, opened for the form: its text goes to the form; edits go back
// to it as field 8012.
class CQVGetInfoURL : public CQVURL {
public:
    CQVGetInfoURL(CQVConnObject* conn, int16_t objectID, int16_t subID, CURLGetInfoFormDoc* doc);
    ~CQVGetInfoURL() override;

    int GetSendError() const { return fSendError; }
    // The item grants the modify right (object flag 0x20).
    bool MayModify() const { return (GetObjFlags() & kObjFlagModify) != 0; }
    // Sends the text (and its terminating zero) as field 8012 and marks the
    // item changed.
    void SendURL(const std::string& text);
    void FormGone() { fDoc = nullptr; }

    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;

    static constexpr uint32_t kObjFlagModify = 0x20;
    static constexpr uint16_t kOpenForInformation = 0x0004;

private:
    CURLGetInfoFormDoc* fDoc;
    int fSendError = 0;
};

class CURLGetInfoFormDoc : public CFormDoc {
public:
    explicit CURLGetInfoFormDoc(CQVConnObject* conn) : CFormDoc(conn) {}
    ~CURLGetInfoFormDoc() override;

    // Opens the item and asks the server for the form: 0, or 6001 when the
    // objects cannot be made (or the error of the first request).
    int IURLGetInfoFormDoc(int16_t objectID, int16_t subID);
    // A new form document on the item; it deletes itself when it cannot open.
    static int Open(CQVConnObject* conn, int16_t objectID, int16_t subID);

    // The item's text: kept until the form is ready, then shown.
    void SetURL(const std::string& text);
    // The item's open request went (the connection let it go).
    void GetInfoGone() { fGetInfo = nullptr; }
    bool IsFormReady() const { return fFormReady; }
    CURLGetInfoEnvelope* GetInfoEnvelope() const;
    CQVGetInfoURL* GetInfoURL() const { return fGetInfo; }

    // The form's open reply (60) is shown as an object of type 69.
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    // At the end of the form's data the form is ready: read-only without the
    // item's modify right, with a text that came before it.
    void HandleObjData(tReplyData* reply) override;
    CEnvelope* NewEnvelope() override;

private:
    CQVGetInfoURL* fGetInfo = nullptr;
    bool fFormReady = false;
    bool fHavePendingURL = false;
    std::string fPendingURL;
};

class CURLGetInfoEnvelope : public CEnvelope {
public:
    explicit CURLGetInfoEnvelope(CURLGetInfoFormDoc* doc) : fDoc(doc) {}

    // Puts the text into fields 8012 and 1500; with `updateParts` the kind and
    // the parts follow it.
    void SetURL(const std::string& text, bool updateParts);
    void SetGetInfoURL(CQVGetInfoURL* request) { fGetInfo = request; }
    // Read-only: the URL page and field 8012 are disabled, and edits, drops
    // and command 5 are ignored.
    void ToggleSomewhatReadOnly(bool readOnly);
    bool IsReadOnly() const { return fReadOnly; }
    int16_t GetKind() const { return fKind; }

    long DoCommand(long cmd) override;
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    int Validate(CBox* box) override;

    static constexpr int32_t kURLTextMax = 2048;
    static constexpr long kCmdApply = 5;

private:
    std::string FieldText(int16_t field);
    void SetFieldText(int16_t field, const std::string& text);
    void ShowKindFields(int16_t kind);
    void SwitchKind(int16_t kind);
    // The URL made again from the part fields of the kind (never with a
    // password), shown and sent to the item.
    void Rebuild();
    void SendToItem(const std::string& text);

    CURLGetInfoFormDoc* fDoc;
    CQVGetInfoURL* fGetInfo = nullptr;
    // The drop the form offers: 5 nothing accepted, 1 copy.
    long fDragState = 5;
    bool fReadOnly = false;
    int16_t fKind = 0;
    std::string fLastServerURL;
    std::string fKeptUserID;
    std::string fKeptPassword;
};
