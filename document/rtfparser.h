// Reading Rich Text Format: the tokeniser with its stack of formatting states,
// and the destination protocol through which the groups of a document are
// handed to the objects that build records from them.
//
// CRtfParser splits the bytes into text, control words, control symbols and
// groups. Every event goes to the destination of the innermost group; a
// destination answers a control word with the destination for the rest of the
// group (itself, a new one, or none to skip the group).
//
// The input is untrusted: nesting, numbers and binary lengths are bounded, and
// nothing is read past the end of the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/doctypes.h"
#include "document/nativeformat.h"

class CDocExchange;
class CRtfMainDest;

// A control word without a parameter carries this value.
inline constexpr int32_t kRtfNoParam = -32768;
// Parameters outside this range count as missing (except for \bin).
inline constexpr int32_t kRtfParamLimit = 31680;
// Longest control word; further letters stay in the input as text.
inline constexpr int kRtfMaxWordLength = 62;
// Groups nested deeper than this are skipped whole: the state stack never grows
// beyond it, whatever the input.
inline constexpr int32_t kRtfMaxGroupDepth = 1000;

// A receiver of the events of one group.
class CRtfDest {
public:
    explicit CRtfDest(CDocExchange* exchange);
    CRtfDest(const CRtfDest&) = delete;
    CRtfDest& operator=(const CRtfDest&) = delete;
    // Stores the collected style mode in the exchange; the root destination also
    // deletes the document destination it created.
    virtual ~CRtfDest();

    // The destination for the rest of the group: this, another one, or null to
    // skip the group. The root destination creates the document destination on
    // \rtf1 and skips everything else that asks for a destination.
    virtual CRtfDest* HandleControl(const char* word, int32_t param);
    virtual void HandleText(const char* bytes, size_t length) {}
    virtual void HandleData(const uint8_t* bytes, size_t length) {}
    // A character named by its Unicode value (\uN). True when the destination
    // took it: the parser then skips the characters written to fall back on.
    // The base takes none, so that the fallback stands.
    virtual bool HandleUnicode(uint32_t code) { return false; }
    virtual void Flush() {}
    // Writes the formatting of the destination into a group's state.
    virtual void GetStyle(tCmpStylRec* style) const;
    // Takes the formatting of the group being returned to.
    virtual void SetStyle(const tCmpStylRec& style) {}

    CDocExchange* Exchange() const { return exchange; }
    tStyleModeSet& StyleMode() { return styleMode; }

    // The style a destination without formatting of its own reports.
    static tCmpStylRec BlankStyle();

protected:
    CDocExchange* exchange;
    tStyleModeSet styleMode;

private:
    CRtfMainDest* docDest = nullptr;  // root only: the document destination (owned)
};

// A destination that belongs to the document destination (bookmarks, hyperlink
// fields and pictures add their runs to it).
class CRtfSubDest : public CRtfDest {
public:
    CRtfSubDest(CDocExchange* exchange, CRtfMainDest* document) : CRtfDest(exchange), document(document) {}

protected:
    CRtfMainDest* document;
};

class CRtfParser {
public:
    explicit CRtfParser(CDocExchange* exchange);
    CRtfParser(const CRtfParser&) = delete;
    CRtfParser& operator=(const CRtfParser&) = delete;
    // Frees the stack and the root destination, which hands the document's
    // results to the exchange.
    ~CRtfParser();

    // Reads one RTF group. Bytes after the outermost group are not read; input
    // that does not start with "{" gives nothing.
    void ParseRtfBuffer(const uint8_t* bytes, size_t length);

    // Replaces the root destination (tests drive the tokeniser with a
    // destination of their own); the parser owns it.
    void SetRootDestination(CRtfDest* root);

private:
    struct State {
        tCmpStylRec style;
        CRtfDest* dest = nullptr;
        State* below = nullptr;
        // How many characters follow a \uN to fall back on (\ucN; 1 unless
        // the group or one around it says otherwise).
        int32_t fallbackCount = 1;
    };

    void Push(const State& state);
    void PopAll();
    void DeliverText(const char* bytes, size_t length);
    void Control(const char* word, int32_t param);
    void Unicode(uint32_t code);
    void EnterGroup();
    void LeaveGroup();

    int32_t depth = 0;
    int32_t skipLevel = 0;
    int32_t linkLevel = 0;
    // Characters of a taken \uN's fallback still to be skipped.
    int32_t fallbackLeft = 0;
    State* top = nullptr;
    CRtfDest* root = nullptr;
};

// A style record with every field 0 (the state outside every group).
tCmpStylRec RtfZeroStyle();

// Index of `word` in `table` (sorted by byte value), found by binary search
// with a case-sensitive comparison; -1 when absent.
int EnumControlWord(const char* word, const char* const* table, int count);
