// Recognising web and mail addresses inside text, and URI escaping.
//
// CURLDetector reads text one byte at a time. The candidate address is collected
// in a buffer and checked by a small state machine; each complete address is
// handed to virtual functions that subclasses override (the editor turns it into
// a link, the clipboard asks whether a whole text is a single address). Double-
// byte charsets are handled, so a trail byte of a CJK character can neither
// begin nor end an address.
#pragma once

#include <cstdint>

class CURLDetector {
public:
    enum tURLDetectorMode : int32_t {
        kReportOnly = 0,    // report matches only
        kPassThrough = 1,   // also hand every character on (HandleChar, CurrentState)
    };

    // Recognizer states; the values are those passed to CurrentState.
    enum tURLState : int32_t {
        kBetween = 0,         // between candidates
        kQuotedPhrase = 1,    // a double-quoted phrase of a mail address (and what follows)
        kWord = 2,            // scheme characters: a scheme, a host prefix or a mail start
        kAfterColon = 3,
        kAfterSlash = 4,
        kAfterTwoSlashes = 5,
        kHost = 6,            // the host of a URL
        kRest = 7,            // the rest of a URL
        kMailLocal = 8,       // the local part of a mail address
        kMailBlanks = 9,      // blanks before the "@" (when blanks do not end addresses)
        kAfterAt = 10,
        kMailDomain = 11,
        kDomainLiteral = 12,  // [n.n.n.n]
        kAfterHostPrefix = 13,
    };

    // At most this many characters are held for one candidate.
    static constexpr int kMaxCandidate = 1025;
    // A reported mail address is cut to this many characters.
    static constexpr int kMaxMailAddress = 256;

    CURLDetector(tURLDetectorMode mode, int32_t blankEndsAddress);
    virtual ~CURLDetector();

    virtual void SetCharset(uint16_t charset);
    // Pass-through of characters that are not part of a match (mode 1).
    virtual void HandleChar(uint8_t c);
    // A match: the address as a C string.
    virtual void DetectedURL(const char* url);
    // A match: the index in the text of its first character and its length.
    virtual void DetectedURLAt(int32_t start, int32_t length);
    virtual void DetectedMailto(const char* address);
    virtual void DetectedMailtoAt(int32_t start, int32_t length);
    // Mode 1: the state before each character, and 0 when a candidate is dropped.
    virtual void CurrentState(tURLState state);

    // Feeds count bytes in order. A null text ends the text: the pending
    // candidate is judged and the detector is ready for a new text at position 0.
    void Input(const void* text, int32_t count);
    void Input(std::nullptr_t) { EndOfText(); }

    uint16_t Charset() const { return fCharset; }

    // Escapes text for a URI into output (size bytes, always NUL-terminated when
    // size > 0). Escapes that do not fit are dropped.
    static void EncodeURI(const char* text, char* output, int32_t size);
    // Unescapes at most maximum bytes into output (which holds maximum + 1 bytes)
    // and returns the count. An escaped slash (%2F) stays escaped.
    static int32_t DecodeURI(const char* text, char* output, int32_t maximum);
    // DecodeURI for a field that names something (a file, a folder, an object):
    // returns -1 and leaves output empty when the decoded text holds a NUL or any
    // other control character (below 32, or 127), else the count.
    static int32_t DecodeURIName(const char* text, char* output, int32_t maximum);

protected:
    void HandleOneChar(uint8_t c);
    bool StepState(uint8_t c);     // false: the candidate ends before c
    void StartFresh(uint8_t c);    // the rule of state 0
    void Take(uint8_t c);
    void PassThrough(uint8_t c);
    void Flush();
    void EndOfText();
    void DropCandidate();
    void ResetCandidate();
    void ReportMatch(int32_t keep, int32_t cutFrom, bool mail);

    bool IsLeadByte(uint8_t c) const;
    bool HostPrefixInBuffer() const;
    bool BufferEndsWithBeforeColon(const char* word) const;
    int32_t Buffered() const { return fWritePos; }

    char fBuffer[1028];
    int32_t fWritePos;          // end of the candidate in fBuffer
    tURLDetectorMode fMode;
    tURLState fState;
    uint16_t fCharset;
    int32_t fQuoted;
    int32_t fBlankEnds;
    int32_t fEscape;
    int32_t fDots;
    uint8_t fPrevious;
    uint8_t fLeadByte;
    uint8_t fClosingBracket;
    int32_t fPosition;
    uint8_t fLeadRanges[4];     // first range high, low; second range high, low
};

// Byte-level character classes of the detector (exposed for the editor's click test).
bool IsXChar(uint8_t c);
