// Our RTF against the word processors and converters people use: the RTF we
// write for a corpus of documents is read by pandoc, unrtf and LibreOffice, which
// must find the same text, faces, links and alignment; RTF that pandoc and
// LibreOffice write from a document reads back here with the same text and
// faces. A tool that is not installed skips its checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/document/rtf_fixture.h"
#include "tests/support/test_home.h"

using namespace rtftest;

namespace {

// Runs documents through other programs by way of files and shell commands. Corpus pairs built
// documents with the content expected of them; the reader tests write each one as RTF, run a tool
// on it and search or compare the tool's output. The opposite tests start from the HTML in kHtml,
// let a tool turn it into RTF and pass the result to ExpectFacesRead. A tool's exit status is not
// looked at, so a failed run shows up as empty or missing output, which the tests then reject.
bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a command line made of paths this test created; its standard output.
std::string RunCommand(const std::string& command) {
    std::string out;
    // Captures standard output only; error messages still go to the test's own error stream unless
    // the command redirects them.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // Waits for the shell to finish, so files written by its foreground commands are complete when
    // this returns.
    pclose(pipe);
    return out;
}

std::string Folder(const std::string& name) {
    std::string dir = qvtest::Home() + "/rtf-" + name;
    // A folder that already exists is accepted and keeps its files.
    std::filesystem::create_directories(dir);
    return dir;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes as given. The stream closes at the end of the function, so a
    // command started afterwards sees the whole file.
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    // A file that can't be opened adds nothing here, and the result is an empty string.
    s << f.rdbuf();
    return s.str();
}

// One document of the corpus and what every reader must find in it.
struct Fixture {
    std::string name;
    // Makes the fixture movable but not copyable, hence the std::move when it joins the corpus.
    std::unique_ptr<CDocExchange> doc;
    std::vector<std::pair<std::string, std::string>> faces;  // text -> bold,italic,... as odt_content.py names them
    std::vector<std::pair<std::string, std::string>> paragraphs;  // text -> alignment (odt names)
    std::vector<std::pair<std::string, std::string>> links;  // link text -> destination
    std::vector<std::string> lines;  // the plain text, line by line
};

std::vector<Fixture> Corpus() {
    std::vector<Fixture> corpus;
    {
        Fixture f;
        f.name = "faces";
        DocBuilder doc;
        doc.Font("Liberation Serif");
        tCmpStylRec plain = DocBuilder::TextStyle(0);
        // Copies the plain style and changes the face alone, so a difference a reader reports
        // between these runs comes from the face.
        auto styled = [&](uint16_t face) {
            tCmpStylRec s = plain;
            s.face = face;
            return s;
        };
        doc.Text("Plain ", plain);
        doc.Text("Bold", styled(kFaceBold));
        doc.Text(" ", plain);
        doc.Text("Italic", styled(kFaceItalic));
        doc.Text(" ", plain);
        doc.Text("Under", styled(kFaceUnderline));
        doc.Text(" ", plain);
        doc.Text("Strike", styled(kFaceStrike));
        doc.Text(" x", plain);
        doc.Text("2", styled(kFaceSuperscript));
        doc.Text(" H", plain);
        doc.Text("2", styled(kFaceSubscript));
        // Byte E9 is the accented e in code page 1252, the default of DocBuilder::Font. The
        // expected line below holds the same letter in UTF-8, as C3 A9.
        doc.Text("O caf\xE9", plain);
        f.doc = doc.Take();
        // Superscript and subscript are missing from this list because both runs read "2", so the
        // text can't tell them apart; the pandoc test looks for them separately.
        f.faces = {{"Bold", "bold"}, {"Italic", "italic"}, {"Under", "underline"}, {"Strike", "strike"}};
        f.lines = {"Plain Bold Italic Under Strike x2 H2O caf\xC3\xA9"};
        corpus.push_back(std::move(f));
    }
    {
        Fixture f;
        f.name = "paragraphs";
        DocBuilder doc;
        doc.Font("Liberation Sans");
        tCmpStylRec s = DocBuilder::TextStyle(0);
        const std::pair<int16_t, const char*> aligns[] = {{1, "center"}, {-1, "end"}, {2, "justify"}};
        // The carriage return ends the paragraph. The last paragraph of the document goes without
        // one.
        doc.Text("Left first\r", s);
        for (auto [align, odt] : aligns) {
            s.alignment = align;
            std::string text = std::string(odt) + " paragraph";
            doc.Text(text + "\r", s);
            f.paragraphs.push_back({text, odt});
            f.lines.push_back(text);
        }
        // The style still holds 2 from the last turn of the loop, which would justify the closing
        // paragraph too.
        s.alignment = 0;
        doc.Text("Left last", s);
        // The loop has already added its three lines, so the first paragraph's line has to go in
        // front of them.
        f.lines.insert(f.lines.begin(), "Left first");
        f.lines.push_back("Left last");
        f.doc = doc.Take();
        corpus.push_back(std::move(f));
    }
    {
        Fixture f;
        f.name = "links";
        DocBuilder doc;
        doc.Font("Liberation Sans");
        tCmpStylRec plain = DocBuilder::TextStyle(0);
        tCmpStylRec link = plain;
        link.attributes = kAttrHyperlinkText;
        doc.Text("See ", plain);
        // The link object comes just before the text it covers, and that text carries
        // kAttrHyperlinkText.
        doc.Link("http://example.org/page?a=1&b=2");
        doc.Text("Example", link);
        doc.Text(" then", plain);
        doc.Bookmark("intro");
        doc.Text(" end", plain);
        f.doc = doc.Take();
        f.links = {{"Example", "http://example.org/page?a=1&b=2"}};
        // The document text is "See [Link]Example then[Marker] end"; the placeholders of the link
        // and the bookmark must not reach a reader.
        f.lines = {"See Example then end"};
        corpus.push_back(std::move(f));
    }
    return corpus;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    std::string line;
    while (std::getline(s, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Drops a UTF-8 byte order mark. This comes before the test for emptiness, so a line
        // holding nothing but the mark is left out as well.
        if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

TEST(RtfCrossCheck, PandocReadsOurTextFacesAndLinks) {
    if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed (tools/bootstrap installs it)";
    std::string dir = Folder("pandoc");
    for (Fixture& f : Corpus()) {
        std::string path = dir + "/" + f.name + ".rtf";
        WriteFile(path, WriteRtf(*f.doc));
        // pandoc breaks its listing into lines as it likes: one space for any run of blanks.
        std::string native;
        for (char c : RunCommand("pandoc -f rtf -t native '" + path + "'")) {
            bool blank = c == ' ' || c == '\n';
            // Keeps a blank only if the last character kept isn't one. Strong, a line break, four
            // spaces and [ Str "Bold" ] thus become Strong [ Str "Bold" ], the form searched for
            // below.
            if (!blank || native.empty() || native.back() != ' ') native.push_back(blank ? ' ' : c);
        }
        SCOPED_TRACE(f.name + ":\n" + native);
        ASSERT_FALSE(native.empty());
        const std::map<std::string, std::string> kinds = {
            {"bold", "Strong"}, {"italic", "Emph"}, {"underline", "Underline"}, {"strike", "Strikeout"}};
        // kinds.at throws for a name it doesn't hold, so a new face in Corpus needs an entry in
        // the map above.
        for (auto& [text, face] : f.faces)
            EXPECT_NE(native.find(kinds.at(face) + " [ Str \"" + text + "\" ]"), std::string::npos) << text;
        if (f.name == "faces") {
            EXPECT_NE(native.find("Superscript [ Str \"2\" ]"), std::string::npos);
            EXPECT_NE(native.find("Subscript [ Str \"2\" ]"), std::string::npos);
            EXPECT_NE(native.find("Str \"O\""), std::string::npos);
            // The native format escapes the accented e by its decimal code, and E9 is 233. The
            // search is for a backslash and three digits, not for the letter.
            EXPECT_NE(native.find("caf\\233"), std::string::npos);
        }
        for (auto& [text, url] : f.links) {
            // The pattern stops after the quote that closes the address, so a link title, if there
            // is one, isn't compared.
            EXPECT_NE(native.find("[ Str \"" + text + "\" ] ( \"" + url + "\""), std::string::npos) << url;
        }
        for (auto& [text, align] : f.paragraphs) {
            // pandoc lists each word as a Str of its own, so "center paragraph" can't be found
            // whole; the search is for Str "center".
            std::string first = text.substr(0, text.find(' '));
            EXPECT_NE(native.find("Str \"" + first + "\""), std::string::npos);
        }
    }
}

TEST(RtfCrossCheck, UnrtfReadsOurText) {
    if (!HaveTool("unrtf")) GTEST_SKIP() << "unrtf is not installed (tools/bootstrap installs it)";
    std::string dir = Folder("unrtf");
    for (Fixture& f : Corpus()) {
        std::string path = dir + "/" + f.name + ".rtf";
        WriteFile(path, WriteRtf(*f.doc));
        std::string text = RunCommand("unrtf --text '" + path + "' 2>/dev/null");
        SCOPED_TRACE(f.name + ":\n" + text);
        // unrtf writes the characters of the document's code page as they are
        // and shows a field by its instruction; compare the rest.
        std::vector<std::string> lines;
        // Leaves out the comment lines and the dashed rule that unrtf adds around the document's
        // text.
        for (const std::string& line : Lines(text))
            if (line.rfind("###", 0) != 0 && line.rfind("----", 0) != 0) lines.push_back(line);
        std::vector<std::string> expected = f.lines;
        for (std::string& line : expected) {
            size_t at = line.find("caf\xC3\xA9");
            // Replaces five bytes by four, since the letter takes two bytes in UTF-8 and one in
            // the code page.
            if (at != std::string::npos) line.replace(at, 5, "caf\xE9");
            for (auto& [linkText, url] : f.links) {
                size_t l = line.find(linkText);
                if (l != std::string::npos) line.replace(l, linkText.size(), "\"" + url + "\"");
            }
        }
        // Compares whole lists, so an extra, missing or reordered line fails, as does empty
        // output.
        EXPECT_EQ(lines, expected);
    }
}

// LibreOffice converts all the files in one run (each start takes seconds);
// conversions to several formats run at the same time, each with a profile of
// its own.
class LibreOffice {
public:
    static bool Available() { return HaveTool("soffice"); }
    static void Convert(const std::vector<std::string>& formats, const std::string& outDir,
                        const std::vector<std::string>& files) {
        std::string command;
        for (size_t i = 0; i < formats.size(); ++i) {
            // The limit is 280 seconds for each format. A conversion cut off there may leave files
            // missing, and the callers' checks on what they read then fail. A second soffice
            // sharing a profile would hand its work to the running one, so each gets a folder by
            // its index.
            command += "timeout 280 soffice --headless -env:UserInstallation=file://" + qvtest::Home() + "/lo-profile-" +
                       std::to_string(i) + " --convert-to '" + formats[i] + "' --outdir '" + outDir + "'";
            for (const std::string& file : files) command += " '" + file + "'";
            // The ampersand puts this conversion in the background so that the next format can
            // start at once.
            command += " >/dev/null 2>&1 & ";
        }
        // The shell's wait holds RunCommand back until the background conversions have ended;
        // without it the callers could read files that are not there yet.
        RunCommand(command + "wait");
    }
};

TEST(RtfCrossCheck, LibreOfficeReadsOurTextFacesLinksAndAlignment) {
    if (!LibreOffice::Available())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; its checks are skipped";
    if (!HaveTool("python3")) GTEST_SKIP() << "python3 is needed to inspect the converted documents";
    std::string dir = Folder("lo-in");
    std::vector<Fixture> corpus = Corpus();
    std::vector<std::string> files;
    for (Fixture& f : corpus) {
        // All the documents are written before the single conversion below, which takes the whole
        // list.
        files.push_back(dir + "/" + f.name + ".rtf");
        WriteFile(files.back(), WriteRtf(*f.doc));
    }
    std::string out = Folder("lo-out");
    // The part after the first colon names the export filter, and UTF8 sets its encoding, matching
    // the expected lines. Results are named after the input, so faces.rtf gives faces.txt and
    // faces.odt.
    LibreOffice::Convert({"txt:Text (encoded):UTF8", "odt"}, out, files);
    for (Fixture& f : corpus) {
        std::string text = ReadFile(out + "/" + f.name + ".txt");
        EXPECT_EQ(Lines(text), f.lines) << f.name;
        std::string listing = RunCommand("python3 '" + qvtest::SourceDir() + "/tests/document/odt_content.py' '" + out + "/" +
                                  f.name + ".odt'");
        SCOPED_TRACE(f.name + ":\n" + listing);
        // Ends the whole test, later documents included, whereas the text comparison above lets it
        // go on.
        ASSERT_FALSE(listing.empty());
        // Tabs and the line end enclose both values, so a span listed as "bold,italic" or one with
        // longer text doesn't match.
        for (auto& [spanText, face] : f.faces)
            EXPECT_NE(listing.find("span\t" + face + "\t" + spanText + "\n"), std::string::npos) << spanText;
        for (auto& [paraText, align] : f.paragraphs)
            EXPECT_NE(listing.find("para\t" + align + "\t" + paraText + "\n"), std::string::npos) << paraText;
        for (auto& [linkText, url] : f.links)
            EXPECT_NE(listing.find("link\t" + url + "\t" + linkText + "\n"), std::string::npos) << url;
    }
}

// A document as HTML, the form both tools read well.
const char kHtml[] =
    "<html><body><p>Plain <b>Bold</b> <i>Italic</i> <u>Under</u> <s>Strike</s> x<sup>2</sup> "
    "H<sub>2</sub>O</p><p style=\"text-align:center\">Centred</p></body></html>";

// Our reading of RTF that another program wrote from the document.
void ExpectFacesRead(const std::string& rtf, const std::string& writer) {
    auto exchange = ReadRtf(rtf);
    std::string text = Text(*exchange);
    SCOPED_TRACE(writer + " wrote:\n" + rtf.substr(0, 4000));
    for (const char* word : {"Plain", "Bold", "Italic", "Under", "Strike", "Centred"})
        EXPECT_NE(text.find(word), std::string::npos) << word;
    // Searches the joined text of the document, so it holds even though the digit is usually a run
    // of its own.
    EXPECT_NE(text.find("x2"), std::string::npos);
    EXPECT_NE(text.find("H2O"), std::string::npos);
    struct Want {
        const char* text;
        uint16_t face;
    };
    // "Plain" wants no face at all, which catches formatting that spreads to the text before the
    // first bold word.
    const Want wants[] = {{"Bold", kFaceBold},         {"Italic", kFaceItalic},    {"Under", kFaceUnderline},
                          {"Strike", kFaceStrike},     {"Plain", 0}};
    for (const Want& want : wants) {
        bool found = false;
        for (const RunView& run : Runs(*exchange)) {
            // A run may hold more than the word, such as a space beside it. A word split over two
            // runs matches neither, and found stays false.
            if (run.text.find(want.text) == std::string::npos) continue;
            found = true;
            // The mask leaves other face bits out of the comparison.
            EXPECT_EQ(run.style.face & (kFaceBold | kFaceItalic | kFaceUnderline | kFaceStrike), want.face) << want.text;
        }
        EXPECT_TRUE(found) << want.text;
    }
    // LibreOffice raises and lowers text by a distance (\up, \dn), which is not a
    // face of ours; pandoc writes \super and \sub.
    if (writer != "pandoc") return;
    bool super = false;
    bool sub = false;
    for (const RunView& run : Runs(*exchange)) {
        // Both digits read "2", so the face alone separates the one in x2 from the one in H2O. The
        // exact match also requires that the raised or lowered digit has a run to itself.
        if (run.text == "2" && (run.style.face & kFaceSuperscript)) super = true;
        if (run.text == "2" && (run.style.face & kFaceSubscript)) sub = true;
    }
    EXPECT_TRUE(super);
    EXPECT_TRUE(sub);
}

TEST(RtfCrossCheck, WeReadWhatPandocWrites) {
    if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed (tools/bootstrap installs it)";
    std::string dir = Folder("pandoc-out");
    WriteFile(dir + "/doc.html", kHtml);
    // The -s option asks for a complete document with its RTF header; without it pandoc writes a
    // fragment.
    std::string rtf = RunCommand("pandoc -s -f html -t rtf '" + dir + "/doc.html'");
    ASSERT_FALSE(rtf.empty());
    ExpectFacesRead(rtf, "pandoc");
}

TEST(RtfCrossCheck, WeReadWhatLibreOfficeWrites) {
    if (!LibreOffice::Available())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed; its checks are skipped";
    std::string dir = Folder("lo-html");
    WriteFile(dir + "/doc.html", kHtml);
    // The output goes to the folder of the input, where doc.html becomes doc.rtf.
    LibreOffice::Convert({"rtf:Rich Text Format"}, dir, {dir + "/doc.html"});
    std::string rtf = ReadFile(dir + "/doc.rtf");
    // Also catches a conversion that wrote no file, since ReadFile then returns an empty string.
    ASSERT_FALSE(rtf.empty());
    ExpectFacesRead(rtf, "LibreOffice");
}

}  // namespace
