/*
 * Defines two window handles, both null until other code sets them.
 */
#include "framework/globals.h"

HWND ghMainWindow = nullptr;
HWND hWndMDIClient = nullptr;
