// payment_list_bench [ROWS]: the time the payment page's document list takes
// to open on an invoice table of ROWS rows (default 1,000,000), read live
// around the current row near the end as the page does, against a list
// that first walks the whole table (a grid that copies or counts its rows).
// Prints both times and their ratio. The table lives in a fresh folder under
// the system temporary folder and is removed afterwards.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "cashdesk/live_table_model.h"
#include "cashdesk/work_area_model.h"
#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"

namespace {

namespace tb = till::tables;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

bool ok(const char* what, const tb::Status& s) {
  if (!s) std::fprintf(stderr, "%s failed\n", what);
  return static_cast<bool>(s);
}

bool build(const std::string& path, long rows) {
  std::unique_ptr<tb::Table> t;
  const std::vector<tb::FieldSpec> fields = {
      {"NUM_EWID", 'N', 7, 0}, {"DATA", 'D', 8, 0},       {"FAKTURA", 'N', 6, 0},
      {"ROK", 'N', 2, 0},      {"WARTOSC", 'N', 14, 2},   {"ZAPLACONO", 'N', 14, 2},
      {"NABYWCA", 'N', 6, 0},  {"UWAGI", 'C', 120, 0}};
  if (!ok("create", tb::Table::create(path, fields, {}, &t))) return false;
  const till::Date first = *till::Date::fromYmd(2020, 1, 1);
  for (long i = 0; i < rows; ++i) {
    if (!ok("append", t->appendRow({{0, till::Value::number(till::Decimal::fromInt(i + 1))},
                                    {1, till::Value::date(first.addDays(i * 2000 / rows))},
                                    {2, till::Value::number(till::Decimal::fromInt(i % 900000 + 1))},
                                    {3, till::Value::number(till::Decimal::fromInt(20))},
                                    {4, till::Value::number(till::Decimal::fromParts(12345, 2))},
                                    {6, till::Value::number(till::Decimal::fromInt(120))}})))
      return false;
  }
  return ok("tag", tb::createTag(*t, tb::NewTag{"FAKT_DAT", "dtoc(data)+str(num_ewid,7)", {}})) && ok("close", t->close());
}

// The table opened shared on its tag, 20 rows before the last, as the
// sibling opener leaves it.
tb::Table* openAsTheOpenerDoes(const std::string& path) {
  tb::WorkAreas& areas = tb::workAreas();
  areas.closeAll();
  areas.select(1);
  if (!ok("use", areas.use(path, tb::Access::Shared, "FAKT_WHX"))) return nullptr;
  tb::Table* t = areas.current();
  if (!ok("order", t->setOrder(1)) || !ok("bottom", t->goBottom()) || !ok("skip", t->skip(-20))) return nullptr;
  return t;
}

std::vector<till::cashdesk::GridColumn> columns() {
  return {{QStringLiteral("Faktura"),
           [](const tb::RowView& r) { return QString::number(r.number(2) ? r.number(2)->toInt64() : 0); }},
          {QStringLiteral("Wartość"),
           [](const tb::RowView& r) { return QString::fromStdString(r.number(4) ? r.number(4)->toFixed(2) : ""); }}};
}

// Opens the list and draws its first screen of rows.
template <class Model, class Bind>
double timeOpening(Model& model, Bind bind) {
  const auto t0 = Clock::now();
  bind();
  const int shown = std::min(model.rowCount(), 30);
  for (int r = 0; r < shown; ++r)
    for (int c = 0; c < model.columnCount(); ++c) static_cast<void>(model.data(model.index(r, c), Qt::DisplayRole));
  return since(t0);
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  if (rows < 100) {
    std::fprintf(stderr, "usage: payment_list_bench [ROWS >= 100]\n");
    return 2;
  }
  tb::setDeletedHidden(true);
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path(ec) / ("payment_list_bench." + std::to_string(::getpid()));
  fs::create_directories(dir, ec);
  const std::string path = (dir / "faktury.dbf").string();
  int rc = 1;
  if (build(path, rows)) {
    till::cashdesk::LiveTableModel live;
    double liveTime = -1, scanTime = -1;
    if (openAsTheOpenerDoes(path))
      liveTime = timeOpening(live, [&] { live.bind("FAKT_WHX", columns()); });
    till::cashdesk::WorkAreaModel copied;
    if (tb::Table* t = openAsTheOpenerDoes(path))
      scanTime = timeOpening(copied, [&] { copied.bind(t, columns()); });
    if (liveTime >= 0 && scanTime >= 0 && live.rowCount() > 0 && copied.rowCount() == rows) {
      std::printf("%-36s %10s %10s %8s\n", "opening the list", "live", "full scan", "ratio");
      std::printf("%-36s %9.4fs %9.4fs %8.4f\n", ("invoices " + std::to_string(rows)).c_str(), liveTime, scanTime,
                  scanTime > 0 ? liveTime / scanTime : 0.0);
      rc = 0;
    } else {
      std::fprintf(stderr, "a list did not open (live %d rows, scan %d rows)\n", live.rowCount(), copied.rowCount());
    }
  }
  tb::workAreas().closeAll();
  fs::remove_all(dir, ec);
  return rc;
}
