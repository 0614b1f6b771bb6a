// The window of a list object that shows a query form in a strip at the top
// and its rows in a table below (the directory list, the directory
// administration list).
#pragma once

#include "foundation/tqtypes.h"
#include "platform/wintypes.h"

class CQVDirectedObject;
class CQVEnclosingWind;

namespace folders {

// Makes the object's window (an object window with the object type's icon),
// has the object listen to itself, and splits the window's usable rectangle
// into the form strip of formHeight at the top and the table's part below.
// 0 and the window, or an error.
int CreateFormAboveTableWindow(CQVDirectedObject* object, const RECT& bounds, ConstStringPtr title, int objType,
                               int formHeight, CQVEnclosingWind** wind, RECT* formRect, RECT* tableRect);

}  // namespace folders
