// Connection-file keyword parameters: the configuration record handed to the
// data link, session and byte stream, and the keyword readers of the library.
// Keyword texts come from files and documents: every value is bounded to its
// field by the keyword table.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/keywords.h"

// The five keyword texts of a link, any of which may be null.
struct tCfgRec {
    const char* connText;      // the connection file ("zov" folder)
    const char* settingsText;  // the settings document's keyword text
    const char* modemText;     // the modem file (named by "SCRIPT")
    const char* scriptText;    // the login script (named by "SCRIPT2")
    const char* fifthText;     // passed on without being read
};

// Applies the table with the connection file's text and then with the settings
// text, so a keyword in the settings wins. Answers 0.
int CfgRecToStruct(const tCfgRec* cfg, const tKeyWordList* table, void* record);

// Reads the last value of one string keyword (name of at most 11 characters)
// out of text into value, a length-prefixed string of at most maxLen characters
// (value needs maxLen + 1 bytes); empty when the keyword is absent.
void ZOVGetKWParm(const char* name, const char* text, unsigned char* value, int maxLen);

// Library-wide settings read by ZOVBegin.
struct tZOVConfig {
    int16_t netBufs;  // "NETBUFS", default 8
    int16_t netQ;     // "NETQ", default 1
    int16_t enet;     // "ENET", default 0
};
extern const tKeyWordList ZOVConfigTemplate[];

// Where a link of a connection type goes with these texts, as the transport
// reads them (the settings text winning over the connection file).
struct tLinkDestination {
    std::string host;       // the server as the texts name it
    int port = 0;           // 0: the transport has no port
    std::string proxyHost;  // the proxy the link connects to first, or empty
    int proxyPort = 0;
};
tLinkDestination ZOVLinkDestination(int32_t connType, const tCfgRec* cfg);
