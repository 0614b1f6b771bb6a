// The client's typed registries: a key registers once (a second registration is
// refused and the first entry stays), an empty entry is refused, and a form is
// found by its own id before its kind's catch-all.
#include <gtest/gtest.h>

#include "client/registries.h"

namespace {

// Distinct markers standing for made objects; never used as objects.
CQVServObject* const kFirst = reinterpret_cast<CQVServObject*>(0x10);
CQVServObject* const kSecond = reinterpret_cast<CQVServObject*>(0x20);

CQVServObject* MakeFirst(CQVConnObject*, const tReplyData*) { return kFirst; }
CQVServObject* MakeSecond(CQVConnObject*, const tReplyData*) { return kSecond; }
CQVServObject* FormOne(CQVConnObject*, uint32_t, int32_t) { return kFirst; }
CQVServObject* FormAny(CQVConnObject*, uint32_t, int32_t) { return kSecond; }
bool HandleA(CQVConnObject*, long) { return true; }
bool HandleB(CQVConnObject*, long) { return false; }

constexpr uint32_t Kind(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}

TEST(ClientRegistries, AKeyRegistersOnceAndKeepsItsFirstEntry) {
    CClientRegistries r;
    EXPECT_TRUE(r.objectTypes.Register(3, MakeFirst));
    EXPECT_FALSE(r.objectTypes.Register(3, MakeSecond));
    EXPECT_FALSE(r.objectTypes.Register(4, nullptr));
    EXPECT_TRUE(r.objectTypes.Register(4, MakeSecond));
    ASSERT_NE(r.objectTypes.Find(3), nullptr);
    EXPECT_EQ(r.objectTypes.Find(3)(nullptr, nullptr), kFirst);
    EXPECT_EQ(r.objectTypes.Find(4)(nullptr, nullptr), kSecond);
    EXPECT_EQ(r.objectTypes.Find(5), nullptr);
    EXPECT_EQ(r.objectTypes.Count(), 2u);

    EXPECT_TRUE(r.commands.Register(196, HandleA));
    EXPECT_FALSE(r.commands.Register(196, HandleB));
    EXPECT_TRUE(r.commands.Find(196)(nullptr, 196));
    EXPECT_EQ(r.viewers.Find(Kind('T', 'E', 'X', 'T')), nullptr);
}

TEST(ClientRegistries, AFormIsFoundByItsIdBeforeItsKindsCatchAll) {
    CClientRegistries r;
    const uint32_t ft = Kind('Q', 'V', 'f', 't'), uf = Kind('Q', 'V', 'u', 'f');
    EXPECT_TRUE(r.forms.Register({ft, 109}, FormOne));
    EXPECT_TRUE(r.forms.Register({ft, kAnyFormID}, FormAny));
    EXPECT_FALSE(r.forms.Register({ft, 109}, FormAny));
    EXPECT_EQ(r.forms.FindForm(ft, 109)(nullptr, ft, 109), kFirst);
    EXPECT_EQ(r.forms.FindForm(ft, 110)(nullptr, ft, 110), kSecond);
    EXPECT_EQ(r.forms.FindForm(uf, 109), nullptr);  // another kind has nothing registered
}

}  // namespace
