#include "link/kwparams.h"

#include <cstddef>
#include <cstring>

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
    if (maxLen > 255) maxLen = 255;
    size_t n = std::strlen(name);
    if (n == 0 || n > 11) return;  // no such keyword can be in a table
    tKeyWordList table[2] = {};
    std::memcpy(table[0].keyword, name, n);
    table[0].kind = kKWString;
    table[0].offset = 0;
    table[0].maxLen = static_cast<uint16_t>(maxLen);
    KWStrToStruct(text, table, value, false, nullptr);
}
