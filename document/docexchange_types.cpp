// The document exchange's conversions by drop data type: handing data in and
// asking for it, plain and PC text, URLs and URL names, and the offered types.
#include <cstring>
#include <string>
#include <vector>

#include "document/bodyobjects.h"
#include "document/docexchange.h"
#include "document/docextranslator.h"
#include "foundation/handles.h"

namespace {

// Returns a copy, so the caller keeps ownership of the handle. A null handle, a failed lock and a
// handle of size 0 all give an empty vector, and callers cannot tell them apart.
std::vector<uint8_t> HandleBytes(TQHandle handle) {
    std::vector<uint8_t> out;
    if (!handle) return out;
    const uint32_t size = TQGetHandleSize(handle);
    const uint8_t* p = static_cast<const uint8_t*>(TQLock(handle, nullptr));
    if (p && size) out.assign(p, p + size);
    TQUnLock(handle, 0);
    return out;
}

// Turns the handle call's 0 for success into the 1 for success used by the exchange's methods. The
// length check keeps the cast to 32 bits from cutting a larger size short.
int PutBytes(TQHandle handle, const void* bytes, size_t length) {
    if (!handle || length > 0xFFFFFFFFu) return 0;
    return TQPtrToXHandle(bytes, handle, uint32_t(length)) == 0 ? 1 : 0;
}

bool IsTextType(int32_t type) {
    return type == dtText || type == dtPCText || type == dtRTF || type == dtTQStyledText || type == dtMacStylText ||
           type == dtURL || type == dtURLName;
}

}  // namespace

// ---- Data in and out ----

int CDocExchange::SetData(TQHandle* handle, int32_t type, uint16_t charset) {
    // Takes the handle over: the exchange's earlier data is disposed and the caller's variable is
    // set to 0. The result is 1 even when the import fails, because the data is then still held
    // and can be given back as it came.
    if (!handle || !*handle) return 0;
    if (data) TQDispose(&data);
    data = *handle;
    *handle = 0;
    // A URL name arrives without its URL, so the present content is left standing here.
    // ImportURLName first reads the URL out of that content and then does the reset itself.
    if (type == dtMacStylText)
        ResetData(false);
    else if (type != dtURLName)
        ResetData(true);
    // Type and charset must be stored before ImportData, which picks the importer by dataType and
    // copies dataCharset to contentCharset. SetTypes comes last because it looks at the runs,
    // objects and dataImported that the import leaves behind.
    dataType = type;
    dataCharset = charset;
    ImportData();
    SetTypes();
    return 1;
}

// With a null handle this is only a question: it answers whether the type is among the offered
// ones and writes nothing.
int CDocExchange::GetData(TQHandle handle, int32_t type, uint16_t charset) {
    if (!handle) return CanSource(type);
    // Data asked for in the type it came in is returned byte for byte, without a trip through the
    // content. A charset argument of 20000 matches whatever charset the data has; another value
    // must equal dataCharset, or the data is converted below.
    if (data && type == dataType && (charset == 20000 || charset == dataCharset)) {
        const std::vector<uint8_t> bytes = HandleBytes(data);
        return PutBytes(handle, bytes.data(), bytes.size());
    }
    // The order of the tests matters: ImportData runs only when there are no runs yet and data is
    // held. With runs, or with no data at all, the export works straight from the present content.
    if (!runs.empty() || !data || ImportData()) return ExportData(handle, type, charset);
    // The text kept beside data that does not import is still text.
    if ((type == dtText || type == dtPCText) && !text.empty()) return ExportData(handle, type, charset);
    return 0;
}

// Consumes the handle and replaces only the text; runs and styles are not touched. This is how
// text comes to stand beside data that does not import, which GetData and SetTypes then treat as
// plain text.
int CDocExchange::SetText(TQHandle* handle, uint16_t charset) {
    if (!handle || !*handle) return 0;
    text = HandleBytes(*handle);
    TQDispose(handle);
    dataCharset = charset;
    return 1;
}

// Makes a handle when the caller passes 0. On failure the handle is disposed even if the caller
// supplied it, so after a result of 0 it must not be used again.
int CDocExchange::GetText(TQHandle* handle, uint16_t charset) {
    if (!handle) return 0;
    if (*handle == 0) *handle = TQNewHandle(0);
    if (*handle && ExportText(*handle, charset, false)) return 1;
    if (*handle) TQDispose(handle);
    return 0;
}

// Returns the importer's own result, while dataImported is stricter and also asks for content. For
// types not handled here the first translator that accepts the type decides alone; if its import
// fails, later ones are not tried.
int CDocExchange::ImportData() {
    if (!data) return 0;
    int result = 0;
    switch (dataType) {
        case dtText:
        case dtPCText: result = ImportText(); break;
        case dtTQStyledText: result = ImportTQContent(); break;
        case dtURL: result = ImportURLs(); break;
        case dtURLName: result = ImportURLName(); break;
        default:
            for (CDocExTranslator* t = translators; t; t = t->next) {
                if (t->CanImport(dataType)) {
                    result = t->Import(data, dataType);
                    break;
                }
            }
            break;
    }
    if (result) contentCharset = dataCharset;
    // Data that gave no content (a failed import, or RTF with nothing in it) can
    // only be given back as it is.
    size_t propsLength = 0;
    // Runs or a document properties record count as content. When this is false and there are no
    // runs, SetTypes offers the data only in its own type, plus any text kept beside it.
    dataImported = result && (!runs.empty() || bin.Get(header.docPropsIndex, &propsLength));
    return result;
}

int CDocExchange::ExportData(TQHandle handle, int32_t type, uint16_t charset) {
    if (!handle) return 0;
    switch (type) {
        case dtText: return ExportText(handle, charset, false);
        case dtPCText: return ExportText(handle, charset, true);
        case dtTQStyledText: return ExportTQContent(handle, charset, true);
        case dtURL: return ExportURL(handle);
        case dtURLName: return ExportURLName(handle);
        default:
            for (CDocExTranslator* t = translators; t; t = t->next)
                if (t->CanExport(type)) return t->Export(handle, type, charset);
            return 0;
    }
}

// ---- Text ----

// Tab, CR and every byte from 32 up are kept; LF becomes CR unless a CR stands
// beside it, then it is dropped; other control bytes are dropped.
int CDocExchange::ImportText() {
    const std::vector<uint8_t> in = HandleBytes(data);
    ResetData(true);
    std::vector<uint8_t> out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        const uint8_t b = in[i];
        if (b == '\n') {
            // Looks at the input, not the output, on both sides of the LF. So "a\r\nb" and
            // "a\n\rb" both give one CR between the letters, while "a\n\nb" gives two.
            const bool crBefore = i > 0 && in[i - 1] == '\r';
            const bool crAfter = i + 1 < in.size() && in[i + 1] == '\r';
            if (!crBefore && !crAfter) out.push_back('\r');
        } else if (b == '\t' || b == '\r' || b >= 32) {
            out.push_back(b);
        }
    }
    // Run lengths are signed 32-bit, so longer text cannot be described by a run. Input that held
    // nothing but dropped control bytes fails here as well.
    if (out.empty() || out.size() > 0x7FFFFFFFu) return 0;
    AddText(out.data(), int32_t(out.size()));
    // One run in the default style covers the whole text, and -1 means that it carries no object.
    // If the style or the run cannot be added, the text already added is cleared again, so no text
    // stays without a run.
    const int32_t style = AddStyle(CmpDefaultTextStyle(), nullptr, nullptr, 0);
    if (style < 0 || AddRun(tCmpRunRec{int32_t(out.size()), style, -1}) < 0) {
        ResetData(true);
        return 0;
    }
    styleMode = tStyleModeSet{0x4, 0, 0, 0};
    return 1;
}

// Empty text counts as failure, so the handle is left unwritten. For PC text each CR is followed
// by an added LF: "a\rb" grows from 3 bytes to 4. The sixteenth reserved on top is only an
// estimate, and the vector grows if there are more lines.
int CDocExchange::ExportText(TQHandle handle, uint16_t charset, bool pcText) {
    if (text.empty()) return 0;
    std::vector<uint8_t> out;
    if (pcText) {
        out.reserve(text.size() + text.size() / 16);
        for (uint8_t b : text) {
            out.push_back(b);
            if (b == '\r') out.push_back('\n');
        }
    } else {
        out = text;
    }
    // Translates the local copy, so the exchange's text stays in contentCharset and can be
    // exported again in another charset.
    CmpTranslateInPlace(out.data(), out.size(), contentCharset, charset);
    return PutBytes(handle, out.data(), out.size());
}

// ---- URLs ----

// Content made of links: a space, then for each URL a link marker, the link's
// text and a space.
int CDocExchange::BuildLinkContent(const std::vector<std::string>& urls, const char* title) {
    // Replaces the content. The three styles are added once and shared by all links, so two URLs
    // give 1 + 2 x 3 = 7 runs. A failure midway returns 0 with part of the content built; both
    // callers then reset it.
    ResetData(true);
    const tCmpStylRec plain = CmpDefaultTextStyle();
    tCmpStylRec hyper = CmpDefaultTextStyle();
    hyper.attributes = kAttrHyperlinkText;
    tCmpStylRec marker;
    marker.classID = kClassMarkerStyle;
    const int32_t plainAt = AddStyle(plain, nullptr, nullptr, 0);
    const int32_t hyperAt = AddStyle(hyper, nullptr, nullptr, 0);
    const int32_t markerAt = AddStyle(marker, nullptr, nullptr, 0);
    if (plainAt < 0 || hyperAt < 0 || markerAt < 0) return 0;

    const std::string linkWord = DocEditorString(4);
    const std::string newLink = DocEditorString(16);
    // Adds the text and a run of exactly the same length together. This keeps the runs tiling the
    // text, which RunsFit demands when the content is read back from a stream.
    auto addRun = [&](const std::string& s, int32_t style, int32_t object) {
        return AddText(s.data(), int32_t(s.size())) >= 0 && AddRun(tCmpRunRec{int32_t(s.size()), style, object}) >= 0;
    };
    if (!addRun(" ", plainAt, -1)) return 0;
    for (const std::string& url : urls) {
        tCmpObjRec link;
        link.classID = kClassBodyLink;
        link.dataType = dtURL;
        // The URL is stored with the object, and only the marker run refers to that object. The
        // run with the visible words has object -1 and is recognised as a link by its style.
        const int32_t objectAt = AddObject(link, nullptr, 0, nullptr, nullptr, url.c_str(), nullptr, title);
        if (objectAt < 0) return 0;
        const std::string shown = title && *title ? std::string(title) : newLink;
        if (!addRun(linkWord, markerAt, objectAt) || !addRun(shown, hyperAt, -1) || !addRun(" ", plainAt, -1))
            return 0;
    }
    styleMode = tStyleModeSet{0xFFFFFF1F, 0, 0, 0xFFFFFFFF};
    return 1;
}

int CDocExchange::ImportURLs() {
    std::vector<uint8_t> in = HandleBytes(data);
    // The data is a list of strings parted by zero bytes. The added zero ends the last one, so
    // strlen cannot run past the buffer.
    in.push_back(0);
    std::vector<std::string> urls;
    size_t at = 0;
    while (at < in.size()) {
        const size_t len = std::strlen(reinterpret_cast<const char*>(in.data()) + at);
        if (len) urls.emplace_back(reinterpret_cast<const char*>(in.data()) + at, len);
        // Steps over the string and its zero. Empty strings are skipped, so "a", two zeros and "b"
        // give the two URLs "a" and "b".
        at += len + 1;
    }
    if (urls.empty() || !BuildLinkContent(urls, nullptr)) {
        ResetData(true);
        return 0;
    }
    contentCharset = dataCharset;
    return 1;
}

// The data holds only the title; the URL comes from the content already in the exchange. ExportURL
// therefore has to run before ResetData, and without a URL to read the import fails and leaves the
// exchange reset.
int CDocExchange::ImportURLName() {
    TQHandle url = TQNewHandle(0);
    const int had = url ? ExportURL(url) : 0;
    std::vector<uint8_t> urlBytes = HandleBytes(url);
    if (url) TQDispose(&url);
    std::vector<uint8_t> name = HandleBytes(data);
    ResetData(true);
    if (!had) return 0;
    // ExportURL writes a link's destination without a closing zero but the other forms with one.
    // Adding a zero here ends the string in each case, and building it from a char pointer drops
    // whatever follows the first zero.
    urlBytes.push_back(0);
    name.push_back(0);
    const std::string dest(reinterpret_cast<const char*>(urlBytes.data()));
    const std::string title(reinterpret_cast<const char*>(name.data()));
    if (!BuildLinkContent({dest}, title.c_str())) {
        ResetData(true);
        return 0;
    }
    contentCharset = dataCharset;
    return 1;
}

// Content with exactly one object can name its own URL: a link gives its destination, a label
// gives the source URL, "#" and the label name. Otherwise the URL of the content's source is used.
// A lone link whose record cannot be read fails and does not fall back to the source.
int CDocExchange::ExportURL(TQHandle handle) {
    if (objects.size() == 1) {
        tCmpObjRec o;
        GetObject(0, &o);
        size_t length = 0;
        const uint8_t* p = bin.Get(o.dataIndex, &length);
        if (o.classID == kClassBodyLink) {
            std::string dest;
            if (!p || length < kCmpLinkRecSize || !bin.CopyString(DecodeCmpLink(p).destIndex, &dest)) return 0;
            return PutBytes(handle, dest.data(), dest.size());
        }
        if (o.classID == kClassBodyLabel) {
            std::string source;
            if (!p || !GetSourceInfo(&source, nullptr, nullptr, nullptr)) return 0;
            std::string label;
            bin.CopyString(o.dataIndex, &label);
            const std::string url = source + "#" + label;
            return PutBytes(handle, url.c_str(), url.size() + 1);
        }
    }
    std::string source;
    if (!GetSourceInfo(&source, nullptr, nullptr, nullptr)) return 0;
    return PutBytes(handle, source.c_str(), source.size() + 1);
}

// The title of a content that is a single link object; false when it is not, or
// the link has no title.
bool CDocExchange::GetURLName(std::string* title) const {
    if (objects.size() != 1) return false;
    tCmpObjRec o;
    GetObject(0, &o);
    size_t length = 0;
    const uint8_t* p = bin.Get(o.dataIndex, &length);
    return o.classID == kClassBodyLink && p && length >= kCmpLinkRecSize &&
           bin.CopyString(DecodeCmpLink(p).titleIndex, title);
}

int CDocExchange::ExportURLName(TQHandle handle) {
    std::string title;
    if (!GetURLName(&title)) return 0;
    return PutBytes(handle, title.c_str(), title.size() + 1);
}

// ---- Offered types ----

void CDocExchange::AddOffered(int32_t type, int* count) {
    // Types keep the order in which they are first added; repeats are ignored, and once the list
    // is full further types are dropped. Type 0 is refused because a 0 marks the end of the list.
    if (type == 0 || *count >= kDocMaxOfferedTypes) return;
    for (int i = 0; i < *count; ++i)
        if (offered[i] == type) return;
    offered[(*count)++] = type;
}

// Rebuilds the list from nothing, so it has to be called after each change of content or data.
// There are three situations: runs exist, data is held that did not import, or there is no content
// and the types follow from dataType alone.
void CDocExchange::SetTypes() {
    int count = 0;
    for (int32_t& t : offered) t = 0;
    if (!runs.empty()) {
        // For a lone object its own data type goes in first and so stands ahead of the general
        // text types.
        if (runs.size() == 1 && objects.size() == 1) {
            tCmpObjRec o;
            GetObject(0, &o);
            AddOffered(o.dataType, &count);
            // The file types need both a stored attachment name and stored data, so a picture
            // lacking either is offered only in its own type and those added further down.
            if (o.classID == kClassBodyPicture && bin.Get(o.attachNameIndex, nullptr) && bin.Get(o.dataIndex, nullptr)) {
                AddOffered(dtFileContents, &count);
                AddOffered(dtGenericFileInfo, &count);
                AddOffered(dtCreateCFile, &count);
                for (int32_t t : {dtMacPICT, dtMSWDIB, dtQVGif, dtPNG})
                    if (t != o.dataType) AddOffered(t, &count);
            }
            if (o.classID == kClassBodyLabel) AddOffered(dtURL, &count);
        }
        for (size_t i = 0; i < objects.size(); ++i) {
            tCmpObjRec o;
            GetObject(int32_t(i), &o);
            if (o.classID == kClassBodyLink) {
                AddOffered(dtURL, &count);
                break;
            }
        }
        // Only types that can be written are offered: no writer makes the old
        // style data (14), and a URL name (19) needs a single titled link, or
        // stored data of that type to give back.
        AddOffered(dtTQStyledText, &count);
        if (!styles.empty()) AddOffered(dtRTF, &count);
        if (!text.empty()) {
            AddOffered(dtText, &count);
            AddOffered(dtPCText, &count);
        }
        size_t length = 0;
        const bool source = bin.Get(header.sourceInfoIndex, &length) && length >= kCmpSourceInfoSize;
        if (dataType == dtURL || dataType == dtURLName || source) {
            AddOffered(dtURL, &count);
            std::string title;
            if ((data && dataType == dtURLName) || GetURLName(&title)) AddOffered(dtURLName, &count);
        }
    } else if (data && !dataImported) {
        // Data that did not import is offered only as it came, with the text
        // kept beside it (the text of style data) as text.
        AddOffered(dataType, &count);
        if (!text.empty()) {
            AddOffered(dtText, &count);
            AddOffered(dtPCText, &count);
        }
    } else if (IsTextType(dataType)) {
        AddOffered(dtTQStyledText, &count);
        // This is a range test, so it depends on the numeric order of the dt constants from dtRTF
        // to dtMacStylText.
        if (dataType >= dtRTF && dataType <= dtMacStylText) AddOffered(dtRTF, &count);
        AddOffered(dtText, &count);
        AddOffered(dtPCText, &count);
        if (dataType == dtURL || dataType == dtURLName) {
            AddOffered(dtURL, &count);
            if (dataType == dtURLName) AddOffered(dtURLName, &count);
        }
        if (dataType == dtRTF)
            for (int32_t t : {dtMacPICT, dtMSWDIB, dtQVGif, dtPNG}) AddOffered(t, &count);
    } else {
        AddOffered(dataType, &count);
        AddOffered(dtTQStyledText, &count);
    }
}

int32_t CDocExchange::GetTypeCount() const {
    int32_t n = 0;
    while (n < kDocMaxOfferedTypes && offered[n]) ++n;
    return n;
}

// Unused slots hold 0, so without the first test type 0 would be found in a list that is not full.
int CDocExchange::CanSource(int32_t type) const {
    if (type == 0) return 0;
    for (int32_t t : offered)
        if (t == type) return 1;
    return 0;
}

// Gives 0 both for an index out of range and for an unused slot, so a caller may count up from 0
// and stop at the first 0.
int32_t CDocExchange::EnumerateAvailableTypes(int32_t index) const {
    if (index < 0 || index >= kDocMaxOfferedTypes) return 0;
    return offered[index];
}
