/*
 * Closes the tables, then requests the plain exit, which records the way out unless one is already
 * set and stops a running event loop; both functions still return to their caller.
 */
#include "framework/startup/library_exits.h"

#include <string>

#include "framework/startup/main_program.h"
#include "platform/base/cp1250.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::framework {

void QUIT_FUN() {
  tables::workAreas().closeAll();
  plainExit();
}

void bldbf(std::string_view file) {
  const std::string title = cp1250::fromUtf8("BRAK DOSTĘPU DO PLIKU: ") + std::string(file);
  (void)ui::current().message(cp1250::fromUtf8("Wciśnij ENTER a potem uruchom program ponownie..."), title,
                              ui::Icon::Critical, ui::Buttons::Ok);
  QUIT_FUN();
}

}  // namespace till::framework
