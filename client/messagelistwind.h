// The window a container opens in until the folder window exists: an
// enclosing window whose one pane is a table over the container's list data,
// with the columns of the container type's default layout. The pane follows
// the container's rows as they arrive, change and go.
#pragma once

#include "client/listenerlist.h"
#include "framework/tables/vexpane.h"

class CQVObject;
class CQVSendReply;
union tReplyData;
struct tMLItem;

class CMessageListPane : public CVexPane, public CQVPObjListener {
public:
    CMessageListPane() = default;
    ~CMessageListPane() override;

    // Columns from the default layout of the container's type; 0 or an error.
    int IMessageListPane(RECT* bounds, CView* owner, CQVObject* object);

    void NewItems(const int32_t* rows, int32_t count) override;
    void ItemHasChanged(int32_t row, uint32_t changedFlags, const tMLItem* previous) override;
    void ItemHasBeenDeleted(int32_t row) override;
    void AllItemsIn() override;

private:
    void Refill();
};

// Makes the window of a container for an open (0 or an error): a view
// director places it (a new window, or the open's target), and the table
// pane is its content.
int MakeMessageListWindow(CQVObject* object, int code, tReplyData* reply, CQVSendReply* openRequest);
// Opens a row of the container in a new window.
void OpenItemInNewWindow(CQVObject* object, const tMLItem& item);
