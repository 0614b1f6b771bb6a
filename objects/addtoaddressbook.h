// A new entry of the user's address book, created on the server (object type
// 17, sub id 105, form 23023) and opened in its form, then filled: from a
// "mailto:" text when there is one (its addresses, subject and so on go where
// a message's would), else the display name goes into the address field; the
// entry's name is the display name up to its first "@".
//
//   new CAddToAddressBook(conn, "ann@example.com?subject=Hi", nullptr, 1, 7);
//   new CAddToAddressBook(conn, nullptr, "Ann Lee", 0, -1);
#pragma once

#include <cstdint>
#include <string>

#include "objects/formdoc.h"
#include "objects/formenvelopetarget.h"

class CAddToAddressBook : public CFormDoc, public CFormEnvelopeTarget {
public:
    CAddToAddressBook(CQVConnObject* conn, const char* mailText, const char* displayName, int16_t windowFlag1 = 0,
                      int16_t windowFlag2 = -1);

    int GetCreateError() const { return fCreateError; }
    const std::string& GetMailText() const { return fMailText; }
    const std::string& GetDisplayName() const { return fName; }

    // The creation conversation is the server object's.
    void HandleReply(int code, tReplyData* reply) override { CQVServObject::HandleReply(code, reply); }
    // Once the new entry's data are complete it is filled.
    void HandleObjData(tReplyData* reply) override;

    static constexpr int32_t kMailTextMax = 1023;
    static constexpr int32_t kNameMax = 200;
    static constexpr int16_t kEntrySubID = 105;
    static constexpr int16_t kEntryForm = 23023;

private:
    std::string fMailText;
    std::string fName;
    bool fFilled = false;
    int fCreateError = 0;
};

// The display name of a mail text: after an optional leading "mailto:" (any
// case), up to the first "@", at most 200 characters.
std::string AddressBookName(const std::string& mailText);
