// The message body's signature text, the preference values its editor saves
// for the server and whether it prints, from the preferences alone.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "foundation/property.h"
#include "framework/windows/prefs.h"
#include "objects/body.h"
#include "objects/bodyprefs.h"

namespace {

// An empty optional leaves a preference unset, which differs from storing 0: with 1108 unset the
// automatic signature still goes in, with 1108 at 0 it does not.
TEST(BodySignature, TheSignatureIsTakenFromThePreferencesAsEachWayOfInsertingWantsIt) {
    struct Case {
        const char* what;
        std::optional<std::string> signature;  // preference 1109
        std::optional<int32_t> automatic;      // preference 1108
        bool asAutomatic;
        std::string pasted;
    };
    // Automatic insertion puts two carriage returns before the text and one after; by hand it goes
    // in bare. A stored \r\n comes out as a single \r, and text of line feeds alone comes out
    // empty. The length 8 in the last case keeps the zero byte and "junk" in the stored value, so
    // the result shows that the text ends at the zero.
    const Case cases[] = {
        {"automatic: on lines of its own", "Ann Lee\r\nSales", std::nullopt, true, "\r\rAnn Lee\rSales\r"},
        {"automatic, allowed", "Ann", 1, true, "\r\rAnn\r"},
        {"automatic, refused by 1108", "Ann", 0, true, ""},
        {"by hand, whatever 1108 says", "Ann Lee\r\nSales", 0, false, "Ann Lee\rSales"},
        {"no signature", std::nullopt, 1, true, ""},
        {"only line feeds", "\n\n", std::nullopt, false, ""},
        {"stored with its terminator", std::string("Ann\0junk", 8), std::nullopt, false, "Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CGlobalPrefs prefs;
        // The length is passed explicitly so that bytes after an embedded zero reach the
        // preference too.
        if (c.signature) ASSERT_TRUE(prefs.SetString(1109, 0, c.signature->data(), static_cast<int32_t>(c.signature->size())));
        if (c.automatic) ASSERT_TRUE(prefs.SetLong(1108, 0, *c.automatic));
        EXPECT_EQ(SignatureText(&prefs, c.asAutomatic), c.pasted);
    }
    EXPECT_EQ(SignatureText(nullptr, true), "");
}

TEST(BodyPreferences, EachValueOfTheGroupGoesWithItsFieldLineAndKind) {
    auto* group = new CBodyPrefs(nullptr);
    ASSERT_TRUE(group->SetLong(2090, 0, 150));
    ASSERT_TRUE(group->SetString(2000, 0, "Times", 5));
    ASSERT_TRUE(group->SetLong(2001, 3, 14));
    const std::vector<tBodyPrefValue> values = group->Values();
    struct Want {
        int16_t field, index;
        int32_t kind;
        std::string bytes;
    };
    // The expected bytes are taken from int32 variables in memory, so numbers are compared in the
    // machine's own byte order.
    int32_t zoom = 150, size = 14;
    const Want wanted[] = {{2090, 0, kPropInt32, std::string(reinterpret_cast<const char*>(&zoom), 4)},
                           {2000, 0, kPropText, "Times"},
                           {2001, 3, kPropInt32, std::string(reinterpret_cast<const char*>(&size), 4)}};
    // With the count equal and each distinct field and line pair found below, no extra value can
    // slip in; the order of the values is left open.
    ASSERT_EQ(values.size(), std::size(wanted));
    for (const Want& w : wanted) {
        SCOPED_TRACE(w.field);
        bool found = false;
        for (const tBodyPrefValue& v : values)
            if (v.field == w.field && v.index == w.index) {
                found = true;
                EXPECT_EQ(v.kind, w.kind);
                // Both strings are built with a length, so the zero bytes inside 150 and 14 are
                // compared as well.
                EXPECT_EQ(std::string(v.bytes.begin(), v.bytes.end()), w.bytes);
            }
        EXPECT_TRUE(found);
    }
    // Without a connection nothing goes anywhere; the group is disposed of.
    group->SaveAndDispose();
}

// The print layout's choices: 4509 for messages (print type 6), 4529 for
// documents (7); only a choice of 0 leaves the body out, and another print
// type always prints it.
TEST(BodyPrinting, ThePrintLayoutChoiceOfTheMessagesKindDecides) {
    struct Case {
        const char* what;
        std::optional<int32_t> messages, documents;  // preferences 4509, 4529
        int printType;
        bool prints;
    };
    // Where both preferences are set for types 6 and 7, one is 0 and the other is not, so reading
    // the wrong one flips the result. The 2 shows that a choice other than 1 prints too.
    const Case cases[] = {
        {"message, no choice", std::nullopt, std::nullopt, 6, true},
        {"message, envelope only", 0, 1, 6, false},
        {"message, with its text", 1, 0, 6, true},
        {"document, envelope only", 1, 0, 7, false},
        {"document, with its text", 0, 2, 7, true},
        {"another print type", 0, 0, 1, true},
    };
    for (const Case& c : cases) {
        CGlobalPrefs prefs;
        // The test is for presence, not value, so a choice of 0 is still stored.
        if (c.messages) ASSERT_TRUE(prefs.SetLong(4509, 0, *c.messages));
        if (c.documents) ASSERT_TRUE(prefs.SetLong(4529, 0, *c.documents));
        EXPECT_EQ(BodyPrintsWith(&prefs, c.printType), c.prints) << c.what;
    }
    EXPECT_TRUE(BodyPrintsWith(nullptr, 6)) << "no preferences";
}

}  // namespace
