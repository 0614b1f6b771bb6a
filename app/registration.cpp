#include "app/registration.h"

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "client/objectcommandhooks.h"
#include "client/imagehooks.h"
#include "client/registries.h"
#include "folders/registerfolders.h"
#include "folders/dirlist.h"
#include "folders/printlayoutcommand.h"
#include "objects/qvmlcommand.h"
#include "folders/replyquote.h"
#include "foundation/property.h"
#include "framework/graphics/image.h"
#include "framework/frameworkclasses.h"
#include "objects/extension.h"
#include "objects/message.h"
#include "objects/newmessage.h"
#include "objects/registerobjects.h"
#include "objects/viewerregistry.h"
#include "transfer/downloadorview.h"
#include "client/documenthooks.h"
#include "transfer/attachupload.h"
#include "folders/itemcommands.h"

namespace {

// A new message to a list of names, each one recipient.
CQVServObject* MakeAddressedMessage(CQVConnObject* conn, const std::vector<std::string>& to) {
    tNewMessage content;
    content.to = to;
    return new CNewMessage(conn, content, tMailToOrigin{});
}

// Folder lists take their background pictures from the engine's cache.
CImage* EngineMakeImage(ConstStringPtr name, int option) {
    return gpCXEngine ? gpCXEngine->MakeImage(name, option) : nullptr;
}

void EngineReleaseImage(CImage** image) {
    if (gpCXEngine) {
        gpCXEngine->ReleaseImage(image);
    } else if (image) {
        delete *image;
        *image = nullptr;
    }
}

// An object window deletes or shows the history of its own row with the
// folder views' item commands.
void DeleteRow(CQVConnObject* conn, tMLItem& item) {
    folders::CDeleteItem(conn).DoItemCB(item);
}

void OpenRowHistory(CQVConnObject* conn, tMLItem& item) {
    folders::CHistoryItem(conn).DoItemCB(item);
}

void SetReUseView(void* view) { folders::gpReUseView = view; }

}  // namespace

bool RegisterSubsystems() {
    bool ok = RegisterFoundationClasses();
    ok = RegisterFrameworkClasses() && ok;
    ok = RegisterClientCoreClasses() && ok;
    // The connection makes the objects its opens answer and their windows.
    RegisterClientConnHooks();
    // The subsystems above the framework register here, lowest layer first:
    // property classes with CPropertyRoot::RegisterClass, object types, forms,
    // commands and viewers into ClientRegistries() (client/registries.h).
    ok = RegisterObjectViewers() && ok;
    ok = RegisterTransferClasses() && ok;
    ok = folders::RegisterFolders() && ok;
    ok = objects::RegisterObjectWindows() && ok;
    ok = ClientRegistries().addressedMessage.Register(0, MakeAddressedMessage) && ok;
    ok = folders::RegisterDirectoryList() && ok;
    // A reply opened by the folders' reply road takes its quotation.
    folders::QuoteHooks().heresAQuote = GiveMessageAQuote;
    // Print Layout in an object's window opens the print layout preferences.
    ObjectCommandHooks().editPrefs = folders::EditPrintLayout;
    ImageHooks().makeImage = EngineMakeImage;
    ImageHooks().releaseImage = EngineReleaseImage;
    ImageHooks().clearImages = ClearEngineImages;
    ImageHooks().purgeImages = PurgeEngineImages;
    DocumentHooks().deleteItem = DeleteRow;
    DocumentHooks().openHistory = OpenRowHistory;
    DocumentHooks().setReUseView = SetReUseView;
    DocumentHooks().resumeAttachment = ResumeAttachmentUpload;
    // File > Import QVML makes a new object from a file.
    ok = objects::RegisterQVMLImport() && ok;
    return ok;
}
