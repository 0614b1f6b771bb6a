// The automation server: its registry entries, its start, and Open from a caller
// on the local channel.
#include <filesystem>

#include "framework/exchange/automation.h"
#include "platform/dde.h"
#include "platform/registry.h"
#include "tests/framework/exchange_fixture.h"
#include "tests/framework/fw_fixture.h"

namespace fwtest {
namespace {

// Exercises the automation server end to end: its registry entries, its start and stop through
// InitOle and ExitOle, and URLs sent to it by a DDE client in the same process. SetUp gives a test
// an empty registry and an empty debug log, and TearDown stops the server, so no state passes from
// one test to the next. A URL goes in through CallOpen; what became of it is read from the
// application's recorded DropData lines and from the captured debug lines. The server must have
// been started with InitOle before CallOpen can reach it.
class Automation : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        DebugLines().clear();
        TQSetDebugSink(CaptureDebug);
        // The file goes first and the reload follows, so entries left by an earlier test cannot
        // satisfy the lookups of this one.
        std::filesystem::remove(QvRegistryPath());
        QvRegistryReload();
    }
    void TearDown() override {
        // This also runs after RegistryEntries, which never calls InitOle, so ExitOle has to cope
        // with there being no server.
        ExitOle();
        TQSetOleBuildVersion(0);
        FrameworkTest::TearDown();
    }

    // Calls Open with UTF-16 text over the channel, as another program would.
    bool CallOpen(const std::u16string& url) {
        std::vector<BYTE> bytes;
        // Low byte first: U+00E9 becomes E9 00 and U+0140 becomes 40 01.
        for (char16_t c : url) {
            bytes.push_back(static_cast<BYTE>(c));
            bytes.push_back(static_cast<BYTE>(c >> 8));
        }
        // Two zero bytes make the one UTF-16 terminator that CF_UNICODETEXT data ends with.
        bytes.push_back(0);
        bytes.push_back(0);
        DWORD inst = 0;
        DdeInitializeA(&inst, nullptr, APPCMD_CLIENTONLY, 0);
        HCONV conv = DdeConnect(inst, DdeCreateStringHandleA(inst, "Quenvar.Protocol.1", CP_WINANSI),
                                DdeCreateStringHandleA(inst, "IProtocol", CP_WINANSI), nullptr);
        // False when no conversation could be made or the execute was not acknowledged. True tells
        // of delivery, not of acceptance: refused URLs answer true as well.
        bool ok = conv && DdeClientTransaction(bytes.data(), static_cast<DWORD>(bytes.size()), conv, nullptr,
                                               CF_UNICODETEXT, XTYP_EXECUTE, 2000, nullptr);
        DdeUninitialize(inst);
        return ok;
    }
};

// Gives a missing key and an unreadable value different texts, so a failed comparison shows which
// of the two happened. A value that does not fit the 512 bytes also ends as "<no value>".
std::string DefaultValue(const std::string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyA(HKEY_CLASSES_ROOT, key.c_str(), &k) != ERROR_SUCCESS) return "<no key>";
    char buf[512] = {};
    DWORD size = sizeof buf;
    LONG rc = RegQueryValueExA(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? buf : "<no value>";
}

TEST_F(Automation, RegistryEntries) {
    ASSERT_EQ(SetupOLERegistry(), 0);
    std::string clsid = TQGuidText(CLSID_QVProtocol);
    // 32 hex digits, 4 hyphens and 2 braces make 38.
    ASSERT_EQ(clsid.size(), 38u);
    std::string iidD = TQGuidText(IID_DProtocol), iidP = TQGuidText(IID_IProtocol);
    EXPECT_NE(iidD, iidP);
    EXPECT_EQ(DefaultValue("Quenvar.Protocol"), "Quenvar Automation Object");
    EXPECT_EQ(DefaultValue("Quenvar.Protocol.1\\Clsid"), clsid);
    EXPECT_EQ(DefaultValue("CLSID\\" + clsid + "\\VersionIndependentProgID"), "Quenvar.Protocol");
    std::string server = DefaultValue("CLSID\\" + clsid + "\\LocalServer32");
    // The compared tail is 12 characters long, counting its leading space; what stands before it
    // is left open.
    EXPECT_EQ(server.substr(server.size() - 12), " /Automation");
    EXPECT_EQ(DefaultValue("TypeLib\\" + TQGuidText(LIBID_QVProtocol) + "\\1.0"),
              "Quenvar Protocol Automation Type Library");
    EXPECT_EQ(DefaultValue("Interface\\" + iidD + "\\NumMethod"), "7");
    EXPECT_EQ(DefaultValue("Interface\\" + iidD + "\\ProxyStubClsid32"), "{00020420-0000-0000-C000-000000000046}");
    EXPECT_EQ(DefaultValue("Interface\\" + iidP + "\\ProxyStubClsid"), "{00020424-0000-0000-C000-000000000046}");
    EXPECT_EQ(DefaultValue("Interface\\" + iidP + "\\BaseInterface"), "{00020400-0000-0000-C000-000000000046}");
}

TEST_F(Automation, StartsOnlyWithACompatibleVersion) {
    // The major number sits in the high word and the build in the low word. 638 and 639 lie on the
    // two sides of the limit, and the second start also shows that a refused one leaves nothing
    // behind to block it.
    TQSetOleBuildVersion((23u << 16) | 638u);
    EXPECT_EQ(InitOle(), kOleEFail);
    EXPECT_TRUE(DebugHas("Error: Incompatible OLE libraries\n"));
    EXPECT_EQ(gpOleSrv, nullptr);
    TQSetOleBuildVersion((23u << 16) | 639u);
    EXPECT_EQ(InitOle(), 0);
    EXPECT_NE(gpOleSrv, nullptr);
}

TEST_F(Automation, OpenHandsCheckedURLsToTheApplication) {
    app->dropAnswer = 0;
    ASSERT_EQ(InitOle(), 0);
    EXPECT_TRUE(CallOpen(u"zov://server/caf\u00e9"));
    // The two UTF-8 bytes of the accented letter never appear: it arrives as the single byte E9,
    // which makes the length 16 + 1 = 17.
    EXPECT_EQ(LinesWith("DropData"), (std::vector<std::string>{"DropData (15, \"zov://server/caf\xe9\", 17)"}));
    EXPECT_TRUE(DebugHas("The URL is zov://server/caf\xe9\n"));
    // Not handed on: 300 characters, a character the charset cannot spell, a
    // scheme the program does not take. The caller sees the call arrive.
    Lines().clear();
    // The low byte of U+0140 is 0x40, the sign "@". A conversion that just dropped high bytes
    // would turn the second URL into one with a user name and another host.
    for (const std::u16string& bad : {u"zov://h/" + std::u16string(292, u'a'), std::u16string(u"http://evil\u0140host/"),
                                      std::u16string(u"file:///etc/passwd")}) {
        EXPECT_TRUE(CallOpen(bad));
    }
    EXPECT_TRUE(LinesWith("DropData").empty());
    // Refused before anything of it is logged, and logged without its password
    // or a line break.
    DebugLines().clear();
    EXPECT_TRUE(CallOpen(u"zov:bob:PW@host/x"));
    EXPECT_TRUE(CallOpen(u"zov://h/a\nThe URL is forged"));
    EXPECT_TRUE(LinesWith("DropData").empty());
    EXPECT_TRUE(DebugHas("Refused URL zov:host/x\n"));
    EXPECT_TRUE(DebugHas("Refused URL zov://h/a%0AThe URL is forged\n"));
    for (const auto& l : DebugLines()) {
        EXPECT_EQ(l.find("PW"), std::string::npos) << l;
        // rfind with position 0 looks at the start of the line alone, so the forged words may
        // stand inside a refusal line but not begin one.
        EXPECT_NE(l.rfind("The URL is", 0), 0u) << l;
    }
    // Initialize answers 1 and changes nothing.
    EXPECT_EQ(gpOleSrv->Automation()->Initialize(u"zov", u"zov://x"), 1);
    EXPECT_TRUE(LinesWith("DropData").empty());
}

TEST_F(Automation, APeerReleasingTooOftenDoesNotEndTheProgram) {
    ASSERT_EQ(InitOle(), 0);
    COleSrv* server = gpOleSrv;
    // This reference is given back at once, and the count of 1 that remains is the one ExitOle
    // drops. The local pointer must not be used after that.
    server->AddRef();
    EXPECT_EQ(server->Release(), 1u);
    ExitOle();  // the last reference
    EXPECT_EQ(gpOleSrv, nullptr);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    // The program keeps serving its other channels and can start the server again.
    EXPECT_EQ(InitOle(), 0);
}

}  // namespace
}  // namespace fwtest
