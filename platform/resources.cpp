/*
 * Answers resource queries by scanning in-memory tables of entries. An instance handle is the
 * address of a Module, which points to one table; a null handle means the program's own.
 * FindResourceA turns module, name and type into an HRSRC that is simply the address of the
 * matching entry, and LoadResource and SizeofResource read that entry directly, ignoring their
 * module argument. A table must therefore outlive the handles taken from it. LoadStringA builds on
 * the same lookup, while the enumeration calls walk the table and report to a callback.
 */
#include "platform/resources.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The compiled resources of resources/*.rc (generated at build time).
extern const QvResourceTable kQvProgramResources;

namespace {

struct Module {
    const QvResourceTable* table;
};

std::vector<std::unique_ptr<Module>>& Modules() {
    static std::vector<std::unique_ptr<Module>> modules;
    return modules;
}

Module* ProgramModule() {
    static Module program{&kQvProgramResources};
    return &program;
}

// Handles are compared by address and not dereferenced, so an unknown or already unregistered one
// gives nullptr.
const Module* FindModule(HMODULE instance) {
    if (instance == nullptr || reinterpret_cast<Module*>(instance) == ProgramModule()) return ProgramModule();
    for (const auto& m : Modules())
        if (reinterpret_cast<HMODULE>(m.get()) == instance) return m.get();
    return nullptr;
}

// Compares a resource's type or name with a query given the Windows way: an
// integer in a pointer, or a string (compared case-insensitively); "#123" names
// the integer 123.
bool Matches(const char* entryName, unsigned entryId, LPCSTR query) {
    // This test must come first: an integer query is a small number in a pointer, and reading
    // query[0] from it would touch an invalid address.
    if (IS_INTRESOURCE(query)) return entryName == nullptr && entryId == reinterpret_cast<uintptr_t>(query);
    if (query[0] == '#') return entryName == nullptr && entryId == static_cast<unsigned>(std::strtoul(query + 1, nullptr, 10));
    return entryName != nullptr && strcasecmp(entryName, query) == 0;
}

}  // namespace

HINSTANCE QvProgramInstance() { return reinterpret_cast<HINSTANCE>(ProgramModule()); }

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    return moduleName == nullptr ? QvProgramInstance() : nullptr;
}

HINSTANCE QvRegisterResourceModule(const QvResourceTable* table) {
    // Each Module has its own allocation because its address is the handle; growing the vector
    // moves the unique_ptrs but leaves the handles valid. The table itself is not copied.
    Modules().push_back(std::make_unique<Module>(Module{table}));
    return reinterpret_cast<HINSTANCE>(Modules().back().get());
}

void QvUnregisterResourceModule(HINSTANCE instance) {
    auto& m = Modules();
    m.erase(std::remove_if(m.begin(), m.end(),
                           [instance](const auto& p) { return reinterpret_cast<HINSTANCE>(p.get()) == instance; }),
            m.end());
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    const Module* m = FindModule(module);
    if (!m || !name || !type) return nullptr;
    for (uint32_t i = 0; i < m->table->count; ++i) {
        const QvResourceEntry& e = m->table->entries[i];
        // Skipping entries without data means a found HRSRC has a non-null data pointer, which
        // LoadStringA relies on.
        if (e.data == nullptr) continue;
        if (Matches(e.typeName, e.typeId, type) && Matches(e.name, e.id, name))
            return reinterpret_cast<HRSRC>(const_cast<QvResourceEntry*>(&e));
    }
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
    if (!resource) return nullptr;
    // Hands out the table's own bytes, not a copy, so there is nothing to free.
    return const_cast<unsigned char*>(reinterpret_cast<const QvResourceEntry*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE, HRSRC resource) {
    return resource ? reinterpret_cast<const QvResourceEntry*>(resource)->size : 0;
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int bufferMax) {
    if (buffer == nullptr || bufferMax <= 0) return 0;
    buffer[0] = 0;
    // Strings sit in blocks of 16: id 37 is in block 2, stored under resource id 3, at index 37 &
    // 15 = 5, so five entries are stepped over below.
    HRSRC r = FindResourceA(instance, MAKEINTRESOURCEA((id >> 4) + 1), RT_STRING);
    if (!r) return 0;
    const auto* e = reinterpret_cast<const QvResourceEntry*>(r);
    const unsigned char* p = e->data;
    const unsigned char* end = p + e->size;
    for (unsigned i = 0; i < (id & 15); ++i) {
        if (end - p < 2) return 0;
        unsigned len = p[0] | (p[1] << 8);
        p += 2 + len;
    }
    if (end - p < 2) return 0;
    unsigned len = p[0] | (p[1] << 8);
    if (len == 0 || static_cast<size_t>(end - p - 2) < len) return 0;
    // Leaves room for the terminator: a 10-byte string with bufferMax 5 copies 4 bytes and returns
    // 4.
    unsigned n = std::min<unsigned>(len, static_cast<unsigned>(bufferMax - 1));
    std::memcpy(buffer, p + 2, n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

BOOL EnumResourceTypesA(HMODULE module, ENUMRESTYPEPROCA proc, LONG_PTR param) {
    const Module* m = FindModule(module);
    if (!m || !proc) return FALSE;
    std::vector<std::pair<const char*, unsigned>> seen;
    for (uint32_t i = 0; i < m->table->count; ++i) {
        const QvResourceEntry& e = m->table->entries[i];
        if (e.data == nullptr) continue;
        // Each type is reported once, at its first entry with data; the linear search keeps table
        // order.
        bool dup = std::any_of(seen.begin(), seen.end(), [&](const auto& s) {
            return (s.first == nullptr) ? (e.typeName == nullptr && s.second == e.typeId)
                                        : (e.typeName != nullptr && std::strcmp(s.first, e.typeName) == 0);
        });
        if (dup) continue;
        seen.emplace_back(e.typeName, e.typeId);
        LPSTR type = e.typeName ? const_cast<LPSTR>(e.typeName) : const_cast<LPSTR>(MAKEINTRESOURCEA(e.typeId));
        if (!proc(module, type, param)) return FALSE;
    }
    return TRUE;
}

BOOL EnumResourceNamesA(HMODULE module, LPCSTR type, ENUMRESNAMEPROCA proc, LONG_PTR param) {
    const Module* m = FindModule(module);
    if (!m || !proc || !type) return FALSE;
    for (uint32_t i = 0; i < m->table->count; ++i) {
        const QvResourceEntry& e = m->table->entries[i];
        if (e.data == nullptr || !Matches(e.typeName, e.typeId, type)) continue;
        LPSTR name = e.name ? const_cast<LPSTR>(e.name) : const_cast<LPSTR>(MAKEINTRESOURCEA(e.id));
        // A zero from the callback stops the walk and makes the result FALSE; a type with no
        // entries still gives TRUE.
        if (!proc(module, type, name, param)) return FALSE;
    }
    return TRUE;
}
