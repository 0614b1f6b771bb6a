// Data objects over our parcels, parcels over data objects (ours, forged and
// foreign), the file group descriptor and the stream over a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "framework/exchange/datatransfer.h"
#include "platform/clipboard.h"
#include "platform/dragdrop.h"
#include "platform/eventloop.h"
#include "platform/paths.h"
#include "tests/framework/exchange_parcels.h"
#include "tests/support/test_home.h"
#include "tests/support/handle_text.h"

namespace {

using qvtest::HandleBytes;
using qvtest::HandleOf;

using fwtest::TableParcel;

// Takes the full size of the block, not the length up to the first zero, so closing zeros and
// zeros inside the data take part in the comparisons.
std::string BlockBytes(HGLOBAL block) {
    std::string s(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
    return s;
}

// An index of -1 asks for the data as a whole, while 0 and up names a single item of the parcel.
FORMATETC Fmt(UINT f, DWORD tymed = TYMED_HGLOBAL, LONG index = -1) {
    return FORMATETC{f, nullptr, DVASPECT_CONTENT, index, tymed};
}

// Builds a 90-byte file record with the length of the name in byte 10 and the name from byte 11,
// all else zero. "first.txt" puts 9 in byte 10 and fills bytes 11 to 19. A name may have at most
// 79 characters, since the copy is not checked.
std::string FileInfo(const std::string& name) {
    std::string r(90, '\0');
    r[10] = static_cast<char>(name.size());
    std::memcpy(&r[11], name.data(), name.size());
    return r;
}

using Foreign = fwtest::ForeignData;

// Lowest byte first, as the clipboard structures store numbers: 0x5000 becomes the bytes 00 50 00
// 00.
std::string LE32(uint32_t v) {
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Each test must give back every parcel it makes. The count of live parcels is taken before the
// test and compared after its locals are gone, so a missed Release fails the test that caused it.
class DataTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DoOleInit(), 0);
        parcels = CParcel::LiveCount();
    }
    void TearDown() override {
        // One test puts a made-up window handle here, which must not reach later tests.
        ghMainWindow = savedMain;
        EXPECT_EQ(CParcel::LiveCount(), parcels);
    }
    // A data object over a parcel of the given items.
    static CDataObject* Over(std::vector<std::map<int32_t, std::string>> items, TableParcel** out = nullptr) {
        // The data object takes over the parcel, so a test releases only the data object. The
        // pointer handed out through `out` is borrowed and is good only while something still
        // holds the parcel.
        auto* p = new TableParcel;
        p->items = std::move(items);
        if (out) *out = p;
        // The constructor wants the address of a CParcel pointer, and the address of a TableParcel
        // pointer does not convert to that.
        CParcel* parcel = p;
        return new CDataObject(&parcel);
    }
    int parcels = 0;
    HWND savedMain = ghMainWindow;
};

// A type number becomes a registered format and back, and asking twice gives the same format. Any
// other format maps to 0, including one whose name is the bare prefix with no number after it.
TEST_F(DataTransfer, FormatsOfTypesMapBackAndOnlyTheirOwnNamesCount) {
    EXPECT_EQ(CFTypeToDropDataType(DropDataTypeToCFType(12)), 12);
    EXPECT_EQ(DropDataTypeToCFType(12), DropDataTypeToCFType(12));
    EXPECT_EQ(CFTypeToDropDataType(RegisterClipboardFormatA("Quenvar Data Format:")), 0);
    EXPECT_EQ(CFTypeToDropDataType(gCFRTF), 0);
    EXPECT_EQ(CFTypeToDropDataType(CF_TEXT), 0);
    char name[100];
    GetClipboardFormatNameA(gQVDescriptor, name, sizeof name);
    EXPECT_STREQ(name, "Quenvar Parcel Descriptor");
    GetClipboardFormatNameA(gParcelItemInfo, name, sizeof name);
    EXPECT_STREQ(name, "Quenvar Parcel Item Info");
}

TEST_F(DataTransfer, AParcelOfTextOffersExactlyCF_TEXTAndGivesTheTextWithAZero) {
    CDataObject* data = Over({{{dtPCText, "hi\r\n"}}});
    std::vector<FORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    // A parcel holding nothing but PC text does not offer the program's own parcel format.
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].cfFormat, static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(formats[0].lindex, -1);
    // Only the direction for getting data is supported. Setting is a known direction that is not
    // implemented, whereas 7 is no direction at all, so the two errors differ.
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_NOTIMPL);
    EXPECT_EQ(data->EnumFormatEtc(7, &formats), E_INVALIDARG);
    STGMEDIUM m{};
    FORMATETC text = Fmt(CF_TEXT);
    ASSERT_EQ(data->GetData(&text, &m), S_OK);
    // Four bytes of text and the closing zero make five. The length is given explicitly because
    // the zero would otherwise end the literal.
    EXPECT_EQ(BlockBytes(m.hGlobal), std::string("hi\r\n\0", 5));
    ReleaseStgMedium(&m);
    FORMATETC icon = text;
    // The format alone does not decide: the same CF_TEXT is refused when asked for as an icon.
    icon.dwAspect = DVASPECT_ICON;
    EXPECT_EQ(data->GetData(&icon, &m), DV_E_FORMATETC);
    FORMATETC dib = Fmt(CF_DIB);
    EXPECT_EQ(data->GetData(&dib, &m), DV_E_FORMATETC);
    EXPECT_EQ(data->QueryGetData(&dib), DV_E_FORMATETC);
    // Filling a block supplied by the caller is refused even for a format that GetData delivers.
    EXPECT_EQ(data->GetDataHere(&text, &m), DV_E_FORMATETC);
    data->Release();
}

TEST_F(DataTransfer, PlainTextStandsInForPCTextAsCF_TEXTWithCRLFLineEnds) {
    struct Case {
        const char* what;
        std::map<int32_t, std::string> types;
        const char* text;  // CF_TEXT's bytes, or null when it is not offered
    } cases[] = {
        {"plain text only (names of server rows)", {{dtText, "Announcements"}}, "Announcements"},
        {"plain text gets CR LF", {{dtText, "one\ntwo\rthree"}}, "one\r\ntwo\r\nthree"},
        {"PC text wins over plain text", {{dtText, "plain"}, {dtPCText, "pc\r\n"}}, "pc\r\n"},
        {"no text at all", {{dtURL, "zov://x/y"}}, nullptr},
    };
    // The enumeration, the query and the fetch must agree in each case, as a receiver may rely on
    // any one of them. A lone LF or a lone CR each becomes CR LF, so "one\ntwo\rthree" comes out
    // as three lines.
    for (const Case& c : cases) {
        CDataObject* data = Over({c.types});
        std::vector<FORMATETC> formats;
        ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
        const bool listed = std::any_of(formats.begin(), formats.end(),
                                        [](const FORMATETC& f) { return f.cfFormat == CF_TEXT; });
        FORMATETC text = Fmt(CF_TEXT);
        EXPECT_EQ(listed, c.text != nullptr) << c.what;
        EXPECT_EQ(data->QueryGetData(&text), c.text ? S_OK : DV_E_FORMATETC) << c.what;
        STGMEDIUM m{};
        const HRESULT got = data->GetData(&text, &m);
        EXPECT_EQ(got, c.text ? S_OK : DV_E_FORMATETC) << c.what;
        // The medium holds a block only after a successful fetch, so it is read and released only
        // then.
        if (got == S_OK) {
            EXPECT_EQ(BlockBytes(m.hGlobal), std::string(c.text) + std::string(1, '\0')) << c.what;
            ReleaseStgMedium(&m);
        }
        data->Release();
    }
}

// Several items (rows copied from a folder): asked for the whole parcel,
// CF_TEXT gives every item's text, a line each; asked for one item, that
// item's text alone.
TEST_F(DataTransfer, TheTextOfAParcelOfSeveralItemsHasEveryItemsTextALineEach) {
    // The second item has only a URL and adds no line, not even an empty one. CR LF stands between
    // the texts and not after the last, and plain text and PC text may be mixed.
    CDataObject* data = Over({{{dtText, "Budget review 000"}},
                              {{dtURL, "zov://x/y"}},
                              {{dtText, "Team lunch 002"}},
                              {{dtPCText, "Weekly report 004"}}});
    struct Case {
        LONG index;
        const char* text;
    } cases[] = {
        {-1, "Budget review 000\r\nTeam lunch 002\r\nWeekly report 004"},
        {0, "Budget review 000"},
        {2, "Team lunch 002"},
        {3, "Weekly report 004"},
    };
    for (const Case& c : cases) {
        FORMATETC text = Fmt(CF_TEXT, TYMED_HGLOBAL, c.index);
        STGMEDIUM m{};
        ASSERT_EQ(data->GetData(&text, &m), S_OK) << c.index;
        EXPECT_EQ(BlockBytes(m.hGlobal), std::string(c.text) + std::string(1, '\0')) << c.index;
        ReleaseStgMedium(&m);
    }
    // Item 1 exists but has no text, so it is refused on its own although the parcel as a whole
    // offers CF_TEXT.
    FORMATETC none = Fmt(CF_TEXT, TYMED_HGLOBAL, 1);
    STGMEDIUM m{};
    EXPECT_EQ(data->GetData(&none, &m), DV_E_FORMATETC) << "an item without text";
    data->Release();
}

// The order is compared as well as the set, because receivers commonly take the first format they
// understand. The program's own parcel format comes first and the file formats last.
TEST_F(DataTransfer, EnumerationOrderAndQueriesFollowTheParcelsTypes) {
    // The bitmap is in file form: "BM" and twelve filler bytes stand for the 14-byte file header,
    // and "bits" is what CF_DIB should carry.
    CDataObject* data = Over({{{dtTQStyledText, "s"}, {dtPCText, "t"}, {dtRTF, "r"}, {dtURL, "u"},
                               {dtMSWDIB, "BMxxxxxxxxxxxxbits"}, {dtGenericFileInfo, FileInfo("f")}}});
    std::vector<FORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
    std::vector<std::pair<UINT, DWORD>> got;
    for (auto& f : formats) got.emplace_back(f.cfFormat, f.tymed);
    EXPECT_EQ(got, (std::vector<std::pair<UINT, DWORD>>{{gQVParcelFormat, TYMED_HGLOBAL},
                                                        {CF_TEXT, TYMED_HGLOBAL},
                                                        {gCFRTF, TYMED_HGLOBAL},
                                                        {gURL, TYMED_HGLOBAL},
                                                        {CF_DIB, TYMED_HGLOBAL},
                                                        {gFileContents, TYMED_ISTREAM},
                                                        {gFileGroupDescriptor, TYMED_HGLOBAL}}));
    FORMATETC dib = Fmt(CF_DIB);
    EXPECT_EQ(data->QueryGetData(&dib), S_OK);
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&dib, &m), S_OK);
    EXPECT_EQ(BlockBytes(m.hGlobal), std::string("bits\0", 5));  // the file header removed
    ReleaseStgMedium(&m);
    // This format carries the type number in its name and differs from gCFRTF. It is absent from
    // the list above, yet a query for it succeeds.
    FORMATETC privateType = Fmt(DropDataTypeToCFType(dtRTF));
    EXPECT_EQ(data->QueryGetData(&privateType), S_OK);
    data->Release();

    // "FileContents" as a stream only: answered when item 0 has a file record.
    CDataObject* withFile = Over({{{dtGenericFileInfo, FileInfo("a")}}});
    CDataObject* without = Over({{{dtPCText, "x"}}});
    FORMATETC stream = Fmt(gFileContents, TYMED_ISTREAM);
    EXPECT_EQ(withFile->QueryGetData(&stream), S_OK);
    EXPECT_EQ(without->QueryGetData(&stream), DV_E_FORMATETC);
    withFile->Release();
    without->Release();
}

// The block is a count, then 332 bytes per file, then one zero: 4 + 2 * 332 + 1 = 669 bytes. The
// item without a file record is left out, so the second entry describes item 2 and entry numbers
// are not item numbers.
TEST_F(DataTransfer, TheFileGroupDescriptorListsTheItemsThatAreFiles) {
    CDataObject* data = Over({{{dtGenericFileInfo, FileInfo("first.txt")}},
                              {{dtPCText, "no file"}},
                              {{dtGenericFileInfo, FileInfo("third.doc")}}});
    STGMEDIUM m{};
    FORMATETC fgd = Fmt(gFileGroupDescriptor);
    ASSERT_EQ(data->GetData(&fgd, &m), S_OK);
    std::string b = BlockBytes(m.hGlobal);
    ReleaseStgMedium(&m);
    ASSERT_EQ(b.size(), 4 + 2 * 332 + 1u);
    EXPECT_EQ(b.substr(0, 4), LE32(2));
    for (int e = 0; e < 2; ++e) {
        std::string entry = b.substr(4 + 332 * static_cast<size_t>(e), 332);
        EXPECT_EQ(entry.substr(0, 4), LE32(2));  // size and point valid
        // After 4 bytes of flags and a 16-byte class id, the size and the point take bytes 20 to
        // 35.
        EXPECT_EQ(entry.substr(20, 16), LE32(32) + LE32(32) + LE32(16) + LE32(16));
        // The name starts at byte 72 of the entry and ends at its first zero.
        EXPECT_EQ(std::string(entry.c_str() + 72), e == 0 ? "first.txt" : "third.doc");
    }
    data->Release();
    CDataObject* empty = Over({});
    // With no items there is nothing to describe, and the fetch fails instead of giving a block
    // with a count of 0.
    EXPECT_EQ(empty->GetData(&fgd, &m), E_OUTOFMEMORY);
    empty->Release();
}

// A stream that collects what is written to it.
class Collect : public IStream {
public:
    std::string bytes;
    // The object lives on the stack, so the reference counts are fixed numbers and Release never
    // deletes it.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void* b, ULONG n, ULONG* w) override {
        // Everything offered is taken and reported as written, so the total that CopyTo returns
        // can be compared with the file's size.
        bytes.append(static_cast<const char*>(b), n);
        *w = n;
        return S_OK;
    }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
};

TEST_F(DataTransfer, FileContentsAsAStreamReadTheFileTheParcelNames) {
    std::string native = qvtest::Home() + "/contents.bin";
    std::string contents;
    // The alphabet repeats every 26 bytes, so a lost or doubled stretch shifts the letters after
    // it, unless its length is a multiple of 26.
    for (int i = 0; i < 25000; ++i) contents += static_cast<char>('a' + i % 26);
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the data object opens it.
    std::ofstream(native, std::ios::binary) << contents;
    std::string path;
    ASSERT_TRUE(QvPathFromNative(native, path));
    TableParcel* p = nullptr;
    CDataObject* data = Over({{{dtGenericFileInfo, FileInfo("contents.bin")}}}, &p);
    // The parcel now belongs to the data object, but it can still be changed through p. The path
    // has to be set before the contents are fetched.
    p->fileForType3 = path;
    FORMATETC fe = Fmt(gFileContents, TYMED_ISTREAM);
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&fe, &m), S_OK);
    ASSERT_EQ(m.tymed, static_cast<DWORD>(TYMED_ISTREAM));
    Collect out;
    uint64_t read = 0, written = 0;
    // All ones as the size means copy to the end of the file, so both counts must equal 25000.
    EXPECT_EQ(m.pstm->CopyTo(&out, ~uint64_t{0}, &read, &written), S_OK);
    EXPECT_EQ(read, contents.size());
    EXPECT_EQ(written, contents.size());
    EXPECT_EQ(out.bytes, contents);
    // A definite size that does not fit in 32 bits is refused outright, even though the all-ones
    // value above is larger still.
    EXPECT_EQ(m.pstm->CopyTo(&out, uint64_t{1} << 33, &read, &written), STG_E_INSUFFICIENTMEMORY);
    ReleaseStgMedium(&m);
    data->Release();
}

// A parcel that counts the files it is asked to make for an item (for a
// server row, each one starts a download).
class CountingFiles : public TableParcel {
public:
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        // A null handle only asks whether the type exists, so a call counts as making a file only
        // when there is a handle to receive it.
        if (type == dtCreateCFile && handle) ++filesMade;
        return TableParcel::GetData(item, handle, type);
    }
    int filesMade = 0;
};

// The conference carries its contents as text, while the plain file has only a file record and a
// path. Item 0 decides how "FileContents" is listed and how a query without an index is answered.
// A fetch goes by the item it names.
TEST_F(DataTransfer, AShortcutsContentsAreItsTextAndOnlyRealFilesAreStreamed) {
    std::string native = qvtest::Home() + "/notes.bin";
    std::ofstream(native, std::ios::binary) << "file bytes";
    std::string path;
    ASSERT_TRUE(QvPathFromNative(native, path));
    const std::string shortcut = "[InternetShortcut]\r\nURL=zov://host/Announcements\r\n";
    const std::map<int32_t, std::string> conference{{dtGenericFileInfo, FileInfo("Announcements.URL")},
                                                    {dtFileContents, shortcut}};
    const std::map<int32_t, std::string> file{{dtGenericFileInfo, FileInfo("notes.bin")}};
    // Works as Over does, but with the counting parcel, and sets the path before the data object
    // takes the parcel.
    auto make = [&](std::vector<std::map<int32_t, std::string>> items, CountingFiles** out) {
        auto* p = new CountingFiles;
        p->items = std::move(items);
        p->fileForType3 = path;
        *out = p;
        CParcel* parcel = p;
        return new CDataObject(&parcel);
    };
    struct Case {
        const char* what;
        bool conferenceFirst;
        DWORD listedAs;  // how the enumeration offers "FileContents"
        HRESULT queryStream;
    } cases[] = {
        {"a conference first: its contents are a block", true, TYMED_HGLOBAL, DV_E_FORMATETC},
        {"a file first: its contents are a stream", false, TYMED_ISTREAM, S_OK},
    };
    for (const Case& c : cases) {
        CountingFiles* p = nullptr;
        CDataObject* data = make(c.conferenceFirst ? std::vector{conference, file} : std::vector{file, conference}, &p);
        // The other item's index follows from the first: a conference at 0 puts the file at 1, and
        // the reverse.
        const LONG conferenceAt = c.conferenceFirst ? 0 : 1, fileAt = 1 - conferenceAt;
        std::vector<FORMATETC> formats;
        ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
        const auto listed = std::find_if(formats.begin(), formats.end(),
                                         [](const FORMATETC& f) { return f.cfFormat == gFileContents; });
        ASSERT_NE(listed, formats.end()) << c.what;
        EXPECT_EQ(listed->tymed, c.listedAs) << c.what;
        FORMATETC stream = Fmt(gFileContents, TYMED_ISTREAM);
        EXPECT_EQ(data->QueryGetData(&stream), c.queryStream) << c.what;

        // The conference asked for as a stream: refused, and nothing downloads.
        STGMEDIUM m{};
        stream.lindex = conferenceAt;
        EXPECT_EQ(data->GetData(&stream, &m), DV_E_FORMATETC) << c.what;
        // The count is checked after each request for the conference, so a file made needlessly is
        // caught at the request that made it. It reaches 1 only when the real file is fetched.
        EXPECT_EQ(p->filesMade, 0) << c.what;
        // Asked for as either: the shortcut text, still without a download.
        FORMATETC either = Fmt(gFileContents, TYMED_HGLOBAL | TYMED_ISTREAM, conferenceAt);
        ASSERT_EQ(data->GetData(&either, &m), S_OK) << c.what;
        // When both forms are accepted, the medium's type tells the caller which one it got, and
        // so which member may be used.
        EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
        EXPECT_EQ(BlockBytes(m.hGlobal), shortcut + std::string(1, '\0')) << c.what;
        ReleaseStgMedium(&m);
        EXPECT_EQ(p->filesMade, 0) << c.what;
        // The file as either: its stream.
        either.lindex = fileAt;
        ASSERT_EQ(data->GetData(&either, &m), S_OK) << c.what;
        EXPECT_EQ(m.tymed, static_cast<DWORD>(TYMED_ISTREAM));
        char buffer[32] = {};
        ULONG got = 0;
        // The buffer is larger than the file. A short read still succeeds, and `got` gives the 10
        // bytes that are valid.
        EXPECT_EQ(m.pstm->Read(buffer, sizeof buffer, &got), S_OK);
        EXPECT_EQ(std::string(buffer, got), "file bytes") << c.what;
        ReleaseStgMedium(&m);
        EXPECT_EQ(p->filesMade, 1) << c.what;
        data->Release();
    }
}

// Data counts as the program's own only when the object itself is recognised. A descriptor that
// names the right window and a live token is not enough, because any program can put those numbers
// in a block.
TEST_F(DataTransfer, OurOwnDataIsReadThroughItsParcelAndAForgedDescriptorIsIgnored) {
    // A made-up handle, so that the descriptors below can name the same window as the program's
    // own.
    ghMainWindow = reinterpret_cast<HWND>(0x5000);
    TableParcel* p = nullptr;
    CDataObject* data = Over({{{dtPCText, "one"}, {dtQVPoint, "pt"}}, {{dtPCText, "two"}}}, &p);
    p->frames = {RECT{1, 2, 3, 4}, RECT{5, 6, 7, 8}};
    {
        // The inner block ends this parcel's hold on the data object before the forged cases
        // begin.
        COleSrcParcel own(data);
        EXPECT_EQ(own.GetItemCount(), 2);
        EXPECT_EQ(own.SourceParcel(), p);
        TQHandle h = TQNewHandle(0);
        // Type 16 has no clipboard format: only the parcel itself gives it.
        EXPECT_EQ(own.GetData(0, h, dtQVPoint), 0);
        EXPECT_EQ(HandleBytes(h), "pt");
        TQDispose(&h);
        tParcelItemInfo info{};
        EXPECT_EQ(own.GetItemInfo(1, &info), 0);
        // 5 is the left edge of the second frame, so the information belongs to item 1 and not to
        // the first item.
        EXPECT_EQ(info.frame.left, 5);
    }

    // Another program's descriptor naming our window and the token of our live
    // object: the object it came from is not that one, so it is foreign data.
    Foreign forged;
    // The descriptor is four numbers: the second is the item count, the third the window and the
    // fourth the token.
    std::string descriptor = LE32(0) + LE32(3) + LE32(0x5000) + LE32(data->Token());
    forged.blocks[gQVDescriptor] = descriptor;
    forged.blocks[CF_TEXT] = std::string("text\0", 5);
    {
        COleSrcParcel foreign(&forged);
        // The item count is still taken from the descriptor. What is ignored is its claim to be a
        // parcel of this program.
        EXPECT_EQ(foreign.GetItemCount(), 3);
        EXPECT_EQ(foreign.SourceParcel(), nullptr);
        TQHandle h = TQNewHandle(0);
        // This type has no clipboard format, so foreign data cannot supply it. The token is that
        // of an object which does hold a point, so success here would mean the live parcel had
        // been reached.
        EXPECT_EQ(foreign.GetData(0, h, dtQVPoint), kParcelNoSuchKind);
        EXPECT_EQ(foreign.GetData(0, h, dtPCText), 0);
        // The closing zero of the CF_TEXT block is not part of the text.
        EXPECT_EQ(HandleBytes(h), "text");
        TQDispose(&h);
        tParcelItemInfo info{};
        EXPECT_EQ(foreign.GetItemInfo(0, &info), kParcelNoSuchKind);
    }
    // A descriptor carrying a random reference is no better.
    forged.blocks[gQVDescriptor] = LE32(0) + LE32(1) + LE32(0x5000) + LE32(0xDEADBEEF);
    COleSrcParcel random(&forged);
    EXPECT_EQ(random.SourceParcel(), nullptr);
    // A short descriptor counts for nothing.
    forged.blocks[gQVDescriptor] = "abc";
    COleSrcParcel shortOne(&forged);
    // Three bytes cannot hold the four numbers, so the count falls back to a single item.
    EXPECT_EQ(shortOne.GetItemCount(), 1);
    data->Release();
    // One reference is the object's own, and `random` and `shortOne` hold one each. The parcel in
    // the inner block has already given its own back.
    EXPECT_EQ(forged.refs, 3u);  // the two parcels still alive hold theirs
}

// Asked for as a file object, a dropped file yields a reference in the handle and not the file's
// contents. An empty handle gets a new object, and a handle that already refers to one has that
// object bound to the path.
TEST_F(DataTransfer, DroppedFilesAreItemsAndTheirTypeOneIsAFileObjectBoundToThePath) {
    Foreign shell;
    HGLOBAL drop = QvMakeDropFiles({"C:\\tmp\\one.txt", "C:\\tmp\\two.txt"}, POINT{0, 0});
    // The bytes are copied into the fake object, so the block can be freed straight away.
    shell.blocks[CF_HDROP] = BlockBytes(drop);
    GlobalFree(drop);
    COleSrcParcel parcel(&shell);
    EXPECT_EQ(parcel.GetItemCount(), 2);
    // With a null handle the call only reports whether the item has the type.
    EXPECT_EQ(parcel.GetData(0, 0, dtCFile), 0);
    TQHandle h = TQNewHandle(0);
    // Two files were dropped, so the valid items are 0 and 1. A bad index is told apart from a
    // missing type by its own error.
    EXPECT_EQ(parcel.GetData(2, h, dtCFile), kParcelNoSuchItem);
    ASSERT_EQ(parcel.GetData(1, h, dtCFile), 0);
    ASSERT_EQ(TQGetHandleSize(h), 4u);
    // Taking the file turns the 4-byte reference back into an object, which the test then has to
    // dispose of.
    CFile* file = TakeParcelFile(ParcelFileRefOf(h));
    ASSERT_NE(file, nullptr);
    Str255 name{};
    file->GetFileName(name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "two.txt");
    file->Dispose();
    // With the receiver's own file object in the handle, that one is bound.
    CFile* mine = CFile::NewDiskFile();
    PutParcelFileRef(h, ParcelFileRef(mine));
    ASSERT_EQ(parcel.GetData(0, h, dtCFile), 0);
    mine->GetFileName(name);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "one.txt");
    // The reference is taken back before the object is disposed of, so none is left that refers to
    // a dead object.
    TakeParcelFile(ParcelFileRefOf(h));
    mine->Dispose();
    TQDispose(&h);
}

// Other programs need not end their text with a zero, so each read must stop at the first zero or
// at the end of the block, whichever comes first.
TEST_F(DataTransfer, ForeignTextAndURLsAreReadWithinTheirBlocks) {
    Foreign browser;
    browser.blocks[CF_TEXT] = "one\r\ntwo";  // no terminating zero
    // The address is 13 characters long, and the zero and "junk" bring the block to 18 bytes. Only
    // the part before the zero may be returned.
    browser.blocks[gURL] = std::string("http://x.org/\0junk", 18);
    // The name begins at byte 76, after the count and 72 bytes of the entry. The block ends at
    // byte 86, far short of a full 332-byte entry.
    std::string fgd = LE32(1) + std::string(72, '\0') + "x.org link";  // the name runs to the block's end
    browser.blocks[gFileGroupDescriptor] = fgd;
    COleSrcParcel parcel(&browser);
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(parcel.GetData(0, h, dtText), 0);
    // Plain text has CR alone at line ends, so CR LF is shortened for dtText, while dtPCText below
    // keeps the bytes as they came.
    EXPECT_EQ(HandleBytes(h), "one\rtwo");
    ASSERT_EQ(parcel.GetData(0, h, dtPCText), 0);
    EXPECT_EQ(HandleBytes(h), "one\r\ntwo");
    ASSERT_EQ(parcel.GetData(0, h, dtURL), 0);
    EXPECT_EQ(HandleBytes(h), "http://x.org/");
    // A link is one item, so index 1 is out of range even though the type itself is present.
    EXPECT_EQ(parcel.GetData(1, h, dtURL), kParcelNoSuchItem);
    // The link's name comes from the file group descriptor, not from the URL block.
    ASSERT_EQ(parcel.GetData(0, h, dtURLName), 0);
    EXPECT_EQ(HandleBytes(h), "x.org link");
    EXPECT_EQ(parcel.GetData(0, h, dtMacPICT), kParcelNoSuchKind);
    TQDispose(&h);
    Foreign plain;
    plain.blocks[CF_TEXT] = "x";
    COleSrcParcel noURL(&plain);
    // Text alone gives no link name, and the null handle shows that the answer is already known
    // from a query.
    EXPECT_EQ(noURL.GetData(0, 0, dtURLName), kParcelNoSuchKind);
}

}  // namespace
