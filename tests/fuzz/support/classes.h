// The property classes a fuzz target's templates and streams can name, made
// known once per process through the libraries' own register functions (the
// targets link the layers up to the framework, not the program's start-up).
#pragma once

#include "foundation/property.h"
#include "framework/frameworkclasses.h"

inline void RegisterFuzzClasses() {
    static const bool registered = RegisterFoundationClasses() && RegisterFrameworkClasses();
    (void)registered;
}
