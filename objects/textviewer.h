// The text viewer: a plain-text file from the server shown in a read-only
// rich-text pane while it downloads. Packets are converted to the system
// charset as they come (the line-end convention of the text tells which
// charset it is in), gathered, and appended to the pane at most once a second,
// so a long text appears progressively. The line-end detection serves the
// upload robot too.
#pragma once

#include <cstdint>
#include <string>

#include "objects/dataviewer.h"

class CDocEditPane;

// The line-end convention of a text, as detected.
enum tCharacterSet : int32_t { kTextNoLineEnd = 0, kTextCR = 1, kTextCRLF = 2, kTextLF = 3 };

// The convention of the first line end in the bytes: CR LF, a CR followed by
// anything else, or LF; a CR in the last byte is passed over.
tCharacterSet DetermineCharacterSet(const uint8_t* bytes, int32_t count);

// Converts one packet of text in the convention to the system charset, with
// its line ends made the editor's (CR). `pendingCR` carries a CR that ended
// the previous packet, so that a CR LF split between packets gives one line
// end. Text in no known convention yet is passed as it came.
std::string ConvertTextPacket(const uint8_t* bytes, int32_t count, tCharacterSet convention, bool* pendingCR);

class CTextViewer : public CViewer {
public:
    // The editor's pane id and the text gathered between two flushes at most.
    static constexpr int kEditPaneID = 2004;
    static constexpr long kFlushTicks = 60;

    explicit CTextViewer(CQVConnObject* conn) : CViewer(conn) {}

    int IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) override;
    int AppendToFork(int fork, const uint8_t* bytes, int32_t count, int last) override;
    void AllDataIn() override;
    void ReleaseDirectedView() override { fEditor = nullptr; }

    // Gathers converted text; flushes after 60 ticks or with the last packet.
    int AppendToBuf(const char* bytes, int32_t count, int last);
    int FlushToEditor(int final);

    CDocEditPane* GetEditor() const { return fEditor; }
    tCharacterSet GetConvention() const { return fConvention; }
    int32_t GetFlushCount() const { return fFlushes; }

private:
    CDocEditPane* fEditor = nullptr;
    tCharacterSet fConvention = kTextNoLineEnd;
    unsigned long fLastFlush = 0;
    int32_t fFlushes = 0;
    bool fPendingCR = false;
    std::string fPending;
};
