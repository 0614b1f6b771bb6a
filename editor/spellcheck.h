// The spelling session of an editing pane: it opens the kit's session with its
// lexicons, walks the words the pane hands out, checks each and shows unknown
// words in the spelling dialog, where the user skips, replaces, adds or stops.
// The pane supplies the text side (the range, the word walk, replacing).
#pragma once

#include <cstdint>
#include <string>

class CSpellDialog;
class CView;

// The word and its replacement of the unknown word shown.
struct tSpellErrorData {
    const char* word = nullptr;
    int32_t wordLength = 0;
    const char* replacement = nullptr;
    int32_t replacementLength = 0;
};

// The options, each a 16-bit flag.
struct tSpellOptions {
    int16_t checkOnSend = 0;
    int16_t suggestions = 1;
    int16_t ignoreNumbers = 1;
    int16_t ignoreUpperCase = 1;
    int16_t ignoreQuoted = 1;
    int16_t ignoreURLs = 1;
    int16_t splitContracted = 0;
    int16_t splitCompound = 0;
};

// Commands of the session.
enum : long {
    kCmdSpellCheck = 515,
    kCmdSpellSkip = 516,
    kCmdSpellSkipAll = 517,
    kCmdSpellReplace = 518,
    kCmdSpellReplaceAll = 519,
    kCmdSpellAddWord = 520,
    kCmdSpellSendNow = 526,
    kCmdSpellSave = 528,
    kCmdSpellPromote = 257,
    kCmdSpellClose = 4,
};
// Fields of the dialog.
enum : int16_t {
    kSpellWordField = 1003,
    kSpellReplacementField = 1004,
    kSpellCheckedField = 1005,
    kSpellReplaceButton = 1006,
    kSpellSkipButton = 1008,
    kSpellSendButton = 1010,
    kSpellUnknownField = 1011,
    kSpellQuotedField = 1012,
    kSpellSuggestField = 1013,
    kSpellCompoundField = 1018,
    kSpellContractedField = 1019,
    kSpellListField = 1021,
    kSpellNumbersField = 1026,
    kSpellUpperField = 1027,
    kSpellURLsField = 1028,
};
// Error codes shown.
enum : int {
    kSpellFileSystemErr = 6101,
    kSpellDamagedErr = 6102,
    kSpellOpenLexErr = 6103,
    kSpellTooManyErr = 6104,
    kSpellNoToolsErr = 6105,
    kSpellNoLexiconsErr = 6106,
    kSpellMemoryErr = 6107,
};
inline constexpr int kSpellWordMax = 64;
inline constexpr int kSpellSuggestSize = 640;
inline constexpr int kSpellSuggestCount = 10;
inline constexpr const char* kUserDictionary = "user.qvt";

class CSpellChecker {
public:
    // Whether a tools folder exists (tested once, by the first checker).
    static int LexiconsAvailable;
    static int LexInitDone;

    CSpellChecker();
    virtual ~CSpellChecker();
    CSpellChecker(const CSpellChecker&) = delete;
    CSpellChecker& operator=(const CSpellChecker&) = delete;

    void DoSpellCheck();
    int HandleSpellCommand(long command);
    // 0 no session, 1 active, 2 suspended.
    int GetSpellSessionState() const;
    int SuspendSpellSession();
    void CloseSpellSession(int keepDialog);
    virtual void FinishSpellSession();
    void UpdateOptionsMask();
    virtual void UpdateSpellSettings();
    virtual void RestartSession();

    int OpenSpellSession();
    int OpenSpellForm();
    void PostSpellingError();
    void PostSettings();
    void PostSuggestions();
    int SpellCheckWord(const char* word, int32_t length);
    void SpellErrorDialog(int result, const char* name);
    void PromoteSelectedWord();
    void DisposeSpellForms();

    // What the pane supplies.
    virtual CView* GetView() = 0;
    virtual int MyInitSpellSession() { return 1; }
    virtual void MyCleanupSpellSession(int restarting) {}
    virtual int FindNextWord(char** word, int32_t* length) = 0;
    virtual int ValidateError(const char* word, int32_t length) = 0;
    virtual void DoErrorFound(tSpellErrorData* error) {}
    virtual void DisplayErrContext(tSpellErrorData* error, int select) {}
    virtual void SaveSpellSettings() = 0;
    virtual void PostStatistics(int final) = 0;
    // Whether the user asked to stop (the cancel key).
    virtual int SpellCancelled() { return 0; }

    // The dialog tells the checker it is gone.
    void DialogGone() { dialog = nullptr; }
    CSpellDialog* GetSpellDialog() const { return dialog; }
    const tSpellOptions& SpellOptions() const { return options; }
    void SetSpellOptions(const tSpellOptions& o) { options = o; UpdateOptionsMask(); }
    uint32_t OptionMask() const { return optionMask; }
    int32_t WordsChecked() const { return wordsChecked; }
    int32_t UnknownWords() const { return unknownWords; }
    int SpellDone() const { return done; }
    int16_t SpellSession() const { return sessionId; }
    int16_t UserDictionaryIndex() const { return userDictIndex; }
    int16_t LexiconCount() const { return lexCount; }
    // The suggestions last asked for, zero-terminated, ending with an empty one.
    const char* Suggestions() const { return suggestBuffer; }
    const tSpellErrorData& ErrorData() const { return errorData; }

protected:
    int16_t sessionId = -1;
    int suspended = 0;
    tSpellErrorData errorData;
    int16_t userDictIndex = -1;
    int16_t lexIds[16];
    int16_t lexCount = 0;
    char suggestBuffer[kSpellSuggestSize] = {};
    char replaceBuffer[kSpellWordMax] = {};
    char wordBuffer[kSpellWordMax + 1] = {};
    uint32_t optionMask = 0;
    int done = 0;
    int32_t wordsChecked = 0;
    int32_t unknownWords = 0;
    CSpellDialog* dialog = nullptr;
    tSpellOptions options;
    int suggestionShown = 0;
    int changed = 0;

private:
    // Continues the walk from the current word; stops at the next unknown word.
    void ContinueCheck();
    // Takes the replacement field (at most 64 characters) and replaces the word.
    void ReplaceFromField(int all);
};
