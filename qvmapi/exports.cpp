// The library's exported entry points: the Simple MAPI and CMC 1.0 calls, and
// the calls that make this library the system's mail program. Only logon,
// logoff, the CMC configuration query and the two send calls do anything; the
// rest answer their interface's not-supported code. Every call runs on the
// caller's thread and keeps nothing between calls.
#include <cstdint>

#include "qvmapi/makedefault.h"
#include "qvmapi/mapitypes.h"
#include "qvmapi/sendroad.h"

#define QVMAPI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

ULONG MapiNotSupported() { return MAPI_E_NOT_SUPPORTED; }
CMC_return_code CmcNotSupported() { return CMC_E_NOT_SUPPORTED; }

// The name an attachment's copy is made under: its own, else (none or empty,
// which both interfaces allow) the last part of its path. Never null for an
// attachment, so its path is always checked and copied; "" for a path that is
// missing, which fails the send.
const char* AttachmentName(const char* name, const char* path) {
    if (name && *name) return name;
    return path ? path : "";
}

}  // namespace

QVMAPI_EXPORT ULONG MAPIAddress(LHANDLE, uintptr_t, char*, ULONG, char*, ULONG, MapiRecipDesc*, FLAGS, ULONG, ULONG*,
                                MapiRecipDesc**) {
    return MapiNotSupported();
}
QVMAPI_EXPORT ULONG MAPIDeleteMail(LHANDLE, uintptr_t, char*, FLAGS, ULONG) { return MapiNotSupported(); }
QVMAPI_EXPORT ULONG MAPIDetails(LHANDLE, uintptr_t, MapiRecipDesc*, FLAGS, ULONG) { return MapiNotSupported(); }
QVMAPI_EXPORT ULONG MAPIFindNext(LHANDLE, uintptr_t, char*, char*, FLAGS, ULONG, char*) { return MapiNotSupported(); }
QVMAPI_EXPORT ULONG MAPIFreeBuffer(void*) { return MapiNotSupported(); }
QVMAPI_EXPORT ULONG MAPILogoff(LHANDLE, uintptr_t, FLAGS, ULONG) { return SUCCESS_SUCCESS; }

// Any profile and password: the client itself holds the user's login. The
// password is never looked at.
QVMAPI_EXPORT ULONG MAPILogon(uintptr_t, char*, char*, FLAGS, ULONG, LPLHANDLE session) {
    if (session) *session = QVMAPI_SESSION;
    return SUCCESS_SUCCESS;
}
QVMAPI_EXPORT ULONG MAPIReadMail(LHANDLE, uintptr_t, char*, FLAGS, ULONG, MapiMessage**) { return MapiNotSupported(); }
QVMAPI_EXPORT ULONG MAPIResolveName(LHANDLE, uintptr_t, char*, FLAGS, ULONG, MapiRecipDesc**) {
    return MapiNotSupported();
}
QVMAPI_EXPORT ULONG MAPISaveMail(LHANDLE, uintptr_t, MapiMessage*, FLAGS, ULONG, char*) { return MapiNotSupported(); }
QVMAPI_EXPORT ULONG MAPISendDocuments(uintptr_t, char*, char*, char*, ULONG) { return MapiNotSupported(); }

// The message's first file goes to the client as a new message; the session,
// window and flags are not looked at.
QVMAPI_EXPORT ULONG MAPISendMail(LHANDLE, uintptr_t, MapiMessage* message, FLAGS, ULONG) {
    const char* source = nullptr;
    const char* copyName = nullptr;
    if (message && message->nFileCount > 0 && message->lpFiles) {
        source = message->lpFiles[0].lpszPathName;
        copyName = AttachmentName(message->lpFiles[0].lpszFileName, source);
    }
    return MapiSendRoad(source, copyName, MapiOwnPath()) == tMapiSendResult::kSent ? SUCCESS_SUCCESS
                                                                                   : static_cast<ULONG>(E_FAIL);
}

QVMAPI_EXPORT void MakeDefault() { MapiMakeDefault(MapiOwnPath()); }
QVMAPI_EXPORT void MakeDefaultAsRunDll(void*, void*, char*, int) { MakeDefault(); }
// Kept for callers that look it up; it does nothing.
QVMAPI_EXPORT int _SetQVAsDefaultMailClient(uint32_t) { return 0; }

QVMAPI_EXPORT CMC_return_code cmc_act_on(CMC_session_id, CMC_counted_string*, CMC_enum, CMC_flags, CMC_ui_id,
                                         CMC_extension*) {
    return CmcNotSupported();
}
QVMAPI_EXPORT CMC_return_code cmc_free(CMC_buffer) { return CmcNotSupported(); }
QVMAPI_EXPORT CMC_return_code cmc_list(CMC_session_id, CMC_string, CMC_flags, CMC_counted_string*, CMC_uint32*,
                                       CMC_ui_id, void**, CMC_extension*) {
    return CmcNotSupported();
}
QVMAPI_EXPORT CMC_return_code cmc_logoff(CMC_session_id session, CMC_ui_id, CMC_flags, CMC_extension*) {
    return session == QVMAPI_SESSION ? CMC_SUCCESS : CMC_E_NOT_SUPPORTED;
}
// Only the default service; the user and password are never looked at.
QVMAPI_EXPORT CMC_return_code cmc_logon(CMC_string service, CMC_string, CMC_string, CMC_object_identifier, CMC_ui_id,
                                        CMC_uint16, CMC_flags, CMC_session_id* session, CMC_extension*) {
    if (service) return CMC_E_NOT_SUPPORTED;
    if (session) *session = QVMAPI_SESSION;
    return CMC_SUCCESS;
}
QVMAPI_EXPORT CMC_return_code cmc_look_up(CMC_session_id, CMC_recipient*, CMC_flags, CMC_ui_id, CMC_uint32*,
                                          CMC_recipient**, CMC_extension*) {
    return CmcNotSupported();
}
// Answers only whether the interface shows its own dialogs (it does), asked
// without a session or extensions.
QVMAPI_EXPORT CMC_return_code cmc_query_configuration(CMC_session_id session, CMC_enum item, CMC_buffer reference,
                                                      CMC_extension* extensions) {
    if (session != 0 || extensions || item != CMC_CONFIG_UI_AVAIL || !reference) return CMC_E_NOT_SUPPORTED;
    *static_cast<CMC_boolean*>(reference) = CMC_TRUE;
    return CMC_SUCCESS;
}
QVMAPI_EXPORT CMC_return_code cmc_read(CMC_session_id, CMC_counted_string*, CMC_flags, CMC_message**, CMC_ui_id,
                                       CMC_extension*) {
    return CmcNotSupported();
}
// The message's first attachment goes to the client as a new message.
QVMAPI_EXPORT CMC_return_code cmc_send(CMC_session_id session, CMC_message* message, CMC_flags, CMC_ui_id,
                                       CMC_extension*) {
    if (session != QVMAPI_SESSION) return CMC_E_NOT_SUPPORTED;
    const char* source = nullptr;
    const char* copyName = nullptr;
    if (message && message->attachments) {
        source = message->attachments[0].attach_filename;
        copyName = AttachmentName(message->attachments[0].attach_title, source);
    }
    return MapiSendRoad(source, copyName, MapiOwnPath()) == tMapiSendResult::kSent ? CMC_SUCCESS
                                                                                   : CMC_E_NOT_SUPPORTED;
}
QVMAPI_EXPORT CMC_return_code cmc_send_documents(CMC_string, CMC_string, CMC_string, CMC_flags, CMC_string, CMC_string,
                                                 CMC_string, CMC_ui_id) {
    return CmcNotSupported();
}
