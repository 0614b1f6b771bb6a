// Mail texts from the mail library (qvmapi). The library copies a file that
// another program sends into the mail spool folder (foundation/mailspool.h)
// and requests a "mailto:" text naming the copy over the URL service; such a
// text, and only such a text, may attach files of that folder to the new
// message and have the copy deleted once it is uploaded.
#pragma once

#include <map>
#include <string>

#include "client/mailto.h"

// A mail text waiting for the new message it makes.
struct tPendingMailTo {
    std::string text;  // after "mailto:"
    bool fromMailShim = false;
};

// Where a mail text came from: the mail library with its spool folder, or
// anywhere else (no attachments).
tMailToOrigin MailToOriginFor(bool fromMailShim);

// What became of the mail texts the mail library handed in: the library asks
// again with the same text until the new message exists (its send succeeds)
// or its time is up (it withdraws the text, and the send fails). A text is
// forgotten once its outcome has been asked for.
class CMailShimHandOvers {
public:
    enum class tState { kWaiting, kMade, kFailed };
    enum class tAnswer { kMade, kWaiting, kRefused };
    // A request for `text`: a new text starts waiting (true in *isNew: it is
    // to be carried out); a known one answers its state.
    tAnswer Ask(const std::string& text, bool* isNew);
    // The library gives up on `text`: true when its message had been made
    // (the send counts); otherwise the text is dropped.
    bool Withdraw(const std::string& text);
    // The outcome of carrying out `text` (nothing when it was withdrawn).
    void Settle(const std::string& text, bool made);
    bool IsWaiting(const std::string& text) const;

private:
    std::map<std::string, tState> fTexts;
};
