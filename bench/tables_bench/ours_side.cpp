// Our side of the table benchmark, used the way the program uses the engine:
// the bulk load through an exclusive open (buffered rows, as the structure
// tools load tables), the scan, the appends and the updates through a shared
// open (every write goes through at once under its lock, as at the desk).
// With FlushEachWrite every single-row write is followed by flush(true).
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/tables_bench/workload.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"

namespace bench {

namespace {

namespace tb = till::tables;

std::vector<tb::FieldSpec> layout() {
  return {{"NR", 'N', 8, 0, 0},     {"DATA", 'D', 8, 0, 0},     {"KASA", 'N', 2, 0, 0},
          {"KIERUNEK", 'C', 1, 0, 0}, {"KOD", 'C', 10, 0, 0},     {"NAZWA", 'C', 40, 0, 0},
          {"OPIS", 'C', 60, 0, 0},  {"KWOTA", 'N', 12, 2, 0},   {"KWOTA_PLN", 'N', 12, 2, 0},
          {"WALUTA", 'C', 3, 0, 0}, {"CZAS", 'T', 8, 0, 0},     {"STATUS", 'C', 3, 0, 0}};
}

std::vector<std::pair<int, till::Value>> values(const Row& r) {
  till::Date d = *till::Date::fromYmd(r.year, r.month, r.day);
  return {{0, till::Value::number(till::Decimal::fromInt(r.nr))},
          {1, till::Value::date(d)},
          {2, till::Value::number(till::Decimal::fromInt(r.kasa))},
          {3, till::Value::text(std::string(1, r.kierunek))},
          {4, till::Value::text(r.kod)},
          {5, till::Value::text(r.nazwa)},
          {6, till::Value::text(r.opis)},
          {7, till::Value::number(till::Decimal::fromParts(r.kwotaGrosze, 2))},
          {8, till::Value::number(till::Decimal::fromParts(r.kwotaPlnGrosze, 2))},
          {9, till::Value::text(r.waluta)},
          {10, till::Value::dateTime(*till::DateTime::fromParts(d, r.hour, r.minute, r.second))},
          {11, till::Value::text(r.status)}};
}

bool report(const char* what, const tb::Status& s) {
  if (!s) std::fprintf(stderr, "ours: %s failed with %d\n", what, s.number());
  return static_cast<bool>(s);
}

// Appends one row with its values in one step; the row stays ours until
// the unlock, as the program's appends keep theirs.
bool appendRow(tb::Table& t, const Row& r) {
  bool ok = report("append", t.appendRow(values(r)));
  t.unlock();
  return ok;
}

class OurSide : public Side {
 public:
  OurSide(const std::string& folder, const Sizes& s, Durability d)
      : s_(s), path_(folder + "/BENCH.DBF"), flushEach_(d == Durability::FlushEachWrite) {
    tb::setErrorHandler([](const tb::ErrorInfo&) { return tb::Answer::Continue; });
  }
  ~OurSide() override {
    if (t_) (void)t_->close();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    std::filesystem::remove(tb::structuralIndexPath(path_), ec);
  }

  bool bulk() override {
    if (!report("create", tb::Table::create(path_, layout(), {}, &t_))) return false;
    for (int64_t i = 0; i < s_.bulk; ++i)
      if (!appendRow(*t_, makeRow(i))) return false;
    return report("flush", t_->flush(flushEach_)) && report("close", t_->close()) &&
           report("open", tb::Table::open(path_, {tb::Access::Shared, nullptr}, &t_));
  }
  bool scan(std::string* sum) override {
    const int kasa = t_->fieldIndex("KASA"), kier = t_->fieldIndex("KIERUNEK"), kwota = t_->fieldIndex("KWOTA");
    till::Decimal total = till::Decimal::fromParts(0, 2);
    tb::Status st = t_->scan(
        [&](const tb::RowView& r) {
          // The filter reads the stored bytes: KASA is right-aligned in two
          // characters, KIERUNEK one character.
          auto k = r.rawField(kasa);
          return k[0] == ' ' && k[1] == '3' && r.rawField(kier)[0] == 'P';
        },
        [&](const tb::RowView& r) {
          total += r.number(kwota).value_or(till::Decimal());
          return true;
        });
    if (!report("scan", st)) return false;
    *sum = std::to_string(static_cast<long long>(total.rescale(2).mantissa()));
    return true;
  }
  bool appends(int64_t from, int64_t n) override {
    for (int64_t i = from; i < from + n; ++i) {
      if (!appendRow(*t_, makeRow(s_.bulk + i))) return false;
      if (flushEach_ && !report("flush", t_->flush(true))) return false;
    }
    return true;
  }
  bool updates(int64_t from, int64_t n) override {
    const int kwota = t_->fieldIndex("KWOTA"), status = t_->fieldIndex("STATUS");
    for (int64_t k = from; k < from + n; ++k) {
      uint32_t recno = static_cast<uint32_t>(updateTarget(k, s_.bulk));
      if (!report("goto", t_->goTo(recno))) return false;
      if (!report("update", t_->replaceRow({{kwota, till::Value::number(till::Decimal::fromParts(k, 2))},
                                            {status, till::Value::text("ZMI")}})))
        return false;
      t_->unlockRecord(recno);
      if (flushEach_ && !report("flush", t_->flush(true))) return false;
    }
    return true;
  }
  bool tags() override {
    // Tags are built by the structure tools on an exclusive open.
    return report("close", t_->close()) &&
           report("open", tb::Table::open(path_, {tb::Access::Exclusive, nullptr}, &t_)) &&
           report("tag", tb::createTag(*t_, {"KASADATA", "str(kasa,2)+dtoc(data)"})) &&
           report("tag", tb::createTag(*t_, {"KOD", "kod"})) && report("tag", tb::createTag(*t_, {"KWOTA", "kwota"})) &&
           report("close", t_->close());
  }
  bool reopen() override {
    return report("open", tb::Table::open(path_, {tb::Access::Shared, nullptr}, &t_)) &&
           report("order", t_->setOrder(2));
  }
  bool seeks(int64_t from, int64_t n, int64_t* found) override {
    for (int64_t k = from; k < from + n; ++k) {
      Row r = makeRow(seekTarget(k, s_.bulk));
      if (!report("seek", t_->seek(till::Value::text(r.kod)))) return false;
      *found += t_->found();
    }
    return true;
  }
  bool range(std::string* sum) override {
    const int kwota = t_->fieldIndex("KWOTA");
    till::Decimal total = till::Decimal::fromParts(0, 2);
    if (!report("seek", t_->seek(till::Value::text(kRangeStart), true))) return false;
    for (int64_t i = 0; i < s_.range && !t_->eof(); ++i) {
      total += t_->row().number(kwota).value_or(till::Decimal());
      if (!report("skip", t_->skip(1))) return false;
    }
    *sum = std::to_string(static_cast<long long>(total.rescale(2).mantissa()));
    return true;
  }
  bool indexedAppends(int64_t from, int64_t n) override {
    for (int64_t i = from; i < from + n; ++i) {
      if (!appendRow(*t_, makeRow(s_.bulk + s_.appends + i))) return false;
      if (flushEach_ && !report("flush", t_->flush(true))) return false;
    }
    return true;
  }

 private:
  Sizes s_;
  std::string path_;
  bool flushEach_;
  std::unique_ptr<tb::Table> t_;
};

}  // namespace

std::unique_ptr<Side> ourSide(const std::string& folder, const Sizes& s, Durability d) {
  return std::make_unique<OurSide>(folder, s, d);
}

}  // namespace bench
