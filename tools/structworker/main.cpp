// A stand-in for the program stopped in the middle of a structure tool: it
// runs one table check or the packing in a data folder and kills itself,
// without any clean-up, at the n-th time a named point of the table
// replacement is reached.
//
//   structworker <data folder> check <table> <point> <n>
//   structworker <data folder> pack <point> <n>
//   structworker <data folder> tags <point> <n>     (builds every listed tag)
//
// Exit code 0 when the job ended without reaching the point, 2 on bad
// arguments; a kill shows as SIGKILL.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "framework/database/structure_tools.h"
#include "platform/tables/table.h"

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  const std::string job = argv[2];
  const bool check = job == "check";
  if ((check && argc != 6) || (!check && ((job != "pack" && job != "tags") || argc != 5))) return 2;
  if (::chdir(argv[1]) != 0) return 2;
  const std::string point = argv[check ? 4 : 3];
  const int nth = std::atoi(argv[check ? 5 : 4]);
  int seen = 0;
  till::tables::setDeletedHidden(true);
  till::framework::setStructPause([](std::chrono::milliseconds) {});
  till::framework::setStructStopHook([&](std::string_view p) {
    if (p == point && ++seen == nth) ::raise(SIGKILL);
  });
  if (check) (void)till::framework::test_dbf2(argv[3], "", false);
  else if (job == "pack") till::framework::pack_dat();
  else (void)till::framework::inde_dbf(till::framework::TagPass::Create, "");
  return 0;
}
