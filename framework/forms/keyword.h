// Keyword forms: a form dialog that edits a keyword file, INI-style text of
// sections and lines of a keyword, "=" and a value. Tables of keywords bind
// each keyword to a kind of value and to the form field that shows it. When
// the dialog opens the values are read from the text into the fields; on OK the
// fields are written back into the text (a keyword whose field is empty is
// removed; every other line stays as it was) and the text is saved to its file
// or handed to a subclass.
//
// A keyword file is read whole: one larger than the editor takes is refused
// with an error rather than cut. Saving writes a new file and renames it over
// the old one, so the old file stays whole until the new one is complete.
#pragma once

#include <cstdint>

#include "foundation/keywords.h"
#include "foundation/tqtypes.h"
#include "framework/forms/formdialog.h"

class CFile;
class CIniFile;

// Keyword tables (tKeyWordList, kinds kKWShort, kKWLong, kKWString) are the
// foundation's; a table entry's id is the field that shows its value (0 or
// less: none).

// The largest keyword text the editor takes, in bytes.
inline constexpr long kMaxKeywordFileSize = 99999;
// The status bar of keyword dialogs.
inline constexpr long kKeywordStatusBar = 758;
// The choice that stands for "no value" in lists built from folders.
inline constexpr char kNoChoiceEntry[] = " - =-1";

class CKWForm : public CFormDialog {
public:
    CKWForm() = default;
    // Closes the keyword text without writing and frees the file and text.
    ~CKWForm() override;

    // Edits a file (owned from now on, also on failure), or an empty text
    // without one. A file larger than kMaxKeywordFileSize bytes is refused
    // with kFileLimit, and left untouched.
    int IKWForm(CFile* file, int16_t formId, tKeyWordList** tables, ConstStringPtr section);
    // Edits text held in a handle; on success the form owns it and *text is
    // set to 0, on failure the caller keeps it.
    int IKWFormByHandle(TQHandle* text, int16_t formId, tKeyWordList** tables, ConstStringPtr section);

    TQHandle GetConfigHandleRef() const { return mText; }
    CFile* GetFile() const { return mFile; }

    // Gives the field the list of choices in the handle (which stays the caller's).
    void BuildPopupFromHandle(int16_t fieldId, TQHandle list);
    // A pop-up list of the names of a folder's files with one suffix (".MDM"),
    // sorted, with the " - " choice after them when addNone is set.
    int BuildPopupFromDir(int16_t fieldId, ConstStringPtr folder, ConstStringPtr suffix, int addNone);
    int BuildPopupFromFileDir(CFile* folder, int16_t fieldId, ConstStringPtr suffix, int addNone);

    int GetSetItems(int intoForm) override;
    // Stores the text: into the file when one is edited (0 without one).
    virtual int SaveHandle(TQHandle text);
    // Reads the field into *value by kind: 1 when the keyword is to be
    // removed, -1 when it is to stay as the text has it.
    virtual int GetFld(int fieldId, int16_t kind, void* value);
    // Puts the value into the field: 0 when the field took it, else 1.
    virtual int SetFld(int fieldId, int16_t kind, void* value);

    void UpdateMenus() override;
    long DoCommand(long cmd) override;

protected:
    // Whether the text already holds this value for the keyword (in the
    // form's section), so that writing it would change nothing but its spelling.
    bool SameAsText(const char* keyword, int16_t kind, const void* value, bool unsignedShort = false);
    // Whether the short keyword this field shows holds a number from 0 to
    // 65535 (a port) rather than one from -32768 to 32767: it is shown and
    // written unsigned, and GetFld leaves the keyword as written (-1) when
    // the field holds a number outside that range.
    virtual bool UnsignedShort(int) const { return false; }

    CFile* mFile = nullptr;
    TQHandle mText = 0;
    tKeyWordList** mTables = nullptr;
    char mSection[65] = {0};
    CIniFile* mIniFile = nullptr;
};
