#include "client/mailshim.h"

#include "foundation/mailspool.h"

tMailToOrigin MailToOriginFor(bool fromMailShim) {
    tMailToOrigin origin;
    if (!fromMailShim) return origin;
    const std::string spool = QvMailSpoolFolder();
    // Without a private spool folder no file qualifies.
    origin.fromMailShim = !spool.empty();
    origin.spoolFolder = spool;
    return origin;
}
