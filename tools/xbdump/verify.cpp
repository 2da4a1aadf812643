#include "tools/xbdump/verify.h"

#include <memory>

#include "platform/tables/index_maint.h"
#include "platform/tables/table.h"
#include "tools/xbdump/jsonl.h"

namespace tb = till::tables;

namespace xbdump {

int verifyTable(const std::string& path, std::ostream& out, std::string* error) {
  // What the opening reports (a damaged index, a tag not reproduced) is the
  // answer when the walk cannot go further.
  std::string reported;
  tb::ErrorHandler previous = tb::setErrorHandler([&](const tb::ErrorInfo& e) {
    if (reported.empty()) reported = std::to_string(e.number) + " " + e.message;
    return tb::Answer::Continue;
  });
  std::unique_ptr<tb::Table> t;
  tb::OpenOptions opt;
  opt.access = tb::Access::ReadOnly;
  int rc = 0;
  if (tb::Status s = tb::Table::open(path, opt, &t); !s) {
    *error = reported.empty() ? "error " + std::to_string(s.number()) : reported;
    rc = 1;
  } else {
    std::string problem;
    (void)tb::verifyStructuralIndex(*t, &problem);
    JsonLine line;
    line.utf8("kind", "verify").utf8("table", path).boolean("whole", problem.empty());
    if (!problem.empty()) line.text("problem", problem);
    out << line.str() << '\n';
    if (!problem.empty()) {
      rc = 1;
      *error = "the index is not whole";
    }
    (void)t->close();
  }
  tb::setErrorHandler(previous);
  return rc;
}

}  // namespace xbdump
