// Salted hashes and the sealed credential.

#include "platform/base/secret.h"

#include <gtest/gtest.h>

#include <string>

namespace till {
namespace {

TEST(SecretHash, StoredHashVerifiesItsSecretAndNoOther) {
  const std::string h = hashSecret("TAJNE HASLO");
  ASSERT_FALSE(h.empty());
  EXPECT_EQ(h.rfind("$argon2id$", 0), 0u) << h;
  EXPECT_TRUE(isHashed(h));
  EXPECT_TRUE(verifySecret(h, "TAJNE HASLO"));
  for (const char* other : {"tajne haslo", "TAJNE HASL", "TAJNE HASLO ", "", "BRAMA DO LAS"})
    EXPECT_FALSE(verifySecret(h, other)) << other;

  // A fixed-width field pads the stored form with blanks.
  EXPECT_TRUE(verifySecret(h + std::string(40, ' '), "TAJNE HASLO"));
  EXPECT_TRUE(isHashed(h + std::string(40, ' ')));

  // Its own salt each time: the same secret never gives the same text.
  const std::string again = hashSecret("TAJNE HASLO");
  EXPECT_NE(again, h);
  EXPECT_TRUE(verifySecret(again, "TAJNE HASLO"));
}

TEST(SecretHash, Windows1250BytesAreHashedAsGiven) {
  const std::string lodz = "\xA3\xD3" "D\x8F";  // "ŁÓDŹ" in Windows-1250
  const std::string h = hashSecret(lodz);
  EXPECT_TRUE(verifySecret(h, lodz));
  EXPECT_FALSE(verifySecret(h, "LODZ"));
  EXPECT_FALSE(verifySecret(h, "\xC5\x81\xC3\x93" "D\xC5\xB9"));  // same word in UTF-8
}

TEST(SecretHash, PlainOrDamagedStoredValuesAreNeverTakenForHashes) {
  const std::string h = hashSecret("X");
  ASSERT_TRUE(isHashed(h));
  std::string flipped = h;
  flipped[flipped.size() - 5] = flipped[flipped.size() - 5] == 'A' ? 'B' : 'A';
  const std::string cases[] = {
      "",
      "HASLO",
      "$argon2id$",
      "$argon2id$ab",            // a 12-character old plain value
      h.substr(0, h.size() - 30),  // cut short
      h.substr(0, h.rfind('$')),   // no hash part
      "$argon2i$" + h.substr(10),  // another algorithm's form
      " " + h,
  };
  for (const std::string& stored : cases) {
    EXPECT_FALSE(isHashed(stored)) << stored;
    EXPECT_FALSE(verifySecret(stored, stored)) << stored;
    EXPECT_FALSE(verifySecret(stored, "X")) << stored;
  }
  EXPECT_FALSE(verifySecret(flipped, "X"));
}

constexpr const char* kHexKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(SecretBox, SealedTextOpensOnlyWithItsKeyAndUnchanged) {
  const auto key = SecretKey::fromText(kHexKey);
  ASSERT_TRUE(key);
  const std::string plain = "Ac\xB9" "ess \"kod\" \\ 123";  // with a Windows-1250 byte
  const std::string sealed = sealSecret(plain, *key);
  ASSERT_FALSE(sealed.empty());
  EXPECT_EQ(sealed.rfind("$sbox1$", 0), 0u);
  for (unsigned char c : sealed) EXPECT_TRUE(c >= 0x21 && c < 0x7F) << sealed;
  EXPECT_TRUE(isSealed(sealed));
  EXPECT_EQ(openSecret(sealed, *key), plain);
  EXPECT_EQ(openSecret(sealed + "   ", *key), plain);  // padded by a fixed-width field
  EXPECT_NE(sealSecret(plain, *key), sealed);           // a fresh nonce each time
  EXPECT_EQ(openSecret(sealSecret("", *key), *key), std::string());

  std::string otherHex = kHexKey;
  otherHex[0] = '1';
  EXPECT_EQ(openSecret(sealed, *SecretKey::fromText(otherHex)), std::nullopt);

  // Every changed character of the body is caught.
  for (std::size_t i = 7; i < sealed.size(); ++i) {
    std::string t = sealed;
    t[i] = t[i] == 'A' ? 'B' : 'A';
    EXPECT_EQ(openSecret(t, *key), std::nullopt) << "position " << i;
  }
  EXPECT_EQ(openSecret(sealed.substr(0, sealed.size() - 4), *key), std::nullopt);
}

TEST(SecretBox, ClearValuesFromOlderDataAreNotSealed) {
  const auto key = SecretKey::fromText(kHexKey);
  for (const char* clear : {"", "ABC123", "$sbox1$", "$sbox1$QUJD", "$sbox1$!!!!"}) {
    EXPECT_FALSE(isSealed(clear)) << clear;
    EXPECT_EQ(openSecret(clear, *key), std::nullopt) << clear;
  }
}

TEST(SecretBox, KeyTextIsHexOrBase64OfExactly32Bytes) {
  const auto hex = SecretKey::fromText(kHexKey);
  ASSERT_TRUE(hex);
  const std::string sealed = sealSecret("kod", *hex);
  for (const char* same : {
           "  000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F  ",
           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=",
           "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8",
       }) {
    const auto k = SecretKey::fromText(same);
    ASSERT_TRUE(k) << same;
    EXPECT_EQ(openSecret(sealed, *k), std::string("kod")) << same;
  }
  // The URL-safe alphabet, without padding.
  EXPECT_TRUE(SecretKey::fromText("-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_-_w"));
  for (const char* bad : {"", "00010203", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1",
                          "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1g",
                          "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHg==",  // 31 bytes
                          "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gIQ==", "not a key at all"})
    EXPECT_FALSE(SecretKey::fromText(bad)) << bad;
}

}  // namespace
}  // namespace till
