/*
 * Runs the password change from the dialog to the server request. GlobCmd opens the single dialog
 * or reuses it, GetSetItems reads the boxes and asks for confirmation, and SendPasswordChange
 * compares the new password with its repetition, builds the record in the server's charset and
 * sends it. The dialog keeps a connection pointer that can outlive its connection, so it is
 * checked before each use.
 */
#include "client/passwordchange.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/hostorder.h"
#include "client/qvapp.h"
#include "foundation/charsets.h"
#include "foundation/dialogs.h"
#include "foundation/lptranslate.h"
#include "foundation/tqstrings.h"
#include "platform/winuser.h"

namespace {

// The old password's field is a length byte and 12 characters, bytes 0 to 12, so the new one
// starts at byte 13.
constexpr int kNewPasswordOffset = 13;

// A length-prefixed copy of at most 12 characters.
void CopyPassword(unsigned char* out, ConstStringPtr in) {
    // A null string counts as an empty one.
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
    // The length byte is compared too, so "abc" and "abcd" differ at once (3 against 4). Both were
    // already cut to 12 characters, so a difference from the 13th on goes unnoticed.
    const bool same = std::memcmp(typed, again, static_cast<size_t>(typed[0]) + 1) == 0;
    // explicit_bzero is used because the compiler may drop a plain memset on a buffer that is not
    // read again. Wiping here covers both early returns below.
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
    // Wiped whether or not the send succeeded.
    explicit_bzero(&record, sizeof record);
    return e;
}

// ---------------------------------------------------------------------------
// The dialog.

namespace {

constexpr int16_t kFieldUserID = 1002;
constexpr int16_t kFieldOld = 1004;
constexpr int16_t kFieldNew = 1006;
constexpr int16_t kFieldRepeat = 1008;

}  // namespace

CChgPassword* CChgPassword::sCurrent = nullptr;

CChgPassword::~CChgPassword() {
    if (sCurrent == this) sCurrent = nullptr;
}

void CChgPassword::GlobCmd(CQVClientConnObj* conn) {
    if (sCurrent) {
        // The open dialog is pointed at the new connection. Only the user ID box is refilled, so
        // passwords already typed stay.
        sCurrent->fConn = conn;
        sCurrent->GetSetItems(1);
        if (HWND w = sCurrent->GetWindHnd()) SetForegroundWindow(w);
        return;
    }
    auto* dialog = new CChgPassword;
    if (const int e = dialog->IChgPassword(conn)) {
        dialog->Dispose();
        const unsigned char empty[1] = {0};
        ReportError(e, empty);
    }
}

int CChgPassword::IChgPassword(CQVClientConnObj* conn) {
    fConn = conn;
    // Set before the form is built; if that fails, GlobCmd disposes of the dialog and the
    // destructor clears the pointer.
    sCurrent = this;
    return IFormDialog(kChgPasswordFormID, 0, 0);
}

// When called for OK, 0 keeps the dialog open and 1 lets it close.
int CChgPassword::GetSetItems(int intoForm) {
    if (!mForm) return 1;
    if (intoForm) {
        unsigned char user[256] = {0};
        if (fConn && CQVConnObject::IsValidConObj(fConn)) pstrncpy(user, fConn->GetUserID(), 255);
        mForm->SetString(mForm->GetBoxPtr(kFieldUserID), user);
        return 1;
    }
    unsigned char old[kPasswordFieldMax + 1] = {0};
    unsigned char typed[kPasswordFieldMax + 1] = {0};
    unsigned char again[kPasswordFieldMax + 1] = {0};
    mForm->GetString(mForm->GetBoxPtr(kFieldOld), old, kPasswordFieldMax);
    mForm->GetString(mForm->GetBoxPtr(kFieldNew), typed, kPasswordFieldMax);
    mForm->GetString(mForm->GetBoxPtr(kFieldRepeat), again, kPasswordFieldMax);
    // A connection that went away while the dialog was open becomes null, which SendPasswordChange
    // answers with kErrNotConnected.
    CQVClientConnObj* conn = fConn && CQVConnObject::IsValidConObj(fConn) ? fConn : nullptr;
    // No link of this client is encrypted: the user hears so before the
    // passwords go, and may keep them.
    constexpr int16_t kClearLinkQuestion = 1117;
    constexpr int kChangeAnyway = 1;
    int e = 0;
    // The question is put only when a send would follow: without a connection or with differing
    // passwords, SendPasswordChange refuses anyway.
    if (conn && typed[0] == again[0] && std::memcmp(typed, again, typed[0] + 1u) == 0 &&
        TQMessageBoxWithParameters(kClearLinkQuestion) != kChangeAnyway)
        e = kErrCanceled;
    if (!e) e = SendPasswordChange(conn, old, typed, again, GetSystemCharset());
    // The wipe comes before the results are sorted out, so a declined question clears the buffers
    // as well.
    explicit_bzero(old, sizeof old);
    explicit_bzero(typed, sizeof typed);
    explicit_bzero(again, sizeof again);
    if (e == kErrCanceled) return 0;
    if (e) {
        const unsigned char empty[1] = {0};
        ReportError(e, empty);
        // A mismatch can be corrected in the form, so it stays open; other errors close it once
        // they are reported.
        return e == kErrPasswordsDiffer ? 0 : 1;
    }
    return 1;
}
