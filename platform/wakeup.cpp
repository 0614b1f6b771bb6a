// The windows and the event count the wake-up message works with
// (platform/eventloop.h).
#include "platform/eventloop.h"

HWND ghMainWindow = nullptr;
HWND hWndMDIClient = nullptr;
int32_t ZOVEventCount = 0;
