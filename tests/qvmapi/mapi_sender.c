/* A program of another maker's kind that sends mail through the mail library:
 * it loads the library with dlopen, as mail-aware programs do, and calls its
 * entry points by name.
 *
 *   mapi_sender LIB codes
 *       every call that needs no client, one "name result [detail]" line each
 *   mapi_sender LIB mapi-send [PATH NAME]...
 *       MAPISendMail with one file descriptor per pair ("-" is a null field)
 *   mapi_sender LIB mapi-send-null
 *       MAPISendMail with a null message
 *   mapi_sender LIB cmc-send SESSION [PATH TITLE]...
 *       cmc_send with one attachment per pair (the last one flagged last)
 *   mapi_sender LIB make-default
 *
 * A send prints "result <hex>", then "wall <ms> cpu <ms>": the time the call
 * took and the processor time this process spent in it. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

#include "qvmapi/mapitypes.h"

/* Loads a mail library at run time, calls its entry points by name and prints what they return.
   The main function keeps the library's handle in this variable, and Entry looks each function up
   through it, so the library must be open before any verb runs. One verb runs a fixed series of
   calls in Codes. The send verbs build a message on main's stack and hand it to Timed through a
   small adapter for each interface. Results are reported on standard output, and the exit status
   tells only of usage, loading or lookup failures. */
static void* lib;

/* A missing name ends the process with status 3, so callers cast and call the result without a
   null check. */
static void* Entry(const char* name) {
    void* f = dlsym(lib, name);
    if (!f) {
        fprintf(stderr, "no entry %s\n", name);
        exit(3);
    }
    return f;
}

/* Returns argv's own string, not a copy. An empty argument stays an empty string; only "-" becomes
   null. */
static char* Field(char* arg) { return strcmp(arg, "-") == 0 ? NULL : arg; }

/* The monotonic clock does not jump when the system time is set, but only differences between two
   readings mean anything. */
static long WallMs(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

/* User and system time of all threads, without child processes. The microseconds are added before
   the division, so 600 and 700 give 1 ms instead of 0. */
static long CpuMs(void) {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1000L + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1000L;
}

typedef ULONG (*MapiSendFn)(LHANDLE, uintptr_t, MapiMessage*, FLAGS, ULONG);
typedef CMC_return_code (*CmcSendFn)(CMC_session_id, CMC_message*, CMC_flags, CMC_ui_id, CMC_extension*);

/* A call that sleeps while it waits shows much wall time and little processor time; one that spins
   shows both. The span includes the adapter's symbol lookup and the printing of the result.
   Returns 0 whatever the call's result. */
static int Timed(unsigned long (*call)(void*), void* arg) {
    long wall = WallMs(), cpu = CpuMs();
    unsigned long result = call(arg);
    printf("result %lx\n", result);
    printf("wall %ld cpu %ld\n", WallMs() - wall, CpuMs() - cpu);
    return 0;
}

/* Passes QVMAPI_SESSION without a logon before it, and hands a null message on unchanged. */
static unsigned long CallMapiSend(void* message) {
    return ((MapiSendFn)Entry("MAPISendMail"))(QVMAPI_SESSION, 0, (MapiMessage*)message, 0, 0);
}

/* Timed passes a single pointer, so the two values cmc_send needs travel together here. */
struct CmcCall {
    CMC_session_id session;
    CMC_message* message;
};

static unsigned long CallCmcSend(void* arg) {
    struct CmcCall* c = (struct CmcCall*)arg;
    return ((CmcSendFn)Entry("cmc_send"))(c->session, c->message, 0, 0, NULL);
}

static int Codes(void) {
    typedef ULONG (*Mapi5)(void*, void*, void*, void*, void*);
    const char* notSupported[] = {"MAPIAddress",  "MAPIDeleteMail", "MAPIDetails",       "MAPIFindNext",
                                  "MAPIFreeBuffer", "MAPIReadMail", "MAPIResolveName",   "MAPISaveMail",
                                  "MAPISendDocuments", "cmc_act_on", "cmc_free",          "cmc_list",
                                  "cmc_look_up",  "cmc_read",       "cmc_send_documents"};
    /* One five-pointer signature with null arguments serves all these entries, since just the
       returned number is printed. */
    for (size_t i = 0; i < sizeof notSupported / sizeof notSupported[0]; ++i)
        printf("%s %u\n", notSupported[i], ((Mapi5)Entry(notSupported[i]))(NULL, NULL, NULL, NULL, NULL));

    /* A preset value: if 7 is printed, the logon left the session as it was. */
    LHANDLE session = 7;
    ULONG r = ((ULONG(*)(uintptr_t, char*, char*, FLAGS, ULONG, LPLHANDLE))Entry("MAPILogon"))(0, "profile", "pw", 0, 0,
                                                                                           &session);
    printf("MAPILogon %u session %lu\n", r, (unsigned long)session);
    printf("MAPILogoff %u\n", ((ULONG(*)(LHANDLE, uintptr_t, FLAGS, ULONG))Entry("MAPILogoff"))(session, 0, 0, 0));

    typedef CMC_return_code (*Logon)(CMC_string, CMC_string, CMC_string, CMC_object_identifier, CMC_ui_id, CMC_uint16,
                                     CMC_flags, CMC_session_id*, CMC_extension*);
    CMC_session_id cmc = 7;
    r = ((Logon)Entry("cmc_logon"))("service", "u", "pw", NULL, 0, 100, 0, &cmc, NULL);
    printf("cmc_logon-service %u session %u\n", r, cmc);
    /* The session is not reset after the logon above, so a call that writes nothing prints the
       earlier value again. */
    r = ((Logon)Entry("cmc_logon"))(NULL, "u", "pw", NULL, 0, 100, 0, &cmc, NULL);
    printf("cmc_logon %u session %u\n", r, cmc);

    typedef CMC_return_code (*Logoff)(CMC_session_id, CMC_ui_id, CMC_flags, CMC_extension*);
    printf("cmc_logoff-1000 %u\n", ((Logoff)Entry("cmc_logoff"))(1000, 0, 0, NULL));
    printf("cmc_logoff-999 %u\n", ((Logoff)Entry("cmc_logoff"))(999, 0, 0, NULL));

    typedef CMC_return_code (*Query)(CMC_session_id, CMC_enum, CMC_buffer, CMC_extension*);
    CMC_extension ext = {0, 0, NULL, 0};
    struct {
        const char* name;
        CMC_session_id session;
        CMC_enum item;
        /* Each later row changes one thing from the first: the item, the session or the extension. */
        CMC_extension* ext;
    } queries[] = {{"item8", 0, 8, NULL}, {"item7", 0, 7, NULL}, {"session", 1000, 8, NULL}, {"extension", 0, 8, &ext}};
    for (size_t i = 0; i < sizeof queries / sizeof queries[0]; ++i) {
        /* Preset in each round, so an answer the library did not write shows as 5555 and nothing
           carries over from the row before. */
        CMC_boolean value = 0x5555;
        r = ((Query)Entry("cmc_query_configuration"))(queries[i].session, queries[i].item, &value, queries[i].ext);
        printf("cmc_query_configuration-%s %u value %x\n", queries[i].name, r, value);
    }
    printf("cmc_send-999 %u\n", ((CmcSendFn)Entry("cmc_send"))(999, NULL, 0, 0, NULL));
    printf("_SetQVAsDefaultMailClient %d\n", ((int (*)(uint32_t))Entry("_SetQVAsDefaultMailClient"))(1));
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: mapi_sender LIB VERB [ARGS]\n");
        return 2;
    }
    /* RTLD_NOW makes an unresolved function fail here, not in the middle of a timed call. */
    lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    /* Without buffering, lines already printed survive a crash in a later call. */
    setvbuf(stdout, NULL, _IONBF, 0);
    const char* verb = argv[2];
    if (strcmp(verb, "codes") == 0) return Codes();
    if (strcmp(verb, "mapi-send-null") == 0) return Timed(CallMapiSend, NULL);
    if (strcmp(verb, "mapi-send") == 0) {
        /* An argument without a partner is dropped: argc 8 leaves five arguments, (8 - 3) / 2 = 2
           pairs. */
        int n = (argc - 3) / 2;
        MapiFileDesc files[8];
        memset(files, 0, sizeof files);
        for (int i = 0; i < n && i < 8; ++i) {
            files[i].nPosition = (ULONG)-1;
            files[i].lpszPathName = Field(argv[3 + 2 * i]);
            files[i].lpszFileName = Field(argv[4 + 2 * i]);
        }
        MapiRecipDesc to = {0, 1, "Ann", "ann@example.com", 0, NULL};
        MapiMessage message = {0, "Subject", "Text", NULL, NULL, NULL, 0, NULL, 1, &to, (ULONG)n, n ? files : NULL};
        return Timed(CallMapiSend, &message);
    }
    if (strcmp(verb, "cmc-send") == 0 && argc >= 4) {
        /* The pairs start one place later than for mapi-send, because argv[3] is the session. */
        int n = (argc - 4) / 2;
        CMC_attachment attachments[8];
        memset(attachments, 0, sizeof attachments);
        for (int i = 0; i < n && i < 8; ++i) {
            attachments[i].attach_filename = Field(argv[4 + 2 * i]);
            attachments[i].attach_title = Field(argv[5 + 2 * i]);
        }
        /* The message carries no attachment count, so this flag ends the array; with two pairs it
           sits on attachments[1]. */
        if (n > 0) attachments[n - 1].attach_flags = 0x80000000u; /* the last attachment */
        CMC_message message;
        memset(&message, 0, sizeof message);
        message.subject = "Subject";
        message.text_note = "Text";
        message.attachments = n ? attachments : NULL;
        struct CmcCall call = {(CMC_session_id)strtoul(argv[3], NULL, 10), &message};
        return Timed(CallCmcSend, &call);
    }
    if (strcmp(verb, "make-default") == 0) {
        ((void (*)(void))Entry("MakeDefault"))();
        /* MakeDefault returns nothing, so this line shows only that the call came back. */
        printf("done\n");
        return 0;
    }
    fprintf(stderr, "unknown verb %s\n", verb);
    return 2;
}
