// QVML files: a form of text, number and raw-data fields exported and checked
// by xmllint and Python's xml.etree, read back to the same values (control
// bytes and 1252 characters included), the RTF variant carrying the QVML as
// its header text, the character escapes and the suggested file name, and
// the reader refusing declarations, entities, foreign object types and
// request field ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/docparcel.h"
#include "foundation/handles.h"
#include "framework/exchange/parceltypes.h"
#include "framework/forms/form.h"
#include "objects/qvmlexport.h"
#include "objects/qvmlimport.h"
#include "objects/qvmltables.h"
#include "platform/textconv.h"
#include "platform/winuser.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/objects/viewer_fixtures.h"
#include "tests/support/scripted_display.h"

namespace {

using namespace formfixtures;
using viewtest::CommandOutput;
using viewtest::Home;
using viewtest::WriteAll;

// Subject 7, texts 1005 and 1009, a number 1006, raw data 1007 and a
// protected text 1008 that is not written.
Bytes ExportForm() {
    // Field 1008 has 0 where the other fields have 0x800. Besides its id and place, nothing else
    // sets it apart from the other text fields. The order of the fields here is also the order in
    // which the tests expect them in the export.
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).PString(25, "Export");
    s.Begin();
    s.Class(17).Int16(1, 7).Rect(2, 0, 0, 20, 280).Int32(3, 0x800);
    s.Class(17).Int16(1, 1005).Rect(2, 25, 0, 45, 280).Int32(3, 0x800);
    s.Class(17).Int16(1, 1009).Rect(2, 50, 0, 70, 280).Int32(3, 0x800);
    s.Class(21).Int16(1, 1006).Rect(2, 75, 0, 95, 100).Int32(3, 0x800);
    s.Class(16).Int16(1, 1007).Rect(2, 100, 0, 120, 100).Int32(3, 0x800);
    s.Class(17).Int16(1, 1008).Rect(2, 125, 0, 145, 280).Int32(3, 0);
    s.End();
    return s.Finish();
}

// One record of an importer's stream, copied out so that whole lists can be compared. In the
// object's own record, id is the object type, index the form id and data the name. In a field's
// record they are the field id, its index and its value.
struct Record {
    int32_t id, index, type;
    std::string data;
    bool operator==(const Record& o) const {
        return id == o.id && index == o.index && type == o.type && data == o.data;
    }
};

// PrintToString quotes the data and escapes control bytes, so a failed comparison stays readable
// for raw values.
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{" << r.id << ", " << r.index << ", " << r.type << ", " << testing::PrintToString(r.data) << "}";
}

// Rewinds the stream first, so the list starts at the first record however far the stream was read
// before. A null from ReadRecord ends the loop, and a null stream gives an empty list.
std::vector<Record> Records(CRecordStream* stream) {
    std::vector<Record> out;
    if (!stream) return out;
    stream->ResetRead();
    int32_t id = 0, index = 0, type = 0, length = 0;
    // The length comes from the record itself, so zero bytes inside the data are kept.
    while (const uint8_t* data = stream->ReadRecord(&id, &index, &type, &length))
        out.push_back({id, index, type, std::string(reinterpret_cast<const char*>(data), size_t(length))});
    return out;
}

// Copies the bytes while the handle is locked. The handle stays the caller's to dispose.
std::string HandleBytes(TQHandle h) {
    std::string s(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
    TQUnLock(h, 0);
    return s;
}

// A number record holds the four bytes of the integer in the machine's own order, not its digits.
// On a little-endian machine -42 is D6 FF FF FF.
std::string Number(int32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

// The shell's exit status gives the answer. The output is thrown away, so a missing tool leaves
// nothing in the test log.
bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class Qvml : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        win = Window("E", RECT{50, 50, 450, 350});
        form = new CForm;
        RECT r{0, 0, 300, 200};
        TQHandle h = ToHandle(ExportForm());
        // The form is built from the stream here, and the handle is disposed by the test
        // afterwards.
        ASSERT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, 400), 0);
        TQDispose(&h);
    }
    // Recorded message boxes outlive the test that caused them, so they are cleared before the
    // next one counts its own.
    void TearDown() override {
        QvClearRecordedMessageBoxes();
        FrameworkTest::TearDown();
    }
    // Kept apart from SetUp, so a test can also export the form with its fields untouched. Lengths
    // are passed explicitly because raw holds a zero byte. Field 1008 gets a value so that its
    // absence from the export means it was skipped, not that it was empty.
    void Fill() {
        form->GetBoxPtr(7, 0)->SetText(subject.data(), int32_t(subject.size()));
        form->GetBoxPtr(1005, 0)->SetText("a\tb", 3);
        form->GetBoxPtr(1009, 0)->SetText(control.data(), int32_t(control.size()));
        form->GetBoxPtr(1006, 0)->SetLong(-42);
        form->GetBoxPtr(1007, 0)->SetBinary(raw.data(), int32_t(raw.size()));
        form->GetBoxPtr(1008, 0)->SetText("hidden", 6);
    }
    // A null body leaves the body element out, which is the form the QVML takes as an RTF header.
    // The object written is the member as it stands, so a test that wants another name sets it
    // first.
    std::string Export(const std::string* body) {
        TQHandle h = TQNewHandle(0);
        EXPECT_EQ(WriteQVMLIntoHandle(h, object, form, body), 0);
        const std::string bytes = HandleBytes(h);
        TQDispose(&h);
        return bytes;
    }
    // Every QVML a test exports is written to a file that xmllint (installed
    // by tools/bootstrap) reads without a complaint.
    void ExpectXmllintReads(const std::string& qvml, const std::string& name) {
        const std::string path = Home() + "/" + name;
        WriteAll(path, qvml);
        ASSERT_TRUE(Have("xmllint"));
        int status = -1;
        const std::string out = CommandOutput("xmllint --noout --nonet '" + path + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << name << ": " << out;
    }

    fwtest::CRecordingWin* win = nullptr;
    CForm* form = nullptr;
    // In the system charset (1252): an e acute, a euro sign, markup characters.
    const std::string subject = "Q&A <draft> \"1\"\rnext \xE9 \x80";
    // The literal is split after \x01 because the c of "control" is a hex digit and would be read
    // as part of the escape. The 13 bytes are 4 + 1 + 7 + 1.
    const std::string control = std::string("with\x01" "control\x1F", 13);
    // The length is given because the first byte is zero and would otherwise end the string at
    // once. The '<' would need escaping if it were written as text.
    const std::string raw = std::string("\x00\x01\x02\xFF<", 5);
    const std::string body = "Body line 1\rLine 2 \xFC & more\r";
    // Type 4 is written as oMessage and 95 as the form id. The member is not const because some
    // tests replace the object or its name.
    tQVMLObjectInfo object{4, 95, "Figures \xE9t\xE9"};
};

TEST_F(Qvml, AnExportIsWellFormedUtf8ThatXmlToolsReadAsTheIntendedFields) {
    Fill();
    const std::string qvml = Export(&body);
    const std::string path = Home() + "/export.qvml";
    WriteAll(path, qvml);
    // A match of rfind at position 0 means that the text starts with this declaration.
    EXPECT_EQ(qvml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u) << qvml;
    // Both readers are installed by tools/bootstrap.
    ExpectXmllintReads(qvml, "export.qvml");
    ASSERT_TRUE(Have("python3"));
    // Each element as tag, attributes and the text's code points.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "o = E.parse(sys.argv[1]).getroot().find('qvobject')\n"
        "print('object', sorted(o.attrib.items()))\n"
        "for e in o: print(e.tag, sorted(e.attrib.items()), [ord(c) for c in (e.text or '')])\n";
    WriteAll(Home() + "/read.py", script);
    const std::string tree = CommandOutput("python3 '" + Home() + "/read.py' '" + path + "' 2>&1");
    // Decodes UTF-8 into the list format Python prints. C3 A9 is a two-byte sequence: C3 & 1F
    // gives 3, and 3 << 6 with the low six bits of A9 gives 233, so the result is "[233]". The
    // input must be valid UTF-8, as continuation bytes are not checked.
    auto codes = [](const std::string& utf8) {
        std::string out = "[";
        std::u32string points;
        for (size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<unsigned char>(utf8[i]);
            const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            char32_t c = n == 1 ? b : (b & (0x7F >> n));
            for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            points.push_back(c);
            i += size_t(n);
        }
        for (size_t i = 0; i < points.size(); ++i) out += (i ? ", " : "") + std::to_string(uint32_t(points[i]));
        return out + "]";
    };
    // A CR goes out as "&#13;" and a line end: the tree holds CR LF.
    auto crlf = [](const std::string& s) {
        std::string out;
        for (char c : s) out += c == '\r' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    // Values are in the system charset and the file is UTF-8, so the expected text is converted
    // before it is decoded. The subject's byte 80, for example, is expected as 8364, the euro
    // sign.
    auto text = [&](const std::string& s) { return codes(QvToUtf8(crlf(s))); };
    // Field 1009 is a text field but is expected as binary, because its value holds control bytes.
    // Binary values are base64 after a line end: 00 01 02 FF 3C becomes AAEC/zw=. An XML parser
    // turns a CR LF in the file into a single LF, hence the "\n" in front. Field 1008 has no line.
    const std::vector<std::string> expected = {
        "object [('formid', '95'), ('objname', 'Figures \xC3\xA9t\xC3\xA9'), ('objtype', 'oMessage')]",
        "subject [('index', '0')] " + text(subject),
        "field [('id', '1005'), ('index', '0'), ('type', 'text')] " + text("a\tb"),
        "field [('id', '1009'), ('index', '0'), ('type', 'binary')] " + codes("\nd2l0aAFjb250cm9sHw=="),
        "field [('id', '1006'), ('index', '0'), ('type', 'number')] " + codes("-42"),
        "field [('id', '1007'), ('index', '0'), ('type', 'binary')] " + codes("\nAAEC/zw="),
        "body [] " + codes("\n" + QvToUtf8(crlf(body))),
    };
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < tree.size()) {
        // Without a further newline, substr takes the rest and at moves to the end, which stops
        // the loop. A newline at the very end adds no empty line.
        const size_t end = tree.find('\n', at);
        lines.push_back(tree.substr(at, end - at));
        at = end == std::string::npos ? tree.size() : end + 1;
    }
    // This must stop the test on a mismatch, because the loop below indexes lines by the length of
    // expected.
    ASSERT_EQ(lines.size(), expected.size()) << tree;
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
}

// The file is parsed in pieces of 64 bytes, which may cut through a tag, a reference or a base64
// run. Only the last piece carries the end flag: 150 bytes go in as 64, 64 and 22, and the flag is
// set at offset 128 because 128 + 64 reaches the size.
TEST_F(Qvml, AnExportReadsBackToTheSameRecordsControlBytesAnd1252CharactersIncluded) {
    Fill();
    const std::string qvml = Export(&body);
    ExpectXmllintReads(qvml, "readback.qvml");
    // The error starts at -1, so the 0 checked below can only have been set by the constructor.
    int error = -1;
    CQVMLImporter importer(&error, nullptr);
    ASSERT_EQ(error, 0);
    // In blocks, as a file is read.
    for (size_t at = 0; at < qvml.size(); at += 64)
        ASSERT_EQ(importer.Parse(qvml.data() + at, int32_t(std::min<size_t>(64, qvml.size() - at)), at + 64 >= qvml.size()), 0);
    // The line ends added on export are gone again: a CR in a value reads back as one CR, not as
    // CR LF. Base64 values are decoded, the number is its four bytes, and the body comes last
    // under id 43.
    const std::vector<Record> expected = {
        {4, 95, 4, object.name},
        {7, 0, kQVMLText, subject},
        {1005, 0, kQVMLText, "a\tb"},
        {1009, 0, kQVMLBinary, control},
        {1006, 0, kQVMLNumber, Number(-42)},
        {1007, 0, kQVMLBinary, raw},
        {43, 0, kQVMLText, body},
    };
    EXPECT_EQ(Records(importer.GetStream()), expected);
    // The count leaves out the object's own record: seven records make six field values. The name
    // is back in the system charset.
    EXPECT_EQ(importer.Describe(), "Create a new message \"Figures \xE9t\xE9\" with 6 field values from this file?");
}

// Control bytes in the object's name and in the body: the file is still one
// that xmllint and the program's own reader take, the body reads back as it
// was and the name without the bytes no XML can hold.
TEST_F(Qvml, ControlBytesInTheNameAndTheBodyStillMakeAFileBothReadersTake) {
    Fill();
    // Nine bytes, of which 01 and 1F cannot stand in XML, so the name reads back as the seven
    // letters of Minutes.
    const tQVMLObjectInfo named{4, 95, std::string("Mi\x01nutes\x1F", 9)};
    const std::string controlBody = std::string("first\x01line\r\x0Bsecond", 18);
    object = named;
    const std::string qvml = Export(&controlBody);
    // XML 1.0 forbids these characters even as numeric references, so a file containing one would
    // be rejected by a conforming parser.
    EXPECT_EQ(qvml.find("&#1;"), std::string::npos) << qvml;
    EXPECT_EQ(qvml.find("&#11;"), std::string::npos) << qvml;
    EXPECT_EQ(qvml.find("&#31;"), std::string::npos) << qvml;
    ExpectXmllintReads(qvml, "control.qvml");
    int error = -1;
    CQVMLImporter importer(&error, nullptr);
    ASSERT_EQ(importer.Parse(qvml.data(), int32_t(qvml.size()), true), 0) << qvml;
    const std::vector<Record> records = Records(importer.GetStream());
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), (Record{4, 95, 4, "Minutes"}));
    // The body comes back as text with its control bytes in place, unlike the name, which loses
    // them.
    EXPECT_EQ(records.back(), (Record{43, 0, kQVMLText, controlBody}));
}

TEST_F(Qvml, TheRtfVariantCarriesTheFormsQvmlAsItsHeaderText) {
    Fill();
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(WriteRTFIntoHandle(h, object, form, body), 0);
    const std::string rtf = HandleBytes(h);
    EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u) << rtf.substr(0, 40);
    // Read back as RTF: the header text is the QVML without a body element,
    // and the body is the document's text.
    CDocParcel parcel;
    // The RTF is handed over here and the handle disposed at once. Header and text are then asked
    // of the parcel alone.
    ASSERT_TRUE(parcel.SetData(&h, dtRTF, 20000));
    TQDispose(&h);
    TQHandle header = 0;
    ASSERT_TRUE(parcel.GetHeaderText(&header));
    ASSERT_NE(header, 0u);
    const std::string withoutBody = Export(nullptr);
    ExpectXmllintReads(withoutBody, "nobody.qvml");
    // The export ends its lines with CR LF, while the header text comes back with CR alone, so the
    // line feeds are taken out before comparing.
    std::string expected;
    for (char c : withoutBody)
        if (c != '\n') expected.push_back(c);
    const std::string qvml = HandleBytes(header);
    EXPECT_EQ(qvml, expected);
    // The header text as it comes out of the RTF file.
    ExpectXmllintReads(qvml, "header.qvml");
    TQDispose(&header);
    // The header reads back to the form's fields.
    int error = -1;
    CQVMLImporter importer(&error, nullptr);
    ASSERT_EQ(importer.Parse(qvml.data(), int32_t(qvml.size()), true), 0);
    const std::vector<Record> records = Records(importer.GetStream());
    // The object's record and five fields. No body record follows, because the header was written
    // without one, so the raw data of field 1007 is the last.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1], (Record{7, 0, kQVMLText, subject}));
    EXPECT_EQ(records[5], (Record{1007, 0, kQVMLBinary, raw}));
    TQHandle text = 0;
    ASSERT_TRUE(parcel.GetText(&text));
    // The body is the visible text of the RTF, and its FC byte must come back as the same
    // character of the system charset.
    EXPECT_NE(HandleBytes(text).find("Line 2 \xFC & more"), std::string::npos) << HandleBytes(text);
    TQDispose(&text);
}

// Fill is not called, since only the object's name matters here. Each name goes out both as QVML
// and as the header of an RTF file, and must come back byte for byte from either.
TEST_F(Qvml, ANameOfTheLongestKindReadsBackWhole) {
    // Names of 255 bytes (the most a name holds) with line breaks: a break
    // written as itself in the name's attribute would read back as a blank more,
    // and the importer would refuse the name as too long.
    const std::string names[] = {
        std::string(254, 'n') + "\r",
        std::string(100, 'a') + "\r\n" + std::string(153, 'b'),
        "\t" + std::string(254, '\xE9'),
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 3));
        object.name = name;
        TQHandle h = TQNewHandle(0);
        ASSERT_EQ(WriteRTFIntoHandle(h, object, form, body), 0);
        const std::string rtf = HandleBytes(h);
        TQDispose(&h);
        for (const std::string& qvml : {Export(&body), rtf}) {
            int error = -1;
            CQVMLImporter importer(&error, nullptr);
            // The first bytes tell which of the two files this is, and so which reader it needs.
            // Both fill the same kind of importer, so the checks below are shared.
            const int e = qvml.rfind("{\\rtf", 0) == 0 ? ReadRTFIntoImporter(qvml, "C:\\QV\\export.rtf", &importer)
                                                       : importer.Parse(qvml.data(), int32_t(qvml.size()), true);
            ASSERT_EQ(e, 0) << qvml.substr(0, 400);
            const std::vector<Record> records = Records(importer.GetStream());
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.front(), (Record{4, 95, 4, name}));
        }
    }
}

TEST_F(Qvml, AnRtfFileReadsAsItsHeadersObjectOrAsADocumentNamedAfterTheFile) {
    Fill();
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(WriteRTFIntoHandle(h, object, form, body), 0);
    const std::string exported = HandleBytes(h);
    TQDispose(&h);
    // A plain RTF file of another program: no header text.
    const std::string plain = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times;}}\\f0 Some notes\\par Line two}";
    struct Case {
        std::string rtf, file;
        int result;
        int32_t type;
        std::string name;
    };
    // With header text, the object's type and name come from the QVML inside. Without it, the file
    // becomes an object of type 22 named after the file, with folder and extension removed, also
    // when the extension is in capitals. Text that is not RTF is refused despite its file name.
    const Case cases[] = {
        {exported, "C:\\QV\\export.rtf", 0, 4, object.name},
        {plain, "C:\\QV\\Notes.RTF", 0, 22, "Notes"},
        {"<quenvar/>", "x.rtf", kErrQVMLUnreadable, 0, ""},
    };
    for (const Case& c : cases) {
        int error = -1;
        CQVMLImporter importer(&error, nullptr);
        EXPECT_EQ(ReadRTFIntoImporter(c.rtf, c.file, &importer), c.result) << c.file;
        const std::vector<Record> records = Records(importer.GetStream());
        // A refused file must leave no record behind, and the checks on the first and last record
        // below would have nothing to look at.
        if (c.result != 0) {
            EXPECT_TRUE(records.empty());
            continue;
        }
        // At least two records are needed for the first, the object, and the last, the body, to be
        // different ones.
        ASSERT_GE(records.size(), 2u) << c.file;
        EXPECT_EQ(records.front().id, c.type) << c.file;
        EXPECT_EQ(records.front().data, c.name) << c.file;
        // The body comes last, from the RTF's text.
        EXPECT_EQ(records.back().id, 43);
        const std::string& text = records.back().data;
        // The type tells which file was read, and so which text to look for. In the plain file,
        // \par reads back as a CR.
        EXPECT_NE(text.find(c.type == 4 ? "Line 2 \xFC & more" : "Some notes\rLine two"), std::string::npos) << text;
    }
}

// A CR is written as a reference and also as a real line end, so the file has readable lines while
// the reference keeps the CR through a parser. Tab, LF and DEL become references alone, and the
// control characters XML does not allow are dropped.
TEST(QvmlText, CharacterDataEscapesTheMarkupAndControlCharacters) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
        {"one\rtwo", "one&#13;\r\ntwo"},
        {"tab\tlf\n", "tab&#9;lf&#10;"},
        {"del\x7F", "del&#127;"},
        {"bell\x07 vt\x0B us\x1F", "bell vt us"},  // no reference XML forbids
        {"\xC3\xA9", "\xC3\xA9"},  // UTF-8 passes unchanged
        {"it's", "it's"},
    };
    for (const Case& c : cases) {
        // The function appends, so each row starts with an empty string of its own.
        std::string out;
        AppendXMLCharacterData(&out, c.in.data(), c.in.size());
        EXPECT_EQ(out, c.out) << c.in;
    }
    // Tab, CR, LF and DEL are all legal characters in XML 1.0, so they do not count, unlike 01 and
    // 0B.
    EXPECT_TRUE(HasNonXMLBytes("a\x01", 2));
    EXPECT_TRUE(HasNonXMLBytes("\x0B", 1));
    EXPECT_FALSE(HasNonXMLBytes("a\t\r\n\x7F", 5));
}

// The subject is preferred and the name is used only when the subject is empty. The suffix takes 5
// of the 31 characters, which leaves 26: "Status report for the seco". With both empty, the suffix
// alone remains.
TEST(QvmlText, TheSuggestedNameIsTheSubjectOrNameCutToFitThirtyOneWithTheSuffix) {
    struct Case {
        std::string subject, name, file;
    };
    const Case cases[] = {
        {"Status report for the second quarter", "x", "Status report for the seco.qvml"},
        {"", "Minutes", "Minutes.qvml"},
        {"Short", "Name", "Short.qvml"},
        {"", "", ".qvml"},
    };
    for (const Case& c : cases) EXPECT_EQ(QVMLDefaultFileName(c.subject, c.name), c.file) << c.subject;
    // A number without an entry maps to an empty string and an unknown name to -1. Names are
    // looked up without regard to case.
    EXPECT_EQ(MapIntToStr(40, QVMLObjTypeMap), std::string());
    EXPECT_EQ(LookupStr("OMESSAGE", QVMLObjTypeMap), 4);
    EXPECT_EQ(LookupStr("nothing", QVMLObjTypeMap), -1);
}

TEST(QvmlReader, DeclarationsAndEntitiesAreRefusedBeforeAnythingExpands) {
    // Ends inside an open subject element, so each row supplies the subject's text and the closing
    // tags.
    const std::string object = "<quenvar><qvobject objtype=\"oMessage\"><subject index=\"0\" >";
    struct Case {
        const char* what;
        std::string xml;
        int result;
        bool declares;  // refused at the declaration: no field is read
    };
    // A DOCTYPE that only names its DTD is accepted, while one that declares entities is refused.
    // Fully expanded, the nested row would be large: a is 10 characters, b 100, c 1000 and d
    // 10000, so its four uses of d make 40000.
    const Case cases[] = {
        {"the format's own header", "<?xml version=\"1.0\"?>\n<!DOCTYPE QUENVAR SYSTEM \"quenvar.dtd\">\n" + object + "x</subject></qvobject></quenvar>", 0, false},
        {"an external entity",
         "<!DOCTYPE q [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + object + "&x;</subject></qvobject></quenvar>",
         kErrQVMLUnreadable, true},
        {"nested expansion",
         "<!DOCTYPE q [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>" +
             object + "&d;&d;&d;&d;</subject></qvobject></quenvar>",
         kErrQVMLUnreadable, true},
        {"a parameter entity", "<!DOCTYPE q [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/x\"> %p;]>" + object +
                                   "x</subject></qvobject></quenvar>",
         kErrQVMLUnreadable, true},
        {"an undeclared entity", object + "&nothing;</subject></qvobject></quenvar>", kErrQVMLUnreadable, true},
        {"a cut document", object + "x</subject>", kErrQVMLUnreadable, false},
    };
    for (const Case& c : cases) {
        int error = -1;
        CQVMLImporter importer(&error, nullptr);
        ASSERT_EQ(error, 0);
        EXPECT_EQ(importer.Parse(c.xml.data(), int32_t(c.xml.size()), true), c.result) << c.what;
        // Nothing of a refused file reaches a field.
        if (c.declares) {
            // Id 7 is the subject, the one field these files contain. The cut document is left out
            // of this check because its subject was complete before the error.
            for (const Record& r : Records(importer.GetStream())) EXPECT_NE(r.id, 7) << c.what;
        }
    }
}

// The skipped fields do not make the file fail: Parse still answers 0, and the other fields are
// kept. A maintainer who turns one of these cases into an error would make the whole file
// unreadable.
TEST(QvmlReader, FieldsAreTakenAsWrittenButRequestIdsAndNestingAreNot) {
    const std::string xml =
        "<quenvar><qvobject objtype=\"oDocument\" formid=\"12\" objname=\"Notes\">"
        "<field index=\"0\" type=\"text\">no id</field>"
        "<field id=\"8003\" index=\"0\" type=\"text\">reload</field>"
        "<field id=\"subject\" index=\"2\">named</field>"
        "<field id=\"20\" type=\"number\" index=\"1\">123<field id=\"21\">inner</field></field>"
        "<tonames index=\"-4\">Ann</tonames>"
        "</qvobject></quenvar>";
    int error = -1;
    CQVMLImporter importer(&error, nullptr);
    ASSERT_EQ(importer.Parse(xml.data(), int32_t(xml.size()), true), 0);
    // The field without an id and the one with id 8003 are gone. The id "subject" becomes 7, and
    // its missing type means text. The nested field 21 is dropped, and its text does not join the
    // 123 around it. The index -4 comes out as 0.
    const std::vector<Record> expected = {
        {22, 12, 4, "Notes"},
        {7, 2, kQVMLText, "named"},
        {20, 1, kQVMLNumber, Number(123)},
        {9, 0, kQVMLText, "Ann"},
    };
    EXPECT_EQ(Records(importer.GetStream()), expected);
}

// A name longer than a title and elements nested past the format's depth are
// refused before they cost anything; a name at the limit is taken.
TEST(QvmlReader, ALongNameAndDeepNestingAreRefused) {
    // Each call gets a new importer, so a refusal cannot affect the next check. EXPECT is used
    // because ASSERT returns without a value, which does not compile in a lambda that returns a
    // result.
    auto parse = [](const std::string& xml) {
        int error = -1;
        CQVMLImporter importer(&error, nullptr);
        EXPECT_EQ(error, 0);
        return importer.Parse(xml.data(), int32_t(xml.size()), true);
    };
    auto withName = [](const std::string& name) {
        return "<quenvar><qvobject objtype=\"oMessage\" objname=\"" + name + "\"></qvobject></quenvar>";
    };
    // The limit itself is still allowed, one character more is not, and the third name is 8 MiB
    // long.
    EXPECT_EQ(parse(withName(std::string(kQVMLMaxNameBytes, 'n'))), 0);
    EXPECT_EQ(parse(withName(std::string(kQVMLMaxNameBytes + 1, 'n'))), kErrQVMLUnreadable);
    EXPECT_EQ(parse(withName(std::string(8u << 20, 'n'))), kErrQVMLUnreadable);
    // Two-byte characters count once each.
    std::string accents;
    // This name has twice as many bytes as the limit, but exactly as many characters.
    for (size_t i = 0; i < kQVMLMaxNameBytes; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(parse(withName(accents)), 0);
    auto nested = [](int depth) {
        std::string xml = "<quenvar><qvobject objtype=\"oMessage\">";
        for (int i = 0; i < depth; ++i) xml += "<a>";
        for (int i = 0; i < depth; ++i) xml += "</a>";
        return xml + "</qvobject></quenvar>";
    };
    // The elements quenvar and qvobject already take two levels, so kQVMLMaxDepth - 2 inner ones
    // reach the limit exactly and one more exceeds it.
    EXPECT_EQ(parse(nested(kQVMLMaxDepth - 2)), 0);
    EXPECT_EQ(parse(nested(kQVMLMaxDepth - 1)), kErrQVMLUnreadable);
    EXPECT_EQ(parse(nested(1000000)), kErrQVMLUnreadable);
}

TEST_F(Qvml, OnlyMessagesAndDocumentsAreCreatedAndOnlyWhenTheUserAgrees) {
    struct Case {
        const char* type;
        int answer;  // the button pressed in the message box
        int result;
        const char* shown;
    };
    // The first row is refused even though OK is pressed, since its box only informs the user. The
    // second asks a question, and the No refuses it. With a single field the text says "value",
    // not "values".
    const Case cases[] = {
        {"oConference", IDOK, kErrQVMLRefused, "This file describes an object of a kind that cannot be imported."},
        {"oMessage", IDNO, kErrQVMLRefused, "Create a new message \"Plan\" with 1 field value from this file?"},
    };
    for (const Case& c : cases) {
        const std::string xml = std::string("<quenvar><qvobject objtype=\"") + c.type +
                                "\" objname=\"Plan\"><subject index=\"0\" >x</subject></qvobject></quenvar>";
        int error = -1;
        CQVMLImporter importer(&error, nullptr);
        // Reading succeeds for both files. The refusal comes only when the object is to be
        // created.
        ASSERT_EQ(importer.Parse(xml.data(), int32_t(xml.size()), true), 0);
        // Earlier boxes are cleared and the answer is scripted before the call, because the box is
        // shown and answered inside CreateQVObjectFromStream.
        QvClearRecordedMessageBoxes();
        QvScriptMessageBoxAnswers({c.answer});
        EXPECT_EQ(importer.CreateQVObjectFromStream(), c.result) << c.type;
        const auto boxes = QvRecordedMessageBoxes();
        // Exactly one box per file: a refused kind is reported without the question being asked as
        // well. The assertion also guards the access to boxes[0].
        ASSERT_EQ(boxes.size(), 1u) << c.type;
        EXPECT_EQ(boxes[0].text, c.shown);
    }
}

}  // namespace
