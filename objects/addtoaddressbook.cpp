/*
 * Creates the entry on the server from the constructor and fills its form when the data have come
 * in. The constructor cuts both texts to their limits and derives a missing name from the mail
 * text before it sends the create request. HandleObjData passes each reply to the base class and
 * acts once, on the reply that marks the end of the data.
 */
#include "objects/addtoaddressbook.h"

#include <strings.h>

#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/mailto.h"
#include "objects/envelope.h"

namespace {

constexpr int kFormObjectType = 17;
constexpr int kFieldEntryName = 8010;
constexpr char kMailToScheme[] = "mailto:";

std::string Cut(const std::string& text, int32_t max) {
    return text.size() > static_cast<size_t>(max) ? text.substr(0, static_cast<size_t>(max)) : text;
}

}  // namespace

std::string AddressBookName(const std::string& mailText) {
    std::string name = mailText;
    if (strncasecmp(name.c_str(), kMailToScheme, sizeof kMailToScheme - 1) == 0) name.erase(0, sizeof kMailToScheme - 1);
    const size_t at = name.find('@');
    if (at != std::string::npos) name.resize(at);
    return Cut(name, CAddToAddressBook::kNameMax);
}

CAddToAddressBook::CAddToAddressBook(CQVConnObject* conn, const char* mailText, const char* displayName,
                                     int16_t windowFlag1, int16_t windowFlag2)
    : CFormDoc(conn),
      CFormEnvelopeTarget(this),
      fMailText(Cut(mailText ? mailText : "", kMailTextMax)),
      fName(Cut(displayName ? displayName : "", kNameMax)) {
    if (fName.empty()) fName = AddressBookName(fMailText);
    fCreateError = SendObjCreate(kFormObjectType, 0, kEntrySubID, nullptr, kEntryForm, nullptr, nullptr, windowFlag1,
                                 windowFlag2);
    if (fCreateError) SafeDisposeMe();
}

void CAddToAddressBook::HandleObjData(tReplyData* reply) {
    CFormDoc::HandleObjData(reply);
    if (HostGet16(reply->bytes + kObjDataType) != kODEndOfData || fFilled) return;
    // Set before the filling starts, so a second end-of-data reply cannot overwrite what the user
    // has typed since.
    fFilled = true;
    if (!fMailText.empty())
        HandleMailTo(fMailText.c_str(), this, nullptr);
    else
        Validate1Name(kEnvTo, fName);
    const size_t at = fName.find('@');
    SetFieldText(kFieldEntryName, 0, at == std::string::npos ? fName : fName.substr(0, at));
}
