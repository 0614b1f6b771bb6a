// The editing pane's side of the spelling check: the range to check, the word
// walk, replacing a word, and the counts in the dialog and the status bar.
#include <algorithm>
#include <cstring>
#include <string>

#include "editor/doceditpane.h"
#include "editor/editorurldetector.h"
#include "editor/findreplace.h"
#include "editor/spelldialog.h"
#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"

namespace {

// FindNextWord scans the kinds from 0 up and leaves quoted text out by stopping at kRangeQuote, so
// the quote kind has to stay last before the count.
enum { kRangeObject = 0, kRangeHidden = 1, kRangeQuote = 2, kRangeKinds = 3 };
constexpr uint16_t kQuoteAttrs = 0x002 | 0x008;
// Longer words are handed out in pieces: 100 letters in a row come as 63 and then 37. The copy in
// spellWord needs one byte more for its zero.
constexpr int32_t kMaxWalkWord = 63;
enum : int16_t { kStatusChecking = 1, kStatusComplete = 2 };
constexpr int kSpellStatusKind = 3;

bool IsApostrophe(uint8_t c) { return c == '\'' || c == 0x92; }

// The word-character ranges of code page 1252.
constexpr uint8_t kWCStart[13] = {0x27, 0x30, 0x41, 0x61, 0x8A, 0x8C, 0x92, 0x9A, 0x9C, 0x9F, 0xC0, 0xD8, 0xF8};
// Each end is inclusive and pairs with the start at the same index. The last three ranges leave
// out 0xD7 and 0xF7, the multiplication and division signs.
constexpr uint8_t kWCEnd[13] = {0x27, 0x39, 0x5A, 0x7A, 0x8A, 0x8C, 0x92, 0x9A, 0x9C, 0x9F, 0xD6, 0xF6, 0xFF};

// Writes a string with its length in the first byte and no closing zero, so `out` needs one byte
// more than the number has characters.
void Number(unsigned char* out, long n) {
    const std::string digits = std::to_string(n);
    out[0] = static_cast<unsigned char>(digits.size());
    memcpy(out + 1, digits.data(), digits.size());
}

}  // namespace

// Apostrophes count as word characters here, which keeps "don't" whole; FindNextWord strips them
// from the ends of a word itself.
bool CDocEditPane::IsSpellWordChar(uint8_t c) {
    for (int i = 0; i < 13; ++i)
        if (c >= kWCStart[i] && c <= kWCEnd[i]) return true;
    return false;
}

// Finds the first stretch of one kind that touches start..end and joins the runs of that kind that
// follow it. Runs of 5 plain, 3 hidden, 0 and 4 hidden characters give 5 to 12. The result covers
// whole runs, so it may begin before `start` and go beyond `end`; callers must allow for both.
// When nothing is found, `from` and `to` are left as they were.
bool CDocEditPane::FindNextRange(int kind, int32_t start, int32_t end, int32_t* from, int32_t* to) {
    start = std::clamp(start, 0, textLength);
    end = std::clamp(end, start, textLength);
    auto has = [&](const CStyleRun* r) {
        switch (kind) {
            case kRangeObject: return r->object != nullptr;
            case kRangeHidden: return r->style && (r->style->attributes & kAttrHidden);
            default: return r->style && (r->style->attributes & kQuoteAttrs);
        }
    };
    int32_t at = 0;
    CStyleRun* r = styleManager.RunFromOffset(start, 0, &at);
    for (; r && at < end; at += r->length, r = r->next) {
        if (r->length <= 0 || !has(r)) continue;
        *from = at;
        *to = at + r->length;
        // A run without length does not break the stretch, whatever its style.
        for (CStyleRun* n = r->next; n && (n->length <= 0 || has(n)); n = n->next) *to += n->length;
        return true;
    }
    return false;
}

bool CDocEditPane::FindNextObject(int32_t start, int32_t end, int32_t* from, int32_t* to) {
    return FindNextRange(kRangeObject, start, end, from, to);
}
bool CDocEditPane::FindNextHidden(int32_t start, int32_t end, int32_t* from, int32_t* to) {
    return FindNextRange(kRangeHidden, start, end, from, to);
}
bool CDocEditPane::FindNextQuote(int32_t start, int32_t end, int32_t* from, int32_t* to) {
    return FindNextRange(kRangeQuote, start, end, from, to);
}

// Sets spellStart and spellEnd, the range FindNextWord uses up, and keeps the selection itself
// apart for the cleanup. In "the quick fox" a selection of 5 to 7 is checked as 4 to 9. Without a
// selection the whole text is checked. It returns 0 when the text cannot be locked, before any of
// the range fields has changed.
int CDocEditPane::MyInitSpellSession() {
    int32_t lo = 0, hi = 0;
    GetSelection(&lo, &hi);
    LoadSpellSettings();
    if (hi > lo) {
        uint8_t state = 0;
        const char* t = LockText(&state);
        if (!t) return 0;
        savedSelStart = lo;
        savedSelEnd = hi;
        spellSelectionOnly = 1;
        // The range grows to the words at its two ends.
        int32_t start = lo;
        if (IsSpellWordChar(uint8_t(t[start])))
            while (start > 0 && IsSpellWordChar(uint8_t(t[start - 1]))) --start;
        int32_t end = hi;
        // The last selected character decides, not the one after it: a selection that ends with a
        // space does not draw in the next word.
        if (IsSpellWordChar(uint8_t(t[hi - 1])))
            while (end < textLength && IsSpellWordChar(uint8_t(t[end]))) ++end;
        UnlockText(state);
        spellStart = start;
        spellEnd = end;
    } else {
        spellSelectionOnly = 0;
        savedSelStart = 0;
        savedSelEnd = textLength;
        spellStart = 0;
        spellEnd = textLength;
    }
    done = 0;
    if (sendCheckRunning && dialog) dialog->ShowSendButton();
    return 1;
}

// Each call goes on from spellStart. On success the word lies at spellWordStart up to spellStart,
// which DoErrorFound and DisplayErrContext rely on, and `word` points at spellWord, which the next
// word found overwrites. A result of 0 means that the range is used up or the text could not be
// locked.
int CDocEditPane::FindNextWord(char** word, int32_t* length) {
    uint8_t state = 0;
    const char* t = LockText(&state);
    if (!t) return 0;
    int32_t limit = std::min(spellEnd, textLength);
    int32_t pos = std::max(spellStart, 0);
    int32_t from[kRangeKinds] = {}, to[kRangeKinds] = {};
    bool found[kRangeKinds] = {};
    const int kinds = options.ignoreQuoted ? kRangeKinds : kRangeQuote;
    auto lookup = [&](int k) {
        // The search goes to the end of the text rather than to `limit`, so that a range lying
        // across the limit is found with its full extent.
        found[k] = FindNextRange(k, pos, textLength, &from[k], &to[k]);
        // A range running past the end of the check ends the check at its start.
        if (found[k] && from[k] < limit && to[k] > limit) limit = from[k];
    };
    for (int k = 0; k < kinds; ++k) lookup(k);
    int result = 0;
    for (;;) {
        // To the next word character other than the apostrophe, jumping over
        // objects, hidden text and quoted text.
        while (pos < limit) {
            bool jumped = false;
            for (int k = 0; k < kinds; ++k) {
                if (found[k] && pos >= from[k] && pos < to[k]) {
                    pos = to[k];
                    lookup(k);
                    jumped = true;
                }
            }
            // The new position may lie inside a range of another kind, so the ranges are tested
            // again before a character is read.
            if (jumped) continue;
            const uint8_t c = uint8_t(t[pos]);
            if (IsSpellWordChar(c) && !IsApostrophe(c)) break;
            ++pos;
        }
        if (pos >= limit) {
            // A range across the end may have pulled `limit` back below spellStart; the maximum
            // keeps the walk from going backwards.
            spellStart = std::max(spellStart, std::min(pos, limit));
            break;
        }
        int32_t wordEnd = pos;
        // The word stops at the nearest range ahead but not at `limit`, so a word that begins
        // before the limit is read to its end.
        int32_t stop = textLength;
        for (int k = 0; k < kinds; ++k)
            if (found[k] && from[k] > pos) stop = std::min(stop, from[k]);
        while (wordEnd < stop && wordEnd - pos < kMaxWalkWord && IsSpellWordChar(uint8_t(t[wordEnd]))) ++wordEnd;
        // One closing apostrophe is dropped, so "dogs'" is checked as "dogs". The word cannot
        // become empty by this, since its first character is not an apostrophe.
        if (wordEnd > pos && IsApostrophe(uint8_t(t[wordEnd - 1]))) --wordEnd;
        // Both are set before the tests below, so that numbers and words in URLs move the walk
        // forward too.
        spellWordStart = pos;
        spellStart = wordEnd;
        const int32_t n = wordEnd - pos;
        const bool digits = std::all_of(t + pos, t + wordEnd, [](char c) { return c >= '0' && c <= '9'; });
        bool inURL = false;
        if (!digits && options.ignoreURLs) {
            int32_t us = -1, ue = -1;
            const int32_t kind = GetURLFromOffset(pos, nullptr, 0, nullptr, &us, &ue, 0);
            inURL = kind != kDetectedNothing && pos >= us && pos < ue;
        }
        pos = wordEnd;
        if (n <= 0 || digits || inURL) continue;
        // The bytes are copied while the text is still locked; `t` is not used after UnlockText.
        memcpy(spellWord, t + spellWordStart, size_t(n));
        spellWord[n] = 0;
        *word = spellWord;
        *length = n;
        result = 1;
        break;
    }
    UnlockText(state);
    return result;
}

// Tests a stretch of text by the bits of `flags`: 0x01 the bytes equal `string`, 0x02 no quoted
// text, 0x04 no URL beginning exactly at `start`, 0x08 no word character on either side, 0x10 no
// objects. Hidden text and a stretch outside the document are refused whatever the flags.
bool CDocEditPane::IsValidMatch(const char* string, const char* t, int32_t start, int32_t length, int flags) {
    const int32_t end = start + length;
    if (start < 0 || length < 0 || end > textLength) return false;
    int32_t s = 0;
    for (CStyleRun* r = styleManager.RunFromOffset(start, 0, &s); r && s < end; s += r->length, r = r->next) {
        // Runs that end at or before `start` do not touch the stretch.
        if (r->length <= 0 || s + r->length <= start) continue;
        if (r->style && (r->style->attributes & kAttrHidden)) return false;
        if ((flags & 0x02) && r->style && (r->style->attributes & kQuoteAttrs)) return false;
        if ((flags & 0x10) && r->object) return false;
    }
    if (flags & 0x04) {
        int32_t us = -1, ue = -1;
        if (GetURLFromOffset(start, nullptr, 0, nullptr, &us, &ue, 0) != kDetectedNothing && us == start) return false;
    }
    if ((flags & 0x01) && (!string || !t || memcmp(t + start, string, size_t(length)) != 0)) return false;
    if ((flags & 0x08) && t) {
        if (start > 0 && IsSpellWordChar(uint8_t(t[start - 1]))) return false;
        if (end < textLength && IsSpellWordChar(uint8_t(t[end]))) return false;
    }
    return true;
}

// The word is taken to end at spellStart: with spellStart 9 and length 5 the test covers 4 to 9.
// `word` goes in as the text, but neither flag that reads the text is set.
int CDocEditPane::ValidateError(const char* word, int32_t length) {
    const int flags = 0x10 | (options.ignoreURLs ? 0x04 : 0);
    return IsValidMatch(nullptr, word, std::max(0, spellStart - length), length, flags) ? 1 : 0;
}

// Replaces the word FindNextWord found last. If 4 to 9 becomes seven characters, delta is 2 and
// spellStart moves to 11, so the walk goes on behind the replacement and does not check it again.
// The two end offsets move along to cover the same text as before.
void CDocEditPane::DoErrorFound(tSpellErrorData* error) {
    const int32_t start = spellWordStart;
    const int32_t end = spellStart;
    if (!error || end <= start || end > textLength) return;
    const int32_t n = std::max<int32_t>(error->replacementLength, 0);
    const int32_t delta = n - (end - start);
    SetRecalc(start, end);
    DoReplace(start, end - start, error->replacement, n);
    spellEnd += delta;
    savedSelEnd += delta;
    spellStart += delta;
    SetSelect(start, start + n, 0, 0, 0);
    ReCalc();
    if (GetWindHnd()) ShiftIntoView(nullptr, 1);
}

void CDocEditPane::DisplayErrContext(tSpellErrorData* error, int select) {
    if (select) {
        DisplayContext(spellWordStart, spellStart);
    } else {
        SetRecalc(spellWordStart, spellStart);
        ResetCaretBlinkTimer();
    }
}

// A check of a selection puts that selection back; a check of the whole text leaves the caret
// where it stopped. A restart ends there, so that a waiting send command outlives it.
void CDocEditPane::MyCleanupSpellSession(int restarting) {
    spellStart = std::clamp(spellStart, 0, textLength);
    spellEnd = std::clamp(spellEnd, 0, textLength);
    if (spellSelectionOnly) {
        SetSelect(std::clamp(savedSelStart, 0, textLength), std::clamp(savedSelEnd, 0, textLength), 0, 0, 1);
    } else {
        SetSelect(spellStart, spellStart, 0, 0, 1);
    }
    if (restarting) return;
    if (GetWindHnd()) ShiftIntoView(nullptr, 1);
    ResetCaretBlinkTimer();
    // With spellEnd at 100, stopping at 99 or 100 counts as finished. Stopping earlier leaves
    // spellPending set, and PostProcessRequired will ask for a check again.
    if (spellStart >= spellEnd - 1) spellPending = 0;
    if (sendCheckRunning) {
        // The flag and the command are cleared before the command is posted, so one check posts it
        // at most once.
        sendCheckRunning = 0;
        const long command = sendCommand;
        sendCommand = 0;
        // The message goes once its check is complete.
        if (done && command && gApp) gApp->PostCommandToView(this, command, 0);
    }
}

void CDocEditPane::FinishSpellSession() {
    PostStatistics(1);
    DisposeSpellForms();
    CSpellChecker::FinishSpellSession();
}

// The new check is posted as a command instead of being called, so it starts after this call has
// returned.
void CDocEditPane::RestartSession() {
    OutlineSelection(0);
    CSpellChecker::RestartSession();
    if (gApp) gApp->PostCommandToView(this, kCmdSpellCheck, 0);
}

// The dialog's fields are filled first, so they are current even when the status text cannot be
// loaded.
void CDocEditPane::PostStatistics(int final) {
    if (dialog) {
        dialog->SetFieldLong(kSpellCheckedField, 0, wordsChecked);
        dialog->SetFieldLong(kSpellUnknownField, 0, unknownWords);
    }
    Str255 s;
    if (!TQGetIndString(s, kEditStatusList, final ? kStatusComplete : kStatusChecking)) return;
    unsigned char checked[16], unknown[16];
    Number(checked, wordsChecked);
    Number(unknown, unknownWords);
    ParamString(s, 255, nullptr, checked, unknown, nullptr);
    SetStatusString(s, kSpellStatusKind);
}

// Returns 1 when a check was started and `command` is held back until MyCleanupSpellSession posts
// it, 0 when the command may go ahead now.
int CDocEditPane::PostProcessRequired(long command) {
    DisposeSpellForms();
    LoadSpellSettings();
    if (!options.checkOnSend || !spellPending || sendCheckRunning || !CanEdit()) return 0;
    sendCheckRunning = 1;
    // The selection is emptied so that MyInitSpellSession takes the whole text. The flag and the
    // command are set before DoSpellCheck, because the session's setup and cleanup read them.
    SetSelect(0, 0, 0, 0, 1);
    sendCommand = command;
    DoSpellCheck();
    return 1;
}
