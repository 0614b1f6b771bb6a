// The program's registries as qvclient fills them: this executable links the
// same archives as the program (qvapp and what it builds on, no test support)
// and calls the same register function at start. Every property class the
// product defines a factory for, and every class a template among the program's
// resources names, must then be restorable by its class id.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/registration.h"
#include "foundation/handles.h"
#include "foundation/property.h"
#include "platform/resources.h"

namespace {

namespace fs = std::filesystem;

// The start-up registration, once for the whole executable (a second call
// would be refused as duplicate registrations).
bool Registered() {
    static const bool ok = RegisterSubsystems();
    return ok;
}

// The class name of every registered class id, read from the object its
// factory makes; a factory whose object reports another id is named as such.
std::map<int32_t, std::string> RegisteredClasses() {
    std::map<int32_t, std::string> out;
    for (int32_t id = 0; id < CPropertyRoot::kRegistrySize; ++id) {
        CPropertyRoot* made = CPropertyRoot::NewRegisteredClass(id);
        if (made == nullptr) continue;
        out[id] = made->ClassID() == id ? made->ClassName() : std::string("<reports id ") +
                                                                   std::to_string(made->ClassID()) + ">";
        delete made;
    }
    return out;
}

// The classes the product's libraries define a factory for (ClassRegCName
// makes a CName), found in the sources, so that a class added with a factory
// but left out of its library's register function is caught.
std::set<std::string> FactoryClassesInSources() {
    static const char* const kLibraries[] = {"platform", "foundation", "task",    "tqfile",   "link",
                                             "framework", "document",  "client",  "editor",   "folders",
                                             "objects",   "transfer",  "qvmapi",  "app"};
    const std::regex factory(R"(CPropertyRoot\s*\*\s*ClassReg(\w+)\s*\(\s*\)\s*\{)");
    std::set<std::string> out;
    for (const char* library : kLibraries) {
        const fs::path dir = fs::path(QV_SOURCE_DIR) / library;
        if (!fs::exists(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            for (std::sregex_iterator it(source.begin(), source.end(), factory), end; it != end; ++it)
                out.insert((*it)[1]);
        }
    }
    return out;
}

// The class ids a property stream names in its class records.
int32_t CollectClass(int32_t id, const void* data, int32_t length, int32_t, void* user) {
    if (id == kPropIdClass) static_cast<std::set<int32_t>*>(user)->insert(FormLong(data, length));
    return kPropsGoOn;
}

bool IsTemplateType(const char* type) {
    static const char* const kTemplateTypes[] = {"QVft", "QVuf", "QVfs", "QVtb", "QVpf"};
    if (IS_INTRESOURCE(type)) return false;
    for (const char* t : kTemplateTypes)
        if (strcasecmp(t, type) == 0) return true;
    return false;
}

struct TemplateWalk {
    std::set<int32_t> classIds;
    int templates = 0;
    int damaged = 0;
};

BOOL CollectTemplate(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
    auto* walk = reinterpret_cast<TemplateWalk*>(param);
    HRSRC found = FindResourceA(module, name, type);
    const void* bytes = found ? LockResource(LoadResource(module, found)) : nullptr;
    if (bytes == nullptr) return TRUE;
    ++walk->templates;
    TQHandle h = TQNewHandle(0);
    CPropertyStream stream;
    if (h == 0 || TQPtrToXHandle(bytes, h, SizeofResource(module, found)) != 0 || stream.LoadFromHandle(h) != 0 ||
        stream.EnumProperties(CollectClass, &walk->classIds) != 0)
        ++walk->damaged;
    if (h != 0) TQDispose(&h);
    return TRUE;
}

BOOL CollectTemplateType(HMODULE module, LPSTR type, LONG_PTR param) {
    if (IsTemplateType(type)) EnumResourceNamesA(module, type, CollectTemplate, param);
    return TRUE;
}

// Every property-stream template among a module's resources, with the class ids
// its records name.
TemplateWalk WalkTemplates(HMODULE module) {
    TemplateWalk walk;
    EnumResourceTypesA(module, CollectTemplateType, reinterpret_cast<LONG_PTR>(&walk));
    return walk;
}

TEST(Registration, TheProgramRegistersEveryClassItHasAFactoryFor) {
    ASSERT_TRUE(Registered());
    const std::map<int32_t, std::string> registered = RegisteredClasses();
    std::set<std::string> names;
    for (const auto& [id, name] : registered) {
        EXPECT_EQ(name.rfind("<", 0), std::string::npos) << "class id " << id << " makes an object that " << name;
        names.insert(name);
    }
    const std::set<std::string> factories = FactoryClassesInSources();
    // The sources were found: the framework's table and form classes are among them.
    ASSERT_TRUE(factories.count("CVexPane") && factories.count("CForm")) << "no factories found under " << QV_SOURCE_DIR;
    for (const std::string& cls : factories) EXPECT_TRUE(names.count(cls)) << cls << " is not registered";
}

TEST(Registration, EveryClassABuiltInTemplateNamesIsRegistered) {
    ASSERT_TRUE(Registered());
    const TemplateWalk walk = WalkTemplates(QvProgramInstance());
    EXPECT_EQ(walk.damaged, 0);
    for (int32_t id : walk.classIds) {
        CPropertyRoot* made = CPropertyRoot::NewRegisteredClass(id);
        EXPECT_NE(made, nullptr) << "a built-in template names class id " << id << ", which is not registered";
        delete made;
    }
}

// The walk above reads what templates name: a module holding one template of a
// table pane with a column inside yields both ids, and both restore.
TEST(Registration, TheTemplateWalkFindsTheClassesATemplateNames) {
    ASSERT_TRUE(Registered());
    CPropertyStream stream;
    stream.WriteClear();
    const int16_t pane = 56, column = 55;
    stream.WriteProperty(kPropIdClass, &pane, 2, kPropInt16);
    stream.WriteListBegin();
    stream.WriteProperty(kPropIdClass, &column, 2, kPropInt16);
    stream.WriteListEnd();
    stream.WriteEnd();
    std::vector<uint8_t> bytes(stream.Length());
    std::memcpy(bytes.data(), TQLock(stream.Handle(), nullptr), bytes.size());
    TQUnLock(stream.Handle(), 0);
    const QvResourceEntry entry{"QVFT", 0, nullptr, 600, bytes.data(), static_cast<uint32_t>(bytes.size())};
    const QvResourceTable table{&entry, 1};
    HINSTANCE module = QvRegisterResourceModule(&table);
    const TemplateWalk walk = WalkTemplates(module);
    QvUnregisterResourceModule(module);
    EXPECT_EQ(walk.templates, 1);
    EXPECT_EQ(walk.damaged, 0);
    EXPECT_EQ(walk.classIds, (std::set<int32_t>{55, 56}));
    const std::map<int32_t, std::string> registered = RegisteredClasses();
    EXPECT_EQ(registered.count(55) ? registered.at(55) : "", "CVexColumn");
    EXPECT_EQ(registered.count(56) ? registered.at(56) : "", "CVexPane");
}

TEST(Registration, ASecondRegistrationIsRefusedAndTheFirstStays) {
    ASSERT_TRUE(Registered());
    EXPECT_FALSE(RegisterSubsystems());
    const std::map<int32_t, std::string> registered = RegisteredClasses();
    ASSERT_TRUE(registered.count(65));
    EXPECT_EQ(registered.at(65), "CDisplayList");
}

// The captions of a template: boxes of the text class (17) that show a text
// of their own (9), carry no field (1) and are not editable (attribute
// 0x800). Each is named by its text and whether it is protected (0x80), which
// keeps the keyboard's Tab from stopping on it and swallowing what is typed.
struct CaptionWalk {
    struct Box {
        int32_t cls = -1, field = 0, attrs = 0;
        std::string text;
    } box;
    std::vector<std::pair<std::string, bool>> captions;
    void Close() {
        if (box.cls == 17 && box.field == 0 && !box.text.empty() && (box.attrs & 0x800) == 0)
            captions.emplace_back(box.text, (box.attrs & 0x80) != 0);
        box = Box{};
    }
};

int32_t CollectCaption(int32_t id, const void* data, int32_t length, int32_t, void* user) {
    auto* walk = static_cast<CaptionWalk*>(user);
    if (id == kPropIdClass || id == kPropIdListBegin || id == kPropIdListEnd || id == kPropIdEnd) walk->Close();
    if (id == kPropIdClass) walk->box.cls = FormLong(data, length);
    if (id == 1) walk->box.field = FormLong(data, length);
    if (id == 3) walk->box.attrs = FormLong(data, length);
    if (id == 9 && length > 0) walk->box.text.assign(static_cast<const char*>(data), static_cast<size_t>(length));
    return kPropsGoOn;
}

std::vector<std::pair<std::string, bool>> CaptionsOf(const void* bytes, uint32_t size) {
    CaptionWalk walk;
    TQHandle h = TQNewHandle(0);
    CPropertyStream stream;
    if (h != 0 && TQPtrToXHandle(bytes, h, size) == 0 && stream.LoadFromHandle(h) == 0)
        stream.EnumProperties(CollectCaption, &walk);
    walk.Close();
    if (h != 0) TQDispose(&h);
    return walk.captions;
}

// The forms the program makes from its own templates and those the demo
// server serves (Administration > New User, the calendar's items, the new
// form documents): Tab goes from field to field, past every caption.
TEST(BuiltInForms, TabPassesEveryCaptionOfTheGeneratedForms) {
    ASSERT_TRUE(Registered());
    struct Source {
        std::string name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Source> sources;
    // Every form template among the program's resources.
    struct Collect {
        static BOOL Name(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param) {
            HRSRC found = FindResourceA(module, name, type);
            const auto* at = found ? static_cast<const uint8_t*>(LockResource(LoadResource(module, found))) : nullptr;
            if (at != nullptr)
                reinterpret_cast<std::vector<Source>*>(param)->push_back(
                    {std::string(type) + " " + (IS_INTRESOURCE(name) ? std::to_string(reinterpret_cast<uintptr_t>(name)) : name),
                     std::vector<uint8_t>(at, at + SizeofResource(module, found))});
            return TRUE;
        }
        static BOOL Type(HMODULE module, LPSTR type, LONG_PTR param) {
            if (!IS_INTRESOURCE(type) && (strcasecmp(type, "QVft") == 0 || strcasecmp(type, "QVuf") == 0))
                EnumResourceNamesA(module, type, Name, param);
            return TRUE;
        }
    };
    EnumResourceTypesA(QvProgramInstance(), Collect::Type, reinterpret_cast<LONG_PTR>(&sources));
    for (const auto& entry : fs::directory_iterator(fs::path(QV_SOURCE_DIR) / "tests/peer/worlds/forms")) {
        std::ifstream in(entry.path(), std::ios::binary);
        sources.push_back({entry.path().filename().string(),
                           std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    int captions = 0;
    for (const Source& s : sources) {
        for (const auto& [text, prot] : CaptionsOf(s.bytes.data(), static_cast<uint32_t>(s.bytes.size()))) {
            ++captions;
            EXPECT_TRUE(prot) << s.name << ": the caption \"" << text << "\" is a tab stop";
        }
    }
    // The walk found the captions it checks ("User ID", "Title", ...).
    EXPECT_GT(captions, 20);
}

}  // namespace
