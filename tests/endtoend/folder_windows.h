// Finding the program's windows in the in-process tests: the windows of a
// class, the folder window of an object type and its table of rows.
#pragma once

#include <vector>

#include "client/enclosingwind.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "framework/windows/win.h"
#include "platform/winuser.h"

namespace appe2e {

template <class T>
std::vector<T*> Windows() {
    std::vector<T*> found;
    EnumWindows(
        [](HWND hwnd, LPARAM p) -> BOOL {
            if (auto* w = dynamic_cast<T*>(WindowObject(hwnd))) reinterpret_cast<std::vector<T*>*>(p)->push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The folder window of the object type.
inline folders::CMessageList* FolderWindow(int objType) {
    for (CQVEnclosingWind* wind : Windows<CQVEnclosingWind>()) {
        auto* list = dynamic_cast<folders::CMessageList*>(wind->GetViewDirector());
        if (list && list->GetObject() && list->GetObject()->GetObjType() == objType) return list;
    }
    return nullptr;
}

inline folders::CMessageListTable* TableOf(folders::CMessageList* list) {
    if (!list || !list->GetUpperList()) return nullptr;
    return dynamic_cast<folders::CMessageListTable*>(list->GetUpperList()->GetPane());
}

}  // namespace appe2e
