// rowlocker TABLE RECNO: opens the table shared, locks row RECNO, prints
// "LOCKED" (flushed) and keeps the lock until its standard input ends, as
// another workstation working on that row would. RECNO 0 opens the table
// exclusively instead and holds it. A failure prints "E <error number>" and
// ends with status 1.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/tables/table.h"

namespace tb = till::tables;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: rowlocker TABLE RECNO\n", stderr);
    return 2;
  }
  tb::Err last = tb::Err::None;
  tb::setErrorHandler([&](const tb::ErrorInfo& e) {
    last = e.code;
    return tb::Answer::Continue;
  });
  std::unique_ptr<tb::Table> t;
  tb::OpenOptions opt;
  const auto recno = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  opt.access = recno == 0 ? tb::Access::Exclusive : tb::Access::Shared;
  if (!tb::Table::open(argv[1], opt, &t) || (recno != 0 && !t->lockRecord(recno))) {
    std::printf("E %d\n", tb::errorNumber(last));
    return 1;
  }
  std::puts("LOCKED");
  std::fflush(stdout);
  char buf[256];
  while (std::fgets(buf, sizeof buf, stdin)) {
  }
  t->unlock();
  return t->close() ? 0 : 1;
}
