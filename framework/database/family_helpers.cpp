#include "framework/database/family_helpers.h"

#include "framework/database/version_gate.h"
#include "framework/settings/globals.h"

namespace till::framework {

namespace {

constexpr std::string_view kNotGiven = "???-????-??????";

}  // namespace

Date sdate() { return globals::date("glob_dzis"); }

bool test_zgod4(std::string_view account, std::string_view a, std::string_view b, std::string_view c,
                std::string_view d) {
  const bool aGiven = a != kNotGiven, bGiven = b != kNotGiven;
  const bool included = (!aGiven && !bGiven) || (aGiven && test_zgod(account, a)) || (bGiven && test_zgod(account, b));
  const bool excluded = (c != kNotGiven && test_zgod(account, c)) || (d != kNotGiven && test_zgod(account, d));
  return included && !excluded;
}

}  // namespace till::framework
