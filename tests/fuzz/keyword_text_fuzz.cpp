// Fuzz target for keyword texts (CIniFile): the input is a section name, a
// keyword, a value (0-separated) and then the text. Every look-up must stay inside
// the text; an edit that is accepted must read back, and repeating it must leave
// the text as it is (no section added twice).
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/handles.h"
#include "tqfile/kwfile.h"

namespace {

std::string Field(const uint8_t*& p, const uint8_t* end, size_t max) {
    std::string s;
    while (p < end && *p) {
        if (s.size() < max) s += static_cast<char>(*p);
        ++p;
    }
    if (p < end) ++p;
    return s;
}

std::string Text(const CIniFile& ini) {
    uint8_t st;
    const char* p = static_cast<const char*>(TQLock(ini.Text(), &st));
    std::string s(p ? p : "", ini.Length());
    TQUnLock(ini.Text(), st);
    return s;
}

// Names the scanner reads as one identifier: a letter or '_', then letters,
// digits and '_'.
bool PlainName(const std::string& s) {
    if (s.empty() || s.size() > 30 || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const std::string section = Field(p, end, 200), keyword = Field(p, end, 200), value = Field(p, end, 200);
    TQHandle h = 0;
    if (TQPtrToHandle(p, &h, static_cast<uint32_t>(end - p)) != 0) return 0;
    CIniFile ini;
    if (ini.Open(h) != 0) std::abort();
    char out[1024];
    (void)ini.GetIniKWValue(section.c_str(), keyword.c_str(), out, 1000);
    (void)ini.GetIniKWInt(section.c_str(), keyword.c_str(), 7);
    (void)ini.GetIniKWValue(nullptr, keyword.c_str(), out, 1000);

    if (PlainName(section) && PlainName(keyword)) {
        // A quoted string value: the writer escapes it, the reader must undo that.
        std::string printable;
        for (char c : value)
            if (c >= 0x20 && c < 0x7F) printable += c;
        if (ini.SetIniKWStr(section.c_str(), keyword.c_str(), printable.c_str()) == 0) {
            const std::string once = Text(ini);
            if (ini.GetIniKWValue(section.c_str(), keyword.c_str(), out, 1000) != 0) std::abort();
            if (printable != out) std::abort();
            if (ini.SetIniKWStr(section.c_str(), keyword.c_str(), printable.c_str()) != 0) std::abort();
            if (Text(ini) != once) std::abort();  // the same edit again changes nothing
        }
        (void)ini.DeleteIniKW(section.c_str(), keyword.c_str());
    }
    ini.Close(0);
    TQDispose(&h);
    return 0;
}
