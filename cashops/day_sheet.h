#pragma once
// Page 2 of the cash window, the day sheet: the cash operations of one desk
// on one day with the desk's morning balance, the day's cash receipts and
// payments, its card total and the current balance; the choice of the
// window's desk; duplicates of vouchers, the day's cash report, and the
// administrator's opening-balance reset.
//
// The sheet is a snapshot rebuilt on the events that change it (its desk or
// day set, a typed whole date, a reset, and whatever the window asks
// through its slot); it does not follow what other workstations write. It
// works over the cash module's tables and the work cursor KS, which each
// rebuild fills afresh (every copy's REKORD the journal row's record
// number). A missing morning balance is filled as the balances' routine
// says, under the balance table's lock.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QWidget>

#include "cashdesk/work_area_model.h"
#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {
class KasaWindow;
}

namespace till::cashops {

class DaySheetPage : public QWidget {
  Q_OBJECT
 public:
  explicit DaySheetPage(cashdesk::KasaWindow& window, QWidget* parent = nullptr);

  // The desk shown (1..24; any other number shows desk 1): the reset's desk
  // display, the rebuild, and for desks 1 to 16 the payment and settings
  // pages' desk and currency and this page's currency label.
  void setDesk(int desk);
  int desk() const { return desk_; }
  // The day shown, set by code: the rebuild; today makes the day field
  // read-only with "Dzień", another day editable with "Dziś".
  void setDay(const Date& day);
  const Date& day() const { return day_; }
  // The rebuild of the list and the totals for the desk and day shown.
  void rebuild();

  // The totals as last built (the desk currency).
  Decimal stanPocz, przychody, rozchody, stanAkt, karty;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void stepDesk(int by);
  void typedDay(const QString& text);
  void todayButton();
  void gridClicked(const QModelIndex& index);
  void gridDoubleClicked(const QModelIndex& index);
  void gridRightClicked(int row);
  void voucherForm();
  void costInvoicePayout();
  void printReport();
  void startReset();
  void runReset();
  void showResetFields(bool shown);

  cashdesk::KasaWindow& window_;
  int desk_ = 0;
  Date day_;
  cashdesk::WorkAreaModel* model_;
  QLineEdit *pole_kasa_, *pole_data_, *pole_stan_pocz_, *pole_kasa_WN_, *pole_kasa_MA_, *pole_stan_kon_, *pole_karty_;
  QLabel* lab_wal_;
  QPushButton *btk1_, *btk2_, *command3_, *command4_, *bt_dzis_;
  QTableView* grid_;
  QPushButton *bt_kpw_, *bt_ivx_, *comm_druk_, *bt_pok_;
  // The opening-balance reset.
  QPushButton *comm_ust_, *comm_zap_;
  QLineEdit *pole_stp_data_, *pole_stp_kasa_, *pole_stp_;
  QWidget* resetFields_;
};

}  // namespace till::cashops
