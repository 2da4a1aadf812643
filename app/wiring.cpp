#include "app/wiring.h"

#include "cashdesk/advance_registration.h"
#include "cashdesk/invoice_payment.h"
#include "cashdesk/kasa_window.h"
#include "cashdesk/module_start.h"
#include "cashdesk/payment_form_box.h"
#include "cashdesk/payment_page.h"
#include "cashops/day_sheet.h"
#include "common/ftp_client.h"
#include "common/help_window.h"
#include "framework/errors/program_scope.h"
#include "framework/startup/main_program.h"
#include "framework/users/user_admin_window.h"
#include "settings/printer_list_window.h"
#include "siblings/archive_window.h"
#include "siblings/contacts_window.h"
#include "siblings/finder.h"
#include "siblings/payment_queries.h"
#include "siblings/shared_routines.h"

namespace till::app {

void wireSettings() {
  framework::setMenuHandler(framework::MenuAction::UstawDruk, [] { printerlist::ustaw_druk(); });
}

// The user administration's "?" opens the program's help window.
void wireHelp() {
  framework::UserAdminWindow::setHelpOpener([](const std::string& topic) { (void)help::pnx_help(topic); });
  cashdesk::setFormHelpOpener([](const std::string& topic) { (void)help::pnx_help(topic); });
}

void wireCashDesk() {
  framework::setMenuHandler(framework::MenuAction::MainKasa, [] { (void)cashdesk::main_kasa(); });
  cashdesk::setExitHook(framework::plainExit);
  cashdesk::setWindowOpener(cashdesk::openKasaWindow);
}

// Page 2 of the cash window: the day sheet.
void wireDaySheet() {
  using cashops::DaySheetPage;
  cashdesk::setPageFactory(2, [](cashdesk::KasaWindow& w) -> QWidget* { return new DaySheetPage(w); });
  cashdesk::PageSlots& s = cashdesk::pageSlots();
  s.setDesk = [](QWidget& page, int desk) { static_cast<DaySheetPage&>(page).setDesk(desk); };
  s.setDay = [](QWidget& page, const Date& day) { static_cast<DaySheetPage&>(page).setDay(day); };
  s.rebuild = [](QWidget& page) { static_cast<DaySheetPage&>(page).rebuild(); };
}

// Page 1 of the cash window: the payment page.
void wirePaymentPage() {
  using cashdesk::PaymentPage;
  cashdesk::setPageFactory(1, [](cashdesk::KasaWindow& w) -> QWidget* { return new PaymentPage(w); });
  cashdesk::PageSlots& s = cashdesk::pageSlots();
  s.paymentRights = [](QWidget& page) { static_cast<PaymentPage&>(page).paymentRights(); };
  s.zeruj = [](QWidget& page) { static_cast<PaymentPage&>(page).zeruj(); };
  s.ref_wpl = [](QWidget& page) { static_cast<PaymentPage&>(page).ref_wpl(); };
  s.currencyChanged = [](QWidget& page) { static_cast<PaymentPage&>(page).currencyChanged(); };
}

// The counterparty short name for grid columns and report layouts.
void wireSiblings() { (void)siblings::registerFunKlio(framework::programScope()); }

// The finder's "kontakty klienta": the customer's contact window.
void wireContacts() {
  siblings::setContactsOpener(
      [](const siblings::ContactsRequest& r) { siblings::get_ktnt(r.kind, r.code, r.title); });
}

// The payment page's advance registration.
void wireAdvances() { cashdesk::paymentHandOff().rej_sprz = cashdesk::rej_sprz; }

// The finder's "dokumenty klienta": the counterparty's document archive.
void wireArchive() {
  siblings::setArchiveOpener([](const siblings::ArchiveRequest& r) { siblings::doks_kln(r.folder, r.kind, r.code, r.name); });
}

// The finder's remote-file deletion goes through the shared FTP routines.
void wireFtp() { siblings::setFtpDeleteHandler(library::FptDelete); }

// The invoice payments of the payment page.
void wireInvoicePayments() { cashdesk::paymentHandOff().rej_wpl = cashdesk::REJ_WPL; }

void wireAll() {
  wireSiblings();
  wireContacts();
  wireArchive();
  wireFtp();
  wireSettings();
  wireHelp();
  wireCashDesk();
  wireDaySheet();
  wirePaymentPage();
  wireAdvances();
  wireInvoicePayments();
}

}  // namespace till::app
