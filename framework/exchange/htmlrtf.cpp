// HTML read with libxml2's HTML parser and written as RTF.
#include "framework/exchange/htmlrtf.h"

#include <dlfcn.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/textconv.h"

namespace {

// libxml2 is loaded when HTML is first read: the library and the Unicode
// library it links would otherwise be loaded and bound at every start of the
// program, which reads HTML only when another program's is pasted or dropped.
struct XmlCalls {
    decltype(&htmlReadMemory) readMemory = nullptr;
    decltype(&xmlDocGetRootElement) rootElement = nullptr;
    decltype(&xmlFreeDoc) freeDoc = nullptr;
    decltype(&xmlGetProp) getProp = nullptr;
    xmlFreeFunc* free = nullptr;  // the library's xmlFree, a variable
    bool loaded = false;
};

// The library's calls, or loaded false when it cannot be loaded (said once on
// standard error).
const XmlCalls& XmlLibrary() {
    // The initialiser runs once, on the first call. A failed load is kept as well, so later calls
    // return at once without trying again. The library handle is never closed, which keeps the
    // stored pointers valid until the program ends.
    static const XmlCalls xml = [] {
        XmlCalls x;
        void* lib = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "HTML: %s\n", dlerror());
            return x;
        }
        x.readMemory = reinterpret_cast<decltype(x.readMemory)>(dlsym(lib, "htmlReadMemory"));
        x.rootElement = reinterpret_cast<decltype(x.rootElement)>(dlsym(lib, "xmlDocGetRootElement"));
        x.freeDoc = reinterpret_cast<decltype(x.freeDoc)>(dlsym(lib, "xmlFreeDoc"));
        x.getProp = reinterpret_cast<decltype(x.getProp)>(dlsym(lib, "xmlGetProp"));
        // For a variable dlsym gives its address, not its value. That is why the test below checks
        // both x.free and *x.free, and why callers free through (*xml.free).
        x.free = static_cast<xmlFreeFunc*>(dlsym(lib, "xmlFree"));
        x.loaded = x.readMemory && x.rootElement && x.freeDoc && x.getProp && x.free && *x.free;
        if (!x.loaded) std::fprintf(stderr, "HTML: libxml2.so.2 lacks a call this program uses\n");
        return x;
    }();
    return xml;
}

// How text looks at a point of the tree.
struct Look {
    // A Look is copied at each element on the way down the tree, so a change made for one element
    // reaches its descendants and not its siblings.
    bool bold = false, italic = false, underline = false, strike = false;
    int colour = 0;  // index in the colour table (0: automatic)
    int halfPoints = 0;  // 0: the default size
    int font = -1;       // index in the font table (-1: the default)
    bool operator==(const Look&) const = default;
};

// Walks the parsed tree once, appending RTF to body_ and gathering the fonts and colours it meets.
// Node handles elements and hands text to TextNode, which collapses white space and writes through
// Run. The members carry the line and spacing state from node to node and are not reset, so one
// Writer serves one document.
class Writer {
public:
    std::string Rtf(xmlNode* root) {
        Look look;
        // The walk has to come before the header is written, because the font and colour tables
        // are complete only when the whole tree has been seen.
        Children(root, look);
        std::string rtf = "{\\rtf1\\ansi\\deff0\\uc1{\\fonttbl";
        // The header's \deff0 names font 0, so the table needs that entry even when no face was
        // asked for.
        if (fonts_.empty()) fonts_.push_back("Times New Roman");
        for (size_t i = 0; i < fonts_.size(); ++i) {
            rtf += "{\\f" + std::to_string(i) + " ";
            Text(&rtf, fonts_[i]);
            rtf += ";}";
        }
        // The lone semicolon is entry 0, the automatic colour, so the first collected colour
        // becomes \cf1. For example, 0xFF8000 is written as red 255, green 128, blue 0.
        rtf += "}{\\colortbl;";
        for (uint32_t c : colours_)
            rtf += "\\red" + std::to_string(c >> 16) + "\\green" + std::to_string((c >> 8) & 0xFF) + "\\blue" +
                   std::to_string(c & 0xFF) + ";";
        rtf += "}\n" + body_ + "}";
        return rtf;
    }

private:
    static std::string Name(const xmlNode* n) {
        std::string s = n->name ? reinterpret_cast<const char*>(n->name) : "";
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }
    // Gives an empty string for a missing attribute as well as for an empty one. The library
    // returns its own copy of the value, which has to be released with the library's free
    // function.
    static std::string Attribute(xmlNode* n, const char* name) {
        const XmlCalls& xml = XmlLibrary();
        xmlChar* v = xml.getProp(n, reinterpret_cast<const xmlChar*>(name));
        std::string s = v ? reinterpret_cast<const char*>(v) : "";
        if (v) (*xml.free)(v);
        return s;
    }
    // The casts to unsigned char matter: isspace is undefined for the negative values that bytes
    // of UTF-8 text can have as plain char.
    static std::string Trim(std::string s) {
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        size_t i = 0;
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        return s.substr(i);
    }
    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    // A colour as #rgb, #rrggbb, rgb(r, g, b) or one of the sixteen named ones.
    static bool ParseColour(std::string s, uint32_t* out) {
        // The output is written only when the colour is understood, so a caller can leave the
        // inherited colour alone on false.
        s = Lower(Trim(s));
        if (!s.empty() && s[0] == '#') {
            std::string hex = s.substr(1);
            // Each digit of the short form is doubled: #f80 becomes ff8800.
            if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
            if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(c); }))
                return false;
            *out = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
            return true;
        }
        if (s.rfind("rgb(", 0) == 0) {
            int r = 0, g = 0, b = 0;
            // The blanks in the format accept any spacing around the commas. Percentages fail: for
            // "rgb(10%, 0%, 0%)" the first number is read, the comma does not match the percent
            // sign, and the count is 1.
            if (std::sscanf(s.c_str() + 4, "%d , %d , %d", &r, &g, &b) != 3) return false;
            auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
            *out = (clamp(r) << 16) | (clamp(g) << 8) | clamp(b);
            return true;
        }
        static const struct {
            const char* name;
            uint32_t rgb;
        } kNamed[] = {{"black", 0x000000}, {"silver", 0xC0C0C0}, {"gray", 0x808080},  {"grey", 0x808080},
                      {"white", 0xFFFFFF}, {"maroon", 0x800000}, {"red", 0xFF0000},   {"purple", 0x800080},
                      {"fuchsia", 0xFF00FF}, {"green", 0x008000}, {"lime", 0x00FF00}, {"olive", 0x808000},
                      {"yellow", 0xFFFF00}, {"navy", 0x000080},  {"blue", 0x0000FF},  {"teal", 0x008080},
                      {"aqua", 0x00FFFF}};
        for (const auto& n : kNamed)
            if (s == n.name) {
                *out = n.rgb;
                return true;
            }
        return false;
    }

    // Returns the position in the RTF table, which is one more than the position in colours_
    // because entry 0 is the automatic colour. A colour already listed is reused.
    int ColourIndex(uint32_t rgb) {
        for (size_t i = 0; i < colours_.size(); ++i)
            if (colours_[i] == rgb) return int(i) + 1;
        colours_.push_back(rgb);
        return int(colours_.size());
    }
    // Returns -1 for an empty name, which means the default font. For "'Open Sans', Arial" the
    // face is Open Sans, and the rest of the list is ignored.
    int FontIndex(const std::string& list) {
        // The first face of a list, without its quotes.
        std::string face = Trim(list.substr(0, list.find(',')));
        if (face.size() >= 2 && (face[0] == '"' || face[0] == '\'')) face = face.substr(1, face.size() - 2);
        if (face.empty()) return -1;
        // Faces are compared without regard to case, so "arial" finds "Arial"; the spelling met
        // first is the one written to the table.
        for (size_t i = 0; i < fonts_.size(); ++i)
            if (Lower(fonts_[i]) == Lower(face)) return int(i);
        // Index 0 must stay the default font that \deff0 names, so it is filled before the first
        // named face, which then gets index 1.
        if (fonts_.empty()) fonts_.push_back("Times New Roman");
        fonts_.push_back(face);
        return int(fonts_.size()) - 1;
    }

    // The declarations of a style attribute laid over the look.
    void Style(const std::string& css, Look* look) {
        size_t at = 0;
        while (at < css.size()) {
            size_t end = css.find(';', at);
            // The last declaration may lack its semicolon; it then runs to the end of the string,
            // and the next start lies past the end, which stops the loop.
            if (end == std::string::npos) end = css.size();
            const std::string decl = css.substr(at, end - at);
            at = end + 1;
            const size_t colon = decl.find(':');
            if (colon == std::string::npos) continue;
            const std::string property = Lower(Trim(decl.substr(0, colon)));
            const std::string value = Lower(Trim(decl.substr(colon + 1)));
            uint32_t rgb = 0;
            if (property == "color" && ParseColour(value, &rgb)) {
                look->colour = ColourIndex(rgb);
            } else if (property == "font-weight") {
                // A value that is not a number reads as 0, so "normal" turns inherited bold off,
                // as does 400, while 700 turns it on.
                look->bold = value == "bold" || value == "bolder" || std::atoi(value.c_str()) >= 600;
            } else if (property == "font-style") {
                look->italic = value == "italic" || value == "oblique";
            } else if (property == "text-decoration" || property == "text-decoration-line") {
                // Lines named here are added to those inherited; only "none" takes them away, and
                // it clears both.
                if (value.find("underline") != std::string::npos) look->underline = true;
                if (value.find("line-through") != std::string::npos) look->strike = true;
                if (value == "none") look->underline = look->strike = false;
            } else if (property == "font-size") {
                // Sizes are held in half points, rounded to the nearest: 12pt gives 24. A pixel
                // counts as three quarters of a point, so 16px also gives 24. Sizes in other
                // units, such as em or a percentage, leave the inherited size.
                const double n = std::atof(value.c_str());
                if (n > 0 && value.find("pt") != std::string::npos) look->halfPoints = int(n * 2 + 0.5);
                else if (n > 0 && value.find("px") != std::string::npos) look->halfPoints = int(n * 1.5 + 0.5);
            } else if (property == "font-family") {
                // The face is taken from the original declaration because value has been
                // lower-cased, and the name goes into the font table as it was spelt.
                look->font = FontIndex(decl.substr(colon + 1));
            }
        }
    }

    // Text as RTF: the specials escaped, characters outside ASCII as \uN.
    static void Text(std::string* out, const std::string& utf8) {
        for (size_t i = 0; i < utf8.size();) {
            // The call moves i past the character it decodes; the loop has no other step. Control
            // characters other than tab, and 0x7F, match no branch below and are dropped.
            uint32_t cp = QvNextUtf8CodePoint(utf8, &i);
            if (cp == '\\' || cp == '{' || cp == '}') {
                *out += '\\';
                *out += char(cp);
            } else if (cp == '\t') {
                *out += "\\tab ";
            } else if (cp >= 0x20 && cp < 0x7F) {
                *out += char(cp);
            } else if (cp >= 0x80 && cp < 0x10000) {
                *out += "\\u" + std::to_string(int16_t(cp)) + "?";
            } else if (cp >= 0x10000) {
                cp -= 0x10000;
                *out += "\\u" + std::to_string(int16_t(0xD800 | (cp >> 10))) + "?";
                *out += "\\u" + std::to_string(int16_t(0xDC00 | (cp & 0x3FF))) + "?";
            }
        }
    }

    // Called at both edges of a block. It writes a break only if something stands on the current
    // line, so a p inside a div, or two blocks in a row, does not produce empty paragraphs. A
    // space still waiting is dropped at the break.
    void Paragraph() {
        if (!atLineStart_) body_ += "\\par\n";
        atLineStart_ = true;
        pendingSpace_ = false;
    }

    // Text of a text node, its white space collapsed: a space between words
    // keeps the look of the text it was in.
    void TextNode(const std::string& raw, const Look& look) {
        std::string collapsed;
        for (char c : raw) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                // Only the first white space of a stretch sets the look, even when the stretch
                // goes on into later nodes.
                if (!pendingSpace_) pendingLook_ = look;
                pendingSpace_ = true;
                continue;
            }
            // White space is written only once a visible character follows it, and not at the
            // start of a line. In "<b>one </b>two" the space waits with the bold look, and the t
            // of the next node then writes it as a bold run of its own.
            if (pendingSpace_ && !atLineStart_) {
                if (pendingLook_ == look) {
                    collapsed += ' ';
                } else {
                    // This can go straight to body_ ahead of collapsed: a space with a different
                    // look comes from an earlier node, so it is met at this node's first visible
                    // character, while collapsed is still empty.
                    Run(" ", pendingLook_);
                }
            }
            pendingSpace_ = false;
            atLineStart_ = false;
            collapsed += c;
        }
        // White space at the end of the node is not in this run; it stays pending for the next
        // node or is dropped by a break. A node of white space alone writes nothing.
        Run(collapsed, look);
    }

    // Each run is a group of its own that starts from \plain and states its whole look, so no
    // formatting leaks into the next run. The blank after the control words ends the last of them
    // and is not part of the text.
    void Run(const std::string& collapsed, const Look& look) {
        if (collapsed.empty()) return;
        body_ += "{\\plain";
        if (look.font >= 0) body_ += "\\f" + std::to_string(look.font);
        if (look.halfPoints > 0) body_ += "\\fs" + std::to_string(look.halfPoints);
        if (look.bold) body_ += "\\b";
        if (look.italic) body_ += "\\i";
        if (look.underline) body_ += "\\ul";
        if (look.strike) body_ += "\\strike";
        if (look.colour > 0) body_ += "\\cf" + std::to_string(look.colour);
        body_ += ' ';
        Text(&body_, collapsed);
        body_ += '}';
    }

    // Accepts the standard and the URL alphabet, skips white space and stops at the first '='.
    // Another character fails the whole text, as does an empty result; out may then hold the bytes
    // decoded so far.
    static bool Base64(const std::string& in, std::string* out) {
        auto value = [](char c) -> int {
            if (c >= 'A' && c <= 'Z') return c - 'A';
            if (c >= 'a' && c <= 'z') return c - 'a' + 26;
            if (c >= '0' && c <= '9') return c - '0' + 52;
            if (c == '+' || c == '-') return 62;
            if (c == '/' || c == '_') return 63;
            return -1;
        };
        uint32_t bits = 0;
        int count = 0;
        for (char c : in) {
            if (c == '=' ) break;
            if (std::isspace(static_cast<unsigned char>(c))) continue;
            const int v = value(c);
            if (v < 0) return false;
            // Six bits enter per character and a byte leaves once eight are waiting. For "TW",
            // values 19 and 22 make twelve bits; the upper eight give 0x4D and four stay behind.
            // Bits left at the end are padding and are not written.
            bits = (bits << 6) | uint32_t(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                *out += char((bits >> count) & 0xFF);
            }
        }
        return !out->empty();
    }

    // A picture of a data: URI (PNG or JPEG); nothing for any other.
    void Picture(const std::string& src) {
        // Only the start is lower-cased, as the data that follows can be very long and its case
        // matters. The longest prefix tested has 23 characters.
        const std::string lower = Lower(src.substr(0, 40));
        const char* blip = lower.rfind("data:image/png;base64,", 0) == 0    ? "\\pngblip"
                           : lower.rfind("data:image/jpeg;base64,", 0) == 0 ? "\\jpegblip"
                           : lower.rfind("data:image/jpg;base64,", 0) == 0  ? "\\jpegblip"
                                                                            : nullptr;
        if (!blip) return;
        std::string bytes;
        // Decoding comes before anything is written, so a picture that cannot be decoded leaves
        // the body and the spacing state untouched.
        if (!Base64(src.substr(src.find(',') + 1), &bytes)) return;
        if (pendingSpace_ && !atLineStart_) body_ += ' ';
        pendingSpace_ = false;
        // The picture counts as content of the line, so a block edge after it writes a paragraph
        // break.
        atLineStart_ = false;
        body_ += "{\\pict";
        body_ += blip;
        body_ += ' ';
        static const char kHex[] = "0123456789abcdef";
        for (unsigned char b : bytes) {
            body_ += kHex[b >> 4];
            body_ += kHex[b & 15];
        }
        body_ += '}';
    }

    void Children(xmlNode* n, const Look& look) {
        for (xmlNode* c = n ? n->children : nullptr; c; c = c->next) Node(c, look);
    }

    // The look arrives by value: the tag, then its attributes, change this copy, and the children
    // are written with the result.
    void Node(xmlNode* n, Look look) {
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content) TextNode(reinterpret_cast<const char*>(n->content), look);
            return;
        }
        if (n->type != XML_ELEMENT_NODE) return;
        const std::string name = Name(n);
        // Returning here leaves out the whole subtree, so script and style text does not reach the
        // document.
        if (name == "head" || name == "script" || name == "style" || name == "title" || name == "template") return;
        if (name == "br") {
            body_ += "\\line\n";
            // The line break starts a fresh line, so white space after it is dropped and a block
            // edge directly after it adds no \par.
            atLineStart_ = true;
            pendingSpace_ = false;
            return;
        }
        if (name == "img") {
            Picture(Attribute(n, "src"));
            return;
        }
        static const char* const kBlocks[] = {"p",  "div", "li", "h1", "h2",         "h3",    "h4",    "h5",
                                              "h6", "tr",  "ul", "ol", "blockquote", "table", "pre",   "dl",
                                              "dt", "dd",  "hr", "section", "article", "header", "footer"};
        // An element that is not listed here is inline: its children are still written, but
        // without breaks around them.
        const bool block = std::any_of(std::begin(kBlocks), std::end(kBlocks), [&](const char* b) { return name == b; });
        if (block) Paragraph();
        if (name == "b" || name == "strong") look.bold = true;
        if (name == "i" || name == "em" || name == "cite" || name == "var") look.italic = true;
        if (name == "u" || name == "ins") look.underline = true;
        if (name == "s" || name == "strike" || name == "del") look.strike = true;
        // The digit test keeps hr out and the table index in range. For h2 the index is 1, so the
        // size is 18 points, or 36 half points.
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            static const int kHeadingPoints[] = {24, 18, 14, 12, 10, 8};
            look.bold = true;
            look.halfPoints = kHeadingPoints[name[1] - '1'] * 2;
        }
        if (name == "font") {
            uint32_t rgb = 0;
            if (ParseColour(Attribute(n, "color"), &rgb)) look.colour = ColourIndex(rgb);
            const std::string size = Trim(Attribute(n, "size"));
            if (!size.empty()) {
                static const int kPoints[] = {8, 10, 12, 14, 18, 24, 36};
                int s = std::atoi(size.c_str());
                // A signed size is relative to the base size 3: "+1" becomes 4, which selects 14
                // points. The clamp below keeps the index in the table, so "-5" becomes -2 and
                // then 1, or 8 points.
                if (size[0] == '+' || size[0] == '-') s += 3;
                look.halfPoints = kPoints[std::clamp(s, 1, 7) - 1] * 2;
            }
            const std::string face = Attribute(n, "face");
            if (!face.empty()) look.font = FontIndex(face);
        }
        // The style attribute is applied after the tag and its own attributes so that it wins: a b
        // element with font-weight:normal is not bold.
        const std::string css = Attribute(n, "style");
        if (!css.empty()) Style(css, &look);
        if (name == "a") {
            const std::string href = Attribute(n, "href");
            if (!href.empty()) {
                // A waiting space is written before the field opens, so that it does not become
                // part of the link; clearing the flag keeps the link's first text from writing it
                // again.
                if (pendingSpace_ && !atLineStart_) body_ += ' ';
                pendingSpace_ = false;
                body_ += "{\\field{\\*\\fldinst {HYPERLINK \"";
                for (char c : href) {
                    // The address stands between quotes inside the field instruction, so a quote
                    // would end it early and becomes %22. Backslashes and braces are escaped
                    // because RTF would take them as its own syntax.
                    if (c == '"') body_ += "%22";
                    else if (c == '\\' || c == '{' || c == '}') body_ += std::string("\\") + c;
                    else body_ += c;
                }
                body_ += "\"}}{\\fldrslt ";
                Children(n, look);
                body_ += "}}";
                return;
            }
        }
        Children(n, look);
        if (block) Paragraph();
    }

    std::string body_;
    std::vector<std::string> fonts_;
    // Entry i is written as \cf(i + 1).
    std::vector<uint32_t> colours_;
    // True while nothing has been written since the last break; it starts true so that the first
    // block does not open with an empty paragraph.
    bool atLineStart_ = true;
    bool pendingSpace_ = false;
    // Has a meaning only while pendingSpace_ is set.
    Look pendingLook_;
};

}  // namespace

bool HtmlToRtf(std::string_view html, std::string* rtf) {
    // The parser takes its length as an int, so larger input is refused before the cast below.
    if (!rtf || html.empty() || html.size() > size_t(INT32_MAX)) return false;
    const XmlCalls& xml = XmlLibrary();
    if (!xml.loaded) return false;
    // Recovery mode builds a tree from malformed HTML too, parse errors are not printed, and the
    // parser may not fetch anything from the network.
    htmlDocPtr doc = xml.readMemory(html.data(), int(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                        HTML_PARSE_NONET);
    if (!doc) return false;
    xmlNode* root = xml.rootElement(doc);
    if (!root) {
        xml.freeDoc(doc);
        return false;
    }
    Writer writer;
    *rtf = writer.Rtf(root);
    // The tree can go now because Writer copied names, attributes and text into strings of its
    // own.
    xml.freeDoc(doc);
    return true;
}
