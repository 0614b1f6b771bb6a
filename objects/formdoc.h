// A form document: the client's copy of a server object shown as a form. It is
// the object (its data arrive here), the listener of its own object and the
// director of its window at once. The open reply sizes the window and names
// the form; the envelope is loaded into the window; object data and field
// data then fill the form, and the form sends back what the user completes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/viewdirector.h"
#include "framework/forms/formtemplate.h"

class CEnvelope;
class CQVFormRetriever;
class CSplitBar;
class CVoicePane;
class CWin;
class CQVOpenSendReply;

// The form template's resource type for a form id: server forms ('QVuf') for
// 128 to 7899, program forms ('QVft') for every other id.
uint32_t FormIDtoFormKind(int16_t formId);
// Item `item` of the program's string list `list`; empty when it has none.
std::string ListString(int16_t list, int16_t item);

inline constexpr uint32_t kServerFormKind = FourCC('Q', 'V', 'u', 'f');
// The form shown while a template is on its way.
inline constexpr int16_t kPlaceholderFormID = 155;
// The program's form of a document (type 22) or text (type 5) opened without
// a form of its own: no fields, all text.
inline constexpr int16_t kDocumentFormID = 96;
// Servers from this version hand out the form templates a client lacks.
inline constexpr int kServerFormsVersion = 5301;
// The window style word when a template gives none.
inline constexpr int16_t kDefaultFormStyle = 377;

// Bytes 8 to 29 of an open reply (host order once the reply is converted).
struct tOpenRecord {
    int16_t nameCount = 0;
    int16_t formId = 0;
    int32_t dataLength = 0;
    int16_t attachCount = 0;
    int16_t rect[4] = {};  // top, left, bottom, right in 1/72 inch
    uint8_t more[4] = {};
};
tOpenRecord ReadOpenRecord(const uint8_t* reply);

// The form that asks for the account (its user ID and password fields,
// the most each holds).
inline constexpr int16_t kAccountFormID = 109;
// The program form shown while a connection is made.
inline constexpr int16_t kConnectingFormID = 110;
inline constexpr int16_t kAccountUserField = 1029;
inline constexpr int16_t kAccountPasswordField = 1031;
inline constexpr int kAccountUserMax = 15;
inline constexpr int kAccountPasswordMax = 12;

// Special field ids of field data.
enum : int {
    kFieldObjectData = 8000,
    kFieldProgress = 8002,
    kFieldReloadLayout = 8003,
    kFieldSound = 8004,
    kFieldTemplate = 8008,
    kFieldFormOptions = 8011,
    kFieldMessageBox = 8012,
    kFieldObjectData2 = 8013,
    kFieldInternetHeader = 8014,
    kFieldURL = 8016,
    // The form's toolbar buttons, one line each: command, title, address
    // (the second text), icon and tooltip.
    kFieldButtonCommand = 13300,
    kFieldButtonTitle = 13301,
    kFieldButtonURL = 13302,
    kFieldButtonIcon = 13303,
    kFieldButtonText = 13304,
    // The settings form shows the settings document's path in this field.
    kFieldSettingsPath = 1000,
};
inline constexpr int16_t kSettingsPathFormID = 90;
// The lines of the toolbar buttons' fields a form may use.
inline constexpr int16_t kMaxDynamicButtons = 10;
// A server form of the old picture forms, shown with the form that replaced it.
inline constexpr int16_t kLegacyFormID = 140;
inline constexpr int16_t kLegacyReplacementFormID = 136;

// Object data types a form document reads.
enum : int16_t {
    kODStatus = 3,
    kODBodyText = 6,
    kODAttachment = 7,
    kODSubject = 9,
    kODFieldData = 20,
    kODEndOfData = 24,
    kODOldStyles = 32,
    kODNewStyles = 42,
    kODFatList = 44,
};

// What may be done with an address a server form carries: opened at once
// (the server's own), opened once the user agrees (a web page, a plain mail
// address), or refused (any other scheme, a mail address that would attach
// or delete a file).
enum class tFormURLUse { kOpen, kAskFirst, kRefused };
tFormURLUse FormURLUse(const std::string& url);

// Asks the user where the attachment (a file of an object's attachment
// list) goes and starts its download there: 0 when it started, 4109 when the
// user chose nothing, else the error.
int SaveAttachmentAsUserChooses(CQVConnObject* conn, const tMLItem& item);

// The error of an index beyond what a list takes.
inline constexpr int32_t kErrTooManyItems = 4051;
inline constexpr int32_t kMaxFieldIndex = 1024;

class CFormDoc : public CQVObject, public CViewDirector {
public:
    explicit CFormDoc(CQVConnObject* conn);
    ~CFormDoc() override;

    // ---- The object ----
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    void HandleObjData(tReplyData* reply) override;
    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;
    // A name the server sent with the object joins its field: the sender
    // (kind 34) the From line, the others the field of their kind, kept
    // before the empty typing line of a new object.
    void HandleQVName(const tMLItem& item, bool replaced) override;
    // The window is the object's only listener: when it goes, the object
    // closes on the server (never while the document itself is being deleted).
    void LastListenerRemoved() override;
    // A name picked in a directory list goes to the envelope.
    void ReceiveNameFromDirList(int kind, const tMLItem& item);

    // ---- The window ----
    virtual int LoadLayout(uint32_t kind, int16_t formId, bool keepWindow);
    // The envelope LoadLayout fills the window with.
    virtual CEnvelope* NewEnvelope();
    virtual int32_t CalculateSplit() { return 0; }
    virtual long CalculateToolbarID();
    virtual void ReleaseViewPointers();
    // The view the document's panes go in (the pane it was opened into, as
    // a folder's preview pane, else its window) and the room in it; null
    // without either.
    CView* HostView(RECT* usable) const;
    void ReTitleWindow(ConstStringPtr name);
    // Closes the window and makes it again with the template's style, size
    // and toolbar, keeping its place and title; 0 or the error (reported).
    int ReCreateWindow();
    // The form's properties go to the server as field 8008, kind 118 (the
    // server asked with kind 123); 0 or the error.
    int SendPropStreamToServer();
    // The toolbar buttons the form's lines of fields 13300 to 13304 define
    // (at most ten) replace the ones added before.
    void AddDynamicButtons();
    bool HasDynamicButtons() const { return fHasDynamicButtons; }
    // The settings form (90) shows the settings document's path.
    void DoSpecialCaseFormInitialize();
    bool IsLegacyForm() const { return fLegacyForm != 0; }
    int16_t GetWindowStyle() const { return fWindowStyle; }

    // ---- Template retrieval ----
    // Starts fetching the document's template when it is found neither in
    // the program nor in the settings document and the server hands out
    // templates; null otherwise. With `abortFilling` the server stops the
    // object's data until the template is in, and what already arrived is
    // held back for the template.
    CQVFormRetriever* StartFormRetriever(bool abortFilling);
    // The fetch ended: the template's layout replaces the placeholder (the
    // fallback form when the fetch failed or the template cannot be read),
    // then the held data fill it and the server resumes the data.
    void FormRetrieverCompleted(bool failed, uint32_t kind);
    bool IsRetrievingForm() const { return fRetrieving; }
    // Called once the fetched (or fallback) form has replaced the placeholder
    // and the held data are in it.
    virtual void FormArrived() {}

    // ---- The status record ----
    // The object's 40-byte status record as the server last sent it (object
    // data 3), with the user's changes of its options word.
    const uint8_t* GetStatusRecord() const { return fStatusRecord; }
    uint16_t GetStatusOptions() const;
    // Sets the options word and, when it changed, sends the record (request
    // 9, attribute 3). True when it changed.
    bool SetStatusOptions(uint16_t options);
    // Sends the status record as it stands (request 9, attribute 3).
    void SendStatusRecord();
    // Where the message's character set lies in the status record.
    static constexpr int kStatusCharsetAt = 38;
    // The status line (field 2) and the fields that follow the status.
    void MessageFormStatus();

    // ---- Attachments and transfers ----
    // Object data 7: a record of the object's attachment list.
    void TakeAttachment(tReplyData* reply);
    const std::vector<tMLItem>& GetAttachments() const { return fAttachments; }
    void DecrementUploads() override;
    void DecrementDownloads() override;
    // Asks whether to send once the uploads end; true when the user agrees
    // (the send then waits, and `closeWhenDone` closes the object after it).
    bool SendAfterUploads(bool closeWhenDone);
    bool IsSendWaiting() const { return fSendAfterUploads; }
    // Request 26 for the object's own row: the server sends it.
    int SendItem(bool unsend);
    // Drops embedded attachments whose upload never finished (nothing is sent).
    void DeletePartialEmbeddedAttachments();
    // Request 11: the server deletes attachment n; the list forgets it.
    void DeleteAttachment(int32_t n);
    // The index of the attachment embedded in the body (flag 0x4) of that
    // name, or with `alsoPlain` of any attachment of that name; -1 for none.
    // `incomplete` gets whether its upload never finished, `size` its size.
    int32_t GetEmbeddedAttachmentIndexByName(const std::string& name, bool alsoPlain, bool* incomplete,
                                             int32_t* size) const;
    // Downloads the embedded attachment of that name into the download
    // folder, or with `view` fetches it to be shown; an incomplete one is left
    // alone. 0, or -1 when there is none or it cannot be fetched.
    int SaveEmbeddedAttachmentByName(const std::string& name, bool view);

    // ---- The document's own commands ----
    // Close (4; passed on), the form's buttons (100, 101), Next and Previous
    // (141, 641) and Next and Previous Unread (169, 669) through the list the
    // document came from, Delete (144 asking, 396 not), History (163), About
    // this Window (278; passed on) and Attach or Upload (160: resumes the
    // selected partial attachment, else lets the user pick what to upload).
    // Attachment lines selected in the envelope take Delete themselves. 0
    // for other commands and for those passed on.
    long DoDocumentCommand(long command);
    // Offers the commands above as the object's flags and the login allow.
    void EnableDocumentCommands();
    // What closing a few program forms does first: the logon form checks
    // its fields, the account form hands the connection what it lacks, the
    // connecting form disconnects.
    void DoSpecialCaseFormClose();
    // Deletes the document on the server, with `ask` after the user agreed;
    // true when it was deleted.
    bool DeleteDocument(bool ask);
    // Sends the command to the list the document was opened from, this
    // window taking what the list opens; a beep when the list is gone or
    // does not take it.
    void GoToNeighbour(long command);
    // The document's attachment selected alone in the envelope whose upload
    // stopped part way; -1 when none.
    int32_t SelectedPartialAttachment() const;
    // Asks for the file of the selected partial attachment and goes on with
    // its upload where the server left off; true when the command was taken
    // (a partial attachment was selected).
    bool ResumeSelectedUpload();
    // Goes on with the partial upload of attachment `index` from the file at
    // the path (of this system), which must carry the attachment's name; 0
    // when the upload started, else the error.
    int ResumeAttachment(int32_t index, const std::string& path);
    // Removes attachment n from the list and the envelope (nothing is sent);
    // the attachments after it move down by one.
    void RemoveAttachFromList(int32_t n);

    static constexpr uint32_t kObjFlagMayDelete = 0x4;
    static constexpr uint32_t kObjFlagHistory = 0x10000;
    static constexpr uint32_t kObjFlagCloseView = 0x20000;
    static constexpr uint32_t kObjFlagProperties = 0x80000;

    // ---- The voice pane ----
    // The server announced voice (bit 0x8 of the login reply's flags word).
    bool VoiceAllowed() const;
    // Adds the voice pane below the form when voice is allowed and the
    // window has a form; 0 or the error.
    virtual int AddVoicePane();
    // Places `pane` between `above` and `below` (null: none) with a new split
    // bar above it, moving `belowBar` (null: none) under it; the new bar, or
    // null when it cannot be made.
    CSplitBar* InsertPaneBetween(CWin* pane, CWin* above, CWin* below, CSplitBar* belowBar);
    CVoicePane* GetVoicePane() const { return fVoicePane; }
    // View File (339) plays the selected attachment in the voice pane (else
    // saves it as the form does); Insert Voice (360) adds the pane. 0 for
    // other commands.
    long DoVoiceCommand(long command);
    // A new attachment that is a voice file plays in the voice pane (added
    // for it while the data still come) when the pane holds nothing yet.
    void VoiceAttachmentArrived(int32_t index);

    // Save Attachment (161, viewing with Control held), View File (339) when
    // the voice pane declines it, the first attachment's line opened (166)
    // and the deletion of attachment gCmdArg (386); 0 for other commands.
    long DoAttachmentCommand(long command);
    // Next and Previous Help Document (388, 389) and a dynamic button (390):
    // the address of field 8023, 8024 or 13302 is opened as FormURLUse
    // allows; a dynamic button opens the address of its own line of 13302
    // (the button's id, which its command carries); 0 for other commands.
    long DoURLCommand(long command);
    // The address in line `line` of the field (at most 499 bytes, blanks
    // trimmed); empty when there is none.
    std::string FormURLText(int16_t field, int16_t line = 0) const;
    // Offers 388 and 389 when their fields hold an address, 390 when a line
    // of 13302 does.
    void EnableURLCommands();
    void UpdateMenus() override;

    // ---- The director ----
    // Save (5) on the account form stores the user ID and the password's
    // digest in the connection's settings document and closes.
    long DoCommand(long command) override;
    // Closing completes the field being edited; a name being typed is
    // looked up, and the user may keep the window open when it does not
    // resolve. Closing the account form hands a user ID or password the
    // connection lacks to it; the connecting form closes at once. While
    // transfers run the window only hides.
    int CanClose() override;
    // False while a name line is being edited with changes not yet looked up.
    bool AreNamesValidated() const;
    void FlushToServerEar(int reason) override;
    void ReleaseDirectedView() override;
    int GetStdRect(RECT* r) override;
    void DoSafeDelete() override {}

    CEnvelope* GetForm() const { return fForm; }
    int16_t GetFormID() const { return fFormID; }
    uint32_t GetFormKind() const { return fFormKind; }
    const tOpenRecord& GetOpenRecord() const { return fOpenRecord; }
    bool AllDataIn() const { return fAllDataIn != 0; }
    bool IsEditable() const { return (fObjFlags & kObjFlagEditable) != 0; }
    const std::string& GetInternetHeader() const { return fInternetHeader; }
    uint32_t GetOpenState() const { return fOpenState; }
    int32_t GetFillCounter() const { return fFillCounter; }
    int32_t GetFillTotal() const { return fFillTotal; }
    // The user changed the object here (open-state bit 1).
    void MarkChanged() { fOpenState |= kOpenChangedLocally; }
    void ClearChanged() { fOpenState &= ~kOpenChangedLocally; }
    bool IsChangedLocally() const { return (fOpenState & kOpenChangedLocally) != 0; }
    // The object opens without its pictures (open-state bit 2).
    void SetImagesOff() { fOpenState |= kOpenImagesOff; }

    static constexpr uint32_t kObjFlagEditable = 0x20;
    static constexpr uint32_t kObjFlagPlacement = 0x40;
    static constexpr uint32_t kOpenDataExpected = 0x1;
    static constexpr uint32_t kOpenChangedLocally = 0x2;
    // The message shows no pictures (they are neither fetched nor drawn).
    static constexpr uint32_t kOpenImagesOff = 0x4;
    // The state word: a voice pane was added.
    static constexpr uint16_t kStateVoicePane = 0x100;

protected:
    // Field 8008 of kind 118: the form is built again from the template the
    // server sent.
    void RebuildFormFromStream(const uint8_t* bytes, int32_t length);
    // Updates the progress indicator from the fill counter.
    void ShowFill();
    void AdjustFormBounds();
    // The subject record (object data 9).
    void TakeSubject(const uint8_t* bytes, int32_t length);
    void EndOfData();
    void DecrementCommon();
    // The account form's user ID and password, each at most what its field
    // holds; empty when the field is missing.
    void AccountFields(Str255 userID, unsigned char* password) const;
    // Object data 3: the status record; the form shows its date and options.
    void TakeStatus(tReplyData* reply);
    // While a template is fetched with the data stopped, every object data
    // record is kept for the real form; true when the record was kept.
    bool HoldWhileRetrieving(tReplyData* reply);

    CEnvelope* fForm = nullptr;
    CVoicePane* fVoicePane = nullptr;
    CSplitBar* fVoiceSplitBar = nullptr;
    int16_t fFormID = 0;
    uint32_t fFormKind = 0;
    tFormInfo fFormInfo{};
    int32_t fAllDataIn = 0;
    int32_t fLegacyForm = 0;
    int32_t fFillCounter = 0;
    int32_t fFillTotal = 0;
    uint32_t fOpenState = 0;
    tOpenRecord fOpenRecord;
    std::string fInternetHeader;
    std::vector<tMLItem> fAttachments;
    bool fSendAfterUploads = false;
    bool fCloseWhenTransfersEnd = false;
    int16_t fStyle = 0;
    // The style word the window was made with.
    int16_t fWindowStyle = 0;
    bool fHasDynamicButtons = false;
    bool fDeleting = false;
    uint8_t fStatusRecord[40] = {};
    CQVFormRetriever* fRetriever = nullptr;
    bool fRetrieving = false;
    bool fFillingStopped = false;
    std::vector<tReplyData> fHeld;
    // Lets a retriever that outlives the document know it is gone.
    std::shared_ptr<CFormDoc*> fSelf = std::make_shared<CFormDoc*>(this);
};
