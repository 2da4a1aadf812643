// Our side of the table benchmark, used the way the program uses the engine:
// the bulk load through an exclusive open (buffered rows, as the structure
// tools load tables), the scan, the appends and the updates through a shared
// open (every write goes through at once under its lock, as at the desk).
// With FlushEachWrite every single-row write is followed by flush(true).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "bench/tables_bench/workload.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"

namespace bench {

namespace {

namespace tb = till::tables;
using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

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

}  // namespace

Timings runOurs(const std::string& folder, const Sizes& s, Durability d) {
  Timings out;
  std::string path = folder + "/BENCH.DBF";
  tb::setErrorHandler([](const tb::ErrorInfo&) { return tb::Answer::Continue; });
  const bool flushEach = d == Durability::FlushEachWrite;
  {
    auto t0 = Clock::now();
    std::unique_ptr<tb::Table> t;
    if (!report("create", tb::Table::create(path, layout(), {}, &t))) return out;
    for (int64_t i = 0; i < s.bulk; ++i)
      if (!appendRow(*t, makeRow(i))) return out;
    if (!report("flush", t->flush(flushEach)) || !report("close", t->close())) return out;
    out.bulk = since(t0);
  }
  std::unique_ptr<tb::Table> t;
  if (!report("open", tb::Table::open(path, {tb::Access::Shared, nullptr}, &t))) return out;
  {
    const int kasa = t->fieldIndex("KASA"), kier = t->fieldIndex("KIERUNEK"), kwota = t->fieldIndex("KWOTA");
    auto t0 = Clock::now();
    till::Decimal sum = till::Decimal::fromParts(0, 2);
    tb::Status st = t->scan(
        [&](const tb::RowView& r) {
          // The filter reads the stored bytes: KASA is right-aligned in two
          // characters, KIERUNEK one character.
          auto k = r.rawField(kasa);
          return k[0] == ' ' && k[1] == '3' && r.rawField(kier)[0] == 'P';
        },
        [&](const tb::RowView& r) {
          sum += r.number(kwota).value_or(till::Decimal());
          return true;
        });
    if (!report("scan", st)) return out;
    out.scan = since(t0);
    out.scanSum = std::to_string(static_cast<long long>(sum.rescale(2).mantissa()));
  }
  {
    auto t0 = Clock::now();
    for (int64_t i = 0; i < s.appends; ++i) {
      if (!appendRow(*t, makeRow(s.bulk + i))) return out;
      if (flushEach && !report("flush", t->flush(true))) return out;
    }
    out.appends = since(t0);
  }
  {
    const int kwota = t->fieldIndex("KWOTA"), status = t->fieldIndex("STATUS");
    auto t0 = Clock::now();
    for (int64_t k = 0; k < s.updates; ++k) {
      uint32_t recno = static_cast<uint32_t>(updateTarget(k, s.bulk));
      if (!report("goto", t->goTo(recno))) return out;
      if (!report("update", t->replaceRow({{kwota, till::Value::number(till::Decimal::fromParts(k, 2))},
                                           {status, till::Value::text("ZMI")}})))
        return out;
      t->unlockRecord(recno);
      if (flushEach && !report("flush", t->flush(true))) return out;
    }
    out.updates = since(t0);
  }
  if (!report("close", t->close())) return out;
  {
    // Tags are built by the structure tools on an exclusive open.
    auto t0 = Clock::now();
    if (!report("open", tb::Table::open(path, {tb::Access::Exclusive, nullptr}, &t))) return out;
    if (!report("tag", tb::createTag(*t, {"KASADATA", "str(kasa,2)+dtoc(data)"})) ||
        !report("tag", tb::createTag(*t, {"KOD", "kod"})) || !report("tag", tb::createTag(*t, {"KWOTA", "kwota"})) ||
        !report("close", t->close()))
      return out;
    out.tagBuild = since(t0);
  }
  {
    auto t0 = Clock::now();
    if (!report("open", tb::Table::open(path, {tb::Access::Shared, nullptr}, &t))) return out;
    out.openCheck = since(t0);
  }
  if (!report("order", t->setOrder(2))) return out;
  {
    auto t0 = Clock::now();
    for (int64_t k = 0; k < s.seeks; ++k) {
      Row r = makeRow(seekTarget(k, s.bulk));
      if (!report("seek", t->seek(till::Value::text(r.kod)))) return out;
      out.seeksFound += t->found();
    }
    out.seeks = since(t0);
  }
  {
    const int kwota = t->fieldIndex("KWOTA");
    auto t0 = Clock::now();
    till::Decimal sum = till::Decimal::fromParts(0, 2);
    if (!report("seek", t->seek(till::Value::text(kRangeStart), true))) return out;
    for (int64_t i = 0; i < s.range && !t->eof(); ++i) {
      sum += t->row().number(kwota).value_or(till::Decimal());
      if (!report("skip", t->skip(1))) return out;
    }
    out.range = since(t0);
    out.rangeSum = std::to_string(static_cast<long long>(sum.rescale(2).mantissa()));
  }
  {
    auto t0 = Clock::now();
    for (int64_t i = 0; i < s.indexedAppends; ++i) {
      if (!appendRow(*t, makeRow(s.bulk + s.appends + i))) return out;
      if (flushEach && !report("flush", t->flush(true))) return out;
    }
    out.indexedAppends = since(t0);
  }
  (void)t->close();
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(tb::structuralIndexPath(path), ec);
  return out;
}

}  // namespace bench
