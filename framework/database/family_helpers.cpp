#include "framework/database/family_helpers.h"

#include <cstdio>

#include "framework/database/version_gate.h"
#include "framework/family/defaults.h"
#include "framework/settings/globals.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"

namespace till::framework {

namespace {

constexpr std::string_view kNotGiven = "???-????-??????";
constexpr int kCategoryCodeTag = 1;
constexpr std::size_t kCategoryKeyLength = 7;  // the kind's letter and six digits

// The dialect's STR(code, 6): right-aligned, stars when it does not fit.
std::string code6(int64_t code) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%6lld", static_cast<long long>(code));
  std::string s(buf);
  return s.size() > 6 ? std::string(6, '*') : s;
}

std::string trimmed(std::string s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

Date sdate() { return globals::date("glob_dzis"); }

bool test_zgod4(std::string_view account, std::string_view a, std::string_view b, std::string_view c,
                std::string_view d) {
  const bool aGiven = a != kNotGiven, bGiven = b != kNotGiven;
  const bool included = (!aGiven && !bGiven) || (aGiven && test_zgod(account, a)) || (bGiven && test_zgod(account, b));
  const bool excluded = (c != kNotGiven && test_zgod(account, c)) || (d != kNotGiven && test_zgod(account, d));
  return included && !excluded;
}

std::string fun_ktrg(std::string_view kind, const std::array<int64_t, 5>& codes) {
  std::string out;
  tables::WorkAreas& areas = tables::workAreas();
  const int callerArea = areas.selected();
  tables::Table* t = areas.byAlias(family::kCategoryAlias);
  if (!t) return out;
  const int callerOrder = t->order();
  const bool callerDescending = t->descendingOrder();
  const bool callerAtEnd = t->eof();
  const uint32_t callerRow = t->recno();
  if (t->setOrder(kCategoryCodeTag).isOk()) {
    const int opis = t->fieldIndex("opis");
    for (int64_t code : codes) {
      // Only a key of the tag's whole length: a shorter one would find any
      // row whose key begins with it.
      const std::string key = std::string(kind) + code6(code);
      if (key.size() != kCategoryKeyLength) continue;
      if (!t->seekKey(key).isOk() || !t->found() || opis < 0) continue;
      const Value v = t->value(opis);
      if (v.type() == ValueType::Text) out += trimmed(v.asText()) + ", ";
    }
  }
  (void)t->setOrder(callerOrder, callerDescending);
  if (!callerAtEnd && callerRow >= 1) {
    (void)t->goTo(callerRow);
  } else if (t->goBottom().isOk() && !t->eof()) {
    (void)t->skip(1);
  }
  areas.select(callerArea);
  return out;
}

}  // namespace till::framework
