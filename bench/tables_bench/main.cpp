// tables_bench [ROWS] [--flush | --no-flush]: times the table engine against SQLite on the
// same machine and prints one line per workload: name, our seconds, SQLite's
// seconds, ours/SQLite. ROWS is the bulk-load size (default 1,000,000);
// appends and updates are a tenth of it. Then both sides build three indexes
// (desk and date, code, amount), seek ROWS random codes, walk a range of a
// tenth of ROWS codes and append a tenth of ROWS rows that keep the three
// indexes current. --flush makes every single-row write
// reach the disk on both sides, --no-flush has neither side flush per write;
// without either both runs are made, one after the other. The two sides
// take turns: each single step (the bulk load, the scan, the index build,
// the open, the range walk) runs on one side and then the other, and each
// workload of many rows in ten slices, the side going first alternating.
// The files live in a fresh folder under the system temporary folder.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/tables_bench/workload.h"

namespace {

void line(const char* name, double ours, double theirs) {
  if (ours < 0 || theirs < 0) {
    std::printf("%-28s %10s %10s %8s\n", name, ours < 0 ? "failed" : "", theirs < 0 ? "failed" : "", "-");
    return;
  }
  std::printf("%-28s %9.3fs %9.3fs %8.2f\n", name, ours, theirs, theirs > 0 ? ours / theirs : 0.0);
}

using Clock = std::chrono::steady_clock;

// Times one step of a side into *total, which becomes negative for good
// when a step fails; a side that failed once runs no further steps.
template <class F>
void timed(bool* broken, double* total, bool first, F&& step) {
  if (first) *total = 0;
  if (*broken) {
    *total = -1;
    return;
  }
  auto t0 = Clock::now();
  bool ok = step();
  double took = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!ok) *broken = true;
  *total = ok && *total >= 0 ? *total + took : -1;
}

// Runs a workload on both sides, in slices taken in turns (who goes first
// alternates), so that a machine whose speed drifts during the run weighs on
// both alike.
template <class F>
void inTurns(int64_t rows, bool broken[2], double* total[2], F&& slice) {
  const int64_t kSlices = rows >= 100 ? 10 : 1;
  for (int64_t i = 0; i < kSlices; ++i) {
    int64_t from = rows * i / kSlices, n = rows * (i + 1) / kSlices - from;
    for (int k = 0; k < 2; ++k) {
      int side = (k + static_cast<int>(i)) % 2;
      timed(&broken[side], total[side], i == 0, [&] { return slice(side, from, n); });
    }
  }
}

int runOnce(const bench::Sizes& s, bench::Durability d) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = fs::temp_directory_path(ec) / ("tables_bench." + std::to_string(::getpid()));
  fs::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "cannot create %s\n", dir.c_str());
    return 1;
  }
  std::printf("durability: %s on both sides (the bulk load is one write)\n",
              d == bench::Durability::FlushEachWrite ? "every single-row write flushed to disk"
                                                     : "no flush per write (operating-system cache)");
  std::printf("%-28s %10s %10s %8s\n", "workload", "ours", "sqlite", "ratio");
  std::fflush(stdout);
  bench::Timings ours, theirs;
  {
    std::unique_ptr<bench::Side> sides[2] = {bench::ourSide(dir.string(), s, d), bench::sqliteSide(dir.string(), s, d)};
    bench::Timings* t[2] = {&ours, &theirs};
    bool broken[2] = {false, false};
    auto both = [&](auto&& step, double bench::Timings::*field) {
      for (int i = 0; i < 2; ++i) timed(&broken[i], &(t[i]->*field), true, [&] { return step(*sides[i], *t[i]); });
    };
    auto sliced = [&](int64_t rows, double bench::Timings::*field, auto&& slice) {
      double* total[2] = {&(ours.*field), &(theirs.*field)};
      inTurns(rows, broken, total, [&](int side, int64_t from, int64_t n) { return slice(*sides[side], *t[side], from, n); });
    };
    both([](bench::Side& x, bench::Timings&) { return x.bulk(); }, &bench::Timings::bulk);
    both([](bench::Side& x, bench::Timings& r) { return x.scan(&r.scanSum); }, &bench::Timings::scan);
    sliced(s.appends, &bench::Timings::appends,
           [](bench::Side& x, bench::Timings&, int64_t from, int64_t n) { return x.appends(from, n); });
    sliced(s.updates, &bench::Timings::updates,
           [](bench::Side& x, bench::Timings&, int64_t from, int64_t n) { return x.updates(from, n); });
    both([](bench::Side& x, bench::Timings&) { return x.tags(); }, &bench::Timings::tagBuild);
    both([](bench::Side& x, bench::Timings&) { return x.reopen(); }, &bench::Timings::openCheck);
    sliced(s.seeks, &bench::Timings::seeks, [](bench::Side& x, bench::Timings& r, int64_t from, int64_t n) {
      return x.seeks(from, n, &r.seeksFound);
    });
    both([](bench::Side& x, bench::Timings& r) { return x.range(&r.rangeSum); }, &bench::Timings::range);
    sliced(s.indexedAppends, &bench::Timings::indexedAppends,
           [](bench::Side& x, bench::Timings&, int64_t from, int64_t n) { return x.indexedAppends(from, n); });
  }
  std::string n = std::to_string(s.bulk);
  line(("bulk load " + n).c_str(), ours.bulk, theirs.bulk);
  line("filtered sum scan", ours.scan, theirs.scan);
  line(("appends " + std::to_string(s.appends)).c_str(), ours.appends, theirs.appends);
  line(("point updates " + std::to_string(s.updates)).c_str(), ours.updates, theirs.updates);
  line(("three tags over " + std::to_string(s.bulk + s.appends)).c_str(), ours.tagBuild, theirs.tagBuild);
  if (ours.openCheck >= 0) std::printf("%-28s %9.3fs %10s %8s\n", "shared open, tags checked", ours.openCheck, "-", "-");
  line(("random seeks " + std::to_string(s.seeks)).c_str(), ours.seeks, theirs.seeks);
  line(("range walk " + std::to_string(s.range)).c_str(), ours.range, theirs.range);
  line(("appends, three tags " + std::to_string(s.indexedAppends)).c_str(), ours.indexedAppends,
       theirs.indexedAppends);
  int rc = 0;
  if (ours.seeksFound != s.seeks || theirs.seeksFound != s.seeks) {
    std::printf("seeks found: ours %lld, sqlite %lld of %lld\n", (long long)ours.seeksFound,
                (long long)theirs.seeksFound, (long long)s.seeks);
    rc = 1;
  }
  if (ours.rangeSum != theirs.rangeSum) {
    std::printf("range totals differ: ours %s, sqlite %s\n", ours.rangeSum.c_str(), theirs.rangeSum.c_str());
    rc = 1;
  }
  if (ours.scanSum != theirs.scanSum) {
    std::printf("scan totals differ: ours %s, sqlite %s\n", ours.scanSum.c_str(), theirs.scanSum.c_str());
    rc = 1;
  }
  if (ours.bulk < 0 || ours.scan < 0 || ours.appends < 0 || ours.updates < 0 || theirs.bulk < 0) rc = 1;
  if (ours.tagBuild < 0 || ours.seeks < 0 || ours.range < 0 || ours.indexedAppends < 0 || theirs.indexedAppends < 0)
    rc = 1;
  fs::remove_all(dir, ec);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Sizes s;
  std::vector<bench::Durability> runs = {bench::Durability::NoFlush, bench::Durability::FlushEachWrite};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--flush") == 0) {
      runs = {bench::Durability::FlushEachWrite};
    } else if (std::strcmp(argv[i], "--no-flush") == 0) {
      runs = {bench::Durability::NoFlush};
    } else {
      long long n = std::atoll(argv[i]);
      if (n < 10) {
        std::fprintf(stderr, "usage: tables_bench [ROWS>=10] [--flush | --no-flush]\n");
        return 2;
      }
      s.bulk = n;
      s.appends = s.updates = s.range = s.indexedAppends = n / 10;
      s.seeks = n;
    }
  }
  int rc = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (i) std::printf("\n");
    rc |= runOnce(s, runs[i]);
  }
  return rc;
}
