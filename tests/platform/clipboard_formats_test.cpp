// Registered clipboard formats, promised formats and the OLE clipboard over the
// clipboard store.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/clipboard_ole.h"
#include "platform/globalmem.h"
#include "tests/platform/win_fixture.h"

namespace {

// Covers three layers of the clipboard: names registered as formats, formats promised with a null
// handle and rendered by the owner window, and data objects placed through the OLE calls. Block
// turns a string with its terminator into global memory that can be handed over, and Read fetches
// one format through a whole open, get and close. PromisedFormats resets the shared clipboard
// around a test, so the block count taken at the start of the OLE test is not disturbed by older
// contents.
HGLOBAL Block(const std::string& s) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, s.size() + 1);
    std::memcpy(GlobalLock(h), s.c_str(), s.size() + 1);
    GlobalUnlock(h);
    return h;
}

std::string Read(UINT format) {
    if (!OpenClipboard(nullptr)) return "<busy>";
    std::string s = "<none>";
    if (HANDLE h = GetClipboardData(format)) {
        s = static_cast<const char*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return s;
}

TEST(ClipboardFormats, NamesRegisterOnceWithoutRegardToCaseAndReadBack) {
    UINT rtf = RegisterClipboardFormatA("Rich Text Format");
    // Registered formats get numbers from 0xC000 up, apart from the predefined ones such as
    // CF_TEXT.
    EXPECT_GE(rtf, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatA("RICH TEXT format"), rtf);
    UINT other = RegisterClipboardFormatA("Another Format For The Test");
    EXPECT_NE(other, rtf);
    EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
    EXPECT_EQ(RegisterClipboardFormatA(nullptr), 0u);
    // Eight bytes hold seven characters and the terminator, so "Rich Text Format" comes back as
    // "Rich Te" with a length of 7.
    char name[8] = {};
    // Cut to the buffer, terminated.
    EXPECT_EQ(GetClipboardFormatNameA(rtf, name, sizeof name), 7);
    EXPECT_STREQ(name, "Rich Te");
    EXPECT_EQ(GetClipboardFormatNameA(CF_TEXT, name, sizeof name), 0);  // predefined
    EXPECT_EQ(GetClipboardFormatNameA(0xFFFF, name, sizeof name), 0);   // never registered
}

class PromisedFormats : public wintest::WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        QvResetClipboard();
    }
    void TearDown() override {
        QvResetClipboard();
        WinTest::TearDown();
    }
};

TEST_F(PromisedFormats, TheOwnerRendersAPromisedFormatWhenItIsFirstRead) {
    HWND owner = Top();
    int renders = 0;
    // Plays the owner's window procedure: wParam names the format wanted, and the data is set
    // without opening the clipboard, since the reader has it open at that moment. The lambda
    // refers to this test's locals and must not be called after the test.
    wintest::CurrentHook() = [&](HWND h, UINT msg, WPARAM w, LPARAM, LRESULT*) {
        if (h == owner && msg == WM_RENDERFORMAT) {
            ++renders;
            EXPECT_NE(SetClipboardData(static_cast<UINT>(w), Block("rendered")), nullptr);
        }
        return false;
    };
    ASSERT_TRUE(OpenClipboard(owner));
    // Emptying gives ownership to the window that opened the clipboard, and the owner is the one
    // asked to render later.
    EmptyClipboard();
    EXPECT_EQ(SetClipboardData(CF_DIB, nullptr), nullptr);  // a promise answers null
    SetClipboardData(CF_TEXT, Block("held"));
    CloseClipboard();
    // Asking whether a format is available must not render it, hence the count of 0 below.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
    EXPECT_EQ(renders, 0);
    EXPECT_EQ(Read(CF_DIB), "rendered");
    EXPECT_EQ(Read(CF_DIB), "rendered");
    EXPECT_EQ(renders, 1);  // kept once rendered
    // The formats in the order they were first set.
    ASSERT_TRUE(OpenClipboard(nullptr));
    // Enumeration starts with 0, continues from the format last returned and ends with 0. CF_DIB
    // comes first although its data arrived after that of CF_TEXT: the promise fixed its place.
    EXPECT_EQ(EnumClipboardFormats(0), static_cast<UINT>(CF_DIB));
    EXPECT_EQ(EnumClipboardFormats(CF_DIB), static_cast<UINT>(CF_TEXT));
    EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
    CloseClipboard();
    EXPECT_EQ(CountClipboardFormats(), 2);
}

// A data object that gives text in a format of its own and counts its references.
class TextData : public IDataObject {
public:
    explicit TextData(std::string text) : mText(std::move(text)) {}
    static UINT Format() { return RegisterClipboardFormatA("Promised Test Text"); }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }  // owned by the test
    // The medium is cleared first, so a refused request leaves nothing to release. tymed is a set
    // of bits, which is why it is tested with a mask. A successful call makes a new block that the
    // caller must free with ReleaseStgMedium.
    HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
        *m = STGMEDIUM{};
        if (f->cfFormat != Format() || !(f->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
        ++reads;
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = Block(mText);
        return S_OK;
    }
    HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Answers from the format alone and leaves reads untouched, so a query can be told from a real
    // read.
    HRESULT QueryGetData(const FORMATETC* f) override { return f->cfFormat == Format() ? S_OK : DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(const FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Fills a vector with its single format; -1 as the index asks for the whole content.
    HRESULT EnumFormatEtc(DWORD, std::vector<FORMATETC>* out) override {
        out->assign({FORMATETC{Format(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}});
        return S_OK;
    }
    // Starts at 1 for the test's own reference, so 2 means that one other holder exists. Release
    // never deletes, as the objects live on the test's stack.
    ULONG refs = 1;
    int reads = 0;

private:
    std::string mText;
};

TEST_F(PromisedFormats, ADataObjectOnTheClipboardIsReadOnDemandAndLetGoWhenReplacedOrFlushed) {
    // Compared again at the end, to show that the blocks made by GetData and by the flush were
    // freed.
    int base = QvGlobalBlockCount();
    TextData first("first");
    ASSERT_EQ(OleSetClipboard(&first), S_OK);
    EXPECT_EQ(first.refs, 2u);  // the clipboard holds it
    EXPECT_EQ(OleIsCurrentClipboard(&first), S_OK);
    EXPECT_EQ(first.reads, 0);
    IDataObject* reader = nullptr;
    ASSERT_EQ(OleGetClipboard(&reader), S_OK);
    FORMATETC fe{TextData::Format(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(reader->QueryGetData(&fe), S_OK);
    STGMEDIUM m{};
    // The reader passes the request on to the object on the clipboard, whose read count rises to
    // 1.
    ASSERT_EQ(reader->GetData(&fe, &m), S_OK);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(m.hGlobal)), "first");
    GlobalUnlock(m.hGlobal);
    ReleaseStgMedium(&m);
    EXPECT_EQ(first.reads, 1);

    // Another copy lets go of the first object.
    TextData second("second");
    ASSERT_EQ(OleSetClipboard(&second), S_OK);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(OleIsCurrentClipboard(&first), S_FALSE);
    // Flushing renders what was promised and lets go of the object too.
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_EQ(second.refs, 1u);
    EXPECT_EQ(second.reads, 1);
    // The flush has already stored the rendered block, so this read leaves the object's count at
    // 1.
    EXPECT_EQ(Read(TextData::Format()), "second");
    EXPECT_EQ(second.reads, 1);  // read from the store now
    reader->Release();
    // The flushed block belongs to the store and would still be counted without this reset.
    QvResetClipboard();
    EXPECT_EQ(QvGlobalBlockCount(), base);
}

}  // namespace
