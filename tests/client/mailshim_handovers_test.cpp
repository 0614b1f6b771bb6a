// What the client answers the mail library about each mail text it was handed:
// waiting while the message is being made, then made or refused once, as the
// outcome was; a withdrawn text counts as sent only when its message was made.
#include <gtest/gtest.h>

#include <string>

#include "client/mailshim.h"

namespace {

using Answer = CMailShimHandOvers::tAnswer;

TEST(MailShimHandOvers, ATextIsAnsweredAsItsMessageCameOutOnce) {
    struct Case {
        const char* what;
        bool settle;  // whether the outcome is known before the library asks again
        bool made;
        Answer again;  // the answer to the library's next request
    } cases[] = {
        {"made", true, true, Answer::kMade},
        {"refused", true, false, Answer::kRefused},
        {"not yet carried out", false, false, Answer::kWaiting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMailShimHandOvers handovers;
        const std::string text = std::string("mailto:ann?subject=") + c.what;
        bool isNew = false;
        EXPECT_EQ(handovers.Ask(text, &isNew), Answer::kWaiting);
        EXPECT_TRUE(isNew);
        EXPECT_TRUE(handovers.IsWaiting(text));
        if (c.settle) handovers.Settle(text, c.made);
        EXPECT_EQ(handovers.IsWaiting(text), !c.settle);
        EXPECT_EQ(handovers.Ask(text, &isNew), c.again);
        EXPECT_FALSE(isNew) << "the text was known";
        if (c.settle) {
            // Answered once: the same text again is a new mail.
            EXPECT_EQ(handovers.Ask(text, &isNew), Answer::kWaiting);
            EXPECT_TRUE(isNew);
        }
    }
}

TEST(MailShimHandOvers, AWithdrawnTextCountsAsSentOnlyWhenItsMessageWasMade) {
    struct Case {
        const char* what;
        bool settle, made;
        bool sent;
    } cases[] = {
        {"made", true, true, true},
        {"refused", true, false, false},
        {"still waiting", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMailShimHandOvers handovers;
        const std::string text = "mailto:bob";
        bool isNew = false;
        handovers.Ask(text, &isNew);
        if (c.settle) handovers.Settle(text, c.made);
        EXPECT_EQ(handovers.Withdraw(text), c.sent);
        // Withdrawn, the text is forgotten: a late outcome changes nothing.
        handovers.Settle(text, true);
        EXPECT_FALSE(handovers.IsWaiting(text));
        EXPECT_FALSE(handovers.Withdraw(text));
    }
    // A text nobody asked about is not settled into being.
    CMailShimHandOvers handovers;
    handovers.Settle("mailto:carl", true);
    bool isNew = false;
    EXPECT_EQ(handovers.Ask("mailto:carl", &isNew), Answer::kWaiting);
    EXPECT_TRUE(isNew);
}

}  // namespace
