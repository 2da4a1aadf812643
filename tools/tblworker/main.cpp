// tblworker: a second workstation for the multi-process and crash tests. It
// opens a table with the engine and does one job, printing one line on
// stdout (flushed at once) after each step that returned, so a test that
// kills it knows exactly which steps had completed:
//
//   tblworker append TABLE ID N       N appends (N = 0: until killed); each
//                                     row gets WHO=ID, SEQ=k, VAL="A<ID>-<k>"
//                                     in one write after its append; prints
//                                     "A <recno> <k>" when that write returned
//   tblworker replace TABLE ID N FIRST COUNT
//                                     N replaces of VAL with "R<ID>-<k>" on the
//                                     rows FIRST .. FIRST+COUNT-1 in turn;
//                                     prints "R <recno> <k>" when one returned
//   tblworker lock TABLE RECNO        locks the row, prints "LOCKED", holds
//                                     the lock until stdin ends
//   tblworker lockfile TABLE          locks the whole table, prints "LOCKED",
//                                     holds the lock until stdin ends
//   tblworker hold TABLE shared|exclusive
//                                     opens, prints "OPEN", keeps the table
//                                     open until stdin ends
//   tblworker pack TABLE              opens exclusively, prints "PACKING",
//                                     packs, prints "PACKED"; with
//                                     TBLWORKER_PAUSE_RENAMES set it prints
//                                     "RENAME <new name>" before each rename
//                                     of the pack and waits for a line on
//                                     stdin, so a test can kill it there
//   tblworker memos TABLE N           opens exclusively and N times (0: until
//                                     killed) writes the memo NOTE of row
//                                     k mod count with "<recno>:<k>" and a
//                                     growing tail, never flushing; prints
//                                     "M <recno> <k>" when a write returned
//   tblworker churn TABLE ID N        N steps, each an append as above in
//                                     one step
//                                     (VAL "C<ID>-<k>"); every third step
//                                     also replaces VAL of its own row of
//                                     two steps back with "X<ID>-<k>", every
//                                     fifth deletes its own row of four steps
//                                     back; prints "C <k>" after each step
//
// Any failure prints "E <where> <error number>" and ends with status 1 (a
// failed open or lock of lock/hold/pack) or goes on (a failed append or
// replace, so the test sees every outcome). The automatic lock wait is
// TBLWORKER_WAIT_MS milliseconds when set, else 10 seconds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/tables/fs.h"
#include "platform/tables/table.h"

namespace tb = till::tables;

namespace {

void say(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int lastError = 0;

bool openTable(const char* path, tb::Access access, std::unique_ptr<tb::Table>* t) {
  tb::OpenOptions opt;
  opt.access = access;
  tb::Status s = tb::Table::open(path, opt, t);
  if (!s) say("E open " + std::to_string(s.number()));
  return static_cast<bool>(s);
}

// Blocks until the test closes our stdin (or dies).
void waitForStdinEnd() {
  char buf[256];
  while (std::fgets(buf, sizeof buf, stdin)) {
  }
}

till::Value text(const std::string& s) { return till::Value::text(s); }
till::Value number(long long v) { return till::Value::number(till::Decimal::fromInt(v)); }

// Opens the table shared and finds the three fields the jobs write.
bool openWorkerTable(const char* path, std::unique_ptr<tb::Table>* t, int* who, int* seq, int* val) {
  if (!openTable(path, tb::Access::Shared, t)) return false;
  *who = (*t)->fieldIndex("WHO");
  *seq = (*t)->fieldIndex("SEQ");
  *val = (*t)->fieldIndex("VAL");
  if (*who < 0 || *seq < 0 || *val < 0) {
    say("E layout 12");
    return false;
  }
  return true;
}

int doAppend(const char* path, int id, long long n) {
  std::unique_ptr<tb::Table> t;
  int who = -1, seq = -1, val = -1;
  if (!openWorkerTable(path, &t, &who, &seq, &val)) return 1;
  int failures = 0;
  for (long long k = 1; n == 0 || k <= n; ++k) {
    tb::Status s = t->appendBlank();
    if (!s) {
      say("E append " + std::to_string(s.number()));
      ++failures;
      continue;
    }
    uint32_t recno = t->recno();
    s = t->replaceRow({{who, number(id)}, {seq, number(k)},
                       {val, text("A" + std::to_string(id) + "-" + std::to_string(k))}});
    t->unlock();
    if (!s) {
      say("E fill " + std::to_string(s.number()));
      ++failures;
      continue;
    }
    say("A " + std::to_string(recno) + " " + std::to_string(k));
  }
  return t->close() && failures == 0 ? 0 : 1;
}

int doReplace(const char* path, int id, long long n, long long first, long long count) {
  std::unique_ptr<tb::Table> t;
  if (!openTable(path, tb::Access::Shared, &t)) return 1;
  int val = t->fieldIndex("VAL");
  int failures = 0;
  for (long long k = 1; k <= n; ++k) {
    uint32_t recno = static_cast<uint32_t>(first + (k - 1) % count);
    tb::Status s = t->goTo(recno);
    if (s) s = t->replace(val, text("R" + std::to_string(id) + "-" + std::to_string(k)));
    if (!s) {
      say("E replace " + std::to_string(s.number()));
      ++failures;
      continue;
    }
    // Let the row go, so the other workstations' writes to it can proceed.
    t->unlockRecord(recno);
    say("R " + std::to_string(recno) + " " + std::to_string(k));
  }
  return t->close() && failures == 0 ? 0 : 1;
}

int doChurn(const char* path, int id, long long n) {
  std::unique_ptr<tb::Table> t;
  int who = -1, seq = -1, val = -1;
  if (!openWorkerTable(path, &t, &who, &seq, &val)) return 1;
  std::vector<uint32_t> mine;
  int failures = 0;
  auto failed = [&](const char* where, const tb::Status& s) {
    say(std::string("E ") + where + " " + std::to_string(s.number()));
    ++failures;
  };
  for (long long k = 1; k <= n; ++k) {
    // The row and its values in one step (the append job takes two).
    tb::Status s = t->appendRow({{who, number(id)}, {seq, number(k)},
                                 {val, text("C" + std::to_string(id) + "-" + std::to_string(k))}});
    if (s) mine.push_back(t->recno());
    else failed("append", s);
    t->unlock();
    if (k % 3 == 0 && mine.size() >= 3) {
      s = t->goTo(mine[mine.size() - 3]);
      if (s) s = t->replace(val, text("X" + std::to_string(id) + "-" + std::to_string(k)));
      if (!s) failed("replace", s);
      t->unlock();
    }
    if (k % 5 == 0 && mine.size() >= 5) {
      s = t->goTo(mine[mine.size() - 5]);
      if (s) s = t->deleteRow();
      if (!s) failed("delete", s);
      t->unlock();
    }
    say("C " + std::to_string(k));
  }
  return t->close() && failures == 0 ? 0 : 1;
}

// recno 0 stands for the whole table.
int doLock(const char* path, uint32_t recno) {
  std::unique_ptr<tb::Table> t;
  if (!openTable(path, tb::Access::Shared, &t)) return 1;
  if (tb::Status s = recno ? t->lockRecord(recno) : t->lockFile(); !s) {
    say("E lock " + std::to_string(s.number()));
    return 1;
  }
  say("LOCKED");
  waitForStdinEnd();
  return t->close() ? 0 : 1;
}

int doHold(const char* path, const char* mode) {
  std::unique_ptr<tb::Table> t;
  tb::Access access = std::strcmp(mode, "exclusive") == 0 ? tb::Access::Exclusive : tb::Access::Shared;
  if (!openTable(path, access, &t)) return 1;
  say("OPEN");
  waitForStdinEnd();
  return t->close() ? 0 : 1;
}

int doPack(const char* path) {
  std::unique_ptr<tb::Table> t;
  static tb::FaultFileSystem paused(tb::posixFileSystem());
  tb::FileSystem* fs = nullptr;
  if (std::getenv("TBLWORKER_PAUSE_RENAMES")) {
    paused.setBeforeRename([](const std::string&, const std::string& to) {
      say("RENAME " + to.substr(to.find_last_of('/') + 1));
      char buf[64];
      (void)std::fgets(buf, sizeof buf, stdin);
    });
    fs = &paused;
  }
  tb::OpenOptions opt;
  opt.access = tb::Access::Exclusive;
  opt.fs = fs;
  if (tb::Status s = tb::Table::open(path, opt, &t); !s) {
    say("E open " + std::to_string(s.number()));
    return 1;
  }
  say("PACKING");
  if (tb::Status s = t->pack(); !s) {
    say("E pack " + std::to_string(s.number()));
    return 1;
  }
  say("PACKED");
  return t->close() ? 0 : 1;
}

int doMemos(const char* path, long long n) {
  std::unique_ptr<tb::Table> t;
  if (!openTable(path, tb::Access::Exclusive, &t)) return 1;
  int note = t->fieldIndex("NOTE");
  uint32_t count = t->recCount();
  if (note < 0 || count == 0) {
    say("E layout 12");
    return 1;
  }
  for (long long k = 1; n == 0 || k <= n; ++k) {
    uint32_t recno = static_cast<uint32_t>((k - 1) % count + 1);
    std::string value = std::to_string(recno) + ":" + std::to_string(k) + std::string(size_t(k % 200), 'x');
    tb::Status s = t->goTo(recno);
    if (s) s = t->replace(note, text(value));
    if (!s) {
      say("E memo " + std::to_string(s.number()));
      return 1;
    }
    say("M " + std::to_string(recno) + " " + std::to_string(k));
  }
  return t->close() ? 0 : 1;
}

int usage() {
  std::fprintf(stderr,
               "usage: tblworker append TABLE ID N | replace TABLE ID N FIRST COUNT |"
               " lock TABLE RECNO | lockfile TABLE | hold TABLE shared|exclusive | pack TABLE |"
               " churn TABLE ID N | memos TABLE N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  // Failures are reported by the status values above; the handler only
  // keeps the number for the message.
  tb::setErrorHandler([](const tb::ErrorInfo& e) {
    lastError = e.number;
    return tb::Answer::Continue;
  });
  const char* wait = std::getenv("TBLWORKER_WAIT_MS");
  tb::setAutoLockWaitMs(wait ? std::atoi(wait) : 10000);
  std::string job = argv[1];
  const char* path = argv[2];
  if (job == "append" && argc == 5) return doAppend(path, std::atoi(argv[3]), std::atoll(argv[4]));
  if (job == "replace" && argc == 7)
    return doReplace(path, std::atoi(argv[3]), std::atoll(argv[4]), std::atoll(argv[5]),
                     std::atoll(argv[6]));
  if (job == "lock" && argc == 4) return doLock(path, static_cast<uint32_t>(std::atoll(argv[3])));
  if (job == "lockfile" && argc == 3) return doLock(path, 0);
  if (job == "hold" && argc == 4) return doHold(path, argv[3]);
  if (job == "pack" && argc == 3) return doPack(path);
  if (job == "churn" && argc == 5) return doChurn(path, std::atoi(argv[3]), std::atoll(argv[4]));
  if (job == "memos" && argc == 4) return doMemos(path, std::atoll(argv[3]));
  return usage();
}
