// The SQLite side of the table benchmark, in SQLite's usual tuned form:
// WAL journal, prepared statements, one transaction for the bulk load, one
// implicit transaction per single-row write. synchronous=FULL when each
// write must reach the disk, OFF when neither side flushes.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/tables_bench/workload.h"

namespace bench {

namespace {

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

class SqliteSide : public Side {
 public:
  SqliteSide(const std::string& folder, const Sizes& s, Durability d) : s_(s), path_(folder + "/bench.sqlite") {
    removeFiles();
    if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK) return;
    ok_ = exec(db_, "PRAGMA journal_mode=WAL") &&
          exec(db_, d == Durability::FlushEachWrite ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF") &&
          exec(db_,
               "CREATE TABLE kasa(nr INTEGER, data TEXT, kasa INTEGER, kierunek TEXT,"
               " kod TEXT, nazwa TEXT, opis TEXT, kwota INTEGER, kwota_pln INTEGER,"
               " waluta TEXT, czas TEXT, status TEXT)") &&
          prepare("INSERT INTO kasa VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", &ins_) &&
          prepare("SELECT sum(kwota) FROM kasa WHERE kasa=3 AND kierunek='P'", &scan_) &&
          prepare("UPDATE kasa SET kwota=?, status=? WHERE rowid=?", &upd_);
  }
  ~SqliteSide() override {
    for (sqlite3_stmt* st : {ins_, scan_, upd_, seek_, range_}) sqlite3_finalize(st);
    sqlite3_close(db_);
    removeFiles();
  }

  bool bulk() override {
    bool ok = ok_ && exec(db_, "BEGIN");
    for (int64_t i = 0; ok && i < s_.bulk; ++i) ok = insert(makeRow(i));
    return ok && exec(db_, "COMMIT");
  }
  bool scan(std::string* sum) override {
    if (!ok_ || sqlite3_step(scan_) != SQLITE_ROW) return false;
    *sum = std::to_string(sqlite3_column_int64(scan_, 0));
    sqlite3_reset(scan_);
    return true;
  }
  bool appends(int64_t from, int64_t n) override {
    bool ok = ok_;
    for (int64_t i = from; ok && i < from + n; ++i) ok = insert(makeRow(s_.bulk + i));
    return ok;
  }
  bool updates(int64_t from, int64_t n) override {
    bool ok = ok_;
    for (int64_t k = from; ok && k < from + n; ++k) {
      sqlite3_bind_int64(upd_, 1, k);
      sqlite3_bind_text(upd_, 2, "ZMI", 3, SQLITE_STATIC);
      sqlite3_bind_int64(upd_, 3, updateTarget(k, s_.bulk));
      ok = stepDone(db_, upd_);
    }
    return ok;
  }
  bool tags() override {
    return ok_ && exec(db_, "CREATE INDEX kasa_data ON kasa(kasa, data)") &&
           exec(db_, "CREATE INDEX kod ON kasa(kod)") && exec(db_, "CREATE INDEX kwota ON kasa(kwota)");
  }
  bool reopen() override {
    return ok_ && prepare("SELECT nr FROM kasa WHERE kod=? LIMIT 1", &seek_) &&
           prepare("SELECT kwota FROM kasa WHERE kod>=? ORDER BY kod, rowid LIMIT ?", &range_);
  }
  bool seeks(int64_t from, int64_t n, int64_t* found) override {
    for (int64_t k = from; k < from + n; ++k) {
      Row r = makeRow(seekTarget(k, s_.bulk));
      sqlite3_bind_text(seek_, 1, r.kod.data(), static_cast<int>(r.kod.size()), SQLITE_STATIC);
      int rc = sqlite3_step(seek_);
      sqlite3_reset(seek_);
      if (rc == SQLITE_ROW) ++*found;
      else if (rc != SQLITE_DONE) return false;
    }
    return true;
  }
  bool range(std::string* sum) override {
    sqlite3_bind_text(range_, 1, kRangeStart, -1, SQLITE_STATIC);
    sqlite3_bind_int64(range_, 2, s_.range);
    int64_t total = 0;
    int rc;
    while ((rc = sqlite3_step(range_)) == SQLITE_ROW) total += sqlite3_column_int64(range_, 0);
    sqlite3_reset(range_);
    *sum = std::to_string(total);
    return rc == SQLITE_DONE;
  }
  bool indexedAppends(int64_t from, int64_t n) override {
    bool ok = true;
    for (int64_t i = from; ok && i < from + n; ++i) ok = insert(makeRow(s_.bulk + s_.appends + i));
    return ok;
  }

 private:
  bool prepare(const char* sql, sqlite3_stmt** st) {
    if (sqlite3_prepare_v2(db_, sql, -1, st, nullptr) == SQLITE_OK) return true;
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, sqlite3_errmsg(db_));
    return false;
  }
  bool insert(const Row& r) {
    bindRow(ins_, r);
    return stepDone(db_, ins_);
  }
  void removeFiles() {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path_ + suffix, ec);
  }

  Sizes s_;
  std::string path_;
  sqlite3* db_ = nullptr;
  bool ok_ = false;
  sqlite3_stmt *ins_ = nullptr, *scan_ = nullptr, *upd_ = nullptr, *seek_ = nullptr, *range_ = nullptr;
};

}  // namespace

std::unique_ptr<Side> sqliteSide(const std::string& folder, const Sizes& s, Durability d) {
  return std::make_unique<SqliteSide>(folder, s, d);
}

}  // namespace bench
