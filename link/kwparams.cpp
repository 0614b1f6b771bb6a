/*
 * Fills parameter records from keyword texts and works out where a link of a given connection type
 * would go. Each reader sets its defaults in the record first and then applies the texts over them
 * in order, so the last text naming a keyword decides its value. ZOVLinkDestination uses the TCP
 * and UDP transports' own keyword tables, and reads a single SERVER keyword for other types.
 */
#include "link/kwparams.h"

#include <cstddef>
#include <cstring>

#include "link/framing.h"
#include "link/transports/tcp.h"
#include "link/transports/udp.h"

const tKeyWordList ZOVConfigTemplate[] = {
    {"NETBUFS", kKWShort, offsetof(tZOVConfig, netBufs), 0, 1110},
    {"NETQ", kKWShort, offsetof(tZOVConfig, netQ), 0, 1111},
    {"ENET", kKWShort, offsetof(tZOVConfig, enet), 0, 1112},
    {"", 0, 0, 0, 0},
};

int CfgRecToStruct(const tCfgRec* cfg, const tKeyWordList* table, void* record) {
    if (!cfg) return 0;
    if (cfg->connText) KWStrToStruct(cfg->connText, table, record, false, nullptr);
    if (cfg->settingsText) KWStrToStruct(cfg->settingsText, table, record, false, nullptr);
    return 0;
}

void ZOVGetKWParm(const char* name, const char* text, unsigned char* value, int maxLen) {
    if (!value) return;
    value[0] = 0;
    if (!name || !text || maxLen <= 0) return;
    // The result keeps its length in one byte, so 255 characters is the most it can describe.
    if (maxLen > 255) maxLen = 255;
    size_t n = std::strlen(name);
    if (n == 0 || n > 11) return;  // no such keyword can be in a table
    // Zeroing both entries leaves the second with an empty keyword, which ends the table just as
    // the last row of ZOVConfigTemplate does.
    tKeyWordList table[2] = {};
    std::memcpy(table[0].keyword, name, n);
    table[0].kind = kKWString;
    table[0].offset = 0;
    table[0].maxLen = static_cast<uint16_t>(maxLen);
    KWStrToStruct(text, table, value, false, nullptr);
}

tLinkDestination ZOVLinkDestination(int32_t connType, const tCfgRec* cfg) {
    tLinkDestination where;
    auto text = [](const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); };
    if (connType == kPortTCPStream || connType == kPortTCPSerial) {
        // The defaults and the proxy rule of the TCP stream.
        tTCPPortParms parms{};
        parms.remotePort = 510;
        CfgRecToStruct(cfg, TCPPortTemplate, &parms);
        where.host = text(parms.server);
        where.port = static_cast<uint16_t>(parms.remotePort);
        const std::string proxy = text(parms.proxyAddr);
        if (!proxy.empty() && proxy != "0.0.0.0") {
            where.proxyHost = proxy;
            where.proxyPort = static_cast<uint16_t>(parms.proxyPort);
        }
        return where;
    }
    if (connType == kUDPPortType) {
        tUDPPortParams parms{};
        parms.remPort = kUDPDefaultPort;
        CfgRecToStruct(cfg, UDPPortTemplate, &parms);
        where.host = text(parms.server);
        where.port = static_cast<uint16_t>(parms.remPort);
        return where;
    }
    unsigned char server[256];
    ZOVGetKWParm("SERVER", cfg && cfg->connText ? cfg->connText : "", server, 255);
    if (cfg && cfg->settingsText) {
        unsigned char mine[256];
        ZOVGetKWParm("SERVER", cfg->settingsText, mine, 255);
        // An absent or empty SERVER in the settings text has length 0 and leaves the connection
        // file's server in place.
        if (mine[0]) std::memcpy(server, mine, sizeof server);
    }
    where.host = text(server);
    return where;
}
