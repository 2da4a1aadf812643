// The SQLite side of the table benchmark, in SQLite's usual tuned form:
// WAL journal, prepared statements, one transaction for the bulk load, one
// implicit transaction per single-row write. synchronous=FULL when each
// write must reach the disk, OFF when neither side flushes.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "bench/tables_bench/workload.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool exec(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, err ? err : "?");
    sqlite3_free(err);
    return false;
  }
  return true;
}

void bindRow(sqlite3_stmt* st, const Row& r) {
  char date[11], time[20];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", r.year, r.month, r.day);
  std::snprintf(time, sizeof time, "%s %02d:%02d:%02d", date, r.hour, r.minute, r.second);
  sqlite3_bind_int64(st, 1, r.nr);
  sqlite3_bind_text(st, 2, date, 10, SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 3, r.kasa);
  sqlite3_bind_text(st, 4, &r.kierunek, 1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 5, r.kod.data(), static_cast<int>(r.kod.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 6, r.nazwa.data(), static_cast<int>(r.nazwa.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 7, r.opis.data(), static_cast<int>(r.opis.size()), SQLITE_STATIC);
  sqlite3_bind_int64(st, 8, r.kwotaGrosze);
  sqlite3_bind_int64(st, 9, r.kwotaPlnGrosze);
  sqlite3_bind_text(st, 10, r.waluta.data(), static_cast<int>(r.waluta.size()), SQLITE_STATIC);
  sqlite3_bind_text(st, 11, time, -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 12, r.status.data(), static_cast<int>(r.status.size()), SQLITE_STATIC);
}

bool stepDone(sqlite3* db, sqlite3_stmt* st) {
  int rc = sqlite3_step(st);
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return false;
  }
  return true;
}

}  // namespace

Timings runSqlite(const std::string& folder, const Sizes& s, Durability d) {
  Timings t;
  std::string path = folder + "/bench.sqlite";
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return t;
  bool ok = exec(db, "PRAGMA journal_mode=WAL") &&
            exec(db, d == Durability::FlushEachWrite ? "PRAGMA synchronous=FULL"
                                                     : "PRAGMA synchronous=OFF") &&
            exec(db,
                 "CREATE TABLE kasa(nr INTEGER, data TEXT, kasa INTEGER, kierunek TEXT,"
                 " kod TEXT, nazwa TEXT, opis TEXT, kwota INTEGER, kwota_pln INTEGER,"
                 " waluta TEXT, czas TEXT, status TEXT)");
  sqlite3_stmt* ins = nullptr;
  sqlite3_stmt* scan = nullptr;
  sqlite3_stmt* upd = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(db, "INSERT INTO kasa VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &ins,
                          nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "SELECT sum(kwota) FROM kasa WHERE kasa=3 AND kierunek='P'", -1,
                          &scan, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "UPDATE kasa SET kwota=?, status=? WHERE rowid=?", -1, &upd,
                          nullptr) == SQLITE_OK;
  if (ok) {
    auto t0 = Clock::now();
    ok = exec(db, "BEGIN");
    for (int64_t i = 0; ok && i < s.bulk; ++i) {
      bindRow(ins, makeRow(i));
      ok = stepDone(db, ins);
    }
    ok = ok && exec(db, "COMMIT");
    if (ok) t.bulk = since(t0);
  }
  if (ok) {
    auto t0 = Clock::now();
    ok = sqlite3_step(scan) == SQLITE_ROW;
    if (ok) t.scanSum = std::to_string(sqlite3_column_int64(scan, 0));
    sqlite3_reset(scan);
    if (ok) t.scan = since(t0);
  }
  if (ok) {
    auto t0 = Clock::now();
    for (int64_t i = 0; ok && i < s.appends; ++i) {
      bindRow(ins, makeRow(s.bulk + i));
      ok = stepDone(db, ins);
    }
    if (ok) t.appends = since(t0);
  }
  if (ok) {
    auto t0 = Clock::now();
    for (int64_t k = 0; ok && k < s.updates; ++k) {
      sqlite3_bind_int64(upd, 1, k);
      sqlite3_bind_text(upd, 2, "ZMI", 3, SQLITE_STATIC);
      sqlite3_bind_int64(upd, 3, updateTarget(k, s.bulk));
      ok = stepDone(db, upd);
    }
    if (ok) t.updates = since(t0);
  }
  if (ok) {
    auto t0 = Clock::now();
    ok = exec(db, "CREATE INDEX kasa_data ON kasa(kasa, data)") && exec(db, "CREATE INDEX kod ON kasa(kod)") &&
         exec(db, "CREATE INDEX kwota ON kasa(kwota)");
    if (ok) t.tagBuild = since(t0);
  }
  sqlite3_stmt* seek = nullptr;
  sqlite3_stmt* range = nullptr;
  ok = ok &&
       sqlite3_prepare_v2(db, "SELECT nr FROM kasa WHERE kod=? LIMIT 1", -1, &seek, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "SELECT kwota FROM kasa WHERE kod>=? ORDER BY kod, rowid LIMIT ?", -1, &range,
                          nullptr) == SQLITE_OK;
  if (ok) {
    auto t0 = Clock::now();
    for (int64_t k = 0; ok && k < s.seeks; ++k) {
      Row r = makeRow(seekTarget(k, s.bulk));
      sqlite3_bind_text(seek, 1, r.kod.data(), static_cast<int>(r.kod.size()), SQLITE_STATIC);
      int rc = sqlite3_step(seek);
      if (rc == SQLITE_ROW) ++t.seeksFound;
      else if (rc != SQLITE_DONE) ok = false;
      sqlite3_reset(seek);
    }
    if (ok) t.seeks = since(t0);
  }
  if (ok) {
    auto t0 = Clock::now();
    sqlite3_bind_text(range, 1, kRangeStart, -1, SQLITE_STATIC);
    sqlite3_bind_int64(range, 2, s.range);
    int64_t sum = 0;
    int rc;
    while ((rc = sqlite3_step(range)) == SQLITE_ROW) sum += sqlite3_column_int64(range, 0);
    ok = rc == SQLITE_DONE;
    sqlite3_reset(range);
    if (ok) {
      t.range = since(t0);
      t.rangeSum = std::to_string(sum);
    }
  }
  if (ok) {
    auto t0 = Clock::now();
    for (int64_t i = 0; ok && i < s.indexedAppends; ++i) {
      bindRow(ins, makeRow(s.bulk + s.appends + i));
      ok = stepDone(db, ins);
    }
    if (ok) t.indexedAppends = since(t0);
  }
  sqlite3_finalize(seek);
  sqlite3_finalize(range);
  sqlite3_finalize(ins);
  sqlite3_finalize(scan);
  sqlite3_finalize(upd);
  sqlite3_close(db);
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    std::filesystem::remove(path + suffix, ec);
  return t;
}

}  // namespace bench
