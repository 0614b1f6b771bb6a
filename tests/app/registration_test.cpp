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

}  // namespace
