/*
 * Both hooks have empty bodies, so they never touch their argument.
 */
#include "link/strhooks.h"

void ZOVStrToQV(unsigned char*) {}
void ZOVStrFromQV(unsigned char*) {}
