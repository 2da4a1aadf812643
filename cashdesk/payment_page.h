#pragma once
// The payment page "Bieżące płatności" of the cash window, below the
// controls the window keeps there itself (the system buttons, the desk
// label, the hidden system and currency fields): the kind buttons, the
// document list of the chosen system and kind, the searches, the
// counterparty filter with its own list, the client block, the payment
// history box, the disposition button, and the payment form box.
//
// Choosing a system opens the sibling's tables and lists its sales;
// choosing a kind builds its list and loads the panel of the list's
// current row. A failed opening leaves no system chosen and an empty
// list. Windows of the cash operations are reached through openers the
// program's entry point fills; an opener left empty shows the "option not
// available" notice. Texts from the tables are shown as plain text.
// Everything runs on the user-interface thread; nothing throws.

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cashdesk/client_block.h"
#include "cashdesk/payment_panel.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;

namespace till::cashdesk {

class KasaWindow;
class LiveTableModel;
class PaymentFormBox;

// The cash-operation windows the page opens, each shown modally and
// returned from when it closes: the compensation of a warehouse document
// (kind "FAK" or "ZAK", the document's record), the dispositions of a
// vehicle, the lead-service advance import. (The withdrawal of a settled
// advance is the form box's.)
struct PaymentPageOpeners {
  std::function<void(const std::string& kind, int64_t record)> komp_rej;
  std::function<void(int64_t vehicle)> zal_vhx;
  std::function<void()> zal_qlr;
};
PaymentPageOpeners& paymentPageOpeners();

// The grid's highlight of a chosen button, and the neutral one.
extern const QColor kChosenGreen, kNeutralGrey;

class PaymentPage : public QWidget {
  Q_OBJECT
 public:
  explicit PaymentPage(KasaWindow& window, QWidget* parent = nullptr);

  // The named operations; each runs again when given the value it holds.
  // The system: "WHX", "WKX", "VHX", "IVX", or "" (no system chosen).
  void pole_system(const std::string& system);
  // The kind: "FAK", "ZAK", "ZA+", "ZA-".
  void pole_rodzaj(const std::string& kind);
  // The counterparty filter: 1 every document of `k_kod`, 2 the unpaid.
  void pole_flt(int which);
  // Loads the panel of the list's current row.
  void pole_pok();
  // The list read again around its table's current row, that row selected.
  void redraw();

  const std::string& system() const { return system_; }
  const std::string& kind() const { return kind_; }
  int64_t pole_rekord() const { return load_.record; }
  const PanelLoad& load() const { return load_; }
  const ClientBlock& clientBlock() const { return client_; }
  int not_ref = 0;

  // The window's methods and slots.
  void zeruj();
  void ref_wpl();
  void paymentRights();
  void currencyChanged();
  // The page came to the front, or the window became active while it was.
  void activatePage();
  void deactivatePage();

  PaymentFormBox* formBox() const { return form_; }
  LiveTableModel* listModel() const { return model_; }

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void attachToWindow();
  void systemClicked(int i);
  void kindClicked(int i);
  void highlight(QPushButton* b, bool chosen);
  void listClicked(int row);
  void listDoubleClicked();
  void listRightClicked();
  void showClient(int64_t code);
  void search(int which);
  void pickCounterparty();
  void setFilterCode(int64_t code, const std::string& description);
  void counterpartyRowChosen(int row);
  void dispositionClicked();
  void dispositionRightClicked();
  void showFiscalLine();
  void emptyList();
  PanelRequest request() const;

  KasaWindow& window_;
  std::string system_, kind_;
  PanelLoad load_;
  ClientBlock client_;
  std::array<QPushButton*, 4> systemButtons_{};
  std::array<QPushButton*, 4> kindButtons_{};
  QLineEdit* windowSystemField_ = nullptr;
  bool attached_ = false;
  bool settingSystemField_ = false;

  QTableView* grid1_;
  LiveTableModel* model_;
  QTableWidget* grid2_;
  std::vector<int64_t> flRecords_;
  bool syncing_ = false;
  QPlainTextEdit* inf_dod_;
  QPlainTextEdit* pole_info_;
  QLabel* lab_fisk_;
  QPushButton* bt_dysp_;
  QLabel* lab_t_ktr_;
  QLabel* lab_ktr_;
  QLabel* pole_klient_;
  QLineEdit* s_data_;
  QLineEdit* s_nr_;
  QLineEdit* s_rr_;
  QLineEdit* s_kw_;
  std::array<QPushButton*, 3> searchButtons_{};
  QLabel* k_typ_;
  QLineEdit* k_kod_;
  QLineEdit* k_opis_;
  QPushButton* bt_ktr_;
  QPushButton* bt_flt_;
  PaymentFormBox* form_;
};

}  // namespace till::cashdesk
