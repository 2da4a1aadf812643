// tables_bench [ROWS] [--flush | --no-flush]: times the table engine against SQLite on the
// same machine and prints one line per workload: name, our seconds, SQLite's
// seconds, ours/SQLite. ROWS is the bulk-load size (default 1,000,000);
// appends and updates are a tenth of it. Then both sides build three indexes
// (desk and date, code, amount), seek ROWS random codes, walk a range of a
// tenth of ROWS codes and append a tenth of ROWS rows that keep the three
// indexes current. --flush makes every single-row write
// reach the disk on both sides, --no-flush has neither side flush per write;
// without either both runs are made, one after the other.
// The files live in a fresh folder under the system temporary folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
  bench::Timings theirs = bench::runSqlite(dir.string(), s, d);
  bench::Timings ours = bench::runOurs(dir.string(), s, d);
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
