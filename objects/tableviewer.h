// The table viewer: delimited text (tab- or comma-separated) from the server
// shown as a read-only table, one row per line and one column per field. The
// text is collected whole and parsed by a memory data source that feeds the
// table pane.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/datasource.h"
#include "objects/dataviewer.h"

class CVexPane;

class CMemDataSource : public CDataSource {
public:
    CMemDataSource() = default;
    ~CMemDataSource() override;

    // Takes the text over and parses it: 0, and *text cleared; on failure the
    // caller keeps its handle. `delimiter` 0 detects tab or comma.
    int LoadFromHandle(TQHandle* text, uint8_t delimiter);

    int32_t GetRows() override;
    int32_t GetCols() override { return fCols; }
    // The header line's field when the text has one, else 'A' + column.
    void GetColTitle(int32_t column, StringPtr title, int32_t maximum) override;
    // The cell's text (quotes of a quoted field removed); row -1 is the
    // header line; -3 past the last row.
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override;
    int32_t SetCellData(int32_t, int32_t, const tDSData*) override { return -1; }
    int32_t InsertRows(int32_t, int32_t) override { return -1; }
    int32_t DeleteRow(int32_t, int32_t) override { return -1; }

    uint8_t GetDelimiter() const { return fDelimiter; }
    bool HasHeader() const { return fHeader != 0; }

private:
    // Copies field `column` of text line `line` into `out` (at most `room`
    // bytes): the number copied.
    int32_t FieldText(int32_t line, int32_t column, char* out, int32_t room) const;

    int32_t fRows = 0;
    int32_t fCols = 0;
    std::vector<int32_t> fRowStarts;
    TQHandle fText = 0;
    int32_t fTabs = 0;
    int32_t fCommas = 0;
    uint8_t fDelimiter = '\t';
    int32_t fHeader = 0;
};

class CTableViewer : public CViewer {
public:
    explicit CTableViewer(CQVConnObject* conn) : CViewer(conn) {}
    ~CTableViewer() override;

    int IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) override;
    void AllDataIn() override;
    void ReleaseDirectedView() override;

    CVexPane* GetPane() const { return fPane; }
    CMemDataSource* GetSource() const { return fSource; }

private:
    CVexPane* fPane = nullptr;
    CMemDataSource* fSource = nullptr;
};
