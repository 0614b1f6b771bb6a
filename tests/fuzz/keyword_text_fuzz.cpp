// Fuzz target for keyword texts (CIniFile): the input is a section name, a
// keyword, a value (0-separated) and then the text. Every look-up must stay inside
// the text; an edit that is accepted must read back, repeating it must leave the
// text as it is (no section added twice), and it must leave what the reader gives
// for every other keyword of the section.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>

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

// Up to 16 names of the text that the scanner could read as keywords, other
// than `skip`.
std::vector<std::string> NamesOf(const std::string& text, const std::string& skip) {
    std::vector<std::string> names;
    for (size_t i = 0; i < text.size() && names.size() < 16;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!(std::isalpha(c) || c == '_')) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_')) ++j;
        std::string name = text.substr(i, j - i);
        if (name.size() <= 30 && strcasecmp(name.c_str(), skip.c_str()) != 0) names.push_back(name);
        i = j;
    }
    return names;
}

std::string Answer(CIniFile& ini, const std::string& section, const std::string& name) {
    char out[1024];
    const int r = ini.GetIniKWValue(section.c_str(), name.c_str(), out, 1000);
    // No such section and no such keyword are the same answer: an edit may add
    // the section.
    return r == 0 ? std::string("found:") + out : std::string(r == 1 || r == 2 ? "absent" : std::to_string(r));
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
        // What the reader gives for the other names of the text (a look-up of
        // one without a value adds an empty one, so each is read twice).
        const std::vector<std::string> others = NamesOf(Text(ini), keyword);
        std::vector<std::string> before;
        for (int pass = 0; pass < 2; ++pass) {
            before.clear();
            for (const std::string& name : others) before.push_back(Answer(ini, section, name));
        }
        const int set = ini.SetIniKWStr(section.c_str(), keyword.c_str(), printable.c_str());
        for (size_t i = 0; set == 0 && i < others.size(); ++i)
            if (Answer(ini, section, others[i]) != before[i]) std::abort();
        if (set == 0) {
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
