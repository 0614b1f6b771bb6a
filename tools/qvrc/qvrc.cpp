// qvrc: compiles the program's resource scripts into a C++ table that is linked
// into the program (platform/resources.h serves it through the Windows resource
// calls).
//
// Usage: qvrc --symbol NAME --output OUT.cpp [--depfile OUT.d] INPUT.rc...
//
// The scripts use a subset of the familiar resource-script syntax:
//   #define NAME number        #include "defs.h" (only its #define lines count)
//   STRINGTABLE { id, "text" ... }
//   id MENU { POPUP "&File" { MENUITEM "&Open", 100  MENUITEM SEPARATOR } }
//   id ACCELERATORS { "^C", 100   VK_F1, 101, VIRTKEY, CONTROL }
//   id DIALOG x, y, cx, cy     (or DIALOGEX x, y, cx, cy [, helpId]) followed by
//     STYLE, EXSTYLE, CAPTION, FONT, CLASS, MENU lines, then { controls }:
//     CONTROL "text", id, class, style, x, y, cx, cy [, exStyle [, helpId]]
//     LTEXT/RTEXT/CTEXT/PUSHBUTTON/DEFPUSHBUTTON/CHECKBOX/AUTOCHECKBOX/
//     RADIOBUTTON/AUTORADIOBUTTON/GROUPBOX "text", id, x, y, cx, cy [, style [, exStyle]]
//     EDITTEXT id, x, y, cx, cy [, style [, exStyle]]
//     ICON icon, id, x, y [, cx, cy [, style [, exStyle]]]
//     Styles combine with | and drop bits with NOT; the window, dialog, button,
//     static and edit style names are known.
//   name TYPE "file"           (ICON, BITMAP, CURSOR, RCDATA or a user type)
//   name TYPE { "text", 1, 2L } inline data: strings are their bytes (no
//                               terminator), numbers 16-bit and L-suffixed numbers
//                               32-bit, both big-endian like all of this program's
//                               stored data.
// BEGIN and END may stand for braces. Script text is UTF-8 and is stored in the
// program's system charset (Windows-1252).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    std::fprintf(stderr, "%s: error: %s\n", where.c_str(), what.c_str());
    std::exit(1);
}

// Code points of Windows-1252 bytes 0x80-0x9F (0 where the byte is undefined).
const uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0};

bool CodePointTo1252(uint32_t cp, unsigned char& out) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        out = static_cast<unsigned char>(cp);
        return true;
    }
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp) {
            out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

struct Token {
    enum Kind { End, Ident, Number, String, Punct } kind = End;
    std::string text;   // identifier, punctuation, or string bytes (system charset)
    uint32_t value = 0;
    bool isLong = false;
    std::string where;
};

class Lexer {
public:
    Lexer(std::string text, std::string file) : text_(std::move(text)), file_(std::move(file)) {}

    std::string Where() const { return file_ + ":" + std::to_string(line_); }

    // Preprocessor lines are handed to the callback and skipped.
    template <typename F>
    Token Next(F&& onDirective) {
        for (;;) {
            SkipSpace();
            if (pos_ >= text_.size()) return Make(Token::End, "");
            char c = text_[pos_];
            if (c == '#' && AtLineStart()) {
                size_t end = text_.find('\n', pos_);
                if (end == std::string::npos) end = text_.size();
                onDirective(text_.substr(pos_, end - pos_), Where());
                pos_ = end;
                continue;
            }
            if (c == '"') return LexString();
            if (std::isdigit(static_cast<unsigned char>(c)) ||
                (c == '-' && pos_ + 1 < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))))
                return LexNumber();
            if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                size_t start = pos_;
                while (pos_ < text_.size() &&
                       (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
                    ++pos_;
                return Make(Token::Ident, text_.substr(start, pos_ - start));
            }
            ++pos_;
            return Make(Token::Punct, std::string(1, c));
        }
    }

private:
    Token Make(Token::Kind kind, std::string text) {
        Token t;
        t.kind = kind;
        t.text = std::move(text);
        t.where = Where();
        return t;
    }

    bool AtLineStart() const {
        for (size_t i = pos_; i > 0; --i) {
            char p = text_[i - 1];
            if (p == '\n') return true;
            if (p != ' ' && p != '\t') return false;
        }
        return true;
    }

    void SkipSpace() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (text_.compare(pos_, 2, "//") == 0) {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (text_.compare(pos_, 2, "/*") == 0) {
                size_t end = text_.find("*/", pos_ + 2);
                if (end == std::string::npos) Fail(Where(), "unterminated comment");
                for (size_t i = pos_; i < end; ++i)
                    if (text_[i] == '\n') ++line_;
                pos_ = end + 2;
            } else {
                break;
            }
        }
    }

    Token LexNumber() {
        size_t start = pos_;
        bool negative = false;
        if (text_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        int base = 10;
        if (text_.compare(pos_, 2, "0x") == 0 || text_.compare(pos_, 2, "0X") == 0) {
            base = 16;
            pos_ += 2;
        }
        size_t digits = pos_;
        while (pos_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[pos_]))) {
            if (base == 10 && !std::isdigit(static_cast<unsigned char>(text_[pos_]))) break;
            ++pos_;
        }
        if (digits == pos_) Fail(Where(), "bad number");
        uint64_t v = std::strtoull(text_.substr(digits, pos_ - digits).c_str(), nullptr, base);
        Token t = Make(Token::Number, text_.substr(start, pos_ - start));
        if (pos_ < text_.size() && (text_[pos_] == 'L' || text_[pos_] == 'l')) {
            t.isLong = true;
            ++pos_;
        }
        if (pos_ < text_.size() && (text_[pos_] == 'U' || text_[pos_] == 'u')) ++pos_;
        t.value = static_cast<uint32_t>(negative ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : v);
        return t;
    }

    // A string literal; adjacent quotes ("") stand for one quote. UTF-8 text is
    // converted to the system charset; escapes give bytes directly.
    Token LexString() {
        Token t = Make(Token::String, "");
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') Fail(Where(), "unterminated string");
            unsigned char c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
                    out += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                break;
            }
            if (c == '\\') {
                ++pos_;
                if (pos_ >= text_.size()) Fail(Where(), "bad escape");
                char e = text_[pos_++];
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'a': out += '\a'; break;
                    case '\\': out += '\\'; break;
                    case '"': out += '"'; break;
                    case 'x': {
                        size_t s = pos_;
                        while (pos_ < text_.size() && pos_ - s < 2 && std::isxdigit(static_cast<unsigned char>(text_[pos_])))
                            ++pos_;
                        if (s == pos_) Fail(Where(), "bad \\x escape");
                        out += static_cast<char>(std::strtoul(text_.substr(s, pos_ - s).c_str(), nullptr, 16));
                        break;
                    }
                    default:
                        if (e >= '0' && e <= '7') {
                            size_t s = pos_ - 1;
                            while (pos_ < text_.size() && pos_ - s < 3 && text_[pos_] >= '0' && text_[pos_] <= '7') ++pos_;
                            out += static_cast<char>(std::strtoul(text_.substr(s, pos_ - s).c_str(), nullptr, 8));
                        } else {
                            Fail(Where(), std::string("unknown escape \\") + e);
                        }
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            // UTF-8 sequence.
            int len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 0;
            if (len == 0 || pos_ + len > text_.size()) Fail(Where(), "bad UTF-8 in string");
            uint32_t cp = c & (0xFF >> (len + 1));
            for (int i = 1; i < len; ++i) {
                unsigned char cc = static_cast<unsigned char>(text_[pos_ + i]);
                if ((cc & 0xC0) != 0x80) Fail(Where(), "bad UTF-8 in string");
                cp = (cp << 6) | (cc & 0x3F);
            }
            unsigned char b;
            if (!CodePointTo1252(cp, b)) Fail(Where(), "character U+" + std::to_string(cp) + " has no Windows-1252 form");
            out += static_cast<char>(b);
            pos_ += len;
        }
        t.text = out;
        return t;
    }

    std::string text_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
};

struct Resource {
    std::string typeName;  // empty: integer type
    unsigned typeId = 0;
    std::string name;      // empty: integer id
    unsigned id = 0;
    std::vector<unsigned char> data;
    std::string where;
};

const std::map<std::string, unsigned> kPredefinedTypes = {
    {"CURSOR", 1}, {"BITMAP", 2}, {"ICON", 3}, {"MENU", 4}, {"DIALOG", 5}, {"FONT", 8},
    {"ACCELERATORS", 9}, {"RCDATA", 10}, {"MESSAGETABLE", 11}, {"VERSIONINFO", 16}};

const std::set<std::string> kLoadOptions = {"LOADONCALL", "MOVEABLE", "DISCARDABLE", "PURE",
                                            "PRELOAD",    "IMPURE",   "FIXED",       "SHARED",
                                            "NONSHARED"};

std::map<std::string, uint32_t> VirtualKeys() {
    std::map<std::string, uint32_t> k = {
        {"VK_BACK", 0x08},   {"VK_TAB", 0x09},    {"VK_RETURN", 0x0D}, {"VK_SHIFT", 0x10},
        {"VK_CONTROL", 0x11}, {"VK_MENU", 0x12},  {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20},
        {"VK_PRIOR", 0x21},  {"VK_NEXT", 0x22},   {"VK_END", 0x23},    {"VK_HOME", 0x24},
        {"VK_LEFT", 0x25},   {"VK_UP", 0x26},     {"VK_RIGHT", 0x27},  {"VK_DOWN", 0x28},
        {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E}, {"VK_HELP", 0x2F},   {"VK_ADD", 0x6B},
        {"VK_SUBTRACT", 0x6D}};
    for (int i = 1; i <= 24; ++i) k["VK_F" + std::to_string(i)] = 0x6F + i;
    return k;
}

// Style names a dialog script may use.
const std::map<std::string, uint32_t> kStyleNames = {
    {"WS_OVERLAPPED", 0}, {"WS_POPUP", 0x80000000}, {"WS_CHILD", 0x40000000}, {"WS_MINIMIZE", 0x20000000},
    {"WS_VISIBLE", 0x10000000}, {"WS_DISABLED", 0x08000000}, {"WS_CLIPSIBLINGS", 0x04000000},
    {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000}, {"WS_CAPTION", 0x00C00000},
    {"WS_BORDER", 0x00800000}, {"WS_DLGFRAME", 0x00400000}, {"WS_VSCROLL", 0x00200000},
    {"WS_HSCROLL", 0x00100000}, {"WS_SYSMENU", 0x00080000}, {"WS_THICKFRAME", 0x00040000},
    {"WS_GROUP", 0x00020000}, {"WS_TABSTOP", 0x00010000}, {"WS_MINIMIZEBOX", 0x00020000},
    {"WS_MAXIMIZEBOX", 0x00010000},
    {"WS_EX_DLGMODALFRAME", 0x1}, {"WS_EX_NOPARENTNOTIFY", 0x4}, {"WS_EX_TOPMOST", 0x8},
    {"WS_EX_TRANSPARENT", 0x20}, {"WS_EX_TOOLWINDOW", 0x80}, {"WS_EX_WINDOWEDGE", 0x100},
    {"WS_EX_CLIENTEDGE", 0x200}, {"WS_EX_CONTEXTHELP", 0x400}, {"WS_EX_CONTROLPARENT", 0x10000},
    {"WS_EX_STATICEDGE", 0x20000},
    {"DS_ABSALIGN", 0x1}, {"DS_SYSMODAL", 0x2}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
    {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100}, {"DS_SETFOREGROUND", 0x200}, {"DS_3DLOOK", 0x4},
    {"DS_FIXEDSYS", 0x8}, {"DS_NOFAILCREATE", 0x10}, {"DS_CONTROL", 0x400}, {"DS_CENTER", 0x800},
    {"DS_CENTERMOUSE", 0x1000}, {"DS_CONTEXTHELP", 0x2000}, {"DS_SHELLFONT", 0x48},
    {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
    {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
    {"BS_USERBUTTON", 0x8}, {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
    {"BS_TEXT", 0x0}, {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200},
    {"BS_CENTER", 0x300}, {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00},
    {"BS_MULTILINE", 0x2000}, {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
    {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
    {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
    {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
    {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
    {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_SUNKEN", 0x1000},
    {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
    {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
    {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000}};

void PutLE32(std::vector<unsigned char>& d, uint32_t v) {
    for (int i = 0; i < 4; ++i) d.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutSz(std::vector<unsigned char>& d, const std::string& s) {
    d.insert(d.end(), s.begin(), s.end());
    d.push_back(0);
}

void PutBE16(std::vector<unsigned char>& d, uint32_t v) {
    d.push_back(static_cast<unsigned char>(v >> 8));
    d.push_back(static_cast<unsigned char>(v));
}
void PutBE32(std::vector<unsigned char>& d, uint32_t v) {
    PutBE16(d, v >> 16);
    PutBE16(d, v & 0xFFFF);
}
void PutLE16(std::vector<unsigned char>& d, uint32_t v) {
    d.push_back(static_cast<unsigned char>(v));
    d.push_back(static_cast<unsigned char>(v >> 8));
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string ReadFile(const fs::path& p, const std::string& where) {
    std::ifstream in(p, std::ios::binary);
    if (!in) Fail(where, "cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Compiler {
public:
    std::vector<Resource> resources;
    std::map<unsigned, std::string> strings;  // string table
    std::map<unsigned, std::string> stringWhere;
    std::set<std::string> dependencies;

    void CompileFile(const fs::path& path) {
        dependencies.insert(fs::absolute(path).string());
        Lexer lex(ReadFile(path, path.string()), path.string());
        dir_ = path.parent_path();
        lex_ = &lex;
        Advance();
        while (tok_.kind != Token::End) Statement();
        lex_ = nullptr;
    }

    void ReadDefines(const fs::path& path, const std::string& where) {
        dependencies.insert(fs::absolute(path).string());
        std::istringstream in(ReadFile(path, where));
        std::string line;
        int n = 0;
        while (std::getline(in, line)) {
            ++n;
            Directive(line, path.string() + ":" + std::to_string(n), path.parent_path());
        }
    }

private:
    Lexer* lex_ = nullptr;
    Token tok_;
    fs::path dir_;
    std::map<std::string, uint32_t> defines_ = VirtualKeys();

    void Directive(const std::string& line, const std::string& where, const fs::path& dir) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "#define") {
            std::string name, value;
            in >> name;
            std::getline(in, value);
            size_t c = value.find("//");
            if (c != std::string::npos) value.erase(c);
            std::istringstream v(value);
            std::string first;
            v >> first;
            if (first.empty()) return;  // a flag macro, no value
            while (!first.empty() && (first.front() == '(')) first.erase(0, 1);
            while (!first.empty() && (first.back() == ')' || first.back() == 'L' || first.back() == 'U')) first.pop_back();
            char* end = nullptr;
            unsigned long long n = std::strtoull(first.c_str(), &end, 0);
            if (end && *end == 0 && !first.empty())
                defines_[name] = static_cast<uint32_t>(n);
            else if (defines_.count(first))
                defines_[name] = defines_[first];
        } else if (word == "#include") {
            std::string rest;
            std::getline(in, rest);
            size_t a = rest.find('"'), b = rest.rfind('"');
            if (a == std::string::npos || b <= a) Fail(where, "bad #include");
            ReadDefines(dir / rest.substr(a + 1, b - a - 1), where);
        }
        // Other directives (#pragma, #if guards in headers) are ignored.
    }

    void Advance() {
        tok_ = lex_->Next([this](const std::string& line, const std::string& where) { Directive(line, where, dir_); });
    }

    bool IsPunct(const char* p) const { return tok_.kind == Token::Punct && tok_.text == p; }
    bool IsWord(const char* w) const { return tok_.kind == Token::Ident && Upper(tok_.text) == w; }
    bool IsOpen() const { return IsPunct("{") || IsWord("BEGIN"); }
    bool IsClose() const { return IsPunct("}") || IsWord("END"); }

    void ExpectOpen() {
        if (!IsOpen()) Fail(tok_.where, "expected { or BEGIN");
        Advance();
    }
    void SkipComma() {
        if (IsPunct(",")) Advance();
    }

    // number, defined name, or a | / + combination of them.
    bool TryNumber(uint32_t& out) {
        uint32_t v;
        if (!TryPrimary(v)) return false;
        while (IsPunct("|") || IsPunct("+")) {
            bool orOp = IsPunct("|");
            Advance();
            uint32_t r;
            if (!TryPrimary(r)) Fail(tok_.where, "expected a number");
            v = orOp ? (v | r) : (v + r);
        }
        out = v;
        return true;
    }
    bool TryPrimary(uint32_t& out) {
        if (tok_.kind == Token::Number) {
            out = tok_.value;
            Advance();
            return true;
        }
        if (tok_.kind == Token::Ident && defines_.count(tok_.text)) {
            out = defines_[tok_.text];
            Advance();
            return true;
        }
        if (IsPunct("(")) {
            Advance();
            if (!TryNumber(out)) Fail(tok_.where, "expected a number");
            if (!IsPunct(")")) Fail(tok_.where, "expected )");
            Advance();
            return true;
        }
        return false;
    }
    uint32_t Number() {
        uint32_t v;
        if (!TryNumber(v)) Fail(tok_.where, "expected a number, found '" + tok_.text + "'");
        return v;
    }

    void Statement() {
        std::string where = tok_.where;
        if (IsWord("STRINGTABLE")) {
            Advance();
            while (tok_.kind == Token::Ident && kLoadOptions.count(Upper(tok_.text))) Advance();
            ExpectOpen();
            while (!IsClose()) {
                std::string w = tok_.where;
                uint32_t id = Number();
                SkipComma();
                if (tok_.kind != Token::String) Fail(tok_.where, "expected a string");
                if (strings.count(id)) Fail(w, "string " + std::to_string(id) + " defined twice (first at " + stringWhere[id] + ")");
                if (tok_.text.size() > 0xFFFF) Fail(w, "string too long");
                strings[id] = tok_.text;
                stringWhere[id] = w;
                Advance();
            }
            Advance();
            return;
        }
        if (IsWord("LANGUAGE")) {  // LANGUAGE x, y: ignored
            Advance();
            Number();
            SkipComma();
            Number();
            return;
        }
        Resource r;
        r.where = where;
        uint32_t id;
        if (TryNumber(id)) {
            r.id = id & 0xFFFF;
        } else if (tok_.kind == Token::Ident || tok_.kind == Token::String) {
            r.name = Upper(tok_.text);
            Advance();
        } else {
            Fail(tok_.where, "expected a resource name or id");
        }
        // The type.
        std::string typeWord;
        if (tok_.kind == Token::Ident) {
            typeWord = Upper(tok_.text);
            auto pre = kPredefinedTypes.find(typeWord);
            if (pre != kPredefinedTypes.end())
                r.typeId = pre->second;
            else if (defines_.count(tok_.text))
                r.typeId = defines_[tok_.text];
            else
                r.typeName = typeWord;
            Advance();
        } else if (tok_.kind == Token::String) {
            r.typeName = Upper(tok_.text);
            Advance();
        } else if (tok_.kind == Token::Number) {
            r.typeId = tok_.value;
            Advance();
        } else {
            Fail(tok_.where, "expected a resource type");
        }
        while (tok_.kind == Token::Ident && kLoadOptions.count(Upper(tok_.text))) Advance();
        if (typeWord == "VERSIONINFO") Fail(where, typeWord + " resources are not supported by this compiler");
        if (typeWord == "DIALOG" || typeWord == "DIALOGEX") {
            r.typeId = 5;
            r.typeName.clear();
            Dialog(r.data, typeWord == "DIALOGEX");
        } else if (typeWord == "MENU") {
            r.data = {0, 0, 0, 0};
            ExpectOpen();
            MenuItems(r.data);
            Advance();
        } else if (typeWord == "ACCELERATORS") {
            ExpectOpen();
            Accelerators(r.data);
            Advance();
        } else if (tok_.kind == Token::String) {
            std::string file = tok_.text;
            Advance();
            fs::path p = dir_ / file;
            dependencies.insert(fs::absolute(p).string());
            std::string bytes = ReadFile(p, where);
            r.data.assign(bytes.begin(), bytes.end());
        } else if (IsOpen()) {
            Advance();
            while (!IsClose()) {
                if (tok_.kind == Token::String) {
                    r.data.insert(r.data.end(), tok_.text.begin(), tok_.text.end());
                    Advance();
                } else if (tok_.kind == Token::Number) {
                    bool isLong = tok_.isLong;
                    uint32_t v = Number();
                    if (isLong)
                        PutBE32(r.data, v);
                    else
                        PutBE16(r.data, v);
                } else {
                    uint32_t v = Number();
                    PutBE16(r.data, v);
                }
                SkipComma();
            }
            Advance();
        } else {
            Fail(tok_.where, "expected a file name or a data block");
        }
        for (const auto& other : resources) {
            if (other.typeName == r.typeName && other.typeId == r.typeId && other.name == r.name && other.id == r.id)
                Fail(where, "resource defined twice (first at " + other.where + ")");
        }
        resources.push_back(std::move(r));
    }

    // A style: numbers and names combined with | or +; "NOT name" clears bits.
    // `base` holds the bits that stand unless cleared.
    uint32_t Style(uint32_t base) {
        uint32_t v = base;
        bool first = true;
        for (;;) {
            if (!first) {
                if (!IsPunct("|") && !IsPunct("+")) break;
                Advance();
            }
            first = false;
            bool negate = false;
            if (IsWord("NOT")) {
                negate = true;
                Advance();
            }
            uint32_t term = 0;
            if (tok_.kind == Token::Ident && kStyleNames.count(Upper(tok_.text)) && !defines_.count(tok_.text)) {
                term = kStyleNames.at(Upper(tok_.text));
                Advance();
            } else if (!TryPrimary(term)) {
                Fail(tok_.where, "expected a style, found '" + tok_.text + "'");
            }
            if (negate)
                v &= ~term;
            else
                v |= term;
        }
        return v;
    }

    // A number after an optional comma, when one follows; false at the end of the
    // statement (a new keyword or the closing brace).
    bool OptionalComma() {
        if (!IsPunct(",")) return false;
        Advance();
        return true;
    }

    int16_t Coordinate() { return static_cast<int16_t>(static_cast<int32_t>(Number())); }

    std::string Text() {
        if (tok_.kind != Token::String) Fail(tok_.where, "expected a string");
        std::string t = tok_.text;
        Advance();
        return t;
    }

    // Layout (little-endian, the layout of platform/resources.h): header, then the
    // items, each with its class, text and geometry in dialog units.
    void Dialog(std::vector<unsigned char>& d, bool extended) {
        int16_t x = Coordinate();
        SkipComma();
        int16_t y = Coordinate();
        SkipComma();
        int16_t cx = Coordinate();
        SkipComma();
        int16_t cy = Coordinate();
        uint32_t helpId = 0;
        if (extended && OptionalComma()) helpId = Number();
        uint32_t style = 0x80000000 | 0x00800000 | 0x00080000;  // WS_POPUP | WS_BORDER | WS_SYSMENU
        uint32_t exStyle = 0;
        std::string caption, face, className, menu;
        uint32_t pointSize = 0, weight = 0, italic = 0, charset = 1;
        bool hasCaption = false;
        for (;;) {
            if (IsWord("STYLE")) {
                Advance();
                style = Style(0);
            } else if (IsWord("EXSTYLE")) {
                Advance();
                exStyle = Style(0);
            } else if (IsWord("CAPTION")) {
                Advance();
                caption = Text();
                hasCaption = true;
            } else if (IsWord("FONT")) {
                Advance();
                pointSize = Number();
                SkipComma();
                face = Text();
                if (extended && OptionalComma()) {
                    weight = Number();
                    if (OptionalComma()) italic = Number();
                    if (OptionalComma()) charset = Number();
                }
            } else if (IsWord("CLASS")) {
                Advance();
                className = Text();
            } else if (IsWord("MENU")) {
                Advance();
                if (tok_.kind == Token::String || tok_.kind == Token::Ident) {
                    menu = Upper(tok_.text);
                    Advance();
                } else {
                    menu = "#" + std::to_string(Number());
                }
            } else if (IsWord("LANGUAGE")) {
                Advance();
                Number();
                SkipComma();
                Number();
            } else if (IsWord("CHARACTERISTICS") || IsWord("VERSION")) {
                Advance();
                Number();
            } else {
                break;
            }
        }
        if (hasCaption) style |= 0x00C00000;  // WS_CAPTION
        if (pointSize) style |= 0x40;  // DS_SETFONT
        ExpectOpen();
        std::vector<unsigned char> items;
        unsigned count = 0;
        while (!IsClose()) {
            if (tok_.kind == Token::End) Fail(tok_.where, "unterminated dialog");
            DialogItem(items, extended);
            ++count;
        }
        Advance();
        if (count > 0xFFFF) Fail(tok_.where, "too many controls");
        PutLE32(d, style);
        PutLE32(d, exStyle);
        PutLE32(d, helpId);
        for (int16_t v : {x, y, cx, cy}) PutLE16(d, static_cast<uint16_t>(v));
        PutLE16(d, count);
        PutLE16(d, pointSize);
        PutLE16(d, weight);
        d.push_back(static_cast<unsigned char>(italic != 0));
        d.push_back(static_cast<unsigned char>(charset));
        PutSz(d, menu);
        PutSz(d, className);
        PutSz(d, caption);
        PutSz(d, face);
        d.insert(d.end(), items.begin(), items.end());
    }

    void DialogItem(std::vector<unsigned char>& d, bool extended) {
        constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kTab = 0x00010000, kGroup = 0x00020000,
                           kBorder = 0x00800000;
        struct Kind {
            const char* className;
            uint32_t style;
            bool hasText;
        };
        static const std::map<std::string, Kind> kinds = {
            {"LTEXT", {"STATIC", kGroup | 0x0, true}},
            {"CTEXT", {"STATIC", kGroup | 0x1, true}},
            {"RTEXT", {"STATIC", kGroup | 0x2, true}},
            {"PUSHBUTTON", {"BUTTON", kTab | 0x0, true}},
            {"DEFPUSHBUTTON", {"BUTTON", kTab | 0x1, true}},
            {"CHECKBOX", {"BUTTON", kTab | 0x2, true}},
            {"AUTOCHECKBOX", {"BUTTON", kTab | 0x3, true}},
            {"RADIOBUTTON", {"BUTTON", 0x4, true}},
            {"AUTORADIOBUTTON", {"BUTTON", 0x9, true}},
            {"GROUPBOX", {"BUTTON", 0x7, true}},
            {"EDITTEXT", {"EDIT", kTab | kBorder, false}},
            {"ICON", {"STATIC", 0x3, true}},
        };
        std::string where = tok_.where;
        if (tok_.kind != Token::Ident) Fail(where, "expected a control statement");
        std::string word = Upper(tok_.text);
        Advance();
        std::string className;
        uint32_t style = kChild | kVisible;
        bool ordinalText = false;
        uint32_t ordinal = 0;
        std::string text;
        uint32_t id = 0, exStyle = 0, helpId = 0;
        int16_t x = 0, y = 0, cx = 0, cy = 0;
        auto geometry = [&]() {
            x = Coordinate();
            SkipComma();
            y = Coordinate();
            SkipComma();
            cx = Coordinate();
            SkipComma();
            cy = Coordinate();
        };
        auto textOrOrdinal = [&]() {
            if (tok_.kind == Token::String) {
                text = Text();
            } else if (tok_.kind == Token::Ident && !defines_.count(tok_.text)) {
                text = Upper(tok_.text);  // a named resource (an icon's name)
                Advance();
            } else {
                ordinalText = true;
                ordinal = Number();
            }
        };
        if (word == "CONTROL") {
            textOrOrdinal();
            SkipComma();
            id = Number();
            SkipComma();
            if (tok_.kind == Token::String || tok_.kind == Token::Ident) {
                className = Upper(tok_.text);
                Advance();
            } else {
                Fail(tok_.where, "expected a control class");
            }
            SkipComma();
            style = Style(style);
            SkipComma();
            geometry();
        } else {
            auto k = kinds.find(word);
            if (k == kinds.end()) Fail(where, "unknown control statement " + word);
            className = k->second.className;
            style |= k->second.style;
            if (word == "ICON") {
                textOrOrdinal();
                SkipComma();
                id = Number();
                SkipComma();
                x = Coordinate();
                SkipComma();
                y = Coordinate();
                if (OptionalComma()) {
                    cx = Coordinate();
                    SkipComma();
                    cy = Coordinate();
                }
            } else {
                if (k->second.hasText) {
                    text = Text();
                    SkipComma();
                }
                id = Number();
                SkipComma();
                geometry();
            }
            if (OptionalComma()) style = Style(style);
        }
        if (OptionalComma()) exStyle = Style(0);
        if (extended && OptionalComma()) helpId = Number();
        PutLE32(d, style);
        PutLE32(d, exStyle);
        PutLE32(d, helpId);
        for (int16_t v : {x, y, cx, cy}) PutLE16(d, static_cast<uint16_t>(v));
        PutLE16(d, id & 0xFFFF);
        PutSz(d, className);
        if (ordinalText) {
            d.push_back(1);
            PutLE16(d, ordinal & 0xFFFF);
        } else {
            d.push_back(0);
            PutSz(d, text);
        }
    }

    // Menu items until the closing brace (not consumed).
    void MenuItems(std::vector<unsigned char>& d) {
        size_t lastFlags = SIZE_MAX;
        while (!IsClose()) {
            if (tok_.kind == Token::End) Fail(tok_.where, "unterminated menu");
            bool popup = IsWord("POPUP");
            if (!popup && !IsWord("MENUITEM")) Fail(tok_.where, "expected MENUITEM or POPUP");
            Advance();
            lastFlags = d.size();
            if (!popup && IsWord("SEPARATOR")) {
                Advance();
                PutLE16(d, 0);
                PutLE16(d, 0);
                d.push_back(0);
                continue;
            }
            if (tok_.kind != Token::String) Fail(tok_.where, "expected the item's text");
            std::string label = tok_.text;
            Advance();
            uint32_t id = 0;
            if (!popup) {
                SkipComma();
                id = Number();
            }
            uint32_t flags = popup ? 0x10 : 0;
            for (;;) {
                SkipComma();
                if (tok_.kind != Token::Ident) break;
                std::string o = Upper(tok_.text);
                if (o == "GRAYED") flags |= 0x01;
                else if (o == "INACTIVE") flags |= 0x02;
                else if (o == "CHECKED") flags |= 0x08;
                else if (o == "MENUBARBREAK") flags |= 0x20;
                else if (o == "MENUBREAK") flags |= 0x40;
                else if (o == "HELP") flags |= 0x4000;
                else break;
                Advance();
            }
            PutLE16(d, flags);
            if (!popup) PutLE16(d, id);
            d.insert(d.end(), label.begin(), label.end());
            d.push_back(0);
            if (popup) {
                ExpectOpen();
                MenuItems(d);
                Advance();
            }
        }
        if (lastFlags == SIZE_MAX) Fail(tok_.where, "empty menu");
        d[lastFlags] |= 0x80;  // MF_END on the last item of this level
    }

    void Accelerators(std::vector<unsigned char>& d) {
        size_t last = SIZE_MAX;
        while (!IsClose()) {
            if (tok_.kind == Token::End) Fail(tok_.where, "unterminated accelerator table");
            std::string where = tok_.where;
            uint32_t key = 0;
            uint32_t flags = 0;
            bool fromString = false;
            if (tok_.kind == Token::String) {
                const std::string& s = tok_.text;
                if (s.size() == 2 && s[0] == '^') {
                    key = static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(s[1])) - '@');
                } else if (s.size() == 1) {
                    key = static_cast<unsigned char>(s[0]);
                } else {
                    Fail(where, "bad accelerator key \"" + s + "\"");
                }
                fromString = true;
                Advance();
            } else {
                key = Number();
            }
            SkipComma();
            uint32_t cmd = Number();
            for (;;) {
                SkipComma();
                if (tok_.kind != Token::Ident) break;
                std::string o = Upper(tok_.text);
                if (o == "VIRTKEY") flags |= 0x01;
                else if (o == "NOINVERT") flags |= 0x02;
                else if (o == "SHIFT") flags |= 0x04;
                else if (o == "CONTROL") flags |= 0x08;
                else if (o == "ALT") flags |= 0x10;
                else if (o == "ASCII") {}
                else break;
                Advance();
            }
            if ((flags & 0x01) && fromString) key = static_cast<uint32_t>(std::toupper(static_cast<int>(key)));
            last = d.size();
            PutLE16(d, flags);
            PutLE16(d, key);
            PutLE16(d, cmd);
            PutLE16(d, 0);
        }
        if (last == SIZE_MAX) Fail(tok_.where, "empty accelerator table");
        d[last] |= 0x80;
    }
};

std::string CEscape(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    std::string symbol, output, depfile;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--symbol" && i + 1 < argc) symbol = argv[++i];
        else if (a == "--output" && i + 1 < argc) output = argv[++i];
        else if (a == "--depfile" && i + 1 < argc) depfile = argv[++i];
        else inputs.push_back(a);
    }
    if (symbol.empty() || output.empty() || inputs.empty()) {
        std::fprintf(stderr, "usage: qvrc --symbol NAME --output OUT.cpp [--depfile OUT.d] INPUT.rc...\n");
        return 2;
    }
    Compiler c;
    for (const auto& in : inputs) c.CompileFile(in);

    // String table blocks: block b (resource id b + 1) holds strings 16b..16b+15.
    std::map<unsigned, std::vector<unsigned char>> blocks;
    for (const auto& [id, text] : c.strings) {
        unsigned block = id >> 4;
        auto& data = blocks[block];
        if (data.empty()) data.assign(32, 0);  // 16 empty strings
    }
    for (auto& [block, data] : blocks) {
        data.clear();
        for (unsigned i = 0; i < 16; ++i) {
            auto it = c.strings.find(block * 16 + i);
            const std::string text = it == c.strings.end() ? std::string() : it->second;
            PutLE16(data, static_cast<uint32_t>(text.size()));
            data.insert(data.end(), text.begin(), text.end());
        }
        Resource r;
        r.typeId = 6;
        r.id = block + 1;
        r.data = data;
        c.resources.push_back(std::move(r));
    }

    std::ostringstream out;
    out << "// Generated by tools/qvrc from the resource scripts. Do not edit.\n";
    out << "#include \"platform/resources.h\"\n\nnamespace {\n";
    for (size_t i = 0; i < c.resources.size(); ++i) {
        const auto& r = c.resources[i];
        out << "const unsigned char kData" << i << "[] = {";
        for (size_t j = 0; j < r.data.size(); ++j) {
            if (j % 16 == 0) out << "\n   ";
            out << " " << static_cast<unsigned>(r.data[j]) << ",";
        }
        out << (r.data.empty() ? "0" : "") << "};\n";
    }
    out << "const QvResourceEntry kEntries[] = {\n";
    for (size_t i = 0; i < c.resources.size(); ++i) {
        const auto& r = c.resources[i];
        out << "    {" << (r.typeName.empty() ? "nullptr" : CEscape(r.typeName)) << ", " << r.typeId << ", "
            << (r.name.empty() ? "nullptr" : CEscape(r.name)) << ", " << r.id << ", kData" << i << ", "
            << r.data.size() << "},\n";
    }
    if (c.resources.empty()) out << "    {nullptr, 0, nullptr, 0, nullptr, 0},\n";
    out << "};\n}  // namespace\n\n";
    out << "extern const QvResourceTable " << symbol << " = {kEntries, " << c.resources.size() << "};\n";

    std::string text = out.str();
    std::ifstream old(output, std::ios::binary);
    std::ostringstream oldText;
    if (old) oldText << old.rdbuf();
    if (!old || oldText.str() != text) {
        std::ofstream f(output, std::ios::binary | std::ios::trunc);
        if (!f) Fail(output, "cannot write");
        f << text;
    }
    if (!depfile.empty()) {
        std::ofstream d(depfile, std::ios::trunc);
        d << output << ":";
        for (const auto& dep : c.dependencies) d << " \\\n  " << dep;
        d << "\n";
    }
    return 0;
}
