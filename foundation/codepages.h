// The code pages this machine converts, found out ahead of their first use.
#pragma once

// Probes every code page the translator registry asks about, so that its set-up
// finds the answers ready (each probe loads a converter module). Safe on any
// thread, beside the registry's set-up or any other CharsetCodePageKnown call.
void CharsetProbeCodePages();
