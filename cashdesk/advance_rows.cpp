/*
 * Deletes an advance disposition or corrects the invoice number stored in a WHX one, each on a
 * single row given by its record number. Both operations pass the page test first, then get the
 * row through lockedRow(), write and flush it, and release the lock themselves. The RowChange
 * result separates a row that changed meanwhile (Stale) from a failed lock or write (Refused), a
 * cancelled action (Declined) and unusable input (Invalid).
 */
#include "cashdesk/advance_rows.h"

#include <chrono>
#include <string>

#include "cashdesk/payment_registration.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"
#include "siblings/area_guard.h"
#include "siblings/locks.h"
#include "siblings/row_fields.h"

namespace till::cashdesk {

namespace {

namespace f = siblings::fields;
using tables::Table;

constexpr auto kNoticeTimeout = std::chrono::milliseconds(4000);

void tell(const std::string& text) {
  ui::current().message(text, "Nic z tego...", ui::Icon::Warning, ui::Buttons::Ok, kNoticeTimeout);
}

void tellChanged() {
  tell(cp1250::fromUtf8("Ten zapis został w międzyczasie zmieniony na innym stanowisku - lista zostanie odświeżona..."));
}

// The row `recno` of `alias`, selected and locked, read again under the
// lock; null (nothing held) when it cannot be.
Table* lockedRow(std::string_view alias, uint32_t recno, RowChange* failure) {
  // On success the caller owns the lock and must call unlockRecord() on each way out. `failure` is
  // written only when null is returned.
  Table* t = tables::workAreas().byAlias(alias);
  if (!t || !tables::workAreas().selectAlias(alias) || !t->goTo(recno).isOk()) {
    *failure = RowChange::Stale;
    return nullptr;
  }
  if (!siblings::lockRowOrTell()) {
    *failure = RowChange::Refused;
    return nullptr;
  }
  // The row is positioned again because its contents may have changed between the first goTo() and
  // the lock; a row deleted in that gap is unlocked here and reported as Stale.
  if (!t->goTo(recno).isOk() || t->deleted()) {
    t->unlockRecord(recno);
    *failure = RowChange::Stale;
    return nullptr;
  }
  return t;
}

}  // namespace

RowChange deleteDisposition(std::string_view system, uint32_t recno) {
  const bool whx = system == "WHX";
  if (!whx && system != "VHX") return RowChange::Declined;
  if (!pageTestOrTell()) return RowChange::Declined;
  const char* alias = whx ? "WPL_WHX" : "WPL_VHX";
  // The status a row must still have to be deleted: "BLK" in WPL_WHX, "NEW" in WPL_VHX.
  const char* expected = whx ? "BLK" : "NEW";
  siblings::KeepSelectedArea keep;
  Table* t = tables::workAreas().byAlias(alias);
  if (!t || !t->goTo(recno).isOk() || t->eof()) {
    tellChanged();
    return RowChange::Stale;
  }
  // These values are read without a lock and serve only the question's title; no lock is held
  // while the user decides. \xB3 is "ł" in Windows-1250.
  const std::string title = "Kontrah.[" + std::to_string(f::integer(*t, whx ? "kontrahent" : "odbiorca")) +
                            "] Kwota: " + f::number(*t, whx ? "kwota" : "kwota_zl").toFixed(2) + "z\xB3";
  if (!ui::current().question(cp1250::fromUtf8("Czy rzeczywiście chcesz usunąć tę dyspozycję zaliczki?"), title))
    return RowChange::Declined;
  RowChange failure = RowChange::Stale;
  t = lockedRow(alias, recno, &failure);
  if (!t) {
    // Only Stale gets a message here; a Refused lock went through lockRowOrTell().
    if (failure == RowChange::Stale) tellChanged();
    return failure;
  }
  // Another workstation may have taken the advance since the list was made.
  if (textpl::trim(f::text(*t, "status")) != expected) {
    t->unlockRecord(recno);
    tellChanged();
    return RowChange::Stale;
  }
  // The flush runs only after a successful delete, and before the unlock, so the lock covers the
  // whole write.
  const bool done = t->deleteRow().isOk() && t->flush(true).isOk();
  t->unlockRecord(recno);
  return done ? RowChange::Done : RowChange::Refused;
}

RowChange correctAdvanceInvoiceNumber(uint32_t recno, std::string_view typed) {
  if (!pageTestOrTell()) return RowChange::Declined;
  siblings::KeepSelectedArea keep;
  Table* t = tables::workAreas().byAlias("WPL_WHX");
  if (!t) return RowChange::Stale;
  // Six digits apply unless the table's structure has F_ZAL_NR, whose width then sets the limit.
  int width = 6;
  for (const auto& field : t->structure())
    if (textpl::up_pl(field.name) == "F_ZAL_NR") width = field.width;
  const std::string text = textpl::trim(typed);
  // Leading zeros count towards the width: at width 6 "000012" passes and is stored as 12, while
  // "0000012", "-5" and an empty text are Invalid before any lock is taken.
  bool whole = !text.empty() && static_cast<int>(text.size()) <= width;
  for (char c : text) whole = whole && c >= '0' && c <= '9';
  if (!whole) {
    tell(cp1250::fromUtf8("Numer faktury musi być liczbą całkowitą (najwyżej ") + std::to_string(width) +
         cp1250::fromUtf8(" cyfr) - numer nie został zmieniony..."));
    return RowChange::Invalid;
  }
  RowChange failure = RowChange::Stale;
  t = lockedRow("WPL_WHX", recno, &failure);
  if (!t) {
    if (failure == RowChange::Stale) tellChanged();
    return failure;
  }
  const bool done = t->replace("f_zal_nr", Value::number(*Decimal::parse(text))).isOk() && t->flush(true).isOk();
  t->unlockRecord(recno);
  return done ? RowChange::Done : RowChange::Refused;
}

}  // namespace till::cashdesk
