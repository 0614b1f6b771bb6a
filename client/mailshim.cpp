#include "client/mailshim.h"

#include "foundation/mailspool.h"

tMailToOrigin MailToOriginFor(bool fromMailShim) {
    tMailToOrigin origin;
    if (!fromMailShim) return origin;
    const std::string spool = QvMailSpoolFolder();
    // Without a private spool folder no file qualifies.
    origin.fromMailShim = !spool.empty();
    origin.spoolFolder = spool;
    const std::string userSpool = QvUserMailSpoolFolder();
    if (userSpool != spool) origin.userSpoolFolder = userSpool;
    return origin;
}

CMailShimHandOvers::tAnswer CMailShimHandOvers::Ask(const std::string& text, bool* isNew) {
    *isNew = false;
    auto it = fTexts.find(text);
    if (it == fTexts.end()) {
        fTexts[text] = tState::kWaiting;
        *isNew = true;
        return tAnswer::kWaiting;
    }
    const tState state = it->second;
    if (state == tState::kWaiting) return tAnswer::kWaiting;
    fTexts.erase(it);
    return state == tState::kMade ? tAnswer::kMade : tAnswer::kRefused;
}

bool CMailShimHandOvers::Withdraw(const std::string& text) {
    auto it = fTexts.find(text);
    if (it == fTexts.end()) return false;
    const bool made = it->second == tState::kMade;
    fTexts.erase(it);
    return made;
}

void CMailShimHandOvers::Settle(const std::string& text, bool made) {
    auto it = fTexts.find(text);
    if (it != fTexts.end() && it->second == tState::kWaiting) it->second = made ? tState::kMade : tState::kFailed;
}

bool CMailShimHandOvers::IsWaiting(const std::string& text) const {
    auto it = fTexts.find(text);
    return it != fTexts.end() && it->second == tState::kWaiting;
}
