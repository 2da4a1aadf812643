#include "siblings/rates.h"

#include <string>

#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "siblings/area_guard.h"
#include "siblings/keys.h"
#include "siblings/row_fields.h"

namespace till::siblings {

Decimal ask_krs(std::string_view currency, std::optional<Date> day) {
  globals::setText("glob_tab", "");
  globals::setDate("glob_tad", Date());
  static const std::string zloty = cp1250::fromUtf8("ZL|ZL|ZLP|PLN|ZŁ|zł");
  if (zloty.find(textpl::trim(currency)) != std::string::npos) return Decimal::fromInt(1);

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
  if (fields::trimmedRight(t, "WALUTA") != currency) return Decimal();
  Value rate, dated;
  if (!t.get("KURS_SR", &rate).isOk() || rate.type() != ValueType::Number) return Decimal();
  if (!t.get("DATA", &dated).isOk() || dated.type() != ValueType::Date) return Decimal();
  globals::setText("glob_tab", fields::trimmedRight(t, "TABELA"));
  globals::setDate("glob_tad", dated.asDate());
  return rate.asNumber();
}

}  // namespace till::siblings
