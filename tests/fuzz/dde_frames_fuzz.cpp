// Fuzz target for the local DDE service that other programs call (the client's
// URL service, the mail shim): the input is what a peer writes on one
// conversation, frames well-formed or not. The service must answer only what
// the rules allow, never read outside a frame, and end a conversation that
// breaks them; its callback sees only names and data within their frames.
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dde.h"
#include "platform/eventloop.h"

namespace {

DWORD gServer = 0;
HSZ gName = nullptr;  // the service's name, kept while the process runs
std::string gPath;

HDDEDATA Serve(UINT type, UINT, HCONV, HSZ topic, HSZ item, HDDEDATA data, uintptr_t, uintptr_t) {
    char text[300];
    if (type == XTYP_CONNECT) {
        // The topic is read as a caller would.
        DdeQueryStringA(gServer, topic, text, sizeof text, CP_WINANSI);
        return reinterpret_cast<HDDEDATA>(1);
    }
    if (type == XTYP_REQUEST) {
        const DWORD n = DdeQueryStringA(gServer, item, text, sizeof text, CP_WINANSI);
        return DdeCreateDataHandle(gServer, reinterpret_cast<BYTE*>(text), n, 0, item, CF_TEXT, 0);
    }
    if (type == XTYP_EXECUTE) {
        BYTE bytes[64];
        DdeGetData(data, bytes, sizeof bytes, 0);
        return reinterpret_cast<HDDEDATA>(static_cast<uintptr_t>(DDE_FACK));
    }
    return nullptr;
}

void Start() {
    char folder[] = "/tmp/qvdde-fuzz.XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    setenv("XDG_RUNTIME_DIR", folder, 1);
    setenv("QV_HOME", folder, 1);
    if (DdeInitializeA(&gServer, Serve, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) std::abort();
    gName = DdeCreateStringHandleA(gServer, "QVFUZZ", CP_WINANSI);
    if (!DdeNameService(gServer, gName, nullptr, DNS_REGISTER)) std::abort();
    gPath = QvDdeServicePath("QVFUZZ");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (Start(), true);
    (void)started;
    if (size > 70000) return 0;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, gPath.c_str(), gPath.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    size_t sent = 0;
    std::vector<uint8_t> answer(4096);
    for (int round = 0; round < 50; ++round) {
        if (sent < size) {
            const ssize_t n = send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        QvPollDescriptors(0);
        // Answers are read as they come, so the service is never held up.
        while (recv(fd, answer.data(), answer.size(), MSG_DONTWAIT) > 0) {
        }
        if (sent >= size && round > 3) break;
    }
    close(fd);
    QvPollDescriptors(0);
    return 0;
}
