#include "cashdesk/journal_writer.h"

#include <optional>
#include <utility>
#include <vector>

#include "cashdesk/journal.h"
#include "cashdesk/printouts.h"
#include "framework/errors/table_access.h"
#include "framework/settings/globals.h"
#include "framework/textlib/polish_text.h"
#include "platform/base/clock.h"
#include "platform/tables/workareas.h"
#include "siblings/counters.h"
#include "siblings/rates.h"

namespace till::cashdesk {

using namespace till::tables;

namespace {

// Puts the selected work area back unless told to keep the new one.
class AreaKeeper {
 public:
  AreaKeeper() : area_(workAreas().selected()) {}
  ~AreaKeeper() {
    if (restore_) workAreas().select(area_);
  }
  void keep() { restore_ = false; }

 private:
  int area_;
  bool restore_ = true;
};

const DocumentKind* kindOf(std::string_view name) {
  for (const DocumentKind* k : {&kKP, &kKW, &kRZ})
    if (k->name == name) return k;
  return nullptr;
}

// The values of one row, checked against the table before anything is
// written: texts cut to their fields, numbers refused when they cannot be
// stored (the engine would refuse them only after the append).
class RowValues {
 public:
  explicit RowValues(const Table& t) : t_(t) {}
  bool text(std::string_view field, std::string_view v) {
    const int i = t_.fieldIndex(field);
    if (i < 0) return false;
    std::string s(v);
    if (s.size() > static_cast<size_t>(t_.field(i).width)) s.resize(static_cast<size_t>(t_.field(i).width));
    values_.emplace_back(i, Value::text(std::move(s)));
    return true;
  }
  bool number(std::string_view field, const Decimal& v) {
    const int i = t_.fieldIndex(field);
    if (i < 0) return false;
    const FieldDesc& f = t_.field(i);
    if (!v.toField(f.width, f.decimals)) return false;
    values_.emplace_back(i, Value::number(v));
    return true;
  }
  bool value(std::string_view field, Value v) {
    const int i = t_.fieldIndex(field);
    if (i < 0) return false;
    values_.emplace_back(i, std::move(v));
    return true;
  }
  const std::vector<std::pair<int, Value>>& all() const { return values_; }

 private:
  const Table& t_;
  std::vector<std::pair<int, Value>> values_;
};

}  // namespace

bool rob_op_kas(std::string_view typ_ktr, std::string_view typ_prac, int64_t kontrahent, const Date& data,
                int desk, int oddzial, std::string_view kindName, const Decimal& amount, std::string_view nazwa_ktr,
                std::string_view opis, int paymentWay, bool print, int categoryOption, std::string_view konto,
                std::string_view kat_1, std::string_view kat_2) {
  const DocumentKind* kind = kindOf(kindName);
  if (!kind || desk < 0 || desk > kLastDesk) return false;
  AreaKeeper keeper;
  Table* opk = workAreas().byAlias("OPK");
  if (!opk) return false;

  // 1. The desk currency and its rate.
  const std::string currency = textpl::trim(globals::text("kas_" + std::to_string(desk)));
  const Decimal rate = siblings::ask_krs(currency);

  // 3.-6. The row's values, checked before a number is drawn for them.
  const Decimal kwota = amount.abs().round(2);
  const Decimal kwotaPln = currency == "PLN" ? kwota : (kwota * rate).round(2);
  RowValues v(*opk);
  bool fits = v.text(oper::kTypKtr, typ_ktr) && v.text(oper::kTypPrac, typ_prac) &&
              v.number(oper::kKontrahent, Decimal::fromInt(kontrahent)) && v.value(oper::kData, Value::date(data)) &&
              v.number(oper::kKasa, Decimal::fromInt(desk)) && v.number(oper::kOddzial, Decimal::fromInt(oddzial)) &&
              v.text(oper::kStrona, kind->strona) && v.number(oper::kKwota, kwota) && v.text(oper::kWaluta, currency) &&
              v.number(oper::kKwotaPln, kwotaPln) && v.text(oper::kNazwaKtr, nazwa_ktr) &&
              v.text(oper::kOpis, opis) && v.text(oper::kSystem, kOwnSystem) &&
              v.number(oper::kRekord, Decimal()) && v.text(oper::kOpisDod, globals::text("tkb_cent_dop")) &&
              v.value(oper::kTimeRej, Value::dateTime(Clock::now())) && v.text(oper::kUser, globals::text("has_user")) &&
              v.text(oper::kKonto, konto) && v.text(oper::kKat1, kat_1) && v.text(oper::kKat2, kat_2);
  if (fits && categoryOption == kDebitNote) fits = v.text(oper::kStatPro, kFlagSet);
  if (fits && !kind->flag.empty()) {
    fits = v.text(kind->flag, kFlagSet);
  } else if (fits && desk != 0) {
    if (paymentWay == kPaidByCard) fits = v.text(oper::kKarta, kFlagSet) && v.text(oper::kKartaTyp, "1");
  } else if (fits) {
    fits = v.text(oper::kBank, kFlagSet) && v.number(oper::kBankNr, globals::number("glob_b_nr")) &&
           v.value(oper::kBankDt, Value::date(globals::date("glob_b_dt"))) &&
           v.number(oper::kBankNe, globals::number("glob_b_ne"));
  }
  if (!fits) return false;

  // 2. The number; a counter held elsewhere writes nothing.
  int64_t number = 0;
  if (desk != 0 && kind->numbered) {
    const siblings::DocumentNumber n = siblings::get_fnum(desk, kind->name);
    if (n.outcome == siblings::Numbering::Refused) return false;
    number = n.number;
  }
  if (!v.number(oper::kNumer, Decimal::fromInt(number))) return false;

  // The row in one write; a write refused after the append takes the blank
  // row away again, so no caller finds half an operation.
  if (!workAreas().select(workAreas().areaOf("OPK"))) return false;
  if (!opk->appendBlank().isOk()) return false;
  const uint32_t recno = opk->recno();
  if (!opk->replaceRow(v.all()).isOk() || !opk->flush(true).isOk()) {
    static_cast<void>(opk->deleteRow());
    static_cast<void>(opk->flush(true));
    opk->unlockRecord(recno);
    return false;
  }
  opk->unlockRecord(recno);
  keeper.keep();

  // 7. The voucher of the row written.
  if (print && desk != 0) static_cast<void>(drk_kpw());
  return true;
}

}  // namespace till::cashdesk
