// The login digest and the challenge response against independent values:
// RFC 2104's HMAC-MD5 vectors and Python's hashlib.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/connobject.h"
#include "client/md5auth.h"
#include "foundation/tqstrings.h"

namespace {

// Gives the digest MD5User should produce, computed by Python: the user name as typed, then the
// first 12 password characters in upper case. Both arguments go into single quotes on a shell
// command, so neither may contain one.
std::string PythonUserDigest(const std::string& user, const std::string& password) {
    std::string cmd = "python3 -c 'import hashlib,sys; u,p=sys.argv[1:3]; "
                      "print(hashlib.md5((u+p[:12].upper()).encode()).hexdigest())' '" +
                      user + "' '" + password + "'";
    FILE* f = popen(cmd.c_str(), "r");
    char out[64] = {};
    if (f) {
        // The width 63 leaves room for the ending NUL in out[64]. If nothing can be read, the
        // result is an empty string, which the caller's check for 32 characters catches.
        if (std::fscanf(f, "%63s", out) != 1) out[0] = 0;
        pclose(f);
    }
    return out;
}

TEST(LoginDigest, HmacMd5MatchesTheRfcVectors) {
    struct Case {
        std::string key, data, want;
    } cases[] = {
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
    };
    for (const Case& c : cases) {
        // 32 hex digits and the ending NUL of a C string.
        char out[33];
        CRAM_MD5_Compute(c.key.c_str(), c.data.c_str(), out);
        EXPECT_EQ(std::string(out), c.want) << c.data;
    }
}

TEST(LoginDigest, UserDigestUpperCasesAndCutsThePassword) {
    struct Case {
        const char* user;
        // "thirteenchars" has 13 characters, so only THIRTEENCHAR is hashed after "bob". With the
        // empty password the user name is hashed alone.
        const char* password;
    } cases[] = {{"alice", "Secret-Word"}, {"bob", "thirteenchars"}, {"Carol", "aB3"}, {"dave", ""}};
    for (const Case& c : cases) {
        std::string want = PythonUserDigest(c.user, c.password);
        ASSERT_EQ(want.size(), 32u) << "python3 with hashlib is needed";
        // These are length-prefixed strings, so one byte of each goes to the length. The password
        // buffer takes 13 characters, one more than is hashed, which leaves the cut to 12 to
        // MD5User.
        unsigned char user[16], password[14], digest[33];
        CtoPstrncpy(user, c.user, 15);
        CtoPstrncpy(password, c.password, 13);
        MD5User(user, password, digest);
        EXPECT_EQ(PtoCString(digest), want) << c.user;
    }
}

TEST(LoginDigest, ChallengeObjectKeepsAtMost255BytesAfterTheTypeWord) {
    // The explicit length 2 keeps the leading zero byte, which would otherwise end the literal.
    // The value is 302 bytes: the type word and 300 characters, of which 255 are kept.
    std::string value = std::string("\x00\x7a", 2) + std::string(300, 'c');
    CMD5AuthServObject obj(nullptr);
    obj.HandleFieldData(1006, 0, reinterpret_cast<const uint8_t*>(value.data()), static_cast<int32_t>(value.size()),
                        1);
    EXPECT_EQ(std::string(obj.Challenge()), std::string(255, 'c'));
    obj.HandleFieldData(1007, 0, reinterpret_cast<const uint8_t*>("\0\x7a" "zz"), 4, 1);
    EXPECT_EQ(std::string(obj.Challenge()), std::string(255, 'c')) << "other fields are not the challenge";
}

}  // namespace
