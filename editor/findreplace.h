// Find and replace: the one find dialog of the program, shared by every editing
// pane. It always works on the pane that last had the focus; its histories and
// options are shared by all panes, while each pane keeps its own search run.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/formdialog.h"

class CDocEditPane;

// One entry of a find or replace history (most recent first).
struct tFindString {
    std::string text;
    tFindString* next = nullptr;
};

// The search options: direction (0 forward, 1 backward), whole words only,
// ignore case, ignore quoted text, ignore text in URLs.
struct tFindOptions {
    int32_t backward = 0;
    int32_t wholeWords = 0;
    int32_t ignoreCase = 0;
    int32_t ignoreQuoted = 1;
    int32_t ignoreURLs = 1;
};

// Templates of the dialog, its fields and the commands it routes to the pane.
enum : int16_t { kReplaceFormID = 312, kFindFormID = 313 };
enum : int16_t {
    kFindTextField = 1000,
    kReplaceTextField = 1001,
    kWholeWordsField = 1003,
    kMatchCaseField = 1005,
    kIgnoreQuotedField = 1006,
    kIgnoreURLsField = 1007,
    kFindStatusField = 1008,
    kFindReplaceButton = 1012,
};
enum : long {
    kCmdFind = 145,
    kCmdFindNext = 146,
    kCmdReplaceDialog = 522,
    kCmdReplaceOnce = 524,
    kCmdReplaceAll = 525,
    kCmdFindPrevious = 527,
};
// Preference ids of the options.
enum : int16_t { kPrefFindWholeWords = 2092, kPrefFindIgnoreCase = 2094, kPrefFindIgnoreQuoted = 2095,
                 kPrefFindIgnoreURLs = 2096 };
// Window attributes of the editor's dialogs.
inline constexpr int32_t kEditDialogAttrs = 360;
// The string list of the editor's status texts and its find entries.
inline constexpr int16_t kEditStatusList = 613;
enum : int16_t { kStatusReplacedItem = 3, kStatusNoneFoundItem = 4 };

class CFindForm : public CFormDialog {
public:
    CFindForm() = default;
    ~CFindForm() override;

    // Opens the dialog over the template, titled after the last editor; the
    // dialog's error.
    int InitFindForm(int formId);
    // Fills the choices of field 1000 or 1001 with a history and selects the
    // first.
    void SetList(int field, const tFindString* list);
    // The field's text: with length < 1 its length, else at most `length` bytes
    // copied and the count.
    long GetString(int field, char* buffer, long length);
    std::string GetText(int field);
    long SetString(int field, const char* text, long length);
    void GetOptions(tFindOptions* options);
    void SetOptions(const tFindOptions* options);
    // The status line (field 1008).
    void SetStatus(const std::string& text);

    long DoCommand(long cmd) override;
    void UpdateMenus() override;
};
