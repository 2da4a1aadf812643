#include "cashdesk/payment_form_box.h"

#include "cashdesk/kasa_window.h"

namespace till::cashdesk {

PaymentFormBox::PaymentFormBox(KasaWindow& window, QWidget* parent) : QWidget(parent), window_(window) {}

void PaymentFormBox::setDocumentKind(const std::string& system, const std::string& kind) {
  system_ = system;
  kind_ = kind;
  zeruj();
}

void PaymentFormBox::showLoad(const PanelLoad& load) { load_ = load; }

void PaymentFormBox::zeruj() { load_ = PanelLoad{}; }

void PaymentFormBox::applyRights() {}

void PaymentFormBox::currencyChanged() {}

PaymentEntry PaymentFormBox::entry() const {
  PaymentEntry e;
  e.system = system_;
  e.kind = kind_;
  e.desk = window_.deskShown();
  e.record = load_.record;
  return e;
}

}  // namespace till::cashdesk
