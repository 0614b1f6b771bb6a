// Binds the program's own resources as the last file of the resource chain for
// the lifetime of the object, and restores the chain afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/resources.h"

class ProgramResourceChain {
public:
    ProgramResourceChain() : saved_(gpAppResFile) {
        file_.IByInstance(QvProgramInstance());
        gpAppResFile = &file_;
    }
    ~ProgramResourceChain() { gpAppResFile = saved_; }
    ProgramResourceChain(const ProgramResourceChain&) = delete;
    ProgramResourceChain& operator=(const ProgramResourceChain&) = delete;

private:
    CResFile* saved_;
    CWinResFile file_;
};

// The bytes of the program's own form template `id` ('QVft'); empty when the
// program has none.
inline std::vector<uint8_t> ShippedFormTemplate(int16_t id) {
    HMODULE program = QvProgramInstance();
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(id), "QVft");
    if (!found) return {};
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(program, found)));
    return std::vector<uint8_t>(bytes, bytes + SizeofResource(program, found));
}
