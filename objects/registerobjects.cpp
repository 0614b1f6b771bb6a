/*
 * Connects the object windows to the client by filling its registries and hooks with factories and
 * handlers. RegisterObjectWindows does this in one pass and reports whether every registration
 * succeeded. When a reply opens an object, MakeDocument picks the document class from the type and
 * form number in it; the other factories here ignore the reply and make one fixed class.
 */
#include "objects/registerobjects.h"

#include <cstring>

#include "client/localprefs.h"
#include "client/objectcommandhooks.h"
#include "client/registries.h"
#include "link/records.h"
#include "foundation/property.h"
#include "objects/acl.h"
#include "objects/blobfield.h"
#include "objects/calendarevent.h"
#include "objects/chat.h"
#include "objects/extension.h"
#include "objects/message.h"
#include "objects/namevalidate.h"
#include "objects/newmessage.h"
#include "objects/propeditform.h"
#include "objects/tableviewer.h"
#include "objects/voiceplayer.h"
#include "objects/urlgetinfo.h"

namespace objects {

namespace {

int16_t OpenFormID(const tReplyData* reply) {
    // The form number is copied out byte by byte because offset 10 of the reply need not be
    // aligned for an int16_t. It is signed and in the machine's own byte order.
    int16_t id;
    std::memcpy(&id, reply->bytes + 10, 2);
    return id;
}

// Messages and conference items are messages; a form (type 12) is a plain
// form document for forms 1 to 127, and type 17 also above 7899; every other
// form of those types is a message. Type 17 also carries the URL items, whose
// opening is the client core's.
CQVServObject* MakeDocument(CQVConnObject* conn, const tReplyData* reply) {
    const int type = reply->bytes[2];
    const int16_t form = OpenFormID(reply);
    // Types other than 12 and 17 keep this false and give a CMessage. Form 8000 gives a CMessage
    // for type 12 but a CFormDoc for type 17.
    bool plain = false;
    if (type == 12) plain = form >= 1 && form <= 127;
    if (type == 17) plain = (form >= 1 && form <= 127) || form > 7899;
    if (plain) return new CFormDoc(conn);
    return new CMessage(conn);
}

CQVServObject* MakeMessage(CQVConnObject* conn, const tReplyData*) { return new CMessage(conn); }
CQVServObject* MakeFormDoc(CQVConnObject* conn, const tReplyData*) { return new CFormDoc(conn); }
CQVServObject* MakeTableViewer(CQVConnObject* conn, const tReplyData*) { return new CTableViewer(conn); }

void TakeVoiceVolume(uint32_t volume) { gVoiceStereoVolume = volume; }

}  // namespace

bool RegisterObjectWindows() {
    SetVoiceVolumeSink(TakeVoiceVolume);
    bool ok = true;
    // The call stands to the left of &&, so it runs even when ok is already false. With the
    // operands swapped, one failure would skip the registrations after it.
    ok = ClientRegistries().documentClasses.Register(tDocumentClass::kMessage, MakeMessage) && ok;
    ok = ClientRegistries().documentClasses.Register(tDocumentClass::kFormDoc, MakeFormDoc) && ok;
    ok = ClientRegistries().documentClasses.Register(tDocumentClass::kTableViewer, MakeTableViewer) && ok;
    ok = RegisterPrefsForm() && ok;
    // These types share one factory, which reads the type from the reply again to choose the
    // class.
    for (uint8_t type : {3, 4, 12}) ok = ClientRegistries().objectTypes.Register(type, MakeDocument) && ok;
    ok = ClientRegistries().mailTo.Register(0, MakeMailToMessage) && ok;
    ok = RegisterChatObjects() && ok;
    ok = RegisterExtensionHost() && ok;
    ok = RegisterAclObjects() && ok;
    // RegisterClass reports success as 0, unlike the calls around it, hence the comparison.
    ok = CPropertyRoot::RegisterClass(CBlobField::kClassID, ClassRegCBlobField) == 0 && ok;
    URLInfoFormOpener() = CURLGetInfoFormDoc::Open;
    ObjectCommandHooks().newCalendarEntry = [](CQVConnObject* conn, long command, int16_t container) {
        NewCalendarEvent(conn, command, container);
    };
    ObjectCommandHooks().createCalendarEntry = [](CQVConnObject* conn, uint32_t start, uint32_t length, long command,
                                                  int16_t container, int16_t containerType) {
        CreateCalendarEvent(conn, start, length, command, container, containerType);
    };
    ok = ClientRegistries().dirListNames.Register(0, TakeDirListName) && ok;
    return ok;
}

}  // namespace objects
