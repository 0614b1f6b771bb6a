// The program's own chat window: the participants, a line to type into and a
// sound switch above a read-only transcript. CChat is the chat object on the
// server and the director of its window; CChatForm its form. Events (a line,
// a participant joining or leaving) and participants arrive as object data;
// a typed line goes back as a request of its own.
#pragma once

#include <cstdint>
#include <string>

#include "client/clientobject.h"
#include "client/viewdirector.h"
#include "framework/forms/form.h"

class CChat;
class CDocEditPane;
class CSplitBar;

// Fields of the chat form.
enum : int16_t { kChatLineField = 21, kChatPeopleField = 29, kChatSoundField = 31 };
// The chat form and its view.
inline constexpr int16_t kChatFormID = 129;
inline constexpr int kChatFormViewID = 17892;
// String list of the event texts: 1 after a name before a line, 2 joined, 3 left.
inline constexpr int16_t kChatEventStrings = 139;
// Sounds: someone joined, someone left, a line came, an invitation came.
inline constexpr int16_t kSoundChatJoin = 130;
inline constexpr int16_t kSoundChatLeave = 131;
inline constexpr int16_t kSoundChatInvite = 132;
inline constexpr int16_t kSoundChatLine = 133;
// The transcript keeps below this many characters: the oldest are dropped first.
inline constexpr int32_t kTranscriptCap = 32000;
inline constexpr int32_t kTranscriptDrop = 5000;
// Commands of the chat window.
inline constexpr long kCmdChatSend = 152;
inline constexpr long kCmdChatResume = 150;
inline constexpr long kCmdChatInvite = 174;
inline constexpr long kCmdChatCalendar = 377;
// What a participant's résumé request shows: the résumé (a double click, or
// the Résumé command) or the calendar.
inline constexpr int16_t kResumeOfUser = 0;
inline constexpr int16_t kResumeCommand = 3;
inline constexpr int16_t kResumeCalendar = 9;

// The login reply's word at 24: bit 0x80, the user wants chat sounds.
bool ChatSoundsWanted(CQVConnObject* conn);
// A name or line of a chat as the program shows it: line breaks and other
// control bytes (which would start lines that seem another participant's) are
// blanks.
std::string ChatShownText(std::string text);
// Plays a chat sound (the program's own sound resources).
void PlayChatSound(int16_t id);

class CChatForm : public CForm {
public:
    explicit CChatForm(CChat* chat) : fChat(chat) {}
    // A right-click menu on a participant offers the résumé and the calendar.
    void UpdateMenus() override;
    // A double click on a participant shows the user's résumé.
    int DblClick(TQPoint where, CBox* box) override;
    // The sound switch sets the chat's sound flag; every box is valid.
    int Validate(CBox* box) override;
    // The line field's editor ends on Tab, Return, the program's key 145 and
    // Escape.
    void CreateEdit() override;

private:
    CChat* fChat;
};

class CChat : public CQVObject, public CViewDirector {
public:
    explicit CChat(CQVConnObject* conn);
    ~CChat() override;

    // ---- The object ----
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    void HandleObjData(tReplyData* reply) override;
    void LastListenerRemoved() override;
    // A user picked in the invitation's directory list is invited.
    virtual void ReceiveNameFromDirList(int kind, const tMLItem& item);

    // ---- The director ----
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void ReleaseDirectedView() override;
    int GetStdRect(RECT* r) override;
    void DoSafeDelete() override {}

    // Selects line 0 of the line field; true when an editor opened on it.
    bool SelectChatField();
    // Sends the line field's text (request 58) and empties the field; nothing
    // goes for an empty line.
    void SendLine();

    CChatForm* GetForm() const { return fForm; }
    CDocEditPane* GetTranscript() const { return fTranscript; }
    bool SoundOn() const { return fSound != 0; }
    void SetSoundOn(bool on) { fSound = on ? 1 : 0; }
    bool KeepPosition() const { return fKeepPosition != 0; }
    void SetKeepPosition(bool on) { fKeepPosition = on ? 1 : 0; }
    // The transcript's text (for the window's own use and its checks).
    std::string TranscriptText() const;
    // The name on line n of the participant list; empty when none.
    std::string Participant(int32_t line) const;
    // The participant line the box is, or -1.
    int32_t ParticipantLine(const CBox* box) const;
    // Asks the server for the résumé (or calendar) of the user on the
    // participant line; nothing for a line without a name.
    void ShowParticipant(int32_t line, int16_t option);
    // Asks the server for the users online, to pick whom to invite.
    void AskWhomToInvite();

private:
    void TakeEvent(const uint8_t* record);
    void TakeParticipant(const uint8_t* record);
    void AppendLine(const std::string& name, const std::string& rest);
    // Text of the server's charset in the system charset.
    std::string FromServer(const uint8_t* bytes, int32_t length);

    CChatForm* fForm = nullptr;
    CDocEditPane* fTranscript = nullptr;
    CSplitBar* fSplitBar = nullptr;
    int32_t fKeepPosition = 0;
    int32_t fSkipJoinSound = 0;
    int32_t fSound = 0;
    bool fDeleting = false;
};

// Registers the chat and invitation objects' makers with the client core.
bool RegisterChatObjects();
