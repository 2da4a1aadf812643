// The structure tools' entry: identification, tool choice, closing message.

#include "framework/database/maintenance_entry.h"

#include <chrono>
#include <memory>
#include <string>

#include "framework/family/dialogs.h"
#include "framework/database/schema.h"
#include "framework/database/structure_tools.h"
#include "framework/errors/table_access.h"
#include "platform/base/cp1250.h"
#include "platform/tables/fs.h"
#include "platform/ui/ui.h"

namespace till::framework {

namespace {

// Literals in this source are UTF-8, while message texts go out as Windows-1250 bytes. ASCII is
// the same in both, so the plain titles skip this conversion.
std::string pl(std::string_view utf8) { return cp1250::fromUtf8(utf8); }

bool containerComplete() {
  for (std::string_view f : schema::kContainerFiles)
    if (!tables::posixFileSystem().exists(std::string(f))) return false;
  return true;
}

}  // namespace

ToolOutcome check_sys(int tool) {
  // The number is tested before has_og, so an unknown tool never raises the identifier question.
  if (tool < 1 || tool > 3) return ToolOutcome::NotIdentified;
  if (has_og().empty()) return ToolOutcome::NotIdentified;
  ui::Ui& u = ui::current();
  // A tool that could not do its work has said so and never reports that
  // it is done.
  bool done = false;
  switch (tool) {
    case 1:
      closeDatabases();
      // Must precede rebuild_tags: with any container file absent, the return leaves every tag as
      // it was.
      if (!containerComplete()) {
        u.message(pl("Skorzystaj z opcji 'weryfikacja struktur"), "Ta opcja nie wystarczy", ui::Icon::Information,
                  ui::Buttons::Ok, std::nullopt);
        return ToolOutcome::Refused;
      }
      done = rebuild_tags();
      break;
    case 2:
      done = wer_struc() == StructResult::Done;
      break;
    case 3: {
      closeDatabases();
      pack_dat();
      closeDatabases();
      // The first pass only decides whether a second one runs: after NoDefinition the && skips it.
      // Otherwise wer_struc runs again whatever the first answered, and that second result alone
      // sets `done`.
      StructResult first = wer_struc();
      done = first != StructResult::NoDefinition && wer_struc() == StructResult::Done;
      break;
    }
  }
  closeDatabases();
  if (done)
    u.message(pl("Operacja zakończona, uruchom program ponownie..."), "Gotowe...", ui::Icon::Information,
              ui::Buttons::Ok, std::chrono::milliseconds(10000));
  return ToolOutcome::Ended;
}

}  // namespace till::framework
