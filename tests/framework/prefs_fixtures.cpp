#include "tests/framework/prefs_fixtures.h"

#include "foundation/resource_chain.h"

namespace prefsfixtures {

using formfixtures::PropStream;

const tPropListItem* CTestValueField::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CTestValueField", kPropCString, 0, 0, kClassID},
        QV_BOX_PROPERTY_ROWS(CTestValueField)
        {"Value", kPropInt32, QV_PROPERTY_OFFSET(CTestValueField, Value), 0, 11},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

namespace {

CPropertyRoot* NewTestValueField() { return new CTestValueField; }

Bytes TextBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

constexpr int32_t kEditable = 0xA00;

}  // namespace

void RegisterTestFields() {
    static const bool done = CPropertyRoot::RegisterClass(CTestValueField::kClassID, NewTestValueField) >= 0;
    (void)done;
}

Bytes PrefsFormTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 320).PString(25, "Preferences").Int16(77, 0x159);
    s.Begin();
    struct Check {
        int id, top;
        const char* caption;
        int state;
    };
    const Check checks[] = {{10101, 10, "Make this the default mail program", 0},
                            {10000, 30, "3-D look", 1},
                            {10001, 50, "Active scrolling", 1},
                            {10004, 70, "Use the forms background", 0}};
    for (const Check& c : checks) {
        s.Class(27).Int16(1, c.id).Rect(2, c.top, 10, c.top + 16, 300).Int32(3, kEditable);
        s.Raw(9, 13, TextBytes(c.caption));
        if (c.state != 0) s.Int16(85, c.state);
    }
    s.Class(17).Int16(1, 20002).Rect(2, 92, 10, 108, 110).Raw(9, 13, TextBytes("Background image:"));
    s.Class(62).Int16(1, 10002).Rect(2, 90, 115, 110, 300).Int32(3, kEditable);
    s.Class(17).Int16(1, 20102).Rect(2, 117, 10, 133, 110).Raw(9, 13, TextBytes("Download folder:"));
    s.Class(62).Int16(1, 10102).Rect(2, 115, 115, 135, 300).Int32(3, kEditable);
    struct Button {
        int id, left;
        const char* caption;
        int command;
        bool isDefault;
    };
    const Button buttons[] = {{1, 10, "OK", 100, true}, {2, 84, "Cancel", 101, false}, {3, 158, "Apply", 99, false},
                              {4, 232, "Reset", 105, false}};
    for (const Button& b : buttons) {
        s.Class(35).Int16(1, b.id).Rect(2, 160, b.left, 184, b.left + 68).Int32(3, b.isDefault ? 0x8000 : 0);
        s.Int32(14, b.command).Raw(9, 13, TextBytes(b.caption));
    }
    s.End();
    return s.Finish();
}

Bytes PropEditTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 200, 300).PString(25, "Edit");
    s.Begin();
    s.Class(CTestValueField::kClassID).Int16(1, 1).Rect(2, 10, 10, 26, 100).Int32(3, kEditable);
    s.Int32(81, (2000 << 16) | (1 << 8) | 3);
    s.Class(CTestValueField::kClassID).Int16(1, 2001).Rect(2, 30, 10, 46, 100).Int32(3, kEditable).Int32(11, 7);
    s.Class(17).Int16(1, 2002).Rect(2, 50, 10, 70, 200).Int32(3, kEditable);
    s.Class(CTestValueField::kClassID).Int16(1, 2003).Rect(2, 75, 10, 91, 100).Int32(11, 99);
    s.Class(12).Int16(1, 2100).Rect(2, 100, 10, 116, 100).Int32(3, kEditable).Int16(4, CTestValueField::kClassID);
    s.Begin();
    s.Class(CTestValueField::kClassID).Int32(3, kEditable).Int32(11, 5);
    s.End();
    s.End();
    return s.Finish();
}

Bytes DefaultsTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 150, 300).PString(25, "Defaults");
    s.Begin();
    s.Class(CTestValueField::kClassID).Int16(1, 1150).Rect(2, 10, 10, 26, 100).Int32(3, kEditable).Int32(11, 1);
    s.Class(CTestValueField::kClassID).Int16(1, 1152).Rect(2, 30, 10, 46, 100).Int32(3, kEditable).Int32(11, 32400);
    s.Class(CTestValueField::kClassID).Int16(1, 10000).Rect(2, 50, 10, 66, 100).Int32(3, kEditable).Int32(11, 1);
    s.Class(17).Int16(1, 1109).Rect(2, 70, 10, 90, 200).Int32(3, kEditable).Raw(9, 13, TextBytes("Regards"));
    s.Class(CTestValueField::kClassID).Int16(1, 50).Rect(2, 95, 10, 111, 100).Int32(11, 3);
    s.End();
    return s.Finish();
}

Bytes KeywordTemplate() {
    PropStream s;
    s.Class(13).Rect(2, 0, 0, 150, 300).PString(25, "Connection");
    s.Begin();
    s.Class(17).Int16(1, 3001).Rect(2, 10, 10, 30, 200).Int32(3, kEditable);
    s.Class(CTestValueField::kClassID).Int16(1, 3002).Rect(2, 35, 10, 51, 100).Int32(3, kEditable).Int32(11, -1);
    s.Class(CTestValueField::kClassID).Int16(1, 3003).Rect(2, 55, 10, 71, 100).Int32(3, kEditable).Int32(11, -1);
    s.Class(17).Int16(1, 3004).Rect(2, 75, 10, 95, 200).Int32(3, kEditable);
    s.Class(CTestValueField::kClassID).Int16(1, 3005).Rect(2, 100, 10, 116, 100).Int32(3, kEditable).Int32(11, -1);
    s.End();
    return s.Finish();
}

TemplateModule::TemplateModule(std::vector<std::pair<int16_t, Bytes>> templates) {
    RegisterTestFields();
    fData.reserve(templates.size());
    for (auto& t : templates) {
        fData.push_back(std::move(t.second));
        fEntries.push_back(QvResourceEntry{"QVft", 0, nullptr, static_cast<unsigned>(t.first), nullptr,
                                           static_cast<uint32_t>(fData.back().size())});
    }
    for (size_t i = 0; i < fEntries.size(); ++i) fEntries[i].data = fData[i].data();
    fTable = QvResourceTable{fEntries.data(), static_cast<uint32_t>(fEntries.size())};
    fInstance = QvRegisterResourceModule(&fTable);
    fFile = new CWinResFile;
    fFile->IByInstance(fInstance);
    TQSetCurrentResMem(fFile);
}

TemplateModule::~TemplateModule() {
    TQSetCurrentResMem(nullptr);
    fFile->Dispose();
    QvUnregisterResourceModule(fInstance);
}

}  // namespace prefsfixtures
