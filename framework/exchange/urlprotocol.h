// The URL protocol: the program's URL schemes and settings-document type in the
// registry and on the desktop, the "QUENVAR" DDE service through which other
// programs hand it URLs (topic "WWW_OpenURL") and settings documents (topic
// "open"), the announcement of its schemes to the browsers' DDE services, and
// TQOpenURL, which opens a URL with the desktop's handler.
//
// Everything handed in ends in the application object's DropData: type 15 with
// the URL text, or type 1 with a disk file object bound to a settings document.
// Only peers of the same user reach the service (platform/dde.h); a URL must pass
// TQURLMayBeHandedIn before DropData sees it, and a settings document must be an
// existing regular file, named by its canonical path.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dde.h"

// A scheme the program registered, newest first.
struct TAGRegItem {
    HSZ hszItem = nullptr;   // "\"QUENVAR\",\"<scheme>\"": the browsers' registration item
    char scheme[80] = {};
    TAGRegItem* next = nullptr;
};

// An open conversation, newest first.
struct TAGConv {
    HCONV hConv = nullptr;
    TAGConv* next = nullptr;
};

extern DWORD gIdInst;
extern HSZ ghszQVService, ghszIEService, ghszNSService, ghszOpenURLTopic, ghszOpenTopic, ghszRegProtTopic,
    ghszUnRegProtTopic;
extern PFNCALLBACK glpDdeProc;
extern TAGRegItem* gpRegItem;
extern TAGConv* gpConv;

inline constexpr long kURLLaunchError = 4127;  // "Cannot launch application"

int TQRegisterProtocol(const char* scheme);
int TQUnRegisterProtocol(const char* scheme);
int TQUnRegisterProtocols();
int SetupRegistry(const char* scheme);
int UnsetRegistry(const char* scheme);
int RegProtocolWithDDEService(HSZ service, HSZ item);
int UnRegProtocolWithDDEService(HSZ service, HSZ item);
HDDEDATA DDECallback(UINT type, UINT format, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data, uintptr_t data1,
                     uintptr_t data2);
// 0, or 4127 ("Cannot launch application") when the URL is refused or the
// desktop did not open it; then `why` (when given) says what went wrong.
int TQOpenURL(const char* url, std::string* why = nullptr);

// The program's full path in Windows form, as the registry entries name it.
std::string TQProgramPathForRegistry();

// True while the application is handed a URL that a program requested over the
// "WWW_OpenURL" topic (the mail library's road); false for URLs executed there
// (a second start, the desktop's links) and for everything else.
bool TQURLHandedInByRequest();
// True while the requesting program withdraws a URL it handed in before (the
// request's item is the quoted URL followed by " withdraw").
bool TQURLHandedInToWithdraw();
// What the application answers (DropData) for a requested URL it keeps
// until it can act on it: the caller is told to ask again.
inline constexpr long kURLKeptWaiting = 2;

// A second start hands its URL to the instance already running: 1 when a running
// instance took it, -1 when one runs but refused it or did not answer within
// kHandOverWaitMs (the caller is told so on standard error), 0 when none runs.
inline constexpr long kHandOverWaitMs = 5000;
int TQHandURLToRunningInstance(const char* url);
