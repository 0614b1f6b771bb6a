/*
 * Translates between the names written in QVML and the numbers the program uses for them, in both
 * directions over the same tables. LookupStr turns a name into its number and MapIntToStr turns a
 * number back into a name. TagToFldID then tells the elements that stand for a message field from
 * the structural ones, whose tag values are negative.
 */
#include "objects/qvmltables.h"

#include <strings.h>

const tMap QVMLTagMap[] = {
    {"quenvar", kQVMLTagRoot}, {"qvobject", kQVMLTagObject}, {"field", kQVMLTagField}, {"tonames", 9},
    {"ccnames", 11},           {"bccnames", 30},             {"body", 43},            {"subject", 7},
    {nullptr, 0},
};

const tMap QVMLTagAttrsMap[] = {
    {"objtype", kQVMLAttrObjType}, {"objname", kQVMLAttrObjName}, {"formid", kQVMLAttrFormID}, {"id", kQVMLAttrID},
    {"name", kQVMLAttrName},       {"type", kQVMLAttrType},       {"index", kQVMLAttrIndex},   {nullptr, 0},
};

const tMap QVMLFldTypeMap[] = {{"text", kQVMLText}, {"number", kQVMLNumber}, {"binary", kQVMLBinary}, {nullptr, 0}};

const tMap QVMLFldIDMap[] = {{"subject", 7}, {nullptr, 0}};

const tMap QVMLObjTypeMap[] = {
    {"oDeskTop", 0},         {"oConference", 1},      {"oFolder", 2},          {"oConfItem", 3},
    {"oMessage", 4},         {"oText", 5},            {"oFile", 6},            {"oDirList", 7},
    {"oProfile", 8},         {"oUserList", 9},        {"oEFolder", 10},        {"oACL", 11},
    {"oForm", 12},           {"oHistory", 13},        {"oChat", 14},           {"oInviteChat", 15},
    {"oSysInfo", 16},        {"oFormDoc", 17},        {"oBackLink", 18},       {"oHitList", 19},
    {"oMemForm", 20},        {"oUser", 21},           {"oDocument", 22},       {"oWorkForm", 23},
    {"oMailBox", 24},        {"oPGFolder", 25},       {"oGWFolder", 26},       {"oMailListFolder", 27},
    {"oDeskTopFolder", 28},  {"oArchive", 29},        {"oModelFolder", 30},    {"oPermStationery", 31},
    {"oTempStationery", 32}, {"oGenDirSync", 33},     {"oGenSiteSync", 34},    {"oQVFile", 35},
    {"oRemoteAdmin", 36},    {nullptr, 0},
};

const char* MapIntToStr(int32_t value, const tMap* table) {
    // The walk stops at a null name, not at a zero value, so {"oDeskTop", 0} is an ordinary row. A
    // table without the ending row would be read past its end.
    for (const tMap* row = table; row->name; ++row)
        if (row->value == value) return row->name;
    return "";
}

int32_t LookupStr(const char* name, const tMap* table) {
    if (!name) return -1;
    for (const tMap* row = table; row->name; ++row)
        if (strcasecmp(row->name, name) == 0) return row->value;
    // Zero is a valid result, as for "oDeskTop", so a miss has to be negative.
    return -1;
}

int32_t TagToFldID(int32_t tagValue) {
    // The field tags already carry their field id: "subject" is 7 and comes back as 7, while
    // "field" (-3) gives 0.
    switch (tagValue) {
        case 7:
        case 9:
        case 11:
        case 30:
        case 43: return tagValue;
        default: return 0;
    }
}
