#pragma once
// The cash module's main window `kasa`: five pages, of which the payment,
// archive, settlements and settings pages are made by the folders built on
// this one (an empty page stands in until one is handed in), and the state
// and controls the pages share: the logged user's name, the log-out and
// exit buttons, the clock, the desk-rate label and the collective amount.
//
// Rights decide the pages: page 1 ("Bieżące płatności") for K or B when the
// window opens, pages 4 and 5 for D or A at every activation. The window
// opens on page 2. It opens no tables of its own.

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <functional>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

class KasaWindow;

// Makes the widget of one page inside `window`; pages 1, 3, 4 and 5.
using PageFactory = std::function<QWidget*(KasaWindow& window)>;
void setPageFactory(int page, PageFactory factory);

// What the exit button does: the program's plain way out (set by the
// program's entry point; without one the button only closes the window).
void setExitHook(std::function<void()> hook);

class KasaWindow : public QWidget {
  Q_OBJECT
 public:
  explicit KasaWindow(QWidget* parent = nullptr);

  QTabWidget* pages() const { return pages_; }
  // Shared state of the pages.
  int64_t ktr_flt = 0;
  Decimal kw_zb, kw_ro;
  Date operatingDate() const { return pole_data_; }

  // The title and the rights of pages 4 and 5, as at every activation.
  void activate();

 protected:
  bool event(QEvent* e) override;

 private:
  void showUser();
  QTabWidget* pages_;
  QLabel* lab_nazwisko_;
  QLabel* lab_czas_;
  QLabel* lab_kurs_;
  QPushButton* command2_;
  QPushButton* bt_end_;
  Date pole_data_;
};

// The opener START hands the window to: a new window, shown, centred.
QObject* openKasaWindow();

}  // namespace till::cashdesk
