// Character-set hooks of the link layer: every string going to the server passes
// through ZOVStrToQV, every string coming from it through ZOVStrFromQV, in place.
// Strings travel in the client's own character set, so both leave the string as
// it is.
#pragma once

void ZOVStrToQV(unsigned char* pstr);
void ZOVStrFromQV(unsigned char* pstr);
