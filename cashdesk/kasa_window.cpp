/*
 * Builds the desk's main window: a top bar with user, branch buttons, operating date and clock
 * over five tabs, whose contents come from factories registered before the window is constructed.
 * The window reaches into a page through the shared slots, and skips the call when the page or its
 * slot is absent. Choosing a branch copies its folder settings over the base ones, and the system
 * buttons then follow the databases found there. Login rights decide which tabs open, and are
 * applied again after a change of user and on window activation. Three timers drive the clock, the
 * collective amounts and a single check of the exchange rates.
 */
#include "cashdesk/kasa_window.h"

#include <QEvent>
#include <QEventLoop>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "cashops/fiscal/frame_test.h"
#include "framework/errors/error_handler.h"
#include "framework/errors/table_access.h"
#include "framework/settings/families.h"
#include "framework/settings/globals.h"
#include "framework/settings/loading.h"
#include "framework/text/amounts.h"
#include "framework/text/raw_line.h"
#include "framework/textlib/polish_text.h"
#include "framework/textlib/text_filters.h"
#include "framework/users/login_window.h"
#include "platform/base/clock.h"
#include "platform/base/cp1250.h"
#include "platform/base/paths.h"
#include "platform/print/raw_queue.h"
#include "platform/tables/workareas.h"
#include "platform/ui/ui.h"

namespace till::cashdesk {

// The order matters: an entry's index is also its button's index in `systemButtons_`, and entry 0
// is the one system left to a user tied to a warehouse. The code doubles as the container's file
// name, and the folder setting gets a branch digit appended, as in `spth_whx2`.
const BranchSystem kBranchSystems[4] = {
    {"WHX", "bt_whx", "spth_whx"},
    {"WKX", "bt_wkx", "spth_wkx"},
    {"VHX", "bt_vhx", "spth_vhx"},
    {"IVX", "bt_ivx", "spth_ivx"},
};

namespace {

// The clock label shows whole minutes, so a six-second beat keeps it at most about six seconds
// behind.
constexpr int kClockMs = 6000;
constexpr int kCollectiveMs = 500;
constexpr int kRateCheckMs = 1500;
// The furthest back a typed operating date may go.
constexpr int kOperatingDaysBack = 100;
const QColor kChosen(0, 192, 0);

// Six places for five pages, so that a page number indexes directly; place 0 stays unused.
std::array<PageFactory, 6>& factories() {
  static std::array<PageFactory, 6> f;
  return f;
}

std::function<void()>& exitHook() {
  static std::function<void()> h;
  return h;
}

RateWindowOpener& rateOpener() {
  static RateWindowOpener o;
  return o;
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Rights are single letters anywhere in `has_status`, case-sensitive; an empty status grants none.
bool hasRight(char right) { return globals::text("has_status").find(right) != std::string::npos; }

std::string trimmed(const char* name) { return textpl::trim(globals::text(name)); }
std::string trimmed(const std::string& name) { return trimmed(name.c_str()); }

std::string weekday(const Date& d) { return textpl::trim(amounts::dzien(d)); }

// Changes one role in a copy of the widget's palette, so its other colours stay as they were.
void colour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(role, c);
  w->setPalette(p);
}

// An amount that cannot be put into the 10-character field is still shown, unpadded, with two
// decimals.
std::string amount10(const Decimal& d) { return d.toField(10, 2).value_or(d.toFixed(2)); }

// The window for one second out of the user's reach, the events of that
// second served.
void pauseWindow(QWidget* w) {
  w->setEnabled(false);
  QEventLoop wait;
  QTimer::singleShot(1000, &wait, &QEventLoop::quit);
  wait.exec();
  w->setEnabled(true);
}

// A database container in a sibling folder: a folder the path mapping
// cannot resolve counts as holding none.
bool containerIn(const std::string& folder, const char* system) {
  const std::string path = framework::fun_pth(folder) + system + ".DBC";
  const ResolvedPath r = PathMap::current().resolveCp1250(path, PathIntent::Read);
  std::error_code ec;
  // The `error_code` form answers false on a file system error instead of throwing, so an
  // unreachable folder merely leaves its button disabled.
  return r.ok() && std::filesystem::is_regular_file(r.native.toStdString(), ec);
}

}  // namespace

// Takes effect only for windows constructed afterwards, since the constructor reads the factories
// once. A page number outside 1..5 is ignored.
void setPageFactory(int page, PageFactory factory) {
  if (page >= 1 && page <= 5) factories()[static_cast<size_t>(page)] = std::move(factory);
}

// One set shared by the whole program. The constructor already calls some of the slots, so those
// must be filled by the time the pages have been made.
PageSlots& pageSlots() {
  static PageSlots s;
  return s;
}

void setExitHook(std::function<void()> hook) { exitHook() = std::move(hook); }

void setRateWindowOpener(RateWindowOpener opener) { rateOpener() = std::move(opener); }

// Sends one command frame to the named printer queue and tells the user when it fails. The frame
// goes out only if the queue could be selected.
bool sendFiscalCommand(const std::string& queue) {
  print::RawOutput& out = print::rawOutput();
  print::RawStatus st = out.select(queue);
  if (st.ok()) st = framework::ldr(textpl::oldProtocolFrame("1$d"), out);
  // The output is released even after a failure, so the queue is not left selected. Its own status
  // counts only when the earlier steps succeeded, so the first error is the one reported.
  const print::RawStatus sent = out.release();
  if (st.ok()) st = sent;
  if (!st.ok())
    ui::current().message(st.message, cp1250::fromUtf8("Błąd drukarki"), ui::Icon::Warning, ui::Buttons::Ok);
  return st.ok();
}

// The order of the steps is binding: the pages come before `setBranch`, which uses controls of
// page 1, and the rights come before the branch buttons, because choosing a branch asks whether
// the payment tab is enabled.
KasaWindow::KasaWindow(QWidget* parent) : QWidget(parent), pole_data_(Clock::today()) {
  setObjectName(QStringLiteral("kasa"));
  // Tooltips then show even while another window is active; the system buttons carry their folders
  // in them.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* user = new QLabel(q("Użytkownik"), this);
  lab_nazwisko_ = new QLabel(this);
  lab_nazwisko_->setObjectName(QStringLiteral("lab_nazwisko"));
  command2_ = new QPushButton(q("Wyloguj użytkownika"), this);
  command2_->setObjectName(QStringLiteral("Command2"));
  bt_end_ = new QPushButton(q("KONIEC PRACY"), this);
  bt_end_->setObjectName(QStringLiteral("bt_end"));
  // Tab walks the pages' fields, never onto leaving the program.
  command2_->setFocusPolicy(Qt::ClickFocus);
  bt_end_->setFocusPolicy(Qt::ClickFocus);
  lab_czas_ = new QLabel(this);
  lab_czas_->setObjectName(QStringLiteral("lab_czas"));
  dateField_ = new QLineEdit(this);
  dateField_->setObjectName(QStringLiteral("pole_data"));
  // The mask lets digits be missing, so a half-typed date can be read from the field and every
  // reader has to parse it.
  dateField_->setInputMask(QStringLiteral("0000.00.00"));
  dateField_->hide();
  lab_kurs_ = new QLabel(q("kurs euro:"), this);
  lab_kurs_->setObjectName(QStringLiteral("lab_kurs"));
  top->addWidget(user);
  top->addWidget(lab_nazwisko_);
  top->addWidget(command2_);
  top->addWidget(bt_end_);
  for (int n = 0; n < 5; ++n) {
    auto* b = new QPushButton(this);
    b->setObjectName(QStringLiteral("bt_%1").arg(n));
    // Stays off until `setUpBranchButtons` finds a name for it in the settings.
    b->setEnabled(false);
    b->setAutoFillBackground(true);
    connect(b, &QPushButton::clicked, this, [this, n] { chooseBranch(n); });
    branchButtons_[static_cast<size_t>(n)] = b;
    top->addWidget(b);
  }
  lab_odz_ = new QLabel(this);
  lab_odz_->setObjectName(QStringLiteral("lab_odz"));
  lab_odz_->hide();
  top->addWidget(lab_odz_);
  top->addStretch();
  top->addWidget(lab_kurs_);
  top->addWidget(lab_czas_);
  top->addWidget(dateField_);
  for (const auto& [name, text] : {std::pair{"lab_kw1", "Kwota zbiorcza:"}, std::pair{"lab_kw2", ""},
                                   std::pair{"lab_ro1", "Pozostało do rozliczenia:"}, std::pair{"lab_ro2", ""}}) {
    auto* l = new QLabel(q(text), this);
    l->setObjectName(QString::fromLatin1(name));
    l->hide();
    top->addWidget(l);
  }
  auto* crc = new QPushButton(q("test CRC"), this);
  crc->setObjectName(QStringLiteral("Command1"));
  crc->hide();
  connect(crc, &QPushButton::clicked, this, [] { fiscal::frameTest(); });
  layout->addLayout(top);

  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("pages"));
  const char* captions[] = {"Bieżące płatności", "Inne operacje kasowe", "Archiwum dokumentów",
                            "Rozliczenia i inne raporty", "Parametry"};
  // Page numbers run from 1 and tab indexes from 0: page 5 is tab 4 in every call on `pages_`.
  for (int page = 1; page <= 5; ++page) {
    const PageFactory& make = factories()[static_cast<size_t>(page)];
    QWidget* w = nullptr;
    if (page == 1) {
      // The payment page's controls that the window itself sets: the system
      // buttons of the branch operation, the desk label, the chosen system
      // and the desk currency.
      w = new QWidget;
      auto* box = new QVBoxLayout(w);
      auto* row = new QHBoxLayout;
      for (size_t i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kBranchSystems[i].code), w);
        b->setObjectName(QString::fromLatin1(kBranchSystems[i].button));
        b->setEnabled(false);
        systemButtons_[i] = b;
        row->addWidget(b);
      }
      row->addStretch();
      row->addWidget(new QLabel(q("Kasa:"), w));
      lab_kasa_ = new QLabel(QStringLiteral("?"), w);
      lab_kasa_->setObjectName(QStringLiteral("lab_kasa"));
      row->addWidget(lab_kasa_);
      pole_system_ = new QLineEdit(w);
      pole_system_->setObjectName(QStringLiteral("pole_system"));
      pole_system_->hide();
      auto* wal = new QLineEdit(w);
      wal->setObjectName(QStringLiteral("pole_wal"));
      wal->hide();
      box->addLayout(row);
      if (QWidget* inner = make ? make(*this) : nullptr) {
        // The slots are handed the factory's own widget, not the wrapper with the system buttons
        // around it. Without a factory the wrapper still exists, but `content_[1]` stays null.
        content_[1] = inner;
        box->addWidget(inner, 1);
      } else {
        box->addStretch();
      }
    } else {
      w = make ? make(*this) : nullptr;
      content_[static_cast<size_t>(page)] = w;
      // An empty widget holds the tab's place so that later tabs keep their indexes; `content_`
      // stays null, which turns off the slot calls for this page.
      if (!w) w = new QWidget;
    }
    w->setObjectName(QStringLiteral("page%1").arg(page));
    pages_->addTab(w, q(captions[page - 1]));
  }
  layout->addWidget(pages_);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) {
    // The settings page is refreshed each time its tab is brought to the front.
    if (index == 4 && content_[5] && pageSlots().pole_ref_par) pageSlots().pole_ref_par(*content_[5]);
  });
  // The payment page's creation applies branch 0.
  setBranch(0);

  lab_czas_->setText(cp1250::toQString(pole_data_.toText() + " - " + weekday(pole_data_) + " "));
  lab_czas_->installEventFilter(this);
  dateField_->installEventFilter(this);
  command2_->installEventFilter(this);
  bt_end_->installEventFilter(this);
  // `textEdited` fires for typing only, not for the `setText` that prefills the field. A text that
  // parses becomes the operating date at once; the limits on its range are applied in
  // `dateEntryLeft`.
  connect(dateField_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (std::optional<Date> d = Date::parse(text.toStdString()); d && !d->isEmpty()) setOperatingDate(*d);
  });

  setDaySheetDay(Clock::today());
  // A user without a desk, stored as 0, gets the day sheet of desk 1.
  setDaySheetDesk(std::max<int64_t>(1, globals::number("has_kasa").toInt64()));
  showUser();
  ktr_flt = 0;
  setUpRights();
  setUpBranchButtons();
  // Choosing branch 0 may just have brought the payment tab forward; the window nevertheless opens
  // on the second tab.
  pages_->setCurrentIndex(1);

  connect(command2_, &QPushButton::clicked, this, [this] { logOut(); });
  // The hook is looked up at the click, so it may be set after the window was built. Without one
  // only this window closes.
  connect(bt_end_, &QPushButton::clicked, this, [this] {
    if (exitHook())
      exitHook()();
    else
      close();
  });

  timer1_ = new QTimer(this);
  timer1_->setInterval(kClockMs);
  connect(timer1_, &QTimer::timeout, this, &KasaWindow::tick);
  timer1_->start();
  timer2_ = new QTimer(this);
  connect(timer2_, &QTimer::timeout, this, &KasaWindow::collectiveTick);
  tim_plk_ = new QTimer(this);
  // Runs once per window, a short while after construction, so that the rate question does not
  // hold up the opening.
  tim_plk_->setSingleShot(true);
  tim_plk_->setInterval(kRateCheckMs);
  connect(tim_plk_, &QTimer::timeout, this, &KasaWindow::checkRates);
  tim_plk_->start();
  activate();
}

// Null for a page outside 1..5 and for one whose factory was missing or returned nothing.
QWidget* KasaWindow::pageContent(int page) const {
  return page >= 1 && page <= 5 ? content_[static_cast<size_t>(page)] : nullptr;
}

void KasaWindow::showUser() {
  lab_nazwisko_->setText(cp1250::toQString(trimmed("has_imie") + " " + trimmed("has_nazwisko")));
  // The name is red for a user holding right `A`, black for the others.
  colour(lab_nazwisko_, QPalette::WindowText, hasRight('A') ? Qt::red : Qt::black);
}

// Covers the payment tab and the controls within it; the tabs of pages 4 and 5 get their rights in
// `activate`.
void KasaWindow::setUpRights() {
  pages_->setTabEnabled(0, hasRight('K') || hasRight('B'));
  if (content_[1] && pageSlots().paymentRights) pageSlots().paymentRights(*content_[1]);
}

// Branches are in use only when `spth_odz` is "T". A button without a name in `spth_naz0` to
// `spth_naz4` stays disabled, and without branches all five are blank.
void KasaWindow::setUpBranchButtons() {
  const bool branches = trimmed("spth_odz") == "T";
  for (int n = 0; n < 5; ++n) {
    QPushButton* b = branchButtons_[static_cast<size_t>(n)];
    const std::string name = branches ? trimmed("spth_naz" + std::to_string(n)) : std::string();
    b->setText(cp1250::toQString(name));
    b->setEnabled(branches && !name.empty());
  }
  lab_odz_->hide();
  if (branches) chooseBranch(0);
}

// Marks the chosen button, takes the branch's name and address into label and title, then switches
// the folders. The payment tab comes forward only if the user may open it.
void KasaWindow::chooseBranch(int n) {
  if (n < 0 || n > 4) return;
  for (int i = 0; i < 5; ++i)
    colour(branchButtons_[static_cast<size_t>(i)], QPalette::Button,
           i == n ? kChosen : palette().color(QPalette::Button));
  const std::string digit = std::to_string(n);
  lab_odz_->setText(cp1250::toQString(trimmed("spth_naz" + digit)));
  setWindowTitle(cp1250::toQString(trimmed("spth_adr" + digit)));
  setBranch(n);  // which takes the branch's folders first
  if (pages_->isTabEnabled(0)) pages_->setCurrentIndex(0);
}

// Makes branch `n` current, with a number outside 0..4 pulled to the nearer end, so 7 becomes 4.
// `logOut` calls it again with the same branch, because the new user's warehouse can change which
// buttons are allowed.
void KasaWindow::setBranch(int n) {
  pole_test_ = std::clamp(n, 0, 4);
  // The settings page may have put the base folders back since the choice;
  // a chosen branch keeps listing its own databases.
  if (trimmed("spth_odz") == "T") {
    const std::string digit = std::to_string(pole_test_);
    // The branch's own setting overwrites the base one: for branch 2, `spth_whx2` is copied to
    // `spth_whx`. Code reading the base names then works on the chosen branch.
    for (const BranchSystem& s : kBranchSystems)
      globals::setText(s.folder, globals::text(std::string(s.folder) + digit));
  }
  const bool warehouseOnly = !trimmed("has_magazyn").empty();
  for (size_t i = 0; i < 4; ++i) {
    const std::string folder = globals::text(kBranchSystems[i].folder);
    QPushButton* b = systemButtons_[i];
    // Two conditions: the database container exists in the folder, and a user with a warehouse in
    // `has_magazyn` gets only entry 0, WHX.
    b->setEnabled(containerIn(folder, kBranchSystems[i].code) && (i == 0 || !warehouseOnly));
    b->setToolTip(cp1250::toQString(folder));
  }
  // A system chosen earlier belonged to the previous folders, so the choice is dropped.
  pole_system_->setText(QString());
}

// Runs at construction and whenever the window becomes active, so the title and the report and
// settings tabs follow values changed in the meantime. Those two tabs need right `D` or `A`.
void KasaWindow::activate() {
  std::string title = trimmed("ap_name") + "   " + trimmed("ap_ver") + "    ";
  const std::string central = trimmed("tkb_cent_adr");
  if (!central.empty())
    title += " > " + central + " <";
  else
    title += trimmed("line_adr1") + " " + trimmed("line_adr2") + " " + trimmed("line_adr3");
  title += " " + globals::text("tkb_cent_dop");
  setWindowTitle(cp1250::toQString(title));
  const bool reports = hasRight('D') || hasRight('A');
  pages_->setTabEnabled(3, reports);
  pages_->setTabEnabled(4, reports);
}

// The label shows the new day at once without the time; the next tick adds the time and sets the
// colour.
void KasaWindow::setOperatingDate(const Date& day) {
  pole_data_ = day;
  showDateOnly();
}

void KasaWindow::showDateOnly() {
  lab_czas_->setText(cp1250::toQString(pole_data_.toText() + " - " + weekday(pole_data_) + " "));
}

void KasaWindow::tick() {
  const DateTime now = Clock::now();
  // Five characters and the terminating zero; the remainders by 100 keep each number to two
  // digits, so nothing is cut.
  char time[6];
  std::snprintf(time, sizeof time, "%02d:%02d", now.hour() % 100, now.minute() % 100);
  lab_czas_->setText(cp1250::toQString(pole_data_.toText() + " - " + weekday(pole_data_) + " - " + time));
  // Red warns that the operating date is not today's. It is compared on each tick, so a window
  // left open past midnight turns red too.
  colour(lab_czas_, QPalette::WindowText, pole_data_ == now.date() ? Qt::black : Qt::red);
}

// Ends the typing of a date. An unreadable, empty or future date, or one more than 100 days back,
// becomes today; exactly 100 days back is still accepted.
void KasaWindow::dateEntryLeft() {
  const Date today = Clock::today();
  std::optional<Date> d = Date::parse(dateField_->text().toStdString());
  if (!d || d->isEmpty() || today < *d || *d < today.addDays(-kOperatingDaysBack)) d = today;
  // Once hidden, the field fails the visibility test in `eventFilter`, so a later loss of focus
  // does not run this again.
  dateField_->hide();
  setOperatingDate(*d);
}

// The label itself holds the desk number. Until a desk is shown it reads "?", which does not
// convert and gives 0.
int KasaWindow::deskShown() const {
  bool ok = false;
  const int desk = lab_kasa_->text().toInt(&ok);
  return ok ? desk : 0;
}

void KasaWindow::showDesk(int desk, const std::string& currency) {
  if (desk < 1 || desk > 16) return;
  lab_kasa_->setText(QString::number(desk));
  // The currency is kept both here and in the hidden field of page 1. Both are set before the
  // slots run, so a page that looks them up finds the new desk's values.
  pole_wal_ = currency;
  if (auto* wal = pages_->widget(0)->findChild<QLineEdit*>(QStringLiteral("pole_wal")))
    wal->setText(cp1250::toQString(currency));
  if (content_[1] && pageSlots().currencyChanged) pageSlots().currencyChanged(*content_[1]);
  if (content_[5] && pageSlots().settingsDesk) pageSlots().settingsDesk(*content_[5], desk, currency);
}

void KasaWindow::setDaySheetDesk(int desk) {
  if (content_[2] && pageSlots().setDesk) pageSlots().setDesk(*content_[2], desk);
}

void KasaWindow::setDaySheetDay(const Date& day) {
  if (content_[2] && pageSlots().setDay) pageSlots().setDay(*content_[2], day);
}

void KasaWindow::rebuildDaySheet() {
  if (content_[2] && pageSlots().rebuild) pageSlots().rebuild(*content_[2]);
}

void KasaWindow::zeruj() {
  if (content_[1] && pageSlots().zeruj) pageSlots().zeruj(*content_[1]);
}

void KasaWindow::ref_wpl() {
  if (content_[1] && pageSlots().ref_wpl) pageSlots().ref_wpl(*content_[1]);
}

// The labels are filled once before the timer starts, so they do not stay blank for the first half
// second.
void KasaWindow::startCollectiveDisplay() {
  for (const char* name : {"lab_kw1", "lab_kw2", "lab_ro1", "lab_ro2"})
    findChild<QLabel*>(QString::fromLatin1(name))->show();
  collectiveTick();
  timer2_->start(kCollectiveMs);
}

void KasaWindow::stopCollectiveDisplay() {
  timer2_->stop();
  for (const char* name : {"lab_kw1", "lab_kw2", "lab_ro1", "lab_ro2"})
    findChild<QLabel*>(QString::fromLatin1(name))->hide();
  // Cleared so that the next collective payment does not begin with the amounts of this one.
  kw_zb = Decimal();
  kw_ro = Decimal();
}

// Reads both amounts afresh on each tick, so whoever changes them need not notify the window. With
// `kw_zb` 500.00 and `kw_ro` 120.00 the remainder shown is 380.00.
void KasaWindow::collectiveTick() {
  findChild<QLabel*>(QStringLiteral("lab_kw2"))->setText(QString::fromStdString(amount10(kw_zb)));
  findChild<QLabel*>(QStringLiteral("lab_ro2"))->setText(QString::fromStdString(amount10(kw_zb - kw_ro)));
}

// Asks for another user and answers whether the window stays in use. Both names empty after the
// login means that nobody is logged in: the window closes and the answer is false.
bool KasaWindow::logOut() {
  framework::get_user(cp1250::fromUtf8("Logowanie użytkownika systemu ZORU"));
  if (trimmed("has_imie").empty() && trimmed("has_nazwisko").empty()) {
    // Released: the tables stay open, and the next START runs from the
    // beginning.
    if (globals::others().kas_obj == this) globals::others().kas_obj = nullptr;
    // With delete-on-close set, closing also schedules the window's deletion, so a caller must not
    // go on using it after false.
    close();
    return false;
  }
  showUser();
  setUpRights();
  setBranch(pole_test_);
  return true;
}

// The result can be dropped because `sendFiscalCommand` has already shown any error.
void KasaWindow::sendFiscalStatus() { (void)sendFiscalCommand(globals::text("fisk_d_name")); }

void KasaWindow::flipArchiveView() {
  if (!hasRight('A')) return;
  // Any value other than 'S' turns into 'S', so the view has just two states.
  pole_grid = pole_grid == 'S' ? 'N' : 'S';
  if (content_[3] && pageSlots().ref_grid) pageSlots().ref_grid(*content_[3]);
}

// Offers to fetch the exchange rates when automatic fetching is on, none was begun today and the
// newest stored table is not today's. An empty rate table counts as out of date and leads to the
// question as well.
void KasaWindow::checkRates() {
  tim_plk_->stop();
  const Date today = Clock::today();
  tables::Table* rates = tables::workAreas().byAlias("TAB_KUR");
  if (globals::date("wal_data") == today || trimmed("wal_auto") != "T" || !rates) return;
  // The newest rate table first, as the other windows then find it.
  if (!rates->setOrder(2, true).isOk() || !rates->goTop().isOk()) return;
  if (!rates->eof()) {
    const Value d = rates->value("DATA");
    if (d.type() == ValueType::Date && d.asDate() == today) return;
  }
  pauseWindow(this);
  if (!ui::current().question(cp1250::fromUtf8("Masz niezaktualizowaną tabelę kursów, spróbować pobrać ją z internetu?"),
                              cp1250::fromUtf8("Wymagane połączenie z internetem!"), ui::Icon::Question))
    return;
  // Set before the fetching starts, so the question does not return today even if nothing is
  // fetched. A refusal leaves the date alone, and the next window opened asks again.
  globals::setDate("wal_data", today);
  if (const settings::FamilyDef* fam = settings::family("WALUTY")) {
    // A failed save is told to the user but does not stop the fetching; the date then holds only
    // in memory.
    const MemStatus st = settings::saveFamily(*fam);
    if (!st.ok())
      ui::current().message(st.message(), cp1250::fromUtf8("Błąd zapisu"), ui::Icon::Warning, ui::Buttons::Ok);
  }
  if (!rateOpener()) {
    framework::blokada();
    return;
  }
  // `QPointer` turns null when the object is destroyed, which is what ends the loop below. The
  // opened object must therefore be deleted when done, not just hidden; a null result skips the
  // wait.
  QPointer<QObject> tbnb_obj = rateOpener()();
  pauseWindow(this);
  // Looked at once a second, the window's other work waiting meanwhile.
  while (tbnb_obj) {
    QEventLoop wait;
    QTimer::singleShot(1000, &wait, &QEventLoop::quit);
    wait.exec();
  }
}

// Gives right-clicks on the clock label and two buttons a second meaning. They are consumed here,
// while left clicks travel on to the buttons as usual.
bool KasaWindow::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    if (watched == lab_czas_) {
      // Changing the operating date takes all three rights together. Without them the click is
      // swallowed and nothing happens.
      if (hasRight('A') && hasRight('D') && hasRight('O')) {
        // Typing starts from today, whatever operating date was set before.
        setOperatingDate(Clock::today());
        dateField_->setText(QString::fromStdString(pole_data_.toText()));
        dateField_->show();
        dateField_->setFocus(Qt::OtherFocusReason);
        dateField_->setCursorPosition(0);
      }
      return true;
    }
    if (watched == command2_) {
      sendFiscalStatus();
      return true;
    }
    if (watched == bt_end_) {
      flipArchiveView();
      return true;
    }
  }
  if (watched == dateField_ && e->type() == QEvent::FocusOut && dateField_->isVisible()) {
    const Qt::FocusReason why = static_cast<QFocusEvent*>(e)->reason();
    // Switching to another window or opening a popup menu also takes the focus away, but the user
    // is still typing the date, so the entry goes on.
    if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) dateEntryLeft();
  }
  return QWidget::eventFilter(watched, e);
}

bool KasaWindow::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) activate();
  return QWidget::event(e);
}

// The window has no parent and deletes itself on closing; a caller that keeps the pointer longer
// needs a guarded one, such as `QPointer`.
QObject* openKasaWindow() {
  auto* w = new KasaWindow;
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->resize(1000, 700);
  // Subtracting half the window's size from the screen's centre centres the window, so the resize
  // has to come first.
  if (QScreen* s = QGuiApplication::primaryScreen()) w->move(s->availableGeometry().center() - w->rect().center());
  w->show();
  return w;
}

}  // namespace till::cashdesk
