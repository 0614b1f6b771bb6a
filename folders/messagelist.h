// The folder window: the view director of an opened server container. It
// creates the window, fills it with one or two list panes (split horizontally
// or vertically) once the folder's field data are in, switches split and view
// kinds on command, follows the folder's data and keeps the window's layout on
// the server (the window information, request 9 attribute 17, and the split,
// field 1101) when the folder allows it.
#pragma once

#include <memory>

#include <cstdint>
#include <string>

#include "client/viewdirector.h"
#include "folders/fieldstore.h"
#include "framework/windows/timer.h"
#include "folders/winfo.h"

class CQVObject;
class CQVSendReply;
class CSplitBar;
union tReplyData;

namespace folders {

class CFLListen;
class CFLSummary;

// Object flags the window reads.
inline constexpr uint32_t kObjSaveLayoutOnServer = 0x40;

class CMessageList : public CViewDirector {
public:
    CMessageList() = default;
    ~CMessageList() override;

    int IMessageList(CQVObject* object, CQVSendReply* request, tReplyData* reply);
    int CreateFileListViewAndPanes(CQVSendReply* request);
    void RebuildPanes(int splitType, int position, bool send, int upperKind, int lowerKind);
    CFLListen* MakePane(CFLListen* existing, int kind, int whichView, int16_t attrs, const RECT& rect, int order,
                        int descending, int fallback);
    void SetDefaultSortAndViewMode(class CMessageListTable* table, int whichView);

    void AllFieldDataIn();
    void HandleEOF();
    void RebuildLists();
    void SaveLayout(bool toServer);
    void SendWinfoToServer();
    void SendSplitToServer();
    void SendLongToServer(int fieldID, int32_t value);
    // A voice-greetings folder (sub type 20): which greeting is active now is
    // worked out again; the lists re-sort when that changed.
    void VoiceGreetingsRecalc();
    int32_t GetOriginalFkSplit() const;
    bool UseLayout() const;
    // The preview pane of the pane the folder is shown in (the explorer's
    // list pane has one); null when there is none.
    CQVEnclosingPane* GetPreviewPane() const;
    // 0 upper pane current, 1 lower pane, -1 neither.
    int GetActiveList() const;
    int CurrentKind(CFLListen* list) const;

    // Listener and director slots.
    void NewItems(const int32_t* rows, int32_t count) override;
    void ItemHasChanged(int32_t, uint32_t, const tMLItem*) override {}
    void ObjDataEar(tReplyData* reply) override;
    void FieldDataEar(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override;
    void FlushToServerEar(int reason) override;
    long DoCommand(long command) override;
    // Whether the window carries out the command itself.
    static bool Carries(long command);
    void UpdateMenus() override;
    int CanClose() override;
    void PlaceWindowOnServer(const RECT& placement) override;
    void ReleaseDirectedView() override;
    int GetStdRect(RECT* r) override;
    // The split bar was moved by the user.
    void SplitBarMoved();
    void SplitBarMoved(CSplitBar*) override { SplitBarMoved(); }

    CFLListen* GetUpperList() const { return fUpper; }
    CFLListen* GetLowerList() const { return fLower; }
    int GetSplitType() const { return fSplitType; }
    CSplitBar* GetSplitBar() const { return fSplitBar; }
    CFieldStore& FieldData() { return fFieldData; }
    const std::string& GetComment() const { return fComment; }
    bool OpenedIntoView() const { return fOpenedIntoView; }
    const tWindowInfo& WindowInfo() const { return fWinfo; }
    CFLSummary* GetSummary() const { return fSummary; }

private:
    void UsableRect(RECT* r) const;
    void MakeSummaryStrip();
    void DeleteList(CFLListen** list);

    int32_t fExpectedItems = 0;
    int fSplitType = kNoSplit;
    CFLListen* fUpper = nullptr;
    CFLListen* fLower = nullptr;
    CSplitBar* fSplitBar = nullptr;
    CFLSummary* fSummary = nullptr;
    std::string fComment;
    // Runs VoiceGreetingsRecalc every second in a voice-greetings folder.
    std::unique_ptr<CTimer> fGreetingsTimer;
    // Steps the window's fill indicator while a search result list fills.
    std::unique_ptr<CTimer> fFillBarTimer;
    bool fOpenedIntoView = false;
    bool fPanesBuilt = false;
    tWindowInfo fWinfo;
    CFieldStore fFieldData;
};

// The client core's hooks: the folder window of an opened container, and the
// opening of a row the server asks to open.
int MakeFolderWindow(CQVObject* object, int code, tReplyData* reply, CQVSendReply* openRequest);
void OpenRowOfFolder(CQVObject* object, const tMLItem& item);

}  // namespace folders
