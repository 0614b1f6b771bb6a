// The picture and file translators of the document exchange, with pictures that
// netpbm made and reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "document/docexchange.h"
#include "document/filetranslator.h"
#include "document/picturetranslator.h"
#include "document/rtfwriter.h"
#include "document/runcontainer.h"
#include "draw_fixture.h"
#include "tests/document/rtf_fixture.h"
#include "foundation/cfile.h"
#include "framework/exchange/parcel.h"
#include "framework/graphics/graphicsconv.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace {

using doctest::Bytes;
using doctest::FromHandle;
using doctest::MadeBy;
using doctest::ToHandle;

constexpr int kW = 12, kH = 8;

// The drawing fixture brings the program's resources (the suffix table among
// them) and the drawing layer the conversions use.
class TranslatorTest : public doctest::DocDrawTest {
protected:
    void SetUp() override {
        doctest::DocDrawTest::SetUp();
        CDocExTranslator* p = new CPictureTranslator;
        exchange.AddTranslator(&p);
        CDocExTranslator* f = new CFileTranslator;
        exchange.AddTranslator(&f);
    }
    // Imports the data as the type through the exchange.
    void Import(const Bytes& bytes, int32_t type) {
        TQHandle h = ToHandle(bytes);
        ASSERT_EQ(exchange.SetData(&h, type, 20000), 1);
        TQDispose(&h);
    }
    // Exports the type; empty when the exchange offers nothing.
    Bytes Export(int32_t type) {
        TQHandle h = TQNewHandle(0);
        Bytes out;
        if (exchange.GetData(h, type, 20000)) out = FromHandle(h);
        TQDispose(&h);
        return out;
    }
    // What netpbm reads from a file of the bytes, as a PPM.
    static std::string NetpbmReads(const Bytes& bytes, const std::string& reader) {
        std::string path = qvtest::Home() + "/translated.bin";
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::string out = qvtest::Home() + "/translated.ppm";
        if (doctest::Run(reader + " '" + path + "' 2>/dev/null | pnmtoplainpnm > '" + out + "'") != 0) return "";
        Bytes b = doctest::ReadAll(out);
        return std::string(b.begin(), b.end());
    }
    static std::string Plain(const std::string& ppm) {
        std::string path = qvtest::Home() + "/source.ppm";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << ppm;
        std::string out = qvtest::Home() + "/source.plain";
        doctest::Run("pnmtoplainpnm '" + path + "' > '" + out + "'");
        Bytes b = doctest::ReadAll(out);
        return std::string(b.begin(), b.end());
    }
    // Adds a picture run with an attachment name after what the exchange holds,
    // with the text the run shows when given.
    void AppendPicture(const Bytes& bytes, int32_t type, const char* name, const std::string& shown = "") {
        CRunContainer run;
        if (!shown.empty()) {
            run.SetText(shown.data(), int32_t(shown.size()));
            run.length = int32_t(shown.size());
        }
        tCmpStylRec style = CmpDefaultTextStyle();
        style.classID = kClassPictureStyle;
        run.SetStyle(style);
        tCmpObjRec object;
        object.classID = kClassBodyPicture;
        object.dataType = int16_t(type);
        run.SetObject(object);
        run.SetObjData(bytes.data(), int32_t(bytes.size()));
        if (name) run.SetAttachName(name);
        ASSERT_EQ(exchange.AppendStyleRun(&run), 1);
    }

    CDocExchange exchange;
};

TEST_F(TranslatorTest, AnImportedPictureIsOneEmptyRunCarryingIt) {
    Bytes png = MadeBy("pnmtopng", kW, kH);
    ASSERT_FALSE(png.empty());
    Import(png, dtPNG);
    tCmpHeader header;
    exchange.GetHeader(&header);
    EXPECT_EQ(header.runCount, 1);
    EXPECT_EQ(header.objectCount, 1);
    EXPECT_EQ(header.textLength, 0);
    tCmpRunRec run;
    ASSERT_EQ(exchange.GetRun(0, &run), 1);
    EXPECT_EQ(run.length, 0);
    tCmpStylRec style;
    ASSERT_EQ(exchange.GetStyle(run.styleIndex, &style), 1);
    EXPECT_EQ(style.classID, kClassPictureStyle);
    tCmpObjRec object;
    ASSERT_EQ(exchange.GetObject(run.objectIndex, &object), 1);
    EXPECT_EQ(object.classID, kClassBodyPicture);
    EXPECT_EQ(object.dataType, dtPNG);
    EXPECT_EQ(object.height, 0);
    EXPECT_EQ(object.width, 0);
    tStyleModeSet mode;
    exchange.GetStyleMode(&mode);
    EXPECT_EQ(mode.attr, 0xCu);
    EXPECT_EQ(mode.text, 0u);
    EXPECT_EQ(mode.para, 0u);
    EXPECT_EQ(mode.object, 0xFFFFFFFFu);
}

TEST_F(TranslatorTest, APictureIsGivenAsItCameOrConvertedToTheAskedType) {
    Bytes png = MadeBy("pnmtopng", kW, kH);
    ASSERT_FALSE(png.empty());
    const std::string source = Plain(doctest::QuadrantPpm(kW, kH));
    Import(png, dtPNG);
    EXPECT_EQ(Export(dtPNG), png) << "the same bytes in its own type";

    // As a DIB: no file header; with one added, netpbm reads the same picture.
    Bytes dib = Export(dtMSWDIB);
    ASSERT_GT(dib.size(), 40u);
    EXPECT_NE(dib[0], 'B');
    EXPECT_EQ(dib[0], 40) << "a packed DIB starts with its 40-byte header";
    TQHandle h = ToHandle(dib);
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(h, dtMSWDIB, 1), 0);
    EXPECT_EQ(NetpbmReads(FromHandle(h), "bmptopnm"), source);
    TQDispose(&h);

    // As a GIF that netpbm reads.
    Bytes gif = Export(dtQVGif);
    ASSERT_FALSE(gif.empty());
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 3), "GIF");
    EXPECT_EQ(NetpbmReads(gif, "giftopnm"), source);

    // As a Mac picture, rendered by an image: a bare picture whose frame is the
    // picture's size.
    Bytes pict = Export(dtMacPICT);
    ASSERT_GT(pict.size(), 10u);
    auto word = [&](size_t at) { return int(pict[at]) << 8 | int(pict[at + 1]); };
    EXPECT_EQ(word(6) - word(2), kH);
    EXPECT_EQ(word(8) - word(4), kW);

    // A DIB made by netpbm comes back as a PNG of the same picture.
    Bytes bmp = MadeBy("ppmtobmp", kW, kH);
    TQHandle packed = ToHandle(bmp);
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(packed, dtMSWDIB, 0), 0);
    Import(FromHandle(packed), dtMSWDIB);
    TQDispose(&packed);
    EXPECT_EQ(NetpbmReads(Export(dtPNG), "pngtopnm"), source);
}

TEST_F(TranslatorTest, OnlyASinglePictureWithDataIsExported) {
    // Text alone.
    TQHandle text = ToHandle(Bytes{'h', 'i'});
    ASSERT_EQ(exchange.SetData(&text, dtText, 20000), 1);
    TQDispose(&text);
    for (int32_t type : {dtPNG, dtMSWDIB, dtGenericFileInfo, dtFileContents}) EXPECT_TRUE(Export(type).empty());

    // Text and a picture: two runs, so no file; the picture translator, which
    // asks for one object, still gives the picture's data.
    Bytes png = MadeBy("pnmtopng", kW, kH);
    AppendPicture(png, dtPNG, "a.png");
    for (int32_t type : {dtGenericFileInfo, dtFileContents}) EXPECT_TRUE(Export(type).empty()) << type;

    // One run with one picture: a file.
    exchange.ResetData(true);
    AppendPicture(png, dtPNG, "a.png");
    EXPECT_EQ(Export(dtFileContents), png);

    // Picture data handed in as a file's contents makes no document.
    TQHandle h = ToHandle(png);
    exchange.SetData(&h, dtFileContents, 20000);
    tCmpHeader header;
    exchange.GetHeader(&header);
    EXPECT_EQ(header.runCount, 0);
}

TEST_F(TranslatorTest, FileInformationAndContents) {
    Bytes bmp = MadeBy("ppmtobmp", kW, kH);
    TQHandle packed = ToHandle(bmp);
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(packed, dtMSWDIB, 0), 0);
    const Bytes dib = FromHandle(packed);
    TQDispose(&packed);

    struct Case {
        int32_t type;
        Bytes data;
        std::string name;
        const char* fileType;
        const char* creator;
        size_t size;
    } cases[] = {
        {dtQVGif, Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "holiday.png", "GIFf", "ogle", 8},
        {dtMSWDIB, dib, "scan.dat", "BMPf", "ogle", dib.size() + 14},
        {dtText, Bytes{'x'}, "notes.txt", "TEXT", "ttxt", 1},
        {dtText, Bytes{'x'}, std::string(70, 'n') + ".txt", "TEXT", "ttxt", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exchange.ResetData(true);
        AppendPicture(c.data, c.type, c.name.c_str());
        Bytes info = Export(dtGenericFileInfo);
        ASSERT_EQ(info.size(), kGenericFileInfoBytes);
        auto code = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, info.data() + at, 4);
            std::string s;
            for (int i = 3; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
            return s;
        };
        EXPECT_EQ(code(0), c.fileType);
        EXPECT_EQ(code(4), c.creator);
        const size_t nameLength = std::min<size_t>(c.name.size(), 63);
        EXPECT_EQ(info[10], nameLength);
        EXPECT_EQ(std::string(info.begin() + 11, info.begin() + 11 + long(nameLength)), c.name.substr(0, 63));
        uint32_t size;
        std::memcpy(&size, info.data() + 74, 4);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(std::count(info.begin() + 78, info.end(), 0), 12) << "every other field 0";
    }

    // The contents of a DIB are a BMP file netpbm reads.
    exchange.ResetData(true);
    AppendPicture(dib, dtMSWDIB, "scan.bmp");
    Bytes file = Export(dtFileContents);
    ASSERT_EQ(file.size(), dib.size() + 14);
    EXPECT_EQ(NetpbmReads(file, "bmptopnm"), Plain(doctest::QuadrantPpm(kW, kH)));
}

TEST_F(TranslatorTest, WritingIntoTheCallersFile) {
    Bytes png = MadeBy("pnmtopng", kW, kH);
    AppendPicture(png, dtPNG, "drawing.png");
    const std::string folder = qvtest::Home() + "/translated";
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvWinFolder(folder, win));
    // The caller names its file by the token the framework gives it, in a
    // handle of 4 bytes, as a drag out of the document to a folder does.
    auto tokenFor = [&](const std::string& name, bool create, uint32_t* ref) {
        CFile* file = NewDiskFile();
        EXPECT_EQ(file->IByPath((win + "\\" + name).c_str()), 0);
        if (create) EXPECT_EQ(file->Create(), 0);
        *ref = ParcelFileRef(file);
        TQHandle h = TQNewHandle(0);
        EXPECT_TRUE(PutParcelFileRef(h, *ref));
        return h;
    };

    uint32_t ref = 0;
    TQHandle h = tokenFor("drawing.png", true, &ref);
    ASSERT_EQ(TQGetHandleSize(h), 4u);
    ASSERT_EQ(exchange.GetData(h, dtCreateCFile, 20000), 1);
    TQDispose(&h);
    EXPECT_EQ(doctest::ReadAll(folder + "/drawing.png"), png);
    // The file was taken and disposed of: its token names nothing any more.
    EXPECT_EQ(PeekParcelFile(ref), nullptr);

    // A token that names no file, and a handle that is no token, are refused.
    TQHandle stale = TQNewHandle(0);
    ASSERT_TRUE(PutParcelFileRef(stale, ref));
    EXPECT_EQ(exchange.GetData(stale, dtCreateCFile, 20000), 0);
    TQDispose(&stale);
    TQHandle wrong = ToHandle(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(exchange.GetData(wrong, dtCreateCFile, 20000), 0);
    TQDispose(&wrong);

    // Content that is no picture: the file is disposed of all the same (the
    // token is gone, and the sanitizer's leak check sees the object otherwise)
    // and nothing is written.
    exchange.ResetData(true);
    h = tokenFor("none.png", false, &ref);
    EXPECT_EQ(exchange.GetData(h, dtCreateCFile, 20000), 0);
    TQDispose(&h);
    EXPECT_EQ(PeekParcelFile(ref), nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.png"));
}

// The picture of a run in RTF: a document of a line of text and a picture whose
// run shows "[Image:<name>]" where the picture cannot be written.
class RtfPictureTest : public TranslatorTest {
protected:
    std::string WriteWithPicture(const Bytes& bytes, int32_t type, const std::string& name) {
        exchange.ResetData(true);
        CRunContainer line;
        line.SetText("See:", 4);
        line.length = 4;
        EXPECT_EQ(exchange.AppendStyleRun(&line), 1);
        AppendPicture(bytes, type, name.c_str(), "[Image:" + name + "]");
        CRtfWriter writer;
        std::string rtf;
        EXPECT_EQ(writer.WriteRtf(&rtf, &exchange), 0);
        return rtf;
    }
    // What netpbm reads from a device-independent bitmap (no file header).
    static std::string BitmapReads(const Bytes& dib) {
        TQHandle h = ToHandle(dib);
        if (GenerateOrStripPlatformNativeImageHeader(h, dtMSWDIB, 1) != 0) {
            TQDispose(&h);
            return "";
        }
        const Bytes file = FromHandle(h);
        TQDispose(&h);
        return NetpbmReads(file, "bmptopnm");
    }
    static int32_t Le32(const Bytes& b, size_t at) {
        return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
    }
};

// PNG, GIF, PICT and JPEG pictures (the last of no picture type, known by its
// name) go into RTF as device-independent bitmaps, like bitmaps themselves: our
// reader finds the same picture there, and so does unrtf (the bitmap it takes
// out of the RTF is the same picture to netpbm).
TEST_F(RtfPictureTest, PicturesOfEveryTypeAreWrittenAsBitmaps) {
    const bool unrtf = doctest::Run("command -v unrtf >/dev/null 2>&1") == 0;
    struct Case {
        const char* pipeline;
        int32_t type;
        const char* name;
        bool lossless;
    } cases[] = {
        {"pnmtopng", dtPNG, "drawing.png", true},
        {"ppmtogif", dtQVGif, "drawing.gif", true},
        {"{ ppmtopict | tail -c +513; }", dtMacPICT, "drawing.pict", true},  // without the file header
        {"{ ppmtobmp | tail -c +15; }", dtMSWDIB, "drawing.bmp", true},
        {"pnmtojpeg", 0, "photo.jpg", false},
    };
    const std::string source = Plain(doctest::QuadrantPpm(kW, kH));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = MadeBy(c.pipeline, kW, kH);
        ASSERT_FALSE(bytes.empty());
        const std::string rtf = WriteWithPicture(bytes, c.type, c.name);
        EXPECT_NE(rtf.find("{\\pict\\dibitmap0 \\picw12\\pich8"), std::string::npos) << rtf.substr(0, 400);
        EXPECT_EQ(rtf.find("[Image:"), std::string::npos) << "the picture is written, not its text";

        auto read = rtftest::ReadRtf(rtf);
        const auto runs = rtftest::Runs(*read);
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].text, "See:");
        ASSERT_TRUE(runs[1].hasObject);
        EXPECT_EQ(runs[1].object.dataType, dtMSWDIB);
        EXPECT_EQ(runs[1].object.width, kW);
        EXPECT_EQ(runs[1].object.height, kH);
        const Bytes dib(runs[1].objectData.begin(), runs[1].objectData.end());
        ASSERT_GE(dib.size(), 40u);
        EXPECT_EQ(Le32(dib, 4), kW);
        if (c.lossless) EXPECT_EQ(BitmapReads(dib), source);

        if (!unrtf) continue;
        const std::string dir = qvtest::Home() + "/unrtf-" + std::string(c.name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/doc.rtf", std::ios::binary) << rtf;
        doctest::Run("cd '" + dir + "' && unrtf --html doc.rtf > doc.html 2>/dev/null");
        const Bytes html = doctest::ReadAll(dir + "/doc.html");
        const std::string page(html.begin(), html.end());
        EXPECT_NE(page.find("picture dimensions are 12 by 8"), std::string::npos) << page;
        const Bytes found = doctest::ReadAll(dir + "/pict001.bmp");
        EXPECT_EQ(found, dib) << "unrtf takes out the bitmap we wrote";
        if (c.lossless) EXPECT_EQ(BitmapReads(found), source);
    }
}

// Picture data inside RTF never carries the file header of a picture file, so a
// Mac picture whose size word is 0 (as for pictures over 64 KB) is read from its
// start, and written again as a bitmap of the same picture.
TEST_F(RtfPictureTest, AMacPictureWhoseSizeWordIsZeroIsReadFromItsStart) {
    Bytes pict = MadeBy("{ ppmtopict | tail -c +513; }", kW, kH);
    ASSERT_GT(pict.size(), 12u);
    pict[0] = pict[1] = 0;
    std::string hex;
    CRtfWriter::EmitRtfHex(&hex, pict.data(), pict.size());
    auto read = rtftest::ReadRtf("{\\rtf1\\ansi See:{\\pict\\macpict\\picw12\\pich8 " + hex + "}}");
    const auto runs = rtftest::Runs(*read);
    ASSERT_EQ(runs.size(), 2u);
    ASSERT_TRUE(runs[1].hasObject);
    EXPECT_EQ(runs[1].object.dataType, dtMacPICT);
    EXPECT_EQ(runs[1].objectData, std::string(pict.begin(), pict.end()));

    CRtfWriter writer;
    std::string rtf;
    ASSERT_EQ(writer.WriteRtf(&rtf, read.get()), 0);
    EXPECT_NE(rtf.find("{\\pict\\dibitmap0 \\picw12\\pich8"), std::string::npos) << rtf.substr(0, 400);
    const auto again = rtftest::Runs(*rtftest::ReadRtf(rtf));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(BitmapReads(Bytes(again[1].objectData.begin(), again[1].objectData.end())),
              Plain(doctest::QuadrantPpm(kW, kH)));
}

// Only a picture that cannot be read is left out; its run's text stands.
TEST_F(RtfPictureTest, APictureThatCannotBeReadLeavesItsText) {
    const Bytes png = MadeBy("pnmtopng", kW, kH);
    ASSERT_FALSE(png.empty());
    struct Case {
        Bytes bytes;
        int32_t type;
        const char* name;
    } cases[] = {
        {Bytes(png.begin(), png.begin() + 40), dtPNG, "cut.png"},
        {Bytes{'G', 'I', 'F', '8', '9', 'a'}, dtQVGif, "short.gif"},
        // No picture type, a name that names none, and bytes of no picture
        // format (a PNG there is written from its own bytes).
        {Bytes{'j', 'u', 's', 't', ' ', 'n', 'o', 't', 'e', 's'}, 0, "notes.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rtf = WriteWithPicture(c.bytes, c.type, c.name);
        EXPECT_EQ(rtf.find("\\pict"), std::string::npos);
        EXPECT_NE(rtf.find("[Image:" + std::string(c.name) + "]"), std::string::npos) << rtf;
    }
}

}  // namespace
