// The argument shapes of the two mail interfaces the library exports: Simple
// MAPI and CMC 1.0. Callers pass these structures; the library reads only the
// fields named in exports.cpp. Usable from C and C++.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Simple MAPI. */
typedef uint32_t ULONG;
typedef uint32_t FLAGS;
typedef uintptr_t LHANDLE;
typedef LHANDLE* LPLHANDLE;

#define SUCCESS_SUCCESS 0u
#define MAPI_E_NOT_SUPPORTED 26u
/* A failed send. */
#ifndef E_FAIL
#define E_FAIL 0x80004005u
#endif

typedef struct {
    ULONG ulReserved;
    ULONG ulRecipClass;
    char* lpszName;
    char* lpszAddress;
    ULONG ulEIDSize;
    void* lpEntryID;
} MapiRecipDesc;

typedef struct {
    ULONG ulReserved;
    FLAGS flFlags;
    ULONG nPosition;
    char* lpszPathName;
    char* lpszFileName;
    void* lpFileType;
} MapiFileDesc;

typedef struct {
    ULONG ulReserved;
    char* lpszSubject;
    char* lpszNoteText;
    char* lpszMessageType;
    char* lpszDateReceived;
    char* lpszConversationID;
    FLAGS flFlags;
    MapiRecipDesc* lpOriginator;
    ULONG nRecipCount;
    MapiRecipDesc* lpRecips;
    ULONG nFileCount;
    MapiFileDesc* lpFiles;
} MapiMessage;

/* CMC 1.0. */
typedef uint32_t CMC_uint32;
typedef int32_t CMC_sint32;
typedef uint16_t CMC_uint16;
typedef int16_t CMC_sint16;
typedef int8_t CMC_sint8;
typedef CMC_uint32 CMC_return_code;
typedef CMC_uint32 CMC_session_id;
typedef CMC_uint32 CMC_flags;
typedef CMC_uint32 CMC_ui_id;
typedef CMC_sint32 CMC_enum;
typedef CMC_uint16 CMC_boolean;
typedef char* CMC_string;
typedef char* CMC_object_identifier;
typedef void* CMC_buffer;

#define CMC_SUCCESS 0u
#define CMC_E_NOT_SUPPORTED 21u
#define CMC_TRUE 1
/* The configuration item that asks whether the interface can show its own dialogs. */
#define CMC_CONFIG_UI_AVAIL 8

typedef struct {
    CMC_uint32 item_code;
    CMC_uint32 item_data;
    CMC_buffer item_reference;
    CMC_flags extension_flags;
} CMC_extension;

typedef struct {
    CMC_uint32 length;
    char string[1];
} CMC_counted_string;

typedef struct {
    CMC_sint8 second;
    CMC_sint8 minute;
    CMC_sint8 hour;
    CMC_sint8 day;
    CMC_sint8 month;
    CMC_sint8 year;
    CMC_sint8 isdst;
    CMC_sint8 unused1;
    CMC_sint16 tmzone;
    CMC_sint16 unused2;
} CMC_time;

typedef struct {
    CMC_string name;
    CMC_enum name_type;
    CMC_string address;
    CMC_enum role;
    CMC_flags recip_flags;
    CMC_extension* recip_extensions;
} CMC_recipient;

typedef struct {
    CMC_string attach_title;
    CMC_object_identifier attach_type;
    CMC_string attach_filename;
    CMC_flags attach_flags;
    CMC_extension* attach_extensions;
} CMC_attachment;

typedef struct {
    CMC_counted_string* message_reference;
    CMC_string message_type;
    CMC_string subject;
    CMC_time time_sent;
    CMC_string text_note;
    CMC_recipient* recipients;
    CMC_attachment* attachments;
    CMC_flags message_flags;
    CMC_extension* message_extensions;
} CMC_message;

/* The one session both interfaces hand out. */
#define QVMAPI_SESSION 1000

#ifdef __cplusplus
}
#endif
