// The document exchange: text and URL imports, appending and reading runs, the
// offered types, and asking for data by type.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/docexchange.h"
#include "document/docextranslator.h"
#include "foundation/handles.h"
#include "tests/harness/docfixtures.h"

namespace {

// The size is passed explicitly, so zero bytes inside the data survive and no terminator is added.
// The tests hand the result to a call that takes it over, so they do not dispose of it themselves.
TQHandle Handle(const std::string& bytes) {
    TQHandle h = 0;
    TQPtrToHandle(bytes.data(), &h, uint32_t(bytes.size()));
    return h;
}

// Copies the bytes out before the handle is disposed of, so the handle can't be used after this
// call. A handle that gives no pointer yields an empty string, and its size is then not asked for.
std::string Take(TQHandle* h) {
    const char* p = static_cast<const char*>(TQLock(*h, nullptr));
    std::string s(p ? p : "", p ? TQGetHandleSize(*h) : 0);
    TQDispose(h);
    return s;
}

// The length comes from the exchange and not from a terminator, so a zero byte in the text would
// show up in a comparison. An exchange without text gives an empty string.
std::string Text(const CDocExchange& x) {
    int32_t n = 0;
    const uint8_t* p = x.GetTextPtr(&n);
    return p ? std::string(reinterpret_cast<const char*>(p), size_t(n)) : std::string();
}

// Keeps the order of the enumeration, so comparing the result also checks which type is offered
// first.
std::vector<int32_t> Offered(const CDocExchange& x) {
    std::vector<int32_t> out;
    for (int i = 0; i < x.GetTypeCount(); ++i) out.push_back(x.EnumerateAvailableTypes(i));
    return out;
}

TEST(DocExchange, PlainTextKeepsTabsAndCRAndTurnsLoneLineFeedsIntoCR) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\r\nb\nc\n\rd", "a\rb\rc\rd"},
        {"tab\there\x01\x1f\x7f", "tab\there\x7f"},
        {"\n\n", "\r\r"},
        {"caf\xe9", "caf\xe9"},
    };
    // In the first case CR LF and LF CR each become one CR, and so does the lone LF between b and
    // c. Two LFs in a row stay two breaks. The control bytes 0x01 and 0x1F are dropped, while the
    // tab, 0x7F and the accented byte 0xE9 pass through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        CDocExchange x;
        TQHandle h = Handle(c.in);
        ASSERT_EQ(x.SetData(&h, dtText, 1252), 1);
        // SetData has taken the handle over and cleared the caller's variable, so there is nothing
        // left here to dispose of.
        EXPECT_EQ(h, 0u);
        EXPECT_EQ(Text(x), c.out);
        tCmpRunRec run;
        ASSERT_TRUE(x.GetRun(0, &run));
        // The run is as long as the filtered text, not the input: "a\r\nb\nc\n\rd" has 9 bytes,
        // its run 7.
        EXPECT_EQ(run.length, int32_t(c.out.size()));
        EXPECT_EQ(x.GetContentCharset(), 1252);
        tStyleModeSet mode;
        x.GetStyleMode(&mode);
        EXPECT_EQ(mode.attr, 0x4u);
    }
    // Nothing left after filtering: no content.
    CDocExchange x;
    TQHandle h = Handle("\x01\x02");
    // The import still reports success when the filter leaves nothing, so the run count is what
    // tells that there is no content.
    ASSERT_EQ(x.SetData(&h, dtText, 1252), 1);
    tCmpHeader header;
    x.GetHeader(&header);
    EXPECT_EQ(header.runCount, 0);
}

TEST(DocExchange, TextAndPCTextComeOutTranslatedWithLineEnds) {
    CDocExchange x;
    TQHandle in = Handle("one\ntwo");
    ASSERT_EQ(x.SetData(&in, dtText, 1252), 1);
    // GetData fills a handle that the caller has made, hence the empty one. Passing 0 in its place
    // only asks whether the type is offered.
    TQHandle out = TQNewHandle(0);
    ASSERT_EQ(x.GetData(out, dtPCText, 20000), 1);
    EXPECT_EQ(Take(&out), "one\r\ntwo");
    // The stored data is handed back as it came for its own type.
    out = TQNewHandle(0);
    ASSERT_EQ(x.GetData(out, dtText, 1252), 1);
    EXPECT_EQ(Take(&out), "one\ntwo");
    TQHandle text = 0;
    // Unlike GetData, GetText makes the handle itself and returns it through the pointer. It gives
    // the text as stored, with a bare CR, where dtPCText gets CR LF.
    ASSERT_EQ(x.GetText(&text, 20000), 1);
    EXPECT_EQ(Take(&text), "one\rtwo");
}

// A run container for a text run in a plain text style.
void TextRun(CRunContainer* c, const char* text, bool withStyle) {
    // The tests fill one container several times. Without the reset a run meant to have no style
    // could still carry the style and tabs of the run before it.
    c->Reset();
    c->length = int32_t(std::strlen(text));
    c->SetTextRef(text, c->length);
    if (withStyle) {
        tCmpStylRec style = CmpDefaultTextStyle();
        c->SetStyle(style);
        const int16_t tabs[] = {36};
        c->SetTabList(tabs, 1);
    }
}

TEST(DocExchange, RunsWithoutAStyleContinueTheTextRunBeforeThem) {
    CDocExchange x;
    CRunContainer c;
    TextRun(&c, "styled ", true);
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    TextRun(&c, "more ", false);
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    TextRun(&c, "and more", false);
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    tCmpHeader h;
    x.GetHeader(&h);
    // All three appends went into a single run, whose length is the sum of the pieces: 7 + 5 + 8 =
    // 20.
    ASSERT_EQ(h.runCount, 1);
    tCmpRunRec run;
    x.GetRun(0, &run);
    EXPECT_EQ(run.length, 20);
    EXPECT_EQ(Text(x), "styled more and more");

    // A run carrying an object keeps a run of its own.
    TextRun(&c, "*", false);
    tCmpObjRec rule;
    rule.classID = 52;
    c.SetObject(rule);
    // This run has no style either, yet it is not joined to the text before it, because the object
    // needs a run to refer to it. Its object index is 0, the first in the list.
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    x.GetHeader(&h);
    ASSERT_EQ(h.runCount, 2);
    x.GetRun(1, &run);
    EXPECT_EQ(run.objectIndex, 0);
    EXPECT_EQ(run.length, 1);

    // A negative length is no run.
    c.Reset();
    c.length = -1;
    // The refusal is reported by the 0 and must leave the runs already there as they were.
    EXPECT_EQ(x.AppendStyleRun(&c), 0);
    x.GetHeader(&h);
    EXPECT_EQ(h.runCount, 2);
}

TEST(DocExchange, TheContentCharsetIsFixedOnceThereAreRuns) {
    CDocExchange x;
    // The call returns the charset in effect afterwards, not a success flag. That is how the
    // refusal below shows: 1252 is asked for and 1251 comes back.
    EXPECT_EQ(x.SetContentCharset(1251), 1251);
    CRunContainer c;
    TextRun(&c, "x", true);
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    EXPECT_EQ(x.SetContentCharset(1252), 1251);
}

TEST(DocExchange, AURLAndThenItsNameMakeOneLinkWithThatTitle) {
    CDocExchange x;
    // The count of 25 takes in the zero byte after the 24 characters of the URL. Without a count
    // the string would stop before it.
    TQHandle url = Handle(std::string("http://example.invalid/a\0", 25));
    ASSERT_EQ(x.SetData(&url, dtURL, 1252), 1);
    TQHandle name = Handle("Example");
    // The second import does not replace the first. It gives the existing link its title, and the
    // object count stays at one.
    ASSERT_EQ(x.SetData(&name, dtURLName, 1252), 1);

    tCmpHeader h;
    x.GetHeader(&h);
    ASSERT_EQ(h.objectCount, 1);
    tCmpObjRec o;
    ASSERT_TRUE(x.GetObject(0, &o));
    EXPECT_EQ(o.classID, 50);
    EXPECT_EQ(o.dataType, 15);
    CRunContainer c;
    int32_t start = 0;
    // The text begins with a space ahead of the link, so the link is looked for in run 1 and not
    // in run 0.
    ASSERT_EQ(x.GetStyleRun(1, &c, &start, 1252), 1);
    EXPECT_STREQ(c.GetLinkDestRef(), "http://example.invalid/a");
    EXPECT_STREQ(c.GetLinkTitleRef(), "Example");
    EXPECT_EQ(Text(x), " [Link]Example ");

    TQHandle out = TQNewHandle(0);
    // The stored data is now the name, so the URL has to come from the link run. It is written
    // without a terminator, unlike a URL made from source information, which ends in a zero byte.
    ASSERT_EQ(x.GetData(out, dtURL, 20000), 1);
    EXPECT_EQ(Take(&out), "http://example.invalid/a");
    // The name handed in comes back as it was; written anew it has its terminator.
    out = TQNewHandle(0);
    ASSERT_EQ(x.GetData(out, dtURLName, 20000), 1);
    EXPECT_EQ(Take(&out), "Example");
    out = TQNewHandle(0);
    // ExportData writes from the content even when stored data of that type exists, which gives 8
    // bytes here: seven letters and the terminator.
    ASSERT_EQ(x.ExportData(out, dtURLName, 20000), 1);
    EXPECT_EQ(Take(&out), std::string("Example\0", 8));

    // A name alone has no link to name.
    CDocExchange y;
    TQHandle alone = Handle("Example");
    ASSERT_EQ(y.SetData(&alone, dtURLName, 1252), 1);
    y.GetHeader(&h);
    EXPECT_EQ(h.runCount, 0);
    out = TQNewHandle(0);
    // A refused request leaves the handle with the caller, so it still has to be disposed of.
    EXPECT_EQ(y.GetData(out, dtURL, 20000), 0);
    TQDispose(&out);
}

TEST(DocExchange, SeveralURLsMakeALinkRunEach) {
    CDocExchange x;
    // The 35 bytes are two URLs of 17 characters with one zero byte between them. The last has no
    // terminator, so the end of the data must end it too.
    TQHandle urls = Handle(std::string("http://a.invalid/\0http://b.invalid/", 35));
    ASSERT_EQ(x.SetData(&urls, dtURL, 1252), 1);
    EXPECT_EQ(Text(x), " [Link]New Link [Link]New Link ");
    tCmpHeader h;
    x.GetHeader(&h);
    EXPECT_EQ(h.objectCount, 2);
    // Seven fits the text: three spaces before, between and after the links, and for each of the
    // two links a marker and a title.
    EXPECT_EQ(h.runCount, 7);
}

TEST(DocExchange, AskingWhetherATypeIsOffered) {
    CDocExchange empty;
    // With handle 0 nothing is written. The native type is offered even by an empty exchange,
    // while a URL needs a link or source information.
    EXPECT_EQ(empty.GetData(0, dtTQStyledText, 20000), 1);
    EXPECT_EQ(empty.GetData(0, dtURL, 20000), 0);
    EXPECT_EQ(empty.CanSource(0), 0);

    CDocExchange x;
    TQHandle h = Handle("text");
    x.SetData(&h, dtText, 1252);
    EXPECT_EQ(Offered(x), (std::vector<int32_t>{13, 12, 5, 6}));
    EXPECT_EQ(x.GetData(0, dtURL, 20000), 0);
    // Source information makes a URL (and a URL name) available.
    ASSERT_EQ(x.SetSourceInfo("zov://server/#4/Inbox", 4, 1, 0), 1);
    EXPECT_EQ(x.GetData(0, dtURL, 20000), 1);
    TQHandle out = TQNewHandle(0);
    ASSERT_EQ(x.GetData(out, dtURL, 20000), 1);
    EXPECT_EQ(Take(&out), std::string("zov://server/#4/Inbox\0", 22));
}

TEST(DocExchange, APictureRunOffersItsOwnTypeFirstAndNeverMoreThanTen) {
    CDocExchange x;
    CRunContainer c;
    c.length = 1;
    c.SetTextRef("*", 1);
    tCmpStylRec style;
    style.classID = 209;
    c.SetStyle(style);
    tCmpObjRec picture;
    picture.classID = 49;
    picture.dataType = dtPNG;
    c.SetObject(picture);
    const char png[] = "\x89PNG....";
    // The length 8 leaves out the literal's terminator, so the object data is exactly the bytes
    // written above.
    c.SetObjDataRef(png, 8);
    c.SetAttachNameRef("logo.png");
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    // The picture's own type, 24, leads, and the text types 13, 12 and 5 come last. The list is
    // full at ten entries, so the 6 that ends the list for plain text is not in it.
    EXPECT_EQ(Offered(x), (std::vector<int32_t>{24, 20, 2, 3, 7, 10, 23, 13, 12, 5}));
    // An index past the last entry gives 0, so 0 can't stand for an offered type.
    EXPECT_EQ(x.EnumerateAvailableTypes(10), 0);
    // No translator takes type 10 here: it is offered, but cannot be produced.
    TQHandle out = TQNewHandle(0);
    EXPECT_EQ(x.GetData(out, dtMSWDIB, 20000), 0);
    TQDispose(&out);
}

TEST(DocExchange, ALabelWithSourceInformationGivesAURLToTheLabel) {
    CDocExchange x;
    CRunContainer c;
    c.length = 7;
    c.SetTextRef("[Label]", 7);
    tCmpObjRec label;
    label.classID = 51;
    c.SetObject(label);
    c.SetObjDataRef("intro", 5);
    ASSERT_EQ(x.AppendStyleRun(&c), 1);
    TQHandle out = TQNewHandle(0);
    // The label's name alone is not enough for a URL, because the address of its document is still
    // unknown. The handle stays usable and is filled by the second request.
    EXPECT_EQ(x.GetData(out, dtURL, 20000), 0);
    x.SetSourceInfo("zov://s/#9/Doc", 9, 0, 0);
    EXPECT_EQ(Offered(x)[0], dtURL);
    ASSERT_EQ(x.GetData(out, dtURL, 20000), 1);
    // The URL is the source address, "#" and the label's data: 14 + 1 + 5 characters, and the
    // terminator makes 21.
    EXPECT_EQ(Take(&out), std::string("zov://s/#9/Doc#intro\0", 21));
}

// A translator that imports anything of type 12 as one text run and exports
// type 12 as the text in braces.
class FakeRTF : public CDocExTranslator {
public:
    int CanImport(int32_t type) override { return type == dtRTF; }
    int CanExport(int32_t type) override { return type == dtRTF; }
    int Import(TQHandle data, int32_t) override {
        // The bytes are copied so that the handle can be unlocked before the run is appended. The
        // import only reads the handle and does not dispose of it.
        const std::string s = std::string(static_cast<const char*>(TQLock(data, nullptr)), TQGetHandleSize(data));
        TQUnLock(data, 0);
        CRunContainer c;
        TextRun(&c, s.c_str(), true);
        return exchange->AppendStyleRun(&c);
    }
    int Export(TQHandle h, int32_t, uint16_t) override {
        int32_t n = 0;
        const uint8_t* p = exchange->GetTextPtr(&n);
        const std::string s = "{" + std::string(reinterpret_cast<const char*>(p), size_t(n)) + "}";
        // TQPtrToXHandle returns 0 on success, while Export must return nonzero for it, so the
        // result is turned round.
        return TQPtrToXHandle(s.data(), h, uint32_t(s.size())) == 0;
    }
};

TEST(DocExchange, OtherTypesGoThroughTheTranslators) {
    CDocExchange x;
    CDocExTranslator* t = new FakeRTF;
    // The exchange takes ownership of the translator and clears the pointer, so the test must not
    // delete it.
    x.AddTranslator(&t);
    EXPECT_EQ(t, nullptr);
    TQHandle rtf = Handle("hello");
    ASSERT_EQ(x.SetData(&rtf, dtRTF, 1252), 1);
    EXPECT_EQ(Text(x), "hello");
    TQHandle out = TQNewHandle(0);
    ASSERT_EQ(x.GetData(out, dtRTF, 1252), 1);  // the stored bytes
    EXPECT_EQ(Take(&out), "hello");
    out = TQNewHandle(0);
    // Only Export adds braces, so they prove that the translator ran and that the stored bytes
    // were not handed back.
    ASSERT_EQ(x.GetData(out, dtRTF, 1251), 1);  // another charset: written anew
    EXPECT_EQ(Take(&out), "{hello}");
}

// Copying a document run by run through the container keeps every run's text,
// style, font, strings and object, whatever indexes the copy gives them.
std::string DescribeRuns(CDocExchange& x) {
    std::string s;
    tCmpHeader h;
    x.GetHeader(&h);
    for (int32_t i = 0; i < h.runCount; ++i) {
        CRunContainer c;
        int32_t start = 0, n = 0;
        // An unreadable run ends the description with a marker, so it can't pass for a document
        // that simply has fewer runs.
        if (!x.GetStyleRun(i, &c, &start, 1252)) return s + "unreadable\n";
        const char* text = c.GetTextRef(&n);
        s += std::to_string(start) + ":" + std::to_string(c.length) + " [" + std::string(text ? text : "", size_t(n)) + "]";
        tCmpStylRec st;
        if (c.GetStyle(&st)) {
            // Two exchanges may number equal records differently, so the indexes are blanked
            // before encoding. What they refer to is added below as text instead: the style name,
            // the tabs and the font.
            st.nameIndex = st.tabListIndex = st.fontIndex = -1;
            st.numSpecIndex = st.revIndex = -1;
            uint8_t bytes[kCmpStylRecSize];
            EncodeCmpStyle(st, bytes);
            s += " style " + std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
            const char* name = c.GetStyleNameRef();
            s += name ? std::string(" name ") + name : "";
            int32_t tabs = 0;
            const int16_t* t = c.GetTabListRef(&tabs);
            for (int32_t k = 0; k < tabs; ++k) s += " tab " + std::to_string(t[k]);
        }
        if (const char* font = c.GetFontNameRef()) s += std::string(" font ") + font;
        tCmpObjRec o;
        if (c.GetObject(&o)) {
            o.dataIndex = o.commentIndex = o.attachNameIndex = -1;
            uint8_t bytes[kCmpObjRecSize];
            EncodeCmpObject(o, bytes);
            s += " object " + std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
            const void* data = c.GetObjDataRef(&n);
            // Links, class 50, are left out here because their destination, target and title are
            // compared as strings just below.
            if (data && o.classID != 50) s += " data " + std::string(static_cast<const char*>(data), size_t(n));
            for (const char* p : {c.GetLinkDestRef(), c.GetLinkTargetRef(), c.GetLinkTitleRef(),
                                  c.GetObjCommentRef(), c.GetAttachNameRef()})
                s += std::string(" '") + (p ? p : "-") + "'";
        }
        s += "\n";
    }
    return s;
}

TEST(DocExchange, CopyingRunByRunKeepsEveryRun) {
    for (const auto& f : qvharness::MakeDocFixtures()) {
        SCOPED_TRACE(f.name);
        CDocExchange a;
        ASSERT_EQ(a.ImportTQContent(f.stream.data(), f.stream.size(), 1252), 1);
        CDocExchange b;
        // This has to come before the first append, since the charset can't be changed once there
        // are runs.
        b.SetContentCharset(1252);
        tCmpHeader h;
        a.GetHeader(&h);
        for (int32_t i = 0; i < h.runCount; ++i) {
            CRunContainer c;
            int32_t start;
            ASSERT_EQ(a.GetStyleRun(i, &c, &start, 1252), 1);
            ASSERT_EQ(b.AppendStyleRun(&c), 1);
        }
        EXPECT_EQ(DescribeRuns(a), DescribeRuns(b));
        EXPECT_EQ(Text(a), Text(b));
    }
}

TEST(DocExchange, EqualRecordsAreStoredOnce) {
    CDocExchange x;
    tCmpFontRec font;
    // The result is the index of the record. An equal record with an equal name gets the old index
    // back, and anything new gets the next one, so the calls give 0, 0, 1, 2 and 3. A missing name
    // counts as a name of its own.
    EXPECT_EQ(x.AddFont(font, "Arial"), 0);
    EXPECT_EQ(x.AddFont(font, "Arial"), 0);
    EXPECT_EQ(x.AddFont(font, "Arial Black"), 1);
    EXPECT_EQ(x.AddFont(font, nullptr), 2);
    font.charset = 1251;
    EXPECT_EQ(x.AddFont(font, "Arial"), 3);

    const int16_t tabs[] = {36, 72};
    tCmpStylRec style = CmpDefaultTextStyle();
    const int32_t a = x.AddStyle(style, "Body", tabs, 2);
    EXPECT_EQ(x.AddStyle(style, "Body", tabs, 2), a);
    // The same array with a count of 1 is a different tab list, so the style gets a record of its
    // own.
    EXPECT_NE(x.AddStyle(style, "Body", tabs, 1), a);
    EXPECT_NE(x.AddStyle(style, nullptr, tabs, 2), a);
    style.face = 0x1;
    EXPECT_NE(x.AddStyle(style, "Body", tabs, 2), a);

    tCmpObjRec picture;
    picture.classID = 49;
    picture.dataType = 24;
    picture.crc = 7;
    const int32_t p = x.AddObject(picture, "abc", 3, "a.png", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(x.AddObject(picture, "abc", 3, "a.png", nullptr, nullptr, nullptr, nullptr), p);
    // The checksum is still 7 in both records and only the last data byte differs, so an equal
    // checksum must not be enough to share a record.
    EXPECT_NE(x.AddObject(picture, "abd", 3, "a.png", nullptr, nullptr, nullptr, nullptr), p);
    EXPECT_NE(x.AddObject(picture, "abc", 3, "b.png", nullptr, nullptr, nullptr, nullptr), p);

    // Table data whose column count does not fit is not taken.
    tCmpObjRec table;
    table.classID = 53;
    const uint8_t bad[8] = {0, 1, 0, 5, 0, 0, 0, 100};
    EXPECT_EQ(x.AddObject(table, bad, 8, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
}

TEST(DocExchange, ResettingKeepsTheTextUnlessAllIsAsked) {
    CDocExchange x;
    TQHandle h = Handle("keep me");
    x.SetData(&h, dtText, 1252);
    TQHandle header = Handle("> quoted");
    x.SetHeaderText(&header);
    TQHandle copy = 0;
    ASSERT_EQ(x.GetHeaderText(&copy), 1);
    EXPECT_EQ(Take(&copy), "> quoted");
    // The partial reset drops the runs and the header text but leaves the plain text readable.
    // Text without runs is therefore a state that callers can meet.
    x.ResetData(false);
    EXPECT_EQ(Text(x), "keep me");
    EXPECT_EQ(x.GetHeaderText(&copy), 0);
    tCmpHeader hd;
    x.GetHeader(&hd);
    EXPECT_EQ(hd.runCount, 0);
    x.ResetData(true);
    EXPECT_EQ(Text(x), "");
}

}  // namespace

namespace {

// What one exchange hands out as the native type, another takes in whole: the
// way content crosses the clipboard, drag and drop and the server.
TEST(DocExchange, NativeDataHandedFromOneExchangeToAnotherKeepsEveryRun) {
    for (const auto& f : qvharness::MakeDocFixtures()) {
        SCOPED_TRACE(f.name);
        CDocExchange a;
        ASSERT_EQ(a.ImportTQContent(f.stream.data(), f.stream.size(), 1252), 1);
        TQHandle h = TQNewHandle(0);
        // The first exchange fills the handle and the second takes it over, so it is not disposed
        // of here.
        ASSERT_EQ(a.GetData(h, dtTQStyledText, 1252), 1);
        CDocExchange b;
        ASSERT_EQ(b.SetData(&h, dtTQStyledText, 1252), 1);
        EXPECT_EQ(b.GetContentCharset(), 1252);
        EXPECT_EQ(DescribeRuns(a), DescribeRuns(b));
        tStyleModeSet mode;
        b.GetStyleMode(&mode);
        // Native content switches on every attribute bit but the three in 0xE0, where imported
        // plain text gives only 0x4.
        EXPECT_EQ(mode.attr, 0xFFFFFF1Fu);
        EXPECT_EQ(mode.object, 0xFFFFFFFFu);
    }
    // A stream the reader refuses leaves no content, and nothing to write.
    CDocExchange c;
    TQHandle bad = Handle(std::string(48, '\0'));
    // SetData returns 1 even though the reader refuses the stream, so only the run count shows the
    // failure.
    ASSERT_EQ(c.SetData(&bad, dtTQStyledText, 1252), 1);
    tCmpHeader header;
    c.GetHeader(&header);
    EXPECT_EQ(header.runCount, 0);
    TQHandle out = TQNewHandle(0);
    EXPECT_EQ(c.GetData(out, dtText, 1252), 0);
    TQDispose(&out);
}

}  // namespace
