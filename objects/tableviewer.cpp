/*
 * Presents delimited text as a read-only table. IViewer creates the pane with an empty
 * CMemDataSource, and AllDataIn later passes it the whole text. LoadFromHandle records where each
 * line starts and settles the delimiter and column count; the cells themselves are not stored, as
 * FieldText walks the line again for each GetCellData call. The viewer deletes the source, so the
 * pane has to be detached from it first.
 */
#include "objects/tableviewer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "client/enclosingwind.h"
#include "foundation/handles.h"
#include "framework/tables/vexpane.h"
#include "framework/windows/wind.h"

namespace {

constexpr int kTableAttrs = 24;

}  // namespace

CMemDataSource::~CMemDataSource() { TQDispose(&fText); }

int CMemDataSource::LoadFromHandle(TQHandle* text, uint8_t delimiter) {
    if (!text || !*text) return kErrViewNoMemory;
    {
        // The inner block ends the lock before the handles are disposed of and exchanged below.
        CLockedBytes locked(*text);
        // Null bytes are an error only when the handle has a size; empty text loads as a table
        // without rows.
        if (!locked.Bytes() && TQGetHandleSize(*text) != 0) return kErrViewNoMemory;
        const uint8_t* p = locked.Bytes();
        const auto n = static_cast<int32_t>(locked.Size());
        std::vector<int32_t> starts;
        // A leading '$' marks the first line as column titles and is not part of the first title.
        const int32_t header = n > 0 && p[0] == '$';
        int32_t lineStart = header ? 1 : 0;
        int32_t tabs = 0, commas = 0, lineTabs = 0, lineCommas = 0, maxTabs = 0, maxCommas = 0;
        try {
            for (int32_t i = lineStart; i < n; ++i) {
                const uint8_t c = p[i];
                if (c == '\t') {
                    ++tabs;
                    ++lineTabs;
                } else if (c == ',') {
                    ++commas;
                    ++lineCommas;
                } else if (c == '\r' || c == '\n') {
                    // CR LF is one line end; without the skip, the LF would add an empty row.
                    if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
                    starts.push_back(lineStart);
                    lineStart = i + 1;
                    maxTabs = std::max(maxTabs, lineTabs);
                    maxCommas = std::max(maxCommas, lineCommas);
                    lineTabs = lineCommas = 0;
                }
            }
            maxTabs = std::max(maxTabs, lineTabs);
            maxCommas = std::max(maxCommas, lineCommas);
            if (lineStart < n) starts.push_back(lineStart);
            // The closing entry gives the last line an end too, so there is one more start than
            // lines. "$a,b\r\nc,d" gives 1, 6 and 9: two lines, of which GetRows counts one, and
            // two columns.
            starts.push_back(n);
        } catch (const std::bad_alloc&) {
            return kErrViewNoMemory;
        }
        // Members change from here on, after the steps that can run out of memory, so a failed
        // load leaves the earlier table as it was.
        fRowStarts.swap(starts);
        fRows = static_cast<int32_t>(fRowStarts.size()) - 1;
        fTabs = tabs;
        fCommas = commas;
        fHeader = header;
        // A tie, including text with neither separator, goes to tab.
        fDelimiter = delimiter ? delimiter : (commas > tabs ? ',' : '\t');
        fCols = (fDelimiter == ',' ? maxCommas : fDelimiter == '\t' ? maxTabs : std::max(maxTabs, maxCommas)) + 1;
    }
    TQDispose(&fText);
    fText = *text;
    *text = 0;
    return 0;
}

int32_t CMemDataSource::GetRows() { return std::max(0, fRows - (fHeader ? 1 : 0)); }

int32_t CMemDataSource::FieldText(int32_t line, int32_t column, char* out, int32_t room) const {
    if (line < 0 || line >= fRows) return 0;
    CLockedBytes locked(fText);
    if (!locked.Bytes()) return 0;
    const uint8_t* p = locked.Bytes();
    const int32_t end = std::min(fRowStarts[size_t(line) + 1], static_cast<int32_t>(locked.Size()));
    // kMayClose means a quote was just seen inside a quoted field, and the next byte decides
    // whether it closed the field. In "a,b",c the first comma is met in kInside and copied, the
    // second in kMayClose and ends field 0.
    enum { kOutside, kInside, kMayClose } state = kOutside;
    int32_t field = 0, copied = 0;
    bool quoteLast = false;     // the last byte copied is a closing quote
    bool endsOnQuote = false;   // the walk ended right after a closing quote
    for (int32_t i = fRowStarts[size_t(line)]; i < end; ++i) {
        const uint8_t c = p[i];
        if (c == '\r' || c == '\n') break;
        bool copy = false;
        if (c == fDelimiter && state != kInside) {
            const bool closes = state == kMayClose;
            state = kOutside;
            if (field == column) {
                endsOnQuote = closes;
                break;
            }
            ++field;
            quoteLast = false;
            continue;
        }
        switch (state) {
            case kOutside:
                if (c == '"')
                    state = kInside;
                else
                    copy = true;
                break;
            case kInside:
                copy = true;
                if (c == '"') state = kMayClose;
                break;
            case kMayClose:
                copy = true;
                if (c != '"') state = kInside;
                break;
        }
        if (copy && field == column) {
            quoteLast = false;
            if (copied < room) {
                out[copied++] = static_cast<char>(c);
                // A closing quote is copied like any other byte and taken off after the loop. When
                // the room ran out before it, quoteLast stays false, so no real character is
                // removed in its place.
                quoteLast = c == '"' && state == kMayClose;
            }
        }
        endsOnQuote = state == kMayClose;
    }
    if (field == column && endsOnQuote && quoteLast && copied > 0) --copied;
    // A line with fewer fields than asked for yields an empty cell.
    return field == column ? copied : 0;
}

void CMemDataSource::GetColTitle(int32_t column, StringPtr title, int32_t maximum) {
    if (!title || maximum <= 0) return;
    if (!fHeader) {
        title[0] = 1;
        title[1] = static_cast<unsigned char>('A' + column);
        return;
    }
    // The title's length is held in its first byte, so 255 is the most it can carry.
    const int32_t room = std::min<int32_t>(maximum, 255);
    char text[255];
    const int32_t n = FieldText(0, column, text, room);
    title[0] = static_cast<unsigned char>(n);
    std::memcpy(title + 1, text, size_t(n));
}

int32_t CMemDataSource::GetCellData(int32_t row, int32_t column, tDSData* data) {
    const int32_t line = row + (fHeader ? 1 : 0);
    if (row >= GetRows() || line < 0 || (row < 0 && !fHeader)) return -3;
    // data->length is the room on entry and the number of bytes copied on return; no ending zero
    // is written.
    const int32_t n = data->text ? FieldText(line, column, data->text, std::max(0, data->length)) : 0;
    data->kind = tDSData::kText;
    data->length = n;
    return 0;
}

CTableViewer::~CTableViewer() {
    // The pane lets go of the source before it is deleted, so it cannot reach freed memory.
    if (fPane) fPane->SetDataSource(nullptr);
    delete fSource;
}

int CTableViewer::IViewer(uint16_t kind, int16_t id, const tGenericFileInfo* info, CView* target) {
    if (int e = OpenViewerWindow(kind, id, info, target, true, 101)) return e;
    RECT r = UsableRect();
    auto* pane = new CVexPane;
    auto source = std::make_unique<CMemDataSource>();
    const int e = pane->IVexPane(&r, GetWind(), nullptr, source.get(), kTableAttrs);
    if (e == 0) {
        fPane = pane;
        fSource = source.release();
    }
    // AdoptPane gets the pane together with the error. On failure fSource stays null and the
    // unique_ptr frees the source on return.
    return AdoptPane(pane, e);
}

void CTableViewer::AllDataIn() {
    TQHandle text = GetDataFork();
    // A successful load clears the local handle and makes fSource its owner. TakeDataFork follows
    // only then; after a failure the viewer still has its text.
    if (text && fSource && fSource->LoadFromHandle(&text, 0) == 0) {
        TakeDataFork();
        if (fPane) {
            fPane->SetDataSource(fSource);
            fPane->SetCols(fSource->GetCols());
            fPane->RebuildListFromDS();
            fPane->Inval();
        }
    }
    // The window is zoomed even when no table could be loaded.
    if (CQVEnclosingWind* wind = GetWind()) wind->Zoom(kZoomSmart);
}

void CTableViewer::ReleaseDirectedView() {
    if (fPane) fPane->SetDataSource(nullptr);
    // Cleared so that the destructor does not use the pane again; the source lives on until then.
    fPane = nullptr;
}
