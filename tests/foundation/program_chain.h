// Binds the program's own resources as the last file of the resource chain for
// the lifetime of the object, and restores the chain afterwards.
#pragma once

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
