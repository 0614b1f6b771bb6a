// The address-book importer's reading side: lines, the delimiter, values with
// quotes, the column map, the entry's name and field values, the address
// request, and files that are not what they claim (over-long lines, NUL
// bytes). Files written by Python's csv module are read back value for value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/hostorder.h"
#include "platform/paths.h"
#include "tests/support/command_output.h"
#include "tests/foundation/program_chain.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"
#include "transfer/addrimport.h"

namespace {

namespace fs = std::filesystem;

const char kChoices[] =
    "Title=1015;First Name=1006;Last Name=1014;Middle Name=1008;Name=8010;Email Address=9;Business City=1017;";

// A text file of the test's own, open for reading.
class ImportFile {
public:
    explicit ImportFile(const std::string& bytes, const std::string& leaf = "import.csv") {
        path_ = qvtest::Home() + "/" + leaf;
        std::ofstream(path_, std::ios::binary) << bytes;
        Open();
    }
    ImportFile(const ImportFile&) = delete;
    ~ImportFile() {
        if (file_) {
            file_->Close();
            file_->Dispose();
        }
    }
    void Open() {
        std::string win;
        EXPECT_TRUE(QvPathFromNative(path_, win));
        file_ = CFile::NewDiskFile();
        EXPECT_EQ(file_->IByPath(win.c_str()), 0);
        EXPECT_EQ(file_->Open(fsRead, shareReadWrite), 0);
    }
    CFile* get() const { return file_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    CFile* file_ = nullptr;
};

// Every line's values (empty lines give no row), with the delimiter found on
// the first line.
std::vector<std::vector<std::string>> ReadAll(const std::string& bytes) {
    ImportFile f(bytes);
    CImportReader reader(f.get());
    std::vector<std::vector<std::string>> rows;
    bool first = true;
    while (reader.NextEntryLine(nullptr) == 0) {
        if (first) reader.CalculateDelimiter();
        first = false;
        rows.push_back(reader.Values());
    }
    return rows;
}

TEST(AddressImport, TheFirstLineChoosesTheDelimiter) {
    struct Case {
        const char* line;
        char delimiter;
    } cases[] = {
        {"a;b;c", ';'},          // two semicolons, no comma
        {"a,b;c", ','},          // one of each: the comma wins
        {"a\tb,c", '\t'},        // a tie goes to the tab
        {"a\tb;c", '\t'},
        {"a,b,c;d;e;f", ';'},    // more semicolons than commas
        {"a,b\tc,d", ','},
        {"plain", '\t'},         // none of them
    };
    for (const Case& c : cases) {
        ImportFile f(std::string(c.line) + "\n");
        CImportReader reader(f.get());
        ASSERT_EQ(reader.ReadLineIntoBuffer(), 0);
        reader.CalculateDelimiter();
        EXPECT_EQ(reader.Delimiter(), c.delimiter) << c.line;
    }
}

TEST(AddressImport, ValuesFollowTheQuoteRules) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
    } cases[] = {
        // A line end counts as one more, empty, value.
        {"a,b,c\n", {"a", "b", "c", ""}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,b,c\r\n", {"a", "b", "c", ""}},
        // A quoted value holding the delimiter stays one value, unquoted.
        {"\"Smith, John\",x", {"Smith, John", "x"}},
        // Doubled quotes inside stay doubled.
        {"\"say \"\"hi\"\"\",y", {"say \"\"hi\"\"", "y"}},
        // Without a line end an empty last value is no value.
        {",,", {"", ""}},
        {",,\n", {"", "", ""}},
        {"\"\",z", {"", "z"}},
        // A quote in mid-value opens a quoted part there.
        {"ab\"c,d\",e", {"abc,d", "e"}},
    };
    for (const Case& c : cases) {
        ImportFile f(c.text);
        CImportReader reader(f.get());
        reader.SetDelimiter(',');
        ASSERT_EQ(reader.ReadLineIntoBuffer(), 0) << c.text;
        EXPECT_EQ(reader.Values(), c.values) << c.text;
    }
}

TEST(AddressImport, ValuesAreCutAtTheirMaximum) {
    ImportFile f("abcdefgh,\"quoted long value\",z");
    CImportReader reader(f.get());
    reader.SetDelimiter(',');
    ASSERT_EQ(reader.ReadLineIntoBuffer(), 0);
    std::string v;
    EXPECT_EQ(reader.ParseNextValue(&v, 3), 3);
    EXPECT_EQ(v, "abc");
    EXPECT_EQ(reader.ParseNextValue(&v, 6), 6);
    EXPECT_EQ(v, "quoted");
    EXPECT_EQ(reader.ParseNextValue(&v, 6), 1);
    EXPECT_EQ(v, "z");
    EXPECT_EQ(reader.ParseNextValue(&v, 6), -1);
    EXPECT_EQ(reader.ParseIndexedValue(1, &v), 17);
    EXPECT_EQ(v, "quoted long value");
    EXPECT_EQ(reader.ParseIndexedValue(5, &v), -1);
}

TEST(AddressImport, FilesWrittenByPythonsCsvWriterReadBackWhole) {
    const std::string path = qvtest::Home() + "/python.csv";
    const std::string script =
        "import csv,sys\n"
        "rows=[['First Name','Last Name','Email Address','Business City'],\n"
        "      ['Ada','Lovelace','ada@example.org','London'],\n"
        "      ['Jean, Jr.','Valjean','jv','Paris; France'],\n"
        "      ['','Solo','solo@x','  spaced  '],\n"
        "      ['Z\\xe9','\\tTab','t@x','a\\tb']]\n"
        "with open(sys.argv[1],'w',newline='',encoding='latin-1') as f:\n"
        "    w=csv.writer(f)\n"
        "    [w.writerow(r) for r in rows]\n"
        "with open(sys.argv[1],newline='',encoding='latin-1') as f:\n"
        "    for r in csv.reader(f): print('|'.join(r).encode('latin-1').hex())\n";
    std::string py = qvtest::Home() + "/write_csv.py";
    std::ofstream(py) << script;
    int status = -1;
    std::string out = qvtest::CommandOutput("python3 " + py + " " + path, &status);
    ASSERT_EQ(status, 0) << out;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> ours = ReadAll(bytes);
    std::vector<std::string> theirs;
    std::istringstream lines(out);
    for (std::string hex; std::getline(lines, hex);) {
        std::string row;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) row += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        theirs.push_back(row);
    }
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        std::vector<std::string> row = ours[i];
        // Our reader gives the line end as one more empty value.
        ASSERT_FALSE(row.empty());
        EXPECT_EQ(row.back(), "");
        row.pop_back();
        std::string joined;
        for (size_t j = 0; j < row.size(); ++j) joined += (j ? "|" : "") + row[j];
        EXPECT_EQ(joined, theirs[i]) << "row " << i;
    }
}

TEST(AddressImport, BlankLinesAreSkippedAndTheLastLineNeedsNoLineEnd) {
    std::vector<std::vector<std::string>> rows = ReadAll("Name;Mail\n\n\r\nx;y\r\n\nlast;one");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{"x", "y", ""}));
    EXPECT_EQ(rows[2], (std::vector<std::string>{"last", "one"}));
}

TEST(AddressImport, OverLongLinesAndNulBytesAreRefusedAndTheRestIsRead) {
    std::string bytes = "First Name,Email Address\n";
    bytes += std::string(10 * 1024 * 1024, 'x') + "\n";
    bytes += std::string("bad\0line,z\n", 11);
    bytes += "Ada,ada@x\n";
    ImportFile f(bytes);
    CImportReader reader(f.get());
    std::vector<std::string> problems;
    ASSERT_EQ(reader.NextEntryLine(&problems), 0);
    ASSERT_EQ(reader.NextEntryLine(&problems), 0);
    reader.SetDelimiter(',');
    EXPECT_EQ(reader.Values(), (std::vector<std::string>{"Ada", "ada@x", ""}));
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "Line 2 is longer than 65536 bytes; it is not imported.");
    EXPECT_EQ(problems[1], "Line 3 holds a NUL byte; it is not imported.");
    EXPECT_EQ(reader.NextEntryLine(&problems), kFileEOF);

    // A single 10 MB line: the first line itself is refused.
    ImportFile huge(std::string(10 * 1024 * 1024, 'a'), "huge.csv");
    CImportReader hr(huge.get());
    EXPECT_EQ(hr.ReadLineIntoBuffer(), kFileBadData);
    EXPECT_EQ(hr.Problem(), "Line 1 is longer than 65536 bytes; it is not imported.");
    EXPECT_EQ(hr.ReadLineIntoBuffer(), kFileEOF);
}

TEST(AddressImport, AFieldIsFilledFromOneColumnAtMost) {
    CImportFieldMap map(kChoices);
    map.MatchColumns({"first name", "Surname", "EMAIL ADDRESS", "City"}, kChoices);
    EXPECT_EQ(map.FieldOfColumn(0), 1006);
    EXPECT_EQ(map.FieldOfColumn(1), 0);
    EXPECT_EQ(map.FieldOfColumn(2), 9);
    EXPECT_EQ(map.FieldOfColumn(3), 0);
    // Choosing the first name for another column clears it from the first.
    EXPECT_TRUE(map.SetColumnField(1, 1006));
    EXPECT_EQ(map.FieldOfColumn(0), 0);
    EXPECT_EQ(map.FieldOfColumn(1), 1006);
    // Only offered fields, only the first 100 columns.
    EXPECT_FALSE(map.SetColumnField(3, 1005));
    EXPECT_FALSE(map.SetColumnField(3, 8000));
    EXPECT_EQ(map.FieldOfColumn(3), 0);
    EXPECT_FALSE(map.SetColumnField(100, 1017));
    EXPECT_TRUE(map.SetColumnField(99, 1017));
    EXPECT_EQ(map.ColumnOfField(1017), 99);
}

TEST(AddressImport, TheProgramsFieldListsOfferTheAddressFields) {
    ProgramResourceChain chain;
    std::string autoMatch;
    CImportFieldMap map = CImportFieldMap::FromResources(&autoMatch);
    ASSERT_FALSE(map.Choices().empty());
    EXPECT_EQ(map.Choices().front(), (std::pair<std::string, int32_t>{"Title", 1015}));
    map.MatchColumns({"E-mail Address", "Last Name"}, autoMatch);
    EXPECT_EQ(map.FieldOfColumn(0), 9);
    EXPECT_EQ(map.FieldOfColumn(1), 1014);
}

TEST(AddressImport, EachLineGivesItsNameAndFieldValues) {
    std::string header = "Title,First Name,Middle Name,Last Name,Email Address,City";
    // 101 columns: the 101st is never imported.
    std::string line = "Dr.,Ada,,Lovelace-Byron-King-Noel-of-Ockham-and-more,ada,London";
    for (int i = 6; i < 101; ++i) line += ",v" + std::to_string(i);
    ImportFile f(header + "\n" + line + "\n" + ",,,,a@b,\n");
    CImportReader reader(f.get());
    ASSERT_EQ(reader.ReadLineIntoBuffer(), 0);
    reader.CalculateDelimiter();
    CImportFieldMap map(std::string(kChoices) + "Extra=2000;");
    map.MatchColumns(reader.Values(), kChoices);
    ASSERT_TRUE(map.SetColumnField(5, 1017));
    ASSERT_TRUE(map.SetColumnField(99, 2000));
    ASSERT_EQ(reader.NextEntryLine(nullptr), 0);
    // Title, first, middle (empty: no extra space) and last, cut to 40.
    EXPECT_EQ(ImportEntryName(reader, map), std::string("Dr. Ada Lovelace-Byron-King-Noel-of-Ockham-and-more").substr(0, 40));
    std::vector<std::pair<int32_t, std::string>> fields = ImportFieldValues(reader, map);
    std::vector<std::pair<int32_t, std::string>> want = {
        {1005, line}, {1015, "Dr."}, {1006, "Ada"}, {1008, ""}, {1014, "Lovelace-Byron-King-Noel-of-Ockham-and-more"},
        {9, "ada@"}, {1017, "London"}, {2000, "v99"}};
    EXPECT_EQ(fields, want);
    // An address that has an at sign is sent unchanged.
    ASSERT_EQ(reader.NextEntryLine(nullptr), 0);
    EXPECT_EQ(ImportEntryName(reader, map), "");
    fields = ImportFieldValues(reader, map);
    EXPECT_EQ(fields[5], (std::pair<int32_t, std::string>{9, "a@b"}));
}

TEST(AddressImport, TheAddressRequestCarriesTheAddress) {
    uint8_t rec[kAddressRecordSize];
    std::memset(rec, 0xAA, sizeof rec);
    EXPECT_EQ(BuildAddressRecord(321, "ada@example.org", rec), 15 + 11);
    EXPECT_EQ(HostGet16(rec), 321);
    EXPECT_EQ(HostGet16(rec + 2), 4);
    EXPECT_EQ(HostGet16(rec + 4), 0);
    EXPECT_EQ(rec[6], 0);
    EXPECT_EQ(rec[7], 15);
    EXPECT_EQ(rec[10], 15);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 11), 15), "ada@example.org");
    EXPECT_EQ(rec[26], 0);
    EXPECT_EQ(rec[kAddressRecordSize - 1], 0);
    // A longer address is cut to the record's room.
    EXPECT_EQ(BuildAddressRecord(1, std::string(300, 'q'), rec), kAddressRecordSize);
    EXPECT_EQ(rec[10], 200);
}

}  // namespace
