// The start-up date and the four-pattern account test.

#include "framework/database/family_helpers.h"

#include <gtest/gtest.h>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"

using namespace till;
using namespace till::framework;

TEST(FamilyHelpers, StartDateStaysPastMidnight) {
  globals::reset();
  const Date start = *Date::fromYmd(2024, 3, 14);
  globals::setDate("glob_dzis", start);  // as the start-up sets it
  Clock::set(*DateTime::fromParts(*Date::fromYmd(2024, 3, 15), 0, 5, 0));
  EXPECT_EQ(sdate(), start);
  Clock::reset();
  globals::reset();
}

TEST(FamilyHelpers, FourPatternAccountTest) {
  const std::string none = "???-????-??????";
  struct Case {
    const char* account;
    std::string a, b, c, d;
    bool result;
  } cases[] = {
      {"201-0001-000001", none, none, none, none, true},
      {"201-0001-000001", "201", none, none, none, true},
      {"202-0001-000001", "201", none, none, none, false},
      {"202-0001-000001", none, "202", none, none, true},
      {"202-0001-000001", "201", "202", none, none, true},
      {"202-0001-000001", "201", "202", "202-0001", none, false},
      {"202-0002-000001", "201", "202", "202-0001", none, true},
      {"202-0002-000001", none, none, none, "202-0002", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(test_zgod4(c.account, c.a, c.b, c.c, c.d), c.result) << c.account << " " << c.a << " " << c.b << " "
                                                                     << c.c << " " << c.d;
}
