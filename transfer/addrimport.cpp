/*
 * Turns a delimited address text into entry names, field values and request records. The reader
 * pulls chunks from the file, cuts them into lines and then splits the current line into values,
 * so the line buffer, parse index and delimiter are state shared by its methods. The delimiter has
 * to be found or set before values are parsed, as both the column map and the field values depend
 * on where the splits fall. The field map ties column numbers to field ids, and the free functions
 * at the end combine a reader's current line with such a map.
 */
#include "transfer/addrimport.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "client/hostorder.h"
#include "foundation/formatting.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"

namespace {

constexpr size_t kChunkSize = 65536;
// Buffers for the field lists are one byte larger than this, leaving room for the terminator.
constexpr int32_t kFieldListMax = 4999;

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Reading lines

CImportReader::CImportReader(CFile* file) : fFile(file), fChunk(kChunkSize) {}

// Overwrites the whole chunk, so it may be called only once the bytes in it are used up. When the
// end of the file arrives together with bytes, they are handed out as a success and fEOF makes the
// following call answer the end.
tFileErrors CImportReader::Fill() {
    if (fEOF || !fFile) return kFileEOF;
    LONG count = static_cast<LONG>(fChunk.size());
    tFileErrors e = fFile->Read(fChunk.data(), &count);
    fChunkAt = 0;
    fChunkEnd = count > 0 ? static_cast<size_t>(count) : 0;
    if (e == kFileEOF || (e == kFileNoErr && count == 0)) {
        fEOF = true;
        return fChunkEnd ? kFileNoErr : kFileEOF;
    }
    return e;
}

tFileErrors CImportReader::ReadLineIntoBuffer() {
    fLine.clear();
    fParse = 0;
    fProblem.clear();
    bool any = false, tooLong = false, hasNul = false, ended = false;
    while (!ended) {
        if (fChunkAt >= fChunkEnd) {
            tFileErrors e = Fill();
            if (e == kFileEOF) break;
            if (e) return e;
        }
        any = true;
        // The bytes up to the next line end, taken at once.
        const char* start = fChunk.data() + fChunkAt;
        const char* stop = fChunk.data() + fChunkEnd;
        const char* end = start;
        while (end < stop && *end != '\n' && *end != '\r') ++end;
        size_t n = static_cast<size_t>(end - start);
        if (!tooLong && std::memchr(start, 0, n)) hasNul = true;
        // The limit applies to the line gathered over several chunks. Once it is passed the text
        // is dropped, but the loop still runs to the line end so that the next read starts on a
        // fresh line.
        if (!tooLong && fLine.size() + n > static_cast<size_t>(kImportMaxLine)) {
            tooLong = true;
            fLine.clear();
        }
        if (!tooLong) fLine.append(start, n);
        fChunkAt += n;
        if (end < stop) {
            // A line end: LF, CR LF or CR; CR LF may be split across reads.
            const bool cr = *end == '\r';
            ++fChunkAt;
            if (cr) {
                // A CR as the chunk's last byte needs the next chunk to tell whether an LF belongs
                // to it. If no more can be read, the chunk is marked used up and the finished line
                // is still returned.
                if (fChunkAt >= fChunkEnd && Fill() != kFileNoErr) fChunkAt = fChunkEnd;
                if (fChunkAt < fChunkEnd && fChunk[fChunkAt] == '\n') ++fChunkAt;
            }
            ended = true;
        }
    }
    if (!any) return kFileEOF;
    // Empty and refused lines count too, so the number matches the line's place in the file.
    ++fLineNumber;
    if (tooLong || hasNul) {
        fLine.clear();
        fProblem = "Line " + std::to_string(fLineNumber) +
                   (tooLong ? " is longer than " + std::to_string(kImportMaxLine) + " bytes"
                            : " holds a NUL byte") +
                   "; it is not imported.";
        return kFileBadData;
    }
    if (ended) fLine.push_back('\0');
    // A blank line holds just its NUL here; clearing it lets NextEntryLine recognise it by an
    // empty buffer.
    if (fLine.empty() || fLine[0] == '\0') fLine.clear();
    return kFileNoErr;
}

tFileErrors CImportReader::NextEntryLine(std::vector<std::string>* problems) {
    for (;;) {
        tFileErrors e = ReadLineIntoBuffer();
        if (e == kFileBadData) {
            if (problems) problems->push_back(fProblem);
            continue;
        }
        if (e || !fLine.empty()) return e;
    }
}

std::string CImportReader::LineText() const {
    std::string s = fLine;
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
}

void CImportReader::CalculateDelimiter() {
    // A delimiter already found or set is kept, so later lines can't change it.
    if (fDelimiter) return;
    size_t tabs = 0, semis = 0, commas = 0;
    for (char c : fLine) {
        tabs += c == '\t';
        semis += c == ';';
        commas += c == ',';
    }
    // Ties favour tab over both others and comma over semicolon: 0 tabs, 2 commas and 2 semicolons
    // give a comma, and a line with none of them gives a tab.
    if (tabs < commas)
        fDelimiter = commas < semis ? ';' : ',';
    else
        fDelimiter = tabs < semis ? ';' : '\t';
}

// A quote seen outside quotes opens a quoted stretch and is dropped. Inside, quotes are stored,
// and one followed by a delimiter or the line end closes the value: "a;b";c gives a;b and then c.
// Doubled quotes are not merged, so "a""b" gives a""b.
int32_t CImportReader::ParseNextValue(std::string* out, int32_t max) {
    if (out) out->clear();
    if (fParse >= fLine.size()) return -1;
    int32_t stored = 0;
    bool quoted = false, closing = false, lastKept = false;
    auto keep = [&](char c) {
        // Remembers whether the latest character was stored. With max 3, "abcd" stores abc and not
        // the closing quote, so nothing may be popped at the end.
        lastKept = stored < max;
        if (lastKept) {
            if (out) out->push_back(c);
            ++stored;
        }
    };
    const size_t start = fParse;
    while (fParse < fLine.size()) {
        const char c = fLine[fParse];
        if (c == '\0') {
            // The line end: a value of its own when nothing came before it.
            if (fParse == start) ++fParse;
            break;
        }
        ++fParse;
        if (!quoted) {
            if (c == fDelimiter) break;
            if (c == '"') {
                quoted = true;
                continue;
            }
            keep(c);
        } else if (closing) {
            if (c == fDelimiter) break;
            keep(c);
            if (c != '"') closing = false;
        } else {
            keep(c);
            if (c == '"') closing = true;
        }
    }
    // The closing quote is not part of the value.
    if (closing && lastKept && stored > 0) {
        --stored;
        if (out) out->pop_back();
    }
    return stored;
}

// Parses from the start of the line on each call, and leaves the index at 0, so it disturbs a
// running sequence of ParseNextValue calls.
int32_t CImportReader::ParseIndexedValue(int column, std::string* out, int32_t max) {
    fParse = 0;
    int32_t n = -1;
    for (int i = 0; i <= column; ++i) {
        n = ParseNextValue(out, max);
        if (n < 0) break;
    }
    fParse = 0;
    return n;
}

std::vector<std::string> CImportReader::Values() {
    std::vector<std::string> values;
    fParse = 0;
    std::string v;
    while (ParseNextValue(&v) >= 0) values.push_back(v);
    fParse = 0;
    return values;
}

// ---------------------------------------------------------------------------
// Columns and fields

std::vector<std::pair<std::string, int32_t>> ParseFieldList(const std::string& text) {
    std::vector<std::pair<std::string, int32_t>> out;
    const char* cursor = text.c_str();
    const char* end = cursor + text.size();
    int32_t value = -1;
    Str255 label = {};
    while (cursor < end && TQParseEnumerations(&cursor, end, label, &value)) {
        if (label[0]) out.emplace_back(PtoCString(label), value);
    }
    return out;
}

CImportFieldMap::CImportFieldMap(const std::string& choices) : fChoices(ParseFieldList(choices)) {}

CImportFieldMap CImportFieldMap::FromResources(std::string* autoMatch) {
    std::vector<char> text(kFieldListMax + 1);
    std::string choices;
    // A list that can't be loaded leaves no choices, and SetColumnField then refuses every id but
    // 0.
    if (TQGetSingleString(text.data(), kImportChoiceList, kFieldListMax)) choices = text.data();
    if (autoMatch) {
        autoMatch->clear();
        if (TQGetSingleString(text.data(), kImportAutoMatchList, kFieldListMax)) *autoMatch = text.data();
    }
    return CImportFieldMap(choices);
}

void CImportFieldMap::MatchColumns(const std::vector<std::string>& header, const std::string& autoMatch) {
    std::fill(std::begin(fMap), std::end(fMap), 0);
    // The order of the list decides conflicts: if two of its names carry the same id and both are
    // in the header, the later name's column ends up with the field. For repeated header names the
    // first column is taken.
    for (const auto& [name, id] : ParseFieldList(autoMatch)) {
        for (size_t column = 0; column < header.size(); ++column) {
            if (!SameNoCase(header[column], name)) continue;
            SetColumnField(static_cast<int>(column), id);
            break;
        }
    }
}

bool CImportFieldMap::SetColumnField(int column, int32_t id) {
    if (column < 0 || column >= kImportColumns) return false;
    // Checked before anything is cleared, so a refused call leaves the map as it was.
    if (id != 0 && std::none_of(fChoices.begin(), fChoices.end(), [id](const auto& c) { return c.second == id; }))
        return false;
    if (id != 0)
        for (int32_t& other : fMap)
            if (other == id) other = 0;
    fMap[column] = id;
    return true;
}

int32_t CImportFieldMap::FieldOfColumn(int column) const {
    return column >= 0 && column < kImportColumns ? fMap[column] : 0;
}

int CImportFieldMap::ColumnOfField(int32_t id) const {
    for (int i = 0; i < kImportColumns; ++i)
        if (fMap[i] == id) return i;
    // Callers must test for this before using the result as a column.
    return -1;
}

std::string ImportEntryName(CImportReader& reader, const CImportFieldMap& map) {
    std::string name;
    for (int32_t id : {kFieldTitle, kFieldFirstName, kFieldMiddleName, kFieldLastName}) {
        int column = map.ColumnOfField(id);
        if (column < 0) continue;
        std::string v;
        // Skips both a missing column (-1) and an empty value (0), so no stray spaces get into the
        // name.
        if (reader.ParseIndexedValue(column, &v, 255) <= 0) continue;
        if (!name.empty()) name += ' ';
        name += v;
    }
    if (name.size() > static_cast<size_t>(kImportNameMax)) name.resize(kImportNameMax);
    reader.ResetLineBufferReadIndex();
    return name;
}

std::vector<std::pair<int32_t, std::string>> ImportFieldValues(CImportReader& reader, const CImportFieldMap& map) {
    std::vector<std::pair<int32_t, std::string>> out;
    out.emplace_back(kFieldWholeLine, reader.LineText());
    std::vector<std::string> values = reader.Values();
    for (size_t column = 0; column < values.size(); ++column) {
        int32_t id = map.FieldOfColumn(static_cast<int>(column));
        // Unmapped columns and those past the map's end both answer 0 and are left out; mapped
        // columns are sent even when empty.
        if (id == 0) continue;
        std::string v = values[column];
        if (id == kFieldEmail && v.find('@') == std::string::npos) v += '@';
        out.emplace_back(id, v);
    }
    return out;
}

int BuildAddressRecord(int16_t objectID, const std::string& address, uint8_t out[kAddressRecordSize]) {
    std::memset(out, 0, kAddressRecordSize);
    HostPut16(out, objectID);
    HostPut16(out + 2, 4);
    out[7] = 15;
    const size_t n = std::min<size_t>(address.size(), kAddressMax);
    out[10] = static_cast<uint8_t>(n);
    std::memcpy(out + 11, address.data(), n);
    return static_cast<int>(n) + 11;
}
