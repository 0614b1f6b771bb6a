// Short-lived requests about URL items (form objects of type 17, sub id 69,
// whose field 8012 holds a URL's text): creating one, and fetching the text
// of one while the caller waits.
//
//   new CQVCreateURL(conn, "http://example.com/", "Example", kURLFormOther, nullptr, false, 0, -1);
//
//   auto* get = new CQVGetURL(conn, containerID, row);
//   char text[2048];
//   int e = get->AppendToBufferAsCString(text, sizeof text);  // the request is gone afterwards
#pragma once

#include <cstdint>
#include <string>

#include "client/clientobject.h"
#include "foundation/tqtypes.h"

// Forms of URL items: a server URL, any other.
inline constexpr int16_t kURLFormServer = 70;
inline constexpr int16_t kURLFormOther = 69;
inline constexpr int kURLItemType = 17;
inline constexpr int16_t kURLItemSubID = 69;

// Opens the information form of a URL item (row `subID` of container
// `objectID`): 0, or an error. Filled by the object windows at start-up.
using tURLInfoFormOpener = int (*)(CQVConnObject* conn, int16_t objectID, int16_t subID);
tURLInfoFormOpener& URLInfoFormOpener();

// A request object that carries a URL and a title.
class CQVURL : public CQVObject {
public:
    CQVURL(CQVConnObject* conn, std::string url, std::string title)
        : CQVObject(conn), fURL(std::move(url)), fTitle(std::move(title)) {}
    const std::string& GetURLText() const { return fURL; }
    const std::string& GetTitle() const { return fTitle; }

protected:
    std::string fURL;
    std::string fTitle;
};

// The text of a URL item's field 8012: a raw value (type word 122, the bytes,
// a terminating zero that may be missing); false for a value of another type.
bool URLItemText(const uint8_t* value, int32_t length, std::string* text);

// The name a new URL item gets: the title, else the URL's text after its last
// "/" (the whole text without one, nothing when it ends with "/"); at most 23
// characters.
std::string URLItemName(const std::string& url, const std::string& title);

// Creates a URL item: the create request goes at once; when the new item's
// data are complete its field 8012 gets the URL's text (with its terminating
// zero), it is closed on the server and the request goes. With `showInfo` the
// new item's information form opens.
class CQVCreateURL : public CQVURL {
public:
    CQVCreateURL(CQVConnObject* conn, std::string url, const char* title, int16_t form, const int16_t* point,
                 bool showInfo, int16_t windowFlag1, int16_t windowFlag2);

    // The create conversation is the server object's: the create reply,
    // the new row, the open of that row.
    void HandleReply(int code, tReplyData* reply) override { CQVServObject::HandleReply(code, reply); }
    void HandleObjData(tReplyData* reply) override;
    void OpenedBy(int16_t containerID, int16_t index) override;

    int GetSendError() const { return fSendError; }

private:
    bool fShowInfo;
    int16_t fNewContainer = -1;
    int16_t fNewRow = 0;
    int fSendError = 0;
    bool fDone = false;
};

// Fetches the text of a URL item. Each Append operation opens the item, waits
// at most 600 ticks for the text and answers 0 when it was delivered, the open
// reply's error, or 6001 when no text came; the request then goes.
class CQVGetURL : public CQVURL {
public:
    CQVGetURL(CQVConnObject* conn, int16_t containerID, int16_t row);

    int AppendToHandleAsCString(TQHandle handle);
    int AppendToBufferAsCString(char* buffer, int32_t capacity);

    void HandleReply(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;

    static constexpr int32_t kNoText = 6001;
    static constexpr long kWaitTicks = 600;

private:
    int Fetch();

    int16_t fContainer;
    int16_t fRow;
    int32_t fResult = kNoText;
    bool fHaveText = false;
    bool fDone = false;
};
