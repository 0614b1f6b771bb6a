// Mail texts from the mail library (qvmapi). The library copies a file that
// another program sends into the mail spool folder (foundation/mailspool.h)
// and requests a "mailto:" text naming the copy over the URL service; such a
// text, and only such a text, may attach files of that folder to the new
// message and have the copy deleted once it is uploaded.
#pragma once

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
