/*
 * Splits an RTF buffer into text, control words and groups and passes them to the destinations
 * that build the document. ParseRtfBuffer walks the bytes once and calls DeliverText, Control,
 * Unicode, EnterGroup and LeaveGroup, which work on the top entry of a stack of group states. They
 * share depth and skipLevel: while skipLevel is not 0, braces are still counted but no text or
 * control word reaches a destination. The root destination creates the document destination on
 * \rtf1 and owns it, so results are handed over when the root is deleted, and the exchange has to
 * outlive the parser.
 */
#include "document/rtfparser.h"

#include <cstring>
#include <new>

#include "document/rtfmaindest.h"
#include "foundation/debug_out.h"

// ---- CRtfDest ----

CRtfDest::CRtfDest(CDocExchange* exchange) : exchange(exchange) {}

CRtfDest::~CRtfDest() {
    RtfStoreStyleMode(exchange, styleMode);
    // The document destination stores its own mode (and its results) last.
    delete docDest;
}

tCmpStylRec RtfZeroStyle() {
    tCmpStylRec style;
    style.classID = 0;
    style.attributes = 0;
    style.nameIndex = 0;
    style.numSpecIndex = 0;
    style.revIndex = 0;
    style.alignment = 0;
    style.leftMargin = 0;
    style.rightMargin = 0;
    style.textColour = 0;
    style.backColour = 0;
    style.paraSpacing = 0;
    style.leftIndent = 0;
    style.rightIndent = 0;
    style.firstIndent = 0;
    style.tabListIndex = 0;
    style.face = 0;
    style.fontIndex = 0;
    style.size = 0;
    style.ruleHeight = 0;
    style.ruleWidth = 0;
    style.pictAlign = 0;
    style.lineSpacing = 0;
    style.visible = 0;
    return style;
}

tCmpStylRec CRtfDest::BlankStyle() {
    tCmpStylRec style = RtfZeroStyle();
    style.classID = kClassTextStyle;
    style.nameIndex = -1;
    style.numSpecIndex = -1;
    style.revIndex = -1;
    style.tabListIndex = 1;
    // 0 is a valid font index, so "no font" has to be -1 and not the zero that RtfZeroStyle
    // leaves.
    style.fontIndex = -1;
    style.size = 0;
    return style;
}

void CRtfDest::GetStyle(tCmpStylRec* style) const {
    if (style) *style = BlankStyle();
}

CRtfDest* CRtfDest::HandleControl(const char* word, int32_t param) {
    if (std::strcmp(word, "*") == 0) return nullptr;
    if (std::strcmp(word, "rtf") == 0) {
        if (param != 1) return nullptr;
        // One document per parse: a later \rtf1 group goes on with it. (A second
        // document would hand over its text in place of the first's, under the
        // first's runs.)
        if (!docDest) docDest = new (std::nothrow) CRtfMainDest(exchange);
        // Still null if the allocation failed; the parser then skips the group as it does for any
        // null answer.
        return docDest;
    }
    // Other words leave the root in charge. Its HandleText does nothing, so text outside an \rtf1
    // group is dropped.
    return this;
}

// ---- CRtfParser ----

CRtfParser::CRtfParser(CDocExchange* exchange) : root(new CRtfDest(exchange)) {}

CRtfParser::~CRtfParser() {
    // The stack entries point at destinations that go away with the root, so they are dropped
    // first.
    PopAll();
    delete root;
}

// The old root is deleted before the new one is stored, so newRoot must be a different object.
// With a null root, ParseRtfBuffer returns at once.
void CRtfParser::SetRootDestination(CRtfDest* newRoot) {
    PopAll();
    delete root;
    root = newRoot;
}

// The copy shares the destination pointer of the given state; the stack owns its entries, not the
// destinations.
void CRtfParser::Push(const State& state) {
    State* s = new (std::nothrow) State(state);
    if (!s) return;
    s->below = top;
    top = s;
}

// Frees the entries only. Several of them may name the same destination, so none is flushed or
// deleted here.
void CRtfParser::PopAll() {
    while (top) {
        State* below = top->below;
        delete top;
        top = below;
    }
}

void CRtfParser::DeliverText(const char* bytes, size_t length) {
    if (length == 0 || skipLevel != 0 || !top || !top->dest) return;
    top->dest->HandleText(bytes, length);
}

// A new destination replaces only the one in the top entry, so the enclosing group gets its own
// back when this one is popped. A null answer at depth 3 sets skipLevel to 3: a group opened
// inside raises depth to 4 without a push, and the brace that closes depth 3 ends the skipping.
void CRtfParser::Control(const char* word, int32_t param) {
    if (skipLevel != 0 || !top || !top->dest) return;
    CRtfDest* next = top->dest->HandleControl(word, param);
    if (next)
        top->dest = next;
    else
        skipLevel = depth;
}

void CRtfParser::Unicode(uint32_t code) {
    if (skipLevel != 0 || !top || !top->dest) return;
    if (top->dest->HandleUnicode(code)) fallbackLeft = top->fallbackCount;
}

void CRtfParser::EnterGroup() {
    // Counted even inside a skipped group, or LeaveGroup could not tell which closing brace ends
    // the skipping.
    ++depth;
    if (skipLevel != 0) return;
    if (!top) {
        TQprintf("RTF State Stack corruption!");
        return;
    }
    if (depth > kRtfMaxGroupDepth) {
        // Too deep to keep a state for: the group is read past, not into.
        skipLevel = depth;
        return;
    }
    // Saves the destination's current formatting in the enclosing group's entry before that entry
    // is copied. LeaveGroup hands it back through SetStyle.
    if (top->dest) top->dest->GetStyle(&top->style);
    // The outermost group opened inside hyperlink text; leaving it ends the link.
    if ((top->style.attributes & kAttrHyperlinkText) && linkLevel == 0) linkLevel = depth;
    Push(*top);
}

void CRtfParser::LeaveGroup() {
    // Cleared before the test below, because a group skipped from within was pushed when it opened
    // and still has to be popped.
    if (depth == skipLevel) skipLevel = 0;
    if (depth == linkLevel) linkLevel = 0;
    // Groups beyond the depth limit were read past without a state of their own.
    if (skipLevel == 0 && depth <= kRtfMaxGroupDepth) {
        if (top && top->below) {
            State* popped = top;
            top = top->below;
            CRtfDest* dest = popped->dest;
            delete popped;
            // Flushed before SetStyle, so that text the destination still holds is finished under
            // the formatting of the group it belongs to.
            if (dest) dest->Flush();
            if (linkLevel != 0)
                top->style.attributes |= kAttrHyperlinkText;
            else
                top->style.attributes &= ~uint32_t(kAttrHyperlinkText);
            if (top->dest) top->dest->SetStyle(top->style);
        } else {
            TQprintf("RTF State Stack corruption!");
        }
    }
    --depth;
}

namespace {
bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

void CRtfParser::ParseRtfBuffer(const uint8_t* bytes, size_t length) {
    if (!bytes || length == 0 || bytes[0] != '{' || !root) return;
    PopAll();
    State first;
    first.style = RtfZeroStyle();
    first.dest = root;
    Push(first);
    depth = 0;
    skipLevel = 0;
    linkLevel = 0;
    fallbackLeft = 0;

    size_t i = 0;
    size_t pending = 0;  // start of the plain bytes not yet delivered
    auto deliver = [&](size_t end) {
        if (end > pending) DeliverText(reinterpret_cast<const char*>(bytes + pending), end - pending);
    };
    bool closed = false;
    while (i < length) {
        uint8_t c = bytes[i];
        // Line ends cut the text but are not part of it, and they do not count as fallback
        // characters.
        if (c == '\r' || c == '\n') {
            deliver(i);
            pending = ++i;
        } else if (c == '{') {
            fallbackLeft = 0;  // a group ends a fallback early
            if (top && top->dest && skipLevel == 0) top->dest->Flush();
            deliver(i);
            pending = ++i;
            EnterGroup();
        } else if (c == '}') {
            fallbackLeft = 0;
            deliver(i);
            pending = ++i;
            LeaveGroup();
            if (depth <= 0) {
                closed = true;
                break;
            }
        } else if (c == '\\') {
            deliver(i);
            ++i;
            if (i >= length) {
                pending = i;
                break;
            }
            // A control word or symbol is one character of a fallback.
            const bool fallback = fallbackLeft > 0;
            if (fallback) --fallbackLeft;
            uint8_t s = bytes[i];
            if (IsLetter(s)) {
                char word[kRtfMaxWordLength + 1];
                int n = 0;
                while (i < length && IsLetter(bytes[i]) && n < kRtfMaxWordLength) word[n++] = char(bytes[i++]);
                word[n] = 0;
                int32_t param = kRtfNoParam;
                bool hasParam = false;
                size_t d = i;
                bool negative = false;
                // A minus sign belongs to the number only when a digit follows; in \b-x the "-x"
                // stays text.
                if (d < length && bytes[d] == '-' && d + 1 < length && IsDigit(bytes[d + 1])) {
                    negative = true;
                    ++d;
                }
                if (n == kRtfMaxWordLength && d < length && IsLetter(bytes[d])) {
                    // The rest of an over-long word stays in the input as text.
                } else if (d < length && IsDigit(bytes[d])) {
                    int64_t value = 0;
                    while (d < length && IsDigit(bytes[d])) {
                        // Growth stops once the value reaches INT32_MAX, so the 64-bit sum cannot
                        // overflow, while the remaining digits are still consumed. 99999999999
                        // stops at 9999999999 and is then clamped to 2147483647.
                        if (value < INT32_MAX) value = value * 10 + (bytes[d] - '0');
                        ++d;
                    }
                    if (value > INT32_MAX) value = INT32_MAX;
                    param = int32_t(negative ? -value : value);
                    hasParam = true;
                    i = d;
                    // One space ends the control word and is swallowed; a second one is text.
                    if (i < length && bytes[i] == ' ') ++i;
                } else if (i < length && bytes[i] == ' ') {
                    ++i;
                }
                // Handled ahead of the fallback test and even in skipped groups, since the binary
                // bytes must be stepped over in any case: a brace among them would otherwise open
                // or close a group.
                if (std::strcmp(word, "bin") == 0) {
                    if (hasParam && param > 0) {
                        size_t count = size_t(param);
                        if (count > length - i) count = length - i;  // never past the buffer
                        if (skipLevel == 0 && top && top->dest && !fallback) {
                            top->dest->HandleControl("bin", param);
                            top->dest->HandleData(bytes + i, count);
                        }
                        i += count;
                    }
                } else if (fallback) {
                    // Written for readers that do not know the character before it.
                } else if (std::strcmp(word, "u") == 0) {
                    // A 16-bit value, written signed above 32767.
                    if (hasParam && param >= -32768 && param <= 65535) Unicode(uint32_t(param < 0 ? param + 65536 : param));
                } else {
                    if (param < -kRtfParamLimit || param > kRtfParamLimit) param = kRtfNoParam;
                    // Kept in the group's entry, so inner groups inherit the count and it lapses
                    // when the group closes. A missing parameter is negative and changes nothing.
                    if (std::strcmp(word, "uc") == 0 && top && skipLevel == 0 && param >= 0)
                        top->fallbackCount = param;
                    Control(word, param);
                }
            } else if (s == '*') {
                ++i;
                if (!fallback) Control("*", kRtfNoParam);
            } else if (s == '\'') {
                ++i;
                // Without two hex digits only the \' is dropped, and what follows is read as
                // usual.
                if (i + 1 < length && HexValue(bytes[i]) >= 0 && HexValue(bytes[i + 1]) >= 0) {
                    // For example, \'e9 gives 14 * 16 + 9 = 233. The byte is delivered alone, so
                    // destinations receive such text in pieces.
                    char byte = char(HexValue(bytes[i]) * 16 + HexValue(bytes[i + 1]));
                    i += 2;
                    if (!fallback) DeliverText(&byte, 1);
                }
            } else {
                // An escaped line feed becomes a carriage return; any other symbol stands for
                // itself, as \{ does for a brace.
                char byte = (s == '\n') ? '\r' : char(s);
                ++i;
                if (!fallback) DeliverText(&byte, 1);
            }
            pending = i;
        } else if (fallbackLeft > 0) {
            // A plain character of a fallback.
            deliver(i);
            --fallbackLeft;
            pending = ++i;
        } else {
            ++i;
        }
    }
    if (!closed) {
        // Text read before the input broke off is still delivered.
        deliver(i < length ? i : length);
        TQprintf("RTF buffer truncated.\n");
    }
    PopAll();
}

int EnumControlWord(const char* word, const char* const* table, int count) {
    if (!word || !table) return -1;
    int low = 0;
    int high = count - 1;
    // Searching "ul" in {"b", "i", "ul"} tries index 1, moves low to 2 and returns 2. A count of 0
    // makes high -1, so the loop never runs.
    while (low <= high) {
        int mid = (low + high) / 2;
        int c = std::strcmp(word, table[mid]);  // strcmp compares as unsigned bytes
        if (c == 0) return mid;
        if (c < 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}
