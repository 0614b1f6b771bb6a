// The address-book importer's reading side: a delimited text file (one address
// per line, the first line naming the columns) read line by line, the
// delimiter found from the first line, values split with the importer's quote
// rules, the columns mapped to address fields, and each line turned into the
// entry's name and the field values to send.
//
// The file comes from outside: a line longer than kImportMaxLine bytes or one
// holding a NUL byte is reported and skipped (the file is refused when it is
// the first line), so a hostile file costs one pass over its bytes and nothing
// more; values are cut to kImportMaxValue characters; a column may fill only
// a field offered in the importer's field list.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/cfile.h"

inline constexpr int32_t kImportMaxLine = 65536;
inline constexpr int32_t kImportMaxValue = 4096;
inline constexpr int kImportColumns = 100;
inline constexpr int32_t kImportNameMax = 40;

// Field ids with a meaning of their own to the importer.
enum : int32_t {
    kFieldEmail = 9,
    kFieldFirstName = 1006,
    kFieldMiddleName = 1008,
    kFieldLastName = 1014,
    kFieldTitle = 1015,
    kFieldWholeLine = 1005,
};
// Resources of the field lists ('STR ' ids).
inline constexpr int16_t kImportAutoMatchList = 128;
inline constexpr int16_t kImportChoiceList = 129;

// Request 30 for one address of an entry: 211 bytes in host order (the link
// turns them to wire order), sent as the address's length + 11.
inline constexpr int kAddressRecordSize = 211;
// The address's room in the record: the bytes after its length byte.
inline constexpr size_t kAddressMax = kAddressRecordSize - 11;

class CImportReader {
public:
    // Reads `file` (open for reading; owned by the caller).
    explicit CImportReader(CFile* file);

    // The next line into the line buffer: 0, 4107 at the end of the file, or
    // 4118 for a line that is refused (too long, or holding a NUL byte; it is
    // skipped and Problem() says why). A line that ended with a line end
    // holds one NUL byte for it.
    tFileErrors ReadLineIntoBuffer();
    const std::string& Problem() const { return fProblem; }
    // The next line that is not empty; refused lines are skipped and their
    // problems added to `problems`. 0, 4107 at the end, or a read error.
    tFileErrors NextEntryLine(std::vector<std::string>* problems);
    int32_t LineNumber() const { return fLineNumber; }
    int32_t LineLength() const { return static_cast<int32_t>(fLine.size()); }
    // The line as read, without its line end.
    std::string LineText() const;

    // From the counts of tabs, semicolons and commas of the current line.
    void CalculateDelimiter();
    char Delimiter() const { return fDelimiter; }
    void SetDelimiter(char d) { fDelimiter = d; }

    // The next value of the line into `out` (at most `max` characters kept);
    // the characters stored, or -1 at the end of the line.
    int32_t ParseNextValue(std::string* out, int32_t max = kImportMaxValue);
    // The value of column `column` (-1 when the line has fewer columns).
    int32_t ParseIndexedValue(int column, std::string* out, int32_t max = kImportMaxValue);
    void ResetLineBufferReadIndex() { fParse = 0; }
    // The values of the whole line.
    std::vector<std::string> Values();

private:
    tFileErrors Fill();

    CFile* fFile;
    std::vector<char> fChunk;
    size_t fChunkAt = 0;
    size_t fChunkEnd = 0;
    bool fEOF = false;
    std::string fLine;
    size_t fParse = 0;
    char fDelimiter = 0;
    int32_t fLineNumber = 0;
    std::string fProblem;
};

// Which address field each column fills (0: none).
class CImportFieldMap {
public:
    // `choices` is the name=id list of the fields a column may fill.
    explicit CImportFieldMap(const std::string& choices);
    // Choices and automatic matches from the program's field lists.
    static CImportFieldMap FromResources(std::string* autoMatch);

    // Maps each column whose name equals (without regard to case) a name of
    // the name=id list `autoMatch` to that id.
    void MatchColumns(const std::vector<std::string>& header, const std::string& autoMatch);
    // Column `column` fills field `id` (0 clears it); the field leaves any
    // other column. False (nothing changed) for a column from 100 on or a
    // field that is not one of the choices.
    bool SetColumnField(int column, int32_t id);
    int32_t FieldOfColumn(int column) const;
    // The first column filling `id`, or -1.
    int ColumnOfField(int32_t id) const;
    const std::vector<std::pair<std::string, int32_t>>& Choices() const { return fChoices; }

private:
    std::vector<std::pair<std::string, int32_t>> fChoices;
    int32_t fMap[kImportColumns] = {};
};

// The name=id pairs of an enumeration text.
std::vector<std::pair<std::string, int32_t>> ParseFieldList(const std::string& text);

// The entry's name from the columns filling title, first, middle and last
// name, in that order, one space between non-empty values, at most 40
// characters.
std::string ImportEntryName(CImportReader& reader, const CImportFieldMap& map);

// Every value of the current line that fills a field, column by column, as
// (field id, value); an electronic-mail address gets an at sign appended when
// it holds none. The whole line as field 1005 comes first.
std::vector<std::pair<int32_t, std::string>> ImportFieldValues(CImportReader& reader, const CImportFieldMap& map);

// Request 30 for the address `address` (cut to 200 characters) of entry
// `objectID`; answers the bytes to send.
int BuildAddressRecord(int16_t objectID, const std::string& address, uint8_t out[kAddressRecordSize]);
