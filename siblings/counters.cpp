/*
 * Draws document numbers from per-owner counter rows in NPR. get_fnum() looks the series code up
 * in kSeries, has numParRow() select NPR and find or create the owner's row, then locks that row,
 * raises the counter and flushes it before unlocking. numParRow() leaves NPR selected, so
 * get_fnum() holds a KeepSelectedArea for the caller's sake.
 */
#include "siblings/counters.h"

#include <chrono>

#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/locks.h"
#include "siblings/row_fields.h"

namespace till::siblings {

namespace {

using tables::Table;
using tables::workAreas;

// An empty suffix marks a voucher series: get_fnum() then refuses desk 0 and reads no suffix
// field.
struct Series {
  std::string_view code, counter, suffix;
};
constexpr Series kSeries[] = {
    {"KP", "NUM_KP", ""},          {"KW", "NUM_KW", ""},          {"FV", "NUM_FV", "DOP_FV"},
    {"FVK", "NUM_FVK", "DOP_FVK"}, {"FV2", "NUM_FV2", "DOP_FV2"}, {"FVK2", "NUM_FVK2", "DOP_FVK2"},
};

// The key of tag 1, str(kasa,2).
std::string ownerKey(int owner) {
  // Owner 7 gives " 7" and owner 12 gives "12"; without the blank a one-digit key would not match
  // the two-character form.
  std::string k = std::to_string(owner);
  return k.size() < 2 ? " " + k : k;
}

bool seekOwner(Table& t, int owner) { return t.seekKey(ownerKey(owner)).isOk() && t.found(); }

}  // namespace

bool numParRow(int owner) {
  if (!workAreas().selectAlias("NPR")) return false;
  Table* t = workAreas().current();
  if (!t->setOrder(1).isOk()) return false;
  if (seekOwner(*t, owner)) return true;
  if (!lockTableOrTell()) return false;
  // Another workstation may have appended the row between the first seek and the lock.
  bool ok = seekOwner(*t, owner);
  if (!ok) {
    ok = t->appendBlank().isOk() && t->replace("KASA", Value::number(Decimal::fromInt(owner))).isOk() &&
         t->flush(true).isOk();
  }
  t->unlock();
  return ok && seekOwner(*t, owner);
}

DocumentNumber get_fnum(int desk, std::string_view series, std::string* fak_opis) {
  KeepSelectedArea restore;
  globals::setText("tkb_dod_adr", "");
  const Series* s = nullptr;
  for (const Series& c : kSeries)
    if (c.code == series) s = &c;
  if (!s) {
    ui::current().message(cp1250::fromUtf8("Błędny kod dokumentu...") + std::string(series),
                          cp1250::fromUtf8("Niedobrze..."), ui::Icon::Warning, ui::Buttons::Ok,
                          std::chrono::seconds(1));
    return {};
  }
  const bool voucher = s->suffix.empty();
  if (voucher ? (desk < 1 || desk > 24) : (desk < 0 || desk > 24)) return {};
  // With NPR open, a failure here counts as Refused; with NPR not open the desk simply has nothing
  // to issue.
  if (!numParRow(desk)) return {0, workAreas().areaOf("NPR") ? Numbering::Refused : Numbering::NothingToIssue};
  Table* t = workAreas().current();
  if (!lockRowOrTell()) return {0, Numbering::Refused};
  Value stored;
  DocumentNumber out;
  if (t->get(s->counter, &stored).isOk() && stored.type() == ValueType::Number) {
    const int64_t next = stored.asNumber().toInt64() + 1;
    // Flushed while the row is still locked, so the next workstation to lock it starts from the
    // raised number: a stored 41 issues 42.
    if (t->replace(s->counter, Value::number(Decimal::fromInt(next))).isOk() && t->flush(true).isOk()) {
      out = {next, Numbering::Issued};
      Value v;
      if (!voucher && fak_opis && t->get(s->suffix, &v).isOk() && v.type() == ValueType::Text) *fak_opis = v.asText();
      if (t->get("ADRES", &v).isOk() && v.type() == ValueType::Text) globals::setText("tkb_dod_adr", fields::trimRight(v.asText()));
    } else {
      out = {0, Numbering::Refused};
    }
  }
  t->unlock();
  return out;
}

}  // namespace till::siblings
