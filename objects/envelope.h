// The envelope: the form at the top of a form document's window (the header
// of a message, the whole of a plain form document). It loads its template
// with fall-backs, prepares the header fields for a new or a received item,
// takes numbers from the server, and sends each completed field back: the
// subject as the object's subject attribute, fields from 1000 up as field
// data typed by the box's property.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/dragredirect.h"
#include "client/mlitem.h"
#include "framework/forms/form.h"

class CFormDoc;
class CQVObject;
class QVObjParcel;
class CFile;

// Field ids of the header.
enum : int16_t {
    kEnvStatusLine = 2,
    kEnvDate = 3,
    kEnvSender = 5,
    kEnvSubject = 7,
    kEnvToLabel = 8,
    kEnvTo = 9,
    kEnvCcLabel = 10,
    kEnvCc = 11,
    kEnvAttachLabel = 12,
    kEnvAttachments = 13,
    kEnvBccLabel = 29,
    kEnvBcc = 30,
    kEnvSecondSender = 32,
    kEnvIconBox = 8018,
};

// Form options: which of the user's actions go to the server.
inline constexpr uint32_t kOptionReportFocus = 0x1;
inline constexpr uint32_t kOptionReportClicks = 0x2;
inline constexpr uint32_t kOptionReportKeys = 0x4;
// The field under which actions on the form itself are reported.
inline constexpr int16_t kFormActionField = 8009;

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

// The name fields that take part in name validation, ended by 0.
inline constexpr int16_t NameValFldIds[] = {9, 11, 30, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 0};

class CEnvelope : public CForm, public CDragRedirector {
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
    // The named time zones of the program ('STR ' 131) join the choices the
    // template gives field 8030; both time-zone fields (8030, 8031) then
    // offer them all. Nothing changes without either.
    void PreFillTimeZones();
    virtual void AllFieldDataIn() {}
    void SetFormOptions(uint32_t options);
    uint32_t GetFormOptions() const { return fOptions; }
    void SetApproveButtons(bool flag);
    void SendBoxDataToServer(CBox* box, int16_t field, int16_t line);
    void SendPrefilledFieldsToServer() {}

    int Validate(CBox* box) override;

    // ---- Commands and menus (envelope_commands.cpp) ----
    // One table names the envelope's commands: the menus offer what it
    // offers and the dispatch runs what it runs.
    // On the right-click menu of a name line that holds text: Add to Address
    // Book and the person's user menu after a separator, which then is the
    // whole of the envelope's part of the menu.
    void UpdateMenus() override;
    // A double click on a name line shows the person's résumé, on an
    // attachment it views the file, and on any other box that opens on a
    // double click (0x1000) it opens the object the box's text names, unless
    // the form's options say no (0x100).
    int DblClick(TQPoint where, CBox* box) override;
    // With print types 6 and 7 the print layout (4508, 4528) decides whether
    // the envelope prints at all; a printed envelope is underlined by a line
    // across the page.
    int RenderPage(RECT* page, int draw, long* end) override;
    // Opens the form the name names for the line of this object (request 7,
    // answered by 7 or 62). Nothing without a login.
    void TryOpenIt(const std::string& name, int16_t line);
    // The focused name's place in the object's list of names (sender, To,
    // Cc, then the others) and its text (at most `max` bytes); -1 when no
    // validated name (or sender) has the focus.
    int16_t GetSelectedNameIndex(std::string* name, size_t max);
    // The résumé (or desktop, calendar, information form, preferences, call
    // or chat, by option) of the focused name; false when no name has the
    // focus.
    bool ShowResumeForForm(int16_t option);

    // Enter (13, or the key code 145) in the editor of a line of a list of
    // names completes the line first; when the line took the key (an
    // accepted name, with a new empty line opened after it) the key goes no
    // further, else it goes on to the form (default button, next field).
    void DoKeyDown(char ch, char key) override;
    // A picture or colour icon a box lacks is fetched from the server; the
    // box is drawn again when it came, if the form and box are still there.
    void BoxIsMissingResource(CBox* box, TQOSType type, int16_t id) override;
    // Reports the action to the server when the form's options ask for it.
    void FormActionHook(CBox* box, tFormActionInfo* info) override;

    // ---- Address fields: one name per line ----
    // Makes the name fields (To, Cc, Bcc, the further name fields and the
    // two sender fields) name lines that show the person's class; in a
    // message being written a list of names without a line gets one empty
    // line.
    void MakeNameFields(bool editable);
    // Deletes the blank first line a template gives a list field (names or
    // attachments); a line that holds something stays.
    void DropTemplateLine(int16_t field);
    // A field's boxes become boxes of the class (only name lines, 38): the
    // first line of a list, or the field's one box, is replaced in place,
    // and the lines a list gets later are of the class. 1 when it changed.
    int ChangeFieldClassID(int16_t field, int16_t classID);
    static bool IsNameField(int16_t field) { return field == kEnvTo || field == kEnvCc || field == kEnvBcc; }
    // The name kind of a name field, and the field of a name kind (-1 none).
    virtual int16_t FldIdToObjData(int16_t field) const;
    virtual int16_t ObjDataToFldId(int16_t kind) const;
    int16_t CountLines(int16_t field) const;
    // A line of an address field: a row of its list, or the field's one box.
    CBox* NameLine(int16_t field, int16_t line) const;
    std::string LineText(int16_t field, int16_t line);
    static bool IsValidated(const CBox* box);
    virtual void SetBoxValidated(CBox* box, int userClass, bool validated);
    // The line's position among the field's validated lines; -1 for an
    // unvalidated line unless `evenIfNotValidated`, which then gives the
    // position of the last validated line before it.
    int16_t SubFldToServerIndex(int16_t field, int16_t line, bool evenIfNotValidated) const;
    // The line of the validated name at that position; -1 when none.
    int16_t ServerIndexToSubFld(int16_t field, int16_t position) const;
    int16_t CountValidatedNames(int16_t field) const;
    // Validated names of To, Cc and Bcc, less the focused one while its
    // editor holds changes.
    int32_t CountAllFullyValidatedNames();
    // A line of a name field was completed: 0 when it is accepted.
    int NameListComplete(CBox* box, int16_t field, int16_t line);
    // A name from outside (a text, a mail address): inserted at the line
    // (negative: appended) and looked up without a list.
    void Validate1Name(int16_t field, int16_t line, const std::string& name);
    void ValidateNamesFromText(int16_t field, int16_t line, const char* text, int32_t length);
    // A name the server sent with the object.
    void AddToNameList(int16_t field, const std::string& name, int userClass, int16_t line);
    void Delete1Name(int16_t field, int16_t line);
    void DeleteNames(int16_t field, bool selectedOnly);
    // A name picked in the directory list for the name kind (-1: the field
    // with the focus): it joins the field validated and the server is told
    // where it goes (request 34).
    void ReceiveNameFromDirList(int kind, const tMLItem& item);
    // Completes the focused name line before a send; false when the send
    // must wait (the user declined, or the name is ambiguous).
    bool ValidateNamesForSending();
    // Completes the focused name line before the window closes, looking the
    // name up without a list; false when the window is to stay open.
    bool ValidateNamesForClosing();
    int32_t GetLastValidation() const { return fLastValidation; }

    // ---- Attachments ----
    // A line for attachment `index` of the document's list (not for
    // embedded ones); with `scroll` the form scrolls to show it.
    void NewAttach(int32_t index, bool scroll = false);
    // Scrolls the form so that the last attachment line shows.
    void ShiftAttachmentIntoView();
    // The document's indexes of the selected attachment lines (at most 99).
    std::vector<int32_t> SelectedAttachments();
    // Save Attachment (161) and View File (339): the selected files are
    // downloaded; with `view` the first that can be fetched is opened
    // instead. Line 0 is selected when none is.
    void SaveFormAttachment(bool view);
    // Offers View File for a selection, and Save Attachment when it holds a
    // file.
    void EnableSaveAttachemtInMenu();
    void RemoveAttach(int32_t index);
    // Delete (144, or Delete or Backspace on a line) in a new document: once
    // the user agrees, each selected line's attachment is deleted on the
    // server by the document (command 386) and its line goes. False when no
    // line is selected or the document is not new, so that the command goes
    // on to the document.
    bool DeleteSelectedAttachments();
    // The commands of the selected attachment lines, offered on the menus
    // and on a line's right-click menu: View File and Save Attachment, Delete
    // in a new document, Upload to go on with a partial attachment.
    void OfferAttachmentCommands();
    // Files dropped at `where` onto the line of a partial attachment of a new
    // document: the first of them goes on with that attachment's upload.
    // False when no such line is there (the files become new attachments).
    bool ResumeOntoAttachLine(TQPoint where, CParcel* parcel);
    // Uploads the file as a new attachment of the object; 0 or the error.
    int AttachByPath(const std::string& path);
    void DeleteFileAfterAttach(bool on) { fDeleteAfterAttach = on; }

    // ---- Drag and drop (envelopedrag.cpp) ----
    // Names dropped as text on an address field, pictures and blob data on
    // picture and blob fields, files as attachments; server objects go to
    // the drag redirector. A drop finishes with command 251 so that names
    // are validated after the drag.
    long DragAction(tDragDropActions action, long flags, TQPoint where, CParcel* parcel) override;
    long DragOver(int16_t target, int16_t subRow, long flags, int hasObjects) override;
    // Selected names, attachments or a picture leave as a drag.
    int DragBox(CBox* box) override;
    // A press on a name that moves beyond the drag threshold drags the name
    // (with the other selected names); a press that does not move is the
    // form's click, which edits the line.
    void Click(TQPoint where) override;
    // The selected attachments that are complete, as the parcel a drag out
    // of the envelope offers; null when there is none.
    QVObjParcel* MakeAttachmentParcel();
    // A file dropped on a picture field (a 'PICT' file, its picture after
    // the 512-byte file header) or a blob field (the file as blob data)
    // becomes the field's value: 1 when the field took it.
    int DropFileOnBox(CFile* file, CBox* box);
    long DoCommand(long cmd) override;
    // Shows or removes the drop target (field and line; -1 a whole field).
    void HiLiteDrop(int16_t field, int16_t line, bool on);
    int16_t GetDropField() const { return fDropField; }
    int16_t GetDropLine() const { return fDropLine; }

    int16_t GetLoadedFormID() const { return fLoadedID; }
    uint32_t GetLoadedKind() const { return fLoadedKind; }
    int GetPrintType() const { return fPrintType; }

private:
    struct tEnvCommand;
    // The table of the envelope's commands.
    static const tEnvCommand* Commands(size_t* count);
    static const tEnvCommand* FindCommand(long cmd);
    // Runs the command when the table holds it and it may run now: true
    // when it was taken.
    bool RunEnvelopeCommand(long cmd);
    // What the commands of the table check and do.
    bool IsLoggedIn(long);
    bool MayAlwaysTry(long) { return true; }
    bool HasSelectedName(long);
    bool HasNameLineText(long);
    bool HasRemovableGroup(long);
    // A click in the editor of a confirmed name line soon after the click
    // that opened it: a double click on the name.
    bool IsSecondClickOnName(long);
    bool DoubleClickOnName(long);
    bool RemoveGroup(long);
    bool ShowResumeCommand(long cmd);
    bool TryOpenCommand(long cmd);
    bool ClaimOnly(long) { return true; }
    bool AddNameToAddressBook(long);
    bool CreateMailTo(long);
    bool FinishDrop(long);
    bool MoveDroppedItems(long);
    bool DirectoryCommand(long);
    // The focused line of a name field (5, 9, 11, 30) that holds text: its
    // field and line; false when the focus is elsewhere.
    bool FocusedNameLine(int16_t* field, int16_t* line);
    // The class the focused line's icon shows (icon - 9200).
    int FocusedUserClass();
    // Set while the right-click menu is being built.
    bool fBuildingPopup = false;

    // The directory list opened for the object that still waits for the
    // user to pick names; null when none is open.
    CQVObject* OpenChooser() const;
    // Sends the subject as the object's subject attribute.
    void SendSubject();
    // An emptied name line goes unless it is the field's last; the
    // document's changed mark goes when no name is left.
    void RemoveEmptiedLine(CBox* box, int16_t field, int16_t line);
    // After a name accepted by Enter: an empty line after it in its list
    // takes the focus, the key is forgotten, and command 250 opens the new
    // line's editor. Nothing in a field of one line.
    void OpenLineAfterName(CBox* box, int16_t field, int16_t line);
    // Opens the editor on the focused box; false when none opens.
    bool OpenEditorOnFocus();
    // An empty line after the line of the address list takes the focus and
    // its editor opens; false for a field of one line.
    bool EditLineAfter(int16_t field, int16_t line);
    // Directory... from the envelope: the directory list for the address
    // line in use (the last line of To when no address field has the focus).
    // False when the command is not the envelope's (the plain directory
    // search then runs).
    bool DirectoryForAddressField();
    // Completes the focused name line in the validation mode (0 sending, 1
    // closing); the line, or null when no name line has the focus. `gone`
    // tells that the line was emptied and went (its box is no more).
    CBox* CompleteFocusedName(int32_t mode, bool* gone);
    // Whether the options let the action on the box (of the field) go to the
    // server.
    bool ReportsAction(CBox* box, int16_t action, int16_t field);
    // The name and index of the attachment on the line when its upload broke
    // off; false for a complete one.
    bool IncompleteAttachment(CBox* line, std::string* name, int16_t* index);

    CQVObject* fObject = nullptr;
    CFormDoc* fDoc = nullptr;
    // 0 sending, 1 closing, 2 editing, kValidationSuppressed not looked up.
    static constexpr int32_t kValidationSuppressed = 3;
    int32_t fValidationMode = 2;
    int32_t fLastValidation = 0;
    bool fDeleteAfterAttach = false;
    // Set while Enter completes the focused line (DoKeyDown).
    bool fEnterEnding = false;
    uint32_t fOptions = 0;
    int fPrintType = 0;
    int16_t fLoadedID = 0;
    uint32_t fLoadedKind = 0;
    // Drag state: the drop target shown, the hover, and whether this
    // envelope took the names it dragged itself.
    int16_t fDropField = -1;
    int16_t fDropLine = -1;
    uint32_t fHoverTick = 0;
    TQPoint fHoverAt{};
    bool fDragHasName = false;
    bool fNamesMoved = false;
};

// The box's field id and line; both -1 for a null box or one outside a group.
void GetFldIdAndSubFld(CBox* box, int16_t* field, int16_t* line);
