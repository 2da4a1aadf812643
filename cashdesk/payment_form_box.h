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
// the correction of a refunded advance's invoice number. Every message
// goes through the Ui service; nothing here throws.

#include <QWidget>
#include <functional>
#include <string>

#include "cashdesk/payment_panel.h"
#include "cashdesk/payment_registration.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace till::cashdesk {

class KasaWindow;

// The bank-statement pick `get_wyc`, modal, for branch `branch`: a choice
// sets `glob_b_nr`, `glob_b_ne`, `glob_b_dt` and `glob_b_opis`, and a
// collective settlement hands its amount back in `kwota_zb` (left 0 for
// none). Filled by the program's entry point; unfilled, the pick shows
// `blokada` and changes nothing.
using StatementPicker = std::function<void(int branch, Decimal& kwota_zb)>;
void setStatementPicker(StatementPicker picker);

// The withdrawal of a settled vehicle advance `vhx_zwrz`, modal, for the
// page's desk and the FAKT_VHX row's `num_ewid`, `data` and `time_rej`.
// Unfilled, the button shows `blokada`.
using WithdrawalOpener =
    std::function<void(int desk, int64_t num_ewid, const Date& data, const DateTime& time_rej)>;
void setWithdrawalOpener(WithdrawalOpener opener);

// The help window of a topic (the family's `pnx_help`, which closes one
// already open). Unfilled, "?" does nothing.
using FormHelpOpener = std::function<void(const std::string& topic)>;
void setFormHelpOpener(FormHelpOpener opener);

class PaymentFormBox : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentFormBox(KasaWindow& window, QWidget* parent = nullptr);

  // The system and kind the page chose ("WHX", "FAK"): the form is cleared
  // as by `zeruj` and laid out for the kind (voucher label, fourth option,
  // advance invoice box, amount word, advance invoice dates).
  void setDocumentKind(const std::string& system, const std::string& kind);
  // The panel of the list's current row, after the page loaded it: the
  // document's fields are shown and the amount due goes into the cash
  // field (a card payment becomes cash). A pending `not_ref` is used up
  // instead and nothing is shown.
  void showLoad(const PanelLoad& load);
  // Clears the document's fields and the amounts, as a load without a row.
  void zeruj();
  // The list above was redrawn: the shortfall labels are hidden until the
  // amounts are typed again or a document is loaded.
  void hideShortfall();
  // `opc_form` by the logged user's rights (`has_status`): the options
  // rights open, and the one they choose set up.
  void applyRights();
  // The desk currency `pole_wal` was given a value: labels and desk rate
  // again.
  void currencyChanged();
  // The page's activation: the advance invoice dates are editable only
  // with `std_edz` "T" and right D.
  void activatePage();
  // What "Rejestracja" would hand over now.
  PaymentEntry entry() const;
  // What the page's loader needs of this box.
  PanelRequest panelRequest() const;

  // The client block's one-line description (`pole_kl_op`), filled by the
  // page with each load.
  void setCounterpartyText(const std::string& text) { counterpartyText_ = text; }
  // The one-shot flag of the pickers: the next load is skipped.
  bool notRef() const { return not_ref_; }
  void setNotRef(bool on) { not_ref_ = on; }

  // The hidden fields that act when given a value, also the one they hold.
  void setPoleWal(const std::string& currency);
  void setPoleKurs(const Decimal& rate);
  void setPoleVat(const Decimal& rate);
  // `pole_termin`, typed or set: the desk rate becomes the rate of the day
  // before it.
  void setPaymentDate(const Date& day);

  int option() const { return option_; }
  // The option set by the program (no reload): option 3 gets the transfer
  // set-up without touching the statement text.
  void setOption(int option);
  // The option chosen by the user: the whole form set-up.
  void chooseOption(int option);

  Decimal deskRate() const { return pole_kurs_; }
  int64_t payer() const { return pole_plt_; }
  const std::string& system() const { return system_; }
  const std::string& kind() const { return kind_; }

 signals:
  // A registration reported its payment written: the page refreshes its
  // list and the panel.
  void paymentWritten();
  // The page runs its panel load now and hands the result to showLoad.
  void loadWanted();
  // A row of the list changed under the box (an invoice number corrected):
  // the page redraws its list.
  void rowsChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void build();
  void setRecord(int64_t record);
  void setDue(const Decimal& due);
  void setAdvanceInvoiceBox(bool ticked);
  void showAdvanceLines();
  void applySetUp(int option, bool withText);
  void showDifference();
  void register_();
  void pickStatement();
  void pickPayer();
  void withdrawAdvance();
  void startNumberCorrection();
  void finishNumberCorrection();
  Decimal typed(QLineEdit* field) const;
  Date dateOf(QLineEdit* field) const;
  void showDate(QLineEdit* field, const Date& day);

  KasaWindow& window_;
  std::string system_, kind_;
  PanelLoad load_;
  int option_ = kNoOption;
  bool not_ref_ = false;
  bool correcting_ = false;
  bool advanceInvoiceEditable_ = false;
  std::string pole_wal_;
  Decimal pole_kurs_ = Decimal::fromInt(1);
  std::string pole_fwal_;
  Decimal pole_fkrs_, pole_vat_;
  int64_t pole_plt_ = 0;
  std::string counterpartyText_;

  QLineEdit *pole_rekord_, *pole_wart1_, *pole_wart2_, *pole_dok_, *pole_data_;
  QLabel *lab_baz_, *lab_wal_, *lab_w1_, *lab_w2_, *lab_w3_;
  QLineEdit *pole_opis_1_, *pole_opis_2_, *pole_pds_;
  QLabel *lab_s_, *lab_opis_;
  QCheckBox* ch_fak_;
  QPushButton* bt_zal_;
  QGroupBox* opc_form_;
  QButtonGroup* options_;
  QRadioButton* optionButtons_[5] = {};
  QLabel *lab_got_, *lab_kart_, *lab_dif0_, *lab_dif_, *lab_kw_;
  QLineEdit *pole_wplata_, *pole_karta_;
  QLineEdit *pole_termin_, *pole_dtf_, *pole_dtw_;
  QLabel* lab_plw_;
  QLineEdit* pole_plw_;
  QPushButton* bt_plw_;
  QCheckBox *ch_zero_, *ch_pkt_;
  QLineEdit *pole_plt_field_, *pole_plt_opis_;
  QPushButton *bt_plt_, *command104_, *comm_rej_;
};

}  // namespace till::cashdesk
