// Opening a URL item: the item is opened on the server (request 7) and, when
// its URL text arrives (field 8012, raw bytes), the text goes to the desktop's
// URL opener, the object is tied to its row and goes away. An item the server
// opened on its own (a row marked to open itself) is opened only when the user
// allows it (client/serverurlconsent.h).
#pragma once

#include <cstdint>
#include <string>

#include "client/clientobject.h"

inline constexpr int kFieldURLText = 8012;

class CQVClientConnObj;

// Opens the text of a URL item: a "zov://" URL through the application's URL
// execution (`conn` tried first), any other through the desktop's opener.
void OpenItemURL(const std::string& url, CQVClientConnObj* conn);

class CQVOpenURL : public CQVObject {
public:
    enum tOpenedBy { kUserAsked, kServerAsked };
    // Sends the open of row (objID, subID).
    CQVOpenURL(CQVConnObject* conn, int16_t objID, int16_t subID, tOpenedBy by = kUserAsked);

    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;
    int SendError() const { return fSendError; }

private:
    int16_t fContainer;
    int16_t fRow;
    int fSendError = 0;
    bool fOpened = false;
    tOpenedBy fOpenedBy;
};
