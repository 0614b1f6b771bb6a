// The icon of an object type, for rows and lines whose own icon is not
// available (the folder lists, the envelope's attachment lines).
#pragma once

#include <cstdint>

int16_t ObjTypeToIcon(int objType);
