// Fills the program's registries at start-up: each library that has classes or
// handlers to offer has one register function, and this calls them in layer
// order (foundation, framework, then each subsystem above it as it arrives).
// Nothing registers itself from a static initialiser: a library is a static
// archive, and a linker leaves out the members nothing names, so a class that
// registered itself would be missing from the program while its tests pass.
#pragma once

// True when every registration took; false when an id or key was already taken
// (the debug console names it).
bool RegisterSubsystems();
