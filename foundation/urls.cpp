// URL and mail-address detection in running text; URI escaping.
#include "foundation/urls.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsAlnum(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// strchr would also find the terminator of the set, so a zero byte is excluded first.
bool InSet(uint8_t c, const char* set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

bool IsSchemeChar(uint8_t c) { return IsAlnum(c) || InSet(c, "+-."); }
// Wider than IsXChar, for the part after the host. Blanks, double quotes, angle brackets and bytes
// from 128 up are in neither set, so they end a URL.
bool IsURLChar(uint8_t c) { return IsXChar(c) || InSet(c, "{}|\\^~[]`#"); }
bool IsNewsChar(uint8_t c) { return IsAlnum(c) || InSet(c, ".-"); }
bool IsBracket(uint8_t c) { return InSet(c, "()[]{}"); }
bool IsPostHostChar(uint8_t c) { return IsAlnum(c); }
bool IsMailDomainChar(uint8_t c) { return IsAlnum(c) || InSet(c, ".-_"); }
bool IsDomainLiteralChar(uint8_t c) { return InSet(c, "0123456789.]"); }
bool IsPunctuation(uint8_t c) { return InSet(c, ",;:?"); }
bool IsTrailByte(uint8_t c) { return c >= 32; }

// The local part of a mail address: printable ASCII; outside quotes without the
// blank and the specials of RFC 822.
bool IsMailLocal(uint8_t c, bool quoted) {
    if (c < 32 || c > 126) return false;
    if (quoted) return true;
    return !InSet(c, " ()<>@,;:\\\".[]");
}

// Zero means that no bracket is open; StepState tests fClosingBracket for it.
uint8_t ClosingFor(uint8_t opening) {
    switch (opening) {
        case '(': return ')';
        case '[': return ']';
        case '{': return '}';
        default: return 0;
    }
}

// Does not stop at a terminator, so both texts must hold n characters. The callers here check the
// buffered length first.
bool EqualNoCase(const char* a, const char* b, int n) {
    for (int i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Characters that never go into a URI unescaped.
const char httpUnsafeCharacters[] = "<>\"#%{}|\\^~[]`+";

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Valid only for characters that pass IsHexDigit; anything else falls through to the last line and
// gives a meaningless number.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

}  // namespace

// Round brackets belong to this set, which is why StepState tests brackets separately before it
// takes a character.
bool IsXChar(uint8_t c) { return IsAlnum(c) || InSet(c, "$-_.+!*'(),;/?:@&=%"); }

// With all lead ranges zero no byte counts as a lead byte, so text is read as single bytes until
// SetCharset selects a two-byte charset.
CURLDetector::CURLDetector(tURLDetectorMode mode, int32_t blankEndsAddress)
    : fBuffer{}, fWritePos(0), fMode(mode), fState(kBetween), fCharset(10000), fQuoted(0),
      fBlankEnds(blankEndsAddress), fEscape(0), fDots(0), fPrevious(0), fLeadByte(0),
      fClosingBracket(0), fPosition(0), fLeadRanges{0, 0, 0, 0} {}

CURLDetector::~CURLDetector() = default;

void CURLDetector::SetCharset(uint16_t charset) {
    fCharset = charset;
    // Two ranges, each stored with the upper limit before the lower one, in the order IsLeadByte
    // reads them.
    uint8_t r[4] = {0, 0, 0, 0};
    switch (charset) {
        case 932:
        case 10001:
            r[0] = 0x9F; r[1] = 0x81; r[2] = 0xEF; r[3] = 0xE0;
            break;
        case 936:
        case 949:
        case 10003:
        case 10025:
        case 20001:
            // An upper limit of zero turns the first range into the single value 0x8E, next to the
            // real range 0xA1 to 0xFE.
            r[0] = 0; r[1] = 0x8E; r[2] = 0xFE; r[3] = 0xA1;
            break;
        case 950:
        case 10002:
            // The second range stays 0 to 0 and matches nothing, because IsLeadByte rejects zero
            // beforehand.
            r[0] = 0xFE; r[1] = 0xA1;
            break;
        default:
            break;
    }
    std::memcpy(fLeadRanges, r, sizeof r);
}

// Default hooks without effect. The detector hands over passed text, matches and state changes
// through them.
void CURLDetector::HandleChar(uint8_t) {}
void CURLDetector::DetectedURL(const char*) {}
void CURLDetector::DetectedURLAt(int32_t, int32_t) {}
void CURLDetector::DetectedMailto(const char*) {}
void CURLDetector::DetectedMailtoAt(int32_t, int32_t) {}
void CURLDetector::CurrentState(tURLState) {}

bool CURLDetector::IsLeadByte(uint8_t c) const {
    if (c == 0) return false;
    const uint8_t hi1 = fLeadRanges[0], lo1 = fLeadRanges[1];
    const uint8_t hi2 = fLeadRanges[2], lo2 = fLeadRanges[3];
    if (hi1 != 0) {
        if (c >= lo1 && c <= hi1) return true;
    } else if (c == lo1) {
        return true;
    }
    return c >= lo2 && c <= hi2;
}

// The state lives in the object, so a URL may be split over several calls. A null text marks the
// end; without that call a candidate at the very end of the text stays in the buffer unreported.
void CURLDetector::Input(const void* text, int32_t count) {
    if (text == nullptr) {
        EndOfText();
        return;
    }
    const uint8_t* p = static_cast<const uint8_t*>(text);
    for (int32_t i = 0; i < count; ++i) HandleOneChar(p[i]);
}

// Adds c to the candidate. Together with PassThrough it is the place where fPosition advances, so
// each character must go through exactly one of the two or the reported positions shift.
void CURLDetector::Take(uint8_t c) {
    fBuffer[fWritePos++] = static_cast<char>(c);
    fPrevious = c;
    ++fPosition;
}

// For characters outside any candidate: they go straight to HandleChar in mode 1 and are only
// counted otherwise.
void CURLDetector::PassThrough(uint8_t c) {
    if (fMode == kPassThrough) HandleChar(c);
    fPrevious = c;
    ++fPosition;
}

void CURLDetector::HandleOneChar(uint8_t c) {
    // A full candidate takes nothing more; the character is not even counted.
    if (fWritePos >= kMaxCandidate) return;
    // Called before c is examined, so the hook sees the state left by the character before it.
    if (fMode == kPassThrough) CurrentState(fState);
    if (fState == kBetween) {
        StartFresh(c);
        return;
    }
    // A refused character ends the candidate but may begin the next one. Flush has to come first,
    // since StartFresh writes to the start of the buffer.
    if (!StepState(c)) {
        Flush();
        StartFresh(c);
    }
}

void CURLDetector::StartFresh(uint8_t c) {
    // The second byte of a two-byte character must not start a candidate, even if its value is
    // that of a letter.
    if (fLeadByte != 0) {
        fLeadByte = 0;
        if (IsTrailByte(c)) {
            PassThrough(c);
            return;
        }
    }
    if (IsLeadByte(c)) {
        fLeadByte = c;
        PassThrough(c);
        return;
    }
    if (IsSchemeChar(c)) {
        fState = kWord;
        // Remembers the bracket in front of the word, so that a URL written inside "(" and ")"
        // ends before the ")". fPrevious must be read before Take overwrites it.
        fClosingBracket = ClosingFor(fPrevious);
        Take(c);
    } else if (IsMailLocal(c, false) && c != ' ') {
        fState = kMailLocal;
        Take(c);
    } else if (c == '"') {
        fQuoted = 1;
        fState = kQuotedPhrase;
        Take(c);
    } else {
        PassThrough(c);
    }
}

// The whole buffer must equal one of the prefixes. It is asked while the dot is still unbuffered,
// so "www" matches but "xwww" does not.
bool CURLDetector::HostPrefixInBuffer() const {
    static const char* const kPrefixes[] = {"qv", "www", "ftp", "www2", "www3", "news", "nntp"};
    for (const char* prefix : kPrefixes) {
        const int n = static_cast<int>(std::strlen(prefix));
        if (fWritePos == n && EqualNoCase(fBuffer, prefix, n)) return true;
    }
    return false;
}

// True when the n characters just before the buffered colon are the word.
bool CURLDetector::BufferEndsWithBeforeColon(const char* word) const {
    // For "mailto:" fWritePos is 7 and n is 6, so the comparison starts at 7 - 1 - 6 = 0. Text in
    // front of the word does not prevent a match.
    const int n = static_cast<int>(std::strlen(word));
    if (fWritePos < n + 1) return false;
    return EqualNoCase(fBuffer + fWritePos - 1 - n, word, n);
}

// Advances the candidate by one character. True means that c was taken into the buffer; false
// means that c does not belong to it, is not stored, and has to be offered to StartFresh after a
// flush.
bool CURLDetector::StepState(uint8_t c) {
    const bool blankEnds = fBlankEnds != 0;
    switch (fState) {
        case kQuotedPhrase:
            // The character after a backslash is taken as it is, so an escaped quote does not
            // close the phrase.
            if (fEscape) {
                fEscape = 0;
                Take(c);
                return true;
            }
            if (c == '\\' && fQuoted) {
                fEscape = 1;
                Take(c);
                return true;
            }
            if (c == '"') {
                fQuoted = !fQuoted;
                Take(c);
                return true;
            }
            if (fQuoted) {
                if (IsSchemeChar(c) || IsMailLocal(c, true)) {
                    Take(c);
                    return true;
                }
                // A control character or a byte above 126 inside the quotes ends the candidate.
                fQuoted = 0;
                return false;
            }
            if (fLeadByte != 0) {
                fLeadByte = 0;
                if (IsTrailByte(c)) {
                    Take(c);
                    return true;
                }
                if (c == '@' || c == ':') {
                    fState = c == '@' ? kAfterAt : kAfterColon;
                    Take(c);
                    return true;
                }
                if (IsLeadByte(c)) return false;
                Take(c);
                return true;
            }
            if (c == '@') {
                fState = kAfterAt;
                Take(c);
                return true;
            }
            if (c == ':') {
                fState = kAfterColon;
                Take(c);
                return true;
            }
            if (c == '.') {
                if (HostPrefixInBuffer()) {
                    fState = kAfterHostPrefix;
                    ++fDots;
                }
                Take(c);
                return true;
            }
            // Blanks may stand between the quoted phrase and the "@", unless the caller chose that
            // a blank ends an address.
            if (c == ' ') {
                if (blankEnds) return false;
                Take(c);
                return true;
            }
            if (IsMailLocal(c, false)) {
                Take(c);
                return true;
            }
            return false;

        case kWord:
            if (fLeadByte != 0 || IsLeadByte(c)) return false;
            // The word may be a scheme. Its name is not compared with a list: any word followed by
            // "://" can go on to a host.
            if (c == ':') {
                fState = kAfterColon;
                Take(c);
                return true;
            }
            if (c == '.') {
                if (HostPrefixInBuffer()) {
                    fState = kAfterHostPrefix;
                    ++fDots;
                } else {
                    // A dotted word without a known host prefix can only become the local part of
                    // a mail address. If no "@" follows, Flush drops it.
                    fState = kMailLocal;
                }
                Take(c);
                return true;
            }
            if (IsSchemeChar(c)) {
                Take(c);
                return true;
            }
            if (IsMailLocal(c, fQuoted != 0)) {
                fState = kMailLocal;
                Take(c);
                return true;
            }
            if (c == '@') {
                fState = kAfterAt;
                Take(c);
                return true;
            }
            if (c == ' ') {
                if (blankEnds) return false;
                // The word may still be a local part with blanks before its "@". In plain prose
                // the next letter is refused in kMailBlanks, the word is dropped and the letter
                // starts a new one.
                fState = kMailBlanks;
                Take(c);
                return true;
            }
            if (c == '"' && !fQuoted && (fPrevious == ' ' || fPrevious == '.')) {
                fQuoted = 1;
                fState = kQuotedPhrase;
                Take(c);
                return true;
            }
            return false;

        case kAfterColon:
            if (c == '/') {
                fState = kAfterSlash;
                Take(c);
                return true;
            }
            if (BufferEndsWithBeforeColon("mailto")) {
                if (c == '"') {
                    // "mailto:" itself is not part of a quoted address.
                    Flush();
                    // Must follow the flush, which clears fQuoted and sets the state back to
                    // kBetween.
                    fQuoted = 1;
                    fState = kMailLocal;
                    Take(c);
                    return true;
                }
                if (IsXChar(c)) {
                    // An unquoted "mailto:" goes on as a URL, so the match is reported through
                    // DetectedURL and not as a mail address.
                    fState = kRest;
                    Take(c);
                    return true;
                }
                return false;
            }
            // "news:" needs no slashes, but its first character must be a letter, a digit, "." or
            // "-".
            if (BufferEndsWithBeforeColon("news") && IsNewsChar(c)) {
                fState = kRest;
                Take(c);
                return true;
            }
            return false;

        case kAfterSlash:
            if (c == '/') {
                fState = kAfterTwoSlashes;
                Take(c);
                return true;
            }
            return false;

        case kAfterTwoSlashes:
            if (IsXChar(c)) {
                fState = kHost;
                Take(c);
                return true;
            }
            return false;

        case kHost:
        case kRest:
        case kMailDomain: {
            // Tested before the character class, because "/" is also an IsXChar and would
            // otherwise leave the state at kHost, where the narrower set applies.
            if (fState == kHost && c == '/') {
                fState = kRest;
                Take(c);
                return true;
            }
            // Comes before the class test, since closing brackets are themselves valid URL
            // characters.
            if (fClosingBracket != 0 && c == fClosingBracket) return false;
            const bool inClass = fState == kHost   ? IsXChar(c)
                                 : fState == kRest ? IsURLChar(c)
                                                   : IsMailDomainChar(c);
            if (!inClass) return false;
            // Outside brackets any bracket ends the match. Inside, other brackets are kept: after
            // an opening "(" a path may contain "[1]".
            if (IsBracket(c) && fClosingBracket == 0) return false;
            if (c == '.') {
                // Two dots in a row are an ellipsis or the end of a sentence. The first one is
                // already buffered and is cut off by Flush.
                if (fPrevious == '.') return false;
                ++fDots;
            }
            Take(c);
            return true;
        }

        case kMailLocal:
            if (fEscape) {
                fEscape = 0;
                Take(c);
                return true;
            }
            if (c == '\\' && fQuoted) {
                fEscape = 1;
                Take(c);
                return true;
            }
            // The second byte of a two-byte character is taken without looking at its meaning, so
            // one with the value of "@" does not start the domain.
            if (fLeadByte != 0) {
                fLeadByte = 0;
                Take(c);
                if (!IsTrailByte(c) && c == '@' && !fQuoted) fState = kAfterAt;
                return true;
            }
            if (IsLeadByte(c)) {
                fLeadByte = c;
                Take(c);
                return true;
            }
            if (c == '@') {
                // Inside quotes "@" is ordinary text of the local part.
                if (!fQuoted) fState = kAfterAt;
                Take(c);
                return true;
            }
            if (c == '"') {
                if (!fQuoted) return false;
                fQuoted = 0;
                Take(c);
                return true;
            }
            if (c == ' ' && !fQuoted) {
                if (blankEnds) return false;
                fState = kMailBlanks;
                Take(c);
                return true;
            }
            if (IsMailLocal(c, fQuoted != 0) || c == '.') {
                Take(c);
                return true;
            }
            fClosingBracket = ClosingFor(fPrevious);
            return false;

        // Only more blanks, two-byte characters or the "@" keep the candidate alive here; anything
        // else shows that the blank separated two words.
        case kMailBlanks:
            if (fLeadByte != 0) {
                fLeadByte = 0;
                if (IsTrailByte(c)) {
                    Take(c);
                    return true;
                }
            } else if (IsLeadByte(c)) {
                fLeadByte = c;
                Take(c);
                return true;
            }
            if (c == ' ') {
                if (blankEnds) return false;
                Take(c);
                return true;
            }
            if (c == '@') {
                fState = kAfterAt;
                Take(c);
                return true;
            }
            return false;

        case kAfterAt:
            // Blanks after the "@" are buffered too, so they count towards the length and appear
            // in the reported text.
            if (c == ' ') {
                if (blankEnds) return false;
                Take(c);
                return true;
            }
            if (c == '[') {
                fState = kDomainLiteral;
                Take(c);
                return true;
            }
            if (IsMailDomainChar(c)) {
                fState = kMailDomain;
                Take(c);
                return true;
            }
            return false;

        case kDomainLiteral:
            // The closing bracket is an allowed character and does not end the state; Flush checks
            // whether it came last.
            if (!IsDomainLiteralChar(c)) return false;
            if (c == '.') {
                if (fPrevious == '.') return false;
                ++fDots;
            }
            Take(c);
            return true;

        case kAfterHostPrefix:
            if (IsPostHostChar(c)) {
                fState = kRest;
                Take(c);
                return true;
            }
            return false;

        case kBetween:
            break;
    }
    return false;
}

// Clears what belongs to the candidate. fPosition, fPrevious and fLeadByte describe the running
// text and must survive, or later positions and bracket detection would be wrong.
void CURLDetector::ResetCandidate() {
    fWritePos = 0;
    fState = kBetween;
    fDots = 0;
    fQuoted = 0;
}

// Gives up a candidate without a match. In mode 1 its characters are handed on late but complete
// and in order; they are not counted again, because Take already did so. The copy lets the state
// be reset before the hooks run.
void CURLDetector::DropCandidate() {
    char saved[sizeof fBuffer];
    const int32_t n = fWritePos;
    std::memcpy(saved, fBuffer, static_cast<size_t>(n));
    ResetCandidate();
    if (fMode == kPassThrough) {
        for (int32_t i = 0; i < n; ++i) HandleChar(static_cast<uint8_t>(saved[i]));
        CurrentState(kBetween);
    }
}

// Reports the first `keep` buffered characters; the characters from keep up to
// cutEnd were cut off the end of the match and are handed on in mode 1.
void CURLDetector::ReportMatch(int32_t keep, int32_t cutEnd, bool mail) {
    char saved[sizeof fBuffer];
    std::memcpy(saved, fBuffer, static_cast<size_t>(fWritePos));
    // Must be computed before the reset clears fWritePos. With 4 characters passed and 9 buffered,
    // fPosition is 13 and the match starts at 4. The character that ended the candidate is not
    // counted yet.
    const int32_t start = fPosition - fWritePos;
    ResetCandidate();

    char text[sizeof fBuffer];
    std::memcpy(text, saved, static_cast<size_t>(keep));
    text[keep] = '\0';
    if (mail) {
        // The position is reported before the text, for mail addresses as well as for URLs.
        DetectedMailtoAt(start, keep);
        DetectedMailto(text);
    } else {
        DetectedURLAt(start, keep);
        DetectedURL(text);
    }
    if (fMode == kPassThrough && cutEnd > keep) {
        CurrentState(kBetween);
        for (int32_t i = keep; i < cutEnd; ++i) HandleChar(static_cast<uint8_t>(saved[i]));
    }
}

void CURLDetector::Flush() {
    if (fWritePos == 0) {
        fQuoted = 0;
        return;
    }
    tURLState state = fState;
    if (state == kDomainLiteral) {
        // A bracketed domain needs its closing bracket at the end and three dots, that is, four
        // groups. "[1.2.3]" has two dots and is dropped. The values of the groups are not checked.
        if (fBuffer[fWritePos - 1] == ']' && fDots == 3)
            state = kMailDomain;
        else
            state = kBetween;  // no match
    }
    // Only these states hold a complete match. In all others, such as a word without "://" or a
    // local part without a domain, the buffer was ordinary text.
    if (state == kHost || state == kRest || state == kMailDomain) {
        const bool mail = state == kMailDomain;
        int32_t keep = fWritePos;
        int32_t cutEnd = fWritePos;
        if (mail && keep > kMaxMailAddress) {
            keep = kMaxMailAddress;
            cutEnd = kMaxMailAddress;  // the rest is dropped, never handed on
        } else if (fBuffer[keep - 1] == '.') {
            // The final dot is the only one, so nothing with a dot in it would remain after
            // cutting it: a domain "b." is no match.
            if (fDots == 1) {
                DropCandidate();
                return;
            }
            // A dot at the end belongs to the sentence. cutEnd keeps the old length, so that
            // ReportMatch hands the dot on in mode 1.
            --keep;
        }
        // A host or mail domain without a dot is not reported. Dots in the local part of an
        // address are not counted and do not help.
        if (fDots == 0) {
            DropCandidate();
            return;
        }
        // Cuts one character such as the comma or question mark of the surrounding sentence; a
        // second one would stay in the match.
        if (keep > 0 && IsPunctuation(static_cast<uint8_t>(fBuffer[keep - 1]))) --keep;
        if (keep <= 0) {
            DropCandidate();
            return;
        }
        ReportMatch(keep, cutEnd, mail);
        return;
    }
    DropCandidate();
}

void CURLDetector::EndOfText() {
    // Must run before the fields are cleared, because ReportMatch derives the start of a last
    // match from fPosition.
    Flush();
    // Nothing of this text carries over into the next one.
    fPosition = 0;
    fPrevious = 0;
    fLeadByte = 0;
    fEscape = 0;
    fClosingBracket = 0;
    fQuoted = 0;
}

void CURLDetector::EncodeURI(const char* text, char* output, int32_t size) {
    if (output == nullptr || size <= 0) return;
    // The zero fill also supplies the terminator, since the loop leaves at least the last byte
    // untouched.
    std::memset(output, 0, static_cast<size_t>(size));
    if (text == nullptr) return;
    int32_t len = 0;
    for (int32_t i = 0; text[i] != '\0' && len < size - 1; ++i) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        // An existing "%2F" is kept, so that it does not turn into "%252F"; any other percent sign
        // is escaped to "%25". The tests run from left to right and stop at the terminator.
        const bool escapedSlash = c == '%' && text[i + 1] == '2' && text[i + 2] == 'F';
        // Control characters (everything below 32) are always escaped.
        const bool plain = c >= 32 && c <= 126 && c != ' ' && std::strchr(httpUnsafeCharacters, c) == nullptr;
        // "~" is in the unsafe list but is let through here.
        if (c == '~' || escapedSlash || plain) {
            output[len++] = static_cast<char>(c);
        } else if (len + 3 < size) {
            // Writes three characters and a zero, which the condition above makes room for: with
            // size 4 and len 0, 0 + 3 < 4 holds and one escape such as "%20" for a blank fits
            // exactly.
            std::snprintf(output + len, 4, "%%%02X", c);
            len += 3;
        }
    }
}

// Returns the number of decoded characters. output needs maximum + 1 bytes, because the terminator
// comes after them; a null text gives an empty string.
int32_t CURLDetector::DecodeURI(const char* text, char* output, int32_t maximum) {
    if (output == nullptr) return 0;
    if (maximum < 0) maximum = 0;
    int32_t n = 0;
    if (text != nullptr) {
        size_t i = 0;
        while (text[i] != '\0' && n < maximum) {
            const char c = text[i];
            if (c == '+') {
                output[n++] = ' ';
                ++i;
            } else if (c == '%') {
                // The digits are tested one after the other, so text[i + 2] is read only when
                // text[i + 1] is not the terminator.
                if (!IsHexDigit(text[i + 1])) {
                    ++i;  // a lone percent sign is dropped
                } else if (!IsHexDigit(text[i + 2])) {
                    // The character that is not a hex digit is kept and read in the next round:
                    // "%4z" gives "z".
                    i += 2;  // percent sign and one hex digit are dropped
                } else if (text[i + 1] == '2' && text[i + 2] == 'F') {
                    // An escaped slash stays escaped, so it cannot be mistaken for a real
                    // separator in the result. It takes three characters of the maximum and may be
                    // cut there.
                    for (int k = 0; k < 3 && n < maximum; ++k) output[n++] = text[i + k];
                    i += 3;
                } else {
                    // "%41" gives 4 * 16 + 1 = 65, the letter "A". "%00" gives a zero byte, so the
                    // returned count can be larger than strlen of the output.
                    output[n++] = static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                    i += 3;
                }
            } else {
                output[n++] = c;
                ++i;
            }
        }
    }
    output[n] = '\0';
    return n;
}

// Decodes a name and refuses it with -1 and an empty output when it contains a control character.
// A null output gives 0, as in DecodeURI.
int32_t CURLDetector::DecodeURIName(const char* text, char* output, int32_t maximum) {
    const int32_t n = DecodeURI(text, output, maximum);
    if (output == nullptr) return n;
    // The check has to follow the decoding, since "%0A" becomes the control character 10 only
    // there. It runs over n characters and so also finds a decoded zero byte.
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t c = static_cast<uint8_t>(output[i]);
        if (c < 32 || c == 127) {
            output[0] = '\0';
            return -1;
        }
    }
    return n;
}
