// Helpers of the RTF tests: reading RTF into an exchange, listing its runs with
// their text, style and object, building small documents run by run, and
// writing them as RTF.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/docexchange.h"
#include "document/rtfparser.h"
#include "document/rtfwriter.h"

namespace rtftest {

// Carries test documents between RTF bytes, the tables of a CDocExchange and plain values that a
// test can compare. DocBuilder appends styles, text, objects and runs to an exchange, WriteRtf
// turns such an exchange into RTF, and ReadRtf parses RTF into a new one. Text and Runs take an
// exchange apart again. Order matters throughout: Runs finds a run's text by adding up the lengths
// before it, so text must be appended in the same order as its runs.
inline std::unique_ptr<CDocExchange> ReadRtf(const std::string& rtf) {
    auto exchange = std::make_unique<CDocExchange>();
    {
        // The inner block destroys the parser while the exchange it was given is still owned here,
        // before the return hands it on.
        CRtfParser parser(exchange.get());
        parser.ParseRtfBuffer(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
    }
    return exchange;
}

struct RunView {
    std::string text;
    tCmpStylRec style;
    // Stays false when the run has a negative style index or the lookup fails; style then says
    // nothing about the run.
    bool hasStyle = false;
    tCmpObjRec object;
    bool hasObject = false;
    std::string objectData;  // the object's data bytes
    std::string linkDest;    // a link's destination
    std::string linkTitle;
};

inline std::string Text(const CDocExchange& exchange) {
    int32_t length = 0;
    const uint8_t* text = exchange.GetTextPtr(&length);
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(length)) : std::string();
}

inline std::vector<RunView> Runs(const CDocExchange& exchange) {
    std::vector<RunView> runs;
    tCmpHeader header;
    exchange.GetHeader(&header);
    std::string text = Text(exchange);
    // Byte position of the current run's text. After "Plain " with 6 bytes, the run "Bold" starts
    // at 6.
    size_t offset = 0;
    for (int32_t n = 0; n < header.runCount; ++n) {
        tCmpRunRec run;
        if (!exchange.GetRun(n, &run)) break;
        RunView view;
        // substr throws when the start lies past the end, so such a run keeps an empty text. A
        // start equal to the end is allowed and gives an empty string.
        if (offset <= text.size()) view.text = text.substr(offset, size_t(run.length));
        offset += size_t(run.length);
        view.hasStyle = run.styleIndex >= 0 && exchange.GetStyle(run.styleIndex, &view.style);
        view.hasObject = run.objectIndex >= 0 && exchange.GetObject(run.objectIndex, &view.object);
        if (view.hasObject) {
            size_t length = 0;
            const uint8_t* data = exchange.GetBinRecPtr(view.object.dataIndex, &length);
            if (data) view.objectData.assign(reinterpret_cast<const char*>(data), length);
            // DecodeCmpLink receives a pointer without a length, so the size has to be checked
            // before the call.
            if (view.object.classID == kClassBodyLink && data && length >= kCmpLinkRecSize) {
                tCmpLinkRec link = DecodeCmpLink(data);
                exchange.StringPtrFromBin(link.destIndex, &view.linkDest);
                exchange.StringPtrFromBin(link.titleIndex, &view.linkTitle);
            }
        }
        runs.push_back(view);
    }
    return runs;
}

inline std::string FontName(const CDocExchange& exchange, int32_t index) {
    tCmpFontRec font;
    std::string name;
    if (exchange.GetFont(index, &font)) exchange.StringPtrFromBin(font.nameIndex, &name);
    return name;
}

// Builds a document run by run, straight into the exchange's tables.
class DocBuilder {
public:
    DocBuilder() : exchange(std::make_unique<CDocExchange>()) {}

    int32_t Font(const char* name, int16_t charset = 1252) {
        tCmpFontRec font;
        font.charset = charset;
        return exchange->AddFont(font, name);
    }
    static tCmpStylRec TextStyle(int32_t font = 0) {
        tCmpStylRec style = CmpDefaultTextStyle();
        style.fontIndex = font;
        style.lineSpacing = 100;
        return style;
    }
    void Text(const std::string& text, const tCmpStylRec& style, const std::vector<int16_t>& tabs = {}) {
        int32_t s = exchange->AddStyle(style, nullptr, tabs.empty() ? nullptr : tabs.data(), int32_t(tabs.size()));
        exchange->AddText(text.data(), int32_t(text.size()));
        tCmpRunRec run;
        // Must equal the bytes just appended, or Runs would cut this run and those after it at the
        // wrong places. Empty text still adds a run, of length 0.
        run.length = int32_t(text.size());
        run.styleIndex = s;
        exchange->AddRun(run);
    }
    void Object(const tCmpObjRec& object, const std::string& data, const std::string& text, const char* dest = nullptr,
                const char* title = nullptr) {
        tCmpStylRec style = CmpDefaultTextStyle();
        style.classID = object.classID == kClassBodyPicture ? kClassPictureStyle : kClassMarkerStyle;
        if (style.classID == kClassMarkerStyle) style.lineSpacing = 100;
        int32_t s = exchange->AddStyle(style, nullptr, nullptr, 0);
        int32_t o = exchange->AddObject(object, data.data(), int32_t(data.size()), nullptr, nullptr, dest, nullptr, title);
        // Placeholder text is part of the document text: "[Link]" takes 6 bytes, and the run's
        // length below counts them.
        if (!text.empty()) exchange->AddText(text.data(), int32_t(text.size()));
        tCmpRunRec run;
        run.length = int32_t(text.size());
        run.styleIndex = s;
        run.objectIndex = o;
        exchange->AddRun(run);
    }
    void Link(const char* dest) {
        tCmpObjRec object;
        object.classID = kClassBodyLink;
        uint8_t link[kCmpLinkRecSize];
        EncodeCmpLink(tCmpLinkRec{}, link);
        // The explicit size keeps zero bytes of the encoded record, where a plain C string would
        // end at the first one.
        Object(object, std::string(reinterpret_cast<char*>(link), sizeof link), "[Link]", dest);
    }
    void Bookmark(const std::string& name) {
        tCmpObjRec object;
        object.classID = kClassBodyLabel;
        Object(object, name, "[Marker]");
    }

    CDocExchange& Get() { return *exchange; }
    // Leaves the builder without an exchange, so this must be the last call on it.
    std::unique_ptr<CDocExchange> Take() { return std::move(exchange); }

private:
    std::unique_ptr<CDocExchange> exchange;
};

// The text is returned whatever the result code is; a caller that must notice a failure has to
// pass error.
inline std::string WriteRtf(CDocExchange& exchange, int* error = nullptr) {
    CRtfWriter writer;
    std::string rtf;
    int e = writer.WriteRtf(&rtf, &exchange);
    if (error) *error = e;
    return rtf;
}

}  // namespace rtftest
