// Fuzz target for list items: any reply record is fed to the initialiser the
// first byte picks (plain and fat list info, attachments, history entries,
// directory names, users, fat names, or raw field data), and the item is then
// walked from a block of exactly its stored size: every accessor, the folder
// path, the translation of its text, field writes, copies, a list data source's
// cells and comparisons, and column descriptions of a schema. Nothing may be
// read or written outside the record, the item or the store.
// fuzz-links: qvclientcore
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/mldatasource.h"
#include "client/mlitem.h"
#include "client/schema.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"

namespace {

void Quiet(const char*) {}

const int16_t kFields[] = {2, 9, 37, 38, 39, 40, 46, 1003, 1007, 1029, 1011, 8010, 8018, 8027, 13200};

void Walk(const tMLItem& item) {
    unsigned sum = 0;
    for (int16_t f : kFields) {
        ConstStringPtr s = item.GetMLStr(f);
        for (int i = 0; i <= s[0]; ++i) sum += s[i];
        sum += static_cast<unsigned>(item.GetMLLong(f));
        uint8_t bytes[16];
        uint16_t type;
        sum += static_cast<unsigned>(item.GetMLBytes(f, &type, bytes, sizeof bytes));
        sum += static_cast<unsigned>(item.GetFieldType(f, &type));
    }
    Str255 path;
    sum += static_cast<unsigned>(item.GetInFolder(path, 255));
    tMLSummary summary{};
    item.Summarize(&summary, 1, 1);
    if (item.Compare(item) != 0) std::abort();
    (void)sum;
}

// The item in a block of exactly its stored size, so that a walk past its field
// data is seen.
void WalkExact(const tMLItem& item) {
    const int32_t size = item.GetObjectSize();
    if (size > kMLItemMaxSize) return;
    std::unique_ptr<uint8_t[]> block(new uint8_t[static_cast<size_t>(size)]);
    std::memcpy(block.get(), &item, static_cast<size_t>(size));
    Walk(*reinterpret_cast<const tMLItem*>(block.get()));
}

void Exercise(tMLItem& item, const uint8_t* data, size_t size) {
    WalkExact(item);
    tMLItem copy;
    copy.CopyFrom(item);
    copy.TranslateFormsDataToACharacterSet(data[0] & 1 ? 10000 : 932);
    WalkExact(copy);
    copy.SetMLStr(9, data, static_cast<int32_t>(size));
    copy.SetMLBytes(38, data, static_cast<int32_t>(size < 8 ? size : 8));
    copy.SetMLLong(40, 1);
    WalkExact(copy);

    CSchema schema;
    schema.CreateDefaultSchema(2, 21);
    CCalendarMLData list(160, &schema, 0, 21);
    list.SetMLItem(0, item);
    list.SetMLItem(1, copy);
    list.SetMLItem(3, item);
    list.SetSortStartTime(0xB0000000u);
    list.CalcActiveMeetings(0xB0000000u);
    char buffer[256];
    for (int32_t column : {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                           24, 25, 26, 27, 37, 1001, 1002, 1003, 1007, 8010, 8200}) {
        for (int32_t kind = 0; kind < 5; ++kind) {
            tDSData d;
            d.kind = kind;
            d.text = buffer;
            d.length = sizeof buffer;
            list.GetCellData(1, column, &d);
        }
        for (int purpose = 0; purpose < 3; ++purpose)
            list.CompareCellData(0, 1, column, static_cast<tComparePurpose>(purpose));
    }
    list.UnReadMsgCount();
    tMLSummary summary;
    list.Summary(&summary, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        TQSetDebugSink(Quiet);
        return TQInitTranslators() == 0;
    }();
    if (!ready) std::abort();
    if (size < 2) return 0;
    const int kind = (data[0] & 0x0F) % 9;
    const int translate = (data[0] >> 4) & 1;
    const uint16_t charset = (data[0] & 0x20) ? 10000 : 1252;
    ++data;
    --size;
    // The record on the heap at its own size, zeros after the input.
    std::unique_ptr<tReplyData> reply(new tReplyData);
    std::memset(reply->bytes, 0, sizeof reply->bytes);
    std::memcpy(reply->bytes, data, size < sizeof reply->bytes ? size : sizeof reply->bytes);
    const uint8_t* r = reply->bytes;

    std::unique_ptr<tMLItem> item(new tMLItem);
    int ok = 0;
    switch (kind) {
        case 0:
            ok = item->InitFromListInfo(r + 8, 1, charset, 1);
            break;
        case 1:
            ok = item->InitFromFatListInfo(reply.get(), charset, 1, translate);
            break;
        case 2:
            ok = item->InitFromAttachRec(reply.get(), charset, 1, translate);
            break;
        case 3:
            ok = item->InitFromHistoryRec(reply.get(), charset, 1, translate);
            break;
        case 4:
            ok = item->InitFromODNameRec(reply.get(), charset, 1, translate);
            break;
        case 5:
            ok = item->InitFromUserRec(r + 8, 7, 1, 55, charset, translate);
            break;
        case 6: {
            // Fat names as the connection reads them from the packet.
            const uint8_t* pos = r + 10;
            const uint8_t* end = r + (size < sizeof reply->bytes ? size : sizeof reply->bytes);
            tQVName name;
            std::unique_ptr<uint8_t[]> extra(new uint8_t[kMLMaxFormsData]);
            for (int i = 0; i < 4 && pos && pos < end; ++i) {
                pos = UnpackFatName(&name, pos, end, extra.get(), kMLMaxFormsData);
                if (!pos) break;
                if (item->InitFromQVName(&name, 7, static_cast<int16_t>(i), 4, extra.get(), charset, translate))
                    Exercise(*item, data, size);
            }
            return 0;
        }
        case 7: {
            // Damaged field data straight into an item.
            const size_t n = size < kMLMaxFormsData ? size : kMLMaxFormsData;
            std::memcpy(item->fFormsData, data, n);
            item->fFormsLen = static_cast<uint16_t>(size > 2 ? (data[0] << 8 | data[1]) : n);
            ok = 1;
            break;
        }
        case 8: {
            CSchema schema;
            for (size_t at = 0; at + 3 <= size;) {
                const int part = data[at] % 14;
                const int32_t index = data[at + 1] * 3 - 20;
                const int32_t length = data[at + 2] % 16;
                at += 3;
                const int32_t n = static_cast<int32_t>(size - at) < length ? static_cast<int32_t>(size - at) : length;
                std::unique_ptr<uint8_t[]> value(new uint8_t[n > 0 ? n : 1]);
                if (n > 0) std::memcpy(value.get(), data + at, static_cast<size_t>(n));
                schema.SetColumnData(part, index, value.get(), n);
                at += static_cast<size_t>(n);
            }
            Str255 title;
            for (int32_t i = 0; i < schema.GetNCols(); ++i) schema.GetNthColumnTitle(i, title, 255, nullptr, 1252);
            return 0;
        }
    }
    if (ok) Exercise(*item, data, size);
    return 0;
}
