// The document destination of the RTF reader: the body of an \rtf1 group. It
// turns control words into formatting, collects the text, cuts it into runs at
// every change of formatting and hands text, styles, runs and the sub-
// destinations' objects to the exchange.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "document/rtfparser.h"

class CRtfColourDest;
class CRtfFontDest;
class CRtfPictDest;
class CRtfMarkerDest;
class CRtfLinkDest;

// Stores a destination's style mode in the exchange (nothing without one).
void RtfStoreStyleMode(CDocExchange* exchange, const tStyleModeSet& mode);

// What one document may hold before further entries are refused: the reader
// works on untrusted input and keeps its time and memory bounded.
inline constexpr int32_t kRtfMaxStyles = 4096;
inline constexpr int32_t kRtfMaxFonts = 4096;
inline constexpr int32_t kRtfMaxObjects = 4096;

class CRtfMainDest : public CRtfDest {
public:
    explicit CRtfMainDest(CDocExchange* exchange);
    // Flushes, hands the header text to the exchange, deletes the sub-
    // destinations (which add their objects), then hands over the text.
    ~CRtfMainDest() override;

    CRtfDest* HandleControl(const char* word, int32_t param) override;
    void HandleText(const char* bytes, size_t length) override;
    // Takes the character in the content's charset (the system charset when
    // the content names none); false when that charset has no such character.
    bool HandleUnicode(uint32_t code) override;
    void Flush() override;
    void GetStyle(tCmpStylRec* style) const override;
    void SetStyle(const tCmpStylRec& style) override;

    // Used by the sub-destinations: flushes the pending run, appends `text`
    // (may be empty) and a run of it carrying the style and object given.
    // False when the exchange refused the object or the style.
    bool AddObjectRun(const tCmpStylRec& style, const tCmpObjRec& object, const void* data, int32_t dataLength,
                      const char* linkDest, const char* linkTitle, const char* text, size_t textLength);

    bool MacCharacters() const { return macChars; }
    const std::string& Text() const { return text; }
    const std::vector<int16_t>& TabList() const { return tabs; }
    const tCmpStylRec& CurrentStyle() const { return current; }

    // The document's words, sorted by byte value.
    static const char* const* ControlWords(int* count);

private:
    void AppendBody(const char* bytes, size_t length);
    void AddTabStop(int16_t points);
    int32_t StyleIndex(const tCmpStylRec& style);
    void DeleteObjectDests();

    CRtfColourDest* colourDest = nullptr;
    CRtfFontDest* fontDest = nullptr;
    CRtfPictDest* pictDest = nullptr;
    CRtfMarkerDest* markerDest = nullptr;
    CRtfLinkDest* linkDest = nullptr;

    std::string text;        // the document text
    int32_t defaultFont = 0;  // RTF number of \deff
    bool macChars = false;
    bool afterStar = false;  // the last word was the ignorable-destination marker
    bool styleChanged = false;
    bool inHeader = false;
    std::string headerText;
    bool hasHeader = false;
    tCmpStylRec current;
    int32_t pendingLength = 0;
    std::vector<int16_t> tabs;  // empty, or [interval, stops ascending]
    std::string headerStart;
    std::string headerEnd;
    // Styles already handed to the exchange, by their contents.
    std::unordered_map<std::string, int32_t> styleIndexes;
    int32_t lastStyleIndex = -1;
    // The first half of a character beyond 16 bits, waiting for its second.
    uint32_t highSurrogate = 0;
    // Characters already converted: their bytes, empty when the charset has none.
    std::unordered_map<uint32_t, std::string> converted;
};
