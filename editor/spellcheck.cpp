// The spelling session: opening it with its lexicons, the word walk, the
// dialog's commands, suspending and closing.
#include "editor/spellcheck.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "editor/lexiconport.h"
#include "editor/spelldialog.h"
#include "editor/spellkit.h"
#include "foundation/dialogs.h"

// Both values are shared by every checker in the process, so a tools folder that appears after the
// first construction leaves LexiconsAvailable at 0.
int CSpellChecker::LexiconsAvailable = 0;
int CSpellChecker::LexInitDone = 0;

namespace {

// A lexicon file of the tools folders: not the user dictionary, and the three
// characters after its first dot are "QVT" or "QVC".
bool IsLexiconName(const std::string& name) {
    // The user dictionary has a lexicon's extension too; OpenSpellSession opens it separately, and
    // listing it here would open it twice.
    if (strcasecmp(name.c_str(), kUserDictionary) == 0) return false;
    size_t dot = name.find('.');
    // Three characters must follow the first dot: "med.qvt" has its dot at 3 and needs a size of
    // at least 7. A name such as "my.words.qvt" is refused, because "wor" follows its first dot.
    if (dot == std::string::npos || name.size() < dot + 4) return false;
    std::string ext = name.substr(dot + 1, 3);
    return strcasecmp(ext.c_str(), "QVT") == 0 || strcasecmp(ext.c_str(), "QVC") == 0;
}

// The regular files of the tools folders, the user's first, each name once;
// `any` tells whether the folders hold any file at all.
std::vector<std::string> LexiconFiles(bool* any) {
    std::vector<std::string> names;
    *any = false;
    for (const std::string& folder : LexiconFolders()) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) continue;
        std::vector<std::string> here;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == ".." || LexiconFindFile(name.c_str()).empty()) continue;
            *any = true;
            if (!IsLexiconName(name)) continue;
            // The comparison ignores case and looks at the folders already finished, so "Med.qvt"
            // in the user's folder hides "MED.QVT" in a later one.
            bool seen = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
            if (!seen) here.push_back(name);
        }
        closedir(dir);
        // A folder's own order is not stable: its lexicons are taken by name.
        std::sort(here.begin(), here.end());
        names.insert(names.end(), here.begin(), here.end());
    }
    return names;
}

// Builds a length-prefixed string for ErrorDialog: "med.qvt" becomes the byte 7 and its seven
// characters, with no closing zero. Names are cut at 255 bytes, the most the length byte can hold,
// and a null name gives length 0.
void ShowError(int code, const char* name) {
    unsigned char text[256];
    size_t n = name ? std::min<size_t>(strlen(name), 255) : 0;
    text[0] = static_cast<unsigned char>(n);
    if (n) memcpy(text + 1, name, n);
    ErrorDialog(code, text);
}

}  // namespace

CSpellChecker::CSpellChecker() {
    // The array has no initializer of its own, and -1 marks a free place; the tests for id >= 0
    // depend on it.
    std::fill(std::begin(lexIds), std::end(lexIds), int16_t(-1));
    if (!LexInitDone) {
        LexInitDone = 1;
        LexiconsAvailable = !LexiconFolders().empty() ? 1 : 0;
    }
    UpdateOptionsMask();
}

CSpellChecker::~CSpellChecker() {
    DisposeSpellForms();
    // The session is closed directly rather than through CloseSpellSession, whose cleanup hook is
    // virtual and could no longer reach the derived class from here.
    if (sessionId >= 0) SSCE_CloseSession(sessionId);
}

int CSpellChecker::GetSpellSessionState() const {
    // The session id is tested first, because SuspendSpellSession sets the suspended flag even
    // when no session is open.
    if (sessionId < 0) return 0;
    return suspended ? 2 : 1;
}

// Must run after each change of the options, since SpellCheckWord passes the stored mask to the
// kit. The flags for quoted text, URLs and suggestions have no bit in it.
void CSpellChecker::UpdateOptionsMask() {
    optionMask = SSCE_FIXED_OPTIONS;
    if (options.ignoreNumbers) optionMask |= SSCE_IGNORE_MIXED_DIGITS_OPT;
    if (options.ignoreUpperCase) optionMask |= SSCE_IGNORE_ALL_CAPS_WORD_OPT;
    if (options.splitContracted) optionMask |= SSCE_SPLIT_CONTRACTED_WORDS_OPT;
    if (options.splitCompound) optionMask |= SSCE_SPLIT_HYPHENATED_WORDS_OPT;
}

void CSpellChecker::SpellErrorDialog(int result, const char* name) {
    int code = 0;
    switch (result) {
        case SSCE_FILE_OPEN_ERR: code = kSpellOpenLexErr; break;
        case SSCE_FILE_READ_ERR:
        case SSCE_UNKNOWN_ACTION_ERR:
        case SSCE_BUFFER_TOO_SMALL_ERR:
        case SSCE_BAD_LEXICON_ID_ERR:
        case SSCE_BAD_SESSION_ID_ERR: code = kSpellDamagedErr; break;
        case SSCE_OUT_OF_MEMORY_ERR: code = kSpellMemoryErr; break;
        case SSCE_TOO_MANY_LEXICONS_ERR: code = kSpellTooManyErr; break;
        case SSCE_FILE_NOT_FOUND_ERR: code = kSpellNoToolsErr; break;
        // Other results, 0 included, show nothing; DoSpellCheck relies on this when
        // OpenSpellSession has already reported its failure.
        default: return;
    }
    ShowError(code, name);
}

// Only a failure to open the kit's session returns its negative code. Later failures show their
// own message, close everything and return 0, the same value as success, so the caller must test
// sessionId.
int CSpellChecker::OpenSpellSession() {
    wordsChecked = unknownWords = 0;
    suspended = changed = 0;
    userDictIndex = -1;
    std::fill(std::begin(lexIds), std::end(lexIds), int16_t(-1));
    lexCount = 0;
    sessionId = SSCE_OpenSession();
    if (sessionId < 0) {
        int result = sessionId;
        sessionId = -1;
        return result;
    }
    auto fail = [&](int result, const char* name) {
        SpellErrorDialog(result, name);
        CloseSpellSession(0);
        return 0;
    };
    // The order fixes the places: lexIds[0] is the change list and lexIds[1] the ignore list.
    // Replace all, skip all and SuspendSpellSession address them by these indexes, so nothing may
    // be opened ahead of them.
    for (int16_t type : {SSCE_CHANGE_LEX_TYPE, SSCE_IGNORE_LEX_TYPE}) {
        int16_t id = SSCE_CreateLex(sessionId, nullptr, type, SSCE_AMER_ENGLISH_LANG);
        if (id < 0) return fail(id, "");
        lexIds[lexCount++] = id;
    }
    // A missing user dictionary is created on first use; another error ends the opening. With the
    // two lists before it, its index is 2.
    int16_t user = SSCE_OpenLex(sessionId, kUserDictionary, 0);
    if (user == SSCE_FILE_NOT_FOUND_ERR)
        user = SSCE_CreateLex(sessionId, kUserDictionary, SSCE_IGNORE_LEX_TYPE, SSCE_AMER_ENGLISH_LANG);
    if (user < 0) return fail(user, kUserDictionary);
    userDictIndex = lexCount;
    lexIds[lexCount++] = user;

    if (LexiconFolders().empty()) {
        ShowError(kSpellNoToolsErr, nullptr);
        CloseSpellSession(0);
        return 0;
    }
    bool any = false;
    std::vector<std::string> names = LexiconFiles(&any);
    if (!any) {
        ShowError(kSpellNoLexiconsErr, nullptr);
        CloseSpellSession(0);
        return 0;
    }
    for (const std::string& name : names) {
        int16_t id = SSCE_OpenLex(sessionId, name.c_str(), 0xFFFF);
        if (id < 0) return fail(id, name.c_str());
        lexIds[lexCount++] = id;
        if (lexCount == kSessionLexicons) {
            ShowError(kSpellTooManyErr, nullptr);
            break;
        }
    }
    if (!OpenSpellForm()) {
        CloseSpellSession(0);
        return 0;
    }
    return 0;
}

// Returns 1 when a dialog is there, including one kept open by RestartSession, and 0 when it could
// not be set up.
int CSpellChecker::OpenSpellForm() {
    if (dialog) return 1;
    auto* d = new CSpellDialog(this);
    dialog = d;
    if (d->ISpellDialog(kSpellFormID) != 0) {
        // The pointer is cleared before the dialog closes, so that nothing called during the
        // closing finds a half-closed dialog through this checker.
        dialog = nullptr;
        d->CloseFromChecker();
        return 0;
    }
    PostSettings();
    return 1;
}

void CSpellChecker::DisposeSpellForms() {
    if (!dialog) return;
    CSpellDialog* d = dialog;
    dialog = nullptr;
    d->CloseFromChecker();
}

// Serves both the first start and each continuation. Without a session it opens one, a suspended
// session gets a new dialog and fresh counts, and an active one simply walks on to the next word.
void CSpellChecker::DoSpellCheck() {
    if (sessionId < 0) {
        int result = OpenSpellSession();
        if (sessionId < 0) {
            SpellErrorDialog(result, "");
            return;
        }
        if (!MyInitSpellSession()) return;
    } else if (suspended) {
        suspended = 0;
        wordsChecked = unknownWords = 0;
        if (!OpenSpellForm() || !MyInitSpellSession()) {
            CloseSpellSession(0);
            return;
        }
    }
    ContinueCheck();
}

// Returns to the caller once an unknown word is shown. The user's answer arrives later through
// HandleSpellCommand, which calls DoSpellCheck and so enters this loop again.
void CSpellChecker::ContinueCheck() {
    while (!SpellCancelled()) {
        char* word = nullptr;
        int32_t length = 0;
        if (!FindNextWord(&word, &length) || !word || length <= 0) break;
        length = std::min<int32_t>(length, kSpellWordMax);
        // ValidateError is asked only about words the kit reports, and its zero lets the walk pass
        // over the word.
        if (SpellCheckWord(word, length) && ValidateError(word, length)) {
            ++unknownWords;
            PostSpellingError();
            return;
        }
    }
    done = 1;
    FinishSpellSession();
}

// Returns 1 only for a word the user must be asked about. The word is copied because errorData and
// the later list commands need it after this call; wordBuffer has 65 bytes, room for 64 characters
// and the zero.
int CSpellChecker::SpellCheckWord(const char* word, int32_t length) {
    length = std::clamp<int32_t>(length, 0, kSpellWordMax);
    memcpy(wordBuffer, word, size_t(length));
    wordBuffer[length] = 0;
    errorData.word = wordBuffer;
    errorData.wordLength = length;
    replaceBuffer[0] = 0;
    int16_t result = SSCE_CheckWord(sessionId, optionMask, wordBuffer, replaceBuffer, kSpellWordMax);
    ++wordsChecked;
    int report = 0;
    if (result > 0 && (result & SSCE_AUTO_CHANGE_WORD_RSLT)) {
        // The change list knows this word: it is replaced without asking.
        errorData.replacement = replaceBuffer;
        errorData.replacementLength = int32_t(strnlen(replaceBuffer, kSpellWordMax - 1));
        DisplayErrContext(&errorData, 0);
        DoErrorFound(&errorData);
    } else if (result > 0 && (result & SSCE_MISSPELLED_WORD_RSLT)) {
        report = 1;
    }
    PostStatistics(0);
    return report;
}

void CSpellChecker::PostSpellingError() {
    if (!dialog && !OpenSpellForm()) {
        CloseSpellSession(0);
        return;
    }
    DisplayErrContext(&errorData, 1);
    PostSuggestions();
    // The dialog is tested again because the calls above run code of the derived class and may
    // have led to its closing.
    if (!dialog) return;
    dialog->SetFieldText(kSpellWordField, 0, errorData.word, errorData.wordLength);
    // Without a suggestion the user starts from the unknown word itself; otherwise PostSuggestions
    // has already filled this field.
    if (!suggestionShown) dialog->SetFieldText(kSpellReplacementField, 0, errorData.word, errorData.wordLength);
    PostStatistics(0);
    PostSettings();
    dialog->Select();
    dialog->SetFocus(kSpellReplacementField, 0);
}

void CSpellChecker::PostSuggestions() {
    // Two zeros make an empty list, as each suggestion ends with a zero and an empty one ends the
    // list.
    suggestBuffer[0] = suggestBuffer[1] = 0;
    suggestionShown = 0;
    // One-letter words get no suggestions.
    if (options.suggestions && errorData.word && errorData.wordLength > 1) {
        int16_t scores[kSpellSuggestCount];
        if (SSCE_Suggest(sessionId, errorData.word, -1, suggestBuffer, kSpellSuggestSize, scores,
                         kSpellSuggestCount) < 0) {
            suggestBuffer[0] = 0;
            return;
        }
    }
    if (!dialog) return;
    dialog->SetSuggestList(suggestBuffer);
    if (suggestBuffer[0]) {
        // strlen stops at the first suggestion's zero, so only the first entry goes into the
        // replacement field.
        dialog->SetFieldText(kSpellReplacementField, 0, suggestBuffer, int32_t(strlen(suggestBuffer)));
        suggestionShown = 1;
    }
}

namespace {
struct tOptionField {
    int16_t field;
    int16_t tSpellOptions::*flag;
};
// Pairs each check box with its flag, so that PostSettings and UpdateSpellSettings handle the same
// set. checkOnSend has no entry here.
constexpr tOptionField kOptionFields[] = {
    {kSpellSuggestField, &tSpellOptions::suggestions},     {kSpellNumbersField, &tSpellOptions::ignoreNumbers},
    {kSpellUpperField, &tSpellOptions::ignoreUpperCase},   {kSpellQuotedField, &tSpellOptions::ignoreQuoted},
    {kSpellURLsField, &tSpellOptions::ignoreURLs},         {kSpellContractedField, &tSpellOptions::splitContracted},
    {kSpellCompoundField, &tSpellOptions::splitCompound},
};
}  // namespace

void CSpellChecker::PostSettings() {
    if (!dialog) return;
    for (const tOptionField& f : kOptionFields) dialog->SetFieldLong(f.field, 0, options.*f.flag ? 1 : 0);
}

void CSpellChecker::UpdateSpellSettings() {
    if (!dialog) return;
    // Starting from the current options keeps checkOnSend, which no dialog field supplies.
    tSpellOptions read = options;
    for (const tOptionField& f : kOptionFields) read.*f.flag = dialog->GetFieldLong(f.field, 0) == 1 ? 1 : 0;
    bool any = false;
    for (const tOptionField& f : kOptionFields) any |= read.*f.flag != options.*f.flag;
    if (!any) return;
    bool suggestionsChanged = read.suggestions != options.suggestions;
    // The new options must be stored first, because PostSuggestions and UpdateOptionsMask both
    // read them from the member.
    options = read;
    if (suggestionsChanged) PostSuggestions();
    UpdateOptionsMask();
    SaveSpellSettings();
}

// Copies the word from the suggestion list or the word field into the replacement field, where
// ReplaceFromField then picks it up. With the focus elsewhere the replacement field stays as it
// is.
void CSpellChecker::PromoteSelectedWord() {
    if (!dialog) return;
    int16_t id = 0;
    int index = -1;
    dialog->GetFocusID(&id, &index);
    if (id != kSpellListField && id != kSpellWordField) return;
    char text[kSpellWordMax + 1];
    int32_t length = kSpellWordMax;
    if (!dialog->GetFieldText(id, index, text, &length)) return;
    dialog->SetFieldText(kSpellReplacementField, 0, text, length);
}

void CSpellChecker::ReplaceFromField(int all) {
    if (!dialog) return;
    // replaceBuffer has 64 bytes, so at most 63 characters are taken, leaving one for the zero. An
    // unreadable field counts as empty, and the replacement then has length 0.
    int32_t length = kSpellWordMax - 1;
    if (!dialog->GetFieldText(kSpellReplacementField, 0, replaceBuffer, &length)) length = 0;
    length = std::clamp<int32_t>(length, 0, kSpellWordMax - 1);
    replaceBuffer[length] = 0;
    errorData.replacement = replaceBuffer;
    errorData.replacementLength = length;
    // Enters the pair in the change list: after "teh" is replaced by "the" this way,
    // SpellCheckWord changes later cases without asking.
    if (all && lexIds[0] >= 0) SSCE_AddToLex(sessionId, lexIds[0], wordBuffer, replaceBuffer);
    DoErrorFound(&errorData);
    changed = 1;
}

// Returns 1 for a command dealt with here and 0 for others. Cases that break out of the switch are
// answers to the word shown and go on to DoSpellCheck for the next one; those that return do not
// continue the walk.
int CSpellChecker::HandleSpellCommand(long command) {
    if (command == kCmdSpellCheck) {
        DoSpellCheck();
        return 1;
    }
    if (!dialog) return 0;
    switch (command) {
        case kCmdSpellSkip: break;
        case kCmdSpellSkipAll:
            if (sessionId >= 0 && lexIds[1] >= 0) SSCE_AddToLex(sessionId, lexIds[1], wordBuffer, nullptr);
            break;
        case kCmdSpellReplace: ReplaceFromField(0); break;
        case kCmdSpellReplaceAll: ReplaceFromField(1); break;
        case kCmdSpellPromote:
            PromoteSelectedWord();
            ReplaceFromField(0);
            break;
        case kCmdSpellAddWord:
            if (sessionId >= 0 && userDictIndex >= 0) SSCE_AddToLex(sessionId, lexIds[userDictIndex], wordBuffer, nullptr);
            break;
        case kCmdSpellSendNow:
            done = 1;
            FinishSpellSession();
            return 1;
        case kCmdSpellClose:
            FinishSpellSession();
            return 1;
        case kCmdSpellSave:
            UpdateSpellSettings();
            if (dialog) dialog->SetFocus(kSpellReplacementField, 0);
            return 1;
        default: return 0;
    }
    DoSpellCheck();
    return 1;
}

// Ends the check but keeps the kit's session and its lexicons open for the next one. Only the
// change and ignore lists are emptied, so skip all and replace all last for one check, while words
// added to the user dictionary stay.
int CSpellChecker::SuspendSpellSession() {
    suspended = 1;
    DisposeSpellForms();
    if (sessionId >= 0) {
        for (int i = 0; i < 2; ++i)
            if (lexIds[i] >= 0) SSCE_ClearLex(sessionId, lexIds[i]);
    }
    MyCleanupSpellSession(0);
    return 1;
}

void CSpellChecker::CloseSpellSession(int keepDialog) {
    if (!keepDialog) DisposeSpellForms();
    if (sessionId >= 0) {
        // The lexicons are closed while their session still exists, and each id returns to -1 so
        // that no later command uses it.
        for (int16_t& id : lexIds) {
            if (id >= 0) SSCE_CloseLex(sessionId, id);
            id = -1;
        }
        SSCE_CloseSession(sessionId);
    }
    sessionId = -1;
    lexCount = 0;
    userDictIndex = -1;
    MyCleanupSpellSession(keepDialog);
}

void CSpellChecker::FinishSpellSession() {
    SuspendSpellSession();
    changed = 0;
}

// The dialog stays open while the session goes; the next DoSpellCheck opens a new session, and
// OpenSpellForm reuses the dialog.
void CSpellChecker::RestartSession() { CloseSpellSession(1); }
