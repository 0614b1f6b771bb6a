// The extension host with real plug-in libraries: the test plug-ins built
// beside the tests (tests/plugins) are copied into a "Plugins" folder of a
// fresh folder, and an engine is built on it. The 64-bit parameter block is
// pinned offset by offset; the folder's entries are loaded or refused (and
// the log says why); data is matched, drawn off-screen and calls back; the
// built-in PICT and PNG viewers score and collect as they should; the picture
// cache counts its references.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/connobject.h"
#include "client/imagehooks.h"
#include "client/localprefs.h"
#include "client/memrez.h"
#include "client/resourcemerge.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/image.h"
#include "framework/graphics/pngcodec.h"
#include "objects/extension.h"
#include "objects/imagecache.h"
#include "objects/pictext.h"
#include "platform/locations.h"
#include "platform/wingdi.h"
#include "framework/windows/commands.h"
#include "framework/windows/pane.h"
#include "framework/windows/wind.h"
#include "platform/paths.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- The log ----
std::vector<std::string>& Logged() {
    static std::vector<std::string> lines;
    return lines;
}
void Sink(const char* text) { Logged().push_back(text); }
bool LogHas(const std::string& what) {
    for (const std::string& l : Logged())
        if (l.find(what) != std::string::npos) return true;
    return false;
}

// ---- A folder with a "Plugins" folder ----
class PluginFolder {
public:
    PluginFolder() {
        std::string pattern = (fs::temp_directory_path() / "qvext-XXXXXX").string();
        root_ = mkdtemp(pattern.data()) ? pattern : std::string();
        plugins_ = root_ + "/Plugins";
        mkdir(plugins_.c_str(), 0755);
        chmod(plugins_.c_str(), 0755);
    }
    ~PluginFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A copy of a test plug-in under the name, with the mode.
    void Add(const std::string& variant, const std::string& name, mode_t mode = 0644) const {
        const std::string to = plugins_ + "/" + name;
        fs::copy_file(std::string(QV_TEST_PLUGINS) + "/qvtest" + variant + ".so", to,
                      fs::copy_options::overwrite_existing);
        chmod(to.c_str(), mode);
    }
    void Text(const std::string& name) const { std::ofstream(plugins_ + "/" + name) << "not a library\n"; }
    void Link(const std::string& target, const std::string& name) const {
        fs::create_symlink(plugins_ + "/" + target, plugins_ + "/" + name);
    }
    const std::string& Root() const { return root_; }
    const std::string& Plugins() const { return plugins_; }

private:
    std::string root_, plugins_;
};

// ---- Data ----
// A length-prefixed copy of the text.
std::vector<unsigned char> PName(const std::string& text) {
    std::vector<unsigned char> p(text.size() + 1);
    p[0] = static_cast<unsigned char>(text.size());
    std::memcpy(p.data() + 1, text.data(), text.size());
    return p;
}

// "?TPX" data the test viewer draws: width and height, then a colour.
Bytes ViewerData(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    return {'x', 'T', 'P', 'X', static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), r, g, b};
}

Bytes FromHandle(TQHandle h) {
    Bytes out(TQGetHandleSize(h));
    uint8_t state = 0;
    std::memcpy(out.data(), TQLock(h, &state), out.size());
    TQUnLock(h, state);
    return out;
}

// A small two-colour picture in a format of the image layer.
Bytes Picture(tTQGraphicsFormat format, int width, int height) {
    CDIBitmap bitmap;
    EXPECT_TRUE(bitmap.AllocatePixels(width, height, kTQPixel8Bit));
    bitmap.SetColourCount(2);
    bitmap.SetColourEntry(0, 255, 255, 255);
    bitmap.SetColourEntry(1, 200, 0, 0);
    bitmap.ClearPixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, static_cast<uint8_t>((x + y) % 2));
    TQHandle h = 0;
    if (format == kTQGraphicsPNG) {
        h = Image2PNG(&bitmap);
    } else {
        // A picture of the bitmap drawn into an image.
        CImage image;
        RECT r{0, 0, width, height};
        EXPECT_EQ(image.IImage(&r), 0);
        image.Prepare();
        FillRect(gDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        BlitToDC(gDC, 0, 0, &bitmap);
        image.UnPrepare();
        EXPECT_EQ(image.RenderToMacPicture(&h), 0);
    }
    Bytes out = h ? FromHandle(h) : Bytes();
    if (h) TQDispose(&h);
    return out;
}

COLORREF PixelOf(CImage* image, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image->GetBitmap());
    const COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

std::vector<std::pair<int32_t, std::string>> List(const CCXEngine& engine) {
    std::vector<std::pair<int32_t, std::string>> out;
    for (CCXExt* e = engine.FirstExt(); e && e->CXNextExt(); e = e->CXNextExt())
        out.emplace_back(e->Command(), e->IsBuiltIn() ? e->MenuName() : e->FileName());
    return out;
}

CCXExt* ByCommand(const CCXEngine& engine, int32_t command) {
    for (CCXExt* e = engine.FirstExt(); e && e->CXNextExt(); e = e->CXNextExt())
        if (e->Command() == command) return e;
    return nullptr;
}

// An owner that records what its instance asks of it.
class RecordingOwner : public CCXOwner {
public:
    explicit RecordingOwner(int* deaths) : deaths_(deaths) {}
    ~RecordingOwner() override { ++*deaths_; }
    int32_t DoSetBounds(int16_t width, int16_t height) override {
        bounds.emplace_back(width, height);
        return 0;
    }
    std::vector<std::pair<int, int>> bounds;

private:
    int* deaths_;
};

class ExtensionTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Logged().clear();
        previousSink_ = TQSetDebugSink(Sink);
        GlobErrReported = 0;
        GlobErrCode = GlobMsgCode = 0;
    }
    void TearDown() override {
        TQSetDebugSink(previousSink_);
        FrameworkTest::TearDown();
    }
    // The engine on a folder holding the test viewer alone; the viewer
    // (the first number after the built-ins), or null.
    CCXExt* StartWithViewer(CCXEngine& engine) {
        viewerFolder_.Add("viewer", "b_viewer.so");
        if (engine.ICXEngine({viewerFolder_.Root()}) != 0) return nullptr;
        return ByCommand(engine, 10003);
    }

    TQDebugSink previousSink_ = nullptr;
    PluginFolder viewerFolder_;
};

// ---------------------------------------------------------------------------

TEST(ExtensionBlock, TheSixtyFourBitLayoutKeepsTheFieldsInOrderWithPointersWidened) {
    struct Row {
        const char* field;
        size_t offset;
        size_t expected;
    };
    constexpr size_t f = offsetof(tCXParamBlock, f);
    const Row rows[] = {
        {"result", offsetof(tCXParamBlock, result), 0},
        {"extension data", offsetof(tCXParamBlock, extData), 4},
        {"instance data", offsetof(tCXParamBlock, instData), 12},
        {"callback table", offsetof(tCXParamBlock, jumpTable), 20},
        {"host instance", offsetof(tCXParamBlock, hostInstance), 28},
        {"reserved", offsetof(tCXParamBlock, reserved), 36},
        {"platform record", offsetof(tCXParamBlock, platform), 44},
        {"selector", offsetof(tCXParamBlock, selector), 52},
        {"selector fields", f, 56},
        {"init: first 7008", f + offsetof(tCXDescriptor, in1), 56},
        {"init: version", f + offsetof(tCXDescriptor, version), 60},
        {"init: pane flag", f + offsetof(tCXDescriptor, paneFlag), 62},
        {"init: kind", f + offsetof(tCXDescriptor, kind), 64},
        {"init: chat code", f + offsetof(tCXDescriptor, chatCode), 66},
        {"init: pattern length", f + offsetof(tCXDescriptor, patternLength), 70},
        {"init: pattern", f + offsetof(tCXDescriptor, pattern), 74},
        {"init: bytes wanted", f + offsetof(tCXDescriptor, wanted), 82},
        {"init: file type", f + offsetof(tCXDescriptor, fileType), 86},
        {"init: menu name", f + offsetof(tCXDescriptor, menuName), 90},
        {"init: match state", f + offsetof(tCXDescriptor, matchState), 98},
        {"init: flags", f + offsetof(tCXDescriptor, flags), 114},
        {"new: server version", f + offsetof(tCXNewInstance, serverVersion), 56},
        {"new: server number", f + offsetof(tCXNewInstance, serverNumber), 60},
        {"new: kind", f + offsetof(tCXNewInstance, kind), 64},
        {"new: expected", f + offsetof(tCXNewInstance, expected), 68},
        {"new: second expected", f + offsetof(tCXNewInstance, expected2), 72},
        {"match: data", f + offsetof(tCXMatch, data), 56},
        {"match: count", f + offsetof(tCXMatch, count), 64},
        {"match: file type", f + offsetof(tCXMatch, fileType), 68},
        {"match: name", f + offsetof(tCXMatch, name), 72},
        {"match: state", f + offsetof(tCXMatch, matchState), 80},
        {"match: kind mask", f + offsetof(tCXMatch, kindMask), 96},
        {"match: score", f + offsetof(tCXMatch, score), 98},
        {"part: type", f + offsetof(tCXDataPart, type), 56},
        {"part: index", f + offsetof(tCXDataPart, index), 58},
        {"part: bytes", f + offsetof(tCXDataPart, bytes), 60},
        {"part: length", f + offsetof(tCXDataPart, length), 68},
        {"part: last", f + offsetof(tCXDataPart, last), 72},
        {"draw: destination", f + offsetof(tCXDraw, dest), 56},
        {"draw: update", f + offsetof(tCXDraw, update), 72},
        {"draw: printing", f + offsetof(tCXDraw, printing), 88},
        {"draw: device context", f + offsetof(tCXDraw, dc), 92},
        {"bounds: width", f + offsetof(tCXBounds, width), 56},
        {"bounds: height", f + offsetof(tCXBounds, height), 58},
        {"bounds: printing", f + offsetof(tCXBounds, printing), 88},
        {"command", f + offsetof(tCXCommand, command), 56},
        {"event: kind", f + offsetof(tCXEvent, kind), 56},
        {"event: vertical", f + offsetof(tCXEvent, u.click.v), 60},
        {"event: horizontal", f + offsetof(tCXEvent, u.click.h), 62},
        {"event: modifiers", f + offsetof(tCXEvent, u.click.modifiers), 64},
        {"event: character", f + offsetof(tCXEvent, u.key.character), 60},
        {"event: key code", f + offsetof(tCXEvent, u.key.keyCode), 61},
        {"event: device context", f + offsetof(tCXEvent, dc), 68},
        {"table: send data", offsetof(tJumpTable, sendData), 0},
        {"table: kill instance", offsetof(tJumpTable, killInstance), 16},
        {"table: set bounds", offsetof(tJumpTable, setBounds), 24},
        {"table: resume", offsetof(tJumpTable, resume), 56},
        {"platform: MDI client", offsetof(tCXPlatformData, mdiClient), 16},
        {"chat event: bytes", offsetof(tCXChatEvent, bytes), 8},
    };
    for (const Row& r : rows) EXPECT_EQ(r.offset, r.expected) << r.field;
    EXPECT_EQ(sizeof(tCXParamBlock), 118u);
    // The callback table holds the program's callbacks in their order.
    EXPECT_EQ(CXJumpTable.sendData, &CXSendData);
    EXPECT_EQ(CXJumpTable.killInstance, &CXKillInstance);
    EXPECT_EQ(CXJumpTable.setBounds, &CXSetBounds);
    EXPECT_EQ(CXJumpTable.resume, &CXResume);
}

TEST(ExtensionErrors, ExtensionCodesBecomeTheProgramsMessages) {
    const std::pair<int32_t, int32_t> rows[] = {{5000, 4067}, {5005, 4072}, {5009, 4076}, {4999, 4065},
                                                {5010, 4065}, {-1, 4065},   {0, 4065}};
    for (auto [code, shown] : rows) EXPECT_EQ(TranslateCXError(code), shown) << code;
}

TEST_F(ExtensionTest, WithoutAPluginFolderTheBuiltInViewersAloneStart) {
    PluginFolder empty;
    fs::remove(empty.Plugins());
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({empty.Root()}), 0);
    using L = std::vector<std::pair<int32_t, std::string>>;
    EXPECT_EQ(List(engine), (L{{10002, "Internal PNG Viewer"}, {10001, "Internal PICT Viewer"}}));
    EXPECT_TRUE(LogHas("CXEngine::Could not find extension folder\n"));
    EXPECT_EQ(gpCXEngine, &engine);
    EXPECT_EQ(engine.CmdToExtCode(10000), 0);
    EXPECT_EQ(engine.CmdToExtCode(10001), -1) << "no server: no chat of an extension";
}

TEST_F(ExtensionTest, OnlyProtectedLibrariesForThisBlockLoadAndEachRefusalIsLogged) {
    PluginFolder folder;
    folder.Text("a_notes.txt");
    folder.Add("viewer", "b_viewer.so");
    folder.Add("newer", "c_newer.so");
    folder.Add("foreign", "d_foreign.so");
    folder.Link("b_viewer.so", "e_link.so");
    folder.Add("viewer", "f_shared.so", 0664);
    folder.Add("chat", "g_chat.so");
    folder.Add("viewer", "h_" + std::string(30, 'n') + ".so");
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({folder.Root()}), 0);
    using L = std::vector<std::pair<int32_t, std::string>>;
    // Every entry uses a number; the list runs from the newest.
    EXPECT_EQ(List(engine), (L{{10009, "g_chat.so"},
                               {10004, "b_viewer.so"},
                               {10002, "Internal PNG Viewer"},
                               {10001, "Internal PICT Viewer"}}));
    const std::pair<const char*, const char*> refusals[] = {
        {"a_notes.txt", "not a .so file"},
        {"d_foreign.so", "not built for this program's parameter block"},
        {"e_link.so", "a symbolic link"},
        {"f_shared.so", "writable by group or others"},
        {"h_nnnn", "longer than 31 characters"},
    };
    for (auto [name, why] : refusals)
        EXPECT_TRUE(LogHas(std::string("CXEngine::Refused plug-in ") + name) && LogHas(why)) << name << ": " << why;
    EXPECT_TRUE(LogHas("CXEngine::Loaded plug-in c_newer.so")) << "it loads, and its version drops it";
    EXPECT_TRUE(LogHas("CXEngine::Loaded plug-in b_viewer.so"));
    // Loaded only while in use.
    CCXExt* viewer = ByCommand(engine, 10004);
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->IsLoaded());
    EXPECT_EQ(viewer->UseCount(), 0);
    EXPECT_EQ(viewer->MenuName(), "Test Viewer");
    // The chat extension's code reaches the server's list and the New Chat command.
    int16_t codes[10] = {};
    int count = 10;
    engine.GetAllChatCodes(codes, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(codes[0], 77);
    EXPECT_TRUE(engine.ValidExtCode(77));
    EXPECT_TRUE(engine.ValidExtCode(1));
    EXPECT_FALSE(engine.ValidExtCode(78));
    EXPECT_EQ(engine.SelectChatExt(77), ByCommand(engine, 10009));
    tLoginReply reply{};
    reply.bytes[22] = 3339 & 0xFF;
    reply.bytes[23] = 3339 >> 8;
    engine.SetLoginReply(&reply);
    EXPECT_EQ(engine.CmdToExtCode(10009), -1) << "a server older than 3340";
    reply.bytes[22] = 3340 & 0xFF;
    reply.bytes[23] = 3340 >> 8;
    engine.SetLoginReply(&reply);
    EXPECT_EQ(engine.CmdToExtCode(10009), 77);
    EXPECT_EQ(engine.CmdToExtCode(10000), 0);
}

TEST_F(ExtensionTest, AFolderOthersMayWriteIsRefusedWhole) {
    PluginFolder folder;
    folder.Add("viewer", "b_viewer.so");
    chmod(folder.Plugins().c_str(), 0777);
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({folder.Root()}), 0);
    EXPECT_EQ(List(engine).size(), 2u);
    EXPECT_TRUE(LogHas("CXEngine::Refused extension folder")) << "the folder";
    EXPECT_TRUE(LogHas("writable by group or others"));
}

TEST_F(ExtensionTest, APluginMatchesItsDataAndDrawsItOffScreen) {
    CCXEngine engine;
    CCXExt* viewer = StartWithViewer(engine);
    ASSERT_NE(viewer, nullptr);
    const Bytes data = ViewerData(20, 10, 0x10, 0x80, 0xF0);
    EXPECT_EQ(engine.FindBestViewer(data.data(), 11, 0, nullptr, kCXKindViewer), viewer);
    EXPECT_EQ(viewer->Descriptor().matchState[0], 1) << "the match state is kept between matches";
    Bytes other = data;
    other[2] = 'Q';
    EXPECT_EQ(engine.FindBestViewer(other.data(), 11, 0, nullptr, kCXKindViewer), nullptr);
    EXPECT_EQ(engine.FindBestViewer(data.data(), 11, 0, nullptr, 8), nullptr) << "not a chat";

    CImage* image = engine.MakeImage(data.data(), static_cast<int32_t>(data.size()), 0, nullptr);
    ASSERT_NE(image, nullptr);
    RECT bounds{};
    image->GetBounds(&bounds);
    EXPECT_EQ(bounds.right, 20);
    EXPECT_EQ(bounds.bottom, 10);
    EXPECT_EQ(PixelOf(image, 0, 0), RGB(0x10, 0x80, 0xF0));
    EXPECT_EQ(PixelOf(image, 19, 9), RGB(0x10, 0x80, 0xF0));
    EXPECT_FALSE(viewer->IsLoaded()) << "the library goes once the picture is made";
    EXPECT_EQ(viewer->FirstInstance(), nullptr);
    engine.ReleaseImage(&image);
    EXPECT_EQ(image, nullptr);

    // Data the extension cannot take: its verdict ends the attempts at once.
    const Bytes cut(data.begin(), data.begin() + 6);
    const int matches = viewer->Descriptor().matchState[0];
    EXPECT_EQ(engine.MakeImage(cut.data(), static_cast<int32_t>(cut.size()), 0, nullptr), nullptr);
    EXPECT_EQ(viewer->Descriptor().matchState[0], matches + 1) << "one attempt";
    EXPECT_EQ(GlobMsgCode, kErrImageNotCreated);
    EXPECT_EQ(GlobErrCode, 4072);
}

TEST_F(ExtensionTest, CallbacksReachTheOwnerAndAKillWaitsForTheIdlePass) {
    CCXEngine engine;
    CCXExt* viewer = StartWithViewer(engine);
    ASSERT_NE(viewer, nullptr);
    int deaths = 0;
    auto* owner = new RecordingOwner(&deaths);
    int32_t error = -1;
    auto* instance = new CCXInstance(viewer, kCXKindViewer, owner, &error, 11, 0);
    ASSERT_EQ(error, 0);
    owner->ICCXOwner(instance, nullptr);
    EXPECT_TRUE(viewer->IsLoaded());
    const Bytes data = ViewerData(3, 4, 1, 2, 3);
    EXPECT_EQ(instance->HandlePart(kCXDataFork, 0, data.data(), 11, true), 0);
    EXPECT_EQ(instance->HandlePart(kCXEndOfData, 1, nullptr, 0, false), 0);
    int16_t w = 0, h = 0;
    EXPECT_EQ(engine.DoGetBounds(instance, &w, &h), 0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(engine.DoCommand(instance, 5), 1);
    EXPECT_EQ(engine.DoCommand(instance, 9), 0);

    // The click makes the plug-in call back: bounds, kill, bounds again.
    EXPECT_EQ(engine.DoClick(instance, POINT{5, 6}, 0), 0);
    EXPECT_EQ(owner->bounds, (std::vector<std::pair<int, int>>{{123, 45}, {124, 46}}));
    EXPECT_EQ(deaths, 0) << "nothing is deleted during the call";
    EXPECT_EQ(engine.QueuedOwners(), 1u);
    engine.Idle();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(viewer->FirstInstance(), nullptr);
    EXPECT_FALSE(viewer->IsLoaded());

    // Two owners queued before one idle pass: each goes once.
    auto* a = new RecordingOwner(&deaths);
    auto* b = new RecordingOwner(&deaths);
    engine.QueueOwnerForDeletion(a);
    engine.QueueOwnerForDeletion(b);
    engine.QueueOwnerForDeletion(a);
    engine.Idle();
    EXPECT_EQ(deaths, 3);
    engine.Idle();
    EXPECT_EQ(deaths, 3);

    // A block naming no live instance reaches nobody.
    tCXParamBlock stray{};
    stray.hostInstance = reinterpret_cast<void*>(0x1000);
    EXPECT_EQ(CXSetBounds(&stray, 1, 1), kCXErrBadData);
    EXPECT_EQ(CXKillInstance(nullptr), kCXErrBadData);
    // An extension without clicks is not asked.
    CCXExt* png = ByCommand(engine, 10002);
    auto* plain = new CCXInstance(png, kCXKindViewer, nullptr, &error, 0, 0);
    EXPECT_EQ(engine.DoClick(plain, POINT{1, 1}, 0), kCXErrBadData);
    delete plain;
}

TEST_F(ExtensionTest, TheEngineGoingTakesTheOwnersOfLiveInstancesWithIt) {
    int deaths = 0;
    {
        CCXEngine engine;
        CCXExt* viewer = StartWithViewer(engine);
        ASSERT_NE(viewer, nullptr);
        auto* owner = new RecordingOwner(&deaths);
        int32_t error = -1;
        owner->ICCXOwner(new CCXInstance(viewer, kCXKindViewer, owner, &error, 0, 0), nullptr);
        ASSERT_EQ(error, 0);
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(gpCXEngine, nullptr);
}

// ---- The built-in viewers ----

TEST_F(ExtensionTest, PngDataCalledPictIsShownByThePngViewer) {
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({}), 0);
    CCXExt* pict = ByCommand(engine, 10001);
    CCXExt* png = ByCommand(engine, 10002);
    const Bytes data = Picture(kTQGraphicsPNG, 6, 4);
    ASSERT_GT(data.size(), 8u);
    const uint32_t kPict = FourCC('P', 'I', 'C', 'T');
    const int32_t n = static_cast<int32_t>(data.size());
    EXPECT_EQ(pict->CXMatch(data.data(), n, kPict, nullptr, 1), 50);
    EXPECT_EQ(png->CXMatch(data.data(), n, kPict, nullptr, 1), 51);
    EXPECT_EQ(pict->CXMatch(data.data(), n, 0, nullptr, 1), 0);
    EXPECT_EQ(png->CXMatch(data.data(), n, FourCC('P', 'N', 'G', 'f'), nullptr, 1), 51);
    EXPECT_EQ(engine.FindBestViewer(data.data(), n, kPict, nullptr, 1), png);
    // A pattern of '?' and "PNG" matches any first byte.
    Bytes other = data;
    other[0] = 0x00;
    EXPECT_EQ(engine.FindBestViewer(other.data(), n, 0, nullptr, 1), nullptr) << "the signature is whole";

    CImage* image = engine.MakeImage(data.data(), n, 0, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(PixelOf(image, 1, 0), RGB(200, 0, 0));
    EXPECT_EQ(PixelOf(image, 0, 0), RGB(255, 255, 255));
    engine.ReleaseImage(&image);

    // A truncated picture: 5009 at the end of data.
    int32_t error = -1;
    CCXInstance cut(png, 1, nullptr, &error, 0, 0);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(cut.HandlePart(kCXDataFork, 0, data.data(), n / 2, true), 0);
    int16_t w = 0, h = 0;
    EXPECT_EQ(engine.DoGetBounds(&cut, &w, &h), kCXErrNeedMoreData) << "before the end of data";
    EXPECT_EQ(cut.HandlePart(kCXEndOfData, 1, nullptr, 0, false), kCXErrSomeData);
}

TEST_F(ExtensionTest, APictStreamInSmallPartsDropsExactlyItsFileHeader) {
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({}), 0);
    CCXExt* pict = ByCommand(engine, 10001);
    const Bytes picture = Picture(kTQGraphicsPICT, 7, 5);
    ASSERT_FALSE(picture.empty());
    Bytes file(512, 0);
    file.insert(file.end(), picture.begin(), picture.end());
    int32_t error = -1;
    CCXInstance instance(pict, 1, nullptr, &error, static_cast<int32_t>(file.size()), 0);
    ASSERT_EQ(error, 0);
    int16_t index = 0;
    for (size_t at = 0; at < file.size(); at += 100) {
        const size_t n = std::min<size_t>(100, file.size() - at);
        ASSERT_EQ(instance.HandlePart(kCXDataFork, index++, file.data() + at, static_cast<int32_t>(n), true), 0);
    }
    RECT r{0, 0, 50, 50};
    EXPECT_EQ(engine.DoDraw(&instance, &r, &r), 0) << "nothing drawn before the end, and no error";
    EXPECT_EQ(instance.HandlePart(kCXEndOfData, index, nullptr, 0, false), 0);
    int16_t w = 0, h = 0;
    EXPECT_EQ(engine.DoGetBounds(&instance, &w, &h), 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 5);
    // Without the header the same data is no picture for this viewer.
    CCXInstance bare(pict, 1, nullptr, &error, 0, 0);
    EXPECT_EQ(bare.HandlePart(kCXDataFork, 0, picture.data(), static_cast<int32_t>(picture.size()), true), 0);
    EXPECT_EQ(bare.HandlePart(kCXEndOfData, 1, nullptr, 0, false), kCXErrSomeData);
    // The image cache decodes a PICT file with its header whatever its type.
    for (uint32_t type : {FourCC('P', 'I', 'C', 'T'), FourCC('T', 'E', 'X', 'T')}) {
        CImage* image = engine.MakeImage(file.data(), static_cast<int32_t>(file.size()), type, nullptr);
        ASSERT_NE(image, nullptr) << type;
        RECT b{};
        image->GetBounds(&b);
        EXPECT_EQ(b.right - b.left, 7);
        engine.ReleaseImage(&image);
    }
}

// Save and Save As of the built-in viewers write what came: the PNG stream as
// it is, a PICT file with its 512-byte header (as zeros) before the picture.
// A cancelled save writes nothing; other commands are declined.
TEST_F(ExtensionTest, TheBuiltInViewersSaveTheDataThatCameAndAPictFileItsHeader) {
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({}), 0);
    const std::string folder = qvtest::Home() + "/saved-pictures";
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvPathFromNative(folder, win));
    const Bytes png = Picture(kTQGraphicsPNG, 6, 4);
    const Bytes pict = Picture(kTQGraphicsPICT, 7, 5);
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(pict.empty());
    Bytes pictFile(512, 0);
    pictFile.insert(pictFile.end(), pict.begin(), pict.end());
    const struct Case {
        const char* name;
        long viewer;
        Bytes sent;
        long command;
        std::string answer;  // the path chosen, empty for Cancel
        bool written;
    } cases[] = {
        {"a PNG picture saved", 10002, png, kCmdSave, "\\a.png", true},
        {"a PICT picture saved as", 10001, pictFile, kCmdSaveAs, "\\b.pict", true},
        {"a save cancelled", 10002, png, kCmdSave, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t error = -1;
        CCXInstance instance(ByCommand(engine, c.viewer), 1, nullptr, &error, static_cast<int32_t>(c.sent.size()), 0);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(instance.HandlePart(kCXDataFork, 0, c.sent.data(), static_cast<int32_t>(c.sent.size()), true), 0);
        ASSERT_EQ(instance.HandlePart(kCXEndOfData, 1, nullptr, 0, false), 0);
        const std::string path = folder + (c.answer.empty() ? "/none" : "/" + c.answer.substr(1));
        QvScriptFileDialogAnswers({c.answer.empty() ? std::string() : win + c.answer});
        EXPECT_EQ(engine.DoCommand(&instance, c.command), 1) << "answered 0";
        std::ifstream in(path, std::ios::binary);
        const Bytes saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (c.written) EXPECT_EQ(saved, c.sent);
        else EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_EQ(engine.DoCommand(&instance, kCmdPrint), 0) << "5003";
    }
    QvClearRecordedFileDialogs();
}

// A save over the user's file that fails (the file-size limit, as a full
// disk would) leaves that file as it was and nothing else in its folder; the
// same save without the limit replaces it, PICT header and all.
TEST_F(ExtensionTest, ABuiltInViewersFailedSaveLeavesTheUsersFile) {
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({}), 0);
    const std::string folder = qvtest::Home() + "/kept-pictures";
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvPathFromNative(folder, win));
    const Bytes pict = Picture(kTQGraphicsPICT, 7, 5);
    ASSERT_FALSE(pict.empty());
    Bytes pictFile(512, 0);
    pictFile.insert(pictFile.end(), pict.begin(), pict.end());
    const std::string path = folder + "/mine.pict";
    std::ofstream(path, std::ios::binary) << "the user's own picture";
    int32_t error = -1;
    CCXInstance instance(ByCommand(engine, 10001), 1, nullptr, &error, static_cast<int32_t>(pictFile.size()), 0);
    ASSERT_EQ(error, 0);
    ASSERT_EQ(instance.HandlePart(kCXDataFork, 0, pictFile.data(), static_cast<int32_t>(pictFile.size()), true), 0);
    ASSERT_EQ(instance.HandlePart(kCXEndOfData, 1, nullptr, 0, false), 0);
    auto read = [&] {
        std::ifstream in(path, std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    {
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 100;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        QvScriptFileDialogAnswers({win + "\\mine.pict"});
        engine.DoCommand(&instance, kCmdSave);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previous);
    }
    QvClearRecordedFileDialogs();
    EXPECT_EQ(read(), "the user's own picture");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"mine.pict"});
    QvScriptFileDialogAnswers({win + "\\mine.pict"});
    EXPECT_EQ(engine.DoCommand(&instance, kCmdSave), 1);
    QvClearRecordedFileDialogs();
    EXPECT_EQ(read(), std::string(pictFile.begin(), pictFile.end()));
}

// ---- The picture cache ----

TEST(ImageNames, NamesFromOutsideStayInsideTheImageFolder) {
    const std::pair<const char*, bool> rows[] = {{"Logo.png", true}, {"back ground.pct", true}, {"../secret", false},
                                                 {"a/b.png", false}, {"/etc/passwd", false},   {"..", false},
                                                 {"x\\y.png", false}, {"", false},            {"C:pic", false}};
    for (auto [name, ok] : rows) EXPECT_EQ(ImageNameAllowed(name), ok) << name;
}

TEST_F(ExtensionTest, NamedPicturesAreSharedAndCountedUntilTheCacheIsCleared) {
    // A picture file in the "Images" folder beside the program.
    const std::string folder = QvDataFolders().front() + "/Images";
    fs::create_directories(folder);
    const std::string name = "qvext-" + std::to_string(getpid()) + ".png";
    const Bytes png = Picture(kTQGraphicsPNG, 4, 4);
    std::ofstream(folder + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    struct Remove {
        std::string path;
        ~Remove() { fs::remove(path); }
    } remove{folder + "/" + name};

    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({}), 0);
    const auto asked = PName(name);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto askedUpper = PName(upper);
    CImage* first = engine.MakeImage(asked.data(), kImageCacheAllowed);
    ASSERT_NE(first, nullptr);
    CImage* second = engine.MakeImage(askedUpper.data(), kImageCacheAllowed);
    EXPECT_EQ(second, first) << "the same picture, whatever the case";
    CCachedImage* entry = engine.FirstCachedImage();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetRefCount(), 2);
    CImage* own = engine.MakeImage(asked.data(), kImageCacheBypass);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, first) << "a private picture";
    engine.ReleaseImage(&own);
    engine.ReleaseImage(&first);
    engine.ReleaseImage(&second);
    EXPECT_EQ(entry->GetRefCount(), 0);
    EXPECT_EQ(engine.FirstCachedImage(), entry) << "kept until the cache is cleared";
    engine.ClearImageCache();
    EXPECT_EQ(engine.FirstCachedImage(), nullptr);

    // A name leaving the folder finds nothing, even when the file exists.
    const auto escape = PName("../Images/" + name);
    EXPECT_EQ(engine.MakeImage(escape.data(), kImageCacheAllowed), nullptr);
    // Data no extension claims: no picture and no message.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    EXPECT_EQ(engine.MakeImage(gif.data(), 8, FourCC('G', 'I', 'F', 'f'), nullptr), nullptr);
    EXPECT_EQ(GlobErrReported, 0);
}

TEST_F(ExtensionTest, AnExtensionsIdleCallPollsExceptDuringOffScreenDrawingOrACopyOfRecords) {
    CCXEngine engine;
    CCXExt* viewer = StartWithViewer(engine);
    ASSERT_NE(viewer, nullptr);
    const Bytes data = ViewerData(8, 6, 1, 2, 3);
    // The viewer polls at the end of its data and again while it draws.
    // Made into a picture off-screen, only the first poll runs.
    int before = app->passes;
    CImage* image = engine.MakeImage(data.data(), static_cast<int32_t>(data.size()), 0, nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(app->passes - before, 1);
    engine.ReleaseImage(&image);

    // The end of its data with and without a form document copying records.
    for (const bool copying : {false, true}) {
        SCOPED_TRACE(copying ? "while records are copied" : "at any other time");
        int32_t error = 0;
        auto* instance = new CCXInstance(viewer, kCXKindViewer, nullptr, &error, 11, 0);
        ASSERT_EQ(error, 0);
        ASSERT_EQ(instance->HandlePart(kCXDataFork, 0, data.data(), 11, true), 0);
        before = app->passes;
        {
            std::optional<CCopyingRecords> guard;
            if (copying) guard.emplace();
            EXPECT_EQ(instance->HandlePart(kCXEndOfData, 1, nullptr, 0, false), 0);
        }
        EXPECT_EQ(app->passes - before, copying ? 0 : 1);
        delete instance;
    }
    EXPECT_EQ(gInCopyRec, 0);
    EXPECT_EQ(gCXOffscreenDrawing, 0);
}

// A pane that notes the picture commands it is sent.
class PictureHolderPane : public CPane {
public:
    explicit PictureHolderPane(std::vector<long>* heard) : heard_(heard) {}
    long DoCommand(long command) override {
        if (command == kCmdDropBackgroundPictures || command == kCmdRebuildBackgrounds) {
            heard_->push_back(command);
            return 1;
        }
        return CPane::DoCommand(command);
    }

private:
    std::vector<long>* heard_;
};

// Small PNG files of these names in the "Images" folder beside the program,
// removed again at the end.
struct ImageFiles {
    explicit ImageFiles(const std::vector<std::string>& names) {
        const std::string folder = QvDataFolders().front() + "/Images";
        fs::create_directories(folder);
        const Bytes png = Picture(kTQGraphicsPNG, 4, 4);
        for (const std::string& n : names) {
            paths.push_back(folder + "/" + n);
            std::ofstream(paths.back(), std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
        }
    }
    ~ImageFiles() {
        for (const std::string& p : paths) fs::remove(p);
    }
    std::vector<std::string> paths;
};

// The program's wiring of the engine to the client's picture hooks, undone
// at the end.
struct EngineImageHooks {
    EngineImageHooks() {
        ImageHooks().makeImage = [](ConstStringPtr name, int option) {
            return gpCXEngine ? gpCXEngine->MakeImage(name, option) : nullptr;
        };
        ImageHooks().releaseImage = [](CImage** image) {
            if (gpCXEngine) gpCXEngine->ReleaseImage(image);
        };
        ImageHooks().clearImages = ClearEngineImages;
        ImageHooks().purgeImages = PurgeEngineImages;
    }
    ~EngineImageHooks() { ImageHooks() = saved; }
    tImageHooks saved = ImageHooks();
};

// The names in the engine's picture cache, oldest first, with their counts.
std::vector<std::pair<std::string, int32_t>> CacheOf(CCXEngine& engine) {
    std::vector<std::pair<std::string, int32_t>> entries;
    for (CCachedImage* c = engine.FirstCachedImage(); c; c = c->fNext)
        entries.emplace_back(std::string(reinterpret_cast<const char*>(c->GetName() + 1), c->GetName()[0]),
                             c->GetRefCount());
    return entries;
}

// A program window with two picture holders, one inside the other, that note
// the commands they hear.
class HolderWindow {
public:
    explicit HolderWindow(std::vector<long>* heard) : heard_(heard) {}
    ~HolderWindow() { delete win_; }
    bool Open() {
        win_ = new CWind;
        RECT bounds{60, 60, 360, 300};
        if (win_->IWind(kWFCaption | kWFSysMenu | kWFBorder | kWFResizable | kWFTopLevel, &bounds, nullptr, 300, 0))
            return false;
        auto* outer = new PictureHolderPane(heard_);
        RECT r{0, 0, 200, 150};
        if (outer->IPane(1, &r, win_, win_)) return false;
        auto* inner = new PictureHolderPane(heard_);
        RECT ri{10, 10, 100, 100};
        return inner->IPane(2, &ri, outer, outer) == 0;
    }

private:
    std::vector<long>* heard_;
    CWind* win_ = nullptr;
};

TEST_F(ExtensionTest, AMemoryPurgeKeepsPicturesInUseAndRebuildingDropsThemAll) {
    const std::string held = "qvheld-" + std::to_string(getpid()) + ".png";
    const std::string unused = "qvunused-" + std::to_string(getpid()) + ".png";
    ImageFiles files({held, unused});
    EngineImageHooks hooks;

    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({}), 0);
    auto cached = [&] {
        std::vector<std::string> names;
        for (const auto& entry : CacheOf(engine)) names.push_back(entry.first);
        return names;
    };
    CImage* inUse = engine.MakeImage(PName(held).data(), kImageCacheAllowed);
    ASSERT_NE(inUse, nullptr);
    CImage* given = engine.MakeImage(PName(unused).data(), kImageCacheAllowed);
    ASSERT_NE(given, nullptr);
    engine.ReleaseImage(&given);
    ASSERT_EQ(cached().size(), 2u);

    // Two panes of a program window, one inside the other.
    std::vector<long> heard;
    HolderWindow window(&heard);
    ASSERT_TRUE(window.Open());

    // The memory purge (the client's own resources purged): the folder lists
    // are told to drop their pictures, and the one nobody holds goes.
    CMemRez memory;
    memory.PurgeAllResources();
    EXPECT_EQ(cached(), std::vector<std::string>{held});
    EXPECT_EQ(std::count(heard.begin(), heard.end(), kCmdDropBackgroundPictures), 1) << "the window's own panes are told";
    EXPECT_EQ(engine.FirstCachedImage()->GetImage(), inUse) << "the picture in use stays valid";

    // Command 287: every picture goes, in use or not, and every view of every
    // window is told to make its picture again.
    heard.clear();
    RebuildSharedImages();
    EXPECT_TRUE(cached().empty());
    EXPECT_EQ(heard, (std::vector<long>{kCmdRebuildBackgrounds, kCmdRebuildBackgrounds}));
    // The holder forgets its picture unreleased, as command 287 asks.
    inUse = nullptr;
}

// The form background image (local preferences 10002 and 10004) is a picture
// of the shared cache: the listener makes it at its start, a new name gives
// the old one back, command 287 makes it again after the cache is emptied
// (the old one given back before the cache deletes it, not after), turning it
// off gives it back, and so does the listener's end.
TEST_F(ExtensionTest, TheFormBackgroundIsASharedPictureMadeAgainByCommand287) {
    const std::string marble = "qvmarble-" + std::to_string(getpid()) + ".png";
    const std::string slate = "qvslate-" + std::to_string(getpid()) + ".png";
    ImageFiles files({marble, slate});
    EngineImageHooks hooks;
    CCXEngine engine;
    ASSERT_EQ(engine.ICXEngine({}), 0);
    // The local preferences take their form from the program's resources.
    ProgramResourceChain programResources;
    ASSERT_EQ(TQCreateLocalPrefs(), 0);
    struct DestroyPrefs {
        ~DestroyPrefs() { TQDestroyLocalPrefs(); }
    } destroyPrefs;
    CGlobalPrefs* prefs = TQGetLocalPrefs();
    ASSERT_NE(prefs, nullptr);
    using Cache = std::vector<std::pair<std::string, int32_t>>;
    auto cachedImage = [&](const std::string& name) -> CImage* {
        for (CCachedImage* c = engine.FirstCachedImage(); c; c = c->fNext)
            if (std::string(reinterpret_cast<const char*>(c->GetName() + 1), c->GetName()[0]) == name)
                return c->GetImage();
        return nullptr;
    };
    prefs->SetString(kPrefBackgroundImageName, 0, marble.data(), static_cast<int32_t>(marble.size()));
    prefs->SetLong(kPrefBackgroundImageOn, 0, 1);
    {
        CLocalPrefsListener listener(prefs);
        ASSERT_NE(gFormBackgroundImage, nullptr) << "a file of \"Images\" is a background image";
        EXPECT_EQ(gFormBackgroundImage, cachedImage(marble));
        EXPECT_EQ(CacheOf(engine), (Cache{{marble, 1}}));

        prefs->SetString(kPrefBackgroundImageName, 0, slate.data(), static_cast<int32_t>(slate.size()));
        EXPECT_EQ(gFormBackgroundImage, cachedImage(slate));
        EXPECT_EQ(CacheOf(engine), (Cache{{marble, 0}, {slate, 1}})) << "the old picture was given back";

        // Command 287: the cache empties and the background is made anew,
        // the only picture left and held once.
        RebuildSharedImages();
        EXPECT_EQ(CacheOf(engine), (Cache{{slate, 1}}));
        ASSERT_NE(gFormBackgroundImage, nullptr);
        EXPECT_EQ(gFormBackgroundImage, cachedImage(slate));
        // A second rebuild finds the same state again.
        RebuildSharedImages();
        EXPECT_EQ(CacheOf(engine), (Cache{{slate, 1}}));

        prefs->SetLong(kPrefBackgroundImageOn, 0, 0);
        EXPECT_EQ(gFormBackgroundImage, nullptr);
        EXPECT_EQ(CacheOf(engine), (Cache{{slate, 0}}));
        prefs->SetLong(kPrefBackgroundImageOn, 0, 1);
        EXPECT_EQ(CacheOf(engine), (Cache{{slate, 1}}));
    }
    EXPECT_EQ(gFormBackgroundImage, nullptr) << "the listener's end gives the picture back";
    EXPECT_EQ(CacheOf(engine), (Cache{{slate, 0}}));
}

// An extension that lacks memory to draw a picture: the picture is tried three
// times, the first retry after the cache lets go of the pictures nobody holds,
// the second after the folder lists are told to drop theirs (command 403 to
// every pane); then "The image could not be created." with the extension's
// "Not enough memory.". An extension's verdict on the data is tried once (see
// APluginMatchesItsDataAndDrawsItOffScreen).
TEST_F(ExtensionTest, APictureTheExtensionLacksMemoryForIsTriedThreeTimesWithPurgesBetween) {
    const std::string unused = "qvspare-" + std::to_string(getpid()) + ".png";
    ImageFiles files({unused});
    CCXEngine engine;
    CCXExt* viewer = StartWithViewer(engine);
    ASSERT_NE(viewer, nullptr);
    CImage* spare = engine.MakeImage(PName(unused).data(), kImageCacheAllowed);
    ASSERT_NE(spare, nullptr);
    engine.ReleaseImage(&spare);
    ASSERT_EQ(CacheOf(engine).size(), 1u);
    std::vector<long> heard;
    HolderWindow window(&heard);
    ASSERT_TRUE(window.Open());

    Bytes tooBig = ViewerData(20, 10, 1, 2, 3);
    tooBig[0] = '!';
    const int matches = viewer->Descriptor().matchState[0];
    EXPECT_EQ(engine.MakeImage(tooBig.data(), static_cast<int32_t>(tooBig.size()), 0, nullptr), nullptr);
    EXPECT_EQ(viewer->Descriptor().matchState[0], matches + 3) << "three attempts";
    EXPECT_TRUE(CacheOf(engine).empty()) << "the picture nobody held went before a retry";
    EXPECT_EQ(heard, std::vector<long>{kCmdDropBackgroundPictures}) << "the window's own pane was told, once";
    EXPECT_EQ(GlobMsgCode, kErrImageNotCreated);
    EXPECT_EQ(GlobErrCode, 4067);
    EXPECT_EQ(viewer->FirstInstance(), nullptr) << "every attempt's instance went";
}

}  // namespace
