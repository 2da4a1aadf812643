// The telephone search key: the last nine digits, last first, whatever
// stands between them.

#include "framework/textlib/phone_key.h"

#include <gtest/gtest.h>

using till::textpl::trans_9;

namespace {

// Runs trans_9() over a table of telephone texts, one test per row. The field what becomes the
// test's name, so it must be unique and free of blanks and punctuation.
struct KeyCase {
  const char* what;
  const char* phone;
  const char* key;
};

// GoogleTest finds this function by argument-dependent lookup and shows the row's name in place of
// its raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

}  // namespace

class PhoneKey : public ::testing::TestWithParam<KeyCase> {};

// For "+48 601-234-567" the digits are 48601234567; the last nine, 601234567, are reversed to
// 765432106.
TEST_P(PhoneKey, TakesTheLastNineDigitsLastFirst) { EXPECT_EQ(trans_9(GetParam().phone), GetParam().key); }

INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneKey,
    ::testing::Values(
        KeyCase{"BlanksBracketsAndDashesSkipped", "1 (2) 3-4 5 6-7 (8) 9 0 1", "109876543"},
        KeyCase{"NoDigits", "tel. (brak) - -", ""},
        KeyCase{"Empty", "", ""},
        KeyCase{"TwelveDigitsKeepTheLastNine", "1234-5678-9012", "210987654"},
        KeyCase{"CountryPrefixFallsAway", "+48 601-234-567", "765432106"},
        KeyCase{"FewerThanNineKeptAll", "22 61", "1622"},
        KeyCase{"PolishLettersAndHighBytesSkipped", "\xb9\xea 12\xff" "3", "321"}),
    [](const auto& info) { return std::string(info.param.what); });
