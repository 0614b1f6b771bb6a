#include "client/transferhooks.h"

tTransferHooks& TransferHooks() {
    static tTransferHooks hooks;
    return hooks;
}
