/*
 * Holds the one set of registries, built on the first call, and reports refused registrations.
 */
#include "client/registries.h"

#include "foundation/sysservices.h"

void ReportRegistryRefusal(const char* what) {
    TQDebugStr("A %s was registered twice or without a handler; the first stays.", what);
}

CClientRegistries& ClientRegistries() {
    static CClientRegistries registries;
    return registries;
}
