// The member SDK's cryptography: base64url edges and sealed texts that refuse changes.
#include "components/member/member_seal.h"

#include <gtest/gtest.h>

namespace member {
namespace {

// Checks the encoding, the sealing and the signed parameter by calling them directly, with no
// service or window. Sealing and signing report an unusable key by an empty text, while decoding
// and opening return no value, so an empty text stays a valid decoded result.
constexpr char kKey[] = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST(MemberSealTest, Base64UrlRoundTripsAndRefusesStandardAlphabet) {
  for (const std::string bytes : {"", "f", "fo", "foo", "\xfb\xff\xfe"}) {
    const std::string text = Base64UrlEncode(bytes);
    EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
    EXPECT_EQ(Base64UrlDecode(text), bytes);
  }
  // In turn: one character, too few for a byte; the standard alphabet; padding; and a foreign
  // character.
  for (const char* bad : {"a", "+/8", "Zm9v=", "Zm9v!"}) {
    EXPECT_FALSE(Base64UrlDecode(bad).has_value()) << bad;
  }
}

TEST(MemberSealTest, SealedTextOpensOnlyUnchangedAndWithItsKey) {
  const std::string sealed = SealText("member 1001", kKey);
  ASSERT_FALSE(sealed.empty());
  EXPECT_NE(sealed, SealText("member 1001", kKey)) << "a fresh nonce each time";
  EXPECT_EQ(OpenSealedText(sealed, kKey), "member 1001");
  std::string changed = sealed;
  // Picks a letter that differs from the present one, so the text really changes.
  changed[20] = changed[20] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(OpenSealedText(changed, kKey).has_value());
  std::string other_key = kKey;
  other_key[0] = '1';
  EXPECT_FALSE(OpenSealedText(sealed, other_key).has_value());
  EXPECT_EQ(SealText("x", ""), "");
  EXPECT_EQ(SealText("x", "0011"), "");
  // The right length, 64, but g is no hex digit.
  EXPECT_EQ(SealText("x", std::string(64, 'g')), "");
}

TEST(MemberSealTest, SignedParameterNeedsAKeyAndDependsOnIt) {
  EXPECT_EQ(MakeSignedParameter("1001", "", 5), "");
  const std::string a = MakeSignedParameter("1001", "k1", 5);
  EXPECT_EQ(a.rfind("u=MTAwMQ&t=5&s=", 0), 0u);
  EXPECT_NE(a, MakeSignedParameter("1001", "k2", 5));
  EXPECT_NE(a, MakeSignedParameter("1002", "k1", 5));
}

}  // namespace
}  // namespace member
