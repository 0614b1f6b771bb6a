/*
 * Carries out the exchange verbs, as a DDE client or as a waiting server. The client verbs all end
 * in Transaction, which opens a DDE instance, holds one conversation for one synchronous call and
 * closes both again. Serving instead stages a recording application and polls until its log shows
 * enough drops. RunExchangeVerb checks the argument counts, encodes the data as the chosen format
 * needs and returns 2 after a usage error.
 */
#include "tests/harness/exchange_verbs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/debug_out.h"
#include "framework/exchange/urlprotocol.h"
#include "platform/dde.h"
#include "platform/eventloop.h"
#include "tests/harness/recording_app.h"

namespace qvharness {

namespace {

int ExchangeUsage() {
    std::fprintf(stderr,
                 "usage: qvharness dde-request SERVICE TOPIC ITEM | dde-execute SERVICE TOPIC DATA |\n"
                 "       automation-open URL | dde-serve [--drops N]\n");
    return 2;
}

// Connects, runs one transaction, prints the outcome.
int Transaction(const char* service, const char* topic, UINT type, UINT format, const std::string& itemOrData) {
    DWORD inst = 0;
    if (DdeInitializeA(&inst, nullptr, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 1;
    HSZ hService = DdeCreateStringHandleA(inst, service, CP_WINANSI);
    HSZ hTopic = DdeCreateStringHandleA(inst, topic, CP_WINANSI);
    int rc = 1;
    HCONV conv = DdeConnect(inst, hService, hTopic, nullptr);
    if (!conv) {
        std::printf("no conversation\n");
    } else if (type == XTYP_REQUEST) {
        HSZ item = DdeCreateStringHandleA(inst, itemOrData.c_str(), CP_WINANSI);
        HDDEDATA d = item ? DdeClientTransaction(nullptr, 0, conv, item, format, XTYP_REQUEST, 5000, nullptr) : nullptr;
        if (d) {
            // The first call, without a buffer, returns only the length; the second copies the
            // bytes.
            std::vector<BYTE> bytes(DdeGetData(d, nullptr, 0, 0));
            DdeGetData(d, bytes.data(), static_cast<DWORD>(bytes.size()), 0);
            std::printf("data %zu bytes:", bytes.size());
            for (BYTE b : bytes) std::printf(" %02X", b);
            std::printf("\n");
            // A four-byte answer is also shown as a little-endian number: 01 02 00 00 prints 513.
            // The cast keeps the top byte's shift out of the sign bit.
            if (bytes.size() == 4)
                std::printf("value %u\n", bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<unsigned>(bytes[3]) << 24));
            DdeFreeDataHandle(d);
            rc = 0;
        } else {
            std::printf("no data\n");
        }
    } else {
        DWORD flags = 0;
        // An execute has no item; its string travels as the data, and the returned handle serves
        // only as a yes or no.
        HDDEDATA ok = DdeClientTransaction(reinterpret_cast<const BYTE*>(itemOrData.data()),
                                           static_cast<DWORD>(itemOrData.size()), conv, nullptr, format, XTYP_EXECUTE,
                                           5000, &flags);
        std::printf("%s\n", ok ? "processed" : "not processed");
        rc = ok ? 0 : 1;
    }
    if (conv) DdeDisconnect(conv);
    DdeUninitialize(inst);
    return rc;
}

// UTF-8 to UTF-16 little-endian bytes with a terminating zero.
std::string Utf16Bytes(const std::string& utf8) {
    std::string out;
    auto put = [&](uint32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // The mask keeps the lead byte's payload bits. E2 82 AC has two extra bytes, so E2 gives
        // 2, then 0x82, then 0x20AC, written as AC 20.
        if (extra) cp = c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += 1 + extra;
        // Code points past 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
        // D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    put(0);
    return out;
}

// Null until Serve points it at its own list; ServeSink drops text while it is null.
std::vector<std::string>* gServeLog = nullptr;
void ServeSink(const char* text) {
    if (gServeLog) gServeLog->push_back(std::string("log: ") + text);
}

int Serve(int drops) {
    CRecordingApp* app = OpenStage();
    app->dropAnswer = 0;
    TQSetDebugSink(ServeSink);
    std::vector<std::string> logLines;
    gServeLog = &logLines;
    // Gives up only when registration fails and there is no DDE instance either.
    if (TQRegisterProtocol("zov") != 0 && gIdInst == 0) {
        std::printf("cannot serve\n");
        return 1;
    }
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush a waiting parent process would not see
    // "ready" before the polling starts.
    std::fflush(stdout);
    int waited = 0;
    auto dropCount = [] {
        int n = 0;
        for (const std::string& l : Log()) n += l.rfind("DropData", 0) == 0;
        return n;
    };
    while (dropCount() < drops && waited < 600) {
        // Only polls that return 0 count towards the limit of 600, so a busy exchange does not use
        // it up.
        if (QvPollDescriptors(100) == 0) ++waited;
    }
    for (const std::string& l : Log()) std::printf("%s\n", l.c_str());
    for (const std::string& l : logLines) std::printf("%s", l.c_str());
    TQUnRegisterProtocols();
    gServeLog = nullptr;
    CloseStage();
    return dropCount() >= drops ? 0 : 1;
}

}  // namespace

bool IsExchangeVerb(const std::string& verb) {
    return verb == "dde-request" || verb == "dde-execute" || verb == "automation-open" || verb == "dde-serve";
}

int RunExchangeVerb(int argc, char** argv) {
    std::string verb = argv[1];
    if (verb == "dde-request" && argc == 5) return Transaction(argv[2], argv[3], XTYP_REQUEST, CF_TEXT, argv[4]);
    if (verb == "dde-execute" && argc == 5) {
        std::string data = argv[4];
        // Transaction sends size() bytes, so the terminating zero has to be part of the string
        // itself.
        data.push_back('\0');
        return Transaction(argv[2], argv[3], XTYP_EXECUTE, CF_TEXT, data);
    }
    if (verb == "automation-open" && argc == 3)
        return Transaction("Quenvar.Protocol.1", "IProtocol", XTYP_EXECUTE, CF_UNICODETEXT, Utf16Bytes(argv[2]));
    if (verb == "dde-serve") {
        int drops = 1;
        // A count that is not a number reads as 0, which ends the serving at once with success.
        if (argc == 4 && std::strcmp(argv[2], "--drops") == 0) drops = std::atoi(argv[3]);
        else if (argc != 2) return ExchangeUsage();
        return Serve(drops);
    }
    return ExchangeUsage();
}

}  // namespace qvharness
