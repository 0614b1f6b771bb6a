// The document's runs as HTML.
#include "document/htmlwriter.h"

#include <cstdio>

#include "document/docexchange.h"
#include "document/docimage.h"
#include "document/doctypes.h"
#include "document/nativeformat.h"
#include "foundation/handles.h"
#include "framework/exchange/parceltypes.h"
#include "framework/windows/fwtypes.h"
#include "platform/textconv.h"

namespace {

// Quotes are escaped as well because the result also goes inside double-quoted attributes, such as
// href and alt.
void Escaped(std::string* out, const std::string& utf8) {
    for (char c : utf8) {
        switch (c) {
            case '&': *out += "&amp;"; break;
            case '<': *out += "&lt;"; break;
            case '>': *out += "&gt;"; break;
            case '"': *out += "&quot;"; break;
            default: *out += c;
        }
    }
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with = for digits that have
// no source byte. The single byte 0x4D gives TQ==.
std::string Base64(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // The exact output size, rounding up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        if (i + 1 < length) v |= uint32_t(bytes[i + 1]) << 8;
        if (i + 2 < length) v |= bytes[i + 2];
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < length ? kDigits[(v >> 6) & 63] : '=';
        out += i + 2 < length ? kDigits[v & 63] : '=';
    }
    return out;
}

// Builds the body in one pass over the runs. Which link and span are open is remembered between
// runs, and an open span always lies inside an open link, so the span has to be closed first.
class HtmlWriter {
public:
    explicit HtmlWriter(CDocExchange* exchange) : exchange_(exchange) {}

    bool Write(std::string* out) {
        tCmpHeader header;
        exchange_->GetHeader(&header);
        // Content without runs is refused before anything is stored in out.
        if (header.runCount <= 0) return false;
        int32_t textLength = 0;
        const uint8_t* text = exchange_->GetTextPtr(&textLength);
        if (!text) textLength = 0;
        body_ = "<p>";
        int32_t offset = 0;
        for (int32_t n = 0; n < header.runCount; ++n) {
            tCmpRunRec run;
            if (!exchange_->GetRun(n, &run)) break;
            tCmpStylRec style;
            const bool hasStyle = run.styleIndex >= 0 && exchange_->GetStyle(run.styleIndex, &style);
            // A failed lookup may have left something in the record, so it is reset to the
            // defaults.
            if (!hasStyle) style = tCmpStylRec();
            // A link stays open across runs for as long as their styles carry the hyperlink bit;
            // the first run without it ends the anchor.
            if (linkOpen_ && !(style.attributes & kAttrHyperlinkText)) CloseLink();
            int32_t length = run.length > 0 ? run.length : 0;
            if (offset > textLength) offset = textLength;
            // Keeps a run inside the text: with 10 bytes of text, a run of 5 at offset 8 is cut to
            // 2.
            if (length > textLength - offset) length = textLength - offset;
            bool written = false;
            if (run.objectIndex >= 0) {
                tCmpObjRec object;
                if (exchange_->GetObject(run.objectIndex, &object)) written = Object(object);
            }
            if (!written) Text(std::string(reinterpret_cast<const char*>(text + offset), size_t(length)), style);
            // The offset moves on even when an object was written, since the object's run has text
            // of its own that is skipped.
            offset += length;
        }
        // Closing a link also closes the span inside it; the second call is for a span open
        // outside a link.
        CloseLink();
        CloseSpan();
        body_ += "</p>";
        *out = "<html><head><meta charset=\"utf-8\"></head><body>" + body_ + "</body></html>\n";
        return true;
    }

private:
    // Pictures and links are written as themselves (true); other objects as
    // their run's text.
    bool Object(const tCmpObjRec& object) {
        if (object.classID == kClassBodyPicture) {
            Picture(object);
            // True even when the picture could not be written, so that its run's text does not
            // appear in its place.
            return true;
        }
        if (object.classID == kClassBodyLink) {
            size_t length = 0;
            const uint8_t* data = exchange_->GetBinRecPtr(object.dataIndex, &length);
            // Decoding reads a whole link record, so shorter data is turned down and the run is
            // written as text.
            if (!data || length < kCmpLinkRecSize) return false;
            const tCmpLinkRec link = DecodeCmpLink(data);
            std::string destination;
            if (link.destIndex < 0 || !exchange_->StringPtrFromBin(link.destIndex, &destination) || destination.empty())
                return false;
            // Anchors cannot nest, so an earlier link ends here. The span is closed too, or the
            // new anchor would start inside it and the tags would cross.
            CloseLink();
            CloseSpan();
            destination_ = QvToUtf8(destination);
            body_ += "<a href=\"";
            Escaped(&body_, destination_);
            body_ += "\">";
            linkOpen_ = true;
            linkText_ = false;
            return true;
        }
        return false;
    }

    // Pieces of the same colour, size and face share one span.
    void CloseSpan() {
        // An empty string means that no span is open.
        if (spanCss_.empty()) return;
        body_ += "</span>";
        spanCss_.clear();
    }

    void CloseLink() {
        if (!linkOpen_) return;
        CloseSpan();
        // A link without text of its own shows its destination.
        if (!linkText_) Escaped(&body_, destination_);
        body_ += "</a>";
        linkOpen_ = false;
    }

    void Picture(const tCmpObjRec& object) {
        size_t length = 0;
        const uint8_t* data = exchange_->GetBinRecPtr(object.dataIndex, &length);
        if (!data || length == 0) return;
        std::string name;
        exchange_->StringPtrFromBin(object.attachNameIndex, &name);
        tTQGraphicsFormat format = DocPictureFormat(object.dataType, name.c_str());
        // The data type and name decide first; the bytes are examined only when those give no
        // format.
        if (format == kTQGraphicsNone) format = DocPictureFormatOfData(data, length);
        // A bitmap counts only when it begins with BM, the mark of the file header; bare bitmap
        // data gets no MIME type and is left out.
        const char* mime = format == kTQGraphicsPNG                                        ? "image/png"
                           : format == kTQGraphicsJPEG                                     ? "image/jpeg"
                           : format == kTQGraphicsRleGIF || format == kTQGraphicsLzwGIF    ? "image/gif"
                           : format == kTQGraphicsBMP && length > 2 && data[0] == 'B' && data[1] == 'M' ? "image/bmp"
                                                                                           : nullptr;
        if (!mime) return;
        body_ += "<img src=\"data:";
        body_ += mime;
        body_ += ";base64,";
        body_ += Base64(data, length);
        body_ += "\"";
        if (!name.empty()) {
            body_ += " alt=\"";
            Escaped(&body_, QvToUtf8(name));
            body_ += "\"";
        }
        body_ += ">";
    }

    // A run's text, a paragraph at each line end, each piece in the run's looks.
    void Text(const std::string& bytes, const tCmpStylRec& style) {
        size_t at = 0;
        // The bound includes the end, so text ending in a line end still goes round once more:
        // "a\r" gives the piece a, a new paragraph and an empty piece.
        while (at <= bytes.size()) {
            size_t end = bytes.find('\r', at);
            if (end == std::string::npos) end = bytes.size();
            Piece(bytes.substr(at, end - at), style);
            if (end == bytes.size()) break;
            // A line end inside a link ends the link first.
            CloseLink();
            CloseSpan();
            body_ += "</p>\n<p>";
            at = end + 1;
        }
    }

    void Piece(const std::string& bytes, const tCmpStylRec& style) {
        // Leaving before linkText_ is set means that empty text does not keep a link from showing
        // its destination.
        if (bytes.empty()) return;
        if (linkOpen_) linkText_ = true;
        std::string css;
        // Drops the low byte of 0xRRGGBBxx: 0xFF000000 becomes 0xFF0000 and is written as #ff0000.
        // Black gets no colour declaration.
        const uint32_t rgb = style.textColour >> 8;
        if (rgb != 0) {
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%06x", rgb);
            css += std::string("color:") + colour + ";";
        }
        if (style.size > 0 && style.size != 10) css += "font-size:" + std::to_string(style.size) + "pt;";
        tCmpFontRec font;
        std::string face;
        if (style.fontIndex >= 0 && exchange_->GetFont(style.fontIndex, &font) && font.nameIndex >= 0 &&
            exchange_->StringPtrFromBin(font.nameIndex, &face) && !face.empty()) {
            std::string quoted;
            Escaped(&quoted, QvToUtf8(face));
            css += "font-family:'" + quoted + "';";
        }
        std::string open, close;
        auto tag = [&](uint16_t bit, const char* name) {
            if (!(style.face & bit)) return;
            open += std::string("<") + name + ">";
            // Closing tags are put in front, so they mirror the opening ones: bold italic text
            // gives <b><i> and then </i></b>.
            close = std::string("</") + name + ">" + close;
        };
        tag(kFaceBold, "b");
        tag(kFaceItalic, "i");
        tag(kFaceUnderline, "u");
        tag(kFaceStrike, "s");
        tag(kFaceSuperscript, "sup");
        tag(kFaceSubscript, "sub");
        // The span stays open while the declarations stay the same, across runs too. The face tags
        // are not part of them and are closed with each piece.
        if (css != spanCss_) {
            CloseSpan();
            if (!css.empty()) body_ += "<span style=\"" + css + "\">";
            spanCss_ = css;
        }
        std::string text;
        for (char c : QvToUtf8(bytes)) {
            if (c == '\t') text += "&#9;";
            else if (c == '\n') continue;
            else text += c;
        }
        std::string escaped;
        Escaped(&escaped, text);
        body_ += open + escaped + close;
    }

    CDocExchange* exchange_;
    std::string body_;
    bool linkOpen_ = false;
    bool linkText_ = false;
    // Kept as unescaped UTF-8, and escaped where it is written into the href or shown as the
    // link's text.
    std::string destination_;
    std::string spanCss_;
};

}  // namespace

bool WriteHtml(std::string* out, CDocExchange* exchange) {
    if (!out || !exchange) return false;
    return HtmlWriter(exchange).Write(out);
}

int CHtmlTranslator::CanImport(int32_t) { return 0; }

int CHtmlTranslator::CanExport(int32_t type) { return type == dtHTML; }

int CHtmlTranslator::Import(TQHandle, int32_t) { return 0; }

int CHtmlTranslator::Export(TQHandle handle, int32_t type, uint16_t) {
    if (!exchange || !handle || type != dtHTML) return 0;
    std::string html;
    // The handle call takes a 32-bit size, so longer output is refused rather than cut short.
    if (!WriteHtml(&html, exchange) || html.size() > 0xFFFFFFFFu) return 0;
    return TQPtrToXHandle(html.data(), handle, uint32_t(html.size())) == 0 ? 1 : 0;
}
