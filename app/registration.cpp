#include "app/registration.h"

#include "client/enclosingwind.h"
#include "foundation/property.h"
#include "framework/frameworkclasses.h"

bool RegisterSubsystems() {
    bool ok = RegisterFoundationClasses();
    ok = RegisterFrameworkClasses() && ok;
    ok = RegisterClientCoreClasses() && ok;
    // The subsystems above the framework register here, lowest layer first:
    // property classes with CPropertyRoot::RegisterClass, object types, forms,
    // commands and viewers into ClientRegistries() (client/registries.h).
    return ok;
}
