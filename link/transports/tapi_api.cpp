/*
 * Supplies the do-nothing telephony service and the global pointer that selects which provider is
 * in use. Each line function of the base class answers LINEERR_OPERATIONUNAVAIL, so a derived
 * provider overrides just the calls it supports. Callers fetch the current object through
 * TapiProvider for their calls, and TapiSetProvider swaps it, falling back to the built-in object
 * when given null.
 */
#include "link/transports/tapi_api.h"

// Like the other defaults, this leaves its output parameters unwritten, so a caller that reads
// them after a failure sees the values it put there itself.
int32_t ITapiProvider::lineInitialize(HLINEAPP*, HINSTANCE, LINECALLBACK, const char*, uint32_t*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineShutdown(HLINEAPP) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineNegotiateAPIVersion(HLINEAPP, uint32_t, uint32_t, uint32_t, uint32_t*, LINEEXTENSIONID*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineGetDevCaps(HLINEAPP, uint32_t, uint32_t, uint32_t, LINEDEVCAPS*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineGetAddressCaps(HLINEAPP, uint32_t, uint32_t, uint32_t, uint32_t, LINEADDRESSCAPS*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineGetTranslateCaps(HLINEAPP, uint32_t, LINETRANSLATECAPS*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineGetLineDevStatus(HLINE, LINEDEVSTATUS*) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineGetAddressStatus(HLINE, uint32_t, LINEADDRESSSTATUS*) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineGetDevConfig(uint32_t, VARSTRING*, const char*) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineGetCallStatus(HCALL, LINECALLSTATUS*) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineGetCallInfo(HCALL, LINECALLINFO*) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineOpen(HLINEAPP, uint32_t, HLINE*, uint32_t, uint32_t, uintptr_t, uint32_t, uint32_t,
                                const LINECALLPARAMS*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineClose(HLINE) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineSetStatusMessages(HLINE, uint32_t, uint32_t) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineGetID(HLINE, uint32_t, HCALL, uint32_t, VARSTRING*, const char*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineTranslateAddress(HLINEAPP, uint32_t, uint32_t, const char*, uint32_t, uint32_t,
                                            LINETRANSLATEOUTPUT*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineMakeCall(HLINE, HCALL*, const char*, uint32_t, const LINECALLPARAMS*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineAnswer(HCALL, const char*, uint32_t) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineDrop(HCALL, const char*, uint32_t) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineDeallocateCall(HCALL) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineConfigDialog(uint32_t, HWND, const char*) { return LINEERR_OPERATIONUNAVAIL; }
int32_t ITapiProvider::lineTranslateDialog(HLINEAPP, uint32_t, uint32_t, HWND, const char*) {
    return LINEERR_OPERATIONUNAVAIL;
}
int32_t ITapiProvider::lineGetIcon(uint32_t, const char*, void**) { return LINEERR_OPERATIONUNAVAIL; }
// Clears the buffer even though it reports no text, so a caller that ignores the result still
// reads an empty string. A null buffer or a size of 0 is accepted.
bool ITapiProvider::MessageText(uint32_t, char* text, int size) {
    if (text && size > 0) text[0] = 0;
    return false;
}

namespace {
ITapiProvider gMissing;
// Set by static initialization, so the pointer is already valid when constructors of other global
// objects run.
ITapiProvider* gProvider = &gMissing;
}  // namespace

ITapiProvider* TapiProvider() { return gProvider; }

ITapiProvider* TapiSetProvider(ITapiProvider* provider) {
    ITapiProvider* old = gProvider;
    // Null is replaced here, which lets callers dereference TapiProvider() without a test. The
    // swap takes no lock.
    gProvider = provider ? provider : &gMissing;
    return old;
}
