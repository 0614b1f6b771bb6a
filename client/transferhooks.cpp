/*
 * Each table is one shared instance, built on first call.
 */
#include "client/transferhooks.h"

tTransferHooks& TransferHooks() {
    static tTransferHooks hooks;
    return hooks;
}

tViewerHooks& ViewerHooks() {
    static tViewerHooks hooks;
    return hooks;
}
