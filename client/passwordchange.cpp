#include "client/passwordchange.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "foundation/lptranslate.h"

namespace {

constexpr int kNewPasswordOffset = 13;

// A length-prefixed copy of at most 12 characters.
void CopyPassword(unsigned char* out, ConstStringPtr in) {
    const size_t n = std::min<size_t>(in ? in[0] : 0, kPasswordFieldMax);
    out[0] = static_cast<unsigned char>(n);
    if (n) std::memcpy(out + 1, in + 1, n);
}

}  // namespace

int SendPasswordChange(CQVClientConnObj* conn, ConstStringPtr oldPassword, ConstStringPtr newPassword,
                       ConstStringPtr repetition, uint16_t charset) {
    unsigned char typed[kPasswordFieldMax + 1];
    unsigned char again[kPasswordFieldMax + 1];
    CopyPassword(typed, newPassword);
    CopyPassword(again, repetition);
    const bool same = std::memcmp(typed, again, static_cast<size_t>(typed[0]) + 1) == 0;
    explicit_bzero(typed, sizeof typed);
    explicit_bzero(again, sizeof again);
    if (!same) return kErrPasswordsDiffer;
    if (!conn) return kErrNotConnected;
    const auto serverCharset = static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyCharset));
    tReqData record{};
    CopyPassword(record.bytes, oldPassword);
    CopyPassword(record.bytes + kNewPasswordOffset, newPassword);
    TQTranslate(record.bytes, charset, serverCharset);
    TQTranslate(record.bytes + kNewPasswordOffset, charset, serverCharset);
    const int e = conn->SendZOV(kReqChangePassword, &record, false);
    explicit_bzero(&record, sizeof record);
    return e;
}
