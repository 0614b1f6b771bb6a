// fuzz-links: qvframework
// Fuzz target for saved tables: any block, read as a property stream onto a
// table pane, gives the pane with its columns or an error, never reads outside
// the data; the pane it gives then lays out, hit-tests every point of a grid,
// sorts, groups, scrolls and exports over a small data source without reading
// outside its columns or rows, and saves to a stream that reads back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/datasource.h"
#include "foundation/handles.h"
#include "foundation/property.h"
#include "framework/tables/vexpane.h"
#include "framework/windows/textoutstream.h"
#include "tests/fuzz/support/classes.h"

namespace {

// Three columns of five rows; any other cell is refused.
class SmallSource : public CDataSource {
public:
    int32_t GetRows() override { return 5; }
    int32_t GetCols() override { return 3; }
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        if (row < 0 || row >= 5 || column < 0 || column >= 3) return 1;
        data->Number((row * 7 + column * 3) % 4);
        return 0;
    }
};

class NullStream : public CTextOutStream {
public:
    int Write(const unsigned char*, long length) override {
        if (length < 0) std::abort();
        written += length;
        return 0;
    }
    long written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    RegisterFuzzClasses();
    TQHandle h = TQNewHandle(0);
    if (h == 0) return 0;
    if (TQPtrToXHandle(data, h, static_cast<uint32_t>(size)) != 0) {
        TQDispose(&h);
        return 0;
    }
    CPropertyStream stream;
    const int32_t loaded = stream.LoadFromHandle(h);
    TQDispose(&h);
    if (loaded != 0) return 0;
    auto* table = new CVexPane;
    table->RestoreProperties(&stream);

    SmallSource source;
    table->SetDataSource(&source);
    table->ResizeRowMap(5);
    table->ReCalcLayout();
    for (long col = -4; col <= table->GetCols() + 1; ++col) {
        RECT r{};
        table->GetCellBounds(-1, col, &r);
        table->GetCellBounds(2, col, &r);
    }
    for (int y = -5; y < 120; y += 7)
        for (int x = -5; x < 700; x += 11) {
            long row = 0, col = 0, dsRow = 0, dsCol = 0;
            RECT cell{};
            table->FindCell(TQPoint{x, y}, &row, &col, &cell, &dsRow, &dsCol);
        }
    table->SortRowMap();
    NullStream out;
    table->SaveToStream(&out);
    table->SetPaneOrigin(1, 3);
    if (table->GetCols() > 0) table->DoGrouping(table->VexColToDSCol(0));
    table->SaveToStream(&out);
    table->DoGrouping(-1);

    // What was read saves and reads back.
    CPropertyStream saved;
    table->SaveProperties(&saved);
    saved.WriteEnd();
    auto* again = new CVexPane;
    if (again->RestoreProperties(&saved) != 0 || again->GetCols() != table->GetCols()) std::abort();
    again->Dispose();
    table->Dispose();
    return 0;
}
