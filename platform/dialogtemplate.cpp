/*
 * Builds a dialog template as a byte vector and publishes such bytes as a resource module. The
 * builder writes the frame first and then each control, field by field with no padding, so the
 * order of the calls is the format and must match what the dialog manager reads. Registration
 * stores a pointer to the bytes, not a copy, so the caller's vector must stay alive and unchanged.
 */
#include "platform/dialogtemplate.h"

#include <cstdint>
#include <deque>

#include "platform/resources.h"
#include "platform/winuser.h"

namespace {

// Low byte first; higher bits are dropped, so a negative coordinate is stored as its 16-bit two's
// complement.
void PutTemplateU16(std::vector<unsigned char>& d, unsigned v) {
    d.push_back(static_cast<unsigned char>(v));
    d.push_back(static_cast<unsigned char>(v >> 8));
}
void PutTemplateU32(std::vector<unsigned char>& d, uint32_t v) {
    PutTemplateU16(d, v & 0xFFFF);
    PutTemplateU16(d, v >> 16);
}
void PutTemplateText(std::vector<unsigned char>& d, const char* text) {
    for (const char* c = text; *c; ++c) d.push_back(static_cast<unsigned char>(*c));
    d.push_back(0);
}

}  // namespace

std::vector<unsigned char> QvDialogTemplate(DWORD style, DWORD exStyle, int cx, int cy, const char* title,
                                            const std::vector<QvTemplateControl>& controls) {
    std::vector<unsigned char> d;
    PutTemplateU32(d, style);
    PutTemplateU32(d, exStyle);
    PutTemplateU32(d, 0);
    // The control count must equal the number of records written by the loop below.
    for (int v : {0, 0, cx, cy, static_cast<int>(controls.size()), 8, 400}) PutTemplateU16(d, static_cast<unsigned>(v));
    d.push_back(0);  // not italic
    d.push_back(0);  // charset
    PutTemplateText(d, "");
    PutTemplateText(d, "");
    PutTemplateText(d, title);
    PutTemplateText(d, "MS Sans Serif");
    for (const QvTemplateControl& c : controls) {
        PutTemplateU32(d, c.style | WS_CHILD | WS_VISIBLE);
        PutTemplateU32(d, 0);
        PutTemplateU32(d, 0);
        for (int v : {c.x, c.y, c.cx, c.cy, c.id}) PutTemplateU16(d, static_cast<unsigned>(v));
        PutTemplateText(d, c.className);
        d.push_back(0);
        PutTemplateText(d, c.text);
    }
    return d;
}

HINSTANCE QvRegisterDialogTemplate(unsigned id, const std::vector<unsigned char>& bytes) {
    // Kept for the rest of the program, as the module that points at them (a
    // deque never moves what it holds).
    struct Module {
        QvResourceEntry entry;
        QvResourceTable table;
    };
    static std::deque<Module> modules;
    // The entry is made in place before it is filled, because the table keeps the address of its
    // neighbour `entry`.
    Module& module = modules.emplace_back();
    module.entry = QvResourceEntry{nullptr, QV_RT_DIALOG, nullptr, id, bytes.data(), static_cast<uint32_t>(bytes.size())};
    module.table = QvResourceTable{&module.entry, 1};
    return QvRegisterResourceModule(&module.table);
}
