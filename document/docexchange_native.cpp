// Writing the exchange's content as a native stream and reading one back.
#include <cstring>
#include <limits>
#include <set>

#include "document/docexchange.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"

namespace {

// Takes count x size bytes at *at when the count is positive and the bytes are
// there; null otherwise (the section is then left empty and nothing is taken).
const uint8_t* Take(const uint8_t* data, size_t length, size_t* at, int32_t count, size_t size) {
    if (count <= 0) return nullptr;
    const uint64_t need = uint64_t(uint32_t(count)) * size;
    if (need > length - *at) return nullptr;
    const uint8_t* p = data + *at;
    *at += size_t(need);
    return p;
}

template <class T, class Decode>
void ReadTable(const uint8_t* p, int32_t count, size_t size, Decode decode, std::vector<T>* out) {
    out->clear();
    if (!p) return;
    out->reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) out->push_back(decode(p + size_t(i) * size));
}

}  // namespace

bool CDocExchange::NeedsBinTranslation(uint16_t charset) const {
    return charset != kCharsetNone && contentCharset != kCharsetNone && charset != contentCharset;
}

int CDocExchange::ExportTQContent(TQHandle handle, uint16_t charset, bool withText) {
    if (!handle) return 0;
    std::vector<uint8_t> bytes;
    if (!ExportTQContent(&bytes, charset, withText)) return 0;
    if (bytes.size() > 0xFFFFFFFFu) return 0;
    return TQPtrToXHandle(bytes.data(), handle, uint32_t(bytes.size())) == 0 ? 1 : 0;
}

int CDocExchange::ExportTQContent(std::vector<uint8_t>* out, uint16_t charset, bool withText) {
    if (!out) return 0;
    size_t propsLength = 0;
    if (runs.empty() && !bin.Get(header.docPropsIndex, &propsLength)) return 0;

    tCmpHeader h;
    GetHeader(&h);
    h.version = 1;
    h.reserved = 0;
    if (!withText) h.textLength = 0;

    const bool overlay = !overlayStyles.empty() || !overlayObjects.empty();
    const size_t total = kCmpHeaderSize + objects.size() * kCmpObjRecSize + fonts.size() * kCmpFontRecSize +
                         revisions.size() * kCmpRevRecSize + numSpecs.size() * kCmpNumSpecSize +
                         styles.size() * kCmpStylRecSize + runs.size() * kCmpRunRecSize + bin.Length() +
                         size_t(h.textLength) +
                         (overlay ? kCmpOverlayHeaderSize + overlayObjects.size() * kCmpOverlayObjSize +
                                        overlayStyles.size() * kCmpOverlayStylSize
                                  : 0);
    out->assign(total, 0);
    uint8_t* p = out->data();
    EncodeCmpHeader(h, p);
    p += kCmpHeaderSize;
    for (const tCmpObjRec& r : objects) EncodeCmpObject(r, p), p += kCmpObjRecSize;
    for (const tCmpFontRec& r : fonts) EncodeCmpFont(r, p), p += kCmpFontRecSize;
    for (const tCmpRevRec& r : revisions) EncodeCmpRevision(r, p), p += kCmpRevRecSize;
    for (const tCmpNumSpec& r : numSpecs) EncodeCmpNumSpec(r, p), p += kCmpNumSpecSize;
    for (const tCmpStylRec& r : styles) EncodeCmpStyle(r, p), p += kCmpStylRecSize;
    for (const tCmpRunRec& r : runs) EncodeCmpRun(r, p), p += kCmpRunRecSize;

    uint8_t* block = p;
    if (bin.Length()) std::memcpy(block, bin.Bytes().data(), bin.Length());
    p += bin.Length();
    if (NeedsBinTranslation(charset)) {
        // The text-like strings go to the target charset, each record once: style
        // names, revision authors and comments, object comments and label names.
        std::set<int32_t> names;
        for (const tCmpRevRec& r : revisions) names.insert({r.authorIndex, r.commentIndex});
        for (const tCmpStylRec& r : styles) names.insert(r.nameIndex);
        for (const tOverlayStyle& o : overlayStyles) names.insert(o.record.nameIndex);
        auto object = [&](const tCmpObjRec& r) {
            names.insert(r.commentIndex);
            if (r.classID == kClassBodyLabel) names.insert(r.dataIndex);
        };
        for (const tCmpObjRec& r : objects) object(r);
        for (const tOverlayObject& o : overlayObjects) object(o.record);
        for (int32_t index : names) {
            size_t length = 0;
            const uint8_t* rec = bin.Get(index, &length);
            if (rec) CmpTranslateInPlace(block + (rec - bin.Bytes().data()), length, contentCharset, charset);
        }
    }

    if (h.textLength > 0) {
        std::memcpy(p, text.data(), text.size());
        CmpTranslateInPlace(p, text.size(), contentCharset, charset);
        p += text.size();
    }

    if (overlay) {
        tCmpOverlayHeader oh{int32_t(overlayStyles.size()), int32_t(overlayObjects.size())};
        EncodeCmpOverlayHeader(oh, p);
        p += kCmpOverlayHeaderSize;
        for (const tOverlayObject& o : overlayObjects) {
            PutBE32(p, uint32_t(o.index));
            EncodeCmpObject(o.record, p + 4);
            p += kCmpOverlayObjSize;
        }
        for (const tOverlayStyle& o : overlayStyles) {
            PutBE32(p, uint32_t(o.index));
            EncodeCmpStyle(o.record, p + 4);
            p += kCmpOverlayStylSize;
        }
    }
    return 1;
}

int CDocExchange::ImportTQContent() {
    if (!data) return 0;
    const uint32_t size = TQGetHandleSize(data);
    const uint8_t* p = static_cast<const uint8_t*>(TQLock(data, nullptr));
    const int result = p ? ImportTQContent(p, size, dataCharset) : 0;
    TQUnLock(data, 0);
    return result;
}

// Every run names a style and an object of the tables or none, and has a length
// of 0 or more. A stream written with text holds all of it, and its runs tile it
// exactly; runs of a stream written without text (style data for a text kept
// elsewhere) add up to at most the largest text.
bool CDocExchange::RunsFit(int32_t textLength) const {
    if (runs.empty()) return true;
    int64_t total = 0;
    for (const tCmpRunRec& r : runs) {
        if (r.length < 0 || r.styleIndex < -1 || r.styleIndex >= int64_t(styles.size()) || r.objectIndex < -1 ||
            r.objectIndex >= int64_t(objects.size()))
            return false;
        total += r.length;
        if (total > std::numeric_limits<int32_t>::max()) return false;
    }
    if (textLength < 0) return false;
    return textLength == 0 || (text.size() == size_t(textLength) && total == textLength);
}

int CDocExchange::ImportTQContent(const uint8_t* bytes, size_t length, uint16_t charset) {
    ClearTables();
    text.clear();
    if (!bytes || length <= kCmpHeaderSize) return 0;

    const tCmpHeader h = DecodeCmpHeader(bytes);
    size_t at = kCmpHeaderSize;
    ReadTable(Take(bytes, length, &at, h.objectCount, kCmpObjRecSize), h.objectCount, kCmpObjRecSize,
              DecodeCmpObject, &objects);
    ReadTable(Take(bytes, length, &at, h.fontCount, kCmpFontRecSize), h.fontCount, kCmpFontRecSize,
              DecodeCmpFont, &fonts);
    // Revisions and number specs are kept as they stand, so that every index
    // into them stays valid and the stream writes back as it came; they are
    // carried, never handed out: content read from a stream has neither.
    ReadTable(Take(bytes, length, &at, h.revisionCount, kCmpRevRecSize), h.revisionCount, kCmpRevRecSize,
              DecodeCmpRevision, &revisions);
    ReadTable(Take(bytes, length, &at, h.numSpecCount, kCmpNumSpecSize), h.numSpecCount, kCmpNumSpecSize,
              DecodeCmpNumSpec, &numSpecs);
    streamRevisions = revisions.size();
    streamNumSpecs = numSpecs.size();
    ReadTable(Take(bytes, length, &at, h.styleCount, kCmpStylRecSize), h.styleCount, kCmpStylRecSize,
              DecodeCmpStyle, &styles);
    ReadTable(Take(bytes, length, &at, h.runCount, kCmpRunRecSize), h.runCount, kCmpRunRecSize, DecodeCmpRun,
              &runs);
    if (const uint8_t* p = Take(bytes, length, &at, h.binLength, 1)) bin.Assign(p, size_t(h.binLength));

    header.sourceInfoIndex = h.sourceInfoIndex;
    size_t propsLength = 0;
    header.docPropsIndex =
        bin.Get(h.docPropsIndex, &propsLength) && propsLength >= kCmpDocPropRecSize ? h.docPropsIndex : -1;

    if (const uint8_t* p = Take(bytes, length, &at, h.textLength, 1)) text.assign(p, p + h.textLength);
    // Runs that do not fit the tables or the text are refused with the stream.
    if (!RunsFit(h.textLength)) return ClearTables(), text.clear(), 0;

    if (length - at > kCmpOverlayHeaderSize) {
        const tCmpOverlayHeader oh = DecodeCmpOverlayHeader(bytes + at);
        at += kCmpOverlayHeaderSize;
        if (const uint8_t* p = Take(bytes, length, &at, oh.objectCount, kCmpOverlayObjSize)) {
            overlayObjects.reserve(size_t(oh.objectCount));
            for (int32_t i = 0; i < oh.objectCount; ++i) {
                const uint8_t* r = p + size_t(i) * kCmpOverlayObjSize;
                overlayObjects.push_back({int32_t(GetBE32(r)), DecodeCmpObject(r + 4)});
                overlayObjectAt.emplace(overlayObjects.back().index, overlayObjects.size() - 1);
            }
        }
        if (const uint8_t* p = Take(bytes, length, &at, oh.styleCount, kCmpOverlayStylSize)) {
            overlayStyles.reserve(size_t(oh.styleCount));
            for (int32_t i = 0; i < oh.styleCount; ++i) {
                const uint8_t* r = p + size_t(i) * kCmpOverlayStylSize;
                overlayStyles.push_back({int32_t(GetBE32(r)), DecodeCmpStyle(r + 4)});
                overlayStyleAt.emplace(overlayStyles.back().index, overlayStyles.size() - 1);
            }
        }
        overlayHeader = tCmpOverlayHeader{int32_t(overlayStyles.size()), int32_t(overlayObjects.size())};
    }

    // Object data whose fixed part does not fit its record (a table whose column
    // count runs past its data, a short link, cell or renumbering record) is
    // refused with the whole stream.
    auto dataValid = [&](const tCmpObjRec& r) {
        size_t n = 0;
        const uint8_t* p = bin.Get(r.dataIndex, &n);
        return !p || CmpObjectDataValid(r.classID, p, n);
    };
    for (const tCmpObjRec& r : objects)
        if (!dataValid(r)) return ClearTables(), text.clear(), 0;
    for (const tOverlayObject& o : overlayObjects)
        if (!dataValid(o.record)) return ClearTables(), text.clear(), 0;

    styleMode = tStyleModeSet{0xFFFFFF1F | 0x4, 0xFFFFFF8B, 0xFFFF9FFF, 0xFFFFFFFF};
    contentCharset = charset;
    SetTypes();
    return 1;
}
