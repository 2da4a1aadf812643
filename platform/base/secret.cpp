#include "platform/base/secret.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace till {
namespace {

constexpr std::string_view kSealPrefix = "$sbox1$";
constexpr std::string_view kHashPrefix = "$argon2id$";

// Magic statics make the first call thread-safe; sodium_init itself is
// safe to repeat but we want its answer once.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trimTail(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

std::string_view trimBoth(std::string_view s) {
  s = trimTail(s);
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && s.back() == '\t') s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isB64(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '+' || c == '/';
}

// Consumes `word` from the front of s.
bool eat(std::string_view& s, std::string_view word) {
  if (s.substr(0, word.size()) != word) return false;
  s.remove_prefix(word.size());
  return true;
}

// Consumes one or more digits.
bool eatNumber(std::string_view& s) {
  std::size_t n = 0;
  while (n < s.size() && n < 10 && isDigit(s[n])) ++n;
  if (n == 0) return false;
  s.remove_prefix(n);
  return true;
}

// Consumes at least `min` base64 characters.
bool eatB64(std::string_view& s, std::size_t min) {
  std::size_t n = 0;
  while (n < s.size() && isB64(s[n])) ++n;
  if (n < min) return false;
  s.remove_prefix(n);
  return true;
}

// Full decode of `text` in one base64 variant; nullopt unless every
// character is used.
std::optional<std::vector<unsigned char>> fromBase64(std::string_view text, int variant) {
  std::vector<unsigned char> out(text.size() * 3 / 4 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        variant) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The nonce-and-box bytes of a sealed text, or nullopt when it lacks the form.
std::optional<std::vector<unsigned char>> sealedBody(std::string_view text) {
  text = trimTail(text);
  if (text.substr(0, kSealPrefix.size()) != kSealPrefix) return std::nullopt;
  auto body = fromBase64(text.substr(kSealPrefix.size()), sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  if (!body || body->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;
  return body;
}

}  // namespace

std::string hashSecret(std::string_view plain) {
  if (!sodiumReady()) return {};
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return {};
  return std::string(out);
}

bool isHashed(std::string_view stored) {
  std::string_view s = trimTail(stored);
  if (s.size() >= crypto_pwhash_STRBYTES) return false;
  return eat(s, kHashPrefix) && eat(s, "v=") && eatNumber(s) && eat(s, "$m=") && eatNumber(s) &&
         eat(s, ",t=") && eatNumber(s) && eat(s, ",p=") && eatNumber(s) && eat(s, "$") &&
         eatB64(s, 11) && eat(s, "$") && eatB64(s, 16) && s.empty();
}

bool verifySecret(std::string_view stored, std::string_view plain) {
  if (!sodiumReady() || !isHashed(stored)) return false;
  char str[crypto_pwhash_STRBYTES] = {};
  const std::string_view s = trimTail(stored);
  std::memcpy(str, s.data(), s.size());
  return crypto_pwhash_str_verify(str, plain.data(), plain.size()) == 0;
}

std::optional<SecretKey> SecretKey::fromText(std::string_view text) {
  if (!sodiumReady()) return std::nullopt;
  text = trimBoth(text);
  SecretKey key;
  if (text.size() == 2 * kSize) {
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(key.bytes_.data(), kSize, text.data(), text.size(), nullptr, &len, &end) ==
            0 &&
        len == kSize && end == text.data() + text.size())
      return key;
  }
  for (int variant : {sodium_base64_VARIANT_ORIGINAL, sodium_base64_VARIANT_ORIGINAL_NO_PADDING,
                      sodium_base64_VARIANT_URLSAFE, sodium_base64_VARIANT_URLSAFE_NO_PADDING}) {
    auto bytes = fromBase64(text, variant);
    if (bytes && bytes->size() == kSize) {
      std::memcpy(key.bytes_.data(), bytes->data(), kSize);
      sodium_memzero(bytes->data(), bytes->size());
      return key;
    }
  }
  return std::nullopt;
}

SecretKey::SecretKey(const SecretKey& o) : bytes_(o.bytes_) {}

SecretKey& SecretKey::operator=(const SecretKey& o) {
  bytes_ = o.bytes_;
  return *this;
}

SecretKey::~SecretKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

std::string sealSecret(std::string_view plain, const SecretKey& key) {
  if (!sodiumReady()) return {};
  std::vector<unsigned char> body(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                  plain.size());
  unsigned char* nonce = body.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  if (crypto_secretbox_easy(body.data() + crypto_secretbox_NONCEBYTES,
                            reinterpret_cast<const unsigned char*>(plain.data()), plain.size(),
                            nonce, key.data()) != 0)
    return {};
  const int variant = sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
  std::string text(sodium_base64_ENCODED_LEN(body.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), body.data(), body.size(), variant);
  text.resize(std::strlen(text.c_str()));
  return std::string(kSealPrefix) + text;
}

std::optional<std::string> openSecret(std::string_view sealed, const SecretKey& key) {
  if (!sodiumReady()) return std::nullopt;
  auto body = sealedBody(sealed);
  if (!body) return std::nullopt;
  const std::size_t boxLen = body->size() - crypto_secretbox_NONCEBYTES;
  std::string plain(boxLen - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                 body->data() + crypto_secretbox_NONCEBYTES, boxLen, body->data(),
                                 key.data()) != 0)
    return std::nullopt;
  return plain;
}

bool isSealed(std::string_view text) { return sodiumReady() && sealedBody(text).has_value(); }

}  // namespace till
