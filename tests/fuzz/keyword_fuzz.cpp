// fuzz-links: qvframework
// Fuzz target for the keyword form's reader: any text (the first line names the
// section) opens in a keyword form whose fields take the values of five
// keywords, and writing the unchanged fields back stays inside the text. A text
// that names none of the keywords comes back byte for byte (less the trailing
// zero bytes the form drops); one that does is written back as text the form
// reads again.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/forms/keyword.h"
#include "framework/windows/app.h"
#include "platform/clock.h"
#include "platform/resources.h"
#include "tests/fuzz/support/classes.h"

namespace {

// A field that holds one 32-bit value.
class CValueField : public CBox {
public:
    static constexpr int32_t kClassID = 257;
    const tPropListItem* GetPropertyTablePtr() const override {
        static const tPropListItem table[] = {
            {"CValueField", kPropCString, 0, 0, kClassID},
            QV_BOX_PROPERTY_ROWS(CValueField)
            {"Value", kPropInt32, QV_PROPERTY_OFFSET(CValueField, Value), 0, 11},
            {nullptr, 0, 0, 0, 0},
        };
        return table;
    }
    bool IsA(int32_t classId) const override { return classId == kClassID || CBox::IsA(classId); }
    int GetLong(int32_t* value) override {
        *value = Value;
        return 1;
    }
    int SetLong(int32_t value) override {
        Value = value;
        return 1;
    }
    int32_t Value = -1;
};

CPropertyRoot* NewValueField() { return new CValueField; }

void Record(std::vector<uint8_t>& s, int id, int kind, std::vector<uint8_t> data) {
    s.push_back(static_cast<uint8_t>(2 + data.size()));
    s.push_back(static_cast<uint8_t>(id));
    s.push_back(static_cast<uint8_t>(kind));
    s.insert(s.end(), data.begin(), data.end());
}
std::vector<uint8_t> BE16(int v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
std::vector<uint8_t> BE32(uint32_t v) {
    return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v)};
}
std::vector<uint8_t> Rect(int top) {
    std::vector<uint8_t> r = BE16(top);
    for (int v : {10, top + 16, 200}) {
        const std::vector<uint8_t> b = BE16(v);
        r.insert(r.end(), b.begin(), b.end());
    }
    return r;
}

// Form 600: string fields 1 and 4 and 5, value fields 2 and 3, all editable.
std::vector<uint8_t> Template() {
    std::vector<uint8_t> s;
    Record(s, 253, 2, BE16(2));
    Record(s, 250, 2, BE16(13));
    Record(s, 2, 12, {0, 0, 0, 0, 0, 150, 0, 220});
    Record(s, 251, 0, {});
    const int classes[] = {17, CValueField::kClassID, CValueField::kClassID, 17, 17};
    for (int i = 0; i < 5; ++i) {
        Record(s, 250, 2, BE16(classes[i]));
        Record(s, 1, 2, BE16(i + 1));
        Record(s, 2, 12, Rect(5 + 20 * i));
        Record(s, 3, 3, BE32(0xA00));
    }
    Record(s, 252, 0, {});
    Record(s, 255, 0, {});
    return s;
}

tKeyWordList kTable[] = {
    {"Host", kKWString, 0, 0, 1}, {"Port", kKWLong, 0, 0, 2}, {"Retries", kKWShort, 0, 0, 3},
    {"User", kKWString, 0, 0, 4}, {"Name", kKWString, 0, 0, 5}, {"", 0, 0, 0, 0},
};
tKeyWordList* kTables[] = {kTable, nullptr};

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string TextOf(TQHandle h) {
    const char* p = static_cast<const char*>(TQLock(h, nullptr));
    std::string s(p != nullptr ? p : "", p != nullptr ? TQGetHandleSize(h) : 0);
    TQUnLock(h, 0);
    return s;
}

void Ready() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    setenv("QV_DISPLAY", "headless", 0);
    QvClockUseFake(true);
    RegisterFuzzClasses();
    CPropertyRoot::RegisterClass(CValueField::kClassID, NewValueField);
    static std::vector<uint8_t> form = Template();
    static QvResourceEntry entry{"QVft", 0, nullptr, 600, form.data(), static_cast<uint32_t>(form.size())};
    static QvResourceTable table{&entry, 1};
    static CWinResFile* file = new CWinResFile;
    file->IByInstance(QvRegisterResourceModule(&table));
    TQSetCurrentResMem(file);
    static CApp* app = new CApp;
    app->IApp(0);
    // The application's windows go before the process ends, as the program's do.
    std::atexit([] {
        app->Dispose();
        TQSetCurrentResMem(nullptr);
        file->Dispose();
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    Ready();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t eol = input.find('\n');
    std::string section = eol == std::string::npos ? std::string() : input.substr(0, eol);
    if (section.size() > 40 || section.find('\0') != std::string::npos) section.clear();
    std::string text = eol == std::string::npos ? input : input.substr(eol + 1);
    unsigned char pSection[65];
    pSection[0] = static_cast<unsigned char>(section.size());
    std::memcpy(pSection + 1, section.data(), section.size());

    TQHandle h = TQNewHandle(0);
    if (h == 0) return 0;
    if (!text.empty() && TQPtrToXHandle(text.data(), h, static_cast<uint32_t>(text.size())) != 0) {
        TQDispose(&h);
        return 0;
    }
    auto* form = new CKWForm;
    if (form->IKWFormByHandle(&h, 600, kTables, pSection) != 0) {
        form->Dispose();
        if (h != 0) TQDispose(&h);
        return 0;
    }
    if (h != 0) std::abort();  // the form owns the text once it opened

    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == 0) trimmed.pop_back();
    const std::string read = TextOf(form->GetConfigHandleRef());
    if (form->GetSetItems(0) != 1) std::abort();  // nothing to save: it always closes
    const std::string written = TextOf(form->GetConfigHandleRef());

    const std::string lower = Lower(trimmed);
    bool named = false;
    for (const char* k : {"host", "port", "retries", "user", "name"}) named |= lower.find(k) != std::string::npos;
    if (!named && (read != trimmed || written != trimmed)) std::abort();

    // What was written reads again: a second form over it opens and writes.
    TQHandle again = TQNewHandle(0);
    if (again != 0 && (written.empty() || TQPtrToXHandle(written.data(), again, written.size()) == 0)) {
        auto* second = new CKWForm;
        if (second->IKWFormByHandle(&again, 600, kTables, pSection) == 0) second->GetSetItems(0);
        second->Dispose();
    }
    if (again != 0) TQDispose(&again);
    form->Dispose();
    return 0;
}
