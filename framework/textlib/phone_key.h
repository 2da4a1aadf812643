#pragma once
// The search key of a telephone number, by which the family's contact
// registers find a landline or mobile number however it was typed.
//
// Pure: never fails, never throws, never changes its input.

#include <string>
#include <string_view>

namespace till::textpl {

// The digits of `phone` taken from its end towards its beginning, at most
// nine, in that reversed order (the last digit first); every other byte is
// skipped. A text without digits gives "". Callers that need a full number
// check that the key holds nine digits.
std::string trans_9(std::string_view phone);

}  // namespace till::textpl
