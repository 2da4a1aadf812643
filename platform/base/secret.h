#pragma once
// Secrets the program keeps.
//
// One-way: user passwords, the administrator identifier and access codes
// are stored as salted Argon2id hashes in libsodium's string form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), each with its own random
// salt, at the interactive cost (a check takes a small fraction of a
// second). Normalising the typed text (trimming, upper-casing) is the
// caller's business: these routines hash exactly the bytes given.
//
// Two-way: the one credential that must be recovered in clear (handed to an
// outside program) is sealed with libsodium's secretbox (XSalsa20-Poly1305)
// under a 32-byte installation key, with a fresh random nonce each time, and
// kept as printable text "$sbox1$" + base64(nonce || box). Opening with a
// wrong key or a changed text fails; it never yields other bytes.
//
// Texts are bytes (Windows-1250 in this program); nothing is converted.
// Every routine is thread-safe and initialises libsodium once on first use;
// when libsodium cannot start, every routine reports failure.
// Nothing throws.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace till {

// The Argon2id string form of `plain` with a new random salt. Returns an
// empty string on failure (libsodium unavailable, out of memory); an empty
// string is never a hash, so the caller must test for it before storing.
std::string hashSecret(std::string_view plain);

// True when `stored` is a hash made by hashSecret (trailing blanks and NULs,
// as a fixed-width field pads them, are ignored) and `plain` is the secret
// it was made from. A plain stored value, an empty one or a damaged hash
// gives false.
bool verifySecret(std::string_view stored, std::string_view plain);

// True when `stored` (trailing blanks and NULs ignored) has the complete
// Argon2id string form; an old value kept in clear is not taken for a hash,
// even when it happens to begin with "$argon2id$".
bool isHashed(std::string_view stored);

// The installation key of the two-way helper. Wiped from memory when
// destroyed.
class SecretKey {
 public:
  static constexpr std::size_t kSize = 32;
  // Reads the key from its installation-setting text: 64 hex digits, or
  // base64 (standard or URL-safe alphabet, padding optional) of exactly 32
  // bytes; blanks around are ignored. nullopt for anything else.
  static std::optional<SecretKey> fromText(std::string_view text);

  SecretKey(const SecretKey& o);
  SecretKey& operator=(const SecretKey& o);
  ~SecretKey();
  const unsigned char* data() const { return bytes_.data(); }

 private:
  SecretKey() = default;
  std::array<unsigned char, kSize> bytes_{};
};

// `plain` sealed under `key` as printable ASCII text beginning "$sbox1$".
// Returns an empty string on failure (libsodium unavailable).
std::string sealSecret(std::string_view plain, const SecretKey& key);

// The clear bytes of a text made by sealSecret under the same key; nullopt
// when the text is not a sealed value, was changed, or was sealed under
// another key. Trailing blanks and NULs of `sealed` are ignored.
std::optional<std::string> openSecret(std::string_view sealed, const SecretKey& key);

// True when `text` has the sealed form (prefix and a well-formed body);
// false for a value that older data kept in clear.
bool isSealed(std::string_view text);

}  // namespace till
