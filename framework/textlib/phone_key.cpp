/*
 * Scans from the end and stops at nine digits, so nine-digit numbers differing only in country
 * prefix or punctuation share a key.
 */
#include "framework/textlib/phone_key.h"

namespace till::textpl {

std::string trans_9(std::string_view phone) {
  constexpr size_t kKeyDigits = 9;
  std::string key;
  for (auto it = phone.rbegin(); it != phone.rend() && key.size() < kKeyDigits; ++it) {
    if (*it >= '0' && *it <= '9') key.push_back(*it);
  }
  return key;
}

}  // namespace till::textpl
