/*
 * Finds and replaces text in the editing pane, on commands that come from the find dialog or
 * straight to the pane. DoFindCommand leads to FindNext, Replace or ReplaceAll, which take the
 * dialog's fields through GetFindReplaceData, scan with DoSearch and filter hits with
 * IsValidFindMatch. The dialog, the two text lists and the options are static, so panes share
 * them, and the head of each list is the text in use. A run is kept in searchOrigin,
 * searchPosition, searchWrapped and searchMatch: it goes to the end of the text, wraps once and
 * stops at the origin. A searchPosition of -1 means that no run is open.
 */
#include "editor/findreplace.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "document/styles.h"
#include "editor/doceditpane.h"
#include "editor/editorurldetector.h"
#include "foundation/charsets.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/forms/button.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "framework/windows/toolbarwind.h"

CFindForm* CDocEditPane::pFindForm = nullptr;
tFindString* CDocEditPane::pFindList = nullptr;
tFindString* CDocEditPane::pReplaceList = nullptr;
tFindOptions CDocEditPane::FindOptions;

namespace {

// Search flags of DoSearch and the match test.
enum : int {
    kSearchMatchCase = 0x1,
    kSearchSkipQuoted = 0x2,
    kSearchSkipURLs = 0x4,
    kSearchWholeWords = 0x8,
    // Set by DoSearch on each search, whereas the other flags follow the user's options.
    kSearchSkipObjects = 0x10,
};

// The longest field text the dialog hands over.
constexpr long kMaxFindText = 4096;
// A selection proposed as the find text is shorter than this.
constexpr int32_t kMaxProposedSelection = 50;
constexpr int16_t kFindWindowIcon = 2001;
constexpr uint32_t kProtectedAttr = 0x80;

// Built on the first call with the C locale then in force; a later change of locale does not alter
// it.
const std::array<unsigned char, 256>& UpperTable() {
    static const std::array<unsigned char, 256> table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<unsigned char>(std::toupper(c));
        return t;
    }();
    return table;
}

// An empty string when the list has no such item. The replaced item takes the count as a
// length-prefixed string, so 12 is passed as the bytes 2, '1', '2'.
std::string StatusText(int16_t item, long count) {
    Str255 s;
    if (!TQGetIndString(s, kEditStatusList, item)) return {};
    if (item == kStatusReplacedItem) {
        Str255 number;
        const std::string digits = std::to_string(count);
        number[0] = static_cast<unsigned char>(digits.size());
        std::memcpy(number + 1, digits.data(), digits.size());
        ParamString(s, 255, nullptr, number, nullptr, nullptr);
    }
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The length has to fit in one byte, so text beyond 255 bytes is cut off; out needs room for 256
// bytes.
void ToPascal(const std::string& text, unsigned char* out) {
    const size_t n = std::min<size_t>(text.size(), 255);
    out[0] = static_cast<unsigned char>(n);
    std::memcpy(out + 1, text.data(), n);
}

}  // namespace

// ---- The dialog ----

CFindForm::~CFindForm() {
    // The static pointer must not outlive the form, since panes test it to learn whether a dialog
    // is open.
    CDocEditPane::pFindForm = nullptr;
    // The last pane may have gone while the dialog stayed open, hence the IsValidView test before
    // it is used.
    if (CDocEditPane* pane = CDocEditPane::pLastEditor; pane && IsValidView(pane)) {
        pane->SaveFindOptions();
        if (CWind* w = pane->GetWind()) w->Select();
    }
}

int CFindForm::InitFindForm(int formId) {
    // After an error the form still exists; OpenFindReplaceForm disposes of it.
    if (int e = IFormDialog(static_cast<int16_t>(formId), kEditDialogAttrs, 0, 0, -1, 0, 0)) return e;
    Str255 title;
    title[0] = 0;
    if (CDocEditPane* pane = CDocEditPane::pLastEditor) pane->GetEditorTitle(title);
    SetTitle(title);
    SetWindowIcon(kFindWindowIcon);
    if (mForm) mForm->SelectField(kFindTextField);
    return 0;
}

void CFindForm::SetList(int field, const tFindString* list) {
    if ((field != kFindTextField && field != kReplaceTextField) || !mForm) return;
    std::string choices;
    // The choices are joined with semicolons in list order, latest first, and the head also
    // becomes the field's text. An empty list clears the choices but leaves the text alone.
    for (const tFindString* f = list; f; f = f->next) {
        if (!choices.empty()) choices += ';';
        choices += f->text;
    }
    mForm->SetEnums(static_cast<int16_t>(field), choices.data(), int32_t(choices.size()));
    if (list) SetString(field, list->text.data(), long(list->text.size()));
}

long CFindForm::GetString(int field, char* buffer, long length) {
    if (!mForm) return 0;
    mForm->FldComplete();
    std::string text = GetText(field);
    // A length below 1 asks for the size of the text and copies nothing. Otherwise the text is cut
    // to fit and gets no terminating zero: 10 bytes into a length of 4 copies 4 and returns 4.
    if (length < 1) return long(text.size());
    const long n = std::min<long>(length, long(text.size()));
    if (buffer) std::memcpy(buffer, text.data(), size_t(n));
    return n;
}

std::string CFindForm::GetText(int field) {
    if (!mForm) return {};
    std::string buffer(size_t(kMaxFindText), '\0');
    // Goes in as the room in the buffer and comes back as the length of the text; it is clamped
    // before the resize so that the result never exceeds kMaxFindText.
    int32_t length = int32_t(buffer.size());
    if (!mForm->GetText(mForm->GetBoxPtr(static_cast<int16_t>(field)), buffer.data(), &length) || length < 0) return {};
    buffer.resize(size_t(std::min<int32_t>(length, int32_t(kMaxFindText))));
    return buffer;
}

long CFindForm::SetString(int field, const char* text, long length) {
    if (!mForm || length < 0) return -1;
    CBox* box = mForm->GetBoxPtr(static_cast<int16_t>(field));
    if (!box) return -1;
    mForm->SetText(box, text, int32_t(length));
    box->DrawImmediate(kDrawAll);
    return length;
}

void CFindForm::GetOptions(tFindOptions* options) {
    if (!mForm || !options) return;
    mForm->FldComplete();
    options->wholeWords = mForm->GetLong(kWholeWordsField) == 1;
    // The box says "match case" but the option says "ignore case", so the value is turned round
    // here and again in SetOptions: a checked box (1) gives ignoreCase 0.
    options->ignoreCase = mForm->GetLong(kMatchCaseField) != 1;
    options->ignoreQuoted = mForm->GetLong(kIgnoreQuotedField) == 1;
    options->ignoreURLs = mForm->GetLong(kIgnoreURLsField) == 1;
}

void CFindForm::SetOptions(const tFindOptions* options) {
    if (!mForm || !options) return;
    mForm->SetLong(kWholeWordsField, options->wholeWords ? 1 : 0);
    mForm->SetLong(kMatchCaseField, options->ignoreCase ? 0 : 1);
    mForm->SetLong(kIgnoreQuotedField, options->ignoreQuoted ? 1 : 0);
    mForm->SetLong(kIgnoreURLsField, options->ignoreURLs ? 1 : 0);
}

void CFindForm::SetStatus(const std::string& text) { SetString(kFindStatusField, text.data(), long(text.size())); }

long CFindForm::DoCommand(long cmd) {
    switch (cmd) {
        case kCmdFind:
        case kCmdFindNext:
        case kCmdReplaceDialog:
        case kCmdReplaceOnce:
        case kCmdReplaceAll:
        case kCmdFindPrevious:
            if (CDocEditPane* pane = CDocEditPane::pLastEditor; pane && IsValidView(pane))
                return pane->DoFindCommand(cmd);
            // Counts as handled even when there is no valid pane to carry it out.
            return 1;
        default:
            return CFormDialog::DoCommand(cmd);
    }
}

void CFindForm::UpdateMenus() {
    if (gMenuBar) {
        gMenuBar->EnableCmd(kCmdFind);
        gMenuBar->EnableCmd(kCmdFindNext);
        gMenuBar->EnableCmd(kCmdFindPrevious);
    }
    CDocEditPane* pane = CDocEditPane::pLastEditor;
    const bool editable = pane && IsValidView(pane) && pane->IsEditable();
    if (editable && gMenuBar) gMenuBar->EnableCmd(kCmdReplaceDialog);
    if (CBox* button = mForm ? mForm->GetBoxPtr(kFindReplaceButton) : nullptr) {
        const uint32_t before = button->GetAttrs();
        const uint32_t after = editable ? (before & ~kProtectedAttr) : (before | kProtectedAttr);
        // Redraws only when the protected bit really changes, so that repeated menu updates do not
        // repaint the button.
        if (after != before) {
            button->SetAttrs(after);
            button->DrawImmediate(kDrawAll);
        }
    }
    CFormDialog::UpdateMenus();
}

// ---- The pane's search run ----

int CDocEditPane::AddFindStringToList(tFindString** list, const char* bytes, long length) {
    if (!list || !bytes || length < 0) return 0;
    const std::string text(bytes, size_t(length));
    // Points at the pointer that leads to f, so an entry can be unlinked without keeping the one
    // before it.
    tFindString** link = list;
    for (tFindString* f = *list; f; link = &f->next, f = f->next) {
        if (f->text != text) continue;
        if (f == *list) return 0;
        *link = f->next;
        f->next = *list;
        *list = f;
        return 1;
    }
    *list = new tFindString{text, *list};
    return 1;
}

// Leaves both heads null, so entries can be added again afterwards.
void CDocEditPane::DisposeFindLists() {
    for (tFindString** list : {&pFindList, &pReplaceList}) {
        while (tFindString* f = *list) {
            *list = f->next;
            delete f;
        }
    }
}

void CDocEditPane::LoadFindOptions() {
    // Copied from the current options so that fields not loaded here, such as backward, keep their
    // values.
    tFindOptions o = FindOptions;
    o.wholeWords = 0;
    o.ignoreCase = 0;
    o.ignoreQuoted = 1;
    o.ignoreURLs = 1;
    if (prefs) {
        auto read = [&](int16_t id, int32_t* into) {
            int32_t v = 0;
            // A preference that is not stored leaves the default set above: quoted text and URLs
            // skipped, case respected, parts of words accepted.
            if (prefs->GetLong(id, 0, &v)) *into = v != 0;
        };
        read(kPrefFindWholeWords, &o.wholeWords);
        read(kPrefFindIgnoreCase, &o.ignoreCase);
        read(kPrefFindIgnoreQuoted, &o.ignoreQuoted);
        read(kPrefFindIgnoreURLs, &o.ignoreURLs);
    }
    FindOptions = o;
}

void CDocEditPane::SaveFindOptions() {
    if (!prefs) return;
    prefs->Open();
    prefs->SetLong(kPrefFindWholeWords, 0, FindOptions.wholeWords);
    prefs->SetLong(kPrefFindIgnoreCase, 0, FindOptions.ignoreCase);
    prefs->SetLong(kPrefFindIgnoreQuoted, 0, FindOptions.ignoreQuoted);
    prefs->SetLong(kPrefFindIgnoreURLs, 0, FindOptions.ignoreURLs);
    prefs->Close();
}

void CDocEditPane::GetEditorTitle(unsigned char* title) {
    title[0] = 0;
    if (CWind* w = GetWind()) w->GetTitle(title);
}

void CDocEditPane::DisplayContext(int32_t start, int32_t end) {
    SetSelect(start, end, 0, 0, 1);
    if (GetWindHnd()) ShiftIntoView(nullptr, 1);
    ResetCaretBlinkTimer();
}

int CDocEditPane::OpenFindReplaceSession(int formId) {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    // A run starts at the low end of the selection, and the origin remembers that place as the
    // point where a wrapped search ends.
    searchOrigin = searchPosition = lo;
    searchWrapped = 0;
    searchMatch = 0;
    // A negative form ID starts a run without showing a dialog; FindNext and DoFindCommand use
    // this when no run is open.
    if (formId < 0) return 1;
    if (!OpenFindReplaceForm(formId)) return 0;
    if (pFindForm) pFindForm->Select();
    return 1;
}

int CDocEditPane::OpenFindReplaceForm(int formId) {
    SetLastEditor();
    if (pFindForm && pFindForm->GetFormID() != formId) {
        // The old dialog's texts and options are collected before it goes, so the new one can be
        // filled with them.
        GetFindReplaceData();
        CFindForm* old = pFindForm;
        pFindForm = nullptr;
        old->Dispose();
    }
    if (!pFindForm) {
        auto* form = new CFindForm;
        pFindForm = form;
        // On failure the pointer is cleared before the form is disposed of, so that no pane goes
        // on to use a form that was never set up.
        if (form->InitFindForm(formId) != 0) {
            pFindForm = nullptr;
            form->Dispose();
            return 0;
        }
    }
    LoadFindOptions();
    pFindForm->SetOptions(&FindOptions);

    // Comes before the selection is looked at, because SetList writes the last search into the
    // field and a suitable selection then has to replace it.
    pFindForm->SetList(kFindTextField, pFindList);
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    if (hi > lo && hi - lo < kMaxProposedSelection) {
        std::string selected(size_t(hi - lo), '\0');
        tSelectInfo from, to;
        // The selection is proposed only if it was copied whole, has no line break and begins and
        // ends on the same line of the pane.
        const bool oneLine = text.CopyTextBlock(selected.data(), lo, hi - lo) == hi - lo &&
                             selected.find_first_of("\r\n") == std::string::npos && OffsetToInfo(lo, 0, &from) &&
                             OffsetToInfo(hi, 1, &to) && from.line == to.line;
        if (oneLine) pFindForm->SetString(kFindTextField, selected.data(), long(selected.size()));
    }
    pFindForm->SetList(kReplaceTextField, pReplaceList);
    return 1;
}

void CDocEditPane::CloseFindReplaceForm() {
    if (pFindForm) {
        CFindForm* form = pFindForm;
        pFindForm = nullptr;
        form->Dispose();
    }
    SaveFindOptions();
}

void CDocEditPane::CloseFindReplaceSession() {
    // Leaves an insertion point where the search had got to; without an open run the selection
    // stays as it is.
    if (searchPosition >= 0) SetSelect(searchPosition, searchPosition, 0, 0, 1);
    searchOrigin = searchPosition = -1;
    searchWrapped = 0;
    searchMatch = 0;
}

int CDocEditPane::GetFindReplaceData() {
    // With no dialog open, the last text searched for is used again, so this succeeds as soon as
    // the find list has an entry.
    if (!pFindForm) return pFindList != nullptr;
    const std::string find = pFindForm->GetText(kFindTextField);
    if (find.empty()) return 0;
    if (AddFindStringToList(&pFindList, find.data(), long(find.size()))) {
        pFindForm->SetList(kFindTextField, pFindList);
        // A new find text begins a new run at the present position, so the whole text is covered
        // again before the search gives up.
        searchOrigin = searchPosition;
        searchWrapped = 0;
        searchMatch = 0;
    }
    const std::string with = pFindForm->GetText(kReplaceTextField);
    // A dialog without a replace field leaves the replace list alone. An empty replacement is a
    // valid entry, which makes a replace delete the match. A changed replacement also restarts the
    // run, but keeps searchMatch, because the find text still fits the match.
    if (pFindForm->GetForm() && pFindForm->GetForm()->GetBoxPtr(kReplaceTextField) &&
        AddFindStringToList(&pReplaceList, with.data(), long(with.size()))) {
        pFindForm->SetList(kReplaceTextField, pReplaceList);
        searchOrigin = searchPosition;
        searchWrapped = 0;
    }
    pFindForm->GetOptions(&FindOptions);
    return 1;
}

// The second test of a hit, once its bytes have matched: it rejects by style, object, URL and word
// boundary. The bytes must be the whole document text and not just the match, because the
// characters on either side are read too.
int CDocEditPane::IsValidFindMatch(const char* bytes, int32_t start, int32_t length, int flags) {
    const int32_t end = start + length;
    int32_t s = 0;
    // RunFromOffset sets s to the start of the run that holds the match's start, and the loop
    // visits each run the match touches. For a match from 10 to 15 with runs at 8 (length 4) and
    // 12 (length 10), both are checked, and one hidden run is enough to reject it.
    for (CStyleRun* r = styleManager.RunFromOffset(start, 1, &s); r && s < end; s += r->length, r = r->next) {
        if (r->length <= 0) continue;
        if (r->style && (r->style->attributes & kAttrHidden)) return 0;
        if ((flags & kSearchSkipQuoted) && r->style && (r->style->attributes & kAttrQuoted)) return 0;
        if ((flags & kSearchSkipObjects) && r->object) return 0;
    }
    if (flags & kSearchSkipURLs) {
        int32_t us = -1, ue = -1;
        const int32_t kind = GetURLFromOffset(start, nullptr, 0, nullptr, &us, &ue, 0);
        // Only the first byte of the match is looked up, so a match that begins before an address
        // and runs into it passes. The end is exclusive: a start equal to ue is already behind the
        // address.
        if (kind != kDetectedNothing && start >= us && start < ue) return 0;
    }
    if (flags & kSearchWholeWords) {
        // The start and the end of the document count as word boundaries. Searching for "cat"
        // rejects "concat" because of the n before it.
        if (start > 0 && IsWordChar(static_cast<uint8_t>(bytes[start - 1]))) return 0;
        if (end < textLength && IsWordChar(static_cast<uint8_t>(bytes[end]))) return 0;
    }
    return 1;
}

// Returns the offset of the match, -1 for none, or -2 when the unsure callback stopped the search.
// The match lies wholly between the two bounds: forwards from `from` up to `limit`, backwards from
// `from` down to `limit`. With n = 3, a forward limit of 10 makes 7 the last start tried, and a
// backward search from 10 tries 7 first.
long CDocEditPane::DoSearch(const char* pattern, int32_t n, long from, long limit, int backward,
                            const std::function<bool(long at)>* unsure) {
    if (!pattern || n <= 0) return -1;
    int flags = kSearchSkipObjects;
    if (FindOptions.wholeWords) flags |= kSearchWholeWords;
    if (!FindOptions.ignoreCase) flags |= kSearchMatchCase;
    if (FindOptions.ignoreQuoted) flags |= kSearchSkipQuoted;
    if (FindOptions.ignoreURLs) flags |= kSearchSkipURLs;

    uint8_t state = 0;
    // The text stays locked until the single exit at the bottom, also while the unsure callback
    // runs. A return added in between would have to unlock it.
    const char* t = LockText(&state);
    if (!t) return -1;
    const auto& upper = UpperTable();
    // The folded copy serves the comparison without case; the original pattern is kept for the
    // exact one.
    std::string folded(pattern, size_t(n));
    for (char& c : folded) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
    const unsigned char first = static_cast<unsigned char>(folded[0]);
    const auto* text = reinterpret_cast<const unsigned char*>(t);
    const auto* want = reinterpret_cast<const unsigned char*>(folded.data());

    // Inside runs whose font writes a two-byte charset (while the system's is
    // one too) the search steps whole characters and matches bytes exactly, so
    // that no match starts on the second byte of a character.
    const bool systemMultiByte = IsMultiByte(GetSystemCharset());
    struct Span {
        // The last run looked up is remembered, so stepping through a run does not search the
        // style runs at each byte. The end of -1 makes the first lookup miss.
        long start = 0, end = -1;
        uint16_t charset = 0;  // the run's two-byte charset, 0 for single bytes
    } span;
    auto spanAt = [&](long at) -> const Span& {
        if (at >= span.start && at < span.end) return span;
        // Stands when no usable run is found: it covers this one byte as single-byte text, so the
        // next position is looked up afresh.
        span = Span{at, at + 1, 0};
        int32_t runStart = 0;
        const CStyleRun* run = styleManager.RunFromOffset(int32_t(at), 1, &runStart);
        if (!run || run->length <= 0 || at < runStart || at >= long(runStart) + run->length) return span;
        span.start = runStart;
        span.end = long(runStart) + run->length;
        if (run->style && run->style->ClassID() == kClassTextStyle) {
            const CFontDef* font = static_cast<const CTextStyle*>(run->style)->font;
            if (font && IsMultiByte(font->charset)) span.charset = font->charset;
        }
        return span;
    };
    auto charsetAt = [&](long at) -> uint16_t { return systemMultiByte && at < textLength ? spanAt(at).charset : 0; };
    auto charLength = [&](long at, uint16_t charset) -> long {
        // A lead byte at the very end of the text has no second byte and counts as one, which
        // keeps the test from reading past the end.
        return charset && at + 1 < textLength && IsDoubleByteChar(text + at, charset) ? 2 : 1;
    };
    // The start of the character that holds `at`: counted from the start of
    // its line (or of its run, when that is later).
    auto charStart = [&](long at) -> long {
        const uint16_t charset = charsetAt(at);
        if (!charset) return at;
        long base = spanAt(at).start;
        // upper_bound gives the first line that starts after `at`, so the one before it is the
        // line that holds `at`.
        const auto line = std::upper_bound(lineArray.begin(), lineArray.end(), at,
                                           [](long v, const tLineRec& l) { return v < l.start; });
        if (line != lineArray.begin() && std::prev(line)->start > base && std::prev(line)->start <= at)
            base = std::prev(line)->start;
        // A byte in the middle of two-byte text does not show whether it is a first or a second
        // byte, so characters are counted forwards from a known start. With two-byte characters at
        // 20 and 22 and `at` 23, p goes from 20 to 22, the next start of 24 lies past 23, and 22
        // is returned.
        for (long p = base;;) {
            const long next = p + charLength(p, charset);
            if (next > at) return p;
            p = next;
        }
    };

    bool stopped = false;
    auto matchesAt = [&](long at, bool exact) {
        // Starts at 1 because both loops below compare the first byte before calling. The folded
        // test also runs in an exact search, where it throws out most misses before the memcmp.
        for (int32_t i = 1; i < n; ++i)
            if (upper[text[at + i]] != want[i]) return false;
        if ((exact || (flags & kSearchMatchCase)) && std::memcmp(text + at, pattern, size_t(n)) != 0) return false;
        // The callback is asked before the validity test, so it also sees hits which that test
        // would reject. Returning true here merely ends the loop; `stopped` then turns the result
        // into -2.
        if (unsure && (*unsure)(at)) {
            stopped = true;
            return true;
        }
        return IsValidFindMatch(t, int32_t(at), n, exact ? flags | kSearchMatchCase : flags) != 0;
    };
    long found = -1;
    if (!backward) {
        // The last start that leaves room for the whole pattern. It is negative when the text is
        // shorter than the pattern, and the loop then does not run.
        const long last = std::min<long>(limit, textLength) - n;
        long at = std::max<long>(from, 0);
        // A start inside a character begins with the next one.
        if (at <= last && charStart(at) != at) at = charStart(at) + charLength(charStart(at), charsetAt(at));
        while (at <= last) {
            const uint16_t charset = charsetAt(at);
            if (upper[text[at]] == first && matchesAt(at, charset != 0)) {
                found = at;
                break;
            }
            // Moves on by a whole character, so that a second byte is never tried as a start.
            at += charLength(at, charset);
        }
    } else {
        const long lowest = std::max<long>(limit, 0);
        long at = std::min<long>(from, textLength) - n;
        // Stepping back n bytes may land inside a two-byte character, so the start is moved to the
        // front of it.
        if (at >= lowest) at = charStart(at);
        while (at >= lowest) {
            if (upper[text[at]] == first && matchesAt(at, charsetAt(at) != 0)) {
                found = at;
                break;
            }
            // Offset 0 has no character before it for the next step to look up.
            if (at == 0) break;
            // at - 1 is the last byte of the character before, and charStart finds where that
            // character begins.
            at = charStart(at - 1);
        }
    }
    if (stopped) found = -2;
    UnlockText(state);
    return found;
}

// Searches from searchPosition and returns the match's offset, or -1 once the run is used up. With
// `show` it selects the match or reports that nothing was found; without it the caller only reads
// the run's state.
long CDocEditPane::FindNext(int show, int backward) {
    if (pFindForm) pFindForm->SetStatus({});
    const int haveData = GetFindReplaceData();
    const std::string pattern = haveData && pFindList ? pFindList->text : std::string();
    long found = -1;
    if (!pattern.empty()) {
        if (searchPosition < 0) OpenFindReplaceSession(-1);
        // A change of direction starts a new run at the near end of the selection, so the selected
        // match is not found again: with 10 to 13 selected, a backward search starts at 10 and a
        // forward one at 13.
        if (backward != FindOptions.backward) {
            int32_t lo = 0, hi = 0;
            GetSelection(&lo, &hi);
            searchPosition = searchOrigin = backward ? lo : hi;
            searchWrapped = 0;
            FindOptions.backward = backward;
        }
        const int32_t n = int32_t(pattern.size());
        // Before wrapping the search may go to the end of the text, or to 0 when going backwards;
        // after wrapping it stops at the origin.
        long limit = searchWrapped ? searchOrigin : (backward ? 0 : textLength);
        found = DoSearch(pattern.data(), n, searchPosition, limit, backward);
        // Wraps once in a run. With the origin at 100 in a text of 500, the first pass covers 100
        // to 500 and the second 0 to 100. searchWrapped stays set, so later calls go on within the
        // second pass and cannot start a third.
        if (found < 0 && !searchWrapped) {
            searchPosition = backward ? textLength : 0;
            limit = searchOrigin;
            searchWrapped = 1;
            found = DoSearch(pattern.data(), n, searchPosition, limit, backward);
        }
        if (found >= 0) {
            // The next search has to leave this match out, so the position is behind it going
            // forwards and at its start going backwards. Replace relies on this to work out where
            // the match begins.
            searchPosition = int32_t(backward ? found : found + n);
            searchMatch = 1;
            if (show) DisplayContext(int32_t(found), int32_t(found + n));
            return found;
        }
    }
    // Reached without a find text as well as without a match. It sets searchPosition to -1 and
    // searchMatch to 0, which is what ends the loop in ReplaceEachInTurn.
    CloseFindReplaceSession();
    if (show) {
        const std::string none = StatusText(kStatusNoneFoundItem, 0);
        Str255 s;
        ToPascal(none, s);
        SetStatusString(s, 2);
        if (pFindForm) pFindForm->SetStatus(none);
    }
    return -1;
}

// Replaces `length` bytes at `start`, doing nothing when the range does not lie within the text. A
// byteCount of 0 or less just deletes.
void CDocEditPane::DoReplace(long start, long length, const char* bytes, long byteCount) {
    if (start < 0 || length < 0 || start + length > textLength) return;
    if (byteCount <= 0) {
        DeleteText(start, start + length, kActionReplace, 0);
    } else {
        // The new text goes in behind the old one, which is deleted afterwards, so start and
        // length still mark the old text at that point. For a match from 10 to 13 the insertion is
        // at 13 and the deletion takes 10 to 13.
        selAnchor.offset = selActive.offset = int32_t(start + length);
        OffsetToInfo(selActive.offset, 0, &selActive);
        selAnchor = selActive;
        InsertUndoableTyping(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes)), byteCount, 0,
                             kActionTyping);
        // Has to stand between the two edits: it joins the deletion to the insertion, so that they
        // are undone as one step.
        LinkNextAction();
        DeleteText(start, start + length, kActionReplace, 0);
    }
    selAnchor.offset = selActive.offset = int32_t(start);
    LayoutChanged();
    // Covers the range the new text now fills; for a plain deletion it shrinks to the single point
    // `start`.
    RepairOrphanedLinks(int32_t(start), int32_t(start + std::max<long>(byteCount, 0)));
    SetRecalc(int32_t(start), int32_t(start + std::max<long>(byteCount, 0)));
}

// Replaces the match found last, if there is one, and goes on to the next. With no match at hand
// it only searches, so the first use finds and the second replaces.
void CDocEditPane::Replace(int show) {
    if (pFindForm) pFindForm->SetStatus({});
    if (searchMatch && CanEdit() && GetFindReplaceData() && pFindList) {
        const std::string& pattern = pFindList->text;
        const std::string with = pReplaceList ? pReplaceList->text : std::string();
        const int32_t n = int32_t(pattern.size());
        int32_t start = searchPosition;
        // Going forwards the position is behind the match and is set behind the new text, so that
        // a replacement containing the find text is not searched again: a match from 10 to 13
        // replaced by 5 bytes moves the position from 13 to 15. Going backwards it is already at
        // the match's start and can stay.
        if (!FindOptions.backward) {
            start = searchPosition - n;
            searchPosition = start + int32_t(with.size());
        }
        DoReplace(start, n, with.data(), long(with.size()));
        // Keeps the origin on the same text when a change before it alters the length. Replacing 3
        // bytes by 5 moves an origin of 100 to 102, so the wrapped pass still ends at the right
        // place.
        if (start < searchOrigin) searchOrigin += int32_t(with.size()) - n;
        searchMatch = 0;
        if (show) ReCalc();
    }
    FindNext(show, FindOptions.backward);
}

// Replace itself finds the following match, so the loop goes on until FindNext closes the run. A
// match already found is replaced first and counted; otherwise the first search is made here
// without replacing.
long CDocEditPane::ReplaceEachInTurn() {
    long count = 0;
    if (searchMatch) {
        Replace(0);
        count = 1;
    } else {
        FindNext(0, FindOptions.backward);
    }
    while (searchPosition >= 0 && searchMatch) {
        // Called before each further replacement to tie it to the one before, so the whole series
        // is undone in one step.
        LinkNextAction();
        Replace(0);
        ++count;
    }
    return count;
}

long CDocEditPane::ReplaceAll() {
    if (!CanEdit() || !GetFindReplaceData()) return 0;
    long count = ReplaceAllAtOnce();
    // A negative count from ReplaceAllAtOnce leaves the work to the slower way, one match at a
    // time.
    if (count < 0) count = ReplaceEachInTurn();
    // The single replacements run with show 0 and skip the recalculation, so it is done once here
    // for the whole series.
    ReCalc();
    const std::string report = StatusText(kStatusReplacedItem, count);
    Str255 s;
    ToPascal(report, s);
    SetStatusString(s, 2);
    if (pFindForm) pFindForm->SetStatus(report);
    return count;
}

// Returns 1 for a find or replace command, even when the pane cannot be edited and nothing
// happens, and 0 for other commands.
int CDocEditPane::DoFindCommand(long cmd) {
    SetLastEditor();
    switch (cmd) {
        case kCmdFind:
            OpenFindReplaceSession(kFindFormID);
            return 1;
        case kCmdReplaceDialog:
            if (CanEdit()) OpenFindReplaceSession(kReplaceFormID);
            return 1;
        case kCmdFindNext:
        case kCmdFindPrevious: {
            const int backward = cmd == kCmdFindPrevious;
            int32_t lo = 0, hi = 0;
            GetSelection(&lo, &hi);
            if (searchPosition < 0) OpenFindReplaceSession(-1);
            // Find Next and Find Previous go from the present selection, so a caret the user has
            // moved counts. This comes after the session is opened, because opening puts the
            // position at the low end whatever the direction.
            searchPosition = backward ? lo : hi;
            FindNext(1, backward);
            return 1;
        }
        case kCmdReplaceOnce:
            if (CanEdit()) Replace(1);
            return 1;
        case kCmdReplaceAll:
            if (CanEdit()) ReplaceAll();
            return 1;
        default:
            return 0;
    }
}
