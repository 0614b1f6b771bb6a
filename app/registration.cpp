#include "app/registration.h"

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "folders/registerfolders.h"
#include "foundation/property.h"
#include "framework/frameworkclasses.h"
#include "transfer/downloadorview.h"

bool RegisterSubsystems() {
    bool ok = RegisterFoundationClasses();
    ok = RegisterFrameworkClasses() && ok;
    ok = RegisterClientCoreClasses() && ok;
    // The connection makes the objects its opens answer and their windows.
    RegisterClientConnHooks();
    // The subsystems above the framework register here, lowest layer first:
    // property classes with CPropertyRoot::RegisterClass, object types, forms,
    // commands and viewers into ClientRegistries() (client/registries.h).
    ok = RegisterTransferClasses() && ok;
    ok = folders::RegisterFolders() && ok;
    return ok;
}
