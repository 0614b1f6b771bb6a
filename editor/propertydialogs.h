// The property dialogs of the editing pane: modeless form dialogs whose form
// applies each edited field to the document at once, through the dialog's own
// editor transaction, so that the user sees the change live; OK keeps it as one
// undoable step and Cancel puts everything back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "document/doctypes.h"
#include "editor/docupdatecontrol.h"
#include "framework/forms/formdialog.h"

class CDocEditPane;
class CStyle;

// Templates of the dialogs.
enum : int16_t {
    kTextPropFormID = 300,
    kParaPropFormID = 301,
    kLinkPropFormID = 302,
    kMarkerPropFormID = 303,
    kMarkerListFormID = 306,
    kRulePropFormID = 307,
    kImagePropFormID = 308,
    kMarginsFormID = 309,
    kPasteSpecialFormID = 314,
    kLinkListFormID = 315,
    kBackgroundFormID = 320,
};
// Commands of the dialogs.
enum : long {
    kCmdPropOK = 100,
    kCmdPropClose = 4,
    kCmdPropCancel = 101,
    kCmdPropUseDefault = 105,
    kCmdPropSaveDefault = 5,
    kCmdTestLink = 600,
    kCmdSaveImage = 161,
    kCmdOpenImage = 504,
    kCmdChooseImage = 540,
};
// How SetPropertiesToEditor treats the transaction: put back, keep, defaults.
enum tSetModes : int { kSetReset = 0, kSetKeep = 1, kSetDefaults = 2 };

class CDocEditHost;
class CDocImage;

class CEditFormDlg : public CFormDialog {
public:
    // The transaction covers the selection, or the range given.
    explicit CEditFormDlg(CDocEditPane* pane);
    CEditFormDlg(CDocEditPane* pane, long from, long to);
    // Tells the pane the dialog is gone; the transaction puts back what was
    // not committed.
    ~CEditFormDlg() override;

    // Opens the dialog over its template; 0 or the error.
    int OpenDialog(int16_t formId);
    int GetSetItems(int load) override;
    virtual void SetToDefaults() {}
    virtual int SetPropertiesToForm() { return 1; }

    // Hands a style to the transaction, with redisplay, and refreshes the form.
    void UpdateStyle(CStyle* style, const tStyleModeSet* modes);
    // The field's text as a new string (empty when it cannot be read).
    std::string CopyText(int field);
    // Whether the pane is still alive.
    int PaneAlive() const;
    CDocEditPane* GetPane() const { return pane; }
    CDocUpdateControl* GetTransaction() const { return transaction.get(); }
    const std::vector<int32_t>& GetSelections() const { return selections; }
    void SetSelections(std::vector<int32_t> rows) { selections = std::move(rows); }

protected:
    CDocEditPane* pane;
    std::unique_ptr<CDocUpdateControl> transaction;
    std::vector<int32_t> selections;
};

// The text dialog (template 300), the model of the family.
class CTextPropFormDlg : public CEditFormDlg {
public:
    using CEditFormDlg::CEditFormDlg;

    long DoCommand(long cmd) override;
    void SetToDefaults() override;
    int SetPropertiesToForm() override;
    // Applies (or puts back, or resets to the defaults) and commits when asked;
    // -1 without a live pane.
    virtual int SetPropertiesToEditor(tSetModes mode, int commit, int keepForm);
    // A field the user changed: its attribute goes to the document.
    virtual void FieldChanged(int16_t field);
    // Copies the working style's font, size, colour and faces into the pane's
    // default text style.
    virtual void SaveAsDefault();

protected:
    // The working style as a text style (a default text style when it is none).
    void WorkingTextStyle(CTextStyle* out) const;
    int filling = 0;
};

// The paragraph dialog (301) over the paragraphs of the selection: alignment,
// spacing, indents and tabs, each applied as a change of the working style.
class CParaPropFormDlg : public CTextPropFormDlg {
public:
    CParaPropFormDlg(CDocEditPane* pane, long from, long to) : CTextPropFormDlg(pane, from, to) {}
    long DoCommand(long cmd) override;
    int SetPropertiesToForm() override;
    void FieldChanged(int16_t field) override;
    void SetToDefaults() override;
    // Merges the paragraph attributes of the working style into the pane's
    // default text style and saves them as the default.
    void SaveAsDefault() override;

private:
    // The working style's paragraph attributes, and their edits.
    const CStyle* Working() const;
    void Apply(CStyle* change, uint32_t textModes, uint32_t paraModes);
    // The buttons that move the left side, the right side or the first line
    // to the tab stop before or after.
    void MoveToTabStop(long cmd);
    void AddTab();
    void ClearSelectedTabs();
};

// The link (302) and marker (303) dialogs. A dialog opened for an object
// just inserted joins the insertion's undo step, and its Cancel removes the
// object again.
class CObjectPropFormDlg : public CTextPropFormDlg {
public:
    CObjectPropFormDlg(CDocEditPane* pane, int createdByInsertion);
    long DoCommand(long cmd) override;
    int SetPropertiesToEditor(tSetModes mode, int commit, int keepForm) override;
    void FieldChanged(int16_t field) override {}

protected:
    // The object the dialog edits, or null.
    CBodyObject* Object() const;
    // The object's properties as the form holds them.
    virtual std::unique_ptr<tBodyObjectPropsUndo> FormRecord() = 0;
    // After the record went in: the object's shown text, when it changes.
    virtual void AfterUpdate() {}
    int createdByInsertion;
};

class CLinkPropFormDlg : public CObjectPropFormDlg {
public:
    using CObjectPropFormDlg::CObjectPropFormDlg;
    // "Test" opens the link as the form describes it.
    long DoCommand(long cmd) override;
    int SetPropertiesToForm() override;
    void FieldChanged(int16_t field) override;

protected:
    std::unique_ptr<tBodyObjectPropsUndo> FormRecord() override;
    void AfterUpdate() override;
    // Enables the window name only for a named window and the close box only
    // for a new or named one.
    void UpdateWindowFields();
};

class CMarkerPropFormDlg : public CObjectPropFormDlg {
public:
    using CObjectPropFormDlg::CObjectPropFormDlg;
    int SetPropertiesToForm() override;

protected:
    std::unique_ptr<tBodyObjectPropsUndo> FormRecord() override;
};

// The picture's properties as the image dialog edits them.
struct tImageFormProperties {
    std::string fileName;
    std::string typeDescription;
    int32_t dataLength = 0;
    int32_t alignment = 4;
    int16_t spacing = 48;
    int32_t height = 250;
    int32_t width = 48;
    int32_t naturalHeight = 250;
    int32_t naturalWidth = 100;
    int32_t zoom = 100;
    int32_t keepAspect = 1;

    // The view size that gives the current size from the natural one: 100,
    // the first of 25, 50, 75, 150, 200, 400 that gives both sides exactly,
    // else 1000 (another size).
    int32_t ViewSize() const;
    // Whether the two sides keep the natural proportion (within 0.01).
    bool SameAspect() const;
    // The edits: each keeps the proportion when asked.
    void EditHeight(int32_t value);
    void EditWidth(int32_t value);
    void EditViewSize(int32_t percent);
    void EditKeepAspect(int32_t on);
    void Defaults();
};

// The image dialog (308): the picture's alignment, spacing and size.
class CImagePropFormDlg : public CTextPropFormDlg {
public:
    using CTextPropFormDlg::CTextPropFormDlg;
    int SetPropertiesToForm() override;
    void FieldChanged(int16_t field) override;
    void SetToDefaults() override;
    int SetPropertiesToEditor(tSetModes mode, int commit, int keepForm) override;
    // "Save..." (161) and "Open..." (504) save or open the picture's image;
    // "Replace..." (540) puts a picture the user picks in its place.
    long DoCommand(long cmd) override;
    const tImageFormProperties& Properties() const { return edited; }
    int Replacements() const { return replacements; }

private:
    // Reads the picture once; later fills show the edited properties.
    void ReadPicture();
    void Apply();
    // The picked picture replaces the selected one and takes the form's
    // alignment and spacing; all of the dialog's replacements stay one step.
    void ReplacePicture();
    tImageFormProperties opened, edited;
    int read = 0;
    int replacements = 0;
};

// The horizontal rule dialog (307): thickness, space above, width, colour and
// visibility, each applied as a change of the working rule style.
class CRulePropFormDlg : public CTextPropFormDlg {
public:
    using CTextPropFormDlg::CTextPropFormDlg;
    int SetPropertiesToForm() override;
    void FieldChanged(int16_t field) override;
    void SetToDefaults() override;
};

// The margins (309) and background (320) dialogs over the whole text.
class CDocPropFormDlg : public CTextPropFormDlg {
public:
    CDocPropFormDlg(CDocEditPane* pane, int32_t textLength) : CTextPropFormDlg(pane, 0, textLength) {}
    int SetPropertiesToForm() override;
    void FieldChanged(int16_t field) override;
    void SetToDefaults() override;
    // "Choose..." (540) reads a picture file as the background image; "Save..."
    // (161) and "Open..." (504) save or open the background image.
    long DoCommand(long cmd) override;

private:
    void ChooseBackgroundImage();
};

// Saves (`save`) or opens a picture's image: one ready to view, or one that
// cannot be shown, acts at once (a picture that cannot be shown is only ever
// saved, never opened); any other is asked of the host, to be saved or viewed
// when it arrives.
void SaveOrOpenDocImage(CDocImage* image, int save, CDocEditHost* host);

// The marker list (306) and the link list (315): every marker or link of the
// document in document order; the buttons act on the one selected row.
class CMarkerListFormDlg : public CEditFormDlg {
public:
    struct tItem {
        CBodyObject* object;
        int32_t start;
        int32_t end;
    };
    CMarkerListFormDlg(CDocEditPane* pane, int links);

    int SetPropertiesToForm() override;
    long DoCommand(long cmd) override;
    // Enables the buttons (and their commands) only for exactly one selected row.
    virtual void UpdateButtons();
    // Collects the objects and shows one row each; the number of rows.
    virtual int SetItemList();
    // The one selected row, or -1.
    int SelectedRow();
    const std::vector<tItem>& Items() const { return items; }
    // The text of a row: the marker's name, or the link's title, else its
    // address, else "untitled".
    static std::string RowText(const CBodyObject* object);

private:
    int links;
    std::vector<tItem> items;
};

class CLinkListFormDlg : public CMarkerListFormDlg {
public:
    explicit CLinkListFormDlg(CDocEditPane* pane) : CMarkerListFormDlg(pane, 1) {}
};

// The lists' form: a click updates the buttons.
class CMarkerListForm : public CForm {
public:
    explicit CMarkerListForm(CMarkerListFormDlg* dialog) : dialog(dialog) {}
    void Click(TQPoint where) override;

private:
    CMarkerListFormDlg* dialog;
};

// The form of the text family: every validated field is reported to the dialog.
class CTextPropForm : public CForm {
public:
    explicit CTextPropForm(CTextPropFormDlg* dialog) : dialog(dialog) {}
    int Validate(CBox* box) override;

private:
    CTextPropFormDlg* dialog;
};
