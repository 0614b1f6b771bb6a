// The interface of every list pane of a folder window (the contents table, and
// the calendar pane to come): a listener of the folder object that the window
// asks for its pane, its sort for the window information, its layout and the
// next item to open.
#pragma once

#include <cstdint>

#include "client/listenerlist.h"

class CPane;
class CQVObject;

namespace folders {

class CFieldStore;
class CMessageList;

class CFLListen : public CQVPObjListener {
public:
    virtual CPane* GetPane() = 0;
    virtual void MoveSelectionAndBoat(int32_t dataRow) = 0;
    virtual void ReBuildReSort(int rebuild, int resort) = 0;
    virtual void CalcOldSortOrder(int* order, int* descending) {}
    virtual void SaveLayout(int toServer, CFieldStore* fieldData) {}
    virtual void SavePropertiesIntoFieldData(CFieldStore* fieldData) {}
    virtual void ConstructViewFromFieldData(CFieldStore* fieldData) {}
    virtual void SetFLAttrs(int16_t attrs) {}
    virtual int16_t GetFLAttrs() { return 0; }
    virtual int OpenNext(int unreadOnly, int downward) { return 0; }
    virtual int GetViewKind() = 0;
};

}  // namespace folders
