#include "siblings/rates.h"

#include <string>

#include "framework/settings/globals.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"

namespace till::siblings {

namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string textOf(const tables::Table& t, std::string_view field) {
  Value v;
  if (!t.get(field, &v).isOk() || v.type() != ValueType::Text) return {};
  std::string s = v.asText();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

Decimal ask_krs(std::string_view currency, std::optional<Date> day) {
  globals::setText("glob_tab", "");
  globals::setDate("glob_tad", Date());
  static const std::string zloty = cp1250::fromUtf8("ZL|ZL|ZLP|PLN|ZŁ|zł");
  if (zloty.find(trimmed(currency)) != std::string::npos) return Decimal::fromInt(1);

  KeepSelectedArea keep;
  const Date when = day ? *day : Clock::today().addDays(1);
  globals::setText("glob_tab", "nie znaleziono");
  if (!tables::workAreas().selectAlias("TAB_KUR")) return Decimal();
  tables::Table& t = *tables::workAreas().current();
  // Walking the tag downwards, a soft seek lands on the greatest key at or
  // below the one sought: the newest table of the day or before it, or a
  // row of another currency when this one has none that old.
  if (!t.setOrder(1, true).isOk()) return Decimal();
  if (!t.seekKey(std::string(currency) + keys::date(when), true).isOk() || t.eof()) return Decimal();
  if (textOf(t, "WALUTA") != currency) return Decimal();
  Value rate, dated;
  if (!t.get("KURS_SR", &rate).isOk() || rate.type() != ValueType::Number) return Decimal();
  if (!t.get("DATA", &dated).isOk() || dated.type() != ValueType::Date) return Decimal();
  globals::setText("glob_tab", textOf(t, "TABELA"));
  globals::setDate("glob_tad", dated.asDate());
  return rate.asNumber();
}

}  // namespace till::siblings
