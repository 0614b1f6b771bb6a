// The document parcel: its result codes, the types it offers, filling it from
// other parcels, a round trip through the clipboard, and the picture references
// it holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/docimage.h"
#include "document/docparcel.h"
#include "document/runcontainer.h"
#include "foundation/handles.h"
#include "framework/exchange/clipboard.h"
#include "foundation/cfile.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/parcel.h"
#include "framework/exchange/parcelclip.h"
#include "platform/clipboard.h"
#include "tests/support/handle_text.h"

namespace {

using qvtest::HandleBytes;
using qvtest::HandleOf;

// Turns a failure into text, such as "<1>" for code 1, so a failed comparison shows the result
// code instead of an empty string. The handle is disposed either way.
std::string Get(CParcel* parcel, int32_t type) {
    TQHandle h = TQNewHandle(0);
    int rc = parcel->GetData(0, h, type);
    std::string s = rc == 0 ? HandleBytes(h) : "<" + std::to_string(rc) + ">";
    TQDispose(&h);
    return s;
}

// Keeps the parcel's own order, because the tests compare the order of preference as well as the
// set of types.
std::vector<int32_t> Offered(CDocParcel& parcel) {
    std::vector<int32_t> types;
    for (int32_t i = 0; i < parcel.GetTypeCount(0); ++i) {
        tParcelItemInfo info{};
        if (parcel.GetItemTypeInfo(0, i, &info) == 0) types.push_back(info.type);
    }
    return types;
}

// A parcel of one item with fixed types.
class Offer : public CParcel {
public:
    // The order of this list is the order in which the types are offered.
    std::vector<std::pair<int32_t, std::string>> types;
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        if (item != 0) return kParcelNoSuchItem;
        for (auto& [t, bytes] : types) {
            if (t != type) continue;
            // A null handle only asks whether the type is there: the answer is 0, with nothing
            // copied.
            if (handle) TQPtrToXHandle(bytes.data(), handle, static_cast<uint32_t>(bytes.size()));
            return 0;
        }
        return kParcelNoSuchKind;
    }
    int32_t GetTypeCount(int32_t) override { return static_cast<int32_t>(types.size()); }
    int GetItemTypeInfo(int32_t item, int32_t index, tParcelItemInfo* info) override {
        if (item != 0) return kParcelNoSuchItem;
        // Checked before indexing; an index outside the list gets the same code as an unknown
        // type. The frame 7, 8, 9, 10 is a recognisable mark, and a later test looks for its left
        // edge in the parcel filled from this one.
        if (index < 0 || index >= static_cast<int32_t>(types.size())) return kParcelNoSuchKind;
        *info = tParcelItemInfo{{7, 8, 9, 10}, types[static_cast<size_t>(index)].first};
        return 0;
    }
    // An item is described by its first type, so with an empty list this fails with
    // kParcelNoSuchKind.
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override { return GetItemTypeInfo(item, 0, info); }
};

const char kRTF[] = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\f0\\fs24 Plain {\\b bold} text\\par}";

TEST(DocParcel, ResultCodesOfTheParcelContract) {
    CDocParcel parcel;
    // The text is a marker: a GetData that fails must leave the caller's handle as it was, which
    // is checked further down.
    TQHandle h = HandleOf("untouched");
    EXPECT_EQ(parcel.GetData(1, h, dtText), kParcelNoSuchItem);
    EXPECT_EQ(parcel.GetData(0, TQHandle{0}, dtText), kParcelNoMemory);  // no content yet
    EXPECT_EQ(parcel.GetTypeCount(0), 0);
    TQHandle text = HandleOf("Hello\rworld");
    // SetData returns 1 for success, unlike GetData, whose success is 0. It also takes the handle
    // over and zeroes it.
    EXPECT_EQ(parcel.SetData(&text, dtText, 1252), 1);
    EXPECT_EQ(text, 0u);
    EXPECT_EQ(parcel.GetData(0, TQHandle{0}, dtText), 0);
    // A parcel that has content still answers kParcelNoMemory for a type it cannot give, both to a
    // query with a null handle and to a real request.
    EXPECT_EQ(parcel.GetData(0, TQHandle{0}, dtMacPICT), kParcelNoMemory);
    EXPECT_EQ(parcel.GetData(0, h, dtMacPICT), kParcelNoMemory);
    EXPECT_EQ(HandleBytes(h), "untouched");
    // The lone CR that ends a line in the stored text becomes CR LF in the dtPCText form.
    EXPECT_EQ(Get(&parcel, dtPCText), "Hello\r\nworld");
    EXPECT_EQ(parcel.GetItemCount(), 1);
    tParcelItemInfo info{};
    EXPECT_EQ(parcel.GetItemInfo(1, &info), kParcelNoSuchItem);
    // An index past the end and a null result pointer are both refused with 1.
    EXPECT_EQ(parcel.GetItemTypeInfo(0, 99, &info), 1);
    EXPECT_EQ(parcel.GetItemTypeInfo(0, 0, nullptr), 1);
    TQDispose(&h);
}

TEST(DocParcel, FilledFromTextAndRTFItTakesTheRTFAndOffersTheStyledTypesFirst) {
    Offer other;
    other.types = {{dtText, "just text"}, {dtRTF, kRTF}};
    CDocParcel parcel;
    // The plain text is listed first, yet the RTF wins: the text read back at the end is "Plain
    // bold text", not "just text".
    ASSERT_EQ(parcel.SetData(&other, 0), 1);
    EXPECT_EQ(Offered(parcel), (std::vector<int32_t>{13, 12, 5, 6}));
    tParcelItemInfo info{};
    ASSERT_EQ(parcel.GetItemInfo(0, &info), 0);
    // The item as a whole is described by the first type the parcel offers.
    EXPECT_EQ(info.type, 13);
    EXPECT_EQ(info.frame.left, 7);  // the other item's frame
    EXPECT_EQ(Get(&parcel, dtText), "Plain bold text\r");
}

// Whatever the parcel was filled from, every type it offers can be had from it:
// no writer makes the old style data (14), a URL name (19) comes only from a
// titled link, and data that did not import is offered as it came (with the
// text kept beside it as text).
TEST(DocParcel, EveryTypeItOffersCanBeHad) {
    // Each case gives the source's types in order and the exact list the parcel must then offer,
    // also in order.
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, std::string>> types;
        std::vector<int32_t> offered;
    } cases[] = {
        {"text", {{dtText, "Hello\rworld"}}, {13, 12, 5, 6}},
        {"RTF", {{dtRTF, kRTF}}, {13, 12, 5, 6}},
        {"a URL", {{dtURL, "http://example.invalid/page"}}, {15, 13, 12, 5, 6}},
        {"a URL and its name", {{dtURL, "http://example.invalid/page"}, {dtURLName, "The Page"}},
         {15, 13, 12, 5, 6, 19}},
        {"text and its old style data", {{dtMacStylText, std::string("\0\1\0\0\0\0\0\0\0\0", 10)}, {dtText, "Hi"}},
         {14, 5, 6}},
        {"a damaged native stream", {{dtTQStyledText, std::string(60, '\xFF')}}, {13}},
        {"RTF with nothing in it", {{dtRTF, "{\\rtf1 }"}}, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Offer other;
        other.types = c.types;
        CDocParcel parcel;
        // Returns 1 even for the damaged stream and the empty RTF, since data that cannot be
        // imported is kept in its original form.
        ASSERT_EQ(parcel.SetData(&other, 0), 1);
        EXPECT_EQ(Offered(parcel), c.offered);
        for (int32_t type : Offered(parcel)) {
            SCOPED_TRACE(type);
            // The query and the real request must agree, so each offered type is asked for with a
            // null handle first and then fetched.
            EXPECT_EQ(parcel.GetData(0, TQHandle{0}, type), 0);
            TQHandle h = TQNewHandle(0);
            EXPECT_EQ(parcel.GetData(0, h, type), 0);
            // A result of 0 with an empty handle would still be a broken offer, so the bytes have
            // to be there too.
            EXPECT_GT(TQGetHandleSize(h), 0u);
            TQDispose(&h);
        }
        // These two types depend on the source, so they are checked both ways: after plain text
        // both are refused, after a URL with its name dtURLName is given and dtMacStylText is
        // still refused.
        for (int32_t type : {dtMacStylText, dtURLName}) {
            const bool offered = std::count(c.offered.begin(), c.offered.end(), type) > 0;
            EXPECT_EQ(parcel.GetData(0, TQHandle{0}, type), offered ? 0 : kParcelNoMemory) << type;
        }
    }
}

TEST(DocParcel, AURLAndItsNameFromOneItemMakeOneLinkTitledByTheName) {
    Offer other;
    other.types = {{dtURL, "http://example.invalid/page"}, {dtURLName, "The Page"}};
    CDocParcel parcel;
    ASSERT_EQ(parcel.SetData(&other, 0), 1);
    tCmpHeader header{};
    parcel.GetHeader(&header);
    // One object, not two: the name must not become a link or a piece of content of its own.
    ASSERT_EQ(header.objectCount, 1);
    tCmpObjRec object{};
    ASSERT_TRUE(parcel.Content()->GetObject(0, &object));
    EXPECT_EQ(object.classID, kClassBodyLink);
    CRunContainer run;
    int32_t start = 0;
    // The object record says only that there is a link; its address and title are read from the
    // style run.
    ASSERT_EQ(parcel.Content()->GetStyleRun(1, &run, &start, 1252), 1);
    EXPECT_STREQ(run.GetLinkDestRef(), "http://example.invalid/page");
    EXPECT_STREQ(run.GetLinkTitleRef(), "The Page");
}

TEST(DocParcel, ADocumentRoundTripsThroughTheClipboardWithinTheProgram) {
    // The clipboard outlives a single test, so it is emptied here and again at the end.
    QvResetClipboard();
    ASSERT_EQ(DoOleInit(), 0);
    CParcelClipboard clipboard;
    // Counted before the first parcel of this test is made, so the check at the end sees only what
    // this test left alive.
    int live = CParcel::LiveCount();
    auto* copied = new CDocParcel;
    TQHandle rtf = HandleOf(kRTF);
    copied->SetData(&rtf, dtRTF, 1252);
    TQHandle native = TQNewHandle(0);
    ASSERT_EQ(copied->GetData(0, native, dtTQStyledText), 0);
    // The native bytes are saved while the parcel still belongs to the test; they are the measure
    // for the pasted document.
    std::string stream = HandleBytes(native);
    TQDispose(&native);
    CParcel* parcel = copied;
    // Hands the parcel over to the clipboard, so the test neither uses nor deletes it after this
    // call.
    ASSERT_EQ(clipboard.SetParcel(&parcel), 0);

    int32_t types[8];
    // Goes in as the room in the array and comes back as the number of types written, here 3.
    int32_t count = 8;
    ASSERT_EQ(clipboard.EnumerateAvailableFormats(&count, types), 0);
    // The parcel made from this RTF offers 13, 12, 5 and 6; the clipboard's list has no 5.
    EXPECT_EQ(std::vector<int32_t>(types, types + count), (std::vector<int32_t>{13, 12, 6}));
    CParcel* pasted = clipboard.GetParcel(dtTQStyledText);
    ASSERT_NE(pasted, nullptr);
    CDocParcel into;
    ASSERT_EQ(into.SetData(pasted, 0), 1);
    // Disposed before the content of `into` is written out, which shows that `into` does not lean
    // on the pasted parcel.
    pasted->Dispose();
    // The same document: written again it gives the same bytes.
    TQHandle again = TQNewHandle(0);
    ASSERT_EQ(into.Content()->ExportData(again, dtTQStyledText, 20000), 1);
    EXPECT_EQ(HandleBytes(again), stream);
    TQDispose(&again);
    EXPECT_EQ(Get(&into, dtText), "Plain bold text\r");
    CParcel* text = clipboard.GetParcel(dtText);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Get(text, dtText), "Plain bold text\r");
    text->Dispose();
    // Has to come before the count, because the clipboard's data keeps the copied parcel alive
    // until then.
    QvResetClipboard();
    EXPECT_EQ(CParcel::LiveCount(), live + 1);  // only `into`: the copied parcel went with the clipboard's data
}

TEST(DocParcel, PictureReferencesAreGivenBackOnlyForWhatTheParcelTook) {
    CDocImage image;
    // The checks are relative to this value, so they do not depend on the count a new image starts
    // with.
    int32_t base = image.GetRefCount();
    {
        CDocParcel parcel;
        parcel.SetContentType(kContentRunsOnly);
        parcel.HoldPicture(image.GetRegistryID());
        // Holding the same image again counts again, giving base + 2, and the destructor has to
        // give back both.
        parcel.HoldPicture(image.GetRegistryID());
        parcel.HoldPicture(0xFFFFFFF0u);  // names no image: nothing held
        EXPECT_EQ(image.GetRefCount(), base + 2);
    }
    EXPECT_EQ(image.GetRefCount(), base);
    CDocParcel reset;
    reset.HoldPicture(image.GetRegistryID());
    TQHandle text = HandleOf("replaced");
    // New content releases the held picture at once: the count is back at base while the parcel
    // itself is still alive.
    reset.SetData(&text, dtText, 1252);
    EXPECT_EQ(image.GetRefCount(), base);
}

// A file dropped from another program comes as the token of a file object;
// no content is made of a file, so the object is let go (not left behind)
// and the parcel stays empty.
TEST(DocParcel, AFileTokenIsLetGoAndGivesNoContent) {
    class FileToken : public CParcel {
    public:
        // Remembers the token handed out, so the test can ask afterwards whether its file object
        // still exists.
        uint32_t ref = 0;
        int GetData(int32_t item, TQHandle handle, int32_t type) override {
            if (item != 0 || type != dtCFile) return kParcelNoSuchKind;
            // A query must not create a file: with no handle to carry the token, nobody could find
            // the object to dispose of it.
            if (!handle) return 0;
            CFile* file = CFile::NewDiskFile();
            if (!file) return kParcelNoMemory;
            ref = ParcelFileRef(file);
            return PutParcelFileRef(handle, ref) ? 0 : kParcelNoMemory;
        }
    } dropped;
    CDocParcel parcel;
    // The result 0 means that nothing was taken in, against 1 when the parcel was filled.
    EXPECT_EQ(parcel.SetData(&dropped, 0, dtCFile), 0);
    // Shows that the token was really asked for; without this, the lookup below could find nothing
    // simply because no file was ever made.
    ASSERT_NE(dropped.ref, 0u);
    EXPECT_EQ(PeekParcelFile(dropped.ref), nullptr) << "the file object was taken and disposed of";
    EXPECT_EQ(parcel.SetData(&dropped, 0), 0);
}

}  // namespace
