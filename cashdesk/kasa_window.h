#pragma once
// The cash module's main window `kasa`: five pages, each made by a folder
// built on this one and reached through the slots below (an empty page
// stands in until one is handed in), and the state and controls the pages
// share: the logged user's name, the log-out and exit buttons, the clock
// with the operating date, the branch buttons, the desk-rate label and the
// collective amount. Once, 1.5 s after it opens, it offers to fetch an
// exchange-rate table that is not today's.
//
// Rights decide the pages: page 1 ("Bieżące płatności") for K or B when the
// window opens, pages 4 and 5 for D or A at every activation. The window
// opens on page 2. It opens no tables of its own; nothing here throws.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>

#include "platform/base/date.h"
#include "platform/base/decimal.h"

namespace till::cashdesk {

class KasaWindow;

// Makes the widget of one page inside `window`, pages 1 to 5. Page 1's
// widget goes under the controls the window keeps on that page itself (the
// system buttons, the desk label, the hidden system and currency fields).
using PageFactory = std::function<QWidget*(KasaWindow& window)>;
void setPageFactory(int page, PageFactory factory);

// What the window asks of the pages made by the folders above, each given
// the page's widget as its factory made it. A slot left empty does nothing.
struct PageSlots {
  // Page 1: the payment options and kind buttons set by the user's rights
  // (at opening and after a new log-in); the window's `zeruj` and
  // `ref_wpl`; the desk currency `pole_wal` was given a value.
  std::function<void(QWidget& page)> paymentRights;
  std::function<void(QWidget& page)> zeruj;
  std::function<void(QWidget& page)> ref_wpl;
  std::function<void(QWidget& page)> currencyChanged;
  // Page 2, the day sheet: its desk, its day, the rebuild of its list.
  std::function<void(QWidget& page, int desk)> setDesk;
  std::function<void(QWidget& page, const Date& day)> setDay;
  std::function<void(QWidget& page)> rebuild;
  // Page 3: the archive list rebuilt (after `pole_grid` has flipped).
  std::function<void(QWidget& page)> ref_grid;
  // Page 5: its loader, each time the page comes to the front; its desk and
  // currency labels.
  std::function<void(QWidget& page)> pole_ref_par;
  std::function<void(QWidget& page, int desk, const std::string& currency)> settingsDesk;
};
// The program's entry point fills the members each folder provides.
PageSlots& pageSlots();

// What the exit button does: the program's plain way out (set by the
// program's entry point; without one the button only closes the window).
void setExitHook(std::function<void()> hook);

class KasaWindow : public QWidget {
  Q_OBJECT
 public:
  explicit KasaWindow(QWidget* parent = nullptr);

  QTabWidget* pages() const { return pages_; }
  // The widget a page's factory made (page 1: the one under the window's
  // own controls); null for a page without one.
  QWidget* pageContent(int page) const;

  // Shared state of the pages.
  int64_t ktr_flt = 0;
  Decimal kw_zb, kw_ro;
  // The archive's deleted-rows view: 'S' shown, 'N' hidden.
  char pole_grid = 'N';

  // The operating date: the day the window's registrations are booked
  // under. Setting it shows it in the clock at once (without the time; the
  // time and the colour follow at the next tick); no clamp here.
  Date operatingDate() const { return pole_data_; }
  void setOperatingDate(const Date& day);

  // The desk the payment page books into (0 while its label shows "?") and
  // its currency. showDesk takes desks 1 to 16 only: the payment page's
  // label and currency, then the settings page's labels; other desks leave
  // both pages as they were.
  int deskShown() const;
  std::string pole_wal() const { return pole_wal_; }
  void showDesk(int desk, const std::string& currency);

  // The day sheet's slots, through its page.
  void setDaySheetDesk(int desk);
  void setDaySheetDay(const Date& day);
  void rebuildDaySheet();

  // The payment page's methods, through its slots.
  void zeruj();
  void ref_wpl();

  // The collective amount display: shown and refreshed every 500 ms from
  // `kw_zb` and `kw_ro`; stopped, hidden and both amounts set to 0.
  void startCollectiveDisplay();
  void stopCollectiveDisplay();

  // The current branch; setting it (also to the value it holds) runs the
  // branch operation: each system button of the payment page enabled when
  // its database container is in the system's current folder (only WHX for
  // a user with a warehouse list), its folder as tooltip, no system chosen.
  int pole_test() const { return pole_test_; }
  void setBranch(int n);
  // The branch choice of button n: the branch's colours, name, title and
  // folders, then setBranch(n); page 1 to the front when it is enabled.
  void chooseBranch(int n);

  // The title and the rights of pages 4 and 5, as at every activation.
  void activate();
  // The clock's tick: operating date, weekday and time, red unless the
  // operating date is today.
  void tick();
  // The log-out and log-in again of Command2; false when the window was
  // released because nobody logged in (it then closes itself).
  bool logOut();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void showUser();
  void setUpRights();
  void setUpBranchButtons();
  void showDateOnly();
  void dateEntryLeft();
  void sendFiscalStatus();
  void flipArchiveView();
  void collectiveTick();
  void checkRates();

  QTabWidget* pages_;
  std::array<QWidget*, 6> content_{};
  QLabel* lab_nazwisko_;
  QLabel* lab_czas_;
  QLabel* lab_kurs_;
  QLabel* lab_kasa_;
  QLabel* lab_odz_;
  QPushButton* command2_;
  QPushButton* bt_end_;
  std::array<QPushButton*, 5> branchButtons_{};
  std::array<QPushButton*, 4> systemButtons_{};
  QLineEdit* pole_system_;
  QLineEdit* dateField_;
  QTimer* timer1_;
  QTimer* timer2_;
  QTimer* tim_plk_;
  Date pole_data_;
  int pole_test_ = 0;
  std::string pole_wal_;
};

// The branches' systems: button names and the folder setting each reads.
struct BranchSystem {
  const char* code;    // "WHX"
  const char* button;  // "bt_whx"
  const char* folder;  // "spth_whx"
};
extern const BranchSystem kBranchSystems[4];

// What the rate check's Yes opens: the NBP rate window, shown; null when
// none can open. Until one is handed in, Yes shows the stand-by message.
using RateWindowOpener = std::function<QObject*()>;
void setRateWindowOpener(RateWindowOpener opener);

// What the log-out button's right click sends: the old-protocol frame of
// "1$d" to the raw queue `queue`; a queue that refuses it shows the raw
// layer's message. True when the job went.
bool sendFiscalCommand(const std::string& queue);

// The opener START hands the window to: a new window, shown, centred.
QObject* openKasaWindow();

}  // namespace till::cashdesk
