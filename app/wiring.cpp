#include "app/wiring.h"

#include "cashdesk/kasa_window.h"
#include "cashdesk/module_start.h"
#include "common/help_window.h"
#include "framework/errors/program_scope.h"
#include "framework/startup/main_program.h"
#include "framework/users/user_admin_window.h"
#include "settings/printer_list_window.h"
#include "siblings/payment_queries.h"

namespace till::app {

void wireSettings() {
  framework::setMenuHandler(framework::MenuAction::UstawDruk, [] { printerlist::ustaw_druk(); });
}

// The user administration's "?" opens the program's help window.
void wireHelp() {
  framework::UserAdminWindow::setHelpOpener([](const std::string& topic) { (void)help::pnx_help(topic); });
}

void wireCashDesk() {
  framework::setMenuHandler(framework::MenuAction::MainKasa, [] { (void)cashdesk::main_kasa(); });
  cashdesk::setExitHook(framework::plainExit);
  cashdesk::setWindowOpener(cashdesk::openKasaWindow);
}

// The counterparty short name for grid columns and report layouts.
void wireSiblings() { (void)siblings::registerFunKlio(framework::programScope()); }

void wireAll() {
  wireSiblings();
  wireSettings();
  wireHelp();
  wireCashDesk();
}

}  // namespace till::app
