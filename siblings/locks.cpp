/*
 * Repeats a refused lock attempt until it succeeds or the engine's own waiting time has passed,
 * then shows one notice. The row and table routines both go through lockOrTell, which makes a
 * single attempt when no table is selected.
 */
#include "siblings/locks.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "framework/errors/table_access.h"
#include "platform/base/cp1250.h"
#include "platform/tables/table.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::siblings {

namespace {

template <typename Attempt>
bool lockOrTell(Attempt attempt) {
  // Without a table there is nothing another workstation could hold: the
  // attempt itself reports it.
  if (!tables::workAreas().current()) return attempt();
  return tryOrTell(attempt);
}

}  // namespace

bool tryOrTell(const std::function<bool()>& attempt) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(tables::autoLockWaitMs());
  // Pauses run 1, 2, 4, 8, 16, 32, then 50 ms: a brief lock is retried soon, a long one without a
  // busy loop.
  int pause = 1;
  for (;;) {
    if (attempt()) return true;
    // Tested after the attempt, so even a wait of 0 ms tries once.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    pause = std::min(pause * 2, 50);
  }
  ui::current().message(cp1250::fromUtf8("Dane są w tej chwili zmieniane na innym stanowisku, spróbuj ponownie..."),
                        cp1250::fromUtf8("Nic z tego..."), ui::Icon::Warning, ui::Buttons::Ok,
                        std::chrono::seconds(4));
  return false;
}

bool lockRowOrTell() {
  return lockOrTell([] { return framework::rec_lock(); });
}

bool lockTableOrTell() {
  return lockOrTell([] { return framework::file_lock(); });
}

}  // namespace till::siblings
