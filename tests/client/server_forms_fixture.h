// Settings documents holding server resources for the form map and merge
// tests: form templates made by the form fixture builder (a window header
// with a title and one box, well over 64 bytes) and documents written through
// the settings-document code with extra resources added.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/settingsfile.h"
#include "foundation/handles.h"
#include "foundation/tqstrings.h"
#include "tests/framework/form_fixtures.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

namespace serverforms {

using formfixtures::Bytes;

// A template titled `title` with one string box.
inline Bytes FormTemplate(const std::string& title, int formValue = 0) {
    formfixtures::PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).PString(25, title).Int16(77, 0x548);
    if (formValue) s.Int16(24, formValue);
    s.Begin();
    s.Class(17).Int16(1, 1001).Rect(2, 10, 10, 30, 200);
    s.End();
    return s.Finish();
}

struct Resource {
    TQOSType type;
    int16_t id;
    Bytes data;
    std::string name;
};

inline CFile* SettingsFileNamed(const std::string& name) {
    mkdir((qvtest::Home() + "/" + kSettingsFolder).c_str(), 0700);
    CFile* f = NewDiskFile();
    EXPECT_EQ(SpecifyFile(f, kSettingsFolder, name.c_str()), 0);
    return f;
}

// The native path of settings/<name>.
inline std::string SettingsPath(const std::string& name) {
    return qvtest::Home() + "/" + kSettingsFolder + "/" + name;
}

// Adds the resources to an open document (read-write) and commits.
inline void AddResources(CResFile* doc, const std::vector<Resource>& resources) {
    for (const Resource& r : resources) {
        TQHandle h = 0;
        ASSERT_EQ(TQPtrToHandle(r.data.data(), &h, static_cast<uint32_t>(r.data.size())), 0);
        unsigned char name[256];
        CtoPstrncpy(name, r.name.c_str(), 255);
        ASSERT_EQ(doc->AddResource(h, r.type, r.id, name), 0);
    }
    ASSERT_EQ(doc->Commit(), 0);
}

// A new settings document with the keyword text and the resources, opened
// read-only; the caller disposes it.
inline CSettingsFile* MakeSettingsDoc(const std::string& name, const std::string& text,
                                      const std::vector<Resource>& resources) {
    CFile* f = SettingsFileNamed(name);
    EXPECT_EQ(CreateDefualtSettingsFile(f, text.c_str(), kSettingsFileType, kSettingsCreator), 0);
    auto* doc = new CSettingsFile;
    CFile* handed = f;
    EXPECT_EQ(doc->IByFile(&handed, 0), 0);
    if (handed) handed->Dispose();
    AddResources(doc, resources);
    EXPECT_EQ(doc->IByFile(nullptr, 1), 0);
    return doc;
}

}  // namespace serverforms
