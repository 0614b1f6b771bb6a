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
#include "document/runcontainer.h"
#include "draw_fixture.h"
#include "foundation/cfile.h"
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
    // Adds a picture run with an attachment name after what the exchange holds.
    void AppendPicture(const Bytes& bytes, int32_t type, const char* name) {
        CRunContainer run;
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

    CFile* file = NewDiskFile();
    ASSERT_EQ(file->IByPath((win + "\\drawing.png").c_str()), 0);
    ASSERT_EQ(file->Create(), 0);
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(TQPtrToHandle(&file, &h, sizeof file), 0);
    ASSERT_EQ(exchange.GetData(h, dtCreateCFile, 20000), 1);
    TQDispose(&h);
    EXPECT_EQ(doctest::ReadAll(folder + "/drawing.png"), png);

    // A handle that does not hold exactly one file pointer is refused.
    TQHandle wrong = ToHandle(Bytes{1, 2, 3, 4});
    EXPECT_EQ(exchange.GetData(wrong, dtCreateCFile, 20000), 0);
    TQDispose(&wrong);

    // Content that is no picture: the file is disposed of all the same (the
    // sanitizer's leak check sees it otherwise) and nothing is written.
    exchange.ResetData(true);
    CFile* other = NewDiskFile();
    ASSERT_EQ(other->IByPath((win + "\\none.png").c_str()), 0);
    h = TQNewHandle(0);
    ASSERT_EQ(TQPtrToHandle(&other, &h, sizeof other), 0);
    EXPECT_EQ(exchange.GetData(h, dtCreateCFile, 20000), 0);
    TQDispose(&h);
    EXPECT_FALSE(std::filesystem::exists(folder + "/none.png"));
}

}  // namespace
