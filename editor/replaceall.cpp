// Replace All in one pass. Replacing the matches one after another moves the
// text's tail and every later line once per match, so the time per replacement
// grows with the document. Here the matches are found first on the unchanged
// text, exactly as the search run one after another would meet them; the new
// text of the span from the first match to the end of the last is built with
// its runs, put in with one insertion and the old span taken out with one
// deletion, recorded as one undo step, and the lines are laid out once.
//
// Each replacement takes the style the one-at-a-time road gives it: that of
// the match's last byte, cleaned of URL and quoting marks as typed text is. A
// document where a replacement would make that road repair more than its own
// text (link runs or body objects in or next to the span, paragraphs whose
// runs disagree on paragraph properties, a run list with neighbours of one
// style), or where a match's acceptance depends on an earlier replacement
// (whole words or URLs touching it), is left to that road.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/doceditpane.h"

namespace {

// The kinds of byte the URL probe builds its spans of: a span is a stretch of
// one kind.
int SpanKind(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') return 0;
    return b >= 32 ? 1 : 2;
}

bool BreaksParagraph(const std::string& s) { return s.find_first_of("\r\f") != std::string::npos; }

bool IsParagraphEnd(char c) { return c == '\r' || c == '\f'; }

// The style NearestTextStyle takes as it is.
bool UsableTextStyle(const CStyle* s) {
    return s && (s->classFlags & kStyleFlagText) && s->ClassID() == kClassTextStyle && !(s->attributes & kAttrHidden);
}

// Looks runs up for offsets that never decrease, as RunFromOffset answers.
class CRunCursor {
public:
    CRunCursor(const CStyleManager& manager, int32_t length) : run(manager.FirstRun()), total(length) {}
    CStyleRun* At(int32_t o, int atBoundary, int32_t* runStart) {
        while (run) {
            const int32_t end = start + run->length;
            if (o < end || (o == end && !(atBoundary && o < total && run->next))) break;
            start = end;
            run = run->next;
        }
        if (runStart) *runStart = start;
        return run;
    }

private:
    CStyleRun* run;
    int32_t start = 0;
    int32_t total;
};

}  // namespace

long CDocEditPane::ReplaceAllAtOnce() {
    if (!CanEdit() || !pFindList || pFindList->text.empty()) return -1;
    const std::string pattern = pFindList->text;
    const std::string with = pReplaceList ? pReplaceList->text : std::string();
    const int32_t n = int32_t(pattern.size()), w = int32_t(with.size());
    if (BreaksParagraph(pattern) || BreaksParagraph(with) || tempTypingStart >= 0 || pendingStyleSet || textLength <= 0)
        return -1;
    for (CStyleRun* r = styleManager.FirstRun(); r; r = r->next) {
        if (!r->style || r->length <= 0) return -1;
        if (r->next && r->next->style == r->style && r->next->object == r->object) return -1;
    }
    if (searchPosition < 0) OpenFindReplaceSession(-1);

    uint8_t state = 0;
    const char* t = LockText(&state);
    if (!t) return -1;
    struct tUnlock {
        const CDocEditPane* pane;
        uint8_t state;
        bool done = false;
        void operator()() {
            if (!done) pane->UnlockText(state);
            done = true;
        }
        ~tUnlock() { (*this)(); }
    } unlock{this, state};

    // ---- The matches, in the order the search run meets them ----
    const int backward = FindOptions.backward;
    const bool judgeWords = FindOptions.wholeWords != 0, judgeURLs = FindOptions.ignoreURLs != 0;
    const int32_t length = textLength;
    std::vector<int32_t> order;
    std::set<int32_t> taken;
    // Whether every byte of [from, to) is of the kind.
    auto allOfKind = [&](int32_t from, int32_t to, int kind) {
        for (int32_t i = from; i < to; ++i)
            if (SpanKind(t[i]) != kind) return false;
        return true;
    };
    // A candidate cannot be judged on the unchanged text when it overlaps a
    // replaced match, or when the bytes around it that decide it (its
    // neighbours for whole words, its span for URLs) reach one.
    const std::function<bool(long)> unsure = [&](long at) {
        const int32_t cs = int32_t(at), ce = cs + n;
        const auto right = taken.lower_bound(cs);
        if (right != taken.end() && *right < ce) return true;
        const int kind = SpanKind(t[cs]);
        if (right != taken.begin()) {
            const int32_t leftEnd = *std::prev(right) + n;
            if (leftEnd > cs || (judgeWords && leftEnd == cs) || (judgeURLs && allOfKind(leftEnd, cs, kind))) return true;
        }
        if (right != taken.end()) {
            const int32_t rightStart = *right;
            if ((judgeWords && rightStart == ce) || (judgeURLs && allOfKind(cs, rightStart, kind))) return true;
        }
        return false;
    };
    int32_t pos = searchPosition;
    const int32_t origin = searchOrigin;
    int wrapped = searchWrapped;
    auto take = [&](int32_t at) {
        order.push_back(at);
        taken.insert(at);
        pos = backward ? at : at + n;
    };
    if (searchMatch) {
        const int32_t at = backward ? pos : pos - n;
        if (at < 0 || at + n > length) return -1;
        take(at);
    }
    while (true) {
        long limit = wrapped ? origin : (backward ? 0 : length);
        long found = DoSearch(pattern.data(), n, pos, limit, backward, &unsure);
        if (found == -1 && !wrapped) {
            pos = backward ? length : 0;
            limit = origin;
            wrapped = 1;
            found = DoSearch(pattern.data(), n, pos, limit, backward, &unsure);
        }
        if (found == -2) return -1;
        if (found < 0) break;
        // The run's origin moves with the replacements before it; one across
        // it has no place to move it to.
        if (found < origin && found + n > origin) return -1;
        take(int32_t(found));
    }
    if (order.empty()) return -1;

    // ---- The style each replacement takes ----
    const std::vector<int32_t> starts(taken.begin(), taken.end());
    // Body objects and link text stay out of the span and its edges: the
    // span is built of text runs only, and no link is repaired next to it.
    {
        int32_t rs = 0;
        const int32_t from = std::max(starts.front() - 1, 0), to = std::min(starts.back() + n + 1, length);
        for (CStyleRun* x = CRunCursor(styleManager, length).At(from, 1, &rs); x && rs < to; rs += x->length, x = x->next)
            if (x->object || (x->style->attributes & kAttrHyperlinkText)) return -1;
    }
    // The style of the run the insertion grows and the style it copies.
    std::vector<std::pair<CStyle*, CStyle*>> sources;
    if (w > 0) {
        CRunCursor grown(styleManager, length);
        int32_t paragraphEnd = -1;
        CRunCursor paragraphRuns(styleManager, length);
        for (int32_t s : starts) {
            const int32_t caret = s + n;
            const int after = s == order.front() ? insertAfterBoundary : 0;
            CStyleRun* g = grown.At(caret, 0, nullptr);
            // The first replacement looks past the boundary when the caret did.
            CStyleRun* r = after ? CRunCursor(styleManager, length).At(caret, 1, nullptr) : g;
            if (!g || !g->style || !r || !UsableTextStyle(r->style)) return -1;
            sources.emplace_back(g->style, r->style);
            // Typed text evens out the paragraph it lands in: the paragraph
            // must be even already.
            if (s < paragraphEnd) continue;
            int32_t ps = s, pe = caret;
            while (ps > 0 && !IsParagraphEnd(t[ps - 1])) --ps;
            while (pe < length && !IsParagraphEnd(t[pe])) ++pe;
            if (pe < length) ++pe;
            paragraphEnd = pe;
            int32_t rs = 0;
            bool mixed = false;
            CStyleRun* head = paragraphRuns.At(ps, 1, &rs);
            for (CStyleRun* x = head; x && rs < pe && !mixed; rs += x->length, x = x->next)
                mixed = x->style != head->style;
            if (mixed) {
                CTextStyle common;
                tStyleModeSet set;
                styleManager.GetContinuousTextStyle(&common, &set, ps, pe);
                if ((0x3EF & ~set.para) || (0x80 & ~set.text)) return -1;
            }
        }
    }

    // ---- The new span: its bytes and its runs ----
    const int32_t spanStart = starts.front(), spanEnd = starts.back() + n;
    std::map<std::pair<CStyle*, CStyle*>, CStyle*> made;
    for (const auto& source : sources) {
        if (made.count(source)) continue;
        std::unique_ptr<CTextStyle> given(CopyTextStyle(source.second));
        given->attributes &= ~(kAttrURLText | kAttrQuoted);
        CStyle* style = source.first;
        if (!styleManager.StyleArrayOperate(&style, given.get(), &kCompleteStyleModeSet, 1)) return -1;
        made[source] = style;
    }
    std::string bytes;
    bytes.reserve(size_t(spanEnd - spanStart) + starts.size() * size_t(w));
    std::vector<std::pair<int32_t, CStyle*>> pieces;
    auto addPiece = [&](int32_t count, CStyle* style) {
        if (count <= 0) return;
        if (!pieces.empty() && pieces.back().second == style) pieces.back().first += count;
        else pieces.emplace_back(count, style);
    };
    CRunCursor kept(styleManager, length);
    int32_t at = spanStart;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int32_t s = starts[i];
        bytes.append(t + at, size_t(s - at));
        int32_t rs = 0;
        for (CStyleRun* x = kept.At(at, 1, &rs); x && rs < s; rs += x->length, x = x->next)
            addPiece(std::min(s, rs + x->length) - std::max(at, rs), x->style);
        if (w > 0) {
            bytes += with;
            addPiece(w, made[sources[i]]);
        }
        at = s + n;
    }
    unlock();

    // ---- The change: the new span in after the old, then the old out ----
    ModifyCaret(kCaretHide);
    spellPending = 1;
    Flush();
    // The host hears each replacement, below, as the one-at-a-time road tells
    // it, not the span.
    hooksHeld = 1;
    const int32_t added = int32_t(bytes.size());
    if (added > 0) {
        if (!InsertPlain(spanEnd, bytes.data(), added)) {
            hooksHeld = 0;
            return -1;
        }
        // The insertion grew the run holding the byte before it; the new span
        // gets its own runs, and that run's remainder follows them.
        int32_t gs = 0;
        CStyleRun* holder = styleManager.RunFromOffset(spanEnd, 1, &gs);
        if (!holder) {
            hooksHeld = 0;
            return -1;
        }
        const int32_t tail = gs + holder->length - (spanEnd + added);
        holder->length = spanEnd - gs;
        CStyleRun* last = holder;
        for (const auto& [count, style] : pieces) {
            auto* run = new CStyleRun;
            run->length = count;
            run->style = style;
            styleManager.InsertRun(run, last);
            last = run;
        }
        if (tail > 0) {
            auto* run = new CStyleRun;
            run->length = tail;
            run->style = holder->style;
            styleManager.InsertRun(run, last);
        }
        styleManager.MergeSameStyleRuns(holder);
        styleManager.UpdateStats();
        SetDirty();
        auto parcel = std::make_unique<CDocParcel>();
        parcel->SetContentType(kContentRunsOnly);
        CopyToParcel(spanEnd, added, parcel.get(), kContentRunsOnly);
        EditHook(kActionTyping, spanEnd, bytes.data(), added, &parcel);
        LinkNextAction();
    }
    DeleteText(spanStart, spanEnd, kActionReplace, 0);
    hooksHeld = 0;
    // In the order made, each replacement is its new text after the match and
    // the match taken out, at the places the replacements made before it
    // (counted by a Fenwick tree over the sorted matches) moved it to.
    std::vector<int32_t> told(starts.size() + 1, 0);
    for (int32_t s : order) {
        const size_t index = size_t(std::lower_bound(starts.begin(), starts.end(), s) - starts.begin());
        int32_t earlier = 0;
        for (size_t i = index; i > 0; i -= i & (~i + 1)) earlier += told[i];
        const int32_t at = s + earlier * (w - n);
        if (w > 0) CallInsertHook(at + n, with.data(), w);
        CallDeleteHook(at, n);
        for (size_t i = index + 1; i < told.size(); i += i & (~i + 1)) ++told[i];
    }

    // The search run closes where its last, fruitless search started (the
    // start or the end of the text when it wrapped then), moved by the
    // replacements before that place.
    const auto before = int32_t(std::lower_bound(starts.begin(), starts.end(), pos) - starts.begin());
    const int32_t last = order.back();
    const auto beforeLast = int32_t(std::lower_bound(starts.begin(), starts.end(), last) - starts.begin());
    selAnchor.offset = selActive.offset = last + beforeLast * (w - n);
    LayoutChanged();
    SetRecalc(spanStart, spanStart + added);
    searchPosition = pos + before * (w - n);
    searchMatch = 0;
    CloseFindReplaceSession();
    return long(order.size());
}
