#include "objects/textviewer.h"

#include <algorithm>

#include "client/enclosingwind.h"
#include "editor/doceditpane.h"
#include "foundation/charsets.h"
#include "foundation/sysservices.h"

namespace {

// The conversion works through a fixed buffer; input goes in pieces of half
// its size so that a charset that widens text can never overrun it.
constexpr uint16_t kConvertRoom = 2088;
constexpr uint16_t kConvertPiece = kConvertRoom / 2;

// Charset text of a convention comes in: CR files are Macintosh text.
uint16_t SourceCharset(tCharacterSet convention) {
    return convention == kTextCR ? kCharsetMacRoman : kCharsetWinLatin1;
}

// Translates `text` from `from` to the system charset piece by piece; the
// bytes of a piece no translator takes are kept as they are.
std::string Translate(const std::string& text, uint16_t from) {
    std::string out;
    out.reserve(text.size());
    const uint16_t to = GetSystemCharset();
    char room[kConvertRoom];
    size_t at = 0;
    while (at < text.size()) {
        const auto piece = static_cast<uint16_t>(std::min<size_t>(text.size() - at, kConvertPiece));
        uint16_t written = kConvertRoom;
        uint16_t used = TQTranslate(text.data() + at, piece, from, room, &written, to, kEOLUntouched);
        if (used == 0 || written == 0) {
            // Nothing converted: the text of the system charset itself.
            written = kConvertRoom;
            used = TQTranslate(text.data() + at, piece, to, room, &written, to, kEOLUntouched);
        }
        if (used == 0 || written == 0) {
            out.append(text, at, piece);
            at += piece;
            continue;
        }
        out.append(room, written);
        at += used;
    }
    return out;
}

}  // namespace

tCharacterSet DetermineCharacterSet(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (bytes[i] == '\r') {
            if (i + 1 == count) continue;
            return bytes[i + 1] == '\n' ? kTextCRLF : kTextCR;
        }
        if (bytes[i] == '\n') return kTextLF;
    }
    return kTextNoLineEnd;
}

std::string ConvertTextPacket(const uint8_t* bytes, int32_t count, tCharacterSet convention, bool* pendingCR) {
    if (convention == kTextNoLineEnd) return std::string(reinterpret_cast<const char*>(bytes), size_t(count));
    // Line ends become the editor's CR: CR LF and LF alone each give one.
    std::string lines;
    lines.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        if (c == '\n') {
            if (!*pendingCR) lines.push_back('\r');
            *pendingCR = false;
            continue;
        }
        *pendingCR = c == '\r';
        lines.push_back(static_cast<char>(c));
    }
    return Translate(lines, SourceCharset(convention));
}

int CTextViewer::IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) {
    if (int e = OpenViewerWindow(kind, id, info, target, false, 105)) return e;
    RECT r = UsableRect();
    auto* editor = new CDocEditPane;
    const int e = editor->IDocEditPane(kEditPaneID, &r, GetWind(), GetWind());
    if (e == 0) {
        editor->SetEditPrivs(0);
        fEditor = editor;
        fConvention = kTextNoLineEnd;
        fPending.clear();
        fLastFlush = static_cast<unsigned long>(TQTickCount());
    }
    return AdoptPane(editor, e);
}

int CTextViewer::AppendToFork(int fork, const uint8_t* bytes, int32_t count, int last) {
    if (fork != 0 || count <= 0) return last && fork == 0 ? AppendToBuf(nullptr, 0, last) : 0;
    if (fConvention == kTextNoLineEnd) fConvention = DetermineCharacterSet(bytes, count);
    const std::string text = ConvertTextPacket(bytes, count, fConvention, &fPendingCR);
    return AppendToBuf(text.data(), static_cast<int32_t>(text.size()), last);
}

int CTextViewer::AppendToBuf(const char* bytes, int32_t count, int last) {
    if (bytes && count > 0) fPending.append(bytes, size_t(count));
    const long now = TQTickCount();
    if (last || TQTickDiff(static_cast<unsigned long>(now), fLastFlush) > kFlushTicks) {
        fLastFlush = static_cast<unsigned long>(now);
        return FlushToEditor(last);
    }
    return 0;
}

int CTextViewer::FlushToEditor(int final) {
    int result = 0;
    if (fEditor && !fPending.empty()) {
        const int show = fFlushes < 2 || final;
        if (!fEditor->AppendStyledText(fPending.data(), static_cast<int32_t>(fPending.size()), nullptr, show, 0))
            result = kErrViewNoMemory;
        ++fFlushes;
    } else if (fEditor && final) {
        fEditor->ReCalc();
        fEditor->AdjustBounds();
        fEditor->Inval();
    }
    fPending.clear();
    return result;
}

void CTextViewer::AllDataIn() { FlushToEditor(1); }
