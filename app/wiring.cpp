#include "app/wiring.h"

#include "framework/startup/main_program.h"
#include "settings/printer_list_window.h"

namespace till::app {

void wireSettings() {
  framework::setMenuHandler(framework::MenuAction::UstawDruk, [] { printerlist::ustaw_druk(); });
}

void wireAll() { wireSettings(); }

}  // namespace till::app
