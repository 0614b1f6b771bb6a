// A document's content in the native styled-text form, converted to and from the
// drop data types that the clipboard, drag and drop, the server and files use.
// The exchange converts plain text (5), PC text (6), the native stream (13), URLs
// (15) and URL names (19) itself and hands every other type to its translators.
//
// Producers fill it run by run (AppendStyleRun); consumers read it back run by
// run (GetStyleRun) or record by record. Handing it data (SetData) replaces the
// content with what the data holds; asking for data (GetData) writes the content
// as the asked type.
//
// Every length and count of a stream read from outside is checked: a stream that
// does not hold what its header says gives empty sections or is refused, never
// a read outside the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/doctypes.h"
#include "document/nativeformat.h"
#include "document/runcontainer.h"
#include "foundation/tqtypes.h"

class CDocExTranslator;

inline constexpr int kDocMaxOfferedTypes = 10;

class CDocExchange {
public:
    CDocExchange();
    CDocExchange(const CDocExchange&) = delete;
    CDocExchange& operator=(const CDocExchange&) = delete;
    ~CDocExchange();

    // ---- Data in and out ----
    // Takes the handle (*handle becomes 0), resets the content (keeping the text
    // for type 14, not at all for type 19), imports it and recomputes the offered
    // types. 1, or 0 when no handle is given.
    int SetData(TQHandle* handle, int32_t type, uint16_t charset);
    // A null handle asks whether the type is offered. Otherwise the stored data
    // when it is of that type and charset (20000 matches any), else the content
    // written as the type. 1 or 0.
    int GetData(TQHandle handle, int32_t type, uint16_t charset);
    // The handle becomes the text (taken over), its size the text length.
    int SetText(TQHandle* handle, uint16_t charset);
    // The content as plain text, in a new handle or the one given; on failure the
    // handle is disposed.
    int GetText(TQHandle* handle, uint16_t charset);
    void GetHeader(tCmpHeader* out) const;
    // Clears the tables and the header text; the text is kept unless `all`.
    void ResetData(bool all);
    // Changes the content charset while there are no runs; returns the charset.
    uint16_t SetContentCharset(uint16_t charset);
    uint16_t GetContentCharset() const { return contentCharset; }
    int32_t GetDataType() const { return dataType; }
    uint16_t GetDataCharset() const { return dataCharset; }

    // ---- Offered types ----
    int32_t GetTypeCount() const;
    int CanSource(int32_t type) const;
    // The offered type at index, 0 above the last.
    int32_t EnumerateAvailableTypes(int32_t index) const;

    // ---- Runs ----
    // Fills the container with run n; *start gets the run's offset. Strings that
    // are text (the run's text, style name, revision author, URL and comment) are
    // translated from the content charset to `charset`. 1 or 0.
    int GetStyleRun(int32_t n, CRunContainer* container, int32_t* start, uint16_t charset);
    // The indices of run n's style and object in the content's tables (-1:
    // none): runs with the same style index read back the same style. 1, or 0
    // when there is no run n.
    int GetRunIndices(int32_t n, int32_t* styleIndex, int32_t* objectIndex) const;
    // What appending a run's style came to: the style's index and what it
    // added to the style mode; runs of the same style after it repeat it.
    struct tAppendedStyle {
        int32_t styleIndex = -1;  // -1: nothing to repeat
        uint32_t attrBits = 0;
        uint32_t paraBits = 0;
        bool setsText = false;
        uint32_t textMode = 0;
    };
    // Appends one run from the container; 1 or 0. `appended` (when given)
    // learns what a run with a style and without an object came to.
    int AppendStyleRun(CRunContainer* container, tAppendedStyle* appended = nullptr);
    // Appends a run of `length` bytes (its text when not null) without an
    // object, with the style an earlier append came to; 1 or 0.
    int AppendStyleRunAs(const char* text, int32_t length, const tAppendedStyle& appended);

    // ---- Records (styles and objects from the overlay when it has one) ----
    int GetRun(int32_t index, tCmpRunRec* out) const;
    int GetStyle(int32_t index, tCmpStylRec* out) const;
    int GetObject(int32_t index, tCmpObjRec* out) const;
    int GetFont(int32_t index, tCmpFontRec* out) const;
    int GetRevision(int32_t index, tCmpRevRec* out) const;
    // Number spec n's information record.
    int GetNumSpecInfo(int32_t index, tCmpNumSpecInfo* out) const;
    // The whole text (null when there is none) and its length.
    const uint8_t* GetTextPtr(int32_t* length) const;
    const tCmpOverlayHeader& GetOverlayHeader() const { return overlayHeader; }

    // ---- Source information and document properties ----
    int SetSourceInfo(const char* url, int16_t objectID, int16_t index, uint32_t connection);
    // A copy of the URL (empty when none); 1 when the content has source information.
    int GetSourceInfo(std::string* url, int16_t* objectID, int16_t* index, uint32_t* connection) const;
    int SetDocProps(const tCmpDocPropRec& record);
    // 1 only for a complete record.
    int GetDocProps(tCmpDocPropRec* out) const;

    // ---- Translators, header text, style mode ----
    // Puts the translator at the head of the list and takes it over (*t becomes null).
    void AddTranslator(CDocExTranslator** translator);
    // Takes the handle.
    void SetHeaderText(TQHandle* handle);
    // Copies the header text into a new or the given handle; 0 when there is none.
    int GetHeaderText(TQHandle* handle) const;
    // Setting always adds bit 0x4 to the attribute word.
    void SetStyleMode(const tStyleModeSet& mode);
    void GetStyleMode(tStyleModeSet* out) const { if (out) *out = styleMode; }

    // ---- The native stream ----
    // Writes the content as a native stream into the handle (emptied first),
    // strings and text translated to `charset`. 0 for a null handle, or content
    // without runs and without document properties.
    int ExportTQContent(TQHandle handle, uint16_t charset, bool withText = true);
    int ExportTQContent(std::vector<uint8_t>* out, uint16_t charset, bool withText = true);
    // Reads the stored data (type 13) into the tables; 1 on success.
    int ImportTQContent();
    // Reads a stream given as bytes; its strings are in `charset`, which becomes
    // the content charset. 1 on success; on failure the content is reset.
    int ImportTQContent(const uint8_t* data, size_t length, uint16_t charset);
    // Imports the stored data by its type; 1 on success.
    int ImportData();
    // Writes the content as the type; 1 on success.
    int ExportData(TQHandle handle, int32_t type, uint16_t charset);

    // ---- Bin records ----
    // Appends a record (translated between the two charsets); its index or -1.
    int32_t PtrToBin(const void* bytes, size_t length, uint16_t fromCharset = 20000, uint16_t toCharset = 20000);
    // Appends the handle's bytes and disposes the handle; index or -1.
    int32_t HandleToBin(TQHandle* handle, uint16_t fromCharset = 20000, uint16_t toCharset = 20000);
    // A copy of record n translated from the content charset to `charset`; false
    // when n is out of range.
    bool PtrFromBin(int32_t index, std::vector<uint8_t>* out, uint16_t charset = 20000) const;
    bool StringPtrFromBin(int32_t index, std::string* out, uint16_t charset = 20000) const;
    // Record n in a new handle, or appended to the one given; 1 or 0.
    int HandleFromBin(int32_t index, TQHandle* handle, uint16_t charset = 20000) const;
    // Address of record n inside the block, or null when n is out of range.
    const uint8_t* GetBinRecPtr(int32_t index, size_t* length) const;
    const CCmpBinBlock& GetBinBlock() const { return bin; }

    // ---- Adding records (each looks for an equal record first) ----
    // Appends text; the new text length, or -1.
    int32_t AddText(const void* bytes, int32_t length);
    int32_t AddRun(const tCmpRunRec& record);
    // The record's name, tab-list and (for numbering) index fields are filled in
    // by the exchange from the arguments; overlay rules apply.
    int32_t AddStyle(const tCmpStylRec& record, const char* name, const int16_t* tabs, int32_t tabCount);
    // Data of a link is its tCmpLinkRec (only its flags count); the three link
    // strings are given separately.
    int32_t AddObject(const tCmpObjRec& record, const void* data, int32_t length, const char* attachName,
                      const char* comment, const char* linkDest, const char* linkTarget, const char* linkTitle);
    int32_t AddFont(const tCmpFontRec& record, const char* name);
    int32_t AddNumSpec(const tCmpNumSpecInfo& info);
    int32_t AddRevision(const tCmpRevRec& record, const char* author, const char* url, const char* comment);

    int32_t FindStyleMatch(const tCmpStylRec& record, const char* name, const int16_t* tabs, int32_t tabCount) const;
    int32_t FindFontMatch(const tCmpFontRec& record, const char* name) const;
    int32_t FindNumSpecMatch(const tCmpNumSpecInfo& info) const;
    int32_t FindRevisionMatch(const tCmpRevRec& record, const char* author, const char* url,
                              const char* comment) const;
    int32_t FindObjectMatch(const tCmpObjRec& record, const void* data, int32_t length, const char* attachName,
                            const char* comment, const char* linkDest, const char* linkTarget,
                            const char* linkTitle) const;

private:
    struct tOverlayStyle {
        int32_t index;
        tCmpStylRec record;
    };
    struct tOverlayObject {
        int32_t index;
        tCmpObjRec record;
    };

    void SetTypes();
    void AddOffered(int32_t type, int* count);
    void ClearTables();
    int32_t AppendStyleRecord(const tCmpStylRec& record);
    int32_t AppendObjectRecord(const tCmpObjRec& record);
    int32_t AppendPlaceholderStyle();
    int32_t StringToBin(const char* text);
    bool BinEquals(int32_t index, const void* bytes, size_t length) const;
    bool BinStringEquals(int32_t index, const char* text) const;
    int ImportText();
    int ImportURLs();
    int ImportURLName();
    int ExportText(TQHandle handle, uint16_t charset, bool pcText);
    int ExportURL(TQHandle handle);
    int ExportURLName(TQHandle handle);
    bool GetURLName(std::string* title) const;
    const char* KeyString(int32_t index, std::string* buffer) const;
    void KeyStyles() const;
    void KeyObjects() const;
    int BuildLinkContent(const std::vector<std::string>& urls, const char* title);
    bool NeedsBinTranslation(uint16_t charset) const;
    bool RunsFit(int32_t textLength) const;

    // Stored data.
    TQHandle data = 0;
    int32_t dataType = 0;
    uint16_t dataCharset = 20000;
    bool dataImported = false;  // the stored data gave content when last imported

    CDocExTranslator* translators = nullptr;
    int32_t offered[kDocMaxOfferedTypes] = {};
    tStyleModeSet styleMode;
    tCmpHeader header;
    tCmpOverlayHeader overlayHeader;
    uint16_t contentCharset = 20000;

    // Tables.
    std::vector<tCmpObjRec> objects;
    std::vector<tCmpFontRec> fonts;
    std::vector<tCmpRevRec> revisions;
    std::vector<tCmpNumSpec> numSpecs;
    // The leading revisions and number specs that came with a stream read: kept
    // for writing back, never handed out or matched.
    size_t streamRevisions = 0;
    size_t streamNumSpecs = 0;
    std::vector<tCmpStylRec> styles;
    std::vector<tCmpRunRec> runs;
    std::vector<int64_t> runStarts;  // offset of each run, rebuilt after a change
    bool runStartsValid = false;
    CCmpBinBlock bin;
    std::vector<uint8_t> text;
    std::vector<tOverlayStyle> overlayStyles;
    std::vector<tOverlayObject> overlayObjects;
    // Placeholder index -> position in the overlay (the first entry for a key).
    std::unordered_map<int32_t, size_t> overlayStyleAt;
    std::unordered_map<int32_t, size_t> overlayObjectAt;
    // Styles and objects by a hash of what matching compares, for the records
    // [0, stylesKeyed) and [0, objectsKeyed); brought up to date when matching.
    mutable std::unordered_multimap<uint64_t, int32_t> styleKeys;
    mutable std::unordered_multimap<uint64_t, int32_t> objectKeys;
    mutable size_t stylesKeyed = 0;
    mutable size_t objectsKeyed = 0;

    // Placeholders.
    tCmpStylRec defaultStyle;
    tCmpObjRec defaultObject;
    bool defaultStyleReady = false;
    bool defaultObjectReady = false;

    TQHandle headerText = 0;
};
