/*
 * Creates an object's window and cuts its usable area into two rectangles that share one edge. No
 * form or table is made here: the caller places its own panes in the rectangles it gets back.
 */
#include "folders/formtablewindow.h"

#include <algorithm>

#include "client/directedobject.h"
#include "client/enclosingwind.h"
#include "folders/tablerules.h"
#include "framework/windows/app.h"

namespace folders {

namespace {

constexpr int kFormtablewindowErrNoMemory = 6001;

}  // namespace

int CreateFormAboveTableWindow(CQVDirectedObject* object, const RECT& bounds, ConstStringPtr title, int objType,
                               int formHeight, CQVEnclosingWind** wind, RECT* formRect, RECT* tableRect) {
    *wind = nullptr;
    if (int e = object->CreateView(kObjectWindowKind, &bounds, gApp, 0, nullptr, title, objType, 0)) return e;
    CQVEnclosingWind* w = object->GetDirectedWind();
    // On either error return the window pointer stays null and both rectangles are left unwritten.
    if (!w) return kFormtablewindowErrNoMemory;
    w->SetWindowIcon(ObjTypeToIcon(objType));
    object->AddListener(object, object);

    RECT usable{};
    w->GetUseableRect(&usable);
    *formRect = usable;
    *tableRect = usable;
    // With a usable area from 0 to 300, a formHeight of 80 gives a form of 0 to 80 and a table of
    // 80 to 300; a formHeight of 400 is cut to 300 and leaves the table empty.
    formRect->bottom = std::min<LONG>(usable.bottom, usable.top + formHeight);
    tableRect->top = formRect->bottom;
    *wind = w;
    return 0;
}

}  // namespace folders
