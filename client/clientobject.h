// The client's live copy of one opened server object: a server object with a
// listener list through which every view of the object learns of new, changed
// and deleted rows, of field data and of commands. It owns a container's list
// data and column schema, hands incoming rows to the views in batches (at
// most 256 rows, or whatever came within 60 ticks, while the server is still
// filling), keeps the rows' read marks in step with the containers that show
// the object, answers the server's message boxes and closes itself on the
// server once no view shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/fielddata.h"
#include "client/listenerlist.h"
#include "client/mlitem.h"
#include "client/servobject.h"

class CMessageListData;
class CSchema;
struct tStdColSchema;
class CQVObject;
class CVexColumn;
class CVexPane;
class CView;

// The four-character code every client object keeps as its user data.
inline constexpr uint32_t kClientObjectTag = 0x6376716Fu;  // 'cqvo'
// Command broadcast to the views to bring the object's window forward.
inline constexpr int kCmdSelectObject = 394;

// The views of a container: the folder window that shows a list object and the
// opener of a row, filled by the subsystem that provides them. Without them a
// list object opens with no window.
struct tClientObjectViews {
    // Makes the folder window for the object; 0 or an error.
    int (*makeMessageList)(CQVObject* object, int code, tReplyData* reply, CQVSendReply* openRequest) = nullptr;
    // Opens a row of the object as a new window.
    void (*openItem)(CQVObject* object, const tMLItem& item) = nullptr;
};
tClientObjectViews& ClientObjectViews();

// Where an object was opened from: the container's object id (-1 none), the
// object's row in it and the window the open came from.
struct tOpenData {
    int16_t containerID = -1;
    int16_t row = 0;
    void* sourceWindow = nullptr;
};

// A URL for the debug log, questions and error texts: any user information
// (a name and password before "@" in the authority) is left out.
std::string URLWithoutUserInfo(const std::string& url);

// Which part of a server message box comes next.
enum : int32_t { kMsgBoxText = 0, kMsgBoxCaption = 1, kMsgBoxKind = 2 };

class CQVObject : public CQVServObject, public CListenerList {
public:
    explicit CQVObject(CQVConnObject* conn);
    ~CQVObject() override;

    void IQVObject(int objectType, int16_t objectID, uint32_t flags, uint16_t serverCharset);

    // ---- Server-object part ----
    void HandleReply(int code, tReplyData* reply) override;
    void RequestFail(int code, tReplyData* reply) override;
    void ReportAnError(int kind, int32_t code, const unsigned char* text) override;
    void HandleObjData(tReplyData* reply) override;
    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    void Select() override;
    void FlushToServer(int reason) override;
    int32_t SendBufferToServer(const uint8_t* data, int32_t length, int32_t offset, int fieldID, int32_t index,
                               bool translate) override;
    // Sends the bytes in request-10 packets as the base does, with the busy
    // cursor for more than 100 bytes and the view's fill bar (when a view is
    // given) advancing per packet; a failed send or a failed packet reported
    // by the server stops it. The bytes that went.
    int32_t SendBufferToServerWithFillBar(const uint8_t* data, int32_t length, int32_t offset, int fieldID,
                                          int32_t index, bool translate, CView* view);

    // ---- Listener-list part ----
    // No view shows the object any more: it closes on the server and goes at
    // the next idle pass.
    void LastListenerRemoved() override;

    // ---- Rows ----
    // Stores a row: an unchanged row changes nothing, a changed one is told to
    // the views, a new one joins the batch.
    void AddMLItem(const tMLItem& item);
    void AddNewItem(int32_t row);
    void FlushNewItemBufferToPanes();
    void GotAllFieldData();
    // Changes a row's open id (openId >= -2) and read mark (action 1 unread,
    // 2 read, 3 toggle); the row is given by `name` when one is given.
    virtual void SetItemStatus(int32_t row, ConstStringPtr name, int32_t openId, int action, int flag);
    // Tells every other client object of the connection to update the row
    // that shows this object (action 1 unread, 2 read).
    void SetParentFlag(int action);
    // The row whose object name is `name` ("Mailbox": the first mailbox row);
    // -1 when none.
    int32_t FindByObjName(ConstStringPtr name);
    virtual int CreateMessageList(int code, tReplyData* reply, CQVSendReply* openRequest);
    // Ties the object to the row it was opened from: the parent's row shows it
    // open (and read, for a document), and the object's path follows the
    // parent's.
    void LinkToParent(const tOpenData& openData, int flag);
    // The object's URL path; empty when it has none.
    const std::string& GetFullPath() const { return fPath; }
    void SetFullPath(const std::string& path, int32_t serverNumber) {
        fPath = path;
        fPathServer = serverNumber;
    }
    int32_t GetPathServer() const { return fPathServer; }
    // Transfers running for the object: uploads into it and downloads from it.
    virtual void IncrementUploads() { ++fUploads; }
    virtual void DecrementUploads() {
        if (fUploads > 0) --fUploads;
    }
    virtual void IncrementDownloads() { ++fDownloads; }
    virtual void DecrementDownloads() {
        if (fDownloads > 0) --fDownloads;
    }
    int32_t GetUploads() const { return fUploads; }
    int32_t GetDownloads() const { return fDownloads; }
    void* GetSourceWindow() const { return fSourceWindow; }
    void SetSourceWindow(void* window) { fSourceWindow = window; }
    int16_t GetParentID() const { return fParentID; }
    static bool IsDir(int type) { return (type >= 0 && type <= 2) || type == 10 || (type >= 24 && type <= 28); }

    // ---- URLs, columns and commands the object's window shares ----
    // The object's own URL: its connection's server and number and its path.
    std::string GetURL() const;
    // A relative URL made absolute against `base` (the object's URL when
    // none): "/" starts at the server's root, "#" stays whole, otherwise the
    // base loses its last component and one more for each leading "../".
    std::string MakeAbsoluteURL(const std::string& url, const std::string* base = nullptr) const;
    // A URL of this object's server written relative to the object: for
    // documents and URL items relative to the folder that holds the object
    // (so that MakeAbsoluteURL gives it back), for other objects a location
    // inside the object as its "#" part alone. Other URLs come back unchanged.
    std::string MakeRelativeURL(const std::string& url) const;
    // Opens a URL met inside the object (flags: 1 another window, 2 the window
    // of `targetName`, 4 close this view after opening elsewhere). A "#name"
    // is a location inside the object and never reaches the connection; a
    // URL the application cannot open goes to the desktop's allowed kinds.
    int OpenURL(const std::string& url, int32_t serverNumber, const char* targetName, int flags);
    // Named locations are for objects that have them.
    virtual int JumpToLocation(const std::string& name);
    // Fills the pane's columns from a stored layout: a big-endian count, then
    // that many (column id, width) pairs. 0, or -1 for a short layout.
    int32_t LoadColumnData(const uint8_t* layout, int32_t length, CVexPane* pane);
    // The default layout of the object's type; 6001 when there is none.
    int32_t LoadDefaultColumnData(CVexPane* pane);
    // The column's description: the object's schema's, else the default of
    // its kind's schema, else the default column. False when there is none.
    bool FindSchemaColumn(int16_t columnID, tStdColSchema* entry);
    // A new column as the schema (or the type's default) describes it.
    CVexColumn* CreateColumnFromSchema(int16_t columnID);
    // Makes the object's schema when it has none (with the type's default
    // columns when the server sent none), then the default layout's columns.
    int32_t CreateSchemaFillColumnsIntoVexPane(CVexPane* pane);
    // The commands every object window shares (after the connection's own):
    // 1 handled, 0 not.
    long DoDoCommand(long command);
    // The menu states every object window shares.
    void DoUpdateMenus();
    // The object's window came to the front: its connection's settings
    // document becomes current and its New menus follow; a registered child
    // object comes forward instead.
    void DoActivate();
    // The object holds changes the user has not saved.
    bool IsChanged() const { return (fState & kStateChanged) != 0; }
    void SetChanged(bool on) { fState = on ? (fState | kStateChanged) : (fState & ~kStateChanged); }

    // ---- Values ----
    static bool IsMessageList(int type);
    static bool IsClientObject(const CQVServObject* obj) {
        return obj && obj->GetUserData() == kClientObjectTag;
    }
    bool IsFilling() const { return (fState & kStateFilling) != 0; }
    // True while the client is short of memory (gLowMemState); the first time
    // for this object its filling stops and error 4084 is recorded once.
    bool ObjectIsInLowMemState();
    int32_t GetItemsReceived() const { return fItemsReceived; }
    int32_t GetPendingNewItems() const { return fNewCount; }
    CMessageListData* GetListData() const { return fListData.get(); }
    CSchema* GetSchema() const { return fSchema.get(); }
    const tMLItem& GetOwnItem() const { return fOwnItem; }
    tMLItem& OwnItem() { return fOwnItem; }
    const uint8_t* GetWindowInfo() const { return fWindowInfo; }
    // The values of fields 1101 and 13000-13199 as the server sent them; none
    // before the first one arrives (or the open of a list other than a
    // directory made the store).
    CFieldData* GetOriginalFieldData() const { return fOriginal.get(); }
    // Plays sound n of the resource chain.
    void PlaySound(int16_t n);
    // How the object prints, by its sub type: 4 documents, 6 lists, 2
    // messages, 9 anything else.
    virtual int GetTypeForPrinting() const;
    bool HasAllFieldData() const { return fAllFieldData != 0; }

    static constexpr int32_t kBatchRows = 256;
    static constexpr uint32_t kBatchTicks = 60;

private:
    static constexpr uint32_t kStateFilling = 0x1;
    static constexpr uint32_t kStateChanged = 0x2;

    void TakeRow(int16_t index, bool fat, tReplyData* reply, const uint8_t* listInfo);
    void OpenAutoRow(const tMLItem& item);
    void ServerMessageBox(int32_t index, const uint8_t* value, int32_t length);
    void ServerURL(const uint8_t* value, int32_t length);
    void StoreOriginal(int fieldID, const uint8_t* value, int32_t length);
    void ServerSound(const uint8_t* value, int32_t length);

    int32_t fItemsReceived = 0;
    uint32_t fLastFlush = 0;
    int32_t fNewCount = 0;
    int32_t fNewItems[kBatchRows] = {};
    uint32_t fState = 0;
    int16_t fParentID = 0;
    int16_t fParentRow = 0;
    void* fSourceWindow = nullptr;
    std::string fParentName;
    std::string fPath;
    int32_t fPathServer = 0;
    uint8_t fWindowInfo[22] = {};
    int32_t fAllFieldData = 0;
    int32_t fLowMemory = 0;
    int32_t fUploadFailed = 0;
    int32_t fUploads = 0;
    int32_t fDownloads = 0;
    std::unique_ptr<CSchema> fSchema;
    std::unique_ptr<CMessageListData> fListData;
    std::unique_ptr<CFieldData> fOriginal;
    bool fDestroying = false;
    int32_t fMsgBoxPart = kMsgBoxText;
    std::string fMsgText, fMsgCaption;
};

// Set while the client is short of memory: the objects ignore the data that
// arrives for them (each reports it once).
extern int gLowMemState;
