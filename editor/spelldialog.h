// The spelling dialog: the unknown word, its replacement, up to ten
// suggestions, the counts and the options of a spelling session. Its buttons
// become the session's commands, handed to the editing pane it serves.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/formdialog.h"

class CSpellChecker;
class CSpellDialog;

inline constexpr int16_t kSpellFormID = 145;

// The dialog's form: Return, clicks and double-clicks in the suggestion list
// and the word fields become the session's commands.
class CSpellForm : public CForm {
public:
    CSpellForm(CSpellDialog* dialog, CSpellChecker* checker) : dialog(dialog), checker(checker) {}

    void DoKeyDown(char ch, char key) override;
    long DoCommand(long cmd) override;
    void Click(TQPoint where) override;
    int DblClick(TQPoint where, CBox* box) override;
    // The checker is going: nothing more reaches it.
    void ForgetChecker() { checker = nullptr; }

private:
    // Whether the box is a row (or inside a row) of the suggestion list.
    bool InSuggestionList(const CBox* box);
    // The focused suggestion or word becomes the replacement.
    void Promote();
    // Hands a session command to the pane the checker serves, after this event.
    void PostToChecker(long cmd);

    CSpellDialog* dialog;
    CSpellChecker* checker;
    bool doubleClickDone = false;
};

class CSpellDialog : public CFormDialog {
public:
    explicit CSpellDialog(CSpellChecker* checker);
    // Clears the checker's pointer; a dialog closed by the user suspends the
    // session.
    ~CSpellDialog() override;

    // Opens the dialog over its template; the error, or 0.
    int ISpellDialog(int16_t formId);
    // The checker closes the dialog: no suspension follows.
    void CloseFromChecker();

    // Reading completes a field being edited first. A negative index means 0.
    // *length is the room on entry and the length read on return.
    int GetFieldText(int16_t id, int index, char* buffer, int32_t* length);
    int GetFocusText(char* buffer, int32_t* length);
    void SetFieldText(int16_t id, int index, const char* text, int32_t length);
    long GetFieldLong(int16_t id, int index);
    void SetFieldLong(int16_t id, int index, long value);
    void GetFocusID(int16_t* id, int* index);
    void SetFocus(int16_t id, int index);
    // Fills the suggestion rows from a list of zero-terminated suggestions
    // ending with an empty one (at most ten); a last single row is kept
    // empty. The number of suggestions.
    int SetSuggestList(const char* list);
    // The number of rows of the suggestion list.
    int SuggestRows();
    void ShowSendButton();
    // Makes a button the default one (Return presses it).
    void SetDefaultButton(int16_t id);
    int16_t DefaultButton() const { return defaultButton; }

    long DoCommand(long cmd) override;

private:
    CSpellChecker* checker;
    CSpellForm* spellForm = nullptr;
    int16_t defaultButton = 0;
};
