/*
 * Keyed lookups in tables the host has open; userStamp relies on rowOf to turn a login into a
 * name.
 */
#include "common/calendar_rows.h"

#include "framework/family/defaults.h"
#include "platform/tables/workareas.h"
#include "siblings/keys.h"
#include "siblings/table_fields.h"

namespace till::calendar {

tables::Table* rowOf(std::string_view alias, int tag, const std::string& key) {
  tables::Table* t = tables::workAreas().byAlias(alias);
  // Each step runs only if the one before it worked, so the key is never sought in another order.
  if (t == nullptr || !t->setOrder(tag) || !t->seekKey(key) || !t->found()) return nullptr;
  return t;
}

std::string userStamp(const DateTime& at, std::string_view login) {
  namespace rows = siblings::rows;
  std::string s = siblings::keys::dateTime(at);
  if (rows::trimmed(login).empty()) return s;
  if (tables::Table* kody = rowOf(family::kUsersAlias, 1, std::string(login)))
    s += "  " + rows::trimmed(rows::text(*kody, "IMIE")) + " " + rows::trimmed(rows::text(*kody, "NAZWISKO"));
  return s;
}

}  // namespace till::calendar
