/*
 * Gives every caller the same hook table, built at first use.
 */
#include "client/documenthooks.h"

tDocumentHooks& DocumentHooks() {
    static tDocumentHooks hooks;
    return hooks;
}
