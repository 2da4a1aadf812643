#pragma once
// The lower half of the payment page: the fields of the loaded document,
// the payment form and its amounts, the currency, rate and VAT fields, the
// statement, payer and extras buttons, and "Rejestracja", which runs the
// registration checks and hands the payment over through
// `paymentHandOff()`.
//
// The page above it chooses the system and kind, keeps the list and loads
// the panel of the chosen row; this box shows what was loaded and takes
// the payment. It changes no table itself except through the hand-off and
// the correction of a refunded advance's invoice number.

#include <QWidget>
#include <string>

#include "cashdesk/payment_panel.h"
#include "cashdesk/payment_registration.h"

namespace till::cashdesk {

class KasaWindow;

class PaymentFormBox : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentFormBox(KasaWindow& window, QWidget* parent = nullptr);

  // The system and kind the page chose ("WHX", "FAK"); the form is
  // cleared as by `zeruj`.
  void setDocumentKind(const std::string& system, const std::string& kind);
  // The panel of the list's current row, after the page loaded it: the
  // document's fields are shown and the chosen option set up again.
  void showLoad(const PanelLoad& load);
  // Clears the document's fields and the amounts; the option goes back to
  // the one the user's rights choose.
  void zeruj();
  // `opc_form` by the logged user's rights (`has_status`).
  void applyRights();
  // The desk currency `pole_wal` was given a value: rate and labels again.
  void currencyChanged();
  // What "Rejestracja" would hand over now.
  PaymentEntry entry() const;

 signals:
  // A registration reported its payment written: the page refreshes its
  // list and the panel.
  void paymentWritten();

 private:
  KasaWindow& window_;
  std::string system_, kind_;
  PanelLoad load_;
};

}  // namespace till::cashdesk
