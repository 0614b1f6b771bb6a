// Checking a typed name against the server's directory, and telling the
// server about the names of an object's address fields.
//
// A look-up is request 30 {object id, name kind, position, operation 0, mode
// 14 (a list may come back) or 15 (only a unique match), 0, the name}; the
// same request with operation 2 deletes the name at a position; request 34
// adds a name picked from a list. The reply to a look-up is, as the link
// delivers it: error @0, result list id @2, the match's name-field word @4
// (its high byte the person's class), flags @6 (0x80 in byte 6: the match
// comes as a full name record), the match class in the low four bits of byte 8 (0
// none, 1 one, 2 several) and the match's name from byte 9.
#pragma once

#include <cstdint>
#include <string>

#include "client/mlitem.h"
#include "client/sendreply.h"

class CQVObject;

enum tValidateNameResult : int32_t {
    kNameResolved = 0,
    kNameSeveral = 1,
    kNameNotFound = 2,
    kNameQueryFailed = 3,
};

// Request 30 operations and modes.
enum : uint8_t { kNameOpLookUp = 0, kNameOpDelete = 2, kNameModeList = 14, kNameModeUnique = 15 };
inline constexpr int kReqNamePick = 34;
// Ticks a look-up waits for its reply.
inline constexpr uint32_t kNameWaitTicks = 1200;
// The longest name a look-up carries (server character set).
inline constexpr int kNameQueryMax = 200;
// Validated name lines show icon 9200 + the person's class.
inline constexpr int16_t kNameClassIconBase = 9200;

// The name kind of an address field: 9 To, 11 Cc, 30 Bcc, 45 to 54 the
// further name fields; 0 for any other field.
int16_t NameKindOfField(int16_t field);
// The address field of a name kind; -1 when the kind names none.
int16_t FieldOfNameKind(int16_t kind);
// The name without a leading "mailto:" (any case).
std::string StripMailToFromName(const std::string& name);
// The class shown for a person on a message object: classes 10 and 4 show as 8.
int MessageUserClass(int userClass, int objType);

// Record of request 30 in host order (the link sizes it by the name).
void PackNameRequest(int16_t objID, int16_t kind, int16_t position, uint8_t operation, uint8_t mode,
                     const std::string& serverName, tReqData* out);

// One look-up: the reply's result, the match and the server's result list.
class CNameValSendReply : public CQVSendReply {
public:
    explicit CNameValSendReply(CQVConnObject* conn) : CQVSendReply(conn) {}
    void HandleReply(int code, tReplyData* reply) override;
    // An error reply leaves the query failed; nothing is reported.
    void RequestFail(int code, tReplyData* reply) override;

    tValidateNameResult fResult = kNameQueryFailed;
    // The match's name as the server spells it (server character set).
    std::string fMatch;
    int fUserClass = 0;
    int16_t fResultList = -1;
    int16_t fObjID = -1;
    bool fReplied = false;
    // When a list may be shown, several matches open the directory list for
    // the asking object's name kind (a unique match for an object does not).
    bool fMayShowList = false;
    CQVObject* fRequester = nullptr;
    int16_t fNameKind = 0;
    std::string fTyped;
    bool fListOpened = false;
};

// Looks the name (local character set) up for the object's address field and
// waits for the answer. On kNameResolved `name` becomes the directory's
// spelling and `userClass` the person's class. Without a login:
// kNameQueryFailed at once. A result list nobody shows is closed on the
// server (request 12).
tValidateNameResult ValidateName(CQVObject* object, std::string* name, int16_t kind, int16_t position,
                                 bool mayShowList, int* userClass);
// Request 30 operation 2: the name at that position leaves the field. 0 or
// the send error; nothing is sent without a login.
int SendNameDelete(CQVObject* object, int16_t kind, int16_t position);
// Request 34: a name picked from a directory list goes to the position.
int SendNamePick(CQVObject* object, const tMLItem& picked, int16_t kind, int16_t position);
// A name picked in a directory list goes to the message, form or chat that
// asked for it; false for any other object.
bool TakeDirListName(CQVObject* requester, int kind, const tMLItem& item);
