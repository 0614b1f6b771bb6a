// Drags out to other programs of the X desktop: what a data object is offered
// as, byte for byte, and the XDND conversation with a real drop target (the
// tests' own xdnd_target program) on the X display, through the drag object
// and through the drag loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/dragdrop.h"
#include "platform/globalmem.h"
#include "platform/xclipboard.h"
#include "platform/xdnd.h"
#include "tests/platform/win_fixture.h"
#include "tests/support/display_session.h"
#include "tests/support/drop_target.h"

using qvtest::DropTarget;

namespace {

// A read-only stream over bytes that fails at its end when told to (a
// download that aborts).
class BytesStream : public IStream {
public:
    BytesStream(std::string bytes, bool failAtEnd) : mBytes(std::move(bytes)), mFail(failAtEnd) {}
    ULONG AddRef() override { return ++mRefs; }
    ULONG Release() override {
        ULONG n = --mRefs;
        if (!n) delete this;
        return n;
    }
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
        const size_t n = std::min<size_t>(count, mBytes.size() - mAt);
        if (n == 0 && mFail) return STG_E_READFAULT;
        std::memcpy(buffer, mBytes.data() + mAt, n);
        mAt += n;
        *read = static_cast<ULONG>(n);
        return S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }

private:
    ULONG mRefs = 1;
    std::string mBytes;
    size_t mAt = 0;
    bool mFail;
};

// A data object of ready blocks by (format, item), and file contents for item 0.
class Blocks : public QvDataObjectBase {
public:
    std::map<std::pair<UINT, LONG>, std::string> blocks;
    bool hasContents = false;
    std::string contents;
    bool contentsFail = false;

    HRESULT GetData(const FORMATETC* f, STGMEDIUM* m) override {
        *m = STGMEDIUM{};
        if (f->tymed & TYMED_ISTREAM) {
            if (f->cfFormat != RegisterClipboardFormatA("FileContents") || !hasContents || f->lindex > 0)
                return DV_E_FORMATETC;
            m->tymed = TYMED_ISTREAM;
            m->pstm = new BytesStream(contents, contentsFail);
            return S_OK;
        }
        auto it = blocks.find({f->cfFormat, f->lindex < 0 ? 0 : f->lindex});
        if (it == blocks.end()) return DV_E_FORMATETC;
        // As the program's data objects do, the block is one zero longer.
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, it->second.size() + 1);
        std::memcpy(GlobalLock(g), it->second.data(), it->second.size());
        GlobalUnlock(g);
        m->tymed = TYMED_HGLOBAL;
        m->hGlobal = g;
        return S_OK;
    }
    HRESULT QueryGetData(const FORMATETC* f) override {
        if (f->tymed & TYMED_ISTREAM)
            return f->cfFormat == RegisterClipboardFormatA("FileContents") && hasContents ? S_OK : DV_E_FORMATETC;
        return blocks.count({f->cfFormat, f->lindex < 0 ? 0 : f->lindex}) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT EnumFormatEtc(DWORD, std::vector<FORMATETC>*) override { return E_NOTIMPL; }
};

UINT Url() { return RegisterClipboardFormatA("UniformResourceLocator"); }
UINT Descriptor() { return RegisterClipboardFormatA("FileGroupDescriptor"); }

// Two rows of a folder: their URLs, their names (one with a letter outside
// ASCII, in the system charset), a descriptor of one file and its contents.
Blocks* TwoRows() {
    auto* data = new Blocks();
    data->blocks[{Url(), 0}] = "zov://host/Projects/Plan";
    data->blocks[{Url(), 1}] = "zov://host/Projects/Caf%E9";
    data->blocks[{CF_TEXT, 0}] = "Plan";
    data->blocks[{CF_TEXT, 1}] = "Caf\xE9";
    std::string descriptor(4 + 332, '\0');
    descriptor[0] = 1;
    std::memcpy(&descriptor[4 + 72], "Plan", 4);
    data->blocks[{Descriptor(), 0}] = descriptor;
    data->hasContents = true;
    data->contents = std::string("first line\r\nsecond\0line", 23);
    return data;
}

std::string Utf16(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

std::string BytesOf(IDataObject* data, const std::string& type) {
    std::string bytes;
    EXPECT_TRUE(QvDragOutBytes(data, type, &bytes)) << type;
    return bytes;
}

TEST(DragOutData, RowsAreOfferedAsTheirURLsNamesDescriptorAndContents) {
    Blocks* data = TwoRows();
    EXPECT_EQ(QvDragOutTypes(data),
              (std::vector<std::string>{"text/uri-list", "text/x-moz-url", "text/plain;charset=utf-8", "UTF8_STRING",
                                        "text/plain", "FileGroupDescriptor", "application/octet-stream"}));
    const struct {
        const char* type;
        std::string bytes;
    } cases[] = {
        {"text/uri-list", "zov://host/Projects/Plan\r\nzov://host/Projects/Caf%E9\r\n"},
        {"text/x-moz-url", Utf16(u"zov://host/Projects/Plan\nPlan\nzov://host/Projects/Caf%E9\nCaf\u00E9")},
        {"text/plain;charset=utf-8", "zov://host/Projects/Plan\nzov://host/Projects/Caf%E9"},
        {"UTF8_STRING", "zov://host/Projects/Plan\nzov://host/Projects/Caf%E9"},
        {"text/plain", "zov://host/Projects/Plan\nzov://host/Projects/Caf%E9"},
        // The entries only, without the zero the block carries after them.
        {"FileGroupDescriptor", data->blocks[{Descriptor(), 0}]},
        {"application/octet-stream", data->contents},
    };
    for (const auto& c : cases) EXPECT_EQ(BytesOf(data, c.type), c.bytes) << c.type;
    std::string none;
    EXPECT_FALSE(QvDragOutBytes(data, "image/png", &none));
    data->Release();
}

TEST(DragOutData, TextWithoutURLsIsPlainUtf8AndNothingElse) {
    auto* data = new Blocks();
    data->blocks[{CF_TEXT, 0}] = "Caf\xE9 au lait\r\nsecond line";
    EXPECT_EQ(QvDragOutTypes(data),
              (std::vector<std::string>{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}));
    EXPECT_EQ(BytesOf(data, "text/plain;charset=utf-8"), "Caf\xC3\xA9 au lait\nsecond line");
    std::string bytes;
    EXPECT_FALSE(QvDragOutBytes(data, "text/uri-list", &bytes));
    data->Release();
    // Nothing to offer: no types, and a drag object that stays out of the way.
    auto* empty = new Blocks();
    EXPECT_TRUE(QvDragOutTypes(empty).empty());
    QvXdndDrag drag(empty, DROPEFFECT_COPY);
    EXPECT_FALSE(drag.Active());
    empty->Release();
}

// Styled text and a picture go to a word processor, a browser or an image
// program as the types they know, each file without the zero its block
// carries after it.
TEST(DragOutData, StyledTextAndPicturesAreOfferedAsRtfHtmlPngAndJpeg) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "chunks" + std::string("IEND\xAE\x42\x60\x82", 8);
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "scan" + std::string("\xFF\xD9", 2);
    auto* data = new Blocks();
    data->blocks[{CF_TEXT, 0}] = "bold";
    data->blocks[{RegisterClipboardFormatA("Rich Text Format"), 0}] = "{\\rtf1 {\\b bold}}";
    data->blocks[{RegisterClipboardFormatA("text/html"), 0}] = std::string("<b>bold</b>\0", 12);
    data->blocks[{RegisterClipboardFormatA("Portable Network Graphics"), 0}] = png;
    data->blocks[{RegisterClipboardFormatA("JFIF"), 0}] = jpeg;
    EXPECT_EQ(QvDragOutTypes(data),
              (std::vector<std::string>{"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "text/rtf",
                                        "text/richtext", "application/rtf", "text/html", "image/png",
                                        "image/jpeg"}));
    const struct {
        const char* type;
        std::string bytes;
    } cases[] = {
        {"text/rtf", "{\\rtf1 {\\b bold}}"},
        {"application/rtf", "{\\rtf1 {\\b bold}}"},
        {"text/html", "<b>bold</b>"},
        {"image/png", png},
        {"image/jpeg", jpeg},
        {"UTF8_STRING", "bold"},
    };
    for (const auto& c : cases) EXPECT_EQ(BytesOf(data, c.type), c.bytes) << c.type;
    data->Release();
}

// The clipboard's formats as the files other programs read, and back: text in
// UTF-8 with LF line ends, RTF without the zero after it, a bitmap with the
// file header a BMP file has.
TEST(XClipboardTypes, FormatsBecomeTheBytesOtherProgramsReadAndBack) {
    // A 2 x 2 bitmap of 24 bits: the info header, then two rows of 8 bytes.
    std::string dib(40 + 16, '\x80');
    const uint8_t info[40] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    std::memcpy(dib.data(), info, sizeof info);
    std::string bmp;
    ASSERT_TRUE(QvXClipboardToType(CF_DIB, "image/bmp", dib, &bmp));
    ASSERT_EQ(bmp.size(), 14 + dib.size());
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bmp[2]), 14 + 56);  // the file's size
    EXPECT_EQ(uint8_t(bmp[10]), 14 + 40);  // where the pixels start
    EXPECT_EQ(bmp.substr(14), dib);
    std::string back;
    ASSERT_TRUE(QvXClipboardFromType("image/bmp", bmp, &back));
    EXPECT_EQ(back, dib);

    const UINT rtf = RegisterClipboardFormatA("Rich Text Format");
    const std::string png = std::string("\x89PNG....IEND", 12) + std::string("\xAE\x42\x60\x82", 4);
    const struct {
        UINT format;
        const char* type;
        std::string block, bytes, again;
    } cases[] = {
        {CF_TEXT, "UTF8_STRING", std::string("Caf\xE9\r\nzwei\0", 11), "Caf\xC3\xA9\nzwei",
         std::string("Caf\xE9\r\nzwei\0", 11)},
        {rtf, "text/rtf", std::string("{\\rtf1 x}\0", 10), "{\\rtf1 x}", std::string("{\\rtf1 x}\0", 10)},
        {RegisterClipboardFormatA("Portable Network Graphics"), "image/png", png + std::string(1, '\0'), png, png},
        {RegisterClipboardFormatA("text/html"), "text/html", std::string("<b>caf\xC3\xA9</b>\0", 13),
         "<b>caf\xC3\xA9</b>", std::string("<b>caf\xC3\xA9</b>\0", 13)},
    };
    for (const auto& c : cases) {
        std::string bytes, block;
        EXPECT_TRUE(QvXClipboardToType(c.format, c.type, c.block, &bytes)) << c.type;
        EXPECT_EQ(bytes, c.bytes) << c.type;
        EXPECT_TRUE(QvXClipboardFromType(c.type, c.bytes, &block)) << c.type;
        EXPECT_EQ(block, c.again) << c.type;
        EXPECT_EQ(QvXClipboardFormatOf(c.type), c.format) << c.type;
    }
    // HTML in UTF-16 with its byte-order mark (as browsers may give it) comes
    // in as UTF-8, a character beyond 16 bits among it.
    std::string block;
    ASSERT_TRUE(QvXClipboardFromType("text/html", std::string("\xFF\xFE<\0b\0>\0\xE9\0\x3D\xD8\x00\xDE\0\0", 16),
                                     &block));
    EXPECT_EQ(block, std::string("<b>\xC3\xA9\xF0\x9F\x98\x80\0", 10));
    EXPECT_EQ(QvXClipboardFormatOf("text/x-unknown"), 0u);
    EXPECT_TRUE(QvXClipboardTypes(RegisterClipboardFormatA("Quenvar Parcel Format")).empty());
}

TEST(DragOutData, AShortcutsContentsAreItsTextBeforeAnyDownload) {
    Blocks* data = TwoRows();
    data->blocks[{RegisterClipboardFormatA("FileContents"), 0}] = "[InternetShortcut]\r\nURL=zov://host/Projects/Plan";
    EXPECT_EQ(BytesOf(data, "application/octet-stream"), "[InternetShortcut]\r\nURL=zov://host/Projects/Plan");
    data->hasContents = false;
    EXPECT_EQ(QvDragOutTypes(data).back(), "application/octet-stream");
    data->Release();
}

TEST(DragOutData, ContentsThatFailAndDescriptorsCutShortGiveNothing) {
    Blocks* data = TwoRows();
    data->contentsFail = true;
    std::string bytes;
    EXPECT_FALSE(QvDragOutBytes(data, "application/octet-stream", &bytes)) << "an aborted download is no file";
    // A descriptor counting more entries than its block holds.
    data->blocks[{Descriptor(), 0}][0] = 2;
    EXPECT_FALSE(QvDragOutBytes(data, "FileGroupDescriptor", &bytes));
    data->Release();
}

// ---- On the X display, with the drop target program ----

void MovePointer(int x, int y) {
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)).c_str()), 0);
}

class XdndDragOut : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = session_.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(QvXdndStart());
    }
    void TearDown() override { QvXdndStop(); }

    // Moves the drag over the point until the window there answers (or 5 s).
    static DWORD OverUntilAnswered(QvXdndDrag& drag, DWORD keys = 0) {
        DWORD effect = DROPEFFECT_NONE;
        DropTarget::Wait([&] { return (effect = drag.Over(keys)) != DROPEFFECT_NONE; }, 5000);
        return effect;
    }

    // A copy dragged onto the point, where the window takes it, and dropped:
    // the effect the window reports.
    static DWORD CopyOnto(IDataObject* data, int x, int y) {
        QvXdndDrag drag(data, DROPEFFECT_COPY);
        MovePointer(x, y);
        EXPECT_EQ(OverUntilAnswered(drag), DWORD{DROPEFFECT_COPY});
        return drag.Drop(nullptr, 10000);
    }

    qvtest::DisplaySession session_;
};

TEST_F(XdndDragOut, AWindowThatTakesTheDragGetsTheBytesItAsksFor) {
    DropTarget target;
    ASSERT_TRUE(target.Start(300, 200, {"text/uri-list", "application/octet-stream", "FileGroupDescriptor"}));
    Blocks* data = TwoRows();
    {
        QvXdndDrag drag(data, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
        ASSERT_TRUE(drag.Active());
        MovePointer(350, 260);
        POINT at{};
        ASSERT_TRUE(drag.PointerAt(&at));
        EXPECT_EQ(at.x, 350);
        EXPECT_EQ(at.y, 260);
        EXPECT_EQ(OverUntilAnswered(drag), DWORD{DROPEFFECT_COPY});
        // Control and Shift ask for a link.
        EXPECT_TRUE(DropTarget::Wait(
            [&] { return drag.Over(MK_CONTROL | MK_SHIFT) == DROPEFFECT_LINK; }, 5000));
        // Without them, a copy again.
        EXPECT_TRUE(DropTarget::Wait([&] { return drag.Over(0) == DROPEFFECT_COPY; }, 5000));
        EXPECT_EQ(drag.Drop(nullptr, 10000), DWORD{DROPEFFECT_COPY});
    }
    ASSERT_TRUE(target.Finished());
    EXPECT_EQ(target.Read("done"), "ok");
    EXPECT_EQ(target.Read("text_uri-list"), "zov://host/Projects/Plan\r\nzov://host/Projects/Caf%E9\r\n");
    EXPECT_EQ(target.Read("application_octet-stream"), data->contents);
    EXPECT_EQ(target.Read("FileGroupDescriptor"), (data->blocks[{Descriptor(), 0}]));
    // The conversation: more than three types come through the type list,
    // positions in root coordinates with the action asked for, the drop.
    const std::string log = target.Read("log");
    EXPECT_EQ(log.rfind("enter 5 text/uri-list text/x-moz-url text/plain;charset=utf-8 UTF8_STRING text/plain "
                        "FileGroupDescriptor application/octet-stream\nposition 350 260 XdndActionCopy\n",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find("position 350 260 XdndActionLink\n"), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 5), "drop\n") << log;
    EXPECT_EQ(log.find("leave"), std::string::npos) << log;
    data->Release();
}

TEST_F(XdndDragOut, LeavingTheWindowOrARefusalDropsNothing) {
    DropTarget target;
    // It wants a type that is not offered: it refuses.
    ASSERT_TRUE(target.Start(300, 200, {"image/png"}));
    Blocks* data = TwoRows();
    {
        QvXdndDrag drag(data, DROPEFFECT_COPY);
        MovePointer(320, 230);
        ASSERT_TRUE(DropTarget::Wait([&] {
            drag.Over(0);
            return target.Read("log").find("position") != std::string::npos;
        }));
        poll(nullptr, 0, 200);
        EXPECT_EQ(drag.Over(0), DWORD{DROPEFFECT_NONE});
        // Away from the window: it is told the drag left.
        MovePointer(5, 5);
        drag.Over(0);
        EXPECT_TRUE(DropTarget::Wait([&] { return target.Read("log").find("leave\n") != std::string::npos; }));
        // Back, and dropped there: the refusal stands, no drop is sent.
        MovePointer(320, 230);
        DropTarget::Wait([&] {
            drag.Over(0);
            return target.Read("log").rfind("position") > target.Read("log").find("leave");
        });
        EXPECT_EQ(drag.Drop(nullptr, 3000), DWORD{DROPEFFECT_NONE});
    }
    poll(nullptr, 0, 300);
    EXPECT_EQ(target.Read("log").find("drop"), std::string::npos) << target.Read("log");
    EXPECT_FALSE(std::filesystem::exists(target.dir + "/done"));
    data->Release();
}

TEST_F(XdndDragOut, ContentsThatAbortReachTheWindowAsAFailure) {
    DropTarget target;
    ASSERT_TRUE(target.Start(300, 200, {"application/octet-stream"}));
    Blocks* data = TwoRows();
    data->contentsFail = true;
    // The window finishes without success: nothing was copied.
    EXPECT_EQ(CopyOnto(data, 350, 260), DWORD{DROPEFFECT_NONE});
    ASSERT_TRUE(target.Finished());
    EXPECT_EQ(target.Read("done"), "failed application/octet-stream");
    data->Release();
}

TEST_F(XdndDragOut, ContentsLargerThanOnePieceArriveWhole) {
    DropTarget target;
    ASSERT_TRUE(target.Start(300, 200, {"application/octet-stream"}));
    Blocks* data = TwoRows();
    // A megabyte and a few bytes more: pieces, and a last one cut short.
    data->contents.resize((1 << 20) + 7);
    uint32_t x = 12345;
    for (char& c : data->contents) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 23);
    EXPECT_EQ(CopyOnto(data, 350, 260), DWORD{DROPEFFECT_COPY});
    ASSERT_TRUE(target.Finished());
    EXPECT_EQ(target.Read("done"), "ok");
    EXPECT_NE(target.Read("log").find("pieces application/octet-stream\n"), std::string::npos) << target.Read("log");
    EXPECT_TRUE(target.Read("application_octet-stream") == data->contents)
        << target.Read("application_octet-stream").size() << " bytes came";
    data->Release();
}

// The drag loop hands the drag to the desktop where no window of the program
// is, and the drop there is the loop's result.
class DropAfter : public IDropSource {
public:
    explicit DropAfter(DropTarget& target) : mTarget(target) {}
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT QueryContinueDrag(BOOL, DWORD) override {
        // Dropped once the target has seen where the pointer is.
        return mTarget.Read("log").find("position") != std::string::npos ? DRAGDROP_S_DROP : S_OK;
    }
    HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    DropTarget& mTarget;
};

TEST_F(XdndDragOut, TheDragLoopDropsOnAnotherProgramOutsideItsWindows) {
    DropTarget target;
    ASSERT_TRUE(target.Start(300, 200, {"text/plain;charset=utf-8"}));
    MovePointer(340, 250);
    Blocks* data = TwoRows();
    DropAfter source(target);
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    ASSERT_TRUE(target.Finished());
    EXPECT_EQ(target.Read("text_plain_charset=utf-8"), "zov://host/Projects/Plan\nzov://host/Projects/Caf%E9");
    data->Release();
}

// A window of the program with a drop target that takes copies.
class CopyTarget : public IDropTarget {
public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject*, DWORD, POINT, DWORD* effect) override { return Note("enter", effect); }
    HRESULT DragOver(DWORD, POINT, DWORD* effect) override { return Note("over", effect); }
    HRESULT DragLeave() override { return Note("leave", nullptr); }
    HRESULT Drop(IDataObject*, DWORD, POINT, DWORD* effect) override { return Note("drop", effect); }
    HRESULT Note(const char* what, DWORD* effect) {
        if (log.empty() || log.back() != what) log.push_back(what);
        if (effect) *effect &= DROPEFFECT_COPY;
        return S_OK;
    }
    ULONG refs = 1;
    std::vector<std::string> log;
};

class XdndDragBack : public wintest::WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        // The other program answers in real time.
        QvClockUseFake(false);
        const std::string why = session_.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_TRUE(QvXdndStart());
    }
    void TearDown() override {
        QvXdndStop();
        QvResetDragDrop();
        WinTest::TearDown();
    }
    qvtest::DisplaySession session_;
    CopyTarget inside;
};

// Out over the other program, then back over a window of the program: the
// other program is told the drag left, and the drop lands inside.
TEST_F(XdndDragBack, APointerBackInTheProgramLeavesTheOtherProgramAndDropsInside) {
    HWND window = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 200, 200});
    ASSERT_EQ(RegisterDragDrop(window, &inside), S_OK);
    DropTarget target;
    ASSERT_TRUE(target.Start(300, 200, {"text/uri-list"}));
    MovePointer(350, 260);
    struct Steps : IDropSource {
        DropTarget& target;
        CopyTarget& inside;
        bool back = false;
        Steps(DropTarget& t, CopyTarget& i) : target(t), inside(i) {}
        ULONG AddRef() override { return 2; }
        ULONG Release() override { return 1; }
        HRESULT QueryContinueDrag(BOOL, DWORD) override {
            if (!back && target.Read("log").find("position") != std::string::npos) {
                MovePointer(100, 100);
                back = true;
            }
            return back && !inside.log.empty() ? DRAGDROP_S_DROP : S_OK;
        }
        HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
    } source(target, inside);
    Blocks* data = TwoRows();
    DWORD effect = 99;
    EXPECT_EQ(DoDragDrop(data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_EQ(inside.log, (std::vector<std::string>{"enter", "drop"}));
    EXPECT_TRUE(DropTarget::Wait([&] { return target.Read("log").find("leave\n") != std::string::npos; }))
        << target.Read("log");
    EXPECT_EQ(target.Read("log").find("drop"), std::string::npos) << target.Read("log");
    data->Release();
}

}  // namespace
