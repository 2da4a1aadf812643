#pragma once
// The rows and workloads both sides of the table benchmark run. Each side
// gets the same deterministic rows and the same sequence of record numbers,
// so the two timings measure the same work.
//
// Layout (12 fields): NR N(8,0), DATA D, KASA N(2,0), KIERUNEK C(1),
// KOD C(10), NAZWA C(40), OPIS C(60), KWOTA N(12,2), KWOTA_PLN N(12,2),
// WALUTA C(3), CZAS T, STATUS C(3). Amounts are whole grosze here; each side
// stores them in its own exact form (N text in the table, INTEGER in SQLite).

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct Row {
  int64_t nr = 0;
  int year = 2026, month = 1, day = 1;  // DATA
  int kasa = 0;
  char kierunek = 'P';
  std::string kod, nazwa, opis;
  int64_t kwotaGrosze = 0, kwotaPlnGrosze = 0;
  std::string waluta;
  int hour = 0, minute = 0, second = 0;  // CZAS, on the day of DATA
  std::string status;
};

// Row i (0-based) of every workload; the same i always gives the same row.
Row makeRow(int64_t i);

// The record number (1-based, within 1..rows) of the k-th point update.
int64_t updateTarget(int64_t k, int64_t rows);

// The row (0-based) whose code the k-th random seek looks for.
int64_t seekTarget(int64_t k, int64_t rows);

// Where the range walk starts: the first code at or after this one.
inline const char* kRangeStart = "K500000";

// The tags both sides build after the updates: desk and date, code, amount.

// The scan's filter: cash desk 3, money in.
inline bool scanFilter(int kasa, char kierunek) { return kasa == 3 && kierunek == 'P'; }

// Sizes of one run, derived from the bulk size.
struct Sizes {
  int64_t bulk = 1000000;
  int64_t appends = 100000;
  int64_t updates = 100000;
  int64_t seeks = 1000000;
  int64_t range = 100000;
  int64_t indexedAppends = 100000;
};

// Durability per write, the same on both sides.
enum class Durability { NoFlush, FlushEachWrite };

// Seconds of each workload on one side; negative when it failed.
struct Timings {
  double bulk = -1, scan = -1, appends = -1, updates = -1;
  std::string scanSum;  // the scan's total in grosze, to check both agree
  double tagBuild = -1, openCheck = -1, seeks = -1, range = -1, indexedAppends = -1;
  int64_t seeksFound = 0;
  std::string rangeSum;  // the range walk's total in grosze
};

// One side of the benchmark, its workloads as steps. The rows of a sliced
// workload are [from, from + n) of it, so that the two sides can take
// turns slice by slice and a machine that speeds up or slows down during a
// run weighs on both alike. Each step returns false when it failed (and has
// said why on standard error).
class Side {
 public:
  virtual ~Side() = default;
  virtual bool bulk() = 0;                              // s.bulk rows, one write
  virtual bool scan(std::string* sum) = 0;              // the filtered total in grosze
  virtual bool appends(int64_t from, int64_t n) = 0;    // rows s.bulk + i
  virtual bool updates(int64_t from, int64_t n) = 0;    // the k-th point update
  virtual bool tags() = 0;                              // the three indexes
  virtual bool reopen() = 0;                            // ready for the seeks (ours: the shared open)
  virtual bool seeks(int64_t from, int64_t n, int64_t* found) = 0;
  virtual bool range(std::string* sum) = 0;             // s.range codes from kRangeStart
  virtual bool indexedAppends(int64_t from, int64_t n) = 0;  // rows s.bulk + s.appends + i
};

std::unique_ptr<Side> sqliteSide(const std::string& folder, const Sizes& s, Durability d);
std::unique_ptr<Side> ourSide(const std::string& folder, const Sizes& s, Durability d);

}  // namespace bench
